#include "cad/cadmodel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/vsstring.h"

namespace kv::cad {

void TRect2D::Extend(TPoint2D p) {
  if (!Valid()) {
    Left = Right = p.X;
    Bottom = Top = p.Y;
    return;
  }
  Left = std::min(Left, p.X);
  Right = std::max(Right, p.X);
  Bottom = std::min(Bottom, p.Y);
  Top = std::max(Top, p.Y);
}

void TRect2D::Extend(const TRect2D& r) {
  if (!r.Valid()) return;
  Extend(TPoint2D{r.Left, r.Bottom});
  Extend(TPoint2D{r.Right, r.Top});
}

bool TRect2D::Intersects(const TRect2D& r) const {
  return Valid() && r.Valid() && Left <= r.Right && r.Left <= Right && Bottom <= r.Top && r.Bottom <= Top;
}

TTransform2D TTransform2D::Place(double rot, double s, TPoint2D at) {
  const double c = std::cos(rot) * s, n = std::sin(rot) * s;
  return {c, n, -n, c, at.X, at.Y};
}

double TTransform2D::MaxStretch() const {
  // The larger singular value of the 2 x 2 part.
  const double p = A * A + B * B, q = C * C + D * D, r = A * C + B * D;
  return std::sqrt((p + q + std::sqrt((p - q) * (p - q) + 4 * r * r)) / 2);
}

bool TTransform2D::Similar() const {
  const double p = A * A + B * B, q = C * C + D * D, r = A * C + B * D;
  const double eps = 1e-9 * std::max(p, q);
  return std::fabs(p - q) <= eps && std::fabs(r) <= eps;
}

TTransform2D TTransform2D::operator*(const TTransform2D& in) const {
  return {A * in.A + C * in.B, B * in.A + D * in.B, A * in.C + C * in.D,
          B * in.C + D * in.D, A * in.E + C * in.F + E, B * in.E + D * in.F + F};
}

std::vector<TPoint2D> CurveOutline(TPoint2D c, TPoint2D u, TPoint2D v, double t0, double t1, double tol) {
  const double span = std::fabs(t1 - t0);
  // A chord of angle a lies r (1 - cos(a / 2)) from the arc; an ellipse is no further off than
  // the circle of its major radius. Small curves keep a few chords per turn to stay round.
  const double r = TTransform2D{u.X, u.Y, v.X, v.Y, 0, 0}.MaxStretch();
  double steps = std::ceil(span / (M_PI / 16));
  if (tol > 0 && r > tol) steps = std::max(steps, std::ceil(span / (2 * std::acos(1 - tol / r))));
  const int n = static_cast<int>(std::clamp(steps, 2.0, static_cast<double>(kMaxCurveSteps)));
  std::vector<TPoint2D> pts;
  pts.reserve(static_cast<size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    const double t = i == n ? t1 : t0 + (t1 - t0) * i / n;
    const double ct = std::cos(t), st = std::sin(t);
    pts.push_back({c.X + u.X * ct + v.X * st, c.Y + u.Y * ct + v.Y * st});
  }
  return pts;
}

void TSourceBlock::AddArc(TPoint2D c, double r, double a0, double a1) {
  const int steps = std::max(4, static_cast<int>(std::ceil(std::fabs(a1 - a0) / (M_PI / 16))));
  std::vector<TPoint2D> pts;
  for (int i = 0; i <= steps; ++i) {
    const double a = a0 + (a1 - a0) * i / steps;
    pts.push_back({c.X + r * std::cos(a), c.Y + r * std::sin(a)});
  }
  AddPolyline(std::move(pts));
}

void TSourceBlock::ComputeBox() {
  Box = {};
  for (const TBlockElem& e : Elems) {
    if (e.kind == TBlockElem::Circle) {
      Box.Extend(TPoint2D{e.Center.X - e.Radius, e.Center.Y - e.Radius});
      Box.Extend(TPoint2D{e.Center.X + e.Radius, e.Center.Y + e.Radius});
    } else {
      for (TPoint2D p : e.Points) Box.Extend(p);
    }
  }
}

double TextWidth(const std::string& utf8, double height) {
  return 0.6 * height * static_cast<double>(Utf8Length(utf8));
}

std::array<TPoint2D, 4> TObject::TextCorners() const {
  const double h = Height, w = TextWidth(Text, h);
  const double x0 = HorzJust == jhRight ? -w : HorzJust == jhCenter ? -w / 2 : 0;
  const double y0 = VertJust == jvTop ? -h : VertJust == jvCenter ? -h / 2 : 0;
  const TTransform2D t = TTransform2D::Place(Rotation, 1, Origin);
  return {t.Apply({x0, y0}), t.Apply({x0 + w, y0}), t.Apply({x0 + w, y0 + h}), t.Apply({x0, y0 + h})};
}

// A uniform grid over the drawing's extents; objects larger than a few cells go to a list that
// every query looks at.
struct TDrawing::Grid {
  TRect2D box;
  int nx = 1, ny = 1;
  double cw = 1, ch = 1;
  // The objects of cell c are items[start[c]] up to items[start[c + 1]]: one array for all
  // cells, not a vector each.
  std::vector<uint32_t> start;
  std::vector<int32_t> items;
  std::vector<int32_t> big;
  // What a query tests of each slot, packed so that a pass over them all stays in the cache
  // (deleted slots and objects without bounds are not live).
  struct Entry {
    TRect2D box;
    uint8_t layer = 0;
    bool live = false;
  };
  std::vector<Entry> entries;
  mutable std::vector<uint32_t> stamp;
  mutable uint32_t round = 0;

  int Cx(double x) const { return std::clamp(static_cast<int>((x - box.Left) / cw), 0, nx - 1); }
  int Cy(double y) const { return std::clamp(static_cast<int>((y - box.Bottom) / ch), 0, ny - 1); }
};

TDrawing::TDrawing() = default;
TDrawing::~TDrawing() = default;

int32_t TDrawing::DefineBlock(TSourceBlock block) {
  block.ComputeBox();
  auto it = blockIndex_.find(block.Name);
  if (it != blockIndex_.end()) {
    blocks_[static_cast<size_t>(it->second)] = std::move(block);
    return it->second;
  }
  const int32_t idx = static_cast<int32_t>(blocks_.size());
  blockIndex_[block.Name] = idx;
  blocks_.push_back(std::move(block));
  return idx;
}

void TDrawing::DropBlocksFrom(int32_t count) {
  while (BlockCount() > std::max(count, 0)) {
    blockIndex_.erase(blocks_.back().Name);
    blocks_.pop_back();
  }
}

int32_t TDrawing::FindBlock(const std::string& name) const {
  auto it = blockIndex_.find(name);
  return it == blockIndex_.end() ? -1 : it->second;
}

void TDrawing::ComputeBox(TObject& o) const {
  o.Box = {};
  switch (o.Kind) {
    case TObjKind::Line:
    case TObjKind::Polyline:
    case TObjKind::Polygon:
    case TObjKind::Arc:
    case TObjKind::Circle:
    case TObjKind::Ellipse:
    case TObjKind::Text:
      for (TPoint2D p : o.Points) o.Box.Extend(p);
      if (o.Kind == TObjKind::Text && o.Points.size() == 2) {
        // The text may run past its box; its drawn extent counts too.
        const double x0 = std::min(o.Points[0].X, o.Points[1].X), y0 = std::min(o.Points[0].Y, o.Points[1].Y);
        o.Box.Extend(TPoint2D{x0 + TextWidth(o.Text, o.Height), y0 + o.Height});
      }
      break;
    case TObjKind::Block: {
      const TRect2D& b = blocks_[static_cast<size_t>(o.Block)].Box;
      if (!b.Valid()) {
        o.Box.Extend(o.Origin);
        break;
      }
      const TTransform2D t = o.Placement();
      for (TPoint2D p : {TPoint2D{b.Left, b.Bottom}, TPoint2D{b.Right, b.Bottom}, TPoint2D{b.Right, b.Top},
                         TPoint2D{b.Left, b.Top}})
        o.Box.Extend(t.Apply(p));
      break;
    }
    case TObjKind::VectText:
      for (TPoint2D p : o.TextCorners()) o.Box.Extend(p);
      break;
  }
}

int32_t TDrawing::Push(TObject o) {
  o.Layer = CurrentLayer;
  ComputeBox(o);
  const int32_t idx = static_cast<int32_t>(objects_.size());
  if (idsSorted_ && !objects_.empty() && o.Id < objects_.back().Id) {
    idsSorted_ = false;
    for (size_t i = 0; i < objects_.size(); ++i)
      if (!objects_[i].Deleted) ids_.emplace(objects_[i].Id, static_cast<int32_t>(i));
  }
  if (!idsSorted_) ids_.emplace(o.Id, idx);
  if (o.Kind == TObjKind::VectText) maxVectTextHeight_ = std::max(maxVectTextHeight_, o.Height);
  objects_.push_back(std::move(o));
  ++live_;
  grid_.reset();
  return idx;
}

int32_t TDrawing::AddLine(int32_t id, TPoint2D a, TPoint2D b) {
  TObject o;
  o.Id = id;
  o.Kind = TObjKind::Line;
  o.Points = {a, b};
  return Push(std::move(o));
}

int32_t TDrawing::AddPolyline(int32_t id, std::vector<TPoint2D> pts, bool closed) {
  TObject o;
  o.Id = id;
  o.Kind = closed ? TObjKind::Polygon : TObjKind::Polyline;
  o.Points = std::move(pts);
  return Push(std::move(o));
}

int32_t TDrawing::AddBlockRef(int32_t id, const std::string& name, TPoint2D at, double rotation, double scale) {
  const int32_t b = FindBlock(name);
  if (b < 0) return -1;
  TObject o;
  o.Id = id;
  o.Kind = TObjKind::Block;
  o.Block = b;
  o.Origin = at;
  o.Rotation = rotation;
  o.Scale = scale;
  return Push(std::move(o));
}

int32_t TDrawing::AddBlockRef(int32_t id, const std::string& name, const TTransform2D& placement) {
  const int32_t idx = AddBlockRef(id, name, {placement.E, placement.F}, std::atan2(placement.B, placement.A),
                                  std::hypot(placement.A, placement.B));
  if (idx < 0) return -1;
  TObject& o = objects_[static_cast<size_t>(idx)];
  o.Affine = true;
  o.Xform = placement;
  ComputeBox(o);
  return idx;
}

int32_t TDrawing::AddText(int32_t id, const std::string& text, TPoint2D p0, TPoint2D p1, double height,
                          const std::string& font) {
  TObject o;
  o.Id = id;
  o.Kind = TObjKind::Text;
  o.Points = {p0, p1};
  o.Text = text;
  o.Height = height;
  o.FontName = font;
  return Push(std::move(o));
}

namespace {

// An arc's end angle brought above its start (a full turn at most).
double ArcEnd(double a0, double a1) {
  while (a1 <= a0) a1 += 2 * M_PI;
  while (a1 - a0 > 2 * M_PI) a1 -= 2 * M_PI;
  return a1;
}

}  // namespace

int32_t TDrawing::AddArc(int32_t id, TPoint2D centre, double radius, double a0, double a1) {
  TObject o;
  o.Id = id;
  o.Kind = TObjKind::Arc;
  o.Origin = centre;
  o.Radius = radius;
  o.StartAngle = a0;
  o.EndAngle = ArcEnd(a0, a1);
  o.Points = CurveOutline(centre, {radius, 0}, {0, radius}, o.StartAngle, o.EndAngle);
  return Push(std::move(o));
}

int32_t TDrawing::AddCircle(int32_t id, TPoint2D centre, double radius) {
  TObject o;
  o.Id = id;
  o.Kind = TObjKind::Circle;
  o.Origin = centre;
  o.Radius = radius;
  o.EndAngle = 2 * M_PI;
  o.Points = CurveOutline(centre, {radius, 0}, {0, radius}, 0, 2 * M_PI);
  return Push(std::move(o));
}

int32_t TDrawing::AddEllipse(int32_t id, TPoint2D centre, TPoint2D majorAxis, double ratio, double t0, double t1) {
  TObject o;
  o.Id = id;
  o.Kind = TObjKind::Ellipse;
  o.Origin = centre;
  o.MajorAxis = majorAxis;
  o.Ratio = ratio;
  o.StartAngle = t0;
  o.EndAngle = ArcEnd(t0, t1);
  const TPoint2D minor{-majorAxis.Y * ratio, majorAxis.X * ratio};
  o.Points = CurveOutline(centre, majorAxis, minor, o.StartAngle, o.EndAngle);
  return Push(std::move(o));
}

int32_t TDrawing::AddVectText(int32_t id, const std::string& text, uint8_t fontNo, double height, double rotation,
                              uint8_t horzJust, uint8_t vertJust, TPoint2D at) {
  TObject o;
  o.Id = id;
  o.Kind = TObjKind::VectText;
  o.Text = text;
  o.FontNo = fontNo;
  o.Height = height;
  o.Rotation = rotation;
  o.HorzJust = horzJust;
  o.VertJust = vertJust;
  o.Origin = at;
  return Push(std::move(o));
}

std::pair<size_t, size_t> TDrawing::SortedIdRange(int32_t id) const {
  auto a = std::lower_bound(objects_.begin(), objects_.end(), id, [](const TObject& o, int32_t v) { return o.Id < v; });
  auto b = std::upper_bound(a, objects_.end(), id, [](int32_t v, const TObject& o) { return v < o.Id; });
  return {static_cast<size_t>(a - objects_.begin()), static_cast<size_t>(b - objects_.begin())};
}

int32_t TDrawing::FindObjectIndex(int32_t id) const {
  if (idsSorted_) {
    const auto [a, b] = SortedIdRange(id);
    for (size_t i = a; i < b; ++i)
      if (!objects_[i].Deleted) return static_cast<int32_t>(i);
    return -1;
  }
  int32_t best = -1;
  auto [a, b] = ids_.equal_range(id);
  for (auto it = a; it != b; ++it)
    if (!objects_[static_cast<size_t>(it->second)].Deleted && (best < 0 || it->second < best)) best = it->second;
  return best;
}

const TObject* TDrawing::FindObject(int32_t id) const {
  const int32_t i = FindObjectIndex(id);
  return i < 0 ? nullptr : &objects_[static_cast<size_t>(i)];
}

bool TDrawing::DeleteObject(int32_t id) {
  bool any = false;
  auto drop = [&](TObject& o) {
    if (!o.Deleted) {
      o.Deleted = true;
      --live_;
      any = true;
    }
  };
  if (idsSorted_) {
    const auto [a, b] = SortedIdRange(id);
    for (size_t i = a; i < b; ++i) drop(objects_[i]);
  } else {
    auto [a, b] = ids_.equal_range(id);
    for (auto it = a; it != b; ++it) drop(objects_[static_cast<size_t>(it->second)]);
    ids_.erase(id);
  }
  if (any) grid_.reset();
  // Only the tail of deleted slots is dropped, so indices of live objects never move.
  while (!objects_.empty() && objects_.back().Deleted) objects_.pop_back();
  return any;
}

void TDrawing::Clear() {
  objects_.clear();
  ids_.clear();
  idsSorted_ = true;
  live_ = 0;
  maxVectTextHeight_ = 0;
  grid_.reset();
}

TRect2D TDrawing::Extents() const {
  TRect2D r;
  for (const TObject& o : objects_)
    if (!o.Deleted) r.Extend(o.Box);
  return r;
}

void TDrawing::BuildIndex() const {
  auto g = std::make_unique<Grid>();
  g->box = Extents();
  const size_t n = objects_.size();
  if (!g->box.Valid()) g->box = {0, 0, 1, 1};
  const int side = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(n) / 2)), 1, 512);
  g->nx = g->ny = side;
  g->cw = std::max(g->box.Width() / side, 1e-9);
  g->ch = std::max(g->box.Height() / side, 1e-9);
  const size_t nCells = static_cast<size_t>(side) * side;
  g->start.assign(nCells + 1, 0);
  g->stamp.assign(n, 0);
  g->entries.resize(n);
  // Two passes over the objects: count each cell's, then place them.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      for (size_t c = 0; c < nCells; ++c) g->start[c + 1] += g->start[c];
      g->items.resize(g->start[nCells]);
    }
    std::vector<uint32_t> fill;
    if (pass == 1) fill.assign(g->start.begin(), g->start.end() - 1);
    for (size_t i = 0; i < n; ++i) {
      const TObject& o = objects_[i];
      if (o.Deleted || !o.Box.Valid()) continue;
      const int x0 = g->Cx(o.Box.Left), x1 = g->Cx(o.Box.Right), y0 = g->Cy(o.Box.Bottom), y1 = g->Cy(o.Box.Top);
      const bool big = (x1 - x0 + 1) * (y1 - y0 + 1) > 16;
      if (pass == 0) {
        g->entries[i] = {o.Box, o.Layer, true};
        if (big) g->big.push_back(static_cast<int32_t>(i));
      }
      if (big) continue;
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          const size_t c = static_cast<size_t>(y) * side + x;
          if (pass == 0)
            ++g->start[c + 1];
          else
            g->items[fill[c]++] = static_cast<int32_t>(i);
        }
    }
  }
  grid_ = std::move(g);
}

void TDrawing::Query(const TRect2D& r, std::vector<int32_t>& out) const {
  out.clear();
  if (!r.Valid() || objects_.empty()) return;
  if (!grid_) BuildIndex();
  const Grid& g = *grid_;
  const size_t n = g.entries.size();
  auto meets = [&](size_t i) {
    const Grid::Entry& e = g.entries[i];
    return e.live && Layers[e.layer].Visible && e.box.Intersects(r);
  };
  const int x0 = g.Cx(r.Left), x1 = g.Cx(r.Right), y0 = g.Cy(r.Bottom), y1 = g.Cy(r.Top);
  const bool inGrid = r.Intersects(g.box);
  // A view over much of the drawing is answered by one pass in drawing order: cheaper than
  // collecting from the cells and sorting what they gave.
  if (inGrid && static_cast<int64_t>(x1 - x0 + 1) * (y1 - y0 + 1) * 4 >= static_cast<int64_t>(g.nx) * g.ny) {
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
      if (meets(i)) out.push_back(static_cast<int32_t>(i));
    return;
  }
  if (++g.round == 0) {
    std::fill(g.stamp.begin(), g.stamp.end(), 0);
    g.round = 1;
  }
  auto take = [&](int32_t i) {
    uint32_t& st = g.stamp[static_cast<size_t>(i)];
    if (st == g.round) return;
    st = g.round;
    if (meets(static_cast<size_t>(i))) out.push_back(i);
  };
  for (int32_t i : g.big) take(i);
  if (inGrid) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        for (size_t c = static_cast<size_t>(y) * g.nx + x, k = g.start[c]; k < g.start[c + 1]; ++k) take(g.items[k]);
  }
  std::sort(out.begin(), out.end());
}

namespace {

double SegDist(TPoint2D p, TPoint2D a, TPoint2D b) {
  const double dx = b.X - a.X, dy = b.Y - a.Y, l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / l2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy));
}

bool InPolygon(TPoint2D p, const std::vector<TPoint2D>& v) {
  bool in = false;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
    if ((v[i].Y > p.Y) != (v[j].Y > p.Y) &&
        p.X < (v[j].X - v[i].X) * (p.Y - v[i].Y) / (v[j].Y - v[i].Y) + v[i].X)
      in = !in;
  }
  return in;
}

double BoxDist(const TRect2D& r, TPoint2D p) {
  const double dx = std::max({r.Left - p.X, 0.0, p.X - r.Right});
  const double dy = std::max({r.Bottom - p.Y, 0.0, p.Y - r.Top});
  return std::hypot(dx, dy);
}

}  // namespace

double TDrawing::DistanceTo(const TObject& o, TPoint2D p) const {
  double d = std::numeric_limits<double>::infinity();
  switch (o.Kind) {
    case TObjKind::Line:
    case TObjKind::Polyline:
    case TObjKind::Polygon:
    case TObjKind::Arc:
    case TObjKind::Circle:
    case TObjKind::Ellipse: {
      const auto& v = o.Points;
      if (v.size() == 1) return std::hypot(p.X - v[0].X, p.Y - v[0].Y);
      for (size_t i = 1; i < v.size(); ++i) d = std::min(d, SegDist(p, v[i - 1], v[i]));
      if (o.Kind == TObjKind::Polygon && v.size() > 2) {
        d = std::min(d, SegDist(p, v.back(), v.front()));
        if (InPolygon(p, v)) d = 0;
      }
      return d;
    }
    case TObjKind::Block:
    case TObjKind::Text:
    case TObjKind::VectText:
      return BoxDist(o.Box, p);
  }
  return d;
}

int32_t TDrawing::Pick(TPoint2D p, double aperture) const {
  std::vector<int32_t> cand;
  Query({p.X - aperture, p.Y - aperture, p.X + aperture, p.Y + aperture}, cand);
  int32_t best = -1;
  double bestD = aperture;
  for (int32_t i : cand) {
    const double d = DistanceTo(objects_[static_cast<size_t>(i)], p);
    if (d <= bestD) {  // later objects lie on top: an equal distance goes to them
      bestD = d;
      best = i;
    }
  }
  return best;
}

TRect2D TViewport::Visible() const {
  const TPoint2D a = ToDrawing(0, Height), b = ToDrawing(Width, 0);
  return {a.X, a.Y, b.X, b.Y};
}

void TViewport::ZoomTo(const TRect2D& r) {
  if (!r.Valid()) return;
  Center = r.Center();
  const double w = r.Width() * 1.05, h = r.Height() * 1.05;
  if (w <= 0 && h <= 0) return;
  const double sx = w > 0 ? Width / w : std::numeric_limits<double>::infinity();
  const double sy = h > 0 ? Height / h : std::numeric_limits<double>::infinity();
  PixelsPerUnit = std::min(sx, sy);
}

void TViewport::ZoomAt(double factor, double sx, double sy) {
  if (!(factor > 0)) return;
  const TPoint2D before = ToDrawing(sx, sy);
  PixelsPerUnit = std::clamp(PixelsPerUnit * factor, 1e-7, 1e7);
  const TPoint2D after = ToDrawing(sx, sy);
  Center.X += before.X - after.X;
  Center.Y += before.Y - after.Y;
}

void TViewport::PanPixels(double dx, double dy) {
  Center.X -= dx / PixelsPerUnit;
  Center.Y += dy / PixelsPerUnit;
}

}  // namespace kv::cad
