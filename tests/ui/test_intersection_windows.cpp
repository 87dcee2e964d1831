// The windows of the intersections, the resection, the free station and the polar detail survey
// under the offscreen platform, each on a small job of its own; the plan-view pick of the
// two-line window; the main window's lock of the job commands while the survey runs.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <cmath>

#include "cad/planview_fixture.h"
#include "core/myinfolist.h"
#include "calc/calc_job.h"
#include "mainwin_fixture.h"
#include "ui/tfrmapsel.h"
#include "ui/tfrmegyenesmetsz.h"
#include "ui/tfrmegyir.h"
#include "ui/tfrmelometszes.h"
#include "ui/tfrmgrafika.h"
#include "ui/tfrmhatrametsz.h"
#include "ui/tfrmivmetszes.h"
#include "ui/tfrmkovandor.h"
#include "ui/tfrmoldalmetszes.h"
#include "ui/tfrmrmpolar.h"
#include "ui/tfrmszabadap3.h"
#include "uitest_util.h"

using namespace kv;
using calctest::BearingDeg;
using calctest::Job;

namespace {

// Looks the point up afresh on each call and gives null when IndexOfPoint finds nothing, so
// callers assert the pointer before reading through it. It points at the entry in j.koord itself,
// not at a copy.
const TKoord* Stored(const Job& j, const std::string& psz) {
  const int i = j.koord.IndexOfPoint(psz, 0);
  return i < 0 ? nullptr : &j.koord[i];
}

// A to B runs at 90 degrees. At A the readings 80 to B and 35 to P put P 45 degrees to the left,
// at bearing 45; at B, from where A lies at 270, the readings 330 and 15 put P at 270 + 45 = 315.
// The rays from (1000, 1000) and (1400, 1000) meet at Y = 1200, X = 1200.
TEST(IntersectionWindows, ForwardIntersectionLists) {
  Job j;
  j.Point("A", 1000, 1000, 100);
  j.Point("B", 1400, 1000, 104);
  int a = j.Station("A", 1.5);
  j.Obs(a, "B", 80);
  j.Obs(a, "P", 35, 90, 0, 1, 2);
  j.Obs(a, "D", 50, 90, 0, 0);
  int b = j.Station("B", 1.6);
  j.Obs(b, "A", 330);
  j.Obs(b, "P", 15, 90, 0, 1, 2);
  j.Obs(b, "D", 50, 90, 0, 0);
  j.Station("NOCOORD");
  TfrmElometszes w(j.env);
  w.show();
  ASSERT_EQ(w.cmbA->count(), 2);  // only stations with coordinates
  w.cmbB->setCurrentIndex(1);
  ASSERT_EQ(w.lstP->count(), 1);
  EXPECT_EQ(w.lstP->item(0)->text(), "P");
  // P and D are sighted from both stations and differ in the flag 1 or 0 given to Obs. One click
  // on cbApt swaps P for D, the next brings P back so that it can be selected and calculated.
  w.cbApt->click();
  ASSERT_EQ(w.lstP->count(), 1);
  EXPECT_EQ(w.lstP->item(0)->text(), "D");
  w.cbApt->click();
  w.lstP->item(0)->setSelected(true);
  w.btnOK->click();
  ASSERT_TRUE(Stored(j, "P"));
  EXPECT_NEAR(Stored(j, "P")->X, 1200, 1e-6);
  EXPECT_EQ(w.result(), QDialog::Accepted);
}

// Seen from (1000, 1000), A, K and B lie at bearings 0, 45 and 90. The readings 340, 25 and 70 are
// these less 20, so Alpha = 25 - 340 + 360 = 45 and Beta = 70 - 25 = 45, and S must come out at Y
// = 1000.
TEST(IntersectionWindows, ResectionDirectionsAndColours) {
  Job j;
  j.Point("A", 1000, 1600);
  j.Point("K", 1400, 1400);
  j.Point("B", 1800, 1000);
  int few = j.Station("F");
  j.Obs(few, "A", 1);
  int st = j.Station("S", 1.5, "FA");
  j.Obs(st, "A", 340);
  j.Obs(st, "K", 25);
  j.Obs(st, "B", 70);
  TfrmHatrametsz w(j.env);
  w.show();
  // The window opens on the first station, F, whose single direction is not enough for a
  // resection; S at index 1 has the three it needs.
  EXPECT_FALSE(w.gbHatram->isEnabled());
  w.btnCalc->click();  // the disabled group's directions do not resect
  EXPECT_EQ(j.port.Texts(MsgKind::Error), std::vector<std::string>{kResectionTooFew});
  w.cmbApPsz->setCurrentIndex(1);
  EXPECT_TRUE(w.gbHatram->isEnabled());
  EXPECT_EQ(w.edtAlf->text(), "45.0000");
  EXPECT_EQ(w.edtBet->text(), "45.0000");
  EXPECT_EQ(w.edtA->text(), "340.0000");
  EXPECT_EQ(w.edtAlf->palette().color(QPalette::Text), w.palette().color(QPalette::WindowText));
  w.cmbB->setCurrentIndex(0);  // B = A: Beta 315, shown red
  EXPECT_EQ(w.edtBet->palette().color(QPalette::Text), QColor(Qt::red));
  // A and B are now the same point, so the calculation must refuse and store nothing; index 2 then
  // puts the real B back.
  w.btnCalc->click();
  EXPECT_EQ(j.port.Texts(MsgKind::Error).back(), kResectionBadChoice);
  w.cmbB->setCurrentIndex(2);
  w.btnCalc->click();
  ASSERT_TRUE(Stored(j, "S"));
  EXPECT_NEAR(Stored(j, "S")->Y, 1000, 1e-6);
}

// The base AB is 14 long and lies along X. With 13 from A and 15 from B the foot of P is (169 -
// 225 + 196) / 28 = 5 from A and its height is 12, so P is at X = 1005 and Y = 1000 - 12 = 988, on
// the smaller-Y side.
TEST(IntersectionWindows, ArcDistancePageAdvancesTheNumber) {
  Job j;
  j.Point("A", 1000, 1000);
  j.Point("B", 1000, 1014);
  int st = j.Station("A");
  j.Obs(st, "B", 0);
  j.opt.StartPsz = "500";
  TfrmIvmetszes w(j.env);
  w.show();
  EXPECT_EQ(w.pcCalcMode->currentWidget(), w.tsDistSel);
  EXPECT_EQ(w.edtPsz->text(), "500");
  w.cmbB->setCurrentIndex(1);
  w.edtTa->setText("13");
  w.edtTb->setText("15");
  w.cbApt->setChecked(false);
  w.btnOK->click();
  ASSERT_TRUE(Stored(j, "500"));
  EXPECT_NEAR(Stored(j, "500")->Y, 988, 1e-9);
  // After a successful store the distance is shown again with three decimals, and the number moves
  // from 500 to 501 for the next point.
  EXPECT_EQ(w.edtTa->text(), "13.000");
  EXPECT_EQ(w.edtPsz->text(), "501");
  EXPECT_EQ(j.log.Count(1), 14);
}

// The same 13-14-15 triangle, now given by angles: each corner is a station that sights the other
// two, with true bearings as readings. P has no stored coordinates until the calculation stores
// them.
TEST(IntersectionWindows, SideAnglesWaitForAChange) {
  Job j;
  const double pts[3][2] = {{1000, 1000}, {1000, 1014}, {988, 1005}};
  const char* names[3] = {"A", "B", "P"};
  j.Point("A", 1000, 1000);
  j.Point("B", 1000, 1014);
  for (int s = 0; s < 3; ++s) {
    int st = j.Station(names[s]);
    for (int t = 0; t < 3; ++t)
      if (t != s) j.Obs(st, names[t], BearingDeg(pts[s][0], pts[s][1], pts[t][0], pts[t][1]));
  }
  std::vector<int> picks{0, 1};  // A, then B
  // Stands in for the question that chooses among the three stations. It hands out one prepared
  // answer per call, so the window may ask no more than twice, and picks must outlive the window
  // because it is captured by reference.
  TfrmOldalmetszes w(j.env, nullptr, [&](int n) {
    EXPECT_EQ(n, 3);
    int p = picks.front();
    picks.erase(picks.begin());
    return p;
  });
  w.show();
  EXPECT_EQ(w.cmbA->currentText(), "A");
  EXPECT_EQ(w.cmbB->currentText(), "B");
  w.btnCalc->click();
  EXPECT_EQ(j.port.Texts(MsgKind::Error), std::vector<std::string>{kSideBadAngles});
  w.cmbP->setCurrentIndex(2);
  EXPECT_FALSE(w.Angles.Bad);
  // The angle at P faces the side of 14: cos = (169 + 225 - 196) / (2 * 13 * 15) = 0.5077, which
  // is 59-29-23.
  EXPECT_EQ(w.edtG->text(), "59-29-23");
  EXPECT_TRUE(w.edtG->font().bold() == false);
  EXPECT_TRUE(w.edtA->font().bold() == false);  // 67-22-48 lies inside 40..80
  w.rbB->click();
  w.btnCalc->click();
  ASSERT_TRUE(Stored(j, "P"));
  EXPECT_NEAR(Stored(j, "P")->X, 1005, 1e-6);
}

// The line KP to VP keeps Y = 2000 and is 100 long. R1 is read at 240, and with the station's 30
// added its bearing is 270, so the ray from S (2050, 3060) runs square to the line and cuts it at
// (2000, 3060).
TEST(IntersectionWindows, LineCutTicksAndShowsThePoints) {
  Job j;
  j.port.dialogHandlers[kDlgInfoList] = [](const std::any&) { return std::any{}; };
  j.Point("KP", 2000, 3000);
  j.Point("S", 2050, 3060);
  j.Point("VP", 2000, 3100);  // the lists open on the first and the last point
  int st = j.Station("S");
  j.jkv.Ap[st].Zk = 30;
  j.Obs(st, "B1", 10);
  j.Obs(st, "R1", 240, 90, 0, 0);
  TfrmEgyIr w(j.env);
  w.show();
  EXPECT_EQ(w.cmbKp->currentText(), "KP");
  EXPECT_EQ(w.cmbVp->currentText(), "VP");
  EXPECT_EQ(w.edtTkv->text(), "100.000");
  EXPECT_EQ(w.edtZk->text(), "30-00-00");
  // Of the two sights only R1, stored with flag 0, is offered as a point to cut.
  ASSERT_EQ(w.lvIp->topLevelItemCount(), 1);
  QTreeWidgetItem* row = w.lvIp->topLevelItem(0);
  EXPECT_EQ(row->text(3), "270-00-00");
  row->setCheckState(0, Qt::Checked);
  w.btnOk->click();
  EXPECT_EQ(row->text(4), "2000.000");
  EXPECT_EQ(row->text(5), "3060.000");
  EXPECT_EQ(row->checkState(0), Qt::Checked);
}

// The readings are the true bearings and distances from (5000, 3000), T1 being 300 and 400 away,
// hence 500. The observations agree exactly, so leaving a target out must not move the station.
TEST(IntersectionWindows, FreeStationExcludesByDoubleClick) {
  Job j;
  j.opt.Maxtiz = 3;
  int st = j.Station("FS");
  const double targets[3][2] = {{5300, 3400}, {4700, 3250}, {4850, 2600}};
  for (int i = 0; i < 3; ++i) {
    const std::string psz = "T" + std::to_string(i + 1);
    j.Point(psz, targets[i][0], targets[i][1]);
    j.Obs(st, psz, BearingDeg(5000, 3000, targets[i][0], targets[i][1]), 90,
          std::hypot(targets[i][0] - 5000, targets[i][1] - 3000));
  }
  TfrmSzabadAP3 w(j.env);
  w.show();
  ASSERT_EQ(w.lvMp->topLevelItemCount(), 3);
  EXPECT_EQ(w.edtNum->text(), "3");
  EXPECT_EQ(w.edtY->text(), "5000.000");
  EXPECT_EQ(w.edtX->text(), "3000.000");
  // The double-click handler works on the current item, so the row has to be made current first.
  w.lvMp->setCurrentItem(w.lvMp->topLevelItem(0));
  w.lvMpDblClick();
  EXPECT_EQ(w.edtNum->text(), "2");
  EXPECT_FALSE(w.Station.Rows[0].Used);
  EXPECT_FALSE(w.Memo1->isVisible());
  w.Label2DblClick();
  EXPECT_TRUE(w.Memo1->isVisible());
  w.tbiCalcFreeStation->trigger();
  ASSERT_TRUE(Stored(j, "FS"));
  EXPECT_EQ(Stored(j, "FS")->X, 3000);
  // With T2 left out as well only one target remains, and the calculation must end in a message
  // instead of a station.
  w.lvMp->setCurrentItem(w.lvMp->topLevelItem(1));
  w.lvMpDblClick();
  w.tbiCalcFreeStation->trigger();
  EXPECT_EQ(j.port.Texts(MsgKind::Plain), std::vector<std::string>{kFreeStationTooFew});
}

// The return value is the index of the chosen radio button, here 1, and z receives the typed
// height. Cancel returns -1 and leaves z as the caller set it.
TEST(IntersectionWindows, HeightQuestion) {
  TfrmApMagWarn dlg;
  // The watcher is armed before the call, because AskStationHeight returns only once the modal
  // dialog has been closed.
  auto watch = kvtest::WhenModal<TfrmApMagWarn>([](TfrmApMagWarn* d) {
    EXPECT_EQ(d->lblWarn->text(), "A következő álláspontnak nincs magassága: S12");
    EXPECT_EQ(d->edtApZ->text(), "0.000");
    d->rgItems[1]->setChecked(true);
    d->edtApZ->setText("12.5");
    d->btnOK->click();
  });
  double z = 0;
  EXPECT_EQ(dlg.AskStationHeight("S12", z), 1);
  EXPECT_EQ(z, 12.5);
  TfrmApMagWarn cancel;
  auto watch2 = kvtest::WhenModal<TfrmApMagWarn>([](TfrmApMagWarn* d) { d->btnCancel->click(); });
  z = 3;
  EXPECT_EQ(cancel.AskStationHeight("S", z), -1);
  EXPECT_EQ(z, 3);
}

class PickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::LoadProbaWorkspace("ui_twolines");
    port.dialogHandlers[kDlgInfoList] = [](const std::any&) { return std::any{}; };
    grafika = std::make_unique<TfrmGrafika>();
    grafika->resize(900, 700);
    grafika->show();
    // The window must be on screen before the redraw and the zoom, since Screen() relies on the
    // view they leave behind.
    kvtest::WaitExposed(grafika.get());
    grafika->actRedraw->trigger();
    grafika->actZoomAll->trigger();
  }
  // Turns a ground position into the nearest pixel of the view as it is now; a point taken before
  // a zoom would be clicked in the wrong place.
  QPoint Screen(double y, double x) const {
    const cad::TPoint2D s = grafika->VP->View.ToScreen({y, x});
    return QPoint(static_cast<int>(std::lround(s.X)), static_cast<int>(std::lround(s.Y)));
  }
  // Members are destroyed in reverse order, so the plan window goes first while the scripted port
  // is still installed.
  ScriptedUiPort port;
  UiPortScope scope{port};
  std::unique_ptr<TfrmGrafika> grafika;
};

TEST_F(PickTest, CancelledPickShowsTheWindowAgainAndAPickFillsTheList) {
  QPointer<TfrmEgyenesMetsz> w = new TfrmEgyenesMetsz(GlobalTajPolEnv(), nullptr, grafika.get());
  w->show();
  // Starting a pick hides the window so that the plan view can be clicked. A right click or Escape
  // must end the pick and bring it back, otherwise the user would be left with a hidden window.
  w->Label1Click(2);
  EXPECT_FALSE(w->isVisible());
  QTest::mouseClick(grafika->VP, Qt::RightButton, {}, Screen(650000, 240000));
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(grafika->VP->Task(), cad::TTask::None);

  w->Label1Click(2);
  QTest::keyClick(grafika.get(), Qt::Key_Escape);
  EXPECT_TRUE(w->isVisible());

  w->Label1Click(2);
  QTest::mouseClick(grafika->VP, Qt::LeftButton, {}, Screen(650080, 240030));
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->cmbVp1->currentText(), "3");
  w->close();
  // The window deletes itself after close, but a deferred delete is carried out only when its
  // event is delivered; no event loop runs here, so the test delivers it by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());
}

class LockTest : public kvtest::ScratchSettings {};

TEST_F(LockTest, ClosingTheWorkspaceClosesTheLinesWindow) {
  TfrmKovandor main;
  QPointer<TfrmEgyenesMetsz> w = ShowEgyenesMetsz(&main);
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isVisible());
  w->hide();  // even while it waits for a pick
  main.WorkspaceClosed();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());
}

TEST_F(LockTest, SurveyRunsWithTheJobCommandsDisabled) {
  TfrmKovandor main;
  ClearKoordList();
  KoordList.Append(Point("S", 500, 500));  // height 0: the survey asks
  KoordList.Append(Point("N", 500, 700));
  // The record's arrays are used from 1, so the raised count is also the index of the new entry.
  int st = ++Jkv.ApCount;
  Jkv.Ap[st].Id = st;
  Jkv.Ap[st].Psz = "S";
  Jkv.Ap[st].Zk = kJkvNoValue;
  for (auto [psz, l, apt] : {std::tuple{"N", 350.0, 1}, std::tuple{"D1", 30.0, 0}}) {
    TJkvMp& m = Jkv.Mp[++Jkv.MpCount];
    m.Ap = st;
    m.Psz = psz;
    m.L = l;
    m.Z = 90;
    m.T = apt ? 0 : 50;
    m.Apt = static_cast<uint8_t>(apt);
  }
  Options.PointStoreAsk = false;
  Options.CalcRptZ = true;
  const std::vector<const char*> items{"mnuSave", "mnuMegnyitMunkater", "mnuMunkaterClose", "mnuJkvSzerk",
                                       "mnuSzamTajek", "mnuKoordSzerk"};
  // The states are noted beforehand because a command may have been disabled already; after the
  // run each must be back to its own earlier state, not simply enabled.
  std::vector<bool> before;
  for (const char* i : items) before.push_back(main.Item(i)->isEnabled());
  const bool jkvMenu = main.Menu("mnuJkv")->menuAction()->isEnabled();
  EXPECT_TRUE(main.Item("mnuSave")->isEnabled());
  // The height question comes up in the middle of the survey, which makes its handler the place to
  // see the lock. The flag proves that the handler ran, as its checks would otherwise be skipped
  // unnoticed.
  bool askedLocked = false;
  ui.dialogHandlers[kApMagWarnDialog] = [&](const std::any&) -> std::any {
    askedLocked = main.JobCommandsLocked();
    for (const char* i : items) EXPECT_FALSE(main.Item(i)->isEnabled()) << i;
    EXPECT_FALSE(main.Menu("mnuJkv")->menuAction()->isEnabled());
    return TApMagWarnAnswer{2, 0};
  };
  // Accepts the station selection, which would otherwise keep the triggered command waiting.
  auto watch = kvtest::WhenModal<TfrmApSel>([](TfrmApSel* d) { d->btnOKClick(); });
  main.Item("mnuSzamRmpolar")->trigger();
  EXPECT_TRUE(askedLocked);
  EXPECT_EQ(Jkv.Ap[st].RpCalc, 1);
  EXPECT_EQ(Jkv.Ap[st].Zk, kJkvNoValue);  // only the computed-flag came back
  EXPECT_GE(KoordList.IndexOfPoint("D1", 0), 0);
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(main.Item(items[i])->isEnabled(), before[i]) << items[i];
  EXPECT_EQ(main.Menu("mnuJkv")->menuAction()->isEnabled(), jkvMenu);

  // A run that fails gives the commands back as well.
  EXPECT_THROW(main.RunWithJobCommandsLocked([&] {
    EXPECT_FALSE(main.Item("mnuSave")->isEnabled());
    throw std::runtime_error("hiba");
  }),
               std::runtime_error);
  EXPECT_TRUE(main.Item("mnuSave")->isEnabled());
  EXPECT_FALSE(main.JobCommandsLocked());
}

}  // namespace
