/*
 * Runs the title page dialog: the user fills in the fields, ticks those to be printed, and prints,
 * or stores part of them as a named sample for later. Opening the dialog fills the work data from
 * the global Munkater, while a double click on a sample fills the maker, signature and device
 * fields from samplesFile. Printing gathers the edits and check marks into one TitlePageSpec and
 * hands it over with the template path. File questions, the name question, printing and template
 * editing go through callable members set in the constructor, and the click handlers call only
 * those. After each save or delete the list is read again from the file, so it follows the file
 * and not the edits.
 */
#include "ui/tfrmcimlap.h"

#include <QAction>
#include <QCheckBox>
#include <QCollator>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <vector>

#include "common/datetime.h"
#include "common/programfolders.h"
#include "common/uiport.h"
#include "companions/kvrt/kvrt.h"
#include "core/cimlapminta.h"
#include "core/munkater.h"
#include "core/myinputbox.h"
#include "core/options.h"
#include "report/frpnyomtat.h"
#include "ui/startup.h"

namespace kv {

namespace {

// The length is passed along with the bytes, here and in Q, so the text does not end at an
// embedded zero. Both directions are UTF-8, which keeps the Hungarian letters intact.
std::string S(const QString& q) {
  const QByteArray u = q.toUtf8();
  return std::string(u.constData(), size_t(u.size()));
}
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

const char* const kSampleHint = "Cimlap minta mentéskor tárolt adat";
const char* const kWorkDescHint =
    "Cimlap minta mentéskor tárolt adat; a szöveg lesz a mentett minta alapértelmezett neve";
const QColor kCream(255, 251, 240);

// Tints an edit whose text btnSaveClick stores in a sample. Only the Base role of the palette
// changes, so text and selection colours stay as the style sets them. The instrument and recorder
// edits are stored too, together with their check marks, but do not get this tint.
void Cream(QWidget* w, const char* hint) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, kCream);
  w->setPalette(p);
  w->setToolTip(QString::fromUtf8(hint));
}

// The title page is Hungarian: its month and day names too.
QLocale TitleLocale() { return QLocale(QLocale::Hungarian, QLocale::Hungary); }

// The zero start values make an invalid QDate if DecodeDate leaves them untouched.
QDate DateOf(double dt) {
  int y = 0, m = 0, d = 0;
  DecodeDate(dt, y, m, d);
  return QDate(y, m, d);
}

// The program's own cimlap.kvrt, in the resource folder (share/kovandor when installed, beside
// the program in the build tree).
QString FindBuiltInTemplateFile() {
  // The file name is appended without a separator, so ResourceFolder must end with one. An empty
  // result means that no such file exists; TBXItem1Click tests for that.
  const QString candidate = QString::fromStdString(ResourceFolder()) + "cimlap.kvrt";
  return QFileInfo(candidate).isFile() ? QFileInfo(candidate).absoluteFilePath() : QString();
}

}  // namespace

// The widgets must exist before ReloadSamples, which fills lstTpg, and samplesFile must be set
// before it too.
TfrmCimlap::TfrmCimlap(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmCimlap"));
  setWindowTitle(QStringLiteral("Címlap nyomtatás"));
  samplesFile = CimlapMintaFile();
  builtInTemplateFile = FindBuiltInTemplateFile();
  BuildUi();

  // The name is both input and output: the caller's text is the proposal, and the entered text
  // replaces it.
  askSampleName = [](QString& name) {
    std::string value = S(name);
    InputStringOk("Minta mentése", "Cím", value);
    name = Q(value);
    return !value.empty();
  };
  // Options.Projects is read at each click, so a projects folder changed after construction still
  // counts.
  askTemplateFile = [this] {
    return QFileDialog::getOpenFileName(this, QString(), Q(Options.Projects),
                                        QStringLiteral("Kovandor címlap sablon (*.kvrt)"));
  };
  askLogoFile = [this] {
    return QFileDialog::getOpenFileName(this, QString(), QFileInfo(edtLogo->text()).path(),
                                        QStringLiteral("Képek (*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff)"));
  };
  printTitlePage = [](const TitlePageSpec& spec, const QString& file) { PrintTitlePage(spec, file); };
  editTemplate = [](QWidget* parent, const QString& file) {
    // Linux paths are bytes; ours are UTF-8.
    kvrtedit(parent, file.toUtf8().constData());
  };
  savedTemplateFile = [] { return QString::fromUtf8(kvrtsavedfile()); };
  ReloadSamples();
}

// Builds the toolbar and the two panels, then derives the fixed width of the right panel and the
// first window size from the finished size hints. The order matters: the size hints are complete
// only when all rows are in place.
void TfrmCimlap::BuildUi() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  tbCimlap = new QToolBar(this);
  tbCimlap->setObjectName(QStringLiteral("tbCimlap"));
  tbCimlap->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Actions appear on the toolbar in the order of these calls, so the separators and the template
  // edit must be added between them at the right moment.
  auto item = [this](const char* name, const char* caption, const char* hint) {
    QAction* a = tbCimlap->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(QString::fromUtf8(hint));
    return a;
  };
  tbiPrint = item("tbiPrint", "Nyomtatás", "Nyomtatvány elkészítése és az előnézet megjelenítése");
  tbiSave = item("tbiSave", "Sablon mentése...", "A sablon mentéséhez kattintson ide");
  tbiDelete = item("tbiDelete", "Sablon törlése", "A sablon törléséhez kattintson ide");
  tbCimlap->addSeparator();
  tbiTemplate = new QLineEdit(tbCimlap);
  tbiTemplate->setObjectName(QStringLiteral("tbiTemplate"));
  tbiTemplate->setFixedWidth(256);
  tbiTemplate->setToolTip(QStringLiteral("Címlap sablon teljes elérési útvonala"));
  tbCimlap->addWidget(tbiTemplate);
  tbiTemplateBrowse = item("tbiTemplateBrowse", "Címlap sablon megnyitása", "Tárolt címlap sablon megnyitása");
  TBXItem1 = item("TBXItem1", "Címlap sablon szerkesztése", "Kiválasztott címlap sablon szerkesztése");
  tbCimlap->addSeparator();
  TBXItem2 = item("TBXItem2", "Kilépés", "Címlap nyomtatás befejezése");
  layout->addWidget(tbCimlap);

  connect(tbiPrint, &QAction::triggered, this, [this] { tbiPrintClick(); });
  connect(tbiSave, &QAction::triggered, this, [this] { btnSaveClick(); });
  connect(tbiDelete, &QAction::triggered, this, [this] { btnDelClick(); });
  connect(tbiTemplateBrowse, &QAction::triggered, this, [this] { tbiTemplateBrowseClick(); });
  connect(TBXItem1, &QAction::triggered, this, [this] { TBXItem1Click(); });
  connect(TBXItem2, &QAction::triggered, this, &QDialog::close);

  // This widget gets no layout of its own; resizeEvent places pnlLeft and pnlRight in it by hand.
  auto* body = new QWidget(this);
  layout->addWidget(body, 1);

  pnlLeft = new QGroupBox(QStringLiteral("Tárolt címlap minták"), body);
  pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
  auto* leftLayout = new QVBoxLayout(pnlLeft);
  lstTpg = new QListWidget(pnlLeft);
  lstTpg->setObjectName(QStringLiteral("lstTpg"));
  lstTpg->setToolTip(QStringLiteral("A minta alkalmazásához kattintson duplán a minta nevére"));
  leftLayout->addWidget(lstTpg);
  connect(lstTpg, &QListWidget::itemDoubleClicked, this, [this] { lstTpgDblClick(); });

  pnlRight = new QWidget(body);
  pnlRight->setObjectName(QStringLiteral("pnlRight"));
  auto* rightLayout = new QVBoxLayout(pnlRight);
  rightLayout->setContentsMargins(4, 4, 4, 4);

  // Collects the grids of the panels so that one label width can be applied to them all at the
  // end.
  std::vector<QGridLayout*> grids;
  auto panel = [&](const char* title) {
    auto* g = new QGroupBox(QString::fromUtf8(title), pnlRight);
    auto* grid = new QGridLayout(g);
    grid->setColumnStretch(1, 1);
    rightLayout->addWidget(g);
    grids.push_back(grid);
    return grid;
  };
  // Adds one field: label, edit (with an optional button beside it) and check box. The check box
  // pointer is taken by reference, so the call also sets the dialog's member. A fresh QGridLayout
  // already counts one row, so the first field lands in row 1 and row 0 stays empty. Adding the
  // widgets to the grid makes the group box their parent, which then owns them.
  auto row = [](QGridLayout* grid, const char* label, QWidget* edit, QCheckBox*& cb, const char* cbName,
                QWidget* extra = nullptr) {
    const int r = grid->rowCount();
    auto* l = new QLabel(QString::fromUtf8(label));
    l->setBuddy(edit);
    grid->addWidget(l, r, 0);
    if (extra) {
      auto* h = new QHBoxLayout;
      h->addWidget(edit, 1);
      h->addWidget(extra);
      grid->addLayout(h, r, 1);
    } else {
      grid->addWidget(edit, r, 1);
    }
    cb = new QCheckBox;
    cb->setObjectName(QString::fromLatin1(cbName));
    cb->setChecked(true);
    grid->addWidget(cb, r, 2);
  };
  auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->setMinimumWidth(320);
    return e;
  };

  QGridLayout* maker = panel("Készítő adatai");
  row(maker, "* 1. sor:", edtComp1 = edit("edtComp1"), cbComp1, "cbComp1");
  row(maker, "* 2. sor:", edtComp2 = edit("edtComp2"), cbComp2, "cbComp2");
  btnOpenLogo = new QPushButton(QStringLiteral("..."), this);
  btnOpenLogo->setObjectName(QStringLiteral("btnOpenLogo"));
  btnOpenLogo->setFixedWidth(32);
  connect(btnOpenLogo, &QPushButton::clicked, this, [this] { btnOpenLogoClick(); });
  row(maker, "* Logo:", edtLogo = edit("edtLogo"), cbLogo, "cbLogo", btnOpenLogo);

  QGridLayout* work = panel("A munka jellemzői");
  row(work, "helye:", edtWorkPlace = edit("edtWorkPlace"), cbWorkPlace, "cbWorkPlace");
  edtWorkName = new QPlainTextEdit(this);
  edtWorkName->setObjectName(QStringLiteral("edtWorkName"));
  // Two single-line heights, measured on edtComp1, which must therefore be created earlier.
  edtWorkName->setFixedHeight(edtComp1->sizeHint().height() * 2);
  row(work, "megnevezése:", edtWorkName, cbWorkName, "cbWorkName");
  row(work, "száma:", edtWorkID = edit("edtWorkID"), cbWorkId, "cbWorkId");
  row(work, "* munkarész:", edtWorkDesc = edit("edtWorkDesc"), cbWorkDesc, "cbWorkDesc");
  dtpWorkDate = new QDateEdit(this);
  dtpWorkDate->setObjectName(QStringLiteral("dtpWorkDate"));
  dtpWorkDate->setCalendarPopup(true);
  // The long date in Hungarian ("2026. december 16., szerda"), whatever the machine's locale.
  dtpWorkDate->setLocale(TitleLocale());
  dtpWorkDate->setDisplayFormat(TitleLocale().dateFormat(QLocale::LongFormat));
  dtpWorkDate->setDate(QDate::currentDate());
  row(work, "dátum:", dtpWorkDate, cbWorkDate, "cbWorkDate");

  QGridLayout* signs = panel("Aláírások");
  row(signs, "* bal:", edtSign1 = edit("edtSign1"), cbSign1, "cbSign1");
  row(signs, "* közép:", edtSign2 = edit("edtSign2"), cbSign2, "cbSign2");
  row(signs, "* jobb:", edtSign3 = edit("edtSign3"), cbSign3, "cbSign3");

  QGridLayout* tools = panel("Eszközök");
  row(tools, "műszer:", edtInstr = edit("edtInstr"), cbInstr, "cbInstr");
  row(tools, "adatrögzítő:", edtAr = edit("edtAr"), cbAr, "cbAr");
  rightLayout->addStretch(1);
  // The edits of the four panels line up.
  int labelWidth = 0;
  // The search is recursive and finds the labels because the layouts have made them descendants of
  // pnlRight. The widest one sets column 0 in each grid.
  for (QLabel* l : pnlRight->findChildren<QLabel*>()) labelWidth = std::max(labelWidth, l->sizeHint().width());
  for (QGridLayout* g : grids) g->setColumnMinimumWidth(0, labelWidth);

  for (QLineEdit* e : {edtComp1, edtComp2, edtLogo, edtSign1, edtSign2, edtSign3}) Cream(e, kSampleHint);
  Cream(edtWorkDesc, kWorkDescHint);

  // resizeEvent relies on this fixed width and gives the remainder to the sample list.
  pnlRight->setFixedWidth(pnlRight->sizeHint().width());
  // The width leaves at least 220 pixels for the sample list and fits the whole toolbar. With a
  // 500 pixel panel and a 700 pixel toolbar it is max(720, 724) = 724, which leaves 224 for the
  // list. The height is never below 480.
  resize(std::max(pnlRight->width() + 220, tbCimlap->sizeHint().width() + 24),
         std::max(pnlRight->sizeHint().height() + tbCimlap->sizeHint().height(), 480));
}

void TfrmCimlap::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // The sample list takes what the field panels leave of the width.
  QWidget* body = pnlRight->parentWidget();
  const int w = body->width(), h = body->height();
  // With a body 724 wide and a panel of 500, the fields start at 224 and the list covers 0 to 224.
  // If the body is narrower than the panel, max keeps the panel at 0, so its right edge is cut off
  // and the list gets no width.
  pnlRight->setGeometry(std::max(0, w - pnlRight->width()), 0, pnlRight->width(), h);
  pnlLeft->setGeometry(0, 0, std::max(0, w - pnlRight->width()), h);
}

void TfrmCimlap::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Spontaneous show events come from the window system, for example when a minimised window
  // returns. Going on then would overwrite what the user has typed with the data of Munkater.
  if (e->spontaneous()) return;
  ReloadSamples();
  edtWorkID->setText(Q(Munkater.Munkaszam));
  edtWorkPlace->setText(Q(Munkater.Nev));
  // A work that is not open, or has the date 0, gets today's date.
  dtpWorkDate->setDate(Munkater.IsOpen() && Munkater.Datum != 0 ? DateOf(Munkater.Datum) : QDate::currentDate());
  QStringList lines;
  for (const std::string& l : Munkater.Leiras) lines << Q(l);
  edtWorkName->setPlainText(lines.join('\n'));
}

// Rebuilds the list from samplesFile. Clearing drops the selection as well, so a caller that needs
// the selected name must take it beforehand, as btnDelClick does.
void TfrmCimlap::ReloadSamples() {
  lstTpg->clear();
  QStringList names;
  try {
    // The names are fetched in full before the loop starts, so if ListCimlapMinta throws, the list
    // stays empty after the message.
    for (const std::string& name : ListCimlapMinta(samplesFile)) names << Q(name);
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
  // In the user's alphabet, without regard to case: "Árok" comes before "Vázrajz".
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // The collator itself serves as the comparison. Plain code point order would put "Á" (193) after
  // "V" (86).
  std::sort(names.begin(), names.end(), collator);
  lstTpg->addItems(names);
}

// The current item can remain current after it is deselected, so both are tested. An empty string
// means no selection, and the callers then do nothing.
QString TfrmCimlap::SelectedSample() const {
  const QListWidgetItem* it = lstTpg->currentItem();
  return it && it->isSelected() ? it->text() : QString();
}

// Texts and check marks travel separately: an unticked field still passes its text, with its On
// flag false. The date goes over as finished Hungarian text, not as a date value.
TitlePageSpec TfrmCimlap::Spec() const {
  TitlePageSpec s;
  s.Comp1 = edtComp1->text();
  s.Comp2 = edtComp2->text();
  s.WorkPlace = edtWorkPlace->text();
  s.WorkName = edtWorkName->toPlainText();
  s.WorkID = edtWorkID->text();
  s.WorkDate = FormatTitleDate(dtpWorkDate->date(), TitleLocale());
  s.Sign1 = edtSign1->text();
  s.Sign2 = edtSign2->text();
  s.Sign3 = edtSign3->text();
  s.WorkDesc = edtWorkDesc->text();
  s.Instr = edtInstr->text();
  s.Ar = edtAr->text();
  s.LogoFile = edtLogo->text();
  s.OnComp1 = cbComp1->isChecked();
  s.OnComp2 = cbComp2->isChecked();
  s.OnWorkPlace = cbWorkPlace->isChecked();
  s.OnWorkName = cbWorkName->isChecked();
  s.OnWorkID = cbWorkId->isChecked();
  s.OnWorkDate = cbWorkDate->isChecked();
  s.OnSign1 = cbSign1->isChecked();
  s.OnSign2 = cbSign2->isChecked();
  s.OnSign3 = cbSign3->isChecked();
  s.OnWorkDesc = cbWorkDesc->isChecked();
  s.OnInstr = cbInstr->isChecked();
  s.OnAr = cbAr->isChecked();
  s.OnLogo = cbLogo->isChecked();
  return s;
}

// Exceptions are caught here, as in the other click handlers, because Qt does not carry them
// through its event loop.
void TfrmCimlap::tbiPrintClick() {
  try {
    printTitlePage(Spec(), tbiTemplate->text());
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
}

// Stores the sample fields under a name that is asked for, with the work part as the proposal. A
// blank name or one refused by CimlapMintaNameError ends with a message before anything is
// written.
void TfrmCimlap::btnSaveClick() {
  QString name = edtWorkDesc->text();
  if (!askSampleName(name) || name.trimmed().isEmpty()) {
    MsgError("Nem adott nevet a címlap mintának!");
    return;
  }
  // Section names lose their outer blanks in the file; the list shows what the file holds.
  const std::string section = S(name.trimmed());
  if (const std::string why = CimlapMintaNameError(section); !why.empty()) {
    MsgError(why);
    return;
  }
  // Place, name, number and date of the work are left out, since showEvent takes them from
  // Munkater. Of the check marks only those of the instrument and the recorder are stored.
  TCimlapMinta m;
  m.Comp1 = S(edtComp1->text());
  m.Comp2 = S(edtComp2->text());
  m.WorkDesc = S(edtWorkDesc->text());
  m.Sign1 = S(edtSign1->text());
  m.Sign2 = S(edtSign2->text());
  m.Sign3 = S(edtSign3->text());
  m.Logo = S(edtLogo->text());
  m.Instr = S(edtInstr->text());
  m.InstrON = cbInstr->isChecked();
  m.Ar = S(edtAr->text());
  m.ArON = cbAr->isChecked();
  try {
    WriteCimlapMinta(samplesFile, section, m);
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
  // Runs after a failed write too, so the list shows what the file really holds.
  ReloadSamples();
}

void TfrmCimlap::btnDelClick() {
  const QString name = SelectedSample();
  if (name.isEmpty()) return;
  if (!MsgQuestion("Valóban törölni akarja a címlap mintát: " + S(name))) return;
  try {
    DeleteCimlapMinta(samplesFile, S(name));
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
  ReloadSamples();
}

// Applies the selected sample to the edits. The whole sample is read before the first edit
// changes, so a read error leaves the dialog as it was.
void TfrmCimlap::lstTpgDblClick() {
  const QString name = SelectedSample();
  if (name.isEmpty()) return;
  TCimlapMinta m;
  try {
    m = ReadCimlapMinta(samplesFile, S(name));
  } catch (const std::exception& e) {
    MsgError(e.what());
    return;
  }
  // These seven are overwritten even by empty texts, and their check marks stay as they are. The
  // work data other than the work part is not touched.
  edtComp1->setText(Q(m.Comp1));
  edtComp2->setText(Q(m.Comp2));
  edtWorkDesc->setText(Q(m.WorkDesc));
  edtSign1->setText(Q(m.Sign1));
  edtSign2->setText(Q(m.Sign2));
  edtSign3->setText(Q(m.Sign3));
  edtLogo->setText(Q(m.Logo));
  // An instrument stored with its box unticked leaves the edit as it is.
  cbInstr->setChecked(m.InstrON);
  // A ticked sample with an empty text sets only the check mark: with InstrON true and Instr
  // empty, the instrument typed earlier remains.
  if (m.InstrON && !m.Instr.empty()) edtInstr->setText(Q(m.Instr));
  cbAr->setChecked(m.ArON);
  if (m.ArON && !m.Ar.empty()) edtAr->setText(Q(m.Ar));
}

void TfrmCimlap::btnOpenLogoClick() {
  const QString file = askLogoFile();
  // An empty name means the file dialog was cancelled; the present logo then stays.
  if (!file.isEmpty()) edtLogo->setText(file);
}

void TfrmCimlap::tbiTemplateBrowseClick() {
  const QString file = askTemplateFile();
  // Stored as an absolute path, so the choice does not depend on the working directory.
  if (!file.isEmpty()) tbiTemplate->setText(QFileInfo(file).absoluteFilePath());
}

void TfrmCimlap::TBXItem1Click() {
  // The template the print would use: the chosen one, else the built-in title page.
  const QString chosen = tbiTemplate->text().trimmed();
  // The built-in file was looked up once, in the constructor; only when it was not found then and
  // nothing is chosen is there no template to edit.
  if (chosen.isEmpty() && builtInTemplateFile.isEmpty()) {
    MsgError("Nincs kiválasztott címlap sablon, és a beépített sablon (cimlap.kvrt) sem található a program "
             "fájljai között. Előbb nyisson meg egy sablont a „Címlap sablon megnyitása” gombbal!");
    return;
  }
  const QString file = chosen.isEmpty() ? builtInTemplateFile : chosen;
  // Catches a mistyped path and a file removed since it was chosen or found.
  if (!QFileInfo(file).isFile()) {
    MsgError("A címlap sablon nem található: " + S(file) +
             "\nElőbb nyisson meg egy létező sablont a „Címlap sablon megnyitása” gombbal!");
    return;
  }
  try {
    editTemplate(this, file);
    // Asked only after the editor has returned. An unset callable counts as nothing saved.
    const QString saved = savedTemplateFile ? savedTemplateFile() : QString();
    // A template saved under another name becomes the chosen one, so the next print uses it. If
    // the built-in template is saved in place, saved equals file and the edit stays empty, which
    // still stands for the built-in one.
    if (!saved.isEmpty() && saved != file) tbiTemplate->setText(saved);
  } catch (const std::exception& e) {  // a damaged template
    MsgError(e.what());
  }
}

// Blocks until the dialog is closed. Each call builds a new dialog, so entries not stored as a
// sample are gone afterwards.
void ExecuteCimlap(QWidget* parent) {
  TfrmCimlap dlg(parent);
  dlg.exec();
}

}  // namespace kv
