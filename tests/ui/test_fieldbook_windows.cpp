// The station chooser and manager, the direction-set merge, the oriented direction manager and
// the field-book print, each driven through its window under the offscreen platform.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include "common/angutils.h"
#include "core/apsel.h"
#include "core/mjk.h"
#include "core/mjkprint.h"
#include "core/naplo.h"
#include "mainwin_fixture.h"
#include "ui/printtextlist.h"
#include "ui/tfrmapsel.h"
#include "ui/tfrmkovandor.h"
#include "ui/tfrmmjk.h"
#include "ui/tfrmmjkapedit.h"
#include "ui/tfrmmjkprintoptions.h"
#include "ui/tfrmmyinputbox.h"
#include "ui/tfrmosszeforgat.h"
#include "ui/tfrmtajir.h"
#include "ui/tfrmtajpol.h"
#include "ui/uitest_util.h"

using namespace kv;

namespace {

// Hold the returned answer in a named local until the box has closed, as the tests here do. The
// lambda copies the text and the pointer, so the string behind shownDefault must outlive the box.
// The preset text is read before setText overwrites it.
[[nodiscard]] kvtest::ModalAnswer AnswerInputBox(const QString& text, QString* shownDefault = nullptr) {
  return kvtest::WhenModal<TfrmMyInputBox>([=](TfrmMyInputBox* box) {
    if (shownDefault) *shownDefault = box->edtInput->text();
    box->edtInput->setText(text);
    box->btnOK->click();
  });
}

// Station slots, like observation slots, count from 1: {0, 1, 0} fills Ap[1] to Ap[3] with the
// numbers 101, 102 and 103, and each argument becomes that station's RpCalc. Only the second
// station gets height 10.0, so a sort by height has one distinct row to look for.
TJkv Stations(std::initializer_list<uint8_t> rpCalc) {
  TJkv rec;
  int32_t i = 0;
  for (uint8_t r : rpCalc) {
    ++i;
    rec.Ap[i].Id = i;
    rec.Ap[i].Psz = std::to_string(100 + i);
    rec.Ap[i].H = i == 2 ? 10.0 : 9.0;
    rec.Ap[i].RpCalc = r;
  }
  rec.ApCount = i;
  return rec;
}

// L2 and Tir are set to the no-value mark, so a test that needs an oriented direction sets Tir
// itself. T is a round 100.0, which makes a prism constant of a few millimetres visible in the
// third decimal.
TJkvMp Obs(int32_t ap, const std::string& psz, uint8_t apt, double l) {
  TJkvMp m;
  m.Ap = ap;
  m.Psz = psz;
  m.Apt = apt;
  m.L = m.L1 = l;
  m.L2 = kJkvNoValue;
  m.Tir = kJkvNoValue;
  m.T = 100.0;
  return m;
}

class FieldBookWindows : public kvtest::ScratchSettings {};

}  // namespace

TEST_F(FieldBookWindows, ChooserModesAndResultOrder) {
  const TJkv rec = Stations({0, 1, 0});
  // The 99 is no station of the record; it must be gone afterwards, which shows that the chooser
  // replaces the list instead of adding to it.
  TApIDList ids{99};
  // Mode 0: everything checked; OK returns the ids in list order.
  auto watch1 = kvtest::WhenModal([](QWidget* w) { static_cast<TfrmApSel*>(w)->btnOK->click(); });
  // Choose comes back only when its dialog has closed, so the code that clicks OK has to be armed
  // before this call.
  EXPECT_TRUE(TfrmApSel::Choose("Válasszon", rec, ids, 0));
  EXPECT_EQ(ids, (TApIDList{1, 2, 3}));

  // Mode 1 checks the stations not yet computed; sorted by number descending, the result
  // follows the list.
  auto watch2 = kvtest::WhenModal([](QWidget* w) {
    auto* dlg = static_cast<TfrmApSel*>(w);
    EXPECT_EQ(dlg->windowTitle(), "Poláris");
    EXPECT_TRUE(dlg->IsRowChecked(0));
    EXPECT_FALSE(dlg->IsRowChecked(1));
    dlg->lvApColumnClick(0);  // the sort column: ascending
    dlg->lvApColumnClick(0);  // descending
    EXPECT_EQ(dlg->RowId(0), 3);
    // Activation does not refill the list: the user's marks stay.
    dlg->SetRowChecked(0, false);
    QEvent activate(QEvent::WindowActivate);
    // sendEvent delivers at once, so the check on the next line already sees whatever the
    // activation did.
    QApplication::sendEvent(dlg, &activate);
    EXPECT_FALSE(dlg->IsRowChecked(0));
    // The mark taken off above is put back, since station 3 must be in the expected result.
    dlg->SetRowChecked(0, true);
    dlg->SelectRows({1});
    dlg->findChild<QAction*>("tbiSelect")->trigger();  // "Kijelöl" checks station 2
    dlg->btnOK->click();
  });
  EXPECT_TRUE(TfrmApSel::Choose("Poláris", rec, ids, 1));
  // Stations 3 and 1 were marked by the mode because their RpCalc is 0, station 2 by the command;
  // the order is that of the descending list.
  EXPECT_EQ(ids, (TApIDList{3, 2, 1}));

  // Mode 1 with every station computed: nothing checked, OK gives false.
  auto watch3 = kvtest::WhenModal([](QWidget* w) { static_cast<TfrmApSel*>(w)->btnOK->click(); });
  EXPECT_FALSE(TfrmApSel::Choose("x", Stations({1, 1}), ids, 1));
  EXPECT_TRUE(ids.empty());

  // Another mode: none checked; "Változtat" inverts every row, selected or not; "Mellőz"
  // unchecks the selected; "Mégsem" gives nothing even with marks.
  auto watch4 = kvtest::WhenModal([](QWidget* w) {
    auto* dlg = static_cast<TfrmApSel*>(w);
    for (int r = 0; r < 3; ++r) EXPECT_FALSE(dlg->IsRowChecked(r));
    dlg->SelectRows({0});
    dlg->findChild<QAction*>("tbiInvert")->trigger();
    for (int r = 0; r < 3; ++r) EXPECT_TRUE(dlg->IsRowChecked(r));
    // Row 0 is still the only selected one, so rows 1 and 2 keep their marks up to the cancel
    // below.
    dlg->findChild<QAction*>("tbiUnselect")->trigger();
    EXPECT_FALSE(dlg->IsRowChecked(0));
    // Heights sort as text: 10.000 before 9.000.
    dlg->lvApColumnClick(2);
    EXPECT_EQ(dlg->RowId(0), 2);
    dlg->btnCancel->click();
  });
  EXPECT_FALSE(TfrmApSel::Choose("x", rec, ids, 5));
  EXPECT_TRUE(ids.empty());
}

TEST_F(FieldBookWindows, ManagerBatchCommandsAndCancel) {
  // Stations 1 and 3 each get one observation and differ in RpCalc. Station 2 has none and is the
  // one deleted later, so the renumbering of station 3 can be followed in its observation.
  TJkv rec = Stations({0, 0, 1});
  rec.Mp[1] = Obs(1, "A", 1, 0.0);
  rec.Mp[2] = Obs(3, "B", 1, 0.0);
  rec.MpCount = 2;
  const TJkv original = rec;
  bool editorCalled = false;

  QString shownDefault;
  auto watch5 = kvtest::WhenModal([&](QWidget* w) {
    auto* dlg = static_cast<TfrmApSel*>(w);
    EXPECT_EQ(dlg->windowTitle(), "Álláspont kezelő");
    // An invalid check state means that the manager's rows have no check boxes; its commands work
    // on the selection instead.
    EXPECT_EQ(dlg->lvAp->model()->data(dlg->lvAp->model()->index(0, 0), Qt::CheckStateRole), QVariant());
    // This selection has to last through the four commands that follow, all of which act on
    // stations 1 and 3.
    dlg->SelectRows({0, 2});
    auto watch6 = AnswerInputBox("p7", &shownDefault);
    dlg->EditField(TApField::Psz);
    auto watch7 = AnswerInputBox("1.5");
    dlg->EditField(TApField::H);
    auto watch8 = AnswerInputBox("3");
    dlg->PrismConstant();
    // With 2 each selected station's mark is inverted: station 1 goes from 0 to 1 and station 3
    // from 1 to 0, as the checks after the dialog show.
    dlg->SetRpCalc(2);
    // "Új" asks through the record window's station editor.
    auto watch9 = kvtest::WhenModal<TfrmMjkApEdit>([&](TfrmMjkApEdit* ed) {
      editorCalled = true;
      ed->edtPsz->setText("új");
      ed->edtH->setText("1.25");
      ed->btnOK->click();
    });
    dlg->findChild<QAction*>("tbiNew")->trigger();
    EXPECT_EQ(dlg->RowCount(), 4);
    // The reply to the delete question is queued before the command runs, because the command asks
    // while it is running.
    ui.answers.push_back(true);
    dlg->SelectRows({1});
    dlg->DeleteSelected();
    dlg->btnOK->click();
  });
  EXPECT_TRUE(TfrmApSel::ManageStations(rec));
  EXPECT_EQ(shownDefault, "101");
  EXPECT_TRUE(editorCalled);
  // Three stations, plus the new one, minus the deleted one. The later stations move down a slot:
  // old 3 becomes 2 and the new station goes from 4 to 3, with Id following the slot.
  ASSERT_EQ(rec.ApCount, 3);
  // Typed as "p7" and stored in capitals; the new station's "új" becomes "ÚJ" in the same way.
  EXPECT_EQ(rec.Ap[1].Psz, "P7");
  EXPECT_EQ(rec.Ap[2].Psz, "P7");
  EXPECT_DOUBLE_EQ(rec.Ap[2].H, 1.5);
  EXPECT_EQ(rec.Ap[1].RpCalc, 1);
  EXPECT_EQ(rec.Ap[2].RpCalc, 0);
  EXPECT_EQ(rec.Ap[3].Psz, "ÚJ");
  EXPECT_EQ(rec.Ap[3].Id, 3);
  // The editor's answer left this field alone, so it holds the no-value mark and not zero.
  EXPECT_EQ(rec.Ap[3].Zk, kJkvNoValue);
  EXPECT_DOUBLE_EQ(rec.Ap[3].H, 1.25);
  // The constant is entered in millimetres and T is in metres: 100.0 + 3 / 1000 = 100.003.
  EXPECT_DOUBLE_EQ(rec.Mp[1].T, 100.003);
  // The observation of old station 3 must follow its station to the new number, or it would point
  // at the wrong one.
  EXPECT_EQ(rec.Mp[2].Ap, 2);
  EXPECT_DOUBLE_EQ(rec.Mp[2].T, 100.003);
  EXPECT_EQ(ui.Texts(MsgKind::Info).back(), "3.0 mm prizmaállandó alkalmazva a kijelölt álláspontokon.");

  // "Mégsem" after commands leaves the record as it was.
  TJkv again = original;
  auto watch10 = kvtest::WhenModal([&](QWidget* w) {
    auto* dlg = static_cast<TfrmApSel*>(w);
    dlg->SelectRows({0});
    auto watch11 = AnswerInputBox("2005.13.40.");
    dlg->EditField(TApField::Datum);  // refused with a message
    ui.answers.push_back(true);
    dlg->DeleteSelected();
    // Only the dialog's working copy has lost a station here; the caller's record is replaced on
    // OK alone.
    EXPECT_EQ(dlg->Work().ApCount, 2);
    dlg->btnCancel->click();
  });
  EXPECT_FALSE(TfrmApSel::ManageStations(again));
  EXPECT_TRUE(JkvEqual(again, original));
  EXPECT_NE(ui.Texts(MsgKind::Error).back().find("Hibás dátum"), std::string::npos);

  // A full record refuses "Új" before the editor opens.
  TfrmApSel::SetNewStationEditor([&](TJkvAp&, QWidget*) { return editorCalled = true; });
  TJkv full;
  for (int32_t i = 1; i <= kJkvMaxAp; ++i) full.Ap[i].Id = i;
  full.ApCount = kJkvMaxAp;
  // The first part of the test left this true.
  editorCalled = false;
  auto watch12 = kvtest::WhenModal([&](QWidget* w) {
    auto* dlg = static_cast<TfrmApSel*>(w);
    EXPECT_EQ(dlg->RowCount(), kJkvMaxAp);
    dlg->NewStation();
    dlg->btnOK->click();
  });
  EXPECT_TRUE(TfrmApSel::ManageStations(full));
  EXPECT_FALSE(editorCalled);
  EXPECT_EQ(full.ApCount, kJkvMaxAp);
  EXPECT_NE(ui.Texts(MsgKind::Error).back().find("2000"), std::string::npos);
  // The installed editor refers to a local of this test, so it must be removed before the test
  // ends.
  TfrmApSel::SetNewStationEditor(nullptr);
}

namespace {

// Station 1 and station 2 on the same point; set 2 is set 1 turned by -rot, with reading errors
// of +2", -1" and 0".
TJkv MergePair(double rot) {
  TJkv rec;
  rec.ApCount = 2;
  for (int32_t i = 1; i <= 2; ++i) {
    rec.Ap[i].Id = i;
    rec.Ap[i].Psz = "500";
  }
  const double dirs[] = {10.0, 100.25, 250.5};
  const char* names[] = {"A", "B", "C"};
  int32_t j = 0;
  for (int k = 0; k < 3; ++k) rec.Mp[++j] = Obs(1, names[k], 1, dirs[k]);
  const double errSec[] = {2.0, -1.0, 0.0};
  // The errors are in seconds of arc, hence the division by 3600; wrapping keeps a turned
  // direction within the circle.
  for (int k = 0; k < 3; ++k) rec.Mp[++j] = Obs(2, names[k], 1, WrapDeg360(dirs[k] - rot + errSec[k] / 3600.0));
  rec.Mp[++j] = Obs(2, "1001", 0, WrapDeg360(359.99 - rot));
  rec.MpCount = j;
  return rec;
}

}  // namespace

// The manager's two hidden items, without shortcuts: each opens its window at the first selected
// station, and nothing without a selection.
TEST_F(FieldBookWindows, ManagerHiddenItemsOpenTheirWindowAtTheSelection) {
  // Jkv is shared with code outside this test, so its content is saved here and put back at the
  // end.
  const auto keep = std::make_unique<TJkv>(Jkv);
  Jkv = Stations({0, 0, 0});
  int32_t orientedAt = -1, editedAt = -1;
  int opened = 0;
  auto watch = kvtest::WhenModal<TfrmApSel>([&](TfrmApSel* dlg) {
    for (QAction* a : {dlg->actMjkEdit, dlg->actTajPol}) {
      EXPECT_FALSE(a->isVisible()) << a->text().toStdString();
      EXPECT_TRUE(a->shortcut().isEmpty());
      EXPECT_TRUE(dlg->pmApMan->actions().contains(a));
    }
    EXPECT_EQ(dlg->actMjkEdit->text(), QStringLiteral("Mérési jegyzőkönyv szerkesztés..."));
    EXPECT_EQ(dlg->actTajPol->text(), QStringLiteral("Tájékozás és poláris pontok számítása..."));
    // No answer is armed yet for either window, and the counter must still be 0 after both
    // triggers.
    dlg->SelectRows({});
    dlg->actTajPol->trigger();
    dlg->actMjkEdit->trigger();
    EXPECT_EQ(opened, 0);
    // Rows 1 and 2 are stations 2 and 3; both windows are expected to open at 2, the first of
    // them.
    dlg->SelectRows({1, 2});
    auto tajpol = kvtest::WhenModal<TfrmTajPol>([&](TfrmTajPol* t) {
      ++opened;
      orientedAt = t->CurrentStation();
      t->reject();
    });
    dlg->actTajPol->trigger();
    auto mjk = kvtest::WhenModal<TfrmMjk>([&](TfrmMjk* m) {
      ++opened;
      editedAt = m->CurrentStation();
      m->reject();
    });
    dlg->actMjkEdit->trigger();
    dlg->btnCancel->click();
  });
  EXPECT_FALSE(TfrmApSel::ManageStations(Jkv));
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(orientedAt, 2);
  EXPECT_EQ(editedAt, 2);
  Jkv = *keep;
}

TEST_F(FieldBookWindows, MergeWindowPairsMergesAndLogsOnlyOnOk) {
  // No rotation: the differences -2", +1" and 0" lie on both sides of 0/360.
  const double rot = 0.0;
  // The first pass leaves with Close and must change nothing; the second leaves with OK and must
  // keep the merge and its log.
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    // The log outlives a pass, so it is emptied before each one to make the checks on page 0 count
    // from nothing.
    Naplo().ClearNaplo();
    TJkv rec = MergePair(rot);
    const TJkv original = rec;
    auto watch13 = kvtest::WhenModal([&](QWidget* w) {
      auto* dlg = static_cast<TfrmOsszeforgat*>(w);
      EXPECT_EQ(dlg->cmbAp1->count(), 2);
      EXPECT_EQ(dlg->cmbAp2->currentIndex(), 1);
      ASSERT_EQ(dlg->lstMp1->topLevelItemCount(), 3);
      // Station 2 has four observations, but the point with Apt 0 is not offered for pairing.
      ASSERT_EQ(dlg->lstMp2->topLevelItemCount(), 3);
      dlg->tbiTurnClick();
      EXPECT_EQ(ui.Texts(MsgKind::Error).back(), "Nincs számítva az eltérés a két iránysorozat között");
      // A wrong pairing spreads too far and is refused with the limit named.
      dlg->PairRows(0, 0);
      // B at 100.25 against C at 250.5 differs by about 150 degrees, while the pair A and A
      // differs by 2".
      dlg->PairRows(1, 2);
      dlg->tbiTurnClick();
      EXPECT_EQ(ui.Texts(MsgKind::Error).back(), "A maximális irányeltérés nagyobb mint 60\"");
      // Pairing a row again replaces its earlier partner, so the wrong pair needs no separate
      // undoing.
      for (int r = 0; r < 3; ++r) dlg->PairRows(r, r);
      // The column shows set 1 minus set 2: for A that is 0 - 2" = -2", written as 359-59-58; for
      // B it is +1".
      EXPECT_EQ(dlg->lstMp1->topLevelItem(0)->text(3), "359-59-58");
      EXPECT_EQ(dlg->lstMp1->topLevelItem(1)->text(3), "0-00-01");
      // The spread runs from -2" to +1", 3" in all. Taken from the plain angles 359-59-58 and
      // 0-00-01 it would come out as nearly a full circle.
      EXPECT_EQ(dlg->tbeMax->text(), "0-00-03");
      EXPECT_EQ(dlg->tbeAvg->text(), "0-00-00");  // -0.33" shown with whole seconds
      dlg->tbiTurnClick();
      EXPECT_EQ(dlg->Merges(), 1);
      EXPECT_EQ(dlg->cmbAp1->count(), 0);  // one station left
      // The merge is already done in the window, yet the log stays empty until OK.
      EXPECT_TRUE(Naplo().Lines(0).empty());
      (keep ? dlg->tbiOK : dlg->tbiClose)->trigger();
    });
    EXPECT_EQ(TfrmOsszeforgat::MergeDirectionSets(rec), keep);
    if (!keep) {
      EXPECT_TRUE(JkvEqual(rec, original));
      EXPECT_TRUE(Naplo().Lines(0).empty());
      continue;
    }
    ASSERT_EQ(rec.ApCount, 1);
    // The observation keeps its slot; only its station number changes from 2 to 1.
    EXPECT_EQ(rec.Mp[7].Ap, 1);
    EXPECT_NEAR(rec.Mp[7].L, 359.99, 0.5 / 3600.0);  // turned by the mean, -0.33"
    EXPECT_LT(rec.Mp[7].L, 360.0);
    const auto& page = Naplo().Lines(0);
    // The lines below index into the page, so a short one has to stop the test here.
    ASSERT_GE(page.size(), 14u);
    EXPECT_EQ(page[2], "Iránysorozatok összeforgatása");
    EXPECT_EQ(page.back(), "Középérték:                      " + std::string(9, ' ') + "0-00-00");
  }
}

TEST_F(FieldBookWindows, MergeWindowWithOneStation) {
  TJkv rec = Stations({0});
  auto watch14 = kvtest::WhenModal([&](QWidget* w) {
    auto* dlg = static_cast<TfrmOsszeforgat*>(w);
    // A single station has no partner on the same point, so neither list has anything to offer.
    EXPECT_EQ(dlg->cmbAp1->count(), 0);
    dlg->tbiTurnClick();
    dlg->tbiOK->trigger();
  });
  // OK without a single merge counts as no change.
  EXPECT_FALSE(TfrmOsszeforgat::MergeDirectionSets(rec));
  EXPECT_EQ(ui.Texts(MsgKind::Error).back(), "Azonos álláspontok. Válasszon másikat!");
}

TEST_F(FieldBookWindows, OrientedDirectionManager) {
  TJkv rec = Stations({0, 0});
  rec.Mp[1] = Obs(1, "A", 1, 0.0);
  rec.Mp[1].Tir = 100.0;
  rec.Mp[2] = Obs(1, "1001", 0, 0.0);
  rec.Mp[3] = Obs(2, "B", 1, 0.0);
  rec.Mp[3].Tir = 20.0;
  rec.Mp[4] = Obs(kJkvNoStation, "C", 1, 0.0);
  rec.MpCount = 4;
  auto watch15 = kvtest::WhenModal([&](QWidget* w) {
    auto* dlg = static_cast<TfrmTajIr*>(w);
    // Observations 1 and 3 are listed. Number 2 has Apt 0, number 4 belongs to no station, and
    // neither has a Tir value.
    ASSERT_EQ(dlg->RowCount(), 2);
    EXPECT_EQ(dlg->CellText(0, 2), "100-00-00");
    dlg->lvTajColumnClick(2);  // texts: 100-00-00 before 20-00-00
    EXPECT_EQ(dlg->RowObservation(0), 1);
    dlg->lvTajColumnClick(2);
    EXPECT_EQ(dlg->RowObservation(0), 3);
    dlg->SelectRows({0});
    QString shown;
    // "45-30" means 45 degrees 30 minutes; the seconds left out count as zero, which gives
    // 45-30-00 in the list and 45.5 in the record.
    auto watch16 = AnswerInputBox("45-30", &shown);
    dlg->lvTajDblClick();
    EXPECT_EQ(shown, "20-00-00");
    EXPECT_EQ(dlg->CellText(0, 2), "45-30-00");
    // The list is still sorted descending, so row 1 is observation 1.
    dlg->SelectRows({1});
    ui.answers.push_back(true);
    dlg->tbiDelTajClick();
    // Deleting clears the value but leaves the row in the list.
    EXPECT_EQ(dlg->CellText(1, 2), "");
    dlg->btnOK->click();
  });
  EXPECT_TRUE(TfrmTajIr::ManageOrientedDirections(rec));
  EXPECT_DOUBLE_EQ(rec.Mp[3].Tir, 45.5);
  EXPECT_EQ(rec.Mp[1].Tir, kJkvNoValue);

  TJkv none = Stations({0});
  auto watch17 = kvtest::WhenModal([](QWidget* w) {
    auto* dlg = static_cast<TfrmTajIr*>(w);
    EXPECT_EQ(dlg->RowCount(), 0);
    dlg->btnClose->click();
  });
  EXPECT_FALSE(TfrmTajIr::ManageOrientedDirections(none));
}

TEST_F(FieldBookWindows, PrintCommandFromTheMainWindow) {
  // Only station 2, number 102, gets an observation, so the printout can be told apart from one of
  // station 1.
  Jkv = Stations({0, 0});
  Jkv.Mp[1] = Obs(2, "1001", 0, 12.0);
  Jkv.Mp[1].Jel = "K";
  Jkv.MpCount = 1;
  std::vector<TextListPrint> printed;
  // Printing is diverted into a local vector. The callback refers to that vector, so it has to be
  // taken out again before the test ends.
  SetTextListPrinter([&](const TextListPrint& p) { printed.push_back(p); });
  TfrmKovandor win;
  for (const char* item : {"mnuJkvApManager", "mnuJkvOsszeforgat", "mnuJkvTajir", "mnuJkvNyomtat"})
    EXPECT_TRUE(win.Item(item)->isEnabled()) << item;

  auto watch18 = kvtest::WhenModal([&](QWidget* w) {
    auto* dlg = static_cast<TfrmApSel*>(w);
    EXPECT_EQ(dlg->windowTitle(), "Mérési jegyzőkönyv nyomtatás - Válassza ki a nyomtatandó álláspontokat");
    // Both stations start out marked; with 101 unmarked, the print is left with 102.
    dlg->SetRowChecked(0, false);
    dlg->btnOK->click();
  });
  // Opens once the chooser has closed.
  auto watch19 = kvtest::WhenModal<TfrmMjkPrintOptions>([](TfrmMjkPrintOptions* opt) {
    opt->rbExtract->setChecked(true);
    opt->edtFn->setText("Kiss Ádám");
    opt->edtMsz->setText("12/2005");
    opt->btnOK->click();
  });
  // The chooser, the options and the print all run inside this call, so the result can be checked
  // right after it.
  win.Item("mnuJkvNyomtat")->trigger();
  SetTextListPrinter(nullptr);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].info, "Felmérő: Kiss Ádám");
  EXPECT_EQ(printed[0].title, "Mérési jegyzőkönyv");
  EXPECT_EQ(printed[0].subtitle, "(kivonat)");
  EXPECT_EQ(printed[0].jobNumber, "12/2005");
  EXPECT_EQ(printed[0].listHeader, kJkvPrintListHeader);
  ASSERT_FALSE(printed[0].lines.empty());
  // rfind with position 0 gives 0 only when the line begins with this text; the rest of the line
  // is left open.
  EXPECT_EQ(printed[0].lines[0].rfind("Álláspont: 102", 0), 0u);
  // A run of points is printed as first, last and count; with a single point, first and last are
  // the same.
  EXPECT_EQ(printed[0].lines.back(), "Részletpontok: 1001 K - 1001 K (1)");

  // Cancelling the chooser prints nothing.
  SetTextListPrinter([&](const TextListPrint& p) { printed.push_back(p); });
  auto watch20 = kvtest::WhenModal([](QWidget* w) { static_cast<TfrmApSel*>(w)->btnCancel->click(); });
  win.Item("mnuJkvNyomtat")->trigger();
  SetTextListPrinter(nullptr);
  // The one entry is from the first print; the cancelled command has added none.
  EXPECT_EQ(printed.size(), 1u);
}
