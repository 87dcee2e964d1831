// The measurement record window and its editors, driven under the offscreen platform.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "common/angutils.h"
#include "common/cp1250.h"
#include "core/filedialog.h"
#include "core/mjkedit.h"
#include "kvmx/kvmx_main.h"
#include "mainwin_fixture.h"
#include "uitest_util.h"
#include "ui/filedialogs.h"
#include "ui/qtuiport.h"
#include "ui/tfrmkovandor.h"
#include "ui/tfrmmjk.h"
#include "ui/tfrmmjkapedit.h"
#include "ui/tfrmmjkmpedit.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// The count is raised before the slot is used, so stations sit in Ap[1] to Ap[ApCount] and Id
// equals the index. The first call on an empty record fills Ap[1] with Id 1.
void AddStation(TJkv& r, const std::string& psz, const std::string& jel = "") {
  TJkvAp& ap = r.Ap[++r.ApCount];
  ap.Id = r.ApCount;
  ap.Psz = psz;
  ap.Jel = jel;
  // Zk starts as the no-value mark and not as 0, which would read as a real value. The station
  // editor test relies on this when it checks that an untouched Zk survives.
  ap.Zk = kJkvNoValue;
}

// Appends to Mp in the same 1-based way. The slot is first overwritten as a whole with
// NewObservationSlot(), so nothing left over from earlier use survives, and then gets round values
// (10, 90, 50) that the tests can follow through edits. `ap` is the index of a station in Ap, not
// its number. The returned reference points into the record.
TJkvMp& AddObs(TJkv& r, int32_t ap, const std::string& psz, bool apt) {
  TJkvMp& m = r.Mp[++r.MpCount];
  m = NewObservationSlot();
  m.Ap = ap;
  m.Psz = psz;
  m.Apt = apt ? 1 : 0;
  m.L = 10.0;
  m.Z = 90.0;
  m.T = 50.0;
  return m;
}

// Stations 10, 9, 10 (record order), base and detail observations on each.
TJkv Sample() {
  // The tests count on these slots: station 1 ("10") has observations 1 and 2, station 2 ("9") has
  // observation 3, and station 3 ("10" again) has observations 4 to 6. Observations 1, 3 and 4 are
  // base points, the others are detail points. Reordering the calls changes the expected indexes
  // in nearly all tests below.
  TJkv r;
  r.Header[0] = "Teszt";
  AddStation(r, "10", "KŐ");
  AddStation(r, "9", "CS");
  AddStation(r, "10", "KŐ");
  AddObs(r, 1, "9", true);
  AddObs(r, 1, "101", false);
  AddObs(r, 2, "10", true);
  AddObs(r, 3, "9", true);
  AddObs(r, 3, "102", false);
  AddObs(r, 3, "103", false);
  return r;
}

// Reads the targets as the window lists them. ObservationAt turns a visible row into an index of
// WorkRec.Mp, so the result follows the current station and the detail point filter. On station 1
// of Sample() it gives "9", "101".
std::vector<std::string> ListedTargets(const TfrmMjk& w) {
  std::vector<std::string> out;
  for (int r = 0; r < w.ObservationRows(); ++r) out.push_back(w.WorkRec.Mp[w.ObservationAt(r)].Psz);
  return out;
}

class MjkWindow : public kvtest::ScratchSettings {};

}  // namespace

// Runs the same station deletion twice, first dropped with Cancel and then kept with OK. EditJkv
// works on WorkRec and touches the global Jkv only on OK, so the first run must leave Jkv equal to
// the snapshot in `before`.
TEST_F(MjkWindow, CancelLeavesJkvAndOkWritesTheCopyBack) {
  Jkv = Sample();
  const TJkv before = Jkv;
  TfrmMjk w;
  ui.answers = {true};  // the deletion's question
  // The handler must be set up before EditJkv is called, since that call blocks in the window's
  // own event loop until a button closes it. The returned object has to stay alive for that time,
  // so it is kept in a variable.
  auto watch1 = kvtest::WhenModal([&](QWidget*) {
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Mérési jegyzőkönyv: Teszt"));
    w.pmApDel->trigger();
    EXPECT_EQ(w.WorkRec.ApCount, 2);
    EXPECT_TRUE(JkvEqual(Jkv, before));  // only the copy changed
    QTest::mouseClick(w.btnCancel, Qt::LeftButton);
  });
  EXPECT_FALSE(w.EditJkv(0));
  EXPECT_TRUE(JkvEqual(Jkv, before));
  ASSERT_FALSE(ui.shown.empty());
  EXPECT_EQ(ui.shown.back().text, "Valóban törölni akarja az álláspontot: 10 ? ");

  ui.answers = {true};
  auto watch2 = kvtest::WhenModal([&](QWidget*) {
    w.pmApDel->trigger();
    QTest::mouseClick(w.btnOK, Qt::LeftButton);
  });
  EXPECT_TRUE(w.EditJkv(0));
  ASSERT_EQ(Jkv.ApCount, 2);
  EXPECT_EQ(Jkv.Ap[1].Psz, "9");
  EXPECT_EQ(Jkv.Mp[1].Ap, -1);  // the deleted station's observations stay, on no station
  // Removing station 1 moves the later stations down by one, and the station indexes held by
  // observations must follow. Observation 3 belonged to station 2 ("9"), which is now Ap[1], so
  // its Ap goes from 2 to 1.
  EXPECT_EQ(Jkv.Mp[3].Ap, 1);
  EXPECT_EQ(Jkv.MpCount, 6);
}

// Goes through each way of changing the station: toolbar actions, keys and the sorted list.
// EditJkv(2) at the end starts the window on station 2, and each step depends on the station the
// previous one left current.
TEST_F(MjkWindow, WalksTheStations) {
  Jkv = Sample();
  TfrmMjk w;
  auto watch3 = kvtest::WhenModal([&](QWidget*) {
    // The combo keeps record order, the list sorts by number as text.
    ASSERT_EQ(w.cmbApPsz->count(), 3);
    EXPECT_EQ(w.cmbApPsz->itemText(1), "9");
    const QAbstractItemModel* m = w.lvAP->model();
    // As text "10" sorts before "9", because '1' comes before '9'. Both sets on station 10
    // therefore take rows 0 and 1, and station 9 moves to row 2 although it is second in the
    // record.
    EXPECT_EQ(m->index(0, 0).data().toString(), "10");
    EXPECT_EQ(m->index(1, 0).data().toString(), "10");
    EXPECT_EQ(m->index(2, 0).data().toString(), "9");

    EXPECT_EQ(w.CurrentStation(), 2);  // StartStation
    EXPECT_EQ(w.edtApJel->text(), "CS");
    w.tbiFirst->trigger();
    EXPECT_EQ(w.CurrentStation(), 1);
    EXPECT_EQ(ListedTargets(w), (std::vector<std::string>{"9", "101"}));
    // Stepping back from the first station stays there; it does not wrap round to the last one.
    w.tbiPrev->trigger();
    EXPECT_EQ(w.CurrentStation(), 1);
    w.tbiForward->trigger();  // the next set on station 10
    EXPECT_EQ(w.CurrentStation(), 3);
    EXPECT_EQ(ListedTargets(w), (std::vector<std::string>{"9", "102", "103"}));
    // With the box cleared only base points are listed. Station 3 has one, the observation to "9";
    // "102" and "103" were added with Apt 0 and drop out until the box is checked again.
    w.cbShowRpt->setChecked(false);
    EXPECT_EQ(ListedTargets(w), (std::vector<std::string>{"9"}));
    w.cbShowRpt->setChecked(true);
    EXPECT_EQ(w.ObservationRows(), 3);
    // Station 3 is the last set with number 10, so there is nothing further to go to and the
    // current station stays.
    w.tbiForward->trigger();
    EXPECT_EQ(w.CurrentStation(), 3);
    // Goes back to the first set with the same number, from 3 to 1, passing over station 2 because
    // its number is "9".
    w.tbiRewind->trigger();
    EXPECT_EQ(w.CurrentStation(), 1);
    w.tbiLast->trigger();
    EXPECT_EQ(w.CurrentStation(), 3);
    w.tbiNext->trigger();
    EXPECT_EQ(w.CurrentStation(), 3);
    // tbiPrev steps by record order whatever the number is, so it goes from 3 to 2, where the step
    // within station 10 would go to 1.
    w.tbiPrev->trigger();
    EXPECT_EQ(w.CurrentStation(), 2);
    // The keys of the window.
    QTest::keyClick(w.lvMp, Qt::Key_Home);
    EXPECT_EQ(w.CurrentStation(), 1);
    QTest::keyClick(w.lvMp, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(w.CurrentStation(), 3);
    // A click in the sorted list: its third row is station 9, the second of the record.
    w.lvAP->selectionModel()->setCurrentIndex(m->index(2, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(w.CurrentStation(), 2);
    // Selecting a row changes the station, and the window then has to show that station in the
    // list too. The row must still be 2 afterwards, so the update has not moved the selection to
    // the row that equals the record index.
    EXPECT_EQ(w.lvAP->selectionModel()->currentIndex().row(), 2);
    QTest::mouseClick(w.btnCancel, Qt::LeftButton);
  });
  w.EditJkv(2);
}

TEST_F(MjkWindow, EmptyRecordHasNothingToChange) {
  TfrmMjk w;
  auto watch4 = kvtest::WhenModal([&](QWidget*) {
    EXPECT_EQ(w.cmbApPsz->count(), 0);
    EXPECT_EQ(w.ObservationRows(), 0);
    // Of the three commands only this one reports something. Adding an observation and deleting a
    // station return silently, and the missing question shows that the deletion stops before it
    // asks.
    w.pmApModify->trigger();
    w.pmIpNew->trigger();  // no station: nothing
    w.pmApDel->trigger();
    QTest::mouseClick(w.btnCancel, Qt::LeftButton);
  });
  w.EditJkv(0);
  EXPECT_EQ(ui.Texts(MsgKind::Error), (std::vector<std::string>{"Nincs módosítható álláspont"}));
  EXPECT_TRUE(ui.Texts(MsgKind::Question).empty());
}

// Takes the station editor through changing, adding and plain entry for a caller. One shared form
// serves the three uses, so the test also checks that text and check marks from one showing do not
// turn up in the next.
TEST_F(MjkWindow, StationEditorChangesAndAddsStations) {
  Jkv = Sample();
  Options.PontjelLista = {"KŐ", "CS"};
  TfrmMjk w;
  auto watch5 = kvtest::WhenModal([&](QWidget*) {
    // Change station 2.
    auto watch6 = kvtest::WhenModalNamed("frmMjkApEdit", [&](QWidget*) {
      TfrmMjkApEdit& ed = frmMjkApEdit();
      EXPECT_EQ(ed.windowTitle(), QStringLiteral("Álláspont módosítás"));
      EXPECT_EQ(ed.edtPsz->text(), "9");
      ed.edtPsz->setText("");
      QTest::mouseClick(ed.btnOK, Qt::LeftButton);  // refused, stays open
      EXPECT_TRUE(ed.isVisible());
      ed.edtPsz->setText("19");
      ed.edtH->setText("1.563");
      ed.cbRpCalculated->setChecked(true);
      QTest::mouseClick(ed.btnOK, Qt::LeftButton);
    });
    w.pmApModify->trigger();
    EXPECT_EQ(w.CurrentStation(), 2);
    EXPECT_EQ(w.WorkRec.Ap[2].Psz, "19");
    EXPECT_EQ(w.WorkRec.Ap[2].H, 1.563);
    // Zk was not filled in, so it must come back from the editor as the no-value mark. Turning the
    // empty field into 0 would give the station a value nobody entered.
    EXPECT_EQ(w.WorkRec.Ap[2].Zk, kJkvNoValue);
    EXPECT_EQ(w.lblRpStatus->text(), QStringLiteral("Az álláspontról mért részletpontok ki vannak számítva"));
    EXPECT_EQ(w.cmbApPsz->itemText(1), "19");

    // A new one: an empty number is refused and the count stays; then it is added, cleared.
    auto watch7 = kvtest::WhenModalNamed("frmMjkApEdit", [&](QWidget*) {
      TfrmMjkApEdit& ed = frmMjkApEdit();
      EXPECT_EQ(ed.windowTitle(), QStringLiteral("Új álláspont"));
      EXPECT_TRUE(ed.edtPsz->text().isEmpty());
      QTest::mouseClick(ed.btnOK, Qt::LeftButton);
      // The refused OK must leave the count at 3. The new station counts only once it has been
      // accepted, otherwise a cancelled entry would leave an empty station at the end of the
      // record.
      EXPECT_EQ(w.WorkRec.ApCount, 3);
      ed.edtPsz->setText("k5");
      ed.cmbJel->setEditText("CS");
      QTest::mouseClick(ed.btnOK, Qt::LeftButton);
    });
    w.pmApNew->trigger();
    ASSERT_EQ(w.WorkRec.ApCount, 4);
    EXPECT_EQ(w.CurrentStation(), 4);
    const TJkvAp& ap = w.WorkRec.Ap[4];
    EXPECT_EQ(ap.Id, 4);
    // The typed "k5" is stored in capitals.
    EXPECT_EQ(ap.Psz, "K5");
    EXPECT_EQ(ap.Jel, "CS");
    EXPECT_EQ(ap.Zk, kJkvNoValue);
    EXPECT_EQ(w.ObservationRows(), 0);

    // A full record refuses before the editor opens.
    w.WorkRec.ApCount = kJkvMaxAp;
    w.pmApNew->trigger();
    EXPECT_EQ(w.WorkRec.ApCount, kJkvMaxAp);
    w.WorkRec.ApCount = 4;
    QTest::mouseClick(w.btnCancel, Qt::LeftButton);
  });
  w.EditJkv(2);
  EXPECT_EQ(ui.Texts(MsgKind::Error),
            (std::vector<std::string>{"Hibás álláspont pontszám", "Hibás álláspont pontszám",
                                      "A mérési jegyzőkönyv már 2000 álláspontot tartalmaz, új álláspont nem vehető fel."}));

  // Entry mode for a caller.
  TJkvAp entered;
  auto watch8 = kvtest::WhenModalNamed("frmMjkApEdit", [&](QWidget*) {
    TfrmMjkApEdit& ed = frmMjkApEdit();
    // The first showing checked this box on the same shared form, so finding it clear shows that
    // EnterStation resets the form.
    EXPECT_FALSE(ed.cbRpCalculated->isChecked());
    ed.edtPsz->setText("ÁP1");
    ed.edtFn->setText("Kovács");
    QTest::mouseClick(ed.btnOK, Qt::LeftButton);
  });
  ASSERT_TRUE(frmMjkApEdit().EnterStation(entered));
  EXPECT_EQ(entered.Psz, "ÁP1");
  EXPECT_EQ(entered.Fn, "Kovács");
}

// Drives the observation editor on a local record, without the record window, in its three modes:
// one observation, adding, and several at once. The parts run on the same record `r`, so later
// checks build on what the earlier ones stored.
TEST_F(MjkWindow, ObservationEditorFaceMeansAndStore) {
  Options.Maxang = 0;
  TJkv r = Sample();
  // Given a real value so that the check after OK can tell that storing an edited observation sets
  // Tir back to kJkvNoValue.
  r.Mp[1].Tir = 33.0;
  TfrmMjkMpEdit& ed = frmMjkMpEdit();
  bool refreshed = false;
  // The callback holds a reference to a local variable while the editor is a shared object that
  // outlives the test. It is therefore taken off again on the last line.
  ed.onStored = [&] { refreshed = true; };
  auto watch9 = kvtest::WhenModalNamed("frmMjkMpEdit", [&](QWidget*) {
    EXPECT_EQ(ed.windowTitle(), QStringLiteral("Mért pont módosítása"));
    EXPECT_EQ(ed.edtApPsz->text(), "10");
    EXPECT_EQ(ed.edtL->text(), "10-00-00");
    EXPECT_TRUE(ed.edtL1->text().isEmpty());
    // Faces on both sides of 0: the mean is 0, not about 180.
    ed.edtL1->setText("359-59-50");
    // Less its half turn the second face is 0-00-10, and the first is 10 seconds short of a full
    // turn, so the mean is 0-00-00. Averaging 359-59-50 and 0-00-10 as plain numbers would give
    // 180.
    ed.edtL2->setText("180-00-10");
    QTest::mouseClick(ed.btnL, Qt::LeftButton);
    EXPECT_EQ(ed.edtL->text(), "0-00-00");
    ed.edtZ1->setText("87-43-28");
    // Fills the second face from the first as its complement to 360 degrees: 360-00-00 less
    // 87-43-28 is 272-16-32. The mean of such a pair must give back the first face exactly.
    QTest::mouseClick(ed.btnZ12, Qt::LeftButton);
    EXPECT_EQ(ed.edtZ2->text(), "272-16-32");
    QTest::mouseClick(ed.btnZ, Qt::LeftButton);
    EXPECT_EQ(ed.edtZ->text(), "87-43-28");
    ed.edtT1->setText("100.00");
    ed.edtT2->setText("100.06");
    QTest::mouseClick(ed.btnT, Qt::LeftButton);  // warns, and still gives the mean
    EXPECT_EQ(ed.edtTf->text(), "100.030");
    // A horizontal distance on a vertical sight is refused.
    ed.cmbDist->setCurrentIndex(1);
    // A slope distance is the horizontal one divided by the sine of the zenith angle, and the sine
    // of 0 is 0, so there is no result to store. The refusal must come before anything is written,
    // which is why `refreshed` is still false.
    ed.edtZ->setText("0-00-00");
    QTest::mouseClick(ed.btnOK, Qt::LeftButton);
    EXPECT_TRUE(ed.isVisible());
    EXPECT_FALSE(refreshed);
    ed.cmbDist->setCurrentIndex(0);
    ed.edtZ->setText("87-43-28");
    QTest::mouseClick(ed.btnOK, Qt::LeftButton);
  });
  ASSERT_TRUE(ed.EditObservation(r, 1));
  EXPECT_TRUE(refreshed);
  EXPECT_EQ(r.Mp[1].L, 0.0);
  // Angles are typed as degrees, minutes and seconds and stored as decimal degrees, so 359-59-50
  // becomes about 359.99722. The sum is not exact in binary, hence the tolerance.
  EXPECT_NEAR(r.Mp[1].L1, 359.0 + 59.0 / 60 + 50.0 / 3600, 1e-12);
  EXPECT_NEAR(r.Mp[1].T, 100.03, 1e-12);
  EXPECT_EQ(r.Mp[1].Tir, kJkvNoValue);
  EXPECT_EQ(r.Mp[1].Ap, 1);
  const auto warnings = ui.Texts(MsgKind::Warning);
  EXPECT_EQ(warnings, (std::vector<std::string>{"Túl nagy eltérés a két távcsőállás között!"}));
  const auto errors = ui.Texts(MsgKind::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("vízszintes távolság"), std::string::npos);

  // Add mode: two observations, then "Bezár"; each starts cleared.
  r.Mp[r.MpCount + 1].Suly = 7.0;  // a leftover beyond the count
  // n is 6 here. The two observations added below must land in slots 7 and 8, and the 7.0 just put
  // into slot 7 must not survive in the first of them.
  const int32_t n = r.MpCount;
  auto watch10 = kvtest::WhenModalNamed("frmMjkMpEdit", [&](QWidget*) {
    EXPECT_EQ(ed.windowTitle(), QStringLiteral("Mért pont hozzáadása"));
    EXPECT_EQ(ed.edtZ->text(), "90-00-00");
    ed.edtPsz->setText("201");
    ed.edtL->setText("45-00-00");
    // In add mode OK stores the observation and keeps the editor open with a cleared form for the
    // next one. Only btnClose ends the showing.
    QTest::mouseClick(ed.btnOK, Qt::LeftButton);
    EXPECT_TRUE(ed.edtPsz->text().isEmpty());
    ed.edtPsz->setText("202");
    ed.edtL->clear();
    QTest::mouseClick(ed.btnOK, Qt::LeftButton);
    QTest::mouseClick(ed.btnClose, Qt::LeftButton);
  });
  ASSERT_TRUE(ed.NewObservation(r, 2));
  ASSERT_EQ(r.MpCount, n + 2);
  for (int32_t j : {n + 1, n + 2}) {
    EXPECT_EQ(r.Mp[j].Ap, 2);
    EXPECT_EQ(r.Mp[j].Tir, kJkvNoValue);
    EXPECT_EQ(r.Mp[j].Suly, kJkvNoValue);
  }
  EXPECT_EQ(r.Mp[n + 1].L, 45.0);
  EXPECT_EQ(r.Mp[n + 2].L, kJkvNoValue);  // an empty mean direction is no value

  // A full record: refused with a message, nothing opens.
  TJkv full = r;
  // A copy with just its count raised, so `r` keeps its eight observations for the part below. No
  // handler is waiting during this call, as no window may open.
  full.MpCount = kJkvMaxMp;
  EXPECT_FALSE(ed.NewObservation(full, 1));
  EXPECT_EQ(ui.Texts(MsgKind::Error).back(),
            "A mérési jegyzőkönyv már 50000 mérést tartalmaz, új irányzott pont nem vehető fel.");

  // Several at once: the code only.
  auto watch11 = kvtest::WhenModalNamed("frmMjkMpEdit", [&](QWidget*) {
    EXPECT_EQ(ed.windowTitle(), QStringLiteral("Több mért pont módosítása"));
    EXPECT_FALSE(ed.edtL->isEnabled());
    // Observation 4 is a base point and 5 is a detail point, so the box can show neither state and
    // starts half checked. Left like that it changes nothing: after OK the two still have Apt 1
    // and 0.
    EXPECT_EQ(ed.cbApt->checkState(), Qt::PartiallyChecked);
    ed.cmbJel->setEditText("VAS");
    QTest::mouseClick(ed.btnOK, Qt::LeftButton);
  });
  // Observation 3 is not in the list but lies next to the edited ones, so comparing it as a whole
  // shows that the edit stays within the given indexes.
  const TJkvMp third = r.Mp[3];
  ASSERT_TRUE(ed.EditObservations(r, {4, 5}));
  EXPECT_EQ(r.Mp[4].Jel, "VAS");
  EXPECT_EQ(r.Mp[5].Jel, "VAS");
  EXPECT_EQ(r.Mp[5].Apt, 0);
  EXPECT_EQ(r.Mp[4].Apt, 1);
  EXPECT_EQ(r.Mp[3], third);
  ed.onStored = nullptr;
}

// Works through modifying, deleting and the prism constants in one showing of the window. The
// indexes depend on that order: deleting "102" from slot 5 moves "103" from slot 6 to 5, which the
// prism checks then use.
TEST_F(MjkWindow, ObservationCommandsOfTheWindow) {
  Jkv = Sample();
  TfrmMjk w;
  ui.answers = {true};
  auto watch12 = kvtest::WhenModal([&](QWidget*) {
    w.tbiLast->trigger();
    // Several rows to the multi-edit.
    w.lvMp->selectAll();
    EXPECT_EQ(w.SelectedObservations(), (std::vector<int32_t>{4, 5, 6}));
    auto watch13 = kvtest::WhenModalNamed("frmMjkMpEdit", [&](QWidget*) {
      EXPECT_EQ(frmMjkMpEdit().EditMode, 3);
      frmMjkMpEdit().edtJm->setText("1.5");
      QTest::mouseClick(frmMjkMpEdit().btnOK, Qt::LeftButton);
    });
    w.pmIpModify->trigger();
    EXPECT_EQ(w.WorkRec.Mp[6].Jm, 1.5);
    EXPECT_EQ(w.lvMp->model()->index(2, 5).data().toString(), "1.500");
    // Delete the current row.
    w.lvMp->selectionModel()->setCurrentIndex(w.lvMp->model()->index(1, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    w.pmIpDel->trigger();
    EXPECT_EQ(ListedTargets(w), (std::vector<std::string>{"9", "103"}));
    // Prism constants through the dialog: too large a constant asks first.
    ui.answers = {false};
    auto watch14 = kvtest::WhenModalNamed("frmMjkPrism", [&](QWidget* d) {
      auto* prism = static_cast<TfrmMjkPrism*>(d);
      prism->edtPaApt->setText("0.2");
      QTest::mouseClick(prism->btnOK, Qt::LeftButton);
      EXPECT_TRUE(prism->isVisible());
      ui.answers = {true};
      prism->edtPaApt->setText("0.05");
      QTest::mouseClick(prism->btnOK, Qt::LeftButton);
    });
    w.pmPropPrism->trigger();
    // The window is on station 3, yet observation 1 of station 1 changes as well: the constant
    // goes to base points across the record. 50.0 plus 0.05 gives 50.05, and the refused 0.2
    // leaves no trace.
    EXPECT_DOUBLE_EQ(w.WorkRec.Mp[1].T, 50.05);  // base points
    EXPECT_DOUBLE_EQ(w.WorkRec.Mp[4].T, 50.05);
    EXPECT_DOUBLE_EQ(w.WorkRec.Mp[5].T, 50.0);   // a detail point ("103", moved down by the deletion)
    QTest::mouseClick(w.btnCancel, Qt::LeftButton);
  });
  w.EditJkv(0);
  EXPECT_EQ(ui.Texts(MsgKind::Info), (std::vector<std::string>{"Prizma állandók alkalmazva."}));
  const auto q = ui.Texts(MsgKind::Question);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0], "Valóban törölni akarja az irányzott pontot: 102?");
  EXPECT_EQ(q[1], "Túl nagy a megadott alappont prizma állandó! Kívánja folytatni?");
  EXPECT_EQ(q[2], "Valóban alkalmazni akarja a megadott prizma állandókat?");
}

// Calls ExportStations directly, without showing the window. The station chooser and the save
// dialog are replaced by functions, so each call can be given other stations or another filter.
TEST_F(MjkWindow, ExportsChosenStationsByTheChosenFilter) {
  Jkv = Sample();
  Munkater.Nev = "Teszt";
  Options.WorkspaceDir = (projects() / "Teszt/").string();
  fs::create_directories(projects() / "Teszt");
  TfrmMjk w;
  TApIDList chosen;
  std::string caption;
  w.chooseStations = [&](const std::string& c, const TJkv&, TApIDList& ids) {
    caption = c;
    ids = chosen;
    return !ids.empty();
  };
  FileDialogRequest asked;
  FileDialogAnswer answer{true, (projects() / "Teszt" / "ki.txt").string(), 4};
  // Captures by reference, so the request can be checked after the call, and changes made to
  // `answer` between calls take effect in the next one.
  ui.dialogHandlers[kDlgFileSave] = [&](const std::any& r) {
    asked = std::any_cast<const FileDialogRequest&>(r);
    return std::any(answer);
  };
  w.ExportStations();  // nothing chosen: nothing asked, nothing written
  EXPECT_EQ(caption, "Válassza ki az exportálandó álláspontokat");
  EXPECT_TRUE(ui.dialogsAsked.empty());
  EXPECT_TRUE(ui.shown.empty());

  chosen = {3};
  w.ExportStations();
  EXPECT_EQ(asked.filterIndex, 4);
  EXPECT_EQ(asked.fileName, "Teszt");
  EXPECT_NE(asked.filter.find("*.kvjk"), std::string::npos);
  // The user's name was "ki.txt", but filter 4 decides both the format and the extension, so the
  // file becomes ki.kvjk.
  const fs::path file = projects() / "Teszt" / "ki.kvjk";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(ui.Texts(MsgKind::Info).back(), "A kiválasztott álláspontok mérési jegyzőkönyve elmentve: " + file.string());
  TJkv back;
  ASSERT_TRUE(import_kovandor_kvjk(file.string(), back));
  // Reading the file back shows that only station 3 was written and that its three observations
  // went with it, out of three stations and six observations in the record.
  ASSERT_EQ(back.ApCount, 1);
  EXPECT_EQ(back.MpCount, 3);

  answer.filterIndex = 2;
  w.ExportStations();
  EXPECT_TRUE(fs::exists(projects() / "Teszt" / "ki.job"));
  // An index with no format behind it must end in an error message that names the number.
  answer.filterIndex = 7;
  w.ExportStations();
  EXPECT_EQ(ui.Texts(MsgKind::Error).back(), "Ismeretlen mérési jegyzőkönyv formátum! fmtid=7");
}

TEST_F(MjkWindow, HiddenFreeGeoButtonWritesTheWorkingCopy) {
  Jkv = Sample();
  TfrmMjk w;
  const fs::path file = projects() / "proj.fgproj";
  ui.dialogHandlers[kDlgFileSave] = [&](const std::any&) { return std::any(FileDialogAnswer{true, file.string(), 1}); };
  auto watch15 = kvtest::WhenModal([&](QWidget*) {
    EXPECT_FALSE(w.Button1->isVisible());
    EXPECT_FALSE(w.btnApply->isVisible());
    // The button is hidden and cannot get a mouse click, so its handler is called directly. Cancel
    // afterwards does not undo the file, which was written from the working copy at once.
    w.Button1Click();
    QTest::mouseClick(w.btnCancel, Qt::LeftButton);
  });
  w.EditJkv(0);
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  // The file is in code page 1250 while the expected texts are UTF-8, so it is converted before
  // searching; otherwise "KŐ" would not match.
  const std::string text = Cp1250ToUtf8(ss.str());
  // The file counts from 0 and the record from 1. Station 3 therefore has the key 2, and
  // observation 6 ("103") below has the key 5 and refers to station 2.
  EXPECT_NE(text.find("2=10,0.000,KŐ,\"\",1899.12.30.,-1"), std::string::npos) << text;
  EXPECT_NE(text.find("5=2,103,\"\",10.0000,90.0000,50.000,0.000,0,-1"), std::string::npos) << text;
  EXPECT_EQ(ui.shown.back().text, "kész");
}

TEST_F(MjkWindow, LargeRecordStaysResponsive) {
  TJkv r;
  r.Header[0] = "Nagy";
  AddStation(r, "1");
  AddStation(r, "2");
  r.Mp.Reserve(kJkvMaxMp);
  // Fills the record to one below its limit. Of the 49999 observations, the 4999 whose number
  // divides by 10 go to station 1, and the other 45000 go to station 2, which is the count checked
  // below.
  for (int32_t j = 1; j < kJkvMaxMp; ++j) AddObs(r, j % 10 == 0 ? 1 : 2, std::to_string(j), j % 3 == 0);
  Jkv = std::move(r);
  TfrmMjk w;
  qint64 switchMs = -1;
  auto watch16 = kvtest::WhenModal([&](QWidget*) {
    EXPECT_EQ(w.ObservationRows(), 45000);
    QElapsedTimer t;
    t.start();
    w.tbiFirst->trigger();
    w.tbiLast->trigger();
    w.lvMp->selectAll();
    EXPECT_EQ(w.SelectedObservations().size(), 45000u);
    // Work the window has queued is run before the clock is read, so that it counts in the
    // measured time. The times are only printed; the test fails on wrong row counts, not on
    // slowness.
    QApplication::processEvents();
    switchMs = t.elapsed();
    EXPECT_EQ(w.ObservationRows(), 45000);
    QTest::mouseClick(w.btnCancel, Qt::LeftButton);
  });
  QElapsedTimer open;
  open.start();
  w.EditJkv(2);
  std::printf("[ record window ] 50000 observations: open+close %lld ms, two station switches and select-all %lld ms\n",
              static_cast<long long>(open.elapsed()), static_cast<long long>(switchMs));
}

TEST_F(MjkWindow, MainMenuItemsHaveTheirCommands) {
  TfrmKovandor main;
  for (const char* item : {"mnuJkvSzerk", "mnuJkvExportMJK"}) {
    EXPECT_TRUE(main.HasCommand(item)) << item;
    EXPECT_TRUE(main.Item(item)->isEnabled()) << item;
  }
}

// The save dialog shows the filter asked for and tells which one the user left chosen (the
// record export decides the format by it).
TEST(FileSaveDialog, PreselectsAndReturnsTheFilterIndex) {
  QtUiPort port;
  RegisterFileDialogs(port);
  FileDialogRequest req;
  req.filter = "A (*.a)|*.a|B (*.b)|*.b|C (*.c)|*.c";
  req.filterIndex = 2;
  req.fileName = "ki";
  QString shown;
  auto watch17 = kvtest::WhenModal([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    shown = dlg->selectedNameFilter();
    // The request counts filters from 1 and Qt's list from 0. Request index 2 showed "B" above,
    // and choosing at(2), the third filter, must come back as 3.
    dlg->selectNameFilter(dlg->nameFilters().at(2));
    dlg->selectFile(QDir::temp().filePath("ki.c"));
    // accept() is protected in QFileDialog but public in QDialog, so it is called through the base
    // class. Being virtual, it still runs the file dialog's own version.
    static_cast<QDialog*>(dlg)->accept();
  });
  const auto a = std::any_cast<FileDialogAnswer>(port.RunDialog(kDlgFileSave, req));
  EXPECT_EQ(shown, "B (*.b)");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.filterIndex, 3);
}
