/*
 * Drives the calculator window through its button captions, keys and caret, then checks the edit,
 * the history list, the memory label and the saved ini file. Each fixture test gets its own window
 * over an ini file in a fresh temporary folder. Evaluating sends the edit's text to the solver,
 * adds lines to the history and puts a result back into the edit, so later steps in a test build
 * on what earlier ones left. The last two tests do without that window: one takes numbers to text
 * and back, the other checks the start marker on the command line.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "common/inifile.h"
#include "kvcalc/calculator.h"
#include "kvinterpreter/kvinterpreter.h"
#include "shared/companionserver.h"
#include "ui/uitest_util.h"

using kv::TfrmKovandorCalc;
namespace fs = std::filesystem;

namespace {

class Calc : public ::testing::Test {
 protected:
  // mkdtemp replaces the X's in place, hence the writable array, and creates a new folder, so the
  // first window finds no ini file from another test.
  void SetUp() override {
    char tmpl[] = "/tmp/kvcalcXXXXXX";
    root_ = mkdtemp(tmpl);
    Make();
  }
  // The window is destroyed while its folder still exists, so no live window is left with its ini
  // path gone.
  void TearDown() override {
    w.reset();
    fs::remove_all(root_);
  }
  // The new window is built before the assignment destroys the old one, so state that is to carry
  // over must be saved first, as the restart test does with close().
  void Make() {
    w = std::make_unique<TfrmKovandorCalc>(ini());
    w->show();
  }
  fs::path ini() const { return root_ / "KVCalc.ini"; }
  // ASSERT_NE leaves just this helper: a wrong caption records a failure and skips the click, but
  // the calling test runs on.
  void Press(const char* caption) {
    QPushButton* b = w->Button(caption);
    ASSERT_NE(b, nullptr) << caption;
    b->click();
  }
  void Type(const char* text) { w->Edit()->setText(text); }
  std::string Edit() const { return w->Edit()->text().toStdString(); }
  std::vector<std::string> History() const {
    std::vector<std::string> out;
    for (int i = 0; i < w->History()->count(); ++i) out.push_back(w->History()->item(i)->text().toStdString());
    return out;
  }

  fs::path root_;
  std::unique_ptr<TfrmKovandorCalc> w;
};

TEST_F(Calc, TheWindowAsItOpens) {
  EXPECT_EQ(w->windowTitle(), "Kovandor - Számológép");
  EXPECT_EQ(w->Pages()->tabText(0), "Alapműveletek");
  EXPECT_EQ(w->Pages()->tabText(1), "Tudományos");
  EXPECT_EQ(w->Pages()->currentIndex(), 0);
  EXPECT_TRUE(w->ModeButton(0)->isChecked());
  EXPECT_EQ(w->ModeButton(1)->toolTip(), "Szögek értelmezése: fok (.tizedfok)");
  EXPECT_EQ(w->MemoryLabel()->text(), "M= 0");
  EXPECT_TRUE(w->Edit()->font().bold());
  EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(w->Button("<--")->toolTip(), "Törlés visszafelé");
  EXPECT_EQ(w->Button("trunc")->toolTip(), "Levág");
  EXPECT_EQ(w->Pages()->findChildren<QPushButton*>().size(), 30 + 27);
}

TEST_F(Calc, EvaluationWritesTheHistoryAndTheResult) {
  Type("2+3");
  Press("=");
  EXPECT_EQ(History(), (std::vector<std::string>{"2+3", " > 5"}));
  EXPECT_EQ(Edit(), "5");
  EXPECT_EQ(w->History()->currentRow(), 1);
  EXPECT_EQ(w->Edit()->cursorPosition(), 1);
  // The Return key released in the edit evaluates as "=" does.
  Type("1/3");
  QTest::keyClick(w->Edit(), Qt::Key_Return);
  EXPECT_EQ(Edit(), "0.333333333333333");
  // Large results show as the solver reads them back.
  Type("power(10,20)");
  Press("=");
  EXPECT_EQ(Edit(), "1E+20");
  // The edit now becomes 1E+20*2, so the solver has to read back the exponent form in which the
  // result was shown.
  Press("*");
  Press("2");
  Press("=");
  EXPECT_EQ(Edit(), "2E+20");
  // A function with two results: both lines, the edit holds the second.
  Type("3");
  Press("pol(x,y)");
  // The 3 becomes the first argument and a selected blank holds the place of the second, so the
  // typed 4 replaces it and gives pol(3,4).
  EXPECT_EQ(Edit(), "pol(3, )");
  EXPECT_EQ(w->Edit()->selectedText(), " ");
  QTest::keyClicks(w->Edit(), "4");
  Press("=");
  const std::vector<std::string> h = History();
  // Guards h.end() - 3 below. The two results are the distance, sqrt(9 + 16) = 5, and the angle in
  // radians, atan(4/3) = 0.927.
  ASSERT_GE(h.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(h.end() - 3, h.end()),
            (std::vector<std::string>{"pol(3,4)", " > 5", " > 0.927295218001612"}));
  EXPECT_EQ(Edit(), "0.927295218001612");
  // A double click on a result line takes the value, on an expression line the expression.
  const int five = int(h.size()) - 2;
  emit w->History()->itemDoubleClicked(w->History()->item(five));
  EXPECT_EQ(Edit(), "5");
  emit w->History()->itemDoubleClicked(w->History()->item(0));
  EXPECT_EQ(Edit(), "2+3");
}

TEST_F(Calc, WhatTheSolverCannotEvaluateIsRefusedAndKept) {
  for (const char* bad : {"1/0", "sqrt(-1)", "2+*"}) {
    Type(bad);
    std::string said, caption;
    // Must be in place before the press: a modal box holds up the click until it is dismissed, so
    // nothing after Press could close it.
    auto box = kvtest::WhenModal<QMessageBox>([&](QMessageBox* b) {
      said = b->text().toStdString();
      caption = b->windowTitle().toStdString();
      EXPECT_EQ(b->icon(), QMessageBox::Warning);
      b->accept();
    });
    Press("=");
    EXPECT_EQ(said, "Hibás kifejezés!") << bad;
    EXPECT_EQ(caption, "Számológép");
    EXPECT_EQ(Edit(), bad);
    EXPECT_TRUE(History().empty());
  }
  Type("pi");
  Press("=");
  EXPECT_EQ(Edit(), "3.14159265358979");
}

TEST_F(Calc, MemoryAndRegisters) {
  Press("MR");  // the memory is 0: nothing
  EXPECT_EQ(Edit(), "");
  Type("2+3");
  // MS evaluates first: the memory takes the result 5 rather than the text, and the history gets
  // its lines as with "=".
  Press("MS");
  EXPECT_EQ(w->Memory, 5);
  EXPECT_EQ(w->MemoryLabel()->text(), "M= 5");
  EXPECT_EQ(History().back(), " > 5");
  Type("0.5");
  Press("M+");
  EXPECT_EQ(w->MemoryLabel()->text(), "M= 5.5");
  // MR replaces the selection and keeps the rest of the text.
  Type("1+X+2");
  // Selects the X at index 2. The result has 7 characters, so caret 7 is the end of the text, not
  // the end of the inserted 5.5, which is 5.
  w->Edit()->setSelection(2, 1);
  Press("MR");
  EXPECT_EQ(Edit(), "1+5.5+2");
  EXPECT_EQ(w->Edit()->cursorPosition(), 7);
  // A text that is no number leaves the memory alone and says so.
  {
    std::string said;
    // Two handlers wait for one press: this one just accepts its box, the next one keeps the
    // message about the number.
    auto bad = kvtest::WhenModal<QMessageBox>([](QMessageBox* b) { b->accept(); });
    auto conv = kvtest::WhenModal<QMessageBox>([&](QMessageBox* b) {
      said = b->text().toStdString();
      b->accept();
    });
    Type("abc");
    Press("MS");
    EXPECT_EQ(said, "'abc' nem érvényes szám.");
    EXPECT_EQ(w->Memory, 5.5);
  }
  Press("MC");
  EXPECT_EQ(w->MemoryLabel()->text(), "M= 0");
  // Registers hold the edit's text, shown as the hints of their buttons.
  Type("sqrt(2)");
  Press("x->B");
  EXPECT_EQ(w->Reg[1], "sqrt(2)");
  EXPECT_EQ(w->Button("B->x")->toolTip(), "sqrt(2)");
  Type("1+");
  Press("A->x");  // empty register: nothing
  EXPECT_EQ(Edit(), "1+");
  Press("B->x");
  EXPECT_EQ(Edit(), "1+sqrt(2)");
}

TEST_F(Calc, ButtonsBuildTheExpressionByAngleMode) {
  // The mode decides the function name: sin gives sindeg in mode 1, acos gives arccosdms in mode
  // 2, and atan in mode 0 gets no suffix. Conversions join source and target unit, as in dmsdeg,
  // and leave the text as it is when both are the same: x->rad on 1 in mode 0 stays 1.
  struct Case {
    int mode;
    const char* edit;
    const char* button;
    const char* expect;
  } cases[] = {
      {0, "2", "x^y", "power(2, )"},    {1, "30", "sin", "sindeg(30)"},  {2, "1", "acos", "arccosdms(1)"},
      {0, "0.5", "atan", "arctan(0.5)"}, {0, "1", "x->rad", "1"},         {1, "30", "x->rad", "degrad(30)"},
      {2, "12.3000", "x->deg", "dmsdeg(12.3000)"}, {1, "12", "x->deg", "12"}, {0, "1", "x->dms", "raddms(1)"},
      {2, "1", "x->dms", "1"},           {1, "1", "rec(x,y)", "recdeg(1, )"}, {0, "9", "1/x", "1/9"},
      {0, "9", "x^2", "sqr(9)"},         {0, "9", "x^3", "power(9,3)"}, {0, "9", "log", "log(10,9)"},
      {0, "9", "10^x", "power(10,9)"},   {0, "9", "e^x", "exp(9)"},     {0, "9.7", "trunc", "trunc(9.7)"},
      {0, "12", "<--", "1"},             {0, "12", "C", ""},            {0, "12", "pi", "12pi"},
  };
  for (const Case& c : cases) {
    w->ModeButton(c.mode)->setChecked(true);
    Type(c.edit);
    w->Edit()->setCursorPosition(0);  // digits and operators go to the end whatever the caret
    Press(c.button);
    EXPECT_EQ(Edit(), c.expect) << c.button << " " << c.edit;
  }
  // x^y: the blank is selected, typing replaces it.
  w->ModeButton(0)->setChecked(true);
  Type("2");
  Press("x^y");
  QTest::keyClicks(w->Edit(), "3");
  Press("=");
  EXPECT_EQ(Edit(), "8");
  w->ModeButton(1)->setChecked(true);
  Type("30");
  Press("sin");
  Press("=");
  EXPECT_EQ(Edit(), "0.5");
  w->ModeButton(2)->setChecked(true);
  // Degrees, minutes and seconds in the form dd.mmss: 12 degrees 30 minutes is 12 + 30/60 = 12.5.
  Type("12.3000");
  Press("x->deg");
  Press("=");
  EXPECT_EQ(Edit(), "12.5");
}

TEST_F(Calc, EditKeysActOnTheHistoryOnlyWhileItHasTheFocus) {
  for (const char* e : {"1+1", "2+2", "3+3"}) {
    Type(e);
    Press("=");
  }
  ASSERT_EQ(History().size(), 6u);
  // Keyboard focus needs an active window, and activation may arrive later from the window system,
  // hence the wait.
  w->activateWindow();
  kvtest::WaitActive(w.get());
  // In the edit Del and Ctrl+Del edit the text.
  w->Edit()->setFocus();
  Type("12");
  w->Edit()->setCursorPosition(0);
  QTest::keyClick(w->Edit(), Qt::Key_Delete);
  EXPECT_EQ(Edit(), "2");
  // With the focus in the history this key would empty it, so the six lines left show that the
  // edit took it.
  QTest::keyClick(w->Edit(), Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(History().size(), 6u);
  // In the history: copy, cut and delete the selected lines.
  w->History()->setFocus();
  // Evaluation moves the current line, which can leave it selected; uncleared, it could be copied
  // and cut along with the two chosen lines.
  w->History()->clearSelection();
  w->History()->item(0)->setSelected(true);
  w->History()->item(1)->setSelected(true);
  QTest::keyClick(w->History(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "1+1\r\n > 2\r\n");
  QTest::keyClick(w->History(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(History(), (std::vector<std::string>{"2+2", " > 4", "3+3", " > 6"}));
  w->History()->clearSelection();
  w->History()->item(3)->setSelected(true);
  QTest::keyClick(w->History(), Qt::Key_Delete);
  EXPECT_EQ(History(), (std::vector<std::string>{"2+2", " > 4", "3+3"}));
  QTest::keyClick(w->History(), Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(History().empty());
}

TEST_F(Calc, ARestartKeepsHistoryRegistersMemoryAndMode) {
  Type("2+3");
  Press("MS");
  Type("pi");
  Press("x->A");
  Press("x->E");
  w->ModeButton(2)->setChecked(true);
  // Not evaluated, so after the restart this text can come from the saved edit but not from a
  // history line.
  Type("sin(1)");
  w->close();  // the close box saves
  kv::TIniFile file(ini());
  // Hex keeps the CR LF pairs within one ini value; written raw they would break it over several
  // lines.
  EXPECT_EQ(file.ReadString("KVCalc", "lst", ""), "322B330D0A203E20350D0A");  // "2+3\r\n > 5\r\n"
  EXPECT_EQ(file.ReadString("KVCalc", "DMS", ""), "1");
  EXPECT_EQ(file.ReadString("KVCalc", "RAD", ""), "0");
  EXPECT_EQ(file.ReadString("KVCalc", "M", ""), "5");
  Make();
  EXPECT_EQ(History(), (std::vector<std::string>{"2+3", " > 5"}));
  EXPECT_EQ(w->History()->currentRow(), 1);
  EXPECT_EQ(w->Reg[0], "pi");
  EXPECT_EQ(w->Reg[4], "pi");
  EXPECT_EQ(w->Memory, 5);
  EXPECT_EQ(w->MemoryLabel()->text(), "M= 5");
  EXPECT_TRUE(w->ModeButton(2)->isChecked());
  EXPECT_EQ(w->AngleSuffix, "dms");
  EXPECT_EQ(Edit(), "sin(1)");
  EXPECT_EQ(w->Pages()->currentIndex(), 0);
}

TEST(CalcNumbers, ShownWithThePointAndReadBackByTheSolver) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{5, "5"}, {1.0 / 3, "0.333333333333333"}, {1e20, "1E+20"}, {-2.5e-7, "-2.5E-07"}, {0, "0"}};
  // Compared with the shown text, not with v: 1.0 / 3 is shown to 15 digits, so reading it back
  // gives a slightly different double.
  for (const Case& c : cases) {
    const std::string t = kv::CalcNumberText(c.v);
    EXPECT_EQ(t, c.text);
    kvinterpreter::Value back;
    kvinterpreter::Solve_Expression(t.c_str(), back);
    EXPECT_DOUBLE_EQ(back.AsDouble(), std::stod(c.text));
    EXPECT_EQ(kv::CalcTextToNumber(t).value_or(-1), std::stod(c.text));
  }
  // The whole text must be a finite number with a decimal point; std::stod alone would read 5x as
  // 5 and accept inf and nan.
  for (const char* bad : {"", "abc", "1,5", "5x", "inf", "nan"}) EXPECT_FALSE(kv::CalcTextToNumber(bad)) << bad;
  EXPECT_EQ(kv::CalcTextToNumber(" 2.5 ").value_or(0), 2.5);
}

TEST(CompanionStart, OnlyTheExactMarkerStartsIt) {
  // The marker in lower case, none at all, in upper case, in second place, and without its hyphen:
  // each is refused with the message box.
  for (std::vector<const char*> args : {std::vector<const char*>{"kvcalc", "-kovandor"}, {"kvcalc"},
                                        {"kvcalc", "-KOVANDOR"}, {"kvcalc", "x", "-Kovandor"},
                                        {"kvkiolvas", "Kovandor", "/munka"}}) {
    std::string said, caption;
    auto box = kvtest::WhenModal<QMessageBox>([&](QMessageBox* b) {
      said = b->text().toStdString();
      caption = b->windowTitle().toStdString();
      EXPECT_EQ(b->icon(), QMessageBox::Warning);
      EXPECT_EQ(b->parentWidget(), nullptr);
      b->accept();
    });
    EXPECT_FALSE(kv::StartedByKovandor(int(args.size()), const_cast<char**>(args.data())));
    EXPECT_EQ(said, "Ez a program csak a Kovandorből indítható!");
    EXPECT_EQ(caption, "Hiba");
  }
  const char* ok[] = {"kvcalc", "-Kovandor"};
  EXPECT_TRUE(kv::StartedByKovandor(2, const_cast<char**>(ok)));
}

}  // namespace
