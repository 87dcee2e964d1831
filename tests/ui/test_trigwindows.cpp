// The trigonometric height windows, offscreen: the traverse with its section editor, and the
// resection / intersection dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QListWidget>
#include <QMenu>
#include <QTreeWidget>
#include <QButtonGroup>
#include <QAbstractButton>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "common/fileutils.h"
#include "common/uiport.h"
#include "core/filedialog.h"
#include "core/kvdr.h"
#include "core/munkater.h"
#include "core/hibahatar.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"
#include "ui/tfrmtrighatra3.h"
#include "ui/tfrmtrigvonal.h"
#include "ui/listdialogs.h"
#include "ui/tfrmvonalszint.h"
#include "uitest_util.h"

using namespace kv;

namespace {

// Used to turn the radians of atan2 into the degrees that the record holds.
constexpr double kPi = 3.14159265358979323846;

// A(100) - B - C(101) along the y axis; zenith angles from known heights: B at 100.5.
struct Job {
  // These members are what Env() hands to a window. The tests see stored heights and log lines
  // arrive here, so a Job has to outlive the windows built on it.
  TJkv jkv;
  TKoordList koord;
  TOptions opt;
  THibahatar limits;
  TNaplo log;
  ScriptedUiPort port;
  // Declared after port because it is built from it. Members are destroyed in reverse order, so
  // the scope ends before the port does.
  UiPortScope scope{port};
  // True heights by point name, used for the zenith angles. They are kept apart from the stored Z
  // so that a test can make the two differ.
  std::map<std::string, double> h;

  // withLine: the A - B - C line below; without it an empty record and list.
  explicit Job(bool withLine = true) {
    opt.PointStoreAsk = false;
    opt.Maxtiz = 3;
    // Sight works out straight-line angles with no correction term, and the expected heights in
    // these tests match them with this option off.
    opt.UseRefCf = false;
    if (!withLine) return;
    Point("A", 0, 0, 100.0);
    Point("B", 200, 0, 100.5);
    Point("C", 1000, 0, 101.0);
    // The order fixes the indexes in the record: sighting 1 is A to B, 2 is B to A, 3 is B to C
    // and 4 is C to B. A later test relies on Mp[1] being A's sighting.
    const int32_t a = Station("A");
    Sight(a, "B");
    const int32_t b = Station("B");
    Sight(b, "A");
    Sight(b, "C");
    const int32_t c = Station("C");
    Sight(c, "B");
    // B's stored height is unknown to the line
    TKoord p;
    koord.FindPointVet("B", 0, p);
    // Only the stored height goes to 0. The angles were already made from h, where B keeps 100.5,
    // so the windows have to find that value again.
    p.Z = 0;
    // FindPointVet filled a separate TKoord, so the change has to be written back into the list.
    koord.Set(koord.IndexOfPoint("B", 0), p);
  }
  TTajPolEnv Env() { return TTajPolEnv{jkv, koord, opt, limits, log, 0, {}, [] { return 46000.5; }, {}}; }
  // The height goes both into h and into the list. Call this before Sight, which looks both of its
  // points up there.
  void Point(const std::string& psz, double y, double x, double z) {
    h[psz] = z;
    TKoord p;
    p.Psz = psz;
    p.Y = y;
    p.X = x;
    p.Z = z;
    p.Apt = 1;
    koord.Append(p);
  }
  int32_t Station(const std::string& psz) {
    // Raised before use, so stations count from 1 and Id equals the index. The sightings refer to
    // a station by this number.
    const int32_t i = ++jkv.ApCount;
    jkv.Ap[i].Id = i;
    jkv.Ap[i].Psz = psz;
    jkv.Ap[i].H = 1.5;
    return i;
  }
  // Stores an angle but no distance, so the windows have to take the distance from the
  // coordinates. The results of the two lookups are not checked: both points must already be in
  // the list.
  void Sight(int32_t st, const std::string& to) {
    TKoord a, b;
    koord.FindPointVet(jkv.Ap[st].Psz, 0, a);
    koord.FindPointVet(to, 0, b);
    const double t = std::hypot(b.Y - a.Y, b.X - a.X);
    TJkvMp& m = jkv.Mp[++jkv.MpCount];
    m.Ap = st;
    m.Psz = to;
    m.Apt = 1;
    // Equal to the station's H of 1.5, so instrument and target heights cancel and the height
    // difference is distance times cot Z.
    m.Jm = 1.5;
    // The distance is the first argument, which gives the angle from the vertical: 90 for a level
    // sight, more when looking down. A to B is atan2(200, 0.5), about 89.857 degrees.
    m.Z = std::atan2(t, h[to] - h[jkv.Ap[st].Psz]) * 180 / kPi;
  }
};

TEST(TrigWindows, TraverseAutoComputeAccept) {
  Job job;
  TfrmTrigVonal frm(job.Env());
  frm.tbiAuto->trigger();
  EXPECT_EQ(job.port.Texts(MsgKind::Info).back(), "A hálózathoz hozzáadott szakaszok száma: 2");
  ASSERT_EQ(frm.lvHalo->topLevelItemCount(), 2);
  // B is 0.5 m above A seen from A, and A is 0.5 m below B seen from B. The two ways agree, so
  // column 4 shows zero.
  EXPECT_EQ(frm.lvHalo->topLevelItem(0)->text(2), QStringLiteral("0.500"));
  EXPECT_EQ(frm.lvHalo->topLevelItem(0)->text(4), QStringLiteral("0.000"));
  // Accepting before a calculation must be refused, even though the sections are already there.
  frm.tbiAccept->trigger();
  EXPECT_EQ(job.port.Texts(MsgKind::Error).back(), "Nincs számítva trigonometriai magassági vonal!");
  frm.tbiCalc->trigger();
  ASSERT_TRUE(frm.Computed) << (job.port.shown.empty() ? "" : job.port.shown.back().text);
  EXPECT_EQ(frm.pctHalo->currentIndex(), 1);
  // The two sections rise 0.5 m each, which is just the difference between the given heights 100
  // and 101, so nothing is left to distribute.
  EXPECT_EQ(frm.edtHiba->text(), QStringLiteral("0.000"));
  ASSERT_EQ(frm.lvPoints->topLevelItemCount(), 3);
  EXPECT_EQ(frm.lvPoints->topLevelItem(1)->text(3), QStringLiteral("Számított"));
  EXPECT_EQ(frm.lvPoints->topLevelItem(1)->text(2), QStringLiteral("100.500"));
  EXPECT_EQ(frm.lvPoints->topLevelItem(0)->text(3), QStringLiteral("Adott"));
  frm.tbiAccept->trigger();
  TKoord b;
  job.koord.FindPointVet("B", 0, b);
  // The stored height was 0 until the accept, so this value can only come from the computed line.
  EXPECT_NEAR(b.Z, 100.5, 1e-6);
  EXPECT_GT(job.log.Count(0), 0);
  // A second accept of the same result must not log or store it again.
  frm.tbiAccept->trigger();
  EXPECT_EQ(job.port.Texts(MsgKind::Error).back(), "A trigonometriai vonal már naplózva van!");
  // the free line: the read-outs beside the sum are empty
  frm.cmbVonaltip->setCurrentIndex(1);
  frm.tbiCalc->trigger();
  EXPECT_TRUE(frm.edtHiba->text().isEmpty());
}

TEST(TrigWindows, SectionEditorAddsAndMovesOn) {
  Job job;
  TfrmTrigVonal frm(job.Env());
  bool ran = false;
  auto watch = kvtest::WhenModal<TfrmTrigVonalEdit>([&](TfrmTrigVonalEdit* e) {
    // Checked after the trigger, because a dialog that never opened would otherwise let the test
    // pass with none of the lambda's checks run.
    ran = true;
    e->cmbP1->setCurrentIndex(e->cmbP1->findText("A"));
    // A sighted nothing but B, so choosing A as the start has to bring up B as the end.
    ASSERT_EQ(e->cmbP2->currentText(), QStringLiteral("B"));
    EXPECT_EQ(e->edtDmOda->text(), QStringLiteral("0.500"));
    // The 200 m between A and B, shown in kilometres.
    EXPECT_EQ(e->edtT->text(), QStringLiteral("0.200"));
    e->btnAdd->click();
    EXPECT_EQ(e->cmbP1->currentText(), QStringLiteral("B"));  // the next section can follow
    e->btnClose->click();
  });
  frm.tbiAdd->trigger();
  EXPECT_TRUE(ran);
  ASSERT_EQ(frm.Halo.size(), 1u);
  EXPECT_EQ(frm.Halo[0].P2, "B");
  // The backward difference comes from B's own sighting of A: 100.0 - 100.5.
  EXPECT_NEAR(frm.Halo[0].Dmv, -0.5, 1e-9);
}

// The kvth file through the window's dialogs keeps the given points and "---"; a damaged file
// leaves the line as it was; a saved traverse of the workspace replaces the sections.
TEST(TrigWindows, TraverseFilesAndSavedTraverseImport) {
  Job job;
  // Set before Env() is called, so the window starts with this folder.
  job.opt.WorkspaceDir = GetTempFolder();
  TfrmTrigVonal frm(job.Env());
  frm.tbiAuto->trigger();
  // The second section loses its backward value, which must come back from the file as missing and
  // not as zero.
  frm.Halo[1].Dmv = kJkvNoValue;
  frm.Given = {"A", "C"};
  const std::string file = GetTempFolder() + "vonal_ui.kvth", bad = GetTempFolder() + "vonal_bad.kvth";
  std::string opened = file;
  FileDialogRequest asked;
  // Builds a dialog handler that notes the request and answers with the string behind name when
  // the dialog is asked for. The pointer lets the test redirect the open dialog later by assigning
  // to opened. The inner lambda copies the pointer, since the parameter is gone by the time it
  // runs.
  auto answer = [&](const std::string* name) {
    return [&, name](const std::any& r) {
      asked = std::any_cast<FileDialogRequest>(r);
      FileDialogAnswer a;
      a.ok = true;
      a.fileName = *name;
      return std::any(a);
    };
  };
  job.port.dialogHandlers[kDlgFileSave] = answer(&file);
  job.port.dialogHandlers[kDlgFileOpen] = answer(&opened);
  frm.tbiSave->trigger();
  EXPECT_EQ(asked.title, "Trigonometriai vonal mentése");
  EXPECT_EQ(asked.filter, "Trigonometriai vonal (*.kvth)|*.kvth");
  EXPECT_EQ(asked.folder, job.opt.WorkspaceDir);
  frm.tbiNew->trigger();  // the question answered No: nothing saved again
  EXPECT_TRUE(frm.Halo.empty());
  // The sections were emptied just before, so what appears now was read from the file.
  frm.tbiOpen->trigger();
  EXPECT_EQ(asked.title, "Trigonometriai vonal betöltése");
  ASSERT_EQ(frm.Halo.size(), 2u);
  EXPECT_EQ(frm.Given, (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(frm.lvHalo->topLevelItem(1)->text(3), QStringLiteral("---"));
  {
    // The block closes the stream before the window reads the file. The value of dmo is not a
    // number, which makes the load fail.
    std::ofstream out(bad);
    out << "[kvth]\r\nszakasz=1\r\n[szakasz_1]\r\nP1=X\r\nP2=Y\r\ndmo=abc\r\n";
  }
  opened = bad;
  frm.tbiOpen->trigger();
  EXPECT_FALSE(job.port.Texts(MsgKind::Error).empty());
  EXPECT_EQ(frm.Halo.size(), 2u);  // kept
  // The workspace name is global and part of the kvdr file name, so it is set for this test and
  // put back at the end.
  const std::string keep = Munkater.Nev;
  Munkater.Nev = "vonal_ui_import";
  const auto kvdr = std::filesystem::path(job.opt.WorkspaceDir) / (Munkater.Nev + ".kvdr");
  // Saved as 12 and then 3, yet the list must begin with 3. That is neither the saving order nor
  // plain text order, where "12" comes first.
  SaveTraverseTo(kvdr, "12", 0, 0, 0, {"C", "B", "A"});
  SaveTraverseTo(kvdr, "3", 2, 0, 0, {"A", "B"});
  auto pick = kvtest::WhenModal<TListDialog>([](TListDialog* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Sokszögvonal betöltés"));
    ASSERT_EQ(d->LV->count(), 2);
    EXPECT_EQ(d->LV->item(0)->text(), QStringLiteral("3"));
    // Row 1 is traverse 12, which runs C - B - A against the direction of the sections on show.
    d->LV->item(1)->setSelected(true);
    d->btnOk->click();
  });
  frm.tbiKVSVImport->trigger();
  ASSERT_EQ(frm.Halo.size(), 2u);
  EXPECT_EQ(frm.Halo[0].P1, "C");
  // From C to B the line falls from 101.0 to 100.5, so a reversed import must also reverse the
  // sign.
  EXPECT_NEAR(frm.Halo[0].Dmo, -0.5, 1e-9);
  std::filesystem::remove(kvdr);
  std::filesystem::remove(file);
  std::filesystem::remove(bad);
  Munkater.Nev = keep;
}

TEST(TrigWindows, AFirstStationWithoutZenithOpensWithoutABoxAndSaysWhy) {
  Job job;
  job.jkv.Mp[1].Z = kJkvNoValue;  // A's only sighting, to B, has no zenith angle
  TfrmTrigHatra3 dlg(job.Env());
  bool ran = false;
  auto watch = kvtest::WhenModal<TfrmTrigHatra3>([&](TfrmTrigHatra3* d) {
    ran = true;
    EXPECT_EQ(d->cmbChoice->currentText(), QStringLiteral("A"));
    // Opening on a station with no usable sighting must not raise a message box. The reason is
    // looked for in the label instead.
    EXPECT_TRUE(job.port.shown.empty());
    EXPECT_NE(d->lblInfo->text().indexOf(QStringLiteral("zenitszöge")), -1) << d->lblInfo->text().toStdString();
    EXPECT_FALSE(d->btnOK->isEnabled());
    // A station that gives a height clears the note and may be stored.
    d->cmbChoice->setCurrentIndex(1);
    EXPECT_TRUE(d->btnOK->isEnabled());
    EXPECT_TRUE(d->lblInfo->text().isEmpty()) << d->lblInfo->text().toStdString();
    EXPECT_FALSE(d->edtMag->text().isEmpty());
    EXPECT_TRUE(job.port.shown.empty());
    // exec() blocks until the dialog closes, so the lambda has to close it.
    d->btnClose->click();
  });
  dlg.exec();
  EXPECT_TRUE(ran);
}

TEST(TrigWindows, ResectionDialogExcludesEveryDirection) {
  Job job;
  // A is the station; it sighted only B, whose stored height of 0 counts
  TfrmTrigHatra3 dlg(job.Env());
  bool ran = false;
  auto watch = kvtest::WhenModal<TfrmTrigHatra3>([&](TfrmTrigHatra3* d) {
    ran = true;
    ASSERT_GT(d->cmbChoice->count(), 0);
    EXPECT_EQ(d->cmbChoice->currentText(), QStringLiteral("A"));
    ASSERT_EQ(d->lvPnt->topLevelItemCount(), 1);
    // lvPntDblClick takes no row and works on the current item, so that is set first.
    d->lvPnt->setCurrentItem(d->lvPnt->topLevelItem(0));
    d->lvPntDblClick();
    EXPECT_EQ(d->lvPnt->topLevelItem(0)->text(5), QStringLiteral("kizárt"));
    // Said in the window, not in a box; nothing to store, and no figures left standing.
    EXPECT_TRUE(job.port.Texts(MsgKind::Error).empty());
    EXPECT_TRUE(d->lblInfo->text().startsWith(QStringLiteral("A távolságok négyzetösszege = 0")))
        << d->lblInfo->text().toStdString();
    EXPECT_FALSE(d->btnOK->isEnabled());
    EXPECT_TRUE(d->edtMag->text().isEmpty());
    d->btnClose->click();
  });
  dlg.exec();
  EXPECT_TRUE(ran);
}

// P sighted from S1 at 300 m and S2 at 600 m, the zenith angles giving 85.00 and 85.06 m: weights
// 1/300² and 1/600² make the mean (4 · 85.00 + 85.06) / 5 = 85.012, the limit 900 · 3 / 10000.
TEST(TrigWindows, IntersectionDialogMeansStoresAndLogs) {
  // Starts empty, so the stations and sightings are just those below.
  Job job(false);
  job.Point("S1", 0, 0, 50.0);
  job.Point("S2", 900, 0, 60.0);
  job.Point("P", 300, 0, 84.0);
  job.Point("Q", 5000, 0, 10.0);  // in the list but sighted by no one
  const int32_t s1 = job.Station("S1");
  // The true height changes between the two sightings, so each station sees P at a different
  // height. The stored height stays 84.0.
  job.h["P"] = 85.00;
  job.Sight(s1, "P");
  const int32_t s2 = job.Station("S2");
  job.h["P"] = 85.06;
  job.Sight(s2, "P");
  // Puts S1 among the sighted points, so the chooser must list it beside P, while Q stays out.
  job.Sight(s2, "S1");

  TfrmTrigElom dlg(job.Env());
  EXPECT_EQ(dlg.objectName(), QStringLiteral("frmTrigElom"));
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Trigonometriai előmetszés"));
  bool ran = false;
  auto watch = kvtest::WhenModal<TfrmTrigElom>([&](TfrmTrigElom* d) {
    ran = true;
    EXPECT_EQ(d->cmbChoice->objectName(), QStringLiteral("cmbMP"));
    QStringList points;
    for (int i = 0; i < d->cmbChoice->count(); ++i) points << d->cmbChoice->itemText(i);
    EXPECT_EQ(points, (QStringList{"P", "S1"}));
    ASSERT_EQ(d->cmbChoice->currentText(), QStringLiteral("P"));
    ASSERT_EQ(d->lvPnt->topLevelItemCount(), 2);
    EXPECT_EQ(d->lvPnt->topLevelItem(0)->text(0), QStringLiteral("S1"));
    EXPECT_EQ(d->lvPnt->topLevelItem(0)->text(3), QStringLiteral("300.000"));
    EXPECT_EQ(d->lvPnt->topLevelItem(0)->text(5), QStringLiteral("85.000"));
    EXPECT_EQ(d->lvPnt->topLevelItem(1)->text(5), QStringLiteral("85.060"));
    EXPECT_EQ(d->edtMag->text(), QStringLiteral("85.012"));
    EXPECT_EQ(d->edtOldMag->text(), QStringLiteral("84.000"));
    // Old height minus new: 84.000 - 85.012.
    EXPECT_EQ(d->lblDiff->text(), QStringLiteral("-1.012"));
    // The limit grows with the summed distances 300 + 600 = 900 m. The spread of 85.06 - 85.00 =
    // 0.060 is below it, so the label is not bold.
    EXPECT_EQ(d->lblMaxHiba->text(), QStringLiteral("0.270"));
    EXPECT_EQ(d->lblDm->text(), QStringLiteral("0.060"));
    EXPECT_FALSE(d->lblDm->font().bold());
    // Excluding the far station leaves the near one alone.
    d->lvPnt->setCurrentItem(d->lvPnt->topLevelItem(1));
    d->lvPntDblClick();
    EXPECT_EQ(d->lvPnt->topLevelItem(1)->text(5), QStringLiteral("kizárt"));
    EXPECT_EQ(d->edtMag->text(), QStringLiteral("85.000"));
    // The same row is still current after the list was refreshed, so a second double click ticks
    // it again and the mean returns.
    d->lvPntDblClick();
    EXPECT_EQ(d->edtMag->text(), QStringLiteral("85.012"));
    d->btnOK->click();
    d->btnClose->click();
  });
  dlg.exec();
  ASSERT_TRUE(ran);
  TKoord p;
  ASSERT_TRUE(job.koord.FindPointVet("P", 0, p));
  EXPECT_NEAR(p.Z, 85.012, 1e-9);
  const auto& log = job.log.Lines(0);
  ASSERT_GE(log.size(), 12u);
  EXPECT_EQ(log[2], "Trigonometriai előmetszés");
  EXPECT_EQ(log[4], "Meghatározott pont: P");
  // P already had a height, but PointStoreAsk is off, so it is overwritten without a question.
  EXPECT_TRUE(job.port.Texts(MsgKind::Question).empty());
}

// A sighting without a zenith angle (a horizontal distance alone) gives no height: its row comes
// unticked, and a double click does not tick it.
TEST(TrigWindows, ResectionDirectionWithoutZenithIsNotOffered) {
  Job job(false);
  job.Point("S", 0, 0, 50.0);
  job.Point("P", 300, 0, 84.0);
  job.Point("Q", 0, 600, 90.0);
  const int32_t s = job.Station("S");
  job.h["S"] = 50.0;
  job.Sight(s, "P");
  job.Sight(s, "Q");
  // MpCount is the index of the sighting just added, the one to Q.
  job.jkv.Mp[job.jkv.MpCount].Z = kJkvNoValue;
  TfrmTrigHatra3 dlg(job.Env());
  bool ran = false;
  auto watch = kvtest::WhenModal<TfrmTrigHatra3>([&](TfrmTrigHatra3* d) {
    ran = true;
    ASSERT_EQ(d->lvPnt->topLevelItemCount(), 2);
    // Comes from P alone: its stored 84.0 less the 34 m rise that the zenith angle gives.
    EXPECT_EQ(d->edtMag->text(), QStringLiteral("50.000"));
    QTreeWidgetItem* q = d->lvPnt->topLevelItem(1);
    EXPECT_EQ(q->text(0), QStringLiteral("Q"));
    EXPECT_EQ(q->text(4), QStringLiteral("---"));
    EXPECT_EQ(q->text(5), QStringLiteral("kizárt"));
    d->lvPnt->setCurrentItem(q);
    d->lvPntDblClick();
    EXPECT_EQ(d->lvPnt->topLevelItem(1)->text(5), QStringLiteral("kizárt"));
    EXPECT_EQ(d->edtMag->text(), QStringLiteral("50.000"));
    EXPECT_TRUE(job.port.Texts(MsgKind::Error).empty());
    d->btnClose->click();
  });
  dlg.exec();
  EXPECT_TRUE(ran);
}

// The list's popup of both windows holds "Pont kivétele", which changes nothing.
TEST(TrigWindows, PopupPointItemDoesNothing) {
  Job job;
  for (bool resection : {true, false}) {
    std::unique_ptr<TfrmTrigHatra3> dlg = resection ? std::make_unique<TfrmTrigHatra3>(job.Env())
                                                    : std::make_unique<TfrmTrigElom>(job.Env());
    // The dialog is not executed here, so the filling that comes with showing it is called
    // directly.
    dlg->FormShow();
    ASSERT_NE(dlg->pmPnt, nullptr);
    ASSERT_EQ(dlg->pmPnt->actions().size(), 1);
    QAction* item = dlg->pmPnt->actions().front();
    EXPECT_EQ(item->text(), QStringLiteral("Pont kivétele"));
    EXPECT_EQ(dlg->lvPnt->contextMenuPolicy(), Qt::CustomContextMenu);
    const int rows = dlg->lvPnt->topLevelItemCount();
    ASSERT_GT(rows, 0);
    const QString mean = dlg->edtMag->text();
    // A current row is set so that an item that did exclude points would have something to act on.
    dlg->lvPnt->setCurrentItem(dlg->lvPnt->topLevelItem(0));
    item->trigger();
    EXPECT_EQ(dlg->lvPnt->topLevelItemCount(), rows);
    EXPECT_NE(dlg->lvPnt->topLevelItem(0)->text(5), QStringLiteral("kizárt"));
    EXPECT_EQ(dlg->edtMag->text(), mean);
  }
}

}  // namespace

namespace {

TEST(TrigWindows, LevellingEntry) {
  ScriptedUiPort port;
  UiPortScope scope{port};
  TfrmVonalszint frm;
  int step = 0;
  auto watch1 = kvtest::WhenModal<TfrmVonalSzintEdit>([&](TfrmVonalSzintEdit* e) {
    ++step;
    e->KPsz->setText("A");
    e->VPsz->setText("B");
    e->Harta->setText("1234");
    e->Elore->setText("98x");
    // The handler is called directly and returns with the dialog still open, so the same lambda
    // can correct the field and confirm again.
    e->btnOkClick();  // not a number: the message, the dialog stays
    EXPECT_TRUE(e->isVisible());
    e->Elore->setText("987");
    e->VMag->setText("101.25");
    e->VTip->button(2)->setChecked(true);
    e->btnOkClick();
  });
  frm.TBXItem7->trigger();
  ASSERT_EQ(step, 1);
  EXPECT_EQ(port.Texts(MsgKind::Error).back(), "'98x' nem érvényes szám");
  // One section fills two rows: the start point with the back reading and the end point with the
  // fore reading.
  ASSERT_EQ(frm.lvSzak->topLevelItemCount(), 2);
  EXPECT_EQ(frm.lvSzak->topLevelItem(0)->text(2), QStringLiteral("1234.0"));
  EXPECT_EQ(frm.lvSzak->topLevelItem(1)->text(3), QStringLiteral("987.0"));
  auto watch2 = kvtest::WhenModal<TfrmVonalSzintEdit>([&](TfrmVonalSzintEdit* e) {
    // the second section starts where the first ended
    EXPECT_EQ(e->KPsz->text(), QStringLiteral("B"));
    EXPECT_EQ(e->KMag->text(), QStringLiteral("101.250"));
    EXPECT_TRUE(e->KTip->button(2)->isChecked());
    // Rejecting must add nothing, so the row count stays at two.
    e->reject();
  });
  frm.TBXItem7->trigger();
  EXPECT_EQ(frm.lvSzak->topLevelItemCount(), 2);
}

}  // namespace
