#include "uilang/numberfield.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <utility>

#include "common/vsstring.h"
#include "uilang/messagebox.h"

namespace kv {

namespace {

QString CleanLabel(QString t) {
  t.remove('&');
  // "Automatikus mentés:      percenként": the name is what stands before the colon.
  const qsizetype colon = t.indexOf(':');
  if (colon > 0) t.truncate(colon);
  return t.simplified();
}

QString LabelText(const QWidget* w) {
  if (auto* l = qobject_cast<const QLabel*>(w)) return CleanLabel(l->text());
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return CleanLabel(b->text());
  return {};
}

// The label beside item (a widget or a layout) in layout or any layout inside it.
QString LabelIn(QLayout* layout, QObject* item) {
  if (!layout) return {};
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* it = layout->itemAt(i);
    if (it == nullptr) continue;
    const bool here = it->widget() == item || it->layout() == item;
    if (here) {
      if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        QWidget* label = it->widget() ? form->labelForField(it->widget()) : form->labelForField(it->layout());
        if (label) return LabelText(label);
      } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        int row = 0, col = 0, rs = 0, cs = 0;
        grid->getItemPosition(i, &row, &col, &rs, &cs);
        for (int c = col - 1; c >= 0; --c)
          if (QLayoutItem* left = grid->itemAtPosition(row, c); left && left->widget()) {
            const QString t = LabelText(left->widget());
            if (!t.isEmpty()) return t;
            break;
          }
      } else if (qobject_cast<QBoxLayout*>(layout)) {
        for (int j = i - 1; j >= 0; --j)
          if (QLayoutItem* prev = layout->itemAt(j); prev && prev->widget()) {
            const QString t = LabelText(prev->widget());
            if (!t.isEmpty()) return t;
            break;
          }
        return QString();
      }
      return QString();
    }
    if (QLayout* inner = it->layout())
      if (const QString t = LabelIn(inner, item); !t.isEmpty()) return t;
  }
  return {};
}

// The layout that directly holds w, searched from root.
QLayout* HolderOf(QLayout* root, QWidget* w) {
  if (!root) return nullptr;
  if (root->indexOf(w) >= 0) return root;
  for (int i = 0; i < root->count(); ++i)
    if (QLayout* inner = root->itemAt(i) ? root->itemAt(i)->layout() : nullptr)
      if (QLayout* h = HolderOf(inner, w)) return h;
  return nullptr;
}

QString Article(const QString& name) {
  static const QString vowels = QStringLiteral("AÁEÉIÍOÓÖŐUÚÜŰ");
  if (name.isEmpty()) return QStringLiteral("A");
  // A letter standing alone is read by its name: "az X", "az Y", but "a Z".
  const bool alone = name.size() == 1 || !name[1].isLetter();
  if (alone && QStringLiteral("FLMNRSXY").contains(name[0].toUpper())) return QStringLiteral("Az");
  return vowels.contains(name[0].toUpper()) ? QStringLiteral("Az") : QStringLiteral("A");
}

QString Quoted(const QString& s) { return QStringLiteral("„") + s + QStringLiteral("”"); }

QString NumberText(double v) { return QString::number(v, 'g', 12); }

QString RangeText(const NumberRange& r) {
  const bool lo = r.Min > -std::numeric_limits<double>::max() && !(r.Integer && r.Min <= std::numeric_limits<int32_t>::min());
  const bool hi = r.Max < std::numeric_limits<double>::max() && !(r.Integer && r.Max >= std::numeric_limits<int32_t>::max());
  if (lo && hi) return NumberText(r.Min) + " és " + NumberText(r.Max) + " között";
  if (lo) return "legalább " + NumberText(r.Min);
  if (hi) return "legfeljebb " + NumberText(r.Max);
  return {};
}

// The range a refused value is told against: both ends of a whole-number field (its default
// ends are those of a 32-bit number, which a typed value can pass), the ends set of any other.
QString RefusalRangeText(const NumberRange& r) {
  if (!r.Integer) return RangeText(r);
  const double lo = std::max(r.Min, double(std::numeric_limits<int32_t>::min()));
  const double hi = std::min(r.Max, double(std::numeric_limits<int32_t>::max()));
  return NumberText(lo) + " és " + NumberText(hi) + " között";
}

// A text that begins with two signs ("+-5", "-+5"), blanks between them allowed.
bool TwoSigns(const QString& t) {
  if (t.isEmpty() || (t[0] != '+' && t[0] != '-')) return false;
  const QString rest = t.mid(1).trimmed();
  return !rest.isEmpty() && (rest[0] == '+' || rest[0] == '-');
}

NumberMessage& ProgramMessage() {
  static NumberMessage m;
  return m;
}

void Tell(QWidget* field, const QString& text, const NumberMessage& message) {
  if (message) {
    message(field, text);
  } else if (ProgramMessage()) {
    ProgramMessage()(field, text);
  } else {
    QWidget* w = field ? field->window() : nullptr;
    ShowMessage(w, QMessageBox::Warning, w ? w->windowTitle() : QString(), text);
  }
}

}  // namespace

QString FieldName(const QWidget* field) {
  if (!field) return {};
  const QVariant named = field->property("kvFieldName");
  if (named.isValid() && !named.toString().isEmpty()) return named.toString();
  // The label beside it in its parent's layouts; then a label that names it as its buddy.
  QWidget* w = const_cast<QWidget*>(field);
  if (QWidget* p = w->parentWidget()) {
    if (QString t = LabelIn(p->layout(), w); !t.isEmpty()) return t;
    // A field in a row layout inside a form: the form row's label.
    if (QLayout* holder = HolderOf(p->layout(), w); holder && holder != p->layout())
      if (QString t = LabelIn(p->layout(), holder); !t.isEmpty()) return t;
  }
  if (QWidget* top = w->window())
    for (const QLabel* l : top->findChildren<QLabel*>())
      if (l->buddy() == field) return CleanLabel(l->text());
  if (!field->toolTip().isEmpty()) return CleanLabel(field->toolTip());
  if (!field->accessibleName().isEmpty()) return field->accessibleName();
  return field->objectName();
}

bool ReadNumberText(const QString& text, const NumberRange& range, const QString& name, double& value,
                    QString& why) {
  const QString field = Article(name) + " " + Quoted(name);
  const QString t = text.trimmed();
  double v = 0;
  if (t.isEmpty()) {
    if (!range.EmptyIsZero || v < range.Min || v > range.Max) {
      why = field + " mező üres.";
      if (const QString r = RangeText(range); !r.isEmpty()) why += " Értéke " + r + " lehet.";
      return false;
    }
    value = 0;
    return true;
  }
  const std::string s = t.toStdString();
  if (!ParseNumber(s, v)) {
    double big = 0;
    const char* b = s.data() + (s[0] == '+' ? 1 : 0);
    const auto r = std::from_chars(b, s.data() + s.size(), big, std::chars_format::general);
    if (TwoSigns(t))
      why = field + " mezőben nem szám áll: " + Quoted(t) + ". Egy számnak egy előjele lehet.";
    else if (r.ec == std::errc::result_out_of_range && r.ptr == s.data() + s.size())
      why = field + " mezőben álló szám nem ábrázolható (túl nagy vagy túl kicsi): " + Quoted(t) + ".";
    else if (range.Integer)
      why = field + " mezőben nem szám áll: " + Quoted(t) + ". Egész számot írjon (például 12).";
    else
      why = field + " mezőben nem szám áll: " + Quoted(t) + ". A számot tizedesponttal írja (például 12.5).";
    return false;
  }
  // "-0" is a number, but a sign where the range has no negative numbers tells of a slip.
  if (range.Min >= 0 && t[0] == '-') {
    why = field + " mező értéke " + RefusalRangeText(range) + " lehet, nem " + Quoted(t) + ".";
    return false;
  }
  if (range.Integer && v != std::floor(v)) {
    why = field + " mezőbe egész számot írjon, nem " + Quoted(t) + ".";
    return false;
  }
  if (v < range.Min || v > range.Max) {
    why = field + " mező értéke " + RefusalRangeText(range) + " lehet, nem " + Quoted(t) + ".";
    return false;
  }
  value = v;
  return true;
}

void SetNumberMessage(NumberMessage message) { ProgramMessage() = std::move(message); }

bool ReadNumberField(QLineEdit* field, const NumberRange& range, double& value, const NumberMessage& message) {
  QString why;
  double v = 0;
  if (ReadNumberText(field->text(), range, FieldName(field), v, why)) {
    value = v;
    return true;
  }
  FocusField(field);
  field->selectAll();
  Tell(field, why, message);
  return false;
}

bool ReadNumberField(QLineEdit* field, const NumberRange& range, int32_t& value, const NumberMessage& message) {
  NumberRange r = range;
  r.Integer = true;
  r.Min = std::max(r.Min, double(std::numeric_limits<int32_t>::min()));
  r.Max = std::min(r.Max, double(std::numeric_limits<int32_t>::max()));
  double v = 0;
  if (!ReadNumberField(field, r, v, message)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

void FocusField(QWidget* field) {
  if (!field) return;
  // From the inside out, every page on the way becomes the current one.
  for (QWidget* w = field; w && !w->isWindow(); w = w->parentWidget()) {
    QWidget* p = w->parentWidget();
    if (auto* stack = qobject_cast<QStackedWidget*>(p)) {
      if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
        tabs->setCurrentWidget(w);
      else
        stack->setCurrentWidget(w);
    }
  }
  field->setFocus(Qt::OtherFocusReason);
}

namespace {

// The note of a refused key: a small window like a tooltip that takes no click, no key and no
// focus, so that a click where it stands reaches the window below it, and that stands where it
// covers no other field of its window. It goes with the next key, the next click, a change of
// focus, its window hidden, or after a few seconds.
class FieldNote : public QLabel {
 public:
  FieldNote() : QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                                    Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setObjectName("kvFieldNote");
    setWordWrap(true);
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    setFrameShape(QFrame::Box);
    setMargin(3);
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, &QWidget::hide);
    QObject::connect(qApp, &QApplication::focusChanged, this, [this] { hide(); });
    qApp->installEventFilter(this);
  }

  void Show(QWidget* field, const QString& text) {
    if (window_ != field->window()) {
      if (window_) window_->removeEventFilter(this);
      window_ = field->window();
      // Owned by the window, the note goes with it.
      setParent(window_, windowFlags());
      window_->installEventFilter(this);
    }
    setText(text);
    // Wrapped at a width a sentence reads well in.
    setMaximumWidth(420);
    setMinimumWidth(0);
    adjustSize();
    move(Place(field, size()));
    show();
    raise();
    timer_.start(6000);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::Wheel:
        if (isVisible()) hide();
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        // A click on the note itself is passed on below (see Pass) and hides it when released.
        if (isVisible() && o != this && o != static_cast<QObject*>(windowHandle())) hide();
        break;
      case QEvent::Hide:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowDeactivate:
        if (o == window_ && isVisible()) hide();
        break;
      default:
        break;
    }
    return false;
  }

  // Where the window system still gives the note a click (one that cannot make a window
  // transparent for input), the click goes on to the widget under it, as if the note were not
  // there: the press focuses that field, the release ends the note.
  void mousePressEvent(QMouseEvent* e) override { Pass(e); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { Pass(e); }
  void mouseMoveEvent(QMouseEvent* e) override { Pass(e); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    Pass(e);
    passTo_ = nullptr;
    hide();
  }

 private:
  void Pass(QMouseEvent* e) {
    const QPoint global = e->globalPosition().toPoint();
    if (e->type() == QEvent::MouseButtonPress || !passTo_) passTo_ = Below(global);
    QWidget* target = passTo_;
    if (!target) return;
    if (e->type() == QEvent::MouseButtonPress) {
      // What the click would give the widget had it reached it: its window active, the focus.
      if (!target->window()->isActiveWindow()) target->window()->activateWindow();
      for (QWidget* f = target; f; f = f->parentWidget()) {
        if (f->isEnabled() && (f->focusPolicy() & Qt::ClickFocus)) {
          f->setFocus(Qt::MouseFocusReason);
          break;
        }
        if (f->isWindow()) break;
      }
    }
    QMouseEvent copy(e->type(), QPointF(target->mapFromGlobal(global)), e->globalPosition(), e->button(),
                     e->buttons(), e->modifiers());
    QApplication::sendEvent(target, &copy);
  }

  // The widget under global in the note's window, else in another window of the program.
  QWidget* Below(const QPoint& global) const {
    auto at = [&](QWidget* top) -> QWidget* {
      if (!top || top == this || !top->isVisible() || !top->frameGeometry().contains(global)) return nullptr;
      QWidget* child = top->childAt(top->mapFromGlobal(global));
      return child ? child : top;
    };
    if (QWidget* w = at(window_)) return w;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top != window_ && top->isWindow())
        if (QWidget* w = at(top)) return w;
    return nullptr;
  }

  // The first place beside the field, then beside its window, that covers none of the window's
  // fields and buttons and lies on the screen.
  static QPoint Place(QWidget* field, const QSize& size) {
    QWidget* top = field->window();
    const QRect f(field->mapToGlobal(QPoint(0, 0)), field->size());
    const QRect w = top->frameGeometry();
    QList<QRect> taken;
    for (QWidget* other : top->findChildren<QWidget*>()) {
      if (!other->isVisible() || other->focusPolicy() == Qt::NoFocus) continue;
      // The field itself, what it is made of (a box's edit) and what holds it (a tab page).
      if (other == field || field->isAncestorOf(other) || other->isAncestorOf(field)) continue;
      taken.push_back(QRect(other->mapToGlobal(QPoint(0, 0)), other->size()));
    }
    const QScreen* screen = field->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const int gap = 4;
    const QPoint candidates[] = {
        {f.right() + gap, f.top() + (f.height() - size.height()) / 2},  // right of the field
        {f.left(), f.bottom() + 1 + 2},                                 // below it
        {f.left(), f.top() - size.height() - 2},                        // above it
        {w.right() + gap, f.top()},                                     // right of the window
        {w.left() - size.width() - gap, f.top()},                       // left of the window
        {f.left(), w.bottom() + gap},                                   // below the window
    };
    for (const QPoint& p : candidates) {
      const QRect r(p, size);
      if (area.isValid() && !area.contains(r)) continue;
      if (std::none_of(taken.begin(), taken.end(), [&](const QRect& t) { return t.intersects(r); })) return p;
    }
    // Nowhere free: beside the field, kept on the screen; the note lets every click through.
    QRect r(candidates[0], size);
    if (area.isValid()) {
      r.moveRight(std::min(r.right(), area.right()));
      r.moveBottom(std::min(r.bottom(), area.bottom()));
      r.moveLeft(std::max(r.left(), area.left()));
      r.moveTop(std::max(r.top(), area.top()));
    }
    return r.topLeft();
  }

  QPointer<QWidget> window_;
  QPointer<QWidget> passTo_;  // the widget a click on the note goes to
  QTimer timer_;
};

QPointer<FieldNote>& TheNote() {
  static QPointer<FieldNote> note;
  return note;
}

}  // namespace

void ShowFieldNote(QWidget* field, const QString& text) {
  if (!field || !qApp) return;
  if (!TheNote()) TheNote() = new FieldNote;
  TheNote()->Show(field, text);
}

QString FieldNoteText() { return TheNote() && TheNote()->isVisible() ? TheNote()->text() : QString(); }

QRect FieldNoteGeometry() { return TheNote() && TheNote()->isVisible() ? TheNote()->geometry() : QRect(); }

QString RefusedKeyNote(const QWidget* field, const QString& key) {
  const QString name = FieldName(field);
  return Quoted(key) + ": " + Article(name).toLower() + " " + Quoted(name) +
         (IsWholeNumberField(field) ? " mezőbe egész szám írható (például 12)."
                                    : " mezőbe csak számjegy, mínuszjel és tizedespont írható.");
}

void MarkWholeNumberField(QWidget* field) {
  if (field) field->setProperty("kvWholeNumber", true);
}

bool IsWholeNumberField(const QWidget* field) { return field && field->property("kvWholeNumber").toBool(); }

QLocale NumberBoxLocale() {
  // English as written in Switzerland: "." decimal point, "’" between thousands.
  static const QLocale locale = [] {
    QLocale l(QLocale::English, QLocale::Switzerland);
    if (l.decimalPoint() != "." || l.groupSeparator() == "," || l.groupSeparator() == ".") l = QLocale::c();
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
  }();
  return locale;
}

namespace {

const char* const kRefusingDigits = "kvRefusingDigits";

QAbstractSpinBox* NumberBox(QObject* o) {
  if (qobject_cast<QSpinBox*>(o) || qobject_cast<QDoubleSpinBox*>(o)) return static_cast<QAbstractSpinBox*>(o);
  return nullptr;
}

QString BoxRangeText(QAbstractSpinBox* box) {
  NumberRange r;
  if (auto* s = qobject_cast<QSpinBox*>(box)) {
    r = NumberRange::Whole(s->minimum(), s->maximum());
  } else if (auto* d = qobject_cast<QDoubleSpinBox*>(box)) {
    r = NumberRange::Real(d->minimum(), d->maximum());
  }
  const QString t = RangeText(r);
  return t.isEmpty() ? QString() : " " + t;
}

class NumberBoxRule : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::Polish:
        if (QAbstractSpinBox* box = NumberBox(o)) box->setLocale(NumberBoxLocale());
        return false;
      case QEvent::FocusOut:
        if (QAbstractSpinBox* box = NumberBox(o)) box->setProperty(kRefusingDigits, QVariant());
        return false;
      case QEvent::KeyPress:
        if (QAbstractSpinBox* box = NumberBox(o); box && !inside_) return Key(box, static_cast<QKeyEvent*>(e));
        return false;
      default:
        return false;
    }
  }

 private:
  void Deliver(QAbstractSpinBox* box, QKeyEvent* k) {
    inside_ = true;
    QCoreApplication::sendEvent(box, k);
    inside_ = false;
  }

  bool Key(QAbstractSpinBox* box, QKeyEvent* k) {
    const QString t = k->text();
    const bool printable = t.size() == 1 && t[0].unicode() >= 0x20 &&
                           !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    auto* edit = box->findChild<QLineEdit*>();
    if (!printable) {
      // Any other key (Home, an arrow, Backspace) ends the decimals.
      box->setProperty(kRefusingDigits, QVariant());
      return false;
    }
    const QChar c = t[0];
    const bool whole = qobject_cast<QSpinBox*>(box) != nullptr;
    const QString name = FieldName(box);
    // Where the refused point stood: the text and the cursor as they were after it.
    auto spot = [edit] {
      return edit ? edit->text() + QChar(0) + QString::number(edit->cursorPosition()) : QString();
    };
    if (whole && (c == '.' || c == ',')) {
      // The digits after the point must not join the whole part: "2.5" is no 25.
      box->setProperty(kRefusingDigits, spot());
      ShowFieldNote(box, Article(name) + " " + Quoted(name) +
                             " mezőbe csak egész szám írható: a tizedesjel és az utána írt számjegyek nem kerülnek bele.");
      return true;
    }
    if (whole && box->property(kRefusingDigits).isValid()) {
      // Only the digits typed right after the point, with the cursor where the point was
      // refused: a digit typed elsewhere (the cursor moved, the text selected or changed by the
      // mouse) is a digit of the number again.
      const bool there = edit && !edit->hasSelectedText() && box->property(kRefusingDigits).toString() == spot();
      if (c.isDigit() && there) {
        ShowFieldNote(box, Article(name) + " " + Quoted(name) +
                               " mezőbe csak egész szám írható: a tizedesjegyek nem kerülnek bele.");
        return true;
      }
      box->setProperty(kRefusingDigits, QVariant());
    }
    const QString before = edit ? edit->text() : QString();
    const QString selBefore = edit ? edit->selectedText() : QString();
    if (!whole && c == ',') {
      QKeyEvent point(QEvent::KeyPress, Qt::Key_Period, k->modifiers(), QStringLiteral("."), k->isAutoRepeat(),
                      static_cast<ushort>(k->count()));
      Deliver(box, &point);
    } else {
      Deliver(box, k);
    }
    if (edit && edit->text() == before && edit->selectedText() == selBefore)
      ShowFieldNote(box, Quoted(c == ',' ? QStringLiteral(",") : QString(c)) + ": " + Article(name).toLower() + " " +
                             Quoted(name) + " mezőbe" + BoxRangeText(box) +
                             (whole ? " egész szám írható." : " szám írható, tizedesponttal."));
    return true;
  }

  bool inside_ = false;
};

}  // namespace

void InstallNumberBoxRule() {
  static QPointer<NumberBoxRule> rule;
  if (rule || !QCoreApplication::instance()) return;
  rule = new NumberBoxRule(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(rule);
}

}  // namespace kv
