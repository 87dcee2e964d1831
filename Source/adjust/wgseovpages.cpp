#include "adjust/wgseovpages.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <span>

#include "adjust/szelveny.h"
#include "adjust/trafo.h"
#include "common/angutils.h"
#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/uiport.h"
#include "common/vsappend.h"
#include "common/vsstring.h"
#include "core/kvkj.h"
#include "core/kvkjfile.h"
#include "core/naplo.h"
#include "core/options.h"
#include "kvvetulet/kvvetulet.h"

namespace kv {

const char* const kWgsKkjQuestion =
    "A beolvasott koordináta jegyzékben a WGS84 koordináták szöges alakja (Fi, La, h) van megadva. Adja meg a "
    "szögek fromátumát:\nDEG (fok.tizedfok) -> Igen\nDMS (fok.ppmm) -> Nem";

std::unique_ptr<TWgsEovAutoSets> AutoSetsFor(const TWgsEovInUse& use) {
  if ((use.Seven && use.SevenPrm) || !use.Auto || !use.Table) return nullptr;
  return std::make_unique<TWgsEovAutoSets>(*use.Table);
}

bool EovToWgsInUse(jengine::TJDLLServer& j, const TWgsEovInUse& use, double y, double x, double h, double& xw,
                   double& yw, double& zw, TWgsEovAutoSets* sets) {
  if (use.Seven && use.SevenPrm) {
    EovToWgs7(j, *use.SevenPrm, y, x, h, xw, yw, zw);
    return true;
  }
  if (use.Auto) {
    TWgsEovPrm local;
    if (!use.Table) return false;
    if (sets ? !sets->ForEov(j, local, y, x) : !FitLocalParams(j, *use.Table, local, y, x)) return false;
    EovToWgsXyz(j, local, y, x, h, xw, yw, zw);
    return true;
  }
  if (!use.Current) return false;
  EovToWgsXyz(j, *use.Current, y, x, h, xw, yw, zw);
  return true;
}

namespace {

bool WgsToEovBySet(jengine::TJDLLServer& j, const TWgsEovInUse& use, double xw, double yw, double zw, double& y,
                   double& x, double& h, TWgsEovAutoSets* sets) {
  if (use.Seven && use.SevenPrm) {
    Wgs7ToEov(*use.SevenPrm, xw, yw, zw, y, x, h);
    return true;
  }
  if (use.Auto) {
    TWgsEovPrm local;
    if (!use.Table) return false;
    if (sets ? !sets->ForWgs(j, local, xw, yw, zw) : !FitLocalParamsWgs(j, *use.Table, local, xw, yw, zw))
      return false;
    WgsXyzToEov(j, local, xw, yw, zw, y, x, h);
    return true;
  }
  if (!use.Current) return false;
  WgsXyzToEov(j, *use.Current, xw, yw, zw, y, x, h);
  return true;
}

}  // namespace

bool WgsToEovInUse(jengine::TJDLLServer& j, const TWgsEovInUse& use, double xw, double yw, double zw, double& y,
                   double& x, double& h, TWgsEovAutoSets* sets) {
  if (!WgsToEovBySet(j, use, xw, yw, zw, y, x, h, sets)) return false;
  if (std::fabs(h) < kWgsEovNoHeightBand) h = 0;
  return true;
}

namespace {

// Hungary's border in EOV (Y, X): Natural Earth's 1:10m border projected with PROJ and simplified
// within 200 m (scripts/make_hungary_outline.py).
constexpr std::array<double, 2> kHungary[] = {
#include "adjust/wgseovoutline.inc"
};

// The outline's segments, found by strips of X for the crossings and by square cells for the
// nearest one, so a position costs a few segments, not the whole border.
class TOutlineIndex {
 public:
  TOutlineIndex() {
    n_ = std::size(kHungary);
    for (size_t i = 0; i < n_; ++i) {
      y0_ = std::min(y0_, kHungary[i][0]);
      x0_ = std::min(x0_, kHungary[i][1]);
      y1_ = std::max(y1_, kHungary[i][0]);
      x1_ = std::max(x1_, kHungary[i][1]);
    }
    strips_.resize(size_t((x1_ - x0_) / kStrip) + 1);
    cy_ = size_t((y1_ - y0_) / kCell) + 1;
    cx_ = size_t((x1_ - x0_) / kCell) + 1;
    cells_.resize(cy_ * cx_);
    for (uint32_t i = 0; i < n_; ++i) {
      const auto [ya, xa, yb, xb] = Seg(i);
      for (size_t s = Strip(std::min(xa, xb)); s <= Strip(std::max(xa, xb)); ++s) strips_[s].push_back(i);
      for (size_t a = Cy(std::min(ya, yb)); a <= Cy(std::max(ya, yb)); ++a)
        for (size_t b = Cx(std::min(xa, xb)); b <= Cx(std::max(xa, xb)); ++b) cells_[a * cx_ + b].push_back(i);
    }
  }

  double Outside(double y, double x) const {
    if (!std::isfinite(y) || !std::isfinite(x)) return kOutlineExactReach;
    if (Inside(y, x)) return 0;
    // Rings of cells around the position's own: past ring r every segment lies r cells away.
    double best = HUGE_VAL;
    if (!(std::fabs(y - y0_) < 1e8 && std::fabs(x - x0_) < 1e8)) return kOutlineExactReach;
    const int64_t cy = int64_t(std::floor((y - y0_) / kCell)), cx = int64_t(std::floor((x - x0_) / kCell));
    auto visit = [&](int64_t a, int64_t b) {
      if (a < 0 || b < 0 || a >= int64_t(cy_) || b >= int64_t(cx_)) return;
      for (uint32_t i : cells_[size_t(a) * cx_ + size_t(b)]) best = std::min(best, Dist(i, y, x));
    };
    for (int64_t r = 0; r <= kMaxRing; ++r) {
      if (r == 0) visit(cy, cx);
      for (int64_t d = -r; d < r; ++d) {  // the ring's four sides, each cell once
        visit(cy - r, cx + d);
        visit(cy + d + 1, cx - r);
        visit(cy + r, cx - d);
        visit(cy - d - 1, cx + r);
      }
      if (best <= double(r) * kCell) return best;
    }
    return std::min(best, kOutlineExactReach);  // at least that far: the rings reached it
  }

 private:
  static constexpr double kStrip = 1000, kCell = 5000;
  static constexpr int64_t kMaxRing = int64_t(kOutlineExactReach / kCell);
  std::array<double, 4> Seg(uint32_t i) const {
    const size_t k = i == 0 ? n_ - 1 : i - 1;
    return {kHungary[k][0], kHungary[k][1], kHungary[i][0], kHungary[i][1]};
  }
  size_t Strip(double x) const { return std::min(strips_.size() - 1, size_t((x - x0_) / kStrip)); }
  size_t Cy(double y) const { return std::min(cy_ - 1, size_t((y - y0_) / kCell)); }
  size_t Cx(double x) const { return std::min(cx_ - 1, size_t((x - x0_) / kCell)); }
  bool Inside(double y, double x) const {
    if (x < x0_ || x > x1_ || y < y0_ || y > y1_) return false;
    bool inside = false;
    // Crossings of the ray from the position towards growing Y: only segments of its strip reach it.
    for (uint32_t i : strips_[Strip(x)]) {
      const auto [y1, x1, y2, x2] = Seg(i);
      if ((x1 > x) != (x2 > x) && y < y1 + (x - x1) / (x2 - x1) * (y2 - y1)) inside = !inside;
    }
    return inside;
  }
  double Dist(uint32_t i, double y, double x) const {
    const auto [y1, x1, y2, x2] = Seg(i);
    const double dy = y2 - y1, dx = x2 - x1;
    const double t = std::clamp(((y - y1) * dy + (x - x1) * dx) / (dy * dy + dx * dx), 0.0, 1.0);
    return std::hypot(y - (y1 + t * dy), x - (x1 + t * dx));
  }
  size_t n_ = 0, cy_ = 0, cx_ = 0;
  double y0_ = HUGE_VAL, x0_ = HUGE_VAL, y1_ = -HUGE_VAL, x1_ = -HUGE_VAL;
  std::vector<std::vector<uint32_t>> strips_, cells_;
};

}  // namespace

std::span<const std::array<double, 2>> HungaryOutline() {
  return kHungary;
}

double OutsideHungary(double y, double x) {
  static const TOutlineIndex index;
  return index.Outside(y, x);
}

namespace {

// The table's points by squares of the reach's side: a position's points within reach lie in
// its square and the eight around it.
int64_t AreaIndex(double v) { return static_cast<int64_t>(std::floor(v / kWgsEovTableReach)); }
int64_t AreaCell(int64_t i, int64_t k) { return i * (int64_t(1) << 32) + k; }
int64_t AreaCell(double y, double x) { return AreaCell(AreaIndex(y), AreaIndex(x)); }

}  // namespace

TWgsEovArea::TWgsEovArea(const TWgsEovInUse& use) {
  // The automatic sets come from the table; the 7-parameter set and the current set have no
  // area of their own beyond the EOV range.
  // A table too small for any automatic set says so itself, when the set cannot be fitted.
  if ((use.Seven && use.SevenPrm) || !use.Auto || !use.Table || use.Table->size() < kAutoPoints) return;
  byTable_ = true;
  cells_.reserve(use.Table->size());
  for (const TWgsEovBuiltinPoint& b : *use.Table)
    if (std::isfinite(b.Y) && std::isfinite(b.X)) cells_.emplace_back(AreaCell(b.Y, b.X), &b);
  std::sort(cells_.begin(), cells_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

std::vector<const TWgsEovBuiltinPoint*> TWgsEovArea::Near(double y, double x) const {
  std::vector<const TWgsEovBuiltinPoint*> out;
  for (int di = -1; di <= 1; ++di)
    for (int dk = -1; dk <= 1; ++dk) {
      const int64_t cell = AreaCell(AreaIndex(y) + di, AreaIndex(x) + dk);
      auto it = std::lower_bound(cells_.begin(), cells_.end(), cell,
                                 [](const auto& e, int64_t c) { return e.first < c; });
      for (; it != cells_.end() && it->first == cell; ++it) out.push_back(it->second);
    }
  return out;
}

std::string TWgsEovArea::Refusal(double y, double x) const {
  if (!InEovRange(y, x))
    return "kívül esik az EOV tartományán (Y 384 000 - 960 000 m, X 32 000 - 384 000 m)";
  if (!byTable_) return {};
  if (OutsideHungary(y, x) > kWgsEovTableReach)
    return "kívül esik az országos pontok területén (" + std::to_string(int(kWgsEovTableReach / 1000)) +
           " km-nél messzebb van az ország határától), automatikus paraméterkészlet nem számítható hozzá";
  for (const TWgsEovBuiltinPoint* b : Near(y, x))
    if (std::hypot(b->Y - y, b->X - x) <= kWgsEovTableReach) return {};
  return "kívül esik az országos pontok területén (" + std::to_string(int(kWgsEovTableReach / 1000)) +
         " km-en belül nincs beépített pont), automatikus paraméterkészlet nem számítható hozzá";
}

std::string WgsEovOutsideText(double y, double x, const std::string& refusal) {
  return "A(z) Y=" + RealToText(0, 3, y) + ", X=" + RealToText(0, 3, x) + " pont " + refusal +
         ", nem számítható át.";
}

void DistFromMean(TWgsEovPoints& points) {
  if (points.empty()) return;
  double my = 0, mx = 0;
  for (const TWgsEovPoint& p : points) my += p.Y, mx += p.X;
  my /= double(points.size());
  mx /= double(points.size());
  for (TWgsEovPoint& p : points) p.Dist = std::hypot(p.Y - my, p.X - mx);
}

TWgsEovPoints ReadWgsKkjFile(const std::filesystem::path& file, const std::function<bool()>& askDegrees) {
  const std::vector<std::string> lines = SplitRawLines(ReadFileBytes(file));
  TWgsEovPoints pts;
  int degrees = -1;  // not asked yet
  for (const std::string& raw : lines) {
    if (pts.size() >= kWgsKkjMax) {
      MsgErrorCaption("Max " + std::to_string(kWgsKkjMax) + " db közös pont tölthető be", "Figyelmeztetés");
      break;
    }
    std::string line = raw;
    for (char& c : line)
      if (c == '\t') c = ' ';
    Titem it;
    InitItem(it);
    it.Text = Cp1250ToUtf8(line);
    if (SplitItem(it) < 7) continue;  // a blank or short line is no point
    TWgsEovPoint p;
    p.Psz = Utf8Left(GetItemStr(it, 1), 12);
    p.Y = GetItemFloat(it, 2);
    p.X = GetItemFloat(it, 3);
    p.H = GetItemFloat(it, 4);
    const double a = GetItemFloat(it, 5), b = GetItemFloat(it, 6), c = GetItemFloat(it, 7);
    if (IsGeographic(a, b) && degrees < 0) degrees = askDegrees && askDegrees() ? 1 : 0;
    WgsTripleToXyz(a, b, c, degrees == 0, p.Xw, p.Yw, p.Zw);
    p.In = 1;
    pts.push_back(std::move(p));
  }
  DistFromMean(pts);
  return pts;
}

std::vector<std::string> WgsKkjLines(const TWgsEovPoints& points) {
  std::vector<std::string> out;
  for (const TWgsEovPoint& p : points)
    out.push_back(p.Psz + " " + RealToText(14, 3, p.Y) + RealToText(14, 3, p.X) + RealToText(14, 3, p.H) +
                  RealToText(14, 3, p.Xw) + RealToText(14, 3, p.Yw) + RealToText(14, 3, p.Zw));
  return out;
}

namespace {

std::string F(int w, int d, double v) { return RealToText(w, d, v); }

std::string PointRow(const TWgsEovPoint& p) {
  return PadRight(p.Psz, 10) + F(11, 3, p.Y) + F(12, 3, p.X) + F(9, 3, p.H) + F(13, 3, p.Xw) + F(13, 3, p.Yw) +
         F(13, 3, p.Zw);
}

std::string Row3(const double r[3]) { return F(10, 6, r[0]) + F(10, 6, r[1]) + F(10, 6, r[2]); }

}  // namespace

std::vector<std::string> WgsEovParamReport(const TWgsEovPrm& prm, const TWgsEovPoints& points,
                                           const std::string& timeText) {
  std::vector<std::string> o;
  o.push_back("");
  o.push_back(timeText);
  o.push_back("Transzformációs paraméterek számítása: WGS84 <-> EOV");
  o.push_back(Utf8Left("Számítási jegyzőkönyv: " + prm.Name, 47));
  o.push_back(DashLine());
  o.push_back("");
  o.push_back("Felhasznált pontok");
  o.push_back("Psz           Y(EOV)       X(EOV)   H(EOV)     X(ECEF)      Y(ECEF)      Z(ECEF)");
  o.push_back("Közös pontok");
  for (const TWgsEovPoint& p : points)
    if (p.In) o.push_back(PointRow(p));
  double yc, xc, hc;
  CentroidEov(prm, yc, xc, hc);
  o.push_back("Súlypont");
  o.push_back(std::string(11, ' ') + F(11, 3, yc) + F(12, 3, xc) + F(9, 3, hc) + F(13, 3, prm.S1[0]) +
              F(13, 3, prm.S1[1]) + F(13, 3, prm.S1[2]));
  o.push_back("");
  o.push_back("Kizárt pontok");
  for (const TWgsEovPoint& p : points)
    if (!p.In) o.push_back(PointRow(p));
  o.push_back("");
  o.push_back("Forgatómátrix: WGS -> EOV                                EOV -> WGS");
  for (int i = 0; i < 3; ++i) o.push_back("|" + Row3(prm.R12[i]) + "|" + "          |" + Row3(prm.R21[i]) + "|");
  o.push_back("");
  o.push_back("Maradék ellentmondások");
  o.push_back("Psz       Ki/Be     ey         ex         ez         et");
  for (int pass = 0; pass < 2; ++pass)
    for (const TWgsEovPoint& p : points)
      if ((p.In != 0) == (pass == 0))
        o.push_back(PadRight(p.Psz, 10) + (pass == 0 ? "BE" : "KI") + F(11, 3, p.Ey) + F(11, 3, p.Ex) +
                    F(11, 3, p.Eh) + F(11, 3, p.Et));
  o.push_back("");
  o.push_back("Középhibák");
  o.push_back(std::string(13, ' ') + F(11, 3, prm.MeanErrors[0]) + F(11, 3, prm.MeanErrors[1]) +
              F(11, 3, prm.MeanErrors[3]) + F(11, 3, prm.MeanErrors[4]));
  return o;
}

TWgsListEnv GlobalWgsListEnv() { return TWgsListEnv{KoordList, Options, Naplo(), [] { SaveKoordList(); }, {}}; }

std::string DegMinSecText(double degrees) {
  std::string out;
  AppendDegMinSec(out, degrees);
  return out;
}

void AppendDegMinSec(std::string& out, double degrees) {
  const bool neg = degrees < 0;
  double a = std::fabs(degrees);
  int d = static_cast<int>(a);
  int m = static_cast<int>((a - d) * 60);
  double s = ((a - d) * 60 - m) * 60;
  // Seconds that the six decimals write as 60 carry into the minutes.
  double scaled;
  if (ScaledDecimal(s, 6, scaled) ? scaled >= 60e6 : std::stod(RealToText(0, 6, s)) >= 60) s = 0, ++m;
  if (m >= 60) m = 0, ++d;
  auto whole = [&out](int v) {
    char buf[16];
    out.append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
  };
  if (neg) out += '-';
  whole(d);
  out += m < 10 ? "-0" : "-";
  whole(m);
  out += s < 10 ? "-0" : "-";
  AppendRealToText(out, 0, 6, s);
}

namespace {

// A value of the conversion log: where it would fill its width and touch the value before it, one
// blank goes between them.
void AppendCol(std::string& line, int width, int decimals, double v) {
  const size_t at = line.size();
  AppendRealToText(line, width, decimals, v);
  if (line.size() > at && line[at] != ' ') line.insert(at, 1, ' ');
}

// A point's line of the report: its number, then its values in their widths.
void AppendPointLine(std::string& line, const std::string& name, int decimals,
                     std::initializer_list<std::pair<int, double>> cols) {
  AppendPadRight(line, name, 10);
  for (const auto& [w, v] : cols) AppendCol(line, w, decimals, v);
}

// A point's line of the report holds 79 or 80 characters when its number and values fit their widths.
constexpr size_t kLineRoom = 80;

// The report of a conversion, gathered and handed to the log page "Transzformáció" a block at a
// time: one notice to the log window for many lines. The lines of a block are built one after
// another in one reused buffer, so no line has a string of its own.
class TrfBlock {
 public:
  explicit TrfBlock(TNaplo& log) : log_(log) {}
  void AddTrf(std::string_view line) { NewLine() += line; }
  // A new line at the end, to be built by appending to the buffer returned (until the next line).
  std::string& NewLine() {
    EndLine();
    open_ = true;
    return text_;
  }
  void Reserve(size_t more) {
    text_.reserve(text_.size() + more * kLineRoom);
    lengths_.reserve(lengths_.size() + more);
  }
  void Flush() {
    EndLine();
    log_.AddLines(npTrf, text_, lengths_);
    text_.clear();
    lengths_.clear();
    start_ = 0;
  }

 private:
  void EndLine() {
    if (!open_) return;
    lengths_.push_back(static_cast<uint32_t>(text_.size() - start_));
    start_ = text_.size();
    open_ = false;
  }

  TNaplo& log_;
  std::string text_;
  std::vector<uint32_t> lengths_;
  size_t start_ = 0;  // where the open line begins in text_
  bool open_ = false;
};

void ListHead(TrfBlock& l, const TWgsEovInUse& use, bool fromEov, double now) {
  l.AddTrf("");
  l.AddTrf(FormatDateTime(now));
  l.AddTrf(fromEov ? "Transzformáció: EOV -> WGS84" : "Transzformáció: WGS84 -> EOV");
  l.AddTrf(EqualsLine());
  l.AddTrf("");
  if (use.Auto && !use.Seven) {
    l.AddTrf("Automatikus paraméterkészlet használata");
    l.AddTrf("");
  } else {
    l.AddTrf("Alkalmazott transzformációs paraméterek");
    l.AddTrf(DashLine());
    if (use.Seven && use.SevenPrm) {
      const TSevenPrm& s = *use.SevenPrm;
      l.AddTrf(" 7 paraméteres");
      const std::pair<const char*, double> v[] = {{"  dx=", s.dx}, {"  dy=", s.dy}, {"  dz=", s.dz}, {"  rx=", s.rx},
                                                  {"  ry=", s.ry}, {"  rz=", s.rz}, {"   m=", s.m}};
      for (const auto& [k, x] : v) l.AddTrf(k + RealToText(8, 3, x));
    } else if (use.Current) {
      const TWgsEovPrm& p = *use.Current;
      l.AddTrf("  Forgatómátrix: WGS -> EOV                                EOV -> WGS");
      for (int i = 0; i < 3; ++i) l.AddTrf("   |" + Row3(p.R12[i]) + "|" + "          |" + Row3(p.R21[i]) + "|");
      l.AddTrf("  Súlypontok:");
      l.AddTrf("            X (EUREF89) Y (EUREF89) Z (EUREF89)   Y (EOV)     X (EOV)  H (EOV)");
      double yc, xc, hc;
      CentroidEov(p, yc, xc, hc);
      l.AddTrf(std::string(11, ' ') + F(12, 3, p.S1[0]) + F(12, 3, p.S1[1]) + F(12, 3, p.S1[2]) + F(12, 3, yc) +
               F(11, 3, xc) + F(8, 3, hc));
    }
    l.AddTrf(DashLine());
    l.AddTrf("");
  }
  l.AddTrf("Pontok átszámítása");
  l.AddTrf(fromEov ? "Psz            Y(EOV)      X(EOV)   H(EOV)   X/Fi(W84)   Y/La(W84)    Z/h(W84)"
                   : "Psz             X(W84)      Y(W84)      Z(W84)      Y(EOV)      X(EOV)    H(EOV)");
  l.AddTrf(EqualsLine());
}

}  // namespace

void ConvertListPoints(TWgsListEnv& env, jengine::TJDLLServer& j, const TWgsEovInUse& use, bool fromEov,
                       const std::vector<std::string>& names) {
  if (!names.empty()) {
    // The points go a part at a time: their lines reach the log as one block (one notice to the
    // log window), and the lines and lookups of every part reuse the memory of the last.
    constexpr size_t kPart = 4096;
    const size_t perPoint = fromEov ? 3 : 1;
    TrfBlock block(env.Log);
    block.Reserve(std::min(kPart, names.size()) * perPoint + 32);
    // What the log got so far stays there when a conversion fails half way.
    try {
      ListHead(block, use, fromEov, env.Now ? env.Now() : Now());
      env.Log.Reserve(npTrf, names.size() * perPoint + 32, names.size() * perPoint * kLineRoom);
      const int mt = env.Opt.Maxtiz;
      const int32_t from = fromEov ? 0 : kVetW84;
      std::vector<std::string> noSet, nonFinite, outside;
      const std::unique_ptr<TWgsEovAutoSets> sets = AutoSetsFor(use);
      const TWgsEovArea area(use);
      // The point-store question runs an event loop in the middle of a merge, and the list may
      // change under it: then every point is looked up when its turn comes and the log shows
      // its lines before the question. Without it the source points of a part are looked up
      // together (the merges go to the other projection and never touch them).
      const bool ask = env.Opt.PointStoreAsk;
      const TMergeSettings merge{env.Opt.PointStore, env.Opt.PointStoreZ, false, 0};
      std::vector<int32_t> at;
      std::string geo;  // latitude, longitude and height of a point, before they are set right
      TKoord p;
      for (size_t k0 = 0; k0 < names.size(); k0 += kPart) {
        const size_t n = std::min(kPart, names.size() - k0);
        if (!ask) env.Koord.IndexOfPoints(std::span(names).subspan(k0, n), from, at);
        for (size_t k = k0; k < k0 + n; ++k) {
          const std::string& name = names[k];
          if (ask) {
            if (!env.Koord.FindPointVet(name, from, p)) continue;
          } else {
            if (at[k - k0] < 0) continue;
            p = env.Koord[at[k - k0]];
          }
          if (!std::isfinite(p.Y) || !std::isfinite(p.X) || !std::isfinite(p.Z)) {
            nonFinite.push_back(name);
            continue;
          }
          if (fromEov) {
            double xw, yw, zw;
            if (!area.Refusal(p.Y, p.X).empty()) {
              outside.push_back(name);
              continue;
            }
            if (!EovToWgsInUse(j, use, p.Y, p.X, p.Z, xw, yw, zw, sets.get())) {
              noSet.push_back(name);
              continue;
            }
            AppendPointLine(block.NewLine(), name, mt, {{12, p.Y}, {12, p.X}, {8, p.Z}, {13, xw}, {12, yw}, {12, zw}});
            double phi, lam, h;
            EurToWgs(xw, yw, zw, &phi, &lam, &h);
            geo.clear();
            AppendDegMinSec(geo, RadToDeg(phi));
            geo += "  ";
            AppendDegMinSec(geo, RadToDeg(lam));
            AppendRealToText(geo, 8, 3, h);
            AppendPadLeft(block.NewLine(), geo, 79);
            block.AddTrf("");
            p.X = xw;
            p.Y = yw;
            p.Z = zw;
            p.Vetulet = kVetW84;
          } else {
            double y, x, h;
            if (!WgsToEovInUse(j, use, p.X, p.Y, p.Z, y, x, h, sets.get())) {
              noSet.push_back(name);
              continue;
            }
            if (!area.Refusal(y, x).empty()) {
              outside.push_back(name);
              continue;
            }
            AppendPointLine(block.NewLine(), name, mt, {{13, p.X}, {12, p.Y}, {12, p.Z}, {12, y}, {12, x}, {8, h}});
            p.Y = y;
            p.X = x;
            p.Z = h;
            p.Vetulet = 0;
          }
          p.Forras = 10;
          if (ask) {
            block.Flush();
            env.Koord.AddOrMergePoint(p, env.Opt, 0);
          } else {
            env.Koord.AddOrMergePoint(p, merge);
          }
        }
        block.Flush();
      }
      auto joined = [](const std::vector<std::string>& v) {
        std::string list;
        for (const std::string& n : v) list += (list.empty() ? "" : ", ") + n;
        return list;
      };
      if (!noSet.empty())
        MsgError("Ezekhez a pontokhoz nem határozható meg automatikus paraméterkészlet (kevés vagy egy egyenesbe eső "
                 "beépített pont), kimaradtak: " +
                 joined(noSet));
      if (!outside.empty())
        MsgError("Ezek a pontok kívül esnek az EOV tartományán (Y 384 000 - 960 000 m, X 32 000 - 384 000 m), "
                 "automatikus paraméterkészlettel az országos pontok területén, kimaradtak: " +
                 joined(outside));
      if (!nonFinite.empty())
        MsgError("Ezeknek a pontoknak a koordinátája nem véges szám (NaN vagy végtelen), kimaradtak: " +
                 joined(nonFinite));
    } catch (...) {
      block.Flush();
      throw;
    }
  }
  if (env.SaveKoord) env.SaveKoord();
}

}  // namespace kv
