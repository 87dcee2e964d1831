// Number fields and number boxes: what is typed is a number of the field's range, or it is refused
// with a word naming the field; number boxes take a decimal point under the Hungarian locale.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "core/myinputbox.h"
#include "core/options.h"
#include "mainwin_fixture.h"
#include "ui/qtuiport.h"
#include "ui/tfrmkjacpntdrawopt.h"
#include "ui/tfrmkjprint.h"
#include "ui/tfrmkoordbevitel.h"
#include "ui/tfrmmjkprintoptions.h"
#include "ui/tfrmmyinputbox.h"
#include "ui/tfrmoptions.h"
#include "uilang/numberfield.h"
#include "uilang/qttranslation.h"
#include "uitest_util.h"

using namespace kv;
using kvtest::WhenModal;

namespace {

TEST(NumberText, OneRuleForEveryField) {
  const NumberRange any = NumberRange::Real();
  const struct Case {
    const char* text;
    NumberRange range;
    bool ok;
    double value;
    const char* said;  // a piece of the refusal
  } cases[] = {
      {"12.5", any, true, 12.5, ""},
      {"  -3 ", any, true, -3, ""},
      {"650000.125", any, true, 650000.125, ""},
      {"", any, true, 0, ""},  // an empty field is 0, as the numeric edits always read it
      {"", NumberRange::Real().Required(), false, 0, "mező üres"},
      {"12.5.7", any, false, 0, "mezőben nem szám áll: „12.5.7”"},
      {"12,5", any, false, 0, "nem szám áll: „12,5”"},  // pasted with a comma: no silent 125
      {"abc12", any, false, 0, "nem szám"},
      {"1e400", any, false, 0, "nem ábrázolható"},
      {"-", any, false, 0, "nem szám"},
      {"1.5", NumberRange::Whole(), false, 0, "egész számot"},
      {"3", NumberRange::Whole(), true, 3, ""},
      {"-9999999", NumberRange::Whole(1, 100000), false, 0, "1 és 100000 között lehet, nem „-9999999”"},
      {"0", NumberRange::Whole(1, 1440), false, 0, "1 és 1440 között"},
      {"", NumberRange::Whole(1, 1440), false, 0, "üres"},  // 0 is out of range: empty is refused
      {"-0.5", NumberRange::Real(0), false, 0, "legalább 0"},
      {"10", NumberRange::Real(0, 10), true, 10, ""},
      // a sign typed twice is refused as such, not read as its second sign
      {"+-5", any, false, 0, "nem szám áll: „+-5”. Egy számnak egy előjele lehet."},
      {"+-0", NumberRange::Whole(), false, 0, "nem szám áll: „+-0”"},
      {"+-.5", any, false, 0, "nem szám áll: „+-.5”"},
      {"+5", NumberRange::Whole(), true, 5, ""},
      // past a whole-number field's default range: the sentence names the range it has
      {"2147483648", NumberRange::Whole(), false, 0,
       "mező értéke -2147483648 és 2147483647 között lehet, nem „2147483648”."},
      {"-2147483649", NumberRange::Whole(0), false, 0, "0 és 2147483647 között lehet"},
      {"3000000000", NumberRange::Whole(0), false, 0, "0 és 2147483647 között lehet, nem „3000000000”"},
      // a minus sign where the range has no negative numbers is refused, "-0" too
      {"-0", NumberRange::Whole(0), false, 0, "0 és 2147483647 között lehet, nem „-0”"},
      {" -0 ", NumberRange::Whole(1, 10), false, 0, "1 és 10 között lehet, nem „-0”"},
      {"-0.0", NumberRange::Real(0), false, 0, "legalább 0 lehet, nem „-0.0”"},
      {"0", NumberRange::Whole(0), true, 0, ""},
      {"-0", NumberRange::Whole(), true, 0, ""},  // where negatives mean something, -0 is 0
      // a whole-number field speaks of whole numbers
      {"12a", NumberRange::Whole(1, 100000), false, 0, "nem szám áll: „12a”. Egész számot írjon (például 12)."},
  };
  for (const Case& c : cases) {
    double v = -1;
    QString why;
    EXPECT_EQ(ReadNumberText(c.text, c.range, "Oldalhossz (sor)", v, why), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    } else {
      EXPECT_EQ(v, -1) << c.text;
      EXPECT_TRUE(why.startsWith("Az „Oldalhossz (sor)” mez")) << why.toStdString();
      EXPECT_TRUE(why.contains(QString::fromUtf8(c.said))) << c.text << ": " << why.toStdString();
      if (c.range.Integer) EXPECT_FALSE(why.contains("tizedes")) << why.toStdString();
    }
  }
  QString why;
  double v = 0;
  ReadNumberText("x", NumberRange::Real(), "Y", v, why);
  EXPECT_TRUE(why.startsWith("Az „Y” mezőben")) << why.toStdString();  // "Y" is read "ipszilon"
  ReadNumberText("x", NumberRange::Real(), "Blokk méret", v, why);
  EXPECT_TRUE(why.startsWith("A „Blokk méret” mezőben")) << why.toStdString();
}

TEST(NumberText, FieldsAreNamedByTheirLabels) {
  QWidget w;
  auto* form = new QFormLayout(&w);
  auto* a = new QLineEdit;
  form->addRow("Oldalhossz (sor):", a);
  auto* row = new QHBoxLayout;
  auto* b = new QLineEdit;
  row->addWidget(b);
  form->addRow("Alap &Y koordináta:", row);
  auto* c = new QLineEdit;
  c->setToolTip("Refrakciós koefficiens");
  form->addRow(c);
  auto* d = new QLineEdit;
  d->setProperty("kvFieldName", "Y alsó határa");
  form->addRow("<= Y <=", d);
  EXPECT_EQ(FieldName(a), "Oldalhossz (sor)");
  EXPECT_EQ(FieldName(b), "Alap Y koordináta");
  EXPECT_EQ(FieldName(c), "Refrakciós koefficiens");
  EXPECT_EQ(FieldName(d), "Y alsó határa");
}

class NumberFields : public kvtest::ScratchSettings {};

// The texts of the report, typed key by key into the numeric edits of the point entry dialog: a
// refused key is told under the field, and OK refuses a field that holds no number, naming it and
// keeping it focused, with the dialog open.
TEST_F(NumberFields, PointEntryRefusesWhatIsNoNumber) {
  TfrmKoordBevitel d;
  std::vector<std::string> notes;
  std::string focused;
  bool openAfter = false;
  auto watch = WhenModal<TfrmKoordBevitel>([&](TfrmKoordBevitel* s) {
    // The note stands until the next key.
    QTest::keyClicks(s->edtY, "abc");
    notes.push_back(FieldNoteText().toStdString());
    QTest::keyClicks(s->edtY, "12,5.7");
    QTest::keyClicks(s->edtX, "1e");
    notes.push_back(FieldNoteText().toStdString());
    QTest::keyClicks(s->edtX, "400");
    s->edtPsz->setFocus();
    s->btnOKClick();
    openAfter = s->isVisible();
    focused = QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "";
    notes.push_back(s->edtY->text().toStdString());
    notes.push_back(s->edtX->text().toStdString());
    s->reject();
  });
  TKoord p;
  EXPECT_FALSE(d.NewPoint(p));
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_NE(notes[0].find("„c”: az „Y” mezőbe csak számjegy"), std::string::npos) << notes[0];
  EXPECT_NE(notes[1].find("„e”: az „X” mezőbe"), std::string::npos) << notes[1];
  EXPECT_EQ(notes[2], "12.5.7");  // the comma became a point, the letters were refused aloud
  EXPECT_EQ(notes[3], "1400");
  EXPECT_TRUE(openAfter);
  EXPECT_EQ(focused, "edtY");
  EXPECT_EQ(ui.Texts(MsgKind::Error),
            std::vector<std::string>{"Az „Y” mezőben nem szám áll: „12.5.7”. A számot tizedesponttal írja (például 12.5)."});
}

TEST_F(NumberFields, PointEntryBaseOffsetsAreReadByTheSameRule) {
  TfrmKoordBevitel d;
  bool onPage2 = false;
  auto watch = WhenModal<TfrmKoordBevitel>([&](TfrmKoordBevitel* s) {
    s->edtAlapX->setText("240000.5.1");  // pasted
    s->btnAlkalmazClick();
    onPage2 = s->pages->currentIndex() == 1;
    s->reject();
  });
  TKoord p;
  d.NewPoint(p);
  EXPECT_TRUE(onPage2);
  EXPECT_EQ(d.BaseX, 0);
  ASSERT_EQ(ui.Texts(MsgKind::Error).size(), 1u);
  EXPECT_NE(ui.Texts(MsgKind::Error)[0].find("„Alap X koordináta” mezőben nem szám áll"), std::string::npos);
}

// The settings of the report: the texts typed into "Oldalhossz (sor)" and "Automatikus mentés"
// change nothing on "Alkalmaz"; the field is named, its page comes up and it keeps the focus.
TEST_F(NumberFields, SettingsRefuseFieldsOutOfTheirRange) {
  TfrmOptions dlg;
  dlg.show();
  const int32_t pageLen = Options.PageLen, autoSave = Options.AutoSaveTime;
  const struct {
    QLineEdit* edit;
    const char* typed;
    const char* said;
  } cases[] = {
      {dlg.edtPageLen, "abc-9999999", "Az „Oldalhossz (sor)” mezőben nem szám áll: „abc-9999999”"},
      {dlg.edtPageLen, "-9999999", "Az „Oldalhossz (sor)” mező értéke 1 és 100000 között lehet"},
      {dlg.edtAutoSave, "xyz0", "Az „Automatikus mentés” mezőben nem szám áll: „xyz0”"},
      {dlg.edtAutoSave, "0", "Az „Automatikus mentés” mező értéke 1 és 1440 között lehet"},
      {dlg.edtPszInc, "1.5", "A „Növekmény” mezőbe egész számot írjon"},
      {dlg.edtRefCf, "0.13.1", "A „Földgörbületi és refrakciós javítás” mezőben nem szám áll"},
  };
  for (const auto& c : cases) {
    dlg.SetPage(3);  // elsewhere
    const QString before = c.edit->text();
    c.edit->setText(c.typed);
    ui.shown.clear();
    QTest::mouseClick(dlg.btnApply, Qt::LeftButton);
    ASSERT_EQ(ui.Texts(MsgKind::Error).size(), 1u) << c.typed;
    EXPECT_NE(ui.Texts(MsgKind::Error)[0].find(c.said), std::string::npos) << ui.Texts(MsgKind::Error)[0];
    EXPECT_EQ(dlg.focusWidget(), c.edit) << c.typed;
    EXPECT_TRUE(c.edit->isVisible()) << c.typed;  // its page is the one shown
    EXPECT_EQ(dlg.lvOptMenu->currentRow(), dlg.pages->currentIndex()) << c.typed;
    EXPECT_EQ(Options.PageLen, pageLen);
    EXPECT_EQ(Options.AutoSaveTime, autoSave);
    c.edit->setText(before);
  }
  // A whole-number field's refusals speak of whole numbers only.
  dlg.edtPageLen->setText("12.5");
  ui.shown.clear();
  QTest::mouseClick(dlg.btnApply, Qt::LeftButton);
  ASSERT_EQ(ui.Texts(MsgKind::Error).size(), 1u);
  EXPECT_EQ(ui.Texts(MsgKind::Error)[0], "Az „Oldalhossz (sor)” mezőbe egész számot írjon, nem „12.5”.");
  dlg.edtPageLen->setText("abc");
  ui.shown.clear();
  QTest::mouseClick(dlg.btnApply, Qt::LeftButton);
  ASSERT_EQ(ui.Texts(MsgKind::Error).size(), 1u);
  EXPECT_EQ(ui.Texts(MsgKind::Error)[0], "Az „Oldalhossz (sor)” mezőben nem szám áll: „abc”. Egész számot írjon (például 12).");
  ui.shown.clear();
  dlg.edtPageLen->setText("60");
  QTest::mouseClick(dlg.btnApply, Qt::LeftButton);
  EXPECT_TRUE(ui.Texts(MsgKind::Error).empty());
  EXPECT_EQ(Options.PageLen, 60);
}

// A whole-number input box with a range refuses what lies outside it, "-0" where negatives mean
// nothing too, names the range and stays open; a number of the range goes through.
TEST_F(NumberFields, InputBoxTakesOnlyTheNumbersOfItsRange) {
  QtUiPort port;
  RegisterInputBox(port);
  SetUiPort(&port);
  std::vector<std::string> said;
  std::vector<kvtest::ModalAnswer> boxes;
  boxes.reserve(4);
  for (int i = 0; i < 4; ++i)
    boxes.push_back(WhenModal<QMessageBox>([&](QMessageBox* b) {
      said.push_back(b->text().toStdString());
      b->accept();
    }));
  const char* typed[] = {"-0", "-2", "1.5", "x"};
  auto input = WhenModal<TfrmMyInputBox>([&](TfrmMyInputBox* b) {
    for (const char* t : typed) {
      b->edtInput->setText(t);
      QTest::mouseClick(b->btnOK, Qt::LeftButton);
      if (!b->isVisible()) return;
    }
    b->edtInput->setText("3");
    QTest::mouseClick(b->btnOK, Qt::LeftButton);
  });
  EXPECT_EQ(InputInt("Tájékozás vizsgálat", "Tájékozó irányok minmális száma", 2, 0), 3);
  SetUiPort(&ui);
  ASSERT_EQ(said.size(), 4u);
  EXPECT_NE(said[0].find("A „Tájékozó irányok minmális száma” mező értéke 0 és 2147483647 között lehet, nem „-0”"),
            std::string::npos)
      << said[0];
  EXPECT_NE(said[1].find("nem „-2”"), std::string::npos) << said[1];
  EXPECT_NE(said[2].find("egész számot írjon"), std::string::npos) << said[2];
  EXPECT_NE(said[3].find("Egész számot írjon (például 12)"), std::string::npos) << said[3];
}

// The input box asked for a whole number refuses "2.5" and stays open; a number goes through.
TEST_F(NumberFields, InputBoxAskedForANumberTakesOnlyANumber) {
  QtUiPort port;
  RegisterInputBox(port);
  SetUiPort(&port);
  std::vector<std::string> said;
  auto box = WhenModal<QMessageBox>([&](QMessageBox* b) {
    said.push_back(b->text().toStdString());
    b->accept();
  });
  bool stayed = false;
  auto input = WhenModal<TfrmMyInputBox>([&](TfrmMyInputBox* b) {
    b->edtInput->setText("2.5");
    QMetaObject::invokeMethod(
        b,
        [b, &stayed] {
          stayed = b->isVisible();
          b->edtInput->setText("3");
          QTest::mouseClick(b->btnOK, Qt::LeftButton);
        },
        Qt::QueuedConnection);
    QTest::mouseClick(b->btnOK, Qt::LeftButton);
  });
  EXPECT_EQ(InputInt("Nyomtatás", "Kezdő oldalszám:", 1), 3);
  SetUiPort(&ui);
  EXPECT_TRUE(stayed);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("A „Kezdő oldalszám” mezőbe egész számot írjon, nem „2.5”"), std::string::npos) << said[0];
}

// Number boxes under the Hungarian default locale, as every program runs: "2.5" typed into each
// kind of box is 2.5 in a decimal box (shown with a point) and never 25 in a whole-number box.
class NumberBoxes : public kvtest::ScratchSettings {
 protected:
  void SetUp() override {
    ScratchSettings::SetUp();
    old_ = QLocale();
    QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
    InstallNumberBoxRule();
  }
  void TearDown() override {
    QLocale::setDefault(old_);
    ScratchSettings::TearDown();
  }
  static void Type(QAbstractSpinBox* box, const char* text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    box->interpretText();
  }
  QLocale old_;
};

TEST_F(NumberBoxes, DecimalBoxesTakeAPointAndAComma) {
  TfrmKjAcPntDrawOpt drawOpt;
  TfrmOptions options;
  QDoubleSpinBox* boxes[] = {drawOpt.edtBlkSize, options.edtPointStoreDist};
  drawOpt.show();
  options.show();
  FocusField(options.edtPointStoreDist);  // its page shown
  for (QDoubleSpinBox* b : boxes) {
    SCOPED_TRACE(b->objectName().toStdString());
    b->setValue(1);
    EXPECT_TRUE(b->text().startsWith("1.")) << b->text().toStdString();  // a point, not "1,00"
    Type(b, "2.5");
    EXPECT_DOUBLE_EQ(b->value(), 2.5);
    Type(b, "3,5");  // a typed comma is the decimal point
    EXPECT_DOUBLE_EQ(b->value(), 3.5);
    EXPECT_TRUE(b->text().startsWith("3.5")) << b->text().toStdString();
  }
}

TEST_F(NumberBoxes, AWholeNumberBoxRefusesTheDecimalsAloud) {
  TfrmKjPrint print;
  print.show();
  QSpinBox* b = print.udStartPage;
  b->setRange(1, 1000);
  EXPECT_EQ(FieldName(b), "Kezdő oldalszám");
  Type(b, "2.5");
  EXPECT_EQ(b->value(), 2);  // never 25
  EXPECT_TRUE(FieldNoteText().contains("csak egész szám")) << FieldNoteText().toStdString();
  Type(b, "2,5");
  EXPECT_EQ(b->value(), 2);
  // After another key the digits count again.
  b->setFocus();
  b->selectAll();
  QTest::keyClicks(b, "2.");
  QTest::keyClick(b, Qt::Key_Backspace);
  QTest::keyClicks(b, "7");
  b->interpretText();
  EXPECT_EQ(b->value(), 7);
  // A key the box cannot take is told with the box's range.
  Type(b, "x");
  EXPECT_TRUE(FieldNoteText().contains("1 és 1000 között")) << FieldNoteText().toStdString();
}

// Key sequences typed into a real whole-number box (the field-book print's start page): the
// decimals after a refused point are refused, but only while the cursor stands where the point
// was refused; a moved cursor or a selection makes digits digits again.
TEST_F(NumberBoxes, TheRefusedPointHoldsOnlyTheDigitsRightAfterIt) {
  TfrmMjkPrintOptions print;
  print.show();
  QSpinBox* b = print.udStartPage;
  QLineEdit* edit = b->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  using Step = std::function<void()>;
  auto keys = [b](const char* t) -> Step { return [b, t] { QTest::keyClicks(b, t); }; };
  auto key = [b](Qt::Key k) -> Step { return [b, k] { QTest::keyClick(b, k); }; };
  // Selected with the mouse: a double click on the word, as a user selects it.
  auto mouseSelect = [edit]() -> Step {
    return [edit] { QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(edit->width() / 4, edit->height() / 2)); };
  };
  // A click that puts the cursor before the first digit.
  auto mouseHome = [edit]() -> Step {
    return [edit] { QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(1, edit->height() / 2)); };
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
    const char* text;
  } cases[] = {
      {"2.5", {keys("2.5")}, "2"},
      {"2,55", {keys("2,55")}, "2"},
      {"2. Home 1", {keys("2."), key(Qt::Key_Home), keys("1")}, "12"},
      {"2.5 Home 1", {keys("2.5"), key(Qt::Key_Home), keys("1")}, "12"},
      {"2. Left 1", {keys("2."), key(Qt::Key_Left), keys("1")}, "12"},
      {"2.5 selected by the mouse, 7", {keys("2.5"), mouseSelect(), keys("7")}, "7"},
      {"2. clicked before the 2, 1", {keys("2."), mouseHome(), keys("1")}, "12"},
      {"2. Backspace 7", {keys("2."), key(Qt::Key_Backspace), keys("7")}, "7"},
      {"2.5 Shift+Home 3", {keys("2.5"), [b] { QTest::keyClick(b, Qt::Key_Home, Qt::ShiftModifier); }, keys("3")}, "3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    b->setFocus();
    b->selectAll();
    for (const Step& s : c.steps) s();
    EXPECT_EQ(edit->text().toStdString(), c.text);
    b->interpretText();
    EXPECT_EQ(b->value(), std::stoi(c.text));
    QTest::keyClick(b, Qt::Key_End);  // ends a refusal left from the case
  }
}

// The note of a refused key stands where it covers no other field of its dialog, and goes with
// the next key and with a change of focus.
TEST_F(NumberBoxes, TheNoteOfARefusedKeyCoversNoFieldAndGoesWithTheNextKey) {
  TfrmMjkPrintOptions print;
  print.show();
  print.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&print));
  QWidget* fields[] = {print.edtMjkName, print.edtFn, print.edtMsz, print.rbFull, print.rbExtract, print.btnOK,
                       print.btnCancel};
  auto covers = [](const QRect& note, QWidget* w) {
    return note.intersects(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
  };
  print.udStartPage->setFocus();
  print.udStartPage->selectAll();
  QTest::keyClicks(print.udStartPage, "3.");
  EXPECT_TRUE(FieldNoteText().contains("csak egész szám")) << FieldNoteText().toStdString();
  const QRect note = FieldNoteGeometry();
  for (QWidget* w : fields) EXPECT_FALSE(covers(note, w)) << w->objectName().toStdString();
  QTest::keyClick(print.udStartPage, Qt::Key_Backspace);  // the next key
  EXPECT_TRUE(FieldNoteText().isEmpty()) << FieldNoteText().toStdString();
  QTest::keyClicks(print.udStartPage, "x");
  EXPECT_FALSE(FieldNoteText().isEmpty());
  print.edtFn->setFocus();  // a change of focus
  EXPECT_TRUE(FieldNoteText().isEmpty()) << FieldNoteText().toStdString();

  // A numeric edit of a grid (the point entry's Y over X): nothing under Y is covered either.
  TfrmKoordBevitel entry;
  entry.show();
  entry.edtY->setFocus();
  QTest::keyClicks(entry.edtY, "q");
  EXPECT_TRUE(FieldNoteText().contains("„q”")) << FieldNoteText().toStdString();
  EXPECT_FALSE(covers(FieldNoteGeometry(), entry.edtX));
  EXPECT_FALSE(covers(FieldNoteGeometry(), entry.edtPsz));
  // A whole-number edit's note speaks of whole numbers; a point typed stays, to be refused by
  // name when the dialog takes it, never read as the digits around it.
  entry.edtPszNov->clear();
  QTest::keyClicks(entry.edtPszNov, "1x");
  EXPECT_TRUE(FieldNoteText().endsWith("mezőbe egész szám írható (például 12).")) << FieldNoteText().toStdString();
  QTest::keyClicks(entry.edtPszNov, "2.5");
  EXPECT_EQ(entry.edtPszNov->text(), "12.5");
}

}  // namespace
