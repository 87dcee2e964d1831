/*
 * Builds the export dialog and runs one export of the coordinate list from the state of its
 * controls. ReadFilter turns the controls into a point filter and ReadSettings into writer
 * options, both read afresh for a run. The save button checks the choice, asks for a file name and
 * passes it to ExportTo, which reads the controls again, locks the dialog and calls
 * ExportKoordFile. The projection and format boxes guard each other, so a WGS84 format does not
 * stay selected beside another projection. While busy_ is set, neither a second start nor closing
 * is possible.
 */
#include "ui/tfrmkoordexport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>

#include "cad/resources.h"
#include "common/datetime.h"
#include "common/errors.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/filedialog.h"
#include "core/kvkj.h"
#include "core/munkater.h"
#include "core/options.h"
#include "exchange/koordimport.h"
#include "ui/dialogparts.h"
#include "ui/pointrows.h"
#include "ui/numerickey.h"
#include "ui/eventpump.h"
#include "ui/qtuiport.h"

namespace kv {

namespace {

const char* const kW84Only =
    "A választott koordináta jegyzék formátumba csak WGS84 rendszerben levő koordinátákat lehet menteni!";
const char* const kKmlW84Only = "Google KML formátumba csak WGS84 koordinátákat lehet kiírni!";
// Index of "--- Minden ---" in cmbVet, right after the seven projections at 0 to 6. ReadFilter
// turns it into -1, so a further projection in the box has to move this number.
constexpr int kAnyVet = 7;

// The shortest decimal text of a value (a scale of 1.0 gives "1000").
QString Shortest(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  // to_chars writes no terminating zero, so the length has to come from r.ptr; for 1000 it is 4.
  return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

QSpinBox* Spin(const char* name, int value, const char* hint) {
  auto* s = new QSpinBox;
  s->setObjectName(QString::fromLatin1(name));
  s->setRange(0, 6);
  s->setValue(value);
  s->setSuffix(QStringLiteral(" tizedes"));
  s->setToolTip(QString::fromUtf8(hint));
  return s;
}

}  // namespace

TfrmKoordExport::TfrmKoordExport(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmKoordExport"));
  setWindowTitle(QStringLiteral("Koordináta export"));
  auto* top = new QVBoxLayout(this);

  pcKoordExp = new QTabWidget;
  pcKoordExp->setObjectName(QStringLiteral("pcKoordExp"));
  top->addWidget(pcKoordExp);

  // Filters
  tsFilter = new QWidget;
  tsFilter->setObjectName(QStringLiteral("tsFilter"));
  auto* fl = new QVBoxLayout(tsFilter);
  auto* grid = new QGridLayout;
  // ReadFilter and ReadSettings pass these same ten fields by position, lower before upper; a pair
  // swapped there would filter the wrong quantity.
  AddKoordFilterRows(grid, {{"edtPszMin", edtPszMin, "edtPszMax", edtPszMax},
                            {"edtYmin", edtYmin, "edtYMax", edtYMax},
                            {"edtXMin", edtXMin, "edtXMax", edtXMax},
                            {"edtZMin", edtZMin, "edtZMax", edtZMax},
                            {"edtKodMin", edtKodMin, "edtKodMax", edtKodMax}});
  fl->addLayout(grid);
  auto* vs = new QGridLayout;
  vs->addWidget(new QLabel(QStringLiteral("Vetületi rendszer:")), 0, 0);
  cmbVet = new QComboBox;
  cmbVet->setObjectName(QStringLiteral("cmbVet"));
  // The item index is used directly as the projection number, in the filter and in the comparisons
  // with kVetW84. The order must therefore stay that of the projection numbers, with the "all"
  // entry last.
  for (const char* v : {"EOV", "HDR", "HKR", "HER", "SZG", "VNR", "W84", "--- Minden ---"})
    cmbVet->addItem(QString::fromUtf8(v));
  cmbVet->setCurrentIndex(kAnyVet);
  vs->addWidget(cmbVet, 0, 1);
  vs->addWidget(new QLabel(QStringLiteral("Forrás:")), 1, 0);
  cmbSrc = new QComboBox;
  cmbSrc->setObjectName(QStringLiteral("cmbSrc"));
  vs->addWidget(cmbSrc, 1, 1);
  fl->addLayout(vs);
  auto* gbJelleg = new QGroupBox(QStringLiteral(" A kiírandó pontok jellege "));
  gbJelleg->setObjectName(QStringLiteral("rgJelleg"));
  auto* jl = new QHBoxLayout(gbJelleg);
  rbAlappont = new QRadioButton(QStringLiteral("Alappont"));
  rbReszletpont = new QRadioButton(QStringLiteral("Részletpont"));
  rbMind = new QRadioButton(QStringLiteral("Mind"));
  rbAlappont->setObjectName(QStringLiteral("rbAlappont"));
  rbReszletpont->setObjectName(QStringLiteral("rbReszletpont"));
  rbMind->setObjectName(QStringLiteral("rbMind"));
  rbAlappont->setChecked(true);
  for (QRadioButton* r : {rbAlappont, rbReszletpont, rbMind}) jl->addWidget(r);
  fl->addWidget(gbJelleg);
  pcKoordExp->addTab(tsFilter, QStringLiteral("Szűrők"));

  // DXF options
  tsDXFOpt = new QWidget;
  tsDXFOpt->setObjectName(QStringLiteral("tsDXFOpt"));
  auto* dl = new QVBoxLayout(tsDXFOpt);
  auto* gbDxf = new QGroupBox(QStringLiteral(" AutoCAD R12 DXF beállítások "));
  auto* gl = new QVBoxLayout(gbDxf);
  auto* gbPontok = new QGroupBox(QStringLiteral(" Pontok "));
  auto* pl = new QGridLayout(gbPontok);
  pl->addWidget(new QLabel(QStringLiteral("Dimenzió:")), 0, 0);
  cbDXF3D = new QCheckBox(QStringLiteral("3D koordináták"));
  cbDXF3D->setObjectName(QStringLiteral("cbDXF3D"));
  cbDXF3D->setChecked(true);
  pl->addWidget(cbDXF3D, 0, 1);
  pl->addWidget(new QLabel(QStringLiteral("Pontosság:")), 1, 0);
  udDXFPrec = Spin("udDXFPrec", 3, "Koordináta mentés pontossásága");
  pl->addWidget(udDXFPrec, 1, 1);
  // Radio buttons with the same parent exclude each other in Qt, so this pair needs no button
  // group and ReadSettings asks only cbUseAttrib.
  cbUseAttrib = new QRadioButton(QStringLiteral("A pont és a megírásai attribútumos blokkba kerüljenek"));
  cbUseAttrib->setObjectName(QStringLiteral("cbUseAttrib"));
  cbUseAttrib->setChecked(true);
  RadioButton2 = new QRadioButton(QStringLiteral("A pont és a megírásai külön rajzelemek legyenek"));
  RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
  pl->addWidget(cbUseAttrib, 2, 0, 1, 2);
  pl->addWidget(RadioButton2, 3, 0, 1, 2);
  gl->addWidget(gbPontok);
  auto* gbMeg = new QGroupBox(QStringLiteral(" Megírások "));
  auto* ml = new QGridLayout(gbMeg);
  auto check = [](const char* name, const char* text, const char* hint, bool on) {
    auto* c = new QCheckBox(QString::fromUtf8(text));
    c->setObjectName(QString::fromLatin1(name));
    c->setToolTip(QString::fromUtf8(hint));
    c->setChecked(on);
    return c;
  };
  cbDXFPsz = check("cbDXFPsz", "Pontszám", "Pontszám megírása szövegként", true);
  cbDXFJel = check("cbDXFJel", "Pontjel", "Pontjel megírása szövegként", false);
  cbDXFMag = check("cbDXFMag", "Magasság", "Magasság megírása szövegként", false);
  udDXFMagPrec = Spin("udDXFMagPrec", 3, "Magasságmegírás pontossága");
  ml->addWidget(cbDXFPsz, 0, 0);
  ml->addWidget(cbDXFJel, 1, 0);
  ml->addWidget(cbDXFMag, 2, 0);
  ml->addWidget(udDXFMagPrec, 2, 1);
  ml->addWidget(new QLabel(QStringLiteral("Méretarány= 1 :")), 3, 0);
  edtMa = new QLineEdit;
  edtMa->setObjectName(QStringLiteral("edtMa"));
  InstallNumericKeyFilter(edtMa);
  // The field shows the scale denominator, 1000 times GraphScale, and ReadSettings divides by 1000
  // again to get the text height: a GraphScale of 2 shows 2000 and comes back as 2.0.
  edtMa->setText(Shortest(Options.GraphScale * 1000));
  ml->addWidget(edtMa, 3, 1);
  gl->addWidget(gbMeg);
  dl->addWidget(gbDxf);
  pcKoordExp->addTab(tsDXFOpt, QStringLiteral("DXF Beállítások"));

  // SDR options
  tsSDROpt = new QWidget;
  tsSDROpt->setObjectName(QStringLiteral("tsSDROpt"));
  auto* sl = new QGridLayout(tsSDROpt);
  cbSDR3D = new QCheckBox(QStringLiteral("3D koordináták"));
  cbSDR3D->setObjectName(QStringLiteral("cbSDR3D"));
  cbSDR3D->setChecked(true);
  sl->addWidget(cbSDR3D, 0, 0, 1, 2);
  sl->addWidget(new QLabel(QStringLiteral("Pontosság:")), 1, 0);
  udSDRPrec = Spin("udSDRPrec", 3, "Koordináta mentés pontossásága");
  sl->addWidget(udSDRPrec, 1, 1);
  sl->setRowStretch(2, 1);
  pcKoordExp->addTab(tsSDROpt, QStringLiteral("SDR Beállítások"));
  pcKoordExp->setCurrentWidget(tsFilter);

  top->addWidget(new QLabel(QStringLiteral("A kiírandó koordinátajegyzék formátuma:")));
  cmbFormat = new QComboBox;
  cmbFormat->setObjectName(QStringLiteral("cmbFormat"));
  cmbFormat->setToolTip(QStringLiteral("Válassza ki a kiírandó koordináta jegyzék formátumát"));
  // Format() casts the index straight to KoordExportFormat, so kKoordExportNames has to list the
  // names in the order of the enum.
  for (const char* n : kKoordExportNames) cmbFormat->addItem(QString::fromUtf8(n));
  cmbFormat->setCurrentIndex(static_cast<int>(KoordExportFormat::PszYXZKod));
  top->addWidget(cmbFormat);

  pbStatus = AddStatusBar(top);
  btnSave = NamedButton(this, "Mentés...", "btnSave");
  btnClose = NamedButton(this, "Bezár", "btnClose");
  AddCommandRow(top, btnSave, btnClose);

  // The signals are connected after the boxes were filled and preset; earlier, those index changes
  // would run the handlers on a half-built dialog.
  connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
  connect(cmbFormat, &QComboBox::currentIndexChanged, this, [this] { cmbFormatChange(); });
  connect(cmbVet, &QComboBox::currentIndexChanged, this, [this] { cmbVetChange(); });
  setFixedSize(sizeHint());
}

void TfrmKoordExport::Execute(QWidget* parent) {
  TfrmKoordExport dlg(parent);
  dlg.exec();
}

void TfrmKoordExport::showEvent(QShowEvent* e) {
  // The source names are filled afresh each time: the user's names may have changed.
  cmbSrc->clear();
  for (const std::string& s : KrdSrcNames) cmbSrc->addItem(Q(s));
  // The "all" entry has to stay last, because ReadFilter recognises it by that place. Selecting it
  // drops a source chosen before the dialog was shown again.
  cmbSrc->addItem(QStringLiteral("--- Minden ---"));
  cmbSrc->setCurrentIndex(cmbSrc->count() - 1);
  pbStatus->setValue(0);
  QDialog::showEvent(e);
}

KoordExportFormat TfrmKoordExport::Format() const {
  return static_cast<KoordExportFormat>(std::clamp(cmbFormat->currentIndex(), 0, kKoordExportFormatCount - 1));
}

bool TfrmKoordExport::FormatNeedsW84() const {
  return Format() == KoordExportFormat::WgsDms || Format() == KoordExportFormat::WgsDeg;
}

// A WGS84 format is refused until W84 is the chosen projection. Otherwise the page follows the
// format: DXF and SDR bring up their options, a WGS84 format leaves the current page, the rest
// show the filters.
void TfrmKoordExport::cmbFormatChange() {
  if (FormatNeedsW84() && cmbVet->currentIndex() != kVetW84) {
    MsgError(kW84Only);
    // Changing the index emits the signal, so this handler runs again inside this call. That run
    // finds a format without the W84 condition and shows the filter page.
    cmbFormat->setCurrentIndex(static_cast<int>(KoordExportFormat::PszYXZKod));
    return;
  }
  const KoordExportFormat f = Format();
  if (f == KoordExportFormat::Dxf)
    pcKoordExp->setCurrentWidget(tsDXFOpt);
  else if (f == KoordExportFormat::Sdr)
    pcKoordExp->setCurrentWidget(tsSDROpt);
  else if (!FormatNeedsW84())
    pcKoordExp->setCurrentWidget(tsFilter);
}

// Leaving W84 while a WGS84 format is selected keeps the new projection and gives up the format,
// which in turn runs cmbFormatChange.
void TfrmKoordExport::cmbVetChange() {
  if (FormatNeedsW84() && cmbVet->currentIndex() != kVetW84) {
    MsgError(kW84Only);
    cmbFormat->setCurrentIndex(static_cast<int>(KoordExportFormat::PszYXZKod));
  }
}

TKoordFelt TfrmKoordExport::ReadFilter() const {
  TKoordFelt f = KoordFilterRanges(
      {edtPszMin, edtPszMax, edtYmin, edtYMax, edtXMin, edtXMax, edtZMin, edtZMax, edtKodMin, edtKodMax});
  f.Vetulet = cmbVet->currentIndex() >= kAnyVet ? -1 : cmbVet->currentIndex();
  // Both ends mean no condition: -1 is an empty box, as before the first show, and the last item
  // is the "all" entry. With three names that entry stands at 3, so 3 gives -1 while 2 gives
  // source 2.
  f.Forras = cmbSrc->currentIndex() < 0 || cmbSrc->currentIndex() >= cmbSrc->count() - 1 ? -1 : cmbSrc->currentIndex();
  // 1 selects Alappont, 0 Részletpont, and -1, for Mind, sets no condition.
  f.Apt = rbAlappont->isChecked() ? 1 : (rbReszletpont->isChecked() ? 0 : -1);
  return f;
}

// Leaves s untouched when it returns false. The scale is required whatever the format is, so an
// empty field stops an SDR export too. DxfTemplate is not set here; ExportTo loads it.
bool TfrmKoordExport::ReadSettings(TKoordExportSettings& s) const {
  if (!KoordFilterNumbersOk(
          {edtPszMin, edtPszMax, edtYmin, edtYMax, edtXMin, edtXMax, edtZMin, edtZMax, edtKodMin, edtKodMax}))
    return false;
  double scale = 0;
  if (!ReadNumber(edtMa, NumberRange::Real(0).Required(), scale)) return false;
  s.TextHeight = scale / 1000.0;
  s.Maxtiz = Options.Maxtiz;
  s.MunkaterNev = Munkater.Nev;
  s.Munkaszam = Munkater.Munkaszam;
  s.DxfAttrib = cbUseAttrib->isChecked();
  s.Dxf3D = cbDXF3D->isChecked();
  s.DxfPsz = cbDXFPsz->isChecked();
  s.DxfJel = cbDXFJel->isChecked();
  s.DxfMag = cbDXFMag->isChecked();
  s.DxfPrec = udDXFPrec->value();
  s.DxfMagPrec = udDXFMagPrec->value();
  s.Sdr3D = cbSDR3D->isChecked();
  s.SdrPrec = udSDRPrec->value();
  s.ShortDate = [](double d) {
    int y = 0, m = 0, day = 0;
    DecodeDate(d, y, m, day);
    return S(QLocale().toString(QDate(y, m, day), QLocale::ShortFormat));
  };
  s.KmlIconServer = Options.KmlIconServer;
  s.Manufacturer = Options.ProductManufacturer;
  s.ManufacturerUrl = Options.ProductUrl;
  return true;
}

void TfrmKoordExport::btnSaveClick() {
  if (busy_) return;
  const TKoordFelt filter = ReadFilter();
  const KoordExportFormat f = Format();
  // The filter must name W84 itself: "all" gives Vetulet -1 and is refused too, even if the list
  // happens to hold only WGS84 points.
  if (f == KoordExportFormat::Kml && filter.Vetulet != kVetW84) {
    MsgError(kKmlW84Only);
    return;
  }
  TKoordExportSettings s;
  if (!ReadSettings(s)) return;
  // A format that cannot hold a point refuses before a file is chosen.
  const std::string refused = CheckKoordExport(f, KoordList.Items(), filter, s);
  if (!refused.empty()) {
    MsgError(refused);
    return;
  }
  FileDialogRequest req;
  req.title = "Koordináta export";
  req.filter = KoordExportFilter(f, filter.Vetulet);
  req.defaultExt = KoordExportExtension(f, filter.Vetulet);
  req.folder = Options.WorkspaceDir;
  req.overwritePrompt = true;
  std::string file;
  if (!RunFileSaveDialog(req, file)) return;
  ExportTo(file);
}

// Can be called without the save dialog, so it reads and checks the controls itself. Only a
// finished ExportKoordFile gives true; a cancel gives false just as an error does.
bool TfrmKoordExport::ExportTo(const std::string& file) {
  if (busy_) return false;
  const TKoordFelt filter = ReadFilter();
  const KoordExportFormat f = Format();
  if (f == KoordExportFormat::Kml && filter.Vetulet != kVetW84) {
    MsgError(kKmlW84Only);
    return false;
  }
  TKoordExportSettings s;
  if (!ReadSettings(s)) return false;
  if (f == KoordExportFormat::Dxf) {
    LoadResourceStream(QApplication::applicationFilePath().toStdString(), "dxf", s.DxfAttrib ? "keh12" : "keh",
                       s.DxfTemplate);
  }
  // From here on btnSaveClick, ExportTo and reject refuse to act. An exit added below has to clear
  // the flag and enable the dialog again, or it could no longer be closed.
  busy_ = true;
  setEnabled(false);
  written_ = 0;
  TKoordExportChanges changes;
  bool ok = false;
  // A large list takes seconds: the progress window's "Mégsem" stops the export and leaves the
  // file as it was.
  const int64_t total = static_cast<int64_t>(KoordList.Items().size());
  Ui().ProgressBegin("Koordináta export...", total);
  try {
    written_ = ExportKoordFile(f, file, KoordList.Items(), filter, s, [this](int64_t done, int64_t all) {
      // QProgressBar shows an endless busy bar when minimum and maximum are both 0, so the maximum
      // is at least 1. The 64-bit counts are capped to the int range: 3,000,000,000 becomes
      // 2,147,483,647.
      pbStatus->setMaximum(static_cast<int>(std::min<int64_t>(std::max<int64_t>(all, 1), INT32_MAX)));
      pbStatus->setValue(static_cast<int>(std::min<int64_t>(done, INT32_MAX)));
      return Ui().ProgressStep(done);
    }, &changes);
    ok = true;
  } catch (const KoordExportCancelled&) {
    Ui().SetStatusText("A koordináta export megszakítva, a fájl nem változott");
  } catch (const std::exception& e) {
    // The progress window is ended before the message box opens, not only by the common call
    // below.
    Ui().ProgressEnd();
    MsgError(e.what());
  }
  Ui().ProgressEnd();
  setEnabled(true);
  busy_ = false;
  pbStatus->setValue(0);
  // The message comes after the dialog is back in its idle state. After a cancel or an error
  // written_ is still the 0 set at the start.
  if (ok) MsgInfoCaption(ExportSummaryText(written_, file, &changes), "Koordináta export");
  return ok;
}

// Esc, the window's close button and Bezár all arrive here, so this one test keeps the dialog open
// while ExportTo still uses its members.
void TfrmKoordExport::reject() {
  if (busy_) return;  // the export runs; it ends on its own
  QDialog::reject();
}

}  // namespace kv
