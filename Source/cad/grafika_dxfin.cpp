// Background drawings read from DXF ("DXF betöltés"). The reader walks the group-code pairs
// itself: what a CAD program shows depends on more than the entities (which layout they belong
// to, the object coordinate system of each, attribute definitions), and a damaged file must be
// told by its line.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "cad/grafika_dxf.h"
#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/errors.h"
#include "common/uiport.h"
#include "common/vsstring.h"

namespace kv {

using namespace cad;

namespace {

enum class TextCode { Utf8, Cp1250, Latin1 };

// Texts as the file declares them.
std::string DecodeCodePage(std::string_view raw, TextCode code) {
  std::string s;
  switch (code) {
    case TextCode::Utf8: {
      // Invalid sequences become "?" rather than reaching the drawing.
      size_t pos = 0;
      while (pos < raw.size()) {
        const size_t before = pos;
        char32_t cp = Utf8Next(raw, pos);
        if (pos == before) ++pos;
        Utf8Append(s, cp == 0xFFFD ? U'?' : cp);
      }
      break;
    }
    case TextCode::Cp1250: s = Cp1250ToUtf8(raw); break;
    case TextCode::Latin1:
      for (unsigned char c : raw) Utf8Append(s, c);
      break;
  }
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
  return -1;
}

// A \U+XXXX escape at t[i] (older versions write the letters their code page lacks so): its
// length, and the character appended to out; 0 when there is none.
size_t UnicodeEscape(std::string_view t, size_t i, std::string& out) {
  if (i + 7 > t.size()) return 0;
  if (t[i] != '\\' || (t[i + 1] != 'U' && t[i + 1] != 'u') || t[i + 2] != '+') return 0;
  unsigned v = 0;
  for (size_t j = i + 3; j < i + 7; ++j) {
    const int d = HexDigit(t[j]);
    if (d < 0) return 0;
    v = v * 16 + static_cast<unsigned>(d);
  }
  if (v == 0) return 0;
  Utf8Append(out, v >= 0xD800 && v <= 0xDFFF ? U'?' : static_cast<char32_t>(v));
  return 7;
}

// A %% code at t[i]: %%d degree, %%p plus-minus, %%c diameter, %%% a percent sign, %%nnn the
// character of that number (a byte of the file's code page, a code point in a UTF-8 file);
// %%u, %%o and %%k switch underline, overline and strike-through, which are not drawn. Its
// length, what it stands for appended to out; 0 when there is none.
size_t PercentCode(std::string_view t, size_t i, std::string& out, TextCode code) {
  if (i + 2 >= t.size() || t[i] != '%' || t[i + 1] != '%') return 0;
  switch (t[i + 2] | 0x20) {
    case 'd': out += "\u00B0"; return 3;
    case 'p': out += "\u00B1"; return 3;
    case 'c': out += "\u00D8"; return 3;
    case 'u': case 'o': case 'k': return 3;
    default: break;
  }
  if (t[i + 2] == '%') {
    out += '%';
    return 3;
  }
  if (i + 4 < t.size() && std::isdigit(static_cast<unsigned char>(t[i + 2])) &&
      std::isdigit(static_cast<unsigned char>(t[i + 3])) && std::isdigit(static_cast<unsigned char>(t[i + 4]))) {
    const int n = (t[i + 2] - '0') * 100 + (t[i + 3] - '0') * 10 + (t[i + 4] - '0');
    if (n >= 32 && n != 127) {
      if (code == TextCode::Cp1250 && n < 256)
        out += Cp1250ToUtf8(std::string(1, static_cast<char>(n)));
      else
        Utf8Append(out, static_cast<char32_t>(n));
    }
    return 5;
  }
  return 0;
}

// A name or a plain value: the code page, and \U+XXXX escapes.
std::string DecodeDxfText(std::string_view raw, TextCode code) {
  const std::string s = DecodeCodePage(raw, code);
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (const size_t n = UnicodeEscape(s, i, out)) {
      i += n - 1;
      continue;
    }
    out += s[i];
  }
  return out;
}

// The value of a TEXT, ATTRIB or ATTDEF as CAD programs draw it.
std::string PlainText(std::string_view raw, TextCode code) {
  const std::string s = DecodeCodePage(raw, code);
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    size_t n = UnicodeEscape(s, i, out);
    if (!n) n = PercentCode(s, i, out, code);
    if (n) {
      i += n - 1;
      continue;
    }
    out += s[i];
  }
  return out;
}

// MTEXT formatting reduced to its text: a paragraph break (and a column break) starts a new
// line, \~ is a no-break space, stacked fractions read "1/2", the groups that switch font,
// height, colour, width, tracking, slant, alignment and paragraph settings go with their
// arguments up to their ';', the switches of underline, overline and strike-through and the
// braces go; the %% codes and \U+XXXX escapes read as in a TEXT.
std::string PlainMText(std::string_view raw, TextCode code) {
  const std::string s = DecodeCodePage(raw, code);
  const std::string_view t = s;
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '{' || c == '}') continue;
    if (const size_t n = PercentCode(t, i, out, code)) {
      i += n - 1;
      continue;
    }
    if (c != '\\' || i + 1 >= t.size()) {
      out += c;
      continue;
    }
    if (const size_t n = UnicodeEscape(t, i, out)) {
      i += n - 1;
      continue;
    }
    const char k = t[++i];
    switch (k) {
      case 'P': case 'N': out += '\n'; break;
      case 'X': out += ' '; break;
      case '~': out += "\u00A0"; break;
      case '\\': case '{': case '}': out += k; break;
      case 'f': case 'F': case 'H': case 'W': case 'Q': case 'T': case 'A': case 'C': case 'c': case 'p': {
        const size_t e = t.find(';', i);
        i = e == std::string_view::npos ? t.size() : e;
        break;
      }
      case 'S': {  // stacked text: both parts, a backslash keeping the character after it
        size_t j = i + 1;
        for (; j < t.size() && t[j] != ';'; ++j) {
          if (t[j] == '\\' && j + 1 < t.size()) {
            out += t[++j];
            continue;
          }
          out += (t[j] == '^' || t[j] == '#') ? '/' : t[j];
        }
        i = j;
        break;
      }
      default: break;  // \L \l \O \o \K \k and the like switch styles only
    }
  }
  return out;
}

// Vertices of one polyline, and the longest line a file may have (CAD programs write a text of
// at most 2049 characters on one line).
constexpr size_t kMaxVertices = 1000000;
constexpr size_t kMaxLine = 4096;
// Outline points of the whole file, curves and polylines together.
constexpr int64_t kDxfMaxPoints = 20000000;

// How a binary DXF file begins.
constexpr std::string_view kBinarySentinel = "AutoCAD Binary DXF";

// "a 19. sorban", "az 5. sorban".
std::string InLine(int64_t n) {
  const std::string d = std::to_string(n);
  const bool az = d[0] == '5' || (d[0] == '1' && d.size() % 3 == 1);
  return (az ? "az " : "a ") + d + ". sorban";
}

struct Failure {
  std::string Reason;
};
struct Cancelled {};
[[noreturn]] void Fail(std::string reason) { throw Failure{std::move(reason)}; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view upper) {
  if (a.size() != upper.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if ((a[i] >= 'a' && a[i] <= 'z' ? a[i] - 32 : a[i]) != upper[i]) return false;
  return true;
}

bool IsRealCode(int c) {
  return (c >= 10 && c <= 59) || (c >= 110 && c <= 149) || (c >= 210 && c <= 239) || (c >= 460 && c <= 469) ||
         (c >= 1010 && c <= 1059);
}
bool IsIntCode(int c) {
  return (c >= 60 && c <= 79) || (c >= 90 && c <= 99) || (c >= 160 && c <= 179) || (c >= 270 && c <= 289) ||
         (c >= 370 && c <= 389) || (c >= 400 && c <= 409) || (c >= 420 && c <= 429) || (c >= 440 && c <= 459) ||
         (c >= 1060 && c <= 1071);
}

// A number as the whole value says it; false for anything else.
bool ParseReal(std::string_view v, double& out) {
  v = Trim(v);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return false;
  const auto r = std::from_chars(v.data(), v.data() + v.size(), out);
  return r.ec == std::errc() && r.ptr == v.data() + v.size();
}

struct Group {
  int Code;
  std::string_view Value;
  double Num;  // numeric groups
};

// The file's pairs one by one, with their line numbers.
class Pairs {
 public:
  explicit Pairs(std::string_view data) : d_(data) {}

  // false at the end of the data.
  bool Next() {
    if (pushed_) {
      pushed_ = false;
      return true;
    }
    std::string_view c;
    if (!Line(c)) return false;
    codeLine_ = line_;
    const std::string_view t = Trim(c);
    int code = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), code);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || code < -5 || code > 1071)
      Fail("Hibás csoportkód " + InLine(codeLine_));
    std::string_view v;
    if (!Line(v)) Fail("A fájl csonka: hiányzik a csoportkód értéke " + InLine(codeLine_ + 1));
    g_ = {code, v, 0};
    if (IsRealCode(code) || IsIntCode(code)) {
      if (!ParseReal(v, g_.Num)) Fail("Hibás szám " + InLine(line_));
      if (IsIntCode(code)) g_.Num = std::trunc(std::clamp(g_.Num, -2147483648.0, 2147483647.0));
    }
    return true;
  }
  void Back() { pushed_ = true; }
  size_t Pos() const { return pos_; }
  const Group& G() const { return g_; }
  int64_t CodeLine() const { return codeLine_; }
  // Record and section names are upper case; some writers use lower case.
  bool Is0(std::string_view name) const { return g_.Code == 0 && SameName(Trim(g_.Value), name); }

 private:
  // A line ends at LF, CR LF or a lone CR (older Mac writers): each is one line.
  bool Line(std::string_view& out) {
    if (pos_ >= d_.size()) return false;
    // Lines are short: a plain walk finds their end sooner than a search for either byte.
    const char* const begin = d_.data();
    const char* const last = begin + d_.size();
    const char* p = begin + pos_;
    while (p != last && *p != '\n' && *p != '\r') ++p;
    out = d_.substr(pos_, static_cast<size_t>(p - begin) - pos_);
    if (p == last)
      pos_ = d_.size();
    else
      pos_ = static_cast<size_t>(p - begin) + (*p == '\r' && p + 1 != last && p[1] == '\n' ? 2 : 1);
    ++line_;
    if (out.size() > kMaxLine) Fail("Túl hosszú sor " + InLine(line_));
    return true;
  }

  std::string_view d_;
  size_t pos_ = 0;
  int64_t line_ = 0, codeLine_ = 0;
  Group g_{};
  bool pushed_ = false;
};

// One record: its 0 group's name and the groups up to the next 0 group.
struct Record {
  std::string Type;
  int64_t Line = 0;
  std::vector<Group> Groups;

  const Group* Find(int code) const {
    for (const Group& g : Groups)
      if (g.Code == code) return &g;
    return nullptr;
  }
  double Num(int code, double def = 0) const {
    const Group* g = Find(code);
    return g ? g->Num : def;
  }
  int Int(int code, int def = 0) const { return static_cast<int>(Num(code, def)); }
  std::string_view Str(int code) const {
    const Group* g = Find(code);
    return g ? g->Value : std::string_view();
  }
};

// The record that starts at the current 0 pair; the next 0 pair is left for the caller.
void ReadRecord(Pairs& in, Record& r) {
  r.Type.assign(Trim(in.G().Value));
  for (char& c : r.Type)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  r.Line = in.CodeLine();
  r.Groups.clear();
  while (in.Next()) {
    if (in.G().Code == 0) {
      in.Back();
      return;
    }
    r.Groups.push_back(in.G());
  }
}

bool Finite(std::initializer_list<double> v) {
  for (double x : v)
    if (!std::isfinite(x) || std::fabs(x) >= 1e12) return false;
  return true;
}

// The object coordinate system of an extrusion direction by the arbitrary-axis rule, projected
// onto the drawing's plane; z is the elevation along the extrusion.
TTransform2D Ocs(double nx, double ny, double nz, double z) {
  const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (!(len > 1e-12) || !std::isfinite(len)) return {};
  nx /= len, ny /= len, nz /= len;
  if (std::fabs(nx) < 1e-12 && std::fabs(ny) < 1e-12 && nz > 0) return {1, 0, 0, 1, 0, 0};
  double ax, ay, az;
  if (std::fabs(nx) < 1.0 / 64 && std::fabs(ny) < 1.0 / 64) {  // world y cross n
    ax = nz, ay = 0, az = -nx;
  } else {  // world z cross n
    ax = -ny, ay = nx, az = 0;
  }
  const double al = std::sqrt(ax * ax + ay * ay + az * az);
  ax /= al, ay /= al, az /= al;
  // n cross the x axis
  const double bx = ny * az - nz * ay, by = nz * ax - nx * az;
  return {ax, ay, bx, by, nx * z, ny * z};
}
TTransform2D OcsOf(const Record& r, double z) { return Ocs(r.Num(210, 0), r.Num(220, 0), r.Num(230, 1), z); }

TTransform2D Move(TPoint2D p) { return {1, 0, 0, 1, p.X, p.Y}; }

// Geometry in the coordinates of the entity that brought it, with the transform into the
// coordinates of its block (or of the drawing).
struct RawPoly {
  std::vector<TPoint2D> Pts;
  std::vector<double> Bulges;  // empty: straight
  bool Closed = false;
  TTransform2D T;
};
struct RawConic {  // C + U cos t + V sin t, t from T0 to T1
  TPoint2D C, U, V;
  double T0 = 0, T1 = 2 * M_PI;
  TTransform2D T;
};
struct RawText {
  std::string Text;
  TPoint2D At;
  double Height = 0, Rot = 0;
  uint8_t H = jhLeft, V = jvBottom;
  std::string Layer;  // raw name
  TTransform2D T;
};
// An insert; a multiple insert is one record for all its cells: cell (i, j), row i and column
// j, is the first cell moved by j Col + i Row, its attributes with it.
struct RawRef {
  std::string Key;
  TTransform2D T;
  TPoint2D Col, Row;
  int32_t Cols = 1, Rows = 1;
  int64_t Line = 0;
  std::string Layer;
  std::vector<RawText> Attribs;
  int64_t Cells() const { return static_cast<int64_t>(Cols) * Rows; }
  TTransform2D Offset(int64_t cell) const {
    const double j = static_cast<double>(cell % Cols), i = static_cast<double>(cell / Cols);
    return Move({j * Col.X + i * Row.X, j * Col.Y + i * Row.Y});
  }
};
struct ImportBlock {
  std::string Name;
  std::vector<RawPoly> Polys;
  std::vector<RawConic> Conics;
  std::vector<RawText> Texts;
  int64_t TextBytes = 0;  // of Texts together
  std::vector<RawRef> Refs;
};

// Outline of a polyline, its bulges as arcs, chords within tol after the transform.
// A closed one ends on its first point again when ring is set.
void PolyOutline(const RawPoly& p, const TTransform2D& t, double tol, bool ring, std::vector<TPoint2D>& out) {
  out.clear();
  const size_t n = p.Pts.size();
  for (size_t i = 0; i < n; ++i) {
    out.push_back(t.Apply(p.Pts[i]));
    const bool last = i + 1 == n;
    if (last && !p.Closed) break;
    const double b = p.Bulges.empty() ? 0 : p.Bulges[i];
    const TPoint2D a = p.Pts[i], q = p.Pts[last ? 0 : i + 1];
    const double chord = std::hypot(q.X - a.X, q.Y - a.Y);
    if (b == 0 || std::fabs(b) > 1e3 || chord == 0) continue;
    // A bulge is the tangent of a quarter of the arc's angle; positive turns left.
    const double theta = 4 * std::atan(b);
    const double r = chord / (2 * std::sin(std::fabs(theta) / 2));
    const double mx = (a.X + q.X) / 2, my = (a.Y + q.Y) / 2;
    const double d = std::sqrt(std::max(0.0, r * r - chord * chord / 4)) * (std::fabs(theta) > M_PI ? -1 : 1);
    const double ux = -(q.Y - a.Y) / chord, uy = (q.X - a.X) / chord;
    const double sgn = b > 0 ? 1 : -1;
    const TPoint2D c{mx + sgn * d * ux, my + sgn * d * uy};
    const TPoint2D u{a.X - c.X, a.Y - c.Y};
    const TPoint2D v = b > 0 ? TPoint2D{-u.Y, u.X} : TPoint2D{u.Y, -u.X};
    std::vector<TPoint2D> arc = CurveOutline(t.Apply(c), t.Turn(u), t.Turn(v), 0, std::fabs(theta), tol);
    out.insert(out.end(), arc.begin() + 1, arc.end() - 1);
  }
  if (ring && p.Closed && out.size() > 2) out.push_back(out.front());
}

class Reader {
 public:
  Reader(TDrawing& cad, TBackgroundLayers& layers, uint8_t fileLayer, int32_t& nextId)
      : cad_(cad), layers_(layers), fileLayer_(fileLayer), nextId_(nextId) {}

  int64_t Added = 0, Skipped = 0;
  std::vector<uint8_t> TableLayers;
  std::vector<int32_t> AddedIndex;

  void Read(std::string_view data) {
    size_ = data.size();
    if (data.substr(0, kBinarySentinel.size()) == kBinarySentinel)
      Fail("A fájl bináris DXF; a program csak szöveges (ASCII) DXF fájlt olvas be");
    // An editor that saved the file as UTF-8 marks it so; its texts are UTF-8 whatever the
    // header says.
    if (data.substr(0, 3) == "\xEF\xBB\xBF") {
      data.remove_prefix(3);
      bom_ = true;
    }
    Pairs in(data);
    bool any = false;
    while (in.Next()) {
      any = true;
      if (in.G().Code == 999) continue;
      // What follows the end of the drawing is not the drawing's.
      if (in.Is0("EOF")) return Finish();
      if (!in.Is0("SECTION")) Fail("Hibás szerkezet: SECTION helyett más áll " + InLine(in.CodeLine()));
      const int64_t start = in.CodeLine();
      if (!in.Next() || in.G().Code != 2) Fail("Hiányzik a szakasz neve " + InLine(start + 2));
      std::string name(Trim(in.G().Value));
      for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (name == "HEADER")
        Header(in, start);
      else if (name == "TABLES")
        Tables(in, start);
      else if (name == "BLOCKS")
        Blocks(in, start);
      else if (name == "ENTITIES")
        Entities(in, start);
      else
        SkipSection(in, start);
    }
    if (!any) Fail("A fájl üres");
    Fail("A fájl vége (EOF) hiányzik");
  }

 private:
  [[noreturn]] static void Unclosed(int64_t start) {
    Fail("A fájl csonka: " + InLine(start) + " kezdett szakasz nincs lezárva (ENDSEC)");
  }

  void Header(Pairs& in, int64_t start) {
    std::string var;
    while (in.Next()) {
      const Group& g = in.G();
      if (g.Code == 0) {
        if (in.Is0("ENDSEC")) {
          layerByRaw_.clear();  // names decode by the code page
          return;
        }
        Fail("Hibás szerkezet " + InLine(in.CodeLine()));
      }
      if (g.Code == 9) var.assign(Trim(g.Value));
      else if (var == "$ACADVER" && g.Code == 1) version_.assign(Trim(g.Value));
      else if (var == "$DWGCODEPAGE" && g.Code == 3) codepage_ = UpperCaseKv(std::string(Trim(g.Value)));
    }
    Unclosed(start);
  }

  void SkipSection(Pairs& in, int64_t start) {
    while (in.Next())
      if (in.Is0("ENDSEC")) return;
    Unclosed(start);
  }

  void Tables(Pairs& in, int64_t start) {
    Record r;
    while (in.Next()) {
      if (in.Is0("ENDSEC")) return;
      if (in.G().Code != 0) continue;
      ReadRecord(in, r);
      if (r.Type == "LAYER") AddLayer(r);
    }
    Unclosed(start);
  }

  void AddLayer(const Record& r) {
    const std::string raw(Trim(r.Str(2)));
    if (raw.empty()) return;
    const std::string name = UpperCaseKv(Text(raw));
    if (layerOf_.count(name)) return;
    layerByRaw_.clear();  // a name met before its table entry meant the file's layer
    const int l = layers_.Take();
    if (l < 0) {
      layerOf_[name] = fileLayer_;  // none left: its entities join the file's layer
      return;
    }
    TLayer& L = cad_.Layers[static_cast<size_t>(l)];
    L = TLayer{};
    L.Name = Utf8Left(Text(raw), 31);
    L.PenColor = DxfIndexColor(std::abs(r.Int(62, 7)));
    L.BrushColor = clWhite;
    L.Visible = true;
    layerOf_[name] = static_cast<uint8_t>(l);
    TableLayers.push_back(static_cast<uint8_t>(l));
  }

  void Blocks(Pairs& in, int64_t start) {
    Record r;
    while (in.Next()) {
      if (in.Is0("ENDSEC")) return;
      if (in.G().Code != 0) continue;
      ReadRecord(in, r);
      if (r.Type != "BLOCK") {
        if (r.Type == "ENDBLK") continue;  // an empty block's end, or one without its start
        Fail("Hibás szerkezet: blokkon kívüli " + r.Type + " " + InLine(r.Line));
      }
      const int64_t blockLine = r.Line;
      const std::string name = UpperCaseKv(Text(std::string(Trim(r.Str(2)))));
      // Layouts are no symbols: model space is in the entities section, paper space not drawn.
      const bool layout = name.rfind("*MODEL_SPACE", 0) == 0 || name.rfind("*PAPER_SPACE", 0) == 0 ||
                          name.rfind("$MODEL_SPACE", 0) == 0 || name.rfind("$PAPER_SPACE", 0) == 0;
      ImportBlock scratch;
      ImportBlock* b = &scratch;
      if (!layout && !name.empty()) {
        b = &blocks_[name];
        *b = ImportBlock{};
        load_.clear();
        b->Name = Text(std::string(Trim(r.Str(2))));
      }
      const TPoint2D base{r.Num(10), r.Num(20)};
      const TTransform2D toBlock = Finite({base.X, base.Y}) ? Move({-base.X, -base.Y}) : TTransform2D{};
      bool closed = false;
      while (in.Next()) {
        if (in.Is0("ENDBLK")) {
          ReadRecord(in, r);
          closed = true;
          break;
        }
        if (in.Is0("ENDSEC") || in.Is0("BLOCK") || in.Is0("EOF"))
          Fail("Hibás szerkezet: " + InLine(blockLine) + " kezdett blokk nincs lezárva (ENDBLK)");
        if (in.G().Code != 0) continue;
        Progress(in.Pos());
        Entity(in, b, toBlock);
      }
      if (!closed) Fail("A fájl csonka: " + InLine(blockLine) + " kezdett blokk nincs lezárva (ENDBLK)");
    }
    Unclosed(start);
  }

  void Entities(Pairs& in, int64_t start) {
    while (in.Next()) {
      if (in.Is0("ENDSEC")) return;
      if (in.G().Code != 0) continue;
      Progress(in.Pos());
      Entity(in, nullptr, {});
    }
    Unclosed(start);
  }

  // The entity at the current 0 pair, with the records that belong to it (vertices,
  // attributes): into block b, or into the drawing when b is null.
  void Entity(Pairs& in, ImportBlock* b, const TTransform2D& toBlock) {
    Record& r = rec_;
    ReadRecord(in, r);
    const bool paper = r.Int(67) == 1;
    // One buffer for every entity's layer name: a long name costs no allocation each time.
    const std::string& layer = layerName_.assign(Trim(r.Str(8)));
    if (r.Type == "POLYLINE") return Polyline(in, b, toBlock, paper, layer);
    if (r.Type == "INSERT") return Insert(in, b, toBlock, paper, layer);
    if (paper) return;  // drawn on a paper-space layout only
    if (r.Type == "LINE") {
      if (!b) {  // the common case of a large drawing, without a polyline's vectors
        const TPoint2D a{r.Num(10), r.Num(20)}, e{r.Num(11), r.Num(21)};
        if (!Finite({a.X, a.Y, e.X, e.Y})) return Skip();
        Room();
        cad_.CurrentLayer = LayerOf(layer);
        Points(2);
        return Keep(cad_.AddLine(++nextId_, a, e));
      }
      RawPoly p;
      p.Pts = {{r.Num(10), r.Num(20)}, {r.Num(11), r.Num(21)}};
      if (!Finite({p.Pts[0].X, p.Pts[0].Y, p.Pts[1].X, p.Pts[1].Y})) return Skip();
      p.T = toBlock;
      return PutPoly(std::move(p), b, layer, true);
    }
    if (r.Type == "ARC" || r.Type == "CIRCLE") {
      const double rad = r.Num(40);
      RawConic c;
      c.C = {r.Num(10), r.Num(20)};
      c.U = {rad, 0};
      c.V = {0, rad};
      if (r.Type == "ARC") {
        // Angles within a turn: a file's 1e300 degrees would otherwise mean an endless outline.
        c.T0 = std::fmod(r.Num(50), 360.0) * M_PI / 180;
        c.T1 = std::fmod(r.Num(51), 360.0) * M_PI / 180;
        if (c.T1 <= c.T0) c.T1 += 2 * M_PI;
      }
      if (!Finite({c.C.X, c.C.Y, rad, c.T0, c.T1, r.Num(30)}) || rad < 0) return Skip();
      c.T = toBlock * OcsOf(r, r.Num(30));
      return PutConic(c, b, layer, r.Type == "CIRCLE");
    }
    if (r.Type == "ELLIPSE") {
      // World coordinates; the extrusion only says which way the minor axis lies.
      const double ratio = r.Num(40, 1);
      const double nz = r.Num(230, 1) < 0 ? -1 : 1;
      RawConic c;
      c.C = {r.Num(10), r.Num(20)};
      c.U = {r.Num(11), r.Num(21)};
      c.V = {-c.U.Y * ratio * nz, c.U.X * ratio * nz};
      const double p0 = r.Num(41, 0), p1 = r.Num(42, 2 * M_PI);
      if (!Finite({c.C.X, c.C.Y, c.U.X, c.U.Y, ratio, p0, p1})) return Skip();
      // 0 to 2 pi is the whole ellipse, not the empty arc its remainders would give.
      c.T0 = std::fmod(p0, 2 * M_PI);
      c.T1 = std::fabs(p1 - p0) >= 2 * M_PI - 1e-9 ? c.T0 + 2 * M_PI : std::fmod(p1, 2 * M_PI);
      if (c.T1 <= c.T0) c.T1 += 2 * M_PI;
      c.T = toBlock;
      return PutConic(c, b, layer, false);
    }
    if (r.Type == "LWPOLYLINE") {
      RawPoly p;
      p.Closed = (r.Int(70) & 1) != 0;
      for (const Group& g : r.Groups) {
        if (g.Code == 10) {
          if (p.Pts.size() >= kMaxVertices) Fail("Túl sok csúcspont " + InLine(r.Line));
          p.Pts.push_back({g.Num, 0});
          p.Bulges.push_back(0);
        } else if (g.Code == 20 && !p.Pts.empty()) {
          p.Pts.back().Y = g.Num;
        } else if (g.Code == 42 && !p.Bulges.empty()) {
          p.Bulges.back() = g.Num;
        }
      }
      // Fewer vertices than the polyline says it has: it was cut or damaged.
      if (r.Num(90, 0) > static_cast<double>(p.Pts.size()))
        Fail("Hiányzó csúcspontok a vonalláncban " + InLine(r.Line));
      for (size_t i = 0; i < p.Pts.size(); ++i)
        if (!Finite({p.Pts[i].X, p.Pts[i].Y}) || !std::isfinite(p.Bulges[i])) return Skip();
      if (!Finite({r.Num(38)})) return Skip();
      p.T = toBlock * OcsOf(r, r.Num(38));
      return PutPoly(std::move(p), b, layer, false);
    }
    if (r.Type == "TEXT" || r.Type == "ATTDEF" || r.Type == "ATTRIB") {
      RawText t;
      if (!TextOf(r, t)) return Skip();
      t.T = toBlock * OcsOf(r, r.Num(30));
      if (r.Type == "ATTDEF") {
        const int flags = r.Int(70);
        if (flags & 1) return;  // invisible
        // In a block a definition is the template of each insert's attribute: its value is
        // what the insert's ATTRIB says, and without one nothing is shown. A constant one has
        // no ATTRIB and is drawn in every insert.
        if (b && (flags & 2) == 0) return;
      }
      return PutText(std::move(t), b);
    }
    if (r.Type == "MTEXT") {
      std::string raw;
      for (const Group& g : r.Groups)
        if (g.Code == 3) raw.append(g.Value);
      raw.append(r.Str(1));
      RawText t;
      t.Text = PlainMText(raw, Code());
      t.At = {r.Num(10), r.Num(20)};
      t.Height = r.Num(40);
      // The direction vector when there is one, else the turn in degrees as for TEXT.
      t.Rot = r.Find(11) ? std::atan2(r.Num(21), r.Num(11)) : std::fmod(r.Num(50), 360.0) * M_PI / 180;
      const int a = r.Int(71, 1) >= 1 && r.Int(71, 1) <= 9 ? r.Int(71, 1) - 1 : 0;
      t.H = a % 3 == 0 ? jhLeft : a % 3 == 1 ? jhCenter : jhRight;
      t.V = a / 3 == 0 ? jvTop : a / 3 == 1 ? jvCenter : jvBottom;
      t.Layer = layer;
      if (!Finite({t.At.X, t.At.Y, t.Height, t.Rot})) return Skip();
      t.T = toBlock;
      return PutText(std::move(t), b);
    }
    if (r.Type == "SEQEND" || r.Type == "VERTEX") return;  // strays of a polyline or an insert
    Skip();
  }

  // Position, height and turn of a TEXT, ATTDEF or ATTRIB in its own coordinates.
  bool TextOf(const Record& r, RawText& t) {
    const int h = r.Int(72), v = r.Type == "TEXT" ? r.Int(73) : r.Int(74);
    // Aligned and fitted texts run from their first point; other justified ones hang on the second.
    const bool second = (h != 0 && h != 3 && h != 5) || v != 0;
    t.At = second ? TPoint2D{r.Num(11), r.Num(21)} : TPoint2D{r.Num(10), r.Num(20)};
    t.Height = r.Num(40);
    t.Rot = std::fmod(r.Num(50), 360.0) * M_PI / 180;
    t.H = h == 1 || h == 4 ? jhCenter : h == 2 ? jhRight : jhLeft;
    t.V = v == 3 ? jvTop : v == 2 || h == 4 ? jvCenter : jvBottom;
    t.Text = PlainText(r.Str(1), Code());
    t.Layer.assign(Trim(r.Str(8)));
    return Finite({t.At.X, t.At.Y, t.Height, t.Rot, r.Num(30)});
  }

  // The records of kind that follow an entity (vertices, attributes) up to its SEQEND, each
  // handed to each; a record of another kind is left for the caller.
  template <class Each>
  static void Followers(Pairs& in, std::string_view kind, Each each) {
    Record r;
    while (in.Next()) {
      const bool end = in.Is0("SEQEND");
      if (!end && !in.Is0(kind)) {
        in.Back();
        return;
      }
      ReadRecord(in, r);
      if (end) return;
      each(r);
    }
  }

  void Polyline(Pairs& in, ImportBlock* b, const TTransform2D& toBlock, bool paper, const std::string& layer) {
    const Record head = rec_;
    const int flags = head.Int(70);
    // 3D polylines are in world coordinates; meshes and polyface meshes are not read.
    const bool mesh = (flags & (16 | 64)) != 0, world = (flags & 8) != 0;
    RawPoly p;
    p.Closed = (flags & 1) != 0;
    Followers(in, "VERTEX", [&](const Record& v) {
      if (v.Int(70) & (16 | 128)) return;  // spline frame, face record
      if (p.Pts.size() >= kMaxVertices) Fail("Túl sok csúcspont " + InLine(head.Line));
      p.Pts.push_back({v.Num(10), v.Num(20)});
      p.Bulges.push_back(world ? 0 : v.Num(42));
    });
    if (paper) return;
    if (mesh) return Skip();
    for (size_t i = 0; i < p.Pts.size(); ++i)
      if (!Finite({p.Pts[i].X, p.Pts[i].Y}) || !std::isfinite(p.Bulges[i])) return Skip();
    const double z = head.Num(30);
    if (!Finite({z})) return Skip();
    p.T = world ? toBlock : toBlock * OcsOf(head, z);
    PutPoly(std::move(p), b, layer, false);
  }

  void Insert(Pairs& in, ImportBlock* b, const TTransform2D& toBlock, bool paper, const std::string& layer) {
    const Record head = rec_;
    RawRef ref;
    ref.Key = UpperCaseKv(Text(std::string(Trim(head.Str(2)))));
    ref.Line = head.Line;
    ref.Layer = layer;
    // Attributes follow when group 66 says so; some writers leave it out, so any ATTRIB that
    // follows belongs to the insert.
    Followers(in, "ATTRIB", [&](const Record& a) {
      RawText t;
      if ((a.Int(70) & 1) || !TextOf(a, t) || a.Int(67) == 1) return;
      t.T = toBlock * OcsOf(a, a.Num(30));
      ref.Attribs.push_back(std::move(t));
    });
    if (paper) return;
    const double x = head.Num(10), y = head.Num(20), z = head.Num(30);
    const double sx = head.Num(41, 1), sy = head.Num(42, 1), rot = std::fmod(head.Num(50), 360.0) * M_PI / 180;
    const int cols = std::max(1, head.Int(70, 1)), rows = std::max(1, head.Int(71, 1));
    const double cs = head.Num(44), rs = head.Num(45);
    if (!Finite({x, y, z, sx, sy, rot, cs, rs})) return Skip();
    const int64_t cells = static_cast<int64_t>(cols) * rows;
    if (cells > kDxfMaxBlockElems) Fail("A blokk túl sok példányban szerepel " + InLine(head.Line));
    RoomForCells(ref, cells, b);
    const TTransform2D place = toBlock * OcsOf(head, z) * Move({x, y}) * TTransform2D::Place(rot, 1, {});
    ref.T = place * TTransform2D{sx, 0, 0, sy, 0, 0};
    // The attributes stand where the first cell has them; each cell carries them along by its
    // own offset, as it carries the block.
    ref.Col = place.Turn({cs, 0});
    ref.Row = place.Turn({0, rs});
    ref.Cols = cols;
    ref.Rows = rows;
    if (b)
      b->Refs.push_back(std::move(ref));
    else
      refs_.push_back(std::move(ref));
  }

  // What one insert of a block brings besides its own reference, through its nested inserts:
  // the texts and attributes that become texts of the drawing, their bytes, and the elements
  // its expansion visits. Worked once a block (the counts may be far beyond the bounds, so they
  // are kept as doubles, exact to 2^53 and never overflowing).
  struct Load {
    double Texts = 0, TextBytes = 0, Elems = 0;
  };
  const Load& BlockLoad(const std::string& key, int64_t line, int depth) {
    static const Load none;
    auto it = blocks_.find(key);
    if (it == blocks_.end()) return none;  // an undefined block draws nothing
    if (auto m = load_.find(key); m != load_.end()) {
      if (m->second.second) Fail("A(z) " + it->second.Name + " blokk önmagát tartalmazza " + InLine(line));
      return m->second.first;
    }
    if (depth >= kDxfMaxNesting) Fail("Túl mélyen egymásba ágyazott blokkok " + InLine(line));
    load_[key] = {Load{}, true};  // being worked: met again below, the block holds itself
    const ImportBlock& b = it->second;
    Load l;
    l.Texts = static_cast<double>(b.Texts.size());
    l.TextBytes = static_cast<double>(b.TextBytes);
    l.Elems = 1 + static_cast<double>(b.Polys.size() + b.Conics.size() + b.Texts.size());
    for (const RawRef& r : b.Refs) {
      const Load inner = BlockLoad(r.Key, r.Line, depth + 1);
      double bytes = 0;
      for (const RawText& a : r.Attribs) bytes += static_cast<double>(a.Text.size());
      const double n = static_cast<double>(r.Cells()), attribs = static_cast<double>(r.Attribs.size());
      l.Texts = std::min(1e18, l.Texts + n * (inner.Texts + attribs));
      l.TextBytes = std::min(1e18, l.TextBytes + n * (inner.TextBytes + bytes));
      l.Elems = std::min(1e18, l.Elems + n * (inner.Elems + attribs));
    }
    auto& slot = load_[key];
    slot = {l, false};
    return slot.first;
  }

  // The cells of a multiple insert each carry the attributes along, and in model space each
  // becomes a block reference with the block's texts: a small file asks for millions of copies.
  // What they will bring is worked from the counts before the first is made.
  void RoomForCells(const RawRef& ref, int64_t cells, ImportBlock* b) {
    int64_t each = 1, copied = 0, added = 0;
    for (const RawText& a : ref.Attribs) {
      ++each;
      copied += static_cast<int64_t>(a.Text.size() + a.Layer.size());
    }
    if (!b) {
      // The block's texts and those of the blocks it inserts, counted before any is copied.
      const Load& l = BlockLoad(ref.Key, ref.Line, 0);
      if (l.Elems > static_cast<double>(kDxfMaxBlockElems)) Fail("Túl sok elemet tartalmazó blokk " + InLine(ref.Line));
      const double cap = 4e12;  // beyond every bound, and no overflow below
      each += static_cast<int64_t>(std::min(l.Texts, cap));
      added = static_cast<int64_t>(std::min(l.TextBytes, cap));
    }
    // At most a million cells, each bringing at most a few trillion: no overflow.
    const int64_t entities = (b ? copied_ : Added + reserved_) + cells * each;
    const int64_t text = textBytes_ + reservedText_ + cells * (copied + added);
    if (entities > kDxfMaxEntities)
      Fail("A fájl túl sok elemet tartalmaz (legfeljebb " + std::to_string(kDxfMaxEntities) + "): " +
           InLine(ref.Line) + " kezdődő beillesztéssel együtt " + std::to_string(entities) + " volna");
    if (text > kDxfMaxTextBytes)
      Fail(TooMuchText() + ": " + InLine(ref.Line) + " kezdődő beillesztéssel együtt " +
           std::to_string((text + 999999) / 1000000) + " MB volna");
    (b ? copied_ : reserved_) += cells * each;
    textBytes_ += cells * copied;
    reservedText_ += cells * added;
  }
  static std::string TooMuchText() {
    return "A fájl túl sok szöveget tartalmaz (legfeljebb " + std::to_string(kDxfMaxTextBytes / 1000000) + " MB)";
  }

  // ---- what the entities become ----

  void PutPoly(RawPoly p, ImportBlock* b, const std::string& layer, bool line) {
    if (p.Pts.size() < 2) return Skip();
    if (b) return b->Polys.push_back(std::move(p));
    Room();
    cad_.CurrentLayer = LayerOf(layer);
    if (line && p.T.A == 1 && p.T.D == 1 && p.T.B == 0 && p.T.C == 0 && p.T.E == 0 && p.T.F == 0) {
      Points(2);
      return Keep(cad_.AddLine(++nextId_, p.Pts[0], p.Pts[1]));
    }
    PolyOutline(p, p.T, kCurveTolerance, false, pts_);
    Points(pts_.size());
    Keep(cad_.AddPolyline(++nextId_, pts_, p.Closed && pts_.size() > 2));
  }

  void PutConic(const RawConic& c, ImportBlock* b, const std::string& layer, bool full) {
    if (b) return b->Conics.push_back(c);
    Room();
    cad_.CurrentLayer = LayerOf(layer);
    AddConic(c.T.Apply(c.C), c.T.Turn(c.U), c.T.Turn(c.V), c.T0, full ? c.T0 + 2 * M_PI : c.T1);
  }

  // The curve C + U cos t + V sin t as the drawing's circle, arc or ellipse.
  void AddConic(TPoint2D c, TPoint2D u, TPoint2D v, double t0, double t1) {
    const TTransform2D m{u.X, u.Y, v.X, v.Y, 0, 0};
    const double det = m.Det();
    const bool full = t1 - t0 >= 2 * M_PI - 1e-12;
    int32_t idx;
    if (m.Similar() && det != 0) {
      const double r = std::hypot(u.X, u.Y), phi = std::atan2(u.Y, u.X);
      if (full)
        idx = cad_.AddCircle(++nextId_, c, r);
      else if (det > 0)
        idx = cad_.AddArc(++nextId_, c, r, phi + t0, phi + t1);
      else  // mirrored: the arc runs the other way round
        idx = cad_.AddArc(++nextId_, c, r, phi - t1, phi - t0);
    } else if (std::fabs(det) > 0) {
      // Principal axes of the conjugate pair u, v.
      const double uu = u.X * u.X + u.Y * u.Y, vv = v.X * v.X + v.Y * v.Y, uv = u.X * v.X + u.Y * v.Y;
      double tau = 0.5 * std::atan2(2 * uv, uu - vv);
      TPoint2D maj{u.X * std::cos(tau) + v.X * std::sin(tau), u.Y * std::cos(tau) + v.Y * std::sin(tau)};
      TPoint2D mnr{-u.X * std::sin(tau) + v.X * std::cos(tau), -u.Y * std::sin(tau) + v.Y * std::cos(tau)};
      if (std::hypot(mnr.X, mnr.Y) > std::hypot(maj.X, maj.Y)) {
        tau += M_PI / 2;
        std::swap(maj, mnr);
        mnr = {-mnr.X, -mnr.Y};
      }
      const double ratio = std::hypot(mnr.X, mnr.Y) / std::hypot(maj.X, maj.Y);
      if (full)
        idx = cad_.AddEllipse(++nextId_, c, maj, ratio, 0, 2 * M_PI);
      else if (det > 0)
        idx = cad_.AddEllipse(++nextId_, c, maj, ratio, t0 - tau, t1 - tau);
      else
        idx = cad_.AddEllipse(++nextId_, c, maj, ratio, tau - t1, tau - t0);
    } else {  // flattened to a line
      idx = cad_.AddPolyline(++nextId_, CurveOutline(c, u, v, t0, t1), false);
    }
    Points(cad_.View(idx).PointCount());
    Keep(idx);
  }

  void PutText(RawText t, ImportBlock* b) {
    if (b) {
      b->TextBytes += static_cast<int64_t>(t.Text.size());
      return b->Texts.push_back(std::move(t));
    }
    AddText(t, t.T, t.Layer);
  }

  // A text placed by transform: its point moved, its baseline turned and its height taken across
  // the baseline. A mirrored text stays readable over the place the mirrored one covers.
  void AddText(const RawText& t, const TTransform2D& m, const std::string& layer) {
    if (t.Text.empty() || t.Height <= 0) return;
    const TPoint2D at = m.Apply(t.At);
    TPoint2D d = m.Turn({std::cos(t.Rot), std::sin(t.Rot)});
    const double len = std::hypot(d.X, d.Y), det = m.Det();
    if (!(len > 0) || det == 0) return;
    const double h = t.Height * std::fabs(det) / len;
    uint8_t hj = t.H;
    if (det < 0) {
      d = {-d.X, -d.Y};
      if (hj == jhLeft)
        hj = jhRight;
      else if (hj == jhRight)
        hj = jhLeft;
    }
    if (!Finite({at.X, at.Y, h})) return Skip();
    Room();
    // Inserts repeat their block's texts: a long one in a block inserted often is a lot of text.
    textBytes_ += static_cast<int64_t>(t.Text.size());
    if (textBytes_ > kDxfMaxTextBytes) Fail(TooMuchText());
    cad_.CurrentLayer = LayerOf(layer);
    Points(4);
    Keep(cad_.AddVectText(++nextId_, t.Text, 0, h, std::atan2(d.Y, d.X), hj, t.V, at));
  }

  // After the file: each model-space insert with its block's texts and attributes.
  void Finish() {
    reserved_ = reservedText_ = 0;
    // Curves of a block are cut for the largest size it is drawn at.
    std::unordered_map<std::string, double> scale;
    for (const RawRef& r : refs_) {
      double& s = scale[r.Key];
      s = std::max(s, r.T.MaxStretch());
    }
    std::unordered_map<std::string, int32_t> defined;
    for (const RawRef& r : refs_) {
      auto it = defined.find(r.Key);
      if (it == defined.end()) it = defined.emplace(r.Key, DefineBlock(r, scale[r.Key])).first;
      const int32_t index = it->second;
      if (index < 0) {
        Skip();
        continue;
      }
      const auto& texts = texts_[r.Key];
      for (int64_t cell = 0; cell < r.Cells(); ++cell) {
        const TTransform2D off = r.Offset(cell), t = off * r.T;
        Progress(size_);
        Room();
        cad_.CurrentLayer = LayerOf(r.Layer);
        Points(4);
        Keep(cad_.AddBlockRef(++nextId_, cad_.Block(index).Name, t));
        for (const RawText& a : r.Attribs) AddText(a, off * a.T, a.Layer);
        for (const auto& [text, m] : texts) AddText(*text, t * m, text->Layer == "0" ? r.Layer : text->Layer);
      }
    }
  }

  // The drawing's block for a file block, nested inserts expanded; -1 when the file has no such
  // block. A block that holds itself, too deep a nesting or too many elements fail the file.
  int32_t DefineBlock(const RawRef& use, double scale) {
    auto it = blocks_.find(use.Key);
    if (it == blocks_.end()) return -1;
    TSourceBlock b;
    std::vector<std::string> stack;
    int64_t count = 0;
    const double tol = kCurveTolerance / std::max(scale, 1e-9);
    Expand(use.Key, TTransform2D{}, use.Line, use.Line, tol, b, texts_[use.Key], stack, count);
    // A name the drawing has already (the program's symbols, an earlier file) gets a suffix.
    std::string name = Utf8Left(it->second.Name, 60);
    for (int n = 2; HasBlock(name); ++n) name = Utf8Left(it->second.Name, 60) + "~" + std::to_string(n);
    b.Name = name;
    b.ComputeBox();
    const int32_t index = cad_.DefineBlock(std::move(b));
    takenNames_.insert(UpperCaseKv(name));
    return index;
  }

  // line: the insert being expanded; top: the model-space insert it all comes from.
  void Expand(const std::string& key, const TTransform2D& t, int64_t line, int64_t top, double tol, TSourceBlock& out,
              std::vector<std::pair<const RawText*, TTransform2D>>& texts, std::vector<std::string>& stack,
              int64_t& count) {
    auto it = blocks_.find(key);
    if (it == blocks_.end()) return;  // an undefined nested block draws nothing
    if (std::find(stack.begin(), stack.end(), key) != stack.end())
      Fail("A(z) " + it->second.Name + " blokk önmagát tartalmazza " + InLine(line));
    if (stack.size() >= static_cast<size_t>(kDxfMaxNesting))
      Fail("Túl mélyen egymásba ágyazott blokkok " + InLine(line));
    // Each expanded insert counts too: blocks of nothing but inserts multiply without a single
    // element, and a few levels of them would otherwise run for ever.
    auto tick = [&](int64_t n) {
      count += n;
      if (count > kDxfMaxBlockElems) Fail("Túl sok elemet tartalmazó blokk " + InLine(top));
    };
    tick(1);
    stack.push_back(key);
    const ImportBlock& b = it->second;
    for (const RawPoly& p : b.Polys) {
      tick(1);
      TBlockElem e;
      PolyOutline(p, t * p.T, tol, true, e.Points);
      tick(static_cast<int64_t>(e.Points.size()) / 64);
      Points(e.Points.size());
      out.Elems.push_back(std::move(e));
    }
    for (const RawConic& c : b.Conics) {
      tick(1);
      const TTransform2D m = t * c.T;
      const TPoint2D cc = m.Apply(c.C), u = m.Turn(c.U), v = m.Turn(c.V);
      const TTransform2D uv{u.X, u.Y, v.X, v.Y, 0, 0};
      TBlockElem e;
      if (c.T1 - c.T0 >= 2 * M_PI - 1e-12 && uv.Similar()) {
        e.kind = TBlockElem::Circle;
        e.Center = cc;
        e.Radius = std::hypot(u.X, u.Y);
        Points(4);
      } else {
        e.Points = CurveOutline(cc, u, v, c.T0, c.T1, tol);
        tick(static_cast<int64_t>(e.Points.size()) / 64);
        Points(e.Points.size());
      }
      out.Elems.push_back(std::move(e));
    }
    for (const RawText& x : b.Texts) {
      tick(1);
      texts.push_back({&x, t * x.T});
    }
    for (const RawRef& r : b.Refs)
      for (int64_t cell = 0; cell < r.Cells(); ++cell) {
        const TTransform2D off = t * r.Offset(cell);
        Expand(r.Key, off * r.T, r.Line, top, tol, out, texts, stack, count);
        for (const RawText& a : r.Attribs) {
          tick(1);
          texts.push_back({&a, off * a.T});
        }
      }
    stack.pop_back();
  }

  // Block names compare without regard to case in other readers. The drawing's names are taken
  // once, so a file of many blocks does not compare each against all before it.
  bool HasBlock(const std::string& name) {
    if (!namesTaken_) {
      for (int32_t i = 0; i < cad_.BlockCount(); ++i) takenNames_.insert(UpperCaseKv(cad_.Block(i).Name));
      namesTaken_ = true;
    }
    return takenNames_.count(UpperCaseKv(name)) > 0;
  }

  void Room() {
    if (Added + reserved_ >= kDxfMaxEntities)
      Fail("A fájl túl sok elemet tartalmaz (legfeljebb " + std::to_string(kDxfMaxEntities) + ")");
  }
  void Points(size_t n) {
    points_ += static_cast<int64_t>(n);
    if (points_ > kDxfMaxPoints) Fail("A rajz túl sok pontból áll (legfeljebb " + std::to_string(kDxfMaxPoints) + ")");
  }
  void Skip() { ++Skipped; }
  // Every few thousand records the window is told how far the reading is, and may cancel it.
  void Progress(size_t pos) {
    if (++ticks_ % 4096) return;
    if (!Ui().ProgressStep(static_cast<int64_t>(pos))) throw Cancelled{};
  }
  void Keep(int32_t index) {
    if (index < 0) return;
    ++Added;
    AddedIndex.push_back(index);
  }

  TextCode Code() const {
    if (bom_ || (!version_.empty() && version_ >= "AC1021")) return TextCode::Utf8;
    if (codepage_ == "ANSI_1252" || codepage_ == "ISO8859_1" || codepage_ == "ISO8859-1") return TextCode::Latin1;
    return TextCode::Cp1250;
  }
  std::string Text(const std::string& raw) const { return DecodeDxfText(raw, Code()); }

  // The layers by the names as the entities write them, each name decoded once.
  uint8_t LayerOf(const std::string& rawName) {
    auto known = layerByRaw_.find(rawName);
    if (known != layerByRaw_.end()) return known->second;
    auto it = layerOf_.find(UpperCaseKv(Text(rawName)));
    const uint8_t l = it == layerOf_.end() ? fileLayer_ : it->second;
    layerByRaw_.emplace(rawName, l);
    return l;
  }

  TDrawing& cad_;
  TBackgroundLayers& layers_;
  uint8_t fileLayer_;
  int32_t& nextId_;
  std::string version_, codepage_;
  bool bom_ = false;
  std::unordered_map<std::string, uint8_t> layerOf_;
  std::unordered_map<std::string, uint8_t> layerByRaw_;
  std::map<std::string, ImportBlock> blocks_;
  // BlockLoad's counts by block, and whether the block is being worked.
  std::unordered_map<std::string, std::pair<Load, bool>> load_;
  std::vector<RawRef> refs_;
  std::unordered_map<std::string, std::vector<std::pair<const RawText*, TTransform2D>>> texts_;
  std::unordered_set<std::string> takenNames_;
  bool namesTaken_ = false;
  Record rec_;
  std::string layerName_;
  std::vector<TPoint2D> pts_;
  int64_t points_ = 0;
  size_t size_ = 0;
  uint64_t ticks_ = 0;
  int64_t reserved_ = 0;   // what the model-space inserts read will add
  int64_t copied_ = 0;     // insert cells and their attributes held in blocks
  int64_t textBytes_ = 0;  // text copied: attributes of insert cells, texts of the drawing
  int64_t reservedText_ = 0;  // text the blocks of the model-space inserts read will add
};

}  // namespace

TDxfImportResult ImportDxf(const std::filesystem::path& file, TDrawing& cad, TBackgroundLayers& layers,
                           int32_t& nextId) {
  TDxfImportResult res;
  std::string data;
  try {
    data = ReadFileBytes(file);
  } catch (const std::exception&) {
    res.Error = "A fájl nem nyitható meg";
    return res;
  }
  TBackgroundLayers work = layers;
  const int fileLayer = work.Take();
  if (fileLayer < 0) {
    res.Error = "Nincs több szabad fólia a háttér állomány számára";
    return res;
  }
  TLayer& L = cad.Layers[static_cast<size_t>(fileLayer)];
  const std::array<TLayer, 256> saved = cad.Layers;
  const uint8_t savedCurrent = cad.CurrentLayer;
  const int32_t savedBlocks = cad.BlockCount();
  L = TLayer{};
  L.Name = Utf8Left(file.filename().string(), 31);
  L.PenColor = clBlack;
  cad.CurrentLayer = static_cast<uint8_t>(fileLayer);

  const int32_t firstId = nextId;
  Reader r(cad, work, static_cast<uint8_t>(fileLayer), nextId);
  Ui().ProgressBegin("DXF fájl betöltése...", static_cast<int64_t>(data.size()));
  try {
    r.Read(data);
  } catch (const Failure& f) {
    res.Error = f.Reason;
  } catch (const Cancelled&) {
    res.Error = "A betöltés megszakítva";
    res.Cancelled = true;
  } catch (const std::bad_alloc&) {
    res.Error = "Nincs elég memória a fájl beolvasásához";
  }
  Ui().ProgressEnd();
  if (!res.Error.empty()) {
    // Nothing of a file that did not read stays in the drawing.
    for (auto it = r.AddedIndex.rbegin(); it != r.AddedIndex.rend(); ++it)
      cad.DeleteObject(cad.View(*it).Id());
    cad.DropBlocksFrom(savedBlocks);
    cad.Layers = saved;
    cad.CurrentLayer = savedCurrent;
    nextId = firstId;
    return res;
  }
  layers = work;
  res.Layers.push_back(static_cast<uint8_t>(fileLayer));
  res.Layers.insert(res.Layers.end(), r.TableLayers.begin(), r.TableLayers.end());
  res.Entities = r.Added;
  res.Skipped = r.Skipped;
  return res;
}

}  // namespace kv
