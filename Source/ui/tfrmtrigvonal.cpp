#include "ui/tfrmtrigvonal.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "common/fileutils.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/filedialog.h"
#include "core/kvdr.h"
#include "core/kvkj.h"
#include "core/munkater.h"
#include "core/options.h"
#include "ui/listdialogs.h"
#include "ui/qtuiport.h"
#include "ui/tfrmkovandor.h"

namespace kv {

namespace {
QString Num(const TTajPolEnv& env, double v) {
  return v == kJkvNoValue ? QStringLiteral("---") : Q(RealToText(0, env.Opt.Maxtiz, v));
}
}  // namespace

TfrmTrigVonal::TfrmTrigVonal(TTajPolEnv env, QWidget* parent) : QDialog(parent), env_(std::move(env)) {
  setObjectName(QStringLiteral("frmTrigVonal"));
  setWindowTitle(QStringLiteral("Trigonometriai magassági vonal számítás"));
  resize(760, 480);
  auto* lay = new QVBoxLayout(this);
  auto* tb = new QToolBar;
  tb->setObjectName(QStringLiteral("tbTrigVonal"));
  auto act = [this, tb](const char* name, const char* caption, const char* hint) {
    auto* a = new QAction(QString::fromUtf8(caption), this);
    a->setObjectName(QString::fromLatin1(name));
    if (hint) a->setToolTip(QString::fromUtf8(hint));
    tb->addAction(a);
    return a;
  };
  tbiNew = act("tbiNew", "Új", nullptr);
  tbiSave = act("tbiSave", "Mentés", nullptr);
  tbiOpen = act("tbiOpen", "Betöltés", nullptr);
  tbiKVSVImport = act("tbiKVSVImport", "Import", "Elmentett sokszögvonal (*.kvsv) betöltése a trigonometriai magassági vonalba");
  tbiAuto = act("tbiAuto", "Auto", nullptr);
  tbiCalc = act("tbiCalc", "Számít", nullptr);
  tbiAccept = act("tbiAccept", "Elfogad", nullptr);
  tb->addSeparator();
  tbiAdd = act("tbiAdd", "Új szakasz", nullptr);
  tbiProp = act("tbiProp", "Módosít", nullptr);
  tbiDel = act("tbiDel", "Töröl", nullptr);
  lay->addWidget(tb);
  auto* opts = new QHBoxLayout;
  cmbVonaltip = new QComboBox;
  cmbVonaltip->setObjectName(QStringLiteral("cmbVonaltip"));
  cmbVonaltip->addItems({QStringLiteral("Zárt vonal"), QStringLiteral("Szabad vonal")});
  cmbSulytip = new QComboBox;
  cmbSulytip->setObjectName(QStringLiteral("cmbSulytip"));
  cmbSulytip->addItems({QStringLiteral("s=t : távolsággal egyenesen arányos"),
                        QStringLiteral("s=1/t : távolsággal fordítottan arányos"),
                        QStringLiteral("s=1/t^2 : távolság négyzetével fordítottan arányos"),
                        QStringLiteral("s=1 : minden szakasz egyenlő súlyú")});
  cmbSulytip->setCurrentIndex(2);
  opts->addWidget(cmbVonaltip);
  opts->addWidget(cmbSulytip, 1);
  lay->addLayout(opts);
  pctHalo = new QTabWidget;
  pctHalo->setObjectName(QStringLiteral("pctHalo"));
  lvHalo = new QTreeWidget;
  lvHalo->setObjectName(QStringLiteral("lvHalo"));
  lvHalo->setRootIsDecorated(false);
  lvHalo->setHeaderLabels({QStringLiteral("Kezdőpont"), QStringLiteral("Végpont"), QStringLiteral("dm (oda)"),
                           QStringLiteral("dm (vissza)"), QStringLiteral("eltérés"), QStringLiteral("táv (km)")});
  lvHalo->setContextMenuPolicy(Qt::ActionsContextMenu);
  lvHalo->addActions({tbiAdd, tbiProp, tbiDel});
  lvPoints = new QTreeWidget;
  lvPoints->setObjectName(QStringLiteral("lvPoints"));
  lvPoints->setRootIsDecorated(false);
  lvPoints->setHeaderLabels({QStringLiteral("Pontszám"), QStringLiteral("Jel"), QStringLiteral("Magasság"),
                             QStringLiteral("Állapot")});
  pctHalo->addTab(lvHalo, QStringLiteral("Szakaszok"));
  pctHalo->addTab(lvPoints, QStringLiteral("Pontok"));
  lay->addWidget(pctHalo, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(QStringLiteral("Magasságkülönbségek:")));
  auto ro = [bottom](const char* name, const char* label) {
    bottom->addWidget(new QLabel(QString::fromUtf8(label)));
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    bottom->addWidget(e);
    return e;
  };
  edtSumDm = ro("edtSumDm", "Mért=");
  edtSzamDm = ro("edtSzamDm", "Számított=");
  edtHiba = ro("edtHiba", "Eltérés=");
  edtHibaHat = ro("edtHibaHat", "Hibahatár=");
  lay->addLayout(bottom);
  connect(tbiNew, &QAction::triggered, this, [this] { tbiNewClick(); });
  connect(tbiSave, &QAction::triggered, this, [this] { tbiSaveClick(); });
  connect(tbiOpen, &QAction::triggered, this, [this] { tbiOpenClick(); });
  connect(tbiAuto, &QAction::triggered, this, [this] { tbiAutoClick(); });
  connect(tbiKVSVImport, &QAction::triggered, this, [this] { tbiKVSVImportClick(); });
  connect(tbiCalc, &QAction::triggered, this, [this] { tbiCalcClick(); });
  connect(tbiAccept, &QAction::triggered, this, [this] { tbiAcceptClick(); });
  connect(tbiAdd, &QAction::triggered, this, [this] { tbiAddClick(); });
  connect(tbiProp, &QAction::triggered, this, [this] { tbiPropClick(); });
  connect(tbiDel, &QAction::triggered, this, [this] { tbiDelClick(); });
  connect(lvHalo, &QTreeWidget::itemDoubleClicked, this, [this] { tbiPropClick(); });
  connect(lvPoints, &QTreeWidget::itemDoubleClicked, this, [this] { lvPointsDblClick(); });
  connect(pctHalo, &QTabWidget::currentChanged, this, [this](int i) {
    if (i == 1) ShowPoints();
  });
}

void TfrmTrigVonal::ShowSections() {
  lvHalo->clear();
  for (const THaloSzakasz& s : Halo) {
    auto* it = new QTreeWidgetItem(lvHalo);
    it->setText(0, Q(s.P1));
    it->setText(1, Q(s.P2));
    it->setText(2, Num(env_, s.Dmo));
    it->setText(3, Num(env_, s.Dmv));
    it->setText(4, Num(env_, s.Dm));
    it->setText(5, Num(env_, s.T));
  }
  pctHalo->setCurrentIndex(0);
}

void TfrmTrigVonal::ShowPoints() {
  lvPoints->clear();
  const std::vector<std::string> pts = LinePoints(Halo);
  for (size_t i = 0; i < pts.size(); ++i) {
    auto* it = new QTreeWidgetItem(lvPoints);
    it->setText(0, Q(pts[i]));
    TKoord p;
    if (env_.Koord.FindPointVet(pts[i], env_.Vetulet, p)) {
      it->setText(1, Q(p.Jel));
      it->setText(2, Q(RealToText(0, env_.Opt.Maxtiz, p.Z)));
    }
    const bool given = std::find(Given.begin(), Given.end(), pts[i]) != Given.end();
    if (given) it->setText(3, QStringLiteral("Adott"));
    if (Computed && i < Result.Computed.size() && Result.Computed[i]) {
      it->setText(2, Q(RealToText(0, env_.Opt.Maxtiz, Result.Heights[i])));
      it->setText(3, QStringLiteral("Számított"));
    }
  }
}

void TfrmTrigVonal::tbiNewClick() {
  if (!Halo.empty() && MsgQuestion("Kívánja menteni az előző összeállítást?")) SaveLine();
  Halo.clear();
  Given.clear();
  Computed = false;
  Result = {};
  lvHalo->clear();
  lvPoints->clear();
}

bool TfrmTrigVonal::SaveLine() {
  FileDialogRequest rq;
  rq.title = "Trigonometriai vonal mentése";
  rq.filter = "Trigonometriai vonal (*.kvth)|*.kvth";
  rq.defaultExt = ".kvth";
  rq.folder = env_.Opt.WorkspaceDir;
  rq.overwritePrompt = true;
  std::string file;
  if (!RunFileSaveDialog(rq, file)) return false;
  try {
    SaveKvth(file, TKvth{Halo, Given});
  } catch (const std::exception& e) {
    MsgError(e.what());
    return false;
  }
  return true;
}

void TfrmTrigVonal::tbiSaveClick() { SaveLine(); }

bool TfrmTrigVonal::LoadLine(const std::string& file) {
  TKvth data;
  std::string err;
  if (!LoadKvth(file, data, err)) {
    MsgError(err);
    return false;
  }
  Halo = std::move(data.Halo);
  Given = std::move(data.FixPont);
  Computed = false;
  return true;
}

void TfrmTrigVonal::tbiOpenClick() {
  FileDialogRequest rq;
  rq.title = "Trigonometriai vonal betöltése";
  rq.filter = "Trigonometriai vonal (*.kvth)|*.kvth";
  rq.defaultExt = ".kvth";
  rq.folder = env_.Opt.WorkspaceDir;
  std::string file;
  if (!RunFileOpenDialog(rq, file)) return;
  if (LoadLine(file)) ShowSections();
}

void TfrmTrigVonal::tbiAutoClick() {
  if (!Halo.empty() && MsgQuestion("Kívánja menteni az előző összeállítást?")) SaveLine();
  Halo.clear();
  Given.clear();
  Computed = false;
  const int n = AssembleSections(env_, Halo);
  ShowSections();
  MsgInfo("A hálózathoz hozzáadott szakaszok száma: " + std::to_string(n));
}

void TfrmTrigVonal::tbiKVSVImportClick() {
  std::vector<TKvdrTraverse> table;
  LoadKvdrTraverses(std::filesystem::path(env_.Opt.WorkspaceDir) / (Munkater.Nev + ".kvdr"), table);
  std::sort(table.begin(), table.end(),
            [](const TKvdrTraverse& a, const TKvdrTraverse& b) { return CompareAsIntegers(a.Name, b.Name) < 0; });
  std::vector<std::string> names;
  for (const TKvdrTraverse& t : table) names.push_back(t.Name);
  TListDialog dlg(this);
  dlg.setWindowTitle(QStringLiteral("Sokszögvonal betöltés"));
  dlg.Title->setText(QStringLiteral("Válassza ki a betöltendő sokszögvonalat"));
  const int32_t i = dlg.Execute(names);
  if (i < 0 || i >= static_cast<int32_t>(table.size())) return;
  Halo = SectionsFromPoints(env_, table[static_cast<size_t>(i)].Pontok, table[static_cast<size_t>(i)].Tipus);
  Computed = false;
  ShowSections();
}

void TfrmTrigVonal::tbiCalcClick() {
  pctHalo->setCurrentIndex(1);
  Computed = false;
  bool showPts = false;
  if (!ComputeTrigLine(env_, Halo, cmbVonaltip->currentIndex(), cmbSulytip->currentIndex(), Given, Result, &showPts)) {
    ShowPoints();
    if (showPts) pctHalo->setCurrentIndex(1);
    return;
  }
  Computed = true;
  const int d = env_.Opt.Maxtiz;
  edtSumDm->setText(Q(RealToText(0, d, Result.SumDm)));
  if (Result.Closed) {
    edtSzamDm->setText(Q(RealToText(0, d, Result.SzamDm)));
    edtHiba->setText(Q(RealToText(0, d, Result.Hiba)));
    edtHibaHat->setText(Q(RealToText(0, d, Result.HibaHat)));
    QFont f = edtHiba->font();
    f.setBold(Result.OverLimit);
    edtHiba->setFont(f);
  } else {
    edtSzamDm->clear();
    edtHiba->clear();
    edtHibaHat->clear();
  }
  ShowPoints();
}

void TfrmTrigVonal::tbiAcceptClick() { AcceptTrigLine(env_, Computed, Result); }

void TfrmTrigVonal::tbiAddClick() {
  TfrmTrigVonalEdit dlg(*this);
  dlg.ShowAdd();
}

void TfrmTrigVonal::tbiPropClick() {
  QTreeWidgetItem* it = lvHalo->currentItem();
  if (!it) return;
  TfrmTrigVonalEdit dlg(*this);
  dlg.ShowModify(lvHalo->indexOfTopLevelItem(it));
}

void TfrmTrigVonal::tbiDelClick() {
  QTreeWidgetItem* it = lvHalo->currentItem();
  if (!it) return;
  const int i = lvHalo->indexOfTopLevelItem(it);
  if (i < 0 || i >= static_cast<int>(Halo.size())) return;
  Halo.erase(Halo.begin() + i);
  Computed = false;
  ShowSections();
}

void TfrmTrigVonal::lvPointsDblClick() {
  QTreeWidgetItem* it = lvPoints->currentItem();
  if (!it) return;
  const std::string p = it->text(0).toStdString();
  const auto g = std::find(Given.begin(), Given.end(), p);
  if (g == Given.end()) {
    Given.push_back(p);
    it->setText(3, QStringLiteral("Adott"));
  } else {
    Given.erase(g);
    it->setText(3, QString());
  }
}

// --- the section editor --------------------------------------------------------------------

TfrmTrigVonalEdit::TfrmTrigVonalEdit(TfrmTrigVonal& owner) : QDialog(&owner), owner_(owner) {
  setObjectName(QStringLiteral("frmTrigVonalEdit"));
  setWindowTitle(QStringLiteral("Trigonometriai vonal - Szakasz módosítás (2)"));
  auto* g = new QGridLayout(this);
  cmbP1 = new QComboBox;
  cmbP1->setObjectName(QStringLiteral("cmbP1"));
  cmbP2 = new QComboBox;
  cmbP2->setObjectName(QStringLiteral("cmbP2"));
  auto ro = [](const char* name) {
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    return e;
  };
  edtDmOda = ro("edtDmOda");
  edtDmVissza = ro("edtDmVissza");
  edtDmElt = ro("edtDmElt");
  edtT = ro("edtT");
  int r = 0;
  for (auto [label, w] : std::initializer_list<std::pair<const char*, QWidget*>>{
           {"Kezdőpont:", cmbP1}, {"Végpont:", cmbP2}, {"dm (oda):", edtDmOda}, {"dm (vissza):", edtDmVissza},
           {"eltérés:", edtDmElt}, {"táv (km):", edtT}}) {
    g->addWidget(new QLabel(QString::fromUtf8(label)), r, 0);
    g->addWidget(w, r++, 1);
  }
  btnAdd = new QPushButton(QStringLiteral("Hozzáad"));
  btnAdd->setObjectName(QStringLiteral("btnAdd"));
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

double TfrmTrigVonalEdit::MeasuredHeightDiff(const std::string& p1, const std::string& p2) {
  const TTrigObsIndex idx(owner_.Env().Jkv);
  return kv::MeasuredHeightDiff(owner_.Env(), idx, p1, p2);
}

void TfrmTrigVonalEdit::Open(int index) {
  index_ = index;
  const TJkv& jkv = owner_.Env().Jkv;
  std::set<std::string> seen;
  QStringList items;
  auto add = [&](const std::string& p) {
    if (!p.empty() && seen.insert(p).second) items << Q(p);
  };
  for (int32_t i = 1; i <= jkv.ApCount; ++i) add(jkv.Ap[i].Psz);
  for (int32_t j = 1; j <= jkv.MpCount; ++j)
    if (jkv.Mp[j].Apt) add(jkv.Mp[j].Psz);
  items.sort();
  {
    QSignalBlocker b(cmbP1);
    cmbP1->clear();
    cmbP1->addItems(items);
    int sel = 0;
    if (index_ >= 0) sel = std::max(0, cmbP1->findText(Q(owner_.Halo[static_cast<size_t>(index_)].P1)));
    cmbP1->setCurrentIndex(items.isEmpty() ? -1 : sel);
  }
  cmbP1Change();
  exec();
}

void TfrmTrigVonalEdit::ShowAdd() {
  setWindowTitle(QStringLiteral("Szakasz hozzáadás"));
  btnAdd->setText(QStringLiteral("Hozzáad"));
  Open(-1);
}

void TfrmTrigVonalEdit::ShowModify(int index) {
  if (index < 0 || index >= static_cast<int>(owner_.Halo.size())) return;
  setWindowTitle(QStringLiteral("Szakasz módosítás"));
  btnAdd->setText(QStringLiteral("Módosít"));
  Open(index);
}

void TfrmTrigVonalEdit::cmbP1Change() {
  const std::string p1 = cmbP1->currentText().toStdString();
  const TJkv& jkv = owner_.Env().Jkv;
  std::set<std::string> seen;
  QStringList items;
  for (int32_t j = 1; j <= jkv.MpCount; ++j) {
    const TJkvMp& m = jkv.Mp[j];
    if (m.Ap < 1 || m.Ap > jkv.ApCount) continue;
    const std::string& st = jkv.Ap[m.Ap].Psz;
    if (st == p1 && m.Apt && seen.insert(m.Psz).second) items << Q(m.Psz);
    if (m.Psz == p1 && seen.insert(st).second) items << Q(st);
  }
  QSignalBlocker b(cmbP2);
  cmbP2->clear();
  cmbP2->addItems(items);
  int sel = 0;
  if (index_ >= 0) sel = std::max(0, cmbP2->findText(Q(owner_.Halo[static_cast<size_t>(index_)].P2)));
  cmbP2->setCurrentIndex(items.isEmpty() ? -1 : sel);
  cmbP2Change();
}

void TfrmTrigVonalEdit::cmbP2Change() {
  const std::string p1 = cmbP1->currentText().toStdString(), p2 = cmbP2->currentText().toStdString();
  const double o = MeasuredHeightDiff(p1, p2), v = MeasuredHeightDiff(p2, p1);
  const int d = owner_.Env().Opt.Maxtiz;
  auto txt = [d](double x) { return x == kJkvNoValue ? QStringLiteral("---") : Q(RealToText(0, d, x)); };
  edtDmOda->setText(txt(o));
  edtDmVissza->setText(txt(v));
  edtDmElt->setText(txt(o != kJkvNoValue && v != kJkvNoValue ? o + v : kJkvNoValue));
  edtT->setText(Q(RealToText(0, d, SectionLengthKm(owner_.Env(), p1, p2))));
}

void TfrmTrigVonalEdit::btnAddClick() {
  if (edtDmOda->text() == QStringLiteral("---") && edtDmVissza->text() == QStringLiteral("---")) {
    MsgError("Ezt a szakaszt nem lehet hozzáadni a vonalhoz!");
    return;
  }
  auto back = [](const QString& t) { return t == QStringLiteral("---") ? kJkvNoValue : t.toDouble(); };
  THaloSzakasz s;
  s.P1 = cmbP1->currentText().toStdString();
  s.P2 = cmbP2->currentText().toStdString();
  s.Dmo = back(edtDmOda->text());
  s.Dmv = back(edtDmVissza->text());
  s.Dm = back(edtDmElt->text());
  s.T = back(edtT->text());
  if (index_ < 0) {
    owner_.Halo.push_back(s);
    owner_.Computed = false;
    owner_.ShowSections();
    const int next = cmbP1->findText(Q(s.P2));
    if (next >= 0) cmbP1->setCurrentIndex(next);
    return;
  }
  owner_.Halo[static_cast<size_t>(index_)] = s;
  owner_.Computed = false;
  owner_.ShowSections();
  accept();
}

TfrmTrigVonal& frmTrigVonal() {
  static QPointer<TfrmTrigVonal> dlg;
  if (!dlg) dlg = new TfrmTrigVonal(GlobalTajPolEnv(), frmKovandor);  // over the main window, gone with it
  return *dlg;
}

void ExecuteTrigVonal() { frmTrigVonal().exec(); }

}  // namespace kv
