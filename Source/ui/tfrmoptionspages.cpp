// The pages of the settings dialog, each a block in the order of the page list.
#include "ui/tfrmoptions.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/uiport.h"
#include "core/kvkj.h"
#include "ui/dialogparts.h"
#include "ui/numerickey.h"

namespace kv {

namespace {

// The stack and the list must grow together, because the row of an entry is used as the index of
// its page. The stack owns the new page.
QWidget* AddPage(QStackedWidget* stack, QListWidget* list, const QString& caption) {
  auto* w = new QWidget(stack);
  stack->addWidget(w);
  list->addItem(caption);
  return w;
}

// A width of 0 sets no limit. Otherwise it is a maximum, so the layout may still make the field
// narrower.
QLineEdit* Edit(QWidget* parent, const char* name, int width = 0) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  if (width) e->setMaximumWidth(width);
  return e;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& text) {
  auto* c = new QCheckBox(text, parent);
  c->setObjectName(name);
  return c;
}

// Two radio buttons side by side on a widget of their own, so that the pair is a choice apart
// from the other radio buttons of the page.
QWidget* RadioPair(QWidget* parent, QRadioButton*& a, const char* aName, const QString& aText, QRadioButton*& b,
                   const char* bName, const QString& bText) {
  // Qt makes radio buttons exclusive among those with the same parent. The second page puts two
  // pairs into one group box; without this widget, picking "Egyforma" would clear the choice
  // between the new and the old network. The buttons go back to the caller through the references
  // a and b.
  auto* w = new QWidget(parent);
  auto* l = new QHBoxLayout(w);
  a = new QRadioButton(aText, w);
  a->setObjectName(aName);
  b = new QRadioButton(bText, w);
  b->setObjectName(bName);
  l->addWidget(a);
  l->addWidget(b);
  return w;
}

}  // namespace

// Runs once, from the constructor, and creates every control that the copy methods use. The order
// of the blocks fixes the page numbers, counted from 0: "Általános" is 0 and "Jellegkódok" is 5, a
// number the code toolbar tests. No setting is read here; the controls get their values afterwards
// from CopyOptionsToControls.
void TfrmOptions::BuildPages() {
  lvOptMenu = new QListWidget(this);
  lvOptMenu->setObjectName("lvOptMenu");
  lvOptMenu->setMaximumWidth(170);
  pages = new QStackedWidget(this);
  // One filter object, owned by the dialog, serves edtRefCf, edtTszVet and edtErrDistLimit. What
  // the fields finally hold is still checked by NumbersOk.
  auto* numeric = new NumericKeyFilter(this);

  // Általános
  {
    QWidget* p = AddPage(pages, lvOptMenu, "Általános");
    auto* f = new QFormLayout(p);
    udMaxtiz = new QSpinBox(p);
    udMaxtiz->setObjectName("udMaxtiz");
    // A spin box forces a value into its range, so a stored 7 would be shown as 4 and saved as 4
    // at the next OK. These two settings therefore need no check in NumbersOk.
    udMaxtiz->setRange(1, 4);
    udMaxAng = new QSpinBox(p);
    udMaxAng->setObjectName("udMaxAng");
    udMaxAng->setRange(0, 2);
    // A plain text field, as are edtAutoSave and edtPszInc: their limits are in NumbersOk, so a
    // wrong text can be typed and is refused at OK.
    edtPageLen = Edit(p, "edtPageLen", 80);
    f->addRow("Koordináták tizedesjegyei:", udMaxtiz);
    f->addRow("Szögmásodperc tizedesjegyei:", udMaxAng);
    f->addRow("Oldalhossz (sor):", edtPageLen);
    cbAutoSave = Check(p, "cbAutoSave", "Automatikus mentés:");
    edtAutoSave = Edit(p, "edtAutoSave", 60);
    auto* as = new QHBoxLayout;
    as->addWidget(cbAutoSave);
    as->addWidget(edtAutoSave);
    as->addWidget(new QLabel("percenként", p));
    as->addStretch();
    f->addRow(as);
    cbGwf = Check(p, "cbGwf", "Indításkor a grafika ablak legyen az első");
    cbCloseNotify = Check(p, "cbCloseNotify", "Kilépés megerősítése");
    // Hidden and left out of the layout, yet it must exist: both copy methods use it, and it
    // carries the stored setting through the dialog unchanged.
    cbCloseNotify->setVisible(false);
    f->addRow(cbGwf);
    cbLogo = Check(p, "cbLogo", "Logo a nyomtatványokon:");
    edtLogo = Edit(p, "edtLogo");
    imgLogo = new QLabel(p);
    imgLogo->setObjectName("imgLogo");
    // LoadLogoPicture scales to the size of this label, and the constructor may load a logo before
    // the dialog is laid out. The fixed size makes the result right even then.
    imgLogo->setFixedSize(64, 64);
    imgLogo->setFrameShape(QFrame::StyledPanel);
    imgLogo->setAlignment(Qt::AlignCenter);
    imgLogo->setToolTip("Kattintson a kép kiválasztásához");
    // Mouse events on the picture go through TfrmOptions::eventFilter, which opens the file
    // chooser.
    imgLogo->installEventFilter(this);
    auto* logo = new QHBoxLayout;
    logo->addWidget(cbLogo);
    logo->addWidget(edtLogo, 1);
    logo->addWidget(imgLogo);
    f->addRow(logo);
    cbTips = Check(p, "cbTips", "Tippek és Trükkök indításkor");
    cbCalcRptZ = Check(p, "cbCalcRptZ", "Részletpontok magasságának számítása");
    f->addRow(cbTips);
    f->addRow(cbCalcRptZ);
    edtProjects = Edit(p, "edtProjects");
    btnSelectProjDir = new QPushButton("...", p);
    btnSelectProjDir->setObjectName("btnSelectProjDir");
    btnSelectProjDir->setToolTip("Könyvtár választás");
    btnSelectProjDir->setMaximumWidth(32);
    connect(btnSelectProjDir, &QPushButton::clicked, this, [this] { btnSelectProjDirClick(); });
    auto* pr = new QHBoxLayout;
    pr->addWidget(edtProjects, 1);
    pr->addWidget(btnSelectProjDir);
    // Both controls in this row are switched off by showEvent while a workspace is open.
    f->addRow("Munkaterületek mappája:", pr);
  }
  // Hálózat jellemzői
  {
    QWidget* p = AddPage(pages, lvOptMenu, "Hálózat jellemzői");
    auto* v = new QVBoxLayout(p);
    auto* red = new QGroupBox(" Redukciók ", p);
    auto* g = new QGridLayout(red);
    cbRefCf = Check(red, "cbRefCf", "Földgörbületi és refrakciós javítás:");
    edtRefCf = Edit(red, "edtRefCf", 80);
    edtRefCf->setToolTip("Refrakciós koefficiens");
    edtRefCf->installEventFilter(numeric);
    cbTszVet = Check(red, "cbTszVet", "Redukció a tengerszinre és a vetületi síkra ha T >");
    edtTszVet = Edit(red, "edtTszVet", 80);
    edtTszVet->installEventFilter(numeric);
    cbLogRed = Check(red, "cbLogRed", "Vetületi redukciók naplózása");
    lblVetredInfo = new QLabel(red);
    lblVetredInfo->setObjectName("lblVetredInfo");
    // The messages of UpdateReductionInfo are long; wrapping, and the three grid columns given to
    // the label, keep them from widening the page.
    lblVetredInfo->setWordWrap(true);
    g->addWidget(cbRefCf, 0, 0);
    g->addWidget(edtRefCf, 0, 1);
    g->addWidget(cbTszVet, 1, 0);
    g->addWidget(edtTszVet, 1, 1);
    g->addWidget(new QLabel("m", red), 1, 2);
    g->addWidget(cbLogRed, 2, 0);
    g->addWidget(lblVetredInfo, 3, 0, 1, 3);
    v->addWidget(red);
    auto* lim = new QGroupBox(" Hibahatárok ", p);
    auto* lg = new QGridLayout(lim);
    // The first button of each pair carries the setting: CopyControlsToOptions reads rbNew and
    // rbSulyTav, while rbOld and rbSulyEgyseg are set to the opposite when the page is filled.
    QWidget* net = RadioPair(lim, rbNew, "rbNew", "Új hálózat", rbOld, "rbOld", "Régi hálózat");
    QWidget* w = RadioPair(lim, rbSulyTav, "rbSulyTav", "Távolság arányos", rbSulyEgyseg, "rbSulyEgyseg", "Egyforma");
    // This limit is kept as text: it is copied as typed, without conversion, and so has neither
    // the numeric filter nor a place in NumbersOk.
    edtDistLimit = Edit(lim, "edtDistLimit");
    AddLabelled(lg, 0, 0, "Hálózat:", net);
    AddLabelled(lg, 1, 0, "Súlyozás:", w);
    AddLabelled(lg, 2, 0, "Távmérés hibahatára:", edtDistLimit);
    v->addWidget(lim);
    v->addStretch();
  }
  // Pontszámozás
  {
    QWidget* p = AddPage(pages, lvOptMenu, "Pontszámozás");
    auto* f = new QFormLayout(p);
    edtStartPsz = Edit(p, "edtStartPsz", 160);
    edtPszInc = Edit(p, "edtPszInc", 80);
    cmbPontJel = new QComboBox(p);
    cmbPontJel->setObjectName("cmbPontJel");
    // Editable so that a sign missing from the code table can be typed; CopyOptionsToControls
    // relies on this too, since setCurrentText on a fixed list ignores a text it does not hold.
    cmbPontJel->setEditable(true);
    f->addRow("Induló pontszám:", edtStartPsz);
    f->addRow("Növekmény:", edtPszInc);
    f->addRow("Pontjel:", cmbPontJel);
  }
  // Grafika
  {
    QWidget* p = AddPage(pages, lvOptMenu, "Grafika");
    auto* g = new QGridLayout(p);
    // Creates a colour field whose release opens the chooser. The callback receives the shape that
    // was clicked, so one ChooseColor serves the three general colours and the five layers.
    auto shape = [this, p](const char* name) {
      auto* s = new TColorShape(p);
      s->setObjectName(name);
      s->onRelease = [this](TColorShape* sh) { ChooseColor(sh); };
      return s;
    };
    shpWin = shape("shpWin");
    shpSel = shape("shpSel");
    shpGrid = shape("shpGrid");
    AddLabelled(g, 0, 0, "Háttér:", shpWin);
    AddLabelled(g, 0, 2, "Kijelölés:", shpSel);
    AddLabelled(g, 0, 4, "Szelvényháló:", shpGrid);
    cbAllowDrawing = Check(p, "cbAllowDrawing", "Rajzolás");
    g->addWidget(cbAllowDrawing, 1, 0, 1, 2);
    // The order is the layer's index in Options.Foliak and must agree with layerNames in
    // CopyControlsToOptions, or a caption would stand beside the settings of another layer.
    const char* names[5] = {"Alappontok", "Részletpontok", "Területszámítás", "Külső irány", "Részletmérés"};
    QStringList fonts = QFontDatabase::families();
    // CopyOptionsToControls looks for the place of an absent font by the same comparison without
    // case, so the list must be sorted this way.
    fonts.sort(Qt::CaseInsensitive);
    g->addWidget(new QLabel("Fólia", p), 2, 0);
    g->addWidget(new QLabel("Szín", p), 2, 1);
    g->addWidget(new QLabel("Vonal", p), 2, 2);
    g->addWidget(new QLabel("Betűméret", p), 2, 3);
    g->addWidget(new QLabel("Betűtípus", p), 2, 4);
    for (int i = 0; i < 5; ++i) {
      const QString n = QString::number(i + 1);
      cbLay[i] = new QCheckBox(names[i], p);
      cbLay[i]->setObjectName("cbLay" + n);
      // The converted name is a temporary that lives until the end of this statement. That is long
      // enough, because setObjectName makes its own string from it.
      shp[i] = shape(("shp" + n).toLatin1().constData());
      cmbLw[i] = new QComboBox(p);
      cmbLw[i]->setObjectName("cmbLw" + n);
      // The items run from 1, so the copy methods add or subtract one. A longer list here, or in
      // cmbTh below, needs the matching limit changed in the clamp of CopyOptionsToControls.
      for (int k = 1; k <= 5; ++k) cmbLw[i]->addItem(QString::number(k));
      cmbTh[i] = new QComboBox(p);
      cmbTh[i]->setObjectName("cmbTh" + n);
      for (int k = 1; k <= 25; ++k) cmbTh[i]->addItem(QString::number(k));
      cmbStyle[i] = new QComboBox(p);
      cmbStyle[i]->setObjectName("cmbStyle" + n);
      cmbStyle[i]->addItems(fonts);
      if (!fonts.isEmpty()) cmbStyle[i]->setCurrentIndex(0);
      g->addWidget(cbLay[i], 3 + i, 0);
      g->addWidget(shp[i], 3 + i, 1);
      g->addWidget(cmbLw[i], 3 + i, 2);
      g->addWidget(cmbTh[i], 3 + i, 3);
      g->addWidget(cmbStyle[i], 3 + i, 4, 1, 2);
    }
    // The five layers fill rows 3 to 7, so row 8 is the first free one and takes up the spare
    // height. With another layer this number must grow.
    g->setRowStretch(8, 1);
  }
  // Grafika2
  {
    QWidget* p = AddPage(pages, lvOptMenu, "Grafika2");
    auto* v = new QVBoxLayout(p);
    auto* box = new QGroupBox(" Távmérés ", p);
    box->setObjectName("rgTavGraphMode");
    auto* bl = new QVBoxLayout(box);
    // The position of a text is the value of Options.TavGraphMode, so a new order here would
    // change the meaning of saved settings.
    const char* modes[3] = {"A két végpont összekötése minden esetben",
                            "A két végpont összekötése csak ha volt oda-vissza mérés",
                            "Nincs összekötés, csak tájékozó irány jelölés"};
    for (int i = 0; i < 3; ++i) {
      rgTavGraphMode[i] = new QRadioButton(modes[i], box);
      bl->addWidget(rgTavGraphMode[i]);
    }
    v->addWidget(box);
    auto* f = new QFormLayout;
    cmbGraphScale = new QComboBox(p);
    cmbGraphScale->setObjectName("cmbGraphScale");
    // Item i stands for kScales[i], for example "1:1 000" at index 2 for the value 1. An item
    // without its value there would make the copy read past the array.
    cmbGraphScale->addItems({"1:250", "1:500", "1:1 000", "1:2 000", "1:4 000", "1:10 000", "1:25 000", "1:50 000",
                             "1:100 000"});
    f->addRow("Méretarány:", cmbGraphScale);
    v->addLayout(f);
    cbShowPointCode = Check(p, "cbShowPointCode", "Pontkódok megjelenítése");
    v->addWidget(cbShowPointCode);
    v->addStretch();
  }
  // Jellegkódok
  {
    QWidget* p = AddPage(pages, lvOptMenu, "Jellegkódok");
    auto* v = new QVBoxLayout(p);
    auto* tb = new QToolBar(p);
    tb->setObjectName("tbPontjel");
    // Adds a toolbar button and, when a key is given, its shortcut. The three editing commands
    // have keys; saving and loading pass an empty one and work by the button alone.
    auto act = [this, tb, p](const char* name, const QString& text, const QString& hint, const QKeySequence& key,
                             std::function<void()> fn) {
      auto* a = tb->addAction(text);
      a->setObjectName(name);
      a->setToolTip(hint);
      if (!key.isEmpty()) {
        a->setShortcut(key);
        // With this context the key works while the focus is in a widget that holds the action or
        // in one of its children. The code table is no child of the toolbar, so the action is also
        // added to the page.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        p->addAction(a);
      }
      // The function is captured by value because fn ends with this call, while the button may be
      // pressed much later.
      connect(a, &QAction::triggered, this, [this, fn] {
        // 5 is the index of this page in the stack, counted from 0. A page added before this one
        // must raise the number, or the toolbar's commands would do nothing.
        if (pages->currentIndex() == 5) fn();
      });
    };
    act("tbiNew", "Új", "Új pontkód létrehozása", QKeySequence(Qt::Key_Insert), [this] { tbiNewClick(); });
    act("tbiEdit", "Módosít", "A kijelölt pontkód módosítása", QKeySequence(Qt::Key_F2), [this] { tbiEditClick(); });
    act("tbiDel", "Töröl", "A kijelölt pontkód törlése", QKeySequence(Qt::Key_Delete), [this] { tbiDelClick(); });
    tb->addSeparator();
    act("TBXItem1", "Mentés", "Pontkódok mentése fájlba", {}, [this] { SavePointCodesDialog(); });
    act("TBXItem2", "Betöltés", "Pontkódok betöltése fájlból", {}, [this] { LoadPointCodesDialog(); });
    vlePontjel = new QTableWidget(0, 2, p);
    vlePontjel->setObjectName("vlePontjel");
    vlePontjel->setHorizontalHeaderLabels({"Kód", "Pontjel"});
    vlePontjel->horizontalHeader()->setStretchLastSection(true);
    vlePontjel->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Typing into the cells is switched off, so that a change goes through the editor opened by
    // tbiEditClick. A double click, connected below, opens it as well.
    vlePontjel->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vlePontjel->verticalHeader()->setVisible(false);
    connect(vlePontjel, &QTableWidget::cellDoubleClicked, this, [this] { tbiEditClick(); });
    cbMjkPontjel = Check(p, "cbMjkPontjel", "Mérési jegyzőkönyv betöltéskor használja a Kód - Pontjel összerendelést");
    v->addWidget(tb);
    v->addWidget(vlePontjel, 1);
    v->addWidget(cbMjkPontjel);
  }
  // Durva hibák
  {
    QWidget* p = AddPage(pages, lvOptMenu, "Durva hibák");
    auto* f = new QFormLayout(p);
    edtErrDistLimit = Edit(p, "edtErrDistLimit", 100);
    edtErrDistLimit->installEventFilter(numeric);
    auto* row = new QHBoxLayout;
    row->addWidget(edtErrDistLimit);
    row->addWidget(new QLabel("m", p));
    row->addStretch();
    f->addRow("Durva távmérési hiba:", row);
    cbErrShowMessage = Check(p, "cbErrShowMessage", "Figyelmeztető ablak megjelenítése");
    cbErrDistGraph = Check(p, "cbErrDistGraph", "Hibás távmérés jelölése a Grafika ablakban");
    f->addRow(cbErrShowMessage);
    f->addRow(cbErrDistGraph);
  }
  // Pont beállítások
  {
    QWidget* p = AddPage(pages, lvOptMenu, "Pont beállítások");
    auto* v = new QVBoxLayout(p);
    auto* g = new QGridLayout;
    rptPszMin = Edit(p, "rptPszMin");
    rptPszMax = Edit(p, "rptPszMax");
    rptKodMin = Edit(p, "rptKodMin");
    rptKodMax = Edit(p, "rptKodMax");
    // The same limit of 20 is applied by Cut in CopyControlsToOptions; the two should be changed
    // together.
    for (QLineEdit* e : {rptPszMin, rptPszMax, rptKodMin, rptKodMax}) e->setMaxLength(20);
    rptFelt = new QComboBox(p);
    rptFelt->setObjectName("rptFelt");
    // The index is stored as a number in Options.RptFelt, 0 for "és" and 1 for "vagy", so the
    // order must not change. The same holds for the types in rptFeltType.
    rptFelt->addItems({"és", "vagy"});
    rptFeltType = new QComboBox(p);
    rptFeltType->setObjectName("rptFeltType");
    rptFeltType->addItems({"alappont", "részletpont"});
    // Connected after the items are in: the first item added changes the index, and the handler
    // would then write to lblRptOther, which is not created until the next statement. The label's
    // first text comes from CopyOptionsToControls.
    connect(rptFeltType, &QComboBox::currentIndexChanged, this, [this] { rptFeltTypeChange(); });
    lblRptOther = new QLabel(p);
    lblRptOther->setObjectName("lblRptOther");
    AddLabelled(g, 0, 0, "Pontszám:", rptPszMin);
    AddLabelled(g, 0, 2, "-", rptPszMax);
    g->addWidget(rptFelt, 1, 1);
    AddLabelled(g, 2, 0, "Pontkód:", rptKodMin);
    AddLabelled(g, 2, 2, "-", rptKodMax);
    AddLabelled(g, 3, 0, "esetén a pont:", rptFeltType);
    g->addWidget(lblRptOther, 4, 0, 1, 4);
    v->addLayout(g);
    auto* box = new QGroupBox(" Pont tárolás ", p);
    auto* bg = new QGridLayout(box);
    edtPointStoreDist = new QDoubleSpinBox(box);
    edtPointStoreDist->setObjectName("edtPointStoreDist");
    // The box limits and rounds what it is given: a stored 12.5 appears as 10.00 and is saved as
    // 10 at the next OK.
    edtPointStoreDist->setRange(0, 10);
    edtPointStoreDist->setSingleStep(0.01);
    edtPointStoreDist->setDecimals(2);
    cmbPointStore = new QComboBox(box);
    cmbPointStore->setObjectName("cmbPointStore");
    cmbPointSoreZ = new QComboBox(box);
    cmbPointSoreZ->setObjectName("cmbPointSoreZ");
    // The position in the list is the policy number that ShownPolicy checks, the same for the
    // plane position and the height: 0 "Régi", 1 "Új", 2 "Középérték".
    for (QComboBox* c : {cmbPointStore, cmbPointSoreZ}) c->addItems({"Régi", "Új", "Középérték"});
    chkPointStoreAsk = Check(box, "chkPointStoreAsk", "Rákérdez");
    bg->addWidget(new QLabel("Ha tárolt és az új pont távolásga kisebb mint", box), 0, 0, 1, 2);
    bg->addWidget(edtPointStoreDist, 0, 2);
    bg->addWidget(new QLabel("akkor:", box), 0, 3);
    AddLabelled(bg, 1, 0, "X és Y:", cmbPointStore);
    AddLabelled(bg, 2, 0, "Z:", cmbPointSoreZ);
    bg->addWidget(chkPointStoreAsk, 3, 0, 1, 2);
    v->addWidget(box);
    v->addStretch();
  }
  // Koordináta források
  {
    QWidget* p = AddPage(pages, lvOptMenu, "Koordináta források");
    auto* v = new QHBoxLayout(p);
    // Makes a two-column table inside its own titled box and returns both: the box goes into the
    // page layout, the table into a member.
    auto table = [p](const char* name, const QString& title, int rows) {
      auto* box = new QGroupBox(title, p);
      auto* l = new QVBoxLayout(box);
      auto* t = new QTableWidget(rows, 2, box);
      t->setObjectName(name);
      t->setHorizontalHeaderLabels({"Sorszám", "Megnevezés"});
      t->horizontalHeader()->setStretchLastSection(true);
      t->verticalHeader()->setVisible(false);
      l->addWidget(t);
      return std::make_pair(box, t);
    };
    auto [ub, ut] = table("vleUsrKrdSrc", " Felhasználói koordináta források ", 5);
    auto [bb, bt] = table("vleBuiltinKrdSrc", " Beépített koordináta források ", 15);
    vleUsrKrdSrc = ut;
    vleBuiltinKrdSrc = bt;
    for (int i = 0; i < 5; ++i) {
      auto* key = new QTableWidgetItem(QString("%1.").arg(i + 1));
      // Locks the number cell alone; the name beside it stays editable, as this is where users
      // enter their sources.
      key->setFlags(key->flags() & ~Qt::ItemIsEditable);
      vleUsrKrdSrc->setItem(i, 0, key);
      // This item must exist in each row, because CopyOptionsToControls sets its text without a
      // test for null. "?" is the sign for an unnamed source.
      vleUsrKrdSrc->setItem(i, 1, new QTableWidgetItem("?"));
    }
    for (int i = 0; i < 15; ++i) {
      vleBuiltinKrdSrc->setItem(i, 0, new QTableWidgetItem(QString("%1.").arg(i + 1)));
      // The names come from the shared KrdSrcNames list, which must hold at least the 15 entries
      // read here. They are filled in once, as nothing in the dialog changes them.
      vleBuiltinKrdSrc->setItem(i, 1, new QTableWidgetItem(QString::fromStdString(KrdSrcNames[i])));
    }
    vleBuiltinKrdSrc->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->addWidget(ub);
    v->addWidget(bb);
  }
  // "Egyéb" holds only a hidden group: an empty page gets no entry in the list. The check box
  // stays, so that the setting goes through the dialog unchanged.
  {
    // The box belongs to the dialog and is in neither the stack nor a layout, so it takes no page
    // number and no space.
    auto* box = new QGroupBox(this);
    box->setVisible(false);
    auto* bl = new QVBoxLayout(box);
    cbAutoUpdate = Check(box, "cbAutoUpdate", "Frissítések automatikus keresése");
    bl->addWidget(cbAutoUpdate);
  }
  // Clicking an entry shows its page. The list reports -1 when no row is current, and the page
  // then stays. The connection that follows works the other way round; the two do not loop,
  // because setting an unchanged index emits no signal.
  connect(lvOptMenu, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) pages->setCurrentIndex(row);
  });
  // A refused number field brings its page up: the list follows.
  connect(pages, &QStackedWidget::currentChanged, lvOptMenu, [this](int page) { lvOptMenu->setCurrentRow(page); });

  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Mégsem", this);
  btnCancel->setObjectName("btnCancel");
  btnApply = new QPushButton("Alkalmaz", this);
  btnApply->setObjectName("btnApply");
  // An exception must not pass through Qt's event handling, so it ends here as a message. accept
  // is the last step of btnOKClick, so after a failure the dialog is still open with what was
  // typed.
  connect(btnOK, &QPushButton::clicked, this, [this] {
    try {
      btnOKClick();
    } catch (const std::exception& e) {
      MsgError(e.what());
    }
  });
  // If the copy or the layer hook throws, the refill at the end of btnApplyClick is skipped as
  // well, and the typed values stay on the pages for another try.
  connect(btnApply, &QPushButton::clicked, this, [this] {
    try {
      btnApplyClick();
    } catch (const std::exception& e) {
      MsgError(e.what());
    }
  });
  // Closes without copying anything. Settings already taken over by "Alkalmaz" stay in force,
  // while later edits are overwritten when the dialog is next shown.
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnApply);
  auto* body = new QHBoxLayout;
  body->addWidget(lvOptMenu);
  body->addWidget(pages, 1);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(body, 1);
  lay->addLayout(buttons);
  resize(720, 460);
}

}  // namespace kv
