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
#include <QPointer>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolTip>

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
    else
      why = field + " mezőben nem szám áll: " + Quoted(t) + ". A számot tizedesponttal írja (például 12.5).";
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

void ShowFieldNote(QWidget* field, const QString& text) {
  if (!field) return;
  QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), text, field, QRect(), 6000);
}

QString RefusedKeyNote(const QWidget* field, const QString& key) {
  const QString name = FieldName(field);
  return Quoted(key) + ": " + Article(name).toLower() + " " + Quoted(name) +
         " mezőbe csak számjegy, mínuszjel és tizedespont írható.";
}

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
        if (QAbstractSpinBox* box = NumberBox(o)) box->setProperty(kRefusingDigits, false);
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
    if (!printable) {
      if (!t.isEmpty()) box->setProperty(kRefusingDigits, false);
      return false;
    }
    const QChar c = t[0];
    const bool whole = qobject_cast<QSpinBox*>(box) != nullptr;
    const QString name = FieldName(box);
    if (whole && (c == '.' || c == ',')) {
      // The digits after the point must not join the whole part: "2.5" is no 25.
      box->setProperty(kRefusingDigits, true);
      ShowFieldNote(box, Article(name) + " " + Quoted(name) +
                             " mezőbe csak egész szám írható: a tizedesjel és az utána írt számjegyek nem kerülnek bele.");
      return true;
    }
    if (whole && box->property(kRefusingDigits).toBool()) {
      if (c.isDigit()) {
        ShowFieldNote(box, Article(name) + " " + Quoted(name) +
                               " mezőbe csak egész szám írható: a tizedesjegyek nem kerülnek bele.");
        return true;
      }
      box->setProperty(kRefusingDigits, false);
    }
    auto* edit = box->findChild<QLineEdit*>();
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
