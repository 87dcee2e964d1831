/*
 * Checks the orientation and polar point window by computing readings backwards from known
 * coordinates and expecting the window to recover them. A job struct holds the record, the point
 * list, the options and the log, and hands them to the window together with callbacks; a wrapper
 * around the window plays the user. The tests change the record directly and choose the station
 * again to make the window recompute, then look at widgets, record, points and log. Modal dialogs
 * are answered by handlers registered before the action that opens them. The last test goes
 * through the main window and reads the saved record back from disk.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/angutils.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/hibahatar.h"
#include "core/kvkj.h"
#include "core/mjk.h"
#include "core/naplo.h"
#include "core/options.h"
#include "mainwin_fixture.h"
#include "ui/startup.h"
#include "ui/tfrmkovandor.h"
#include "ui/tfrmtajpol.h"
#include "ui/tfrmtajpolsuly.h"
#include "uitest_util.h"

using namespace kv;

namespace {

// Y comes first in atan2, so the angle counts from the X axis towards Y. From ST (1000, 2000) to A
// (1100, 2000) it is 90; to C (800, 1800) atan2 gives -135, which becomes 225.
double BearingDeg(double ay, double ax, double by, double bx) {
  double b = std::atan2(by - ay, bx - ax) * 180 / std::numbers::pi;
  return b < 0 ? b + 360 : b;
}

// A small job of its own: station ST at (1000, 2000) oriented at exactly 30 degrees on A, B and
// C; N and the detail point D are sighted with zenith 90, so their distances are horizontal.
struct Job {
  TJkv jkv;
  TKoordList koord;
  TOptions opt;
  THibahatar limits;
  TNaplo log;
  // Count the save callbacks, so that a test can tell both that a save happened and that none came
  // too early.
  int koordSaves = 0, jkvSaves = 0;
  ScriptedUiPort port;
  UiPortScope scope{port};
  static constexpr double sy = 1000, sx = 2000, zk = 30;

  // The tests rely on these values: points are stored without a message, and SulyTav starts the
  // weighting by length, which the weight test later switches to unit weights.
  Job() {
    opt.PointStoreAsk = false;
    opt.Maxtiz = 3;
    opt.Maxang = 0;
    opt.SulyTav = true;
    opt.DoTszVet = false;
    opt.CalcRptZ = false;
  }
  // The window works on this job's own objects, as the tests read its results from them, so the
  // job must outlive the window. The last two callbacks return constants, which keeps runs
  // repeatable.
  TTajPolEnv Env() {
    return TTajPolEnv{jkv, koord, opt, limits, log, 0, [this] { ++koordSaves; }, [] { return 46000.5; },
                      [] { return 46000.0; }};
  }
  void Point(const std::string& psz, double y, double x) {
    TKoord p;
    p.Psz = psz;
    p.Y = y;
    p.X = x;
    p.Apt = 1;
    koord.Append(p);
  }
  int Station(const std::string& psz) {
    // Stations count from 1, so the first one is Ap[1]; the returned index is what Sight expects.
    int i = ++jkv.ApCount;
    jkv.Ap[i].Id = i;
    jkv.Ap[i].Psz = psz;
    jkv.Ap[i].H = 1.5;
    jkv.Ap[i].Mjk = "JKV";
    // Marks the station as not yet oriented; the window fills Zk in when it is chosen and can be
    // oriented.
    jkv.Ap[i].Zk = kJkvNoValue;
    return i;
  }
  // The reading the instrument gives for a point at (y, x) from (fy, fx) oriented at z.
  int Sight(int st, const std::string& psz, double y, double x, uint8_t apt = 1, double fy = sy, double fx = sx,
            double z = zk) {
    // Observations also count from 1, in the order of the calls, and the tests address them by
    // that number.
    int j = ++jkv.MpCount;
    TJkvMp& m = jkv.Mp[j];
    m.Ap = st;
    m.Psz = psz;
    m.Apt = apt;
    // The reading is the bearing minus the orientation, brought into 0 to 360. From ST at 30
    // degrees, A reads 90 - 30 = 60, C 225 - 30 = 195, and B 0 - 30 = -30, which becomes 330.
    m.L = BearingDeg(fy, fx, y, x) - z;
    if (m.L < 0) m.L += 360;
    m.Z = 90;
    m.T = std::hypot(y - fy, x - fx);
    m.Tir = kJkvNoValue;
    // No weight is given, so the choice between length and unit weighting stays with the options.
    m.Suly = kJkvNoValue;
    return j;
  }
  // K1 (no coordinates) sights A; ST orients on A, B, C and sights N and the detail point D;
  // K1 again at the end.
  void Standard() {
    Point("ST", sy, sx);
    Point("A", 1100, 2000);
    Point("B", 1000, 2300);
    Point("C", 800, 1800);
    // The order fixes the numbers used below. Stations: 1 is K1, 2 is ST, 3 is K1 again.
    // Observations: 1 is K1 to A, 2 to 6 are A, B, N, C, D from ST, 7 is K1 to B.
    Sight(Station("K1"), "A", 1100, 2000, 1, 500, 500);
    const int st = Station("ST");
    Sight(st, "A", 1100, 2000);
    Sight(st, "B", 1000, 2300);
    Sight(st, "N", 1050.123, 2080.456);
    Sight(st, "C", 800, 1800);
    Sight(st, "D", 990.5, 2010.25, 0);
    // N, D and K1 stay out of the point list; that makes them the unknown points of the job.
    Sight(Station("K1"), "B", 1000, 2300, 1, 500, 500);
  }
};

// Declare it after its job: it is then destroyed first, and closing it still calls the save
// callback that refers to the job.
struct Window {
  explicit Window(Job& job) : w(job.Env()) {
    w.saveJkv = [&job] { ++job.jkvSaves; };
    w.show();
  }
  ~Window() {
    // A test may have closed the window itself; closing it again here could save a second time.
    if (w.isVisible()) w.close();
  }
  void Choose(int index) {
    w.cmbAP->setCurrentIndex(index);
    // Qt sends activated only for a choice by the user, not for setCurrentIndex, so it is emitted
    // by hand.
    emit w.cmbAP->activated(index);
  }
  int Row(const std::string& psz) const {
    const auto& rows = w.mpModel->Rows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].Psz == psz) return static_cast<int>(i);
    // Absent from the current station's list. State must not be called for such a point, as it
    // uses the result as an index unchecked.
    return -1;
  }
  void SelectRow(const std::string& psz) { w.lvMP->setCurrentIndex(w.mpModel->index(Row(psz), 0)); }
  TOrientState State(const std::string& psz) const { return w.mpModel->Rows()[static_cast<size_t>(Row(psz))].State; }
  QStringList PolItems() const {
    QStringList l;
    for (int i = 0; i < w.cmbPol->count(); ++i) l << w.cmbPol->itemText(i);
    return l;
  }
  TfrmTajPol w;
};

// Looks for the text as part of a line, so padding and numbers around it do not matter.
bool LogHas(const TNaplo& log, int page, const std::string& text) {
  const auto& lines = log.Lines(page);
  return std::any_of(lines.begin(), lines.end(), [&](std::string_view l) { return l.find(text) != std::string::npos; });
}

TEST(TajPolWindow, FromChoosingAStationToAcceptAndAStoredPolarPoint) {
  Job job;
  job.Standard();
  Window win(job);
  TfrmTajPol& w = win.w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Tájékozás/Poláris pont számítás"));
  // The first station has no coordinates: no orientation, its known target offered as a centre
  // (but one centre is not enough for an eccentric station).
  EXPECT_EQ(w.CurrentStation(), 1);
  EXPECT_FALSE(w.btnApplyZk->isEnabled());
  EXPECT_TRUE(w.edtZk->text().isEmpty());
  EXPECT_EQ(w.cmbKozp->count(), 1);
  EXPECT_FALSE(w.cmbKozp->isEnabled());
  EXPECT_FALSE(w.btnCalcKulp->isEnabled());
  EXPECT_EQ(w.lvAP->model()->rowCount(), 3);

  // The box counts from 0 and the stations from 1, so entry 1 is station 2, ST. The progress bar
  // follows the box: 1 of at most 2.
  win.Choose(1);
  EXPECT_EQ(w.CurrentStation(), 2);
  EXPECT_EQ(w.pbNav->maximum(), 2);
  EXPECT_EQ(w.pbNav->value(), 1);
  EXPECT_EQ(w.edtApH->text(), "1.500");
  EXPECT_EQ(w.edtMjkName->text(), "JKV");
  // The one detail point is D, the only sight from ST with Apt 0.
  EXPECT_EQ(w.edtRptNum->text(), "1 db");
  EXPECT_EQ(w.btnCalcRpt->text(), QStringLiteral("Számítás"));
  EXPECT_TRUE(w.btnCalcRpt->isEnabled());
  // Each known target gives bearing minus reading: A 90 - 60, C 225 - 195, and B 0 - 330 = -330,
  // which is 30 again. They agree exactly, so the result is 30 with no deviation.
  EXPECT_NEAR(job.jkv.Ap[2].Zk, Job::zk, 1e-9);
  EXPECT_EQ(w.edtZk->text(), "30-00-00");
  EXPECT_TRUE(w.btnApplyZk->isEnabled());
  EXPECT_TRUE(w.tbPol->isHidden());
  ASSERT_EQ(w.mpModel->rowCount(), 4);
  // Row order is observation order. D, number 6, is missing here because detail points are not
  // listed among the directions.
  EXPECT_EQ(w.lstMpID, (std::vector<int32_t>{2, 3, 4, 5}));
  for (const char* p : {"A", "B", "C"}) EXPECT_EQ(win.State(p), TOrientState::WithinLimit) << p;
  EXPECT_EQ(win.State("N"), TOrientState::NoCoords);
  // A is 100 m from ST, hence the limit for 100; the deviation before it is zero as the readings
  // were computed without error.
  EXPECT_EQ(w.mpModel->index(0, 6).data().toString(), QStringLiteral("0\" (%1)").arg(
                                                           QString::fromStdString(RealToText(0, 0, job.limits.OrientationLimit(true, 100)))));
  EXPECT_EQ(win.PolItems(), QStringList{"N"});
  EXPECT_TRUE(w.cmbPol->isEnabled());
  EXPECT_FALSE(w.cmbKozp->isEnabled());

  w.btnApplyZk->trigger();
  EXPECT_TRUE(LogHas(job.log, 0, "Tájékozás + Poláris pont számítás"));
  EXPECT_EQ(job.log.Lines(0).back(), PadLeft("Zk= 30-00-00", 54));
  // Accepting works once: the button goes off, and the polar point tools, hidden until now,
  // appear.
  EXPECT_FALSE(w.btnApplyZk->isEnabled());
  EXPECT_FALSE(w.tbPol->isHidden());
  EXPECT_TRUE(w.rbPol->isChecked());

  // N has no coordinates in the list; its place must come out of reading, distance and accepted
  // orientation, matching the values the sight was made from.
  w.btnCalcPol->trigger();
  TKoord n;
  ASSERT_TRUE(job.koord.FindPointVet("N", 0, n));
  EXPECT_NEAR(n.Y, 1050.123, 0.001);
  EXPECT_NEAR(n.X, 2080.456, 0.001);
  // The stored point records how it was made: 2 for this polar point, 11 for the detail point
  // further down.
  EXPECT_EQ(n.Forras, 2);
  EXPECT_EQ(job.koordSaves, 1);
  EXPECT_TRUE(LogHas(job.log, 0, "Poláris pontok:"));
  // N is now a known direction that takes no part in the orientation; nothing is left to compute.
  EXPECT_EQ(job.jkv.Mp[4].Suly, kJkvExcluded);
  EXPECT_EQ(win.State("N"), TOrientState::ExcludedAfter);
  EXPECT_NEAR(job.jkv.Ap[2].Zk, Job::zk, 1e-9);
  EXPECT_EQ(w.cmbPol->count(), 0);
  EXPECT_FALSE(w.cmbPol->isEnabled());
  // With no target left to compute, the polar tools hide again although the orientation stays
  // accepted.
  EXPECT_TRUE(w.tbPol->isHidden());

  // The detail points of the station, then the button says they are done after a station change.
  w.btnCalcRpt->trigger();
  TKoord d;
  ASSERT_TRUE(job.koord.FindPointVet("D", 0, d));
  EXPECT_NEAR(d.Y, 990.5, 0.001);
  EXPECT_NEAR(d.X, 2010.25, 0.001);
  EXPECT_EQ(d.Forras, 11);
  EXPECT_EQ(job.jkv.Ap[2].RpCalc, 1);
  // The window must be usable again once the detail points are computed.
  EXPECT_TRUE(w.isEnabled());
  // Going to station 3 and back makes the window read station 2 afresh, including the RpCalc mark
  // just set.
  w.tbiNextClick();
  w.tbiPrevClick();
  EXPECT_EQ(w.btnCalcRpt->text(), QStringLiteral("Számítva"));
  EXPECT_FALSE(w.btnCalcRpt->isEnabled());

  EXPECT_TRUE(job.port.shown.empty());
  // Weights and the RpCalc mark have changed by now, yet the record is not saved until the window
  // closes; only the point list was saved on the way.
  EXPECT_EQ(job.jkvSaves, 0);
  w.close();
  EXPECT_EQ(job.jkvSaves, 1);  // closing saves the record
}

// The popup commands skip the accept button, so they must make the same checks themselves and
// accept on their own when that is possible.
TEST(TajPolWindow, PopupComputesOnlyWhenTheOrientationCouldBeAccepted) {
  Job job;
  job.Standard();
  Window win(job);
  TfrmTajPol& w = win.w;
  // A station without coordinates.
  win.SelectRow("A");
  w.tbiCalcPol->trigger();
  EXPECT_EQ(job.port.Texts(MsgKind::Error), std::vector<std::string>{"Az álláspontnak még nincs koordinátája"});
  // Every direction to a known point excluded.
  for (int j : {2, 3, 5}) job.jkv.Mp[j].Suly = kJkvExcluded;
  // The record was changed behind the window's back; choosing the station again makes it
  // recompute. Numbers 2, 3 and 5 are A, B and C, so no usable direction remains.
  win.Choose(1);
  EXPECT_FALSE(w.btnApplyZk->isEnabled());
  win.SelectRow("N");
  w.tbiCalcTaj->trigger();
  EXPECT_EQ(job.port.Texts(MsgKind::Error).back(), "Nincs használható tájékozó irány");
  // A refusal leaves no trace: the log is empty and the list still holds just ST, A, B and C.
  EXPECT_EQ(job.log.Count(0), 0);
  EXPECT_EQ(job.koord.Count(), 4);

  // With a usable direction the popup accepts first (report included), then computes.
  for (int j : {2, 3, 5}) job.jkv.Mp[j].Suly = 0;
  win.Choose(1);
  win.SelectRow("N");
  // Drops the two refusals from above, so that the next check sees only new messages.
  job.port.shown.clear();
  w.tbiCalcTaj->trigger();
  EXPECT_TRUE(job.port.shown.empty());
  EXPECT_TRUE(LogHas(job.log, 0, "Tájékozás + Poláris pont számítás"));
  EXPECT_TRUE(LogHas(job.log, 0, "Poláris pontok:"));
  // The oriented direction is reading plus orientation: N reads about 1.92, and with 30 added this
  // gives its bearing of about 31.92.
  EXPECT_NEAR(job.jkv.Mp[4].Tir, BearingDeg(1000, 2000, 1050.123, 2080.456), 1e-9);
  EXPECT_EQ(job.koord.Count(), 4);  // a direction stores no point
  // N still has no coordinates after the direction alone, so it remains on offer as a polar point.
  EXPECT_EQ(win.PolItems(), QStringList{"N"});
  EXPECT_FALSE(w.tbPol->isHidden());

  // Accepted already: the polar point follows without a second report.
  const auto reports = std::count(job.log.Lines(0).begin(), job.log.Lines(0).end(), std::string("Tájékozó irányok:"));
  // Counted beforehand, because the log keeps the report of the first acceptance; a second one
  // would raise the number.
  win.SelectRow("N");
  w.tbiCalcPol->trigger();
  EXPECT_EQ(std::count(job.log.Lines(0).begin(), job.log.Lines(0).end(), std::string("Tájékozó irányok:")), reports);
  // The four original points and N.
  EXPECT_EQ(job.koord.Count(), 5);
}

// Follows the weight of A, observation 2, from excluded to included again and then through a
// cancelled change.
TEST(TajPolWindow, WeightDialogExcludesAndIncludesADirection) {
  Job job;
  job.Standard();
  Window win(job);
  TfrmTajPol& w = win.w;
  win.Choose(1);
  win.SelectRow("A");
  // Must be registered before the trigger: the action does not return until the modal dialog is
  // closed, so nothing after it could press the button.
  auto watch1 = kvtest::WhenModal([](QWidget* m) {
    auto* d = qobject_cast<TfrmTajPolSuly*>(m);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Súly módosítása"));
    EXPECT_EQ(d->lblAP->text(), "ST ");
    EXPECT_EQ(d->lblMP->text(), "A ");
    EXPECT_EQ(d->rbSuly0->text(), QStringLiteral("Irány hosszának megfelelő"));
    EXPECT_TRUE(d->rbSuly0->isChecked());
    d->rbSuly1->setChecked(true);
    QTest::mouseClick(d->btnOk, Qt::LeftButton);
  });
  w.tbiOnOff->trigger();
  EXPECT_EQ(job.jkv.Mp[2].Suly, kJkvExcluded);
  EXPECT_EQ(win.State("A"), TOrientState::ExcludedAfter);
  // Of A, B and C two remain; the orientation was recomputed as soon as the dialog closed.
  EXPECT_EQ(w.Orientation().Used, 2);
  EXPECT_EQ(w.lvMP->currentIndex().row(), win.Row("A"));  // the same row again

  // Unit weighting, and back in: the re-include marker gives way to the real weight at once.
  w.cmbSuly->setCurrentIndex(0);
  // Emitted by hand as for the station box; this is what switches SulyTav off and recomputes.
  emit w.cmbSuly->activated(0);
  EXPECT_FALSE(job.opt.SulyTav);
  auto watch2 = kvtest::WhenModal([](QWidget* m) {
    auto* d = qobject_cast<TfrmTajPolSuly*>(m);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->rbSuly0->text(), QStringLiteral("Egységnyi"));
    EXPECT_TRUE(d->rbSuly1->isChecked());
    d->rbSuly0->setChecked(true);
    QTest::mouseClick(d->btnOk, Qt::LeftButton);
  });
  win.SelectRow("A");  // the recomputation cleared the selection
  emit w.lvMP->doubleClicked(w.lvMP->currentIndex());
  // Under unit weighting a direction taken back gets weight 1. The dialog alone leaves just a
  // marker, which the window replaces.
  EXPECT_EQ(job.jkv.Mp[2].Suly, 1.0);
  EXPECT_EQ(w.Orientation().Used, 3);
  // The weight column of B changed too, although only A was edited: the weighting applies to the
  // whole station.
  EXPECT_EQ(w.mpModel->index(win.Row("B"), 3).data().toString(), "1 *");

  // Cancel changes nothing.
  auto watch3 = kvtest::WhenModal([](QWidget* m) {
    auto* d = qobject_cast<TfrmTajPolSuly*>(m);
    ASSERT_NE(d, nullptr);
    d->rbSuly1->setChecked(true);
    QTest::mouseClick(d->btnCancel, Qt::LeftButton);
  });
  w.tbiOnOff->trigger();
  EXPECT_EQ(job.jkv.Mp[2].Suly, 1.0);
}

// The same point may be occupied more than once: K1 is station 1 and station 3, with ST between
// them.
TEST(TajPolWindow, NavigationBetweenStationsAndSetsOfOnePoint) {
  Job job;
  job.Standard();
  Window win(job);
  TfrmTajPol& w = win.w;
  struct Step {
    void (TfrmTajPol::*click)();
    // Each step starts where the one before ended, so the order of the rows matters. Steps with
    // nowhere to go must leave the station as it is.
    int station;
  } steps[] = {
      {&TfrmTajPol::tbiForwardClick, 3},  // the next set of K1, over ST
      {&TfrmTajPol::tbiForwardClick, 3},  // none after it
      {&TfrmTajPol::tbiRewindClick, 1},   {&TfrmTajPol::tbiRewindClick, 1},
      {&TfrmTajPol::tbiNextClick, 2},     {&TfrmTajPol::tbiLastClick, 3},
      {&TfrmTajPol::tbiNextClick, 3},     {&TfrmTajPol::tbiFirstClick, 1},
      {&TfrmTajPol::tbiPrevClick, 1},
  };
  for (const Step& s : steps) {
    (w.*s.click)();
    EXPECT_EQ(w.CurrentStation(), s.station);
  }
  // The station list is sorted by number and carries the station index.
  QAbstractItemModel* m = w.lvAP->model();
  ASSERT_EQ(m->rowCount(), 3);
  // Sorted, the rows are K1, K1, ST: station 2 stands in the last row, so a row number must not be
  // taken for a station number.
  EXPECT_EQ(m->index(2, 0).data().toString(), "ST");
  w.lvAPClick(m->index(2, 1));
  EXPECT_EQ(w.CurrentStation(), 2);
  EXPECT_TRUE(w.btnApplyZk->isEnabled());
  // "Álláspont lista" hides and shows the station list.
  w.tbiApList->trigger();
  EXPECT_TRUE(w.dpStn->isHidden());
  w.tbiApList->trigger();
  EXPECT_FALSE(w.dpStn->isHidden());
}

// An empty record must open without messages or log entries; station 0 means that there is none.
TEST(TajPolWindow, ARecordWithoutStationsComputesNothing) {
  Job job;
  Window win(job);
  TfrmTajPol& w = win.w;
  EXPECT_EQ(w.CurrentStation(), 0);
  EXPECT_EQ(w.mpModel->rowCount(), 0);
  for (QAction* a : {w.btnApplyZk, w.btnCalcRpt, w.btnCalcPol, w.btnCalcKulp}) EXPECT_FALSE(a->isEnabled());
  for (QAction* a : {w.tbiFirst, w.tbiNext, w.tbiRewind, w.tbiForward, w.tbiLast, w.tbiCalcPol, w.tbiCalcTaj, w.tbiOnOff})
    a->trigger();
  // Triggering a disabled action does nothing in Qt, so these handlers are called directly to show
  // that they check for a station themselves.
  w.btnCalcRptClick();
  w.btnApplyZkXClick();
  EXPECT_TRUE(job.port.shown.empty());
  EXPECT_EQ(job.log.Count(0) + job.log.Count(1), 0);
}

TEST(TajPolWindow, EccentricStationFromTheCentreList) {
  Job job;
  // E stood 5 m from the centre C; T1 and T2 are known. Orientation of the readings: 123 degrees.
  const double ey = 5003, ex = 6004, om = 123;
  job.Point("C", 5000, 6000);
  job.Point("T1", 5100, 6000);
  job.Point("T2", 5000, 6300);
  // E is not added to the point list: its coordinates are what the window has to find.
  const int st = job.Station("E");
  // From E to C the differences are -3 and -4, a bearing of about 216.87; minus 123 the reading is
  // about 93.87.
  job.Sight(st, "C", 5000, 6000, 1, ey, ex, om);
  job.Sight(st, "T1", 5100, 6000, 1, ey, ex, om);
  job.Sight(st, "T2", 5000, 6300, 1, ey, ex, om);
  job.Sight(st, "U", 5200, 6100, 1, ey, ex, om);
  Window win(job);
  TfrmTajPol& w = win.w;
  // C, T1 and T2 have coordinates and can serve as the centre; U has none and is not offered.
  ASSERT_EQ(w.cmbKozp->count(), 3);
  EXPECT_TRUE(w.cmbKozp->isEnabled());
  EXPECT_TRUE(w.btnCalcKulp->isEnabled());
  // No polar point can be computed from a station that is itself unknown, so U is not offered yet.
  EXPECT_EQ(w.cmbPol->count(), 0);
  // Entry 0 is C, the first target sighted and the true centre.
  w.cmbKozp->setCurrentIndex(0);
  w.btnCalcKulp->trigger();
  TKoord e;
  ASSERT_TRUE(job.koord.FindPointVet("E", 0, e));
  EXPECT_NEAR(e.Y, ey, 0.001);
  EXPECT_NEAR(e.X, ex, 0.001);
  EXPECT_EQ(job.koordSaves, 1);
  // The station is known now: it is oriented and offers its unknown target.
  EXPECT_TRUE(w.btnApplyZk->isEnabled());
  EXPECT_NEAR(job.jkv.Ap[st].Zk, om, 1e-6);
  EXPECT_EQ(win.PolItems(), QStringList{"U"});
  // Once the station has coordinates it is no longer treated as eccentric, so the centre list
  // empties and its button goes off.
  EXPECT_EQ(w.cmbKozp->count(), 0);
  EXPECT_FALSE(w.btnCalcKulp->isEnabled());
}

// Uses the dialog without its window, which shows what it writes into the record by itself.
TEST(TajPolWindow, WeightDialogOnItsOwn) {
  Job job;
  job.Standard();
  // The sign of a point is shown after its number; without one the label ends in a space, as in
  // "ST " in the test above.
  job.jkv.Ap[2].Jel = "VAS";
  job.jkv.Mp[3].Jel = "KŐ";
  TfrmTajPolSuly d(job.jkv, job.opt);
  auto watch4 = kvtest::WhenModal([](QWidget* m) {
    auto* dlg = qobject_cast<TfrmTajPolSuly*>(m);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->lblAP->text(), "ST VAS");
    EXPECT_EQ(dlg->lblMP->text(), QStringLiteral("B KŐ"));
    EXPECT_EQ(dlg->rgSuly->title(), QStringLiteral(" Irány súlyának változtatása "));
    QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
  });
  // Station 2 and observation 3, the sight from ST to B. The call returns true after OK, when the
  // handler above has already run.
  EXPECT_TRUE(d.EditWeight(2, 3));
  EXPECT_EQ(d.ApIndex, 2);
  EXPECT_EQ(d.MpIndex, 3);
  // The dialog stores a marker, not a weight; turning it into a real one is left to the window.
  EXPECT_EQ(job.jkv.Mp[3].Suly, kJkvReincluded);
  EXPECT_FALSE(d.EditWeight(2, 99));  // no such observation: nothing shown, nothing changed
}

// The main menu reaches the window and the record commands.
class TajPolMenu : public kvtest::ScratchSettings {};

// Here the window works on the program's global record and options instead of a job, so the save
// can be checked in the workspace files.
TEST_F(TajPolMenu, MainMenuOpensTheWindowAndClosingSavesTheRecord) {
  SetMaintainerMode(false);
  TfrmKovandor win;
  for (const char* item : {"mnuSzamTajek", "mnuJkvInfo", "mnuJkvKizartMegsz", "mnuJkvRepair", "mnuRandErr"})
    EXPECT_TRUE(win.HasCommand(item)) << item;
  MakeWorkspace("W");
  ASSERT_TRUE(win.OpenWorkspaceByName("W"));
  EXPECT_TRUE(win.Item("mnuSzamTajek")->isEnabled());
  EXPECT_TRUE(win.Toolbar("TBSzamitasok")->actions().contains(win.Item("mnuSzamTajek")));  // its button
  // The smallest usable record: one station without coordinates, orientation or sights.
  Jkv.ApCount = 1;
  Jkv.Ap[1].Id = 1;
  Jkv.Ap[1].Psz = "ST";
  Jkv.Ap[1].Zk = kJkvNoValue;
  QString title, station;
  // The texts are copied out before closing, because the window is to be gone by the time trigger
  // returns and they are compared.
  auto watch5 = kvtest::WhenModal([&](QWidget* m) {
    auto* w = qobject_cast<TfrmTajPol*>(m);
    ASSERT_NE(w, nullptr);
    title = w->windowTitle();
    station = w->cmbAP->currentText();
    w->close();
  });
  win.Item("mnuSzamTajek")->trigger();
  EXPECT_EQ(title, QStringLiteral("Tájékozás/Poláris pont számítás"));
  EXPECT_EQ(station, "ST");
  // Read into a fresh record, so that the check depends on the files and not on what is still in
  // memory.
  TJkv back;
  TJkvFileTable files;
  LoadJkvFrom(Options.WorkspaceDir, "W", back, files);
  ASSERT_EQ(back.ApCount, 1);
  EXPECT_EQ(back.Ap[1].Psz, "ST");
}

}  // namespace
