/*
 * Finds the position of a station from directions and distances to known points by a least-squares
 * similarity transformation. LoadFreeStation turns the usable observations into rows with local
 * and known coordinates, ComputeFreeStation fits the rows marked Used and derives residuals and
 * mean errors, and AcceptFreeStation stores and logs the outcome. All three share one
 * TFreeStation, so after a Used mark changes the computation must run again before accepting.
 */
#include "calc/szabadap.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "calc/calcutil.h"
#include "common/uiport.h"
#include "core/naplo.h"
#include "core/vetulet.h"
#include "kvmath/kvmath.h"

namespace kv {

using calc::LeftIn;
using calc::RightIn;

namespace {

// The window's number format: "%0.Df" with D the first digit of Maxtiz.
int Decimals(const TTajPolEnv& env) {
  // Only the first character counts: 3 gives 3 decimals, 12 gives 1, and a negative setting gives
  // 0.
  const std::string s = std::to_string(env.Opt.Maxtiz);
  return s[0] == '-' ? 0 : s[0] - '0';
}

std::string Num(const TTajPolEnv& env, double v) { return calc::NumIn(v, 0, Decimals(env)); }

// The format must consume exactly one double; text beyond 63 characters is cut by snprintf.
std::string Printf(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

}  // namespace

// Fits Y = a*y - b*x + c and X = b*y + a*x + d over the rows whose used entry is not 0. Returns 0
// on success and 1 when there are fewer than two rows or the local points coincide; a to d are
// then left unchanged.
int HelmertFit(const TKoords& local, const TKoords& known, const std::vector<int>& used, double& a, double& b,
               double& c, double& d) {
  const size_t n = std::min({local.size(), known.size(), used.size()});
  std::vector<size_t> rows;
  for (size_t i = 0; i < n; ++i)
    if (used[i]) rows.push_back(i);
  if (rows.size() < 2) return 1;
  // Centred on the means, the similarity's rotation-scale part solves alone; the shift follows.
  Eigen::Vector2d ml(0, 0), mk(0, 0);
  for (size_t i : rows) {
    ml += Eigen::Vector2d(local[i].Y, local[i].X);
    mk += Eigen::Vector2d(known[i].Y, known[i].X);
  }
  ml /= static_cast<double>(rows.size());
  mk /= static_cast<double>(rows.size());
  Eigen::MatrixXd M(2 * rows.size(), 2);
  Eigen::VectorXd r(2 * rows.size());
  double N = 0;
  for (size_t k = 0; k < rows.size(); ++k) {
    const size_t i = rows[k];
    const double dy = local[i].Y - ml.x(), dx = local[i].X - ml.y();
    const double dY = known[i].Y - mk.x(), dX = known[i].X - mk.y();
    // Each point gives two equations, one for Y and one for X. The columns of M are orthogonal and
    // both have the squared length N, so the normal matrix is N times the identity.
    M.row(2 * k) << dy, -dx;
    M.row(2 * k + 1) << dx, dy;
    r(2 * k) = dY;
    r(2 * k + 1) = dX;
    N += dy * dy + dx * dx;
  }
  // N is 0 when all local points coincide, which leaves rotation and scale undetermined; the
  // negated form also catches NaN.
  if (!(N > 0)) return 1;
  const Eigen::Vector2d ab = (M.transpose() * M).ldlt().solve(M.transpose() * r);
  a = ab(0);
  b = ab(1);
  // Undoes the centring. Local points (0, 100) and (100, 0) known as (1000, 2100) and (1100, 2000)
  // give a = 1, b = 0, c = 1050 - 50 = 1000 and d = 2050 - 50 = 2000.
  c = mk.x() - a * ml.x() + b * ml.y();
  d = mk.y() - a * ml.y() - b * ml.x();
  return 0;
}

// A station number outside the record yields a result without rows; observations that cannot be
// used are passed over without a message.
TFreeStation LoadFreeStation(const TTajPolEnv& env, int32_t st) {
  TFreeStation fs;
  fs.Station = st;
  const TJkv& rec = env.Jkv;
  if (st < 1 || st > rec.ApCount) return fs;
  // The station has no coordinates yet: the workspace's mean height and position stand in.
  const double mz = env.Koord.GetMeanZ(env.Vetulet), my = env.Koord.GetMeanY(env.Vetulet),
               mx = env.Koord.GetMeanX(env.Vetulet);
  for (int32_t j = 1; j <= rec.MpCount; ++j) {
    const TJkvMp& m = rec.Mp[j];
    // A distance without a zenith was measured horizontal: it places the station all the same.
    if (m.Ap != st || m.Apt == 0 || !(m.T > 0) || calc::NoValue(m.L)) continue;
    TFreeStationRow row;
    if (!calc::Find(env, m.Psz, row.Known)) continue;
    char mark = ' ';
    const double t = ReduceDistance(env.Opt, static_cast<uint8_t>(env.Vetulet), mark, mz, m.T, m.Z, my, mx);
    // The raw direction serves as a bearing, with the station at the origin. The unknown
    // orientation becomes the rotation of the fit, and the shift c, d becomes the station's own
    // position.
    kvmath::rec_yx(0, 0, t, DegToRad(m.L), row.Local.Y, row.Local.X);
    row.Mp = j;
    row.Psz = m.Psz;
    row.Irany = calc::Ang(env, m.L);
    row.Tav = Num(env, t) + mark;
    row.Y = Num(env, row.Known.Y);
    row.X = Num(env, row.Known.X);
    fs.Rows.push_back(std::move(row));
  }
  return fs;
}

void ComputeFreeStation(const TTajPolEnv& env, TFreeStation& fs) {
  TKoords local, known;
  std::vector<int> used;
  fs.UsedCount = 0;
  for (const TFreeStationRow& r : fs.Rows) {
    local.push_back(r.Local);
    known.push_back(r.Known);
    used.push_back(r.Used ? 1 : 0);
    fs.UsedCount += r.Used ? 1 : 0;
  }
  fs.Num = std::to_string(fs.UsedCount);
  fs.Fit = HelmertFit(local, known, used, fs.a, fs.b, fs.c, fs.d);
  // Distances or points too large to compute with leave no station.
  if (fs.Fit == 0 && !calc::FiniteValues({fs.a, fs.b, fs.c, fs.d})) fs.Fit = kFreeStationNonFinite;
  // Zeros replace unusable parameters before they are formatted, so Memo, Y and X show 0 after a
  // failed fit.
  if (fs.Fit != 0) fs.a = fs.b = fs.c = fs.d = 0;
  fs.Memo = {"Helmert=" + std::to_string(fs.Fit), Printf("a=%0.6f", fs.a), Printf("b=%0.6f", fs.b),
             Printf("c=%0.3f", fs.c), Printf("d=%0.3f", fs.d),
             Printf("s=%0.6f", std::sqrt(fs.a * fs.a + fs.b * fs.b))};
  fs.Y = Num(env, fs.Fit == 0 ? fs.c : 0);
  fs.X = Num(env, fs.Fit == 0 ? fs.d : 0);
  if (fs.Fit != 0) return;
  double sy2 = 0, sx2 = 0, my = 0, mx = 0;
  std::vector<std::pair<double, double>> v;
  // Residuals are known less transformed position. Rows left out of the fit get theirs too, so the
  // user can judge them, but only used rows enter the mean errors.
  for (TFreeStationRow& r : fs.Rows) {
    const double vY = r.Known.Y - (fs.a * r.Local.Y - fs.b * r.Local.X + fs.c);
    const double vX = r.Known.X - (fs.b * r.Local.Y + fs.a * r.Local.X + fs.d);
    r.DY = Num(env, vY);
    r.DX = Num(env, vX);
    if (r.Used) {
      v.emplace_back(vY, vX);
      my += vY;
      mx += vX;
    }
  }
  const double n = static_cast<double>(v.size());
  // A successful fit implies at least two used rows, so n is not 0 here.
  my /= n;
  mx /= n;
  for (auto [y, x] : v) {
    sy2 += (y - my) * (y - my);
    sx2 += (x - mx) * (x - mx);
  }
  // Sample deviation about the mean: residuals of 0.02 and -0.02 give the square root of 0.0008 /
  // 1, about 0.0283.
  fs.sy = n > 1 ? std::sqrt(sy2 / (n - 1)) : 0;
  fs.sx = n > 1 ? std::sqrt(sx2 / (n - 1)) : 0;
  fs.Sy = Num(env, fs.sy);
  fs.Sx = Num(env, fs.sx);
  fs.Memo.push_back("sy=" + Num(env, fs.sy) + " sx=" + Num(env, fs.sx));
}

bool AcceptFreeStation(TTajPolEnv& env, const TFreeStation& fs, TKoord* stored) {
  if (fs.UsedCount <= 1) {
    ShowMessage(kFreeStationTooFew);
    return false;
  }
  if (fs.Fit == kFreeStationNonFinite) {
    const TJkv& r = env.Jkv;
    MsgError(calc::NonFiniteResultText(fs.Station >= 1 && fs.Station <= r.ApCount ? std::string(r.Ap[fs.Station].Psz)
                                                                                : std::string("szabad álláspont")));
    return false;
  }
  if (fs.Fit != 0) {
    MsgError("A szabad álláspont nem számítható: a számításba bevont pontok helyi koordinátái egybeesnek");
    return false;
  }
  const TJkv& rec = env.Jkv;
  if (fs.Station < 1 || fs.Station > rec.ApCount) return false;
  const TJkvAp& ap = rec.Ap[fs.Station];
  TKoord P;
  P.Psz = ap.Psz;
  // Position is read back from the displayed text, so the stored value equals the shown one: with
  // 3 decimals 1234.56789 is stored as 1234.568.
  P.Y = TextToReal(fs.Y);
  P.X = TextToReal(fs.X);
  P.Z = 0;
  P.Apt = 1;
  P.Jel = ap.Jel;
  P.Vetulet = env.Vetulet;
  P.Datum = calc::NowOf(env);
  P.Forras = 8;
  env.Koord.AddOrMergePoint(P, env.Opt, env.Vetulet);
  if (stored) *stored = P;
  // The columns "%-10s %12s %9s %9s %9s %11s %11s", each as wide as its longest text, so that a
  // long number or value keeps its column and a blank before the next; the headers stand
  // right-aligned over their numbers. The station's line puts its mean errors under dY and dX.
  size_t w[7] = {10, 12, 9, 9, 9, 11, 11};
  auto widen = [&](size_t c, const std::string& t) { w[c] = std::max(w[c], Utf8Length(t)); };
  for (const TFreeStationRow& r : fs.Rows) {
    const std::string* cells[7] = {&r.Psz, &r.Irany, &r.Tav, &r.DY, &r.DX, &r.Y, &r.X};
    for (size_t c = 0; c < 7; ++c) widen(c, *cells[c]);
  }
  widen(4, fs.Sx);
  widen(5, fs.Y);
  widen(6, fs.X);
  const std::string station = LeftIn(P.Psz, 10) + " " + LeftIn(P.Jel, 10) + " ";
  // dY ends after the number, direction, distance and dY columns and their three blanks.
  const size_t dyEnd = w[0] + 1 + w[1] + 1 + w[2] + 1 + w[3];
  // Widens the dY column by whatever the station's number, code and mean error need beyond it.
  // This also keeps the unsigned subtraction for sy below from wrapping. With the starting widths
  // dY ends at 10 + 1 + 12 + 1 + 9 + 1 + 9 = 43.
  if (Utf8Length(station) + Utf8Length(fs.Sy) > dyEnd) w[3] += Utf8Length(station) + Utf8Length(fs.Sy) - dyEnd;
  auto row = [&](const std::string* const (&cells)[7]) {
    std::string l = LeftIn(*cells[0], w[0]);
    for (size_t c = 1; c < 7; ++c) l += " " + RightIn(*cells[c], w[c]);
    return l;
  };
  const std::string head[7] = {"Psz", "Irányérték", "Táv", "dY", "dX", "Y", "X"};
  const std::string* const headCells[7] = {&head[0], &head[1], &head[2], &head[3], &head[4], &head[5], &head[6]};
  std::vector<std::string> out{"", FormatDateTime(calc::NowOf(env)), "Szabad álláspont számítás", EqualsLine(),
                               row(headCells), DashLine()};
  for (const TFreeStationRow& r : fs.Rows) {
    const std::string* const cells[7] = {&r.Psz, &r.Irany, &r.Tav, &r.DY, &r.DX, &r.Y, &r.X};
    // An asterisk marks a point that was left out of the fit.
    out.push_back(row(cells) + " " + (r.Used ? "" : "*"));
  }
  out.push_back(DashLine());
  // Computed from the final widths, so the station's mean error ends exactly where the dY column
  // does.
  const size_t sy = w[0] + 1 + w[1] + 1 + w[2] + 1 + w[3] - Utf8Length(station);
  out.push_back(station + RightIn(fs.Sy, sy) + " " + RightIn(fs.Sx, w[4]) + " " + RightIn(fs.Y, w[5]) + " " +
                RightIn(fs.X, w[6]));
  env.Log.AddLines(npApt, out);
  return true;
}

}  // namespace kv
