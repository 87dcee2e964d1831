/*
 * Builds and fills the section and point lists of the height windows, runs their file and traverse
 * dialogs, and implements the section editor. In the editor, the start point determines which end
 * points are offered, and the pair determines the measured differences and the length. Filling a
 * list is silent, so each step calls the next one explicitly: Open, then cmbP1Change, then
 * cmbP2Change. The finished section goes to the host, which owns the section list. Missing values
 * travel as kJkvNoValue in the data and as "---" on screen, and the editor converts between the
 * two.
 */
#include "ui/trigsections.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>
#include <set>

#include "common/fileutils.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/filedialog.h"
#include "core/jkvindex.h"
#include "core/kvdr.h"
#include "core/kvkj.h"
#include "core/munkater.h"
#include "core/options.h"
#include "ui/listdialogs.h"
#include "ui/pointrows.h"
#include "ui/qtuiport.h"

namespace kv {

// The "---" text is also read back: btnAddClick compares the boxes with it, so the two places must
// change together.
QString HaloValueText(const TTajPolEnv& env, double v) {
  return v == kJkvNoValue ? QStringLiteral("---") : Q(RealToText(0, env.Opt.Maxtiz, v));
}

// Rows are added in the order of halo, so a row's index is also its section's index.
// CurrentSection hands that index on, and sorting the list would break the link.
void FillSectionRows(QTreeWidget* list, const TTajPolEnv& env, const THalo& halo) {
  list->clear();
  QList<QTreeWidgetItem*> items;
  for (const THaloSzakasz& s : halo)
    items << new QTreeWidgetItem({Q(s.P1), Q(s.P2), HaloValueText(env, s.Dmo), HaloValueText(env, s.Dmv),
                                  HaloValueText(env, s.Dm), HaloValueText(env, s.T)});
  list->addTopLevelItems(items);
}

int CurrentSection(const QTreeWidget* list) {
  QTreeWidgetItem* it = list->currentItem();
  return it ? list->indexOfTopLevelItem(it) : -1;
}

void AddSectionTabs(QBoxLayout* layout, QWidget* tabsParent, const QString& stateHeader,
                    const QList<QAction*>& editActions, QTabWidget*& tabs, QTreeWidget*& sections,
                    QTreeWidget*& points) {
  tabs = new QTabWidget(tabsParent);
  tabs->setObjectName(QStringLiteral("pctHalo"));
  // Both lists are made without a parent; addTab below gives them one, and with it an owner.
  sections = new QTreeWidget;
  sections->setObjectName(QStringLiteral("lvHalo"));
  sections->setRootIsDecorated(false);
  sections->setHeaderLabels({QStringLiteral("Kezdőpont"), QStringLiteral("Végpont"), QStringLiteral("dm (oda)"),
                             QStringLiteral("dm (vissza)"), QStringLiteral("eltérés"), QStringLiteral("táv (km)")});
  // With this policy Qt builds the context menu from the widget's own actions, so no menu handler
  // is needed.
  sections->setContextMenuPolicy(Qt::ActionsContextMenu);
  sections->addActions(editActions);
  points = new QTreeWidget;
  points->setObjectName(QStringLiteral("lvPoints"));
  points->setRootIsDecorated(false);
  points->setHeaderLabels({QStringLiteral("Pontszám"), QStringLiteral("Jel"), QStringLiteral("Magasság"), stateHeader});
  tabs->addTab(sections, QStringLiteral("Szakaszok"));
  tabs->addTab(points, QStringLiteral("Pontok"));
  layout->addWidget(tabs, 1);
}

// The row has no parent, so the caller owns it until it is put in a list. A point that is not
// found keeps its code and height cells empty.
QTreeWidgetItem* PointRow(const TTajPolEnv& env, const std::string& psz, bool given) {
  auto* it = new QTreeWidgetItem({Q(psz)});
  TKoord p;
  if (env.Koord.FindPointVet(psz, env.Vetulet, p)) {
    it->setText(1, Q(p.Jel));
    it->setText(2, Q(RealToText(0, env.Opt.Maxtiz, p.Z)));
  }
  if (given) it->setText(3, QStringLiteral("Adott"));
  return it;
}

// The point is identified by the text in column 0, so that text must equal the entry in given
// exactly. One call removes one entry.
bool ToggleGivenPoint(QTreeWidgetItem* row, std::vector<std::string>& given) {
  const std::string p = row->text(0).toStdString();
  const auto g = std::find(given.begin(), given.end(), p);
  if (g == given.end()) {
    given.push_back(p);
    row->setText(3, QStringLiteral("Adott"));
    return true;
  }
  given.erase(g);
  row->setText(3, QString());
  return false;
}

namespace {
// The settings common to saving and opening; the overwrite question is added by the save side
// alone.
FileDialogRequest KvthRequest(const TTajPolEnv& env, const std::string& title, const std::string& kind) {
  FileDialogRequest rq;
  rq.title = title;
  rq.filter = kind + " (*.kvth)|*.kvth";
  rq.defaultExt = ".kvth";
  rq.folder = env.Opt.WorkspaceDir;
  return rq;
}
}  // namespace

bool SaveKvthAs(const TTajPolEnv& env, const std::string& title, const std::string& kind, const TKvth& data) {
  FileDialogRequest rq = KvthRequest(env, title, kind);
  rq.overwritePrompt = true;
  std::string file;
  if (!RunFileSaveDialog(rq, file)) return false;
  // SaveKvth reports failure by an exception, while LoadKvth returns false and fills a text. Both
  // end as a message and a false result here.
  try {
    SaveKvth(file, data);
  } catch (const std::exception& e) {
    MsgError(e.what());
    return false;
  }
  return true;
}

bool OpenKvth(const TTajPolEnv& env, const std::string& title, const std::string& kind, TKvth& data) {
  std::string file;
  if (!RunFileOpenDialog(KvthRequest(env, title, kind), file)) return false;
  std::string err;
  if (!LoadKvth(file, data, err)) {
    MsgError(err);
    return false;
  }
  return true;
}

bool ChooseSavedTraverse(QWidget* parent, const TTajPolEnv& env, TKvdrTraverse& chosen) {
  std::vector<TKvdrTraverse> table;
  // The result of loading is not examined: if nothing is read, the list is offered empty and no
  // valid index can come back.
  LoadKvdrTraverses(std::filesystem::path(env.Opt.WorkspaceDir) / (Munkater.Nev + ".kvdr"), table);
  // Sorting has to come before the names are collected, because the index the dialog returns is
  // used on table itself.
  std::sort(table.begin(), table.end(),
            [](const TKvdrTraverse& a, const TKvdrTraverse& b) { return CompareAsIntegers(a.Name, b.Name) < 0; });
  std::vector<std::string> names;
  for (const TKvdrTraverse& t : table) names.push_back(t.Name);
  TListDialog dlg(parent);
  dlg.setWindowTitle(QStringLiteral("Sokszögvonal betöltés"));
  dlg.Title->setText(QStringLiteral("Válassza ki a betöltendő sokszögvonalat"));
  const int32_t i = dlg.Execute(names);
  if (i < 0 || i >= static_cast<int32_t>(table.size())) return false;
  chosen = table[static_cast<size_t>(i)];
  return true;
}

// --- the section editor --------------------------------------------------------------------

namespace {
// An end point list refilled with names, silently: the point of the section being modified
// (keep, when given) chosen if the list holds it, else the first.
void FillSectionPoints(QComboBox* list, const std::set<std::string>& names, const std::string* keep) {
  QStringList items;
  for (const std::string& p : names) items << Q(p);
  // Clearing and refilling would fire currentIndexChanged and start the change handlers on a
  // half-filled list. Callers therefore run the handler themselves afterwards.
  QSignalBlocker b(list);
  list->clear();
  list->addItems(items);
  // findText gives -1 for a name that is not in the list, which max turns into the first entry.
  const int sel = keep ? std::max(0, list->findText(Q(*keep))) : 0;
  list->setCurrentIndex(items.isEmpty() ? -1 : sel);
}
}  // namespace

// The host is held by reference and must outlive the dialog. The lists stay empty until Open fills
// them.
TfrmTrigSectionEdit::TfrmTrigSectionEdit(TTrigSectionHost& host, QWidget* parent, std::string refusal)
    : QDialog(parent), host_(host), refusal_(std::move(refusal)) {
  auto* g = new QGridLayout(this);
  auto* box = new QLabel(QStringLiteral(" Szakasz "));
  g->addWidget(box, 0, 0, 1, 2);
  cmbP1 = new QComboBox;
  cmbP1->setObjectName(QStringLiteral("cmbP1"));
  cmbP1->setToolTip(QStringLiteral("Válassza ki a szakaz kezdőpontját"));
  cmbP2 = new QComboBox;
  cmbP2->setObjectName(QStringLiteral("cmbP2"));
  cmbP2->setToolTip(QStringLiteral("Válassza ki a szakasz végpontját"));
  edtT = ResultEdit(nullptr, "edtT", "Szakasz hossza km-ben");
  edtDmOda = ResultEdit(nullptr, "edtDmOda", "Kezdőpontról a végpontra mért magasságkülönbség");
  edtDmVissza = ResultEdit(nullptr, "edtDmVissza", "Végpontról a kezőpontra mért magasságkülönbség");
  edtDmElt = ResultEdit(nullptr, "edtDmElt", "Oda-vissza mért magasságülönbségek eltérése");
  // Rows 1 to 6 take the six fields, which leaves r at 7 for the button row.
  int r = 1;
  for (auto [label, w] : std::initializer_list<std::pair<const char*, QWidget*>>{
           {"Kezdőpont:", cmbP1}, {"Végpont:", cmbP2}, {"táv (km):", edtT}, {"dm (oda):", edtDmOda},
           {"dm (vissza):", edtDmVissza}, {"eltérés:", edtDmElt}}) {
    g->addWidget(new QLabel(QString::fromUtf8(label)), r, 0);
    g->addWidget(w, r++, 1);
  }
  btnAdd = new QPushButton(QStringLiteral("Hozzáad"));
  btnAdd->setObjectName(QStringLiteral("btnAdd"));
  btnAdd->setDefault(true);
  btnClose = new QPushButton(QStringLiteral("Bezár"));
  btnClose->setObjectName(QStringLiteral("btnClose"));
  auto* b = new QHBoxLayout;
  b->addStretch();
  b->addWidget(btnAdd);
  b->addWidget(btnClose);
  g->addLayout(b, r, 0, 1, 2);
  connect(cmbP1, &QComboBox::currentIndexChanged, this, [this] { cmbP1Change(); });
  connect(cmbP2, &QComboBox::currentIndexChanged, this, [this] { cmbP2Change(); });
  connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
}

// Defined here because the header only declares TJkvIndex, and a unique_ptr needs the complete
// type to delete it.
TfrmTrigSectionEdit::~TfrmTrigSectionEdit() = default;

// Direction matters: swapping the names asks for the measurement made the other way. The index is
// built on first use, so this also works before the editor has been opened.
double TfrmTrigSectionEdit::HeightDifference(const std::string& from, const std::string& to) {
  if (!obs_) obs_ = std::make_unique<TTrigObsIndex>(host_.Env().Jkv);
  return MeasuredHeightDiff(host_.Env(), *obs_, from, to);
}

// Both indexes are rebuilt at each opening, so they reflect the record as it is now, and are then
// reused for every choice made in the dialog. An index of -1 means adding.
void TfrmTrigSectionEdit::Open(int index) {
  index_ = index;
  const TJkv& jkv = host_.Env().Jkv;
  rec_ = std::make_unique<TJkvIndex>(jkv);
  obs_ = std::make_unique<TTrigObsIndex>(jkv);
  // Start points are the stations and the targets of observations flagged Apt. The set lists a
  // point once even if it was occupied or sighted several times. Both arrays count from 1.
  std::set<std::string> seen;
  for (int32_t i = 1; i <= jkv.ApCount; ++i)
    if (!jkv.Ap[i].Psz.empty()) seen.insert(jkv.Ap[i].Psz);
  for (int32_t j = 1; j <= jkv.MpCount; ++j)
    if (jkv.Mp[j].Apt && !jkv.Mp[j].Psz.empty()) seen.insert(jkv.Mp[j].Psz);
  FillSectionPoints(cmbP1, seen, index_ >= 0 ? &host_.Sections()[static_cast<size_t>(index_)].P1 : nullptr);
  cmbP1Change();
  exec();
}

void TfrmTrigSectionEdit::ExecuteAdd() {
  setWindowTitle(QStringLiteral("Szakasz hozzáadás"));
  btnAdd->setText(QStringLiteral("Hozzáad"));
  Open(-1);
}

void TfrmTrigSectionEdit::ExecuteModify(int index) {
  // This also covers the -1 that CurrentSection returns when no row is selected: the editor does
  // not open.
  if (index < 0 || index >= static_cast<int>(host_.Sections().size())) return;
  setWindowTitle(QStringLiteral("Szakasz módosítás"));
  btnAdd->setText(QStringLiteral("Módosít"));
  Open(index);
}

// Offers as end points only those linked to the start point by an observation in either direction.
// If 101 sighted 102 and 103 sighted 101, choosing 101 offers 102 and 103.
void TfrmTrigSectionEdit::cmbP1Change() {
  const std::string p1 = cmbP1->currentText().toStdString();
  const TJkv& jkv = host_.Env().Jkv;
  if (!rec_) rec_ = std::make_unique<TJkvIndex>(jkv);
  std::set<std::string> seen;
  // targets of base-point observations made from stations numbered as the start point, and
  // stations that observed it
  for (int32_t st : rec_->StationsNamed(p1))
    for (int32_t j : rec_->OfStation(st))
      if (jkv.Mp[j].Apt && !jkv.Mp[j].Psz.empty()) seen.insert(jkv.Mp[j].Psz);
  for (int32_t j : rec_->OfTarget(p1)) {
    // The observation stores its station as an index, which is checked against 1 to ApCount before
    // it is used.
    const int32_t a = jkv.Mp[j].Ap;
    if (a >= 1 && a <= jkv.ApCount && !jkv.Ap[a].Psz.empty()) seen.insert(jkv.Ap[a].Psz);
  }
  // While modifying, the section's old end point stays selected even after a change of start
  // point, provided it is still offered.
  FillSectionPoints(cmbP2, seen, index_ >= 0 ? &host_.Sections()[static_cast<size_t>(index_)].P2 : nullptr);
  cmbP2Change();
}

void TfrmTrigSectionEdit::cmbP2Change() {
  const std::string p1 = cmbP1->currentText().toStdString(), p2 = cmbP2->currentText().toStdString();
  const double o = HeightDifference(p1, p2), v = HeightDifference(p2, p1);
  TTajPolEnv& env = host_.Env();
  edtDmOda->setText(HaloValueText(env, o));
  edtDmVissza->setText(HaloValueText(env, v));
  // The two directions have opposite signs, so their sum is the discrepancy: 12.345 forth and
  // -12.340 back give 0.005. With one direction missing there is none.
  edtDmElt->setText(HaloValueText(env, o != kJkvNoValue && v != kJkvNoValue ? o + v : kJkvNoValue));
  edtT->setText(HaloValueText(env, SectionLengthKm(env, p1, p2)));
}

void TfrmTrigSectionEdit::btnAddClick() {
  // One measured direction is enough; only a pair with neither is refused.
  if (edtDmOda->text() == QStringLiteral("---") && edtDmVissza->text() == QStringLiteral("---")) {
    MsgError(refusal_);
    return;
  }
  // the values as shown, so they carry the shown decimals
  auto back = [](const QString& t) { return t == QStringLiteral("---") ? kJkvNoValue : TextToReal(t.toStdString()); };
  THaloSzakasz s;
  s.P1 = cmbP1->currentText().toStdString();
  s.P2 = cmbP2->currentText().toStdString();
  s.Dmo = back(edtDmOda->text());
  s.Dmv = back(edtDmVissza->text());
  // The difference is taken from its own box, not recomputed from the rounded values. With three
  // decimals, 1.0004 and -0.9996 show as 1.000 and -1.000, but the difference as 0.001.
  s.Dm = back(edtDmElt->text());
  s.T = back(edtT->text());
  if (index_ < 0) {
    host_.AddSection(s);
    const int next = cmbP1->findText(Q(s.P2));
    // Setting the index fires cmbP1Change, which refills the end points and values. After adding
    // 101 to 102, the dialog stays open with 102 as the next start.
    if (next >= 0) cmbP1->setCurrentIndex(next);
    return;
  }
  host_.UpdateSection(index_, s);
  accept();
}

}  // namespace kv
