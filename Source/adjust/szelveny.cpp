/*
 * Converts between EOV positions and EOTR sheet numbers, and lays grid crosses and sheet frames
 * over a polygon. The polygon comes from LoadDatPolygon or LoadAreaShape; GenerateOrk walks a grid
 * over its box, keeps the points PointInPolygon accepts, and builds ork lines and drawing records
 * side by side. WriteOrkFile then takes the lines. Y runs east and X north: the position functions
 * take (y, x), while TPolyPoint is filled as {X, Y}, so the order changes between them.
 */
#include "adjust/szelveny.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <unordered_set>

#include "common/atomicfile.h"
#include "common/uiport.h"
#include "common/cp1250.h"
#include "common/vsstring.h"
#include "core/kvdr.h"
#include "core/kvkj.h"

namespace kv {

const char* const kEotrScaleTexts[10] = {"100 000", "50 000", "25 000", "10 000", "4 000",
                                         "2 000",   "1 000",  "500",    "250",    "125"};
const char* const kNotEov = "Nem EOV koordináta";

// Each spacing is 10 cm on the map: at 1:4 000 that is 400 m. An index outside the table gets the
// 100 m of 1:1 000.
double EotrGridSpacing(int scaleIndex) {
  static constexpr double h[10] = {10000, 5000, 2500, 1000, 400, 200, 100, 50, 25, 12.5};
  return scaleIndex >= 0 && scaleIndex < 10 ? h[scaleIndex] : 100;
}

// Both ends belong to the range, and a NaN fails every comparison, so it is refused too.
bool InEovRange(double y, double x) {
  return y >= 384000 && y <= kEovEastEdge && x >= 32000 && x <= kEovNorthEdge;
}

// The limits are sheet lines: 864 000 = 384 000 + 10 * 48 000 begins column 10, 96 000 ends row 1
// and 352 000 begins row 10. Row 1 and column 10 written side by side give "110", which EotrToEov
// reads as row 11, column 0.
bool InRefusedEotrCell(double y, double x) { return y >= 864000 && (x < 96000 || x >= 352000); }

namespace {

// A position on the east or north edge of the system belongs to the last sheet inside it: the
// sheet east or north of the edge lies outside. A centimetre in keeps it in the easternmost
// (northernmost) sheet at every scale, the smallest being 93.75 m by 62.5 m.
double InsideEdge(double v, double edge) { return v == edge ? edge - 0.01 : v; }

}  // namespace

void EovToEotr(int digits, std::string& sheet, double y, double x) { sheet = EovToEotr(digits, y, x); }

std::string EovToEotr(int digits, double y, double x) {
  return EotrSheetNumber(digits, InsideEdge(y, kEovEastEdge), InsideEdge(x, kEovNorthEdge));
}

std::string EotrErrorText(int code) { return "Érvénytelen szelvényszám [" + std::to_string(code) + "]"; }

// The base gives row and column of a 48 by 32 km sheet, and each digit after the dash halves it.
// "65-43" is row 6, column 5, with its corner at Y 624 000, X 224 000; the 4 moves it east to 648
// 000, the 3 leaves it, and the result is 12 by 8 km with digits = 2.
int EotrToEov(const std::string& sheet, double& llY, double& llX, double& urY, double& urX, int& digits) {
  llY = llX = urY = urX = 0;
  digits = 0;
  const size_t dash = sheet.find('-');
  std::string base = sheet.substr(0, dash);
  std::string quads;
  if (dash != std::string::npos)
    for (char c : sheet.substr(dash + 1))
      if (c != '-') quads += c;
  // A single digit is a column of row 0: "5" becomes "05".
  if (base.size() == 1) base.insert(0, "0");
  // No sheet has an empty base or one of more than three digits.
  if (base.empty() || base.size() > 3) return 1;
  for (char c : base)
    if (c < '0' || c > '9') return 1;
  for (char c : quads)
    if (c < '1' || c > '4') return 2;
  // The length and digit checks above must come first: they keep stoi from throwing and the
  // indexing below within the text.
  const int n = std::stoi(base);
  int row, col;
  // Three digits split in two ways. From 200 up the first is the row ("210" is row 2, column 10);
  // from 100 to 199 the first two are ("110" is row 11, column 0). Below 100 the first two
  // characters are row and column.
  if (n > 199) {
    row = base[0] - '0';
    col = std::stoi(base.substr(1, 2));
  } else if (n >= 100) {
    row = std::stoi(base.substr(0, 2));
    col = base[2] - '0';
  } else {
    row = base[0] - '0';
    col = base[1] - '0';
  }
  double x = row * 32000.0 + 32000, y = col * 48000.0 + 384000;
  double w = 48000, h = 32000;
  // Quadrants 1 and 2 are the northern pair, 2 and 4 the eastern pair. The shift uses the size
  // before halving, so the order inside the loop matters.
  for (char c : quads) {
    if (c == '2' || c == '4') y += w / 2;
    if (c == '1' || c == '2') x += h / 2;
    w /= 2;
    h /= 2;
  }
  llY = y;
  llX = x;
  urY = y + w;
  urX = x + h;
  digits = static_cast<int>(quads.size());
  return 0;
}

std::vector<std::string> EotrNeighbours(const std::string& sheet, int* error) {
  std::vector<std::string> out(8);
  double llY, llX, urY, urX;
  int digits;
  const int e = EotrToEov(sheet, llY, llX, urY, urX, digits);
  if (error) *error = e;
  if (e) return out;
  // Stepping from the centre by a whole sheet lands in the middle of the neighbour, far from its
  // borders. From "65" the centre is Y 648 000, X 240 000; 32 000 north of it lies in row 7, sheet
  // "75".
  const double yc = (llY + urY) / 2, xc = (llX + urX) / 2, w = urY - llY, h = urX - llX;
  const double dy[8] = {0, 0, w, -w, w, w, -w, -w};
  const double dx[8] = {h, -h, 0, 0, h, -h, -h, h};
  for (int i = 0; i < 8; ++i) {
    const double y = yc + dy[i], x = xc + dx[i];
    if (!InRefusedEotrCell(y, x)) out[static_cast<size_t>(i)] = EotrSheetNumber(digits, y, x);
  }
  return out;
}

void SetBox(TPolyBox& b, double minX, double minY, double maxX, double maxY) {
  b.MinX = minX;
  b.MinY = minY;
  b.MaxX = maxX;
  b.MaxY = maxY;
}

// The low edges belong to the box and the high ones do not, so a point at MaxX or MaxY is outside.
bool PointInBox(const TPolyBox& b, const TPolyPoint& p) {
  return b.MinX <= p.X && p.X < b.MaxX && b.MinY <= p.Y && p.Y < b.MaxY;
}

// Here high is the last vertex index used, not a count. The box is left in b whatever the answer
// is, and some callers want only that.
bool PolygonBoxContains(const TPolygon& poly, int high, const TPolyPoint& p, TPolyBox& b) {
  // The box starts inside out, so the first vertex sets all four sides; without vertices it stays
  // so and contains nothing.
  SetBox(b, 2147483647.0, 2147483647.0, -2147483647.0, -2147483647.0);
  for (int i = 0; i <= high && i < static_cast<int>(poly.size()); ++i) {
    const TPolyPoint& v = poly[static_cast<size_t>(i)];
    b.MinX = std::min(b.MinX, v.X);
    b.MinY = std::min(b.MinY, v.Y);
    b.MaxX = std::max(b.MaxX, v.X);
    b.MaxY = std::max(b.MaxY, v.Y);
  }
  return PointInBox(b, p);
}

// Gives only -1 or 1: three points on one line count as -1. PointInPolygon relies on this, since a
// vertex exactly on its ray is then treated like one below it, and an outline passing through that
// vertex is counted once, not twice.
int Orientation(const TPolyPoint& p, const TPolyPoint& q, const TPolyPoint& r) {
  return (q.Y - p.Y) * (r.X - p.X) >= (q.X - p.X) * (r.Y - p.Y) ? -1 : 1;
}

// Each product is 1 when both ends lie on the same side and -1 when they do not, so "< 1" asks for
// opposite sides both ways.
bool SegmentsCross(const TPolyPoint& p1, const TPolyPoint& p2, const TPolyPoint& p3, const TPolyPoint& p4) {
  return Orientation(p1, p2, p3) * Orientation(p1, p2, p4) < 1 && Orientation(p3, p4, p1) * Orientation(p3, p4, p2) < 1;
}

// Counts how many sides a ray towards growing X crosses; an odd count means inside. high must be a
// valid index of poly.
bool PointInPolygon(const TPolygon& poly, int high, const TPolyPoint& p) {
  TPolyBox b;
  if (!PolygonBoxContains(poly, high, p, b)) return false;
  // Ending 50 beyond the box puts the far end of the ray outside the polygon.
  const TPolyPoint r{b.MaxX + 50, p.Y};
  int count = 0;
  for (int i = 0; i <= high; ++i) {
    const TPolyPoint& a = poly[static_cast<size_t>(i)];
    // The last vertex is joined to the first here, so the outline need not repeat it. A repeated
    // one makes a side of no length, which never counts as crossed.
    const TPolyPoint& c = poly[static_cast<size_t>(i == high ? 0 : i + 1)];
    if (SegmentsCross(p, r, a, c)) ++count;
  }
  return count % 2 == 1;
}

namespace {

// The whole field must be a number: "12m" is refused. errno is cleared first because strtod sets
// it on a range error but does not reset it on success.
bool ToNumber(const std::string& s, double& v) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return end && *end == '\0' && errno == 0 && std::isfinite(v);
}

}  // namespace

bool LoadDatPolygon(const std::filesystem::path& file, TPolygon& poly, int& skipped) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  poly.clear();
  skipped = 0;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::string cur;
    for (char c : line) {
      // The file is opened in binary, so the CR of a CR LF line end arrives here and is treated as
      // a blank.
      if (c == ' ' || c == '\t' || c == '\r') {
        if (!cur.empty()) f.push_back(std::move(cur)), cur.clear();
      } else {
        cur += c;
      }
    }
    if (!cur.empty()) f.push_back(std::move(cur));
    if (f.empty()) continue;  // a blank line is no vertex and no fault
    TPolyPoint p;
    if (f.size() < 3 || !ToNumber(f[1], p.Y) || !ToNumber(f[2], p.X)) {
      ++skipped;
      continue;
    }
    poly.push_back(p);
  }
  return true;
}

bool LoadAreaShape(const std::filesystem::path& kvdr, const std::string& name, const TKoordList& koord,
                   int32_t vetulet, TPolygon& poly) {
  // The first area with this name decides, even when none of its points is found. Points the list
  // lacks are left out, and their neighbours become joined directly.
  for (const TKvdrEntry& e : ReadKvdr(kvdr).Areas) {
    if (e.Name != name) continue;
    TPolygon out;
    for (const std::string& psz : e.Items) {
      TKoord p;
      if (koord.FindPointVet(psz, vetulet, p)) out.push_back({p.X, p.Y});
    }
    if (out.empty()) return false;
    poly = std::move(out);
    return true;
  }
  return false;
}

std::filesystem::path OrkNameForShape(const std::string& folder, const std::string& name) {
  std::string safe;
  // The char is unsigned so that the bytes of accented UTF-8 letters, 0x80 and above, do not
  // compare as negative and fall under the control characters.
  for (unsigned char c : name) safe += (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) ? '_' : static_cast<char>(c);
  // Runs after the separators are replaced: "a/../b" is "a_.._b" by now and ends as "a____b". Each
  // pass removes two dots, so the loop ends.
  for (size_t i; (i = safe.find("..")) != std::string::npos;) safe.replace(i, 2, "__");
  if (safe.empty()) safe = "_";
  // The folder is joined as plain text and must bring its own closing separator.
  return std::filesystem::path(folder + safe + ".ork");
}

int64_t EstimatedCrosses(const TPolygon& poly, const TOrkParams& p) {
  if (poly.empty()) return 0;
  TPolyBox box;
  PolygonBoxContains(poly, static_cast<int>(poly.size()) - 1, {}, box);
  const double h = EotrGridSpacing(p.ScaleIndex);
  double minY = box.MinY, maxY = box.MaxY, minX = box.MinX, maxX = box.MaxX;
  if (p.Szh) {
    // Whole sheets are crossed: the box widened to the sheet lines of the scale.
    const int s = p.ScaleIndex >= 0 && p.ScaleIndex < 10 ? p.ScaleIndex : 0;
    // A sheet halves in both directions with each scale step: at index 6 it is 750 by 500 m.
    const double w = 48000.0 / (1 << s), hh = 32000.0 / (1 << s);
    minY = 384000 + std::floor((minY - 384000) / w) * w;
    // The + 1 moves a maximum lying exactly on a sheet line to the next line, which keeps the
    // count an upper bound.
    maxY = 384000 + (std::floor((maxY - 384000) / w) + 1) * w;
    minX = 32000 + std::floor((minX - 32000) / hh) * hh;
    maxX = 32000 + (std::floor((maxX - 32000) / hh) + 1) * hh;
  }
  // The walk's grid lines, one spacing outside the box on the low sides.
  const double rows = std::floor((maxY - (std::trunc(minY / h) * h - h)) / h) + 1;
  // With h = 100 and a box from 650 010 to 650 990 the first line is 649 900, giving floor(1090 /
  // 100) + 1 = 11 lines, though only nine fall inside.
  const double cols = std::floor((maxX - (std::trunc(minX / h) * h - h)) / h) + 1;
  const double n = rows * cols;
  // Converting a double too large for int64_t is undefined, so the count stops at INT64_MAX.
  return n >= 9e18 ? INT64_MAX : static_cast<int64_t>(n);
}

std::string OrkLimitQuestion(int64_t crosses) {
  std::string digits = std::to_string(crosses), grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A space goes in where the digits left are a multiple of three: 1234567 becomes "1 234 567".
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ' ';
    grouped += digits[i];
  }
  return "A terület határoló téglalapja alapján akár " + grouped +
         " őrkereszt is keletkezhet. Biztosan elkészíti őket?";
}

TOrkResult GenerateOrk(const TPolygon& poly, const TOrkParams& p, const std::function<bool(int64_t, int64_t)>& progress) {
  TOrkResult r;
  if (!p.Ork && !p.Szh) {
    r.Error = "valamit be kell kapcsolni...";
    return r;
  }
  if (poly.size() < 3) {
    r.Error = "Legalább 3 pont kell!";
    return r;
  }
  const int high = static_cast<int>(poly.size()) - 1;
  const int scale = p.ScaleIndex;
  const double h = EotrGridSpacing(scale);
  TPolyBox box;
  PolygonBoxContains(poly, high, {}, box);
  // A vertex typed with a digit too many would make the walk cover half a continent.
  for (const TPolyPoint& v : poly)
    if (!InEovRange(v.Y, v.X)) {
      r.Error = kNotEov;
      return r;
    }
  // Frames without crosses are made without asking.
  if (p.Ork) {
    const int64_t n = EstimatedCrosses(poly, p);
    if (n > kOrkAskLimit && !MsgQuestion(OrkLimitQuestion(n))) {
      r.Cancelled = true;
      return r;
    }
  }

  const std::string layer = std::to_string(p.Layer);
  auto cross = [&](double y, double x) {
    return "30  " + std::to_string(p.Type) + RealToText(12, 2, y) + RealToText(12, 2, x) + "  0.0000  " + layer +
           "  " + layer + "  " + std::to_string(p.Code);
  };
  auto pad4 = [](int v) {
    std::string s = std::to_string(v);
    return s.size() < 4 ? std::string(4 - s.size(), ' ') + s : s;
  };
  std::unordered_set<std::string> sheets, crosses;
  auto addCross = [&](const std::string& line, double y, double x) {
    r.OrkLines.push_back(line);
    ++r.Crosses;
    TKvscRecord b;
    b.Kind = 'B';
    b.Text = "orker";
    b.Y1 = y;
    b.X1 = x;
    b.Value = 0;
    b.Layer = 7;
    r.Records.push_back(std::move(b));
  };
  auto edge = [&](double y1, double x1, double y2, double x2) {
    r.OrkLines.push_back("20  1" + RealToText(12, 2, y1) + RealToText(12, 2, x1) + "    1" + RealToText(12, 2, y2) +
                         RealToText(12, 2, x2) + "     " + layer + "     " + layer + "  0.00  0.00  0  0");
    TKvscRecord l;
    l.Kind = 'L';
    l.Y1 = y1;
    l.X1 = x1;
    l.Y2 = y2;
    l.X2 = x2;
    l.Layer = 7;
    r.Records.push_back(std::move(l));
  };

  r.OrkLines.push_back("1 Kovandor [Őrkereszt/Szelvény]");
  // Starts one spacing below the grid line at or under the minimum: 650 010 with h = 100 gives 649
  // 900. The surplus line lies outside the box and PointInPolygon drops its points.
  const double y0 = std::trunc(box.MinY / h) * h - h;
  const double x0 = std::trunc(box.MinX / h) * h - h;
  const int64_t rows = static_cast<int64_t>(std::ceil((box.MaxY - y0) / h));
  int64_t row = 0;
  for (double y = y0; y < box.MaxY; y = y0 + (++row) * h) {
    // The call comes before the row is worked on, so row runs from 0 to rows - 1.
    if (progress && !progress(row, rows)) {
      r.Cancelled = true;
      r.OrkLines.clear();
      r.Records.clear();
      return r;
    }
    int64_t col = 0;
    for (double x = x0; x < box.MaxX; x = x0 + (++col) * h) {
      if (!PointInPolygon(poly, high, {x, y})) continue;
      if (!p.Szh) {
        addCross(cross(y, x), y, x);
        continue;
      }
      // Only frames need a sheet number, so crosses alone may lie in such a cell. One hit throws
      // away everything made so far.
      if (InRefusedEotrCell(y, x)) {
        r = TOrkResult{};
        r.Error = kNotEov;
        return r;
      }
      // A sheet is framed once a grid point inside the polygon falls on it. The scale index is
      // also the number of quadrant digits. No edge correction is needed: y and x stay below the
      // box maxima, which are at most the system's edges.
      const std::string sheet = EotrSheetNumber(scale, y, x);
      if (!sheets.insert(sheet).second) continue;
      ++r.Sheets;
      double llY, llX, urY, urX;
      int digits;
      EotrToEov(sheet, llY, llX, urY, urX, digits);
      // The label sits at the south-east corner: with h = 100, 90 m west of the east side and 6 m
      // north of the south side.
      const double ly = urY - 0.9 * h, lx = llX + 0.06 * h;
      r.OrkLines.push_back("40 " + pad4(p.LabelType) + RealToText(12, 2, ly) + RealToText(12, 2, lx) + "  0.0000" +
                           pad4(p.Layer) + pad4(p.Layer) + " " + sheet);
      TKvscRecord t;
      t.Kind = 'T';
      t.Text = sheet;
      t.Y1 = ly;
      t.X1 = lx;
      t.Value = 7;
      t.Layer = 7;
      r.Records.push_back(std::move(t));
      // South, west, north and east side in turn. Two adjoining sheets each write the side they
      // share.
      edge(llY, llX, urY, llX);
      edge(llY, llX, llY, urX);
      edge(urY, urX, llY, urX);
      edge(urY, urX, urY, llX);
      if (!p.Ork) continue;
      // The crosses of the whole sheet, its edges and corners included; a cross two sheets
      // share is written once.
      const double sy0 = std::trunc(llY / h) * h - h, sx0 = std::trunc(llX / h) * h - h;
      int64_t i = 0;
      for (double sy = sy0; sy <= urY; sy = sy0 + (++i) * h) {
        int64_t j = 0;
        for (double sx = sx0; sx <= urX; sx = sx0 + (++j) * h) {
          if (sy < llY || sx < llX) continue;
          std::string line = cross(sy, sx);
          // The finished text is the key, so two positions that print alike count as one cross.
          if (crosses.insert(line).second) addCross(line, sy, sx);
        }
      }
    }
  }
  return r;
}

void WriteOrkFile(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::string data;
  for (const std::string& l : lines) data += Utf8ToCp1250(l) + "\r\n";
  WriteFileAtomic(file, data);
}

}  // namespace kv
