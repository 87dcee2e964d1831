/*
 * Drives the serial read-out window over a pseudo-terminal pair that stands in for the cable: a
 * test writes bytes at one end, and the window reads them at the other as from a port. The tests
 * start a read, wait until Running() turns false, then compare the raw bytes, the memo's text and
 * the saved file, which follow different rules for line ends and letters. A time-out ends a read,
 * and so does a second click on Start or closing the window. The last test runs the real program
 * from the main window and talks to it through its companion socket.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/atomicfile.h"
#include "common/companionlink.h"
#include "common/cp1250.h"
#include "common/kvmx_types.h"
#include "kvkiolvas/ukiolvas.h"
#include "kvmx/kvmx_main.h"
#include "pty_pair.h"
#include "ui/mainwin_fixture.h"
#include "ui/tfrmkovandor.h"
#include "ui/uitest_util.h"

using namespace kv;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The text the memo should show for these bytes: CR, LF and CR LF each become one line feed, so
// "a\r\n\rb" gives "a\n\nb". Letters are decoded from code page 1250.
std::string Shown(const std::string& bytes) {
  std::string s;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      s += '\n';
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      s += bytes[i];
    }
  }
  std::string utf8 = Cp1250ToUtf8(s);
  // The memo's plain text gives a no-break space (0xA0, a DOS letter code here) as a blank.
  for (size_t at; (at = utf8.find("\xC2\xA0")) != std::string::npos;) utf8.replace(at, 2, " ");
  return utf8;
}

// Opens the window on a folder of the test's own with the pseudo-terminal chosen as its port. The
// save dialog is replaced by a function that notes what it was asked and answers with saveAs, read
// at the time of the call, so a test sets saveAs just before it saves.
class Kiolvas : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    char tmpl[] = "/tmp/kvkiolXXXXXX";
    root_ = mkdtemp(tmpl);
    w = std::make_unique<TfrmKVKiolvas>(root_.string());
    w->PortList()->addItem("pty", QString::fromStdString(pty.name()));
    // The entry just added is the last one, after whatever ports the window listed itself.
    w->PortList()->setCurrentIndex(w->PortList()->count() - 1);
    w->chooseSaveFile = [this](const QString& folder, const QString& filter) {
      asked = folder.toStdString() + "|" + filter.toStdString();
      return saveAs;
    };
    w->show();
  }
  void TearDown() override {
    // The window goes before its folder, and with it a read that a failed test may have left
    // running.
    w.reset();
    fs::remove_all(root_);
  }
  // Pauses after every piece, the last one included; a caller that measures time from its return
  // has to allow for that.
  void SendInChunks(const std::string& bytes, size_t piece, int pauseMs) {
    for (size_t at = 0; at < bytes.size(); at += piece) {
      pty.Send(bytes.substr(at, piece));
      QTest::qWait(pauseMs);
    }
  }
  kvtest::PtyPair pty;
  fs::path root_;
  std::unique_ptr<TfrmKVKiolvas> w;
  std::string asked;
  QString saveAs;
};

TEST_F(Kiolvas, AFieldBookInChunksIsShownSavedAndImported) {
  EXPECT_EQ(w->windowTitle(), "Kovandor - PSION/GeoCode kiolvasó");
  EXPECT_EQ(w->Status()->text(), "...");
  EXPECT_EQ(w->TimeoutEdit()->text(), "2");
  EXPECT_EQ(w->PortList()->itemText(0), "COM1 (/dev/ttyS0)");
  EXPECT_EQ(w->BaudList()->itemText(4), "115200");
  EXPECT_TRUE(w->OptionsPanel()->isHidden());
  w->TimeoutEdit()->setText("1");
  const std::string book = ReadFileBytes(fs::path(KV_TEST_DATA) / "kvmx/geoprofi/konyv.mjk");
  ASSERT_EQ(book.size() % 64, 4u);  // the last block is a partial one
  w->btnStartClick();
  EXPECT_TRUE(w->Running());
  EXPECT_EQ(w->StartButton()->text(), "Leállít");
  QTest::qWait(300);
  EXPECT_EQ(w->Status()->text(), "Vár... ");
  // 97 is no multiple of 64, so the pieces sent and the 64-byte blocks read end at different
  // places.
  SendInChunks(book, 97, 200);  // pauses well under the time-out
  // Taken after the pause that follows the last piece, so about 200 ms of the one-second time-out
  // are already gone; that is why the lower limit below is 800 ms and not 1000.
  const auto last = Clock::now();
  kvtest::WaitUntil([&] { return !w->Running(); });
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last).count();
  EXPECT_GE(ms, 800);  // one time-out after the last byte
  EXPECT_LT(ms, 3000);
  EXPECT_EQ(w->Status()->text(), "Kész.");
  EXPECT_EQ(w->StartButton()->text(), "Start");
  EXPECT_FALSE(w->Com().Connected());
  EXPECT_EQ(w->Received(), book);  // bytes as they came, never decoded
  EXPECT_EQ(w->Memo()->toPlainText().toStdString(), Shown(book));
  // Saved line for line into the folder of the second argument, then imported.
  saveAs = QString::fromStdString((root_ / "psion.mjk").string());
  w->btnSaveClick();
  EXPECT_EQ(asked, root_.string() + "|GeoProfi mérési jegyzőkönyv (*.mjk);;Minden fájl (*.*)");
  EXPECT_EQ(ReadFileBytes(root_ / "psion.mjk"), book);
  TJkv rec;
  ASSERT_TRUE(import_geoprofi_mjk((root_ / "psion.mjk").string(), rec, true));
  EXPECT_EQ(rec.ApCount, 2);
  EXPECT_EQ(rec.MpCount, 6);
  EXPECT_EQ(rec.Header[2], "Mérőállomás ÓBUDA");
}

TEST_F(Kiolvas, LineEndsOfEveryKindAreSavedWithCrLf) {
  w->TimeoutEdit()->setText("1");
  w->btnStartClick();
  // The block ends in a bare CR and its LF comes 150 ms later, within the time-out. Taking each
  // block by itself would show an empty line between the first two.
  pty.Send("AR egy\r");
  QTest::qWait(150);
  pty.Send("\nFN ketto\rDT 05-MAJ-17\n\xE1rv\xED");  // a CR LF split between two blocks
  kvtest::WaitUntil([&] { return !w->Running(); });
  EXPECT_EQ(w->Memo()->toPlainText().toStdString(), "AR egy\nFN ketto\nDT 05-MAJ-17\nárví");
  saveAs = QString::fromStdString((root_ / "cr.mjk").string());
  w->btnSaveClick();
  // The file keeps the code page 1250 bytes as received, while the memo shows them decoded. Each
  // line end is written as CR LF, and the last line gets one though none was sent.
  EXPECT_EQ(ReadFileBytes(root_ / "cr.mjk"), "AR egy\r\nFN ketto\r\nDT 05-MAJ-17\r\n\xE1rv\xED\r\n");
  struct Case {
    const char* bytes;
    std::vector<std::string> lines;
  } cases[] = {{"", {}}, {"a", {"a"}}, {"a\r\n", {"a"}}, {"a\r\rb", {"a", "", "b"}}, {"\n\r\n", {"", ""}},
               {"a\n\rb", {"a", "", "b"}}};
  // A final line end opens no further line, so "a\r\n" is one line and empty input none. Only CR
  // followed by LF counts as one end: "\n\r\n" is LF and then CR LF, two empty lines, while in
  // "a\n\rb" the LF and the CR each end a line and leave an empty one between.
  for (const Case& c : cases) EXPECT_EQ(SplitReceivedLines(c.bytes), c.lines) << c.bytes;
}

TEST_F(Kiolvas, StoppingAndClosingKeepEveryByteAndEndTheReadFirst) {
  w->TimeoutEdit()->setText("0");  // every read waits for 64 bytes
  w->btnStartClick();
  pty.Send(std::string(70, 'x'));
  QTest::qWait(300);
  EXPECT_TRUE(w->Running());
  // Of the 70 bytes one full block of 64 has been handed over; the other 6 wait for a block that
  // does not fill until the read is stopped.
  EXPECT_EQ(w->Received().size(), 64u);
  w->btnStartClick();  // "Leállít"
  kvtest::WaitUntil([&] { return !w->Running(); });
  EXPECT_EQ(w->Received(), std::string(70, 'x'));  // the partial block too
  // A close during a read-out: the read ends, then the port, with the bytes kept.
  w->btnStartClick();
  pty.Send("0123456789");
  QTest::qWait(200);
  w->btnCloseClick();
  // Checked with no waiting in between: btnCloseClick has to return only after the read has ended
  // and the port is closed.
  EXPECT_FALSE(w->Running());
  EXPECT_FALSE(w->Com().Connected());
  // Only the ten new bytes: starting again dropped the 70 of the read before.
  EXPECT_EQ(w->Received(), "0123456789");
  TSerialCom again;  // the device is free
  again.Device = pty.name();
  EXPECT_NO_THROW(again.Open());
}

TEST_F(Kiolvas, SettingsThatAreNoWholeNumberLeaveThePortAlone) {
  for (const char* bad : {"x", "1.5", ""}) {
    w->TimeoutEdit()->setText(bad);
    std::string said;
    // Set up anew for each value and before the click, which does not return while the message box
    // is open.
    auto box = kvtest::WhenModal<QMessageBox>([&](QMessageBox* b) {
      said = b->text().toStdString();
      b->accept();
    });
    w->btnStartClick();
    // The field by its label: no number, no whole number, nothing.
    EXPECT_EQ(said.rfind("A „Várakozási idő” mez", 0), 0u) << said;
    EXPECT_FALSE(w->OptionsPanel()->isHidden());
    // Hidden again so that the next value has to show that the refusal itself opens the panel.
    w->OptionsPanel()->hide();
    EXPECT_FALSE(w->Running());
    EXPECT_FALSE(w->Com().Connected());
  }
  w->btnOptionsClick();
  EXPECT_FALSE(w->OptionsPanel()->isHidden());
  w->btnOptionsClick();
  EXPECT_TRUE(w->OptionsPanel()->isHidden());
}

TEST_F(Kiolvas, APortThatCannotBeOpenedIsNamedWithTheReason) {
  // Nothing creates this file, so opening it fails because the device is missing.
  const std::string missing = (root_ / "ttyUSB7").string();
  w->PortList()->addItem("hiányzó", QString::fromStdString(missing));
  w->PortList()->setCurrentIndex(w->PortList()->count() - 1);
  std::string said;
  auto box = kvtest::WhenModal<QMessageBox>([&](QMessageBox* b) {
    said = b->text().toStdString();
    b->accept();
  });
  w->btnStartClick();
  EXPECT_EQ(said, "Nem nyitható meg a soros port: " + missing + ": nincs ilyen eszköz.");
  EXPECT_FALSE(w->Running());
  EXPECT_FALSE(w->Com().Connected());
}

// Four COM entries come first, though the folder has no ttyS0 to ttyS3, then the USB devices in
// order of name: 4 + 3 = 7. ttyS7 and null are left out.
TEST(KiolvasPorts, ComPortsThenUsbDevices) {
  char tmpl[] = "/tmp/kvdevXXXXXX";
  const fs::path dev = mkdtemp(tmpl);
  for (const char* f : {"ttyUSB1", "ttyACM0", "ttyUSB0", "ttyS7", "null"}) WriteFileAtomic(dev / f, "");
  const auto ports = SerialPortChoices(dev.string());
  ASSERT_EQ(ports.size(), 7u);
  EXPECT_EQ(ports[3].first, "COM4 (" + dev.string() + "/ttyS3)");
  EXPECT_EQ(ports[4].second, dev.string() + "/ttyACM0");
  EXPECT_EQ(ports[6].second, dev.string() + "/ttyUSB1");
  fs::remove_all(dev);
}

// The main program starts the read-out with the workspace folder and raises it the second time.
class KiolvasFromMain : public kvtest::ScratchSettings {};

TEST_F(KiolvasFromMain, StartedWithTheWorkspaceFolderThenRaised) {
  char tmpl[] = "/tmp/kvrunXXXXXX";
  const std::string run = mkdtemp(tmpl);
  const std::string oldRun = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  // The companion's socket lies in this folder, so a read-out program already running on the
  // desktop is neither found nor closed by the test.
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  const fs::path prog = root_ / "prog";
  fs::create_directories(prog);
  const fs::path starts = root_ / "starts";
  // The script in the program's place adds its arguments as one line per start, then turns into
  // the real program.
  WriteFileAtomic(prog / "kvkiolvas", "#!/bin/sh\necho \"$@\" >> '" + starts.string() + "'\nASAN_OPTIONS=detect_leaks=0 exec '" +
                                          KV_KIOLVAS_PROGRAM + "' \"$@\"\n");
  fs::permissions(prog / "kvkiolvas", fs::perms::owner_all);
  Options.WorkspaceDir = (root_ / "Munkater" / "K1").string();
  auto win = std::make_unique<TfrmKovandor>();
  win->programFolder = prog.string();
  win->Item("mnuGeoCode")->trigger();
  kvtest::WaitUntil([] { return CompanionRunning("TfrmKVKiolvas"); });
  win->Item("mnuGeoCode")->trigger();  // running: raised, not started again
  // A single line means a single start; it also shows the workspace folder passed after the
  // switch.
  EXPECT_EQ(ReadFileBytes(starts), "-Kovandor " + Options.WorkspaceDir + "\n");
  ASSERT_TRUE(SendCompanionCommand("TfrmKVKiolvas", kCompanionClose));
  // Waits until the program no longer answers, since its socket folder is deleted below.
  kvtest::WaitUntil([] { return !CompanionRunning("TfrmKVKiolvas"); });
  win.reset();
  setenv("XDG_RUNTIME_DIR", oldRun.c_str(), 1);
  fs::remove_all(run);
}

}  // namespace
