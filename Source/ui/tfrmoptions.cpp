#include "ui/tfrmoptions.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <system_error>

#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvkj.h"
#include "core/munkater.h"
#include "core/options.h"
#include "ui/edithelpers.h"

namespace kv {

namespace fs = std::filesystem;

TfrmOptions* frmOptions = nullptr;

const std::array<double, 9> TfrmOptions::kScales = {0.25, 0.5, 1, 2, 4, 10, 25, 50, 100};

QColor ColorRefToQColor(int32_t c) {
  const uint32_t u = static_cast<uint32_t>(c);
  return QColor(u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF);
}

int32_t QColorToColorRef(const QColor& c) {
  return static_cast<int32_t>(static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
                              (static_cast<uint32_t>(c.blue()) << 16));
}

int32_t AciColorRef(int index) {
  auto rgb = [](int r, int g, int b) { return QColorToColorRef(QColor(r, g, b)); };
  static const int base[10][3] = {{255, 255, 255}, {255, 0, 0},   {255, 255, 0},   {0, 255, 0},
                                  {0, 255, 255},   {0, 0, 255},   {255, 0, 255},   {255, 255, 255},
                                  {128, 128, 128}, {192, 192, 192}};
  if (index < 0 || index > 255) return 0;
  if (index < 10) return rgb(base[index][0], base[index][1], base[index][2]);
  if (index >= 250) {
    static const int grey[6] = {51, 91, 132, 173, 214, 255};
    const int v = grey[index - 250];
    return rgb(v, v, v);
  }
  // 24 hues of 15 degrees; in each, five brightness steps, each full and half saturated.
  const int hue = (index - 10) / 10 * 15;
  const int k = (index - 10) % 10;
  static const int value[5] = {255, 165, 127, 76, 38};
  QColor c = QColor::fromHsv(hue % 360, (k % 2) ? 127 : 255, value[k / 2]);
  return QColorToColorRef(c);
}

// ---- colour swatch

TColorShape::TColorShape(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::Box);
  setFixedSize(40, 20);
  setAutoFillBackground(true);
  SetColor(0);
}

void TColorShape::SetColor(int32_t colorref) {
  color_ = colorref;
  QPalette p = palette();
  p.setColor(QPalette::Window, ColorRefToQColor(colorref));
  setPalette(p);
  update();
}

void TColorShape::mouseReleaseEvent(QMouseEvent* e) {
  QFrame::mouseReleaseEvent(e);
  if (onRelease) onRelease(this);
}

// ---- colour chooser

TfrmColorSel::TfrmColorSel(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Szín kiválasztása");
  setObjectName("frmColorSel");
  palette_ = new QWidget(this);
  palette_->setFixedSize(32 * 16, 8 * 16);
  palette_->setMouseTracking(true);
  palette_->installEventFilter(this);
  shpSel = new TColorShape(this);
  shpNew = new TColorShape(this);
  shpAct = new TColorShape(this);
  lblInfo = new QLabel(this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText("Mégsem");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Régi:", this));
  row->addWidget(shpSel);
  row->addWidget(new QLabel("Új:", this));
  row->addWidget(shpNew);
  row->addWidget(new QLabel("Aktuális:", this));
  row->addWidget(shpAct);
  row->addWidget(lblInfo, 1);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(palette_);
  lay->addLayout(row);
  lay->addWidget(buttons);
}

void TfrmColorSel::Pick(int index) {
  new_ = AciColorRef(index);
  shpNew->SetColor(new_);
}

void TfrmColorSel::Hover(int index) {
  const QColor c = ColorRefToQColor(AciColorRef(index));
  shpAct->SetColor(AciColorRef(index));
  focus_ = index;
  lblInfo->setText(QString("%1   RGB ( %2 , %3 , %4 )").arg(index).arg(c.red()).arg(c.green()).arg(c.blue()));
  palette_->update();
}

bool TfrmColorSel::eventFilter(QObject* o, QEvent* e) {
  if (o != palette_) return QDialog::eventFilter(o, e);
  auto indexAt = [](const QPoint& p) {
    const int col = p.x() / 16, row = p.y() / 16;
    return col >= 0 && col < 32 && row >= 0 && row < 8 ? row * 32 + col : -1;
  };
  if (e->type() == QEvent::Paint) {
    QPainter p(palette_);
    for (int i = 0; i < 256; ++i) {
      const QRect r((i % 32) * 16 + 1, (i / 32) * 16 + 1, 14, 14);
      p.fillRect(r, ColorRefToQColor(AciColorRef(i)));
      if (i == focus_) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(r.adjusted(-1, -1, 0, 0));
      }
    }
    return true;
  }
  if (e->type() == QEvent::MouseMove) {
    const int i = indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
    if (i >= 0) Hover(i);
    return true;
  }
  if (e->type() == QEvent::MouseButtonPress) {
    const int i = indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
    if (i >= 0) Pick(i);
    return true;
  }
  return QDialog::eventFilter(o, e);
}

bool TfrmColorSel::Execute(int32_t& Color) {
  shpSel->SetColor(Color);
  shpNew->SetColor(Color);
  new_ = Color;
  if (exec() != QDialog::Accepted) return false;
  Color = new_;
  return true;
}

// ---- point-code editor

namespace {

int FindCodeRow(QTableWidget* t, const QString& code) {
  for (int r = 0; r < t->rowCount(); ++r)
    if (t->item(r, 0) && t->item(r, 0)->text() == code) return r;
  return -1;
}

void SetRow(QTableWidget* t, int r, const QString& code, const QString& sign) {
  t->setItem(r, 0, new QTableWidgetItem(code));
  t->setItem(r, 1, new QTableWidgetItem(sign));
}

}  // namespace

TfrmPontJelEdit::TfrmPontJelEdit(QTableWidget* table, QWidget* parent) : QDialog(parent), table_(table) {
  setWindowTitle("Pontjel szerkesztő");
  setObjectName("frmPontJelEdit");
  setAttribute(Qt::WA_DeleteOnClose);
  edtPontjel = new QLineEdit(this);
  edtPontjel->setObjectName("edtPontjel");
  edtPontjel->setMaxLength(20);
  edtPontjel->setToolTip("max 20 karakter");
  edtShort = new QLineEdit(this);
  edtShort->setObjectName("edtShort");
  edtShort->setMaxLength(6);
  edtShort->setToolTip("max 3 karakter");
  for (QLineEdit* e : {edtPontjel, edtShort}) MakeUpperCaseEdit(e);
  auto* btnOk = new QPushButton("OK", this);
  btnOk->setObjectName("btnOk");
  btnOk->setDefault(true);
  connect(btnOk, &QPushButton::clicked, this, &TfrmPontJelEdit::btnOkClick);
  auto* form = new QFormLayout(this);
  form->addRow("Pontjel:", edtPontjel);
  form->addRow("Rövidítés vagy Kód:", edtShort);
  form->addRow(btnOk);
}

void TfrmPontJelEdit::SetUpModeless(bool insert, const std::string& code, const std::string& sign) {
  insert_ = insert;
  edtShort->setText(QString::fromStdString(code));
  edtPontjel->setText(QString::fromStdString(sign));
}

void TfrmPontJelEdit::NewCode() {
  SetUpModeless(true, "", "");
  exec();
}

void TfrmPontJelEdit::EditCode(const std::string& Code, const std::string& Sign) {
  SetUpModeless(false, Code, Sign);
  exec();
}

void TfrmPontJelEdit::btnOkClick() {
  const QString sign = UpperQ(edtPontjel->text()).left(20);
  const QString code = UpperQ(edtShort->text()).left(6);
  if (sign.isEmpty()) {
    MsgError("Nem adott meg pontjelet!");
    edtPontjel->setFocus();
    return;
  }
  if (code.isEmpty()) {
    MsgError("Nem adott meg rövid kódot!");
    edtShort->setFocus();
    return;
  }
  if (insert_) {
    if (FindCodeRow(table_, code) >= 0) {
      MsgError("Ilyen kódú pont már szerepel egyszer!");
      edtShort->selectAll();
      return;
    }
    const int r = table_->rowCount();
    table_->insertRow(r);
    SetRow(table_, r, code, sign);
    edtPontjel->clear();
    edtShort->clear();
    edtPontjel->setFocus();
    return;
  }
  int current = table_->currentRow();
  const int existing = FindCodeRow(table_, code);
  if (existing >= 0) {
    table_->removeRow(existing);
    if (existing < current) --current;
  }
  if (current < 0 || current > table_->rowCount()) current = table_->rowCount();
  table_->insertRow(current);
  SetRow(table_, current, code, sign);
  table_->setCurrentCell(current, 0);
}

// ---- settings dialog

namespace {

const char* const kProjectsLockedText =
    "A munkaterületek mappáját csak akkor lehet megváltoztatni, ha nincs megnyitott munkaterület.";

}  // namespace

TfrmOptions::TfrmOptions(QWidget* parent) : QDialog(parent) {
  frmOptions = this;
  setObjectName("frmOptions");
  setWindowTitle("Program beállítások");
  BuildPages();
  askSaveCodesFile = [this] {
    return QFileDialog::getSaveFileName(this, "Pontkódok mentése", QString::fromStdString(Options.Projects),
                                        "Kovandor pontkódok (*.kvpk)");
  };
  askOpenCodesFile = [this] {
    return QFileDialog::getOpenFileName(this, "Pontkódok betöltése", QString::fromStdString(Options.Projects),
                                        "Kovandor pontkódok (*.kvpk)");
  };
  askLogoFile = [this] {
    return QFileDialog::getOpenFileName(
        this, "Logo", edtLogo->text(),
        "Mind (*.png *.jpg *.jpeg *.bmp *.ico);;JPEG Image File (*.jpg *.jpeg);;Bitképek (*.bmp);;Ikonok (*.ico)");
  };
  askProjectsFolder = [this] {
    return QFileDialog::getExistingDirectory(
        this, "Válassza ki azt a mappát amelyben a munkatarületeket tárolni kívánja", edtProjects->text());
  };
  Options.LoadFromIni();
  CopyOptionsToControls();
  SetPage(0);
}

namespace {

QWidget* AddPage(QStackedWidget* stack, QListWidget* list, const QString& caption) {
  auto* w = new QWidget(stack);
  stack->addWidget(w);
  list->addItem(caption);
  return w;
}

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

// Point-store policies: 0 keep, 1 new, 2 mean; any other value acts as 1.
int ShownPolicy(int32_t policy) { return policy >= 0 && policy <= 2 ? policy : 1; }

}  // namespace

void TfrmOptions::BuildPages() {
  lvOptMenu = new QListWidget(this);
  lvOptMenu->setObjectName("lvOptMenu");
  lvOptMenu->setMaximumWidth(170);
  pages = new QStackedWidget(this);
  auto* numeric = new NumericKeyFilter(this);

  // Általános
  {
    QWidget* p = AddPage(pages, lvOptMenu, "Általános");
    auto* f = new QFormLayout(p);
    udMaxtiz = new QSpinBox(p);
    udMaxtiz->setObjectName("udMaxtiz");
    udMaxtiz->setRange(1, 4);
    udMaxAng = new QSpinBox(p);
    udMaxAng->setObjectName("udMaxAng");
    udMaxAng->setRange(0, 2);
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
    cbCloseNotify->setVisible(false);
    f->addRow(cbGwf);
    cbLogo = Check(p, "cbLogo", "Logo a nyomtatványokon:");
    edtLogo = Edit(p, "edtLogo");
    imgLogo = new QLabel(p);
    imgLogo->setObjectName("imgLogo");
    imgLogo->setFixedSize(64, 64);
    imgLogo->setFrameShape(QFrame::StyledPanel);
    imgLogo->setAlignment(Qt::AlignCenter);
    imgLogo->setToolTip("Kattintson a kép kiválasztásához");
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
    auto* net = new QWidget(lim);
    auto* nl = new QHBoxLayout(net);
    rbNew = new QRadioButton("Új hálózat", net);
    rbNew->setObjectName("rbNew");
    rbOld = new QRadioButton("Régi hálózat", net);
    rbOld->setObjectName("rbOld");
    nl->addWidget(rbNew);
    nl->addWidget(rbOld);
    auto* w = new QWidget(lim);
    auto* wl = new QHBoxLayout(w);
    rbSulyTav = new QRadioButton("Távolság arányos", w);
    rbSulyTav->setObjectName("rbSulyTav");
    rbSulyEgyseg = new QRadioButton("Egyforma", w);
    rbSulyEgyseg->setObjectName("rbSulyEgyseg");
    wl->addWidget(rbSulyTav);
    wl->addWidget(rbSulyEgyseg);
    edtDistLimit = Edit(lim, "edtDistLimit");
    lg->addWidget(new QLabel("Hálózat:", lim), 0, 0);
    lg->addWidget(net, 0, 1);
    lg->addWidget(new QLabel("Súlyozás:", lim), 1, 0);
    lg->addWidget(w, 1, 1);
    lg->addWidget(new QLabel("Távmérés hibahatára:", lim), 2, 0);
    lg->addWidget(edtDistLimit, 2, 1);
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
    cmbPontJel->setEditable(true);
    f->addRow("Induló pontszám:", edtStartPsz);
    f->addRow("Növekmény:", edtPszInc);
    f->addRow("Pontjel:", cmbPontJel);
  }
  // Grafika
  {
    QWidget* p = AddPage(pages, lvOptMenu, "Grafika");
    auto* g = new QGridLayout(p);
    auto shape = [this, p](const char* name) {
      auto* s = new TColorShape(p);
      s->setObjectName(name);
      s->onRelease = [this](TColorShape* sh) { ChooseColor(sh); };
      return s;
    };
    shpWin = shape("shpWin");
    shpSel = shape("shpSel");
    shpGrid = shape("shpGrid");
    g->addWidget(new QLabel("Háttér:", p), 0, 0);
    g->addWidget(shpWin, 0, 1);
    g->addWidget(new QLabel("Kijelölés:", p), 0, 2);
    g->addWidget(shpSel, 0, 3);
    g->addWidget(new QLabel("Szelvényháló:", p), 0, 4);
    g->addWidget(shpGrid, 0, 5);
    cbAllowDrawing = Check(p, "cbAllowDrawing", "Rajzolás");
    g->addWidget(cbAllowDrawing, 1, 0, 1, 2);
    const char* names[5] = {"Alappontok", "Részletpontok", "Területszámítás", "Külső irány", "Részletmérés"};
    QStringList fonts = QFontDatabase::families();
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
      shp[i] = shape(("shp" + n).toLatin1().constData());
      cmbLw[i] = new QComboBox(p);
      cmbLw[i]->setObjectName("cmbLw" + n);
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
    g->setRowStretch(8, 1);
  }
  // Grafika2
  {
    QWidget* p = AddPage(pages, lvOptMenu, "Grafika2");
    auto* v = new QVBoxLayout(p);
    auto* box = new QGroupBox(" Távmérés ", p);
    box->setObjectName("rgTavGraphMode");
    auto* bl = new QVBoxLayout(box);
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
    auto act = [this, tb, p](const char* name, const QString& text, const QString& hint, const QKeySequence& key,
                             std::function<void()> fn) {
      auto* a = tb->addAction(text);
      a->setObjectName(name);
      a->setToolTip(hint);
      if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        p->addAction(a);
      }
      connect(a, &QAction::triggered, this, [this, fn] {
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
    for (QLineEdit* e : {rptPszMin, rptPszMax, rptKodMin, rptKodMax}) e->setMaxLength(20);
    rptFelt = new QComboBox(p);
    rptFelt->setObjectName("rptFelt");
    rptFelt->addItems({"és", "vagy"});
    rptFeltType = new QComboBox(p);
    rptFeltType->setObjectName("rptFeltType");
    rptFeltType->addItems({"alappont", "részletpont"});
    connect(rptFeltType, &QComboBox::currentIndexChanged, this, [this] { rptFeltTypeChange(); });
    lblRptOther = new QLabel(p);
    lblRptOther->setObjectName("lblRptOther");
    g->addWidget(new QLabel("Pontszám:", p), 0, 0);
    g->addWidget(rptPszMin, 0, 1);
    g->addWidget(new QLabel("-", p), 0, 2);
    g->addWidget(rptPszMax, 0, 3);
    g->addWidget(rptFelt, 1, 1);
    g->addWidget(new QLabel("Pontkód:", p), 2, 0);
    g->addWidget(rptKodMin, 2, 1);
    g->addWidget(new QLabel("-", p), 2, 2);
    g->addWidget(rptKodMax, 2, 3);
    g->addWidget(new QLabel("esetén a pont:", p), 3, 0);
    g->addWidget(rptFeltType, 3, 1);
    g->addWidget(lblRptOther, 4, 0, 1, 4);
    v->addLayout(g);
    auto* box = new QGroupBox(" Pont tárolás ", p);
    auto* bg = new QGridLayout(box);
    edtPointStoreDist = new QDoubleSpinBox(box);
    edtPointStoreDist->setObjectName("edtPointStoreDist");
    edtPointStoreDist->setRange(0, 10);
    edtPointStoreDist->setSingleStep(0.01);
    edtPointStoreDist->setDecimals(2);
    edtPointStoreDist->setLocale(QLocale::c());
    cmbPointStore = new QComboBox(box);
    cmbPointStore->setObjectName("cmbPointStore");
    cmbPointSoreZ = new QComboBox(box);
    cmbPointSoreZ->setObjectName("cmbPointSoreZ");
    for (QComboBox* c : {cmbPointStore, cmbPointSoreZ}) c->addItems({"Régi", "Új", "Középérték"});
    chkPointStoreAsk = Check(box, "chkPointStoreAsk", "Rákérdez");
    bg->addWidget(new QLabel("Ha tárolt és az új pont távolásga kisebb mint", box), 0, 0, 1, 2);
    bg->addWidget(edtPointStoreDist, 0, 2);
    bg->addWidget(new QLabel("akkor:", box), 0, 3);
    bg->addWidget(new QLabel("X és Y:", box), 1, 0);
    bg->addWidget(cmbPointStore, 1, 1);
    bg->addWidget(new QLabel("Z:", box), 2, 0);
    bg->addWidget(cmbPointSoreZ, 2, 1);
    bg->addWidget(chkPointStoreAsk, 3, 0, 1, 2);
    v->addWidget(box);
    v->addStretch();
  }
  // Koordináta források
  {
    QWidget* p = AddPage(pages, lvOptMenu, "Koordináta források");
    auto* v = new QHBoxLayout(p);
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
      key->setFlags(key->flags() & ~Qt::ItemIsEditable);
      vleUsrKrdSrc->setItem(i, 0, key);
      vleUsrKrdSrc->setItem(i, 1, new QTableWidgetItem("?"));
    }
    for (int i = 0; i < 15; ++i) {
      vleBuiltinKrdSrc->setItem(i, 0, new QTableWidgetItem(QString("%1.").arg(i + 1)));
      vleBuiltinKrdSrc->setItem(i, 1, new QTableWidgetItem(QString::fromStdString(KrdSrcNames[i])));
    }
    vleBuiltinKrdSrc->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->addWidget(ub);
    v->addWidget(bb);
  }
  // "Egyéb" holds only a hidden group: an empty page gets no entry in the list. The check box
  // stays, so that the setting goes through the dialog unchanged.
  {
    auto* box = new QGroupBox(this);
    box->setVisible(false);
    auto* bl = new QVBoxLayout(box);
    cbAutoUpdate = Check(box, "cbAutoUpdate", "Frissítések automatikus keresése");
    bl->addWidget(cbAutoUpdate);
  }
  connect(lvOptMenu, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) pages->setCurrentIndex(row);
  });

  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Mégsem", this);
  btnCancel->setObjectName("btnCancel");
  btnApply = new QPushButton("Alkalmaz", this);
  btnApply->setObjectName("btnApply");
  connect(btnOK, &QPushButton::clicked, this, [this] {
    try {
      btnOKClick();
    } catch (const std::exception& e) {
      MsgError(e.what());
    }
  });
  connect(btnApply, &QPushButton::clicked, this, [this] {
    try {
      btnApplyClick();
    } catch (const std::exception& e) {
      MsgError(e.what());
    }
  });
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

void TfrmOptions::SetPage(int page) {
  pages->setCurrentIndex(page);
  lvOptMenu->setCurrentRow(page);
}

int TfrmOptions::Page() const { return pages->currentIndex(); }

void TfrmOptions::showEvent(QShowEvent* e) {
  CopyOptionsToControls();
  // Greyed while a workspace is open, and the field says why.
  const bool open = Munkater.IsOpen();
  const QString why = open ? QString::fromUtf8(kProjectsLockedText) : QString();
  edtProjects->setEnabled(!open);
  edtProjects->setToolTip(why);
  btnSelectProjDir->setEnabled(!open);
  btnSelectProjDir->setToolTip(open ? why : QString("Könyvtár választás"));
  lvOptMenu->setCurrentRow(pages->currentIndex());
  UpdateReductionInfo();
  QDialog::showEvent(e);
}

bool TfrmOptions::eventFilter(QObject* o, QEvent* e) {
  if (o == imgLogo && (e->type() == QEvent::MouseButtonDblClick || e->type() == QEvent::MouseButtonRelease)) {
    imgLogoDblClick();
    return true;
  }
  return QDialog::eventFilter(o, e);
}

void TfrmOptions::UpdateReductionInfo() {
  const double zm = GetMeanZ();
  QPalette pal = lblVetredInfo->palette();
  if (zm > 0 && Munkater.Vetulet != 5) {
    pal.setColor(QPalette::WindowText, QColor(0, 128, 0));
    lblVetredInfo->setText(QString::asprintf("Rendben. A redukciók számíthatók. Átlagos magasság=%0.1f", zm));
    lblVetredInfo->setToolTip(QString());
  } else if (Munkater.Vetulet == 5) {
    pal.setColor(QPalette::WindowText, Qt::red);
    lblVetredInfo->setText("Hiba! A redukciók nem számíthatók. Vetületi rendszer=VNR");
    lblVetredInfo->setToolTip("Vetület nélküli rendszerben nem lehet vetületi redukciót számítani.");
  } else {
    pal.setColor(QPalette::WindowText, Qt::red);
    lblVetredInfo->setText(QString::asprintf("Hiba! A redukciók nem számíthatók. Átlagos magasság=%0.1f", zm));
    lblVetredInfo->setToolTip("Az aktuális vetületi rendszerben nincs tárolva adott magasságú pont.");
  }
  lblVetredInfo->setPalette(pal);
}

void TfrmOptions::rptFeltTypeChange() {
  lblRptOther->setText(rptFeltType->currentIndex() == 1 ? "egyébként minden pont alappont lesz."
                                                        : "egyébként minden pont részletpont lesz.");
}

void TfrmOptions::btnOKClick() {
  CopyControlsToOptions();
  if (setupLayers) setupLayers();
  accept();
}

void TfrmOptions::btnApplyClick() {
  CopyControlsToOptions();
  if (setupLayers) setupLayers();
  CopyOptionsToControls();
}

std::vector<std::pair<std::string, std::string>> TfrmOptions::PointCodeRows() const {
  std::vector<std::pair<std::string, std::string>> rows;
  for (int r = 0; r < vlePontjel->rowCount(); ++r) {
    auto text = [&](int c) { return vlePontjel->item(r, c) ? vlePontjel->item(r, c)->text().toStdString() : ""; };
    rows.emplace_back(text(0), text(1));
  }
  return rows;
}

namespace {
std::string S8(const QLineEdit* e) { return e->text().toStdString(); }
QString Q8(const std::string& s) { return QString::fromStdString(s); }
std::string Cut(const std::string& s, size_t n) {
  const QString q = QString::fromStdString(s);
  return q.size() <= static_cast<qsizetype>(n) ? s : q.left(static_cast<qsizetype>(n)).toStdString();
}
}  // namespace

void TfrmOptions::CopyControlsToOptions() {
  // 1. the point-code table
  PontjelTabla.clear();
  Options.PontjelLista.clear();
  for (const auto& [code, sign] : PointCodeRows()) {
    PontjelTabla.push_back({code, sign});
    Options.PontjelLista.push_back(sign);
  }
  Options.MjkKodPontjel = cbMjkPontjel->isChecked();
  // 2-3. colours and layers
  Options.Hatter = shpWin->Color();
  Options.Kijeloles = shpSel->Color();
  Options.Halo = shpGrid->Color();
  static const char* const layerNames[5] = {"Alappontok", "Reszletpontok", "Teruletszamitas", "Kulsoirany",
                                            "Reszletmeres"};
  for (int i = 0; i < 5; ++i) {
    Tlayer& l = Options.Foliak[i];
    l.Nev = layerNames[i];
    l.Be = cbLay[i]->isChecked();
    l.Szin = shp[i]->Color();
    l.Vonalvastagsag = static_cast<uint8_t>(cmbLw[i]->currentIndex() + 1);
    l.Betumeret = static_cast<uint8_t>(cmbTh[i]->currentIndex() + 1);
    l.Betutipus = cmbStyle[i]->currentText().toStdString();
  }
  // 4. detail-point rules
  Options.RptPszMin = Cut(S8(rptPszMin), 20);
  Options.RptPszMax = Cut(S8(rptPszMax), 20);
  Options.RptKodMin = Cut(S8(rptKodMin), 20);
  Options.RptKodMax = Cut(S8(rptKodMax), 20);
  Options.RptFelt = static_cast<uint8_t>(std::max(0, rptFelt->currentIndex()));
  Options.RptFeltTip = static_cast<uint8_t>(std::max(0, rptFeltType->currentIndex()));
  // 5. reductions and limits
  Options.RefCf = TextToReal(S8(edtRefCf));
  Options.TszVetDst = TextToReal(S8(edtTszVet));
  Options.UseRefCf = cbRefCf->isChecked();
  Options.DoTszVet = cbTszVet->isChecked();
  Options.LogRed = cbLogRed->isChecked();
  Options.UjHalozat = rbNew->isChecked();
  Options.SulyTav = rbSulyTav->isChecked();
  // 6.
  Options.Maxtiz = static_cast<uint8_t>(udMaxtiz->value());
  Options.Maxang = static_cast<uint8_t>(udMaxAng->value());
  Options.GWF = cbGwf->isChecked();
  Options.Projects = S8(edtProjects);
  Options.CloseNotify = cbCloseNotify->isChecked();
  Options.ShowPointCode = cbShowPointCode->isChecked();
  Options.Drawing = cbAllowDrawing->isChecked();
  // 7. user sources
  for (int i = 0; i < 5; ++i) {
    const QTableWidgetItem* it = vleUsrKrdSrc->item(i, 1);
    const std::string name = it ? it->text().trimmed().toStdString() : "";
    UserKrdSrcNames[i] = name == "?" ? std::string() : name;
  }
  SetUserKrdSrcNames(UserKrdSrcNames);
  // 8.
  Options.LogoFilename = S8(edtLogo);
  Options.LogoUse = cbLogo->isChecked();
  Options.ErrDistLimit = TextToReal(S8(edtErrDistLimit));
  Options.ErrShowMessage = cbErrShowMessage->isChecked();
  Options.ErrDistGraph = cbErrDistGraph->isChecked();
  Options.DistLimit = S8(edtDistLimit);
  Options.TavGraphMode = 0;
  for (int i = 0; i < 3; ++i)
    if (rgTavGraphMode[i]->isChecked()) Options.TavGraphMode = i;
  // 9. scale: the plan view follows a changed one
  if (cmbGraphScale->currentIndex() >= 0) Options.GraphScale = kScales[cmbGraphScale->currentIndex()];
  if (planScale && setPlanScale && planScale() != Options.GraphScale) setPlanScale(Options.GraphScale);
  // 10.
  Options.StartPsz = S8(edtStartPsz);
  Options.UjPontJel = cmbPontJel->currentText().toStdString();
  Options.PszInc = TextToInt(S8(edtPszInc));
  Options.PageLen = TextToInt(S8(edtPageLen));
  Options.PointStore = cmbPointStore->currentIndex();
  Options.PointStoreZ = cmbPointSoreZ->currentIndex();
  Options.PointStoreDist = edtPointStoreDist->value();
  Options.PointStoreAsk = chkPointStoreAsk->isChecked();
  // 11.
  Options.AutoSave = cbAutoSave->isChecked();
  Options.AutoSaveTime = TextToInt(S8(edtAutoSave));
  if (setAutoSave) setAutoSave(Options.AutoSave, Options.AutoSaveTime);
  // 12.
  Options.Tips = cbTips->isChecked();
  Options.CalcRptZ = cbCalcRptZ->isChecked();
  Options.AutoUpdate = cbAutoUpdate->isChecked();
  // 13.
  Options.SaveToIni();
}

void TfrmOptions::CopyOptionsToControls() {
  vlePontjel->setRowCount(0);
  for (const TPontjelRow& r : PontjelTabla) {
    const int row = vlePontjel->rowCount();
    vlePontjel->insertRow(row);
    SetRow(vlePontjel, row, Q8(r.Kod), Q8(r.Pontjel));
  }
  cbMjkPontjel->setChecked(Options.MjkKodPontjel);
  shpWin->SetColor(Options.Hatter);
  shpSel->SetColor(Options.Kijeloles);
  shpGrid->SetColor(Options.Halo);
  for (int i = 0; i < 5; ++i) {
    const Tlayer& l = Options.Foliak[i];
    cbLay[i]->setChecked(l.Be);
    shp[i]->SetColor(l.Szin);
    cmbLw[i]->setCurrentIndex(std::clamp<int>(l.Vonalvastagsag, 1, 5) - 1);
    cmbTh[i]->setCurrentIndex(std::clamp<int>(l.Betumeret, 1, 25) - 1);
    // A font this system lacks stays the layer's choice: it is offered in its sorted place, so
    // that the list shows it and OK writes it back unchanged.
    const QString font = Q8(l.Betutipus);
    if (!font.isEmpty() && cmbStyle[i]->findText(font) < 0) {
      int at = 0;
      while (at < cmbStyle[i]->count() && QString::compare(cmbStyle[i]->itemText(at), font, Qt::CaseInsensitive) < 0)
        ++at;
      cmbStyle[i]->insertItem(at, font);
    }
    cmbStyle[i]->setCurrentIndex(cmbStyle[i]->findText(font));
  }
  rptPszMin->setText(Q8(Options.RptPszMin));
  rptPszMax->setText(Q8(Options.RptPszMax));
  rptKodMin->setText(Q8(Options.RptKodMin));
  rptKodMax->setText(Q8(Options.RptKodMax));
  rptFelt->setCurrentIndex(Options.RptFelt < 2 ? Options.RptFelt : -1);
  rptFeltType->setCurrentIndex(Options.RptFeltTip < 2 ? Options.RptFeltTip : -1);
  rptFeltTypeChange();
  edtRefCf->setText(Q8(RealToText(0, 3, Options.RefCf)));
  edtTszVet->setText(Q8(RealToText(0, 1, Options.TszVetDst)));
  cbRefCf->setChecked(Options.UseRefCf);
  cbTszVet->setChecked(Options.DoTszVet);
  cbLogRed->setChecked(Options.LogRed);
  rbNew->setChecked(Options.UjHalozat);
  rbOld->setChecked(!Options.UjHalozat);
  rbSulyTav->setChecked(Options.SulyTav);
  rbSulyEgyseg->setChecked(!Options.SulyTav);
  udMaxtiz->setValue(Options.Maxtiz);
  udMaxAng->setValue(Options.Maxang);
  cbGwf->setChecked(Options.GWF);
  edtProjects->setText(Q8(Options.Projects));
  cbCloseNotify->setChecked(Options.CloseNotify);
  cbShowPointCode->setChecked(Options.ShowPointCode);
  cbAllowDrawing->setChecked(Options.Drawing);
  for (int i = 0; i < 5; ++i)
    vleUsrKrdSrc->item(i, 1)->setText(UserKrdSrcNames[i].empty() ? QString("?") : Q8(UserKrdSrcNames[i]));
  SetUserKrdSrcNames(UserKrdSrcNames);
  std::error_code ec;
  if (!Options.LogoFilename.empty() && fs::exists(fs::path(Options.LogoFilename), ec)) {
    edtLogo->setText(Q8(Options.LogoFilename));
    cbLogo->setChecked(Options.LogoUse);
    LoadLogoPicture(Q8(Options.LogoFilename));
  } else {
    edtLogo->clear();
    cbLogo->setChecked(false);
    imgLogo->clear();
    Options.LogoFilename.clear();
    Options.LogoUse = false;
  }
  edtErrDistLimit->setText(Q8(RealToText(0, Options.Maxtiz, Options.ErrDistLimit)));
  cbErrShowMessage->setChecked(Options.ErrShowMessage);
  cbErrDistGraph->setChecked(Options.ErrDistGraph);
  edtDistLimit->setText(Q8(Options.DistLimit));
  for (int i = 0; i < 3; ++i) rgTavGraphMode[i]->setChecked(Options.TavGraphMode == i);
  for (size_t i = 0; i < kScales.size(); ++i)
    if (kScales[i] == Options.GraphScale) cmbGraphScale->setCurrentIndex(static_cast<int>(i));
  edtStartPsz->setText(Q8(Options.StartPsz));
  cmbPontJel->clear();
  for (const std::string& s : Options.PontjelLista) cmbPontJel->addItem(Q8(s));
  cmbPontJel->setCurrentText(Q8(Options.UjPontJel));
  edtPszInc->setText(QString::number(Options.PszInc));
  edtPageLen->setText(QString::number(Options.PageLen));
  // A policy outside the list (3, a new workspace's) acts as "Új" and is shown so.
  cmbPointStore->setCurrentIndex(ShownPolicy(Options.PointStore));
  cmbPointSoreZ->setCurrentIndex(ShownPolicy(Options.PointStoreZ));
  edtPointStoreDist->setValue(Options.PointStoreDist);
  chkPointStoreAsk->setChecked(Options.PointStoreAsk);
  cbAutoSave->setChecked(Options.AutoSave);
  edtAutoSave->setText(QString::number(Options.AutoSaveTime));
  if (setAutoSave) setAutoSave(Options.AutoSave, Options.AutoSaveTime);
  cbTips->setChecked(Options.Tips);
  cbCalcRptZ->setChecked(Options.CalcRptZ);
  cbAutoUpdate->setChecked(Options.AutoUpdate);
}

void TfrmOptions::ChooseColor(TColorShape* s) {
  TfrmColorSel dlg(this);
  int32_t c = s->Color();
  if (dlg.Execute(c)) s->SetColor(c);
}

void TfrmOptions::tbiNewClick() {
  auto* dlg = new TfrmPontJelEdit(vlePontjel, this);
  dlg->NewCode();
}

void TfrmOptions::tbiEditClick() {
  const int r = vlePontjel->currentRow();
  if (r < 0) return;
  auto* dlg = new TfrmPontJelEdit(vlePontjel, this);
  dlg->EditCode(vlePontjel->item(r, 0)->text().toStdString(), vlePontjel->item(r, 1)->text().toStdString());
}

void TfrmOptions::tbiDelClick() {
  const int r = vlePontjel->currentRow();
  if (r < 0) {
    MsgError("Hiba");
    return;
  }
  vlePontjel->removeRow(r);
}

void TfrmOptions::SavePointCodes(const std::string& file) const {
  std::string text;
  for (const auto& [code, sign] : PointCodeRows()) text += code + "=" + sign + "\r\n";
  WriteFileAtomic(fs::path(file), Utf8ToCp1250(text));
}

void TfrmOptions::LoadPointCodes(const std::string& file) {
  const std::string text = Cp1250ToUtf8(ReadFileBytes(fs::path(file)));
  vlePontjel->setRowCount(0);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (line.empty() || eq == std::string::npos) continue;
    const QString code = UpperQ(Q8(line.substr(0, eq))).left(6);
    const QString sign = UpperQ(Q8(line.substr(eq + 1))).left(20);
    if (code.isEmpty() || FindCodeRow(vlePontjel, code) >= 0) continue;  // codes stay unique
    const int r = vlePontjel->rowCount();
    vlePontjel->insertRow(r);
    SetRow(vlePontjel, r, code, sign);
  }
}

void TfrmOptions::SavePointCodesDialog() {
  QString file = askSaveCodesFile ? askSaveCodesFile() : QString();
  if (file.isEmpty()) return;
  if (!file.endsWith(".kvpk", Qt::CaseInsensitive)) file += ".kvpk";
  SavePointCodes(file.toStdString());
}

void TfrmOptions::LoadPointCodesDialog() {
  const QString file = askOpenCodesFile ? askOpenCodesFile() : QString();
  if (!file.isEmpty()) LoadPointCodes(file.toStdString());
}

bool TfrmOptions::LoadLogoPicture(const QString& file) {
  QPixmap pm(file);
  if (pm.isNull()) {
    imgLogo->clear();
    return false;
  }
  imgLogo->setPixmap(pm.scaled(imgLogo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  imgLogo->setToolTip(file);
  return true;
}

void TfrmOptions::imgLogoDblClick() {
  const QString file = askLogoFile ? askLogoFile() : QString();
  if (file.isEmpty()) return;
  edtLogo->setText(file);
  LoadLogoPicture(file);
  cbLogo->setChecked(true);
}

void TfrmOptions::btnSelectProjDirClick() {
  if (Munkater.IsOpen()) {
    MsgInfo(kProjectsLockedText);
    return;
  }
  const QString dir = askProjectsFolder ? askProjectsFolder() : QString();
  if (!dir.isEmpty()) edtProjects->setText(dir);
}

}  // namespace kv
