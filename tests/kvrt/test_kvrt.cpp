// The template designer library: its entry point, the one hidden holder, and a template edited,
// saved and printed.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "common/atomicfile.h"
#include "common/fileutils.h"
#include "common/programfolders.h"
#include "companions/kvrt/kvrt.h"
#include "companions/kvrt/kvrt_main.h"
#include "report/rptcimlap.h"
#include "report/rpttemplate.h"
#include "ui/uitest_util.h"
#include "uilang/numberfield.h"

using namespace kv;

namespace {

namespace fs = std::filesystem;

fs::path FreshDir(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  fs::path dir = fs::path(tmp ? tmp : "/tmp") / ("kvrt_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

// The built-in title page saved as a file of the user's, as he starts a template of his own.
fs::path UserTemplate(const fs::path& dir, const std::string& name = "sajat.kvrt") {
  const fs::path file = dir / name;
  SaveTemplate(Q(file), BuiltInTitleTemplate());
  return file;
}

void Trigger(TfrmKvrtDesigner* d, const char* name) {
  QAction* a = d->findChild<QAction*>(QString::fromLatin1(name));
  ASSERT_NE(a, nullptr) << name;
  a->trigger();
}

// Canvas pixels of a point given in template units (the page sits 16 pixels in).
QPoint Px(const TfrmKvrtDesigner* d, double x, double y) {
  return QPoint(int(16 + x * d->Zoom()), int(16 + y * d->Zoom()));
}

// Under the Hungarian default locale, as the programs run: the page, margin and position boxes
// show a decimal point, and "2.5" typed into one is 2.5 mm (a typed comma the same), never 25.
TEST(Designer, NumberBoxesTakeADecimalPointUnderTheHungarianLocale) {
  const QLocale old;
  QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
  InstallNumberBoxRule();
  const fs::path file = UserTemplate(FreshDir("locale"));
  std::vector<std::string> failures;
  auto w = kvtest::WhenModal<TfrmKvrtDesigner>([&](TfrmKvrtDesigner* d) {
    d->tellUser = [](const QString&) {};
    d->askSaveChanges = [] { return TfrmKvrtDesigner::CloseAnswer::Discard; };
    d->Select(0);
    for (QDoubleSpinBox* b : {d->edtMarginLeft, d->edtMarginTop, d->edtLeft, d->edtTop, d->edtPageWidth}) {
      const std::string name = b->objectName().toStdString();
      if (b->text().contains(',')) failures.push_back(name + " shows " + b->text().toStdString());
      for (const char* typed : {"2.5", "2,5"}) {
        b->setFocus();
        b->selectAll();
        QTest::keyClicks(b, typed);
        b->interpretText();
        if (std::abs(b->value() - 2.5) > 1e-9 && b != d->edtPageWidth)
          failures.push_back(name + " took " + typed + " as " + std::to_string(b->value()));
        if (b == d->edtPageWidth && std::abs(b->value() - 25) < 1e-9)  // below its least: never 25
          failures.push_back(name + " took " + typed + " as 25");
      }
    }
    d->reject();
  });
  kvrtedit(nullptr, file.string().c_str());
  QLocale::setDefault(old);
  EXPECT_TRUE(failures.empty()) << failures.front();
}

}  // namespace

TEST(Kvrtedit, AMissingFileGivesMinusOneAndShowsNothing) {
  const fs::path dir = FreshDir("missing");
  // The watch of the test program fails on any window that opens.
  EXPECT_EQ(kvrtedit(nullptr, (dir / "nincs.kvrt").string().c_str()), -1);
  EXPECT_EQ(kvrtedit(nullptr, dir.string().c_str()), -1);  // a folder is no template
  EXPECT_EQ(kvrtedit(nullptr, ""), -1);
  EXPECT_EQ(kvrtedit(nullptr, nullptr), -1);
}

TEST(Kvrtedit, TwoCallsWithDifferentParentsReuseTheHolderAndShowOverTheCurrentWindow) {
  const fs::path file = UserTemplate(FreshDir("parents"), "címlap ősz.kvrt");  // UTF-8 name
  auto first = std::make_unique<QWidget>();
  first->show();
  QWidget* seen = nullptr;
  auto answer = [&](TfrmKvrtDesigner* d) {
    seen = d->parentWidget();
    EXPECT_EQ(d->FileName(), Q(file));
    Trigger(d, "actClose");
  };
  {
    auto w = kvtest::WhenModal<TfrmKvrtDesigner>(answer);
    EXPECT_EQ(kvrtedit(first.get(), file.string().c_str()), 0);  // closed without saving
  }
  EXPECT_EQ(seen, first.get());
  TfrmKVrt* holder = KvrtHolder();
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->objectName(), QStringLiteral("frmKVrt"));
  EXPECT_FALSE(holder->isWidgetType());  // no window, so no window parent to lose

  // The first caller's window is freed, as the title-page dialog is after each use.
  first.reset();
  QWidget second;
  second.show();
  {
    auto w = kvtest::WhenModal<TfrmKvrtDesigner>(answer);
    EXPECT_EQ(kvrtedit(&second, file.string().c_str()), 0);
  }
  EXPECT_EQ(seen, &second);
  EXPECT_EQ(KvrtHolder(), holder);
  EXPECT_EQ(holder->Designer(), nullptr);
}

TEST(Kvrtedit, AForeignTemplateIsRefusedWithAMessage) {
  const fs::path dir = FreshDir("foreign");
  const fs::path file = dir / "idegen.kvrt";
  WriteFileAtomic(file, "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport Version=\"4\"/>");
  QString text;
  auto box = kvtest::WhenModal<QMessageBox>([&](QMessageBox* b) {
    text = b->text();
    b->accept();
  });
  EXPECT_EQ(kvrtedit(nullptr, file.string().c_str()), -2);
  EXPECT_TRUE(text.contains(QStringLiteral("nem Kovandor címlap sablon"))) << text.toStdString();
}

TEST(Designer, ATextAddedMovedAndSavedReadsBackAndPrintsAtItsNewPlace) {
  const fs::path file = UserTemplate(FreshDir("edit"));
  RtTemplate designed;
  QRectF at;
  auto w = kvtest::WhenModal<TfrmKvrtDesigner>([&](TfrmKvrtDesigner* d) {
    const size_t before = d->Template().objects.size();
    Trigger(d, "actAddText");
    ASSERT_EQ(d->Template().objects.size(), before + 1);
    ASSERT_EQ(d->Selected(), int(before));
    const RtObject& o = d->Template().objects.back();
    EXPECT_EQ(o.box, QRectF(64, 64, 200, 20));  // at the top left of the printable area
    // Dragged about 30 units right and 40 down with the mouse, in whole units at the view's zoom...
    QWidget* canvas = d->Canvas();
    const QPoint from = Px(d, 100, 70), to = Px(d, 130, 110);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(canvas, Px(d, 115, 90));
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
    const double dx = std::round((to.x() - from.x()) / d->Zoom()), dy = std::round((to.y() - from.y()) / d->Zoom());
    EXPECT_NEAR(dx, 30, 1.5);
    EXPECT_NEAR(dy, 40, 1.5);
    EXPECT_EQ(d->Template().objects.back().box.topLeft(), QPointF(64 + dx, 64 + dy));
    // ...two more to the right with the arrow key, and one higher with Shift.
    QTest::keyClick(canvas, Qt::Key_Right);
    QTest::keyClick(canvas, Qt::Key_Right);
    QTest::keyClick(canvas, Qt::Key_Down, Qt::ShiftModifier);
    const QRectF moved(66 + dx, 64 + dy, 200, 21);
    EXPECT_EQ(d->Template().objects.back().box, moved);
    // Its text and name through the property panel.
    d->edtText->setPlainText(QStringLiteral("{workid}\nmásodik sor"));
    d->edtName->setText(QStringLiteral("Szam2"));
    d->edtName->textEdited(QStringLiteral("Szam2"));
    EXPECT_TRUE(d->Modified());
    // The maker's first line goes, and comes back with undo.
    d->Select(0);
    Trigger(d, "actDelete");
    EXPECT_FALSE(d->Template().Find(QStringLiteral("comp1")));
    Trigger(d, "actUndo");
    EXPECT_TRUE(d->Template().Find(QStringLiteral("comp1")));
    Trigger(d, "actSave");
    EXPECT_FALSE(d->Modified());
    designed = d->Template();
    at = moved;
    Trigger(d, "actClose");  // nothing unsaved: no question
  });
  EXPECT_EQ(kvrtedit(nullptr, file.string().c_str()), 1);

  const RtTemplate back = LoadTemplate(Q(file));
  EXPECT_TRUE(back == designed);
  const RtObject* added = back.Find(QStringLiteral("Szam2"));
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->box, at);
  EXPECT_EQ(back.objects.size(), BuiltInTitleTemplate().objects.size() + 1);

  TitlePageSpec spec;
  spec.WorkID = QStringLiteral("2024/031");
  const RptPage page = PrepareTitlePage(back, spec).pages.at(0);
  const RptText* printed = nullptr;
  for (const RptText& t : page.texts)
    if (t.text == QStringLiteral("2024/031\nmásodik sor")) printed = &t;
  ASSERT_NE(printed, nullptr);
  EXPECT_NEAR(printed->box.left(), at.left() * 25.4 / 96, 1e-9);
  EXPECT_NEAR(printed->box.top(), at.top() * 25.4 / 96, 1e-9);
}

TEST(Designer, SaveAsPutsTheExtensionAndUnsavedChangesAreAskedAbout) {
  const fs::path dir = FreshDir("saveas");
  const fs::path file = UserTemplate(dir);
  const std::string original = ReadFileBytes(file);
  QString filter;
  auto w = kvtest::WhenModal<TfrmKvrtDesigner>([&](TfrmKvrtDesigner* d) {
    d->askSaveFile = [&](const QString& f) {
      filter = f;
      return Q(dir / "masolat.txt");
    };
    Trigger(d, "actAddEllipse");
    Trigger(d, "actSaveAs");
    EXPECT_EQ(d->FileName(), Q(dir / "masolat.kvrt"));
    // A change after it: closing asks; Cancel stays, No closes without writing.
    Trigger(d, "actAddLine");
    int asked = 0;
    d->askSaveChanges = [&] {
      ++asked;
      return asked == 1 ? TfrmKvrtDesigner::CloseAnswer::Cancel : TfrmKvrtDesigner::CloseAnswer::Discard;
    };
    Trigger(d, "actClose");
    EXPECT_TRUE(d->isVisible());
    Trigger(d, "actClose");
    EXPECT_EQ(asked, 2);
  });
  EXPECT_EQ(kvrtedit(nullptr, file.string().c_str()), 1);  // saved, under another name
  EXPECT_TRUE(filter.endsWith(QStringLiteral(" (*.kvrt)"))) << filter.toStdString();
  EXPECT_GT(filter.size(), 9);
  EXPECT_EQ(ReadFileBytes(file), original);  // the opened file stays as it was
  const RtTemplate copy = LoadTemplate(Q(dir / "masolat.kvrt"));
  EXPECT_EQ(copy.objects.back().kind, RtKind::Ellipse);  // the line after it was not saved
}

TEST(Designer, APictureFileGoesIntoThePictureObjectAndTravelsWithTheTemplate) {
  const fs::path dir = FreshDir("picture");
  const fs::path file = UserTemplate(dir);
  const fs::path png = dir / "logó.png";
  QImage img(40, 20, QImage::Format_RGB32);
  img.fill(QColor(0, 128, 0));
  ASSERT_TRUE(img.save(Q(png)));
  const fs::path notPicture = dir / "szoveg.png";
  WriteFileAtomic(notPicture, "nem kép");
  auto w = kvtest::WhenModal<TfrmKvrtDesigner>([&](TfrmKvrtDesigner* d) {
    const auto& objs = d->Template().objects;
    const int logo = int(std::find_if(objs.begin(), objs.end(),
                                      [](const RtObject& o) { return o.name == QStringLiteral("Logo"); }) -
                         objs.begin());
    d->Select(logo);
    EXPECT_TRUE(d->btnPicture->isEnabled());
    EXPECT_FALSE(d->edtText->isEnabled());
    // A file that holds no picture: said so, nothing changes.
    d->askPictureFile = [&] { return Q(notPicture); };
    auto box = kvtest::WhenModal<QMessageBox>([](QMessageBox* b) { b->accept(); });
    d->btnPicture->click();
    EXPECT_FALSE(d->Modified());
    d->askPictureFile = [&] { return Q(png); };
    d->btnPicture->click();
    EXPECT_EQ(d->edtPicture->text(), Q(png));
    Trigger(d, "actSave");
    Trigger(d, "actClose");
  });
  EXPECT_EQ(kvrtedit(nullptr, file.string().c_str()), 1);
  fs::remove(png);  // the template keeps the picture itself
  const RtTemplate back = LoadTemplate(Q(file));
  const RptPage page = PrepareTemplate(back, {}).pages.at(0);
  ASSERT_EQ(page.pictures.size(), 1u);
  EXPECT_EQ(page.pictures[0].image.pixelColor(3, 3), QColor(0, 128, 0));
}

// The page, its margins and the colours through the property panel: each a step of undo, a
// margin that leaves no page refused with a message, and all of it saved and read back.
TEST(Designer, PageMarginsAndColoursAreEditedSavedAndReadBack) {
  const fs::path file = UserTemplate(FreshDir("page"));
  RtTemplate designed;
  QStringList told;
  auto w = kvtest::WhenModal<TfrmKvrtDesigner>([&](TfrmKvrtDesigner* d) {
    d->tellUser = [&](const QString& text) { told << text; };
    // The built-in page: A4 portrait, 54-unit margins (14.29 mm).
    EXPECT_EQ(d->cmbPaper->currentText(), QStringLiteral("A4"));
    EXPECT_EQ(d->cmbOrientation->currentIndex(), 0);
    EXPECT_NEAR(d->edtMarginLeft->value(), 14.3, 0.05);

    d->cmbPaper->setCurrentIndex(d->cmbPaper->findText(QStringLiteral("A5")));
    EXPECT_EQ(d->Template().pageWidthMm, 148);
    EXPECT_EQ(d->Template().pageHeightMm, 210);
    d->cmbOrientation->setCurrentIndex(1);
    EXPECT_EQ(d->Template().pageWidthMm, 210);
    EXPECT_EQ(d->Template().pageHeightMm, 148);
    EXPECT_EQ(d->edtPageWidth->value(), 210);
    d->edtMarginLeft->setValue(30);
    d->edtMarginBottom->setValue(5);
    EXPECT_NEAR(d->Template().marginLeft * 25.4 / 96, 30, 1e-9);
    EXPECT_NEAR(d->Template().marginBottom * 25.4 / 96, 5, 1e-9);
    // A size of no paper is "custom"; undo takes it back.
    d->edtPageHeight->setValue(150);
    EXPECT_EQ(d->cmbPaper->currentIndex(), d->cmbPaper->count() - 1);
    Trigger(d, "actUndo");
    EXPECT_EQ(d->Template().pageHeightMm, 148);
    EXPECT_EQ(d->cmbPaper->currentText(), QStringLiteral("A5"));
    // 30 + 190 mm of margins on a 210 mm sheet: refused, the panel shows what stands.
    d->edtMarginRight->setValue(190);
    EXPECT_EQ(told.size(), 1);
    EXPECT_NEAR(d->Template().marginRight, 54, 1e-9);
    EXPECT_NEAR(d->edtMarginRight->value(), 14.3, 0.05);

    // Colours: the maker's line, then a new line; a picture has none, Cancel changes nothing.
    QColor answer(200, 0, 0);
    d->askColor = [&](const QColor&) { return answer; };
    d->Select(0);
    ASSERT_EQ(d->Template().objects[0].name, QStringLiteral("comp1"));
    EXPECT_TRUE(d->btnColor->isEnabled());
    d->btnColor->click();
    EXPECT_EQ(d->Template().objects[0].color, qRgb(200, 0, 0));
    EXPECT_EQ(d->btnColor->text(), QStringLiteral("#c80000"));
    Trigger(d, "actAddLine");
    answer = QColor(0, 0, 230);
    d->btnColor->click();
    EXPECT_EQ(d->Template().objects.back().color, qRgb(0, 0, 230));
    answer = QColor();
    d->btnColor->click();
    EXPECT_EQ(d->Template().objects.back().color, qRgb(0, 0, 230));
    const auto& objs = d->Template().objects;
    d->Select(int(std::find_if(objs.begin(), objs.end(), [](const RtObject& o) { return o.kind == RtKind::Picture; }) -
                  objs.begin()));
    ASSERT_GE(d->Selected(), 0);
    EXPECT_FALSE(d->btnColor->isEnabled());
    Trigger(d, "actSave");
    designed = d->Template();
    Trigger(d, "actClose");
  });
  EXPECT_EQ(kvrtedit(nullptr, file.string().c_str()), 1);
  const RtTemplate back = LoadTemplate(Q(file));
  EXPECT_TRUE(back == designed);
  EXPECT_EQ(back.pageWidthMm, 210);
  EXPECT_EQ(back.pageHeightMm, 148);
  EXPECT_NEAR(back.marginLeft * 25.4 / 96, 30, 1e-9);
  EXPECT_EQ(back.Find(QStringLiteral("comp1"))->color, qRgb(200, 0, 0));
  EXPECT_EQ(back.objects.back().kind, RtKind::Line);
  EXPECT_EQ(back.objects.back().color, qRgb(0, 0, 230));
  const RptDocument doc = PrepareTitlePage(back, TitlePageSpec{});
  EXPECT_NEAR(doc.marginLeftMm, 30, 1e-9);
  EXPECT_EQ(doc.pages.at(0).lines.back().color, qRgb(0, 0, 230));
}

// The program's own title page beside the program is never written: "Mentés" on it asks for a
// file of the user's, proposed in the settings folder, and the copy takes the changes.
TEST(Designer, TheProgramsOwnTemplateStaysAndItsSaveGoesToTheUsersCopy) {
  const fs::path builtIn = fs::path(ResourceFolder()) / "cimlap.kvrt";
  if (!fs::is_regular_file(builtIn)) GTEST_SKIP() << "no cimlap.kvrt beside the program";
  const std::string original = ReadFileBytes(builtIn);
  const fs::path settings = SettingsFolder();
  fs::create_directories(settings);
  fs::remove(settings / "cimlap.kvrt");
  int asked = 0;
  auto w = kvtest::WhenModal<TfrmKvrtDesigner>([&](TfrmKvrtDesigner* d) {
    EXPECT_TRUE(d->ReadOnly());
    EXPECT_EQ(d->SaveProposal(), Q(settings / "cimlap.kvrt"));
    d->askSaveFile = [&](const QString&) {
      ++asked;
      return d->SaveProposal();
    };
    Trigger(d, "actAddEllipse");
    Trigger(d, "actSave");
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(d->ReadOnly());
    EXPECT_EQ(d->FileName(), Q(settings / "cimlap.kvrt"));
    Trigger(d, "actAddLine");
    Trigger(d, "actSave");  // the user's copy now: written in place, nothing asked
    EXPECT_EQ(asked, 1);
    Trigger(d, "actClose");
  });
  EXPECT_EQ(kvrtedit(nullptr, builtIn.string().c_str()), 1);
  const std::string after = ReadFileBytes(builtIn);
  if (after != original) WriteFileAtomic(builtIn, original);  // for the tests after this one
  EXPECT_EQ(after, original);
  EXPECT_EQ(QString::fromUtf8(kvrtsavedfile()), Q(settings / "cimlap.kvrt"));
  const RtTemplate copy = LoadTemplate(Q(settings / "cimlap.kvrt"));
  ASSERT_GE(copy.objects.size(), 2u);
  EXPECT_EQ(copy.objects.back().kind, RtKind::Line);
  // Saving over the program's own file by name is refused as well.
  auto again = kvtest::WhenModal<TfrmKvrtDesigner>([&](TfrmKvrtDesigner* d) {
    QString told;
    d->tellUser = [&](const QString& t) { told = t; };
    d->askSaveFile = [&](const QString&) { return Q(builtIn); };
    Trigger(d, "actAddEllipse");
    EXPECT_FALSE(d->SaveAs());
    EXPECT_NE(told.indexOf(QStringLiteral("nem írható felül")), -1) << told.toStdString();
    d->askSaveChanges = [] { return TfrmKvrtDesigner::CloseAnswer::Discard; };
    Trigger(d, "actClose");
  });
  EXPECT_EQ(kvrtedit(nullptr, builtIn.string().c_str()), 0);
  EXPECT_EQ(QString::fromUtf8(kvrtsavedfile()), QString());
  EXPECT_EQ(ReadFileBytes(builtIn), original);
  fs::remove(settings / "cimlap.kvrt");
}
