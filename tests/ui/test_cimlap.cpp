// The title-page dialog: samples in Kovandor.kvtp, the workspace's texts, printing and the
// template commands, and its menu item.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "common/atomicfile.h"
#include "common/inifile.h"
#include "core/cimlapminta.h"
#include "core/munkater.h"
#include "core/myinputbox.h"
#include "mainwin_fixture.h"
#include "ui/tfrmcimlap.h"
#include "ui/tfrmkovandor.h"
#include "uitest_util.h"

using namespace kv;

namespace {

// Exercises the title-page dialog on a scratch settings folder, mostly by calling its slots and
// triggering its actions directly. Questions the dialog would put to the user are replaced by
// functions on the dialog object or by answers queued in the scripted port, and the messages are
// read back from ui.shown. Samples travel from the edits into Kovandor.kvtp and back through the
// list. The workspace's own texts come from the global Munkater when the dialog is shown. The last
// test reaches the dialog through the main window's menu, after a workspace was opened.
class Cimlap : public kvtest::ScratchSettings {
 protected:
  // The dialog as the menu makes it, with the input box answering name.
  void Name(TfrmCimlap& d, const QString& name, bool ok = true) {
    d.askSampleName = [name, ok](QString& n) {
      n = name;
      // An empty name answers false, just as Cancel does; a name of blanks answers true and has to
      // be refused by the dialog itself.
      return ok && !name.isEmpty();
    };
  }
  static void Select(TfrmCimlap& d, const QString& name) {
    const auto items = d.lstTpg->findItems(name, Qt::MatchExactly);
    // A failing ASSERT leaves only this helper; the calling test goes on with whatever was
    // selected before.
    ASSERT_EQ(items.size(), 1) << name.toStdString();
    d.lstTpg->setCurrentItem(items.front());
  }
  static QStringList Listed(const TfrmCimlap& d) {
    QStringList out;
    for (int i = 0; i < d.lstTpg->count(); ++i) out << d.lstTpg->item(i)->text();
    return out;
  }
  std::filesystem::path File() const { return settings() / "Kovandor.kvtp"; }
};

TEST_F(Cimlap, ASampleSavedAgainUnderItsNameIsReplacedAndListedOnce) {
  // The list sorts in the user's alphabet.
  const QLocale before;
  // Set before the dialog is made. In plain code order "Á" would come after "V", but the Hungarian
  // alphabet puts it near the front, and the order of the list is checked below.
  QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
  struct Restore {
    QLocale l;
    // Runs on every way out of the test, a failed ASSERT included, so the changed locale cannot
    // reach other tests.
    ~Restore() { QLocale::setDefault(l); }
  } restore{before};
  TfrmCimlap d;
  EXPECT_EQ(d.samplesFile, File());
  d.edtComp1->setText(QStringLiteral("Első Kft."));
  d.edtWorkDesc->setText(QStringLiteral("Vázrajz"));
  d.edtInstr->setText(QStringLiteral("Mérőállomás"));
  d.askSampleName = [](QString& n) {
    EXPECT_EQ(n, QStringLiteral("Vázrajz"));  // the part of the work is the default name
    return true;
  };
  d.btnSaveClick();
  d.edtComp1->setText(QStringLiteral("Második Kft."));
  // Section names match without regard to case: the new texts replace the old ones, while the list
  // keeps the first spelling, "Vázrajz".
  Name(d, QStringLiteral("vázrajz"));  // the same section in another case
  d.btnSaveClick();
  Name(d, QStringLiteral("Árvíztűrő minta"));
  d.btnSaveClick();
  EXPECT_EQ(Listed(d), (QStringList{QStringLiteral("Árvíztűrő minta"), QStringLiteral("Vázrajz")}));
  const TCimlapMinta m = ReadCimlapMinta(File(), "Vázrajz");
  EXPECT_EQ(m.Comp1, "Második Kft.");
  EXPECT_EQ(m.Instr, "Mérőállomás");
  EXPECT_TRUE(m.InstrON);
  // The Hungarian name reads back from the file in code page 1250, and applies.
  TfrmCimlap again;
  Select(again, QStringLiteral("Árvíztűrő minta"));
  again.lstTpgDblClick();
  EXPECT_EQ(again.edtComp1->text(), QStringLiteral("Második Kft."));
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(Cimlap, AnEmptyOrCancelledNameOrOneThatWouldBreakTheFileSavesNothing) {
  TfrmCimlap d;
  d.edtComp1->setText(QStringLiteral("Kft."));
  // Cancel of the real input box, through the port.
  ui.dialogAnswers.push_back(InputBoxAnswer{false, ""});
  d.btnSaveClick();
  Name(d, QString());
  d.btnSaveClick();
  Name(d, QStringLiteral("   "));
  d.btnSaveClick();
  ASSERT_EQ(ui.shown.size(), 3u);
  for (const auto& s : ui.shown) EXPECT_EQ(s.text, "Nem adott nevet a címlap mintának!");
  // Emptied so that the count of six below covers the forbidden names alone.
  ui.shown.clear();
  // Samples are sections of an ini file. A bracket or a line break in the name would spoil the
  // section header, and a line that begins with a semicolon is a comment. Control characters, the
  // delete character 0x7f among them, are refused with the same message.
  for (const char* bad : {"a]b", "[minta", "két\nsor", "tab\there", ";megjegyzés", "x\x7fy"}) {
    Name(d, QString::fromUtf8(bad));
    d.btnSaveClick();
  }
  EXPECT_EQ(ui.shown.size(), 6u);
  for (const auto& s : ui.shown) EXPECT_NE(s.text.find("szögletes zárójelet"), std::string::npos);
  // Nine refused saves must not even create an empty file.
  EXPECT_FALSE(std::filesystem::exists(File()));
  EXPECT_EQ(d.lstTpg->count(), 0);
  // Inside the name a semicolon is harmless.
  Name(d, QStringLiteral("minta; második"));
  d.btnSaveClick();
  EXPECT_EQ(Listed(d), QStringList{QStringLiteral("minta; második")});
}

TEST_F(Cimlap, ApplyingFillsTheMakersTextsAndLeavesTheWorkAlone) {
  TCimlapMinta m;
  m.Comp1 = "Geo Bt.";
  m.Comp2 = "Pécs";
  m.WorkDesc = "Kitűzési vázrajz";
  m.Sign1 = "bal";
  m.Sign3 = "jobb";
  m.Logo = "/home/geo/logo.png";
  m.Instr = "régi műszer";
  // The two pairs differ on purpose: the instrument is stored with a text but unticked, the other
  // device with a text and ticked, and only the ticked text is copied into its edit.
  m.InstrON = false;
  m.Ar = "adatgyűjtő";
  m.ArON = true;
  WriteCimlapMinta(File(), "Geo", m);
  // Made after the sample was written, so that its list already holds it.
  TfrmCimlap d;
  d.edtWorkPlace->setText(QStringLiteral("Siófok"));
  d.edtWorkName->setPlainText(QStringLiteral("Megosztás"));
  d.edtWorkID->setText(QStringLiteral("12/2024"));
  d.dtpWorkDate->setDate(QDate(2024, 3, 5));
  // The sample has no Sign2, so this text shows whether an empty stored value overwrites or is
  // skipped.
  d.edtSign2->setText(QStringLiteral("marad?"));
  d.edtInstr->setText(QStringLiteral("saját műszer"));
  d.lstTpgDblClick();  // nothing selected: nothing happens
  EXPECT_EQ(d.edtComp1->text(), QString());
  Select(d, QStringLiteral("Geo"));
  d.lstTpgDblClick();
  EXPECT_EQ(d.edtComp1->text(), QStringLiteral("Geo Bt."));
  EXPECT_EQ(d.edtComp2->text(), QStringLiteral("Pécs"));
  EXPECT_EQ(d.edtWorkDesc->text(), QStringLiteral("Kitűzési vázrajz"));
  EXPECT_EQ(d.edtSign2->text(), QString());  // a stored empty text is applied
  EXPECT_EQ(d.edtSign3->text(), QStringLiteral("jobb"));
  EXPECT_EQ(d.edtLogo->text(), QStringLiteral("/home/geo/logo.png"));
  // The instrument was stored unticked: the edit keeps its text and the box is unticked.
  EXPECT_EQ(d.edtInstr->text(), QStringLiteral("saját műszer"));
  EXPECT_FALSE(d.cbInstr->isChecked());
  EXPECT_EQ(d.edtAr->text(), QStringLiteral("adatgyűjtő"));
  EXPECT_TRUE(d.cbAr->isChecked());
  // Place, name, number and date belong to the job and not to its maker, so applying a sample must
  // leave all four as typed.
  EXPECT_EQ(d.edtWorkPlace->text(), QStringLiteral("Siófok"));
  EXPECT_EQ(d.edtWorkName->toPlainText(), QStringLiteral("Megosztás"));
  EXPECT_EQ(d.edtWorkID->text(), QStringLiteral("12/2024"));
  EXPECT_EQ(d.dtpWorkDate->date(), QDate(2024, 3, 5));
}

TEST_F(Cimlap, DeletingAsksFirst) {
  WriteCimlapMinta(File(), "Egy", TCimlapMinta());
  WriteCimlapMinta(File(), "Kettő", TCimlapMinta());
  TfrmCimlap d;
  d.btnDelClick();  // nothing selected
  EXPECT_TRUE(ui.shown.empty());
  Select(d, QStringLiteral("Kettő"));
  // Scripted reply "no" to the question: the sample stays in the list.
  ui.answers = {false};
  d.btnDelClick();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "Valóban törölni akarja a címlap mintát: Kettő");
  EXPECT_EQ(d.lstTpg->count(), 2);
  // Selected again so that the second attempt does not depend on the selection surviving the
  // refusal.
  Select(d, QStringLiteral("Kettő"));
  ui.answers = {true};
  d.btnDelClick();
  EXPECT_EQ(Listed(d), QStringList{QStringLiteral("Egy")});
  // The file is read on its own as well, since a sample could vanish from the list and still be
  // stored.
  EXPECT_EQ(ListCimlapMinta(File()), std::vector<std::string>{"Egy"});
}

TEST_F(Cimlap, ShowingTakesTheWorkspaceAndPrintingHandsOverTextsFlagsAndTemplate) {
  Munkater.Nev = "Szőlőhegy";
  Munkater.Munkaszam = "2024/7";
  // Days are counted from 1899-12-30: 45292 is 2024-01-01, and 31 + 29 + 4 = 64 days later is
  // March 5.
  Munkater.Datum = 45356;  // 2024-03-05
  Munkater.Leiras = {"Telekalakítás", "második sor"};
  TfrmCimlap d;
  // The global Munkater has to be filled before this, because its values are what the edits are
  // checked against.
  d.show();
  EXPECT_EQ(d.edtWorkPlace->text(), QStringLiteral("Szőlőhegy"));
  EXPECT_EQ(d.edtWorkID->text(), QStringLiteral("2024/7"));
  EXPECT_EQ(d.dtpWorkDate->date(), QDate(2024, 3, 5));
  EXPECT_EQ(d.edtWorkName->toPlainText(), QStringLiteral("Telekalakítás\nmásodik sor"));
  // Every box starts ticked.
  for (QCheckBox* cb : d.findChildren<QCheckBox*>()) EXPECT_TRUE(cb->isChecked()) << cb->objectName().toStdString();

  TitlePageSpec got;
  QString tpl;
  // Catches what would go to the preview, so the test can look at it without printing.
  d.printTitlePage = [&](const TitlePageSpec& s, const QString& t) {
    got = s;
    tpl = t;
  };
  d.cbWorkPlace->setChecked(false);
  d.cbLogo->setChecked(false);
  d.tbiTemplate->setText(QStringLiteral("/x/sablon.kvrt"));
  d.tbiPrint->trigger();
  EXPECT_EQ(got.WorkPlace, QStringLiteral("Szőlőhegy"));
  // Unticking a box does not blank the text: the place is handed over as typed, and the flag alone
  // says to leave it out.
  EXPECT_FALSE(got.OnWorkPlace);
  EXPECT_FALSE(got.OnLogo);
  EXPECT_TRUE(got.OnWorkName);
  // Hungarian month and day names whatever the machine's locale.
  EXPECT_EQ(got.WorkDate, QStringLiteral("2024. március 5."));
  // The edit shows the weekday too; the printed date above leaves it out.
  EXPECT_EQ(d.dtpWorkDate->text(), QStringLiteral("2024. március 5., kedd"));
  EXPECT_EQ(tpl, QStringLiteral("/x/sablon.kvrt"));

  // A template file that is no template: the message, no preview.
  const auto foreign = root_ / "idegen.kvrt";
  WriteFileAtomic(foreign, "<?xml version=\"1.0\"?><Report/>");
  // A fresh dialog is needed, because printTitlePage of the first one was replaced and would never
  // open the file.
  TfrmCimlap real;
  real.tbiTemplate->setText(QString::fromStdString(foreign.string()));
  real.tbiPrintClick();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].text.find("nem Kovandor címlap sablon"), std::string::npos);
}

TEST_F(Cimlap, TemplateCommandsWorkOnExistingFilesOnly) {
  TfrmCimlap d;
  int edits = 0;
  QWidget* parent = nullptr;
  // Stands in for the template editor and records how often and with which parent it was called.
  d.editTemplate = [&](QWidget* p, const QString&) {
    ++edits;
    parent = p;
  };
  const auto missing = root_ / "nincs.kvrt";
  d.tbiTemplate->setText(QString::fromStdString(missing.string()));
  d.TBXItem1->trigger();
  EXPECT_EQ(edits, 0);
  ASSERT_EQ(ui.shown.size(), 1u);  // says which file is missing and what to do
  EXPECT_NE(ui.shown[0].text.find(missing.string()), std::string::npos) << ui.shown[0].text;
  EXPECT_NE(ui.shown[0].text.find("„Címlap sablon megnyitása”"), std::string::npos) << ui.shown[0].text;
  const auto file = root_ / "van.kvrt";
  WriteFileAtomic(file, "x");
  // Replaces the file chooser; the chosen path lands in the template box, and the edit command
  // then accepts it because the file exists.
  d.askTemplateFile = [&] { return QString::fromStdString(file.string()); };
  d.tbiTemplateBrowse->trigger();
  EXPECT_EQ(d.tbiTemplate->text(), QString::fromStdString(file.string()));
  d.TBXItem1->trigger();
  EXPECT_EQ(edits, 1);
  // The editor gets the dialog itself as its parent window.
  EXPECT_EQ(parent, &d);
  d.askTemplateFile = [] { return QString(); };  // Cancel keeps the name
  d.tbiTemplateBrowse->trigger();
  EXPECT_EQ(d.tbiTemplate->text(), QString::fromStdString(file.string()));
  d.askLogoFile = [] { return QStringLiteral("/képek/logó.png"); };
  d.btnOpenLogo->click();
  EXPECT_EQ(d.edtLogo->text(), QStringLiteral("/képek/logó.png"));
}

TEST_F(Cimlap, EditingWithoutAChosenTemplateOpensTheBuiltInOneOrSaysWhatToOpen) {
  TfrmCimlap d;
  // The build puts the program's own title page beside the programs: the dialog finds it.
  EXPECT_TRUE(d.builtInTemplateFile.endsWith("/cimlap.kvrt")) << d.builtInTemplateFile.toStdString();
  EXPECT_TRUE(QFileInfo(d.builtInTemplateFile).isFile()) << d.builtInTemplateFile.toStdString();
  QStringList edited;
  d.editTemplate = [&](QWidget*, const QString& f) { edited << f; };
  const auto builtIn = root_ / "cimlap.kvrt";
  WriteFileAtomic(builtIn, "x");
  // Pointed at a scratch file, so the rest of the test does not depend on the installed template.
  d.builtInTemplateFile = QString::fromStdString(builtIn.string());
  // Blanks count as no choice, the same as an empty box.
  for (const QString& none : {QString(), QStringLiteral("   ")}) {
    d.tbiTemplate->setText(none);
    d.TBXItem1->trigger();
  }
  // One entry for each of the two rounds, both with the built-in file.
  EXPECT_EQ(edited, QStringList(2, d.builtInTemplateFile));
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_TRUE(d.tbiTemplate->text().trimmed().isEmpty());  // the choice stays "none"

  d.builtInTemplateFile.clear();  // an install that lost it: no silent nothing
  d.tbiTemplate->clear();
  d.TBXItem1->trigger();
  // Still the two earlier entries: without a built-in file no editor opens, and the message takes
  // its place.
  EXPECT_EQ(edited.size(), 2);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].text.find("„Címlap sablon megnyitása”"), std::string::npos) << ui.shown[0].text;
}

TEST_F(Cimlap, LayoutMarksTheSampleFieldsAndTheListTakesTheRestOfTheWidth) {
  TfrmCimlap d;
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Címlap nyomtatás"));
  EXPECT_EQ(d.tbiTemplate->width(), 256);
  for (QLineEdit* e : {d.edtComp1, d.edtComp2, d.edtLogo, d.edtSign1, d.edtSign2, d.edtSign3}) {
    EXPECT_EQ(e->toolTip(), QStringLiteral("Cimlap minta mentéskor tárolt adat")) << e->objectName().toStdString();
    EXPECT_EQ(e->palette().color(QPalette::Base), QColor(255, 251, 240));
  }
  // The work description has the same background as the maker's fields, and a sample stores it
  // too, but it carries a different hint.
  EXPECT_NE(d.edtWorkDesc->toolTip(), d.edtComp1->toolTip());
  EXPECT_EQ(d.edtWorkDesc->palette().color(QPalette::Base), QColor(255, 251, 240));
  EXPECT_NE(d.edtWorkPlace->palette().color(QPalette::Base), QColor(255, 251, 240));
  d.show();
  // One wide and one narrow window, so that both a large and a small remainder for the left panel
  // are checked.
  for (int w : {d.pnlRight->width() + 300, d.pnlRight->width() + 40}) {
    d.resize(w, 600);
    // Lets the resize and the layout take effect before the widths are read.
    QApplication::processEvents();
    // The two panels together fill their parent exactly, with no gap or overlap at either size.
    EXPECT_EQ(d.pnlLeft->width() + d.pnlRight->width(), d.pnlRight->parentWidget()->width());
    EXPECT_EQ(d.pnlLeft->x(), 0);
  }
}

TEST_F(Cimlap, TheMenuItemOpensTheDialog) {
  TfrmKovandor win;
  MakeWorkspace("W");
  // The item is looked at only with a workspace open, and the dialog below must show that
  // workspace's name.
  ASSERT_TRUE(win.OpenWorkspaceByName("W"));
  EXPECT_TRUE(win.HasCommand("mnuCimlap"));
  EXPECT_TRUE(win.Item("mnuCimlap")->isEnabled());
  bool opened = false;
  auto dlg = kvtest::WhenModal<TfrmCimlap>([&](TfrmCimlap* d) {
    opened = true;
    EXPECT_EQ(d->edtWorkPlace->text(), QStringLiteral("W"));
    // Triggering the menu item returns only once the modal dialog is closed, so the watcher has to
    // close it.
    d->TBXItem2->trigger();
  });
  win.Item("mnuCimlap")->trigger();
  EXPECT_TRUE(opened);
}

}  // namespace
