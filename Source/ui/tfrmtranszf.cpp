/*
 * Converts chosen points from one projection to another with parameters loaded from a file.
 * Loading fills one part of Set and records in Set.Kind which part counts; the points to convert
 * are moved from lstKj to lstTrf. btnCalcClick brings both together: it checks them with
 * TransformRefusal and hands them to TransformPoints. Choosing another source projection refills
 * the point lists and so drops the points already moved. TfrmSelectList is the small modal list
 * from which a DAT2-M1 set is picked.
 */
#include "ui/tfrmtranszf.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "common/fileutils.h"
#include "common/uiport.h"
#include "core/filedialog.h"
#include "core/kvkj.h"
#include "core/munkater.h"
#include "core/options.h"
#include "core/textlines.h"
#include "ui/qtuiport.h"
#include "ui/startup.h"
#include "ui/tfrmtrafo.h"

namespace kv {

namespace {

// The order of the filters matters: their 1-based index is what LoadPrmFile uses to tell the
// formats apart, 1 for kvtr, 2 for prm and 3 for all.
constexpr const char* kPrmFilter =
    "Kovandor paraméterek (*.kvtr)|*.kvtr|ITR 2.x Helmert vagy Affin pareméterek (*.prm)|*.prm"
    "|Magasabb fokú általános paraméterek (*.all)|*.all";

// Both lists sort themselves, so a moved point lands in its place by name. Uniform item sizes
// spare Qt from measuring each row, which counts with many points.
QListWidget* PointList(QWidget* parent, const char* name) {
  auto* l = new QListWidget(parent);
  l->setObjectName(name);
  l->setSelectionMode(QAbstractItemView::ExtendedSelection);
  l->setSortingEnabled(true);
  l->setUniformItemSizes(true);
  return l;
}

}  // namespace

TfrmSelectList::TfrmSelectList(QWidget* parent) : QDialog(parent) {
  setObjectName("frmSelectList");
  lstSel = new QListWidget(this);
  lstSel->setObjectName("lstSel");
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Mégsem", this);
  btnCancel->setObjectName("btnCancel");
  auto* b = new QHBoxLayout;
  b->addStretch();
  b->addWidget(btnOK);
  b->addWidget(btnCancel);
  auto* l = new QVBoxLayout(this);
  l->addWidget(lstSel, 1);
  l->addLayout(b);
  resize(420, 300);
  auto choose = [this] {
    // A list can have a current row that is not selected, so both are checked. OK without a
    // selection gives -1, which the caller treats like a cancel.
    result_ = lstSel->currentItem() && lstSel->currentItem()->isSelected() ? lstSel->currentRow() : -1;
    accept();
  };
  connect(btnOK, &QPushButton::clicked, this, choose);
  connect(lstSel, &QListWidget::itemDoubleClicked, this, choose);
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    result_ = -1;
    reject();
  });
}

// Returns the position in Items, or -1 if nothing was chosen. The list is not sorted, so its row
// numbers are the positions the caller passed in.
int TfrmSelectList::Execute(const QStringList& Items, const QString& Caption) {
  lstSel->clear();
  lstSel->addItems(Items);
  setWindowTitle(Caption);
  // Esc and the title bar close the dialog without running either button's handler; the reset
  // keeps an earlier result from being returned then.
  result_ = -1;
  exec();
  return result_;
}

TfrmTranszf::TfrmTranszf(QWidget* parent) : QDialog(parent) {
  setObjectName("frmTranszf");
  setWindowTitle("Transzformáció - Pontok átszámítása");
  Dat2m1Folder = std::filesystem::path(ResourceFolder()) / "dat2-m1";

  auto* gPrm = new QGroupBox(" Paraméterek ", this);
  btnPrmOpen = new QPushButton("Betöltés...", gPrm);
  btnPrmOpen->setObjectName("btnPrmOpen");
  btnDat2m1 = new QPushButton("DAT2-M1...", gPrm);
  btnDat2m1->setObjectName("btnDat2m1");
  lstInfo = new QListWidget(gPrm);
  lstInfo->setObjectName("lstInfo");
  lstInfo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  lstInfo->setFocusPolicy(Qt::NoFocus);
  lstInfo->setMinimumHeight(90);
  auto* pb = new QVBoxLayout;
  pb->addWidget(btnPrmOpen);
  pb->addWidget(btnDat2m1);
  pb->addStretch();
  auto* pi = new QVBoxLayout;
  pi->addWidget(new QLabel("Paraméterek:", gPrm));
  pi->addWidget(lstInfo, 1);
  auto* lp = new QHBoxLayout(gPrm);
  lp->addLayout(pb);
  lp->addLayout(pi, 1);

  auto* gCalc = new QGroupBox(" Átszámítás ", this);
  cmbVetFrom = new QComboBox(gCalc);
  cmbVetFrom->setObjectName("cmbVetFrom");
  cmbVetTo = new QComboBox(gCalc);
  cmbVetTo->setObjectName("cmbVetTo");
  // The combo index doubles as the projection code, as in the fit window, so both combos must keep
  // the order of VetuletNames.
  for (int i = 0; i < 6; ++i) {
    cmbVetFrom->addItem(Q(VetuletNames[size_t(i)]));
    cmbVetTo->addItem(Q(VetuletNames[size_t(i)]));
  }
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Pontok átszámítása", gCalc));
  row->addWidget(cmbVetFrom);
  row->addWidget(new QLabel("rendszerből", gCalc));
  row->addWidget(cmbVetTo);
  row->addWidget(new QLabel("rendszerbe", gCalc));
  row->addStretch();
  lstKj = PointList(gCalc, "lstKj");
  lstTrf = PointList(gCalc, "lstTrf");
  btnAdd = new QPushButton(">", gCalc);
  btnAddAll = new QPushButton(">>", gCalc);
  btnRemove = new QPushButton("<", gCalc);
  btnRemoveAll = new QPushButton("<<", gCalc);
  auto* mid = new QVBoxLayout;
  mid->addStretch();
  for (QPushButton* b : {btnAdd, btnAddAll, btnRemove, btnRemoveAll}) {
    b->setFixedWidth(36);
    mid->addWidget(b);
  }
  mid->addStretch();
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel("Tárolt pontok:", gCalc));
  left->addWidget(lstKj, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel("Átszámítandó pontok:", gCalc));
  right->addWidget(lstTrf, 1);
  auto* lists = new QHBoxLayout;
  lists->addLayout(left, 1);
  lists->addLayout(mid);
  lists->addLayout(right, 1);
  auto* lc = new QVBoxLayout(gCalc);
  lc->addLayout(row);
  lc->addLayout(lists, 1);

  btnCalc = new QPushButton("Átszámít", this);
  btnCalc->setObjectName("btnCalc");
  btnCalc->setDefault(true);
  btnCancel = new QPushButton("Mégsem", this);
  btnCancel->setObjectName("btnCancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnCalc);
  buttons->addWidget(btnCancel);
  auto* l = new QVBoxLayout(this);
  l->addWidget(gPrm);
  l->addWidget(gCalc, 1);
  l->addLayout(buttons);
  resize(560, 560);

  Timer1 = new QTimer(this);
  Timer1->setInterval(10);
  // Clearing the selection every 10 ms makes the list look like plain text, while its double click
  // still arrives.
  connect(Timer1, &QTimer::timeout, this, [this] { lstInfo->clearSelection(); });
  Timer1->start();

  // activated fires only when the user picks an entry, not on setCurrentIndex. Code that sets the
  // combo, as showEvent and LoadPrmFile do, must therefore call cmbVetFromChange itself.
  connect(cmbVetFrom, &QComboBox::activated, this, [this] { cmbVetFromChange(); });
  connect(btnPrmOpen, &QPushButton::clicked, this, [this] { btnPrmOpenClick(); });
  connect(btnDat2m1, &QPushButton::clicked, this, [this] { btnDat2m1Click(); });
  connect(lstInfo, &QListWidget::itemDoubleClicked, this, [this] { lstInfoDblClick(); });
  connect(btnAdd, &QPushButton::clicked, this, [this] { MoveSelected(true, false); });
  connect(btnAddAll, &QPushButton::clicked, this, [this] { MoveSelected(true, true); });
  connect(btnRemove, &QPushButton::clicked, this, [this] { MoveSelected(false, false); });
  connect(btnRemoveAll, &QPushButton::clicked, this, [this] { MoveSelected(false, true); });
  connect(btnCalc, &QPushButton::clicked, this, [this] { btnCalcClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::filesystem::path TfrmTranszf::DiagnosticFile() { return SettingsFolder() / "transzf_info.txt"; }

void TfrmTranszf::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Starts from the projection of the workspace, forced into the six known codes: 7 becomes 5 and
  // -1 becomes 0.
  cmbVetFrom->setCurrentIndex(std::clamp<int>(Munkater.Vetulet, 0, 5));
  cmbVetFromChange();
}

// Both lists are emptied because the points in them belong to the former source projection; lstKj
// is then filled with the names stored for the new one.
void TfrmTranszf::cmbVetFromChange() {
  lstKj->clear();
  lstTrf->clear();
  std::vector<std::string> names;
  GetPointNamesVet(names, cmbVetFrom->currentIndex());
  QStringList items;
  items.reserve(static_cast<qsizetype>(names.size()));
  for (const std::string& n : names) items.append(Q(n));
  // With sorting on, each added name would be placed separately; switched off, the list is sorted
  // once when sorting comes back.
  lstKj->setSortingEnabled(false);
  lstKj->addItems(items);
  lstKj->setSortingEnabled(true);
}

// Moves all or just the selected names from one list to the other; toTrf gives the direction.
void TfrmTranszf::MoveSelected(bool toTrf, bool all) {
  QListWidget* from = toTrf ? lstKj : lstTrf;
  QListWidget* to = toTrf ? lstTrf : lstKj;
  QStringList moved;
  // Goes backwards because takeItem shifts the rows behind it: with rows 1 and 3 selected, taking
  // 3 first leaves row 1 where it was. The names are gathered in reverse, which the sorting below
  // evens out.
  for (int i = from->count() - 1; i >= 0; --i) {
    if (!all && !from->item(i)->isSelected()) continue;
    QListWidgetItem* it = from->takeItem(i);
    moved.append(it->text());
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete it;
  }
  to->setSortingEnabled(false);
  to->addItems(moved);
  to->setSortingEnabled(true);
}

void TfrmTranszf::ShowInfo(const std::vector<std::string>& lines) {
  lstInfo->clear();
  for (const std::string& s : lines) lstInfo->addItem(Q(s));
}

void TfrmTranszf::btnPrmOpenClick() {
  FileDialogRequest req;
  req.title = "Paraméterek betöltése";
  req.filter = kPrmFilter;
  req.folder = Options.WorkspaceDir;
  const std::any a = Ui().RunDialog(kDlgFileOpen, req);
  // The pointer form of any_cast gives null for an answer of another type or an empty one, so that
  // counts as a cancel just like ok being false.
  const auto* ans = std::any_cast<FileDialogAnswer>(&a);
  if (!ans || !ans->ok) return;
  // An answer without a filter index is read as the first filter, the kvtr format.
  LoadPrmFile(ans->fileName, ans->filterIndex > 0 ? ans->filterIndex : 1);
}

// The filter index decides the format, not the file extension: 1 is kvtr, 2 is ITR and any other
// value is read as an all file. Name and Kind change only after the file has loaded, so after an
// error the earlier kind stays in force.
void TfrmTranszf::LoadPrmFile(const std::string& file, int filterIndex) {
  const std::string name = std::filesystem::path(file).filename().string();
  try {
    if (filterIndex == 1) {
      // Read into a local first, so a file that cannot be loaded leaves Set.Kvtr and the combos
      // alone.
      TTrafoPrm p;
      if (!LoadKvtr(file, p)) return;
      Set.Kvtr = p;
      cmbVetFrom->setCurrentIndex(p.Src);
      cmbVetTo->setCurrentIndex(p.Dst);
      // A kvtr set carries its own projections. The combos have just been set to them from code,
      // so the point lists have to be refilled here.
      cmbVetFromChange();
      Set.Name = name;
      Set.Kind = pkKvtr;
      ShowInfo(KvtrInfoLines(name, p));
    } else if (filterIndex == 2) {
      LoadItrPrm(file, Set.Itr);
      Set.Name = name;
      Set.Kind = pkItr;
      ShowInfo(ItrInfoLines(name));
    } else {
      LoadAll(file);
    }
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
}

// Catches nothing itself: LoadPrmFile and btnDat2m1Click call it inside their try blocks and show
// the message.
void TfrmTranszf::LoadAll(const std::string& file) {
  LoadAllPrm(file, Set.All);
  Set.Name = std::filesystem::path(file).filename().string();
  Set.Kind = pkAll;
  ShowInfo(AllInfoLines(Set.All));
}

// Offers the parameter sets of Dat2m1Folder only if the checksum list exists and CheckMd5List
// accepts it; otherwise it reports the set as not installed or as changed and loads nothing.
void TfrmTranszf::btnDat2m1Click() {
  const std::filesystem::path list = Dat2m1Folder / "dat2-m1.md5";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(list, ec)) {
    MsgError("Nincs telepítve hivatalos DAT2-M1 paraméterkészlet");
    return;
  }
  try {
    if (!CheckMd5List(list)) {
      MsgError("A paraméterkészlet megváltozott, kérem telepítse újra a programot!");
      return;
    }
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(Dat2m1Folder, ec)) {
      std::string ext = e.path().extension().string();
      // Makes ".ALL" match ".all". The unsigned char parameter matters, since tolower is undefined
      // for negative char values.
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
      if (e.is_regular_file(ec) && ext == ".all") files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
      return QString::compare(Q(a), Q(b), Qt::CaseInsensitive) < 0;
    });
    QStringList titles;
    // One title for each file in the same order, so the index returned by the dialog is also the
    // index into files.
    for (const std::string& f : files) titles.append(Q(AllPrmTitleOf(f)));
    TfrmSelectList sel(this);
    const int i = sel.Execute(titles, "Válasszon paraméterkészletet");
    // The index is -1 after a cancel, and the window then keeps its current parameters.
    if (i >= 0 && i < int(files.size())) LoadAll(files[size_t(i)]);
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
}

// In maintainer mode a double click writes the lines shown in lstInfo to DiagnosticFile; for other
// users it does nothing.
void TfrmTranszf::lstInfoDblClick() {
  if (!MaintainerMode()) return;
  std::vector<std::string> lines;
  for (int i = 0; i < lstInfo->count(); ++i) lines.push_back(S(lstInfo->item(i)->text()));
  try {
    SaveTextLines(DiagnosticFile(), lines);
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
}

void TfrmTranszf::btnCalcClick() {
  std::vector<std::string> names;
  names.reserve(size_t(lstTrf->count()));
  for (int i = 0; i < lstTrf->count(); ++i) names.push_back(S(lstTrf->item(i)->text()));
  const int src = cmbVetFrom->currentIndex(), dst = cmbVetTo->currentIndex();
  // An empty text means there is no objection; anything else is the message to show, and the
  // window stays open so that the parameters, projections or points can be changed.
  if (const std::string why = TransformRefusal(Set, src, dst, names.size()); !why.empty()) {
    MsgError(why);
    return;
  }
  // Only the affine sets go through the engine: a hidden fit window lends its connection.
  std::unique_ptr<TfrmTrafo> engine;
  // Declared outside the try block so that the connection lives until TransformPoints has
  // returned. For the other kinds the pointer stays empty and nullptr is passed. Building the
  // helper window also empties KozosPontList.
  if (Set.Kind == pkKvtr) engine = std::make_unique<TfrmTrafo>(this);
  TTranszfEnv env = GlobalTranszfEnv();
  try {
    // The window closes only when the call returns true; after false or an exception it stays open
    // with the lists as they were.
    if (TransformPoints(env, engine ? &engine->JServer : nullptr, Set, src, dst, names)) accept();
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
}

void ExecuteTranszf(QWidget* parent) {
  TfrmTranszf dlg(parent);
  dlg.exec();
}

}  // namespace kv
