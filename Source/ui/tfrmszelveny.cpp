/*
 * Converts coordinates to sheet numbers and back, finds the eight neighbours of a sheet, and
 * generates grid crosses and sheets over a polygon. The first three tabs work straight from their
 * own edits. The fourth needs Polygon loaded first, from a file or a stored area shape;
 * cbtOrkCalcClick then turns it into lines for the .ork file and records for the kvsc file, and
 * draws the same records into the drawing window if there is one. Neighbours are handled by index,
 * so the label order has to be the same in eventFilter, btnCalcConnectedClick and
 * NeighbourClicked.
 */
#include "ui/tfrmszelveny.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>
#include <system_error>

#include "cad/cadview.h"
#include "common/errors.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/filedialog.h"
#include "core/kvdr.h"
#include "core/kvkj.h"
#include "core/munkater.h"
#include "core/myinputbox.h"
#include "core/options.h"
#include "ui/numerickey.h"
#include "ui/qtuiport.h"
#include "ui/tfrmgrafika.h"
#include "ui/tfrmterszam.h"

namespace kv {

namespace {

// Both ends are included. Callers read the number from the item's text, not from its index,
// because the lists start at different values: row 0 is 1 in cmbOrkLayer but 0 in cmbOrkCode.
QComboBox* NumberList(int from, int to) {
  auto* c = new QComboBox;
  for (int i = from; i <= to; ++i) c->addItem(QString::number(i));
  c->setCurrentIndex(0);
  return c;
}

// The row index itself is what EovToEotr and TOrkParams::ScaleIndex receive, so the order of
// kEotrScaleTexts has to agree with the code that takes the index.
QComboBox* ScaleList(int index) {
  auto* c = new QComboBox;
  for (const char* t : kEotrScaleTexts) c->addItem(t);
  c->setCurrentIndex(index);
  return c;
}

QLineEdit* ReadOnly() {
  auto* e = new QLineEdit;
  e->setReadOnly(true);
  return e;
}

}  // namespace

// grafika may be null; the handlers test it before each use and then work on the files alone.
// Signals are connected after the widgets have their starting values, so building the window
// triggers no calculation.
TfrmSzelveny::TfrmSzelveny(TKoordList& koord, TOptions& opt, int32_t vetulet, std::filesystem::path kvdr,
                           std::filesystem::path kvsc, TfrmGrafika* grafika, QWidget* parent)
    : QDialog(parent), koord_(koord), opt_(opt), vetulet_(vetulet), kvdr_(std::move(kvdr)), kvsc_(std::move(kvsc)),
      grafika_(grafika) {
  setWindowTitle("Szelvény műveletek");
  auto* top = new QVBoxLayout(this);
  Pages = new QTabWidget;
  top->addWidget(Pages, 1);

  // EOV -> EOTR
  auto* p1 = new QWidget;
  auto* f1 = new QFormLayout(p1);
  eY = new QLineEdit;
  eX = new QLineEdit;
  InstallNumericKeyFilter(eY);
  InstallNumericKeyFilter(eX);
  cbM = ScaleList(4);
  eS = ReadOnly();
  cmbPont = new QComboBox;
  btnCalcSzelv = new QPushButton("Számol");
  f1->addRow("Pont:", cmbPont);
  f1->addRow("Y", eY);
  f1->addRow("X", eX);
  f1->addRow("Méretarány 1 :", cbM);
  f1->addRow("Szelvényszám:", eS);
  f1->addRow("", btnCalcSzelv);

  // EOTR -> EOV
  auto* p2 = new QWidget;
  auto* g2 = new QGridLayout(p2);
  edS = new QLineEdit;
  eBAY = ReadOnly();
  eBAX = ReadOnly();
  eJFY = ReadOnly();
  eJFX = ReadOnly();
  btnCalcCoords = new QPushButton("Számol");
  g2->addWidget(new QLabel("Szelvényszám:"), 0, 0);
  g2->addWidget(edS, 0, 1, 1, 2);
  g2->addWidget(new QLabel("BA:"), 1, 0);
  g2->addWidget(eBAY, 1, 1);
  g2->addWidget(eBAX, 1, 2);
  g2->addWidget(new QLabel("JF:"), 2, 0);
  g2->addWidget(eJFY, 2, 1);
  g2->addWidget(eJFX, 2, 2);
  g2->addWidget(btnCalcCoords, 3, 2);
  g2->setRowStretch(4, 1);

  // neighbours
  auto* p3 = new QWidget;
  auto* g3 = new QGridLayout(p3);
  edtCBase = new QLineEdit;
  btnCalcConnected = new QPushButton("Számol");
  // Makes one neighbour cell. The hand cursor shows that it can be clicked, which makes that sheet
  // the new base.
  auto value = [] {
    auto* l = new QLabel;
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    // The longest sheet number of the smallest scale, in the label's own font.
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("888-888-888-88")) + 2 * l->frameWidth() + 8);
    l->setCursor(Qt::PointingHandCursor);
    return l;
  };
  lblCNorthWest = value(), lblCNorth = value(), lblCNorthEast = value(), lblCWest = value(), lblCEast = value(),
  lblCSouthWest = value(), lblCSouth = value(), lblCSouthEast = value();
  auto cell = [&](int r, int c, const char* caption, QLabel* l) {
    auto* box = new QVBoxLayout;
    box->addWidget(new QLabel(caption));
    box->addWidget(l);
    g3->addLayout(box, r, c);
  };
  cell(0, 0, "Észak-Nyugat", lblCNorthWest);
  cell(0, 1, "Észak", lblCNorth);
  cell(0, 2, "Észak-Kelet", lblCNorthEast);
  cell(1, 0, "Nyugat", lblCWest);
  auto* mid = new QVBoxLayout;
  mid->addWidget(edtCBase);
  mid->addWidget(btnCalcConnected);
  g3->addLayout(mid, 1, 1);
  cell(1, 2, "Kelet", lblCEast);
  cell(2, 0, "Dél-Nyugat", lblCSouthWest);
  cell(2, 1, "Dél:", lblCSouth);
  cell(2, 2, "Dél-Kelet", lblCSouthEast);
  // Labels have no click signal, so eventFilter catches their mouse releases. The edit is watched
  // for receiving focus, which recalculates the neighbours.
  edtCBase->installEventFilter(this);
  for (QLabel* l : {lblCNorth, lblCSouth, lblCEast, lblCWest, lblCNorthEast, lblCSouthEast, lblCSouthWest, lblCNorthWest})
    l->installEventFilter(this);

  // grid crosses and sheets
  auto* p4 = new QWidget;
  auto* g4 = new QGridLayout(p4);
  auto tool = [](const char* tip) {
    auto* b = new QToolButton;
    b->setText("...");
    b->setToolTip(tip);
    return b;
  };
  edtKj = new QLineEdit;
  edtKj->setReadOnly(true);
  SpeedButton1 = tool("Betöltés fájlból");
  btnOpenTer = tool("Kiválasztás a területszámítás alakzataiból");
  btnOpenTer->setText("T");
  SpeedButton2 = tool("Kiválasztás a koordináta jegyzékből");
  SpeedButton2->hide();
  lblOrkStatus = new QLabel("???");
  edtOrk = new QLineEdit;
  SpeedButton3 = tool("Mentés fájlba");
  btnDelKVsc = new QPushButton("Őrkeresztek törlése a Grafika ablakból");
  cmbOrkLayer = NumberList(1, 256);
  cmbOrkMA = ScaleList(6);
  cbOrk = new QCheckBox("Őrháló");
  cbOrk->setChecked(true);
  cmbOrkType = NumberList(1, 64);
  cmbOrkCode = NumberList(0, 255);
  cbSzh = new QCheckBox("Szelvény");
  cmbSzhFtip = NumberList(1, 64);
  cbtOrkCalc = new QPushButton("Számol");
  g4->addWidget(new QLabel("Poligon koordinátajegyzék:"), 0, 0, 1, 4);
  g4->addWidget(edtKj, 1, 0, 1, 2);
  g4->addWidget(SpeedButton1, 1, 2);
  g4->addWidget(btnOpenTer, 1, 3);
  g4->addWidget(SpeedButton2, 1, 4);
  g4->addWidget(lblOrkStatus, 2, 0, 1, 4);
  g4->addWidget(new QLabel("Őrkeresztek:"), 3, 0, 1, 4);
  g4->addWidget(edtOrk, 4, 0, 1, 2);
  g4->addWidget(SpeedButton3, 4, 2);
  g4->addWidget(new QLabel("Réteg"), 5, 0);
  g4->addWidget(cmbOrkLayer, 5, 1);
  g4->addWidget(new QLabel("Méretarány"), 6, 0);
  g4->addWidget(cmbOrkMA, 6, 1);
  g4->addWidget(cbOrk, 7, 0);
  pnlOrk = new QWidget;
  auto* po = new QHBoxLayout(pnlOrk);
  po->setContentsMargins(0, 0, 0, 0);
  po->addWidget(new QLabel("Típus"));
  po->addWidget(cmbOrkType);
  po->addWidget(new QLabel("Kód"));
  po->addWidget(cmbOrkCode);
  g4->addWidget(pnlOrk, 7, 1, 1, 3);
  g4->addWidget(cbSzh, 8, 0);
  pnlSzh = new QWidget;
  auto* ps = new QHBoxLayout(pnlSzh);
  ps->setContentsMargins(0, 0, 0, 0);
  ps->addWidget(new QLabel("Felirat típus"));
  ps->addWidget(cmbSzhFtip);
  ps->addStretch();
  // The toggled signal fires only on a change, so the panel has to be hidden by hand to match the
  // unticked cbSzh.
  pnlSzh->setVisible(false);
  g4->addWidget(pnlSzh, 8, 1, 1, 3);
  g4->addWidget(btnDelKVsc, 9, 0, 1, 2);
  g4->addWidget(cbtOrkCalc, 9, 2, 1, 2);
  g4->setRowStretch(10, 1);

  Pages->addTab(p1, "EO&V ->EOTR");
  Pages->addTab(p2, "EO&TR -> EOV");
  Pages->addTab(p3, "&Csatlakozó szevények");
  Pages->addTab(p4, "Őrháló/Szelvény szerkesztés");
  // Set before currentChanged is connected, so opening on this tab does not run the focus handler.
  Pages->setCurrentIndex(3);
  // Every tab's caption stays in sight: the window is never narrower than its tabs.
  Pages->setUsesScrollButtons(false);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  btnClose = new QPushButton("Bezár");
  // In a dialog Enter can press an auto-default button; without this line, Enter in an edit could
  // close the window.
  btnClose->setAutoDefault(false);
  bottom->addWidget(btnClose);
  top->addLayout(bottom);

  connect(Pages, &QTabWidget::currentChanged, this, [this](int i) {
    if (i == 0) eY->setFocus();
    if (i == 1) edS->setFocus();
  });
  connect(cmbPont, &QComboBox::currentIndexChanged, this, [this] { cmbPontChange(); });
  // The activated signal also comes when the same point is picked again, which brings its
  // coordinates back after the edits were overtyped. Picking a different point fires both signals,
  // so cmbPontChange has to bear running twice.
  connect(cmbPont, &QComboBox::activated, this, [this] { cmbPontChange(); });
  connect(cbM, &QComboBox::currentIndexChanged, this, [this] { btnCalcSzelvClick(); });
  connect(btnCalcSzelv, &QPushButton::clicked, this, [this] { btnCalcSzelvClick(); });
  connect(btnCalcCoords, &QPushButton::clicked, this, [this] { btnCalcCoordsClick(); });
  connect(btnCalcConnected, &QPushButton::clicked, this, [this] { btnCalcConnectedClick(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { btnOpenKjClick(); });
  connect(btnOpenTer, &QToolButton::clicked, this, [this] { btnOpenTerClick(); });
  connect(SpeedButton3, &QToolButton::clicked, this, [this] { btnSaveOrkClick(); });
  connect(btnDelKVsc, &QPushButton::clicked, this, [this] { btnDelKVscClick(); });
  connect(cbtOrkCalc, &QPushButton::clicked, this, [this] { cbtOrkCalcClick(); });
  connect(cbOrk, &QCheckBox::toggled, pnlOrk, &QWidget::setVisible);
  connect(cbSzh, &QCheckBox::toggled, pnlSzh, &QWidget::setVisible);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

  // Replaceable hooks: whoever holds the window can put another picker or sound in their place.
  // Their callers test for an empty function first.
  chooseShape = [this](std::string& name) {
    TfrmTerSelect sel(this, kvdr_);
    return sel.Execute(name);
  };
  beep = [] { QApplication::beep(); };
  FormShow();
}

// Filling an empty combo selects its first row, which would copy that point into eY and eX. The
// blocker prevents this, and index -1 leaves the window with no point chosen.
void TfrmSzelveny::FormShow() {
  std::vector<std::string> names;
  koord_.GetPointNamesVet(names, vetulet_);
  const QSignalBlocker b(cmbPont);
  cmbPont->clear();
  QStringList items;
  for (const std::string& n : names) items << Q(n);
  cmbPont->addItems(items);
  cmbPont->setCurrentIndex(-1);
}

// Message with a sound, used for wrong coordinates and sheet numbers; file and polygon troubles go
// straight to MsgError.
void TfrmSzelveny::Error(const std::string& text) {
  if (beep) beep();
  MsgError(text);
}

bool TfrmSzelveny::eventFilter(QObject* o, QEvent* e) {
  // The focus event is passed on after the calculation, since the edit still needs it to show its
  // cursor. A release on a label is consumed instead.
  if (o == edtCBase && e->type() == QEvent::FocusIn) {
    btnCalcConnectedClick();
  } else if (e->type() == QEvent::MouseButtonRelease) {
    const QLabel* labels[8] = {lblCNorth, lblCSouth, lblCEast, lblCWest, lblCNorthEast, lblCSouthEast, lblCSouthWest,
                               lblCNorthWest};
    for (int i = 0; i < 8; ++i)
      if (o == labels[i]) {
        NeighbourClicked(i);
        return true;
      }
  }
  return QDialog::eventFilter(o, e);
}

void TfrmSzelveny::cmbPontChange() {
  TKoord p;
  if (cmbPont->currentIndex() < 0 || !koord_.FindPointVet(S(cmbPont->currentText()), vetulet_, p)) return;
  eY->setText(Q(RealToText(0, opt_.Maxtiz, p.Y)));
  eX->setText(Q(RealToText(0, opt_.Maxtiz, p.X)));
  // The sheet number is computed from the texts just written, not from p, so it belongs to the
  // digits the user sees.
  btnCalcSzelvClick();
}

void TfrmSzelveny::btnCalcSzelvClick() {
  // An empty edit is no error: a change of scale also lands here, possibly before anything was
  // typed.
  if (eY->text().isEmpty() || eX->text().isEmpty()) return;
  double y = 0, x = 0;
  if (!ReadNumber(eY, NumberRange::Real(), y) || !ReadNumber(eX, NumberRange::Real(), x)) return;
  // Two tests are needed because a point can lie inside the overall range and still fall in a
  // refused cell. Both end in the same message, before EovToEotr is called.
  if (!InEovRange(y, x) || InRefusedEotrCell(y, x)) {
    Error(kNotEov);
    return;
  }
  eS->setText(Q(EovToEotr(cbM->currentIndex(), y, x)));
}

void TfrmSzelveny::btnCalcCoordsClick() {
  if (edS->text().isEmpty()) return;
  double llY, llX, urY, urX;
  int digits;
  // 0 means success, and only then are the corner values used; any other code is turned into its
  // message. The call also yields digits, which has no box here.
  const int e = EotrToEov(S(edS->text().trimmed()), llY, llX, urY, urX, digits);
  if (e) {
    Error(EotrErrorText(e));
    return;
  }
  eBAY->setText(Q(RealToText(0, 0, llY)));
  eBAX->setText(Q(RealToText(0, 0, llX)));
  eJFY->setText(Q(RealToText(0, 0, urY)));
  eJFX->setText(Q(RealToText(0, 0, urX)));
}

void TfrmSzelveny::btnCalcConnectedClick() {
  if (edtCBase->text().isEmpty()) return;
  int e = 0;
  // The labels are filled before e is looked at, so EotrNeighbours has to return eight entries
  // even along with an error code. Entry 0 is north, entry 4 north-east, as in the array below.
  const std::vector<std::string> n = EotrNeighbours(S(edtCBase->text().trimmed()), &e);
  QLabel* labels[8] = {lblCNorth, lblCSouth, lblCEast, lblCWest, lblCNorthEast, lblCSouthEast, lblCSouthWest,
                       lblCNorthWest};
  for (int i = 0; i < 8; ++i) labels[i]->setText(Q(n[static_cast<size_t>(i)]));
  if (e) Error(EotrErrorText(e));
}

// Steps the grid by one sheet: a click on index 2 copies the eastern number into edtCBase, and the
// neighbours of that sheet are then calculated. An empty label is ignored, so the base is never
// replaced by nothing.
void TfrmSzelveny::NeighbourClicked(int i) {
  const QLabel* labels[8] = {lblCNorth, lblCSouth, lblCEast, lblCWest, lblCNorthEast, lblCSouthEast, lblCSouthWest,
                             lblCNorthWest};
  if (i < 0 || i >= 8 || labels[i]->text().isEmpty()) return;
  edtCBase->setText(labels[i]->text());
  btnCalcConnectedClick();
}

bool TfrmSzelveny::LoadDatPolygonFile(const std::string& file) {
  // Read into a local polygon, so a file that cannot be loaded leaves the earlier Polygon and its
  // texts in place.
  TPolygon poly;
  int skipped = 0;
  if (!LoadDatPolygon(file, poly, skipped)) {
    MsgError("A fájl nem olvasható: " + file);
    return false;
  }
  Polygon = std::move(poly);
  lblOrkStatus->setText(QString::number(Polygon.size()));
  edtKj->setText(Q(file));
  // Proposes an output beside the input: telek.dat gives telek.ork in the same folder. The user
  // can still overtype it or choose another.
  edtOrk->setText(Q(std::filesystem::path(file).replace_extension(".ork").string()));
  if (skipped > 0)
    MsgWarning(std::to_string(skipped) + " sor nem tartalmazott értelmezhető Y és X koordinátát, ezek kimaradtak.");
  return true;
}

bool TfrmSzelveny::LoadAreaShapeNamed(const std::string& name) {
  if (!LoadAreaShape(kvdr_, name, koord_, vetulet_, Polygon)) {
    MsgError("Az alakzat egyik pontja sincs a koordinátajegyzékben: " + name);
    return false;
  }
  lblOrkStatus->setText(QString::number(Polygon.size()));
  edtKj->setText(Q(name));
  // A shape has no file of its own to name the output after, so the name is built from the
  // workspace folder and the shape's name.
  edtOrk->setText(Q(OrkNameForShape(opt_.WorkspaceDir, name).string()));
  return true;
}

void TfrmSzelveny::btnOpenKjClick() {
  FileDialogRequest r;
  r.filter = "Koordinátajegyzék [P Y X] (*.dat)|*.dat";
  r.folder = opt_.WorkspaceDir;
  std::string file;
  if (RunFileOpenDialog(r, file)) LoadDatPolygonFile(file);
}

void TfrmSzelveny::btnOpenTerClick() {
  std::string name;
  if (!chooseShape || !chooseShape(name) || name.empty()) return;
  LoadAreaShapeNamed(name);
}

void TfrmSzelveny::btnSaveOrkClick() {
  FileDialogRequest r;
  r.filter = "Őrkereszt fájl (*.ork)|*.ork";
  r.defaultExt = ".ork";
  r.folder = opt_.WorkspaceDir;
  std::string file;
  // Only the name is set here; the file is written at the end of cbtOrkCalcClick.
  if (RunFileSaveDialog(r, file)) edtOrk->setText(Q(file));
}

// Needed because the progress callback pumps messages while GenerateOrk runs, so clicks still
// arrive. The buttons that could start another run, change Polygon or close the window are
// disabled, and the tab bar with them. The option boxes can stay enabled, as their values are
// already copied into TOrkParams.
void TfrmSzelveny::SetBusy(bool busy) {
  busy_ = busy;
  for (QWidget* w : std::initializer_list<QWidget*>{cbtOrkCalc, btnDelKVsc, SpeedButton1, btnOpenTer, SpeedButton3,
                                                     btnClose, Pages->tabBar()})
    w->setEnabled(!busy);
}

void TfrmSzelveny::cbtOrkCalcClick() {
  // Covers a call that arrives from the message pump during a run, whatever the state of the
  // button.
  if (busy_) return;
  TOrkParams p;
  p.ScaleIndex = cmbOrkMA->currentIndex();
  p.Ork = cbOrk->isChecked();
  p.Szh = cbSzh->isChecked();
  p.Layer = cmbOrkLayer->currentText().toInt();
  p.Type = cmbOrkType->currentText().toInt();
  p.Code = cmbOrkCode->currentText().toInt();
  p.LabelType = cmbSzhFtip->currentText().toInt();
  SetBusy(true);
  UiPort& ui = Ui();
  ui.ProgressBegin("Őrháló számítás", 100);
  // Multiplying before dividing keeps the percentage in whole numbers: row 30 of 120 gives 3000 /
  // 120 = 25, while 30 / 120 alone would be 0. With no rows it reports 0 instead of dividing by
  // zero. The answer of ProgressStep is handed back to GenerateOrk.
  TOrkResult r = GenerateOrk(Polygon, p, [&ui](int64_t row, int64_t rows) {
    ui.PumpMessages();
    return ui.ProgressStep(rows > 0 ? row * 100 / rows : 0);
  });
  ui.ProgressEnd();
  SetBusy(false);
  // A cancelled run ends before any file or the drawing is touched.
  if (r.Cancelled) return;
  if (!r.Error.empty()) {
    if (r.Error == kNotEov) Error(r.Error);
    else MsgError(r.Error);
    return;
  }
  const std::string ork = S(edtOrk->text());
  try {
    // Thrown so that a missing name takes the same way out as a failed write. The .ork file comes
    // first: if it fails, neither the kvsc file nor the drawing window receives anything.
    if (ork.empty()) throw FileError("Nincs megadva az őrkereszt fájl neve.");
    WriteOrkFile(ork, r.OrkLines);
    AppendKvsc(kvsc_, r.Records);
  } catch (const std::exception& e) {
    MsgError(e.what());
    return;
  }
  // The window gets the same records as the kvsc file, so the new objects appear without reloading
  // it. Blocks and texts are placed at the first point only, lines use both, and records of
  // another kind are passed over.
  if (grafika_) {
    for (const TKvscRecord& rec : r.Records) {
      TKoord a, b;
      a.Y = rec.Y1;
      a.X = rec.X1;
      b.Y = rec.Y2;
      b.X = rec.X2;
      if (rec.Kind == 'B') grafika_->AddBlock(rec.Text, a, rec.Value, rec.Layer);
      else if (rec.Kind == 'T') grafika_->AddText(rec.Text, rec.Layer, a, static_cast<int>(rec.Value), "");
      else if (rec.Kind == 'L') grafika_->AddLine(a, b, rec.Layer);
    }
    // One repaint after the loop serves all the new objects.
    if (grafika_->VP) grafika_->VP->update();
  }
  char text[128];
  if (p.Ork) {
    std::snprintf(text, sizeof text, "%d %s kész", r.Crosses, "őrkereszt");
    MsgInfo(text);
  }
  if (p.Szh) {
    std::snprintf(text, sizeof text, "%d %s kész", r.Sheets, "szelvény");
    MsgInfo(text);
  }
}

void TfrmSzelveny::btnDelKVscClick() {
  if (grafika_) {
    // The ids are collected before anything is deleted, so deleting cannot disturb the walk over
    // the slots. View takes a slot number, DeleteObject an id.
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < grafika_->CAD.SlotCount(); ++i)
      if (const cad::TObjView o = grafika_->CAD.View(i); !o.Deleted() && o.Layer() == 7) ids.push_back(o.Id());
    for (int32_t id : ids) grafika_->CAD.DeleteObject(id);
  }
  // With the error_code overloads, a file that does not exist raises no exception, and the repaint
  // below still runs.
  std::error_code ec;
  if (std::filesystem::is_regular_file(kvsc_, ec)) std::filesystem::remove(kvsc_, ec);
  if (grafika_ && grafika_->VP) grafika_->VP->update();
}

void ExecuteSzelveny(QWidget* parent) {
  // The projection and both file names are read from the workspace at each call, so every opening
  // starts from the current ones.
  TfrmSzelveny frm(KoordList, Options, Munkater.Vetulet, KvdrFileName(), WorkspaceFileName(".kvsc"), frmGrafika,
                   parent ? parent : ActiveParent());
  frm.exec();
}

}  // namespace kv
