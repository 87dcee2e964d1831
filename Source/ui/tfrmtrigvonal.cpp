#include "ui/tfrmtrigvonal.h"

#include <QAction>
#include <QComboBox>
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

#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvdr.h"
#include "core/kvkj.h"
#include "core/options.h"
#include "ui/qtuiport.h"
#include "ui/tfrmkovandor.h"

namespace kv {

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
  FillSectionRows(lvHalo, env_, Halo);
  pctHalo->setCurrentIndex(0);
}

void TfrmTrigVonal::AddSection(const THaloSzakasz& s) {
  Halo.push_back(s);
  Computed = false;
  ShowSections();
}

void TfrmTrigVonal::UpdateSection(int index, const THaloSzakasz& s) {
  if (index < 0 || index >= static_cast<int>(Halo.size())) return;
  Halo[static_cast<size_t>(index)] = s;
  Computed = false;
  ShowSections();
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
  return SaveKvthAs(env_, "Trigonometriai vonal mentése", "Trigonometriai vonal", TKvth{Halo, Given});
}

void TfrmTrigVonal::tbiSaveClick() { SaveLine(); }

void TfrmTrigVonal::tbiOpenClick() {
  TKvth data;
  if (!OpenKvth(env_, "Trigonometriai vonal betöltése", "Trigonometriai vonal", data)) return;
  Halo = std::move(data.Halo);
  Given = std::move(data.FixPont);
  Computed = false;
  ShowSections();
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
  TKvdrTraverse t;
  if (!ChooseSavedTraverse(this, env_, t)) return;
  Halo = SectionsFromPoints(env_, t.Pontok, t.Tipus);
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
  dlg.ExecuteAdd();
}

void TfrmTrigVonal::tbiPropClick() {
  QTreeWidgetItem* it = lvHalo->currentItem();
  if (!it) return;
  TfrmTrigVonalEdit dlg(*this);
  dlg.ExecuteModify(lvHalo->indexOfTopLevelItem(it));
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

TfrmTrigVonalEdit::TfrmTrigVonalEdit(TfrmTrigVonal& owner)
    : TfrmTrigSectionEdit(owner, &owner, "Ezt a szakaszt nem lehet hozzáadni a vonalhoz!") {
  setObjectName(QStringLiteral("frmTrigVonalEdit"));
  setWindowTitle(QStringLiteral("Trigonometriai vonal - Szakasz módosítás (2)"));
}

TfrmTrigVonal& frmTrigVonal() {
  static QPointer<TfrmTrigVonal> dlg;
  if (!dlg) dlg = new TfrmTrigVonal(GlobalTajPolEnv(), frmKovandor);  // over the main window, gone with it
  return *dlg;
}

void ExecuteTrigVonal() { frmTrigVonal().exec(); }

}  // namespace kv
