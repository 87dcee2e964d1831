/*
 * Drives the coordinate export dialog against four points placed in the global KoordList of a
 * scratch workspace, then judges it by the bytes written and the messages shown. The fixture puts
 * a handler in place of the save dialog, so a click on the save button runs from the filter
 * through the request for a name to a real file under root_. Tests that call ExportTo give the
 * path themselves and skip that request. Handlers, options and list contents must be in place
 * before the export starts, since files and messages are compared after it returns.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "core/filedialog.h"
#include "core/kvkj.h"
#include "core/workspace.h"
#include "mainwin_fixture.h"
#include "ui/tfrmkoordexport.h"
#include "ui/tfrmkovandor.h"
#include "uitest_util.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

class KoordExportDlg : public kvtest::ScratchSettings {
 protected:
  void SetUp() override {
    ScratchSettings::SetUp();
    MakeWorkspace("A");
    ASSERT_TRUE(OpenWorkspace("A"));
    // The mix decides the expected output: the dialog's default of base points picks P0 and P1,
    // while all kinds with projection 3 leaves just P3. Y and X grow by one per point, so a
    // written line shows which point it came from.
    for (int i = 0; i < 4; ++i) {
      TKoord p;
      p.Psz = "P" + std::to_string(i);
      p.Y = 650000 + i;
      p.X = 250000 + i;
      p.Z = 100.5;
      p.Apt = i < 2 ? 1 : 0;  // two base points, two detail points
      p.Vetulet = i == 3 ? 3 : 0;
      KoordList.Append(p);
    }
  }
  // The save dialog answers with file (or cancels) and keeps the request.
  void AnswerSave(const fs::path& file, bool ok = true) {
    // Clearing the request keeps a later check from passing on an earlier export's values.
    // askedCount is not cleared and runs through the whole test.
    asked = FileDialogRequest{};
    // Assigning to the same key replaces the former answer, so a test can switch the target file
    // while the dialog is open. The file is captured by value because the handler runs after
    // AnswerSave has returned.
    ui.dialogHandlers[kDlgFileSave] = [this, file, ok](const std::any& r) {
      asked = std::any_cast<const FileDialogRequest&>(r);
      ++askedCount;
      return std::any(FileDialogAnswer{ok, file.string()});
    };
  }
  std::vector<std::string> Errors() const { return ui.Texts(MsgKind::Error); }
  std::vector<std::string> Infos() const { return ui.Texts(MsgKind::Info); }
  // Files are written in code page 1250, so they are converted before being compared with the
  // UTF-8 literals. Line ends stay as written, hence the explicit \r\n in the expectations.
  std::string Text(const fs::path& f) const { return Cp1250ToUtf8(ReadFileBytes(f)); }

  FileDialogRequest asked;
  int askedCount = 0;
};

}  // namespace

TEST_F(KoordExportDlg, ControlsDefaultsAndTheW84Guard) {
  // Set before the dialog is built, which is expected to show it in edtMa as 500, that is 0.5
  // times 1000.
  Options.GraphScale = 0.5;
  TfrmKoordExport d;
  d.show();
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Koordináta export"));
  ASSERT_EQ(d.cmbFormat->count(), 18);
  EXPECT_EQ(d.cmbFormat->currentText(), QStringLiteral("Psz Y X Z Kód"));
  EXPECT_EQ(d.cmbFormat->itemText(17), QStringLiteral("Leica GSI 16"));
  EXPECT_EQ(d.cmbVet->currentText(), QStringLiteral("--- Minden ---"));
  ASSERT_EQ(d.cmbSrc->count(), 21);
  EXPECT_EQ(d.cmbSrc->currentText(), QStringLiteral("--- Minden ---"));
  EXPECT_TRUE(d.rbAlappont->isChecked());
  EXPECT_EQ(d.edtMa->text(), QStringLiteral("500"));
  EXPECT_TRUE(d.cbDXF3D->isChecked() && d.cbUseAttrib->isChecked() && d.cbDXFPsz->isChecked());
  EXPECT_FALSE(d.cbDXFJel->isChecked() || d.cbDXFMag->isChecked());
  EXPECT_EQ(d.udSDRPrec->value(), 3);
  EXPECT_EQ(d.pcKoordExp->currentWidget(), d.tsFilter);
  EXPECT_TRUE(d.btnSave->isDefault());

  // The two geographic formats need the W84 filter; the page follows the format.
  d.cmbVet->setCurrentIndex(0);
  d.cmbFormat->setCurrentIndex(6);
  EXPECT_EQ(d.cmbFormat->currentIndex(), 4);
  d.cmbVet->setCurrentIndex(6);
  d.cmbFormat->setCurrentIndex(7);
  EXPECT_EQ(d.cmbFormat->currentIndex(), 7);
  // Leaving W84 while a geographic format is selected must also fall back to format 4. This gives
  // the second of the two equal messages; the first came from choosing format 6 without W84.
  d.cmbVet->setCurrentIndex(1);
  EXPECT_EQ(d.cmbFormat->currentIndex(), 4);
  const std::string w84 =
      "A választott koordináta jegyzék formátumba csak WGS84 rendszerben levő koordinátákat lehet menteni!";
  EXPECT_EQ(Errors(), (std::vector<std::string>{w84, w84}));
  d.cmbFormat->setCurrentIndex(9);
  EXPECT_EQ(d.pcKoordExp->currentWidget(), d.tsDXFOpt);
  d.cmbFormat->setCurrentIndex(10);
  EXPECT_EQ(d.pcKoordExp->currentWidget(), d.tsSDROpt);
  d.cmbFormat->setCurrentIndex(12);
  EXPECT_EQ(d.pcKoordExp->currentWidget(), d.tsFilter);
}

// The menu item opens the dialog; base points only by default; GeoProfi with HÉR proposes its
// own extension; the count message names the file.
TEST_F(KoordExportDlg, MenuItemExportsAndReports) {
  TfrmKovandor win;
  QAction* item = win.Item("mnuKoordExport");
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isEnabled());
  const fs::path out = root_ / "ki.dat";
  AnswerSave(out);
  // The watcher has to exist before the menu item is triggered, because trigger returns after the
  // dialog has closed. The lambda therefore does both exports and closes the dialog itself.
  auto watch1 = kvtest::WhenModal([&](QWidget* w) {
    auto* d = qobject_cast<TfrmKoordExport*>(w);
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(d->btnSave, Qt::LeftButton);
    // "Mind" and "HÉR" with GeoProfi: the one HÉR point, the extension hér.
    d->rbMind->setChecked(true);
    d->cmbVet->setCurrentIndex(3);
    d->cmbFormat->setCurrentIndex(8);
    // This also resets the kept request, so the filter, extension and folder checked below belong
    // to the GeoProfi export.
    AnswerSave(root_ / "ki.hér");
    QTest::mouseClick(d->btnSave, Qt::LeftButton);
    d->close();
  });
  item->trigger();
  EXPECT_EQ(Text(out), "P0  650000.000  250000.000  100.500 \r\nP1  650001.000  250001.000  100.500 \r\n");
  EXPECT_EQ(asked.filter, "GeoProfi (*.hér)|*.hér");
  EXPECT_EQ(asked.defaultExt, ".hér");
  EXPECT_EQ(asked.folder, Options.WorkspaceDir);
  EXPECT_TRUE(asked.overwritePrompt);
  EXPECT_EQ(Text(root_ / "ki.hér"), "P3," + std::string(10, ' ') + "  650003.00  250003.00   100.50\r\n");
  ASSERT_EQ(Infos().size(), 2u);
  EXPECT_EQ(Infos()[0], "2  pont kiírva a(z) " + out.string() + " fájlba");
  EXPECT_EQ(ui.shown.back().caption, "Koordináta export");
}

// Refusals come before the save dialog; the DXF template comes from the program's resources.
TEST_F(KoordExportDlg, RefusalsAndTheDxfTemplate) {
  TfrmKoordExport d;
  d.show();
  AnswerSave(root_ / "x.kml");
  d.cmbFormat->setCurrentIndex(14);
  d.btnSaveClick();
  // Even in millimetres 650000.000 takes nine digits, one more than a GSI 8 word holds.
  d.cmbFormat->setCurrentIndex(16);  // GSI 8 cannot hold an EOV easting
  d.btnSaveClick();
  d.edtMa->setText(QStringLiteral("1:500"));
  d.cmbFormat->setCurrentIndex(9);
  d.btnSaveClick();
  // A handler was ready throughout, so a zero count shows that the three refusals came before any
  // request for a file name.
  EXPECT_EQ(askedCount, 0);
  const auto errors = Errors();
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "Google KML formátumba csak WGS84 koordinátákat lehet kiírni!");
  EXPECT_NE(errors[1].find("GSI 16"), std::string::npos) << errors[1];
  EXPECT_NE(errors[2].find("1:500"), std::string::npos) << errors[2];
  EXPECT_FALSE(fs::exists(root_ / "x.kml"));

  d.edtMa->setText(QStringLiteral("500"));
  AnswerSave(root_ / "x.dxf");
  d.btnSaveClick();
  const std::string dxf = Text(root_ / "x.dxf");
  EXPECT_EQ(dxf.rfind("999\r\nKovandor DXF KJ Export v1.2\r\n", 0), 0u) << dxf.substr(0, 80);
  EXPECT_NE(dxf.find("ANSI_1250"), std::string::npos);
  // P0 has Y 650000, so its number label is expected 0.25 beside the point.
  EXPECT_NE(dxf.find(" 0\r\nATTRIB\r\n 8\r\nKOVANDOR_PSZ\r\n10\r\n650000.250\r\n"), std::string::npos);
  d.RadioButton2->setChecked(true);
  d.btnSaveClick();
  EXPECT_EQ(Text(root_ / "x.dxf").rfind("999\r\nKovandor DXF Export v1.1\r\n", 0), 0u);
  // Cancelling the save dialog writes and reports nothing.
  const size_t infos = Infos().size();
  AnswerSave(root_ / "y.dat", false);
  d.cmbFormat->setCurrentIndex(4);
  d.btnSaveClick();
  EXPECT_FALSE(fs::exists(root_ / "y.dat"));
  EXPECT_EQ(Infos().size(), infos);
}

// The count message names the points that the format wrote otherwise than stored.
TEST_F(KoordExportDlg, SummaryNamesTheCutCodes) {
  TKoord p;
  p.Psz = "HOSSZU";
  p.Y = 650010;
  p.X = 250010;
  p.Apt = 1;
  // Twenty characters, of which the first 16 end at "ŐRH". Accented letters take two bytes in
  // UTF-8, so a cut counted in bytes would end earlier and fail the check below.
  p.Jel = "KERÍTÉSSAROK-ŐRHÁZ12";
  KoordList.Append(p);
  TfrmKoordExport d;
  d.show();
  d.cmbFormat->setCurrentIndex(10);  // Sokkia SDR: 16-character fields
  ASSERT_TRUE(d.ExportTo((root_ / "x.sdr").string()));
  ASSERT_EQ(Infos().size(), 1u);
  EXPECT_NE(Infos()[0].find("fájlba\n\nA formátum 1 pont adatait nem tudta változatlanul kiírni"), std::string::npos)
      << Infos()[0];
  EXPECT_NE(Infos()[0].find("\nHOSSZU: a kód 16 karakterre vágva: \"KERÍTÉSSAROK-ŐRH\""), std::string::npos);
}

// "Mégsem" of the export's progress stops it: no file is made, and an old file of the name is
// left as it was, in the DXF format and in a line-by-line one.
TEST_F(KoordExportDlg, CancelledExportLeavesNoFileAndTheOldOneWhole) {
  TfrmKoordExport d;
  d.show();
  ui.cancelProgress = true;
  for (int format : {9, 4}) {
    SCOPED_TRACE(format);
    d.cmbFormat->setCurrentIndex(format);
    const fs::path fresh = root_ / ("uj" + std::to_string(format) + ".txt");
    EXPECT_FALSE(d.ExportTo(fresh.string()));
    EXPECT_FALSE(fs::exists(fresh));
    const fs::path old = root_ / ("regi" + std::to_string(format) + ".txt");
    // Written and read back as raw bytes, without code page conversion, so the comparison shows
    // that the old file is untouched.
    WriteFileAtomic(old, "régi tartalom\r\n");
    EXPECT_FALSE(d.ExportTo(old.string()));
    EXPECT_EQ(ReadFileBytes(old), "régi tartalom\r\n");
    // An abandoned export must not leave its temporary file beside the target either.
    for (const auto& e : fs::directory_iterator(root_))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
  EXPECT_TRUE(Infos().empty()) << "no count message after a cancel";
  EXPECT_TRUE(Errors().empty());
  EXPECT_TRUE(d.isEnabled());
  // The same dialog and file now succeed, which ties the earlier failures to the cancel and shows
  // that the dialog can still be used after it.
  ui.cancelProgress = false;
  d.cmbFormat->setCurrentIndex(4);
  EXPECT_TRUE(d.ExportTo((root_ / "regi4.txt").string()));
  EXPECT_NE(ReadFileBytes(root_ / "regi4.txt").find("P0"), std::string::npos);
}
