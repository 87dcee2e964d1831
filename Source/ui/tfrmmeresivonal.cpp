/*
 * Runs three cooperating dialogs over the shared store Mvonalak: a list window, an editor for one
 * line and an editor for one point of a line. The list window loads the store when shown, passes
 * line and point indexes to the editors, and saves when it closes. The editors set their mode and
 * indexes before exec(), because showEvent runs FormShow, which reads them. Coordinates computed
 * for a line count as valid while its Szamitva flag is set, and both editors clear that flag when
 * they store a change. List rows and table rows match store positions, so neither view may be
 * sorted on its own.
 */
#include "ui/tfrmmeresivonal.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <any>

#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/filedialog.h"
#include "core/kvkj.h"
#include "core/munkater.h"
#include "core/mvonal.h"
#include "core/options.h"
#include "kvmath/kvmath.h"
#include "ui/edithelpers.h"
#include "ui/qtuiport.h"
#include "ui/tfrmkovandor.h"

namespace kv {

namespace {

std::string Fix(double v) { return RealToText(0, Options.Maxtiz, v); }

// Looks only in the workspace's current projection, so a name known just in another projection
// counts as missing.
bool Find(const std::string& psz, TKoord& p) { return KoordList.FindPointVet(psz, Munkater.Vetulet, p); }

// Returns an empty string when either end is not found; cmbKpChange relies on that to tell a
// missing end from a zero distance. The direction that pol also yields is dropped.
std::string Distance(const std::string& a, const std::string& b) {
  TKoord A, B;
  if (!Find(a, A) || !Find(b, B)) return {};
  double d, t;
  kvmath::pol(A, B, d, t);
  return Fix(d);
}

// Gives a pointer into Mvonalak itself, so writing through it changes the stored line. Do not keep
// it across adding or deleting lines. An index out of range, including the -1 of SelectedLine,
// gives null.
TMvonal* LineAt(int i) {
  return i >= 0 && i < static_cast<int>(Mvonalak.size()) ? &Mvonalak[static_cast<size_t>(i)] : nullptr;
}

QLineEdit* Edit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  return e;
}

// Creates the two buttons and returns them through the references; connecting them is left to the
// caller. OK is the default button, so Enter stores the entry.
void Buttons(QDialog* d, QVBoxLayout* v, QPushButton*& ok, QPushButton*& close) {
  auto* h = new QHBoxLayout;
  h->addStretch();
  ok = new QPushButton("OK", d);
  ok->setObjectName("btnOK");
  ok->setDefault(true);
  close = new QPushButton("Bezár", d);
  close->setObjectName("btnClose");
  h->addWidget(ok);
  h->addWidget(close);
  v->addLayout(h);
}

const std::string kKvmvaFilter = "Kovandor Ascii Mérési vonal (*.kvmva)|*.kvmva";

}  // namespace

// ---- the list window ----

TfrmMeresivonal::TfrmMeresivonal(QWidget* parent) : QDialog(parent) {
  setObjectName("frmMeresivonal");
  setWindowTitle("Mérési vonalak");
  resize(720, 460);
  auto* v = new QVBoxLayout(this);
  tbKVmvAlap = new QMenuBar(this);
  tbKVmvAlap->setObjectName("tbKVmvAlap");
  // Keeps the menu inside the dialog on platforms that would otherwise move it to a system-wide
  // bar.
  tbKVmvAlap->setNativeMenuBar(false);
  v->setMenuBar(tbKVmvAlap);
  QMenu* lines = tbKVmvAlap->addMenu("Mérési vonalak");
  QMenu* points = tbKVmvAlap->addMenu("Ortogonálisan bemért pontok");
  // Makes a menu entry that is also an action of the window, so its key works whichever child has
  // the focus. The handler comes in as a member pointer and is called on this window.
  auto act = [this](QMenu* m, const char* name, const char* text, const QKeySequence& key, void (TfrmMeresivonal::*fn)()) {
    QAction* a = m->addAction(text);
    a->setObjectName(name);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
    connect(a, &QAction::triggered, this, [this, fn] { (this->*fn)(); });
    return a;
  };
  // The key scheme pairs the two menus: Insert, F2 and Delete act on points, and the same keys
  // with Ctrl act on lines.
  tbKVmvNew = act(lines, "tbKVmvNew", "Új vonal...", QKeySequence(Qt::CTRL | Qt::Key_Insert), &TfrmMeresivonal::tbKVmvNewClick);
  tbKVmvEdit = act(lines, "tbKVmvEdit", "Vonal módosítás...", QKeySequence(Qt::CTRL | Qt::Key_F2), &TfrmMeresivonal::tbKVmvEditClick);
  tbKVmvDel = act(lines, "tbKVmvDel", "Vonal törlés", QKeySequence(Qt::CTRL | Qt::Key_Delete), &TfrmMeresivonal::tbKVmvDelClick);
  tbKVmvCalc = act(lines, "tbKVmvCalc", "Számítás", QKeySequence(Qt::CTRL | Qt::Key_C), &TfrmMeresivonal::tbKVmvCalcClick);
  tbKVmvExport = act(lines, "tbKVmvExport", "Export", {}, &TfrmMeresivonal::tbKVmvExportClick);
  tbKVmvImport = act(lines, "tbKVmvImport", "Import", {}, &TfrmMeresivonal::tbKVmvImportClick);
  tbKVmvOrtoNew = act(points, "tbKVmvOrtoNew", "Új pont...", QKeySequence(Qt::Key_Insert), &TfrmMeresivonal::tbKVmvOrtoNewClick);
  tbKVmvOrtoEdit = act(points, "tbKVmvOrtoEdit", "Pont módosítás...", QKeySequence(Qt::Key_F2), &TfrmMeresivonal::tbKVmvOrtoEditClick);
  tbKVmvOrtoDel = act(points, "tbKVmvOrtoDel", "Pont törlés", QKeySequence(Qt::Key_Delete), &TfrmMeresivonal::tbKVmvOrtoDelClick);

  auto* top = new QHBoxLayout;
  auto* gl = new QGroupBox(" Mérési vonalak ", this);
  auto* gll = new QVBoxLayout(gl);
  lstKVmv = new QListWidget(gl);
  lstKVmv->setObjectName("lstKVmv");
  lstKVmv->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lstKVmv->setContextMenuPolicy(Qt::ActionsContextMenu);
  lstKVmv->addActions({tbKVmvNew, tbKVmvEdit, tbKVmvDel, tbKVmvCalc, tbKVmvExport, tbKVmvImport});
  gll->addWidget(lstKVmv);
  top->addWidget(gl, 1);
  auto* gp = new QGroupBox(" Mérési vonal jellemzői ", this);
  auto* fp = new QFormLayout(gp);
  cmbKp = new QComboBox(gp);
  cmbKp->setObjectName("cmbKp");
  cmbVp = new QComboBox(gp);
  cmbVp->setObjectName("cmbVp");
  edtVm = Edit(gp, "edtVm");
  lblTsz = new QLabel(gp);
  lblTsz->setObjectName("lblTsz");
  // These fields just mirror the chosen line; changes go through the line editor.
  for (QWidget* w : std::initializer_list<QWidget*>{cmbKp, cmbVp, edtVm}) w->setEnabled(false);
  fp->addRow("Kezdőpont:", cmbKp);
  fp->addRow("Végpont:", cmbVp);
  fp->addRow("Végméret:", edtVm);
  fp->addRow("Távolság:", lblTsz);
  top->addWidget(gp, 1);
  v->addLayout(top);
  auto* gm = new QGroupBox(" Ortogonálisan bemért pontok ", this);
  auto* gml = new QVBoxLayout(gm);
  // The table keeps one blank row even when a line has no points, so a valid table row does not
  // prove that a point exists. The point commands therefore check against Pontok.size().
  sgMp = new QTableWidget(1, 6, gm);
  sgMp->setObjectName("sgMp");
  sgMp->setSelectionBehavior(QAbstractItemView::SelectRows);
  sgMp->setSelectionMode(QAbstractItemView::SingleSelection);
  sgMp->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgMp->verticalHeader()->setVisible(false);
  sgMp->setHorizontalHeaderLabels({"Psz", "Jel", "Abszcissza", "Ordináta", "       Y", "       X"});
  sgMp->setContextMenuPolicy(Qt::ActionsContextMenu);
  sgMp->addActions({tbKVmvOrtoNew, tbKVmvOrtoEdit, tbKVmvOrtoDel});
  gml->addWidget(sgMp);
  v->addWidget(gm, 1);
  auto* h = new QHBoxLayout;
  h->addStretch();
  btnClose = new QPushButton("Bezár", this);
  btnClose->setObjectName("btnClose");
  // Without this, Enter in the list or the table would press the button and close the window.
  btnClose->setAutoDefault(false);
  h->addWidget(btnClose);
  v->addLayout(h);
  connect(lstKVmv, &QListWidget::itemSelectionChanged, this, [this] { lstKVmvClick(); });
  connect(lstKVmv, &QListWidget::itemDoubleClicked, this, [this] { tbKVmvEditClick(); });
  connect(sgMp, &QTableWidget::cellDoubleClicked, this, [this] { tbKVmvOrtoEditClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmMeresivonal::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

// QDialog sends accept, reject and closing by the title bar through done(), so saving here covers
// each of these ways out.
void TfrmMeresivonal::done(int r) {
  FormClose();
  QDialog::done(r);
}

// Reloads the store, then shows the first line, if there is one.
void TfrmMeresivonal::FormShow() {
  sgMp->setRowCount(1);
  sgMp->clearContents();
  LoadMvonalak();
  ShowLines();
  if (!Mvonalak.empty()) {
    lstKVmv->setCurrentRow(0);
    // Fills the details directly rather than relying on the selection signal, which stays silent
    // when the selection does not change.
    ShowLine(0);
  }
}

void TfrmMeresivonal::FormClose() { SaveMvonalak(); }

// Rebuilds the list with signals blocked and leaves no row selected, so callers that go on working
// with a line must select it again.
void TfrmMeresivonal::ShowLines() {
  const QSignalBlocker block(lstKVmv);
  lstKVmv->clear();
  for (const TMvonal& l : Mvonalak) lstKVmv->addItem(Q(l.Kezdo + " -> " + l.Veg + " (" + Fix(l.Hossz) + ")"));
}

// The current row must also be selected: in extended selection a Ctrl+click can deselect a row
// that stays current. When several lines are selected, the current one counts.
int TfrmMeresivonal::SelectedLine() const {
  const int r = lstKVmv->currentRow();
  return r >= 0 && r < static_cast<int>(Mvonalak.size()) && lstKVmv->item(r)->isSelected() ? r : -1;
}

// An index out of range leaves the display as it was.
void TfrmMeresivonal::ShowLine(int index) {
  const TMvonal* l = LineAt(index);
  if (!l) return;
  cmbKp->clear();
  cmbKp->addItem(Q(l->Kezdo));
  cmbVp->clear();
  cmbVp->addItem(Q(l->Veg));
  edtVm->setText(Q(Fix(l->Hossz)));
  lblTsz->setText(Q(Distance(l->Kezdo, l->Veg)));
  sgMp->clearContents();
  sgMp->setRowCount(std::max<int>(1, static_cast<int>(l->Pontok.size())));
  for (size_t i = 0; i < l->Pontok.size(); ++i) {
    const TMvPont& p = l->Pontok[i];
    // Y and X stay blank until the line is computed, so coordinates from before a change are not
    // shown as valid.
    const std::string cells[6] = {p.Psz, p.Jel, Fix(p.A), Fix(p.B), l->Szamitva ? Fix(p.Y) : "",
                                  l->Szamitva ? Fix(p.X) : ""};
    for (int c = 0; c < 6; ++c) sgMp->setItem(static_cast<int>(i), c, new QTableWidgetItem(Q(cells[c])));
  }
}

void TfrmMeresivonal::lstKVmvClick() {
  if (const int i = SelectedLine(); i >= 0) ShowLine(i);
}

void TfrmMeresivonal::tbKVmvNewClick() {
  frmMvAlapvonal().NewLine();
  ShowLines();
}

void TfrmMeresivonal::tbKVmvEditClick() {
  const int i = SelectedLine();
  if (i < 0) return;
  // The editor changes the line in place, so index i still names the same line afterwards.
  frmMvAlapvonal().EditLine(i);
  ShowLines();
  lstKVmv->setCurrentRow(i);
  ShowLine(i);
}

void TfrmMeresivonal::tbKVmvDelClick() {
  // Gathers each selected row, unlike the other line commands, which act on the single line from
  // SelectedLine.
  std::vector<int> rows;
  for (int r = 0; r < lstKVmv->count(); ++r)
    if (lstKVmv->item(r)->isSelected()) rows.push_back(r);
  if (rows.empty()) return;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) DeleteMvonal(*it);  // from the back: indexes hold
  ShowLines();
  if (!Mvonalak.empty()) {
    lstKVmv->setCurrentRow(0);
    ShowLine(0);
  } else {
    sgMp->clearContents();
    sgMp->setRowCount(1);
  }
}

void TfrmMeresivonal::tbKVmvCalcClick() {
  const int i = SelectedLine();
  // The range test comes first; LineAt(i) is non-null for any index that SelectedLine returns.
  if (i < 0 || LineAt(i)->Pontok.empty()) {
    MsgError("Nincs mit számítani");
    return;
  }
  CalcMvonal(i);
  ShowLine(i);
}

void TfrmMeresivonal::tbKVmvExportClick() {
  FileDialogRequest req{"", kKvmvaFilter, ".kvmva", Options.WorkspaceDir, "", true, 0};
  std::string file;
  if (RunFileSaveDialog(req, file)) ExportMvonalak(file);
}

void TfrmMeresivonal::tbKVmvImportClick() {
  FileDialogRequest req{"", kKvmvaFilter, ".kvmva", Options.WorkspaceDir, "", false, 0};
  std::string file;
  if (!RunFileOpenDialog(req, file)) return;
  ImportMvonalak(file);
  // The rebuilt list has no selection, so the details wait until a line is chosen.
  ShowLines();
}

void TfrmMeresivonal::tbKVmvOrtoNewClick() {
  const int i = SelectedLine();
  if (Mvonalak.empty() || i < 0) {
    MsgError("Nincs tárolva mérési vonal");
    return;
  }
  // No refresh is needed here, because the point editor calls ShowLine after each point it stores.
  frmMvOrto().NewPoint(i);
}

void TfrmMeresivonal::tbKVmvOrtoEditClick() {
  const int i = SelectedLine();
  const int row = sgMp->currentRow();
  // For a line without points the blank table row gives row 0 against size 0, which ends in the
  // message. The same test guards deletion.
  if (i < 0 || LineAt(i)->Pontok.empty() || row < 0 || row >= static_cast<int>(LineAt(i)->Pontok.size())) {
    MsgError("Nincs mit módosítani");
    return;
  }
  frmMvOrto().EditPoint(i, row);
  // ShowLine replaces the table cells, so the edited row is selected again afterwards.
  ShowLine(i);
  sgMp->selectRow(row);
}

void TfrmMeresivonal::tbKVmvOrtoDelClick() {
  const int i = SelectedLine();
  const int row = sgMp->currentRow();
  if (i < 0 || LineAt(i)->Pontok.empty() || row < 0 || row >= static_cast<int>(LineAt(i)->Pontok.size())) {
    MsgError("Nincs mit törölni");
    return;
  }
  DeleteMvPont(i, row);
  ShowLine(i);
}

// ---- one line ----

TfrmMvAlapvonal::TfrmMvAlapvonal(QWidget* parent) : QDialog(parent) {
  setObjectName("frmMvAlapvonal");
  setWindowTitle("Mérési vonal");
  auto* v = new QVBoxLayout(this);
  auto* f = new QFormLayout;
  cmbKp = new QComboBox(this);
  cmbKp->setObjectName("cmbKp");
  cmbVp = new QComboBox(this);
  cmbVp->setObjectName("cmbVp");
  lblTsz = new QLabel(this);
  lblTsz->setObjectName("lblTsz");
  edtVm = Edit(this, "edtVm");
  // The filter limits what can be typed; ReadNumber still checks the finished text when OK is
  // pressed.
  InstallNumericKeyFilter(edtVm);
  f->addRow("Kezdőpont:", cmbKp);
  f->addRow("Végpont:", cmbVp);
  f->addRow("Távolság:", lblTsz);
  f->addRow("Végméret:", edtVm);
  v->addLayout(f);
  Buttons(this, v, btnOK, btnClose);
  // Both ends share one handler, because the distance depends on the pair.
  connect(cmbKp, &QComboBox::currentIndexChanged, this, [this] { cmbKpChange(); });
  connect(cmbVp, &QComboBox::currentIndexChanged, this, [this] { cmbKpChange(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmMvAlapvonal::NewLine() {
  setWindowTitle("Új mérési vonal");
  Mode = 1;
  Index = -1;
  exec();
}

void TfrmMvAlapvonal::EditLine(int index) {
  setWindowTitle("Mérési vonal módosítás");
  Mode = 2;
  Index = index;
  exec();
}

void TfrmMvAlapvonal::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

// Fills the ends with the sorted point names and preselects the first and the last, so with two or
// more names a new line starts with two different entries. With no names both indexes are -1. In
// change mode the stored ends then replace these defaults.
void TfrmMvAlapvonal::FormShow() {
  std::vector<std::string> names;
  GetPointNames(names);
  std::sort(names.begin(), names.end());
  {
    const QSignalBlocker a(cmbKp), b(cmbVp);
    cmbKp->clear();
    cmbVp->clear();
    for (const std::string& n : names) {
      cmbKp->addItem(Q(n));
      cmbVp->addItem(Q(n));
    }
    cmbKp->setCurrentIndex(names.empty() ? -1 : 0);
    cmbVp->setCurrentIndex(static_cast<int>(names.size()) - 1);
  }
  cmbKpChange();
  if (Mode == 2)
    if (const TMvonal* l = LineAt(Index)) {
      {
        const QSignalBlocker a(cmbKp), b(cmbVp);
        // findText gives -1 for a name that is no longer listed, which leaves the combo without a
        // choice.
        cmbKp->setCurrentIndex(cmbKp->findText(Q(l->Kezdo)));
        cmbVp->setCurrentIndex(cmbVp->findText(Q(l->Veg)));
      }
      cmbKpChange();
      // Set last, so the field ends up with the stored measure and not with a distance taken from
      // coordinates.
      edtVm->setText(Q(Fix(l->Hossz)));
    }
}

// For a new line the end measure follows the coordinate distance whenever an end changes; for an
// existing line the measured value is left alone. If an end cannot be found, both fields keep
// their last content.
void TfrmMvAlapvonal::cmbKpChange() {
  const std::string d = Distance(cmbKp->currentText().toStdString(), cmbVp->currentText().toStdString());
  if (d.empty()) return;
  lblTsz->setText(Q(d));
  if (Mode == 1) edtVm->setText(Q(d));
}

void TfrmMvAlapvonal::btnOKClick() {
  TKoord K, V;
  const std::string kp = cmbKp->currentText().toStdString(), vp = cmbVp->currentText().toStdString();
  // Both ends must resolve in the current projection and the measure must be a readable number;
  // otherwise the window stays open and nothing is stored.
  if (!Find(kp, K) || !Find(vp, V)) return;
  double hossz = 0;
  if (!ReadNumber(edtVm, NumberRange::Real(), hossz)) return;
  if (Mode == 1) {
    // A new line starts with no points and not computed.
    AddMvonal(TMvonal{kp, vp, hossz, {}, false});
  } else if (TMvonal* l = LineAt(Index)) {
    l->Kezdo = kp;
    l->Veg = vp;
    l->Hossz = hossz;
    // New ends or a new measure make the coordinates of the line's points outdated.
    l->Szamitva = false;
  }
  accept();
}

// ---- one point ----

TfrmMvOrto::TfrmMvOrto(QWidget* parent) : QDialog(parent) {
  setObjectName("frmMvOrto");
  setWindowTitle("Ortogonálisan bemért pont");
  auto* v = new QVBoxLayout(this);
  auto* g = new QGroupBox(" Alapvonal ", this);
  auto* fg = new QFormLayout(g);
  edtKp = Edit(g, "edtKp");
  edtVp = Edit(g, "edtVp");
  edtKp->setEnabled(false);
  edtVp->setEnabled(false);
  fg->addRow("Kezdőpont:", edtKp);
  fg->addRow("Végpont:", edtVp);
  v->addWidget(g);
  auto* f = new QFormLayout;
  edtPsz = Edit(this, "edtPsz");
  MakeUpperCaseEdit(edtPsz);
  cmbJel = new QComboBox(this);
  cmbJel->setObjectName("cmbJel");
  // Editable, so a code outside the configured list can be typed.
  cmbJel->setEditable(true);
  MakeUpperCase(cmbJel);
  edtA = Edit(this, "edtA");
  edtB = Edit(this, "edtB");
  InstallNumericKeyFilter(edtA);
  InstallNumericKeyFilter(edtB);
  f->addRow("Pontszám:", edtPsz);
  f->addRow("Pontjel:", cmbJel);
  f->addRow("Abszcissza:", edtA);
  f->addRow("Ordináta:", edtB);
  v->addLayout(f);
  Buttons(this, v, btnOK, btnClose);
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmMvOrto::NewPoint(int line) {
  setWindowTitle("Új ortogonálisan bemért pont");
  Mode = 1;
  Line = line;
  Point = -1;
  exec();
}

// Fills the fields before exec(). FormShow then rebuilds the code list but, in this mode, leaves
// the number and both measures untouched.
void TfrmMvOrto::EditPoint(int line, int point) {
  setWindowTitle("Ortogonálisan bemért pont módosítása");
  Mode = 2;
  Line = line;
  Point = point;
  if (const TMvonal* l = LineAt(line); l && point >= 0 && point < static_cast<int>(l->Pontok.size())) {
    const TMvPont& p = l->Pontok[static_cast<size_t>(point)];
    edtPsz->setText(Q(p.Psz));
    cmbJel->setCurrentText(Q(p.Jel));
    edtA->setText(Q(Fix(p.A)));
    edtB->setText(Q(Fix(p.B)));
  }
  exec();
}

void TfrmMvOrto::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TfrmMvOrto::FormShow() {
  const TMvonal* l = LineAt(Line);
  edtKp->setText(l ? Q(l->Kezdo) : QString());
  edtVp->setText(l ? Q(l->Veg) : QString());
  // Clearing the combo also empties its text, so the code set by EditPoint is saved here and put
  // back below.
  const QString keep = cmbJel->currentText();
  cmbJel->clear();  // refilled: every code once however often the window opens
  for (const std::string& j : Options.PontjelLista) cmbJel->addItem(Q(j));
  if (Mode == 1) {
    std::string psz, jel;
    Options.GetNextPointNumber(psz);
    Options.GetNewPointCode(jel);
    cmbJel->setCurrentText(Q(jel));
    edtPsz->setText(Q(psz));
    edtA->clear();
    edtB->clear();
  } else {
    cmbJel->setCurrentText(keep);
  }
  edtPsz->setFocus();
}

// Checks the input, stores the point and refreshes the list window. A new point leaves the dialog
// open for the next one; a change closes it.
void TfrmMvOrto::btnOKClick() {
  TMvonal* l = LineAt(Line);
  if (!l) return;
  const std::string psz = edtPsz->text().toStdString();
  if (psz.empty()) {
    MsgError("A pontszám mező nem lehet üres!");
    edtPsz->setFocus();
    return;
  }
  double a = 0, b = 0;
  if (!ReadNumber(edtA, NumberRange::Real(), a) || !ReadNumber(edtB, NumberRange::Real(), b)) return;
  // Number and code are cut to 20. The last two fields, Y and X, start at 0 and are not displayed
  // until the line has been computed.
  TMvPont p{Utf8Left(psz, 20), Utf8Left(cmbJel->currentText().toStdString(), 20), a, b, 0, 0};
  if (p.A == 0 && p.B == 0) {
    MsgError("A megadott pont a mérérsi vonal kezdőpontja!");
    return;
  }
  // The abscissa runs along the line from its start and the ordinate stands off it. With Hossz 50,
  // the pair 50 and 0 is the end point and is refused, while 50 and 2 is accepted.
  if (p.A == l->Hossz && p.B == 0) {
    MsgError("A megadott pont a mérési vonal végpontja!");
    return;
  }
  l->Szamitva = false;
  if (Mode == 1) {
    l->Pontok.push_back(p);
    // Proposes the next number: "105" with PszInc 1 becomes "106". The sum is formed in 64 bits,
    // so the addition itself cannot overflow.
    const std::string next = IntToText(static_cast<int32_t>(static_cast<int64_t>(TextToInt(psz)) + Options.PszInc));
    edtPsz->setText(Q(next));
    Options.StartPsz = next;
    edtA->clear();
    edtB->clear();
    edtA->setFocus();
  } else if (Point >= 0 && Point < static_cast<int>(l->Pontok.size())) {
    l->Pontok[static_cast<size_t>(Point)] = p;
    accept();
  }
  frmMeresivonal().ShowLine(Line);
}

// The QPointer turns null when the main window deletes the dialog, so a later call makes a new one
// instead of using a dead pointer. The two accessors below work the same way.
TfrmMeresivonal& frmMeresivonal() {
  static QPointer<TfrmMeresivonal> dlg;
  if (!dlg) dlg = new TfrmMeresivonal(frmKovandor);
  return *dlg;
}

TfrmMvAlapvonal& frmMvAlapvonal() {
  static QPointer<TfrmMvAlapvonal> dlg;
  if (!dlg) dlg = new TfrmMvAlapvonal(frmKovandor);
  return *dlg;
}

TfrmMvOrto& frmMvOrto() {
  static QPointer<TfrmMvOrto> dlg;
  if (!dlg) dlg = new TfrmMvOrto(frmKovandor);
  return *dlg;
}

}  // namespace kv
