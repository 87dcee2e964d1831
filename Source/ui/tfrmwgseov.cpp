#include "ui/tfrmwgseov.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

#include "adjust/wgseovfile.h"
#include "common/angutils.h"
#include "common/datetime.h"
#include "common/inifile.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/filedialog.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"
#include "core/textlines.h"
#include "kvvetulet/kvvetulet.h"
#include "ui/numerickey.h"
#include "ui/qtuiport.h"
#include "ui/startup.h"
#include "ui/tfrmkozospont.h"
#include "ui/tfrmwgseovinfo.h"

namespace kv {

TfrmWgsEov* frmWgsEov = nullptr;

namespace {

constexpr const char* kBase = "Kovandor::WGS-EOV";
constexpr const char* kNoSet = "Nincs betöltve vagy számítva paraméterkészlet";
constexpr const char* kKkjFilterWgs = "Közsös pont koordiáta-jegyzék (*.kkj)|*.kkj";

QTableWidget* Grid(QWidget* parent, int rows, int cols, const char* name) {
  auto* g = new QTableWidget(rows, cols, parent);
  g->setObjectName(name);
  g->horizontalHeader()->hide();
  g->verticalHeader()->hide();
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->verticalHeader()->setDefaultSectionSize(20);
  return g;
}

void Cell(QTableWidget* g, int row, int col, const std::string& text) {
  if (row >= g->rowCount()) g->setRowCount(row + 1);
  auto* it = g->item(row, col);
  if (!it) {
    it = new QTableWidgetItem;
    g->setItem(row, col, it);
  }
  it->setText(Q(text));
}

QLineEdit* Edit(QWidget* parent, const char* name, bool readOnly = false) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(readOnly);
  if (!readOnly) InstallNumericKeyFilter(e);
  return e;
}

double Val(const QLineEdit* e) { return TextToReal(S(e->text())); }

QWidget* AddPage(QStackedWidget* stack, const char* title, QVBoxLayout*& body, TfrmWgsEov* w) {
  auto* page = new QWidget(stack);
  auto* l = new QVBoxLayout(page);
  auto* head = new QHBoxLayout;
  auto* t = new QLabel(title, page);
  t->setStyleSheet("font-weight: bold");
  auto* x = new QPushButton("X", page);
  x->setFlat(true);
  x->setStyleSheet("font-weight: bold");
  x->setFixedWidth(24);
  QObject::connect(x, &QPushButton::clicked, w, [w] { w->ShowPage(TfrmWgsEov::pMain); });
  head->addWidget(t, 1);
  head->addWidget(x);
  l->addLayout(head);
  body = new QVBoxLayout;
  l->addLayout(body, 1);
  stack->addWidget(page);
  return page;
}

}  // namespace

TfrmWgsEov::TfrmWgsEov(QWidget* parent, std::filesystem::path dataFolder)
    : QDialog(parent), dataFolder_(dataFolder.empty() ? std::filesystem::path(ProgramFolder()) : dataFolder) {
  setObjectName("frmWgsEov");
  setWindowTitle("Kovandor - WGS84 <-> EOV transzformáció");
  frmWgsEov = this;
  BuildMenus();
  BuildPages();
  mT_EW->setVisible(MaintainerMode());
  LoadBuiltin(Frame());
  frmPrmShow = new TfrmPrmShow(this);
  frmPrmInfo = new TfrmPrmInfo(this);
  JServer = std::make_unique<jengine::TJDLLServer>();
  JServer->Connect();
  engineOk_ = JServer->Do("i=. 1") == jengine::kOk;
  if (!engineOk_) {
    MsgError("ID=01 Az alkalmazás egyik összetevője nincs megfelelően telepítve");
    ShowPage(pEovWgs);
    return;
  }
  JServer->AutoConnect = true;
  JServer->AutoQuit = true;
  ShowPage(pMain);
  ClearUser();
  Load7PrmGrid(TSevenPrm{}, false);
  ReadSettings();
  FillPointCombos();
}

TfrmWgsEov::~TfrmWgsEov() {
  if (!closed_) WriteSettings();
  if (frmWgsEov == this) frmWgsEov = nullptr;
}

int TfrmWgsEov::Frame() const { return tbiOGPSH1991->isChecked() ? 1991 : 2007; }

int TfrmWgsEov::LoadBuiltin(int frame) {
  try {
    BuiltinPoints = LoadBuiltinPoints(dataFolder_ / BuiltinFileName(frame));
  } catch (const std::exception& e) {
    BuiltinPoints.clear();
    MsgError(e.what());
  }
  return static_cast<int>(BuiltinPoints.size());
}

void TfrmWgsEov::BuildMenus() {
  menu = new QMenuBar(this);
  menu->setObjectName("WgsEovMenu");
  QMenu* f = menu->addMenu("&Fájl");
  mP_Open = f->addAction("&Megnyitás...");
  mP_Open->setShortcut(QKeySequence("Ctrl+O"));
  mP_Save = f->addAction("&Mentés...");
  mP_Save->setShortcut(QKeySequence("Ctrl+S"));
  mExit = f->addAction("&Kilépés");
  mExit->setShortcut(QKeySequence("Alt+F4"));
  QMenu* p = menu->addMenu("&Paraméterek");
  mP_User = p->addAction("&Felhasználói");
  mP_User->setShortcut(QKeySequence("Ctrl+F"));
  mP_Builtin = p->addAction("Súly&ponti");
  mP_Builtin->setShortcut(QKeySequence("Ctrl+P"));
  mP_Auto = p->addAction("&Automatikus");
  mP_Auto->setShortcut(QKeySequence("Ctrl+A"));
  mP_Auto->setCheckable(true);
  mP_7param = p->addAction("7 paraméteres");
  mP_7param->setShortcut(QKeySequence("Ctrl+B"));
  mP_7param->setCheckable(true);
  mP_Info = p->addAction("Paraméter Info");
  mP_Info->setShortcut(QKeySequence("Ctrl+I"));
  QMenu* frame = p->addMenu("Vonatkoztatási rendszer");
  auto* group = new QActionGroup(this);
  tbiOGPSH1991 = frame->addAction("OGPSH 1991");
  tbiOGPSH2007 = frame->addAction("OGPSH 2007");
  for (QAction* a : {tbiOGPSH1991, tbiOGPSH2007}) {
    a->setCheckable(true);
    group->addAction(a);
  }
  tbiOGPSH2007->setChecked(true);
  QMenu* t = menu->addMenu("&Átszámítás");
  mT_WE = t->addAction("Kézi pontbevitel");
  mT_WE->setShortcut(QKeySequence("Ctrl+W"));
  mT_Sel = t->addAction("Pontok kiválasztása");
  mT_EW = t->addAction("Koordináták fájlból");
  mT_EW->setShortcut(QKeySequence("Ctrl+E"));
  for (QAction* a : {mP_Open, mP_Save, mExit, mP_User, mP_Builtin, mP_Auto, mP_7param, mP_Info, mT_WE, mT_Sel, mT_EW})
    addAction(a);
  connect(mP_Open, &QAction::triggered, this, [this] { mP_OpenClick(); });
  connect(mP_Save, &QAction::triggered, this, [this] { mP_SaveClick(); });
  connect(mExit, &QAction::triggered, this, [this] { close(); });
  connect(mP_User, &QAction::triggered, this, [this] { mP_UserClick(); });
  connect(mP_Builtin, &QAction::triggered, this, [this] { mP_BuiltinClick(); });
  connect(mP_Auto, &QAction::triggered, this, [this] { mP_AutoClick(); });
  connect(mP_7param, &QAction::triggered, this, [this] { mP_7paramClick(); });
  connect(mP_Info, &QAction::triggered, this, [this] { mP_InfoClick(); });
  connect(tbiOGPSH1991, &QAction::triggered, this, [this] { FrameClick(1991); });
  connect(tbiOGPSH2007, &QAction::triggered, this, [this] { FrameClick(2007); });
  connect(mT_WE, &QAction::triggered, this, [this] { mT_WEClick(); });
  connect(mT_Sel, &QAction::triggered, this, [this] { mT_SelClick(); });
  connect(mT_EW, &QAction::triggered, this, [this] { mT_EWClick(); });
}

void TfrmWgsEov::BuildPages() {
  pages = new QStackedWidget(this);
  pages->setObjectName("pages");
  status = new QStatusBar(this);
  auto* bars = new QHBoxLayout;
  const std::pair<const char*, std::vector<QAction*>> tbs[] = {
      {"WgsEov - Fájl", {mP_Open, mP_Save}},
      {"WgsEov - Paraméterek", {mP_User, mP_Builtin, mP_Auto, mP_7param, mP_Info}},
      {"WgsEov - Átszámítás", {mT_WE, mT_Sel, mT_EW}}};
  for (const auto& [name, acts] : tbs) {
    auto* tb = new QToolBar(Q(name), this);
    for (QAction* a : acts) tb->addAction(a);
    bars->addWidget(tb);
  }
  bars->addStretch();
  QVBoxLayout* b = nullptr;

  // pMain
  AddPage(pages, "Aktuális paraméterkészlet jellemzői", b, this);
  sgMainParams = Grid(this, 7, 4, "sgMainParams");
  b->addWidget(sgMainParams);

  // pBuiltin
  AddPage(pages, "Paraméterek számítása súlypont megadásával", b, this);
  rbSpEov = new QRadioButton("A súlypont EOV koordinátái:", this);
  rbSpWgs = new QRadioButton("A súlypont WGS84 koordinátái:", this);
  rbSpEov->setChecked(true);
  edtSYeov = Edit(this, "edtSYeov");
  edtSXeov = Edit(this, "edtSXeov");
  edtSXwgs = Edit(this, "edtSXwgs");
  edtSYwgs = Edit(this, "edtSYwgs");
  edtSZwgs = Edit(this, "edtSZwgs");
  cmbSpEov = new QComboBox(this);
  cmbSpWgs = new QComboBox(this);
  auto* gb = new QGridLayout;
  gb->addWidget(rbSpEov, 0, 0, 1, 2);
  gb->addWidget(new QLabel("Y=", this), 1, 0);
  gb->addWidget(edtSYeov, 1, 1);
  gb->addWidget(new QLabel("X=", this), 2, 0);
  gb->addWidget(edtSXeov, 2, 1);
  gb->addWidget(new QLabel("Pontszám:", this), 3, 0);
  gb->addWidget(cmbSpEov, 3, 1);
  gb->addWidget(rbSpWgs, 0, 2, 1, 2);
  gb->addWidget(new QLabel("X / Fi=", this), 1, 2);
  gb->addWidget(edtSXwgs, 1, 3);
  gb->addWidget(new QLabel("Y / La=", this), 2, 2);
  gb->addWidget(edtSYwgs, 2, 3);
  gb->addWidget(new QLabel("Z / h=", this), 3, 2);
  gb->addWidget(edtSZwgs, 3, 3);
  gb->addWidget(new QLabel("Pontszám:", this), 4, 2);
  gb->addWidget(cmbSpWgs, 4, 3);
  b->addLayout(gb);
  sgBuiltinParams = Grid(this, 7, 4, "sgBuiltinParams");
  b->addWidget(sgBuiltinParams);
  auto* bb = new QHBoxLayout;
  btnBuiltinCalc = new QPushButton("&Számítás", this);
  btnBuiltinOK = new QPushButton("&OK", this);
  btnBuiltinCancel = new QPushButton("&Mégsem", this);
  bb->addStretch();
  for (QPushButton* x : {btnBuiltinCalc, btnBuiltinOK, btnBuiltinCancel}) bb->addWidget(x);
  b->addLayout(bb);
  auto sides = [this] {
    const bool eov = rbSpEov->isChecked();
    for (QWidget* x : std::initializer_list<QWidget*>{edtSYeov, edtSXeov, cmbSpEov}) x->setEnabled(eov);
    for (QWidget* x : std::initializer_list<QWidget*>{edtSXwgs, edtSYwgs, edtSZwgs, cmbSpWgs}) x->setEnabled(!eov);
  };
  connect(rbSpEov, &QRadioButton::toggled, this, sides);
  sides();
  connect(cmbSpEov, &QComboBox::activated, this, [this] {
    TKoord p;
    if (FindPointVet(S(cmbSpEov->currentText()), 0, p)) {
      edtSYeov->setText(Q(RealToText(0, Options.Maxtiz, p.Y)));
      edtSXeov->setText(Q(RealToText(0, Options.Maxtiz, p.X)));
    }
  });
  connect(cmbSpWgs, &QComboBox::activated, this, [this] {
    TKoord p;
    if (FindPointVet(S(cmbSpWgs->currentText()), kVetW84, p)) {
      edtSXwgs->setText(Q(RealToText(0, Options.Maxtiz, p.X)));
      edtSYwgs->setText(Q(RealToText(0, Options.Maxtiz, p.Y)));
      edtSZwgs->setText(Q(RealToText(0, Options.Maxtiz, p.Z)));
    }
  });
  connect(btnBuiltinCalc, &QPushButton::clicked, this, [this] { btnBuiltinCalcClick(); });
  connect(btnBuiltinOK, &QPushButton::clicked, this, [this] { btnBuiltinOKClick(); });
  connect(btnBuiltinCancel, &QPushButton::clicked, this, [this] {
    ShowPage(pMain);
    InCount = 0;
  });

  // pUser
  AddPage(pages, "Paraméterek számítása közös pontokból", b, this);
  auto* ub = new QHBoxLayout;
  edtUserFile = new QLineEdit(this);
  edtUserFile->setReadOnly(true);
  btnUserOpen = new QPushButton("...", this);
  btnUserOpen->setToolTip("Közös pontok betöltése fájlból");
  brnKPSelect = new QPushButton("Koord.", this);
  brnKPSelect->setToolTip("Kiválasztás koordináta jegyzékből");
  btnSaveKKJ = new QPushButton("Mentés", this);
  btnSaveKKJ->setToolTip("Közös pontok mentése");
  lblUserPoints = new QLabel("0 db.", this);
  lblUserIn = new QLabel("0 db", this);
  lblUserOut = new QLabel("0 db", this);
  ub->addWidget(edtUserFile, 1);
  for (QWidget* x : std::initializer_list<QWidget*>{btnUserOpen, brnKPSelect, btnSaveKKJ, lblUserPoints})
    ub->addWidget(x);
  ub->addWidget(new QLabel("Közös:", this));
  ub->addWidget(lblUserIn);
  ub->addWidget(new QLabel("Kizárt:", this));
  ub->addWidget(lblUserOut);
  b->addLayout(ub);
  sgUser = Grid(this, 2, 7, "sgUser");
  sgUser->setSelectionBehavior(QAbstractItemView::SelectRows);
  b->addWidget(sgUser, 1);
  sgUserParams = Grid(this, 7, 4, "sgUserParams");
  b->addWidget(sgUserParams);
  auto* ubb = new QHBoxLayout;
  btnUserOK = new QPushButton("&OK", this);
  btnUserCancel = new QPushButton("&Mégsem", this);
  btnGrafika = new QPushButton("&Grafika>>", this);
  ubb->addWidget(btnGrafika);
  ubb->addStretch();
  ubb->addWidget(btnUserOK);
  ubb->addWidget(btnUserCancel);
  b->addLayout(ubb);
  connect(btnUserOpen, &QPushButton::clicked, this, [this] { btnUserOpenClick(); });
  connect(brnKPSelect, &QPushButton::clicked, this, [this] { brnKPSelectClick(); });
  connect(btnSaveKKJ, &QPushButton::clicked, this, [this] { btnSaveKKJClick(); });
  connect(btnUserOK, &QPushButton::clicked, this, [this] { btnUserOKClick(); });
  connect(btnUserCancel, &QPushButton::clicked, this, [this] { btnUserCancelClick(); });
  connect(btnGrafika, &QPushButton::clicked, this, [this] {
    if (CommonPoints.size() >= 4) {
      frmPrmShow->show();
      frmPrmShow->update();
    }
  });
  connect(sgUser, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    if (row >= 1) ToggleCommonPoint(row - 1);
  });

  // pAuto
  AddPage(pages, "Automatikus paraméterek", b, this);
  b->addStretch();

  // p7prm
  AddPage(pages, "7 praméteres transzformáció", b, this);
  auto* sb = new QHBoxLayout;
  btn7prmOpen = new QPushButton("Paraméterfájl betöltése", this);
  lblFn7prm = new QLabel(this);
  lblFn7prm->setObjectName("lblFn7prm");
  sb->addWidget(btn7prmOpen);
  sb->addWidget(lblFn7prm, 1);
  b->addLayout(sb);
  sg7prm = Grid(this, 13, 2, "sg7prm");
  sg7prm->setColumnWidth(0, 170);
  sg7prm->setColumnWidth(1, 220);
  b->addWidget(sg7prm, 1);
  connect(btn7prmOpen, &QPushButton::clicked, this, [this] {
    FileDialogRequest req;
    req.title = "7 paraméteres paraméterkészlet betöltés";
    req.filter = k7PrmFilter;
    req.folder = Options.WorkspaceDir;
    std::string file;
    if (RunFileOpenDialog(req, file)) Load7PrmFile(file);
  });

  // pEOV-WGS
  AddPage(pages, "Kézi bevitellel megadott koordináták átszámítása", b, this);
  auto* g1 = new QGroupBox(" EOV -> WGS84 ", this);
  auto* l1 = new QGridLayout(g1);
  edtEWYeov = Edit(g1, "edtEWYeov");
  edtEWXeov = Edit(g1, "edtEWXeov");
  edtEWHeov = Edit(g1, "edtEWHeov");
  edtEWX = Edit(g1, "edtEWX", true);
  edtEWY = Edit(g1, "edtEWY", true);
  edtEWZ = Edit(g1, "edtEWZ", true);
  edtEWFi = Edit(g1, "edtEWFi", true);
  edtEWLa = Edit(g1, "edtEWLa", true);
  edtEWh = Edit(g1, "edtEWh", true);
  cmbEov = new QComboBox(g1);
  btnEWKeyb = new QPushButton("&Számít", g1);
  const std::pair<const char*, QLineEdit*> ew[] = {{"Y=", edtEWYeov}, {"X=", edtEWXeov}, {"H=", edtEWHeov},
                                                   {"X=", edtEWX},    {"Y=", edtEWY},    {"Z=", edtEWZ},
                                                   {"φ=", edtEWFi},   {"λ=", edtEWLa},   {"h=", edtEWh}};
  for (int i = 0; i < 9; ++i) {
    l1->addWidget(new QLabel(ew[i].first, g1), i % 3, (i / 3) * 2);
    l1->addWidget(ew[i].second, i % 3, (i / 3) * 2 + 1);
  }
  l1->addWidget(cmbEov, 3, 1);
  l1->addWidget(btnEWKeyb, 3, 5);
  auto* g2 = new QGroupBox(" WGS84 -> EOV ", this);
  auto* l2 = new QGridLayout(g2);
  edtWEX = Edit(g2, "edtWEX");
  edtWEY = Edit(g2, "edtWEY");
  edtWEZ = Edit(g2, "edtWEZ");
  edtWEYeov = Edit(g2, "edtWEYeov", true);
  edtWEXeov = Edit(g2, "edtWEXeov", true);
  edtWEHeov = Edit(g2, "edtWEHeov", true);
  cmbWgs = new QComboBox(g2);
  btnWEKeyb = new QPushButton("Számít", g2);
  const std::pair<const char*, QLineEdit*> we[] = {{"X / Fi=", edtWEX}, {"Y / La=", edtWEY}, {"Z / h=", edtWEZ},
                                                   {"Y=", edtWEYeov},   {"X=", edtWEXeov},   {"H=", edtWEHeov}};
  for (int i = 0; i < 6; ++i) {
    l2->addWidget(new QLabel(we[i].first, g2), i % 3, (i / 3) * 2);
    l2->addWidget(we[i].second, i % 3, (i / 3) * 2 + 1);
  }
  l2->addWidget(cmbWgs, 3, 1);
  l2->addWidget(btnWEKeyb, 3, 3);
  b->addWidget(g1);
  b->addWidget(g2);
  b->addStretch();
  connect(btnEWKeyb, &QPushButton::clicked, this, [this] { btnEWKeybClick(); });
  connect(btnWEKeyb, &QPushButton::clicked, this, [this] { btnWEKeybClick(); });
  connect(cmbEov, &QComboBox::activated, this, [this] {
    TKoord p;
    if (!FindPointVet(S(cmbEov->currentText()), 0, p)) return;
    edtEWYeov->setText(Q(RealToText(0, Options.Maxtiz, p.Y)));
    edtEWXeov->setText(Q(RealToText(0, Options.Maxtiz, p.X)));
    edtEWHeov->setText(Q(RealToText(0, Options.Maxtiz, p.Z)));
    btnEWKeybClick();
  });
  connect(cmbWgs, &QComboBox::activated, this, [this] {
    TKoord p;
    if (!FindPointVet(S(cmbWgs->currentText()), kVetW84, p)) return;
    edtWEX->setText(Q(RealToText(0, 3, p.X)));
    edtWEY->setText(Q(RealToText(0, 3, p.Y)));
    edtWEZ->setText(Q(RealToText(0, 3, p.Z)));
    btnWEKeybClick();
  });

  // pSel
  AddPage(pages, "Pontok átszámítása koordináta jegyzékből", b, this);
  cmbSelSrcVet = new QComboBox(this);
  cmbSelSrcVet->setObjectName("cmbSelSrcVet");
  cmbSelSrcVet->addItems({"EOV", "W84"});
  lblSelDst = new QLabel("W84", this);
  lstSelSrc = new QListWidget(this);
  lstSelSrc->setObjectName("lstSelSrc");
  lstSelDst = new QListWidget(this);
  lstSelDst->setObjectName("lstSelDst");
  for (QListWidget* l : {lstSelSrc, lstSelDst}) {
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    l->setSortingEnabled(true);
    l->setUniformItemSizes(true);
  }
  auto* lists = new QGridLayout;
  lists->addWidget(cmbSelSrcVet, 0, 0);
  lists->addWidget(lblSelDst, 0, 2);
  lists->addWidget(lstSelSrc, 1, 0);
  lists->addWidget(lstSelDst, 1, 2);
  auto* mid = new QVBoxLayout;
  const char* arrows[] = {">", ">>", "<", "<<"};
  for (int i = 0; i < 4; ++i) {
    auto* a = new QPushButton(arrows[i], this);
    a->setFixedWidth(36);
    mid->addWidget(a);
    const bool to = i < 2, all = i % 2 == 1;
    connect(a, &QPushButton::clicked, this, [this, to, all] {
      QListWidget* from = to ? lstSelSrc : lstSelDst;
      QListWidget* dst = to ? lstSelDst : lstSelSrc;
      QStringList moved;
      for (int k = from->count() - 1; k >= 0; --k) {
        if (!all && !from->item(k)->isSelected()) continue;
        QListWidgetItem* it = from->takeItem(k);
        moved.append(it->text());
        delete it;
      }
      dst->addItems(moved);
    });
  }
  lists->addLayout(mid, 1, 1);
  b->addLayout(lists, 1);
  btnSelCalc = new QPushButton("Számít", this);
  btnSelCalc->setObjectName("btnSelCalc");
  auto* sc = new QHBoxLayout;
  sc->addStretch();
  sc->addWidget(btnSelCalc);
  b->addLayout(sc);
  connect(cmbSelSrcVet, &QComboBox::currentIndexChanged, this, [this] { cmbSelSrcVetChange(); });
  connect(btnSelCalc, &QPushButton::clicked, this, [this] { btnSelCalcClick(); });

  // pWGS-EOV
  AddPage(pages, "Koordináták átszámítása fájlból", b, this);
  auto fileGroup = [&](const char* title, const char* inLabel, QStringList inFormats, const char* outLabel,
                       QStringList outFormats, const char* calc, QLineEdit*& in, QPushButton*& inBtn,
                       QComboBox*& inFmt, QLineEdit*& out, QPushButton*& outBtn, QComboBox*& outFmt,
                       QPushButton*& calcBtn, QProgressBar*& bar, QPushButton*& result) {
    auto* g = new QGroupBox(QString::fromUtf8(title), this);
    auto* gl = new QGridLayout(g);
    in = new QLineEdit(g);
    out = new QLineEdit(g);
    inBtn = new QPushButton("...", g);
    outBtn = new QPushButton("...", g);
    inFmt = new QComboBox(g);
    inFmt->addItems(inFormats);
    inFmt->setToolTip(QString::fromUtf8("Transzformálandó pontok formátuma"));
    outFmt = new QComboBox(g);
    outFmt->addItems(outFormats);
    outFmt->setToolTip(QString::fromUtf8("Transzformált pontok formátuma"));
    calcBtn = new QPushButton(QString::fromUtf8(calc), g);
    result = new QPushButton(QString::fromUtf8("Eredmény"), g);
    bar = new QProgressBar(g);
    bar->setValue(0);
    for (QPushButton* x : {inBtn, outBtn}) x->setFixedWidth(28);
    gl->addWidget(new QLabel(QString::fromUtf8(inLabel), g), 0, 0, 1, 3);
    gl->addWidget(in, 1, 0);
    gl->addWidget(inBtn, 1, 1);
    gl->addWidget(inFmt, 1, 2);
    gl->addWidget(new QLabel(QString::fromUtf8(outLabel), g), 2, 0, 1, 3);
    gl->addWidget(out, 3, 0);
    gl->addWidget(outBtn, 3, 1);
    gl->addWidget(outFmt, 3, 2);
    auto* row = new QHBoxLayout;
    row->addWidget(bar, 1);
    row->addWidget(calcBtn);
    row->addWidget(result);
    gl->addLayout(row, 4, 0, 1, 3);
    b->addWidget(g);
  };
  fileGroup(" WGS84 -> EOV ", "Transzformálandó pontok (WGS84)",
            {QString::fromUtf8("Psz X Y Z vagy Psz Fi La H"), "Spectrum Survey 3.xx"}, "Transzformált pontok (EOV)",
            {"Psz Y X H", "Psz;X;Y;H", "GeoProfi", "AutoCAD R12"}, "Számít", edtWgsIn, btnWgsIn, cmbWgsInFmt,
            edtEovOut, btnEovOut, cmbEovOutFmt, btnWgsEovCalc, pbWgsEov, btnWgsEovResult);
  fileGroup(" EOV -> WGS84 ", "Transzformálandó pontok (EOV)", {"Psz X Y H", "GeoProfi", "AutoCAD DXF"},
            "Transzformált pontok (WGS84)", {"Psz X Y Z", "Psz Lat Lon h", "G7TOWIN", "Garmin PCX5 Plotfile"},
            "S&zámít", edtEovIn, btnEovIn, cmbEovInFmt, edtWgsOut, btnWgsOut, cmbWgsOutFmt, btnEovWgsCalc, pbEovWgs,
            btnEovWgsResult);
  b->addStretch();
  edtWgsIn->setObjectName("edtWgsIn");
  edtEovOut->setObjectName("edtEovOut");
  edtEovIn->setObjectName("edtEovIn");
  edtWgsOut->setObjectName("edtWgsOut");
  connect(btnWgsIn, &QPushButton::clicked, this, [this] { btnWgsInClick(); });
  connect(btnEovOut, &QPushButton::clicked, this, [this] { btnEovOutClick(); });
  connect(btnEovIn, &QPushButton::clicked, this, [this] { btnEovInClick(); });
  connect(btnWgsOut, &QPushButton::clicked, this, [this] { btnWgsOutClick(); });
  connect(btnWgsEovCalc, &QPushButton::clicked, this, [this] { btnWgsEovCalcClick(); });
  connect(btnEovWgsCalc, &QPushButton::clicked, this, [this] { btnEovWgsCalcClick(); });

  auto* l = new QVBoxLayout(this);
  l->setMenuBar(menu);
  l->addLayout(bars);
  l->addWidget(pages, 1);
  l->addWidget(status);
  resize(640, 560);
}

void TfrmWgsEov::ShowPage(Page p) {
  pages->setCurrentIndex(p);
  if (p == pMain) status->clearMessage();
  if (p != pUser && frmPrmShow) frmPrmShow->hide();
}

TfrmWgsEov::Page TfrmWgsEov::CurrentPage() const { return static_cast<Page>(pages->currentIndex()); }

void TfrmWgsEov::SetTitle(const std::string& text) {
  setWindowTitle(Q(text + (Frame() == 1991 ? " [OGPSH 1991]" : " [OGPSH 2007]")));
}

void TfrmWgsEov::ShowParams(const TWgsEovPrm& prm, QTableWidget* grid) const {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) Cell(grid, r, c, RealToText(10, 6, prm.R12[r][c]));
  double y, x, h;
  CentroidEov(prm, y, x, h);
  Cell(grid, 3, 0, RealToText(11, 3, y));
  Cell(grid, 3, 1, RealToText(11, 3, x));
  Cell(grid, 3, 2, RealToText(11, 3, h));
  Cell(grid, 4, 0, "   d(v)");
  Cell(grid, 4, 1, "   d(h)");
  Cell(grid, 4, 2, "   d(t)");
  Cell(grid, 5, 0, "   " + RealToText(0, 3, prm.MeanErrors[2]));
  Cell(grid, 5, 1, "   " + RealToText(0, 3, prm.MeanErrors[3]));
  Cell(grid, 5, 2, "   " + RealToText(0, 3, prm.MeanErrors[4]));
}

TWgsEovInUse TfrmWgsEov::InUse() const {
  TWgsEovInUse u;
  u.Seven = SevenMode && ParamsReady;
  u.Auto = AutoMode;
  u.SevenPrm = &SevenPrm;
  u.Current = &CurrentPrm;
  u.Table = &BuiltinPoints;
  return u;
}

void TfrmWgsEov::ReadSettings() {
  TIniFile ini(GetIniFileName());
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
  move(ini.ReadInteger("WgsEovMain", "Left", screen.center().x() - width() / 2),
       ini.ReadInteger("WgsEovMain", "Top", screen.center().y() - height() / 2));
  PrmFile = ini.ReadString("WgsEovMain", "Prm", "");
  std::error_code ec;
  if (!PrmFile.empty() && std::filesystem::is_regular_file(PrmFile, ec) && LoadWep(CurrentPrm, PrmFile)) {
    ShowParams(CurrentPrm, sgMainParams);
    SetTitle(std::string(kBase) + " - " + CurrentPrm.Name);
    ParamsReady = true;
  } else {
    PrmFile.clear();
    SetTitle(kBase);
  }
  if (ini.ReadBool("WgsEovMain", "AutoPrm", false)) SetAutoMode(true);
  frmPrmShow->move(ini.ReadInteger("WgsEovGraph", "Left", screen.width() / 4),
                   ini.ReadInteger("WgsEovGraph", "Top", screen.height() / 4));
  frmPrmShow->resize(ini.ReadInteger("WgsEovGraph", "ClientWidth", std::max(200, screen.width() / 2)),
                     ini.ReadInteger("WgsEovGraph", "ClientHeight", std::max(150, screen.height() / 2)));
  settingsRead_ = true;
}

void TfrmWgsEov::WriteSettings() {
  // A start cut short read nothing: writing would erase the saved set's name.
  if (!settingsRead_) return;
  try {
    TIniFile ini(GetIniFileName());
    ini.WriteInteger("WgsEovMain", "Left", x());
    ini.WriteInteger("WgsEovMain", "Top", y());
    ini.WriteString("WgsEovMain", "Prm", PrmFile);
    ini.WriteBool("WgsEovMain", "AutoPrm", AutoMode);
    ini.WriteString("WgsEovMain", "7prm", SevenMode ? SevenPrm.Name : "");
    ini.WriteInteger("WgsEovGraph", "Left", frmPrmShow->x());
    ini.WriteInteger("WgsEovGraph", "Top", frmPrmShow->y());
    ini.WriteInteger("WgsEovGraph", "ClientWidth", frmPrmShow->width());
    ini.WriteInteger("WgsEovGraph", "ClientHeight", frmPrmShow->height());
    ini.UpdateFile();
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
}

void TfrmWgsEov::closeEvent(QCloseEvent* e) {
  QDialog::closeEvent(e);
}

void TfrmWgsEov::done(int r) {
  if (!closed_) {
    BuiltinPoints.clear();
    WriteSettings();
    closed_ = true;
  }
  QDialog::done(r);
}

void TfrmWgsEov::FillPointCombos() {
  std::vector<std::string> eov, w84;
  GetPointNamesVet(eov, 0);
  GetPointNamesVet(w84, kVetW84);
  for (QComboBox* c : {cmbEov, cmbSpEov}) {
    c->clear();
    for (const std::string& n : eov) c->addItem(Q(n));
  }
  for (QComboBox* c : {cmbWgs, cmbSpWgs}) {
    c->clear();
    for (const std::string& n : w84) c->addItem(Q(n));
  }
}

void TfrmWgsEov::ModesChanged() {
  mP_Auto->setChecked(AutoMode);
  mP_7param->setChecked(SevenMode);
  mP_User->setEnabled(!AutoMode && !SevenMode);
  mP_Builtin->setEnabled(!AutoMode && !SevenMode);
  mP_Info->setEnabled(!AutoMode && !SevenMode);
  mP_7param->setEnabled(!AutoMode);
  mP_Auto->setEnabled(!SevenMode);
}

void TfrmWgsEov::BackToMainWithCurrent() {
  ParamsReady = false;
  for (int r = 0; r < sgMainParams->rowCount(); ++r)
    for (int c = 0; c < sgMainParams->columnCount(); ++c)
      if (auto* it = sgMainParams->item(r, c)) it->setText("");
  SetTitle(kBase);
  if (!PrmFile.empty() && LoadWep(CurrentPrm, PrmFile)) {
    ShowParams(CurrentPrm, sgMainParams);
    SetTitle(std::string(kBase) + " - " + CurrentPrm.Name);
    ParamsReady = true;
  }
  ShowPage(pMain);
}

void TfrmWgsEov::SetAutoMode(bool on) {
  AutoMode = on;
  status->clearMessage();
  if (on) {
    ShowPage(pAuto);
    SetTitle(std::string(kBase) + " - Automatikus");
    ParamsReady = true;
  } else {
    BackToMainWithCurrent();
  }
  ModesChanged();
}

void TfrmWgsEov::mP_AutoClick() {
  if (SevenMode) return;
  SetAutoMode(!AutoMode);
}

void TfrmWgsEov::mP_7paramClick() {
  if (AutoMode) return;
  SevenMode = !SevenMode;
  status->clearMessage();
  if (SevenMode) {
    ShowPage(p7prm);
    SetTitle(std::string(kBase) + " - 7 paraméteres");
    ParamsReady = SevenLoaded;
  } else {
    BackToMainWithCurrent();
  }
  ModesChanged();
}

void TfrmWgsEov::Load7PrmFile(const std::string& file) {
  try {
    Load7Prm(SevenPrm, file);
  } catch (const std::exception& e) {
    MsgError(e.what());
    return;
  }
  SevenLoaded = true;
  if (SevenMode) ParamsReady = true;
  lblFn7prm->setText(Q(std::filesystem::path(file).filename().string()).toLower());
  Load7PrmGrid(SevenPrm, true);
}

void TfrmWgsEov::Load7PrmGrid(const TSevenPrm& prm, bool values) {
  Cell(sg7prm, 0, 0, "Paraméter");
  Cell(sg7prm, 0, 1, "Érték");
  const auto rows = SevenPrmGridRows(prm);
  for (size_t i = 0; i < rows.size(); ++i) {
    Cell(sg7prm, int(i) + 1, 0, rows[i][0]);
    Cell(sg7prm, int(i) + 1, 1, values ? rows[i][1] : std::string());
  }
}

void TfrmWgsEov::mP_OpenClick() {
  FileDialogRequest req;
  req.title = "Paraméterek betöltése";
  req.filter = kWepFilter;
  req.defaultExt = ".wep";
  req.folder = Options.WorkspaceDir;
  std::string file;
  if (RunFileOpenDialog(req, file)) {
    OpenWep(file);
    return;
  }
  SetTitle(std::string(kBase) + " - " + CurrentPrm.Name);
  ShowPage(pMain);
  ShowParams(CurrentPrm, sgMainParams);
}

void TfrmWgsEov::OpenWep(const std::string& file) {
  if (!LoadWep(CurrentPrm, file)) return;
  PrmFile = file;
  lastOpenName_ = std::filesystem::path(file).stem().string();
  ParamsReady = true;
  AutoMode = SevenMode = false;
  ModesChanged();
  SetTitle(std::string(kBase) + " - " + CurrentPrm.Name);
  ShowPage(pMain);
  ShowParams(CurrentPrm, sgMainParams);
}

namespace {

// Saves prm under a name asked for; false when cancelled or not written (the user was told).
bool AskAndSave(TWgsEovPrm& prm, std::string& prmFile, const std::string& proposed) {
  FileDialogRequest req;
  req.title = "Paraméterek mentése";
  req.filter = kWepFilter;
  req.defaultExt = ".wep";
  req.folder = Options.WorkspaceDir;
  req.fileName = proposed;
  req.overwritePrompt = true;
  std::string file;
  if (!RunFileSaveDialog(req, file)) return false;
  TWgsEovPrm p = prm;
  p.Name = Utf8Left(std::filesystem::path(file).filename().string(), kWepNameLen);
  p.Date = Now();
  try {
    SaveWep(p, file);
  } catch (const std::exception& e) {
    MsgError(std::string("A paraméterkészlet nem menthető: ") + e.what());
    return false;
  }
  prm = p;
  prmFile = file;
  return true;
}

}  // namespace

void TfrmWgsEov::mP_SaveClick() {
  if (AutoMode) return MsgErrorCaption("Az automatikus paraméterkészlet nem menthető el", "Figyelmeztetés");
  if (SevenMode) return MsgErrorCaption("A 7 paraméteres paraméterkészlet nem menthető el", "Figyelmeztetés");
  if (!ParamsReady) return MsgErrorCaption(kNoSet, "Figyelmeztetés");
  AskAndSave(CurrentPrm, PrmFile, "");
  SetTitle(std::string(kBase) + " - " + CurrentPrm.Name);
}

void TfrmWgsEov::mP_UserClick() {
  ShowPage(pUser);
  status->showMessage("Felhasználói paraméterek számítása");
}

void TfrmWgsEov::mP_BuiltinClick() {
  ShowPage(pBuiltin);
  status->showMessage("Súlyponti paraméterek számítása");
}

void TfrmWgsEov::mP_InfoClick() {
  if (ParamsReady) frmPrmInfo->exec();
}

void TfrmWgsEov::FrameClick(int frame) {
  LoadBuiltin(frame);
  QString t = windowTitle();
  t.replace(frame == 1991 ? "[OGPSH 2007]" : "[OGPSH 1991]", frame == 1991 ? "[OGPSH 1991]" : "[OGPSH 2007]");
  setWindowTitle(t);
}

void TfrmWgsEov::mT_WEClick() {
  if (!ParamsReady) return MsgError(kNoSet);
  ShowPage(pEovWgs);
  status->showMessage("Átszámítás: Kézi pontbevitel");
}

void TfrmWgsEov::mT_SelClick() {
  if (!ParamsReady) return MsgError(kNoSet);
  ShowPage(pSel);
  status->showMessage("Átszámítás: Pontok kiválasztása");
  cmbSelSrcVetChange();
}

// ---- centroid page --------------------------------------------------------------------------

void TfrmWgsEov::btnBuiltinCalcClick() {
  TWgsEovPoints pts;
  bool found;
  if (rbSpEov->isChecked()) {
    found = FindNearestEov(BuiltinPoints, kAutoPoints, pts, Val(edtSYeov), Val(edtSXeov));
  } else {
    double x, y, z;
    WgsTripleToXyz(Val(edtSXwgs), Val(edtSYwgs), Val(edtSZwgs), true, x, y, z);
    found = FindNearestWgs(BuiltinPoints, kAutoPoints, pts, x, y, z);
  }
  InCount = 0;
  if (!found) return MsgError("A beépített ponttáblában nincs elég pont (legalább 8 kell) a súlyponti paraméterekhez");
  try {
    if (!FitParams(*JServer, pts, CentroidPrm))
      return MsgError("A súlypont körüli beépített pontokból nem határozható meg paraméterkészlet");
  } catch (const std::exception& e) {
    return MsgError(e.what());
  }
  InCount = 8;
  ShowParams(CentroidPrm, sgBuiltinParams);
}

void TfrmWgsEov::btnBuiltinOKClick() {
  if (InCount <= 3) return;
  CentroidPrm.Kind = 0;
  if (AskAndSave(CentroidPrm, PrmFile, ""))
    SetTitle(std::string(kBase) + " - " + CentroidPrm.Name);
  else
    SetTitle(std::string(kBase) + " - Beépített");
  CurrentPrm = CentroidPrm;
  ParamsReady = true;
  ShowParams(CurrentPrm, sgMainParams);
  ShowPage(pMain);
  AutoMode = false;
  ModesChanged();
  CommonPoints.clear();
  InCount = 0;
}

// ---- user page ------------------------------------------------------------------------------

void TfrmWgsEov::ClearUser() {
  sgUser->clearContents();
  sgUser->setRowCount(2);
  const char* head[7] = {" Ki/Be", " Psz", " Táv", "  e(y)", "  e(x)", "  e(h)", "  e(t)"};
  for (int c = 0; c < 7; ++c) Cell(sgUser, 0, c, head[c]);
  sgUserParams->clearContents();
}

void TfrmWgsEov::UpdateCounts() {
  lblUserPoints->setText(QString::number(CommonPoints.size()) + " db.");
  lblUserIn->setText(QString::number(InCount) + " db");
  lblUserOut->setText(QString::number(int(CommonPoints.size()) - InCount) + " db");
}

void TfrmWgsEov::FitUser() {
  InCount = 0;
  for (const TWgsEovPoint& p : CommonPoints) InCount += p.In != 0;
  bool fitted = false;
  if (InCount > 3) {
    try {
      fitted = FitParams(*JServer, CommonPoints, UserPrm);
      if (!fitted) MsgError("A közös pontokból nem határozható meg paraméterkészlet (például egy egyenesre esnek)");
    } catch (const std::exception& e) {
      MsgError(e.what());
    }
  }
  userFitted_ = fitted;
  sgUser->setRowCount(int(CommonPoints.size()) + 1);
  for (size_t i = 0; i < CommonPoints.size(); ++i) {
    const TWgsEovPoint& p = CommonPoints[i];
    const int r = int(i) + 1;
    Cell(sgUser, r, 0, p.In ? "Be" : "Ki");
    Cell(sgUser, r, 1, p.Psz);
    Cell(sgUser, r, 2, fitted ? RealToText(0, 1, p.Dist / 1000) + " km" : RealToText(0, 1, p.Dist));
    if (fitted) {
      Cell(sgUser, r, 3, RealToText(0, 3, p.Ey));
      Cell(sgUser, r, 4, RealToText(0, 3, p.Ex));
      Cell(sgUser, r, 5, RealToText(0, 3, p.Eh));
      Cell(sgUser, r, 6, RealToText(0, 3, p.Et));
    }
  }
  if (fitted) ShowParams(UserPrm, sgUserParams);
  UpdateCounts();
  if (frmPrmShow) frmPrmShow->update();
}

void TfrmWgsEov::btnUserOpenClick() {
  FileDialogRequest req;
  req.title = "Közös pontok betöltése";
  req.filter = std::string(kKkjFilterWgs) + "|Minden fájl (*.*)|*.*";
  req.defaultExt = ".kkj";
  req.folder = Options.WorkspaceDir;
  std::string file;
  if (!RunFileOpenDialog(req, file)) return UpdateCounts();
  LoadCommonFile(file);
}

void TfrmWgsEov::LoadCommonFile(const std::string& file) {
  TWgsEovPoints pts;
  try {
    pts = ReadWgsKkjFile(file, [] { return MsgQuestion(kWgsKkjQuestion); });
  } catch (const std::exception& e) {
    return MsgError(e.what());
  }
  ClearUser();
  edtUserFile->setText(Q(std::filesystem::path(file).filename().string()));
  lastOpenName_ = std::filesystem::path(file).stem().string();
  CommonPoints = std::move(pts);
  userFitted_ = false;
  FitUser();
}

void TfrmWgsEov::brnKPSelectClick() {
  // The dialog lives for the one pairing.
  auto dlg = std::make_unique<TfrmKozospont>(this);
  dlg->PartnerEov = [this](const TKoord& w, double& y, double& x, double& h) {
    TWgsEovPrm local;
    if (!FitLocalParamsWgs(*JServer, BuiltinPoints, local, w.X, w.Y, w.Z)) return false;
    WgsXyzToEov(*JServer, local, w.X, w.Y, w.Z, y, x, h);
    return true;
  };
  dlg->PartnerWgs = [this](const TKoord& e, double& xw, double& yw, double& zw) {
    TWgsEovPrm local;
    if (!FitLocalParams(*JServer, BuiltinPoints, local, e.Y, e.X)) return false;
    EovToWgsXyz(*JServer, local, e.Y, e.X, e.Z, xw, yw, zw);
    return true;
  };
  TWgsEovPoint pair;
  if (dlg->ExecuteWgs(pair)) AddCommonPoint(pair);
}

void TfrmWgsEov::AddCommonPoint(const TWgsEovPoint& p) {
  if (CommonPoints.size() >= kCommonPointMax)
    return MsgError("Legfeljebb " + std::to_string(kCommonPointMax) + " közös pont adható meg");
  CommonPoints.push_back(p);
  if (CommonPoints.size() > 3) DistFromMean(CommonPoints);
  FitUser();
}

void TfrmWgsEov::ToggleCommonPoint(int index) {
  if (index < 0 || index >= int(CommonPoints.size())) return ShowMessage("Hiba!");
  TWgsEovPoint& p = CommonPoints[size_t(index)];
  if (p.In) {
    if (InCount <= 4) return;
    p.In = 0;
  } else {
    p.In = 1;
  }
  FitUser();
}

void TfrmWgsEov::btnSaveKKJClick() {
  if (CommonPoints.empty()) return;
  FileDialogRequest req;
  req.title = "Közös pontok mentése";
  req.filter = kKkjFilterWgs;
  req.defaultExt = ".kkj";
  req.folder = Options.WorkspaceDir;
  req.overwritePrompt = true;
  std::string file;
  if (!RunFileSaveDialog(req, file)) return;
  try {
    SaveTextLines(file, WgsKkjLines(CommonPoints));
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
}

void TfrmWgsEov::btnUserOKClick() {
  if (InCount <= 3) return;
  if (!userFitted_) return MsgError("A közös pontokból még nincs számított paraméterkészlet");
  SetTitle(std::string(kBase) + " - Felhasználói");
  UserPrm.Kind = 1;
  TWgsEovPrm signedPrm = UserPrm;
  signedPrm.Signature = ScrambleSignature(kSignatureProduct);
  if (AskAndSave(signedPrm, PrmFile, lastOpenName_.empty() ? "" : lastOpenName_ + ".wep")) {
    UserPrm = signedPrm;
    SetTitle(std::string(kBase) + " - " + UserPrm.Name);
    Naplo().AddLines(npTrf, WgsEovParamReport(UserPrm, CommonPoints, FormatDateTime(Now())));
  }
  CurrentPrm = UserPrm;
  ParamsReady = true;
  ShowParams(CurrentPrm, sgMainParams);
  ShowPage(pMain);
  AutoMode = false;
  ModesChanged();
  btnUserCancelClick();
  ShowPage(pMain);
}

void TfrmWgsEov::btnUserCancelClick() {
  ShowPage(pMain);
  CommonPoints.clear();
  InCount = 0;
  userFitted_ = false;
  UpdateCounts();
  edtUserFile->clear();
  ClearUser();
}

// ---- keyboard and list pages ----------------------------------------------------------------

void TfrmWgsEov::btnEWKeybClick() {
  double xw, yw, zw;
  try {
    if (!EovToWgsInUse(*JServer, InUse(), Val(edtEWYeov), Val(edtEWXeov), Val(edtEWHeov), xw, yw, zw))
      return MsgError("Ehhez a ponthoz nem határozható meg automatikus paraméterkészlet");
  } catch (const std::exception& e) {
    return MsgError(e.what());
  }
  edtEWX->setText(Q(RealToText(0, 3, xw)));
  edtEWY->setText(Q(RealToText(0, 3, yw)));
  edtEWZ->setText(Q(RealToText(0, 3, zw)));
  double phi, lam, h;
  EurToWgs(xw, yw, zw, &phi, &lam, &h);
  edtEWFi->setText(Q(RealToText(0, 8, RadToDms(phi))));
  edtEWLa->setText(Q(RealToText(0, 8, RadToDms(lam))));
  edtEWh->setText(Q(RealToText(0, 3, h)));
}

void TfrmWgsEov::btnWEKeybClick() {
  double xw, yw, zw, y, x, h;
  WgsTripleToXyz(Val(edtWEX), Val(edtWEY), Val(edtWEZ), true, xw, yw, zw);
  try {
    if (!WgsToEovInUse(*JServer, InUse(), xw, yw, zw, y, x, h))
      return MsgError("Ehhez a ponthoz nem határozható meg automatikus paraméterkészlet");
  } catch (const std::exception& e) {
    return MsgError(e.what());
  }
  edtWEYeov->setText(Q(RealToText(0, 3, y)));
  edtWEXeov->setText(Q(RealToText(0, 3, x)));
  edtWEHeov->setText(Q(RealToText(0, 3, h)));
}

void TfrmWgsEov::cmbSelSrcVetChange() {
  const bool eov = cmbSelSrcVet->currentIndex() == 0;
  lblSelDst->setText(eov ? "W84" : "EOV");
  lstSelDst->clear();
  lstSelSrc->clear();
  std::vector<std::string> names;
  GetPointNamesVet(names, eov ? 0 : kVetW84);
  QStringList items;
  for (const std::string& n : names) items.append(Q(n));
  lstSelSrc->setSortingEnabled(false);
  lstSelSrc->addItems(items);
  lstSelSrc->setSortingEnabled(true);
}

void TfrmWgsEov::btnSelCalcClick() {
  std::vector<std::string> names;
  for (int i = 0; i < lstSelDst->count(); ++i) names.push_back(S(lstSelDst->item(i)->text()));
  TWgsListEnv env = GlobalWgsListEnv();
  try {
    ConvertListPoints(env, *JServer, InUse(), cmbSelSrcVet->currentIndex() == 0, names);
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
  FillPointCombos();
}

void ExecuteWgsEov(QWidget* parent) {
  TfrmWgsEov dlg(parent);
  dlg.exec();
}

}  // namespace kv

namespace kv {

// ---- file page ------------------------------------------------------------------------------

namespace {

constexpr const char* kListFilter = "Koordináta jegyzék (*.dat; *.txt)|*.dat;*.txt";

bool AskFile(bool save, const char* title, const std::string& filter, const std::string& ext, QLineEdit* edit) {
  FileDialogRequest req;
  req.title = title;
  req.filter = filter;
  req.defaultExt = ext;
  req.folder = Options.WorkspaceDir;
  req.overwritePrompt = save;
  std::string file;
  if (!(save ? RunFileSaveDialog(req, file) : RunFileOpenDialog(req, file))) return false;
  edit->setText(Q(file));
  return true;
}

}  // namespace

void TfrmWgsEov::mT_EWClick() {
  if (!MaintainerMode()) return;
  if (!ParamsReady) return MsgError(kNoSet);
  ShowPage(pWgsEov);
  status->showMessage(QString::fromUtf8("Átszámítás: Pontok fájlból"));
}

void TfrmWgsEov::btnWgsInClick() {
  AskFile(false, "Transzformálandó fájl megnyitása", "Koordináta jegyzék (*.txt;*.dat)|*.txt;*.dat|Minden fájl (*.*)|*.*",
          "", edtWgsIn);
}

void TfrmWgsEov::btnEovOutClick() {
  switch (cmbEovOutFmt->currentIndex() + 1) {
    case 3: AskFile(true, "Transzformált koordináták mentése", "GeoProfi (*.eov)|*.eov", ".eov", edtEovOut); break;
    case 4: AskFile(true, "Transzformált koordináták mentése", "AutoCAD (*.dxf)|*.dxf", ".dxf", edtEovOut); break;
    default: AskFile(true, "Transzformált koordináták mentése", kListFilter, ".dat", edtEovOut); break;
  }
}

void TfrmWgsEov::btnEovInClick() {
  switch (cmbEovInFmt->currentIndex() + 1) {
    case 2: AskFile(false, "Transzformálandó fájl megnyitása", "GeoProfi (*.eov)|*.eov", ".eov", edtEovIn); break;
    case 3: AskFile(false, "Transzformálandó fájl megnyitása", "AutoCAD (*.dxf)|*.dxf", ".dxf", edtEovIn); break;
    default: AskFile(false, "Transzformálandó fájl megnyitása", kListFilter, ".dat", edtEovIn); break;
  }
}

void TfrmWgsEov::btnWgsOutClick() {
  switch (cmbWgsOutFmt->currentIndex() + 1) {
    case 3: AskFile(true, "Transzformált koordináták mentése", "G7TOWIN (*.txt)|*.txt", ".txt", edtWgsOut); break;
    case 4:
      AskFile(true, "Transzformált koordináták mentése", "Garmin PCX4 Plotfile (*.grm)|*.grm", ".grm", edtWgsOut);
      break;
    default: AskFile(true, "Transzformált koordináták mentése", kListFilter, ".dat", edtWgsOut); break;
  }
}

namespace {

// One conversion of the file page: progress over both passes, the window kept responsive and
// shut to other commands while it runs, the messages at the end.
template <typename Run>
void RunFileConversion(TfrmWgsEov* w, QProgressBar* bar, const std::filesystem::path& in, Run run,
                       const std::function<void(int64_t)>& done) {
  const int64_t lines = WgsFileLineCount(in);
  bar->setMaximum(static_cast<int>(std::min<int64_t>(std::max<int64_t>(2 * lines, 1), INT32_MAX)));
  bar->setValue(0);
  int64_t pos = 0;
  w->setEnabled(false);
  TWgsFileResult r;
  try {
    r = run([&] {
      if (pos < INT32_MAX) bar->setValue(static_cast<int>(++pos));
      QCoreApplication::processEvents();
    });
  } catch (const std::exception& e) {
    w->setEnabled(true);
    bar->setValue(0);
    MsgError(e.what());
    return;
  }
  w->setEnabled(true);
  bar->setValue(0);
  if (!r.Ran) return;
  if (!r.NotProvided.empty()) {
    Ui().Message(MsgKind::Plain, r.NotProvided, "");
    return;  // nothing was converted: no success to report
  }
  if (!r.NoSet.empty()) {
    std::string names;
    for (const std::string& n : r.NoSet) names += (names.empty() ? "" : ", ") + n;
    MsgError("Nem számítható automatikus paraméterkészlet, kihagyott pontok: " + names);
  }
  done(r.Points);
}

}  // namespace

void TfrmWgsEov::btnWgsEovCalcClick() {
  TWgsFileJob job;
  job.In = S(edtWgsIn->text());
  job.Out = S(edtEovOut->text());
  job.InFormat = cmbWgsInFmt->currentIndex() + 1;
  job.OutFormat = cmbEovOutFmt->currentIndex() + 1;
  const TWgsEovInUse use = InUse();
  RunFileConversion(
      this, pbWgsEov, job.In,
      [&](std::function<void()> step) {
        job.Step = std::move(step);
        return ConvertWgsFileToEov(Engine(), use, job);
      },
      [](int64_t n) { MsgInfo(std::to_string(n) + kWgsFileDoneEov); });
}

void TfrmWgsEov::btnEovWgsCalcClick() {
  TWgsFileJob job;
  job.In = S(edtEovIn->text());
  job.Out = S(edtWgsOut->text());
  job.InFormat = cmbEovInFmt->currentIndex() + 1;
  job.OutFormat = cmbWgsOutFmt->currentIndex() + 1;
  const TWgsEovInUse use = InUse();
  RunFileConversion(
      this, pbEovWgs, job.In,
      [&](std::function<void()> step) {
        job.Step = std::move(step);
        return ConvertEovFileToWgs(Engine(), use, job);
      },
      [](int64_t n) { MsgInfoCaption(std::to_string(n) + kWgsFileDoneWgs, "EOV -> WGS"); });
}

}  // namespace kv
