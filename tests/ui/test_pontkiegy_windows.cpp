// The free-station, high-point and height-network windows under the offscreen platform, with the
// network's section editor, its kvth file dialogs and the saved-traverse import.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <cmath>
#include <fstream>
#include <sstream>

#include "calc/calc_job.h"
#include "common/fileutils.h"
#include "core/filedialog.h"
#include "core/kvdr.h"
#include "core/munkater.h"
#include "mainwin_fixture.h"
#include "ui/listdialogs.h"
#include "ui/startup.h"
#include "ui/tfrmkovandor.h"
#include "ui/tfrmmagaspont2.h"
#include "ui/tfrmszabadap2.h"
#include "ui/tfrmtrighalo2.h"
#include "uitest_util.h"

using namespace kv;
using calctest::Job;

namespace {

// Y comes first, so kA{1000, 2000} is the point Y = 1000, X = 2000.
struct Xy {
  double y, x;
};

// With both switches off and error-free sightings, the computed points must equal the given ones,
// which lets the tests compare within 1e-6. Files go to the temporary folder.
struct WinJob : Job {
  WinJob() {
    opt.DoTszVet = false;
    opt.UseRefCf = false;
    opt.WorkspaceDir = GetTempFolder();
  }
  // exact sightings from an unknown station at s
  int FreeStation(const std::string& psz, Xy s, const std::vector<std::pair<std::string, Xy>>& targets) {
    const int st = Station(psz, 1.5);
    // The station and its targets are all at height 100 with the same 1.5 at both ends, so the
    // height part adds no difference.
    for (const auto& [t, p] : targets) Sight(st, t, s.y, s.x, 100, 1.5, 25, p.y, p.x, 100, 1.5, 1);
    return st;
  }
};

const Xy kA{1000, 2000}, kB{1600, 2500}, kC{700, 2900}, kD{1400, 1500};

// Each row brings a direction and a distance against three unknowns, the two coordinates and the
// orientation. Four rows leave 8 - 3 = 5 surplus measurements; with one row excluded it is 6 - 3 =
// 3.
TEST(PointAdjustWindows, FreeStationExcludesARowAndStoresTheStation) {
  WinJob job;
  for (auto [n, p] : {std::pair{"A", kA}, {"B", kB}, {"C", kC}, {"D", kD}}) job.Point(n, p.y, p.x, 100);
  job.FreeStation("S", {1200, 2300}, {{"A", kA}, {"B", kB}, {"C", kC}, {"D", kD}});
  TfrmSzabadAp2 frm(job.env);
  frm.FormShow();
  ASSERT_EQ(frm.cmbAp->count(), 1);
  ASSERT_EQ(frm.lvMp->topLevelItemCount(), 4);
  EXPECT_EQ(frm.sbFree->currentMessage(), QStringLiteral("Fölös mérések száma: 5"));
  // The double-click handler works on the current row, so the row is selected first.
  frm.lvMp->setCurrentItem(frm.lvMp->topLevelItem(3));
  frm.lvMpDblClick();
  EXPECT_FALSE(frm.Rows[3].Included);
  EXPECT_EQ(frm.sbFree->currentMessage(), QStringLiteral("Fölös mérések száma: 3"));
  frm.tbiCalcFreeStation->trigger();
  TKoord s;
  // S was never entered as a point, so finding it means that the calculation stored it. On failure
  // the last message shown is printed as the reason.
  ASSERT_TRUE(job.koord.FindPointVet("S", 0, s)) << (job.port.shown.empty() ? "" : job.port.shown.back().text);
  EXPECT_NEAR(s.Y, 1200, 1e-6);
  EXPECT_NEAR(s.X, 2300, 1e-6);
  EXPECT_EQ(frm.cmbAp->count(), 0);  // stored: offered no more
  EXPECT_EQ(frm.lvMp->topLevelItemCount(), 0);
  // With no station left, a second run has to end in a message.
  frm.tbiCalcFreeStation->trigger();
  EXPECT_EQ(job.port.Texts(MsgKind::Error).back(), "Nincs elég mérés az álláspont számításához!");
}

// H is seen from both stations, and each also sees two known points of its own. Neither S1 nor S2
// has coordinates at the start, which makes H a candidate.
TEST(PointAdjustWindows, HighPointDerivesBothStations) {
  WinJob job;
  const Xy h{1300, 2600};
  job.Point("H", h.y, h.x, 150);
  for (auto [n, p] : {std::pair{"A", kA}, {"B", kB}, {"C", kC}, {"D", kD}}) job.Point(n, p.y, p.x, 100);
  job.FreeStation("S1", {900, 2200}, {{"H", h}, {"A", kA}, {"C", kC}});
  job.FreeStation("S2", {1700, 2100}, {{"H", h}, {"B", kB}, {"D", kD}});
  TfrmMagaspont2 frm(job.env);
  frm.FormShow();
  ASSERT_EQ(frm.cmbMp->count(), 1);
  EXPECT_EQ(frm.cmbL1->currentText(), QStringLiteral("S1"));
  EXPECT_EQ(frm.cmbL2->currentText(), QStringLiteral("S2"));
  EXPECT_EQ(frm.cmbL2id->currentText(), QStringLiteral("2"));
  // Entry 0 is S1, already chosen in the first list, so OK must refuse the pair and leave the
  // window usable for the second try.
  frm.cmbL2->setCurrentIndex(0);
  frm.btnOK->click();
  EXPECT_EQ(job.port.Texts(MsgKind::Error).back(), "A két levezetett pont nem lehet azonos!");
  frm.cmbL2->setCurrentIndex(1);
  frm.btnOK->click();
  TKoord p;
  ASSERT_TRUE(job.koord.FindPointVet("S2", 0, p));
  EXPECT_NEAR(p.Y, 1700, 1e-6);
  EXPECT_NEAR(p.X, 2100, 1e-6);
  EXPECT_GT(job.log.Count(0), 0);

  // A job without measurements has no candidate, and FormShow alone must report this.
  WinJob empty;
  TfrmMagaspont2 none(empty.env);
  none.FormShow();
  EXPECT_EQ(empty.port.Texts(MsgKind::Error), std::vector<std::string>{"Nincs levezethető magaspont!"});
}

// A(100) - B(102) - C(99) with Q unknown to the list; B -> C is measured one way only.
struct NetJob : WinJob {
  // The true heights from which sightings are made. The point list gets only A's, so the others
  // have to be computed; Q is missing from the list altogether.
  std::map<std::string, double> h = {{"A", 100}, {"B", 102}, {"C", 99}, {"Q", 90}};
  NetJob() {
    Point("A", 0, 0, 100);
    Point("B", 1000, 0);
    Point("C", 1000, 1000);
    // Only A and B are stations: A-B is measured both ways, B-C and B-Q just from B.
    const int a = Station("A", 1.5);
    See(a, "B", {0, 0}, {1000, 0});
    const int b = Station("B", 1.5);
    See(b, "A", {1000, 0}, {0, 0});
    See(b, "C", {1000, 0}, {1000, 1000});
    See(b, "Q", {1000, 0}, {500, 500});
  }
  void See(int st, const std::string& to, Xy s, Xy t) {
    // The station's height is looked up by its own point number, so h must hold an entry for both
    // ends.
    Sight(st, to, s.y, s.x, h[jkv.Ap[st].Psz], 1.5, 0, t.y, t.x, h[to], 1.5, 1);
  }
  double Z(const std::string& p) {
    TKoord k;
    koord.FindPointVet(p, 0, k);
    return k.Z;
  }
};

// Follows one network from automatic collection through marking and computing to a save and
// reload. The steps depend on each other: computing is refused until a given point is marked, and
// the file is written from the computed state.
TEST(PointAdjustWindows, HeightNetworkAutoMarkComputeSaveLoad) {
  NetJob job;
  TfrmTrigHalo2 frm(job.env);
  EXPECT_EQ(frmTrigHalo2(), &frm);
  EXPECT_EQ(frm.tbiCalc->shortcut(), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(frm.tbiAdd->shortcut(), QKeySequence(Qt::Key_Insert));
  // The two sections are A-B and B-C; B-Q is left out because Q has no coordinates.
  frm.tbiAuto->trigger();
  EXPECT_EQ(job.port.Texts(MsgKind::Info).back(), "A hálózathoz hozzáadott szakaszok száma: 2");
  ASSERT_EQ(frm.lvHalo->topLevelItemCount(), 2);
  EXPECT_EQ(frm.lvHalo->topLevelItem(1)->text(3), QStringLiteral("---"));
  frm.tbiCalc->trigger();
  EXPECT_EQ(job.port.Texts(MsgKind::Error).back(), "Nem jelölt ki adott magasságú pontokat");
  // The refused calculation also turns to the page of points, where the given one can be marked.
  EXPECT_EQ(frm.pctHalo->currentIndex(), 1);
  ASSERT_EQ(frm.lvPoints->topLevelItemCount(), 3);
  frm.lvPoints->setCurrentItem(frm.lvPoints->topLevelItem(0));
  frm.lvPointsDblClick();
  EXPECT_EQ(frm.lvPoints->topLevelItem(0)->text(3), QStringLiteral("Adott"));
  frm.tbiCalc->trigger();
  // From A = 100 the differences lead on: 100 + 2 = 102 for B, then 102 - 3 = 99 for C.
  EXPECT_NEAR(job.Z("B"), 102, 1e-6);
  EXPECT_NEAR(job.Z("C"), 99, 1e-6);
  EXPECT_EQ(frm.lvPoints->topLevelItem(1)->text(2), QStringLiteral("102.000"));

  // the kvth file through its dialogs keeps "---" and the given point
  const std::string file = GetTempFolder() + "halo_ui.kvth";
  FileDialogRequest asked;
  // Stands in for the save dialog. Request and answer travel as std::any, so both sides must use
  // the exact types; the request is copied out to be checked after the trigger.
  job.port.dialogHandlers[kDlgFileSave] = [&](const std::any& r) {
    asked = std::any_cast<FileDialogRequest>(r);
    FileDialogAnswer a;
    a.ok = true;
    a.fileName = file;
    return std::any(a);
  };
  frm.tbiSave->trigger();
  EXPECT_EQ(asked.title, "Trigonometriai hálózat mentése");
  EXPECT_EQ(asked.filter, "Trigonometriai hálózat (*.kvth)|*.kvth");
  std::stringstream text;
  text << std::ifstream(file).rdbuf();
  EXPECT_NE(text.str().find("dmv=---"), std::string::npos) << text.str();
  // The answer is queued before the trigger, because the question comes up while New is running.
  job.port.answers.push_back(false);  // New: not saved again
  frm.tbiNew->trigger();
  EXPECT_TRUE(frm.Halo.empty());
  EXPECT_TRUE(frm.FixPont.empty());
  job.port.dialogHandlers[kDlgFileOpen] = [&](const std::any&) {
    FileDialogAnswer a;
    a.ok = true;
    a.fileName = file;
    return std::any(a);
  };
  frm.tbiOpen->trigger();
  ASSERT_EQ(frm.Halo.size(), 2u);
  // The "---" of the file is read back as the no-value mark and not as a height difference of 0.
  EXPECT_EQ(frm.Halo[1].Dmv, kJkvNoValue);
  EXPECT_EQ(frm.FixPont, std::vector<std::string>{"A"});
  EXPECT_EQ(frm.lvHalo->topLevelItem(1)->text(3), QStringLiteral("---"));
  std::filesystem::remove(file);
}

TEST(PointAdjustWindows, HeightNetworkImportsASavedTraverse) {
  NetJob job;
  // Munkater is global, so its name is kept here and put back at the end.
  const std::string keep = Munkater.Nev;
  Munkater.Nev = "halo_ui_import";
  const auto kvdr = std::filesystem::path(job.opt.WorkspaceDir) / (Munkater.Nev + ".kvdr");
  // Saved as "10" and then "9", so the list shows whether it sorts by number: as text, "10" would
  // come first.
  SaveTraverseTo(kvdr, "10", 1, 0, 0, {"A", "B", "Q"});
  SaveTraverseTo(kvdr, "9", 5, 0, 0, {"A", "B", "C"});  // a type the network does not take
  TfrmTrigHalo2 frm(job.env);
  auto pick = kvtest::WhenModal<TListDialog>([](TListDialog* d) {
    ASSERT_EQ(d->LV->count(), 2);
    EXPECT_EQ(d->LV->item(0)->text(), QStringLiteral("9"));  // sorted as integers
    // Row 1 is "10", the traverse A-B-Q of the type the network accepts.
    d->LV->item(1)->setSelected(true);
    d->btnOk->click();
  });
  frm.tbiKVSVImportClick();
  ASSERT_EQ(frm.Halo.size(), 2u);
  EXPECT_EQ(frm.Halo[1].P2, "Q");  // kept without height differences
  EXPECT_EQ(frm.lvHalo->topLevelItem(1)->text(2), QStringLiteral("---"));
  auto pick2 = kvtest::WhenModal<TListDialog>([](TListDialog* d) {
    d->LV->item(0)->setSelected(true);
    d->btnOk->click();
  });
  frm.tbiKVSVImportClick();
  // Importing starts from an empty network: the unsuitable traverse adds nothing, and the two
  // earlier sections are gone too.
  EXPECT_TRUE(frm.Halo.empty());
  std::filesystem::remove(kvdr);
  Munkater.Nev = keep;
}

TEST(PointAdjustWindows, SectionEditorAddsContinuesAndModifies) {
  NetJob job;
  TfrmTrigHalo2 frm(job.env);
  // The callback is armed before tbiAddClick, which returns only when the editor is closed; the
  // whole editing session takes place in here.
  auto add = kvtest::WhenModal<TfrmTrigHaloEdit2>([&](TfrmTrigHaloEdit2* e) {
    EXPECT_EQ(e->windowTitle(), QStringLiteral("Szakasz hozzáadás"));
    e->cmbP1->setCurrentIndex(e->cmbP1->findText("A"));
    ASSERT_EQ(e->cmbP2->count(), 1);  // only A's partners
    EXPECT_EQ(e->cmbP2->currentText(), QStringLiteral("B"));
    // The difference runs from P1 to P2: 102 - 100 = 2 forth and -2 back. The 1000 between A and B
    // appears as 1.000.
    EXPECT_EQ(e->edtDmOda->text(), QStringLiteral("2.000"));
    EXPECT_EQ(e->edtDmVissza->text(), QStringLiteral("-2.000"));
    EXPECT_EQ(e->edtT->text(), QStringLiteral("1.000"));
    e->btnAdd->click();
    EXPECT_EQ(e->cmbP1->currentText(), QStringLiteral("B"));  // the next section follows on
    EXPECT_EQ(e->cmbP2->count(), 3);                          // A, C, Q
    e->cmbP2->setCurrentIndex(e->cmbP2->findText("Q"));
    EXPECT_EQ(e->edtDmOda->text(), QStringLiteral("---"));  // Q has no coordinates
    // Q is offered as a partner since it was sighted, but adding it is refused and the editor
    // stays open for another choice.
    e->btnAdd->click();
    EXPECT_EQ(job.port.Texts(MsgKind::Error).back(), "Ezt a szakaszt nem lehet hozzáadni a hálózathoz!");
    e->cmbP2->setCurrentIndex(e->cmbP2->findText("C"));
    EXPECT_EQ(e->edtDmVissza->text(), QStringLiteral("---"));  // measured one way only
    EXPECT_EQ(e->edtDmElt->text(), QStringLiteral("---"));
    e->btnAdd->click();
    e->btnClose->click();
  });
  frm.tbiAddClick();
  // Only A-B and B-C; the refused B-Q left nothing behind.
  ASSERT_EQ(frm.Halo.size(), 2u);
  EXPECT_EQ(frm.Halo[1].P2, "C");
  EXPECT_EQ(frm.Halo[1].Dmv, kJkvNoValue);
  frm.lvHalo->setCurrentItem(frm.lvHalo->topLevelItem(0));
  auto modify = kvtest::WhenModal<TfrmTrigHaloEdit2>([&](TfrmTrigHaloEdit2* e) {
    EXPECT_EQ(e->btnAdd->text(), QStringLiteral("Módosít"));
    EXPECT_EQ(e->cmbP1->currentText(), QStringLiteral("A"));
    // P1 is set first because the list of P2 holds only P1's partners.
    e->cmbP1->setCurrentIndex(e->cmbP1->findText("B"));
    e->cmbP2->setCurrentIndex(e->cmbP2->findText("A"));
    e->btnAdd->click();
  });
  frm.tbiPropClick();
  EXPECT_EQ(frm.Halo[0].P1, "B");
  // Turning the section round swaps the directions, so forth is now B to A: 100 - 102 = -2.
  EXPECT_EQ(frm.Halo[0].Dmo, -2.0);
  EXPECT_EQ(frm.lvHalo->topLevelItem(0)->text(0), QStringLiteral("B"));
  // Modify and delete both act on the current row, so it is chosen again before deleting.
  frm.lvHalo->setCurrentItem(frm.lvHalo->topLevelItem(0));
  frm.tbiDelClick();
  ASSERT_EQ(frm.Halo.size(), 1u);
  EXPECT_EQ(frm.Halo[0].P2, "C");
}

class PointAdjustMenu : public kvtest::ScratchSettings {};

TEST_F(PointAdjustMenu, TheThreeItemsOpenTheirWindows) {
  SetMaintainerMode(false);
  TfrmKovandor win;
  MakeWorkspace("W");
  ASSERT_TRUE(win.OpenWorkspaceByName("W"));
  // The checks run inside modal callbacks; these flags prove that each callback was reached, since
  // a window that never opened would otherwise go unnoticed.
  bool free = false, high = false, net = false;
  {
    // Each watcher lives in its own block, so it is gone before the next window opens. The reject
    // ends the modal loop, without which trigger() would not return.
    auto w = kvtest::WhenModal<TfrmSzabadAp2>([&](TfrmSzabadAp2* f) {
      free = f->windowTitle() == QStringLiteral("Egy pont kiegyenlítése");
      f->reject();
    });
    win.Item("mnuSzamEgypontKiegy")->trigger();
  }
  {
    auto w = kvtest::WhenModal<TfrmMagaspont2>([&](TfrmMagaspont2* f) {
      high = true;
      f->reject();
    });
    win.Item("mnuSzamMagaspont")->trigger();  // no candidate: the message, then the window
  }
  {
    auto w = kvtest::WhenModal<TfrmTrigHalo2>([&](TfrmTrigHalo2* f) {
      // While the window is open, frmTrigHalo2() must give this very window; after closing it must
      // be null again, as the last check asks.
      net = frmTrigHalo2() == f;
      f->reject();
    });
    win.Item("mnuTrigHalo")->trigger();
  }
  EXPECT_TRUE(free);
  EXPECT_TRUE(high);
  EXPECT_TRUE(net);
  EXPECT_EQ(frmTrigHalo2(), nullptr);
}

}  // namespace
