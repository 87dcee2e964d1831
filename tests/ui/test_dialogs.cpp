// The input box, the two list dialogs and the list viewer, driven by keys and clicks.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QStringListModel>
#include <QTest>

#include <filesystem>

#include "common/atomicfile.h"
#include "common/errors.h"
#include "core/myinfolist.h"
#include "core/myinputbox.h"
#include "core/naplo.h"
#include "ui/listdialogs.h"
#include "ui/printtextlist.h"
#include "ui/qtuiport.h"
#include "ui/tfrmmyinfolist.h"
#include "ui/tfrmmyinputbox.h"
#include "ui/uitest_util.h"

namespace {

// Types text over the selected default and presses key (Return: OK, Escape: Cancel).
[[nodiscard]] kvtest::ModalAnswer AnswerInput(const QString& text, Qt::Key key, QString* shownCaption = nullptr, QString* shownDefault = nullptr) {
  // The lambda copies its captures, so text and key may be temporaries. The two pointers are
  // copied as pointers: the strings behind them have to live until the box has been answered.
  return kvtest::WhenModal([=](QWidget* w) {
    auto* edit = w->findChild<QLineEdit*>("edtInput");
    ASSERT_NE(edit, nullptr);
    if (shownCaption) *shownCaption = w->windowTitle();
    if (shownDefault) *shownDefault = edit->text();
    // A null QString leaves the default standing. An empty but non-null one would erase it,
    // because insert deletes the selection first.
    if (!text.isNull()) edit->insert(text);  // replaces the selected default
    QTest::keyClick(edit, key);
  });
}

// Runs each test through the real Qt port. The scope is declared after the port it refers to, so
// it is destroyed first, while the port still exists.
class QtPortTest : public ::testing::Test {
 protected:
  kv::QtUiPort port;
  kv::UiPortScope scope{port};
};

TEST_F(QtPortTest, InputBoxOkAndCancelResults) {
  QString caption, shown;
  auto watch1 = AnswerInput(QString(), Qt::Key_Return, &caption, &shown);
  EXPECT_EQ(kv::InputInt("Ugrás a megadott sorra", "Sor száma:", 1), 1);
  EXPECT_EQ(caption, "Ugrás a megadott sorra");
  EXPECT_EQ(shown, "1");
  auto watch2 = AnswerInput("25", Qt::Key_Escape);
  // Cancel gives 0, neither the typed 25 nor the default 1, so from this function a cancelled box
  // looks like an entered 0.
  EXPECT_EQ(kv::InputInt("c", "p", 1), 0);

  int32_t v = 3;
  auto watch3 = AnswerInput(QString(), Qt::Key_Escape);
  EXPECT_FALSE(kv::InputIntOk("c", "p", v));
  // Cancel also overwrites the caller's variable: the 3 is gone, and only the returned false tells
  // this from an entered 0.
  EXPECT_EQ(v, 0);

  auto watch4 = AnswerInput("12.5", Qt::Key_Return, nullptr, &shown);
  EXPECT_DOUBLE_EQ(kv::InputFloat("c", "p", 0.25), 12.5);
  EXPECT_EQ(shown, "0.25");
  auto watch5 = AnswerInput("12.5", Qt::Key_Escape);
  EXPECT_EQ(kv::InputFloat("c", "p", 1), 0.0);
  // A number asked for: a text that is none is refused in the box, naming the prompt, and the box
  // stays for a number.
  auto watch6 = kvtest::WhenModal([](QWidget* w) {
    auto* edit = w->findChild<QLineEdit*>("edtInput");
    ASSERT_NE(edit, nullptr);
    edit->insert("tizenkettő");
    QTest::keyClick(edit, Qt::Key_Return);
    // The Return above comes back only after the refusal message has been closed; the input box
    // must still be open for a second try.
    ASSERT_TRUE(w->isVisible());
    edit->setText("12");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  std::string said;
  // Waits for a QMessageBox only, so it passes over the input box and answers the message that
  // opens on top of it. Both watchers must exist before InputFloat is called.
  auto refusal = kvtest::WhenModal<QMessageBox>([&](QMessageBox* b) {
    said = b->text().toStdString();
    b->accept();
  });
  EXPECT_DOUBLE_EQ(kv::InputFloat("c", "Hossz:", 1), 12);
  // The prompt is quoted without its colon: "Hossz:" becomes „Hossz”.
  EXPECT_EQ(said, "A „Hossz” mezőben nem szám áll: „tizenkettő”. A számot tizedesponttal írja (például 12.5).");

  std::string s = "előző";
  auto watch7 = AnswerInput(QString(), Qt::Key_Escape);
  EXPECT_FALSE(kv::InputStringOk("c", "p", s));
  // As with the numbers, Cancel empties the caller's string and does not keep the old value.
  EXPECT_EQ(s, "");
  auto watch8 = AnswerInput("Árok", Qt::Key_Return);
  kv::InputString("Számítási jegyzőkönyv", "Alcím:", "", s);
  EXPECT_EQ(s, "Árok");
}

TEST_F(QtPortTest, InputBoxButtonsAndExecute) {
  kv::TfrmMyInputBox box;
  EXPECT_EQ(box.btnOK->text(), "&OK");
  EXPECT_EQ(box.btnCancel->text(), "&Mégsem");
  auto watch9 = kvtest::WhenModal([&](QWidget*) {
    EXPECT_EQ(box.lblPrompt->text(), "Érték:");
    box.edtInput->setText("3.75");
    QTest::mouseClick(box.btnOK, Qt::LeftButton);
  });
  ASSERT_TRUE(box.Execute("Cím", "Érték:", "1"));
  EXPECT_EQ(box.ExecuteText(), "3.75");
  EXPECT_DOUBLE_EQ(box.RealValue(), 3.75);
  // The fraction is cut off, not rounded: 3.75 gives 3 and not 4.
  EXPECT_EQ(box.IntValue(), 3);
  auto watch10 = kvtest::WhenModal([&](QWidget*) { QTest::mouseClick(box.btnCancel, Qt::LeftButton); });
  EXPECT_FALSE(box.Execute("Cím", "Érték:", "9"));
  // After Cancel the two getters part: EnteredText is empty, while ExecuteText still holds the
  // text of the earlier OK.
  EXPECT_EQ(box.EnteredText(), "");
  EXPECT_EQ(box.ExecuteText(), "3.75");  // what the last OK took
}

TEST(SelListDialog, TicksAndResults) {
  const std::vector<std::string> list = {"1. álláspont", "2. álláspont", "3. álláspont", "4. álláspont"};
  {
    kv::TSelListDialog d;
    // The old content must not survive: 99 is no valid position, and the result holds just the
    // ticked rows, counted from 0.
    kv::TIntArray sel = {99};
    auto watch11 = kvtest::WhenModal([&](QWidget*) { QTest::mouseClick(d.btnOk, Qt::LeftButton); });
    EXPECT_TRUE(d.Execute(list, sel));
    // Every row starts ticked, so OK at once returns them all.
    EXPECT_EQ(sel, (kv::TIntArray{0, 1, 2, 3}));
  }
  {
    // "Ellentétes kiválasztás" on rows 1 and 2 after row 2 was cleared swaps their ticks.
    kv::TSelListDialog d;
    kv::TIntArray sel;
    auto watch12 = kvtest::WhenModal([&](QWidget*) {
      d.LV->item(2)->setSelected(true);
      d.actUntick->trigger();
      // Row 2 is still selected, so the inversion acts on both rows: 1 loses its tick and 2 gets
      // it back, which leaves 0, 2 and 3.
      d.LV->item(1)->setSelected(true);
      d.actInvert->trigger();
      EXPECT_EQ(d.LV->item(1)->checkState(), Qt::Unchecked);
      EXPECT_EQ(d.LV->item(2)->checkState(), Qt::Checked);
      QTest::mouseClick(d.btnOk, Qt::LeftButton);
    });
    EXPECT_TRUE(d.Execute(list, sel));
    EXPECT_EQ(sel, (kv::TIntArray{0, 2, 3}));
  }
  {
    kv::TSelListDialog d;
    kv::TIntArray sel = {1};
    auto watch13 = kvtest::WhenModal([&](QWidget*) {
      d.actSelectAll->trigger();
      d.actUntick->trigger();
      QTest::mouseClick(d.btnOk, Qt::LeftButton);
    });
    // OK with nothing ticked counts as no choice, so it gives the same false and empty result as
    // Escape in the next block.
    EXPECT_FALSE(d.Execute(list, sel));
    EXPECT_TRUE(sel.empty());
  }
  {
    kv::TSelListDialog d;
    kv::TIntArray sel = {1};
    auto watch14 = kvtest::WhenModal([&](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_FALSE(d.Execute(list, sel));
    EXPECT_TRUE(sel.empty());
  }
}

TEST(ListDialog, ChosenPosition) {
  const std::vector<std::string> list = {"a", "b", "c"};
  kv::TListDialog d;
  d.setWindowTitle("Választás");
  d.Title->setText("Álláspontok:");
  auto watch15 = kvtest::WhenModal([&](QWidget*) { QTest::mouseClick(d.btnOk, Qt::LeftButton); });
  // OK without a selection gives -1, the same value as Cancel, so callers need only one check.
  EXPECT_EQ(d.Execute(list), -1);  // nothing selected
  auto watch16 = kvtest::WhenModal([&](QWidget*) {
    d.LV->item(2)->setSelected(true);
    QTest::mouseClick(d.btnOk, Qt::LeftButton);
  });
  EXPECT_EQ(d.Execute(list), 2);
  auto watch17 = kvtest::WhenModal([&](QWidget*) {
    QListWidgetItem* item = d.LV->item(1);
    item->setSelected(true);
    // The signal is emitted by hand in place of a real double click; it has to close the dialog as
    // OK does, since nothing else here would.
    emit d.LV->itemDoubleClicked(item);
  });
  EXPECT_EQ(d.Execute(list), 1);
  auto watch18 = kvtest::WhenModal([&](QWidget* w) {
    d.LV->item(0)->setSelected(true);
    QTest::keyClick(w, Qt::Key_Escape);
  });
  // Escape wins over the selection: row 0 was selected, yet the result is -1.
  EXPECT_EQ(d.Execute(list), -1);
}

std::filesystem::path TmpFile(const std::string& name) {
  // The environment's temporary folder is preferred, with /tmp when the variable is unset.
  const char* tmp = std::getenv("TMPDIR");
  return std::filesystem::path(tmp ? tmp : "/tmp") / name;
}

TEST(InfoList, DeleteThenSaveWritesTheRestOnly) {
  const std::vector<std::string> lines = {"Psz      Y", kv::DashLine(), "1 Ádám", "2 Éva", "3 Ödön", "4 Űr"};
  kv::TfrmMyInfoList w(lines, "Vizsgálat", "Vizsgálati jegyzőkönyv", "Munkaterület: Próba");
  EXPECT_EQ(w.windowTitle(), "Vizsgálat");
  EXPECT_EQ(w.lblInfo->text(), "Munkaterület: Próba");
  EXPECT_TRUE(w.lblHeader->font().bold());
  EXPECT_EQ(w.ProposedFileName(), "Vizsgálati jegyzőkönyv.txt");
  w.show();
  w.activateWindow();
  // Key events need the focus, and that needs an active window, so the test waits for it before it
  // presses Delete.
  kvtest::WaitActive(&w);
  auto* sel = w.mmoInfo->selectionModel();
  // Two rows that do not touch, 2 and 4: removing the first shifts the second, so a deletion by
  // stale row numbers would take the wrong line.
  sel->select(w.model->index(2), QItemSelectionModel::Select);
  sel->select(w.model->index(4), QItemSelectionModel::Select);
  w.mmoInfo->setFocus();
  QTest::keyClick(w.mmoInfo, Qt::Key_Delete);
  EXPECT_EQ(w.CurrentLines(), (std::vector<std::string>{"Psz      Y", kv::DashLine(), "2 Éva", "4 Űr"}));
  const auto file = TmpFile("infolist.txt");
  w.SaveToFile(file.string());
  // Compared byte by byte: lines end in CR LF, É and Ű are the single bytes C9 and DB of code page
  // 1250, and the dash line is 80 characters long.
  EXPECT_EQ(kv::ReadFileBytes(file), "Psz      Y\r\n" + std::string(80, '-') + "\r\n2 \xC9va\r\n4 \xDBr\r\n");
  EXPECT_EQ(lines.size(), 6u);  // the caller's list is never changed
}

TEST(InfoList, ThousandsOfLinesOpenFast) {
  std::vector<std::string> lines(200000, "1234567890 Részletpont 654321.123 234567.456");
  QElapsedTimer t;
  t.start();
  kv::TfrmMyInfoList w(lines, "Sok", "Sok sor", "");
  w.show();
  // Lets the window lay itself out and paint, so the measured time covers more than filling the
  // model.
  QApplication::processEvents();
  EXPECT_EQ(w.model->rowCount(), 200000);
  // Only a gross fault (one widget per line, a quadratic fill) takes this long, even on a busy
  // two-core machine with the sanitizers on; the real figure is about half a second.
  EXPECT_LT(t.elapsed(), 60000);
}

TEST_F(QtPortTest, InfoListThroughThePortAndPrint) {
  std::vector<kv::TextListPrint> printed;
  // Replaces the global printer with one that collects the jobs. It refers to the local vector, so
  // it has to be taken out again before the test ends.
  kv::SetTextListPrinter([&](const kv::TextListPrint& p) { printed.push_back(p); });
  struct Case {
    std::vector<std::string> lines;
    std::string listHeader;
    size_t printedLines;
  };
  // A second line equal to DashLine makes the first one the list header, and both leave the body:
  // 3 - 2 = 1 line. With 79 dashes instead of 80 there is no header and all 3 lines stay. An empty
  // list still prints one job.
  const std::vector<Case> cases = {
      {{}, "", 0},
      {{"Psz Y X", kv::DashLine(), "1 2 3"}, "Psz Y X", 1},
      {{"Psz Y X", std::string(79, '-'), "1 2 3"}, "", 3},
  };
  for (const auto& c : cases) {
    printed.clear();
    auto watch19 = kvtest::WhenModal([&](QWidget* w) {
      auto* viewer = qobject_cast<kv::TfrmMyInfoList*>(w);
      ASSERT_NE(viewer, nullptr);
      // The start page is asked in the input box; then the viewer closes with Esc.
      auto watch20 = kvtest::WhenModal([viewer](QWidget* box) {
        auto* edit = box->findChild<QLineEdit*>("edtInput");
        QTest::keyClicks(edit, "4");
        QTest::keyClick(edit, Qt::Key_Return);
        // The input box is still closing at this point, so Escape is put off to the next turn of
        // the event loop. With the viewer as context, the timer is dropped if the viewer is
        // destroyed first.
        QTimer::singleShot(0, viewer, [viewer] { QTest::keyClick(viewer->mmoInfo, Qt::Key_Escape); });
      });
      // Opens the start-page box and returns after it is closed, so the inner watcher, a local of
      // this lambda, lives long enough to answer it.
      viewer->tbiPrint->trigger();
    });
    kv::ShowInfoList(c.lines, "Ellenőrzés", "Távmérés", "info");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].listHeader, c.listHeader);
    EXPECT_EQ(printed[0].lines.size(), c.printedLines);
    EXPECT_EQ(printed[0].title, "Ellenőrzés");
    EXPECT_EQ(printed[0].subtitle, "Távmérés");
    EXPECT_EQ(printed[0].info, "info");
    EXPECT_EQ(printed[0].startPage, 4);
    EXPECT_EQ(printed[0].jobNumber, "");
  }
  kv::SetTextListPrinter(nullptr);
}

}  // namespace
