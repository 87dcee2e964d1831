// The coordinate list's spatial grids and the queries by position they serve.
#include "core/kvkjparts.h"

#include "kvmath/kvmath.h"

namespace kv {

namespace {

// Sorts records into square cells, one grid per Vetulet, and answers position queries by looking
// only at cells around the asked point. The grid is built on the first query that needs it, from
// the records then in the list. Records whose position cannot be gridded go to a separate odd list
// that grid queries also check. Ties go to the lowest index, so results match a plain scan in list
// order.
double Dist(double ay, double ax, double by, double bx) {
  double d, b;
  kvmath::pol_yx(ay, ax, by, bx, d, b);
  return d;
}

// Fills the gap with the last element instead of shifting. This changes the order within a cell,
// which is harmless because queries compare indices.
template <class V, class Match>
void Erase(V& v, Match match) {
  auto f = std::find_if(v.begin(), v.end(), match);
  if (f != v.end()) {
    *f = v.back();
    v.pop_back();
  }
}

}  // namespace

TKoordList::Grid::Grid(const TKoords& items) {
  // About four points a cell over the middle 90 % of each projection's extent.
  std::unordered_map<int32_t, std::pair<std::vector<double>, std::vector<double>>> coords;
  // Cell sizes must be settled before the final loop adds anything, since a record's key depends
  // on its cell size.
  for (const TKoord& p : items)
    if (Gridded(p.Y, p.X)) {
      auto& c = coords[p.Vetulet];
      c.first.push_back(p.Y);
      c.second.push_back(p.X);
    }
  for (auto& [vet, c] : coords) {
    const size_t n = c.first.size();
    double cell = 1.0;
    if (n >= 16) {
      auto span = [](std::vector<double>& v) {
        // Drops a twentieth at each end so outliers do not stretch the cells: 100 values use
        // positions 5 and 94. The low value is copied out because the second nth_element may move
        // it.
        const size_t lo = v.size() / 20, hi = v.size() - 1 - v.size() / 20;
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(lo), v.end());
        const double a = v[lo];
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(hi), v.end());
        return v[hi] - a;
      };
      // The 0.01 floor keeps points lying on one line from giving a zero area.
      const double area = std::max(span(c.first), 0.01) * std::max(span(c.second), 0.01);
      // For example, 10000 points over an area of 10000 give 2 * sqrt(0.81) = 1.8.
      cell = std::clamp(2.0 * std::sqrt(area * 0.81 / static_cast<double>(n)), 0.1, 1e5);
    }
    byVet[vet].cell = cell;
  }
  for (size_t i = 0; i < items.size(); ++i) Add(items[i], static_cast<int32_t>(i));
}

void TKoordList::Grid::Add(const TKoord& p, int32_t idx) {
  if (!Gridded(p.Y, p.X)) {
    odd.push_back(idx);
    return;
  }
  Cells& c = byVet[p.Vetulet];
  c.map[Key{c.CellOf(p.Y), c.CellOf(p.X)}].push_back(Entry{idx, p.Y, p.X});
}

// p must hold the same Vetulet, Y and X as when it was added, because the cell is recomputed from
// them.
void TKoordList::Grid::Remove(const TKoord& p, int32_t idx) {
  if (!Gridded(p.Y, p.X)) {
    Erase(odd, [idx](int32_t i) { return i == idx; });
    return;
  }
  auto g = byVet.find(p.Vetulet);
  if (g == byVet.end()) return;
  auto it = g->second.map.find(Key{g->second.CellOf(p.Y), g->second.CellOf(p.X)});
  if (it == g->second.map.end()) return;
  Erase(it->second, [idx](const Entry& e) { return e.idx == idx; });
  // Dropping empty cells keeps map.size() a count of occupied cells, which NearestIndex relies on
  // for its cutoff.
  if (it->second.empty()) g->second.map.erase(it);
}

int32_t TKoordList::NearIndex(double x, double y) const {
  constexpr double kNear = 0.05;
  if (!Grid::Gridded(y, x)) {
    for (size_t i = 0; i < items_.size(); ++i)
      if (Dist(y, x, items_[i].Y, items_[i].X) < kNear) return static_cast<int32_t>(i);
    return -1;
  }
  if (!grid_) grid_ = std::make_unique<Grid>(items_);
  int32_t best = -1;
  // Keeps the lowest index within 0.05, not the closest record, and skips the distance when the
  // index cannot win.
  auto consider = [&](int32_t i, double py, double px) {
    if ((best < 0 || i < best) && Dist(y, x, py, px) < kNear) best = i;
  };
  // Searches 0.0625 each way so that rounding at a cell edge does not lose a point.
  const double m = kNear * 1.25;
  for (const auto& [vet, c] : grid_->byVet)
    for (int64_t a = c.CellOf(y - m); a <= c.CellOf(y + m); ++a)
      for (int64_t b = c.CellOf(x - m); b <= c.CellOf(x + m); ++b) {
        auto it = c.map.find(Grid::Key{a, b});
        if (it != c.map.end())
          for (const Grid::Entry& e : it->second) consider(e.idx, e.y, e.x);
      }
  for (int32_t i : grid_->odd) consider(i, items_[static_cast<size_t>(i)].Y, items_[static_cast<size_t>(i)].X);
  return best;
}

int32_t TKoordList::NearestIndex(double y, double x, int32_t vetulet) const {
  constexpr double kStart = 3.4e38;
  constexpr double kExact = 0.001;
  double bestD = kStart;
  int32_t best = -1;
  int32_t exact = -1;  // the first record closer than kExact ends the scan
  auto take = [&](int32_t i, double py, double px) {
    const double d = Dist(y, x, py, px);
    // A record within 0.001 beats a closer one later in the list: index 3 at 0.0008 wins over
    // index 7 at 0.0002.
    if (d < kExact && (exact < 0 || i < exact)) exact = i;
    if (d < bestD || (d == bestD && i < best)) {
      bestD = d;
      best = i;
    }
  };
  auto consider = [&](int32_t i) {
    const TKoord& p = items_[static_cast<size_t>(i)];
    if (p.Vetulet == vetulet) take(i, p.Y, p.X);
  };
  auto linear = [&]() {
    // Starts over, since the odd records or some rings may already have been taken.
    bestD = kStart;
    best = exact = -1;
    for (size_t i = 0; i < items_.size(); ++i) consider(static_cast<int32_t>(i));
    return exact >= 0 ? exact : best;
  };
  if (!Grid::Gridded(y, x)) return linear();
  if (!grid_) grid_ = std::make_unique<Grid>(items_);
  for (int32_t i : grid_->odd) consider(i);
  auto g = grid_->byVet.find(vetulet);
  if (g == grid_->byVet.end() || g->second.map.empty()) return exact >= 0 ? exact : best;
  const Grid::Cells& c = g->second;
  const int64_t qa = c.CellOf(y), qb = c.CellOf(x);
  size_t visited = 0;
  auto cell = [&](int64_t a, int64_t b) {
    ++visited;
    auto it = c.map.find(Grid::Key{a, b});
    if (it != c.map.end())
      for (const Grid::Entry& e : it->second) take(e.idx, e.y, e.x);
  };
  // Rings grow outward, 8r cells each; the second inner loop omits the corners so no cell is read
  // twice. Ring 1 is read even after an exact hit, as an earlier record may lie just across a cell
  // border.
  for (int64_t r = 0;; ++r) {
    if (r == 0) {
      cell(qa, qb);
    } else {
      for (int64_t k = -r; k <= r; ++k) {
        cell(qa - r, qb + k);
        cell(qa + r, qb + k);
      }
      for (int64_t k = -r + 1; k <= r - 1; ++k) {
        cell(qa + k, qb - r);
        cell(qa + k, qb + r);
      }
    }
    // Every record outside the rings seen so far is at least r cells away; a small margin keeps
    // rounding of the distances from hiding an equally near, earlier record.
    if (r >= 1 && exact >= 0) return exact;
    // With cells of 2 and r = 3, the best is final once it is nearer than about 6.
    if (r >= 1 && best >= 0 && bestD < static_cast<double>(r) * c.cell * (1 - 1e-9) - 1e-6) return best;
    // Also bounds the loop: with 500 occupied cells the limit is 516, passed at r = 11 after 529
    // cells.
    if (visited > c.map.size() + 16) return linear();  // far from everything: the plain scan is cheaper
  }
}

bool TKoordList::FindPointNear(TKoord& p, double x, double y) const {
  const int32_t i = NearIndex(x, y);
  if (i < 0) return false;
  p = items_[static_cast<size_t>(i)];
  return true;
}

void TKoordList::FindNearestPoint(TKoord& p, double y, double x, int32_t vetulet) const {
  // With no record to return, p comes back as a blank record at the asked position.
  p = TKoord{};
  p.Y = y;
  p.X = x;
  const int32_t i = NearestIndex(y, x, vetulet);
  if (i >= 0) p = items_[static_cast<size_t>(i)];
}

}  // namespace kv
