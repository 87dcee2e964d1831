// Windows on a small screen (800×600, as an old laptop or a projector gives), on a real X server
// under a window manager: the point entry dialog with both of its notes shows every field and
// note whole, none over another, and no window opens larger than the screen. These run in the
// run of their own with that screen (Xcb.SmallScreen); on a larger screen they are skipped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/kvkj.h"
#include "ui/tfrmcimlap.h"
#include "ui/tfrmkoordbevitel.h"
#include "ui/uitest_util.h"
#include "uilang/qttranslation.h"

namespace {

QRect Screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// KV_SCREENSHOT_DIR set: the window as the screen shows it, for a look.
void Shot(QWidget* w, const char* name) {
  if (const char* dir = std::getenv("KV_SCREENSHOT_DIR"))
    w->screen()->grabWindow(0).save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

bool SmallScreen() { return Screen().width() <= 800 && Screen().height() <= 600; }

// The visible widgets directly on w, each with its place.
std::vector<QWidget*> Shown(QWidget* w) {
  std::vector<QWidget*> out;
  for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (c->isVisible()) out.push_back(c);
  return out;
}

TEST(SmallScreen, PointEntryWithBothNotesOverlapsNothing) {
  if (!SmallScreen()) GTEST_SKIP() << "runs on the 800×600 screen";
  kv::TKoordList list;
  kv::TKoord p;
  p.Psz = "1001";
  p.Y = 650123.456;
  p.X = 240987.654;
  p.Z = 123.456;
  list.Append(p);
  kv::TfrmKoordBevitel dlg;
  dlg.CheckAgainst(&list, false);
  bool ran = false;
  auto answer = kvtest::WhenModal<kv::TfrmKoordBevitel>([&](kv::TfrmKoordBevitel* d) {
    ran = true;
    kvtest::WaitExposed(d);
    d->edtPsz->setText("1001");  // a number the list holds: the red note comes up
    QTest::qWait(100);
    QApplication::processEvents();
    ASSERT_TRUE(d->lblExists->isVisible());
    ASSERT_TRUE(d->lblNoHeight->isVisible());
    // Each note has the height its words need at its width: nothing of it is cut.
    for (QLabel* note : {d->lblExists, d->lblNoHeight})
      EXPECT_GE(note->height(), note->heightForWidth(note->width())) << note->objectName().toStdString();
    // No widget of the page lies over another.
    const std::vector<QWidget*> shown = Shown(d->edtPsz->parentWidget());
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t j = i + 1; j < shown.size(); ++j)
        EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
            << shown[i]->objectName().toStdString() << " / " << shown[j]->objectName().toStdString() << " ("
            << shown[i]->metaObject()->className() << ", " << shown[j]->metaObject()->className() << ")";
    // The whole dialog on the screen.
    EXPECT_TRUE(Screen().contains(d->frameGeometry())) << d->frameGeometry().width() << "×" << d->frameGeometry().height();
    Shot(d, "koordbevitel_800x600");
    d->reject();
  });
  kv::TKoord got;
  EXPECT_FALSE(dlg.NewPoint(got));
  EXPECT_TRUE(ran);
}

TEST(SmallScreen, TheTitlePageDialogOpensNoWiderThanTheScreen) {
  if (!SmallScreen()) GTEST_SKIP() << "runs on the 800×600 screen";
  kv::LoadQtTranslation();  // as every program of the suite starts
  kv::TfrmCimlap d;
  d.show();
  kvtest::WaitExposed(&d);
  QTest::qWait(100);
  EXPECT_LE(d.frameGeometry().width(), Screen().width());
  EXPECT_LE(d.frameGeometry().height(), Screen().height());
  EXPECT_TRUE(Screen().contains(d.frameGeometry()));
  Shot(&d, "cimlap_800x600");
  d.close();
}

}  // namespace
