/*
 * Computes heights from zenith angles in two ways: along a chain of sections, and at one point
 * from several sights. For the chain, AssembleSections or SectionsFromPoints look sights up
 * through TTrigObsIndex, ComputeTrigLine fills in Dm and Suly and leaves a report and points in a
 * TTrigLineResult, and AcceptTrigLine then logs and applies them. For a single point,
 * TrigResectionDirs or TrigIntersectionDirs collect one TTrigDir per sight, TrigMean weighs them,
 * and StoreTrigHeight writes the height and the log. Both ways take the height difference of a
 * sight from SightHeightDiff, so the same tests apply to each.
 */
#include "calc/trigvonal.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <unordered_set>

#include "calc/calcutil.h"
#include "common/datetime.h"
#include "common/uiport.h"
#include "common/usablevalues.h"
#include "common/vsstring.h"
#include "core/hibahatar.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"
#include "core/vetulet.h"
#include "kvmath/kvmath.h"

namespace kv {

namespace {

// The separator keeps apart pairs that would read alike when joined: (1, 23) and (12, 3) would
// both give 123.
std::string Key(const std::string& a, const std::string& b) { return a + '\x1f' + b; }

// Declared apart from the definition because GCC does not accept the attribute on a definition;
// with it the compiler checks the values against the format string.
std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  // Text beyond 511 bytes is cut, as vsnprintf keeps one byte of the buffer for the terminator.
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// %-Ns by characters
std::string Left(const std::string& s, size_t w) { return Utf8Length(s) >= w ? s : s + std::string(w - Utf8Length(s), ' '); }
std::string Right(const std::string& s, size_t w) { return Utf8Length(s) >= w ? s : std::string(w - Utf8Length(s), ' ') + s; }

// The height difference of a sight, none unless every value is one a computation can use: a
// zenith beyond a full circle ("1e308" kept in a record file) or a result beyond 10^9 m is no
// height difference, so nothing shows or stores it.
double SightHeightDiff(const TTajPolEnv& env, double h, double jm, double t, double z) {
  if (z == kJkvNoValue || h == kJkvNoValue || jm == kJkvNoValue) return kJkvNoValue;
  // The negated range also turns away a NaN zenith, for which both comparisons are false; 0 and
  // 360 themselves pass.
  if (!(z >= 0 && z <= 360) || !UsableValue(h) || !UsableValue(jm) || !UsableValue(t)) return kJkvNoValue;
  const double dh = CalcHeightDiff(env.Opt, h, jm, t, z);
  return dh != kJkvNoValue && UsableValue(dh) ? dh : kJkvNoValue;
}

}  // namespace

// Observations that point to no existing station are skipped, so Find cannot return a station
// outside 1..ApCount. The table holds positions, not values, so it must be built again when
// stations or observations are added, removed or moved.
TTrigObsIndex::TTrigObsIndex(const TJkv& jkv) {
  map_.reserve(static_cast<size_t>(jkv.MpCount));
  for (int32_t j = 1; j <= jkv.MpCount; ++j) {
    const int32_t st = jkv.Mp[j].Ap;
    if (st < 1 || st > jkv.ApCount) continue;
    // try_emplace leaves an existing entry alone, so a second sight from the same station does not
    // replace the first. If A was occupied as stations 2 and 5 and both sighted B, the entry ends
    // at station 5, whichever station's observations come first.
    auto [it, added] = map_.try_emplace(Key(jkv.Ap[st].Psz, jkv.Mp[j].Psz), st, j);
    if (!added && st > it->second.first) it->second = {st, j};  // a later occupation wins
  }
}

// The output parameters keep their old values when the pair is not found, so test the result
// before using them.
bool TTrigObsIndex::Find(const std::string& p1, const std::string& p2, int32_t& station, int32_t& obs) const {
  const auto it = map_.find(Key(p1, p2));
  if (it == map_.end()) return false;
  station = it->second.first;
  obs = it->second.second;
  return true;
}

// A distance of 1500 m becomes 1.5. The 0 for a missing point looks the same as two points in one
// place; ComputeTrigLine refuses it on a closed line weighted by 1/T or 1/T².
double SectionLengthKm(TTajPolEnv& env, const std::string& p1, const std::string& p2) {
  TKoord a, b;
  if (!env.Koord.FindPointVet(p1, env.Vetulet, a) || !env.Koord.FindPointVet(p2, env.Vetulet, b)) return 0;
  double t = 0, d = 0;
  kvmath::pol(a, b, t, d);
  return t / 1000;
}

// Looks one way only: a sight from p2 to p1 is found by calling with the points swapped. idx must
// have been built from the same env.Jkv, because its results are used directly as positions in Mp
// and Ap.
double MeasuredHeightDiff(TTajPolEnv& env, const TTrigObsIndex& idx, const std::string& p1, const std::string& p2) {
  TKoord a, b;
  if (!env.Koord.FindPointVet(p1, env.Vetulet, a) || !env.Koord.FindPointVet(p2, env.Vetulet, b)) return kJkvNoValue;
  int32_t st = 0, j = 0;
  if (!idx.Find(p1, p2, st, j)) return kJkvNoValue;
  double t = 0, d = 0;
  kvmath::pol(a, b, t, d);
  const TJkvMp& m = env.Jkv.Mp[j];
  const double h = env.Jkv.Ap[st].H;
  return SightHeightDiff(env, h, m.Jm, t, m.Z);
}

// The whole list is searched in the same direction before a reversed match is tried, so a section
// running the same way wins even if a reversed one stands earlier. Differences are compared
// exactly, without a tolerance.
int IndexOfSection(const THalo& halo, const THaloSzakasz& s) {
  for (size_t i = 0; i < halo.size(); ++i)
    if (halo[i].P1 == s.P1 && halo[i].P2 == s.P2 && halo[i].Dmo == s.Dmo && halo[i].Dmv == s.Dmv)
      return static_cast<int>(i);
  for (size_t i = 0; i < halo.size(); ++i)
    if (halo[i].P1 == s.P2 && halo[i].P2 == s.P1 && halo[i].Dmo == s.Dmv && halo[i].Dmv == s.Dmo)
      return static_cast<int>(i);
  return -1;
}

// An observation only proposes a pair of points; both differences are looked up through idx.
// Repeated sights of one pair therefore give equal values and collapse into one section. Sections
// already in halo count as seen, so a second call on unchanged data adds nothing.
int AssembleSections(TTajPolEnv& env, THalo& halo, bool measuredOnly) {
  const TTrigObsIndex idx(env.Jkv);
  // sections already present, by both orders of their ends and values
  std::unordered_set<std::string> seen;
  // Seventeen significant digits identify a double exactly, so two sections share a signature only
  // when their ends and both values agree.
  auto sig = [](const std::string& a, const std::string& b, double x, double y) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "\x1f%.17g\x1f%.17g", x, y);
    return Key(a, b) + buf;
  };
  for (const THaloSzakasz& s : halo) seen.insert(sig(s.P1, s.P2, s.Dmo, s.Dmv));
  int added = 0;
  TKoord p;
  for (int32_t j = 1; j <= env.Jkv.MpCount; ++j) {
    const TJkvMp& m = env.Jkv.Mp[j];
    if (m.Apt == 0 || m.Ap < 1 || m.Ap > env.Jkv.ApCount) continue;
    const std::string& s = env.Jkv.Ap[m.Ap].Psz;
    // Only the presence of both ends matters here; the contents of p are not used.
    if (!env.Koord.FindPointVet(s, env.Vetulet, p) || !env.Koord.FindPointVet(m.Psz, env.Vetulet, p)) continue;
    THaloSzakasz sz;
    sz.P1 = s;
    sz.P2 = m.Psz;
    sz.Dmo = MeasuredHeightDiff(env, idx, s, m.Psz);
    sz.Dmv = MeasuredHeightDiff(env, idx, m.Psz, s);
    sz.Dm = HaloDiscrepancy(sz);
    sz.T = SectionLengthKm(env, s, m.Psz);
    if (measuredOnly && sz.Dmo == kJkvNoValue && sz.Dmv == kJkvNoValue) continue;
    // The opposite sight proposes the same section turned round: A to B with 1.20 and -1.21 comes
    // back as B to A with -1.21 and 1.20. Hence the second test swaps ends and values together.
    if (seen.count(sig(sz.P1, sz.P2, sz.Dmo, sz.Dmv)) || seen.count(sig(sz.P2, sz.P1, sz.Dmv, sz.Dmo))) continue;
    seen.insert(sig(sz.P1, sz.P2, sz.Dmo, sz.Dmv));
    halo.push_back(sz);
    ++added;
  }
  return added;
}

// Fewer than two points give no section. Unlike in AssembleSections with measuredOnly, a pair
// without a sight stays in, since dropping it would break the chain; ComputeTrigLine refuses a
// section that has neither difference.
THalo SectionsFromPoints(TTajPolEnv& env, const std::vector<std::string>& points, int type) {
  THalo halo;
  if (type < 0 || type > 3) return halo;
  const TTrigObsIndex idx(env.Jkv);
  for (size_t k = 0; k + 1 < points.size(); ++k) {
    THaloSzakasz s;
    s.P1 = points[k];
    s.P2 = points[k + 1];
    s.Dmo = MeasuredHeightDiff(env, idx, s.P1, s.P2);
    s.Dmv = MeasuredHeightDiff(env, idx, s.P2, s.P1);
    // A placeholder: ComputeTrigLine sets Dm from Dmo and Dmv.
    s.Dm = 0;
    s.T = SectionLengthKm(env, s.P1, s.P2);
    halo.push_back(s);
  }
  return halo;
}

// A loop A-B, B-C, C-A gives A, B, C, without the start repeated at the end.
std::vector<std::string> LinePoints(const THalo& halo) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const THaloSzakasz& s : halo)
    for (const std::string* p : {&s.P1, &s.P2})
      if (seen.insert(*p).second) out.push_back(*p);
  return out;
}

// Dm and Suly in halo and the given list are rewritten along the way, so a late refusal can leave
// them changed. New heights stay in pts and out until acceptance. Dm is derived afresh from Dmo
// and Dmv on each run, so corrections from an earlier run do not pile up.
bool ComputeTrigLine(TTajPolEnv& env, THalo& halo, int lineType, int weightType, std::vector<std::string>& given,
                     TTrigLineResult& out, bool* showPoints) {
  out = TTrigLineResult{};
  out.Closed = lineType == 0;
  if (showPoints) *showPoints = false;
  if (halo.empty()) {
    MsgError("Nincs mit számítani");
    return false;
  }
  out.Points = LinePoints(halo);
  // A loop returns to its first point, so one given height both opens and closes it.
  const bool loop = halo.back().P2 == halo.front().P1;
  // the default given points: the first, and for a closed line the last (a loop: its start alone)
  if (out.Points.size() >= 2) {
    given = {out.Points.front()};
    if (out.Closed && !loop) given.push_back(out.Points.back());
  }
  auto refuse = [&](const std::string& m, bool pts) {
    MsgError(m);
    if (showPoints) *showPoints = pts;
    return false;
  };
  auto isGiven = [&](const std::string& p) { return std::find(given.begin(), given.end(), p) != given.end(); };
  if (given.empty()) return refuse("Nem jelölt ki adott magasságú ponto(ka)t", true);
  // A closed line over just two points, both given, stops here, as no height is left to compute.
  // One that is not a loop needs at least one new point between its ends.
  if (given.size() >= out.Points.size()) return refuse("Minden pont adott magasságú", true);
  const int n = static_cast<int>(given.size());
  if (!out.Closed || loop) {
    if (n == 1 && !isGiven(out.Points.front())) return refuse("A vonal első pontjának magassága nem adott!", false);
    if (n != 1) {
      if (!out.Closed)
        return refuse(Fmt("Szabad vonalban csak egy adott magasságú pontnak lehet! Az adott pontok száma: %d", n), false);
      return refuse(Fmt("Zárt vonalban két adott magasságú pontnak kell lennie! Az adott pontok száma: %d", n), false);
    }
  } else {
    if (n != 2) return refuse(Fmt("Zárt vonalban két adott magasságú pontnak kell lennie! Az adott pontok száma: %d", n), false);
    if (!isGiven(out.Points.front())) return refuse("A vonal első pontjának magassága nem adott!", false);
    if (!isGiven(out.Points.back())) return refuse("A vonal utolsó pontjának magassága nem adott!", false);
  }
  // Heights are carried from section to section, so each must start where the previous one ended.
  // Sections out of order or turned round are refused, not rearranged.
  for (size_t i = 1; i < halo.size(); ++i)
    if (halo[i].P1 != halo[i - 1].P2) return refuse("Vonal folytonossági hiba", false);
  for (const THaloSzakasz& s : halo)
    if ((s.Dmo != kJkvNoValue && !UsableValue(s.Dmo)) || (s.Dmv != kJkvNoValue && !UsableValue(s.Dmv)) ||
        !UsableValue(s.T))
      return refuse("A(z) " + s.P1 + " - " + s.P2 + " szakasz magasságkülönbsége vagy hossza nem használható szám", false);
  for (const THaloSzakasz& s : halo)
    if (s.Dmo == kJkvNoValue && s.Dmv == kJkvNoValue)
      return refuse("A(z) " + s.P1 + " - " + s.P2 + " szakaszon nincs mért magasságkülönbség", false);
  // the points along the line (a loop ends at its start again)
  std::vector<std::string> along = {halo.front().P1};
  // along has one entry more than halo: section i runs from along[i] to along[i + 1].
  for (const THaloSzakasz& s : halo) along.push_back(s.P2);
  std::vector<TKoord> pts(along.size());
  for (size_t i = 0; i < along.size(); ++i)
    if (!env.Koord.FindPointVet(along[i], env.Vetulet, pts[i]))
      return refuse("A(z) " + along[i] + " pont nincs a koordinátajegyzékben", false);
  double sumDm = 0, sumSuly = 0, sumT = 0;
  for (THaloSzakasz& s : halo) {
    // The back sight measures the same difference with the opposite sign: 1.20 forward and -1.24
    // back give (1.20 + 1.24) / 2 = 1.22. A back value alone just has its sign turned.
    if (s.Dmo != kJkvNoValue && s.Dmv != kJkvNoValue)
      s.Dm = (s.Dmo - s.Dmv) / 2;
    else if (s.Dmo != kJkvNoValue)
      s.Dm = s.Dmo;
    else
      s.Dm = -s.Dmv;
    // A reciprocal weight does not exist at zero length. A free line may pass, because its weights
    // spread nothing, and gets weight 0 below.
    if (out.Closed && (weightType == 1 || weightType == 2) && s.T == 0)
      return refuse("A(z) " + s.P1 + " - " + s.P2 + " szakasz hossza 0: a súlya nem számítható", false);
    // Suly is the share of the misclosure a section takes, so a larger value means a larger
    // correction.
    switch (weightType) {
      case 0: s.Suly = s.T; break;
      case 1: s.Suly = s.T != 0 ? 1 / s.T : 0; break;
      case 2: s.Suly = s.T != 0 ? 1 / (s.T * s.T) : 0; break;
      default: s.Suly = 1; break;
    }
    sumDm += s.Dm;
    sumSuly += s.Suly;
    sumT += s.T;
  }
  // Can happen with weightType 0 when the lengths are 0; the spreading below divides by this sum.
  if (out.Closed && sumSuly == 0) return refuse("A szakaszok súlyainak összege 0: a vonal nem számítható", false);
  // Read before the heights in pts are overwritten, so both come from the point list. In a loop h2
  // equals h1 and the misclosure is simply -sumDm.
  const double h1 = pts.front().Z, h2 = loop ? h1 : pts.back().Z;
  double w = 0, limit = 0;
  if (out.Closed) {
    w = (h2 - h1) - sumDm;
    // With lengths of 1 and 3 km, weightType 0 and w = 0.04, the corrections are 0.01 and 0.03.
    // Apart from rounding, the Dm values then add up to h2 - h1, while sumDm keeps the measured
    // sum for the report.
    for (THaloSzakasz& s : halo) s.Dm += s.Suly * w / sumSuly;
    limit = env.Limits.TrigLineLimit(static_cast<int>(halo.size()), sumT);
  }
  // Each height builds on the one before. The end of a closed line is left out and set to h2
  // afterwards, so rounding cannot shift a given height.
  for (size_t i = 1; i < pts.size(); ++i)
    if (!(out.Closed && i + 1 == pts.size())) pts[i].Z = pts[i - 1].Z + halo[i - 1].Dm;
  if (out.Closed) pts.back().Z = h2;
  // A height difference or a given height too large to compute with gives no line.
  for (const TKoord& p : pts)
    if (!calc::FinitePos(p)) return refuse(calc::NonFiniteResultText(p.Psz), false);
  if (!calc::FiniteValues({sumDm, sumT, sumSuly, w, limit}))
    return refuse("A vonal eltérése vagy hibahatára nem véges szám (NaN vagy végtelen): a vonal nem számítható", false);
  // report
  const int D = env.Opt.Maxtiz;
  const double now = env.Now ? env.Now() : Now();
  std::vector<std::string>& r = out.Report;
  r.push_back("");
  r.push_back(FormatDateTime(now));
  r.push_back(out.Closed ? "Zárt trigonometriai magassági vonal" : "Szabad trigonometriai magassági vonal");
  r.push_back(EqualsLine());
  r.push_back("Psz             Jel        Oda   Vissza    Szám.    T[km]     Súly      Magasság");
  r.push_back(EqualsLine());
  // Point rows alternate with the row of the section leaving the point; the last point has no such
  // section, hence the break.
  for (size_t i = 0; i < pts.size(); ++i) {
    r.push_back(Left(pts[i].Psz, 15) + " " + Left(pts[i].Jel, 15) + " " + Fmt("%48.*f", D, pts[i].Z));
    if (i + 1 == pts.size()) break;
    const THaloSzakasz& s = halo[i];
    const std::string weight = out.Closed ? Fmt("%8.1f", s.Suly) : Fmt("%8s", "-");
    if (s.Dmo != kJkvNoValue && s.Dmv != kJkvNoValue)
      r.push_back(Fmt("%30.*f %8.*f %8.*f %8.*f ", D, s.Dmo, D, s.Dmv, D, s.Dm, D, s.T) + weight);
    else if (s.Dmo != kJkvNoValue)
      r.push_back(Fmt("%30.*f %11s %8.*f %8.*f ", D, s.Dmo, "---", D, s.Dm, D, s.T) + weight);
    else
      r.push_back(Fmt("%33s %8.*f %8.*f %8.*f ", "---", D, s.Dmv, D, s.Dm, D, s.T) + weight);
  }
  r.push_back(DashLine());
  if (out.Closed) {
    r.push_back(Fmt("%48.*f %8.*f %8.1f %13.*f", D, sumDm, D, sumT, sumSuly, D, h2 - h1));
    // A misclosure exactly at the limit is still within it, here and in OverLimit.
    r.push_back(Right("eltérés:", 39) + Fmt(" %8.*f %s", D, w, std::fabs(w) > limit ? "!" : ""));
    r.push_back(Right("hibahatár:", 39) + Fmt(" %8.*f", D, limit));
  } else {
    r.push_back(Fmt("%48.*f %8.*f %8s %13s", D, sumDm, D, sumT, "", ""));
  }
  out.SumDm = sumDm;
  out.SzamDm = h2 - h1;
  out.Hiba = w;
  out.HibaHat = limit;
  out.OverLimit = out.Closed && std::fabs(w) > limit;
  out.Given = given;
  // rows of the point list (a loop lists its start once)
  for (size_t i = 0; i < out.Points.size(); ++i) {
    // pts follows the line, so a loop A-B-C-A has four entries there against three rows, and the
    // repeated start gets no row.
    out.Heights.push_back(pts[i].Z);
    out.Computed.push_back(!isGiven(out.Points[i]));
  }
  std::unordered_set<std::string> stored;
  // The first entry of a number wins. Given points are included too, with the heights they already
  // had.
  for (const TKoord& p : pts)
    if (stored.insert(p.Psz).second) out.Store.push_back(p);
  return true;
}

// An empty Report marks a line that was accepted before. Clearing it after logging is what makes a
// second call refuse instead of logging and applying the same line again; a new ComputeTrigLine
// run fills it anew.
bool AcceptTrigLine(TTajPolEnv& env, bool computed, TTrigLineResult& res) {
  if (!computed) {
    MsgError("Nincs számítva trigonometriai magassági vonal!");
    return false;
  }
  if (res.Report.empty()) {
    MsgError("A trigonometriai vonal már naplózva van!");
    return false;
  }
  env.Log.AddLines(npApt, res.Report);
  res.Report.clear();
  env.Koord.ApplyPointList(res.Store, 1, env.Opt, env.Vetulet);
  res.Store.clear();
  return true;
}

// --- resection and intersection ------------------------------------------------------------

namespace {
// A height must lie strictly above this to serve as a known one below; NaN fails the comparison as
// well.
constexpr double kMinHeight = -2000;
}

// The first pass marks stations with a suitable target, the second walks the stations themselves,
// so the result follows station order and not observation order. Stations missing from the point
// list drop out in the second pass.
std::vector<int32_t> TrigResectionStations(TTajPolEnv& env) {
  std::vector<int32_t> out;
  // One entry more than there are stations, because they are numbered from 1.
  std::vector<char> ok(static_cast<size_t>(env.Jkv.ApCount) + 1, 0);
  TKoord p;
  for (int32_t j = 1; j <= env.Jkv.MpCount; ++j) {
    const TJkvMp& m = env.Jkv.Mp[j];
    if (m.Ap < 1 || m.Ap > env.Jkv.ApCount || ok[static_cast<size_t>(m.Ap)]) continue;
    // The base-point flag tested here belongs to the listed point, while TrigResectionDirs tests
    // the flag of the observation.
    if (env.Koord.FindPointVet(m.Psz, env.Vetulet, p) && p.Apt != 0 && p.Z > kMinHeight) ok[static_cast<size_t>(m.Ap)] = 1;
  }
  for (int32_t i = 1; i <= env.Jkv.ApCount; ++i) {
    if (ok[static_cast<size_t>(i)] && env.Koord.FindPointVet(env.Jkv.Ap[i].Psz, env.Vetulet, p)) out.push_back(i);
    Ui().PumpMessages();
  }
  return out;
}

// Each sight becomes a direction of its own, so a target sighted twice counts twice in the mean,
// unlike in TTrigObsIndex, which keeps one sight per pair.
std::vector<TTrigDir> TrigResectionDirs(TTajPolEnv& env, int32_t station) {
  std::vector<TTrigDir> out;
  TKoord s, t;
  if (station < 1 || station > env.Jkv.ApCount || !env.Koord.FindPointVet(env.Jkv.Ap[station].Psz, env.Vetulet, s))
    return out;
  for (int32_t j = 1; j <= env.Jkv.MpCount; ++j) {
    const TJkvMp& m = env.Jkv.Mp[j];
    if (m.Ap != station || m.Apt == 0) continue;
    if (!env.Koord.FindPointVet(m.Psz, env.Vetulet, t) || !(t.Z > kMinHeight)) continue;
    TTrigDir d;
    d.Z = t.Z;
    d.Jm = m.Jm;
    d.Zenith = m.Z;
    d.H = env.Jkv.Ap[station].H;
    double bear = 0;
    kvmath::pol(s, t, d.Tv, bear);
    d.Psz = t.Psz;
    d.Jel = t.Jel;
    d.dm = SightHeightDiff(env, d.H, d.Jm, d.Tv, d.Zenith);
    // The target is the known end, so the difference is taken off: 250.00 with dm 12.50 gives a
    // station height of 237.50. Without the test, the no-value marker would be subtracted like a
    // measurement.
    d.M = d.dm == kJkvNoValue ? kJkvNoValue : d.Z - d.dm;
    d.Included = TrigDirUsable(d);
    out.push_back(d);
  }
  return out;
}

std::vector<std::string> TrigIntersectionPoints(TTajPolEnv& env) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  TKoord s, t;
  for (int32_t j = 1; j <= env.Jkv.MpCount; ++j) {
    const TJkvMp& m = env.Jkv.Mp[j];
    if (m.Apt == 0 || m.Ap < 1 || m.Ap > env.Jkv.ApCount || seen.count(m.Psz)) continue;
    if (!env.Koord.FindPointVet(env.Jkv.Ap[m.Ap].Psz, env.Vetulet, s) || !(s.Z > kMinHeight)) continue;
    if (!env.Koord.FindPointVet(m.Psz, env.Vetulet, t)) continue;
    // Entered only after the checks, so a target first sighted from a station without a usable
    // height can still be found through a later one.
    seen.insert(m.Psz);
    out.push_back(m.Psz);
    Ui().PumpMessages();
  }
  // Text order, not numeric: 10 comes before 9.
  std::sort(out.begin(), out.end());
  return out;
}

// Here the stations are the known ends, so Z is the station's height. The point itself must be in
// the list for its distance, but its own listed height is not used.
std::vector<TTrigDir> TrigIntersectionDirs(TTajPolEnv& env, const std::string& point) {
  std::vector<TTrigDir> out;
  TKoord p, s;
  if (!env.Koord.FindPointVet(point, env.Vetulet, p)) return out;
  for (int32_t j = 1; j <= env.Jkv.MpCount; ++j) {
    const TJkvMp& m = env.Jkv.Mp[j];
    if (m.Apt == 0 || m.Psz != point || m.Ap < 1 || m.Ap > env.Jkv.ApCount) continue;
    const TJkvAp& ap = env.Jkv.Ap[m.Ap];
    if (!env.Koord.FindPointVet(ap.Psz, env.Vetulet, s) || !(s.Z > kMinHeight)) continue;
    TTrigDir d;
    d.Psz = s.Psz;
    d.Jel = s.Jel;
    d.Z = s.Z;
    d.H = ap.H;
    d.Jm = m.Jm;
    d.Zenith = m.Z;
    double bear = 0;
    kvmath::pol(s, p, d.Tv, bear);
    d.dm = SightHeightDiff(env, d.H, d.Jm, d.Tv, d.Zenith);
    // The station is the known end, so the difference is added: 237.50 and 12.50 give 250.00.
    d.M = d.dm == kJkvNoValue ? kJkvNoValue : d.Z + d.dm;
    d.Included = TrigDirUsable(d);
    out.push_back(d);
  }
  return out;
}

// Looks at dm alone; TrigMean also leaves out a ticked direction whose Tv is not above 0.
bool TrigDirUsable(const TTrigDir& d) { return d.dm != kJkvNoValue; }

bool ToggleTrigDir(TTrigDir& d) {
  if (!TrigDirUsable(d)) return false;
  d.Included = !d.Included;
  return true;
}

// Nearer sights weigh more: 50.00 over 100 m and 50.10 over 200 m have weights in the ratio 4 to 1
// and give 50.02. The limit is 300 * 3 / 10000 = 0.09, so their spread of 0.10 is over it.
TTrigMean TrigMean(const std::vector<TTrigDir>& dirs) {
  TTrigMean r;
  double sumTv = 0, sw = 0, swm = 0, mx = 0, mn = 0;
  bool any = false, usable = false;
  for (const TTrigDir& d : dirs) {
    // a direction without a height difference or with no distance gives no estimate
    if (d.dm == kJkvNoValue || !(d.Tv > 0)) continue;
    // Set before the tick is looked at, so the message below can tell unticked directions from
    // ones that give no height.
    usable = true;
    if (!d.Included) continue;
    sumTv += d.Tv;
    const double w = 1 / (d.Tv * d.Tv);
    sw += w;
    swm += w * d.M;
    // The first counted height starts both extremes; starting from 0 would make the spread about
    // as large as the height itself.
    mx = any ? std::max(mx, d.M) : d.M;
    mn = any ? std::min(mn, d.M) : d.M;
    any = true;
  }
  if (sw == 0) {
    r.Why = "A távolságok négyzetösszege = 0: ";
    if (dirs.empty())
      r.Why += "nincs ismert magasságú alappontra mért irány.";
    else if (usable)
      r.Why += "minden magasságot adó irány ki van zárva.";
    else
      r.Why += "egyik iránynak sincs zenitszöge (vagy vízszintes távolsága), így magasságot nem ad.";
    return r;
  }
  r.Mean = swm / sw;
  r.Limit = sumTv * 3 / 10000;
  r.Spread = mx - mn;
  // The figures are already filled in here although ok stays false, so callers must go by ok.
  if (!calc::FiniteValues({r.Mean, r.Limit, r.Spread})) {
    r.Why = "A számított magasság nem véges szám (NaN vagy végtelen): a mért adatokkal nem számítható";
    return r;
  }
  r.ok = true;
  r.OverLimit = std::fabs(r.Spread) > r.Limit;
  return r;
}

// The refusals come before the first change, so a false result leaves list and log as they were.
// mean must come from these same dirs, because the log rows are picked from dirs again and set
// against mean.Mean.
bool StoreTrigHeight(TTajPolEnv& env, bool resection, const std::string& psz, const std::vector<TTrigDir>& dirs,
                     const TTrigMean& mean) {
  if (!mean.ok) return false;
  if (mean.OverLimit &&
      !MsgQuestion("A számított magasságkülönbségeg szélsőértékeinek különbsége meghaladja a hibahatárt. Folytatja?"))
    return false;
  TKoord p;
  // Fetching the listed point first means its other fields are passed on as found, with only Z
  // replaced.
  if (!env.Koord.FindPointVet(psz, env.Vetulet, p)) return false;
  p.Z = mean.Mean;
  env.Koord.AddOrMergePoint(p, env.Opt, env.Vetulet);
  if (env.SaveKoord) env.SaveKoord();
  const int D = env.Opt.Maxtiz;
  auto num = [D](double v) { return RealToText(0, D, v); };
  std::vector<std::string> l;
  l.push_back("");
  l.push_back(FormatDateTime(env.Now ? env.Now() : Now()));
  l.push_back(resection ? "Trigonometriai hátrametszés" : "Trigonometriai előmetszés");
  l.push_back(EqualsLine());
  l.push_back(resection ? "Álláspont: " + psz : "Meghatározott pont: " + psz);
  l.push_back(EqualsLine());
  l.push_back(resection ? "Hátrametsző irányok:" : "Előmetsző irányok:");
  l.push_back("Psz        Jel           Magasság     Tv         dm    Új magasság    Eltérés");
  l.push_back(DashLine());
  for (const TTrigDir& d : dirs) {
    // The same conditions as in TrigMean, so the logged rows are the directions that made up the
    // mean.
    if (!d.Included || d.dm == kJkvNoValue || !(d.Tv > 0)) continue;
    // In a resection M was Z - dm, so Z - M gives dm back. The last column is the mean minus the
    // height from this direction.
    l.push_back(PadRight(d.Psz, 10) + PadRight(d.Jel, 10) + PadLeft(num(d.Z), 10) + PadLeft(num(d.Tv), 10) +
                PadLeft(num(resection ? d.Z - d.M : d.dm), 10) + PadLeft(num(d.M), 10) +
                PadLeft(num(mean.Mean - d.M), 10));
  }
  l.push_back(DashLine());
  l.push_back("Magasság:" + PadLeft(num(mean.Mean), 56));
  l.push_back("Magasságok szélsőértékeinek különbsége: " + num(mean.Spread) + "  Hibahatár: " + num(mean.Limit));
  env.Log.AddLines(npApt, l);
  std::vector<std::string> red;
  if (env.Opt.GetReductionLines(red) && !red.empty()) env.Log.AddLines(npApt, red);
  return true;
}

}  // namespace kv
