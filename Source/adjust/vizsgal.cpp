#include "adjust/vizsgal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "calc/tajpol.h"
#include "common/angutils.h"
#include "common/datetime.h"
#include "common/uiport.h"
#include "common/vsappend.h"
#include "common/vsstring.h"
#include "core/hibahatar.h"
#include "core/kvkj.h"
#include "core/mjk.h"
#include "core/munkater.h"
#include "core/myinputbox.h"
#include "core/naplo.h"
#include "core/options.h"
#include "core/vetulet.h"
#include "kvinterpreter/kvinterpreter.h"
#include "kvmath/kvmath.h"

namespace kv {

namespace {


std::string L(std::string_view s, int w) { return PadRight(s, w); }
std::string R(std::string_view s, int w) { return PadLeft(s, w); }

// A figure no number holds is shown as "-", never as "nan" or "inf".
std::string NoFigure(int width) { return std::string(width > 1 ? size_t(width - 1) : 0, ' ') + "-"; }

struct Ctx {
  TVizsgalEnv& env;
  std::string Num(int width, double v) const {
    return std::isfinite(v) ? RealToText(width, env.Opt.Maxtiz, v) : NoFigure(width);
  }
  std::string Ang(double deg) const { return std::isfinite(deg) ? FormatAngleDms(env.Opt.Maxang, deg) : "-"; }
  // A position no number holds is no position: such a point counts as not stored; a height of
  // that kind as no height.
  bool Find(std::string_view psz, TKoord& p) const {
    if (!env.Koord.FindPointVet(psz, env.Vetulet, p) || !std::isfinite(p.Y) || !std::isfinite(p.X)) return false;
    if (!std::isfinite(p.Z)) p.Z = 0;
    return true;
  }
  double Now() const { return env.Now ? env.Now() : kv::Now(); }
  std::string DateTime() const { return FormatShortDate(Now()) + " " + FormatLongTime(Now()); }
  bool ValidStation(int32_t id) const { return id >= 1 && id <= env.Jkv.ApCount; }
  // The station an observation names, or an empty one for an orphan.
  const TJkvAp& StationOf(int32_t ap) const {
    static const TJkvAp none{};
    return ValidStation(ap) ? env.Jkv.Ap[ap] : none;
  }
  // Each chosen station (id and record) in the order chosen; ids the record does not have left out.
  template <typename F>
  void EachChosen(const TApIDList& ids, F f) const {
    for (int32_t id : ids)
      if (ValidStation(id)) f(id, env.Jkv.Ap[id]);
  }
};

// An observation whose values all hold numbers; the checks leave any other one out, as they leave
// out a point without coordinates.
bool UsableObservation(const TJkvMp& m) {
  for (double v : {m.L1, m.L2, m.L, m.Z1, m.Z2, m.Z, m.T1, m.T2, m.T, m.Suly, m.Tir, m.Jm})
    if (!std::isfinite(v)) return false;
  return true;
}

// ObservationsByStation of the observations the checks can use.
std::vector<std::vector<int32_t>> UsableObservationsByStation(const TJkv& rec) {
  std::vector<std::vector<int32_t>> by(static_cast<size_t>(rec.ApCount > 0 ? rec.ApCount : 0) + 1);
  for (int32_t j = 1; j <= rec.MpCount; ++j) {
    const int32_t ap = rec.Mp[j].Ap;
    if (ap >= 1 && ap <= rec.ApCount && UsableObservation(rec.Mp[j])) by[static_cast<size_t>(ap)].push_back(j);
  }
  return by;
}

// A station's observations in the grouping of ObservationsByStation (built once per run, so that
// no check walks the record once per station); none for an id outside it.
const std::vector<int32_t>& ObsOf(const std::vector<std::vector<int32_t>>& by, int32_t id) {
  static const std::vector<int32_t> none;
  return id >= 1 && static_cast<size_t>(id) < by.size() ? by[static_cast<size_t>(id)] : none;
}

// The progress of a check: "Vizsgálat folyamatban" without a cancel button.
class Progress {
 public:
  Progress(const std::string& text, int64_t max) { Ui().ProgressBegin(text, max); }
  ~Progress() { Ui().ProgressEnd(); }
  void Step(int64_t position) { Ui().ProgressStep(position); }
};

void NoCoordLines(std::vector<std::string>& out, const TJkvAp& ap) {
  out.emplace_back();
  out.push_back("Az álláspontnak nincs koordinátája: " + ap.Psz + " MJK: " + ap.Mjk);
}

// The frame every check's report shares. The check gives its rows and its figures; the frame
// sets the title and the line about the limits, puts the figures under the rows (after a dash
// line, their labels right-aligned so that the colons line up) and the column header with a dash
// line over them, when the report has any line at all.
class Report {
 public:
  enum Gap { Close, Spaced };  // Spaced: a blank line between the rows and the figures
  Report(std::string title, Gap gap = Spaced) : gap_(gap) { rep_.Header = std::move(title); }

  std::vector<std::string>& Lines() { return rep_.Lines; }
  // Counts a judged row; gives back faulty.
  bool Judge(bool faulty) {
    (faulty ? bad_ : good_)++;
    return faulty;
  }
  void Figure(std::string label, std::string value) { figures_.emplace_back(std::move(label), std::move(value)); }
  void Count(std::string label, int64_t n) { Figure(std::move(label), PadLeft(std::to_string(n), 6)); }
  // The judged rows: "Hibás <what> száma" and "Megfelelő <what> száma".
  void Tally(std::string_view what) {
    Count("Hibás " + std::string(what) + " száma", bad_);
    Count("Megfelelő " + std::string(what) + " száma", good_);
  }

  // What the report says when a check lists no row from here on: a list that shows nothing
  // must not leave the user guessing whether the check ran.
  void WhenNothing(std::string sentence) {
    nothing_ = std::move(sentence);
    rowsFrom_ = rep_.Lines.size();
  }

  // The finished report: info is the line about the limits, columns the header over the rows.
  TCheckReport Done(std::string info, std::string_view columns = {}) {
    std::vector<std::string>& out = rep_.Lines;
    if (!nothing_.empty() && out.size() == rowsFrom_) out.push_back(nothing_);
    if (!figures_.empty()) {
      if (gap_ == Spaced) out.emplace_back();
      out.push_back(DashLine());
      size_t width = 0;
      for (const auto& f : figures_) width = std::max(width, Utf8Length(f.first));
      for (const auto& f : figures_)
        out.push_back(std::string(width - Utf8Length(f.first), ' ') + f.first + ": " + f.second);
    }
    if (!columns.empty() && !out.empty()) out.insert(out.begin(), {std::string(columns), DashLine()});
    rep_.Info = std::move(info);
    return std::move(rep_);
  }

 private:
  TCheckReport rep_;
  Gap gap_;
  std::vector<std::pair<std::string, std::string>> figures_;
  int32_t bad_ = 0, good_ = 0;
  std::string nothing_;
  size_t rowsFrom_ = 0;
};

// The mark of a judged row: faulty (H) or good (J).
const char* Mark(bool faulty) { return faulty ? "H" : "J"; }

std::string LowerAsciiCopy(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

// The heading of a station's block and of the record check.
void StationColumns(std::vector<std::string>& out) {
  out.push_back("Álláspont  Jel        Mérési jegyzőkönyv");
  out.push_back(EqualsLine());
}

bool Excluded(const TJkvMp& m) { return m.Suly == kJkvExcluded; }

// The distance formula with every "{T}" (upper case only, as the setting is written) replaced.
std::string WithDistance(std::string text, const std::string& value) {
  for (size_t p = text.find("{T}"); p != std::string::npos; p = text.find("{T}", p + value.size()))
    text.replace(p, 3, value);
  return text;
}

// A set of names (views into the stores, which outlive it) in one flat table: open addressing
// with linear probing at most half full, each slot with a part of its name's hash, so that a
// look-up is one hash and mostly one probe that reads no name but its own, and building it
// allocates once, however many names there are.
class TNameTable {
 public:
  explicit TNameTable(size_t expected) {
    size_t cap = 16;
    while (cap < 2 * expected + 2) cap <<= 1;
    slots_.resize(cap);
    mask_ = cap - 1;
  }
  static size_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }
  // The slot of name: its value (0 = new) is the caller's.
  int32_t& Slot(std::string_view name) {
    const size_t h = Hash(name);
    const uint32_t tag = Tag(h);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      Entry& e = slots_[i];
      if (e.tag == 0) {
        e = Entry{name.data(), static_cast<uint32_t>(name.size()), tag, 0};
        return e.value;
      }
      if (e.tag == tag && Same(e, name)) return e.value;
    }
  }
  bool Has(std::string_view name, size_t h) const {
    const uint32_t tag = Tag(h);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Entry& e = slots_[i];
      if (e.tag == 0) return false;
      if (e.tag == tag && Same(e, name)) return true;
    }
  }
  bool Has(std::string_view name) const { return Has(name, Hash(name)); }
  // Fetches the slot of a hash some look-ups ahead of its turn.
  void Prefetch(size_t h) const { __builtin_prefetch(&slots_[h & mask_]); }

 private:
  struct Entry {
    const char* data;
    uint32_t size;
    uint32_t tag;  // 0: free
    int32_t value;
  };
  // The upper half of the hash, never 0 (the lower half chooses the slot).
  static uint32_t Tag(size_t h) { return static_cast<uint32_t>(static_cast<uint64_t>(h) >> 32) | 1u; }
  static bool Same(const Entry& e, std::string_view name) {
    return e.size == name.size() && std::string_view(e.data, e.size) == name;
  }
  std::vector<Entry> slots_;
  size_t mask_ = 0;
};

// The chosen station ids as a table by id.
std::vector<char> ChosenStations(const TApIDList& ids, int32_t apCount) {
  std::vector<char> chosen(static_cast<size_t>(std::max(apCount, 0)) + 1, 0);
  for (int32_t id : ids)
    if (id >= 1 && id <= apCount) chosen[static_cast<size_t>(id)] = 1;
  return chosen;
}

bool IsChosen(const std::vector<char>& chosen, int32_t id) {
  return id >= 1 && static_cast<size_t>(id) < chosen.size() && chosen[static_cast<size_t>(id)] != 0;
}

// A position of the coordinate identity check.
struct TPos {
  double y, x;
};

// Stable sort of v by key(e), an unsigned value below 2^bits: least significant digit first,
// eleven bits a pass. The counts of every digit are taken in one read of v, and a pass where
// every key has the same digit is left out.
template <typename T, typename Key>
void RadixSort(std::vector<T>& v, int bits, Key key) {
  constexpr int kBits = 11;
  constexpr size_t kBuckets = size_t(1) << kBits, kMask = kBuckets - 1;
  const size_t n = v.size();
  const int digits = (bits + kBits - 1) / kBits;
  if (n < 2 || digits == 0) return;
  std::vector<uint32_t> count(static_cast<size_t>(digits) * kBuckets, 0);
  for (const T& e : v) {
    const uint64_t k = key(e);
    for (int d = 0; d < digits; ++d) ++count[static_cast<size_t>(d) * kBuckets + ((k >> (d * kBits)) & kMask)];
  }
  std::unique_ptr<T[]> spare(new T[n]);
  T* src = v.data();
  T* dst = spare.get();
  for (int d = 0; d < digits; ++d) {
    uint32_t* at = &count[static_cast<size_t>(d) * kBuckets];
    const int shift = d * kBits;
    if (at[(key(src[0]) >> shift) & kMask] == n) continue;
    uint32_t sum = 0;
    for (size_t b = 0; b < kBuckets; ++b) sum += std::exchange(at[b], sum);
    for (size_t i = 0; i < n; ++i) dst[at[(key(src[i]) >> shift) & kMask]++] = src[i];
    std::swap(src, dst);
  }
  if (src != v.data()) std::copy(src, src + n, v.data());
}

// For each query position, the lowest candidate (by its place in cand) within limit of it, in
// best (-1: none) with its distance in dist.
//
// Candidates and queries are both sorted by square cells at least one limit wide (row by row), so
// the candidates of the cells around a query, at most three rows of three, are found by cursors
// that only move forward: one pass over each sorted array, whatever the lists' size. Positions
// too far out for a cell number, or not finite, are kept aside and tried against every query.
void FirstWithinLimit(const std::vector<TPos>& cand, const std::vector<TPos>& query, double limit,
                      std::vector<int32_t>& best, std::vector<double>& dist) {
  best.assign(query.size(), -1);
  dist.assign(query.size(), 0.0);
  constexpr double kFar = 1e15;
  auto placeable = [](const TPos& p) { return std::fabs(p.y) <= kFar && std::fabs(p.x) <= kFar; };
  auto tryOne = [&](size_t k, int32_t c) {
    double d, b;
    kvmath::pol_yx(query[k].y, query[k].x, cand[static_cast<size_t>(c)].y, cand[static_cast<size_t>(c)].x, d, b);
    if (d <= limit) {
      best[k] = c;
      dist[k] = d;
    }
  };
  std::vector<int32_t> aside;
  double minY = kFar, maxY = -kFar, minX = kFar, maxX = -kFar;
  for (size_t c = 0; c < cand.size(); ++c) {
    if (!placeable(cand[c])) {
      aside.push_back(static_cast<int32_t>(c));
      continue;
    }
    minY = std::min(minY, cand[c].y);
    maxY = std::max(maxY, cand[c].y);
    minX = std::min(minX, cand[c].x);
    maxX = std::max(maxX, cand[c].x);
  }
  if (aside.size() < cand.size()) {
    // Cell numbers stay below 2^31 each way, so that a row and column make one 64-bit key.
    const double size = std::max(limit, std::max(maxY - minY, maxX - minX) / 1073741824.0);
    const double reach = limit * (1 + 1e-9);
    const int64_t rows = static_cast<int64_t>(std::floor((maxY - minY) / size)) + 3;
    const int64_t cols = static_cast<int64_t>(std::floor((maxX - minX) / size)) + 3;
    const int keyBits = std::bit_width(static_cast<uint64_t>(rows * cols - 1));
    // Cell 0 and the last of each way hold no candidate; they are where windows reach beyond.
    auto cellOf = [&](double v, double lo, int64_t n) {
      const double q = (v - lo) / size;
      // Where q is not below 0 its floor is its integer part: no call of floor for the most.
      if (q >= 0 && q < 4e18) return std::min(static_cast<int64_t>(q) + 1, n - 1);
      const double c = std::floor(q) + 1;
      return static_cast<int64_t>(std::clamp(c, 0.0, static_cast<double>(n - 1)));
    };
    auto keyOfPos = [&](const TPos& p) {
      return static_cast<uint64_t>(cellOf(p.y, minY, rows) * cols + cellOf(p.x, minX, cols));
    };
    // A query by the first cell of its window, and the window's rows and columns beyond it: as
    // the cells are a limit wide at least, a window spans at most four of them each way.
    struct TWindow {
      uint64_t key;
      int32_t idx;
      uint8_t rowsBeyond, colsBeyond;
    };
    std::vector<TWindow> order;
    order.reserve(query.size());
    size_t windowCells = 0;
    for (size_t k = 0; k < query.size(); ++k) {
      const TPos& q = query[k];
      if (!(q.y + reach >= minY && q.y - reach <= maxY && q.x + reach >= minX && q.x - reach <= maxX)) continue;
      const int64_t r0 = cellOf(q.y - reach, minY, rows), r1 = cellOf(q.y + reach, minY, rows);
      const int64_t c0 = cellOf(q.x - reach, minX, cols), c1 = cellOf(q.x + reach, minX, cols);
      order.push_back({static_cast<uint64_t>(r0 * cols + c0), static_cast<int32_t>(k), static_cast<uint8_t>(r1 - r0),
                       static_cast<uint8_t>(c1 - c0)});
      windowCells += static_cast<size_t>((std::min<int64_t>(r1 - r0, 2) + 1) * (c1 - c0 + 1));
    }
    RadixSort(order, keyBits, [](const TWindow& w) { return w.key; });
    // The windows cover a small part of the area, so most candidates lie in none. Unless the
    // candidates are few against the windows' cells, a bitmap of those cells (a bit by a hash of
    // the cell, so that a few other cells pass too) lets only the candidates that may lie in a
    // window through to the sort.
    std::vector<uint64_t> sieve;
    int sieveShift = 64;
    if (2 * (cand.size() - aside.size()) > windowCells) {
      const int bits = std::max(12, static_cast<int>(std::bit_width(8 * windowCells)));
      sieve.assign(size_t(1) << (bits - 6), 0);
      sieveShift = 64 - bits;
    }
    auto bitOf = [&](uint64_t key) { return (key * 0x9E3779B97F4A7C15ull) >> sieveShift; };
    auto mayMatch = [&](uint64_t key) {
      if (sieve.empty()) return true;
      const uint64_t b = bitOf(key);
      return (sieve[b >> 6] >> (b & 63) & 1) != 0;
    };
    if (!sieve.empty())
      for (const TWindow& w : order)
        for (int r = 0; r <= std::min<int>(w.rowsBeyond, 2); ++r)
          for (int c = 0; c <= w.colsBeyond; ++c) {
            const uint64_t b = bitOf(w.key + static_cast<uint64_t>(r * cols + c));
            sieve[b >> 6] |= uint64_t(1) << (b & 63);
          }
    // One forward pass of three cursors, a row of the window each, over the sorted candidates.
    auto match = [&](const auto& cells, auto keyOf, auto idxOf) {
      size_t cursor[3] = {0, 0, 0};
      for (const TWindow& w : order) {
        const size_t k = static_cast<size_t>(w.idx);
        for (int r = 0; r <= std::min<int>(w.rowsBeyond, 2); ++r) {
          size_t& at = cursor[r];
          const uint64_t lo = w.key + static_cast<uint64_t>(r * cols), hi = lo + w.colsBeyond;
          while (at < cells.size() && keyOf(cells[at]) < lo) ++at;
          for (size_t e = at; e < cells.size() && keyOf(cells[e]) <= hi; ++e) {
            const int32_t c = idxOf(cells[e]);
            if (best[k] < 0 || c < best[k]) tryOne(k, c);
          }
        }
      }
    };
    // The candidates by cell, a cell's in their order in cand. When the cell and the candidate's
    // place fit in one word together, a word each: half the memory to sort and walk.
    const int idxBits = std::bit_width(cand.size() - 1);
    if (keyBits + idxBits <= 64) {
      std::vector<uint64_t> cells;
      if (sieve.empty()) cells.reserve(cand.size() - aside.size());
      for (size_t c = 0; c < cand.size(); ++c) {
        if (!placeable(cand[c])) continue;
        const uint64_t key = keyOfPos(cand[c]);
        if (mayMatch(key)) cells.push_back(key << idxBits | c);
      }
      RadixSort(cells, keyBits, [idxBits](uint64_t e) { return e >> idxBits; });
      const uint64_t idxMask = (uint64_t(1) << idxBits) - 1;
      match(cells, [idxBits](uint64_t e) { return e >> idxBits; },
            [idxMask](uint64_t e) { return static_cast<int32_t>(e & idxMask); });
    } else {
      struct TKeyed {
        uint64_t key;
        int32_t idx;
      };
      std::vector<TKeyed> cells;
      if (sieve.empty()) cells.reserve(cand.size() - aside.size());
      for (size_t c = 0; c < cand.size(); ++c) {
        if (!placeable(cand[c])) continue;
        const uint64_t key = keyOfPos(cand[c]);
        if (mayMatch(key)) cells.push_back({key, static_cast<int32_t>(c)});
      }
      RadixSort(cells, keyBits, [](const TKeyed& e) { return e.key; });
      match(cells, [](const TKeyed& e) { return e.key; }, [](const TKeyed& e) { return e.idx; });
    }
  }
  for (size_t k = 0; k < query.size(); ++k)
    for (int32_t c : aside) {
      if (best[k] >= 0 && c >= best[k]) break;
      tryOne(k, c);
    }
}

}  // namespace

TVizsgalEnv GlobalVizsgalEnv() { return TVizsgalEnv{Jkv, KoordList, Options, Hibahatar, Munkater.Vetulet, {}}; }

std::string CheckChooserCaption(const std::string& title) {
  return title + " - Válassza ki a vizsgálandó álláspontokat";
}

double SampleStdDev(const std::vector<double>& v) {
  if (v.size() < 2) return 0;
  double mean = 0;
  for (double x : v) mean += x;
  mean /= static_cast<double>(v.size());
  double s = 0;
  for (double x : v) s += (x - mean) * (x - mean);
  return std::sqrt(s / static_cast<double>(v.size() - 1));
}

std::string ReadableLimitFormula(const std::string& formula) {
  std::string out;
  const size_t n = formula.size();
  auto isToken = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '.'; };
  for (size_t i = 0; i < n;) {
    const char ch = formula[i];
    if (ch == '{' && i + 2 < n && formula[i + 2] == '}' && std::isalpha(static_cast<unsigned char>(formula[i + 1]))) {
      out += formula[i + 1];  // a placeholder: its letter
      i += 3;
      continue;
    }
    if (i + 5 <= n && (formula[i] == 's' || formula[i] == 'S') &&
        LowerAsciiCopy(formula.substr(i, 5)) == "sqrt(" && (i == 0 || !isToken(formula[i - 1]))) {
      // The root sign; the parentheses go where they hold a single number or letter.
      int depth = 1;
      size_t j = i + 5;
      for (; j < n && depth > 0; ++j) depth += formula[j] == '(' ? 1 : formula[j] == ')' ? -1 : 0;
      const std::string inner = ReadableLimitFormula(formula.substr(i + 5, j - i - 6 + (depth > 0 ? 1 : 0)));
      const bool single = !inner.empty() && std::all_of(inner.begin(), inner.end(), isToken);
      out += "√";
      out += single ? inner : "(" + inner + ")";
      i = j;
      continue;
    }
    if (ch == '*') out += "·";
    else out += ch;
    ++i;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Distances.

TCheckReport CheckDistancesReport(TVizsgalEnv& env, const TApIDList& ids, const std::string& formula) {
  Ctx c{env};
  env.Opt.DistLimit = formula;
  Report rep("Távmérési hibák", Report::Close);
  rep.WhenNothing("A kiválasztott álláspontokról nincs alappontra mért, összehasonlítható távolság.");
  std::vector<std::string>& out = rep.Lines();
  std::vector<double> dev;
  const auto by = UsableObservationsByStation(env.Jkv);
  Progress progress(kCheckProgress, env.Jkv.MpCount);
  c.EachChosen(ids, [&](int32_t id, const TJkvAp& ap) {
    TKoord s;
    const bool stationKnown = c.Find(ap.Psz, s);
    for (int32_t j : ObsOf(by, id)) {
      progress.Step(j);
      const TJkvMp& m = env.Jkv.Mp[j];
      TKoord t;
      if (!stationKnown || !c.Find(m.Psz, t)) continue;
      // The target's kind comes from the list; a distance without a zenith was measured horizontal.
      if (t.Apt == 0 || m.T == 0 || m.T == kJkvNoValue) continue;
      double dc, bearing;
      kvmath::pol(s, t, dc, bearing);
      const std::string text = WithDistance(env.Opt.DistLimit, RealToText(0, env.Opt.Maxtiz, dc));
      double limit = 0;
      try {
        kvinterpreter::Value v;
        kvinterpreter::Solve_Expression(text.c_str(), v);
        limit = v.AsDouble();
      } catch (const std::exception&) {
        MsgError("Érvénytelen hibahatár érték vagy függvény: " + env.Opt.DistLimit + " A továbbiakban a program " +
                 "0.05" + "m hibahatárral fog számolni");
        env.Opt.DistLimit = "0.05";
        limit = 0.05;
      }
      char mark = ' ';
      const double dm =
          ReduceDistance(env.Opt, static_cast<uint8_t>(env.Vetulet), mark, s.Z, m.T, m.Z, (s.Y + t.Y) / 2, (s.X + t.X) / 2);
      const double mr = TextToReal(c.Num(9, dm)), cr = TextToReal(c.Num(9, dc));
      const bool faulty = rep.Judge(std::fabs(cr - mr) > limit);
      dev.push_back(dc - dm);
      out.push_back(L(ap.Psz, 13) + L(m.Psz, 13) + c.Num(9, dm) + std::string(1, mark) + c.Num(9, dc) +
                    c.Num(9, cr - mr) + " " + c.Num(5, limit) + "  " + Mark(faulty) + "  " + ap.Mjk);
    }
  });
  rep.Tally("mérések");
  if (dev.size() >= 2) rep.Figure("Eltérések középhibája", R(c.Num(0, SampleStdDev(dev)), 6));
  return rep.Done("Hibahatár: " + ReadableLimitFormula(env.Opt.DistLimit) +
                      " m (T: a koordinátákból számított távolság, m; soronként a Hibah oszlopban)",
                  "Álláspont     Irányzott pont   Tv(mért) Tv(szám) Eltérés Hibah H/J Mjk");
}

// ---------------------------------------------------------------------------------------------
// Orientation.

namespace {

std::string CoordFields(const Ctx& c, const TKoord& p) {
  return R(c.Num(0, p.Y), 25) + " " + R(c.Num(0, p.X), 10) + " " + (p.Z == 0 ? std::string(11, ' ') : R(c.Num(0, p.Z), 10));
}

std::string HeightField(const Ctx& c, double h) { return h == 0 ? std::string(7, ' ') : R(c.Num(0, h), 6); }

}  // namespace

TCheckReport CheckOrientationReport(TVizsgalEnv& env, const TApIDList& ids, const std::string& formula) {
  Ctx c{env};
  Report rep("Tájékozás vizsgálata");
  rep.WhenNothing("A kiválasztott álláspontok között nincs vizsgálható álláspont.");
  std::vector<std::string>& out = rep.Lines();
  TJkv copy = env.Jkv;  // the orientation writes into the copy only
  TNaplo log;
  TTajPolEnv tenv{copy, env.Koord, env.Opt, env.Limits, log, env.Vetulet, {}, env.Now, {}};
  std::vector<double> secs, cms;
  int32_t none = 0;
  auto heading = [&](std::string title) {
    out.emplace_back();
    out.push_back(c.DateTime());
    out.push_back(std::move(title));
    out.push_back(EqualsLine());
  };
  const std::vector<char> chosen = ChosenStations(ids, copy.ApCount);
  const auto by = UsableObservationsByStation(copy);
  for (int32_t st = 1; st <= copy.ApCount; ++st) {
    if (!IsChosen(chosen, st)) continue;
    const TJkvAp& ap = copy.Ap[st];
    Progress progress("Vizsgálat: " + ap.Psz, copy.MpCount);
    TKoord s;
    if (!c.Find(ap.Psz, s)) {
      NoCoordLines(out, ap);
      continue;
    }
    std::vector<int32_t> orienting;
    for (int32_t j : ObsOf(by, st))
      if (copy.Mp[j].Apt != 0) orienting.push_back(j);
    const TOrientation o = ComputeOrientation(tenv, st, orienting);
    if (!o.Oriented()) {
      heading("Tájékozás vizsgálata");
      out.push_back("Álláspont: " + ap.Psz + " " + s.Jel + "  Mérési jegyzőkönyv: " + ap.Mjk);
      out.push_back(EqualsLine());
      out.push_back("Nincs tájékozó irány!");
      ++none;
      continue;
    }
    const double zk = copy.Ap[st].Zk;
    heading("Tájékozás vizsgálata             " + R("Mérési jkv: " + ap.Mjk, 46));
    out.push_back("Álláspont:                                Y           X             Z        h/H");
    out.push_back(DashLine());
    out.push_back(L(ap.Psz, 10) + L(s.Jel, 10) + CoordFields(c, s) + " " + HeightField(c, ap.H));
    out.emplace_back();
    out.push_back("Tájékozó irányok:");
    out.push_back(DashLine());
    // The directions that take part: a base-point sighting with a mean direction and a known target.
    struct Row {
      int32_t j;
      TKoord t;
    };
    std::vector<Row> rows;
    for (int32_t j : ObsOf(by, st)) {
      const TJkvMp& m = copy.Mp[j];
      TKoord t;
      if (m.Apt == 0 || m.L == kJkvNoValue || !c.Find(m.Psz, t)) continue;
      rows.push_back({j, t});
      out.push_back(L(t.Psz, 10) + L(t.Jel, 10) + CoordFields(c, t) + " " + HeightField(c, m.Jm));
    }
    out.emplace_back();
    out.push_back(EqualsLine());
    out.push_back("Tájékozás:");
    out.push_back("Psz        Jel           Irányérték     Súly   Táj.szög   Eltérés Hibahatár H/J");
    out.push_back(DashLine());
    for (const Row& r : rows) {
      progress.Step(r.j);
      const TJkvMp& m = copy.Mp[r.j];
      double d, b;
      kvmath::pol(s, r.t, d, b);
      std::string weight, limitText;
      if (!Excluded(m)) {
        const double limit = EvalLimitFormula(formula, d / 1000.0);
        const bool faulty = rep.Judge(std::fabs(static_cast<double>(m.Elt)) > limit);
        weight = RealToText(0, 0, m.Suly);
        limitText = RealToText(7, 0, limit) + "\" " + Mark(faulty);
        secs.push_back(m.Elt);
        cms.push_back(m.EltCm);
      } else {
        weight = "kizárt";
      }
      out.push_back(L(m.Psz, 10) + L(m.Jel, 10) + R(c.Ang(m.L), 10) + R(weight, 9) + R(c.Ang(m.Tir), 10) + " " +
                    R(std::to_string(m.Elt) + "\" [", 8) + R(EltCmText(m.EltCm) + "]", 4) + limitText);
    }
    out.push_back(DashLine());
    out.push_back(R("Zk= " + c.Ang(zk), 54));
  }
  rep.Count("Tájékozó irány nélküli álláspontok száma", none);
  rep.Tally("tájékozó irányok");
  if (secs.size() >= 2)
    rep.Figure("Irányeltérések középhibája",
               R(c.Num(0, SampleStdDev(secs)), 6) + "\" " + R(c.Num(0, SampleStdDev(cms)), 6) + "cm");
  return rep.Done("Hibahatár: " + ReadableLimitFormula(formula) +
                  " [\"] (t: a tájékozó irány hossza, km; soronként a Hibahatár oszlopban)");
}

int32_t CountOrientingDirections(const TJkv& jkv, int32_t id) {
  int32_t n = 0;
  for (int32_t j = 1; j <= jkv.MpCount; ++j) {
    const TJkvMp& m = jkv.Mp[j];
    if (m.Ap == id && m.Apt == 1 && !Excluded(m)) ++n;
  }
  return n;
}

TCheckReport CheckOrientationCountReport(TVizsgalEnv& env, const TApIDList& ids, int32_t minimum) {
  Ctx c{env};
  Report rep("Tájékozó irányok száma");
  rep.WhenNothing("Nincs a minimumnál kevesebb tájékozó iránnyal mért álláspont.");
  const auto by = UsableObservationsByStation(env.Jkv);
  c.EachChosen(ids, [&](int32_t id, const TJkvAp& ap) {
    int32_t n = 0;
    for (int32_t j : ObsOf(by, id))
      if (env.Jkv.Mp[j].Apt == 1 && !Excluded(env.Jkv.Mp[j])) ++n;
    if (rep.Judge(n < minimum))
      rep.Lines().push_back(L(ap.Psz, 10) + L(ap.Jel, 10) + R(std::to_string(n), 10) + R(std::to_string(minimum), 10) +
                            R("", 10) + ap.Mjk);
  });
  rep.Tally("álláspontok");
  return rep.Done("Egy álláspontról mért tájékozó irányok száma < " + std::to_string(minimum),
                  "Álláspont          Tájékozó irány    Minimum           Mérési jkv");
}

TCheckReport CheckOrientationLengthReport(TVizsgalEnv& env, const TApIDList& ids, double maximum, double minimum) {
  Ctx c{env};
  Report rep("Tájékozó irányok hossza");
  rep.WhenNothing("Nincs a megadott hosszakon kívül eső tájékozó irány.");
  const auto by = UsableObservationsByStation(env.Jkv);
  c.EachChosen(ids, [&](int32_t id, const TJkvAp& ap) {
    TKoord s;
    const bool stationKnown = c.Find(ap.Psz, s);
    for (int32_t j : ObsOf(by, id)) {
      const TJkvMp& m = env.Jkv.Mp[j];
      if (m.Apt == 0 || Excluded(m)) continue;
      double d = m.T;
      TKoord t;
      if (!(d > 0) && stationKnown && c.Find(m.Psz, t)) {
        double b;
        kvmath::pol(s, t, d, b);
      }
      if (!(d > 0)) continue;
      if (rep.Judge(d < minimum || d > maximum))
        rep.Lines().push_back(L(ap.Psz, 10) + L(ap.Jel, 10) + L(m.Psz, 10) + L(m.Jel, 10) + R(c.Num(0, d), 10) +
                              R("", 10) + ap.Mjk);
    }
  });
  rep.Tally("tájékozó irányok");
  return rep.Done("Tájékozó irányok hossza kisebb mint " + ShortestRealText(minimum) + " m vagy nagyobb mint " +
                      ShortestRealText(maximum) + " m",
                  "Álláspont             Tájékozó irány           Távolság           Mérési jkv");
}

TCheckReport CheckIrregularDetailReport(TVizsgalEnv& env, const TApIDList& ids, const std::string& formula) {
  Ctx c{env};
  Report rep("Szabálytalan részetmérés");
  rep.WhenNothing("Nincs a hibahatáron túl mért részletpont.");
  std::vector<std::string>& out = rep.Lines();
  const std::vector<char> chosen = ChosenStations(ids, env.Jkv.ApCount);
  const auto by = UsableObservationsByStation(env.Jkv);
  Progress progress(kCheckProgress, env.Jkv.MpCount);
  for (int32_t st = 1; st <= env.Jkv.ApCount; ++st) {
    if (!IsChosen(chosen, st)) continue;
    const TJkvAp& ap = env.Jkv.Ap[st];
    TKoord s;
    if (!c.Find(ap.Psz, s)) {
      NoCoordLines(out, ap);
      continue;
    }
    double longest = 0;
    for (int32_t j : ObsOf(by, st)) {
      const TJkvMp& m = env.Jkv.Mp[j];
      TKoord t;
      if (m.Apt == 0 || Excluded(m) || !c.Find(m.Psz, t)) continue;
      double d, b;
      kvmath::pol(s, t, d, b);
      longest = std::max(longest, d);
    }
    const double limit = EvalLimitFormula(formula, longest);
    for (int32_t j : ObsOf(by, st)) {
      progress.Step(j);
      const TJkvMp& m = env.Jkv.Mp[j];
      if (m.Apt != 0) continue;
      // A sighting without a measured distance (0 or -99999) is no detail measured too far.
      if (rep.Judge(m.T > 0 && m.T >= limit))
        out.push_back(L(ap.Psz, 10) + L(ap.Jel, 10) + L(m.Psz, 10) + L(m.Jel, 10) + R(c.Num(0, longest), 10) +
                      R(c.Num(0, m.T), 10) + R(c.Num(0, limit), 10) + " " + ap.Mjk);
    }
  }
  rep.Tally("részletmérések");
  return rep.Done("Hibahatár: " + ReadableLimitFormula(formula) +
                      " m (ahol t: legnagyobb tájékozó irány, m; soronként a Hibahatár oszlopban)",
                  "Álláspont             Irányzott pont     Tájékozó irány Részletpnt  Hibahatár Mérési jkv");
}

// ---------------------------------------------------------------------------------------------
// Two-face errors.

namespace {

TCheckReport TwoFaceReport(TVizsgalEnv& env, const TApIDList& ids, int32_t maxSeconds, bool collimation) {
  Ctx c{env};
  Report rep(collimation ? "Kollimáció hiba vizsgálata" : "Indexhiba vizsgálata");
  rep.WhenNothing("A kiválasztott álláspontok között nincs vizsgálható álláspont.");
  std::vector<std::string>& out = rep.Lines();
  const auto by = UsableObservationsByStation(env.Jkv);
  c.EachChosen(ids, [&](int32_t id, const TJkvAp& ap) {
    StationColumns(out);
    out.push_back(L(ap.Psz, 10) + L(ap.Jel, 10) + ap.Mjk);
    out.push_back(DashLine());
    out.push_back(collimation ? "Mért pont  Jel           L1          L2        Középérték   Koll. hiba  H/J"
                              : "Mért pont  Jel           Z1          Z2        Középérték   Indexhiba   H/J");
    out.push_back(EqualsLine());
    std::vector<double> errs;
    for (int32_t j : ObsOf(by, id)) {
      const TJkvMp& m = env.Jkv.Mp[j];
      if (m.Apt == 0 || Excluded(m)) continue;
      const double f1 = collimation ? m.L1 : m.Z1, f2 = collimation ? m.L2 : m.Z2, mean = collimation ? m.L : m.Z;
      if (f1 < 0 || f2 < 0) continue;
      double e;
      if (collimation) {
        double d = f2 - f1;
        if (d < 0) d += 360;
        e = (d - 180) / 2;
      } else {
        e = (360 - (f1 + f2)) / 2;
      }
      const double sec = e * 3600;
      errs.push_back(sec);
      const bool faulty = rep.Judge(std::fabs(e) > maxSeconds / 3600.0 + 1e-12);
      out.push_back(L(m.Psz, 10) + L(m.Jel, 10) + R(c.Ang(f1), 11) + R(c.Ang(f2), 11) + R(c.Ang(mean), 11) +
                    R(RealToText(11, env.Opt.Maxang, sec), 11) + "  " + Mark(faulty));
    }
    if (!errs.empty()) {
      double mean = 0;
      for (double x : errs) mean += x;
      mean /= static_cast<double>(errs.size());
      out.push_back(DashLine());
      out.push_back(std::string(collimation ? " Kollimáció hiba középértéke: " : " Indexhiba középértéke: ") +
                    RealToText(0, 1, mean) + " szórása: " + RealToText(0, 1, SampleStdDev(errs)));
    } else {
      out.push_back(" Nincs két távcsőállásban mért irány");
    }
    out.emplace_back();
  });
  rep.Tally("irányok");
  return rep.Done((collimation ? "Kollimáció hiba max: " : "Indexhiba max: ") + std::to_string(maxSeconds) + " mp");
}

}  // namespace

TCheckReport CheckCollimationReport(TVizsgalEnv& env, const TApIDList& ids, int32_t maxSeconds) {
  return TwoFaceReport(env, ids, maxSeconds, true);
}

TCheckReport CheckIndexErrorReport(TVizsgalEnv& env, const TApIDList& ids, int32_t maxSeconds) {
  return TwoFaceReport(env, ids, maxSeconds, false);
}

// ---------------------------------------------------------------------------------------------
// Coordinates and record consistency.

TCheckReport CheckStationCoordsReport(TVizsgalEnv& env, const TApIDList& ids) {
  Ctx c{env};
  Report rep("Hiányzó álláspont koordináták");
  rep.WhenNothing("Minden kiválasztott álláspontnak van koordinátája.");
  Progress progress("Vizsgálat folymataban", static_cast<int64_t>(ids.size()));
  for (size_t k = 0; k < ids.size(); ++k) {
    progress.Step(static_cast<int64_t>(k));
    if (!c.ValidStation(ids[k])) continue;
    const TJkvAp& ap = env.Jkv.Ap[ids[k]];
    TKoord p;
    if (!c.Find(ap.Psz, p)) rep.Lines().push_back(L(ap.Psz, 14) + L(ap.Jel, 14) + " " + ap.Mjk);
  }
  return rep.Done("Az alábbi álláspontoknak nincsenek koordinátái", "Álláspont      Jel             Mérési jegyzőkönyv");
}

TCheckReport CheckSightedCoordsReport(TVizsgalEnv& env, const TApIDList& ids, uint8_t flag) {
  Ctx c{env};
  Report rep(flag == 1 ? "Hiányzó irányzott alapppont koordináták" : "Hiányzó irányzott részletpont koordináták");
  rep.WhenNothing(flag == 1 ? "Minden irányzott alappontnak van koordinátája."
                            : "Minden irányzott részletpontnak van koordinátája.");
  Progress progress(kCheckProgress, env.Jkv.MpCount);
  auto look = [&](int32_t j) {
    progress.Step(j);
    const TJkvMp& m = env.Jkv.Mp[j];
    TKoord p;
    if (m.Apt != flag || c.Find(m.Psz, p)) return;
    const TJkvAp& ap = c.StationOf(m.Ap);
    rep.Lines().push_back(L(ap.Psz, 14) + L(ap.Jel, 14) + L(m.Psz, 14) + L(m.Jel, 14) + " " + ap.Mjk);
  };
  if (flag == 1) {
    const auto by = UsableObservationsByStation(env.Jkv);
    for (int32_t id : ids)
      for (int32_t j : ObsOf(by, id)) look(j);
  } else {
    for (int32_t j = 1; j <= env.Jkv.MpCount; ++j) look(j);
  }
  return rep.Done(flag == 1 ? "Az alábbi irányzott alappontoknak nincsenek koordinátái"
                            : "Az alábbi irányzott részletpontoknak nincsenek koordinátái",
                  "Álláspont      Jel            Irányzott pont Jel             Mérési jegyzőkönyv");
}

TCheckReport CheckUnmeasuredReport(TVizsgalEnv& env, uint8_t flag) {
  Report rep(flag == 1 ? "Nem mért alappontok" : "Nem mért részetpontok");
  rep.WhenNothing(flag == 1 ? "Minden alappont szerepel a mérési jegyzőkönyvben."
                            : "Minden részletpont szerepel a mérési jegyzőkönyvben.");
  TNameTable named(static_cast<size_t>(std::max(env.Jkv.MpCount, 0) + std::max(env.Jkv.ApCount, 0)));
  // Each slot is fetched some names before it is filled.
  constexpr int32_t kAhead = 32;
  for (int32_t j = 1; j <= env.Jkv.MpCount; ++j) {
    if (j + kAhead <= env.Jkv.MpCount) named.Prefetch(TNameTable::Hash(env.Jkv.Mp[j + kAhead].Psz));
    named.Slot(env.Jkv.Mp[j].Psz);
  }
  for (int32_t i = 1; i <= env.Jkv.ApCount; ++i) {
    if (i + kAhead <= env.Jkv.ApCount) named.Prefetch(TNameTable::Hash(env.Jkv.Ap[i + kAhead].Psz));
    named.Slot(env.Jkv.Ap[i].Psz);
  }
  Progress progress(kCheckProgress, env.Koord.Count());
  // The list's names are hashed a block ahead and their slots fetched, so that the look-ups do
  // not wait for memory one after the other.
  constexpr int32_t kBlock = 64;
  std::array<size_t, kBlock> hashes{};
  for (int32_t i = 0; i < env.Koord.Count(); ++i) {
    progress.Step(i);
    if (i % kBlock == 0) {
      const int32_t end = std::min(env.Koord.Count(), i + kBlock);
      for (int32_t k = i; k < end; ++k) {
        hashes[static_cast<size_t>(k - i)] = TNameTable::Hash(env.Koord[k].Psz);
        named.Prefetch(hashes[static_cast<size_t>(k - i)]);
      }
    }
    const TKoord& p = env.Koord[i];
    if (p.Apt != flag || named.Has(p.Psz, hashes[static_cast<size_t>(i % kBlock)])) continue;
    rep.Lines().push_back(L(p.Psz, 14) + " " + L(p.Jel, 9) + " " + RealToText(14, 3, p.Y) + " " +
                          RealToText(14, 3, p.X) + " " + RealToText(14, 3, p.Z) + " " + R(VetuletName(p.Vetulet), 3));
  }
  return rep.Done(flag == 1 ? "Az alábbi alappontok nem szerepelnek a mérési jegyzőkönyvben"
                            : "Az alábbi részletpontok nem szerepelnek a mérési jegyzőkönyvben",
                  "Pontszám        Jel                 Y              X              Z      Vetület");
}

TCheckReport CheckRepeatedDetailReport(TVizsgalEnv& env, const TApIDList& ids) {
  Ctx c{env};
  Report rep("Többször előforduló részletpontok", Report::Close);
  std::vector<std::string>& out = rep.Lines();
  const std::vector<char> chosen = ChosenStations(ids, env.Jkv.ApCount);
  // Each detail observation's next one of the same number in record order (0: none), found in
  // one pass from the end with a table of the last one seen of each number.
  const int32_t mpCount = std::max(env.Jkv.MpCount, 0);
  std::vector<int32_t> next(static_cast<size_t>(mpCount) + 1, 0);
  {
    TNameTable seen(static_cast<size_t>(mpCount));
    // The slots a block ahead are fetched before they are needed.
    constexpr int32_t kAhead = 32;
    for (int32_t j = mpCount; j >= 1; --j) {
      if (j > kAhead) seen.Prefetch(TNameTable::Hash(env.Jkv.Mp[j - kAhead].Psz));
      const TJkvMp& m = env.Jkv.Mp[j];
      if (m.Apt != 0) continue;
      int32_t& later = seen.Slot(m.Psz);
      next[static_cast<size_t>(j)] = later;
      later = j;
    }
  }
  auto stationLine = [&](int32_t ap) {
    const TJkvAp& a = c.StationOf(ap);
    return "  Álláspont: " + L(a.Psz, 15) + L(a.Jel, 15) + a.Mjk;
  };
  int32_t groups = 0;
  Progress progress(kCheckProgress, env.Jkv.MpCount);
  for (int32_t i = 1; i <= env.Jkv.MpCount; ++i) {
    const TJkvMp& m = env.Jkv.Mp[i];
    if (m.Apt != 0 || !IsChosen(chosen, m.Ap)) continue;
    progress.Step(i);
    if (next[static_cast<size_t>(i)] == 0) continue;
    out.push_back("Részletpont: " + L(m.Psz, 15) + L(m.Jel, 15));
    out.push_back(stationLine(m.Ap));
    for (int32_t q = next[static_cast<size_t>(i)]; q != 0; q = next[static_cast<size_t>(q)])
      out.push_back(stationLine(env.Jkv.Mp[q].Ap));
    ++groups;
  }
  if (groups == 0) {
    TCheckReport none;
    none.Message = "Nincs többször előforduló részletpont";
    return none;
  }
  rep.Count("Többször előforduló pontszámok", groups);
  return rep.Done({}, "             Pontszám        Pontjel         Mérési jegyzőkönyv");
}

TCheckReport CheckJkvConsistencyReport(TVizsgalEnv& env) {
  Report rep("Mérési jegyzkönyv vizsgálata");
  std::vector<std::string>& out = rep.Lines();
  StationColumns(out);
  rep.WhenNothing("A mérési jegyzőkönyvben nem található hiba.");
  std::unordered_set<int32_t> stationIds;
  for (int32_t i = 1; i <= env.Jkv.ApCount; ++i) stationIds.insert(env.Jkv.Ap[i].Id);
  char buf[256];
  for (int32_t a = 1; a <= env.Jkv.MpCount; ++a) {
    const TJkvMp& m = env.Jkv.Mp[a];
    if (!stationIds.count(m.Ap)) {
      std::snprintf(buf, sizeof buf, "ÁP ID hiba: MP: %d, Psz: %s, ApID: %d", a, m.Psz.c_str(), m.Ap);
      out.push_back(buf);
    }
    std::string_view p = m.Psz;
    while (!p.empty() && static_cast<unsigned char>(p.front()) <= ' ') p.remove_prefix(1);
    while (!p.empty() && static_cast<unsigned char>(p.back()) <= ' ') p.remove_suffix(1);
    if (p.empty()) {
      std::snprintf(buf, sizeof buf, "MP Psz hiba: MP: %d, Psz:", a);
      out.push_back(buf);
    }
  }
  for (int32_t i = 1; i <= env.Jkv.ApCount; ++i) {
    if (env.Jkv.Ap[i].Id == i) continue;
    std::snprintf(buf, sizeof buf, "ÁP IDX hiba: AP: %d, ID: %d", i, env.Jkv.Ap[i].Id);
    out.push_back(buf);
  }
  return rep.Done("Konzisztencia vizsgálat");
}

// ---------------------------------------------------------------------------------------------
// Coordinate identity.

TIdentityResult CoordIdentityReport(TVizsgalEnv& env, const std::vector<std::string>& check,
                                    const std::vector<std::string>& all, const std::string& limitText,
                                    const std::function<void(int)>& progress) {
  Ctx c{env};
  TIdentityResult res;
  if (all.empty()) {
    res.Error = "Nincs mivel összehasonlítani a vizsgálandó pontokat!";
    return res;
  }
  if (check.empty()) {
    res.Error = "Nincs mit összehasonlítani";
    return res;
  }
  if (limitText.empty()) {
    res.Error = "Nem adott meg hibahatárt!";
    return res;
  }
  const double limit = std::fabs(TextToReal(limitText));
  if (limit == 0 || !std::isfinite(limit)) {
    res.Error = "Érvénytelen hibahatár!";
    return res;
  }
  // The points of all that the list has, in the order of all, and those of check, each by its
  // record (-1: not in the list). The numbers are looked up a block at a time and the positions
  // taken at once, while the block's records are still in the cache.
  std::vector<int32_t> chkRec, candRec;
  std::vector<TPos> cand, query;
  // recs: every name's record; found: the records found, in pos's order.
  auto resolve = [&](const std::vector<std::string>& names, std::vector<int32_t>* recs, std::vector<TPos>& pos,
                     std::vector<int32_t>* found) {
    constexpr size_t kBlock = 4096;
    std::vector<int32_t> block;
    if (recs) recs->reserve(names.size());
    pos.reserve(names.size());
    if (found) found->reserve(names.size());
    for (size_t from = 0; from < names.size(); from += kBlock) {
      env.Koord.IndexOfPoints(std::span(names).subspan(from, std::min(kBlock, names.size() - from)), env.Vetulet,
                              block);
      if (recs) recs->insert(recs->end(), block.begin(), block.end());
      for (int32_t i : block) {
        if (i < 0) continue;
        pos.push_back({env.Koord[i].Y, env.Koord[i].X});
        if (found) found->push_back(i);
      }
    }
  };
  resolve(all, nullptr, cand, &candRec);
  resolve(check, &chkRec, query, nullptr);
  std::vector<int32_t> best;
  std::vector<double> bestD;
  FirstWithinLimit(cand, query, limit, best, bestD);

  Report rep("Koordináta azonosság");
  std::vector<std::string>& out = rep.Lines();
  out.reserve(check.size() * 3 + 4);
  const std::string dash = DashLine();
  out.push_back(dash);
  std::vector<double> dists;
  int32_t errors = 0;
  // Each line is written into one buffer: a number right-aligned to w + 1 is R(c.Num(0, v), w).
  const int decimals = env.Opt.Maxtiz;
  const std::string limitColumn = R(c.Num(0, limit), 6);
  std::string line;
  auto head = [&](const TKoord& p) {
    line.clear();
    AppendPadRight(line, p.Psz, 10);
    AppendRealToText(line, 12, decimals, p.Y);
    AppendRealToText(line, 12, decimals, p.X);
  };
  // The records are scattered over the list: each is fetched some lines before it is read.
  constexpr size_t kAhead = 16;
  size_t q = 0;
  for (size_t k = 0; k < check.size(); ++k) {
    if (progress) progress(static_cast<int>(k));
    if (k + kAhead < chkRec.size() && chkRec[k + kAhead] >= 0) __builtin_prefetch(&env.Koord[chkRec[k + kAhead]].Y);
    if (chkRec[k] < 0) continue;
    if (q + kAhead < best.size() && best[q + kAhead] >= 0)
      __builtin_prefetch(&env.Koord[candRec[static_cast<size_t>(best[q + kAhead])]].Y);
    head(env.Koord[chkRec[k]]);
    if (best[q] < 0) {
      ++errors;
      line += " Hiba: nincs pont a hibahatáron belül";
      out.push_back(line);
    } else {
      const double d = bestD[q];
      dists.push_back(d);
      out.push_back(line);
      head(env.Koord[candRec[static_cast<size_t>(best[q])]]);
      line += limitColumn;
      AppendRealToText(line, 7, decimals, d);
      out.push_back(line);
    }
    out.push_back(dash);
    ++q;
  }
  out.emplace_back();
  char buf[96];
  std::snprintf(buf, sizeof buf, "Hibás tételek száma: %d db  %0.1f %%", errors,
                errors * 100.0 / static_cast<double>(check.size()));
  out.push_back(buf);
  if (dists.size() >= 2) out.push_back("Középhiba          : " + c.Num(0, SampleStdDev(dists)));
  res.Report = rep.Done("Hibahatár: " + limitText);
  return res;
}

}  // namespace kv
