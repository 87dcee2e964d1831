// The note of a refused key on a real X server, with the pointer and the keys driven through the
// server (its XTEST extension), as a user's mouse and keyboard drive them: the note must not lie
// over the next field nor take the click meant for it, and what is typed after the click must
// land in the field clicked.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>

#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "core/options.h"
#include "ui/mainwindows.h"
#include "ui/qtuiport.h"
#include "ui/tfrmmjkprintoptions.h"
#include "ui/tfrmwgseov.h"
#include "ui/uitest_util.h"
#include "uilang/numberfield.h"

namespace fs = std::filesystem;

namespace {

xcb_extension_t kXTest = {"XTEST", 0};

// The server's pointer and keyboard, as the user's: events enter the server and go wherever it
// sends them (to the window under the pointer, to the focused window).
class ServerInput {
 public:
  ServerInput() : c_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(c_)) return;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &kXTest);
    ok_ = ext && ext->present;
    const xcb_setup_t* setup = xcb_get_setup(c_);
    root_ = xcb_setup_roots_iterator(setup).data->root;
    min_ = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map =
        xcb_get_keyboard_mapping_reply(c_, xcb_get_keyboard_mapping(c_, min_, static_cast<uint8_t>(count)), nullptr);
    if (map) {
      const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
      const int per = map->keysyms_per_keycode;
      for (int k = 0; k < count; ++k) {
        const xcb_keysym_t s = syms[k * per];
        if (s > 0 && s < 128 && codes_[s] == 0) codes_[s] = static_cast<uint8_t>(min_ + k);
      }
      std::free(map);
    }
  }
  ~ServerInput() { xcb_disconnect(c_); }
  bool Ok() const { return ok_; }

  void Click(const QPoint& global) {
    Fake(XCB_MOTION_NOTIFY, 0, global);
    Fake(XCB_BUTTON_PRESS, 1, global);
    Fake(XCB_BUTTON_RELEASE, 1, global);
    xcb_flush(c_);
  }
  // Lower-case letters, digits and "." (keys without Shift).
  void Type(const std::string& text) {
    for (char ch : text) {
      const uint8_t code = codes_[static_cast<unsigned char>(ch)];
      ASSERT_NE(code, 0) << "no key for " << ch;
      Fake(XCB_KEY_PRESS, code, {});
      Fake(XCB_KEY_RELEASE, code, {});
      xcb_flush(c_);
      QTest::qWait(20);  // key by key, as typed
    }
  }

 private:
  // The FakeInput request of the XTEST extension (minor opcode 2).
  struct FakeInputRequest {
    uint8_t major, minor;
    uint16_t length;
    uint8_t type, detail;
    uint8_t pad0[2];
    uint32_t time;
    xcb_window_t root;
    uint8_t pad1[8];
    int16_t x, y;
    uint8_t pad2[7];
    uint8_t device;
  };
  static_assert(sizeof(FakeInputRequest) == 36);

  void Fake(uint8_t type, uint8_t detail, const QPoint& at) {
    static const xcb_protocol_request_t request = {2, &kXTest, 2, 1};
    FakeInputRequest r{};
    r.type = type;
    r.detail = detail;
    r.root = root_;
    r.x = static_cast<int16_t>(at.x());
    r.y = static_cast<int16_t>(at.y());
    iovec parts[4];
    parts[2].iov_base = &r;
    parts[2].iov_len = sizeof r;
    parts[3].iov_base = nullptr;
    parts[3].iov_len = 0;
    xcb_send_request(c_, 0, parts + 2, &request);
  }

  xcb_connection_t* c_;
  bool ok_ = false;
  xcb_window_t root_ = 0;
  uint8_t min_ = 8;
  uint8_t codes_[128] = {};
};

bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(10);
  }
  return true;
}

QRect Global(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// A point of the next field where the note of a field used to stand: as a tooltip does, it stood
// at the field's lower left corner moved by (2, 16), as wide as a sentence.
QPoint UnderTheFormerNote(const QWidget* field, const QWidget* next) {
  const QRect f = Global(field), n = Global(next);
  return QPoint(f.left() + 12, std::clamp(f.bottom() + 1 + 16 + 4, n.top() + 2, n.bottom() - 2));
}

class FieldNotes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (xvfb-run)";
    if (!input_.Ok()) GTEST_SKIP() << "the X server has no XTEST extension";
    const fs::path home = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "/tmp";
    fs::create_directories(home / "Kovandor");
    kv::Options = kv::TOptions();
    kv::Options.Tips = false;
    kv::SetUiPort(&port_);
    kv::RegisterProgramDialogs(port_);
    kv::InstallNumberBoxRule();
  }
  void TearDown() override { kv::SetUiPort(nullptr); }

  void Bring(QWidget* w) {
    w->show();
    kvtest::WaitExposed(w);
    w->activateWindow();
    w->raise();
    kvtest::WaitActive(w);
  }

  ServerInput input_;
  kv::QtUiPort port_;
};

// The field-book print options: "2.5" typed into the start page refuses the point; the user then
// clicks "Felmérő neve" where the note used to lie and types the name.
TEST_F(FieldNotes, TheNameTypedAfterTheClickLandsInFelmeroNeve) {
  kv::TfrmMjkPrintOptions dlg;
  Bring(&dlg);
  input_.Click(Global(dlg.udStartPage).center());
  ASSERT_TRUE(WaitFor([&] { return dlg.udStartPage->hasFocus(); }));
  dlg.udStartPage->selectAll();
  input_.Type("2.5");
  ASSERT_TRUE(WaitFor([] { return kv::FieldNoteText().contains("egész szám"); })) << kv::FieldNoteText().toStdString();
  for (QWidget* w : {static_cast<QWidget*>(dlg.edtFn), static_cast<QWidget*>(dlg.edtMsz),
                     static_cast<QWidget*>(dlg.edtMjkName)})
    EXPECT_FALSE(kv::FieldNoteGeometry().intersects(Global(w))) << w->objectName().toStdString();
  input_.Click(UnderTheFormerNote(dlg.udStartPage, dlg.edtFn));
  ASSERT_TRUE(WaitFor([&] { return dlg.edtFn->hasFocus(); })) << "the click did not reach the field";
  EXPECT_TRUE(kv::FieldNoteText().isEmpty());  // gone with the change of focus
  input_.Type("kovacs");
  ASSERT_TRUE(WaitFor([&] { return dlg.edtFn->text() == "kovacs"; })) << dlg.edtFn->text().toStdString();
  EXPECT_EQ(dlg.udStartPage->text(), "2");
  dlg.reject();
}

// WGS84-EOV, keyboard entry: a letter refused in Y, then a click on X where the note used to lie:
// the X typed goes into X, and Y keeps what it had.
TEST_F(FieldNotes, TheXTypedAfterTheClickLandsInX) {
  kv::TfrmWgsEov w(nullptr, fs::temp_directory_path() / "kv-no-tables");
  w.ShowPage(kv::TfrmWgsEov::pEovWgs);
  w.edtEWYeov->clear();
  w.edtEWXeov->clear();
  Bring(&w);
  input_.Click(Global(w.edtEWYeov).center());
  ASSERT_TRUE(WaitFor([&] { return w.edtEWYeov->hasFocus(); }));
  input_.Type("650000a");
  ASSERT_TRUE(WaitFor([] { return kv::FieldNoteText().contains("„a”"); })) << kv::FieldNoteText().toStdString();
  EXPECT_FALSE(kv::FieldNoteGeometry().intersects(Global(w.edtEWXeov)));
  EXPECT_FALSE(kv::FieldNoteGeometry().intersects(Global(w.edtEWHeov)));
  input_.Click(UnderTheFormerNote(w.edtEWYeov, w.edtEWXeov));
  ASSERT_TRUE(WaitFor([&] { return w.edtEWXeov->hasFocus(); })) << "the click did not reach the field";
  EXPECT_TRUE(kv::FieldNoteText().isEmpty());
  input_.Type("240000");
  ASSERT_TRUE(WaitFor([&] { return w.edtEWXeov->text() == "240000"; })) << w.edtEWXeov->text().toStdString();
  EXPECT_EQ(w.edtEWYeov->text(), "650000");
  w.reject();
}

// A note that cannot help lying over a field (a field at the screen's edge, in a window that
// fills the screen) still takes no click: the click reaches the field under it.
TEST_F(FieldNotes, ANoteOverAFieldLetsTheClickThrough) {
  QWidget win;
  auto* a = new QLineEdit(&win);
  auto* b = new QLineEdit(&win);
  a->setObjectName("a");
  b->setObjectName("b");
  const QRect screen = win.screen()->availableGeometry();
  win.setGeometry(screen);
  Bring(&win);
  // a at the right edge, b under it filling the rest: no free place beside a or the window.
  const QSize inner = win.size();
  a->setGeometry(inner.width() - 120, 0, 120, 24);
  b->setGeometry(0, 24, inner.width(), inner.height() - 24);
  QTest::qWait(50);
  a->setFocus();
  kv::ShowFieldNote(a, "Egy hosszabb megjegyzés, amely a mező alatt álló mezőre is ráér, mert máshol nincs hely.");
  ASSERT_TRUE(WaitFor([] { return !kv::FieldNoteText().isEmpty(); }));
  const QRect note = kv::FieldNoteGeometry();
  ASSERT_TRUE(note.intersects(Global(b))) << "the note found a free place; the case shows nothing";
  input_.Click(note.intersected(Global(b)).center());
  ASSERT_TRUE(WaitFor([&] { return b->hasFocus(); })) << "the note took the click";
  input_.Type("12");
  ASSERT_TRUE(WaitFor([&] { return b->text() == "12"; })) << b->text().toStdString();
  EXPECT_TRUE(a->text().isEmpty());
}

}  // namespace
