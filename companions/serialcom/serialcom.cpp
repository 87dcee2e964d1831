/*
 * Drives a serial line with termios and ioctl calls: reads and writes that wait within timeouts,
 * and background threads that turn line activity into callbacks. Open takes the device
 * exclusively, applies the settings and only then starts the threads; Close stops them before it
 * closes the descriptor they use. ApplySettings gathers the port's fields into one record, which
 * MapComSettings translates to termios. The caller and the threads share the descriptor, the stop
 * flag and the error counters, the last under a lock. Line event handlers run on the background
 * threads, OnOpen and OnClose on the thread that calls Open or Close.
 */
#include "serialcom/serialcom.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <vector>

#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kv {

namespace {

using Clock = std::chrono::steady_clock;

const char* const kCannotOpen = "Nem nyitható meg a soros port";
const char* const kCannotSet = "Nem állíthatók be a soros port jellemzői";
const char* const kCannotControl = "Nem vezérelhető a soros port";
const char* const kCannotRead = "A soros port nem olvasható";
const char* const kCannotWrite = "A soros portra nem lehet írni";
const char* const kCannotPurge = "Nem sikerült törölni a soros porton lévő adatokat";

// The signal that ends a wait for a modem-line change; its handler does nothing.
int ModemWakeSignal() {
  // Installed once, on the first call. That call must come before any pthread_kill with this
  // signal, because the default action of a real-time signal ends the process.
  static const int sig = [] {
    struct sigaction sa {};
    // An empty handler, not SIG_IGN: an ignored signal would not interrupt the waiting ioctl.
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: the waiting ioctl returns EINTR
    sigaction(SIGRTMIN + 3, &sa, nullptr);
    return SIGRTMIN + 3;
  }();
  return sig;
}

// Looks the rate up because termios takes coded constants. A rate outside the table, such as
// 14400, gives false and leaves out untouched; MapComSettings then refuses the settings.
bool BaudConstant(int baud, speed_t& out) {
  static const std::pair<int, speed_t> table[] = {
      {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
      {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
      {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
      {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
      {576000, B576000}, {921600, B921600}, {1000000, B1000000}};
  for (const auto& [b, s] : table)
    if (b == baud) {
      out = s;
      return true;
    }
  return false;
}

// Whole milliseconds until the deadline, for poll. Less than one millisecond counts as 0, so
// callers treat it as expired; the cap of 2^30 ms (about 12 days) keeps the value inside an int.
int MsLeft(Clock::time_point until) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  return ms <= 0 ? 0 : int(std::min<int64_t>(ms, 1 << 30));
}

// Adds one to an eventfd counter, which makes it readable and wakes a poll or epoll on it. Several
// signals before a Drain merge into one wake; a descriptor of -1 is ignored, so AbortRead on a
// closed port does nothing.
void Signal(int fd) {
  if (fd < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

void Drain(int fd) {
  uint64_t v;
  [[maybe_unused]] ssize_t n = ::read(fd, &v, sizeof v);
}

}  // namespace

TSerialCom::~TSerialCom() {
  try {
    Close();
  } catch (...) {
  }
}

// Device wins over Port when it is set. Ports count from 1 and the ttyS devices from 0, so Port 1
// gives /dev/ttyS0, which PortLabel shows as "COM1 (/dev/ttyS0)".
std::string TSerialCom::GetPortName() const {
  if (!Device.empty()) return Device;
  return "/dev/ttyS" + std::to_string(int(Port) - 1);
}

std::string ComOpenReason(const std::string& device, int err) {
  switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return "nincs ilyen eszköz";
    case EIO:
      return "az eszköz nem válaszol, a gépben nincs ilyen soros port";
    case EACCES:
    case EPERM: {
      // Serial devices belong to a group (dialout on Debian) whose members may open them; a device
      // left to the root group opens for root only, and only an administrator can change that.
      struct stat st {};
      // stat needs no right to the device itself, so the owning group can usually be named even
      // though the open was refused.
      if (::stat(device.c_str(), &st) != 0) return "nincs jogosultsága a megnyitásához";
      std::string groupName = std::to_string(st.st_gid);
      std::vector<char> buf(4096);
      struct group gr {}, *found = nullptr;
      // A group without an entry is no error: the call returns 0 with found null, and the numeric
      // id stays in the message.
      if (getgrgid_r(st.st_gid, &gr, buf.data(), buf.size(), &found) == 0 && found) groupName = found->gr_name;
      if (st.st_gid == 0)
        return "nincs jogosultsága a megnyitásához; az eszköz a(z) " + groupName +
               " csoporté, ezért csoporttagsággal sem nyitható meg: a jogosultságait csak a rendszergazda "
               "módosíthatja (például egy udev-szabállyal, amely a dialout csoportnak adja)";
      return "nincs jogosultsága a megnyitásához; a soros portot a(z) " + groupName +
             " csoport tagjai nyithatják meg (sudo usermod -aG " + groupName +
             " <felhasználó>, majd újra be kell jelentkezni)";
    }
    // EBUSY comes from opening a device held with TIOCEXCL, EWOULDBLOCK from a flock that someone
    // else holds.
    case EBUSY:
    case EWOULDBLOCK:
      return "a portot egy másik program használja";
    case ENOTTY:
      return "az eszköz nem soros port";
    default:
      return std::string("rendszerhiba: ") + std::strerror(err);
  }
}

std::string TSerialCom::PortLabel() const {
  if (!Device.empty()) return Device;
  return "COM" + std::to_string(int(Port)) + " (" + GetPortName() + ")";
}

void TSerialCom::OpenHandle() {
  const std::string name = GetPortName();
  // Takes the error as a value, because the calls in ReleaseHandle can change errno before the
  // message is built.
  auto refuse = [&](int err) {
    return EComOpen(std::string(kCannotOpen) + ": " + PortLabel() + ": " + ComOpenReason(name, err) + ".");
  };
  // Not waiting for a carrier: the line is opened without blocking and then ignores it.
  fd_ = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw refuse(errno);
  // Not shared: no other open of the device while we hold it, and no second holder of ours.
  int err = 0;
  if (!isatty(fd_)) err = ENOTTY;
  else if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd_, TIOCEXCL) != 0) err = errno;
  if (err != 0) {
    ReleaseHandle();
    throw refuse(err);
  }
  int lines = 0;
  // A terminal without modem lines, such as a pseudo-terminal, fails here. ApplySettings then
  // leaves DTR and RTS alone and StartThread makes no modem thread.
  modemLines_ = ::ioctl(fd_, TIOCMGET, &lines) == 0;
  wakeRead_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // The driver's counters are running totals, so the values at opening become the base from which
  // later errors are told.
  serial_icounter_struct ic{};
  haveCounts_ = ::ioctl(fd_, TIOCGICOUNT, &ic) == 0;
  counts_ = {ic.frame, ic.parity, ic.overrun, ic.brk};
}

void TSerialCom::ReleaseHandle() {
  // TIOCNXCL comes before the close because exclusive mode belongs to the terminal, not to this
  // descriptor. Both descriptors end as -1, so a second call closes nothing.
  if (fd_ >= 0) {
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
  }
  if (wakeRead_ >= 0) ::close(wakeRead_);
  fd_ = wakeRead_ = -1;
  modemLines_ = false;
}

void TSerialCom::Open() {
  Close();
  OpenHandle();
  try {
    // The settings first: a port that cannot take them is left closed, with no thread.
    ApplySettings();
  } catch (...) {
    ReleaseHandle();
    throw;
  }
  StartThread();
  connected_ = true;
  // SetTxBreak on a closed port only records the state; it reaches the line here.
  if (txBreak_) SetTxBreak(true);
  if (OnOpen) OnOpen(*this);
}

// OnClose runs first, while the port can still be used. The threads are joined before the
// descriptor closes, or they could go on with a number the system has given to another file. A
// line event handler must not call this, since it runs on a thread that is joined here.
void TSerialCom::Close() {
  if (connected_ && OnClose) OnClose(*this);
  StopThread();
  connected_ = false;
  if (IsHandleValid()) ReleaseHandle();
}

void TSerialCom::ApplySettings() {
  TComSettings s;
  s.BaudRate = BaudRate;
  s.Binary = s.ParityCheck = s.TxContinueOnXoff = true;
  // dtrFlow here and rtsDirection below set flags that MapComSettings refuses, so opening with
  // either fails.
  if (DTRControl == TDTRControl::dtrFlow) {
    s.OutxDsrFlow = s.DtrHandshake = true;
  } else {
    s.DtrEnable = dtr_;
  }
  if (RTSControl == TRTSControl::rtsFlow) {
    s.OutxCtsFlow = s.RtsHandshake = true;
  } else if (RTSControl == TRTSControl::rtsDirection) {
    s.RtsToggle = true;
  } else {
    s.RtsEnable = rts_;
  }
  s.OutX = s.InX = XONXOFFControl;
  // The limits, timeouts and queue sizes only travel in the record: MapComSettings does not use
  // them, and Read and Write take their timeouts from the fields.
  s.XonLim = s.XoffLim = RxBufSize / 4;
  s.ByteSize = DataBits;
  s.ParityCode = int(Parity);
  s.StopBitsCode = int(StopBits);
  // 17 and 19 are the ASCII control characters customarily used as XON and XOFF.
  s.XonChar = 17;
  s.XoffChar = 19;
  s.ReadIntervalTimeout = RxToInterval;
  s.ReadTotalTimeoutMultiplier = RxToMulti;
  s.ReadTotalTimeoutConstant = RxToConstant;
  s.WriteTotalTimeoutMultiplier = TxToMulti;
  s.WriteTotalTimeoutConstant = TxToConstant;
  s.RxQueueSize = RxBufSize;
  s.TxQueueSize = TxBufSize;
  settings_ = s;

  termios t{};
  if (::tcgetattr(fd_, &t) != 0) throw EComState(kCannotSet);
  MapComSettings(s, t);
  if (::tcsetattr(fd_, TCSANOW, &t) != 0) throw EComState(kCannotSet);
  // A line that silently keeps other framing (a pseudo-terminal keeps 8 bits, no parity) fails.
  termios back{};
  // tcsetattr reports success when it could make just some of the changes, hence the reading back.
  // The parity kind is compared only when parity is on. Seven bits with even parity on a terminal
  // that keeps CS8 without PARENB differs here and is refused.
  const tcflag_t frame = CSIZE | PARENB | CSTOPB | ((t.c_cflag & PARENB) ? PARODD | CMSPAR : 0);
  if (::tcgetattr(fd_, &back) != 0 || (back.c_cflag & frame) != (t.c_cflag & frame) ||
      cfgetospeed(&back) != cfgetospeed(&t))
    throw EComState(kCannotSet);
  // The output lines that no flow control drives; a device without them keeps its defaults.
  if (modemLines_) {
    if (DTRControl == TDTRControl::dtrNone) SetModemLine(TIOCM_DTR, s.DtrEnable);
    if (RTSControl == TRTSControl::rtsNone) SetModemLine(TIOCM_RTS, s.RtsEnable);
  }
}

// Works on t alone and touches no device. It can throw with t half filled, so the caller may hand
// t to tcsetattr only after a normal return.
void MapComSettings(const TComSettings& s, termios& t) {
  // Raw mode switches off echo, line editing and newline translation, so bytes pass unchanged. It
  // also sets eight bits without parity, which is why the frame is cleared and built again below.
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  t.c_iflag &= ~(INPCK | IXON | IXOFF | IXANY);
  static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  if (s.ByteSize < 5 || s.ByteSize > 8) throw EComState(kCannotSet);
  t.c_cflag |= sizes[s.ByteSize - 5];
  // With CMSPAR the parity bit is constant, and PARODD then chooses mark (1) over space (0).
  switch (TParity(s.ParityCode)) {
    case TParity::prNone: break;
    case TParity::prOdd: t.c_cflag |= PARENB | PARODD; break;
    case TParity::prEven: t.c_cflag |= PARENB; break;
    case TParity::prMark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case TParity::prSpace: t.c_cflag |= PARENB | CMSPAR; break;
    default: throw EComState(kCannotSet);
  }
  if (s.ParityCode != 0 && s.ParityCheck) t.c_iflag |= INPCK;
  // Two stop bits mean one and a half beside five data bits; the other pairs do not exist.
  if (s.StopBitsCode == int(TStopBits::sbOneHalfStopBits)) {
    if (s.ByteSize != 5) throw EComState(kCannotSet);
    t.c_cflag |= CSTOPB;
  } else if (s.StopBitsCode == int(TStopBits::sbTwoStopBits)) {
    if (s.ByteSize == 5) throw EComState(kCannotSet);
    t.c_cflag |= CSTOPB;
  }
  // DTR/DSR flow control and RTS toggling have no termios form.
  if (s.OutxDsrFlow || s.DtrHandshake || s.RtsToggle) throw EComState(kCannotSet);
  if (s.OutxCtsFlow) t.c_cflag |= CRTSCTS;
  if (s.OutX) t.c_iflag |= IXON;
  if (s.InX) t.c_iflag |= IXOFF;
  t.c_cc[VSTART] = cc_t(s.XonChar);
  t.c_cc[VSTOP] = cc_t(s.XoffChar);
  t.c_cc[VMIN] = 0;  // the reads wait in poll, with the timeouts above
  t.c_cc[VTIME] = 0;
  speed_t speed;
  if (!BaudConstant(s.BaudRate, speed) || cfsetspeed(&t, speed) != 0) throw EComState(kCannotSet);
}

// These requests set or clear just the lines named in the mask, so DTR and RTS can change without
// disturbing each other.
void TSerialCom::SetModemLine(int line, bool on) {
  if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) != 0) throw EComStatus(kCannotControl);
}

void TSerialCom::SetEvents(TEvents events) { events_ = events; }

// On a closed port the wish is kept for ApplySettings at the next Open. On an open one dtr_
// changes only after the line did, so a failed call leaves the old value.
void TSerialCom::SetDTRState(bool on) {
  if (!connected_) {
    dtr_ = on;
    return;
  }
  if (DTRControl != TDTRControl::dtrNone) return;  // the flow control drives the line
  if (!modemLines_) throw EComStatus(kCannotControl);
  SetModemLine(TIOCM_DTR, on);
  dtr_ = on;
}

void TSerialCom::SetRTSState(bool on) {
  if (!connected_) {
    rts_ = on;
    return;
  }
  if (RTSControl != TRTSControl::rtsNone) return;
  if (!modemLines_) throw EComStatus(kCannotControl);
  SetModemLine(TIOCM_RTS, on);
  rts_ = on;
}

void TSerialCom::SetTxBreak(bool on) {
  txBreak_ = on;
  if (connected_ && ::ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) != 0) throw EComStatus(kCannotControl);
}

// A closed port, or one without modem lines, gives 0, so the four state queries answer false
// instead of throwing.
int TSerialCom::ModemStatus() const {
  int lines = 0;
  if (!connected_ || !modemLines_ || ::ioctl(fd_, TIOCMGET, &lines) != 0) return 0;
  return lines;
}

bool TSerialCom::CTSState() const { return ModemStatus() & TIOCM_CTS; }
bool TSerialCom::DSRState() const { return ModemStatus() & TIOCM_DSR; }
bool TSerialCom::DCDState() const { return ModemStatus() & TIOCM_CD; }
bool TSerialCom::RIState() const { return ModemStatus() & TIOCM_RI; }

TComErrors TSerialCom::ComErrors() {
  TComErrors out;
  if (!connected_ || !haveCounts_) return out;
  std::lock_guard<std::mutex> lock(errorsLock_);
  serial_icounter_struct ic{};
  if (::ioctl(fd_, TIOCGICOUNT, &ic) != 0) return out;
  // Any difference from the base counts once, whatever its size: a frame count going from 3 to 5
  // gives one ceFrame, and the next call gives none until it moves again.
  if (ic.frame != counts_.frame) out.Include(ceFrame);
  if (ic.parity != counts_.parity) out.Include(ceParity);
  if (ic.overrun != counts_.overrun || ic.buf_overrun != 0) out.Include(ceOverrun);
  if (ic.brk != counts_.brk) out.Include(ceBreak);
  counts_ = {ic.frame, ic.parity, ic.overrun, ic.brk};
  return out;
}

int TSerialCom::RxQue() const {
  int n = 0;
  if (!IsHandleValid() || ::ioctl(fd_, FIONREAD, &n) != 0) throw EComStatus("Nem olvasható a soros port állapota");
  return n;
}

int TSerialCom::TxQue() const {
  int n = 0;
  if (!IsHandleValid() || ::ioctl(fd_, TIOCOUTQ, &n) != 0) throw EComStatus("Nem kérdezhető le a soros port állapota");
  return n;
}

// Returns fewer than count bytes when the time runs out; failures throw. The deadline is fixed
// once for the whole call: TxToMulti 2, TxToConstant 50 and 100 bytes allow 250 ms. With both zero
// it waits without limit.
int TSerialCom::Write(const void* buffer, int count) {
  if (!IsHandleValid()) throw EWriteError(kCannotWrite);
  if (count <= 0) return 0;
  const bool limited = TxToMulti != 0 || TxToConstant != 0;
  const auto until = Clock::now() + std::chrono::milliseconds(int64_t(TxToMulti) * count + TxToConstant);
  const char* p = static_cast<const char*>(buffer);
  int done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, p + done, size_t(count - done));
    if (n > 0) {
      done += int(n);
      // Arms evTxEmpty: ThreadLoop reports an empty output only after something was written.
      written_ = true;
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) throw EWriteError(kCannotWrite);
    // Checked after the write attempt, so even a very short limit gets one try.
    if (limited && MsLeft(until) == 0) break;
    pollfd pf{fd_, POLLOUT, 0};
    if (::poll(&pf, 1, limited ? MsLeft(until) : -1) < 0 && errno != EINTR) throw EWriteError(kCannotWrite);
    if (pf.revents & (POLLERR | POLLNVAL)) throw EWriteError(kCannotWrite);
  }
  return done;
}

int TSerialCom::WriteString(const std::string& text) { return Write(text.data(), int(text.size())); }

// Ends when count bytes are in, the total time is up, the line falls silent after a byte, or
// AbortRead is called; whatever arrived is returned. With RxToMulti 1, RxToConstant 100 and 50
// bytes the total is 150 ms, and an RxToInterval of 20 ends it 20 ms after the last byte if that
// is sooner.
int TSerialCom::Read(void* buffer, int count) {
  if (!IsHandleValid()) throw EWriteError(kCannotRead);
  if (count <= 0) return 0;
  const bool limited = RxToMulti != 0 || RxToConstant != 0;
  const auto until = Clock::now() + std::chrono::milliseconds(int64_t(RxToMulti) * count + RxToConstant);
  Clock::time_point lastByte{};
  char* p = static_cast<char*>(buffer);
  int got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd_, p + got, size_t(count - got));
    if (n > 0) {
      got += int(n);
      lastByte = Clock::now();
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) throw EWriteError(kCannotRead);
    int wait = limited ? MsLeft(until) : -1;
    // The gap counts only from the first byte. Without a total limit wait is -1, which min would
    // pick and poll would take as forever, so the gap replaces it.
    if (RxToInterval > 0 && got > 0) {
      const int gap = MsLeft(lastByte + std::chrono::milliseconds(RxToInterval));
      wait = wait < 0 ? gap : std::min(wait, gap);
    }
    if (wait == 0) break;
    pollfd pf[2] = {{fd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    const int r = ::poll(pf, 2, wait);
    if (r < 0 && errno != EINTR) throw EWriteError(kCannotRead);
    if (pf[1].revents & POLLIN) {  // AbortRead
      Drain(wakeRead_);
      break;
    }
    // A hang-up is an error only when nothing is left to read; bytes still waiting are fetched
    // first.
    if ((pf[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(pf[0].revents & POLLIN)) throw EWriteError(kCannotRead);
  }
  return got;
}

// Sizes the text for Read to fill, then cuts it to the bytes received. A negative count gives an
// empty text and 0.
int TSerialCom::ReadString(std::string& text, int count) {
  text.assign(size_t(std::max(count, 0)), '\0');
  const int n = Read(text.data(), count);
  text.resize(size_t(n));
  return n;
}

void TSerialCom::AbortRead() { Signal(wakeRead_); }

void TSerialCom::RxPurge() {
  if (!IsHandleValid() || ::tcflush(fd_, TCIFLUSH) != 0) throw EComPurge(kCannotPurge);
  AbortRead();
}

void TSerialCom::TxPurge() {
  if (!IsHandleValid() || ::tcflush(fd_, TCOFLUSH) != 0) throw EComPurge(kCannotPurge);
}

void TSerialCom::StartThread() {
  stop_ = false;
  written_ = false;
  // Must exist before the thread starts, since ThreadLoop registers it with epoll.
  wakeThread_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] { ThreadLoop(); });
  if (modemLines_) {
    // Called for its side effect: the handler is in place before there is a thread to signal.
    ModemWakeSignal();
    modemThread_ = std::thread([this] { ModemLoop(); });
  }
}

// Does nothing harmful when no thread runs, so Close can call it on a closed port. stop_ is set
// before the wake so that the woken loop sees it.
void TSerialCom::StopThread() {
  stop_ = true;
  if (thread_.joinable()) {
    Signal(wakeThread_);
    thread_.join();
  }
  if (modemThread_.joinable()) {
    // The wait for a line change ends on the signal; sent again until the thread has seen it.
    while (!modemDone_) {
      // A signal that lands between the loop's test of stop_ and its ioctl interrupts nothing, so
      // one would not be enough.
      pthread_kill(modemThread_.native_handle(), ModemWakeSignal());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    modemThread_.join();
  }
  modemDone_ = false;
  if (wakeThread_ >= 0) ::close(wakeThread_);
  wakeThread_ = -1;
}

// Blocks until bytes arrive, the output runs empty or the component stops: one event per
// arrival (edge-triggered), none while received bytes merely wait unread.
void TSerialCom::ThreadLoop() {
  const int ep = epoll_create1(EPOLL_CLOEXEC);
  if (ep < 0) return;
  epoll_event dev{};
  // Edge-triggered because an idle line is nearly always writable: otherwise epoll_wait would
  // return at once, over and over.
  dev.events = EPOLLIN | EPOLLOUT | EPOLLET;
  dev.data.fd = fd_;
  epoll_event wake{};
  wake.events = EPOLLIN;
  wake.data.fd = wakeThread_;
  epoll_ctl(ep, EPOLL_CTL_ADD, fd_, &dev);
  epoll_ctl(ep, EPOLL_CTL_ADD, wakeThread_, &wake);
  epoll_event got[4];
  while (!stop_) {
    const int n = epoll_wait(ep, got, 4, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    TEvents arrived;
    for (int i = 0; i < n; ++i) {
      if (got[i].data.fd != fd_) continue;
      if (got[i].events & EPOLLIN) arrived.Include(evRxChar);
      int queued = 0;
      // EPOLLOUT only tells of room in the output, so the queue length decides whether it is
      // empty. Clearing written_ keeps later wakes from repeating the event.
      if ((got[i].events & EPOLLOUT) && written_ && ::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued == 0) {
        written_ = false;
        arrived.Include(evTxEmpty);
      }
      if (got[i].events & EPOLLERR) arrived.Include(evError);
    }
    if (stop_) break;
    if (haveCounts_) {
      serial_icounter_struct ic{};
      // The lock ends with this block, before DispatchEvents, whose call of ComErrors takes the
      // same mutex and would otherwise block forever.
      std::lock_guard<std::mutex> lock(errorsLock_);
      if (::ioctl(fd_, TIOCGICOUNT, &ic) == 0) {
        if (ic.brk != counts_.brk) arrived.Include(evBreak);
        if (ic.frame != counts_.frame || ic.parity != counts_.parity || ic.overrun != counts_.overrun)
          arrived.Include(evError);
      }
    }
    if (!arrived.Empty()) DispatchEvents(arrived);
  }
  ::close(ep);
}

// Waits for changes of the input lines where the driver tells them.
void TSerialCom::ModemLoop() {
  int before = 0;
  ::ioctl(fd_, TIOCMGET, &before);
  while (!stop_) {
    // The wait does not say which line changed, so the state is read again and compared with the
    // previous one.
    if (::ioctl(fd_, TIOCMIWAIT, TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RNG) != 0) {
      if (errno == EINTR) continue;
      break;  // the driver cannot tell: no line events
    }
    int now = 0;
    if (::ioctl(fd_, TIOCMGET, &now) != 0) break;
    TEvents arrived;
    // The XOR marks a change in either direction: CTS rising and CTS falling both give evCTS, and
    // the handler reads CTSState for the level. A pulse that is over before the second reading
    // goes unnoticed.
    if ((now ^ before) & TIOCM_CTS) arrived.Include(evCTS);
    if ((now ^ before) & TIOCM_DSR) arrived.Include(evDSR);
    if ((now ^ before) & TIOCM_CD) arrived.Include(evDCD);
    if ((now ^ before) & TIOCM_RNG) arrived.Include(evRing);
    before = now;
    if (!stop_ && !arrived.Empty()) DispatchEvents(arrived);
  }
  // Reached on every way out of the loop, also when the driver cannot wait; StopThread repeats its
  // signal until it sees this.
  modemDone_ = true;
}

// Runs the handlers on the calling thread: the line changes come from ModemLoop, the rest from
// ThreadLoop, so two handlers can run at the same time. The mask is read once, so a handler that
// calls SetEvents affects the next round, not this one.
void TSerialCom::DispatchEvents(TEvents arrived) {
  const TEvents mask = events_;
  auto fire = [&](TEvent e, const TNotify& handler) {
    if (arrived.Has(e) && mask.Has(e) && handler) handler(*this);
  };
  // Moves the base of the counters forward, or ThreadLoop would find the same difference at its
  // next wake and report it again.
  if ((arrived.Has(evError) && mask.Has(evError)) || (arrived.Has(evBreak) && mask.Has(evBreak))) ComErrors();
  fire(evError, OnError);
  fire(evBreak, OnRxBreak);
  fire(evRxChar, OnRxChar);
  fire(evTxEmpty, OnTxEmpty);
  fire(evRing, OnRI);
  fire(evCTS, OnCTS);
  fire(evDSR, OnDSR);
  fire(evDCD, OnDCD);
}

}  // namespace kv
