/*
 * Fits transformation parameters to pairs of common points through an engine connection, then
 * shows and saves them. Points reach the shared KozosPontList from a file or from the pairing
 * window; after each such change FitParams recomputes prm_, the residuals and the grid, and
 * ShowParams refreshes the parameter table. fitted_ records whether that succeeded and decides
 * whether OK may save. Creating the window already connects the engine and empties the shared
 * list, even if the window is never shown.
 */
#include "ui/tfrmtrafo.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/datetime.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/filedialog.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"
#include "ui/qtuiport.h"
#include "ui/tfrmkozospont.h"

namespace kv {

namespace {

// The entries follow the order of VetuletNames, so the combo index 0 to 5 is itself the projection
// code that is later saved as Src or Dst.
QComboBox* VetCombo(QWidget* parent, const char* name) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  for (int i = 0; i < 6; ++i) c->addItem(Q(VetuletNames[size_t(i)]));
  c->setCurrentIndex(0);
  return c;
}

// Creates the cell item on first use and afterwards only changes its text, so refreshing a grid
// does not pile up items. The flags leave out editing. The row must already exist, so the row
// count is set before the cells are filled.
void SetCell(QTableWidget* g, int row, int col, const std::string& text) {
  auto* item = g->item(row, col);
  if (!item) {
    item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    g->setItem(row, col, item);
  }
  item->setText(Q(text));
}

}  // namespace

TfrmTrafo::TfrmTrafo(QWidget* parent) : QDialog(parent) {
  setObjectName("frmTrafo");
  setWindowTitle("Transzformáció - Paraméterek számítása");
  JServer.AutoConnect = true;
  JServer.AutoQuit = true;
  JServer.Connect();
  // The list is not a member of the window: any new TfrmTrafo empties it, the hidden one made for
  // converting points included.
  KozosPontList.clear();

  cmbVetFrom = VetCombo(this, "cmbVetFrom");
  cmbVetTo = VetCombo(this, "cmbVetTo");
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Paraméterek számítása", this));
  top->addWidget(cmbVetFrom);
  top->addWidget(new QLabel("rendszerből", this));
  top->addWidget(cmbVetTo);
  top->addWidget(new QLabel("rendszerbe", this));
  top->addStretch();

  auto* gKp = new QGroupBox(" Közös pontok ", this);
  sgKp = new QTableWidget(1, 6, gKp);
  sgKp->setObjectName("sgKp");
  sgKp->setHorizontalHeaderLabels({"Ki/Be", "Psz", "Táv", "e(y)", "e(x)", "e(t)"});
  const int widths[6] = {37, 64, 64, 64, 64, 64};
  for (int i = 0; i < 6; ++i) sgKp->setColumnWidth(i, widths[i]);
  sgKp->setRowCount(0);
  sgKp->setSelectionBehavior(QAbstractItemView::SelectRows);
  sgKp->setSelectionMode(QAbstractItemView::SingleSelection);
  sgKp->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgKp->verticalHeader()->setDefaultSectionSize(20);
  sgKp->verticalHeader()->hide();

  smKozospont = new QMenu(this);
  smKozospont->setObjectName("smKozospont");
  pmLoadKkj = smKozospont->addAction("Betöltés fájlból...");
  pmLoadKkj->setShortcut(QKeySequence("Ctrl+O"));
  pmSelect = smKozospont->addAction("Kiválasztás koordináta jegyzékből...");
  pmSelect->setShortcut(QKeySequence("Ctrl+K"));
  pmEdit = smKozospont->addAction("Módosít...");
  pmEdit->setShortcut(QKeySequence("F2"));
  pmOnOff = smKozospont->addAction("Ki/Be");
  pmOnOff->setShortcut(QKeySequence("Ctrl+B"));
  smKozospont->addSeparator();
  pmDel = smKozospont->addAction("Töröl...");
  pmDel->setShortcut(QKeySequence(Qt::Key_Delete));
  // Actions that sit only in a popup menu would not answer their keys. Adding them to the dialog
  // with this context makes the shortcuts work while the focus is on the dialog or one of its
  // children.
  for (QAction* a : {pmLoadKkj, pmSelect, pmEdit, pmOnOff, pmDel}) {
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
  }
  tbKozospont = new QToolBar(gKp);
  tbKozospont->setObjectName("tbKozospont");
  tbKozospont->addActions(smKozospont->actions());
  sgKp->setContextMenuPolicy(Qt::CustomContextMenu);
  // The position of the request is relative to the table's viewport, not to the table with its
  // header, so it is mapped through the viewport.
  connect(sgKp, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { smKozospont->popup(sgKp->viewport()->mapToGlobal(pos)); });
  auto* lKp = new QVBoxLayout(gKp);
  lKp->addWidget(tbKozospont);
  lKp->addWidget(sgKp, 1);

  auto* gPrm = new QGroupBox(" Paraméterek ", this);
  sgPrm = new QTableWidget(5, 3, gPrm);
  sgPrm->setObjectName("sgPrm");
  sgPrm->horizontalHeader()->hide();
  sgPrm->verticalHeader()->hide();
  sgPrm->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgPrm->setFocusPolicy(Qt::NoFocus);
  sgPrm->setFrameShape(QFrame::Box);  // the frame the bevel drew around it
  sgPrm->verticalHeader()->setDefaultSectionSize(20);
  for (int c = 0; c < 3; ++c) sgPrm->setColumnWidth(c, 96);
  // Five rows of the section size 20 set above plus 4 pixels, 104 in all; change it together with
  // the row count or the section size.
  sgPrm->setFixedHeight(5 * 20 + 4);
  auto* labels = new QVBoxLayout;
  labels->addWidget(new QLabel("Forgatómátrix:", gPrm));
  labels->addSpacing(20);
  labels->addWidget(new QLabel("Súlypont:", gPrm));
  labels->addSpacing(20);
  labels->addWidget(new QLabel("Középhibák:", gPrm));
  labels->addStretch();
  auto* lPrm = new QHBoxLayout(gPrm);
  lPrm->addLayout(labels);
  lPrm->addWidget(sgPrm, 1);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setMaximumHeight(70);

  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Mégsem", this);
  btnCancel->setObjectName("btnCancel");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Memo1, 1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);

  auto* l = new QVBoxLayout(this);
  l->addLayout(top);
  l->addWidget(gKp, 1);
  l->addWidget(gPrm);
  l->addLayout(buttons);
  resize(560, 560);

  connect(pmLoadKkj, &QAction::triggered, this, [this] { pmLoadKkjClick(); });
  connect(pmSelect, &QAction::triggered, this, [this] { pmSelectClick(); });
  // The table counts rows from 0 and sgKpDblClick from 1, so a double click on the first row
  // passes 1.
  connect(sgKp, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { sgKpDblClick(row + 1); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Fills the table from the initial prm_, before there is any fit.
  ShowParams();
}

TfrmTrafo::~TfrmTrafo() = default;

void TfrmTrafo::pmLoadKkjClick() {
  FileDialogRequest req;
  req.title = "Közös pontok betöltése";
  req.filter = kKkjFilter;
  req.folder = Options.WorkspaceDir;
  std::string file;
  if (RunFileOpenDialog(req, file)) LoadKkj(file);
}

// A read error is shown and ends the load before the fit, so the grid and the parameter table keep
// what they displayed.
void TfrmTrafo::LoadKkj(const std::string& file) {
  try {
    ReadKkjFile(file, KozosPontList);
  } catch (const std::exception& e) {
    MsgError(e.what());
    return;
  }
  FitParams();
  ShowParams();
}

void TfrmTrafo::pmSelectClick() {
  // The pairing window is made at the first use and kept for later ones. As a child it is deleted
  // with this dialog, so the captured this stays valid for its callback.
  if (!kozospont_) {
    kozospont_ = new TfrmKozospont(this);
    kozospont_->OnPaired = [this] {
      FitParams();
      ShowParams();
    };
  }
  kozospont_->Execute(static_cast<uint8_t>(cmbVetFrom->currentIndex()), static_cast<uint8_t>(cmbVetTo->currentIndex()));
}

// row counts from 1: row 2 flips the second point, KozosPontList[1]. A point switched off stays in
// the list and can be switched on again; the fit is redone at once, so parameters and residuals
// match the new choice.
void TfrmTrafo::sgKpDblClick(int row) {
  if (row < 1 || row > KozosPontCount()) return;
  TKozosPont& p = KozosPontList[size_t(row - 1)];
  p.In = !p.In;
  FitParams();
  ShowParams();
}

void TfrmTrafo::FitParams() {
  // Cleared first, so that a fit that fails or residuals that throw leave it false and btnOKClick
  // refuses to save.
  fitted_ = false;
  std::vector<std::string> sent;
  // The qualifier is needed: inside the class the plain name would find this method and not the
  // free function. The texts collected in sent are appended to Memo1.
  const TFitResult r = kv::FitParams(JServer, KozosPontList, prm_, &sent);
  for (const std::string& s : sent) Memo1->appendPlainText(Q(s));
  if (r == TFitResult::Fitted) {
    try {
      ComputeResiduals(JServer, KozosPontList, prm_);
      fitted_ = true;
    } catch (const std::exception& e) {
      MsgError(e.what());
    }
  }
  // Runs without a successful fit too, so the grid is refreshed and lists the current points in
  // either case.
  ComputeDistAndMeanErrors(KozosPontList, prm_);
  FillGrid();
}

void TfrmTrafo::FillGrid() {
  sgKp->setRowCount(KozosPontCount());
  for (int i = 0; i < KozosPontCount(); ++i) {
    const TKozosPont& p = KozosPontList[size_t(i)];
    SetCell(sgKp, i, 0, p.In ? "Be" : "Ki");
    SetCell(sgKp, i, 1, p.Psz);
    // Dist is divided by 1000 for the km label: 2500 gives the value 2.5.
    SetCell(sgKp, i, 2, RealToText(0, 1, p.Dist / 1000) + " km");
    SetCell(sgKp, i, 3, RealToText(0, 3, p.Ey));
    SetCell(sgKp, i, 4, RealToText(0, 3, p.Ex));
    SetCell(sgKp, i, 5, RealToText(0, 3, p.Et));
  }
}

void TfrmTrafo::ShowParams() {
  const TPrmGrid g = PrmGridTexts(prm_);
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 5; ++r) SetCell(sgPrm, r, c, g.Cell[c][r]);
}

// Refuses equal projections and then a missing fit before asking for a file name. Cancelling the
// file dialog leaves the window open and prm_ unchanged.
void TfrmTrafo::btnOKClick() {
  const int src = cmbVetFrom->currentIndex(), dst = cmbVetTo->currentIndex();
  if (src == dst) {
    MsgError("A forrás és a cél vetületi rendszer megegyezik");
    return;
  }
  if (!fitted_) {
    MsgError("Nincsenek a jelenlegi közös pontokból számított paraméterek, nincs mit menteni");
    return;
  }
  FileDialogRequest req;
  req.title = "Transzformációs paraméterek mentése";
  req.filter = kKvtrFilter;
  req.defaultExt = ".kvtr";
  req.folder = Options.WorkspaceDir;
  req.overwritePrompt = true;
  std::string file;
  if (!RunFileSaveDialog(req, file)) return;
  // The projections are not part of the fit; they are taken from the combos at the moment of
  // saving, so a choice changed after fitting is the one that is written.
  prm_.Src = src;
  prm_.Dst = dst;
  try {
    SaveKvtr(file, prm_);
  } catch (const std::exception& e) {
    MsgError(e.what());
    return;
  }
  // Reached only after the file is written: a failed save keeps the window open for another try
  // and puts nothing in the log.
  accept();
  Naplo().AddLines(npTrf, FitReportLines(KozosPontList, prm_, Options.Maxtiz, FormatDateTime(Now())));
}

// exec returns when the window closes, and the dialog with its engine connection ends with this
// scope.
void ExecuteTrafo(QWidget* parent) {
  TfrmTrafo dlg(parent);
  dlg.exec();
}

}  // namespace kv
