/*
 * Collects a network in the lists of a TGkf, hands it to gkf::Adjust and turns whatever goes wrong
 * there into false plus a text in the result. A network can be built with the add functions or
 * loaded from a file; both ways end in adjustlocalnetwork, which clears the outputs, runs the
 * engine and decides what a failed run may leave behind. The chi-square quantile stands apart,
 * working from its arguments alone.
 */
#include "kvkiegy2/kvkiegy2.h"

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "kvkiegy2/gkfmodel.h"

namespace kv {

using gkf::Model;

void clearnetwork(TGkf& net) {
  net = TGkf{};
}

void addpoint(TGkf& net, const TGkfPoint& p) {
  net.points.push_back(p);
}
void addstation(TGkf& net, const TGkfStation& s) { net.stations.push_back(s); }
// Appending leaves earlier elements at their index, which matters because a TGkfObsRef names an
// observation by its place in the list of its kind.
void adddirection(TGkf& net, const TGkfDirection& o) { net.directions.push_back(o); }
void adddistance(TGkf& net, const TGkfDistance& o) { net.distances.push_back(o); }
void addsdistance(TGkf& net, const TGkfSDistance& o) { net.sdistances.push_back(o); }
void addzangle(TGkf& net, const TGkfZAngle& o) { net.zangles.push_back(o); }
void addhdiff(TGkf& net, const TGkfHDiff& o) { net.hdiffs.push_back(o); }
void addangle(TGkf& net, const TGkfAngle& o) { net.angles.push_back(o); }

void getdefaultadjustoptions(TGkfAdjustOptions& o) { o = TGkfAdjustOptions{}; }

bool adjustlocalnetwork(const TGkf& net, const TGkfAdjustOptions& o, TGkfAdjustResult& r, tcoordinates& c,
                        tobservations& obs) {
  // Cleared before anything can fail, so no value of an earlier run survives in the caller's
  // structures.
  r = TGkfAdjustResult{};
  c = tcoordinates{};
  obs = tobservations{};
  bool ok = false;
  try {
    // The outcome of the save is not examined: a false return does not stop the adjustment.
    if (!o.WorkFile.empty()) {
      std::string err;
      savetofile(net, o.WorkFile, &err);
    }
    ok = gkf::Adjust(net, o, r, c, obs);
  } catch (const std::bad_alloc&) {
    // This handler must stand before the one for std::exception, the base class of bad_alloc,
    // which would otherwise take the error first.
    r.Error = "Nincs elég memória a hálózat kiegyenlítéséhez";
  } catch (const std::exception& e) {
    r.Error = std::string("Belső hiba a kiegyenlítésben: ") + e.what();
  } catch (...) {
    r.Error = "Belső hiba a kiegyenlítésben";
  }
  // Placed after the handlers so that a failed run removes its file as well; the error_code
  // overload reports a failed removal without throwing.
  if (!o.WorkFile.empty() && !o.KeepWorkFile) {
    std::error_code ec;
    std::filesystem::remove(o.WorkFile, ec);
  }
  // A doubtful failure keeps its coordinates and observations for display, while other failures
  // empty them; r itself keeps the error text.
  if (!ok) {
    r.ok = false;
    if (!r.doubtful) {
      c = tcoordinates{};
      obs = tobservations{};
    }
  }
  return ok;
}

bool adjustnetwork(const std::string& fileName, const TGkfAdjustOptions& o, TGkfAdjustResult& r,
                   tcoordinates& c, tobservations& obs) {
  TGkf net;
  std::string err;
  bool loaded = false;
  try {
    loaded = loadfromfile(fileName, net, err);
  } catch (...) {
    err = "A(z) " + fileName + " fájl nem olvasható";
  }
  if (!loaded) {
    r = TGkfAdjustResult{};
    r.Error = err;
    c = tcoordinates{};
    obs = tobservations{};
    return false;
  }
  return adjustlocalnetwork(net, o, r, c, obs);
}

// --- chi-square quantiles --------------------------------------------------------------------

namespace {

// Regularised lower incomplete gamma P(a, x).
double GammaP(double a, double x) {
  // For x below a + 1 the power series is summed until a term no longer matters. With a = 1, x = 1
  // the terms 1 + 1/2 + 1/6 + ... approach e - 1, and the factor exp(-1) makes it 0.632.
  if (x <= 0) return 0;
  const double lg = std::lgamma(a);
  if (x < a + 1) {
    double sum = 1 / a, del = sum, ap = a;
    for (int n = 0; n < 1000; ++n) {
      ap += 1;
      del *= x / ap;
      sum += del;
      if (std::fabs(del) < std::fabs(sum) * 1e-16) break;
    }
    return sum * std::exp(-x + a * std::log(x) - lg);
  }
  // Continued fraction for Q (Lentz).
  const double tiny = 1e-300;
  // With a = 1, x = 3: b = 3 and h = 1/3, the first step has an = 0, so del = 1 ends the loop and
  // the result is 1 - exp(-3) = 0.950.
  double b = x + 1 - a, cc = 1 / tiny, d = 1 / b, h = d;
  for (int i = 1; i < 1000; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    // A zero denominator is replaced by tiny, as the reciprocal or the next an / cc would
    // otherwise divide by zero.
    if (std::fabs(d) < tiny) d = tiny;
    cc = b + an / cc;
    if (std::fabs(cc) < tiny) cc = tiny;
    d = 1 / d;
    const double del = d * cc;
    h *= del;
    if (std::fabs(del - 1) < 1e-16) break;
  }
  return 1 - std::exp(-x + a * std::log(x) - lg) * h;
}

}  // namespace

double ChiSquareQuantile(double p, double k) {
  // Written as a negated condition so that a NaN argument, which fails each comparison, is turned
  // away too.
  if (!(p > 0 && p < 1 && k > 0)) return std::numeric_limits<double>::quiet_NaN();
  // The upper bound doubles until it encloses the quantile: for p = 0.95, k = 10 the probability
  // at 10 is about 0.56, at 20 about 0.97, so the search runs in 0..20 and ends near 18.31.
  double lo = 0, hi = std::max(10.0, k);
  while (GammaP(k / 2, hi / 2) < p) hi *= 2;
  // Each halving keeps the probability at lo below p and that at hi at or above it.
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    if (GammaP(k / 2, mid / 2) < p)
      lo = mid;
    else
      hi = mid;
  }
  return (lo + hi) / 2;
}

}  // namespace kv
