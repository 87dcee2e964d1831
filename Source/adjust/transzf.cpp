/*
 * Runs a batch of named points through one loaded parameter set, whether affine, ITR or
 * polynomial, and writes the run to the transformation log. TransformPoints first asks
 * TransformRefusal whether the set, the two projections and the point count go together, then has
 * Head log the parameters, and then handles the points one by one: look up, transform, log, merge
 * into the coordinate list. The list, options, log, clock and save action arrive through
 * TTranszfEnv, which GlobalTranszfEnv fills from the program's globals. A point that fails is
 * reported and skipped without stopping the batch.
 */
#include "adjust/transzf.h"

#include <cmath>

#include "common/datetime.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvkj.h"
#include "core/kvkjfile.h"
#include "core/naplo.h"
#include "core/options.h"
#include "jengine/jengine.h"

namespace kv {

// The two empty members at the end leave the clock hooks unset, so Head and TransformPoints fall
// back to Now() and Today().
TTranszfEnv GlobalTranszfEnv() { return TTranszfEnv{KoordList, Options, Naplo(), [] { SaveKoordList(); }, {}, {}}; }

std::vector<std::string> KvtrInfoLines(const std::string& name, const TTrafoPrm& prm) {
  return {"Kovandor paraméterek: " + name + "  " + VetuletName(prm.Src) + " <-> " + VetuletName(prm.Dst)};
}

std::vector<std::string> ItrInfoLines(const std::string& name) { return {"ITR 2.x paraméterek: " + name}; }

std::vector<std::string> AllInfoLines(const TAllPrm& prm) {
  std::vector<std::string> out{prm.Title, "Transzformáció fokszáma: " + std::to_string(prm.Degree)};
  for (int i = 0; i <= 21; ++i) {
    const long double a = AllPrmA(prm, i), b = AllPrmB(prm, i);
    if (a == 0 || b == 0) break;
    out.push_back(std::to_string(i) + ". " + AllPrmNumber(a) + "   " + AllPrmNumber(b));
  }
  return out;
}

// An empty text means the run may go ahead. The order matters: with equal projections already
// refused, the two pkKvtr tests leave only the set's own pair in either direction. For a set
// between 0 and 2, 0 -> 2 and 2 -> 0 pass while 0 -> 3 is refused. The other kinds are not checked
// against a projection pair here.
std::string TransformRefusal(const TTranszfSet& set, int32_t src, int32_t dst, size_t pointCount) {
  if (set.Kind == pkNone) return "Nincs betöltött paraméterfájl";
  if (src == dst) return "A forrás vetületi rendszer megegyezik a cél vetületi rendszerrel";
  if (set.Kind == pkKvtr) {
    const int32_t s = set.Kvtr.Src, t = set.Kvtr.Dst;
    if (src != s && src != t)
      return "A forrás vetületi rendszer csak " + VetuletName(s) + " vagy " + VetuletName(t) + " lehet";
    if (dst != s && dst != t)
      return "A cél vetületi rendszer csak " + VetuletName(t) + " vagy " + VetuletName(s) + " lehet";
  }
  if (pointCount == 0) return "Nincs átszámítandó pont";
  return {};
}

namespace {

std::string MatrixRow(double a, double b) { return "  |" + RealToText(16, 10, a) + RealToText(16, 10, b) + "|"; }

void Head(TTranszfEnv& env, const TTranszfSet& set, int32_t src, int32_t dst) {
  TNaplo& log = env.Log;
  const int mt = env.Opt.Maxtiz;
  log.AddTrf("");
  log.AddTrf(FormatDateTime(env.Now ? env.Now() : Now()));
  log.AddTrf("Transzformáció: " + VetuletName(src) + " -> " + VetuletName(dst));
  log.AddTrf(EqualsLine());
  if (set.Kind == pkKvtr) {
    const TTrafoPrm& p = set.Kvtr;
    const std::string s = VetuletName(p.Src), t = VetuletName(p.Dst);
    log.AddTrf("Alkalmazott transzformációs paraméterek: " + set.Name);
    log.AddTrf("");
    log.AddTrf(" Forgatómátrix: " + s + " -> " + t);
    // Points are row vectors multiplied from the left, so the matrix is printed transposed: the
    // first printed row holds the factors of Y and X that make up the new Y, namely [0][0] and
    // [1][0].
    log.AddTrf(MatrixRow(p.R12[0][0], p.R12[1][0]));
    log.AddTrf(MatrixRow(p.R12[0][1], p.R12[1][1]));
    log.AddTrf("");
    log.AddTrf(" Forgatómátrix: " + t + " -> " + s);
    log.AddTrf(MatrixRow(p.R21[0][0], p.R21[1][0]));
    log.AddTrf(MatrixRow(p.R21[0][1], p.R21[1][1]));
    log.AddTrf("");
    log.AddTrf(s + " rendszer súlypontja: " + RealToText(14, mt, p.S1[0]) + RealToText(14, mt, p.S1[1]));
    log.AddTrf(t + " rendszer súlypontja: " + RealToText(14, mt, p.S2[0]) + RealToText(14, mt, p.S2[1]));
    log.AddTrf("");
  } else if (set.Kind == pkItr) {
    const double* p = set.Itr.P;
    log.AddTrf("Alkalmazott transzformációs paraméterek: " + set.Name);
    log.AddTrf("");
    // The ITR parameters alternate between the axes: indices 0, 2, 4 belong to Y2 and 1, 3, 5 to
    // X2.
    log.AddTrf(" Y2= " + RealToText(14, mt, p[0]) + " + " + RealToText(14, 8, p[2]) + " * Y1 + " +
               RealToText(14, 8, p[4]) + " * X1");
    log.AddTrf(" X2= " + RealToText(14, mt, p[1]) + " + " + RealToText(14, 8, p[3]) + " * Y1 + " +
               RealToText(14, 8, p[5]) + " * X1");
    log.AddTrf("");
  } else {
    const TAllPrm& a = set.All;
    log.AddTrf("Alkalmazott " + std::to_string(a.Degree) + ". fokú transzformációs paraméterek: " + set.Name);
    log.AddTrf("");
    log.AddTrf(a.Title);
    log.AddTrf("");
    for (int i = 0; i <= 21; ++i) {
      const long double ai = AllPrmA(a, i), bi = AllPrmB(a, i);
      if (ai * bi == 0) continue;
      log.AddTrf(PadLeft(std::to_string(i), 3) + ". " + PadLeft(AllPrmNumber(ai), 24) + PadLeft(AllPrmNumber(bi), 24));
    }
    log.AddTrf("");
    const TAllPrmFormula& f = AllPrmFormulaLines();
    log.AddTrf("  " + f.Yx[0]);
    log.AddTrf("  " + f.Yx[1]);
    // A set of degree 2 prints three lines for Y2 and three for X2. The bound of 6 keeps d inside
    // the formula arrays.
    for (int d = 0; d <= a.Degree && d < 6; ++d) log.AddTrf("  " + f.Y2[d]);
    for (int d = 0; d <= a.Degree && d < 6; ++d) log.AddTrf("  " + f.X2[d]);
    log.AddTrf("");
  }
  log.AddTrf(DashLine());
  log.AddTrf("Psz            Y1         X1         Y2         X2");
  log.AddTrf(EqualsLine());
}

}  // namespace

// False means that the run was refused before anything was logged or changed. True means that the
// batch ran to its end, even if some points were skipped, each with its own message.
bool TransformPoints(TTranszfEnv& env, jengine::TJDLLServer* j, const TTranszfSet& set, int32_t src, int32_t dst,
                     const std::vector<std::string>& names) {
  if (const std::string why = TransformRefusal(set, src, dst, names.size()); !why.empty()) {
    MsgError(why);
    return false;
  }
  // Only the affine set is computed by the engine, so j may be null for the other kinds. Testing
  // here, before Head, keeps a header without points out of the log.
  if (set.Kind == pkKvtr && !j) throw jengine::JError("Nincs kapcsolat a J motorral", jengine::kNotConnected);
  Head(env, set, src, dst);
  // Taken once, so that a batch running past midnight gives all its points the same date.
  const double today = env.Today ? env.Today() : Today();
  const int mt = env.Opt.Maxtiz;
  for (const std::string& name : names) {
    TKoord p;
    if (!env.Koord.FindPointVet(name, src, p)) {
      MsgError("Nem találom a pontot: " + name + "  " + VetuletName(src));
      continue;
    }
    if (!std::isfinite(p.Y) || !std::isfinite(p.X)) {
      MsgError("A(z) " + name + " pont koordinátája nem véges szám (NaN vagy végtelen), nem transzformálható");
      continue;
    }
    TKoord q;
    switch (set.Kind) {
      case pkKvtr:
        // TransformRefusal has made sure that src is one of the set's two projections and dst the
        // other, so a src that is not Kvtr.Src must be Kvtr.Dst and needs the backward matrix.
        if (src == set.Kvtr.Src)
          TransformKoordForward(*j, p, set.Kvtr, q, today);
        else
          TransformKoordBack(*j, p, set.Kvtr, q, today);
        break;
      case pkItr: ApplyItrPrm(p, set.Itr, dst, q, today); break;
      // pkNone cannot get here, as TransformRefusal turns it away.
      default: ApplyAllPrm(p, set.All, q, dst, today); break;
    }
    // Finite input can still overflow under extreme parameters; the test stands before the log
    // line and the merge so that such a result reaches neither.
    if (!std::isfinite(q.Y) || !std::isfinite(q.X)) {
      MsgError("A(z) " + name + " pont transzformált koordinátája nem véges szám (NaN vagy végtelen), nincs tárolva");
      continue;
    }
    env.Log.AddTrf(PadRight(name, 10) + PadLeft(RealToText(0, mt, p.Y), 10) + PadLeft(RealToText(0, mt, p.X), 10) +
                   PadLeft(RealToText(0, mt, q.Y), 10) + PadLeft(RealToText(0, mt, q.X), 10));
    env.Koord.AddOrMergePoint(q, env.Opt, src);
  }
  env.Log.AddTrf(DashLine());
  // Saving once after the loop avoids a write for every point; an empty hook leaves the changes in
  // memory only.
  if (env.SaveKoord) env.SaveKoord();
  return true;
}

}  // namespace kv
