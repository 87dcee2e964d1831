#include "cad/grafika_dxf.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "cad/resources.h"
#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/vsstring.h"

namespace kv {

using namespace cad;

// clang-format off
const std::array<uint32_t, 256> kAciPalette = {
    0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF, 0xFFFFFF,
    0x808080, 0xC0C0C0, 0xFF0000, 0xFF7F7F, 0xA50000, 0xA55252, 0x7F0000, 0x7F3F3F,
    0x4C0000, 0x4C2626, 0x260000, 0x261313, 0xFF3F00, 0xFF9F7F, 0xA52900, 0xA56752,
    0x7F1F00, 0x7F4F3F, 0x4C1300, 0x4C2F26, 0x260900, 0x261713, 0xFF7F00, 0xFFBF7F,
    0xA55200, 0xA57C52, 0x7F3F00, 0x7F5F3F, 0x4C2600, 0x4C3926, 0x261300, 0x261C13,
    0xFFBF00, 0xFFDF7F, 0xA57C00, 0xA59152, 0x7F5F00, 0x7F6F3F, 0x4C3900, 0x4C4226,
    0x261C00, 0x262113, 0xFFFF00, 0xFFFF7F, 0xA5A500, 0xA5A552, 0x7F7F00, 0x7F7F3F,
    0x4C4C00, 0x4C4C26, 0x262600, 0x262613, 0xBFFF00, 0xDFFF7F, 0x7CA500, 0x91A552,
    0x5F7F00, 0x6F7F3F, 0x394C00, 0x424C26, 0x1C2600, 0x212613, 0x7FFF00, 0xBFFF7F,
    0x52A500, 0x7CA552, 0x3F7F00, 0x5F7F3F, 0x264C00, 0x394C26, 0x132600, 0x1C2613,
    0x3FFF00, 0x9FFF7F, 0x29A500, 0x67A552, 0x1F7F00, 0x4F7F3F, 0x134C00, 0x2F4C26,
    0x092600, 0x172613, 0x00FF00, 0x7FFF7F, 0x00A500, 0x52A552, 0x007F00, 0x3F7F3F,
    0x004C00, 0x264C26, 0x002600, 0x132613, 0x00FF3F, 0x7FFF9F, 0x00A529, 0x52A567,
    0x007F1F, 0x3F7F4F, 0x004C13, 0x264C2F, 0x002609, 0x135817, 0x00FF7F, 0x7FFFBF,
    0x00A552, 0x52A57C, 0x007F3F, 0x3F7F5F, 0x004C26, 0x264C39, 0x002613, 0x13581C,
    0x00FFBF, 0x7FFFDF, 0x00A57C, 0x52A591, 0x007F5F, 0x3F7F6F, 0x004C39, 0x264C42,
    0x00261C, 0x135858, 0x00FFFF, 0x7FFFFF, 0x00A5A5, 0x52A5A5, 0x007F7F, 0x3F7F7F,
    0x004C4C, 0x264C4C, 0x002626, 0x135858, 0x00BFFF, 0x7FDFFF, 0x007CA5, 0x5291A5,
    0x005F7F, 0x3F6F7F, 0x00394C, 0x26427E, 0x001C26, 0x135858, 0x007FFF, 0x7FBFFF,
    0x0052A5, 0x527CA5, 0x003F7F, 0x3F5F7F, 0x00264C, 0x26397E, 0x001326, 0x131C58,
    0x003FFF, 0x7F9FFF, 0x0029A5, 0x5267A5, 0x001F7F, 0x3F4F7F, 0x00134C, 0x262F7E,
    0x000926, 0x131758, 0x0000FF, 0x7F7FFF, 0x0000A5, 0x5252A5, 0x00007F, 0x3F3F7F,
    0x00004C, 0x26267E, 0x000026, 0x131358, 0x3F00FF, 0x9F7FFF, 0x2900A5, 0x6752A5,
    0x1F007F, 0x4F3F7F, 0x13004C, 0x2F267E, 0x090026, 0x171358, 0x7F00FF, 0xBF7FFF,
    0x5200A5, 0x7C52A5, 0x3F007F, 0x5F3F7F, 0x26004C, 0x39267E, 0x130026, 0x1C1358,
    0xBF00FF, 0xDF7FFF, 0x7C00A5, 0x9152A5, 0x5F007F, 0x6F3F7F, 0x39004C, 0x42264C,
    0x1C0026, 0x581358, 0xFF00FF, 0xFF7FFF, 0xA500A5, 0xA552A5, 0x7F007F, 0x7F3F7F,
    0x4C004C, 0x4C264C, 0x260026, 0x581358, 0xFF00BF, 0xFF7FDF, 0xA5007C, 0xA55291,
    0x7F005F, 0x7F3F6F, 0x4C0039, 0x4C2642, 0x26001C, 0x581358, 0xFF007F, 0xFF7FBF,
    0xA50052, 0xA5527C, 0x7F003F, 0x7F3F5F, 0x4C0026, 0x4C2639, 0x260013, 0x58131C,
    0xFF003F, 0xFF7F9F, 0xA50029, 0xA55267, 0x7F001F, 0x7F3F4F, 0x4C0013, 0x4C262F,
    0x260009, 0x581317, 0x000000, 0x656565, 0x666666, 0x999999, 0xCCCCCC, 0xFFFFFF,
};
// clang-format on

namespace {

uint32_t Rgb(TColor c) {
  const auto u = static_cast<uint32_t>(c);
  return ((u & 0xFF) << 16) | (u & 0xFF00) | ((u >> 16) & 0xFF);
}

std::string F(double v, int decimals) { return RealToText(0, decimals, v); }

double DegOf(double rad) { return rad * 180.0 / M_PI; }

// The angle, in degrees, of the x axis of a placement: from the image of (0, 0) to that of (10, 0).
double AxisAngle(const TTransform2D& t) {
  const TPoint2D a = t.Apply({0, 0}), b = t.Apply({10, 0});
  return DegOf(std::atan2(b.Y - a.Y, b.X - a.X));
}

class DxfOut {
 public:
  void L(std::string_view s) {
    out_ += s;
    out_ += "\r\n";
  }
  // Text of the drawing (UTF-8) in the file's code page.
  void T(std::string_view utf8) { L(Utf8ToCp1250(utf8)); }
  template <typename... S>
  void Ls(S&&... s) {
    (L(s), ...);
  }
  std::string& Str() { return out_; }

 private:
  std::string out_;
};

// The name a block text defines (its group 2).
std::string ResourceBlockName(const std::string& text) {
  const size_t p = text.find("\r\n  2\r\n");
  if (p == std::string::npos) return {};
  const size_t b = p + 7, e = text.find("\r\n", b);
  return e == std::string::npos ? std::string() : text.substr(b, e - b);
}


// A block of the drawing without a text of its own, written from its elements.
void WriteBlockFromElems(DxfOut& o, const TSourceBlock& b) {
  o.Ls("  0", "BLOCK", "  8", "0", "  2");
  o.T(b.Name);
  o.Ls(" 70", "     0", " 10", "0.0", " 20", "0.0", " 30", "0.0", "  3");
  o.T(b.Name);
  o.Ls("  1", "");
  for (const TBlockElem& e : b.Elems) {
    if (e.kind == TBlockElem::Circle) {
      o.Ls("  0", "CIRCLE", "  8", "0", " 10", F(e.Center.X, 3), " 20", F(e.Center.Y, 3), " 30", "0.0", " 40",
           F(e.Radius, 3));
      continue;
    }
    for (size_t i = 1; i < e.Points.size(); ++i)
      o.Ls("  0", "LINE", "  8", "0", " 10", F(e.Points[i - 1].X, 3), " 20", F(e.Points[i - 1].Y, 3), " 30", "0.0",
           " 11", F(e.Points[i].X, 3), " 21", F(e.Points[i].Y, 3), " 31", "0.0");
  }
  o.Ls("  0", "ENDBLK");
}

}  // namespace

TPoint2D ExportedBlockPosition(const std::string& block, TPoint2D at,
                               const std::function<void(TKoord& p, double y, double x)>& nearest) {
  if (!nearest || (block != "apt" && block != "rpt" && block != "rptmer")) return at;
  TKoord p;
  nearest(p, at.X, at.Y);
  return {p.Y, p.X};
}

int DxfColorIndex(TColor color) {
  const uint32_t c = static_cast<uint32_t>(color) & 0xFFFFFF;
  switch (c) {
    case 0x0000FF: return 1;   // red
    case 0x00FFFF: return 2;   // yellow
    case 0x00FF00: return 3;   // lime
    case 0xFFFF00: return 4;   // aqua
    case 0xFF0000: return 5;   // blue
    case 0xFF00FF: return 6;   // fuchsia
    case 0xFFFFFF: return 7;   // white
    case 0x000000: return 7;   // black
    case 0x808080: return 8;   // gray
    case 0xC0C0C0: return 9;   // silver
    default: break;
  }
  const uint32_t rgb = Rgb(color);
  for (int i = 255; i >= 1; --i)
    if (kAciPalette[static_cast<size_t>(i)] == rgb) return i;
  return 7;
}

TColor DxfIndexColor(int index) {
  if (index < 1 || index > 255) index = 7;
  if (index == 7) return clBlack;  // white on a white sheet: drawn black as CAD programs do
  const uint32_t rgb = kAciPalette[static_cast<size_t>(index)];
  return static_cast<TColor>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

std::string BuildDxf(const TDrawing& cad, const TDxfExportEnv& env) {
  DxfOut o;
  o.Ls("999", "Kovandor DXF Export v2.1");
  // Other readers take texts without a declared code page for their own one.
  o.Ls("  0", "SECTION", "  2", "HEADER", "  9", "$DWGCODEPAGE", "  3", "ANSI_1250", "  0", "ENDSEC");
  o.Ls("  0", "SECTION", "  2", "TABLES", "  0", "TABLE", "  2", "LTYPE", "  0", "ENDTAB");
  o.Ls("  0", "TABLE", "  2", "LAYER", "2", "LAYER", "70", "255");
  for (const TLayer& l : cad.Layers) {
    if (l.Name.find("Kovandor") == std::string::npos) continue;
    o.Ls("0", "LAYER", "2");
    o.T(l.Name);
    o.Ls("70", "0", "62", std::to_string(DxfColorIndex(l.PenColor)), "6", "CONTINUOUS");
  }
  o.Ls("  0", "ENDTAB", "  0", "ENDSEC");

  o.Ls("  0", "SECTION", "  2", "BLOCKS");
  std::string text;
  for (int32_t i = 0; i < cad.BlockCount(); ++i) {
    const TSourceBlock& b = cad.Block(i);
    LoadResourceStream({}, "dxf", UpperCaseKv(b.Name), text);
    // Only the program's blocks have a text; readers refuse an INSERT of an undefined block.
    if (!text.empty() && b.Name == ResourceBlockName(text))
      o.Str() += text;
    else
      WriteBlockFromElems(o, b);
  }
  o.Ls("  0", "ENDSEC");

  const std::string gs = F(env.GraphScale, 1);
  o.Ls("0", "SECTION", "2", "ENTITIES");
  for (const TObject& ob : cad.Objects()) {
    if (ob.Deleted) continue;
    const TLayer& layer = cad.Layers[ob.Layer];
    if (!layer.Visible) continue;
    switch (ob.Kind) {
      case TObjKind::Line:
        if (ob.Points.size() < 2) break;
        o.Ls("  0", "LINE", "  8");
        o.T(layer.Name);
        o.Ls(" 10", F(ob.Points[0].X, 3), " 20", F(ob.Points[0].Y, 3), " 11", F(ob.Points[1].X, 3), " 21",
             F(ob.Points[1].Y, 3));
        break;
      case TObjKind::Block: {
        const std::string& name = cad.Block(ob.Block).Name;
        const TPoint2D at = ExportedBlockPosition(name, ob.Origin, env.Nearest);
        o.Ls("  0", "INSERT", "  8");
        o.T(layer.Name);
        o.L("  2");
        o.T(name);
        o.Ls(" 10", F(at.X, 3), " 20", F(at.Y, 3), " 41", gs, " 42", gs, " 50",
             F(AxisAngle(ob.Placement()), 4));
        break;
      }
      case TObjKind::VectText: {
        const TTransform2D t = TTransform2D::Place(ob.Rotation, 1, ob.Origin);
        const int h = ob.HorzJust == jhRight ? 2 : ob.HorzJust == jhCenter ? 1 : 0;
        const int v = ob.VertJust == jvTop ? 3 : ob.VertJust == jvCenter ? 2 : 0;
        o.Ls("  0", "TEXT", "  8");
        o.T(layer.Name);
        // Readers place a justified text at its second point: that is the anchor.
        o.Ls(" 10", F(ob.Origin.X, 3), " 20", F(ob.Origin.Y, 3), " 40", F(ob.Height, 3), "  1");
        o.T(ob.Text);
        o.Ls(" 50", F(AxisAngle(t), 4), " 72", std::to_string(h), " 73", std::to_string(v), " 11",
             F(ob.Origin.X, 3), " 21", F(ob.Origin.Y, 3));
        break;
      }
      case TObjKind::Text: {
        if (ob.Points.size() < 2) break;
        const TTransform2D t = TTransform2D::Place(ob.Rotation, 1, ob.Origin);
        const double left = std::min(ob.Points[0].X, ob.Points[1].X);
        const double top = std::max(ob.Points[0].Y, ob.Points[1].Y);
        const TPoint2D at = t.Apply({left, top - ob.Height});
        o.Ls("  0", "TEXT", "  8");
        o.T(layer.Name);
        o.Ls(" 10", F(at.X, 3), " 20", F(at.Y, 3), " 40", F(ob.Height, 3), "  1");
        o.T(ob.Text);
        o.Ls(" 50", F(AxisAngle(t), 4));
        break;
      }
      default:
        break;  // areas, measuring shapes, curves of backgrounds
    }
  }
  o.Ls("0", "ENDSEC", "0", "EOF");
  return std::move(o.Str());
}

void ExportDxf(const std::filesystem::path& file, const TDrawing& cad, const TDxfExportEnv& env) {
  WriteFileAtomic(file, BuildDxf(cad, env));
}

int TBackgroundLayers::Take() {
  if (next_ > 255) return -1;
  return next_++;
}

// ---- import -----------------------------------------------------------------------------------

namespace {

enum class TextCode { Utf8, Cp1250, Latin1 };

// Texts as the file declares them; \U+XXXX escapes of older versions decoded too.
std::string DecodeDxfText(std::string_view raw, TextCode code) {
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
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 2 < s.size() && (s[i + 1] == 'U' || s[i + 1] == 'u') && s[i + 2] == '+') {
      unsigned v = 0;
      size_t j = i + 3, n = 0;
      for (; j < s.size() && n < 4 && std::isxdigit(static_cast<unsigned char>(s[j])); ++j, ++n)
        v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(s[j])) ? s[j] - '0'
                                                                                           : (s[j] | 0x20) - 'a' + 10);
      if (n == 4 && v != 0) {
        Utf8Append(out, static_cast<char32_t>(v));
        i = j - 1;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// MTEXT formatting reduced to its text: paragraph breaks become blanks, codes and braces go.
std::string PlainMText(std::string_view t) {
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '{' || c == '}') continue;
    if (c != '\\' || i + 1 >= t.size()) {
      out += c;
      continue;
    }
    const char k = t[++i];
    switch (k) {
      case 'P': case 'X': case '~': out += ' '; break;
      case '\\': case '{': case '}': out += k; break;
      case 'f': case 'F': case 'H': case 'W': case 'Q': case 'T': case 'A': case 'C': case 'c': case 'p': {
        const size_t e = t.find(';', i);
        i = e == std::string_view::npos ? t.size() : e;
        break;
      }
      case 'S': {  // stacked text: keep both parts
        const size_t e = t.find(';', i);
        const size_t stop = e == std::string_view::npos ? t.size() : e;
        for (size_t j = i + 1; j < stop; ++j) out += (t[j] == '^' || t[j] == '#') ? '/' : t[j];
        i = stop;
        break;
      }
      default: break;  // \L \l \O \o \K \k and the like switch styles only
    }
  }
  return out;
}

// dxflib allocates by the counts of these entities; a file asking for more than this is
// refused before dxflib sees it.
constexpr long kMaxCount = 1000000;

bool IsAllocatingCount(const std::string& entity, long code) {
  if (entity == "LWPOLYLINE") return code == 90;
  if (entity == "SPLINE") return code >= 71 && code <= 74;
  if (entity == "HATCH") return code == 91 || code == 92 || code == 93 || code == 72 || code == 73;
  if (entity == "LEADER") return code == 76;
  return false;
}

std::string PreScan(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "A fájl nem nyitható meg";
  std::string code, value, entity;
  int64_t entities = 0, lineNo = 0;
  while (std::getline(in, code)) {
    ++lineNo;
    if (!std::getline(in, value)) break;
    ++lineNo;
    if (!code.empty() && code.back() == '\r') code.pop_back();
    if (!value.empty() && value.back() == '\r') value.pop_back();
    char* end = nullptr;
    const long c = std::strtol(code.c_str(), &end, 10);
    if (end == code.c_str()) return "Hibás csoportkód a " + std::to_string(lineNo - 1) + ". sorban";
    if (c == 0) {
      entity = TrimSpaces(value);
      if (++entities > kDxfMaxEntities) return "A fájl túl sok elemet tartalmaz";
      continue;
    }
    if (IsAllocatingCount(entity, c)) {
      const long v = std::strtol(value.c_str(), nullptr, 10);
      if (v > kMaxCount || v < -kMaxCount) return "Túl nagy érték a " + std::to_string(lineNo) + ". sorban";
    }
  }
  return {};
}

struct ImportBlock {
  std::string Name;  // in the drawing
  std::vector<TBlockElem> Elems;
  struct Ref {
    std::string Name;  // in the file
    TTransform2D T;
  };
  std::vector<Ref> Inserts;
};

class Reader : public DL_CreationAdapter {
 public:
  Reader(TDrawing& cad, TBackgroundLayers& layers, uint8_t fileLayer, int32_t& nextId)
      : cad_(cad), layers_(layers), fileLayer_(fileLayer), nextId_(nextId) {}

  int64_t Added = 0, Skipped = 0;
  std::string Error;
  std::vector<uint8_t> TableLayers;
  std::vector<int32_t> AddedIndex;

  void setVariableString(const std::string& key, const std::string& value, int) override {
    if (key == "$ACADVER") version_ = value;
    if (key == "$DWGCODEPAGE") codepage_ = UpperCaseKv(value);
  }

  void addLayer(const DL_LayerData& d) override {
    FlushPolyline();
    const std::string name = UpperCaseKv(Text(d.name));
    if (layerOf_.count(name)) return;
    const int l = layers_.Take();
    if (l < 0) {
      layerOf_[name] = fileLayer_;  // none left: its entities join the file's layer
      return;
    }
    TLayer& L = cad_.Layers[static_cast<size_t>(l)];
    L = TLayer{};
    L.Name = Utf8Left(Text(d.name), 31);
    L.PenColor = DxfIndexColor(std::abs(attributes.getColor()));
    L.BrushColor = clWhite;
    L.Visible = true;
    layerOf_[name] = static_cast<uint8_t>(l);
    TableLayers.push_back(static_cast<uint8_t>(l));
  }

  void addBlock(const DL_BlockData& d) override {
    FlushPolyline();
    const std::string name = UpperCaseKv(Text(d.name));
    // Model and paper space hold no symbols.
    if (name.rfind("*MODEL_SPACE", 0) == 0 || name.rfind("*PAPER_SPACE", 0) == 0 || name.rfind("$MODEL_SPACE", 0) == 0 ||
        name.rfind("$PAPER_SPACE", 0) == 0) {
      block_ = nullptr;
      skipBlock_ = true;
      return;
    }
    ImportBlock& b = blocks_[name];
    b.Name = Text(d.name);
    b.Elems.clear();
    b.Inserts.clear();
    basePoint_ = {d.bpx, d.bpy};
    block_ = &b;
    skipBlock_ = false;
  }
  void endBlock() override {
    FlushPolyline();
    block_ = nullptr;
    skipBlock_ = false;
  }

  void addLine(const DL_LineData& d) override {
    FlushPolyline();
    if (!Finite(d.x1, d.y1, d.x2, 0, 0) || !Finite(d.y2, 0, 0, 0, 0)) return Skip();
    if (InBlock()) return BlockLine({{d.x1, d.y1}, {d.x2, d.y2}});
    if (!Room()) return;
    Place();
    Keep(cad_.AddLine(++nextId_, {d.x1, d.y1}, {d.x2, d.y2}));
  }

  void addArc(const DL_ArcData& d) override {
    FlushPolyline();
    // Angles within a turn: a file's 1e300 degrees would otherwise turn the outline into an
    // endless loop or a huge allocation.
    const double a0 = std::fmod(d.angle1, 360.0) * M_PI / 180, a1 = std::fmod(d.angle2, 360.0) * M_PI / 180;
    if (!Finite(d.cx, d.cy, d.radius, a0, a1) || d.radius < 0) return Skip();
    if (InBlock()) {
      TSourceBlock tmp;
      tmp.AddArc(Local({d.cx, d.cy}), d.radius, a0, a1 <= a0 ? a1 + 2 * M_PI : a1);
      for (auto& e : tmp.Elems) block_->Elems.push_back(std::move(e));
      return;
    }
    if (!Room()) return;
    Place();
    Keep(cad_.AddArc(++nextId_, {d.cx, d.cy}, d.radius, a0, a1));
  }

  void addCircle(const DL_CircleData& d) override {
    FlushPolyline();
    if (!Finite(d.cx, d.cy, d.radius, 0, 0) || d.radius < 0) return Skip();
    if (InBlock()) {
      block_->Elems.push_back({TBlockElem::Circle, {}, Local({d.cx, d.cy}), d.radius});
      return;
    }
    if (!Room()) return;
    Place();
    Keep(cad_.AddCircle(++nextId_, {d.cx, d.cy}, d.radius));
  }

  void addEllipse(const DL_EllipseData& d) override {
    FlushPolyline();
    const double t0 = std::fmod(d.angle1, 2 * M_PI), t1 = std::fmod(d.angle2, 2 * M_PI);  // as for arcs
    if (!Finite(d.cx, d.cy, d.mx, d.my, d.ratio) || !Finite(t0, t1, 0, 0, 0)) return Skip();
    if (InBlock()) {
      // Block elements are polylines: the outline of the drawing's own ellipse serves.
      TDrawing tmp;
      tmp.AddEllipse(0, Local({d.cx, d.cy}), {d.mx, d.my}, d.ratio, t0, t1);
      block_->Elems.push_back({TBlockElem::Polyline, tmp.Objects()[0].Points, {}, 0});
      return;
    }
    if (!Room()) return;
    Place();
    Keep(cad_.AddEllipse(++nextId_, {d.cx, d.cy}, {d.mx, d.my}, d.ratio, t0, t1));
  }

  void addPolyline(const DL_PolylineData& d) override {
    FlushPolyline();
    inPoly_ = true;
    polyClosed_ = (d.flags & 1) != 0;
    polyLayer_ = attributes.getLayer();
    poly_.clear();
    bulges_.clear();
  }
  void addVertex(const DL_VertexData& d) override {
    if (!inPoly_) return;
    if (!Finite(d.x, d.y, d.bulge, 0, 0)) return;
    if (poly_.size() >= static_cast<size_t>(kMaxCount)) return;
    poly_.push_back({d.x, d.y});
    bulges_.push_back(d.bulge);
  }
  void endSequence() override { FlushPolyline(); }

  void addText(const DL_TextData& d) override {
    FlushPolyline();
    if (InBlock()) return Skip();  // symbols hold lines and circles only
    const bool justified = d.hJustification != 0 || d.vJustification != 0;
    const TPoint2D at = justified ? TPoint2D{d.apx, d.apy} : TPoint2D{d.ipx, d.ipy};
    if (!Finite(at.X, at.Y, d.height, d.angle, 0)) return Skip();
    if (!Room()) return;
    const uint8_t h = d.hJustification == 1 || d.hJustification == 4 ? jhCenter
                      : d.hJustification == 2                        ? jhRight
                                                                     : jhLeft;
    const uint8_t v = d.vJustification == 3 ? jvTop : d.vJustification == 2 || d.hJustification == 4 ? jvCenter
                                                                                                       : jvBottom;
    Place();
    Keep(cad_.AddVectText(++nextId_, Text(d.text), 0, d.height, d.angle, h, v, at));
  }

  void addMText(const DL_MTextData& d) override {
    FlushPolyline();
    if (InBlock()) return Skip();
    if (!Finite(d.ipx, d.ipy, d.height, d.angle, 0)) return Skip();
    if (!Room()) return;
    const int a = d.attachmentPoint >= 1 && d.attachmentPoint <= 9 ? d.attachmentPoint - 1 : 0;
    const uint8_t h = a % 3 == 0 ? jhLeft : a % 3 == 1 ? jhCenter : jhRight;
    const uint8_t v = a / 3 == 0 ? jvTop : a / 3 == 1 ? jvCenter : jvBottom;
    Place();
    Keep(cad_.AddVectText(++nextId_, PlainMText(Text(d.text)), 0, d.height, d.angle, h, v, {d.ipx, d.ipy}));
  }

  void addInsert(const DL_InsertData& d) override {
    FlushPolyline();
    const double rot = d.angle * M_PI / 180;
    if (!Finite(d.ipx, d.ipy, d.sx, d.sy, rot)) return Skip();
    const std::string key = UpperCaseKv(Text(d.name));
    if (InBlock()) {
      block_->Inserts.push_back({key, Transform(rot, d.sx, d.sy, Local({d.ipx, d.ipy}))});
      return;
    }
    if (!Room()) return;
    inserts_.push_back({key, {d.ipx, d.ipy}, rot, d.sx, d.sy, attributes.getLayer()});
  }

  // After the file: the blocks with their nested inserts expanded, then the model-space inserts.
  void Finish() {
    FlushPolyline();
    std::unordered_map<std::string, int32_t> defined;
    for (Insert& ins : inserts_) {
      auto it = defined.find(ins.Block);
      int32_t index = -1;
      if (it != defined.end()) {
        index = it->second;
      } else {
        index = DefineBlock(ins.Block);
        defined.emplace(ins.Block, index);
      }
      if (index < 0) {
        Skip();
        continue;
      }
      cad_.CurrentLayer = LayerOf(ins.Layer);
      // The drawing's blocks scale alike in x and y: an uneven or mirrored scale keeps the size
      // of its x factor.
      Keep(cad_.AddBlockRef(++nextId_, cad_.Block(index).Name, ins.At, ins.Rot, std::fabs(ins.Sx)));
    }
  }

  bool Room() {
    if (Added + static_cast<int64_t>(inserts_.size()) >= kDxfMaxEntities) {
      Skip();
      return false;
    }
    return true;
  }

 private:
  struct Insert {
    std::string Block;
    TPoint2D At;
    double Rot, Sx, Sy;
    std::string Layer;
  };

  static bool Finite(double a, double b, double c, double d, double e) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
           std::fabs(a) < 1e12 && std::fabs(b) < 1e12 && std::fabs(c) < 1e12;
  }
  static TTransform2D Transform(double rot, double sx, double sy, TPoint2D at) {
    const double c = std::cos(rot), s = std::sin(rot);
    return {c * sx, s * sx, -s * sy, c * sy, at.X, at.Y};
  }
  static TTransform2D Compose(const TTransform2D& outer, const TTransform2D& inner) {
    return {outer.A * inner.A + outer.C * inner.B,
            outer.B * inner.A + outer.D * inner.B,
            outer.A * inner.C + outer.C * inner.D,
            outer.B * inner.C + outer.D * inner.D,
            outer.A * inner.E + outer.C * inner.F + outer.E,
            outer.B * inner.E + outer.D * inner.F + outer.F};
  }

  bool InBlock() const { return block_ != nullptr || skipBlock_; }
  TPoint2D Local(TPoint2D p) const { return {p.X - basePoint_.X, p.Y - basePoint_.Y}; }
  void Skip() { ++Skipped; }
  void BlockLine(std::vector<TPoint2D> pts) {
    if (skipBlock_ || !block_) return;
    for (TPoint2D& p : pts) p = Local(p);
    block_->Elems.push_back({TBlockElem::Polyline, std::move(pts), {}, 0});
  }

  std::string Text(const std::string& raw) const {
    TextCode code = TextCode::Cp1250;
    if (!version_.empty() && version_ >= "AC1021")
      code = TextCode::Utf8;
    else if (codepage_ == "ANSI_1252" || codepage_ == "ISO8859_1" || codepage_ == "ISO8859-1")
      code = TextCode::Latin1;
    return DecodeDxfText(raw, code);
  }

  uint8_t LayerOf(const std::string& rawName) const {
    auto it = layerOf_.find(UpperCaseKv(Text(rawName)));
    return it == layerOf_.end() ? fileLayer_ : it->second;
  }
  void Place() { cad_.CurrentLayer = LayerOf(attributes.getLayer()); }
  void Keep(int32_t index) {
    if (index < 0) return;
    ++Added;
    AddedIndex.push_back(index);
  }

  void FlushPolyline() {
    if (!inPoly_) return;
    inPoly_ = false;
    std::vector<TPoint2D> pts;
    const size_t n = poly_.size();
    for (size_t i = 0; i < n; ++i) {
      pts.push_back(poly_[i]);
      const bool last = i + 1 == n;
      if (last && !polyClosed_) break;
      const double b = bulges_[i];
      if (b == 0 || std::fabs(b) > 1e3) continue;
      // A bulge turns the segment into an arc of 4 atan(b).
      const TPoint2D p = poly_[i], q = poly_[last ? 0 : i + 1];
      const double theta = 4 * std::atan(b);
      const double chord = std::hypot(q.X - p.X, q.Y - p.Y);
      if (chord == 0) continue;
      const double r = chord / (2 * std::sin(std::fabs(theta) / 2));
      const double mx = (p.X + q.X) / 2, my = (p.Y + q.Y) / 2;
      const double d = std::sqrt(std::max(0.0, r * r - chord * chord / 4)) * (std::fabs(theta) > M_PI ? -1 : 1);
      const double ux = -(q.Y - p.Y) / chord, uy = (q.X - p.X) / chord;
      const double sgn = b > 0 ? 1 : -1;
      const TPoint2D c{mx + sgn * d * ux, my + sgn * d * uy};
      const double a0 = std::atan2(p.Y - c.Y, p.X - c.X);
      const int steps = std::clamp(static_cast<int>(std::fabs(theta) / (M_PI / 16)) + 1, 2, 64);
      for (int k = 1; k < steps; ++k) {
        const double a = a0 + theta * k / steps;
        pts.push_back({c.X + r * std::cos(a), c.Y + r * std::sin(a)});
      }
    }
    if (pts.size() < 2) return;
    if (InBlock()) {
      if (polyClosed_) pts.push_back(pts.front());
      return BlockLine(std::move(pts));
    }
    if (!Room()) return;
    cad_.CurrentLayer = LayerOf(polyLayer_);
    Keep(cad_.AddPolyline(++nextId_, std::move(pts), polyClosed_));
  }

  // The drawing's block for a file block: nested inserts expanded (bounded), -1 when the file
  // has no such block or it exceeds the bounds.
  int32_t DefineBlock(const std::string& key) {
    auto it = blocks_.find(key);
    if (it == blocks_.end()) return -1;
    TSourceBlock b;
    std::vector<std::string> stack;
    int64_t count = 0;
    if (!Expand(key, TTransform2D{}, b, stack, count)) return -1;
    // A name the drawing has already (the program's symbols, an earlier file) gets a suffix.
    std::string name = Utf8Left(it->second.Name, 60);
    for (int n = 2; HasBlock(name); ++n) name = Utf8Left(it->second.Name, 60) + "~" + std::to_string(n);
    b.Name = name;
    b.ComputeBox();
    const int32_t index = cad_.DefineBlock(std::move(b));
    takenNames_.insert(UpperCaseKv(name));
    return index;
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
  std::unordered_set<std::string> takenNames_;
  bool namesTaken_ = false;

  bool Expand(const std::string& key, const TTransform2D& t, TSourceBlock& out, std::vector<std::string>& stack,
              int64_t& count) {
    auto it = blocks_.find(key);
    if (it == blocks_.end()) return true;  // an undefined nested block draws nothing
    if (stack.size() >= static_cast<size_t>(kDxfMaxNesting) ||
        std::find(stack.begin(), stack.end(), key) != stack.end())
      return false;  // too deep, or a block inserting itself
    // Each expanded insert counts too: blocks of nothing but inserts multiply without a single
    // element, and a few levels of them would otherwise run for ever.
    if (++count > kDxfMaxBlockElems) return false;
    stack.push_back(key);
    for (const TBlockElem& e : it->second.Elems) {
      if (++count > kDxfMaxBlockElems) return false;
      TBlockElem c = e;
      for (TPoint2D& p : c.Points) p = t.Apply(p);
      if (c.kind == TBlockElem::Circle) {
        c.Center = t.Apply(c.Center);
        c.Radius *= std::sqrt(std::fabs(t.A * t.D - t.B * t.C));
      }
      out.Elems.push_back(std::move(c));
    }
    for (const ImportBlock::Ref& r : it->second.Inserts)
      if (!Expand(r.Name, Compose(t, r.T), out, stack, count)) return false;
    stack.pop_back();
    return true;
  }

  TDrawing& cad_;
  TBackgroundLayers& layers_;
  uint8_t fileLayer_;
  int32_t& nextId_;
  std::string version_, codepage_;
  std::unordered_map<std::string, uint8_t> layerOf_;
  std::map<std::string, ImportBlock> blocks_;
  ImportBlock* block_ = nullptr;
  bool skipBlock_ = false;
  TPoint2D basePoint_;
  bool inPoly_ = false, polyClosed_ = false;
  std::string polyLayer_;
  std::vector<TPoint2D> poly_;
  std::vector<double> bulges_;
  std::vector<Insert> inserts_;
};

}  // namespace

TDxfImportResult ImportDxf(const std::filesystem::path& file, TDrawing& cad, TBackgroundLayers& layers,
                           int32_t& nextId) {
  TDxfImportResult res;
  res.Error = PreScan(file);
  if (!res.Error.empty()) return res;
  TBackgroundLayers work = layers;
  const int fileLayer = work.Take();
  if (fileLayer < 0) {
    res.Error = "Nincs több szabad fólia a háttér állomány számára";
    return res;
  }
  TLayer& L = cad.Layers[static_cast<size_t>(fileLayer)];
  const std::array<TLayer, 256> saved = cad.Layers;
  const uint8_t savedCurrent = cad.CurrentLayer;
  L = TLayer{};
  L.Name = Utf8Left(file.filename().string(), 31);
  L.PenColor = clBlack;
  cad.CurrentLayer = static_cast<uint8_t>(fileLayer);

  const int32_t firstId = nextId;
  Reader r(cad, work, static_cast<uint8_t>(fileLayer), nextId);
  bool ok = false;
  try {
    DL_Dxf dxf;
    ok = dxf.in(file.string(), &r);
    if (ok) r.Finish();
  } catch (const std::bad_alloc&) {
    ok = false;
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    // Nothing of a file that did not read stays in the drawing.
    for (int32_t i : r.AddedIndex) cad.DeleteObject(cad.Objects()[static_cast<size_t>(i)].Id);
    cad.Layers = saved;
    cad.CurrentLayer = savedCurrent;
    nextId = firstId;
    res.Error = "A DXF fájl nem olvasható";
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
