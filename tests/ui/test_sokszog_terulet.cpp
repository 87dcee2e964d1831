/*
 * Drives the traverse window, the area windows and the area chooser against a definitions file in
 * a temporary folder. SvWin and TerWin each hold such a folder, a svtest::Trav whose env the
 * window works on, and the window itself, with its plan view callback replaced by one that counts
 * or collects the calls. Most steps call the window's handlers directly. The port in the Trav
 * records messages and hands out queued answers, so an answer has to be pushed before the call
 * that asks for it; modal windows are driven by a WhenModal set up beforehand.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "../calc/sokszog_fixture.h"
#include "common/uiport.h"
#include "core/kvdr.h"
#include "core/myinputbox.h"
#include "ui/tfrmsokszogv2.h"
#include "ui/tfrmterszam.h"
#include "uitest_util.h"

namespace fs = std::filesystem;
using namespace kv;

namespace {

// The process id keeps test programs running side by side apart. Within one process the same tag
// gives the same path again, and whatever is still there is deleted, so two folders with one tag
// cannot be in use together.
fs::path TempDir(const std::string& tag) {
  fs::path d = fs::temp_directory_path() / ("kv_ui_" + tag + "_" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

struct SvWin {
  svtest::Trav t;
  fs::path dir = TempDir("sv");
  int redraws = 0;
  std::unique_ptr<TfrmSokszogv2> w;
  // Indexes that chooseOne hands out, one for each call from the front; with none left it returns
  // -1, as if nothing had been chosen.
  std::vector<int> oneAnswers;
  // What chooseMany ticks; leaving it empty counts as a cancelled choice.
  std::vector<int32_t> manyAnswer;
  SvWin() {
    t.Measure(2, 20, 1, 0.05);
    // Set before the window is built, which reads them: SvSzam 6 makes it offer the next number,
    // 7, and SvR1 1 with SvR2 0 gives a Rend of 320, that is 64 + 256.
    t.opt.SvSzam = 6;
    t.opt.SvR1 = 1;
    t.opt.SvR2 = 0;
    w = std::make_unique<TfrmSokszogv2>(t.env);
    w->KvdrFile = dir / "m.kvdr";
    w->redrawPlanView = [this] { ++redraws; };
    w->chooseOne = [this](const std::vector<std::string>&, const std::string&, const std::string&) {
      int a = oneAnswers.empty() ? -1 : oneAnswers.front();
      if (!oneAnswers.empty()) oneAnswers.erase(oneAnswers.begin());
      return a;
    };
    w->chooseMany = [this](const std::vector<std::string>&, std::vector<int32_t>& ticked) {
      ticked = manyAnswer;
      return !ticked.empty();
    };
    // Several tests never show the window, so the handler that fills its fields is called by hand.
    w->FormShow();
  }
  ~SvWin() {
    // The window goes first, while the stores and answers that its callbacks use still exist, and
    // before the folder holding its file is deleted.
    w.reset();
    fs::remove_all(dir);
  }
  // Goes through the edit field and the add handler as a user would, and appends to the rows
  // already listed.
  void List(std::vector<std::string> pts) {
    for (const auto& p : pts) {
      w->cmbPsz->setEditText(QString::fromStdString(p));
      w->btnAddPointClick();
    }
  }
};

TEST(TraverseWindow, ShowComputeAcceptStoreAndNumber) {
  SvWin s;
  EXPECT_EQ(s.w->edtVsz->text(), "7");
  EXPECT_EQ(s.w->Sv.Rend, 320);
  EXPECT_EQ(s.w->windowTitle(), "Mindkét végén tájékozott sokszögvonal");
  EXPECT_EQ(s.w->cmbPsz->itemText(0), "P0");  // the stations, sorted
  EXPECT_EQ(s.w->cmbPsz->count(), 5);
  s.w->cmbPsz->setEditText("p1");
  EXPECT_EQ(s.w->cmbPsz->currentText(), "P1");  // typed numbers are upper-cased

  s.List({"P0", "P1", "P2", "P3", "P4"});
  s.w->btnSvCalcClick();
  ASSERT_TRUE(s.w->Sv.Szamitva);
  EXPECT_EQ(s.w->edtSzh->text(), "-0.0020");
  EXPECT_EQ(s.w->edtTzh->text(), "0.058");
  EXPECT_EQ(s.w->lvSv->topLevelItem(1)->text(4), "1249.981");

  // "Hozzáad" after "Számít": not computed any more.
  s.List({"P9"});
  // The added row made the earlier result out of date, so accept must refuse although a
  // computation had been done.
  s.w->btnSvAcceptClick();
  EXPECT_EQ(s.t.port.Texts(MsgKind::Error).back(), "A sokszövonal nincs számítva vagy már Naplózva van!");
  s.w->lvSv->setCurrentItem(s.w->lvSv->topLevelItem(5));
  // Deleting asks first, so the Yes has to be queued before the click.
  s.t.port.answers.push_back(true);
  s.w->btnDelPointClick();
  EXPECT_EQ(s.t.port.shown.back().text, "Biztos, hogy törölni akarja ezt a sokszögpontot: P9 ?");
  s.w->btnSvCalcClick();
  s.w->btnSvAcceptClick();
  // Two points were stored at the start, and accepting adds the three computed ones, P1, P2 and
  // P3.
  EXPECT_EQ(s.t.koord.Count(), 5);
  // Accepting raises the last used number from 6 to 7, the number of this traverse.
  EXPECT_EQ(s.t.opt.SvSzam, 7);
  EXPECT_EQ(s.redraws, 1);
  s.w->btnSvAcceptClick();  // twice: refused, the number rises once
  EXPECT_EQ(s.t.opt.SvSzam, 7);
  EXPECT_EQ(s.t.port.Texts(MsgKind::Error).back(), "A sokszövonal nincs számítva vagy már Naplózva van!");
  const auto stored = ReadKvdr(s.w->KvdrFile).Traverses;
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Name, "7");
  // The three leading items are the type and the values of SvR1 and SvR2; the points follow in
  // order.
  EXPECT_EQ(stored[0].Items, (std::vector<std::string>{"0", "1", "0", "P0", "P1", "P2", "P3", "P4"}));
  EXPECT_NE(s.t.log.Lines(0)[3].find("7. sz. Belterületi fősokszögvonal"), std::string::npos);
}

TEST(TraverseWindow, EnterThenHozzaadAddsThePointOnce) {
  SvWin s;
  s.w->show();
  // Real key and mouse events need a window that is on the screen and has the focus.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(s.w.get()));
  s.w->activateWindow();
  s.w->cmbPsz->setFocus();
  s.w->cmbPsz->setEditText("P0");
  QTest::keyClick(s.w->cmbPsz->lineEdit(), Qt::Key_Return);
  ASSERT_EQ(s.w->lvSv->topLevelItemCount(), 1);
  EXPECT_EQ(s.w->cmbPsz->lineEdit()->selectedText(), "P0");  // ready to be typed over
  // The field still holds the P0 that Enter has just added, so the click must not add it a second
  // time.
  QTest::mouseClick(s.w->btnAddPoint, Qt::LeftButton);
  EXPECT_EQ(s.w->lvSv->topLevelItemCount(), 1);
  QTest::keyClick(s.w->cmbPsz->lineEdit(), Qt::Key_Return);  // nor Enter again
  EXPECT_EQ(s.w->lvSv->topLevelItemCount(), 1);
  // The next number typed over it goes in with one click, and the same number again once the
  // list lost it.
  QTest::keyClicks(s.w->cmbPsz->lineEdit(), "p1");
  QTest::mouseClick(s.w->btnAddPoint, Qt::LeftButton);
  ASSERT_EQ(s.w->lvSv->topLevelItemCount(), 2);
  EXPECT_EQ(s.w->lvSv->topLevelItem(1)->text(0), "P1");
  s.w->lvSv->setCurrentItem(s.w->lvSv->topLevelItem(1));
  s.t.port.answers.push_back(true);
  s.w->btnDelPointClick();
  ASSERT_EQ(s.w->lvSv->topLevelItemCount(), 1);
  // The field still holds P1. The repeat is refused only while the point is in the list, so after
  // the deletion it goes in again and the count returns from 1 to 2.
  QTest::mouseClick(s.w->btnAddPoint, Qt::LeftButton);
  EXPECT_EQ(s.w->lvSv->topLevelItemCount(), 2);
}

TEST(TraverseWindow, NumberFilterAndEmptyNumberRefused) {
  SvWin s;
  s.w->edtVsz->clear();
  // The filter drops the letter and the equals sign and turns the comma into a point, so 1a=2,5
  // becomes 12.5. An equals sign would be harmful in a number, since the file stores each traverse
  // as number=items.
  QTest::keyClicks(s.w->edtVsz, "1a=2,5");
  EXPECT_EQ(s.w->edtVsz->text(), "12.5");
  s.w->edtVsz->setText("x=\n3");  // pasted text goes through the same filter
  EXPECT_EQ(s.w->edtVsz->text(), "3");
  s.w->edtVsz->clear();
  s.List({"P0", "P1", "P2", "P3", "P4"});
  s.w->btnSaveClick();
  s.w->btnSvCalcClick();
  s.w->btnSvAcceptClick();
  // Three handlers ran but only two complained: saving and accepting need a number, computing does
  // not.
  EXPECT_EQ(s.t.port.Texts(MsgKind::Error).size(), 2u);
  EXPECT_EQ(s.t.port.Texts(MsgKind::Error).back(), "Adja meg a sokszögvonal számát!");
  EXPECT_FALSE(fs::exists(s.w->KvdrFile));
  // These are the two points stored from the start.
  EXPECT_EQ(s.t.koord.Count(), 2);  // nothing stored
  EXPECT_EQ(s.t.log.Count(0), 0);
  EXPECT_TRUE(s.w->Sv.Szamitva);
}

TEST(TraverseWindow, DefinitionsListLoadDeleteAndReverse) {
  SvWin s;
  // The arguments after the number are the type, the two rank values and the points.
  SaveTraverseTo(s.w->KvdrFile, "10", 3, 2, 1, {"P0", "P1", "P2", "P3", "P4"});
  SaveTraverseTo(s.w->KvdrFile, "9", 0, 0, 0, {"P0", "P1"});
  SaveTraverseTo(s.w->KvdrFile, "A", 1, 0, 0, {"P0"});  // too short to load
  SaveTraverseTo(s.w->KvdrFile, "12", 0, 1, 0, {"101", "102", "103"});
  // Numbers are ordered by value, so 9 comes before 10, which plain text order would reverse; the
  // name that is no number stands ahead of them.
  EXPECT_EQ(s.w->DefinitionNames(), (std::vector<std::string>{"A", "9", "10", "12"}));
  {
    std::ifstream in(s.w->KvdrFile);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Checks the raw line, since other programs' view of the file depends on it: number, equals
    // sign, comma-separated items and a CR LF ending.
    EXPECT_NE(text.find("12=0,1,0,101,102,103\r\n"), std::string::npos) << text;
  }
  ASSERT_TRUE(s.w->LoadTraverse("12"));
  EXPECT_EQ(s.w->RowNumbers(), (std::vector<std::string>{"101", "102", "103"}));
  EXPECT_EQ(s.w->Sv.Rend, 64 + 256);

  EXPECT_FALSE(s.w->LoadTraverse("A"));  // the window stays as it was
  EXPECT_EQ(s.w->lvSv->topLevelItemCount(), 3);
  EXPECT_EQ(s.w->edtVsz->text(), "12");
  // An index into the sorted names A, 9, 10, 12.
  s.oneAnswers = {2};  // "10"
  s.w->btnOpenClick();
  EXPECT_EQ(s.w->edtVsz->text(), "10");
  // The stored type 3 becomes 16, and the stored ranks 2 and 1 become 128 + 512.
  EXPECT_EQ(s.w->Sv.Tipus, 16);
  EXPECT_EQ(s.w->Sv.Rend, 128 + 512);
  EXPECT_EQ(s.w->windowTitle(), "Szabad sokszögvonal");
  // Loading also carries the rank over into the options, where it was 1 before.
  EXPECT_EQ(s.t.opt.SvR1, 2);
  // The same items again: no change signal, the state still follows.
  s.w->Sv.Tipus = 0;
  s.w->LoadTraverse("10");
  EXPECT_EQ(s.w->Sv.Tipus, 16);

  // Two points are enough to load a definition but too few to compute it; the single point of A
  // was not even loaded.
  ASSERT_TRUE(s.w->LoadTraverse("9"));
  s.w->btnSvCalcClick();
  EXPECT_EQ(s.t.port.Texts(MsgKind::Error).back(), "Túk kevés pont!");

  s.w->LoadTraverse("10");
  s.w->btnSwapClick();
  EXPECT_EQ(s.w->RowNumbers(), (std::vector<std::string>{"P4", "P3", "P2", "P1", "P0"}));
  // The top row, P4, is taken out and ends up last, while the others move up by one.
  s.w->MoveRow(0, 4);
  EXPECT_EQ(s.w->RowNumbers(), (std::vector<std::string>{"P3", "P2", "P1", "P0", "P4"}));
  s.w->MoveRow(0, 9);  // outside every row: unchanged
  EXPECT_EQ(s.w->RowNumbers()[0], "P3");

  // The deletion lists the same sorted names, so index 2 is again 10; the Yes for the question
  // that follows is queued as well.
  s.oneAnswers = {2};
  s.t.port.answers.push_back(true);
  s.w->TBXItem1Click();
  EXPECT_EQ(s.t.port.shown.back().text, "Biztos, hogy törölni akarja a sokszögvonalat a Grafika ablakból: 10 ?");
  EXPECT_EQ(s.w->DefinitionNames(), (std::vector<std::string>{"A", "9", "12"}));
}

TEST(TraverseWindow, AutomaticRunGoesOnPastAFailure) {
  SvWin s;
  SaveTraverseTo(s.w->KvdrFile, "1", 0, 1, 0, {"P0", "P1", "P2", "P3", "P4"});
  SaveTraverseTo(s.w->KvdrFile, "2", 0, 1, 0, {"P0", "P1", "X", "P3", "P4"});
  SaveTraverseTo(s.w->KvdrFile, "3", 3, 1, 0, {"P0", "P1", "P2", "P3", "P4"});
  s.manyAnswer = {0, 1, 2};
  // Traverse 2 fails on X, which was not measured, and its accept then finds nothing computed: two
  // errors from one traverse. Traverses 1 and 3 still go through, so the number rises from 6 to 8
  // and the plan view is redrawn twice.
  s.w->btnSvAutoClick();
  const auto errors = s.t.port.Texts(MsgKind::Error);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Nem mért törésszög: P1 < ( P0 ; X )");
  EXPECT_EQ(errors[1], "A sokszövonal nincs számítva vagy már Naplózva van!");
  EXPECT_EQ(s.t.opt.SvSzam, 8);  // two accepted
  EXPECT_EQ(s.redraws, 2);
  // Both accepted traverses compute P1, P2 and P3, so the second adds no new points to the 2 + 3
  // already there.
  EXPECT_EQ(s.t.koord.Count(), 5);
}

TEST(TraverseWindow, ShownOffscreen) {
  SvWin s;
  s.List({"P0", "P1", "P2", "P3", "P4"});
  s.w->btnSvCalcClick();
  s.w->show();
  s.w->activateWindow();
  // A window shortcut works only in the active window, so the key must wait for the activation.
  kvtest::WaitActive(s.w.get());
  QTest::keyClick(s.w->cmbPsz, Qt::Key_F6);  // the window's own shortcut: accept
  EXPECT_EQ(s.t.opt.SvSzam, 7);
  // A picture is saved only when the environment variable names a folder; the test does not depend
  // on it.
  if (const char* out = std::getenv("KV_SHOT_DIR")) s.w->grab().save(QString(out) + "/sokszog.png");
  s.w->close();
}

// ---- areas ----

struct TerWin {
  svtest::Trav t;  // for its stores
  fs::path dir = TempDir("ter");
  fs::path kvdr = dir / "m.kvdr";
  std::unique_ptr<TfrmTerszam> w;
  // The y and x of each request to centre the plan view, in call order.
  std::vector<std::pair<double, double>> centred;
  TerWin() {
    // Drops the points that the Trav brings, so that only the six below exist.
    t.koord.Clear();
    auto pt = [this](const std::string& p, double y, double x) { t.koord.Append(svtest::P(p, y, x)); };
    // The numbers are y and x. Points 1, 2, 3, 4 form a 10 by 10 square of area 100, and 1, 5, 6 a
    // right triangle with legs of 5 and area 12.5. GAP names a point that is not stored.
    pt("1", 0, 0), pt("2", 0, 10), pt("3", 10, 10), pt("4", 10, 0), pt("5", 5, 0), pt("6", 0, 5);
    t.opt.Maxtiz = 2;
    SaveAreaTo(kvdr, "SQ", {"1", "2", "3", "4"});
    SaveAreaTo(kvdr, "TR", {"1", "5", "6"});
    SaveAreaTo(kvdr, "GAP", {"1", "NINCS", "3"});
    // Built after the shapes are saved, because FormShow fills the list from the file.
    w = std::make_unique<TfrmTerszam>(t.env, nullptr, kvdr);
    w->showInPlanView = [this](double y, double x) { centred.push_back({y, x}); };
    w->FormShow();
  }
  ~TerWin() {
    w.reset();
    fs::remove_all(dir);
  }
  void Select(QListWidget* l, const QString& text) {
    for (int i = 0; i < l->count(); ++i)
      if (l->item(i)->text() == text) {
        l->item(i)->setSelected(true);
        // The Select flag keeps the items picked earlier, so repeated calls add up; a test that
        // wants a single item clears the selection first.
        l->setCurrentRow(i, QItemSelectionModel::Select);
      }
  }
};

TEST(AreaWindow, RunningSumsComputeAndMissingPoint) {
  TerWin s;
  EXPECT_EQ(s.w->lstTer->count(), 3);
  s.Select(s.w->lstTer, "SQ");
  s.Select(s.w->lstTer, "GAP");
  // Called by hand in place of the timer's tick, which keeps the check independent of time.
  s.w->Timer1Timer();
  EXPECT_EQ(s.w->lblTer->text(), "100.00000");  // GAP has no area
  s.w->btnAddAllClick();
  EXPECT_EQ(s.w->lstTerSzam->count(), 3);
  // The sum in the log is 100 + 12.5 for SQ and TR. GAP gives its one error without stopping the
  // others.
  s.w->brnOKClick();
  const auto errors = s.t.port.Texts(MsgKind::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("GAP: a(z) NINCS"), std::string::npos);
  EXPECT_NE(s.t.log.Lines(4).back().find("112.50000"), std::string::npos);
  const int parses = s.w->Shapes().Parses();
  // The parse count must stand still over ten ticks, or an idle window would read the file again
  // and again.
  for (int i = 0; i < 10; ++i) s.w->Timer1Timer();
  EXPECT_EQ(s.w->Shapes().Parses(), parses);  // the file did not change
}

TEST(AreaWindow, NewEditDeleteAndPlanView) {
  TerWin s;
  s.w->btnAddSelClick();  // nothing selected: nothing moves
  s.Select(s.w->lstTer, "TR");
  s.w->btnAddSelClick();
  ASSERT_EQ(s.w->lstTerSzam->count(), 1);

  // A new shape: too few points, then a refused name, then a good one.
  {
    // This runs inside brnNewClick, which returns only when the last OK closes the window. The
    // first OK fails on the single point before any name is asked for, so no input answer is
    // queued for it; each later OK uses up one.
    auto watch = kvtest::WhenModal<TfrmTerossz>([&](TfrmTerossz* f) {
      f->lstKj->item(0)->setSelected(true);  // "1"
      f->btnAddSelClick();
      f->btnOkClick();
      f->btnAddAllClick();
      s.t.port.dialogAnswers.push_back(InputBoxAnswer{true, "a=b"});
      f->btnOkClick();
      s.t.port.dialogAnswers.push_back(InputBoxAnswer{true, ""});
      f->btnOkClick();
      s.t.port.dialogAnswers.push_back(InputBoxAnswer{true, "ALL"});
      f->btnOkClick();
    });
    s.w->brnNewClick();
  }
  const auto errors = s.t.port.Texts(MsgKind::Error);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "Túl kevés pont az alakzatban");
  EXPECT_NE(errors[1].find("\"=\""), std::string::npos);
  EXPECT_EQ(errors[2], "Nem adott nevet az alakzatnak");
  EXPECT_EQ(ReadKvdr(s.kvdr).Areas.size(), 4u);
  // The shape chosen for computation stays out of the stored list.
  std::vector<std::string> stored;
  for (int i = 0; i < s.w->lstTer->count(); ++i) stored.push_back(s.w->lstTer->item(i)->text().toStdString());
  EXPECT_EQ(stored, (std::vector<std::string>{"ALL", "GAP", "SQ"}));

  // Changing SQ and saving under a new name keeps SQ.
  s.w->lstTer->clearSelection();
  s.Select(s.w->lstTer, "SQ");
  {
    auto watch = kvtest::WhenModal<TfrmTerossz>([&](TfrmTerossz* f) {
      EXPECT_EQ(f->windowTitle(), "Terület módosítás: SQ");
      // SQ has four of the six points, so 5 and 6 are left to choose from.
      EXPECT_EQ(f->lstTer->count(), 4);
      EXPECT_EQ(f->lstKj->count(), 2);
      // Moves the last point, 4, up one place, so the order becomes 1, 2, 4, 3.
      f->lstTer->setCurrentRow(3);
      f->btnUpClick();
      EXPECT_EQ(f->lstTer->item(2)->text(), "4");
      s.t.port.dialogAnswers.push_back(InputBoxAnswer{true, "SQ2"});
      f->btnOkClick();
    });
    s.w->bntEditClick();
  }
  auto areas = ReadKvdr(s.kvdr).Areas;
  // The three shapes from the start, ALL and now SQ2, which is added at the end while SQ keeps its
  // first place.
  ASSERT_EQ(areas.size(), 5u);
  EXPECT_EQ(areas[0].Name, "SQ");
  EXPECT_EQ(areas[4].Items, (std::vector<std::string>{"1", "2", "4", "3"}));

  // "Grafika >": the centre of the found points; a shape without any found point is refused.
  s.w->lstTer->clearSelection();
  s.Select(s.w->lstTer, "SQ");
  s.w->btnGrafikaClick();
  ASSERT_EQ(s.centred.size(), 1u);
  // The y values 0, 0, 10 and 10 of the square have their middle at 5.
  EXPECT_DOUBLE_EQ(s.centred[0].first, 5);
  SaveAreaTo(s.kvdr, "FAR", {"X1", "X2", "X3"});
  // The shape was written to the file directly, not through the window, so the shapes kept in
  // memory are dropped before the list is filled again.
  s.w->Shapes().Invalidate();
  s.w->LoadShapes();
  s.w->lstTer->clearSelection();
  s.Select(s.w->lstTer, "FAR");
  s.w->btnGrafikaClick();
  // Still the one request made for SQ: the refused shape must not move the plan view.
  EXPECT_EQ(s.centred.size(), 1u);
  EXPECT_NE(s.t.port.Texts(MsgKind::Error).back().find("egyik pontja sincs"), std::string::npos);

  // Deleting a stored shape leaves the chosen ones out of the stored list.
  s.w->lstTer->clearSelection();
  s.Select(s.w->lstTer, "GAP");
  s.t.port.answers.push_back(true);
  s.w->btnDelClick();
  EXPECT_EQ(s.t.port.shown.back().text, "Valóban törölni akatja az alakzatot: GAP");
  stored.clear();
  for (int i = 0; i < s.w->lstTer->count(); ++i) stored.push_back(s.w->lstTer->item(i)->text().toStdString());
  EXPECT_EQ(stored, (std::vector<std::string>{"ALL", "FAR", "SQ", "SQ2"}));
  EXPECT_EQ(s.w->lstTerSzam->count(), 1);
}

TEST(AreaWindow, ShownOffscreen) {
  TerWin s;
  s.w->show();
  QApplication::processEvents();
  s.Select(s.w->lstTer, "SQ");
  // The running sums follow on their own.
  kvtest::WaitUntil([&] { return s.w->lblTer->text() == "100.00000"; });
  if (const char* out = std::getenv("KV_SHOT_DIR")) s.w->grab().save(QString(out) + "/terszam.png");
  s.w->close();
}

TEST(AreaSelect, OkDoubleClickAndClose) {
  fs::path dir = TempDir("tersel");
  fs::path kvdr = dir / "m.kvdr";
  // Starts with some text, so that the emptying by a cancelled Execute can be seen.
  std::string name = "x";
  {
    TfrmTerSelect sel(nullptr, kvdr);
    auto watch = kvtest::WhenModal<TfrmTerSelect>([](TfrmTerSelect* d) {
      d->btnOk->click();  // nothing to take: the window stays
      EXPECT_TRUE(d->isVisible());
      d->btnClose->click();
    });
    EXPECT_FALSE(sel.Execute(name));  // no shape
    EXPECT_EQ(name, "");
  }
  SaveAreaTo(kvdr, "A", {"1", "2", "3"});
  SaveAreaTo(kvdr, "B", {"1", "2", "3"});
  {
    TfrmTerSelect sel(nullptr, kvdr);
    // Nothing is picked by hand: the first shape is already the current one, so OK gives A.
    auto watch = kvtest::WhenModal<TfrmTerSelect>([](TfrmTerSelect* d) { d->btnOk->click(); });
    EXPECT_TRUE(sel.Execute(name));
    EXPECT_EQ(name, "A");
  }
  {
    TfrmTerSelect sel(nullptr, kvdr);
    auto watch = kvtest::WhenModal<TfrmTerSelect>([](TfrmTerSelect* d) {
      QListWidgetItem* b = d->lstTer->item(1);
      d->lstTer->setCurrentItem(b);
      // The signal is emitted directly in place of a mouse double click, and it must both take B
      // and close the window.
      emit d->lstTer->itemDoubleClicked(b);
    });
    EXPECT_TRUE(sel.Execute(name));
    EXPECT_EQ(name, "B");
  }
  {
    TfrmTerSelect sel(nullptr, kvdr);
    // The name still holds B from the block above; closing must clear it even though there were
    // shapes to choose.
    auto watch = kvtest::WhenModal<TfrmTerSelect>([](TfrmTerSelect* d) { d->btnClose->click(); });
    EXPECT_FALSE(sel.Execute(name));
    EXPECT_EQ(name, "");
  }
  // No fixture owns this folder, so it is removed here, after the choosers that read from it are
  // gone.
  fs::remove_all(dir);
}

}  // namespace
