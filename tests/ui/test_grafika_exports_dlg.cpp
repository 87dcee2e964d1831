// The plan view's export commands and the background-files window, offscreen: the dialogs they
// ask, what they refuse before asking, and the switches of background files and layers.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include <filesystem>

#include "kvvetulet/kvvetulet.h"
#include "adjust/wgseov.h"
#include "cad/planview_fixture.h"
#include "common/atomicfile.h"
#include "common/uiport.h"
#include "common/zstream.h"
#include "core/filedialog.h"
#include "core/myinfolist.h"
#include "ui/tfrmgrafika.h"
#include "ui/tfrmgrafika_itr.h"
#include "ui/tfrmhatter.h"
#include "ui/tfrmwgseov.h"
#include "uitest_util.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// Drives the plan view's export and background-file commands through scripted dialogs, then checks
// the requests made, the messages shown, the files written and the layer switches. The fixture
// loads a workspace named after the running test, shows the form and redraws it so there is
// something to export. A test first arms a file dialog with Answer, then triggers an action or
// calls a handler; the request lands in asked and the messages collect in port. Files go into dir,
// and Background writes a small DXF there to load. The global frmGrafika points at the form only
// between SetUp and TearDown.
class GrafikaExports : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = kvtest::LoadProbaWorkspace(std::string("exp_") +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The handler returns an empty std::any, so an info list opened along the way closes at once
    // instead of stopping the test.
    port.dialogHandlers[kDlgInfoList] = [](const std::any&) { return std::any{}; };
    form = std::make_unique<TfrmGrafika>();
    frmGrafika = form.get();
    form->resize(900, 700);
    form->show();
    kvtest::WaitExposed(form.get());
    form->actRedraw->trigger();
  }
  // Runs before the members are destroyed, so the global is already null when the form goes.
  void TearDown() override { frmGrafika = nullptr; }
  // The save or open dialog answers with file (filter index 1-based).
  void Answer(const char* dialog, const fs::path& file, int filter = 1) {
    // File and filter are captured by value because the handler runs after Answer has returned.
    // Arming the same dialog again replaces the earlier answer, while asked keeps growing; tests
    // that load twice therefore look at asked.back().
    port.dialogHandlers[dialog] = [this, file, filter, dialog](const std::any& req) {
      asked.push_back(std::any_cast<FileDialogRequest>(req));
      FileDialogAnswer a;
      a.ok = true;
      a.fileName = file.string();
      a.filterIndex = filter;
      (void)dialog;
      return std::any(a);
    };
  }
  // Writes a DXF whose layer table names only Utak, in colour 3. It holds a line on Utak from
  // (650000, 240000) to (650050, 240050) and a circle of radius 3 on Egyeb, a layer the table
  // lacks. Loading it takes two drawing layers.
  fs::path Background(const std::string& name) {
    const fs::path f = dir / name;
    WriteFileAtomic(f,
                    "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nUtak\n70\n0\n62\n3\n6\nCONTINUOUS\n"
                    "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nUtak\n10\n650000\n20\n240000\n11\n"
                    "650050\n21\n240050\n0\nCIRCLE\n8\nEgyeb\n10\n650020\n20\n240020\n40\n3\n0\nENDSEC\n0\nEOF\n");
    return f;
  }

  fs::path dir;
  ScriptedUiPort port;
  // Declared after port, which it refers to, and before form: members die in reverse order, so the
  // form is gone before the scope ends and the port is destroyed.
  UiPortScope scope{port};
  std::unique_ptr<TfrmGrafika> form;
  std::vector<FileDialogRequest> asked;
};

}  // namespace

TEST_F(GrafikaExports, ActionsAreEnabledAndTwoShownForMaintainersOnly) {
  EXPECT_FALSE(form->TBXItem29->isVisible());
  EXPECT_FALSE(form->TBXItem21->isVisible());
  form->SetMaintainerMode(true);
  for (QAction* a : {form->actSave, form->TBXItem27, form->TBXItem29, form->actLoadDxf, form->TBXItem21})
    EXPECT_TRUE(a->isVisible() && a->isEnabled()) << a->objectName().toStdString();
}

TEST_F(GrafikaExports, DxfSaveAsksAndSaysWhereItWrote) {
  const fs::path f = dir / "rajz.dxf";
  Answer(kDlgFileSave, f);
  form->actSave->trigger();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "DXF mentés");
  EXPECT_EQ(asked[0].filter, "DXF fájlok (*.dxf)|*.dxf");
  EXPECT_EQ(asked[0].fileName, "proba.dxf");
  EXPECT_TRUE(asked[0].overwritePrompt);
  ASSERT_TRUE(fs::exists(f));
  // The whole list is compared, so a second message or an added line about omitted objects would
  // fail here; without a background nothing is left out.
  EXPECT_EQ(port.Texts(MsgKind::Info),
            std::vector<std::string>{"A Grafika ablak tartalma elmentve a(z) " + f.string() + " fájlba."});
  EXPECT_NE(ReadFileBytes(f).find("INSERT"), std::string::npos);
}

// A background's circle has no entity in the file: the closing message says so.
TEST_F(GrafikaExports, DxfSaveNamesWhatItLeftOut) {
  Answer(kDlgFileOpen, Background("utak.dxf"));
  form->actLoadDxf->trigger();
  ASSERT_EQ(form->BackgroundFiles.size(), 1u);
  const fs::path f = dir / "rajz.dxf";
  Answer(kDlgFileSave, f);
  form->actSave->trigger();
  EXPECT_EQ(port.Texts(MsgKind::Info),
            std::vector<std::string>{"A Grafika ablak tartalma elmentve a(z) " + f.string() +
                                     " fájlba.\n1 objektum nem került a fájlba: 1 kör."});
  // 650050 is the end of the background's line, written with three decimals.
  EXPECT_NE(ReadFileBytes(f).find("650050.000"), std::string::npos) << "the background's line is written";
}

TEST_F(GrafikaExports, KmlRefusedBeforeTheDialogOutsideEovAndWithoutTables) {
  const fs::path f = dir / "x.kml";
  // Armed although no dialog is expected: if a refusal came too late, the request would be
  // recorded and the check on asked below would fail.
  Answer(kDlgFileSave, f);
  Munkater.Vetulet = 1;  // HDR
  // The handler is called directly, so it does not matter that this action starts hidden.
  form->TBXItem29Click();
  EXPECT_EQ(port.Texts(MsgKind::Error), std::vector<std::string>{"KML mentés csak EOV munkaterületen lehetséges!"});
  Munkater.Vetulet = 0;

  // Seven national points: too few for any automatic set.
  TWgsEovTable seven;
  for (int i = 0; i < 7; ++i) {
    TWgsEovBuiltinPoint p;
    p.Y = 650000 + 1000 * i;
    p.X = 240000 + 700 * i;
    p.Psz = std::to_string(i);
    // Fills Xw, Yw and Zw from the plane coordinates, so the count is what causes the refusal. The
    // last point, i = 6, has Y 656000 and X 244200.
    EovToGrs(p.Y, p.X, p.H, &p.Xw, &p.Yw, &p.Zw);  // sound records, only too few
    seven.push_back(p);
  }
  const fs::path data = dir / "tables";
  fs::create_directories(data);
  for (const char* n : {"data1.zlb", "data2.zlb"}) WriteFileAtomic(data / n, ZCompress(EncodeBuiltinPoints(seven)));
  form->WgsEovDataFolder = data;
  // Drops the projection error, so the count of one below belongs to the second refusal alone.
  port.shown.clear();
  form->TBXItem29Click();
  ASSERT_EQ(port.Texts(MsgKind::Error).size(), 1u);
  EXPECT_NE(port.Texts(MsgKind::Error)[0].find("KML"), std::string::npos);
  EXPECT_TRUE(asked.empty()) << "no save dialog";
  EXPECT_FALSE(fs::exists(f));
  EXPECT_EQ(frmWgsEov, nullptr);
}

TEST_F(GrafikaExports, BackgroundFilesWindow) {
  TfrmHatter hatter(form.get());
  hatter.FormShow();
  EXPECT_EQ(hatter.lvHatter->topLevelItemCount(), 0);
  hatter.lvHatterDblClick();  // nothing to switch
  ASSERT_EQ(hatter.lvLayers->topLevelItemCount(), 256);
  EXPECT_EQ(hatter.lvLayers->topLevelItem(0)->text(0).toStdString(), "0 Kovandor_F1");

  Answer(kDlgFileOpen, Background("utak.dxf"));
  form->actLoadDxf->trigger();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back().title, "DXF fájl betöltése");
  EXPECT_EQ(asked.back().filter, "DXF fájlok (*.dxf)|*.dxf");
  ASSERT_EQ(form->BackgroundFiles, std::vector<std::string>{"utak.dxf"});
  ASSERT_EQ(form->BackgroundLayers[0], (std::vector<uint8_t>{32, 33}));
  EXPECT_EQ(form->CAD.Layers[33].Name, "Utak");
  EXPECT_EQ(form->CAD.Layers[33].PenColor, cad::clLime);

  hatter.FormShow();
  ASSERT_EQ(hatter.lvHatter->topLevelItemCount(), 1);
  EXPECT_EQ(hatter.ImageOf(0), 0);
  hatter.lvHatterDblClick();  // no row selected: nothing
  EXPECT_TRUE(form->CAD.Layers[32].Visible);
  // The double-click handler acts on the current row, so a row has to be selected first.
  hatter.lvHatter->setCurrentItem(hatter.lvHatter->topLevelItem(0));
  hatter.lvHatterDblClick();
  EXPECT_EQ(hatter.ImageOf(0), 1);
  EXPECT_FALSE(form->CAD.Layers[32].Visible);
  EXPECT_FALSE(form->CAD.Layers[33].Visible) << "a file's switch acts on all its layers";

  // Shown again the row says "on" while the layers stay off; the next switch turns them off.
  hatter.FormShow();
  EXPECT_EQ(hatter.ImageOf(0), 0);
  hatter.lvHatter->setCurrentItem(hatter.lvHatter->topLevelItem(0));
  hatter.lvHatterDblClick();
  EXPECT_EQ(hatter.ImageOf(0), 1);
  // Tells setting from toggling: the layers were already off, and a handler that inverted Visible
  // would have turned them on here.
  EXPECT_FALSE(form->CAD.Layers[32].Visible);

  // A program layer switched here hides like the window's own switch, leaving its check mark.
  const bool checked = form->actLay0->isChecked();
  hatter.lvLayers->setCurrentItem(hatter.lvLayers->topLevelItem(0));
  hatter.lvLayersDblClick();
  EXPECT_FALSE(form->CAD.Layers[0].Visible);
  EXPECT_EQ(form->actLay0->isChecked(), checked);

  // A redraw empties the drawing; the file keeps its layers, and the next file takes new ones.
  form->actRedraw->trigger();
  EXPECT_EQ(form->CAD.Layers[33].Name, "Utak");
  // Same content under another name: although Utak already exists as layer 33, the second file
  // gets its own pair, 34 and 35.
  Answer(kDlgFileOpen, Background("masik.dxf"));
  form->actLoadDxf->trigger();
  ASSERT_EQ(form->BackgroundLayers.size(), 2u);
  EXPECT_EQ(form->BackgroundLayers[1], (std::vector<uint8_t>{34, 35}));
}

TEST_F(GrafikaExports, DamagedBackgroundIsAMessage) {
  const fs::path f = dir / "rossz.dxf";
  // The polyline announces 999999999 vertices and gives none. The load must end in one error
  // naming the file, with the object count and the background list as before.
  WriteFileAtomic(f, "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\n0\n90\n999999999\n0\nENDSEC\n0\nEOF\n");
  Answer(kDlgFileOpen, f);
  const size_t objects = form->CAD.Objects().size();
  form->actLoadDxf->trigger();
  ASSERT_EQ(port.Texts(MsgKind::Error).size(), 1u);
  EXPECT_NE(port.Texts(MsgKind::Error)[0].find("rossz.dxf"), std::string::npos);
  EXPECT_EQ(form->CAD.Objects().size(), objects);
  EXPECT_TRUE(form->BackgroundFiles.empty());
}

TEST_F(GrafikaExports, ItrWindowEditsARowAndWritesTheChosenDialect) {
  TfrmGrafika_itr itr(form.get());
  // The window lives on the stack, so closing it must not make Qt delete it.
  itr.setAttribute(Qt::WA_DeleteOnClose, false);
  itr.show();
  ASSERT_EQ(itr.lvBlock->topLevelItemCount(), 12);
  itr.lvBlockDblClick();  // no row: no dialog
  itr.lvBlock->setCurrentItem(itr.lvBlock->topLevelItem(1));
  {
    // Armed before the double click, because the modal dialog holds that call until it is closed.
    auto answer = kvtest::WhenModal<TfrmGrafika_itr_edit>([](TfrmGrafika_itr_edit* d) {
      EXPECT_EQ(d->lblTitle->text().toStdString(), "Jelkulcs: rpt");
      d->edRotation->setValue(90);
      // Picks the entry by its data value 7, not by its place in the list.
      d->cmbNumber->setCurrentIndex(d->cmbNumber->findData(7));
      d->btnOKClick();
    });
    itr.lvBlockDblClick();
  }
  // The edited number and rotation are the second and third values; the first was not touched in
  // the dialog.
  EXPECT_EQ(itr.Mapping.Blocks[1].Values, (std::vector<int>{1, 7, 90}));
  EXPECT_EQ(itr.lvBlock->topLevelItem(1)->text(3).toStdString(), "90");

  const fs::path f = dir / "itr.dat";
  // Filter index 2 selects the dialect whose header line is checked below.
  Answer(kDlgFileSave, f, 2);
  itr.tbiAsciiSaveClick();
  const std::string text = ReadFileBytes(f);
  // rfind with position 0 matches only at the start of the text, so the header must come first.
  EXPECT_EQ(text.rfind("301 Kovandor ITR 3.x ASCII Export v1.0.1 (2006.06.30)\r\n", 0), 0u);
  // The fixture's layers are F1..F5, which no row names: layer index 0.
  EXPECT_NE(text.find(" 90.000000 0 0 7\r\n"), std::string::npos) << "an rpt of the workspace, turned";
  EXPECT_EQ(itr.tbiKVieFile->text().toStdString(), "itr.dat");

  const fs::path k = dir / "m.kvie";
  Answer(kDlgFileSave, k);
  itr.tbiKVieSaveClick();
  // Resets the mapping between save and load, so the 7 and 90 found afterwards can only come from
  // the file.
  itr.DefaultMapping();
  Answer(kDlgFileOpen, k);
  itr.tbiKVieLoadClick();
  EXPECT_EQ(itr.Mapping.Blocks[1].Values, (std::vector<int>{1, 7, 90}));
  EXPECT_EQ(itr.tbiKVieFile->text().toStdString(), "m.kvie");
}

// The DISABLED_ prefix makes GoogleTest skip this unless disabled tests are asked for. It checks
// nothing and only saves window pictures under /tmp to look at.
TEST_F(GrafikaExports, DISABLED_Screenshots) {
  Answer(kDlgFileOpen, Background("utak.dxf"));
  form->actLoadDxf->trigger();
  TfrmHatter hatter(form.get());
  hatter.show();
  kvtest::WaitExposed(&hatter);
  hatter.grab().save("/tmp/kv_hatter.png");
  TfrmGrafika_itr itr(form.get());
  itr.setAttribute(Qt::WA_DeleteOnClose, false);
  itr.show();
  kvtest::WaitExposed(&itr);
  itr.pcMain->setCurrentIndex(2);
  itr.grab().save("/tmp/kv_itr.png");
  form->grab().save("/tmp/kv_grafika_bg.png");
}
