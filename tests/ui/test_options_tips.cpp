/*
 * Drives the settings dialog and the tips window through their own widgets and click handlers,
 * then checks that the same value arrived in the controls, in the global Options and in the files
 * on disk. In the dialog, CopyOptionsToControls and CopyControlsToOptions carry values between
 * Options and the widgets, and the OK handler also writes them out. The tips window reads and
 * rewrites a TZLBArchive of RTF entries. File choosers are replaced by callbacks, and each fixture
 * works in scratch folders, so paths come from root_, settings() and projects().
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolBar>

#include "common/inifile.h"
#include "common/zlbarchive.h"
#include "mainwin_fixture.h"
#include "ui/tfrmoptions.h"
#include "ui/tfrmtips.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

class SettingsDialog : public kvtest::ScratchSettings {};

// One OK has two targets: general values go to Kovandor.ini, while StartPsz, PointStore and PszInc
// are read back from A.mkt next to the workspace folder.
TEST_F(SettingsDialog, OkWritesKovandorIniAndTheWorkspacePart) {
  MakeWorkspace("A");
  // Setting the name and the folder by hand makes workspace A the open one, without which there
  // would be no A.mkt to write to.
  Munkater.Nev = "A";
  Options.WorkspaceDir = (projects() / "A").string() + "/";
  TfrmOptions dlg;
  dlg.edtRefCf->clear();
  dlg.edtRefCf->setFocus();
  // Sent as key events because setText would bypass the key handling that is under test here.
  QTest::keyClicks(dlg.edtRefCf, "0,13");  // the comma becomes a point while typing
  EXPECT_EQ(dlg.edtRefCf->text(), "0.13");
  // An emptied number field has to come out as 0, both in Options and in the file.
  dlg.edtPszInc->clear();
  dlg.cmbPointStore->setCurrentIndex(1);
  dlg.cmbPointSoreZ->setCurrentIndex(1);
  dlg.edtStartPsz->setText("5001");
  dlg.udMaxtiz->setValue(2);
  dlg.shpWin->SetColor(0x00112233);
  bool layersSet = false;
  // The callback only raises a flag, which shows that OK itself calls for the layers to be set up
  // again.
  dlg.setupLayers = [&] { layersSet = true; };
  dlg.btnOKClick();
  EXPECT_TRUE(layersSet);
  EXPECT_DOUBLE_EQ(Options.RefCf, 0.13);
  EXPECT_EQ(Options.PszInc, 0);
  EXPECT_EQ(Options.PointStore, 1);
  EXPECT_EQ(Options.PointStoreZ, 1);

  // Opened after OK, so the values come from disk. Each default differs from the expected value,
  // so a key that was not written fails the check.
  TIniFile ini(settings() / "Kovandor.ini");
  EXPECT_EQ(ini.ReadInteger("Main", "MaxTiz", 0), 2);
  EXPECT_EQ(ini.ReadInteger("Grafika", "Háttér", 0), 0x00112233);
  TIniFile mkt(projects() / "A.mkt");
  EXPECT_EQ(mkt.ReadString("Munkater", "StartPsz", ""), "5001");
  // The default 9 tells a stored 0 or 1 from a missing key; with a default of 0 the PszInc check
  // below would pass on an empty file.
  EXPECT_EQ(mkt.ReadInteger("Munkater", "PointStore", 9), 1);
  EXPECT_EQ(mkt.ReadInteger("Munkater", "PszInc", 9), 0);
}

// The workspaces folder changes only with no workspace open; greyed, the field says why.
TEST_F(SettingsDialog, WorkspacesFolderIsChosenOnlyWithoutAnOpenWorkspace) {
  const QString why = "A munkaterületek mappáját csak akkor lehet megváltoztatni, ha nincs megnyitott munkaterület.";
  const fs::path chosen = root_ / "Munkák";
  {
    TfrmOptions dlg;
    // Takes the place of the folder chooser, which would otherwise wait for a user.
    dlg.askProjectsFolder = [&] { return QString::fromStdString(chosen.string()); };
    dlg.show();
    EXPECT_TRUE(dlg.edtProjects->isEnabled());
    EXPECT_TRUE(dlg.edtProjects->toolTip().isEmpty());
    EXPECT_EQ(dlg.btnSelectProjDir->toolTip(), "Könyvtár választás");
    // The chosen folder goes into the field first; Options.Projects is compared after OK has taken
    // it over.
    dlg.btnSelectProjDir->click();
    EXPECT_EQ(dlg.edtProjects->text().toStdString(), chosen.string());
    dlg.btnOKClick();
    EXPECT_EQ(Options.Projects, chosen.string());
  }
  // The workspace is marked open before the second dialog is built, so the dialog meets this state
  // from its start.
  MakeWorkspace("A");
  Munkater.Nev = "A";
  Options.WorkspaceDir = (projects() / "A").string() + "/";
  TfrmOptions dlg;
  bool asked = false;
  dlg.askProjectsFolder = [&] {
    asked = true;
    return QString("/máshol");
  };
  dlg.show();
  EXPECT_FALSE(dlg.edtProjects->isEnabled());
  EXPECT_FALSE(dlg.btnSelectProjDir->isEnabled());
  EXPECT_EQ(dlg.edtProjects->toolTip(), why);
  EXPECT_EQ(dlg.btnSelectProjDir->toolTip(), why);
  dlg.btnSelectProjDir->click();  // greyed: nothing happens
  EXPECT_FALSE(asked);
  dlg.hide();
  // Munkater and Options are globals that outlive this dialog, so the open workspace is taken back
  // by hand.
  Munkater.Clear();
  Options.WorkspaceDir.clear();
}

// No list of the dialog is blank: a policy outside the list (3, a new workspace's) shows as the
// "Új" it acts as, and OK stores that choice; a font the system lacks shows as stored and stays;
// the font lists hold the system's families, sorted; the empty "Egyéb" page has no entry. A scale
// outside the list keeps the list's position.
TEST_F(SettingsDialog, EveryListShowsTheStoredChoice) {
  TfrmOptions dlg;  // reads the settings file into Options
  // Position 4 is the one that must survive: the scale 3 set below is not in the list, so copying
  // must leave the selection here.
  dlg.cmbGraphScale->setCurrentIndex(4);
  // These assignments have to follow the constructor, which would overwrite them with the file's
  // values.
  Options.GraphScale = 3;
  Options.PointStore = 3;
  Options.PointStoreZ = 0;
  Options.Foliak[0].Betutipus = "Nincs Ilyen Betű";
  Options.Foliak[1].Betutipus = "Arial";
  dlg.CopyOptionsToControls();
  EXPECT_EQ(dlg.cmbPointStore->currentText(), "Új");
  EXPECT_EQ(dlg.cmbPointSoreZ->currentText(), "Régi");
  EXPECT_EQ(dlg.cmbGraphScale->currentIndex(), 4);  // keeps its position
  EXPECT_EQ(dlg.cmbStyle[0]->currentText(), "Nincs Ilyen Betű");
  EXPECT_EQ(dlg.cmbStyle[1]->currentText(), "Arial");
  for (QComboBox* c : dlg.cmbStyle) {
    EXPECT_FALSE(c->currentText().isEmpty());
    QStringList items;
    for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
    // A sorted copy is compared with the list as it stands, so the check holds for whatever fonts
    // the system has.
    QStringList sorted = items;
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(items, sorted);
  }
  for (int i = 0; i < dlg.lvOptMenu->count(); ++i) EXPECT_NE(dlg.lvOptMenu->item(i)->text(), "Egyéb");
  EXPECT_EQ(dlg.rgTavGraphMode[2]->text(), "Nincs összekötés, csak tájékozó irány jelölés");
  dlg.CopyControlsToOptions();
  // The stored 3 was shown as "Új" and comes back as 1, while 0 ("Régi") passes through both
  // copies unchanged.
  EXPECT_EQ(Options.PointStore, 1);
  EXPECT_EQ(Options.PointStoreZ, 0);
  EXPECT_EQ(Options.Foliak[0].Betutipus, "Nincs Ilyen Betű");
  // The list wins on the way back: its kept position 4 gives scale 4, not the 3 that was put in.
  EXPECT_DOUBLE_EQ(Options.GraphScale, 4);
}

// CopyOptionsToControls does more than fill widgets: when the logo file is gone it also clears the
// name and the switch in Options, so a later save cannot bring the dead path back.
TEST_F(SettingsDialog, ADeletedLogoClearsTheLogoSettings) {
  const fs::path logo = root_ / "logo.png";
  // One byte that is no picture is enough, since the test depends on the file existing and not on
  // its content.
  WriteFileAtomic(logo, "x");
  TfrmOptions dlg;
  Options.LogoFilename = logo.string();
  Options.LogoUse = true;
  dlg.CopyOptionsToControls();
  EXPECT_EQ(dlg.edtLogo->text().toStdString(), logo.string());
  fs::remove(logo);
  dlg.CopyOptionsToControls();
  EXPECT_TRUE(dlg.edtLogo->text().isEmpty());
  EXPECT_FALSE(dlg.cbLogo->isChecked());
  EXPECT_TRUE(Options.LogoFilename.empty());
  EXPECT_FALSE(Options.LogoUse);
}

// Codes and signs are stored in capitals, so codes differing only in case count as the same. The
// cases run in order on one editor and build on each other: "kb" is stored as KB, which makes the
// following "KB" a duplicate, while "vc" is accepted last because the rejected "VC" left no row
// behind.
TEST_F(SettingsDialog, PointCodeEditorKeepsCodesUnique) {
  TfrmOptions dlg;
  // Starts from an empty table, so the row counts below cover only what this test adds.
  dlg.vlePontjel->setRowCount(0);
  auto* ed = new TfrmPontJelEdit(dlg.vlePontjel, &dlg);
  ed->SetUpModeless(true, "", "");
  struct {
    const char* code;
    const char* sign;
    const char* error;  // nullptr: accepted
  } cases[] = {{"kb", "kő", nullptr},
               {"KB", "VAS", "Ilyen kódú pont már szerepel egyszer!"},
               {"", "VAS", "Nem adott meg rövid kódot!"},
               {"VC", "", "Nem adott meg pontjelet!"},
               {"vc", "vascső", nullptr}};
  for (const auto& c : cases) {
    // Cleared for each case, so that exactly one message belongs to the current input.
    ui.shown.clear();
    ed->edtShort->setText(c.code);
    ed->edtPontjel->setText(c.sign);
    ed->btnOkClick();
    if (c.error) {
      ASSERT_EQ(ui.shown.size(), 1u) << c.code;
      EXPECT_EQ(ui.shown[0].text, c.error);
    } else {
      EXPECT_TRUE(ui.shown.empty()) << c.code;
      EXPECT_TRUE(ed->edtShort->text().isEmpty());  // ready for the next row
    }
  }
  const auto rows = dlg.PointCodeRows();
  ASSERT_EQ(rows.size(), 2u);
  // Capitals reach the accented letters too: "kő" is stored as "KŐ".
  EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"KB", "KŐ"}));
  EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"VC", "VASCSŐ"}));
  // Replace mode puts the edited row where the current row is.
  dlg.vlePontjel->setCurrentCell(0, 0);
  ed->SetUpModeless(false, "VC", "CSŐ");
  ed->btnOkClick();
  EXPECT_EQ(dlg.PointCodeRows()[0], (std::pair<std::string, std::string>{"VC", "CSŐ"}));
  EXPECT_EQ(dlg.PointCodeRows().size(), 2u);
}

TEST_F(SettingsDialog, PointCodeFilesAreCp1250LinesAndLoadingReplacesTheTable) {
  const fs::path file = root_ / "kodok.kvpk";
  // The literal is UTF-8 and is converted first, so the file holds one byte for each accented
  // letter and CRLF line ends.
  WriteFileAtomic(file, Utf8ToCp1250("KB=KŐ\r\nCV=CÖVEK\r\n"));
  TfrmOptions dlg;
  dlg.vlePontjel->setRowCount(0);
  // This old row shows whether loading replaces or appends: after the load there must be two rows,
  // not three.
  dlg.vlePontjel->insertRow(0);
  dlg.vlePontjel->setItem(0, 0, new QTableWidgetItem("OLD"));
  dlg.vlePontjel->setItem(0, 1, new QTableWidgetItem("RÉGI"));
  // Through the table's own "Betöltés" and "Mentés" items; Cancel in either does nothing.
  auto item = [&](const char* name) {
    QAction* a = dlg.findChild<QAction*>(name);
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this lambda has
    // to return the action.
    EXPECT_NE(a, nullptr) << name;
    return a;
  };
  dlg.pages->setCurrentIndex(5);  // the items act on the point-code page only
  // An empty name is what a cancelled chooser gives; the old row must still be there afterwards.
  dlg.askOpenCodesFile = [] { return QString(); };
  item("TBXItem2")->trigger();
  ASSERT_EQ(dlg.PointCodeRows().size(), 1u);
  dlg.askOpenCodesFile = [&] { return QString::fromStdString(file.string()); };
  item("TBXItem2")->trigger();
  ASSERT_EQ(dlg.PointCodeRows().size(), 2u);
  EXPECT_EQ(dlg.PointCodeRows()[1].second, "CÖVEK");
  dlg.askSaveCodesFile = [&] { return QString::fromStdString((root_ / "ki").string()); };
  item("TBXItem1")->trigger();  // a name typed without its extension gets it
  // Comparing bytes covers the whole round trip: order, encoding, line ends and the added
  // extension.
  EXPECT_EQ(ReadFileBytes(root_ / "ki.kvpk"), ReadFileBytes(file));
  // After OK the sign list of new points offers the loaded signs.
  dlg.btnOKClick();
  // Only the second column is taken, in table order: KŐ stays ahead of CÖVEK.
  EXPECT_EQ(Options.PontjelLista, (std::vector<std::string>{"KŐ", "CÖVEK"}));
  dlg.CopyOptionsToControls();
  EXPECT_EQ(dlg.cmbPontJel->count(), 2);
}

// Red sits in the lowest byte and blue in the third, so QColor(0x12, 0x34, 0x56) becomes
// 0x00563412. AciColorRef returns the same layout: index 2, yellow, is red plus green, 0x0000FFFF.
TEST(Colours, ColorRefIsBgrInTheLowThreeBytes) {
  EXPECT_EQ(ColorRefToQColor(0x000000FF), QColor(255, 0, 0));
  EXPECT_EQ(ColorRefToQColor(0x00FF0000), QColor(0, 0, 255));
  EXPECT_EQ(QColorToColorRef(QColor(0x12, 0x34, 0x56)), 0x00563412);
  EXPECT_EQ(AciColorRef(0), 0x00FFFFFF);
  EXPECT_EQ(AciColorRef(1), 0x000000FF);
  EXPECT_EQ(AciColorRef(2), 0x0000FFFF);
  EXPECT_EQ(AciColorRef(3), 0x0000FF00);
  EXPECT_EQ(AciColorRef(5), 0x00FF0000);
}

// ---- tips window

class TipsWindow : public kvtest::ScratchSettings {};

TEST_F(TipsWindow, MissingArchiveShowsNoTipsAndWritesNothing) {
  const fs::path tip = root_ / "kovandor.tip";
  auto* w = new TfrmTips(nullptr, tip.string());
  w->ShowRandomTip();
  EXPECT_EQ(w->Rtf->toPlainText(), "még nincsenek tippek...");
  w->close();
  // Runs what the close has posted, so that a late write would be seen by the check below.
  QApplication::processEvents();
  EXPECT_FALSE(fs::exists(tip));
}

// The tip as a word processor writes it is shown formatted; the maintainer's bold goes back into
// the archive as RTF under the same name, which then holds one entry of that name.
TEST_F(TipsWindow, SaveReplacesATipOfTheSameNameAndDeleteEmpties) {
  const fs::path tip = root_ / "kovandor.tip";
  {
    TZLBArchive zlb;
    zlb.CreateArchive(tip.string());
    // Only "tipp" is bold here. The size \fs16 counts half points, so the file asks for 8 points.
    zlb.AddStream("1.rtf", std::string_view("{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fnil\\fcharset238 "
                                            "Tahoma;}}\r\n\\viewkind4\\uc1\\pard\\f0\\fs16 egy \\b tipp\\b0\\par\r\n}\r\n"));
    zlb.CloseArchive();
  }
  auto* w = new TfrmTips(nullptr, tip.string());
  // With a single tip each draw must give that tip, and showing it again must replace the text,
  // not add to it.
  for (int i = 0; i < 3; ++i) {
    w->ShowRandomTip();
    EXPECT_EQ(w->Rtf->toPlainText(), "egy tipp");
    EXPECT_EQ(w->TipName(), "1.rtf");
  }
  QTextCursor c(w->Rtf->document());
  // charFormat describes the character before the cursor, so position 5 in "egy tipp" looks at the
  // "t" at index 4.
  c.setPosition(5);
  EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
  EXPECT_EQ(c.charFormat().fontPointSize(), 10);  // every tip shows at 10 points
  EXPECT_TRUE(w->Rtf->isReadOnly());

  w->btnEditClick();
  EXPECT_FALSE(w->Rtf->isReadOnly());
  w->Rtf->setPlainText("javított tipp");
  QTextCursor word(w->Rtf->document());
  word.setPosition(0);
  word.setPosition(8, QTextCursor::KeepAnchor);  // "javított"
  // The cursor is a copy; the selection has to be handed back to the editor before the bold action
  // can work on it.
  w->Rtf->setTextCursor(word);
  w->tbEdit->findChild<QAction*>("TBXItem6")->trigger();  // "Félkövér"
  w->btnSaveClick();
  // Still one: saving under the name 1.rtf replaced the entry.
  EXPECT_EQ(w->TipCount(), 1);
  {
    TZLBArchive zlb;
    zlb.OpenArchive(tip.string());
    std::string data;
    ASSERT_EQ(zlb.IndexOfEntry("1.rtf"), 0);
    zlb.ExtractIndexToStream(data, 0);
    zlb.CloseArchive();
    // rfind from position 0 tests only the start of the data, so 0 means that it begins with this
    // header.
    EXPECT_EQ(data.rfind("{\\rtf1\\ansi\\ansicpg1250", 0), 0u);
    // The "í" is written as its CP1250 byte in hex, \'ed, and the bold group ends right after the
    // selected word.
    EXPECT_NE(data.find("{\\b jav\\'edtott}"), std::string::npos) << data;
  }
  w->ShowRandomTip();
  EXPECT_EQ(w->Rtf->toPlainText(), "javított tipp");
  c = QTextCursor(w->Rtf->document());
  c.setPosition(3);
  EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
  // Position 11 looks at the "i" of "tipp", outside the eight bold letters.
  c.setPosition(11);
  EXPECT_NE(c.charFormat().fontWeight(), QFont::Bold);
  // A new tip is named by a number and ".rtf".
  w->btnNewClick();
  EXPECT_TRUE(w->TipName().ends_with(".rtf"));
  EXPECT_GT(w->TipName().size(), 4u);
  // Goes back to the stored tip, so Delete removes 1.rtf. The new tip was not saved, and so the
  // count drops to 0.
  w->ShowRandomTip();
  w->btnDelClick();
  EXPECT_EQ(w->TipCount(), 0);
  EXPECT_EQ(w->Rtf->toPlainText(), "még nincsenek tippek...");
  w->close();
  QApplication::processEvents();
}

TEST_F(TipsWindow, ClosingWithTheBoxClearedStoresTipsOff) {
  auto* w = new TfrmTips(nullptr, (root_ / "kovandor.tip").string());
  w->cbTips->setChecked(false);
  w->btnCloseClick();
  QApplication::processEvents();
  EXPECT_FALSE(Options.Tips);
  // The default is true, so false can only come from the file.
  EXPECT_FALSE(TIniFile(settings() / "Kovandor.ini").ReadBool("Main", "Tips", true));
}

}  // namespace
