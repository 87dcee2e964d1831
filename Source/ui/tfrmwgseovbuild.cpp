// The window's menu, toolbars and pages, built once; what the controls do is in tfrmwgseov.cpp
// (the file page's commands in tfrmwgseovfile.cpp).
#include "ui/tfrmwgseov.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/vsstring.h"
#include "core/filedialog.h"
#include "core/kvkj.h"
#include "core/options.h"
#include "ui/dialogparts.h"
#include "ui/numerickey.h"
#include "ui/qtuiport.h"
#include "ui/tfrmwgseovinfo.h"

namespace kv {

namespace {

// Makes a grid that code fills and the user can't edit. Both headers are hidden, so any captions
// must go into ordinary cells: a grid with a caption row gives up row 0 for it, and row numbers
// from its signals then run one ahead of the data.
QTableWidget* Grid(QWidget* parent, int rows, int cols, const char* name) {
  auto* g = new QTableWidget(rows, cols, parent);
  g->setObjectName(name);
  g->horizontalHeader()->hide();
  g->verticalHeader()->hide();
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->verticalHeader()->setDefaultSectionSize(20);
  return g;
}

// The numeric key filter goes on editable fields; a read-only field is written by setText from
// code and takes no typing. The object name is what lets findChild reach the field from outside.
QLineEdit* Edit(QWidget* parent, const char* name, bool readOnly = false) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(readOnly);
  if (!readOnly) InstallNumericKeyFilter(e);
  return e;
}

// Appends a page, so its index in the stack is the number of AddPage calls before it. The calls
// must therefore keep the order of the Page enum: the first gives 0 for pMain, the eighth 7 for
// pWgsEov. The caller's body pointer is replaced by the new page's empty layout.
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
  // The window is the context object of the connection, so Qt drops the handler together with the
  // window and the captured pointer can't outlive it.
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

// Has to run before BuildPages, which copies these action pointers into the toolbars and puts the
// menu bar into the window's layout.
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
  // An action group is exclusive by default, so checking one frame clears the other and the two
  // can't both be on.
  auto* group = new QActionGroup(this);
  tbiOGPSH1991 = frame->addAction("OGPSH 1991");
  tbiOGPSH2007 = frame->addAction("OGPSH 2007");
  for (QAction* a : {tbiOGPSH1991, tbiOGPSH2007}) {
    a->setCheckable(true);
    group->addAction(a);
  }
  // Sets the starting frame without running FrameClick: setChecked emits toggled, while the
  // handlers below listen to triggered.
  tbiOGPSH2007->setChecked(true);
  QMenu* t = menu->addMenu("&Átszámítás");
  mT_WE = t->addAction("Kézi pontbevitel");
  mT_WE->setShortcut(QKeySequence("Ctrl+W"));
  mT_Sel = t->addAction("Pontok kiválasztása");
  mT_EW = t->addAction("Koordináták fájlból");
  mT_EW->setShortcut(QKeySequence("Ctrl+E"));
  // The window itself also gets the actions, so their shortcuts belong to it and not just to the
  // menu. The two frame actions have no shortcut and are left out.
  for (QAction* a : {mP_Open, mP_Save, mExit, mP_User, mP_Builtin, mP_Auto, mP_7param, mP_Info, mT_WE, mT_Sel, mT_EW})
    addAction(a);
  // The handlers drop the checked flag that triggered carries. For the checkable commands,
  // Automatikus and 7 paraméteres, Qt has already flipped the check mark when the handler runs, so
  // isChecked() there gives the new state.
  connect(mP_Open, &QAction::triggered, this, [this] { mP_OpenClick(); });
  connect(mP_Save, &QAction::triggered, this, [this] { mP_SaveClick(); });
  // Goes through close(), so closeEvent runs just as it does for the title bar's button.
  connect(mExit, &QAction::triggered, this, [this] { close(); });
  connect(mP_User, &QAction::triggered, this, [this] { mP_UserClick(); });
  connect(mP_Builtin, &QAction::triggered, this, [this] { mP_BuiltinClick(); });
  connect(mP_Auto, &QAction::triggered, this, [this] { mP_AutoClick(); });
  connect(mP_7param, &QAction::triggered, this, [this] { mP_7paramClick(); });
  connect(mP_Info, &QAction::triggered, this, [this] { mP_InfoClick(); });
  // The frame is passed as its year, 1991 or 2007. Choosing the frame that is already checked
  // still emits triggered, so FrameClick has to cope with being given the frame in use.
  connect(tbiOGPSH1991, &QAction::triggered, this, [this] { FrameClick(1991); });
  connect(tbiOGPSH2007, &QAction::triggered, this, [this] { FrameClick(2007); });
  connect(mT_WE, &QAction::triggered, this, [this] { mT_WEClick(); });
  connect(mT_Sel, &QAction::triggered, this, [this] { mT_SelClick(); });
  connect(mT_EW, &QAction::triggered, this, [this] { mT_EWClick(); });
}

// Builds the toolbars, then the pages in the order of the Page enum, then the window's own layout.
// A new page needs its place in the enum and its AddPage call at the same position, or ShowPage
// would bring up the wrong one.
void TfrmWgsEov::BuildPages() {
  pages = new QStackedWidget(this);
  pages->setObjectName("pages");
  status = new QStatusBar(this);
  auto* bars = new QHBoxLayout;
  const std::pair<const char*, std::vector<QAction*>> tbs[] = {
      {"WgsEov - Fájl", {mP_Open, mP_Save}},
      {"WgsEov - Paraméterek", {mP_User, mP_Builtin, mP_Auto, mP_7param, mP_Info}},
      {"WgsEov - Átszámítás", {mT_WE, mT_Sel, mT_EW}}};
  // The toolbars hold the same QAction objects as the menu, so check marks and enabled states stay
  // equal in both places. They sit in a plain row layout because a QDialog has no toolbar area.
  for (const auto& [name, acts] : tbs) {
    auto* tb = new QToolBar(Q(name), this);
    for (QAction* a : acts) tb->addAction(a);
    bars->addWidget(tb);
  }
  bars->addStretch();
  // Points at the body of the page being built. Each AddPage call moves it on, so a widget added
  // to b lands on the page opened last. Widgets created with the window as parent are taken over
  // by the page when its layout receives them.
  QVBoxLayout* b = nullptr;

  // pMain
  AddPage(pages, "Aktuális paraméterkészlet jellemzői", b, this);
  // Has the same 7 by 4 shape as sgBuiltinParams and sgUserParams. ShowParams takes its grid as an
  // argument, so keep the three sizes equal.
  sgMainParams = Grid(this, 7, 4, "sgMainParams");
  b->addWidget(sgMainParams);

  // pBuiltin
  AddPage(pages, "Paraméterek számítása súlypont megadásával", b, this);
  // The two radio buttons exclude each other because they share a parent; there is no button
  // group. Another radio button on this page would join them.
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
  AddLabelled(gb, 1, 0, "Y=", edtSYeov);
  AddLabelled(gb, 2, 0, "X=", edtSXeov);
  AddLabelled(gb, 3, 0, "Pontszám:", cmbSpEov);
  gb->addWidget(rbSpWgs, 0, 2, 1, 2);
  AddLabelled(gb, 1, 2, "X / Fi=", edtSXwgs);
  AddLabelled(gb, 2, 2, "Y / La=", edtSYwgs);
  AddLabelled(gb, 3, 2, "Z / h=", edtSZwgs);
  AddLabelled(gb, 4, 2, "Pontszám:", cmbSpWgs);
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
  // Enables the fields of the chosen side and greys the other, so the input belongs to one system
  // at a time. The lists are typed as QWidget* because they mix line edits with a combo box.
  auto sides = [this] {
    const bool eov = rbSpEov->isChecked();
    for (QWidget* x : std::initializer_list<QWidget*>{edtSYeov, edtSXeov, cmbSpEov}) x->setEnabled(eov);
    for (QWidget* x : std::initializer_list<QWidget*>{edtSXwgs, edtSYwgs, edtSZwgs, cmbSpWgs}) x->setEnabled(!eov);
  };
  // One connection covers both buttons, since choosing either of them flips rbSpEov.
  connect(rbSpEov, &QRadioButton::toggled, this, sides);
  // Called by hand because rbSpEov was checked before the connection existed; without this both
  // sides would start enabled.
  sides();
  // The activated signal comes from the user's choice and not from filling the list in code, so
  // refilling the combo leaves typed coordinates alone.
  connect(cmbSpEov, &QComboBox::activated, this, [this] {
    TKoord p;
    // The second argument picks the system to search: 0 here for EOV, kVetW84 in the next handler.
    // When the point isn't found, the fields keep what they had. The height isn't copied, as the
    // EOV side has no field for it.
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
  // Cancelling returns to the main page and resets InCount; this handler leaves CurrentPrm and the
  // typed fields as they are.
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
  // Row 0 is not a point: the double-click handler below skips it and counts points from row 1.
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
  // With fewer than four common points the button does nothing and gives no message. frmPrmShow
  // starts as null and isn't created in this method, so it must be set before the button can be
  // used.
  connect(btnGrafika, &QPushButton::clicked, this, [this] {
    if (CommonPoints.size() >= 4) {
      frmPrmShow->show();
      // For a plot window that is already open show() changes nothing, so this call asks for the
      // repaint.
      frmPrmShow->update();
    }
  });
  connect(sgUser, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    // Turns a grid row into the 0-based point index, so row 1 toggles point 0 and row 3 toggles
    // point 2. A double click on row 0 is ignored.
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
    // A cancelled dialog leaves the loaded set and the grid untouched. The loading is kept apart
    // from the dialog, so it can also be called with a known path.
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
  // The array order is the layout: i % 3 gives the row, and each group of three moves two columns
  // right, one for the label and one for the field. The λ entry has i = 7, so it goes to row 1,
  // column 4. Reordering the array moves the fields.
  for (int i = 0; i < 9; ++i) AddLabelled(l1, i % 3, (i / 3) * 2, ew[i].first, ew[i].second);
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
  // Same scheme with six entries: i = 4, the EOV X result, lands in row 1, column 2.
  for (int i = 0; i < 6; ++i) AddLabelled(l2, i % 3, (i / 3) * 2, we[i].first, we[i].second);
  l2->addWidget(cmbWgs, 3, 1);
  l2->addWidget(btnWEKeyb, 3, 3);
  b->addWidget(g1);
  b->addWidget(g2);
  b->addStretch();
  connect(btnEWKeyb, &QPushButton::clicked, this, [this] { btnEWKeybClick(); });
  connect(btnWEKeyb, &QPushButton::clicked, this, [this] { btnWEKeybClick(); });
  // Unlike the centroid page, picking a point here also starts the conversion. If the point isn't
  // found the handler leaves first, so the earlier input and result stay together.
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
    // These three fields get a fixed 3 decimals, while the other point pickers use Options.Maxtiz.
    edtWEX->setText(Q(RealToText(0, 3, p.X)));
    edtWEY->setText(Q(RealToText(0, 3, p.Y)));
    edtWEZ->setText(Q(RealToText(0, 3, p.Z)));
    btnWEKeybClick();
  });

  // pSel
  AddPage(pages, "Pontok átszámítása koordináta jegyzékből", b, this);
  cmbSelSrcVet = new QComboBox(this);
  cmbSelSrcVet->setObjectName("cmbSelSrcVet");
  // EOV comes first and so becomes the selected source, which is why lblSelDst starts as W84.
  cmbSelSrcVet->addItems({"EOV", "W84"});
  lblSelDst = new QLabel("W84", this);
  lstSelSrc = new QListWidget(this);
  lstSelSrc->setObjectName("lstSelSrc");
  lstSelDst = new QListWidget(this);
  lstSelDst->setObjectName("lstSelDst");
  for (QListWidget* l : {lstSelSrc, lstSelDst}) {
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Sorting goes by text, so point 10 comes before point 2. It also puts moved points in their
    // place whatever order they arrive in.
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
    // The arrow's position decides both flags: i = 0 moves the selected points to the right, i = 1
    // the whole right-bound list, i = 2 the selected ones back and i = 3 everything back.
    const bool to = i < 2, all = i % 2 == 1;
    connect(a, &QPushButton::clicked, this, [this, to, all] {
      QListWidget* from = to ? lstSelSrc : lstSelDst;
      QListWidget* dst = to ? lstSelDst : lstSelSrc;
      QStringList moved;
      // Runs from the last row upwards because takeItem shifts the rows after it. Going forward
      // with rows 2 and 3 selected, taking row 2 would make the old row 3 the new row 2, and it
      // would be skipped.
      for (int k = from->count() - 1; k >= 0; --k) {
        if (!all && !from->item(k)->isSelected()) continue;
        // takeItem hands the item over to the caller, so it must be deleted here, after its text
        // has been copied.
        QListWidgetItem* it = from->takeItem(k);
        moved.append(it->text());
        delete it;
      }
      // The names were collected backwards; the sorted target list puts them in order.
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
  // Connected after addItems, which moves the index from -1 to 0, so cmbSelSrcVetChange isn't
  // called while the window is being built. Unlike activated, this signal also fires when code
  // changes the index.
  connect(cmbSelSrcVet, &QComboBox::currentIndexChanged, this, [this] { cmbSelSrcVetChange(); });
  connect(btnSelCalc, &QPushButton::clicked, this, [this] { btnSelCalcClick(); });

  // pWGS-EOV
  AddPage(pages, "Koordináták átszámítása fájlból", b, this);
  // Builds one direction's group with the same layout for both. The controls come back through
  // references to the window's pointer members, so those members are unset until the call that
  // fills them.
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
  // The order of the format names is a contract with the file page's commands, which use the combo
  // index plus 1 as the format number. GeoProfi is third among the EOV outputs, hence format 3
  // there. Inserting a name in the middle would shift the numbers after it.
  fileGroup(" WGS84 -> EOV ", "Transzformálandó pontok (WGS84)",
            {QString::fromUtf8("Psz X Y Z vagy Psz Fi La H"), "Spectrum Survey 3.xx"}, "Transzformált pontok (EOV)",
            {"Psz Y X H", "Psz;X;Y;H", "GeoProfi", "AutoCAD R12"}, "Számít", edtWgsIn, btnWgsIn, cmbWgsInFmt,
            edtEovOut, btnEovOut, cmbEovOutFmt, btnWgsEovCalc, pbWgsEov, btnWgsEovResult);
  // The numbering is separate for each combo: GeoProfi is format 2 as EOV input, though it is 3 as
  // EOV output.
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

  // The window's layout comes last, when its parts exist. The menu bar is attached through the
  // layout because a QDialog has no place of its own for one, and the pages take the spare height.
  auto* l = new QVBoxLayout(this);
  l->setMenuBar(menu);
  l->addLayout(bars);
  l->addWidget(pages, 1);
  l->addWidget(status);
  resize(640, 560);
}

}  // namespace kv
