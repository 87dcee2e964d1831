#include "jengine/jengine.h"

#include <Eigen/Dense>

#include <cctype>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <variant>

namespace jengine {

namespace {

// ---- values -------------------------------------------------------------------------------

struct Noun {
  std::vector<size_t> shape;
  std::vector<double> data;
  size_t Rank() const { return shape.size(); }
};

// The only verb a sentence can name: the mean, "+/ % #".
struct MeanVerb {};

using Value = std::variant<Noun, MeanVerb>;

struct Failure {
  int32_t code;
};

[[noreturn]] void Fail(int32_t code) { throw Failure{code}; }

Noun Scalar(double v) { return Noun{{}, {v}}; }

// Every element count an engine of ours ever needs is far below this; a sentence asking more is
// refused instead of exhausting the memory.
constexpr size_t kMaxElements = size_t(1) << 26;

// ---- words --------------------------------------------------------------------------------

enum class Prim { Shape, Minus, Plus, Times, Div, Lsq, Tally, Sum, MinusRank1, PlusRank1, Inner };

struct Token {
  enum Kind { Num, Name, Verb, LParen, RParen } kind;
  std::vector<double> nums;  // Num: the run of numbers, one noun
  std::string name;          // Name
  Prim prim = Prim::Shape;   // Verb
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One number in J's spelling: "_" for the minus, digits, an optional fraction and exponent.
double ReadNumber(std::string_view s, size_t& i) {
  std::string text;
  if (s[i] == '_') {
    text += '-';
    ++i;
  }
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) text += s[i++], ++digits;
  if (i < s.size() && s[i] == '.') {
    text += s[i++];
    while (i < s.size() && IsDigit(s[i])) text += s[i++], ++digits;
  }
  if (!digits) Fail(kSyntaxError);
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    text += 'e';
    ++i;
    if (i < s.size() && s[i] == '_') text += '-', ++i;
    size_t exp = 0;
    while (i < s.size() && IsDigit(s[i])) text += s[i++], ++exp;
    if (!exp) Fail(kSyntaxError);
  }
  // A number runs straight into a name or another number only in a sentence we do not speak.
  if (i < s.size() && (IsAlpha(s[i]) || s[i] == '_' || s[i] == '.')) Fail(kSyntaxError);
  return std::strtod(text.c_str(), nullptr);
}

std::vector<Token> Words(std::string_view s) {
  std::vector<Token> out;
  auto verb = [&](Prim p) { out.push_back(Token{Token::Verb, {}, {}, p}); };
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    const char n1 = i + 1 < s.size() ? s[i + 1] : '\0';
    const char n2 = i + 2 < s.size() ? s[i + 2] : '\0';
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (IsDigit(c) || (c == '_' && (IsDigit(n1) || n1 == '.')) || (c == '.' && IsDigit(n1))) {
      const double v = ReadNumber(s, i);
      if (!out.empty() && out.back().kind == Token::Num)
        out.back().nums.push_back(v);
      else
        out.push_back(Token{Token::Num, {v}, {}, {}});
    } else if (IsAlpha(c)) {
      std::string name;
      while (i < s.size() && (IsAlpha(s[i]) || IsDigit(s[i]))) name += s[i++];
      out.push_back(Token{Token::Name, {}, name, {}});
    } else if (c == '(') {
      out.push_back(Token{Token::LParen, {}, {}, {}});
      ++i;
    } else if (c == ')') {
      out.push_back(Token{Token::RParen, {}, {}, {}});
      ++i;
    } else if (c == '$') {
      verb(Prim::Shape), ++i;
    } else if (c == '#') {
      verb(Prim::Tally), ++i;
    } else if (c == '*') {
      verb(Prim::Times), ++i;
    } else if (c == '%') {
      if (n1 == '.') {
        verb(Prim::Lsq), i += 2;
      } else {
        verb(Prim::Div), ++i;
      }
    } else if (c == '-') {
      if (n1 == '"' && n2 == '1') {
        verb(Prim::MinusRank1), i += 3;
      } else {
        verb(Prim::Minus), ++i;
      }
    } else if (c == '+') {
      if (n1 == '"' && n2 == '1') {
        verb(Prim::PlusRank1), i += 3;
      } else if (n1 == '/') {
        i += 2;
        size_t j = i;
        while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
        if (j + 1 < s.size() && s[j] == '.' && s[j + 1] == '*') {
          verb(Prim::Inner), i = j + 2;
        } else {
          verb(Prim::Sum);
        }
      } else {
        verb(Prim::Plus), ++i;
      }
    } else {
      Fail(kSyntaxError);
    }
  }
  return out;
}

// ---- arithmetic ---------------------------------------------------------------------------

size_t Count(std::span<const size_t> shape) {
  size_t n = 1;
  for (size_t d : shape) {
    if (d && n > kMaxElements / d) Fail(kDomainError);
    n *= d;
  }
  return n;
}

double Apply(Prim p, double a, double b) {
  switch (p) {
    case Prim::Minus: case Prim::MinusRank1: return a - b;
    case Prim::Plus: case Prim::PlusRank1: return a + b;
    case Prim::Times: return a * b;
    case Prim::Div: return (a == 0 && b == 0) ? 0.0 : a / b;  // J's 0 % 0 is 0
    default: Fail(kSyntaxError);
  }
}

// Element by element: equal shapes, a scalar on either side, or one shape the leading part of
// the other (its items then go with whole items of the other).
Noun Elementwise(Prim p, const Noun& x, const Noun& y) {
  const bool xLong = x.Rank() >= y.Rank();
  const Noun& lo = xLong ? y : x;  // the shorter frame
  const Noun& hi = xLong ? x : y;
  for (size_t k = 0; k < lo.Rank(); ++k)
    if (lo.shape[k] != hi.shape[k]) Fail(kLengthError);
  Noun r{hi.shape, std::vector<double>(hi.data.size())};
  const size_t per = lo.data.empty() ? 0 : hi.data.size() / lo.data.size();
  for (size_t i = 0; i < hi.data.size(); ++i) {
    const double a = hi.data[i];
    const double b = lo.data[per ? i / per : 0];
    r.data[i] = xLong ? Apply(p, a, b) : Apply(p, b, a);
  }
  return r;
}

// x f"1 y: rows (rank-1 cells) against rows; one side with a single row goes with every row.
Noun RowWise(Prim p, const Noun& x, const Noun& y) {
  if (x.Rank() > 2 || y.Rank() > 2) Fail(kLengthError);
  auto rows = [](const Noun& n) { return n.Rank() == 2 ? n.shape[0] : size_t(1); };
  auto cell = [](const Noun& n) { return n.Rank() == 0 ? size_t(1) : n.shape.back(); };
  const size_t rx = rows(x), ry = rows(y), cx = cell(x), cy = cell(y);
  const bool xFrame = x.Rank() == 2, yFrame = y.Rank() == 2;
  if (xFrame && yFrame && rx != ry) Fail(kLengthError);
  if (cx != cy && x.Rank() != 0 && y.Rank() != 0) Fail(kLengthError);
  const size_t nr = std::max(rx, ry), nc = std::max(cx, cy);
  Noun r;
  if (xFrame || yFrame) r.shape = {nr, nc};
  else if (x.Rank() == 0 && y.Rank() == 0) r.shape = {};
  else r.shape = {nc};
  r.data.resize(nr * nc);
  for (size_t i = 0; i < nr; ++i)
    for (size_t j = 0; j < nc; ++j) {
      const double a = x.data[(xFrame ? i : 0) * cx + (cx == 1 ? 0 : j)];
      const double b = y.data[(yFrame ? i : 0) * cy + (cy == 1 ? 0 : j)];
      r.data[i * nc + j] = Apply(p, a, b);
    }
  return r;
}

using Mat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

Mat ToMatrix(const Noun& n, bool asRow) {
  if (n.Rank() == 2) return Eigen::Map<const Mat>(n.data.data(), Eigen::Index(n.shape[0]), Eigen::Index(n.shape[1]));
  if (n.Rank() == 1) {
    const auto k = Eigen::Index(n.shape[0]);
    return asRow ? Mat(Eigen::Map<const Mat>(n.data.data(), 1, k)) : Mat(Eigen::Map<const Mat>(n.data.data(), k, 1));
  }
  Fail(kLengthError);
}

Noun FromMatrix(const Mat& m, std::vector<size_t> shape) {
  Noun r{std::move(shape), std::vector<double>(size_t(m.size()))};
  Eigen::Map<Mat>(r.data.data(), m.rows(), m.cols()) = m;
  return r;
}

// x +/ .* y: the matrix product (a vector on the left is one row, on the right one column).
Noun Inner(const Noun& x, const Noun& y) {
  const Mat a = ToMatrix(x, true);
  const Mat b = ToMatrix(y, false);
  if (a.cols() != b.rows()) Fail(kLengthError);
  const Mat c = a * b;
  std::vector<size_t> shape;
  if (x.Rank() == 2) shape.push_back(size_t(c.rows()));
  if (y.Rank() == 2) shape.push_back(size_t(c.cols()));
  return FromMatrix(c, shape);
}

// x %. y: the least-squares R of y R = x, by a rank-revealing QR; a y whose columns do not
// determine R is a domain error.
Noun LeastSquares(const Noun& x, const Noun& y) {
  if (y.Rank() != 2 || x.Rank() == 0 || x.Rank() > 2) Fail(kLengthError);
  const Mat a = ToMatrix(y, false);
  const Mat b = ToMatrix(x, false);
  if (a.rows() != b.rows() || a.rows() < a.cols()) Fail(kLengthError);
  for (double v : y.data)
    if (!std::isfinite(v)) Fail(kDomainError);
  Eigen::ColPivHouseholderQR<Mat> qr(a);
  qr.setThreshold(1e-10);
  if (qr.rank() < a.cols()) Fail(kDomainError);
  const Mat r = qr.solve(b);
  std::vector<size_t> shape{size_t(r.rows())};
  if (x.Rank() == 2) shape.push_back(size_t(r.cols()));
  return FromMatrix(r, shape);
}

Noun Reshape(const Noun& x, const Noun& y) {
  if (x.Rank() > 1) Fail(kLengthError);
  std::vector<size_t> shape;
  for (double d : x.data) {
    if (d < 0 || d != std::floor(d) || d > double(kMaxElements)) Fail(kDomainError);
    shape.push_back(size_t(d));
  }
  const size_t n = Count(shape);
  if (n && y.data.empty()) Fail(kLengthError);
  Noun r{shape, std::vector<double>(n)};
  for (size_t i = 0; i < n; ++i) r.data[i] = y.data[i % y.data.size()];
  return r;
}

Noun SumItems(const Noun& y) {
  if (y.Rank() == 0) return y;
  const size_t items = y.shape[0];
  std::vector<size_t> shape(y.shape.begin() + 1, y.shape.end());
  const size_t per = Count(shape);
  Noun r{shape, std::vector<double>(per, 0.0)};
  for (size_t i = 0; i < items; ++i)
    for (size_t j = 0; j < per; ++j) r.data[j] += y.data[i * per + j];
  return r;
}

double Tally(const Noun& y) { return y.Rank() == 0 ? 1.0 : double(y.shape[0]); }

Noun Monad(Prim p, const Noun& y) {
  switch (p) {
    case Prim::Minus: return Elementwise(Prim::Minus, Scalar(0), y);
    case Prim::Tally: return Scalar(Tally(y));
    case Prim::Sum: return SumItems(y);
    case Prim::Shape: {
      Noun r{{y.Rank()}, {}};
      for (size_t d : y.shape) r.data.push_back(double(d));
      return r;
    }
    default: Fail(kSyntaxError);
  }
}

Noun Mean(const Noun& y) { return Elementwise(Prim::Div, SumItems(y), Scalar(Tally(y))); }

Noun Dyad(Prim p, const Noun& x, const Noun& y) {
  switch (p) {
    case Prim::Shape: return Reshape(x, y);
    case Prim::Minus: case Prim::Plus: case Prim::Times: case Prim::Div: return Elementwise(p, x, y);
    case Prim::MinusRank1: case Prim::PlusRank1: return RowWise(p, x, y);
    case Prim::Inner: return Inner(x, y);
    case Prim::Lsq: return LeastSquares(x, y);
    default: Fail(kSyntaxError);
  }
}

// ---- the engine ---------------------------------------------------------------------------

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// A sentence as read: the assigned name and the words after the copula.
struct Read {
  std::string name;
  std::vector<Token> words;
  bool mean = false;   // the train +/ % #: the mean verb
  bool named = false;  // some word is a name, so the value depends on what the names hold
  std::optional<Noun> value;  // a sentence that names nothing: its value, once computed
};

using Names = std::map<std::string, Value, std::less<>>;

struct Engine {
  std::mutex mutex;
  Names names;
  std::unordered_map<std::string, Read, TextHash, std::equal_to<>> kept;
  bool keep = true;
};

Engine& TheEngine() {
  static Engine e;
  return e;
}

// A noun of the evaluation: one the names hold (not copied) or one computed.
struct Held {
  const Noun* ref = nullptr;
  Noun own;
  const Noun& get() const { return ref ? *ref : own; }
  Noun take() && { return ref ? *ref : std::move(own); }
};

// Evaluates the words right to left, as J does for these forms: a verb takes everything to its
// right as its right argument, and the noun before it, if any, as its left.
class Parser {
 public:
  Parser(const std::vector<Token>& t, const Names& names) : t_(t), names_(names) {}

  Noun Sentence() {
    Held r = Expr();
    if (pos_ != t_.size()) Fail(kSyntaxError);
    return std::move(r).take();
  }

 private:
  bool AtVerb() const {
    if (pos_ >= t_.size()) return false;
    if (t_[pos_].kind == Token::Verb) return true;
    if (t_[pos_].kind == Token::Name) {
      auto it = names_.find(t_[pos_].name);
      return it != names_.end() && std::holds_alternative<MeanVerb>(it->second);
    }
    return false;
  }

  bool AtEnd() const { return pos_ >= t_.size() || t_[pos_].kind == Token::RParen; }

  Held Expr() {
    if (AtEnd()) Fail(kSyntaxError);
    if (AtVerb()) {
      const Token& v = t_[pos_++];
      const Held y = Expr();
      if (v.kind == Token::Name) return {nullptr, Mean(y.get())};
      return {nullptr, Monad(v.prim, y.get())};
    }
    Held x = Term();
    if (AtEnd()) return x;
    if (!AtVerb()) Fail(kSyntaxError);
    const Token& v = t_[pos_++];
    if (v.kind == Token::Name) Fail(kSyntaxError);  // the mean has no dyadic use here
    const Held y = Expr();
    return {nullptr, Dyad(v.prim, x.get(), y.get())};
  }

  Held Term() {
    const Token& t = t_[pos_++];
    switch (t.kind) {
      case Token::Num:
        if (t.nums.size() == 1) return {nullptr, Scalar(t.nums[0])};
        return {nullptr, Noun{{t.nums.size()}, t.nums}};
      case Token::Name: {
        auto it = names_.find(t.name);
        if (it == names_.end()) Fail(kValueError);
        return {&std::get<Noun>(it->second), {}};
      }
      case Token::LParen: {
        Held r = Expr();
        if (pos_ >= t_.size() || t_[pos_].kind != Token::RParen) Fail(kSyntaxError);
        ++pos_;
        return r;
      }
      default: Fail(kSyntaxError);
    }
  }

  const std::vector<Token>& t_;
  const Names& names_;
  size_t pos_ = 0;
};

bool IsName(std::string_view name) {
  if (name.empty() || !IsAlpha(name[0])) return false;
  for (char c : name)
    if (!IsAlpha(c) && !IsDigit(c)) return false;
  return true;
}

// Stores a noun under a name; a noun already there keeps its storage when it is large enough.
void Store(Names& names, std::string_view name, const Noun& v) {
  auto it = names.find(name);
  if (it == names.end()) {
    names.emplace(std::string(name), v);
  } else if (Noun* n = std::get_if<Noun>(&it->second)) {
    n->shape.assign(v.shape.begin(), v.shape.end());
    n->data.assign(v.data.begin(), v.data.end());
  } else {
    it->second = v;
  }
}

void Store(Names& names, std::string_view name, Noun&& v) {
  auto it = names.find(name);
  if (it == names.end())
    names.emplace(std::string(name), std::move(v));
  else
    it->second = std::move(v);
}

void Forget(Names& names, std::string_view name) {
  if (auto it = names.find(name); it != names.end()) names.erase(it);
}

// Reads a sentence: "name=. ..." is the only form. Nullopt when there is no name and copula (the
// words are not read then); a failure of the words throws.
std::optional<Read> ReadSentence(std::string_view sentence, std::string& name) {
  size_t i = 0;
  while (i < sentence.size() && (sentence[i] == ' ' || sentence[i] == '\t')) ++i;
  name.clear();
  while (i < sentence.size() && (IsAlpha(sentence[i]) || (!name.empty() && IsDigit(sentence[i]))))
    name += sentence[i++];
  while (i < sentence.size() && (sentence[i] == ' ' || sentence[i] == '\t')) ++i;
  if (name.empty() || sentence.substr(i, 2) != "=.") return std::nullopt;
  Read r;
  r.name = name;
  r.words = Words(sentence.substr(i + 2));
  const std::vector<Token>& w = r.words;
  // A train of the three verbs +/ % # is the mean verb.
  r.mean = w.size() == 3 && w[0].kind == Token::Verb && w[0].prim == Prim::Sum && w[1].kind == Token::Verb &&
           w[1].prim == Prim::Div && w[2].kind == Token::Verb && w[2].prim == Prim::Tally;
  for (const Token& t : w) r.named = r.named || t.kind == Token::Name;
  return r;
}

// Runs a read sentence; the value of one that names nothing is kept with it when keep is set.
void Evaluate(Engine& e, Read& r, bool keep) {
  if (r.mean) {
    e.names[r.name] = MeanVerb{};
    return;
  }
  if (r.value) {
    Store(e.names, r.name, *r.value);
    return;
  }
  Noun value = Parser(r.words, e.names).Sentence();
  for (double v : value.data)
    if (std::isnan(v)) Fail(kDomainError);
  if (keep && !r.named) {
    r.value = std::move(value);
    Store(e.names, r.name, *r.value);
  } else {
    Store(e.names, r.name, std::move(value));
  }
}

int32_t Run(std::string_view sentence) {
  Engine& e = TheEngine();
  std::lock_guard lock(e.mutex);
  std::string name;
  try {
    if (e.keep) {
      if (auto it = e.kept.find(sentence); it != e.kept.end()) {
        name = it->second.name;
        Evaluate(e, it->second, true);
        return kOk;
      }
    }
    std::optional<Read> r = ReadSentence(sentence, name);
    if (!r) return kSyntaxError;
    if (e.keep && sentence.size() <= kSentenceCacheMaxText) {
      // A full store starts again: the sentences in use are read again at their next run.
      if (e.kept.size() >= kSentenceCacheMax) e.kept.clear();
      Read& kept = e.kept.emplace(std::string(sentence), std::move(*r)).first->second;
      try {
        Evaluate(e, kept, true);
      } catch (...) {
        e.kept.erase(e.kept.find(sentence));  // a failing sentence is read again next time
        throw;
      }
    } else {
      Evaluate(e, *r, false);
    }
    return kOk;
  } catch (const Failure& f) {
    Forget(e.names, name);  // nothing stale stays under the name of a failed sentence
    return f.code;
  } catch (const std::bad_alloc&) {
    Forget(e.names, name);
    return kDomainError;
  }
}

std::string Narrow(std::wstring_view w) {
  std::string s;
  s.reserve(w.size());
  for (wchar_t c : w) s += (c > 0 && c < 128) ? char(c) : '\x01';  // never a word character
  return s;
}

}  // namespace

double JValue::At(size_t row, size_t col) const {
  if (Shape.size() != 2 || row >= Shape[0] || col >= Shape[1]) throw std::out_of_range("JValue::At");
  return Data[row * Shape[1] + col];
}

TJDLLServer::~TJDLLServer() {
  if (connected_ && AutoQuit) Quit();
}

void TJDLLServer::Connect() { connected_ = true; }
void TJDLLServer::Disconnect() { connected_ = false; }

void TJDLLServer::EnsureConnected() {
  if (!connected_ && AutoConnect) Connect();
}

int32_t TJDLLServer::Do(std::string_view sentence) {
  EnsureConnected();
  if (!connected_) return kNotConnected;
  if (sentence.find('\x01') != std::string_view::npos) return kSyntaxError;
  return Run(sentence);
}

int32_t TJDLLServer::Do(std::wstring_view sentence) { return Do(Narrow(sentence)); }

int32_t TJDLLServer::Get(std::string_view name, JValue& value) {
  EnsureConnected();
  if (!connected_) return kNotConnected;
  Engine& e = TheEngine();
  std::lock_guard lock(e.mutex);
  auto it = e.names.find(name);
  if (it == e.names.end() || !std::holds_alternative<Noun>(it->second)) return kValueError;
  const Noun& n = std::get<Noun>(it->second);
  value.Shape.assign(n.shape.begin(), n.shape.end());
  value.Data.assign(n.data.begin(), n.data.end());
  return kOk;
}

int32_t TJDLLServer::Set(std::string_view name, std::span<const size_t> shape, std::span<const double> data) {
  EnsureConnected();
  if (!connected_) return kNotConnected;
  if (!IsName(name)) return kSyntaxError;
  Engine& e = TheEngine();
  std::lock_guard lock(e.mutex);
  int32_t code = kOk;
  try {
    if (Count(shape) != data.size()) code = kLengthError;
  } catch (const Failure& f) {
    code = f.code;
  }
  for (double v : data)
    if (code == kOk && std::isnan(v)) code = kDomainError;
  if (code != kOk) {
    Forget(e.names, name);
    return code;
  }
  auto it = e.names.find(name);
  if (it == e.names.end()) it = e.names.emplace(std::string(name), Noun{}).first;
  if (!std::holds_alternative<Noun>(it->second)) it->second = Noun{};
  Noun& n = std::get<Noun>(it->second);
  n.shape.assign(shape.begin(), shape.end());
  n.data.assign(data.begin(), data.end());
  return kOk;
}

void SetSentenceCache(bool on) {
  Engine& e = TheEngine();
  std::lock_guard lock(e.mutex);
  e.keep = on;
  if (!on) e.kept.clear();
}

size_t SentenceCacheSize() {
  Engine& e = TheEngine();
  std::lock_guard lock(e.mutex);
  return e.kept.size();
}

int32_t TJDLLServer::Get(std::wstring_view name, JValue& value) { return Get(Narrow(name), value); }

int32_t TJDLLServer::Quit() {
  Engine& e = TheEngine();
  std::lock_guard lock(e.mutex);
  e.names.clear();
  connected_ = false;
  return kOk;
}

void TJDLLServer::DoChecked(std::string_view sentence) {
  if (const int32_t code = Do(sentence); code != kOk)
    throw JError("A J motor nem tudta végrehajtani: " + std::string(sentence) + " (kód " + std::to_string(code) + ")",
                 code);
}

JValue TJDLLServer::GetChecked(std::string_view name) {
  JValue v;
  if (const int32_t code = Get(name, v); code != kOk)
    throw JError("A J motor nem adta vissza: " + std::string(name) + " (kód " + std::to_string(code) + ")", code);
  return v;
}

}  // namespace jengine
