/*
 * Drives the window that prints the coordinate list and the one that changes many points at once,
 * both on a scratch workspace. A replacement printer collects what would be printed, so the tests
 * compare the lines, the titles and the filters as plain data. Modal windows are operated from
 * callbacks armed before the window opens, while messages and yes/no answers go through the
 * scripted port. The bulk change is checked twice, in the list handed to the window and in the
 * observation record read back from disk.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QDateEdit>
#include <QTest>

#include <memory>

#include "common/datetime.h"
#include "core/kvkj.h"
#include "core/mjk.h"
#include "core/workspace.h"
#include "mainwin_fixture.h"
#include "ui/printtextlist.h"
#include "ui/tfrmkjprint.h"
#include "ui/tfrmkoordpszcsere3.h"
#include "ui/tfrmkovandor.h"
#include "uitest_util.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// The coordinates are the same for every point, so printed lines differ only in the number, and
// the filters can act only on the flag, the projection and the source.
TKoord Pt(const std::string& psz, uint8_t apt, int vet = 0, uint8_t src = 0) {
  TKoord p;
  p.Psz = psz;
  p.Jel = "K";
  p.Y = 650000.5;
  p.X = 240000.25;
  p.Z = 101.5;
  p.Apt = apt;
  p.Vetulet = vet;
  p.Forras = src;
  p.Datum = EncodeDate(2024, 5, 10);
  return p;
}

class KjWindows : public kvtest::ScratchSettings {
 protected:
  void SetUp() override {
    ScratchSettings::SetUp();
    MakeWorkspace("A");
    ASSERT_TRUE(OpenWorkspace("A"));
    // The printer captures this fixture, so TearDown has to take it out again before the fixture
    // is destroyed.
    SetTextListPrinter([this](const TextListPrint& p) { printed.push_back(p); });
  }
  void TearDown() override {
    SetTextListPrinter({});
    ScratchSettings::TearDown();
  }
  std::vector<std::string> Errors() const { return ui.Texts(MsgKind::Error); }
  std::vector<TextListPrint> printed;
};

}  // namespace

TEST_F(KjWindows, PrintFromTheMenuWithTheListsAndTheMessages) {
  for (const char* n : {"9", "100", "2", "10"}) KoordList.Append(Pt(n, 1));
  KoordList.Append(Pt("R1", 0));
  KoordList.Append(Pt("W", 1, 6));
  // The fifth user name appears as item 19 of the source list, and S is given source 19 so that it
  // alone carries this name.
  std::array<std::string, 5> user{"", "", "", "", "fh5"};
  SetUserKrdSrcNames(user);
  KoordList.Append(Pt("S", 1, 0, 19));
  TfrmKovandor win;
  QAction* item = win.Item("mnuKoordNyomtat");
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isEnabled());
  bool ran = false;
  auto answer = kvtest::WhenModal([&](QWidget* w) {
    auto* d = qobject_cast<TfrmKjPrint*>(w);
    ASSERT_NE(d, nullptr);
    ran = true;
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Koordináta jegyzék nyomtatás"));
    EXPECT_EQ(d->cmbVet->currentText(), QStringLiteral("EOV"));
    EXPECT_EQ(d->cmbSrc->currentText(), QStringLiteral("-Minden forrás-"));
    EXPECT_EQ(d->cmbSrc->itemText(19), QStringLiteral("fh5"));
    // Base points of every projection, once each, as texts.
    ASSERT_EQ(d->cmbStartPsz->count(), 6);
    // Numbers are ordered as texts: 10, 100, 2, 9, S, W. That makes six base points, and R1, a
    // detail point, is left out.
    EXPECT_EQ(d->cmbStartPsz->itemText(0), QStringLiteral("10"));
    EXPECT_EQ(d->cmbEndPsz->currentText(), QStringLiteral("W"));
    // 10 .. 9 prints 10, 100, 2 and 9 of EOV, each followed by a blank line.
    d->cmbEndPsz->setCurrentIndex(d->cmbEndPsz->findText("9"));
    QTest::mouseClick(d->btnPrint, Qt::LeftButton);
    ASSERT_EQ(printed.size(), 1u);
    const std::vector<std::string> lines = {
        "10         K            650000.500  240000.250  101.500", " ",
        "100        K            650000.500  240000.250  101.500", " ",
        "2          K            650000.500  240000.250  101.500", " ",
        "9          K            650000.500  240000.250  101.500", " "};
    EXPECT_EQ(printed[0].lines, lines);
    EXPECT_EQ(printed[0].info, "Vetület: EOV");
    EXPECT_EQ(printed[0].title, "Koordináta jegyzék");
    EXPECT_EQ(printed[0].subtitle, "Alappontok");
    EXPECT_EQ(printed[0].listHeader, "Psz        Jel              Y           X         Z      megjegyzés");
    // The source fh5 alone; W84 only with every projection; the end before the start.
    d->cmbEndPsz->setCurrentIndex(d->cmbEndPsz->count() - 1);
    d->cmbSrc->setCurrentIndex(19);
    d->btnPrintClick();
    ASSERT_EQ(printed.size(), 2u);
    // One point gives two lines, its own and the blank one after it.
    ASSERT_EQ(printed[1].lines.size(), 2u);
    EXPECT_EQ(printed[1].lines[0].substr(0, 2), "S ");
    // Item 20 lifts the source filter. Item 6 of the projection list takes in the EOV points as
    // well as W, so here it means every projection and not projection 6 alone.
    d->cmbSrc->setCurrentIndex(20);
    d->cmbVet->setCurrentIndex(6);
    d->cbMkj->setChecked(true);
    d->btnPrintClick();
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(printed[2].lines.size(), 12u);  // 10, 100, 2, 9, S and W
    EXPECT_NE(printed[2].listHeader.find("epsz"), std::string::npos);
    // In text order 9 comes after 10, so this range is reversed and gives the first of the two
    // messages checked at the end.
    d->cmbStartPsz->setCurrentIndex(d->cmbStartPsz->findText("9"));
    d->cmbEndPsz->setCurrentIndex(d->cmbEndPsz->findText("10"));
    d->btnPrintClick();
    // Detail points: the subtitle follows, a source without such points finds none.
    d->rbReszlet->setChecked(true);
    EXPECT_EQ(d->edtAlcim->text(), QStringLiteral("Részletpontok"));
    EXPECT_EQ(d->cmbStartPsz->count(), 1);
    // The only detail point, R1, has source 0, so source 3 finds nothing and gives the second
    // message.
    d->cmbSrc->setCurrentIndex(3);
    d->btnPrintClick();
    d->rb4000->setChecked(true);
    EXPECT_EQ(d->edtAlcim->text(), d->cmb4000->currentText());
    d->close();
  });
  // The trigger returns only after the callback has closed the window; ran shows that the callback
  // was reached at all.
  item->trigger();
  EXPECT_TRUE(ran);
  EXPECT_EQ(Errors(), (std::vector<std::string>{"Érvénytelen intervallum",
                                                "Nem találtam a feltételeknek megfelelő pontokat"}));
}

TEST_F(KjWindows, PrintOfAnEmptyList) {
  TfrmKjPrint d;
  d.show();
  d.btnPrintClick();
  EXPECT_EQ(Errors(), (std::vector<std::string>{"Nics mit nyomtatni"}));
}

// The bulk change on its own: the sample, a refused check, the question, and the record renamed
// in the saved file, once, with the number the record already holds skipped.
TEST_F(KjWindows, BulkChangeRenamesInTheSavedRecord) {
  Jkv.ApCount = 1;
  Jkv.Ap[1].Psz = "ALL1";
  Jkv.MpCount = 2;
  Jkv.Mp[1].Psz = "P1";
  Jkv.Mp[2].Psz = "11";
  // The record must be on disk before the change, since the final checks read the file.
  SaveJkv();
  TKoords list = {Pt("P1", 1), Pt("P2", 1), Pt("P3", 1)};
  TfrmKoordPszCsere3 d;
  // Starts as true so that the later check fails if the callback never gets to the accepted OK,
  // which closes the window.
  bool ok = true;
  auto watch = kvtest::WhenModal<TfrmKoordPszCsere3>([&](TfrmKoordPszCsere3* w) {
    EXPECT_EQ(w->pages->currentIndex(), 0);
    EXPECT_FALSE(w->pages->isTabEnabled(3));
    EXPECT_EQ(w->dtpDatum->date(), QDate::currentDate());
    w->cbPszCsere->setChecked(true);
    QTest::keyClicks(w->edtStart, "10");
    EXPECT_EQ(w->udNumbers->value(), 2);
    EXPECT_EQ(w->lblSample->text(), QStringLiteral("Minta: 10 ---> 12"));
    w->cbZ->setChecked(true);
    // A text that is no number stops the change before the question: the window stays open and the
    // focus returns to the field.
    w->edtZ->setText("x");
    w->btnOkClick();
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "A „Z = Z +” mezőben nem szám áll: „x”. A számot tizedesponttal írja (például 12.5)."}));
    EXPECT_EQ(w->focusWidget(), w->edtZ);
    w->edtZ->setText("1.5");
    w->cbMjkPszCsere->setChecked(true);
    // The answer is set before the click, because the question is asked and answered inside
    // btnOkClick.
    ui.answers = {false};
    w->btnOkClick();  // No: nothing changes
    EXPECT_DOUBLE_EQ(list[0].Z, 101.5);
    ui.answers = {true};
    w->btnOkClick();
    ok = w->isVisible();
  });
  EXPECT_TRUE(d.Execute(list, {0, 1, 2}));
  EXPECT_FALSE(ok);
  // The numbers run 10, 11, 12 over the three points. As 11 is taken in the record, P2 keeps its
  // own number, yet the count moves on and P3 becomes 12, not 11.
  EXPECT_EQ(list[0].Psz, "10");
  EXPECT_EQ(list[1].Psz, "P2");  // 11 names a point of the record
  EXPECT_EQ(list[2].Psz, "12");
  // 101.5 + 1.5, added once although OK was pressed three times.
  EXPECT_DOUBLE_EQ(list[2].Z, 103.0);
  // Loaded into a separate record, so the checks see the saved file and not the Jkv in memory.
  auto saved = std::make_unique<TJkv>();
  TJkvFileTable files;
  LoadJkvFrom(Options.WorkspaceDir, Munkater.Nev, *saved, files);
  EXPECT_EQ(saved->Mp[1].Psz, "10");
  EXPECT_EQ(saved->Mp[2].Psz, "11");
}
