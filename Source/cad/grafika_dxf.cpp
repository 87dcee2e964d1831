#include "cad/grafika_dxf.h"

#include <algorithm>
#include <charconv>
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

// decimals places, the zeros at the end dropped down to one ("2.0", "1.25").
std::string Trimmed(double v, int decimals) {
  std::string s = F(v, decimals);
  while (s.size() > 2 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
  return s;
}

// Placements are written so that a point 10 km from the insertion lands within a tenth of a
// millimetre of where it was read: a turn off by d radians moves it 1e4 d metres, a scale off by
// the fraction e moves it 1e4 e metres.
// An angle in degrees to 1e-10 (2e-12 radians).
std::string Angle(double deg) { return Trimmed(deg, 10); }
// A scale to 12 significant digits: one decimal as the program's symbols have it, more where
// the file gave more (a block drawn at 1.25 must not come back at 1.3).
std::string Scale(double v) {
  const double a = std::fabs(v);
  const int lead = a > 0 && std::isfinite(a) ? static_cast<int>(std::floor(std::log10(a))) : 0;
  return Trimmed(v, std::clamp(11 - lead, 1, 30));
}
// A background block's points and its inserts' to the micrometre: what is within a millimetre
// of a point must stay so after the turn and the scale.
std::string Coord(double v) { return Trimmed(v, 6); }

double Read(const std::string& s) {
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

struct V3 {
  double X, Y, Z;
};
double Dot(V3 a, V3 b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
V3 Cross(V3 a, V3 b) { return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X}; }
V3 Unit(V3 a) {
  const double l = std::sqrt(Dot(a, a));
  return {a.X / l, a.Y / l, a.Z / l};
}

// An insert as CAD programs take it: insertion point and scales in the object coordinate system
// of its extrusion, turned about it.
struct InsertPlacement {
  double X, Y, Z, Sx, Sy, RotDeg;
  std::string Nx, Ny, Nz;  // the extrusion as written; empty for the drawing's own plane
};

// The placement of a background block as an insert. A plain insert turns, scales and mirrors its
// block; one that lay tilted in the source file (its extrusion off the vertical) is seen from
// above with its axes no longer at right angles, which no planar insert gives. Such a one is
// stood up again: its axes get heights that make them perpendicular in space (the least tilt
// that does), and the insert is written in the object coordinates of the plane they span.
// Seen from above it lands where it was read.
InsertPlacement BlockPlacement(const TTransform2D& t) {
  const double su = std::hypot(t.A, t.B), sv = std::hypot(t.C, t.D), c = t.A * t.C + t.B * t.D;
  if (!(std::fabs(c) > 1e-12 * su * sv) || !(su > 0) || !(sv > 0)) {
    // The x axis's image gives the turn and the x scale, the rest of the placement the y scale.
    const double sy = su > 0 ? t.Det() / su : 0;
    return {t.E, t.F, 0, su, sy, DegOf(std::atan2(t.B, t.A)), {}, {}, {}};
  }
  const double h = std::sqrt(std::fabs(c));
  const V3 u{t.A, t.B, h}, v{t.C, t.D, -c / h};
  const V3 n0 = Unit(Cross(u, v));
  // The frame is worked from the extrusion as the file will hold it, so a reader that takes
  // the rounded numbers puts the insertion point where this one does.
  InsertPlacement p{};
  p.Nx = F(n0.X, 12), p.Ny = F(n0.Y, 12), p.Nz = F(n0.Z, 12);
  const V3 n = Unit({Read(p.Nx), Read(p.Ny), Read(p.Nz)});
  // The arbitrary-axis rule of the object coordinate system.
  const V3 ax = Unit(std::fabs(n.X) < 1.0 / 64 && std::fabs(n.Y) < 1.0 / 64 ? Cross({0, 1, 0}, n)
                                                                            : Cross({0, 0, 1}, n));
  const V3 ay = Cross(n, ax);
  const double rot = std::atan2(Dot(u, ay), Dot(u, ax));
  p.Sx = std::hypot(Dot(u, ax), Dot(u, ay));
  p.Sy = -Dot(v, ax) * std::sin(rot) + Dot(v, ay) * std::cos(rot);
  p.RotDeg = DegOf(rot);
  const V3 at{t.E, t.F, 0};
  p.X = Dot(at, ax), p.Y = Dot(at, ay), p.Z = Dot(at, n);
  return p;
}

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
  // Text of the drawing (UTF-8) in the file's code page. A value is one line: a control
  // character inside it would end the value and break every pair after it.
  void T(std::string_view utf8) {
    std::string s = Utf8ToCp1250(utf8);
    for (char& c : s)
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    L(s);
  }
  // The value of a TEXT: readers of these versions take %% codes in it, so the signs they
  // stand for are written as codes (the diameter sign has no place in the code page).
  void TextValue(std::string_view utf8) {
    std::string s;
    for (size_t i = 0; i < utf8.size(); ++i) {
      const std::string_view rest = utf8.substr(i);
      if (rest.substr(0, 2) == "\u00B0") {
        s += "%%d";
        ++i;
      } else if (rest.substr(0, 2) == "\u00B1") {
        s += "%%p";
        ++i;
      } else if (rest.substr(0, 2) == "\u00D8") {
        s += "%%c";
        ++i;
      } else {
        s += utf8[i];
      }
    }
    T(s);
  }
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
      o.Ls("  0", "CIRCLE", "  8", "0", " 10", Coord(e.Center.X), " 20", Coord(e.Center.Y), " 30", "0.0", " 40",
           Coord(e.Radius));
      continue;
    }
    for (size_t i = 1; i < e.Points.size(); ++i)
      o.Ls("  0", "LINE", "  8", "0", " 10", Coord(e.Points[i - 1].X), " 20", Coord(e.Points[i - 1].Y), " 30", "0.0",
           " 11", Coord(e.Points[i].X), " 21", Coord(e.Points[i].Y), " 31", "0.0");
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

std::string DxfLeftOutNote(const TDxfLeftOut& left) {
  if (left.Total() == 0) return {};
  std::string kinds;
  const std::pair<int64_t, const char*> parts[] = {
      {left.Arcs, "ív"}, {left.Circles, "kör"}, {left.Ellipses, "ellipszis"}, {left.Polylines, "vonallánc"}};
  for (const auto& [n, what] : parts) {
    if (n == 0) continue;
    kinds += (kinds.empty() ? "" : ", ") + std::to_string(n) + " " + what;
  }
  return std::to_string(left.Total()) + " objektum nem került a fájlba: " + kinds + ".";
}

std::string BuildDxf(const TDrawing& cad, const TDxfExportEnv& env, TDxfLeftOut* left) {
  TDxfLeftOut skipped;
  DxfOut o;
  o.Ls("999", "Kovandor DXF Export v2.1");
  // The texts are in code page 1250. Readers take the code page only from a file whose version
  // they know; without both they draw the accented letters as some other code page's.
  o.Ls("  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1", "AC1009", "  9", "$DWGCODEPAGE", "  3",
       "ANSI_1250", "  0", "ENDSEC");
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
  std::vector<bool> program(static_cast<size_t>(cad.BlockCount()));
  for (int32_t i = 0; i < cad.BlockCount(); ++i) {
    const TSourceBlock& b = cad.Block(i);
    LoadResourceStream({}, "dxf", UpperCaseKv(b.Name), text);
    // Only the program's blocks have a text; readers refuse an INSERT of an undefined block.
    program[static_cast<size_t>(i)] = !text.empty() && b.Name == ResourceBlockName(text);
    if (program[static_cast<size_t>(i)])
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
        if (!program[static_cast<size_t>(ob.Block)]) {
          // A background file's block keeps its own size, turn, mirroring and tilt.
          const InsertPlacement p = BlockPlacement(ob.Placement());
          o.Ls(" 10", Coord(p.X), " 20", Coord(p.Y));
          if (!p.Nx.empty()) o.Ls(" 30", Coord(p.Z));
          o.Ls(" 41", Scale(p.Sx), " 42", Scale(p.Sy), " 50", Angle(p.RotDeg));
          if (!p.Nx.empty()) o.Ls("210", p.Nx, "220", p.Ny, "230", p.Nz);
          break;
        }
        o.Ls(" 10", F(at.X, 3), " 20", F(at.Y, 3), " 41", gs, " 42", gs, " 50", Angle(AxisAngle(ob.Placement())));
        break;
      }
      case TObjKind::VectText: {
        const TTransform2D t = TTransform2D::Place(ob.Rotation, 1, ob.Origin);
        const int h = ob.HorzJust == jhRight ? 2 : ob.HorzJust == jhCenter ? 1 : 0;
        const int v = ob.VertJust == jvTop ? 3 : ob.VertJust == jvCenter ? 2 : 0;
        // A text of several lines (a background's paragraphs) becomes one TEXT a line, the
        // lines 5/3 of the height apart as CAD programs space them.
        std::vector<std::string_view> lines;
        for (size_t b = 0;;) {
          const size_t e = ob.Text.find('\n', b);
          lines.push_back(std::string_view(ob.Text).substr(b, e == std::string::npos ? e : e - b));
          if (e == std::string::npos) break;
          b = e + 1;
        }
        const double n = static_cast<double>(lines.size()) - 1;
        const double first = ob.VertJust == jvTop ? 0 : ob.VertJust == jvCenter ? n / 2 : n;
        for (size_t i = 0; i < lines.size(); ++i) {
          const TPoint2D at = t.Apply({0, (first - static_cast<double>(i)) * ob.Height * 5 / 3});
          o.Ls("  0", "TEXT", "  8");
          o.T(layer.Name);
          // Readers place a justified text at its second point: that is the anchor.
          o.Ls(" 10", F(at.X, 3), " 20", F(at.Y, 3), " 40", F(ob.Height, 3), "  1");
          o.TextValue(lines[i]);
          o.Ls(" 50", Angle(AxisAngle(t)), " 72", std::to_string(h), " 73", std::to_string(v), " 11", F(at.X, 3),
               " 21", F(at.Y, 3));
        }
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
        o.TextValue(ob.Text);
        o.Ls(" 50", Angle(AxisAngle(t)));
        break;
      }
      default:
        // Areas and measuring shapes of the program's own are not written by design; curves and
        // polylines of backgrounds are not written either, and the user is told how many.
        if (ob.Layer < kFirstBackgroundLayer) break;
        if (ob.Kind == TObjKind::Arc)
          ++skipped.Arcs;
        else if (ob.Kind == TObjKind::Circle)
          ++skipped.Circles;
        else if (ob.Kind == TObjKind::Ellipse)
          ++skipped.Ellipses;
        else if (ob.Kind == TObjKind::Polyline || ob.Kind == TObjKind::Polygon)
          ++skipped.Polylines;
        break;
    }
  }
  o.Ls("0", "ENDSEC", "0", "EOF");
  if (left) *left = skipped;
  return std::move(o.Str());
}

TDxfLeftOut ExportDxf(const std::filesystem::path& file, const TDrawing& cad, const TDxfExportEnv& env) {
  TDxfLeftOut left;
  WriteFileAtomic(file, BuildDxf(cad, env, &left));
  return left;
}

int TBackgroundLayers::Take() {
  if (next_ > 255) return -1;
  return next_++;
}

}  // namespace kv
