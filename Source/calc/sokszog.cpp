/*
 * Turns a list of traverse points into coordinates and misclosures, then stores and logs them. The
 * four computations share one path: Gather fetches coordinates, angles and distances into Pontok,
 * Legs derives bearings and the components dy_ and dx_, PlacePoints chains the points, and Finish
 * sets Szamitva when the numbers are finite. Each step reads what the one before left in the
 * members, so their order is fixed. Rows and BoxTexts format the result, and Accept works only
 * while Szamitva is set and clears it when done.
 */
#include "calc/sokszog.h"

#include <cmath>

#include "calc/calcutil.h"
#include "common/usablevalues.h"
#include "common/angutils.h"
#include "common/datetime.h"
#include "common/gama_debug.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/hibahatar.h"
#include "core/kvkj.h"
#include "core/mjkmaint.h"
#include "core/mjkquery.h"
#include "core/naplo.h"
#include "core/options.h"
#include "kvmath/kvmath.h"

namespace kv {

namespace {

struct TKindRow {
  int32_t kind;
  const char* caption;
  const char* title;
};
// The row position is the type item of TraverseKindOfItem and TraverseItemOfKind, so reordering
// rows changes what an item means. Both functions also hold the row count as a literal 4, which
// has to grow with the table.
constexpr TKindRow kKinds[] = {
    {kSvBothEnds, "Mindkét végén tájékozott sokszögvonal", "Mindkét végén tájékozott sokszögvonal számítása"},
    {kSvStartOnly, "Kezdőponton tájékozott sokszögvonal", "Kezdőponton tájékozott sokszögvonal számítása"},
    {kSvFitted, "Beilleszetett sokszögvonal", "Beillesztett sokszögvonal számítása"},
    {kSvFree, "Szabad sokszögvonal", "Szabad sokszögvonal számítása"},
};

const TKindRow* KindRow(int32_t kind) {
  for (const TKindRow& r : kKinds)
    if (r.kind == kind) return &r;
  return nullptr;
}

std::string Packed(double deg) { return RealToText(0, 4, DegToDms(deg)); }

}  // namespace

int32_t TraverseKindOfItem(int item) { return item >= 0 && item < 4 ? kKinds[item].kind : 0; }

int TraverseItemOfKind(int32_t kind) {
  for (int i = 0; i < 4; ++i)
    if (kKinds[i].kind == kind) return i;
  return -1;
}

std::string TraverseCaption(int32_t kind) {
  const TKindRow* r = KindRow(kind);
  return r ? r->caption : "";
}

std::string TraverseLogTitle(int32_t kind) {
  const TKindRow* r = KindRow(kind);
  return r ? r->title : "";
}

// The values are separate bits that do not overlap, so the sum keeps both choices readable: class
// item 1 with rank item 0 gives 64 + 256 = 320.
int32_t TraverseOrderCode(int classItem, int rankItem) {
  constexpr int32_t cls[] = {32, 64, 128};
  constexpr int32_t rank[] = {256, 512};
  return (classItem >= 0 && classItem < 3 ? cls[classItem] : 0) + (rankItem >= 0 && rankItem < 2 ? rank[rankItem] : 0);
}

void TSokszogSzamitas::AppendPoint(const std::string& psz) {
  TSokszogPont p;
  p.Psz = Utf8Left(psz, 20);
  Pontok.push_back(std::move(p));
}

// Each leg counts once, through the point it starts from; Gather sets Elore of the last point to
// 0, so n + 1 points add up n legs.
double TSokszogSzamitas::TotalLength() const {
  double s = 0;
  for (const TSokszogPont& p : Pontok) s += p.Elore;
  return s;
}

// Returns false so that a caller can report and leave in one statement. It does not touch
// Szamitva, which Gather has already cleared.
bool TSokszogSzamitas::Fail(const std::string& text) {
  MsgErrorCaption(text, Caption());
  return false;
}

bool TSokszogSzamitas::Compute() {
  switch (Tipus) {
    case kSvBothEnds: return ComputeBothEndsOriented();
    case kSvStartOnly: return ComputeStartOriented();
    case kSvFitted: return ComputeFitted();
    case kSvFree: return ComputeFree();
    default:
      Szamitva = false;
      MsgError("Nem kezelt sokszögvonal típus!");
      return false;
  }
}

// Loads everything the chosen kind needs and stops at the first item that is missing. Values are
// fetched anew on each call, so corrections that an earlier computation added to the angles do not
// build up.
bool TSokszogSzamitas::Gather() {
  Szamitva = false;
  // n is the index of the last point, so at least three points are required; an empty list gives
  // -1 and is refused here too.
  const int n = static_cast<int>(Pontok.size()) - 1;
  if (n < 2) return Fail("Túk kevés pont!");
  TSokszogPont& p0 = Pontok[0];
  TSokszogPont& pn = Pontok[static_cast<size_t>(n)];
  auto find = [&](TSokszogPont& p) { return env_.Koord.FindPointVet(p.Psz, env_.Vetulet, p.Koord); };
  if (!find(p0)) return Fail("Az kezdőpont koordinátája ismeretlen!");
  // The end of a free traverse is itself a point to be computed, so no coordinates are expected
  // for it.
  if (Tipus != kSvFree && !find(pn)) return Fail("A végpont koordinátája ismeretlen!");
  const std::string& s1 = Pontok[1].Psz;
  if (Tipus == kSvFitted) {
    // A fitted traverse has no measured orientation. The first leg gets bearing 0 for now, and
    // ComputeFitted replaces it with the real rotation.
    p0.Toresszog = 0;
  } else {
    double d;
    if (!GetOrientedDirection(p0.Psz, s1, d, env_.Jkv)) return Fail("A kezdő oldal tájékozott irányértéke ismeretlen!");
    p0.Toresszog = d;
  }
  if (Tipus == kSvBothEnds) {
    double d;
    if (!GetOrientedDirection(pn.Psz, Pontok[static_cast<size_t>(n - 1)].Psz, d, env_.Jkv))
      return Fail("A záró oldal tájékozott irányértéke ismeretlen!");
    // d is the direction from the end point back to its neighbour. Stored as 360 - d, it lets all
    // n + 1 terms add up to 180 * n, apart from full turns, when nothing is misclosed. A straight
    // line with start bearing 90, one angle of 180 and d = 270 gives 90 + 180 + 90 = 360, which is
    // 180 * 2.
    pn.Toresszog = 360 - d;
  }
  auto dist = [&](const std::string& a, const std::string& b, double& out) {
    double mean = 0, sd = 0;
    if (!CheckBackForthDistance(a, b, mean, sd, env_.Jkv, env_.Koord, env_.Opt, env_.Vetulet)) return false;
    out = mean;
    return true;
  };
  p0.Hatra = 0;
  if (!dist(p0.Psz, s1, p0.Elore))
    return Fail(Tipus == kSvFitted ? "Nem mért távolság: " + p0.Psz + " - " + s1 : "A kezdő oldal hossza ismeretlen!");
  if (Tipus == kSvBothEnds) {
    pn.Elore = 0;
    if (!dist(pn.Psz, Pontok[static_cast<size_t>(n - 1)].Psz, pn.Hatra)) return Fail("A záró oldal hossza ismeretlen!");
  }
  // Inner points need the angle and the distances to both neighbours; Elore drives the
  // computation, while Hatra is shown in the rows and checked in Finish.
  for (int i = 1; i <= n - 1; ++i) {
    TSokszogPont& p = Pontok[static_cast<size_t>(i)];
    const std::string& back = Pontok[static_cast<size_t>(i - 1)].Psz;
    const std::string& fwd = Pontok[static_cast<size_t>(i + 1)].Psz;
    int32_t ap = 0, bi = 0, fi = 0;
    double angle = 0, sd = 0;
    if (!CheckTraverseAngle(p.Psz, back, fwd, ap, bi, fi, angle, sd, env_.Jkv))
      return Fail("Nem mért törésszög: " + p.Psz + " < ( " + back + " ; " + fwd + " )");
    p.Toresszog = angle;
    if (Tipus == kSvFitted) {
      char line[128];
      std::snprintf(line, sizeof line, "Pontszám: %s  törésszög: %0.4f", p.Psz.c_str(), angle);
      DebugLog(line);
    }
    if (!dist(p.Psz, back, p.Hatra)) return Fail("Nem mért távolság: " + p.Psz + " - " + back);
    if (!dist(p.Psz, fwd, p.Elore)) return Fail("Nem mért távolság: " + p.Psz + " - " + fwd);
  }
  // These kinds have no closing orientation, so values left at the end point from another kind
  // must not survive.
  if (Tipus != kSvBothEnds) {
    pn.Elore = 0;
    pn.Toresszog = 0;
  }
  return true;
}

// Needs a non-empty Pontok, which Gather guarantees. The scale affects only dy_ and dx_; Elore
// keeps the measured length. Both vectors are rebuilt on each call, since ComputeFitted calls this
// twice.
void TSokszogSzamitas::Legs(double scale) {
  const size_t n = Pontok.size() - 1;
  dy_.assign(n, 0);
  dx_.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    TSokszogPont& p = Pontok[i];
    // The first term is already a bearing; each later one is a turn from the previous leg. A
    // bearing of 350 and an angle of 200 give 370, brought back to 10 below. One correction of 360
    // is enough while both inputs lie between 0 and 360.
    p.Iranyszog = i == 0 ? p.Toresszog : Pontok[i - 1].Iranyszog + p.Toresszog - 180;
    if (p.Iranyszog > 360) p.Iranyszog -= 360;
    else if (p.Iranyszog < 0) p.Iranyszog += 360;
    kvmath::rec_yx(0, 0, p.Elore * scale, DegToRad(p.Iranyszog), dy_[i], dx_[i]);
  }
}

// Must follow Legs, and runs in ascending order because each point builds on the one just placed.
// It overwrites the coordinates of point last as well, so callers with a given end point either
// stop one short or put its record back.
void TSokszogSzamitas::PlacePoints(int last, double zaroY, double zaroX) {
  const double L = TotalLength();
  const double today = env_.Today ? env_.Today() : Today();
  for (int i = 0; i < last; ++i) {
    double s, b;
    kvmath::pol_yx(0, 0, dy_[static_cast<size_t>(i)], dx_[static_cast<size_t>(i)], s, b);
    // Each leg takes a share of the misclosure in proportion to its length: 0.06 over legs of 100
    // and 200 is split into 0.02 and 0.04. The test on L avoids a division by zero when all legs
    // are zero.
    const double dy = dy_[static_cast<size_t>(i)] + (L > 0 ? zaroY * s / L : 0);
    const double dx = dx_[static_cast<size_t>(i)] + (L > 0 ? zaroX * s / L : 0);
    const TKoord& from = Pontok[static_cast<size_t>(i)].Koord;
    TKoord& to = Pontok[static_cast<size_t>(i + 1)].Koord;
    to.Y = from.Y + dy;
    to.X = from.X + dx;
    to.Apt = 1;
    to.Forras = 3;
    to.Datum = today;
    to.Vetulet = env_.Vetulet;
  }
}

bool TSokszogSzamitas::Finish() {
  // Legs or given points too large to compute with leave no traverse to show or store.
  const size_t n = Pontok.size() - 1;
  // The measured value that is not a number is named first: the points after it follow from it.
  for (size_t i = 0; i <= n; ++i) {
    const TSokszogPont& p = Pontok[i];
    const auto bad = [](double v) { return !std::isfinite(v); };
    const auto leg = [&](size_t a, size_t b, double v) {
      return Fail("A(z) " + Pontok[a].Psz + " - " + Pontok[b].Psz + " oldal hossza nem véges szám (" +
                  UnusableValueText(v) + "), nem számítható vele");
    };
    // Elore of the last point and Hatra of the first belong to no leg, so they are left out.
    if (i < n && bad(p.Elore)) return leg(i, i + 1, p.Elore);
    if (i > 0 && bad(p.Hatra)) return leg(i - 1, i, p.Hatra);
    if (bad(p.Toresszog))
      return Fail("A(z) " + p.Psz + " pont " + (i == 0 || i == n ? "tájékozott iránya" : "törésszöge") +
                  " nem véges szám (" + UnusableValueText(p.Toresszog) + "), nem számítható vele");
  }
  for (size_t i = 0; i <= n; ++i) {
    const TSokszogPont& p = Pontok[i];
    if (calc::FiniteValues({p.Koord.Y, p.Koord.X, p.Elore, p.Hatra, p.Toresszog, p.Iranyszog})) continue;
    // Decides the wording: a given point is reported as unusable input, a computed one as an
    // unusable result.
    const bool given = i == 0 || (i == n && Tipus != kSvFree);
    return Fail(given ? calc::NonFiniteInputText(p.Psz) : calc::NonFiniteResultText(p.Psz));
  }
  if (!calc::FiniteValues({SzogZaro, ZaroY, ZaroX, HosszZaro, Meretarany}))
    return Fail("A sokszögvonal záróhibái nem véges számok (NaN vagy végtelen): a mért adatokkal nem számítható");
  // Limits are tested apart from the misclosures because they come from the limit formulas, and
  // the message sends the user there.
  if (!calc::FiniteValues({SzogHatar, HosszHatar}))
    return Fail("A sokszögvonal hibahatára nem véges szám (NaN vagy végtelen): ellenőrizze a hibahatár képleteit");
  // The only place that sets the flag, so every refusal above leaves the traverse unacceptable to
  // Accept.
  Szamitva = true;
  return true;
}

bool TSokszogSzamitas::ComputeBothEndsOriented() {
  if (!Gather()) return false;
  const int n = static_cast<int>(Pontok.size()) - 1;
  double sum = 0;
  for (const TSokszogPont& p : Pontok) sum += p.Toresszog;
  // The angle misclosure is the theoretical sum less the measured one, possibly off by full turns.
  // A raw value of 359.99 becomes -0.01 after the steps below.
  double f = 180.0 * n - sum;
  // Into (-180, 180] through a point far out on that bearing.
  double y, x, d, b;
  kvmath::rec_yx(0, 0, 10000, DegToRad(f), y, x);
  kvmath::pol_yx(0, 0, y, x, d, b);
  f = RadToDeg(b);
  if (f > 180) f -= 360;
  SzogZaro = f;
  SzogHatar = env_.Limits.AngleMisclosureLimit(Tipus, Rend, n + 1);
  // Both end orientations share the correction equally with the inner angles: 0.03 over 3 points
  // adds 0.01 to each. The corrected angles stay in Pontok and are the ones shown and logged.
  for (TSokszogPont& p : Pontok) p.Toresszog += f / (n + 1);
  Legs(1);
  // The linear misclosure is taken after the angles are corrected: the given coordinate difference
  // less the sum of the legs. Parts of 0.03 and 0.04 give a length of 0.05.
  double sy = 0, sx = 0;
  for (int i = 0; i < n; ++i) sy += dy_[static_cast<size_t>(i)], sx += dx_[static_cast<size_t>(i)];
  const TKoord& a = Pontok[0].Koord;
  const TKoord& e = Pontok[static_cast<size_t>(n)].Koord;
  ZaroY = (e.Y - a.Y) - sy;
  ZaroX = (e.X - a.X) - sx;
  HosszZaro = std::sqrt(ZaroY * ZaroY + ZaroX * ZaroX);
  HosszHatar = env_.Limits.LengthMisclosureLimit(Tipus, Rend, TotalLength());
  Meretarany = 1;
  // The end point keeps its record: the chain ends on it up to rounding and is never stored.
  const TKoord end = e;
  PlacePoints(n, ZaroY, ZaroX);
  Pontok[static_cast<size_t>(n)].Koord = end;
  return Finish();
}

bool TSokszogSzamitas::ComputeStartOriented() {
  if (!Gather()) return false;
  const int n = static_cast<int>(Pontok.size()) - 1;
  // With no orientation at the end there is nothing to check the angles against, so only the
  // linear misclosure is formed.
  SzogZaro = SzogHatar = 0;
  Legs(1);
  double sy = 0, sx = 0;
  for (int i = 0; i < n; ++i) sy += dy_[static_cast<size_t>(i)], sx += dx_[static_cast<size_t>(i)];
  const TKoord& a = Pontok[0].Koord;
  // The copy has to be taken before PlacePoints, which writes over the end point.
  const TKoord end = Pontok[static_cast<size_t>(n)].Koord;
  ZaroY = (end.Y - a.Y) - sy;
  ZaroX = (end.X - a.X) - sx;
  HosszZaro = std::sqrt(ZaroY * ZaroY + ZaroX * ZaroX);
  HosszHatar = env_.Limits.LengthMisclosureLimit(Tipus, Rend, TotalLength());
  Meretarany = 1;
  PlacePoints(n, ZaroY, ZaroX);
  Pontok[static_cast<size_t>(n)].Koord = end;
  return Finish();
}

// Runs the traverse first in a frame of its own with the first leg at bearing 0, compares its
// chord with the chord between the given points, then repeats it turned and scaled so that the two
// chords coincide.
bool TSokszogSzamitas::ComputeFitted() {
  DebugLog("----> Beillesztett sokszögvonal <-----");
  if (!Gather()) return false;
  const int n = static_cast<int>(Pontok.size()) - 1;
  SzogZaro = SzogHatar = 0;
  ZaroY = ZaroX = 0;
  Legs(1);
  double sy = 0, sx = 0;
  for (int i = 0; i < n; ++i) sy += dy_[static_cast<size_t>(i)], sx += dx_[static_cast<size_t>(i)];
  const TKoord& a = Pontok[0].Koord;
  const TKoord end = Pontok[static_cast<size_t>(n)].Koord;
  double S, B, s, b;
  kvmath::pol(a, end, S, B);
  kvmath::pol_yx(0, 0, sy, sx, s, b);
  // Neither a scale nor a rotation exists without both chords (below a micrometre is none).
  constexpr double kNoChord = 1e-6;
  // A NaN chord slips through both comparisons and is refused later, in Finish.
  if (S < kNoChord) return Fail("A beillesztett sokszögvonal kezdő- és végpontja egybeesik!");
  if (s < kNoChord) return Fail("A beillesztett sokszögvonal számított záróvonala nulla hosszú!");
  // Signed here, unlike in the other kinds: given and computed chords of 300.03 and 300 yield 0.03
  // and a scale of 1.0001, and a computed chord that is too long makes it negative.
  HosszZaro = S - s;
  Meretarany = S / s;
  HosszHatar = env_.Limits.LengthMisclosureLimit(kSvFitted, Rend, TotalLength());
  double rot = RadToDeg(B - b);
  if (rot < 0) rot += 360;
  // Setting the first bearing is enough to turn the whole line, as Legs derives the others from
  // it.
  Pontok[0].Toresszog = Pontok[0].Iranyszog = rot;
  Legs(Meretarany);
  // Stops before the end point, which keeps its given record. No misclosure is passed, because
  // scale and rotation have already absorbed it.
  PlacePoints(n - 1, 0, 0);
  return Finish();
}

bool TSokszogSzamitas::ComputeFree() {
  if (!Gather()) return false;
  const int n = static_cast<int>(Pontok.size()) - 1;
  SzogZaro = SzogHatar = 0;
  // Nothing fixes the far end, so there is no misclosure to form; the zeros clear what an earlier
  // computation of another kind left.
  ZaroY = ZaroX = HosszZaro = HosszHatar = 0;
  Meretarany = 1;
  Legs(1);
  PlacePoints(n, 0, 0);
  return Finish();
}

std::vector<TSokszogRow> TSokszogSzamitas::Rows() const {
  std::vector<TSokszogRow> rows;
  const size_t n = Pontok.size() - 1;
  const int dec = env_.Opt.Maxtiz;
  for (size_t i = 0; i < Pontok.size(); ++i) {
    const TSokszogPont& p = Pontok[i];
    TSokszogRow r;
    r.Psz = p.Psz;
    r.Hatra = RealToText(0, dec, p.Hatra);
    r.Elore = RealToText(0, dec, p.Elore);
    r.Toresszog = Packed(p.Toresszog);
    r.Y = RealToText(0, dec, p.Koord.Y);
    r.X = RealToText(0, dec, p.Koord.X);
    r.Given = i == 0 || (i == n && Tipus != kSvFree);
    rows.push_back(std::move(r));
  }
  return rows;
}

// Slots stay empty, rather than zero, for the values a kind does not have.
std::vector<std::string> TSokszogSzamitas::BoxTexts() const {
  std::vector<std::string> b(4);
  const int dec = env_.Opt.Maxtiz;
  if (Tipus == kSvBothEnds) {
    b[0] = Packed(SzogZaro);
    b[1] = Packed(SzogHatar);
  }
  if (Tipus != kSvFree) {
    b[2] = RealToText(0, dec, HosszZaro);
    b[3] = RealToText(0, dec, HosszHatar);
  }
  return b;
}

bool TSokszogSzamitas::Accept(const std::string& number, const std::string& classText, const std::string& rankText) {
  if (!Szamitva || Pontok.size() < 3) return false;
  const int n = static_cast<int>(Pontok.size()) - 1;
  // Point 0 is always given and the last one is new only in a free traverse, so the given records
  // are never written back.
  const int last = Tipus == kSvFree ? n : n - 1;
  for (int i = 1; i <= last; ++i) {
    TSokszogPont& p = Pontok[static_cast<size_t>(i)];
    // PlacePoints fills position and origin but not the number, so number and code must be set
    // before the point goes to the list.
    p.Koord.Psz = p.Psz;
    GetJkvPointCode(p.Psz, p.Koord.Jel, env_.Jkv);
    env_.Koord.AddOrMergePoint(p.Koord, env_.Opt, env_.Vetulet);
  }
  // One save after the loop covers all the new points.
  if (env_.SaveKoord) env_.SaveKoord();

  const int dec = env_.Opt.Maxtiz;
  auto fix = [dec](double v) { return RealToText(0, dec, v); };
  auto ang = [this](double v) { return FormatAngleDms(env_.Opt.Maxang, v); };
  auto row = [](const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                const std::string& e, const std::string& f) {
    return PadRight(a, 10) + PadRight(b, 10) + PadLeft(c, 10) + PadLeft(d, 12) + PadLeft(e, 12) + PadLeft(f, 12);
  };
  TNaplo& log = env_.Log;
  log.AddLine("");
  log.AddLine(FormatDateTime(env_.Now ? env_.Now() : Now()));
  log.AddLine(TraverseLogTitle(Tipus));
  log.AddLine(number + ". sz. " + classText + " " + rankText + "  Hossz: " + fix(TotalLength()));
  log.AddLine(EqualsLine());
  log.AddLine("Psz        Jel          Törésszög      Táv            Y            X");
  log.AddLine(DashLine());
  for (int i = 0; i <= n; ++i) {
    const TSokszogPont& p = Pontok[static_cast<size_t>(i)];
    std::string a, l;
    // The length column differs by kind: with both ends oriented a row shows the leg that leads to
    // the point, otherwise the leg that leaves it, which leaves the last row without angle and
    // length.
    if (Tipus == kSvBothEnds) {
      a = ang(p.Toresszog);
      if (i > 0) l = fix(Pontok[static_cast<size_t>(i - 1)].Elore);
    } else if (i < n) {
      a = ang(p.Toresszog);
      l = fix(p.Elore);
    }
    log.AddLine(row(p.Koord.Psz, p.Koord.Jel, a, l, fix(p.Koord.Y), fix(p.Koord.X)));
  }
  log.AddLine(DashLine());
  if (Tipus == kSvBothEnds) {
    log.AddLine(row("Záróhibák:", "", ang(SzogZaro), fix(HosszZaro), fix(ZaroY), fix(ZaroX)));
    log.AddLine(row("Hibahatár:", "", ang(SzogHatar), fix(HosszHatar), "", ""));
  } else if (Tipus == kSvStartOnly) {
    log.AddLine(row("Záróhibák:", "", "", fix(HosszZaro), fix(ZaroY), fix(ZaroX)));
    log.AddLine(row("Hibahatár:", "", "", fix(HosszHatar), "", ""));
  } else if (Tipus == kSvFitted) {
    // The scale is logged as its deviation from 1 in millionths: 1.0001 gives (1 - 1.0001) *
    // 1000000 = -100 ppm.
    log.AddLine(row("Záróhibák:", "", "", fix(HosszZaro), "méretrány:", RealToText(0, 4, (1 - Meretarany) * 1000000)) +
                " ppm");
    log.AddLine(row("Hibahatár:", "", "", fix(HosszHatar), "", ""));
  }
  log.AddByPage(npApt, "");
  std::vector<std::string> red;
  if (env_.Opt.GetReductionLines(red)) log.AddLines(npApt, red);
  // A second call therefore stores and logs nothing until the traverse is computed again.
  Szamitva = false;
  return true;
}

}  // namespace kv
