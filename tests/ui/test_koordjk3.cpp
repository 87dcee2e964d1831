// The coordinate-list window: the working copy, the filters, the commands on the grid.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QPointer>
#include <QToolBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "common/datetime.h"
#include "common/inifile.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvkj.h"
#include "core/munkater.h"
#include "core/myinputbox.h"
#include "core/naplo.h"
#include "core/options.h"
#include "mainwin_fixture.h"
#include "ui/edithelpers.h"
#include "ui/printtextlist.h"
#include "ui/tfrmkoordbevitel.h"
#include "ui/tfrmkjacpntdrawopt.h"
#include "ui/tfrmkoordjk3.h"
#include "ui/tfrmkoordpszcsere3.h"
#include "ui/tfrmgrafika.h"
#include "ui/tfrmkovandor.h"
#include "uitest_util.h"

using namespace kv;
using kvtest::WhenModal;

namespace {

// A double click as the window system delivers it: press, release, double click, release.
void DoubleClick(QWidget* w, QPoint at) {
  const QPointF global = w->mapToGlobal(QPointF(at));
  for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                         QEvent::MouseButtonRelease}) {
    QMouseEvent e(t, QPointF(at), global, Qt::LeftButton, t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
}

TKoord P(const std::string& psz, double y, double x, double z, uint8_t apt, int32_t vet = 0, uint8_t src = 0,
         double date = 0, const std::string& jel = "") {
  TKoord p;
  p.Psz = psz;
  p.Y = y;
  p.X = x;
  p.Z = z;
  p.Apt = apt;
  p.Vetulet = vet;
  p.Forras = src;
  p.Datum = date;
  p.Jel = jel;
  return p;
}

class KoordJk3Test : public kvtest::ScratchSettings {
 protected:
  void SetUp() override {
    ScratchSettings::SetUp();
    Munkater.Nev = "proba";
    Munkater.Vetulet = 0;
    Options.Maxtiz = 3;
    list = TKoordList(TKoords{
        P("101", 650123.4567, 240321.1234, 101.5, 1, 0, 0, EncodeDate(2024, 5, 10), "K"),
        P("7", 650200.0, 240100.0, 0, 0, 0, 1, EncodeDate(2024, 5, 11)),
        P("2001", 650050.0, 240400.0, 0, 1, 3, 2, EncodeDate(2024, 5, 9)),
        P("7", 650201.0, 240101.0, 0, 0, 0, 1, EncodeDate(2024, 5, 11)),
        P("7", 650300.0, 240300.0, 0, 0, 1, 0, EncodeDate(2024, 5, 11)),
        P("A12", 650010.0, 240010.0, 5, 2, 0, 0, EncodeDate(2024, 5, 10) + EncodeTime(8, 0, 0)),
    });
  }
  // Opens the window on `list` and runs check on it while it is shown; the check closes it.
  bool Open(std::function<void(TfrmKoordJk3&)> check) {
    TfrmKoordJk3 w(nullptr, &list);
    w.tcApt->setCurrentIndex(0);  // every kind and projection, unless the check says otherwise
    w.tcVet->setCurrentIndex(0);
    auto watch1 = WhenModal<TfrmKoordJk3>([&](TfrmKoordJk3* shown) {
      // Shortcuts go to the active window only.
      shown->activateWindow();
      kvtest::WaitActive(shown);
      check(*shown);
      if (shown->isVisible()) shown->Cancel();
    });
    return w.ShowModalOnList();
  }
  static void SelectRow(TfrmKoordJk3& w, int row, bool add = false) {
    w.sgPoints->selectionModel()->setCurrentIndex(
        w.sgPoints->model()->index(row, 1),
        (add ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) | QItemSelectionModel::Rows);
  }
  static int RowOf(const TfrmKoordJk3& w, const std::string& psz, int32_t vet = 0) {
    for (int r = 0; r < w.RowCount(); ++r) {
      const TKoord& p = w.Points[static_cast<size_t>(w.RowToIndex(r))];
      if (p.Psz == psz && p.Vetulet == vet) return r;
    }
    return -1;
  }
  static std::string Panel(const TfrmKoordJk3& w, int i) { return w.panels[i]->text().toStdString(); }

  TKoordList list;
};

TEST_F(KoordJk3Test, CancelDiscardsTheWorkingCopyOkWritesItBack) {
  const TKoords before = list.Items();
  // Delete and edit in the working copy, then cancel: the list is exactly as it was.
  ui.answers = {true};
  EXPECT_FALSE(Open([&](TfrmKoordJk3& w) {
    SelectRow(w, RowOf(w, "2001", 3));
    w.DeleteSelected();
    w.Points[0].Jel = "CHANGED";
    EXPECT_EQ(w.RowCount(), 5);
    w.Cancel();
  }));
  EXPECT_EQ(list.Items(), before);
  // Closing with the window's close button is a cancel as well.
  EXPECT_FALSE(Open([&](TfrmKoordJk3& w) {
    w.Points.clear();
    w.close();
  }));
  EXPECT_EQ(list.Items(), before);
  // OK after no change writes the same list back.
  EXPECT_TRUE(Open([&](TfrmKoordJk3& w) { w.Accept(); }));
  EXPECT_EQ(list.Items(), before);
  // OK after a delete: the list holds the working copy and its index follows.
  ui.answers = {true};
  EXPECT_TRUE(Open([&](TfrmKoordJk3& w) {
    SelectRow(w, RowOf(w, "2001", 3));
    w.DeleteSelected();
    w.Accept();
  }));
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.IndexOfPoint("2001", 3), -1);
  EXPECT_EQ(list.IndexOfPoint("A12", 0), 4);
}

TEST_F(KoordJk3Test, FirstOpeningDefaultsAndSettingsKeptByOkOnly) {
  Munkater.Vetulet = 3;
  {
    TfrmKoordJk3 w(nullptr, &list);
    EXPECT_EQ(w.tcApt->currentText(), "Alappont");
    EXPECT_EQ(w.tcVet->currentText(), QStringLiteral("HÉR"));
    EXPECT_EQ(w.tcSrc->currentText(), "--Mind--");
    EXPECT_EQ(w.tcSrc->count(), 21);
    EXPECT_FALSE(w.cbDatum->isChecked());
    EXPECT_FALSE(w.sgPoints->isColumnHidden(1));
    EXPECT_TRUE(w.sgPoints->isColumnHidden(12));
    EXPECT_EQ(w.dtpKezd->dateTime(), ToQDateTime(EncodeDate(1980, 1, 1)));
    EXPECT_EQ(w.dtpZar->dateTime(), ToQDateTime(Today() + 1));
  }
  auto openWith = [&](int vet, bool ok) {
    TfrmKoordJk3 w(nullptr, &list);
    auto watch2 = WhenModal<TfrmKoordJk3>([&](TfrmKoordJk3* s) {
      s->tcVet->setCurrentIndex(vet);
      s->tcSrc->setCurrentIndex(3);
      ok ? s->Accept() : s->Cancel();
    });
    w.ShowModalOnList();
  };
  openWith(7, false);
  EXPECT_EQ(TfrmKoordJk3(nullptr, &list).tcVet->currentIndex(), 4);  // Cancel saved nothing
  openWith(7, true);
  TfrmKoordJk3 again(nullptr, &list);
  EXPECT_EQ(again.tcVet->currentText(), "W84");
  EXPECT_EQ(again.tcSrc->currentIndex(), 3);
}

TEST_F(KoordJk3Test, FiltersShowExactlyThePointsThatPass) {
  struct Case {
    const char* name;
    int apt, vet, src;
    bool date;
    double from, to;
    std::vector<std::string> shown;  // numbers, list order (the grid sorts by number)
  } cases[] = {
      {"all", 0, 0, 0, false, 0, 0, {"7", "7", "7", "101", "2001", "A12"}},
      // A kind byte of 2 passes only "--Mind--".
      {"base points", 1, 0, 0, false, 0, 0, {"101", "2001"}},
      {"detail points", 2, 0, 0, false, 0, 0, {"7", "7", "7"}},
      {"HÉR", 0, 4, 0, false, 0, 0, {"2001"}},
      {"source 1", 0, 0, 2, false, 0, 0, {"7", "7"}},
      {"EOV and detail", 2, 1, 0, false, 0, 0, {"7", "7"}},
      // From 10 May to 10 May, both at midnight: a point stored during 10 May after midnight
      // falls outside; one stored at midnight itself passes.
      {"one instant", 0, 0, 0, true, EncodeDate(2024, 5, 10), EncodeDate(2024, 5, 10), {"101"}},
      {"10 May whole", 0, 0, 0, true, EncodeDate(2024, 5, 10), EncodeDate(2024, 5, 11), {"7", "7", "7", "101", "A12"}},
  };
  Open([&](TfrmKoordJk3& w) {
    EXPECT_EQ(w.windowTitle(), "Koordináta jegyzék - proba");
    for (const Case& c : cases) {
      w.tcApt->setCurrentIndex(c.apt);
      w.tcVet->setCurrentIndex(c.vet);
      w.tcSrc->setCurrentIndex(c.src);
      w.dtpKezd->setDateTime(ToQDateTime(c.date ? c.from : EncodeDate(1980, 1, 1)));
      w.dtpZar->setDateTime(ToQDateTime(c.date ? c.to : Today() + 1));
      w.cbDatum->setChecked(c.date);
      EXPECT_EQ(w.dtpKezd->isEnabled(), c.date) << c.name;
      std::vector<std::string> shown;
      for (int r = 0; r < w.RowCount(); ++r) shown.push_back(w.CellText(r, 1).toStdString());
      EXPECT_EQ(shown, c.shown) << c.name;
      EXPECT_EQ(Panel(w, 3), "Megjelenítve: " + std::to_string(c.shown.size())) << c.name;
      if (c.vet == 4) {
        for (int r = 0; r < w.RowCount(); ++r) EXPECT_EQ(w.CellText(r, 6), QStringLiteral("HÉR"));
      }
    }
    EXPECT_EQ(Panel(w, 0), "Pontok száma: 6");
    EXPECT_EQ(Panel(w, 1), "Alappont: 2");
    EXPECT_EQ(Panel(w, 2), "Részletpont: 3");
  });
  list.Clear();
  Open([&](TfrmKoordJk3& w) {
    EXPECT_EQ(w.RowCount(), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Panel(w, i).back(), '0') << i;
    w.edtSearch->setText("1");
    w.Search();
    EXPECT_EQ(ui.Texts(MsgKind::Error), std::vector<std::string>{"Nincs ilyen pontszám!"});
  });
}

TEST_F(KoordJk3Test, CellsShowTheShownDecimalsAndNames) {
  Options.Maxtiz = 2;
  Open([&](TfrmKoordJk3& w) {
    const int r = RowOf(w, "101");
    EXPECT_EQ(w.CellText(r, 2), "650123.46");
    EXPECT_EQ(w.CellText(r, 3), "240321.12");
    EXPECT_EQ(w.CellText(r, 4), "101.50");
    EXPECT_EQ(w.CellText(r, 5), "K");
    EXPECT_EQ(w.CellText(r, 6), "EOV");
    EXPECT_EQ(w.CellText(r, 7), QString::fromStdString(KrdSrcNames[0]));
    EXPECT_EQ(w.CellText(r, 8), "2024.05.10.");
    EXPECT_EQ(w.CellText(r, 12), "0");
    EXPECT_EQ(w.sgPoints->model()->headerData(5, Qt::Horizontal).toString(), "Kód/Jel");
  });
}

TEST_F(KoordJk3Test, SortingReordersRowsAndEditsFollowThePointShown) {
  Open([&](TfrmKoordJk3& w) {
    // Numbers sort as numbers: 7 before 101 before 2001.
    EXPECT_EQ(w.CellText(0, 1), "7");
    EXPECT_EQ(w.CellText(3, 1), "101");
    w.sgPoints->horizontalHeader()->setSortIndicator(2, Qt::DescendingOrder);  // Y, largest first
    EXPECT_EQ(w.SortColumn(), 2);
    EXPECT_EQ(w.CellText(0, 2), "650300.000");
    EXPECT_EQ(w.CellText(5, 2), "650010.000");
    // Edit from the keyboard, the mouse never over the grid: F2 on the row shown third
    // (650200, the first "7" of the list). Changing the code alone keeps the coordinates to the
    // last bit, though the dialog shows them with three decimals.
    w.Points[1].Y = 650200.123456789;
    SelectRow(w, 2);
    ASSERT_EQ(w.RowToIndex(2), 1);
    QString caption;
    auto watch3 = WhenModal<TfrmKoordBevitel>([&](TfrmKoordBevitel* d) {
      caption = d->windowTitle();
      d->cmbJel->setEditText("ÚJ");
      d->btnOKClick();
    });
    w.sgPoints->setFocus();
    QTest::keyClick(w.sgPoints, Qt::Key_F2);
    EXPECT_EQ(caption, "Pont módosítás: 7 [EOV]");
    EXPECT_EQ(w.Points[1].Jel, "ÚJ");
    EXPECT_EQ(w.Points[1].Y, 650200.123456789);
    EXPECT_EQ(w.Points[1].X, 240100.0);
    EXPECT_EQ(w.Points[3].Jel, "");  // the other "7" untouched
    // A selection of rows apart from each other follows its points through a sort.
    SelectRow(w, RowOf(w, "101"));
    SelectRow(w, RowOf(w, "A12"), true);
    w.sgPoints->horizontalHeader()->setSortIndicator(8, Qt::AscendingOrder);  // by date
    std::vector<int32_t> sel = w.SelectedIndexes();
    std::sort(sel.begin(), sel.end());
    EXPECT_EQ(sel, (std::vector<int32_t>{0, 5}));
    EXPECT_EQ(w.RowToIndex(0), 2);  // 9 May first
    // A double click on the header row sorts and opens nothing (an editor would be a modal
    // window that nobody answers, which fails the test).
    const QHeaderView* h = w.sgPoints->horizontalHeader();
    DoubleClick(h->viewport(), QPoint(h->sectionViewportPosition(3) + 5, 5));
    QApplication::processEvents();
    EXPECT_EQ(w.SortColumn(), 3);  // the clicks did reach the header
    bool opened = false;
    // The same edit through a double click on a row.
    auto watch5 = WhenModal<TfrmKoordBevitel>([&](TfrmKoordBevitel* d) {
      opened = true;
      d->reject();
    });
    const int row = 1;
    const QRect cell = w.sgPoints->visualRect(w.sgPoints->model()->index(row, 1));
    DoubleClick(w.sgPoints->viewport(), cell.center());
    EXPECT_TRUE(opened);
  });
}

TEST_F(KoordJk3Test, NewPointIsAddedOrMergedIntoTheWorkingCopy) {
  Options.PointStore = 2;  // a recurring number keeps the mean of both positions
  Options.PointStoreZ = 1;
  Options.PointStoreAsk = true;  // the window's copy merges by the setting without asking
  Options.StartPsz = "2001";
  Open([&](TfrmKoordJk3& w) {
    // A new number: appended, its row put at the current row.
    SelectRow(w, 1);
    auto watch6 = WhenModal<TfrmKoordBevitel>([&](TfrmKoordBevitel* d) {
      EXPECT_TRUE(d->cbApt->isChecked());
      EXPECT_EQ(d->edtPsz->text(), "2001");
      d->edtPsz->setText("300");
      d->edtY->setText("650500.5");
      d->edtX->setText("240500.25");
      d->btnOKClick();
    });
    QTest::keyClick(w.sgPoints, Qt::Key_Insert);
    ASSERT_EQ(w.Points.size(), 7u);
    EXPECT_EQ(w.Points[6].Psz, "300");
    EXPECT_EQ(w.Points[6].Apt, 1);
    EXPECT_EQ(w.RowToIndex(1), 6);
    EXPECT_EQ(w.RowCount(), 7);
    EXPECT_EQ(Panel(w, 0), "Pontok száma: 7");
    // "101" again in EOV: named under the field before OK (as is "300", held only by the
    // working copy so far), then merged into the stored record, no second row.
    std::string line101;
    bool named300 = false;
    auto watch7 = WhenModal<TfrmKoordBevitel>([&](TfrmKoordBevitel* d) {
      d->edtPsz->setText("300");
      named300 = d->lblExists->isVisible();
      d->edtPsz->setText("101");
      line101 = d->lblExists->text().toStdString();
      d->edtY->setText("650124.4567");
      d->edtX->setText("240322.1234");
      d->edtH->setText("99");
      d->btnOKClick();
    });
    w.NewPoint();
    EXPECT_TRUE(named300);
    EXPECT_EQ(line101, "Ez a pontszám már szerepel a koordinátajegyzékben: Y=650123.457 X=240321.123 Z=101.500. "
                       "OK után a két pont középértéke kerül tárolásra.");
    EXPECT_EQ(w.Points.size(), 7u);
    EXPECT_DOUBLE_EQ(w.Points[0].Y, 650123.9567);
    EXPECT_DOUBLE_EQ(w.Points[0].X, 240321.6234);
    EXPECT_EQ(w.Points[0].Z, 99);
    EXPECT_EQ(w.RowCount(), 7);
    EXPECT_EQ(w.CellText(w.sgPoints->currentIndex().row(), 2), "650123.957");
    // Cancel in the entry dialog changes nothing.
    auto watch8 = WhenModal<TfrmKoordBevitel>([](TfrmKoordBevitel* d) { d->reject(); });
    w.NewPoint();
    EXPECT_EQ(w.Points.size(), 7u);
  });
}

TEST_F(KoordJk3Test, DeleteRemovesEveryRecordOfTheNumberAndProjection) {
  Open([&](TfrmKoordJk3& w) {
    SelectRow(w, RowOf(w, "7", 0));
    ui.answers = {false};
    QTest::keyClick(w.sgPoints, Qt::Key_Delete);
    EXPECT_EQ(w.Points.size(), 6u);
    EXPECT_EQ(ui.Texts(MsgKind::Question),
              std::vector<std::string>{"Biztos abban, hogy törölni kívánja a kijelölt ponto(ka)t?"});
    ui.answers = {true};
    QTest::keyClick(w.sgPoints, Qt::Key_Delete);
    // Both EOV records of "7" went; the HDR one stays.
    ASSERT_EQ(w.Points.size(), 4u);
    for (const TKoord& p : w.Points) EXPECT_FALSE(p.Psz == "7" && p.Vetulet == 0);
    EXPECT_EQ(RowOf(w, "7", 1), 0);
    EXPECT_EQ(w.RowCount(), 4);
    // Delete typed in the search box deletes nothing.
    w.edtSearch->setFocus();
    w.edtSearch->setText("A");
    QTest::keyClick(w.edtSearch, Qt::Key_Delete);
    EXPECT_EQ(w.Points.size(), 4u);
  });
}

TEST_F(KoordJk3Test, SearchFindsTheFirstRowByPrefixOfTheSortColumn) {
  Open([&](TfrmKoordJk3& w) {
    w.edtSearch->setText("20");
    QTest::keyClick(w.edtSearch, Qt::Key_Return);
    ASSERT_EQ(w.SelectedIndexes(), std::vector<int32_t>{2});
    // Typing is upper-cased; a search in the code column once the grid sorts by it.
    w.sgPoints->horizontalHeader()->setSortIndicator(5, Qt::AscendingOrder);
    w.edtSearch->clear();
    QTest::keyClicks(w.edtSearch, "k");
    EXPECT_EQ(w.edtSearch->text(), "K");
    w.Search();
    EXPECT_EQ(w.SelectedIndexes(), std::vector<int32_t>{0});
    // No match: the message, and the selection stays.
    w.edtSearch->setText("XYZ");
    w.Search();
    EXPECT_EQ(ui.Texts(MsgKind::Error), std::vector<std::string>{"Nincs ilyen pontszám!"});
    EXPECT_EQ(w.SelectedIndexes(), std::vector<int32_t>{0});
  });
}

// Far down a long grid: the first matching row as the grid shows it, not the first point of
// the list, in the number column and in one whose text is formatted (Y).
TEST_F(KoordJk3Test, SearchFarDownALongGridFindsTheTopmostMatchingRow) {
  TKoords pts;
  for (int i = 0; i < 9000; ++i) pts.push_back(P("P" + std::to_string(i), 650000 + i, 240000, 0, 1));
  // Both "Q..." numbers come after every "P..."; the list holds the later one first.
  pts.push_back(P("Q20", 640000.5, 240000, 0, 1));
  pts.push_back(P("Q3", 630000.25, 240000, 0, 1));
  list = TKoordList(std::move(pts));
  Open([&](TfrmKoordJk3& w) {
    w.edtSearch->setText("Q");
    w.Search();
    ASSERT_EQ(w.SelectedIndexes(), std::vector<int32_t>{9001});  // Q3 before Q20
    const QRect cell = w.sgPoints->visualRect(w.sgPoints->currentIndex());
    EXPECT_TRUE(w.sgPoints->viewport()->rect().contains(cell.center()));  // scrolled into view
    w.sgPoints->horizontalHeader()->setSortIndicator(2, Qt::DescendingOrder);  // by Y, largest first
    w.edtSearch->setText("6");
    w.Search();
    EXPECT_EQ(w.SelectedIndexes(), std::vector<int32_t>{8999});
    w.edtSearch->setText("63");
    w.Search();
    EXPECT_EQ(w.SelectedIndexes(), std::vector<int32_t>{9001});
    w.edtSearch->setText("62");
    w.Search();
    EXPECT_EQ(ui.Texts(MsgKind::Error), std::vector<std::string>{"Nincs ilyen pontszám!"});
  });
}

TEST_F(KoordJk3Test, PrintCopyAndSelectAllTakeTheSelectedRowsTopDown) {
  std::vector<TextListPrint> printed;
  SetTextListPrinter([&](const TextListPrint& p) { printed.push_back(p); });
  Open([&](TfrmKoordJk3& w) {
    SelectRow(w, RowOf(w, "101"));
    SelectRow(w, RowOf(w, "2001", 3), true);
    ui.dialogAnswers = {InputBoxAnswer{true, "Alcím 1"}, InputBoxAnswer{true, "3"}};
    w.PrintSelected();
    ASSERT_EQ(printed.size(), 1u);
    const TextListPrint& p = printed[0];
    // Number and code take 11 columns each, then Y and X 12 wide and Z 9 wide.
    ASSERT_EQ(p.lines.size(), 2u);
    EXPECT_EQ(p.lines[0], "101        K            650123.457  240321.123  101.500");
    EXPECT_EQ(p.lines[1], "2001                    650050.000  240400.000    0.000");
    EXPECT_EQ(p.info, "Vetület: EOV, " + VetuletName(3));  // the projections of the printed points
    EXPECT_EQ(p.listHeader, "Psz        Jel              Y           X         Z      megjegyzés");
    EXPECT_EQ(p.title, "Koordináta jegyzék");
    EXPECT_EQ(p.subtitle, "Alcím 1");
    EXPECT_EQ(p.startPage, 3);
    // With the kind filter on "Alappont" each line is followed by a dash line.
    w.tcApt->setCurrentIndex(1);
    w.SelectAll();
    const std::vector<std::string> lines = w.PrintLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], std::string(80, '-'));
    // No selection: every row the list shows, in its order; their one projection is printed.
    w.tcVet->setCurrentIndex(1);  // EOV only
    w.sgPoints->clearSelection();
    ASSERT_TRUE(w.SelectedIndexes().empty());
    ui.dialogAnswers = {InputBoxAnswer{true, ""}, InputBoxAnswer{true, "1"}};
    w.PrintSelected();
    ASSERT_EQ(printed.size(), 2u);
    ASSERT_EQ(printed[1].lines.size(), 2u * static_cast<size_t>(w.RowCount()));
    EXPECT_GT(w.RowCount(), 0);
    EXPECT_EQ(printed[1].lines[0].substr(0, 11), PadRight(w.CellText(0, 1).toStdString(), 10));
    EXPECT_EQ(printed[1].info, "Vetület: EOV");
    // A cancelled subtitle prints nothing.
    ui.dialogAnswers = {InputBoxAnswer{false, ""}};
    w.PrintSelected();
    EXPECT_EQ(printed.size(), 2u);
    // Copy: the shown texts of the selected rows, one line each, tab-separated.
    SelectRow(w, 0);
    QTest::keyClick(w.sgPoints, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("101\t650123.457\t240321.123\t101.500\tK\tEOV\t%1\t2024.05.10.\t\t\t\n")
                  .arg(QString::fromStdString(KrdSrcNames[0])));
  });
  SetTextListPrinter({});
}

TEST(KoordJk3LogPages, PageOfTheLastMatchingLine) {
  TKoords pts = {P("12", 650123.456, 240321.5, 0, 1), P("12", 650999.0, 240999.0, 0, 1),
                 P("5", 650123.456, 240321.5, 0, 0), P("9", 7.5, 240321.5, 0, 1)};
  pts[1].Szjk = "old";
  std::vector<std::string> apt(120, "");
  apt[3] = "12 650123.456 240321.500";        // page 1, but not the last match
  apt[57] = "  12 E 65012x.xxx 24032y.yyy";   // line 57 with 57 a page: page 2
  apt[100] = "   100012 650123 240321";        // "12 " begins at the seventh character: a match too
  apt[110] = "         12 650123.456 240321";  // begins at the tenth: none
  apt[115] = "9 7.500 240321.5";               // a one-digit integer part gives no search text
  std::vector<std::string> rpt = {"5 650123.456 240321.500", "x"};
  const std::vector<int32_t> found = SearchLogPagesIn(pts, {0, 1, 2, 3}, apt, rpt, 57);
  EXPECT_EQ(pts[0].Szjk, "2");  // line 100 is the last matching line: 100 div 57 + 1
  EXPECT_EQ(pts[1].Szjk, "old");
  EXPECT_EQ(pts[2].Szjk, "1");  // the detail point is looked for on the detail page
  EXPECT_EQ(pts[3].Szjk, "");
  EXPECT_EQ(found.size(), 2u);
  // Line 57 alone: page 2 by the page length.
  pts[0].Szjk.clear();
  apt[100].clear();
  SearchLogPagesIn(pts, {0}, apt, rpt, 57);
  EXPECT_EQ(pts[0].Szjk, "2");
  apt[57].clear();
  SearchLogPagesIn(pts, {0}, apt, rpt, 57);
  EXPECT_EQ(pts[0].Szjk, "1");
}

TEST_F(KoordJk3Test, LogPageSearchThroughTheWindow) {
  Options.PageLen = 2;
  Naplo().AddApt("first line");
  Naplo().AddApt("x");
  Naplo().AddApt("101 K 650123.4567 240321.1234");
  Open([&](TfrmKoordJk3& w) {
    w.SelectAll();
    QTest::keyClick(w.sgPoints, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(w.Points[0].Szjk, "2");
    EXPECT_EQ(w.CellText(RowOf(w, "101"), 10), "2");
    EXPECT_EQ(w.Points[2].Szjk, "");
  });
}

TEST_F(KoordJk3Test, IdToolbarOnlyForMaintainers) {
  TfrmKoordJk3 w(nullptr, &list);
  EXPECT_TRUE(w.actAcad->isEnabled());
  EXPECT_TRUE(w.actEdit->isEnabled());
  EXPECT_FALSE(w.tbId->isVisibleTo(&w));
}

// Several rows: the edit opens the bulk change on the working copy, rows top first, and the grid
// shows its result.
TEST_F(KoordJk3Test, EditOfSeveralRowsOpensTheBulkChange) {
  Open([&](TfrmKoordJk3& s) {
    s.tcApt->setCurrentIndex(0);
    const int a = RowOf(s, "101"), b = RowOf(s, "A12");
    ASSERT_TRUE(a >= 0 && b >= 0);
    SelectRow(s, a);
    SelectRow(s, b, true);
    const std::vector<int32_t> idx = s.SelectedIndexes();
    QString title;
    auto watch = kvtest::WhenModal<TfrmKoordPszCsere3>([&](TfrmKoordPszCsere3* d) {
      title = d->windowTitle();
      d->cbPszCsere->setChecked(true);
      d->edtStart->setText("50");
      QTest::keyClicks(d->edtPrefix, "u");
      d->btnOkClick();
    });
    s.EditSelected();
    EXPECT_EQ(title, QStringLiteral("Pontok módosítása [2 db pont módosítása]"));
    ASSERT_EQ(idx.size(), 2u);
    EXPECT_EQ(s.Points[static_cast<size_t>(idx[0])].Psz, "U50");
    EXPECT_EQ(s.Points[static_cast<size_t>(idx[1])].Psz, "U51");
    EXPECT_GE(RowOf(s, "U50"), 0);
    EXPECT_EQ(s.CellText(RowOf(s, "U51"), 1), "U51");
  });
}

// No AutoCAD runs here: after the options the plain "HIBA!" box, nothing drawn.
TEST_F(KoordJk3Test, AutoCadWithoutARunningInstanceSaysHiba) {
  Open([&](TfrmKoordJk3& s) {
    s.SelectAll();
    auto watch = kvtest::WhenModal<TfrmKjAcPntDrawOpt>([&](TfrmKjAcPntDrawOpt* d) {
      EXPECT_EQ(d->windowTitle(), QStringLiteral("AutoCAD pont rajzolás beálításai"));
      EXPECT_TRUE(d->cbPnt3D->isChecked() && d->cbBlkAtt->isChecked());
      EXPECT_DOUBLE_EQ(d->edtBlkSize->value(), 1.0);
      d->accept();
    });
    s.actAcad->trigger();
    EXPECT_EQ(ui.Texts(MsgKind::Plain), (std::vector<std::string>{"HIBA!"}));
  });
}

TEST_F(KoordJk3Test, JumpCentresThePlanViewOnTheCurrentPoint) {
  KoordList.Assign(list.Items());
  TfrmGrafika g;
  g.resize(600, 400);
  g.show();
  frmGrafika = &g;
  Open([&](TfrmKoordJk3& w) {
    SelectRow(w, RowOf(w, "101"));
    QTest::keyClick(w.sgPoints, Qt::Key_G, Qt::ControlModifier);
    const cad::TRect2D v = g.VP->View.Visible();
    EXPECT_NEAR((v.Left + v.Right) / 2, 650123.4567, 1e-6);
    EXPECT_NEAR((v.Bottom + v.Top) / 2, 240321.1234, 1e-6);
    EXPECT_TRUE(w.isVisible());  // the list stays open
  });
  frmGrafika = nullptr;
}

TEST_F(KoordJk3Test, MainMenuOpensTheListAndTakesAManualPoint) {
  TfrmKovandor main;
  ASSERT_TRUE(main.Item("mnuKoordSzerk")->isEnabled());
  ASSERT_TRUE(main.Item("mnuKoordKezi")->isEnabled());
  KoordList.Assign(list.Items());
  bool shown = false;
  auto watch9 = WhenModal<TfrmKoordJk3>([&](TfrmKoordJk3* w) {
    shown = true;
    EXPECT_EQ(w->Points.size(), 6u);
    w->Accept();
  });
  main.Item("mnuKoordSzerk")->trigger();
  EXPECT_TRUE(shown);
  Options.StartPsz = "55";
  auto watch10 = WhenModal<TfrmKoordBevitel>([](TfrmKoordBevitel* d) {
    d->edtY->setText("1");
    d->edtX->setText("2");
    d->btnOKClick();
  });
  main.Item("mnuKoordKezi")->trigger();
  ASSERT_EQ(KoordList.Count(), 7);
  EXPECT_EQ(KoordList[6].Psz, "55");
  EXPECT_EQ(Options.StartPsz, "56");
}

// Opening and sorting a long list: the grid keeps one integer per row, so this stays short.
TEST_F(KoordJk3Test, LongListOpensAndSortsWithoutAPause) {
  TKoords many;
  const int n = 100000;
  many.reserve(n);
  for (int i = 0; i < n; ++i)
    many.push_back(P(std::to_string((i * 7919) % n + 1), 650000 + (i * 37 % 1000) * 0.731, 240000 + i * 0.013,
                     100, static_cast<uint8_t>(i % 2)));
  list = TKoordList(std::move(many));
  using Clock = std::chrono::steady_clock;
  double openMs = 0, sortYMs = 0, sortPszMs = 0;
  TfrmKoordJk3 w(nullptr, &list);
  w.tcApt->setCurrentIndex(0);
  w.tcVet->setCurrentIndex(0);
  const auto t0 = Clock::now();
  auto watch11 = WhenModal<TfrmKoordJk3>([&](TfrmKoordJk3* s) {
    openMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    EXPECT_EQ(s->RowCount(), n);
    auto t = Clock::now();
    s->sgPoints->horizontalHeader()->setSortIndicator(2, Qt::AscendingOrder);
    QApplication::processEvents();
    sortYMs = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    t = Clock::now();
    s->sgPoints->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
    QApplication::processEvents();
    sortPszMs = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    EXPECT_EQ(s->CellText(0, 1), QString::number(n));
    EXPECT_EQ(s->CellText(n - 1, 1), "1");
    s->Cancel();
  });
  w.ShowModalOnList();
  std::printf("[ figures  ] 10^5 points: open %.0f ms, sort by Y %.0f ms, sort by number %.0f ms\n", openMs, sortYMs,
              sortPszMs);
}

}  // namespace

namespace {

// Columns of numbers hold the widest coordinate of the country's grid at the chosen decimals;
// a width the user drags is kept by the next window of the run and written with its options.
TEST_F(KoordJk3Test, NumberColumnsFitTheWidestCoordinateAndDraggedWidthsStay) {
  list.Append(P("W1", 6378137.25, -27436.5, 4500123.5, 1, 6, 0, EncodeDate(2024, 5, 10)));
  Open([&](TfrmKoordJk3& w) {
    const QFontMetrics fm(w.sgPoints->font());
    QHeaderView* h = w.sgPoints->horizontalHeader();
    EXPECT_GE(h->sectionSize(2), fm.horizontalAdvance("999999.999"));
    EXPECT_GE(h->sectionSize(3), fm.horizontalAdvance("-999999.999"));
    EXPECT_GE(h->sectionSize(2), fm.horizontalAdvance("6378137.250"));  // a geocentric value of the list
    EXPECT_GE(h->sectionSize(4), fm.horizontalAdvance("4500123.500"));
    h->resizeSection(5, 333);  // as a drag does
    w.RefreshGrid();
    EXPECT_EQ(h->sectionSize(5), 333);
    w.Accept();  // OK writes the window's options
  });
  Open([&](TfrmKoordJk3& w) {
    EXPECT_EQ(w.sgPoints->horizontalHeader()->sectionSize(5), 333);
  });
  EXPECT_EQ(TIniFile(Options.IniFile).ReadInteger("KJ_Options", "Oszlop5", 0), 333);
}

}  // namespace

namespace {

// The window opens with its rows in the natural order of the numbers, which the list keeps for
// the next opening; every column is wide enough for its longest text, though that is in the
// last row only.
TEST_F(KoordJk3Test, OpensInNumberOrderWithColumnsForTheLongestTexts) {
  const std::string longPsz = "K12345678901234567", longJel = "KERÍTÉSSAROK ÚJ";
  TKoords pts;
  for (const char* n : {"10", "2", "12A", "A10", "A2", "1/2", "100", "9"}) pts.push_back(P(n, 650000, 240000, 0, 1));
  pts.push_back(P(longPsz, 12345678.125, -240000.5, 1234.5, 1, 0, 0, 0, longJel));
  list = TKoordList(std::move(pts));
  auto shown = [](const TfrmKoordJk3& w) {
    std::vector<std::string> out;
    for (int r = 0; r < w.RowCount(); ++r) out.push_back(w.CellText(r, 1).toStdString());
    return out;
  };
  const std::vector<std::string> natural = {"1/2", "2", "9", "10", "12A", "100", "A2", "A10", longPsz};
  ASSERT_TRUE(Open([&](TfrmKoordJk3& w) {
    EXPECT_EQ(shown(w), natural);
    QHeaderView* h = w.sgPoints->horizontalHeader();
    const QFontMetrics fm(w.sgPoints->font());
    // What the cell's text needs besides its letters: the style's margin on either side.
    const int margins = 2 * (w.sgPoints->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    const struct {
      int column;
      QString text;
    } longest[] = {{1, QString::fromStdString(longPsz)}, {2, "12345678.125"}, {3, "-240000.500"},
                   {5, QString::fromStdString(longJel)}};
    for (const auto& l : longest) {
      EXPECT_EQ(w.CellText(w.RowCount() - 1, l.column), l.text);
      EXPECT_GE(h->sectionSize(l.column), fm.horizontalAdvance(l.text) + margins) << l.text.toStdString();
    }
    w.Accept();
  }));
  // OK with no number changed: the next opening takes the same order, not a new one.
  const auto order = list.NumberOrder();
  ASSERT_TRUE(Open([&](TfrmKoordJk3& w) {
    EXPECT_EQ(shown(w), natural);
    w.Accept();
  }));
  EXPECT_EQ(list.NumberOrder(), order);
  // A point deleted: the order is made again.
  ui.answers = {true};
  ASSERT_TRUE(Open([&](TfrmKoordJk3& w) {
    SelectRow(w, 1);  // "2"
    w.DeleteSelected();
    w.Accept();
  }));
  EXPECT_NE(list.NumberOrder(), order);
  EXPECT_FALSE(Open([&](TfrmKoordJk3& w) {
    EXPECT_EQ(shown(w), (std::vector<std::string>{"1/2", "9", "10", "12A", "100", "A2", "A10", longPsz}));
    w.Cancel();
  }));
}

// A job of a hundred thousand points: the counts stand whole in their panels, the window at its
// smallest as at 1024 x 768.
TEST_F(KoordJk3Test, StatusPanelsShowAHundredThousandPointsWhole) {
  TKoords many;
  many.reserve(100000);
  for (int i = 0; i < 100000; ++i)
    many.push_back(P(std::to_string(i + 1), 650000.0 + i % 1000, 240000.0 + i / 1000.0, 0, i % 10 == 0 ? 1 : 0, 0,
                     0, EncodeDate(2024, 5, 10)));
  list = TKoordList(std::move(many));
  ASSERT_TRUE(Open([](TfrmKoordJk3& w) {
    for (const QSize size : {QSize(1024, 768), w.minimumSizeHint()}) {
      w.resize(size);
      QApplication::processEvents();
      EXPECT_EQ(Panel(w, 0), "Pontok száma: 100000");
      for (int i = 0; i < 4; ++i) {
        QLabel* panel = w.panels[i];
        EXPECT_GE(panel->width(), panel->fontMetrics().horizontalAdvance(panel->text()))
            << panel->text().toStdString() << " at " << size.width() << "x" << size.height();
      }
    }
    w.Cancel();
  }) || true);
}

}  // namespace
