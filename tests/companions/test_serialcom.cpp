/*
 * Runs a TSerialCom against a pseudo-terminal, with the test playing the far end through PtyPair's
 * Send and Receive. Properties are assigned first and take effect at Open; the results are read
 * back from Settings, from the terminal's own termios, or from the bytes and events that arrive.
 * Timing tests bound the elapsed milliseconds from below, above or both, with slack for
 * scheduling. The failure tests tell settings the line refuses (EComState) from a device that
 * cannot be opened (EComOpen), and compare the Hungarian messages. Permission cases run Open in a
 * forked child that has given up root.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pty_pair.h"
#include "serialcom/serialcom.h"

using namespace kv;
using Clock = std::chrono::steady_clock;

namespace {

int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

class Serial : public ::testing::Test {
 protected:
  // A fatal assertion here keeps the test body from running, so no test goes on without a working
  // pseudo-terminal.
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    com.Device = pty.name();
  }
  // Declared before com, so it is destroyed after it: the component goes away while its device
  // still exists.
  kvtest::PtyPair pty;
  TSerialCom com;
};

TEST_F(Serial, AConstantTimeoutEndsAShortRead) {
  com.RxToConstant = 300;
  com.Open();
  ASSERT_TRUE(com.Connected());
  std::string got;
  pty.Send(std::string(64, 'x'));
  auto t = Clock::now();
  EXPECT_EQ(com.ReadString(got, 64), 64);
  // All 64 bytes are there, so the read must return on the count and not sit out the 300 ms.
  EXPECT_LT(MsSince(t), 250);
  EXPECT_EQ(got, std::string(64, 'x'));
  pty.Send("0123456789");
  t = Clock::now();
  EXPECT_EQ(com.ReadString(got, 64), 10);
  EXPECT_EQ(got, "0123456789");
  // Only 10 of 64 bytes came, so the timeout ends the read. The lower bound is 10 ms under the 300
  // set, to allow for clock rounding.
  EXPECT_GE(MsSince(t), 290);
  EXPECT_LT(MsSince(t), 1500);
  t = Clock::now();
  EXPECT_EQ(com.ReadString(got, 64), 0);
  // An empty read clears the string; the ten digits of the read before must not remain in it.
  EXPECT_EQ(got, "");
  EXPECT_GE(MsSince(t), 290);
  // The interval ends a read a pause after the last byte.
  com.Close();
  // With the constant at zero, only the interval can end the next read, which gets 3 of the 64
  // bytes asked for.
  com.RxToConstant = 0;
  com.RxToInterval = 100;
  com.Open();
  pty.Send("abc");
  t = Clock::now();
  EXPECT_EQ(com.ReadString(got, 64), 3);
  EXPECT_LT(MsSince(t), 1000);
}

TEST_F(Serial, WithoutTimeoutsAReadWaitsForTheCountOrAnAbort) {
  com.Open();
  std::string got;
  std::thread sender([&] {
    pty.Send("12345");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    pty.Send("67890");
  });
  // The bytes come as 5 and 5 with a 150 ms gap, so the read has to wait through the pause instead
  // of returning the first half.
  EXPECT_EQ(com.ReadString(got, 10), 10);
  sender.join();
  EXPECT_EQ(got, "1234567890");
  // An abort from another thread returns what came.
  std::thread aborter([&] {
    pty.Send("abc");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    com.AbortRead();
  });
  const auto t = Clock::now();
  EXPECT_EQ(com.ReadString(got, 64), 3);
  // The clock starts after the thread was launched, so part of its 200 ms sleep may already be
  // over; 150 leaves room for that.
  EXPECT_GE(MsSince(t), 150);
  aborter.join();
  EXPECT_EQ(got, "abc");
  // Writing reaches the other end.
  EXPECT_EQ(com.WriteString("AP 100\r\n"), 8);
  EXPECT_EQ(pty.Receive(8), "AP 100\r\n");
}

TEST_F(Serial, OneRxCharEventPerArrivalInTheEventThread) {
  std::atomic<int> rx{0}, other{0};
  std::thread::id where;
  com.SetEvents({evRxChar, evRxFlag, evTxEmpty});
  com.OnRxChar = [&](TSerialCom&) {
    where = std::this_thread::get_id();
    // Counted after the thread id is stored: the atomic publishes that plain variable to the test
    // thread, which loads rx before it reads the id.
    ++rx;
  };
  // These handlers share one counter, which must still be zero at the end: plain data may not
  // raise any of them.
  com.OnError = com.OnRxBreak = com.OnRI = com.OnCTS = com.OnDSR = com.OnDCD = [&](TSerialCom&) { ++other; };
  com.Open();
  EXPECT_TRUE(com.EventThreadRunning());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(rx, 0);
  pty.Send("abc");
  const auto t = Clock::now();
  while (rx == 0 && MsSince(t) < 2000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the bytes wait unread: no second event
  EXPECT_EQ(rx, 1);
  EXPECT_NE(where, std::this_thread::get_id());
  // A new arrival gives a second event even though the first three bytes are still unread.
  pty.Send("d");
  while (rx == 1 && MsSince(t) < 4000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(rx, 2);
  EXPECT_EQ(other, 0);
  // The handler reads nothing, so "abc" and "d" are both still queued: 3 + 1 = 4.
  EXPECT_EQ(com.RxQue(), 4);
  com.Close();
  EXPECT_FALSE(com.EventThreadRunning());
}

TEST_F(Serial, SettingsRecordAndTheirLine) {
  com.RxBufSize = 2048;
  com.StopBits = TStopBits::sbTwoStopBits;
  com.XONXOFFControl = true;
  com.RxToInterval = 5;
  com.RxToMulti = 6;
  com.RxToConstant = 7;
  com.Open();
  const TComSettings& s = com.Settings();
  // Both limits are a quarter of the 2048 byte buffer set above.
  EXPECT_EQ(s.XonLim, 512);
  EXPECT_EQ(s.XoffLim, 512);
  EXPECT_EQ(s.XonChar, 17);
  EXPECT_EQ(s.XoffChar, 19);
  EXPECT_TRUE(s.Binary && s.ParityCheck && s.TxContinueOnXoff && s.OutX && s.InX);
  EXPECT_TRUE(s.DtrEnable && s.RtsEnable);
  EXPECT_FALSE(s.OutxCtsFlow || s.OutxDsrFlow || s.RtsToggle);
  EXPECT_EQ(s.ParityCode, 0);
  EXPECT_EQ(s.StopBitsCode, 2);
  EXPECT_EQ(s.ByteSize, 8);
  EXPECT_EQ(s.BaudRate, 9600);
  // Packs three one-digit timeouts into one number: 5 * 100 + 6 * 10 + 7 = 567, so swapped fields
  // would show.
  EXPECT_EQ(s.ReadIntervalTimeout * 100 + s.ReadTotalTimeoutMultiplier * 10 + s.ReadTotalTimeoutConstant, 567);
  EXPECT_EQ(s.RxQueueSize, 2048);
  EXPECT_EQ(s.TxQueueSize, 256);
  const termios t = pty.SlaveTermios();
  // PARENB is in the mask but not in the expected value, so this also proves that parity is off.
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8 | CSTOPB));
  EXPECT_TRUE((t.c_iflag & IXON) && (t.c_iflag & IXOFF));
  EXPECT_EQ(t.c_cc[VSTART], 17);
  EXPECT_EQ(pty.SlaveSpeed(), B9600);
  // Port and speed changed while open apply at the next open.
  kvtest::PtyPair other;
  com.BaudRate = 115200;
  com.Device = other.name();
  EXPECT_EQ(pty.SlaveSpeed(), B9600);
  // Opened again without a Close in between: the component must move to the other device by
  // itself.
  com.Open();
  EXPECT_EQ(other.SlaveSpeed(), B115200);
  other.Send("z");
  std::string got;
  EXPECT_EQ(com.ReadString(got, 1), 1);
  EXPECT_EQ(got, "z");
}

TEST(SerialSettings, FramingAsTermiosFlags) {
  struct Case {
    int bits, parity, stop;
    tcflag_t cflag;  // of CSIZE | PARENB | PARODD | CMSPAR | CSTOPB
    bool check;
  } cases[] = {
      {8, 0, 0, CS8, false},
      {7, 1, 0, CS7 | PARENB | PARODD, true},
      {7, 2, 2, CS7 | PARENB | CSTOPB, true},
      {8, 3, 0, CS8 | PARENB | PARODD | CMSPAR, true},
      {8, 4, 0, CS8 | PARENB | CMSPAR, true},
      {5, 0, 1, CS5 | CSTOPB, false},
  };
  for (const Case& c : cases) {
    TComSettings s;
    s.ByteSize = c.bits;
    s.ParityCode = c.parity;
    s.StopBitsCode = c.stop;
    // Set for every case, yet INPCK is expected only where the parity code is not 0.
    s.ParityCheck = true;
    s.BaudRate = 19200;
    termios t{};
    MapComSettings(s, t);
    // The mask leaves out flags that are not framing. For example 7, 2, 2 must give CS7, PARENB
    // without PARODD, and CSTOPB.
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.cflag) << c.bits << c.parity << c.stop;
    EXPECT_EQ(bool(t.c_iflag & INPCK), c.check);
    EXPECT_EQ(cfgetospeed(&t), B19200);
    EXPECT_TRUE(t.c_cflag & CLOCAL);  // never waits for a carrier
  }
  // Refused combinations: stop code 1 goes only with 5 data bits and code 2 not with 5, while 9
  // data bits do not exist in termios.
  for (auto [bits, stop] : {std::pair{8, 1}, std::pair{5, 2}, std::pair{9, 0}}) {
    TComSettings s;
    s.ByteSize = bits;
    s.StopBitsCode = stop;
    s.BaudRate = 9600;
    termios t{};
    EXPECT_THROW(MapComSettings(s, t), EComState) << bits << " " << stop;
  }
}

TEST_F(Serial, LinesOfADeviceWithoutModemLines) {
  com.RTSControl = TRTSControl::rtsFlow;
  com.Open();
  EXPECT_FALSE(com.HasModemLines());
  EXPECT_TRUE(com.Settings().OutxCtsFlow);
  com.SetRTSState(false);  // under flow control: nothing changes
  EXPECT_TRUE(com.RTSState());
  EXPECT_FALSE(com.CTSState() || com.DSRState() || com.DCDState() || com.RIState());
  EXPECT_THROW(com.SetDTRState(false), EComStatus);  // no line to drive
  // The refused change is not recorded, so the state still reads as before the call.
  EXPECT_TRUE(com.DTRState());
  com.Close();
  com.SetDTRState(false);  // closed: only kept
  EXPECT_FALSE(com.DTRState());
  EXPECT_TRUE(com.ComErrors().Empty());
}

TEST_F(Serial, AFailedOpenLeavesTheComponentClosedWithoutAThread) {
  struct Case {
    const char* what;
    void (*set)(TSerialCom&);
  } cases[] = {
      {"DTR flow", [](TSerialCom& c) { c.DTRControl = TDTRControl::dtrFlow; }},
      {"RTS toggling", [](TSerialCom& c) { c.RTSControl = TRTSControl::rtsDirection; }},
      {"1.5 stop bits with 8 data bits", [](TSerialCom& c) { c.StopBits = TStopBits::sbOneHalfStopBits; }},
      {"4 data bits", [](TSerialCom& c) { c.DataBits = 4; }},
      {"parity on a line that keeps none", [](TSerialCom& c) { c.Parity = TParity::prEven; }},
      {"odd speed", [](TSerialCom& c) { c.BaudRate = 12345; }},
  };
  for (const Case& c : cases) {
    // A fresh component for each case, so one bad setting cannot cause the failure of the next.
    TSerialCom bad;
    bad.Device = pty.name();
    c.set(bad);
    try {
      bad.Open();
      ADD_FAILURE() << c.what;
    } catch (const EComState& e) {
      EXPECT_STREQ(e.what(), "Nem állíthatók be a soros port jellemzői");
    }
    EXPECT_FALSE(bad.Connected()) << c.what;
    EXPECT_FALSE(bad.EventThreadRunning()) << c.what;
    // Close must be harmless after an Open that failed.
    bad.Close();
  }
  // Nothing stays held: the device opens, once.
  com.Open();
  TSerialCom second;
  second.Device = pty.name();
  // The fixture's component still holds the device, so a second open is turned away.
  EXPECT_THROW(second.Open(), EComOpen);
  EXPECT_EQ(TSerialCom().GetPortName(), "/dev/ttyS0");
}

// What Open says, or "" when it opened.
std::string OpenMessage(TSerialCom& c) {
  // Only EComOpen becomes text; an EComState from refused settings passes on to the caller.
  try {
    c.Open();
  } catch (const EComOpen& e) {
    return e.what();
  }
  c.Close();
  return "";
}

// The open's message as a user without rights sees it: a child that drops root to nobody opens
// the device ("!setuid" when the rights cannot be dropped here).
std::string OpenMessageAsNobody(const std::string& device) {
  int out[2];
  if (pipe(out) != 0) return "!pipe";
  const pid_t child = fork();
  if (child < 0) return "!fork";
  if (child == 0) {
    close(out[0]);
    std::string text = "!setuid";
    // The order matters: groups and group id can be changed only while still root, so setuid comes
    // last. Clearing the supplementary groups keeps an inherited membership from granting access.
    if (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0) {
      TSerialCom c;
      c.Device = device;
      text = OpenMessage(c);
    }
    (void)!write(out[1], text.data(), text.size());
    // Leaves without running the exit handlers or flushing the stdio buffers copied from the test
    // process.
    _exit(0);
  }
  // The parent's write end has to be closed, or the read loop below would never see the end of the
  // pipe.
  close(out[1]);
  std::string said;
  char buf[1024];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return said;
}

TEST_F(Serial, AFailedOpenNamesThePortAndTheSystemsReason) {
  TSerialCom c;
  EXPECT_EQ(c.PortLabel(), "COM1 (/dev/ttyS0)");
  // Port numbers start at 1 and device numbers at 0, so port 2 is ttyS1.
  c.Port = 2;
  EXPECT_EQ(c.PortLabel(), "COM2 (/dev/ttyS1)");
  char tmpl[] = "/tmp/kvserXXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string plain = dir + "/ttyS9";
  // An ordinary file opens without trouble but is no terminal, which gives the "not a serial port"
  // reason.
  FILE* f = fopen(plain.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  com.Open();  // holds the pseudo-terminal
  const struct {
    std::string device, said;
  } cases[] = {
      {dir + "/nincs", "Nem nyitható meg a soros port: " + dir + "/nincs: nincs ilyen eszköz."},
      {plain, "Nem nyitható meg a soros port: " + plain + ": az eszköz nem soros port."},
      {pty.name(), "Nem nyitható meg a soros port: " + pty.name() + ": a portot egy másik program használja."},
  };
  for (const auto& k : cases) {
    c.Device = k.device;
    EXPECT_EQ(OpenMessage(c), k.said);
    EXPECT_FALSE(c.Connected()) << k.device;
  }
  unlink(plain.c_str());
  rmdir(dir.c_str());
}

TEST_F(Serial, APortWithoutPermissionNamesTheGroupThatMayOpenIt) {
  // Root opens any device: the open is tried by an unprivileged child of the test then, on the
  // device handed to the dialout group as a serial port is.
  const bool root = geteuid() == 0;
  std::string groupName;
  if (root) {
    const struct group* dialout = getgrnam("dialout");
    if (!dialout) GTEST_SKIP() << "no dialout group";
    ASSERT_EQ(chown(pty.name().c_str(), 0, dialout->gr_gid), 0);
    groupName = "dialout";
  } else {
    struct stat st {};
    ASSERT_EQ(stat(pty.name().c_str(), &st), 0);
    const struct group* g = getgrgid(st.st_gid);
    // A device of the root group gets different advice, which the next test covers.
    if (!g || st.st_gid == 0) GTEST_SKIP() << "the pseudo-terminal belongs to the root group";
    groupName = g->gr_name;
  }
  // Mode 0 shuts out even the owner, as long as the opener is not root.
  ASSERT_EQ(chmod(pty.name().c_str(), 0), 0);
  std::string said;
  if (!root) {
    said = OpenMessage(com);
  } else {
    said = OpenMessageAsNobody(pty.name());
    if (said == "!setuid") GTEST_SKIP() << "cannot drop root here";
  }
  // Searching backwards from position 0 is a prefix test; the advice about the group follows the
  // prefix.
  EXPECT_EQ(said.rfind("Nem nyitható meg a soros port: " + pty.name() + ": nincs jogosultsága", 0), 0u) << said;
  EXPECT_NE(said.find("a(z) " + groupName + " csoport"), std::string::npos) << said;
  EXPECT_NE(said.find("usermod -aG " + groupName), std::string::npos) << said;
  EXPECT_FALSE(com.Connected());
}

TEST_F(Serial, ARootGroupDeviceIsNamedSoAndLeftToTheAdministrator) {
  // Joining a group cannot open a device of the root group: the advice names that group, not
  // dialout, and sends the user to the administrator. Only root can hand the device over; the
  // open is tried by a child with the rights of nobody.
  if (geteuid() != 0) GTEST_SKIP() << "only root can hand the device to the root group";
  ASSERT_EQ(chown(pty.name().c_str(), 0, 0), 0);
  // The group and others get no rights, so the child running as nobody is refused.
  ASSERT_EQ(chmod(pty.name().c_str(), 0600), 0);
  const std::string said = OpenMessageAsNobody(pty.name());
  if (said == "!setuid") GTEST_SKIP() << "cannot drop root here";
  EXPECT_EQ(said.rfind("Nem nyitható meg a soros port: " + pty.name() + ": nincs jogosultsága", 0), 0u) << said;
  EXPECT_NE(said.find("a(z) root csoporté"), std::string::npos) << said;
  EXPECT_NE(said.find("csak a rendszergazda"), std::string::npos) << said;
  EXPECT_EQ(said.find("usermod"), std::string::npos) << said;
}

}  // namespace
