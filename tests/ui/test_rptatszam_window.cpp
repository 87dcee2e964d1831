// The detail-point renumbering window under the offscreen platform, opened from the main window's
// menu and driven through its commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <any>

#include "common/uiport.h"
#include "core/filedialog.h"
#include "core/kvkj.h"
#include "core/mjk.h"
#include "core/myinfolist.h"
#include "core/rptatszam.h"
#include "mainwin_fixture.h"
#include "ui/tfrmapsel.h"
#include "ui/tfrmkovandor.h"
#include "ui/tfrmrptatszam.h"
#include "uitest_util.h"

using namespace kv;

namespace {

// Works on the global Jkv and KoordList, and records each info list request in lists instead of
// showing it, so that the tests can check captions and lines.
class RptAtszamWindow : public kvtest::ScratchSettings {
 protected:
  void SetUp() override {
    ScratchSettings::SetUp();
    ui.dialogHandlers[kDlgInfoList] = [this](const std::any& r) {
      lists.push_back(std::any_cast<InfoListRequest>(r));
      // The result is empty: an info list only shows its lines and gives nothing back.
      return std::any{};
    };
  }
  int Station(const std::string& psz) {
    // The count is raised before it is used as the index, so stations and observations are
    // numbered from 1.
    const int i = ++Jkv.ApCount;
    Jkv.Ap[i].Id = i;
    Jkv.Ap[i].Psz = psz;
    return i;
  }
  // An apt of 1 marks a base-point observation, which the renumbering passes over; with the
  // default 0 it is a detail point.
  void Obs(int st, const std::string& psz, const std::string& jel, uint8_t apt = 0) {
    TJkvMp& m = Jkv.Mp[++Jkv.MpCount];
    m.Ap = st;
    m.Psz = psz;
    m.Jel = jel;
    m.Apt = apt;
  }
  // Station 5001 with the base-point observation 5002 and the details 3, 1, 2.
  int Fill() {
    // On an empty record the observations land at fixed places: Mp[1] is 5002, Mp[2] is 3, Mp[3]
    // is 1 and Mp[4] is 2. The tests rely on these indexes.
    const int st = Station("5001");
    Obs(st, "5002", "", 1);
    Obs(st, "3", "ko");
    Obs(st, "1", "ko");
    Obs(st, "2", "ko");
    return st;
  }
  // Column 0 holds the old number, column 2 the new number and column 3 the new code.
  static QString Cell(const TfrmRptAtszam& w, int row, int col) {
    return w.model->index(row, col).data().toString();
  }
  std::vector<InfoListRequest> lists;
};

TEST_F(RptAtszamWindow, MenuRefusesARecordWithoutDetailsAndOpensOnTheChosenStations) {
  TfrmKovandor main;
  QAction* item = main.Item("mnuJkvChangeRptSz");
  ASSERT_TRUE(item->isEnabled());
  // The item is enabled even with nothing measured; the refusal comes as a message when it is
  // triggered.
  item->trigger();
  EXPECT_EQ(ui.Texts(MsgKind::Error), (std::vector<std::string>{"Nincs mérve részletpont"}));

  Fill();
  int rows = -1;
  QString caption, status;
  // One trigger opens two modal windows in turn, the station chooser and then the renumbering
  // window, and returns only after the second closes. Both handlers must therefore be waiting
  // before the trigger.
  auto chooser = kvtest::WhenModal<TfrmApSel>([&](TfrmApSel* d) {
    caption = d->windowTitle();
    d->btnOKClick();
  });
  auto window = kvtest::WhenModal<TfrmRptAtszam>([&](TfrmRptAtszam* w) {
    rows = w->model->rowCount();
    status = w->SbText->text();
    w->tbiExit->trigger();
  });
  item->trigger();
  EXPECT_EQ(caption, QString::fromUtf8("Részletpont átszámozás - Válassza ki az átszámozandó álláspontokat"));
  // Of the four observations the base point 5002 is left out.
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(status, QString::fromUtf8("Részletpont: 3"));
}

TEST_F(RptAtszamWindow, StartSortAcceptAndResults) {
  const int st = Fill();
  TfrmRptAtszam w(Jkv, KoordList, 0);
  w.Prepare({st});
  w.show();
  EXPECT_EQ(w.edtPsz->text(), "{P}");
  EXPECT_EQ(w.edtCLen->value(), 4);

  // Accept and results both depend on a finished run, so each refuses with the same message.
  w.tbiAccept->trigger();
  w.tbiResults->trigger();
  EXPECT_EQ(ui.Texts(MsgKind::Error),
            (std::vector<std::string>{"Még nem történt átszámozás", "Még nem történt átszámozás"}));

  // Descending by the first column, then the counter in the new order.
  w.lvAtszamColumnClick(0);
  // The first click on a column sorts it ascending and a second click on the same column turns it
  // round: 3, 1, 2 becomes 1, 2, 3 and then 3, 2, 1.
  EXPECT_TRUE(w.SortAscending());
  w.lvAtszamColumnClick(0);
  EXPECT_FALSE(w.SortAscending());
  EXPECT_EQ(Cell(w, 0, 0), "3");
  // The counter follows the order of the rows and is padded to two digits. Row 0, the old 3, gets
  // r01, stored in upper case as R01; its code ko first becomes kő and then takes the counter,
  // giving kő01. Row 2, the old 1, gets R03.
  w.edtPsz->setText("r{C}");
  w.edtJel->setText("{J}{C}");
  w.edtOld->setText("ko");
  w.edtNew->setText("kő");
  w.edtCLen->setValue(2);
  EXPECT_EQ(w.tbiStart->shortcut(), QKeySequence(Qt::Key_F2));
  w.tbiStart->trigger();
  ASSERT_TRUE(w.Computed());
  EXPECT_EQ(Cell(w, 0, 2), "R01");
  EXPECT_EQ(Cell(w, 0, 3), QString::fromUtf8("kő01"));
  EXPECT_EQ(Cell(w, 2, 0), "1");
  EXPECT_EQ(Cell(w, 2, 2), "R03");
  EXPECT_EQ(Jkv.Mp[3].Psz, "1");  // nothing written yet

  w.tbiAccept->trigger();
  // Each row writes to its own observation whatever the sorting: row 0 goes to Mp[2] and row 2 to
  // Mp[3].
  EXPECT_EQ(Jkv.Mp[2].Psz, "R01");
  EXPECT_EQ(Jkv.Mp[3].Psz, "R03");
  EXPECT_EQ(Jkv.Mp[3].Jel, "kő03");
  EXPECT_EQ(Jkv.Mp[1].Psz, "5002");
  EXPECT_TRUE(w.Computed());  // can be applied again

  w.tbiResults->trigger();
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].caption, "Mérési jegyzőkönyv");
  EXPECT_EQ(lists[0].header, "Részletpont átszámozás");
  // Two leading lines and one for each of the three rows, so index 2 is the first row.
  ASSERT_EQ(lists[0].lines.size(), 5u);
  // The old number is padded to 16 characters, and the arrow with the new number starts at offset
  // 32.
  EXPECT_EQ(lists[0].lines[2].substr(0, 16), "3               ");
  EXPECT_EQ(lists[0].lines[2].substr(32, 9), " --> R01 ");

  // Sorting by the new numbers ascending (another column) reverses the list.
  w.lvAtszamColumnClick(2);
  // Another column starts ascending again, although the last sort was descending.
  EXPECT_EQ(Cell(w, 0, 2), "R01");
  EXPECT_EQ(Cell(w, 0, 0), "3");
  w.lvAtszamColumnClick(2);
  // The second click makes it descending, so R03, the old 1, comes first.
  EXPECT_EQ(Cell(w, 0, 0), "1");
}

TEST_F(RptAtszamWindow, CollisionPreventsAcceptAndRefusalsLeaveEverythingAsItWas) {
  const int st = Fill();
  // With the pattern K{P} the detail point 2 becomes K2 and meets this point; K3 and K1 would be
  // free.
  KoordList.Append(Point("K2", 0, 0));  // a base point
  TfrmRptAtszam w(Jkv, KoordList, 0);
  w.Prepare({st});
  w.show();
  // A full copy, compared at the end to prove that none of the refused runs touched the record.
  const TJkv before = Jkv;

  w.edtPsz->setText("K{P}");
  w.tbiStartClick();
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].caption, "Részletpont átszámozás");
  EXPECT_EQ(lists[0].header, "Átszámozási hibák");
  EXPECT_EQ(lists[0].info, "  ");
  EXPECT_EQ(lists[0].lines,
            (std::vector<std::string>{std::string(12, ' '), DashLine(),
                                      "Ilyen pontszámmal már van tárolva egy alappont: K2"}));
  // One collision among three rows is enough to drop the whole run, so accept behaves as if
  // nothing had been started.
  EXPECT_FALSE(w.Computed());
  w.tbiAcceptClick();
  EXPECT_EQ(ui.Texts(MsgKind::Error).back(), "Még nem történt átszámozás");

  w.edtPsz->setText("ABC");  // no macro: No
  w.tbiStartClick();
  EXPECT_EQ(ui.Texts(MsgKind::Question),
            (std::vector<std::string>{"A pontszám mező nem tartalmaz makrót. Kívánja folytatni?"}));
  EXPECT_FALSE(w.Computed());
  // Two characters are refused outright, while the three of ABC got as far as the question.
  w.edtPsz->setText("AB");
  w.tbiStartClick();
  EXPECT_EQ(ui.Texts(MsgKind::Error).back(), "Túl rövid a pontszám mező!");
  EXPECT_TRUE(JkvEqual(Jkv, before));

  // An empty choice of stations is accepted by Prepare and refused only at the start of the run.
  TfrmRptAtszam none(Jkv, KoordList, 0);
  none.Prepare({});
  none.tbiStartClick();
  EXPECT_EQ(ui.Texts(MsgKind::Error).back(), "Nincs mit átszámozni");
}

TEST_F(RptAtszamWindow, MacroButtonsTypingAndDragging) {
  const int st = Fill();
  TfrmRptAtszam w(Jkv, KoordList, 0);
  w.Prepare({st});
  w.show();
  ASSERT_EQ(w.cmbMacroPsz->count(), 7);
  EXPECT_EQ(w.cmbMacroPsz->itemText(6), QString::fromUtf8("{M} Mérési jkv"));

  w.edtPsz->setText("AXB");
  // Selects the X, which the macro must replace. The cursor then stands right behind the inserted
  // {C}, at 1 + 3 = 4, ready for further typing.
  w.edtPsz->setSelection(1, 1);
  w.cmbMacroPsz->setCurrentIndex(3);
  w.TBXButton9->click();
  EXPECT_EQ(w.edtPsz->text(), "A{C}B");
  EXPECT_EQ(w.edtPsz->cursorPosition(), 4);
  w.edtJel->clear();
  w.cmbMacroJel->setCurrentIndex(5);
  w.TBXButton1->click();
  EXPECT_EQ(w.edtJel->text(), "{L}");

  w.edtPsz->clear();
  w.edtPsz->setFocus();
  // Sent as key events, so the upper-casing is tested while typing, inside the braces too.
  QTest::keyClicks(w.edtPsz, "ko{p}");
  EXPECT_EQ(w.edtPsz->text(), "KO{P}");

  // Rows in list order 3, 1, 2: 2 dragged onto 3 lands first; a drop outside every row changes nothing.
  w.lvAtszamDrop(2, 0);
  EXPECT_EQ(Cell(w, 0, 0), "2");
  EXPECT_EQ(Cell(w, 1, 0), "3");
  w.lvAtszamDrop(0, -1);
  EXPECT_EQ(Cell(w, 0, 0), "2");
}

TEST_F(RptAtszamWindow, PatternFileSaveAndLoad) {
  const auto file = projects() / "minta.kvra";
  FileDialogRequest asked;
  // Save and open both answer with the same path, so what the first command writes the second one
  // reads.
  ui.dialogHandlers[kDlgFileSave] = [&](const std::any& r) {
    asked = std::any_cast<FileDialogRequest>(r);
    return std::any(FileDialogAnswer{true, file.string(), 1});
  };
  ui.dialogHandlers[kDlgFileOpen] = [&](const std::any&) { return std::any(FileDialogAnswer{true, file.string(), 1}); };
  TfrmRptAtszam w(Jkv, KoordList, 0);
  w.edtPsz->setText("{A}-{C}");
  w.edtJel->setText("{J}");
  w.edtCFirst->setValue(100);
  w.edtCStep->setValue(-5);
  w.edtCLen->setValue(3);
  w.edtOld->setText("KO");
  w.edtNew->setText("KÖ");
  const TRptAtszamPattern p = w.Pattern();
  w.tbiSave->trigger();
  EXPECT_EQ(asked.filter, "Kovandor részletpont átszámozás (*.kvra)|*.kvra");
  EXPECT_EQ(asked.folder, Options.Projects);
  // Reads the file directly, so an error in saving cannot be hidden by a matching error in loading
  // through the window.
  EXPECT_EQ(LoadKvra(file), p);

  // Puts the defaults back first, so the pattern can come back only from the file.
  w.SetPattern(TRptAtszamPattern{});
  EXPECT_EQ(w.edtPsz->text(), "{P}");
  w.tbiOpen->trigger();
  EXPECT_EQ(w.Pattern(), p);
  EXPECT_EQ(w.edtCStep->value(), -5);
}

}  // namespace
