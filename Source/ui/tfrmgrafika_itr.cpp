/*
 * Builds two dialogs for turning the plan drawing into ITR numbers: a main window with three
 * mapping lists and a small dialog that edits one row. The lists are only a display of Mapping;
 * edits and loads change Mapping first and FillLists then rebuilds the rows from it. Row order
 * ties the two together, as a list index is used directly as the index into the matching vector.
 * Exports take the objects from frmGrafika->CAD and pass them with Mapping to the writer for the
 * chosen format. Errors travel as exceptions from the writers and loaders up to the toolbar
 * handlers, which show them as messages.
 */
#include "ui/tfrmgrafika_itr.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <any>
#include <filesystem>

#include "common/uiport.h"
#include "core/filedialog.h"
#include "core/kvkj.h"
#include "core/options.h"
#include "ui/tfrmgrafika.h"

namespace kv {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* kKvieFilter = "Kovandor ITR Export megfeletetési fájlok (*.kvie)|*.kvie";

// Each number is stored both as text and as item data, so Select can find a value and Run can read
// it back without depending on the item's position.
QComboBox* Numbers(QWidget* parent, int lo, int hi) {
  auto* c = new QComboBox(parent);
  for (int i = lo; i <= hi; ++i) c->addItem(QString::number(i), i);
  return c;
}

// A value outside the list falls back to the first entry. With a list starting at 1, a row holding
// 0 is shown as 1, and pressing OK then stores 1.
void Select(QComboBox* c, int v) {
  const int i = c->findData(v);
  c->setCurrentIndex(i < 0 ? 0 : i);
}

// The custom context menu policy is what makes the tree emit customContextMenuRequested, which the
// export window's constructor connects to.
QTreeWidget* List(QWidget* parent, const char* name, const QStringList& headers) {
  auto* v = new QTreeWidget(parent);
  v->setObjectName(name);
  v->setRootIsDecorated(false);
  v->setHeaderLabels(headers);
  v->setSelectionMode(QAbstractItemView::SingleSelection);
  v->setContextMenuPolicy(Qt::CustomContextMenu);
  return v;
}

}  // namespace

// ---- the row dialog ---------------------------------------------------------------------------

TfrmGrafika_itr_edit::TfrmGrafika_itr_edit(QWidget* parent) : QDialog(parent) {
  setObjectName("frmGrafika_itr_edit");
  setWindowTitle(QString::fromUtf8("Grafika - ITR Export jellemzők"));
  auto* top = new QVBoxLayout(this);
  lblTitle = new QLabel(this);
  lblTitle->setObjectName("lblTitle");
  QFont f = lblTitle->font();
  f.setBold(true);
  lblTitle->setFont(f);
  top->addWidget(lblTitle);
  // Takes the pointer by reference because it creates the container and stores it in the member.
  // Run later shows or hides the whole container, labels included.
  auto box = [&](QWidget*& w) {
    w = new QWidget(this);
    auto* form = new QFormLayout(w);
    form->setContentsMargins(0, 0, 0, 0);
    top->addWidget(w);
    return form;
  };
  // The box call is evaluated before the arguments of addRow (guaranteed since C++17), so
  // layerBox_ is already set when Numbers takes it as parent. The same holds for the style row.
  box(layerBox_)->addRow(QString::fromUtf8("ITR réteg:"), cmbLayer = Numbers(layerBox_, 1, kItrLayerMax));
  box(styleBox_)->addRow(QString::fromUtf8("ITR felirat típus:"), cmbStyle = Numbers(styleBox_, 1, kItrStyleMax));
  QFormLayout* b = box(blockBox_);
  b->addRow(QString::fromUtf8("ITR jelkulcs típus:"), cmbType = Numbers(blockBox_, 1, kItrTypeMax));
  b->addRow(QString::fromUtf8("ITR jelkulcs sorszám:"), cmbNumber = Numbers(blockBox_, 0, kItrNumberMax));
  edRotation = new QSpinBox(blockBox_);
  edRotation->setRange(-kItrRotationMax, kItrRotationMax);
  b->addRow(QString::fromUtf8("Jelkulcs forgatás:"), edRotation);
  cmbLayer->setObjectName("cmbLayer");
  cmbStyle->setObjectName("cmbStyle");
  cmbType->setObjectName("cmbType");
  cmbNumber->setObjectName("cmbNumber");
  edRotation->setObjectName("edRotation");
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  ok->setObjectName("btnOK");
  QPushButton* close = buttons->addButton(QString::fromUtf8("Bezár"), QDialogButtonBox::RejectRole);
  close->setObjectName("btnClose");
  top->addWidget(buttons);
  // OK goes through btnOKClick rather than straight to accept, so a half-typed rotation keeps the
  // dialog open.
  connect(ok, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmGrafika_itr_edit::btnOKClick() {
  // The up-down edit holds whole numbers only; text typed past it is refused here.
  if (!edRotation->hasAcceptableInput()) {
    MsgError("A forgatás csak egész szám lehet (-360 .. 360)!");
    return;
  }
  accept();
}

// Shared by the three Edit methods, which must load the controls before calling it. The fields
// argument picks the visible group: 0 layer, 1 style, 2 block. The row is written only after OK,
// so cancelling leaves it as it was.
bool TfrmGrafika_itr_edit::Run(const char* kind, TItrRow& row, int fields) {
  lblTitle->setText(QString::asprintf("%s: %s", kind, row.Name.c_str()));
  layerBox_->setVisible(fields == 0);
  styleBox_->setVisible(fields == 1);
  blockBox_->setVisible(fields == 2);
  // Shrinks the dialog to the one group left visible.
  adjustSize();
  if (exec() != QDialog::Accepted) return false;
  if (fields == 0) row.Values[0] = cmbLayer->currentData().toInt();
  if (fields == 1) row.Values[0] = cmbStyle->currentData().toInt();
  // The order type, number, rotation must match the column order of lvBlock and the indexes read
  // in EditBlock.
  if (fields == 2)
    row.Values = {cmbType->currentData().toInt(), cmbNumber->currentData().toInt(), edRotation->value()};
  return true;
}

bool TfrmGrafika_itr_edit::EditLayer(TItrRow& row) {
  Select(cmbLayer, row.Values[0]);
  return Run("Fólia", row, 0);
}
bool TfrmGrafika_itr_edit::EditStyle(TItrRow& row) {
  Select(cmbStyle, row.Values[0]);
  return Run("Szövegstílus", row, 1);
}
// A rotation beyond the spin box's range is clamped by setValue, so OK would store the limit
// instead of the original number.
bool TfrmGrafika_itr_edit::EditBlock(TItrRow& row) {
  Select(cmbType, row.Values[0]);
  Select(cmbNumber, row.Values[1]);
  edRotation->setValue(row.Values[2]);
  return Run("Jelkulcs", row, 2);
}

// ---- the export window -----------------------------------------------------------------------

TfrmGrafika_itr::TfrmGrafika_itr(QWidget* parent) : QDialog(parent) {
  setObjectName("frmGrafika_itr");
  setWindowTitle("Grafika - ITR Export");
  // The window deletes itself when closed, so it has to be created with new, and a plain pointer
  // to it must not be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(780, 440);
  auto* top = new QVBoxLayout(this);
  auto* tb = new QToolBar("ITR Export", this);
  tb->setObjectName("tbITR");
  tbiKVieLoad = tb->addAction(QString::fromUtf8("Kovandor ITR Export megfeleltetési fájl betöltése"));
  tbiKVieLoad->setObjectName("tbiKVieLoad");
  tbiKVieSave = tb->addAction(QString::fromUtf8("Kovandor ITR Export megfeleltetési fájl mentése"));
  tbiKVieSave->setObjectName("tbiKVieSave");
  tbiAsciiSave = tb->addAction(QString::fromUtf8("ITR ASCII mentés"));
  tbiAsciiSave->setObjectName("tbiAsciiSave");
  tbiKVieFile = new QLabel(tb);
  tbiKVieFile->setObjectName("tbiKVieFile");
  tb->addWidget(tbiKVieFile);
  top->addWidget(tb);
  connect(tbiKVieLoad, &QAction::triggered, this, [this] { tbiKVieLoadClick(); });
  connect(tbiKVieSave, &QAction::triggered, this, [this] { tbiKVieSaveClick(); });
  connect(tbiAsciiSave, &QAction::triggered, this, [this] { tbiAsciiSaveClick(); });

  pcMain = new QTabWidget(this);
  lvLayer = List(pcMain, "lvLayer", {QString::fromUtf8("Kovandor fólia"), QString::fromUtf8("ITR réteg sorszám")});
  lvStyle = List(pcMain, "lvStyle",
                 {QString::fromUtf8("Kovandor felirat"), QString::fromUtf8("ITR felirat típus sorszám")});
  lvBlock = List(pcMain, "lvBlock",
                 {QString::fromUtf8("Kovandor jelkulcs"), QString::fromUtf8("ITR jelkulcs típus sorszám"),
                  QString::fromUtf8("ITR jelkulcs sorszám"), QString::fromUtf8("Irány módosítás (fok)")});
  pcMain->addTab(lvLayer, QString::fromUtf8("Rétegek"));
  pcMain->addTab(lvStyle, QString::fromUtf8("Felirat típusok"));
  pcMain->addTab(lvBlock, QString::fromUtf8("Jelkulcsok"));
  top->addWidget(pcMain, 1);
  // Pairs each list with its edit method, so double click and the context menu run the same code.
  const std::pair<QTreeWidget*, void (TfrmGrafika_itr::*)()> lists[] = {
      {lvLayer, &TfrmGrafika_itr::lvLayerDblClick},
      {lvStyle, &TfrmGrafika_itr::lvStyleDblClick},
      {lvBlock, &TfrmGrafika_itr::lvBlockDblClick}};
  for (const auto& [v, fn] : lists) {
    connect(v, &QTreeWidget::itemDoubleClicked, this, [this, fn = fn] { (this->*fn)(); });
    // The init captures copy v and fn, because C++17 lambdas cannot capture structured bindings
    // directly.
    connect(v, &QWidget::customContextMenuRequested, this, [this, v = v, fn = fn](const QPoint& at) {
      QMenu m(this);
      QAction* edit = m.addAction(QString::fromUtf8("Módosít..."));
      connect(edit, &QAction::triggered, this, [this, fn] { (this->*fn)(); });
      // For a scroll area the reported position is in viewport coordinates, hence the mapping
      // through viewport() and not the tree itself.
      m.exec(v->viewport()->mapToGlobal(at));
    });
  }
  // Must come after the lists are created, since it fills them.
  DefaultMapping();
}

void TfrmGrafika_itr::DefaultMapping() {
  Mapping.DefaultMapping();
  FillLists();
}

// Adds one item per row in vector order, which EditRow relies on; sorting the trees would break
// that match.
void TfrmGrafika_itr::FillLists() {
  auto fill = [](QTreeWidget* v, const std::vector<TItrRow>& rows) {
    // The position is remembered as an index because clear() deletes the items. If row 5 was
    // current and only 3 rows remain, nothing is reselected.
    const int keep = v->currentItem() ? v->indexOfTopLevelItem(v->currentItem()) : -1;
    v->clear();
    for (const TItrRow& r : rows) {
      QStringList cols{Q(r.Name)};
      for (int x : r.Values) cols << QString::number(x);
      new QTreeWidgetItem(v, cols);
    }
    if (keep >= 0 && keep < v->topLevelItemCount()) v->setCurrentItem(v->topLevelItem(keep));
  };
  fill(lvLayer, Mapping.Layers);
  fill(lvStyle, Mapping.Styles);
  fill(lvBlock, Mapping.Blocks);
}

// The kv:: prefix is needed to reach the free function, which the member of the same name hides.
// The label changes only if saving did not throw.
void TfrmGrafika_itr::SaveMapping(const std::string& file) {
  kv::SaveMapping(Mapping, file);
  tbiKVieFile->setText(Q(std::filesystem::path(file).filename().string()));
}

// An exception from the loader skips both the list refresh and the new file name.
void TfrmGrafika_itr::LoadMapping(const std::string& file) {
  kv::LoadMapping(Mapping, file);
  FillLists();
  tbiKVieFile->setText(Q(std::filesystem::path(file).filename().string()));
}

// Common path of both formats; v3 only selects the writer, while the environment and progress
// display are the same.
void TfrmGrafika_itr::Write(const std::string& file, bool v3) {
  if (!frmGrafika) return;
  TItrEnv env;
  env.Nearest = [](TKoord& p, double y, double x) { FindNearestPoint(p, y, x); };
  Ui().ProgressBegin("Türelmet kérek...", static_cast<int64_t>(frmGrafika->CAD.Objects().size()));
  env.Progress = [](int64_t i, int64_t) { Ui().ProgressStep(i); };
  // Closes the progress display on every way out, including an exception from a writer.
  struct End {
    ~End() { Ui().ProgressEnd(); }
  } end;
  if (v3)
    kv::SaveItr3(file, frmGrafika->CAD, Mapping, env);
  else
    kv::SaveItr25(file, frmGrafika->CAD, Mapping, env);
}

void TfrmGrafika_itr::SaveItr25(const std::string& file) { Write(file, false); }
void TfrmGrafika_itr::SaveItr3(const std::string& file) { Write(file, true); }

void TfrmGrafika_itr::tbiKVieSaveClick() {
  FileDialogRequest req;
  req.title = "Kovandor ITR Export megfeleltetési fájl mentése";
  req.filter = kKvieFilter;
  req.defaultExt = ".kvie";
  req.folder = Options.Projects;
  req.overwritePrompt = true;
  std::string file;
  if (!RunFileSaveDialog(req, file)) return;
  // Caught here because an exception must not escape into Qt's event loop.
  try {
    SaveMapping(file);
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
}

void TfrmGrafika_itr::tbiKVieLoadClick() {
  FileDialogRequest req;
  req.title = "Kovandor ITR Export megfeleltetési fájl betöltése";
  req.filter = kKvieFilter;
  req.defaultExt = ".kvie";
  req.folder = Options.Projects;
  std::string file;
  if (!RunFileOpenDialog(req, file)) return;
  try {
    LoadMapping(file);
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
}

void TfrmGrafika_itr::tbiAsciiSaveClick() {
  FileDialogRequest req;
  req.title = "ITR ASCII mentés";
  req.filter = "ITR 2.5 ASCII fájl (*.dat)|*.dat|ITR 3.x ASCII fájl (*.dat)|*.dat";
  req.defaultExt = ".dat";
  req.folder = Options.WorkspaceDir;
  req.overwritePrompt = true;
  // Calls the dialog directly, since the answer's filterIndex is needed to tell the two formats
  // apart: both use the .dat extension.
  const std::any a = Ui().RunDialog(kDlgFileSave, req);
  // The pointer form of any_cast gives null instead of throwing when the result holds another
  // type; that counts as a cancel.
  const auto* ans = std::any_cast<FileDialogAnswer>(&a);
  if (!ans || !ans->ok) return;
  try {
    // The index counts from 1, so 2 is the ITR 3.x filter; any other value writes 2.5.
    if (ans->filterIndex == 2)
      SaveItr3(ans->fileName);
    else
      SaveItr25(ans->fileName);
  } catch (const std::exception& e) {
    MsgError(e.what());
    return;
  }
  tbiKVieFile->setText(Q(std::filesystem::path(ans->fileName).filename().string()));
  MsgInfo("A Grafika ablak tartalma elmentve a(z) " + ans->fileName + " fájlba.");
}

namespace {

// Edits a copy of the selected row and puts it back only on OK. The edit argument is a pointer to
// one of the row dialog's Edit methods, which lets one function serve all three lists. Without a
// selected item it does nothing.
template <typename Edit>
void EditRow(QWidget* owner, QTreeWidget* v, std::vector<TItrRow>& rows, Edit edit) {
  QTreeWidgetItem* it = v->currentItem();
  if (!it || !it->isSelected()) return;
  const int r = v->indexOfTopLevelItem(it);
  if (r < 0 || r >= static_cast<int>(rows.size())) return;
  TfrmGrafika_itr_edit dlg(owner);
  TItrRow row = rows[static_cast<size_t>(r)];
  if (!(dlg.*edit)(row)) return;
  rows[static_cast<size_t>(r)] = row;
}

}  // namespace

// FillLists follows EditRow because it deletes the tree item EditRow was working with. It runs
// after a cancel too, where it just redraws the same values.
void TfrmGrafika_itr::lvLayerDblClick() {
  EditRow(this, lvLayer, Mapping.Layers, &TfrmGrafika_itr_edit::EditLayer);
  FillLists();
}
void TfrmGrafika_itr::lvStyleDblClick() {
  EditRow(this, lvStyle, Mapping.Styles, &TfrmGrafika_itr_edit::EditStyle);
  FillLists();
}
void TfrmGrafika_itr::lvBlockDblClick() {
  EditRow(this, lvBlock, Mapping.Blocks, &TfrmGrafika_itr_edit::EditBlock);
  FillLists();
}

}  // namespace kv
