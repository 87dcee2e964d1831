/*
 * Evaluates a numeric expression, or a single named function, against one fixed table of
 * functions. The table feeds a muParser instance kept per thread, which handles ordinary
 * expressions. Functions with two results stay outside the parser: they are recognised in the text
 * first, their arguments are evaluated as a list, and the function is then called directly. Text
 * passes through Prepare before any lookup or parsing, since the table's keys are lower case.
 * Infinities and NaN are turned into SolveError before the caller's result is assigned.
 */
#include "kvinterpreter/kvinterpreter.h"

#include <muParser.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <string_view>

namespace kvinterpreter {

namespace {

constexpr double kPi = std::numbers::pi;

// A template argument rather than a runtime value, so that each instantiation is a plain function
// whose address fits the table.
enum class Unit { Rad, Deg, Dms };

// Packed DDD.MMSSss to decimal degrees. The value is first written with six decimals so that
// 12.3 (really 12.2999...) reads as 12 degrees 30 minutes, not 29 minutes 59.99... seconds.
double DmsToDeg(double packed) {
  char buf[64];
  const double mag = std::fabs(packed);
  // Written as a negated comparison so that NaN leaves here too; below the limit the printed text
  // fits the buffer easily.
  if (!(mag < 1e15)) return packed;  // too large to carry minutes at all
  std::snprintf(buf, sizeof buf, "%.6f", mag);
  std::string_view text(buf);
  const size_t dot = text.find('.');
  double deg = 0;
  for (size_t i = 0; i < dot; ++i) deg = deg * 10 + (text[i] - '0');
  const std::string_view frac = text.substr(dot + 1);  // six digits: MM SSss
  const int mm = (frac[0] - '0') * 10 + (frac[1] - '0');
  // The last four digits are hundredths of a second: 12.3045 prints as 12.304500, giving 30
  // minutes and 4500, that is 45 seconds, so 12.5125 degrees.
  const int ssss = (frac[2] - '0') * 1000 + (frac[3] - '0') * 100 + (frac[4] - '0') * 10 + (frac[5] - '0');
  const double result = deg + mm / 60.0 + (ssss / 100.0) / 3600.0;
  return packed < 0 ? -result : result;
}

// Decimal degrees to packed DDD.MMSS. The seconds are taken to a millionth of an arc second
// first, so 12.2 degrees gives 12.12 and not 12.1159999...
double DegToDms(double deg) {
  const double mag = std::fabs(deg);
  double d, m, s;
  // Below this limit the count of micro-seconds of arc stays under 3.6e18 and fits int64_t. Larger
  // values, and NaN, take the other branch, which drops minutes and seconds.
  if (mag < 1e9) {
    const auto micro = static_cast<int64_t>(std::llround(mag * 3600.0 * 1e6));
    const int64_t perDeg = int64_t{3600} * 1000000;
    const int64_t perMin = int64_t{60} * 1000000;
    // Splitting a rounded integer carries properly: 59.9999999 seconds has already become a full
    // minute, so 60 never appears in the seconds place. For 12.2 degrees the count is 43920000000,
    // which splits into 12 degrees, 12 minutes and 0 seconds.
    d = static_cast<double>(micro / perDeg);
    m = static_cast<double>((micro % perDeg) / perMin);
    s = static_cast<double>(micro % perMin) / 1e6;
  } else {
    d = std::trunc(mag);
    m = 0;
    s = 0;
  }
  const double result = d + m / 100.0 + s / 10000.0;
  return deg < 0 ? -result : result;
}

template <Unit U>
double ToRad(double a) {
  if constexpr (U == Unit::Rad) return a;
  if constexpr (U == Unit::Deg) return a * kPi / 180.0;
  if constexpr (U == Unit::Dms) return DmsToDeg(a) * kPi / 180.0;
}

template <Unit U>
double FromRad(double r) {
  if constexpr (U == Unit::Rad) return r;
  if constexpr (U == Unit::Deg) return r * 180.0 / kPi;
  if constexpr (U == Unit::Dms) return DegToDms(r * 180.0 / kPi);
}

template <Unit U> double Sin(double a) { return std::sin(ToRad<U>(a)); }
template <Unit U> double Cos(double a) { return std::cos(ToRad<U>(a)); }
template <Unit U> double Tan(double a) { return std::tan(ToRad<U>(a)); }
template <Unit U> double ArcSin(double v) { return FromRad<U>(std::asin(v)); }
template <Unit U> double ArcCos(double v) { return FromRad<U>(std::acos(v)); }
template <Unit U> double ArcTan(double v) { return FromRad<U>(std::atan(v)); }

// Distance and angle of (x, y); the angle turns from +x towards +y and lies in [0, 2 pi).
template <Unit U>
void Pol(double x, double y, double& dist, double& angle) {
  dist = std::hypot(x, y);
  double a = std::atan2(y, x);
  if (a < 0) a += 2 * kPi;
  // A tiny negative angle plus a full circle can round to exactly the full circle, which the
  // half-open range excludes.
  if (a >= 2 * kPi) a = 0;
  angle = FromRad<U>(a);
}

template <Unit U>
void Rec(double dist, double angle, double& x, double& y) {
  const double r = ToRad<U>(angle);
  x = dist * std::cos(r);
  y = dist * std::sin(r);
}

// Wrappers with one fixed signature each, because the table stores function pointers and the std
// functions are overloaded.
double Sqrt(double x) { return std::sqrt(x); }
double Sqr(double x) { return x * x; }
double Power(double b, double e) { return std::pow(b, e); }
double Ln(double x) { return std::log(x); }
double Exp(double x) { return std::exp(x); }
// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
double Round(double x) { return std::round(x); }
double Trunc(double x) { return std::trunc(x); }
double Log(double base, double x) {
  // The usual bases exactly: log(10, 1000) is 3, not 2.9999999999999996.
  if (base == 10) return std::log10(x);
  if (base == 2) return std::log2(x);
  // Base 1 divides by zero here; the infinity or NaN is refused by the finiteness checks of the
  // callers.
  return std::log(x) / std::log(base);
}

double DegRad(double v) { return ToRad<Unit::Deg>(v); }
double DmsRad(double v) { return ToRad<Unit::Dms>(v); }
double RadDeg(double v) { return FromRad<Unit::Deg>(v); }
double DmsDeg(double v) { return DmsToDeg(v); }
double RadDms(double v) { return FromRad<Unit::Dms>(v); }
double DegDms(double v) { return DegToDms(v); }

// The table fills entries by position, so the field order matters. An entry with arguments has
// exactly one of the three pointers set, and that pointer must agree with Arity.
struct Entry {
  int Arity = 0;  // 0 for a constant
  double Constant = 0;
  double (*F1)(double) = nullptr;
  double (*F2)(double, double) = nullptr;
  void (*Pair)(double, double, double&, double&) = nullptr;  // two results
};

using Table = std::map<std::string, Entry, std::less<>>;

// The suffix must match U, since the name is all that tells a user which angle unit applies.
template <Unit U>
void AddAngleFunctions(Table& t, const std::string& suffix) {
  t["sin" + suffix] = {1, 0, &Sin<U>};
  t["cos" + suffix] = {1, 0, &Cos<U>};
  t["tan" + suffix] = {1, 0, &Tan<U>};
  t["arcsin" + suffix] = {1, 0, &ArcSin<U>};
  t["arccos" + suffix] = {1, 0, &ArcCos<U>};
  t["arctan" + suffix] = {1, 0, &ArcTan<U>};
  t["pol" + suffix] = {2, 0, nullptr, nullptr, &Pol<U>};
  t["rec" + suffix] = {2, 0, nullptr, nullptr, &Rec<U>};
}

// Built once on first use and not modified afterwards, so threads can share it and pointers to its
// entries stay valid.
const Table& Functions() {
  static const Table table = [] {
    Table t;
    t["pi"] = {0, kPi};
    t["sqrt"] = {1, 0, &Sqrt};
    t["sqr"] = {1, 0, &Sqr};
    t["power"] = {2, 0, nullptr, &Power};
    t["log"] = {2, 0, nullptr, &Log};
    t["ln"] = {1, 0, &Ln};
    t["exp"] = {1, 0, &Exp};
    t["round"] = {1, 0, &Round};
    t["trunc"] = {1, 0, &Trunc};
    AddAngleFunctions<Unit::Rad>(t, "");
    AddAngleFunctions<Unit::Deg>(t, "deg");
    AddAngleFunctions<Unit::Dms>(t, "dms");
    t["degrad"] = {1, 0, &DegRad};
    t["dmsrad"] = {1, 0, &DmsRad};
    t["raddeg"] = {1, 0, &RadDeg};
    t["dmsdeg"] = {1, 0, &DmsDeg};
    t["raddms"] = {1, 0, &RadDms};
    t["degdms"] = {1, 0, &DegDms};
    return t;
  }();
  return table;
}

// A parser that knows the table and nothing of muParser's own functions and constants.
std::unique_ptr<mu::Parser> MakeParser() {
  auto p = std::make_unique<mu::Parser>();
  // muParser starts with functions and constants of its own; without clearing them, names outside
  // the table would be accepted.
  p->ClearFun();
  p->ClearConst();
  p->ClearPostfixOprt();
  for (const auto& [name, e] : Functions()) {
    if (e.Pair) continue;  // two results: only as the whole expression
    if (e.Arity == 0) p->DefineConst(name, e.Constant);
    else if (e.F1) p->DefineFun(name, e.F1);
    else if (e.F2) p->DefineFun(name, e.F2);
  }
  return p;
}

// SetExpr and Eval change the parser's state, so threads cannot share one. Keeping it per thread
// avoids defining the whole table again for each expression.
mu::Parser& ThreadParser() {
  thread_local std::unique_ptr<mu::Parser> parser = MakeParser();
  return *parser;
}

// Leaving out characters such as = < > & | ? : and quotes keeps muParser's assignment, comparison,
// logical, conditional and string forms from being written at all.
bool Allowed(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  switch (c) {
    case ' ': case '\t': case '.': case ',': case '+': case '-': case '*': case '/': case '^':
    case '(': case ')':
      return true;
    default:
      return false;
  }
}

// The text lower-cased and trimmed; throws for characters outside the syntax.
std::string Prepare(const char* expression) {
  if (!expression) throw SolveError("Üres kifejezés");
  std::string s;
  for (const char* p = expression; *p; ++p) {
    const char c = *p;
    if (!Allowed(c)) throw SolveError(std::string("Érvénytelen karakter a kifejezésben: ") + c);
    s += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) throw SolveError("Üres kifejezés");
  const size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Evaluates text (no top-level call of a two-result function) into exactly want finite values.
std::vector<double> EvalList(const std::string& text, int want) {
  mu::Parser& p = ThreadParser();
  std::vector<double> out;
  try {
    p.SetExpr(text);
    int n = 0;
    // muParser returns one value per top-level comma-separated part, so "3, 4" sets n to 2. That
    // serves argument lists, and it is also why a plain expression must be checked for a single
    // value.
    const double* v = p.Eval(n);
    if (n != want) {
      throw SolveError(want == 1 ? "A kifejezés nem egyetlen érték" : "Hibás argumentumszám");
    }
    // The values live in the parser's own buffer, which the next evaluation reuses, so they are
    // copied out.
    out.assign(v, v + n);
  } catch (const mu::Parser::exception_type& e) {
    throw SolveError(e.GetMsg());
  }
  for (double x : out) {
    // Floating-point division by zero raises no parser error; 1/0 arrives here as infinity.
    if (!std::isfinite(x)) throw SolveError("A kifejezés értéke nem szám");
  }
  return out;
}

// When the whole text is name(args) for a two-result function: that entry, and the argument text.
const Entry* TopLevelPairCall(const std::string& text, std::string& args) {
  size_t i = 0;
  while (i < text.size() && ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= '0' && text[i] <= '9'))) ++i;
  const auto it = Functions().find(std::string_view(text).substr(0, i));
  if (it == Functions().end() || !it->second.Pair) return nullptr;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i >= text.size() || text[i] != '(') return nullptr;
  const size_t open = i;
  int depth = 0;
  // Finds the parenthesis that closes the first one. For "pol(3, 4)" it stops at index 8, the last
  // character, and args becomes "3, 4". For "pol(3,4)+1" it stops at 7 while the last index is 9,
  // so the text goes to the parser, which does not know pol and reports an error. An unclosed call
  // runs to the end and is turned away likewise.
  for (; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    else if (text[i] == ')' && --depth == 0) break;
  }
  if (i != text.size() - 1) return nullptr;  // more follows the call: not a call of the whole text
  args = text.substr(open + 1, i - open - 1);
  return &it->second;
}

Value PairValue(const Entry& e, double a, double b) {
  Value v;
  v.Items.resize(2);
  e.Pair(a, b, v.Items[0], v.Items[1]);
  for (double x : v.Items) {
    if (!std::isfinite(x)) throw SolveError("A kifejezés értéke nem szám");
  }
  v.IsArray = true;
  return v;
}

}  // namespace

// A default-constructed Value holds no item and throws as well.
double Value::AsDouble() const {
  if (IsArray || Items.size() != 1) throw ConversionError("Az eredmény nem egyetlen szám");
  return Items[0];
}

void Solve_Expression(const char* expression, Value& result) {
  const std::string text = Prepare(expression);
  std::string args;
  if (const Entry* pair = TopLevelPairCall(text, args)) {
    // The arguments are full expressions, so pol(sqr(3), 2*2) works, but a nested pol or rec is
    // unknown to the parser.
    const std::vector<double> a = EvalList(args, 2);
    result = PairValue(*pair, a[0], a[1]);
    return;
  }
  Value v;
  v.Items = EvalList(text, 1);
  // Assigned last, after everything that can throw, so a failure leaves the caller's value as it
  // was.
  result = std::move(v);
}

void Call_Func(Value& result, const char* name, const std::vector<double>& args, int flags) {
  // Gives the name the same case folding and trimming as an expression; a null or blank name
  // throws.
  const std::string key = Prepare(name);
  const auto it = Functions().find(key);
  if (it == Functions().end()) throw SolveError("Ismeretlen függvény: " + key);
  const Entry& e = it->second;
  if (static_cast<int>(args.size()) != e.Arity) throw SolveError("Hibás argumentumszám: " + key);
  if (e.Pair) {
    result = PairValue(e, args[0], args[1]);
    return;
  }
  // The count check above makes these indexes valid. Arity 0 has to be tested first, because a
  // constant has neither pointer set.
  const double x = e.Arity == 0 ? e.Constant : e.F1 ? e.F1(args[0]) : e.F2(args[0], args[1]);
  if (!std::isfinite(x)) throw SolveError("A kifejezés értéke nem szám");
  Value v;
  v.Items = {x};
  result = std::move(v);
}

}  // namespace kvinterpreter
