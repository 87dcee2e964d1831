#include "uilang/messagebox.h"
#include "kvcalc/calculator.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/fileutils.h"
#include "common/inifile.h"

namespace kv {

namespace {

constexpr const char* kSection = "KVCalc";

struct Key {
  const char* caption;
  const char* hint;
};

// Five buttons a row; an empty caption leaves the place empty.
const Key kBasic[6][5] = {
    {{"C", ""}, {"<--", "Törlés visszafelé"}, {"sqrt", "Négyzetgyök"}, {"/", ""}, {"1/x", ""}},
    {{"7", ""}, {"8", ""}, {"9", ""}, {"*", ""}, {"x^2", ""}},
    {{"4", ""}, {"5", ""}, {"6", ""}, {"+", ""}, {"x^3", ""}},
    {{"1", ""}, {"2", ""}, {"3", ""}, {"-", ""}, {"x^y", ""}},
    {{"0", ""}, {".", ""}, {"pi", ""}, {"(", ""}, {")", ""}},
    {{"=", ""}, {"MS", "Tárolás a memóriában"}, {"M+", "Hozzáadás a memóriához"}, {"MR", "Memória előhívása"},
     {"MC", "Memória törlése"}},
};
const Key kScientific[6][5] = {
    {{"sin", ""}, {"cos", ""}, {"tan", ""}, {"log", ""}, {"10^x", ""}},
    {{"asin", ""}, {"acos", ""}, {"atan", ""}, {"ln", ""}, {"e^x", ""}},
    {{"x->rad", ""}, {"x->deg", ""}, {"x->dms", ""}, {"round", "Kerekít"}, {"trunc", "Levág"}},
    {{"pol(x,y)", ""}, {"rec(x,y)", ""}, {"", ""}, {"", ""}, {"", ""}},
    {{"x->A", ""}, {"x->B", ""}, {"x->C", ""}, {"x->D", ""}, {"x->E", ""}},
    {{"A->x", ""}, {"B->x", ""}, {"C->x", ""}, {"D->x", ""}, {"E->x", ""}},
};

bool Finite(const kvinterpreter::Value& v) {
  if (v.Items.empty()) return false;
  for (double d : v.Items)
    if (!std::isfinite(d)) return false;
  return true;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

std::string CalcNumberText(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", v);
  std::string s(buf);
  for (char& c : s)
    if (c == ',') c = '.';  // whatever LC_NUMERIC says
  return s;
}

std::optional<double> CalcTextToNumber(const std::string& text) {
  size_t a = text.find_first_not_of(" \t"), b = text.find_last_not_of(" \t");
  if (a == std::string::npos) return std::nullopt;
  const char* first = text.data() + a;
  const char* last = text.data() + b + 1;
  if (*first == '+') ++first;
  double v = 0;
  const auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end != last || !std::isfinite(v)) return std::nullopt;
  return v;
}

TfrmKovandorCalc::TfrmKovandorCalc(std::filesystem::path settingsFile, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      settingsFile_(settingsFile.empty() ? SettingsFolder() / "KVCalc.ini" : std::move(settingsFile)) {
  setObjectName("frmKovandorCalc");
  setWindowTitle("Kovandor - Számológép");
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // sized to its contents

  toolbar = new QToolBar("Számológép", this);
  toolbar->setObjectName("tbCalc");
  auto* menu = new QMenu("Szerkeszt", this);
  menu->setObjectName("mnuSzerkeszt");
  lstCalc = new QListWidget(this);
  lstCalc->setObjectName("lstCalc");
  lstCalc->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lstCalc->setMinimumHeight(140);
  // The edit keys act on the history only while it has the focus; in the expression edit
  // Ctrl+C, Ctrl+X, Del and Ctrl+Del keep their editing meaning.
  auto addItem = [&](const char* caption, const char* name, QKeySequence key, auto slot) {
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetShortcut);
    connect(a, &QAction::triggered, this, slot);
    menu->addAction(a);
    lstCalc->addAction(a);
    return a;
  };
  actCopy = addItem("Másol", "mnuMasol", QKeySequence("Ctrl+C"), [this] { CopySelected(false); });
  actCut = addItem("Kivág", "mnuKivag", QKeySequence("Ctrl+X"), [this] { CopySelected(true); });
  actDelete = addItem("Töröl", "mnuTorol", QKeySequence(Qt::Key_Delete), [this] { DeleteSelected(); });
  actClear = addItem("Mindent töröl", "mnuMindentTorol", QKeySequence("Ctrl+Del"), [this] { lstCalc->clear(); });
  auto* editButton = new QToolButton(toolbar);
  editButton->setText("Szerkeszt");
  editButton->setMenu(menu);
  editButton->setPopupMode(QToolButton::InstantPopup);
  toolbar->addWidget(editButton);
  cbRAD = new QRadioButton("RAD", toolbar);
  cbRAD->setObjectName("cbRAD");
  cbRAD->setToolTip("Szögek értelmezése: radián");
  cbDEG = new QRadioButton("DEG", toolbar);
  cbDEG->setObjectName("cbDEG");
  cbDEG->setToolTip("Szögek értelmezése: fok (.tizedfok)");
  cbDMS = new QRadioButton("DMS", toolbar);
  cbDMS->setObjectName("cbDMS");
  cbDMS->setToolTip("Szögek értelmezése: fok.ppmm");
  for (QRadioButton* r : {cbRAD, cbDEG, cbDMS}) {
    r->setFocusPolicy(Qt::NoFocus);
    toolbar->addWidget(r);
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on) ModeChanged();
    });
  }
  cbRAD->setChecked(true);
  toolbar->addSeparator();
  lblM = new QLabel("M= 0", toolbar);
  lblM->setObjectName("lblM");
  toolbar->addWidget(lblM);
  layout->addWidget(toolbar);

  lstCalc->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lstCalc, &QListWidget::customContextMenuRequested, this,
          [this, menu](const QPoint& p) { menu->exec(lstCalc->viewport()->mapToGlobal(p)); });
  connect(lstCalc, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* it) { HistoryDoubleClicked(lstCalc->row(it)); });
  layout->addWidget(lstCalc);

  edtCalc = new QLineEdit(this);
  edtCalc->setObjectName("edtCalc");
  QFont bold = edtCalc->font();
  bold.setBold(true);
  edtCalc->setFont(bold);
  edtCalc->installEventFilter(this);
  layout->addWidget(edtCalc);

  pages = new QTabWidget(this);
  pages->setObjectName("pcCalc");
  BuildButtons();
  layout->addWidget(pages);

  LoadSettings();
  pages->setCurrentIndex(0);
  ModeChanged();
  ShowMemory();
  edtCalc->setFocus();
  if (QScreen* s = QApplication::primaryScreen()) {
    adjustSize();
    move(s->availableGeometry().center() - rect().center());
  }
}

void TfrmKovandorCalc::BuildButtons() {
  auto page = [this](const Key (&keys)[6][5], const char* title, const char* name) {
    auto* w = new QWidget(pages);
    w->setObjectName(name);
    auto* g = new QGridLayout(w);
    g->setSpacing(3);
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 5; ++c) {
        const Key& k = keys[r][c];
        if (!*k.caption) continue;
        auto* b = new QPushButton(k.caption, w);
        b->setFocusPolicy(Qt::NoFocus);  // the edit keeps the caret and the selection
        b->setMinimumWidth(56);
        if (*k.hint) b->setToolTip(k.hint);
        const QString caption = k.caption;
        connect(b, &QPushButton::clicked, this, [this, caption] { Pressed(caption); });
        g->addWidget(b, r, c);
        if (r == 5 && &keys == &kScientific) regToEdit[size_t(c)] = b;
      }
    pages->addTab(w, title);
  };
  page(kBasic, "Alapműveletek", "tsAlap");
  page(kScientific, "Tudományos", "tsTudomanyos");
}

QPushButton* TfrmKovandorCalc::Button(const QString& caption) const {
  for (QPushButton* b : pages->findChildren<QPushButton*>())
    if (b->text() == caption) return b;
  return nullptr;
}

QRadioButton* TfrmKovandorCalc::ModeButton(int mode) const { return mode == 1 ? cbDEG : mode == 2 ? cbDMS : cbRAD; }

QAction* TfrmKovandorCalc::EditAction(const QString& caption) const {
  for (QAction* a : {actCopy, actCut, actDelete, actClear})
    if (a->text() == caption) return a;
  return nullptr;
}

void TfrmKovandorCalc::SetText(const QString& text, bool caretToEnd) {
  edtCalc->setText(text);
  if (caretToEnd) CaretToEnd();
}

void TfrmKovandorCalc::CaretToEnd() {
  edtCalc->deselect();
  edtCalc->setCursorPosition(int(edtCalc->text().size()));
  edtCalc->setFocus();
}

void TfrmKovandorCalc::SelectBlank() {
  edtCalc->setFocus();
  edtCalc->setSelection(int(edtCalc->text().size()) - 2, 1);
}

void TfrmKovandorCalc::ModeChanged() { AngleSuffix = cbDEG->isChecked() ? "deg" : cbDMS->isChecked() ? "dms" : ""; }

void TfrmKovandorCalc::Pressed(const QString& k) {
  const QString E = edtCalc->text();
  const QString S = Q(AngleSuffix);
  static const QString kAppend = "0123456789";
  if ((k.size() == 1 && (kAppend.contains(k) || QString(".()+-*/").contains(k))) || k == "pi") {
    SetText(E + k);
  } else if (k == "1/x") {
    SetText("1/" + E);
  } else if (k == "sqrt") {
    SetText("sqrt(" + E + ")");
  } else if (k == "x^2") {
    SetText("sqr(" + E + ")");
  } else if (k == "x^3") {
    SetText("power(" + E + ",3)");
  } else if (k == "x^y") {
    SetText("power(" + E + ", )", false);
    SelectBlank();
  } else if (k == "sin" || k == "cos" || k == "tan") {
    SetText(k + S + "(" + E + ")");
  } else if (k == "asin" || k == "acos" || k == "atan") {
    SetText("arc" + k.mid(1) + S + "(" + E + ")");
  } else if (k == "log") {
    SetText("log(10," + E + ")");
  } else if (k == "10^x") {
    SetText("power(10," + E + ")");
  } else if (k == "ln") {
    SetText("ln(" + E + ")");
  } else if (k == "e^x") {
    SetText("exp(" + E + ")");
  } else if (k == "round" || k == "trunc") {
    SetText(k + "(" + E + ")");
  } else if (k == "pol(x,y)" || k == "rec(x,y)") {
    SetText(k.left(3) + S + "(" + E + ", )", false);
    SelectBlank();
  } else if (k == "x->rad") {
    if (!AngleSuffix.empty()) SetText(S + "rad(" + E + ")");
  } else if (k == "x->deg" || k == "x->dms") {
    const QString to = k.mid(3);
    if (Q(AngleSuffix) == to) return;
    SetText((AngleSuffix.empty() ? QString("rad") : S) + to + "(" + E + ")");
  } else if (k == "C") {
    edtCalc->clear();
  } else if (k == "<--") {
    SetText(E.left(E.size() - 1));
  } else if (k == "=") {
    Evaluate();
  } else if (k == "MS" || k == "M+") {
    StoreInMemory(k == "M+");
  } else if (k == "MR") {
    if (Memory != 0) {
      edtCalc->insert(Q(CalcNumberText(Memory)));
      CaretToEnd();
    }
  } else if (k == "MC") {
    Memory = 0;
    ShowMemory();
  } else if (k.size() == 4 && k.startsWith("x->")) {
    Reg[size_t(k[3].unicode() - 'A')] = E.toStdString();
    ShowMemory();
  } else if (k.size() == 4 && k.endsWith("->x")) {
    const std::string& r = Reg[size_t(k[0].unicode() - 'A')];
    if (!r.empty()) {
      edtCalc->insert(Q(r));
      CaretToEnd();
    }
  }
}

void TfrmKovandorCalc::AppendResult(const std::string& text) {
  lstCalc->addItem(Q(" > " + text));
  edtCalc->setText(Q(text));
}

void TfrmKovandorCalc::Evaluate() {
  const std::string expr = edtCalc->text().toStdString();
  if (expr.empty()) return;
  kvinterpreter::Value v;
  bool ok = false;
  try {
    kvinterpreter::Solve_Expression(expr.c_str(), v);
    ok = Finite(v);  // 1/0 or sqrt(-1) is an expression that cannot be evaluated
  } catch (const std::exception&) {
  }
  if (ok) {
    CalcResult = v;
    lstCalc->addItem(Q(expr));
    for (double d : v.Items) AppendResult(CalcNumberText(d));
  } else {
    double one = 0;
    try {
      kvinterpreter::Value w;
      kvinterpreter::Call_Func(w, expr.c_str(), {}, 0);
      one = w.AsDouble();
      ok = std::isfinite(one);
      if (ok) CalcResult = w;
    } catch (const std::exception&) {
    }
    if (!ok) {
      ShowMessage(this, QMessageBox::Warning, "Számológép", "Hibás kifejezés!");
      return;
    }
    lstCalc->addItem(Q(expr));
    AppendResult(CalcNumberText(one));
  }
  CaretToEnd();
  lstCalc->clearSelection();
  lstCalc->setCurrentRow(lstCalc->count() - 1);
}

void TfrmKovandorCalc::StoreInMemory(bool add) {
  Evaluate();
  const std::string text = edtCalc->text().toStdString();
  const std::optional<double> v = CalcTextToNumber(text);
  if (!v) {
    ShowMessage(this, QMessageBox::Warning, "KVCalc", Q("'" + text + "' nem érvényes szám."));
    return;
  }
  Memory = add ? Memory + *v : *v;
  ShowMemory();
}

void TfrmKovandorCalc::ShowMemory() {
  lblM->setText(Q("M= " + CalcNumberText(Memory)));
  for (size_t i = 0; i < Reg.size(); ++i)
    if (regToEdit[i]) regToEdit[i]->setToolTip(Q(Reg[i]));
}

void TfrmKovandorCalc::HistoryDoubleClicked(int row) {
  if (row < 0) return;
  const QString line = lstCalc->item(row)->text();
  const qsizetype at = line.indexOf('>');
  SetText((at < 0 ? line : line.mid(at + 1)).trimmed());
}

void TfrmKovandorCalc::CopySelected(bool cut) {
  QString text;
  for (int i = 0; i < lstCalc->count(); ++i)
    if (lstCalc->item(i)->isSelected()) text += lstCalc->item(i)->text() + "\r\n";
  QApplication::clipboard()->setText(text);
  if (cut) DeleteSelected();
}

void TfrmKovandorCalc::DeleteSelected() {
  for (int i = lstCalc->count() - 1; i >= 0; --i)
    if (lstCalc->item(i)->isSelected()) delete lstCalc->takeItem(i);
}

void TfrmKovandorCalc::LoadSettings() {
  TIniFile ini(settingsFile_);
  // Radio buttons: the last one set wins, as each setting clears the others.
  if (ini.ReadBool(kSection, "RAD", true)) cbRAD->setChecked(true);
  if (ini.ReadBool(kSection, "DEG", false)) cbDEG->setChecked(true);
  if (ini.ReadBool(kSection, "DMS", false)) cbDMS->setChecked(true);
  Memory = CalcTextToNumber(ini.ReadString(kSection, "M", "0")).value_or(0);
  for (size_t i = 0; i < Reg.size(); ++i) Reg[i] = ini.ReadString(kSection, std::string(1, char('A' + i)), "");
  edtCalc->setText(Q(ini.ReadString(kSection, "x", "")));
  lstCalc->clear();
  for (const std::string& line : ini.ReadStreamLines(kSection, "lst")) lstCalc->addItem(Q(line));
  if (lstCalc->count() > 0) lstCalc->setCurrentRow(lstCalc->count() - 1);
}

void TfrmKovandorCalc::SaveSettings() {
  TIniFile ini(settingsFile_);
  ini.WriteBool(kSection, "RAD", cbRAD->isChecked());
  ini.WriteBool(kSection, "DEG", cbDEG->isChecked());
  ini.WriteBool(kSection, "DMS", cbDMS->isChecked());
  ini.WriteString(kSection, "M", CalcNumberText(Memory));
  for (size_t i = 0; i < Reg.size(); ++i) ini.WriteString(kSection, std::string(1, char('A' + i)), Reg[i]);
  ini.WriteString(kSection, "x", edtCalc->text().toStdString());
  std::vector<std::string> lines;
  for (int i = 0; i < lstCalc->count(); ++i) lines.push_back(lstCalc->item(i)->text().toStdString());
  ini.WriteStreamLines(kSection, "lst", lines);
  ini.UpdateFile();
}

void TfrmKovandorCalc::closeEvent(QCloseEvent* e) {
  try {
    SaveSettings();
  } catch (const std::exception&) {
    // a settings folder that cannot be written loses only the calculator's state
  }
  e->accept();
}

void TfrmKovandorCalc::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) CaretToEnd();
  QWidget::changeEvent(e);
}

bool TfrmKovandorCalc::eventFilter(QObject* o, QEvent* e) {
  if (o == edtCalc && e->type() == QEvent::KeyRelease) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (!k->isAutoRepeat() && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
      Evaluate();
      return true;
    }
  }
  return QWidget::eventFilter(o, e);
}

}  // namespace kv
