/*
 * Checks the dialog that asks what to do when a point being stored already exists: first what it
 * shows for the old and new point, then the answer it returns for each way of closing it. Both
 * tests use the same Request(), and both need App() first, since no widget can exist without a
 * QApplication.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "common/datetime.h"
#include "ui/tfrmpointstore.h"
#include "ui/uitest_util.h"

using namespace kv;

namespace {

QApplication& App() {
  static int argc = 1;
  // QApplication keeps referring to argc and argv as long as it lives, so they are static; an
  // application already made by another test is reused.
  static char name[] = "test_ui";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  return *static_cast<QApplication*>(QApplication::instance());
}

// New starts as a copy of Old, so only the fields set afterwards differ.
TPointStoreRequest Request() {
  TPointStoreRequest r;
  r.Old.Psz = "K12";
  r.Old.Vetulet = 3;
  r.Old.Y = 650000.10;
  r.Old.X = 240000.20;
  r.Old.Z = 0;
  r.Old.Jel = "KŐ";
  r.Old.Datum = EncodeDate(2005, 3, 15);
  r.New = r.Old;
  r.New.Y = 650000.30;
  r.New.X = 240000.10;
  r.New.Z = 125.30;
  r.New.Jel = "CÖVEK";
  r.New.Datum = EncodeDate(2024, 1, 2);
  r.Maxtiz = 2;
  return r;
}

TEST(PointStoreDialog, ShowsBothPointsTheirMeanAndDifferences) {
  App();
  TfrmPointStore d(Request());
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Pont tárolás"));
  EXPECT_EQ(d.lblPsz->text(), QStringLiteral("K12 [HÉR]"));
  EXPECT_EQ(d.Yold->text(), "650000.10");
  EXPECT_EQ(d.Ynew->text(), "650000.30");
  EXPECT_EQ(d.Ymid->text(), "650000.20");
  // Differences are old minus new: 650000.10 - 650000.30 = -0.20, and for X 0.20 - 0.10 = 0.10.
  EXPECT_EQ(d.Yelt->text(), "-0.20");
  EXPECT_EQ(d.Xelt->text(), "0.10");
  EXPECT_EQ(d.Zmid->text(), "125.30");  // the stored 0 is no height: the mean the merge stores
  EXPECT_EQ(d.Jold->text(), QStringLiteral("KŐ"));
  EXPECT_EQ(d.Jmid->text(), QStringLiteral("CÖVEK"));
  EXPECT_EQ(d.Dold->text(), "2005.03.15.");
  EXPECT_EQ(d.Dmid->text(), "2024.01.02.");
  EXPECT_TRUE(d.rbNewPoint->isChecked());
  EXPECT_TRUE(d.rbNewPointZ->isChecked());
  EXPECT_FALSE(d.cbPointStore->isChecked());
  EXPECT_TRUE(d.btnOK->isDefault());
}

// In the policies 0 is the stored point, 1 the new one and 2 the mean. A dialog that is closed or
// left with Esc returns Ok false with both policies 0.
TEST(PointStoreDialog, AnswersByHowItWasClosed) {
  App();
  struct Case {
    const char* name;
    std::function<void(TfrmPointStore&)> act;
    TPointStoreAnswer want;
  } cases[] = {
      {"OK at once", [](TfrmPointStore& d) { QTest::mouseClick(d.btnOK, Qt::LeftButton); },
       {true, 1, 1, false}},
      {"mean, stored height, ticked",
       [](TfrmPointStore& d) {
         d.rbMidPoint->setChecked(true);
         d.rbOldPointZ->setChecked(true);
         d.cbPointStore->setChecked(true);
         QTest::mouseClick(d.btnOK, Qt::LeftButton);
       },
       {true, 2, 0, true}},
      {"window closed", [](TfrmPointStore& d) { d.close(); }, {false, 0, 0, false}},
      {"Esc", [](TfrmPointStore& d) { QTest::keyClick(&d, Qt::Key_Escape); }, {false, 0, 0, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPointStoreAnswer got;
    // Armed before Execute, which blocks until the dialog closes; the case's action runs from
    // inside that modal loop.
    auto watch = kvtest::WhenModal<TfrmPointStore>([&](TfrmPointStore* d) { c.act(*d); });
    got = TfrmPointStore::Execute(Request());
    EXPECT_EQ(got.Ok, c.want.Ok);
    EXPECT_EQ(got.YXPolicy, c.want.YXPolicy);
    EXPECT_EQ(got.ZPolicy, c.want.ZPolicy);
    EXPECT_EQ(got.DontAskAgain, c.want.DontAskAgain);
  }
}

}  // namespace
