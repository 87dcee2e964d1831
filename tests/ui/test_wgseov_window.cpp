/*
 * Drives the WGS84/EOV transformation window against a made-up point table whose answer is known
 * beforehand: geocentric positions differ from the GRS67 ones by exactly +50, -70, +10 m. The
 * fixture opens a scratch workspace and writes that table to disk, and each test then builds the
 * window on that folder and calls its click handlers directly. Expected coordinates come from
 * applying the shift by hand around EovToGrs and GrsToEov, so a wrong sign or axis shows up as an
 * error of many metres. Messages and file dialogs go through the fixture's `ui` object, which
 * records texts and returns prepared answers.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTableWidget>

#include <cmath>
#include <fstream>
#include <numbers>

#include "adjust/wgseov.h"
#include "common/inifile.h"
#include "common/vsstring.h"
#include "common/zstream.h"
#include "core/filedialog.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/workspace.h"
#include "kvvetulet/kvvetulet.h"
#include "mainwin_fixture.h"
#include "ui/startup.h"
#include "ui/tfrmkozospont.h"
#include "ui/tfrmwgseov.h"
#include "ui/tfrmwgseovinfo.h"
#include "uitest_util.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// A built-in table whose WGS84 positions are the GRS67 ones shifted by a known amount, so every
// automatic set reproduces the shift.
TWgsEovTable ShiftTable() {
  TWgsEovTable t;
  for (int i = 0; i < 120; ++i) {
    TWgsEovBuiltinPoint b;
    b.Psz = "T" + std::to_string(i);
    // The column runs fastest: i = 65 gives Y = 640000 + 2000 * 5 = 650000 and X = 190000 + 2000 *
    // 5 = 200000. The grid is 12 points wide and 10 deep.
    b.Y = 640000 + 2000 * (i % 12);
    b.X = 190000 + 2000 * (i / 12);
    // Heights step through nine levels from 100 to 764 m and change from point to point (i = 0
    // gives 100, i = 1 gives 681), so the points do not lie on one plane.
    b.H = 100 + 83 * ((i * 7) % 9);
    // The shift is added after the conversion, in geocentric metres. Tests that build WGS84 input
    // repeat +50, -70, +10, and those that undo it use the opposite signs; change all of them
    // together.
    EovToGrs(b.Y, b.X, b.H, &b.Xw, &b.Yw, &b.Zw);
    b.Xw += 50;
    b.Yw -= 70;
    b.Zw += 10;
    t.push_back(b);
  }
  return t;
}

// Gives each test an open workspace "A" and a program folder holding only data2.zlb. The window is
// not made here, because some tests must prepare settings or points before its constructor runs.
class WgsEovWindow : public kvtest::ScratchSettings {
 protected:
  void SetUp() override {
    ScratchSettings::SetUp();
    MakeWorkspace("A");
    ASSERT_TRUE(OpenWorkspace("A"));
    Options.PointStoreAsk = false;
    Options.PointStore = 1;
    Options.PointStoreZ = 1;
    data_ = root_ / "prog";
    fs::create_directories(data_);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test body can construct a window that reads it.
    std::ofstream(data_ / "data2.zlb", std::ios::binary) << ZCompress(EncodeBuiltinPoints(ShiftTable()));
  }
  // Makes the next save dialogs return this path as accepted. The path is captured by value, since
  // the handler outlives this call.
  void AnswerSave(const fs::path& file) {
    ui.dialogHandlers[kDlgFileSave] = [file](const std::any&) { return std::any(FileDialogAnswer{true, file.string(), 1}); };
  }
  // Appends to the global coordinate list, so the order of the calls is the list order that the
  // pairing test relies on.
  static void Add(const std::string& psz, double a, double b, double c, int vet) {
    TKoord p = Point(psz, a, b);
    p.Z = c;
    p.Vetulet = vet;
    KoordList.Append(p);
  }
  fs::path data_;
};

TEST_F(WgsEovWindow, StartModesAndSettings) {
  {
    // The settings are written and the ini object is gone before the window reads them. The named
    // set does not exist, so the window has to drop the name yet still honour the automatic mode.
    TIniFile ini(GetIniFileName());
    ini.WriteString("WgsEovMain", "Prm", (root_ / "nincs.wep").string());
    ini.WriteBool("WgsEovMain", "AutoPrm", true);
    ini.UpdateFile();
  }
  {
    TfrmWgsEov w(nullptr, data_);
    ASSERT_TRUE(w.EngineReady());
    EXPECT_EQ(w.BuiltinPoints.size(), 120u);
    EXPECT_TRUE(w.PrmFile.empty());
    EXPECT_TRUE(w.AutoMode);
    EXPECT_TRUE(w.ParamsReady);
    EXPECT_EQ(w.windowTitle(), "Kovandor::WGS-EOV - Automatikus [OGPSH 2007]");
    EXPECT_FALSE(w.mP_User->isEnabled());
    EXPECT_FALSE(w.mT_EW->isVisible());
    w.mP_SaveClick();
    EXPECT_EQ(ui.Texts(MsgKind::Error).back(), "Az automatikus paraméterkészlet nem menthető el");
    // Off with no saved set: no set, the pages refuse.
    w.mP_AutoClick();
    EXPECT_FALSE(w.ParamsReady);
    EXPECT_EQ(w.windowTitle(), "Kovandor::WGS-EOV [OGPSH 2007]");
    w.mT_WEClick();
    EXPECT_EQ(ui.Texts(MsgKind::Error).back(), "Nincs betöltve vagy számítva paraméterkészlet");
    w.FrameClick(1991);  // no data1.zlb here: an empty table, silently
    EXPECT_TRUE(w.BuiltinPoints.empty());
    w.reject();
  }
  TIniFile ini(GetIniFileName());
  // The defaults "x" and true are the opposite of what is expected, so a key that was never
  // written fails here instead of passing by its default.
  EXPECT_EQ(ini.ReadString("WgsEovMain", "Prm", "x"), "");
  EXPECT_FALSE(ini.ReadBool("WgsEovMain", "AutoPrm", true));
}

TEST_F(WgsEovWindow, CentroidSetSavedAndShown) {
  TfrmWgsEov w(nullptr, data_);
  w.mP_BuiltinClick();
  const fs::path out = root_ / "Munkater" / "A" / "c.wep";
  // The answer is in place before the first OK click: a save that wrongly went ahead would create
  // the file, and the next check would see it.
  AnswerSave(out);
  w.btnBuiltinOKClick();  // before "Számítás": nothing
  EXPECT_FALSE(fs::exists(out));
  // This centre coincides with table point T65, well inside the grid; the calculation takes 8
  // points into the set.
  w.edtSYeov->setText("650000");
  w.edtSXeov->setText("200000");
  w.btnBuiltinCalcClick();
  EXPECT_EQ(w.InCount, 8);
  w.btnBuiltinOKClick();
  ASSERT_TRUE(fs::exists(out));
  EXPECT_TRUE(w.ParamsReady);
  EXPECT_EQ(w.CurrentPrm.Name, "c.wep");
  EXPECT_EQ(w.windowTitle(), "Kovandor::WGS-EOV - c.wep [OGPSH 2007]");
  EXPECT_EQ(w.CurrentPage(), TfrmWgsEov::pMain);
  w.frmPrmInfo->Refresh();
  EXPECT_EQ(w.frmPrmInfo->lblPrmName->text(), "c.wep  (súlyponti)");
  EXPECT_EQ(w.frmPrmInfo->lblSign->text(), "");

  // The keyboard page: 47.3000, 19.0500, 150 is 47°30', 19°05', h 150.
  w.mT_WEClick();
  w.edtWEX->setText("47.3000");
  w.edtWEY->setText("19.0500");
  w.edtWEZ->setText("150");
  w.btnWEKeybClick();
  double x, y, z;
  // The expected result is worked out without the window: angles in radians to geocentric metres,
  // then the table's shift taken off again, then GRS67 to EOV.
  WgsToEur((47.5) * std::numbers::pi / 180, (19 + 5 / 60.0) * std::numbers::pi / 180, 150, &x, &y, &z);
  double ey, ex, eh;
  GrsToEov(x - 50, y + 70, z - 10, &ey, &ex, &eh);
  EXPECT_NEAR(w.edtWEYeov->text().toDouble(), ey, 0.01);
  EXPECT_NEAR(w.edtWEHeov->text().toDouble(), eh, 0.01);
}

// The keyboard page names a position it cannot convert: outside the EOV range (Y typed as 6500
// in place of 650 000), or in automatic mode outside the table's area (here Y 640 000 - 662 000,
// X 190 000 - 208 000); the result fields then stay empty.
TEST_F(WgsEovWindow, KeyboardPageRefusesPositionsOutsideTheSystem) {
  TfrmWgsEov w(nullptr, data_);
  w.mP_AutoClick();
  ASSERT_TRUE(w.AutoMode);
  w.mT_WEClick();
  const struct {
    // The text the error must contain; null marks a position that has to convert.
    const char *y, *x, *says;
  } cases[] = {
      {"6500", "200000", "kívül esik az EOV tartományán"},
      {"700000", "200000", "kívül esik az országos pontok területén"},
      {"651000", "201000", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.y) + " " + c.x);
    // Recorded errors pile up over the whole test, so each case compares with the count just
    // before it.
    const size_t before = ui.Texts(MsgKind::Error).size();
    w.edtEWYeov->setText(c.y);
    w.edtEWXeov->setText(c.x);
    w.edtEWHeov->setText("120");
    w.btnEWKeybClick();
    const auto errors = ui.Texts(MsgKind::Error);
    if (c.says) {
      ASSERT_EQ(errors.size(), before + 1);
      EXPECT_NE(errors.back().find(c.says), std::string::npos) << errors.back();
      EXPECT_NE(errors.back().find(std::string("Y=") + c.y + ".000"), std::string::npos) << errors.back();
      EXPECT_TRUE(w.edtEWX->text().isEmpty());
      EXPECT_TRUE(w.edtEWFi->text().isEmpty());
    } else {
      EXPECT_EQ(errors.size(), before);
      // The refused case before this one left the fields empty, so any text here comes from this
      // conversion.
      EXPECT_FALSE(w.edtEWX->text().isEmpty());
    }
  }
  // WGS84 -> EOV: 47°30', 19°05' lies some 40 km north of the table: refused, nothing shown.
  const size_t before = ui.Texts(MsgKind::Error).size();
  w.edtWEX->setText("47.3000");
  w.edtWEY->setText("19.0500");
  w.edtWEZ->setText("150");
  w.btnWEKeybClick();
  ASSERT_EQ(ui.Texts(MsgKind::Error).size(), before + 1);
  EXPECT_NE(ui.Texts(MsgKind::Error).back().find("országos pontok területén"), std::string::npos);
  EXPECT_TRUE(w.edtWEYeov->text().isEmpty());
  // Within the table it converts.
  double g[3];
  EovToGrs(651000, 201000, 300, &g[0], &g[1], &g[2]);
  // The same fields take geocentric metres here, where they took degrees and minutes above. Fixed
  // notation with three decimals matters: the default number format would round millions of metres
  // to six significant digits.
  w.edtWEX->setText(QString::number(g[0] + 50, 'f', 3));
  w.edtWEY->setText(QString::number(g[1] - 70, 'f', 3));
  w.edtWEZ->setText(QString::number(g[2] + 10, 'f', 3));
  w.btnWEKeybClick();
  EXPECT_EQ(ui.Texts(MsgKind::Error).size(), before + 1);
  EXPECT_NEAR(w.edtWEYeov->text().toDouble(), 651000, 0.01);
  EXPECT_NEAR(w.edtWEXeov->text().toDouble(), 201000, 0.01);
}

TEST_F(WgsEovWindow, UserSetFromCommonPoints) {
  TfrmWgsEov w(nullptr, data_);
  std::string kkj;
  const double pos[][3] = {{650000, 200000, 100}, {655000, 201000, 350}, {651000, 206000, 220},
                           {647000, 203000, 610}, {653000, 195000, 480}};
  for (int i = 0; i < 5; ++i) {
    double g[3];
    EovToGrs(pos[i][0], pos[i][1], pos[i][2], &g[0], &g[1], &g[2]);
    // One line per point: number, EOV Y, X and height, then geocentric X, Y and Z with the shift
    // applied, all rounded to the millimetre.
    kkj += std::to_string(i + 1) + " " + RealToText(0, 3, pos[i][0]) + " " + RealToText(0, 3, pos[i][1]) + " " +
           RealToText(0, 3, pos[i][2]) + " " + RealToText(0, 3, g[0] + 50) + " " + RealToText(0, 3, g[1] - 70) + " " +
           RealToText(0, 3, g[2] + 10) + "\r\n";
  }
  const fs::path f = root_ / "k.kkj";
  std::ofstream(f, std::ios::binary) << kkj;
  w.mP_UserClick();
  w.LoadCommonFile(f.string());
  ASSERT_EQ(w.CommonPoints.size(), 5u);
  EXPECT_EQ(w.InCount, 5);
  EXPECT_EQ(w.lblUserPoints->text(), "5 db.");
  EXPECT_EQ(w.sgUser->item(1, 0)->text(), "Be");
  EXPECT_LT(w.sgUser->item(1, 6)->text().toDouble(), 0.003);  // the millimetre rounding of the inputs
  // Taking one point out leaves 5 - 1 = 4 in. The next toggle would leave three, so the counts
  // must stay at four in and one out.
  w.ToggleCommonPoint(4);
  EXPECT_EQ(w.InCount, 4);
  w.ToggleCommonPoint(3);  // four in: refused
  EXPECT_EQ(w.InCount, 4);
  EXPECT_EQ(w.lblUserOut->text(), "1 db");
  EXPECT_GT(w.frmPrmShow->width(), 0);
  // The plot's hint over a point: number and residuals, lines parted by LF CR.
  const TWgsEovPoint& p1 = w.CommonPoints[0];
  EXPECT_EQ(w.frmPrmShow->PointHint(0), "1\n\rey= " + RealToText(0, 3, p1.Ey) + "\n\rex= " + RealToText(0, 3, p1.Ex) +
                                            "\n\reh= " + RealToText(0, 3, p1.Eh));

  const fs::path out = root_ / "Munkater" / "A" / "u.wep";
  ui.dialogHandlers[kDlgFileSave] = [out](const std::any& r) {
    // The proposed name comes from the loaded k.kkj. This check runs only if the dialog is asked
    // for, which the test for the written file then confirms.
    EXPECT_EQ(std::any_cast<const FileDialogRequest&>(r).fileName, "k.wep");
    return std::any(FileDialogAnswer{true, out.string(), 1});
  };
  w.btnUserOKClick();
  ASSERT_TRUE(fs::exists(out));
  EXPECT_EQ(w.CurrentPrm.Kind, 1);
  EXPECT_TRUE(w.CommonPoints.empty());
  const auto& trf = Naplo().Lines(NaploPageIndex(npTrf));
  // Stops the test before the index below could run past a short log page.
  ASSERT_GT(trf.size(), 10u);
  EXPECT_EQ(trf[2], "Transzformációs paraméterek számítása: WGS84 <-> EOV");
  w.frmPrmInfo->Refresh();
  EXPECT_EQ(w.frmPrmInfo->lblPrmName->text(), "u.wep  (felhasználói)");
  EXPECT_EQ(w.frmPrmInfo->lblSign->text(), "Kovandor");
  // Read back from disk, so the signature is checked as stored in the file and not as the window
  // holds it.
  TWgsEovPrm back;
  ASSERT_TRUE(LoadWep(back, out));
  EXPECT_EQ(UnscrambleSignature(back.Signature), "Kovandor");
}

TEST_F(WgsEovWindow, PairingFindsThePartnerAndConvertsTheList) {
  double g[3];
  EovToGrs(651000, 201000, 300, &g[0], &g[1], &g[2]);
  Add("W1", g[1] - 70, g[0] + 50, g[2] + 10, kVetW84);  // geocentric Y in Y, X in X
  Add("E0", 651000.5, 201000, 300, 0);
  Add("E1", 651000.02, 201000.01, 300.03, 0);
  // E0 is half a metre off. Counting height, E2 is nearer (0.030 m) than E1 (about 0.037 m), so
  // picking E1 shows that list order decides, not the smallest distance.
  Add("E2", 651000.03, 201000, 300, 0);
  TfrmWgsEov w(nullptr, data_);
  {
    // Must exist before the click, which blocks in the dialog's modal loop while this answer runs.
    // Leaving the block ends the handle, and the test fails if the dialog never opened.
    auto watch = kvtest::WhenModal<TfrmKozospont>([](TfrmKozospont* d) {
      EXPECT_TRUE(d->cbAutoDst->isVisible());
      EXPECT_EQ(d->cmbSrc->currentText(), "W84");
      d->lstSrc->setCurrentRow(0);
      d->lstSrcClick();
      ASSERT_TRUE(d->lstDst->currentItem());
      EXPECT_EQ(d->lstDst->currentItem()->text(), "E1");  // the first within 0.1 m in list order
      d->btnOKClick();
    });
    w.mP_UserClick();
    w.brnKPSelectClick();
  }
  ASSERT_EQ(w.CommonPoints.size(), 1u);
  EXPECT_EQ(w.CommonPoints[0].Psz, "W1");
  // The EOV side is E1's stored value, not the exact 651000, while the geocentric side comes from
  // W1 with its X read from the X field.
  EXPECT_EQ(w.CommonPoints[0].Y, 651000.02);
  EXPECT_EQ(w.CommonPoints[0].Xw, g[0] + 50);

  w.mP_AutoClick();
  w.mT_SelClick();
  w.cmbSelSrcVet->setCurrentIndex(1);
  ASSERT_EQ(w.lstSelSrc->count(), 1);
  w.lstSelSrc->selectAll();
  w.lstSelDst->addItem("W1");
  w.btnSelCalcClick();
  TKoord e;
  // The converted point keeps the name W1 and is told apart from its source by the projection code
  // 0.
  ASSERT_TRUE(FindPointVet("W1", 0, e));
  EXPECT_NEAR(e.Y, 651000, 0.01);
  EXPECT_NEAR(e.Z, 300, 0.01);
  EXPECT_TRUE(fs::exists(root_ / "Munkater" / "A" / "A.kvkj"));
}

}  // namespace

// The maintainer's file page: refused without a set, then a file converted in automatic mode.
TEST_F(WgsEovWindow, FilePageConvertsAFileForTheMaintainer) {
  SetMaintainerMode(true);
  // Maintainer mode is global, so it is reset on every way out, including a failed ASSERT that
  // returns early. Declared before the window, this object is destroyed after it.
  struct Off {
    ~Off() { SetMaintainerMode(false); }
  } off;
  TfrmWgsEov w(nullptr, data_);
  ASSERT_TRUE(w.EngineReady());
  EXPECT_TRUE(w.mT_EW->isEnabled());
  w.mT_EW->trigger();
  EXPECT_EQ(ui.Texts(MsgKind::Error).back(), "Nincs betöltve vagy számítva paraméterkészlet");
  w.mP_AutoClick();
  w.mT_EW->trigger();
  EXPECT_EQ(w.CurrentPage(), TfrmWgsEov::pWgsEov);

  // Two points 47.25 N, 19.0 E, within reach of the table; with the shift table every point comes
  // back without the shift.
  const fs::path in = root_ / "pontok.txt";
  std::ofstream(in) << "P1;47.25;19.0;150;kő\nP2;47.26;19.01;160\n";
  w.edtWgsIn->setText(QString::fromStdString(in.string()));
  w.edtEovOut->setText(QString::fromStdString((root_ / "eov.dat").string()));
  w.btnWgsEovCalcClick();
  EXPECT_EQ(ui.Texts(MsgKind::Info).back(), "2 db pont kovertálása kész.");
  EXPECT_TRUE(fs::exists(root_ / "pontok.trjkv.txt"));
  EXPECT_EQ(w.pbWgsEov->value(), 0);

  // A form not provided says so and reports no success.
  const size_t infos = ui.Texts(MsgKind::Info).size();
  // Feeds the file written by the first conversion back in, so this half depends on that one
  // having succeeded.
  w.edtEovIn->setText(QString::fromStdString((root_ / "eov.dat").string()));
  w.edtWgsOut->setText(QString::fromStdString((root_ / "g7.txt").string()));
  w.cmbWgsOutFmt->setCurrentIndex(2);
  w.btnEovWgsCalcClick();
  EXPECT_EQ(ui.Texts(MsgKind::Plain).back(), "Még nincs kész: G7TOWIN out");
  // The info count must not grow: the unsupported format may report itself but not a finished
  // conversion.
  EXPECT_EQ(ui.Texts(MsgKind::Info).size(), infos);
  w.cmbWgsOutFmt->setCurrentIndex(1);
  w.btnEovWgsCalcClick();
  EXPECT_EQ(ui.Texts(MsgKind::Info).back(), "2 db pont transzformálása kész.");
  w.reject();
}
