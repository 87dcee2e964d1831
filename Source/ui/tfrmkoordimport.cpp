/*
 * Builds the import dialog, reads a chosen coordinate file and reports the result. The load button
 * checks the filter fields, asks for a file and hands it to ImportFile, which collects the
 * controls into parameters and runs either the delimited-text dialog or ImportKoordFile. The
 * counts land in last_, the messages in the import note, and both feed the closing summary. Filter
 * is a shared member that Params only copies, so FillFilter has to run first. After the dialog
 * closes, Execute opens the list window if points were added.
 */
#include "ui/tfrmkoordimport.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

#include "common/datetime.h"
#include "common/importnote.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/filedialog.h"
#include "core/kvkj.h"
#include "core/kvkjfile.h"
#include "core/mainwindowhooks.h"
#include "core/munkater.h"
#include "core/options.h"
#include "ui/dialogparts.h"
#include "ui/pointrows.h"
#include "ui/qtuiport.h"
#include "ui/tfrmkovandor.h"
#include "ui/tfrmkoordimporttxt.h"
#include "ui/tfrmkoordjk3.h"

namespace kv {

namespace {

const char* const kIgnoredForNative = " (Kovandor formátum esetén figyelmen kívül hagyva)";

// Brings a 64-bit count down to what the int of QProgressBar can hold: 5,000,000,000 becomes
// 2,147,483,647. Only the upper end is limited.
int64_t Clamp32(int64_t v) { return std::min<int64_t>(v, INT32_MAX); }

}  // namespace

void OpenKoordListWindow(QWidget* parent) {
  // The list window opens the way its menu item opens it; without the main window, directly.
  if (frmKovandor && frmKovandor->HasCommand("mnuKoordSzerk"))
    frmKovandor->Item("mnuKoordSzerk")->trigger();
  else
    TfrmKoordJk3::Execute(parent);
}

TfrmKoordImport::TfrmKoordImport(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmKoordImport"));
  setWindowTitle(QStringLiteral("Koordináta betöltés"));

  auto* top = new QVBoxLayout(this);
  top->addWidget(new QLabel(QStringLiteral("Koordináta formátum:")));
  cmbFormat = new QComboBox;
  cmbFormat->setObjectName(QStringLiteral("cmbFormat"));
  // The index is cast to KoordFormat and also picks the entry of kKoordFormatFilters, so the
  // names, the filters and the enum have to keep one order.
  for (const char* name : kKoordFormatNames) cmbFormat->addItem(QString::fromUtf8(name));
  cmbFormat->setCurrentIndex(0);
  cmbFormat->setToolTip(QStringLiteral("Válassza ki a betöltendő koordináta jegyzék formátumát"));
  top->addWidget(cmbFormat);

  auto* gbFeltetel = new QGroupBox(QStringLiteral(" Feltételek "));
  auto* grid = new QGridLayout(gbFeltetel);
  AddKoordFilterRows(grid, {{"edtPszMin", edtPszMin, "edtPszMax", edtPszMax},
                            {"edtYMin", edtYMin, "edtYMax", edtYMax},
                            {"edtXMin", edtXMin, "edtXMax", edtXMax},
                            {"edtZMin", edtZMin, "edtZMax", edtZMax},
                            {"edtJelMin", edtJelMin, "edtJelMax", edtJelMax}});
  top->addWidget(gbFeltetel);

  auto* gbJelleg = new QGroupBox(QStringLiteral(" A beolvasott pontok jellege "));
  gbJelleg->setToolTip(QStringLiteral("A betöltött pontok jellege") + QString::fromUtf8(kIgnoredForNative));
  auto* jLay = new QHBoxLayout(gbJelleg);
  rbAlappont = new QRadioButton(QStringLiteral("Alappont"));
  rbAlappont->setObjectName(QStringLiteral("rbAlappont"));
  rbReszletpont = new QRadioButton(QStringLiteral("Részletpont"));
  rbReszletpont->setObjectName(QStringLiteral("rbReszletpont"));
  rbAlappont->setChecked(true);
  jLay->addWidget(rbAlappont);
  jLay->addWidget(rbReszletpont);
  top->addWidget(gbJelleg);

  auto* gbPont = new QGroupBox;
  gbPont->setToolTip(QStringLiteral("A betöltött pontok vetülete, forrása és dátuma") +
                     QString::fromUtf8(kIgnoredForNative));
  auto* pLay = new QGridLayout(gbPont);
  pLay->addWidget(new QLabel(QStringLiteral("Vetület:")), 0, 0);
  cmbVet = new QComboBox;
  cmbVet->setObjectName(QStringLiteral("cmbVet"));
  for (const std::string& v : VetuletNames) cmbVet->addItem(Q(v));
  cmbVet->setCurrentIndex(std::clamp<int>(Munkater.Vetulet, 0, 6));
  cmbVet->setToolTip(QStringLiteral("A betöltött pontok vetülete; GeoProfi állomány esetén a vetületet a fájl "
                                    "kiterjesztése adja meg"));
  pLay->addWidget(cmbVet, 0, 1);
  pLay->addWidget(new QLabel(QStringLiteral("Forrás:")), 1, 0);
  cmbSrc = new QComboBox;
  cmbSrc->setObjectName(QStringLiteral("cmbSrc"));
  for (const std::string& s : KrdSrcNames) cmbSrc->addItem(Q(s));
  cmbSrc->setCurrentIndex(0);
  pLay->addWidget(cmbSrc, 1, 1);
  pLay->addWidget(new QLabel(QStringLiteral("Dátum:")), 2, 0);
  dtpDate = new QDateEdit(QDate::currentDate());
  dtpDate->setObjectName(QStringLiteral("dtpDate"));
  dtpDate->setCalendarPopup(true);
  dtpDate->setDisplayFormat(QStringLiteral("yyyy.MM.dd."));
  pLay->addWidget(dtpDate, 2, 1);
  top->addWidget(gbPont);

  gbAngleFormat = new QGroupBox(QStringLiteral(" Szög formátum "));
  gbAngleFormat->setObjectName(QStringLiteral("gbAngleFormat"));
  gbAngleFormat->setToolTip(
      QStringLiteral("WGS84 koordináták betöltésekor meg kell adni, hogy a betöltendő fájlban milyen formátumban "
                     "vannak a szögek\n - DEG (fff.fffffff)\n - DMS (fff.ppmmm vagy fok°perc'másod.perc\")"));
  auto* aLay = new QHBoxLayout(gbAngleFormat);
  rbDeg = new QRadioButton(QStringLiteral("DEG"));
  rbDeg->setObjectName(QStringLiteral("rbDeg"));
  rbDms = new QRadioButton(QStringLiteral("DMS"));
  rbDms->setObjectName(QStringLiteral("rbDms"));
  rbDeg->setChecked(true);
  aLay->addWidget(rbDeg);
  aLay->addWidget(rbDms);
  top->addWidget(gbAngleFormat);

  pbStatus = AddStatusBar(top);
  btnBetolt = NamedButton(this, "Betölt...", "btnBetolt");
  btnMegsem = NamedButton(this, "Mégsem", "btnMegsem");
  AddCommandRow(top, btnBetolt, btnMegsem);

  connect(btnBetolt, &QPushButton::clicked, this, [this] { btnBetoltClick(); });
  connect(btnMegsem, &QPushButton::clicked, this, [this] { reject(); });
  connect(cmbFormat, &QComboBox::currentIndexChanged, this, [this] { UpdateAngleFormat(); });
  connect(cmbVet, &QComboBox::currentIndexChanged, this, [this] { UpdateAngleFormat(); });
  // The presets above were made before the connections, so the handler has not run yet; this call
  // sets the first visibility of the angle box.
  UpdateAngleFormat();
}

// The count of the last import decides what follows, not the way the dialog was closed.
void TfrmKoordImport::Execute(QWidget* parent) {
  TfrmKoordImport dlg(parent);
  dlg.exec();
  if (dlg.LastCount().Added > 0) {
    OpenKoordListWindow(parent);
    // The new points are the reason for the import: the plan view shows them all.
    if (IMainWindowHooks* hooks = MainWindowHooks()) hooks->ShowAllInPlanView();
  }
}

// The angle box is shown only when W84 is chosen together with the format at index 2 or 4. Params
// passes the state of its buttons on even while it is hidden.
void TfrmKoordImport::UpdateAngleFormat() {
  const int f = cmbFormat->currentIndex();
  gbAngleFormat->setVisible(cmbVet->currentIndex() == kVetW84 && (f == 2 || f == 4));
}

void TfrmKoordImport::FillFilter() {
  // Projection, source and kind are what the points receive, not conditions: they stay "any".
  Filter = KoordFilterRanges(
      {edtPszMin, edtPszMax, edtYMin, edtYMax, edtXMin, edtXMax, edtZMin, edtZMax, edtJelMin, edtJelMax});
}

TImportParams TfrmKoordImport::Params() const {
  TImportParams par;
  par.Apt = rbAlappont->isChecked() ? 1 : 0;
  // An empty box gives -1, which the cast to uint8_t would turn into 255; max makes it 0, the
  // first item.
  par.Forras = static_cast<uint8_t>(std::max(0, cmbSrc->currentIndex()));
  par.Vetulet = static_cast<uint8_t>(std::max(0, cmbVet->currentIndex()));
  const QDate d = dtpDate->date();
  par.Datum = EncodeDate(d.year(), d.month(), d.day());
  par.AngleDms = rbDms->isChecked();
  par.Filter = Filter;
  return par;
}

void TfrmKoordImport::btnBetoltClick() {
  if (busy_) return;
  if (!KoordFilterNumbersOk(
          {edtPszMin, edtPszMax, edtYMin, edtYMax, edtXMin, edtXMax, edtZMin, edtZMax, edtJelMin, edtJelMax}))
    return;
  FillFilter();
  const int f = cmbFormat->currentIndex();
  // The test has to come before the filter lookup below, where f is an array index: -1, no
  // selection, would read before the array.
  if (f < 0 || f >= kKoordFormatCount) {
    MsgError("Nem támogatott koordináta jegyzék formátum");
    return;
  }
  FileDialogRequest req;
  req.title = "Koordináta állomány megnyitás";
  req.filter = kKoordFormatFilters[f];
  req.folder = Options.WorkspaceDir;
  std::string file;
  if (!RunFileOpenDialog(req, file)) return;
  ImportFile(file);
}

void TfrmKoordImport::ImportFile(const std::string& file) {
  if (busy_) return;
  FillFilter();
  const auto format = static_cast<KoordFormat>(cmbFormat->currentIndex());
  TImportParams par = Params();
  // A total of 0 sets minimum and maximum both to 0, which QProgressBar shows as a busy bar. The
  // callback returns nothing, so it offers no way to stop the import.
  par.Progress = [this](int64_t done, int64_t total) {
    pbStatus->setMaximum(static_cast<int>(Clamp32(total)));
    pbStatus->setValue(static_cast<int>(Clamp32(done)));
  };
  last_ = TImportCount{};
  // Each import starts with an empty note, so nothing of an earlier one shows in this summary.
  ClearImportNote();
  // This runs before txt is created: SetBusy disables the direct children, and the delimited-text
  // dialog, a child of this one, would be disabled with them.
  SetBusy(true);
  if (format == KoordFormat::Delimited) {
    TfrmKoordImportTxt txt(this);
    txt.sink = sink;
    txt.Execute(file, par.Apt, par.Vetulet, par.Forras, par.Datum, Filter);
    last_.Read = txt.LineCount;
    last_.Added = txt.AddedCount;
  } else {
    // Formats whose readers give no position keep the bar moving.
    if (format >= KoordFormat::SokkiaScr) pbStatus->setRange(0, 0);
    last_ = ImportKoordFile(format, file, par, sink);
  }
  SetBusy(false);
  pbStatus->setRange(0, 100);
  pbStatus->setValue(0);

  const std::string note = ImportNoteText();
  // After a failure the note is shown at once as an error; otherwise it is appended to the
  // summary. A failed import that still added points goes on to the save and the summary.
  if (ImportFailed()) {
    MsgError(note);
    // A file refused as a whole stored nothing: there is nothing to save or to sum up.
    if (last_.Added == 0) return;
  }
  // A failed save is reported but does not end the import: the summary still follows, and the
  // dialog closes if points were added.
  try {
    SaveKoordList();
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
  std::string summary = ImportSummaryText(last_);
  if (!ImportFailed() && !note.empty()) summary += "\n\n" + note;
  MsgInfoCaption(summary, "Koordináta import");
  // With nothing added the dialog stays open, so another file or format can be tried.
  if (last_.Added > 0) accept();
}

// The buttons are disabled during an import, but Esc and the window's close button still arrive
// here, so the flag is tested too.
void TfrmKoordImport::reject() {
  if (busy_) return;  // the import runs; it ends on its own
  QDialog::reject();
}

// Switching the direct children is enough, since Qt disables what lies inside a group box along
// with it. The progress bar is left out and stays enabled while the import runs.
void TfrmKoordImport::SetBusy(bool busy) {
  busy_ = busy;
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w != pbStatus) w->setEnabled(!busy);
}

}  // namespace kv
