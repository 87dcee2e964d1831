/*
 * Holds the drawing in flat arrays: small records in drawing order, each pointing at a run in one
 * shared point array and, where needed, at a set of rare fields. The Add methods turn their
 * arguments into such a record and hand it to Push, which stores it, works out its bounds and
 * drops the grid. Query rebuilds the grid when it is gone and uses it to find objects by bounds;
 * Pick refines that answer by true distance. Indices are slots, so deletion marks a slot and trims
 * only the end of the list. The viewport at the end maps between pixels and drawing units
 * independently of the drawing.
 */
#include "cad/cadmodel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/vsstring.h"

namespace kv::cad {

// The first point replaces an empty rectangle instead of joining it. Otherwise the default zeros
// would count as coordinates, and extending by (5, 7) would drag the box back to the origin.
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

// Bounds that only touch count as meeting, so the box of a horizontal line, which has no height,
// can still be found.
bool TRect2D::Intersects(const TRect2D& r) const {
  return Valid() && r.Valid() && Left <= r.Right && r.Left <= Right && Bottom <= r.Top && r.Bottom <= Top;
}

TTransform2D TTransform2D::Place(double rot, double s, TPoint2D at) {
  // The matrix columns are the images of the two axes: a quarter turn at scale 2 sends (1, 0) to
  // (0, 2) and (0, 1) to (-2, 0), before the move.
  const double c = std::cos(rot) * s, n = std::sin(rot) * s;
  return {c, n, -n, c, at.X, at.Y};
}

double TTransform2D::MaxStretch() const {
  // The larger singular value of the 2 x 2 part.
  const double p = A * A + B * B, q = C * C + D * D, r = A * C + B * D;
  return std::sqrt((p + q + std::sqrt((p - q) * (p - q) + 4 * r * r)) / 2);
}

bool TTransform2D::Similar() const {
  // p and q are the squared lengths of the images of the two axes and r is their dot product.
  // Equal lengths at right angles mean the same stretch everywhere.
  const double p = A * A + B * B, q = C * C + D * D, r = A * C + B * D;
  // The tolerance grows with the matrix, so the verdict does not depend on the units or the scale.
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
  // Solves the chord formula above for the angle that just reaches tol. For a full circle of
  // radius 100 and tol 0.01 that angle is about 0.0283, giving 223 chords instead of the minimum
  // 32. With r no larger than tol the formula is skipped, and the minimum applies.
  if (tol > 0 && r > tol) steps = std::max(steps, std::ceil(span / (2 * std::acos(1 - tol / r))));
  // The clamp comes before the cast, because for a huge radius the step count can exceed what an
  // int holds, or even be infinite.
  const int n = static_cast<int>(std::clamp(steps, 2.0, static_cast<double>(kMaxCurveSteps)));
  std::vector<TPoint2D> pts;
  pts.reserve(static_cast<size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    // The last point uses t1 itself, so rounding in the interpolation cannot shift the end of the
    // curve.
    const double t = i == n ? t1 : t0 + (t1 - t0) * i / n;
    const double ct = std::cos(t), st = std::sin(t);
    pts.push_back({c.X + u.X * ct + v.X * st, c.Y + u.Y * ct + v.Y * st});
  }
  return pts;
}

void TSourceBlock::AddArc(TPoint2D c, double r, double a0, double a1) {
  // Chords span at most a sixteenth of pi whatever the radius, and there are at least four: a
  // quarter turn gets 8.
  const int steps = std::max(4, static_cast<int>(std::ceil(std::fabs(a1 - a0) / (M_PI / 16))));
  std::vector<TPoint2D> pts;
  for (int i = 0; i <= steps; ++i) {
    const double a = a0 + (a1 - a0) * i / steps;
    pts.push_back({c.X + r * std::cos(a), c.Y + r * std::sin(a)});
  }
  AddPolyline(std::move(pts));
}

// Circles keep no points, so their bounds come from centre and radius. A block without elements
// ends with an invalid box, a case TDrawing::ComputeBox handles separately.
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

std::array<TPoint2D, 4> VectTextCorners(const std::string& text, double h, double rotation, uint8_t horzJust,
                                        uint8_t vertJust, TPoint2D at) {
  const double w = TextWidth(text, h);
  // Works out the box's lower left corner relative to the insertion point, before turning. Ten
  // characters of height 1 are 6 wide, so x0 is -6 for right, -3 for centre and 0 for left.
  const double x0 = horzJust == jhRight ? -w : horzJust == jhCenter ? -w / 2 : 0;
  const double y0 = vertJust == jvTop ? -h : vertJust == jvCenter ? -h / 2 : 0;
  const TTransform2D t = TTransform2D::Place(rotation, 1, at);
  // The corners run counter-clockwise from the lower left one of the unturned box.
  return {t.Apply({x0, y0}), t.Apply({x0 + w, y0}), t.Apply({x0 + w, y0 + h}), t.Apply({x0, y0 + h})};
}

std::array<TPoint2D, 4> TObject::TextCorners() const {
  return VectTextCorners(Text, Height, Rotation, HorzJust, VertJust, Origin);
}

// A uniform grid over the drawing's extents; objects larger than a few cells go to a list that
// every query looks at. The bounds it tests are the records' own.
struct TDrawing::Grid {
  TRect2D box;
  int nx = 1, ny = 1;
  double cw = 1, ch = 1;
  // The objects of cell c are items[start[c]] up to items[start[c + 1]]: one array for all
  // cells, not a vector each.
  std::vector<uint32_t> start;
  std::vector<int32_t> items;
  // Slots of the large objects; they are not in items as well.
  std::vector<int32_t> big;
  // stamp[i] equals round once the current query has looked at slot i, so an object lying in
  // several cells is taken once without clearing the array per query. Both change inside const
  // queries, so queries on one drawing must not run at the same time on several threads.
  mutable std::vector<uint32_t> stamp;
  mutable uint32_t round = 0;

  // Coordinates outside the box fall into the edge cells. This also puts the box's own right edge,
  // which would compute as nx, into the last column.
  int Cx(double x) const { return std::clamp(static_cast<int>((x - box.Left) / cw), 0, nx - 1); }
  int Cy(double y) const { return std::clamp(static_cast<int>((y - box.Bottom) / ch), 0, ny - 1); }
};

// Puts the empty text at index 0, the value Intern returns for an empty string and the default in
// TObjExtra.
TDrawing::TDrawing() { texts_.emplace_back(); }
// Defined here because destroying grid_ needs the complete Grid type, which the header only
// declares.
TDrawing::~TDrawing() = default;

int32_t TDrawing::DefineBlock(TSourceBlock block) {
  block.ComputeBox();
  auto it = blockIndex_.find(block.Name);
  if (it != blockIndex_.end()) {
    // A block of a known name takes over the old index, so instances that hold the index now refer
    // to the new definition.
    blocks_[static_cast<size_t>(it->second)] = std::move(block);
    return it->second;
  }
  const int32_t idx = static_cast<int32_t>(blocks_.size());
  blockIndex_[block.Name] = idx;
  blocks_.push_back(std::move(block));
  return idx;
}

void TDrawing::DropBlocksFrom(int32_t count) {
  // Blocks go from the end only, so the indices of those that stay do not change. A negative count
  // drops them all.
  while (BlockCount() > std::max(count, 0)) {
    blockIndex_.erase(blocks_.back().Name);
    blocks_.pop_back();
  }
}

int32_t TDrawing::FindBlock(const std::string& name) const {
  auto it = blockIndex_.find(name);
  return it == blockIndex_.end() ? -1 : it->second;
}

uint32_t TDrawing::Intern(const std::string& s) {
  if (s.empty()) return 0;
  auto it = textIndex_.find(s);
  if (it != textIndex_.end()) return it->second;
  const auto idx = static_cast<uint32_t>(texts_.size());
  texts_.push_back(s);  // a deque: the texts before it stay where they are
  // The key is a view into the stored copy, not into s, which may be gone after the call.
  textIndex_.emplace(texts_.back(), idx);
  return idx;
}

// Gives the record a set of rare fields on first need. The reference holds only until extras_ next
// grows.
TObjExtra& TDrawing::ExtraOf(TObjRec& r) {
  if (r.Extra < 0) {
    r.Extra = static_cast<int32_t>(extras_.size());
    extras_.emplace_back();
  }
  return extras_[static_cast<size_t>(r.Extra)];
}

// r must be an element of recs_, since its index is worked out from its address, and its kind,
// points and rare fields must already be in place.
void TDrawing::ComputeBox(TObjRec& r) const {
  r.Box = {};
  const TObjView o(*this, static_cast<int32_t>(&r - recs_.data()));
  const TPoint2D* p = points_.data() + r.First;
  switch (r.Kind) {
    case TObjKind::Line:
    case TObjKind::Polyline:
    case TObjKind::Polygon:
    case TObjKind::Arc:
    case TObjKind::Circle:
    case TObjKind::Ellipse:
    case TObjKind::Text:
      for (uint32_t i = 0; i < r.Count; ++i) r.Box.Extend(p[i]);
      if (r.Kind == TObjKind::Text && r.Count == 2) {
        // The text may run past its box; its drawn extent counts too.
        const double x0 = std::min(p[0].X, p[1].X), y0 = std::min(p[0].Y, p[1].Y);
        // A text of ten characters and height 2 is taken as 12 wide, so in a box from (0, 0) to
        // (5, 3) it extends the bounds to x = 12 while the top stays at 3.
        r.Box.Extend(TPoint2D{x0 + TextWidth(o.Text(), o.Height()), y0 + o.Height()});
      }
      break;
    case TObjKind::Block: {
      const TRect2D& b = blocks_[static_cast<size_t>(o.Block())].Box;
      if (!b.Valid()) {
        // An instance of an empty block still gets bounds, a single point at its origin, so
        // queries can find it.
        r.Box.Extend(o.Origin());
        break;
      }
      const TTransform2D t = o.Placement();
      // After a turn any corner may be the outermost one, so all four are transformed. The result
      // encloses the turned box and can be looser than the shapes inside it.
      for (TPoint2D q : {TPoint2D{b.Left, b.Bottom}, TPoint2D{b.Right, b.Bottom}, TPoint2D{b.Right, b.Top},
                         TPoint2D{b.Left, b.Top}})
        r.Box.Extend(t.Apply(q));
      break;
    }
    case TObjKind::VectText:
      for (TPoint2D q : VectTextCorners(o.Text(), o.Height(), o.Rotation(), o.HorzJust(), o.VertJust(), o.Origin()))
        r.Box.Extend(q);
      break;
  }
}

// The common end of all Add methods. x is copied when given, and it must be given for vector text,
// whose height is read from it below.
int32_t TDrawing::Push(TObjRec r, const TPoint2D* pts, size_t n, const TObjExtra* x) {
  r.Layer = CurrentLayer;
  r.First = static_cast<uint32_t>(points_.size());
  r.Count = static_cast<uint32_t>(n);
  points_.insert(points_.end(), pts, pts + n);
  if (x) {
    r.Extra = static_cast<int32_t>(extras_.size());
    extras_.push_back(*x);
  }
  const int32_t idx = static_cast<int32_t>(recs_.size());
  // The first id lower than its predecessor ends the sorted state: ids 1, 2, 5 are searched in
  // recs_ itself, but adding 3 next fills ids_ from the live records. Equal ids keep the order.
  if (idsSorted_ && !recs_.empty() && r.Id < recs_.back().Id) {
    idsSorted_ = false;
    for (size_t i = 0; i < recs_.size(); ++i)
      if (!recs_[i].Has(TObjRec::kDeleted)) ids_.emplace(recs_[i].Id, static_cast<int32_t>(i));
  }
  if (!idsSorted_) ids_.emplace(r.Id, idx);
  if (r.Kind == TObjKind::VectText) maxVectTextHeight_ = std::max(maxVectTextHeight_, x->Height);
  recs_.push_back(r);
  // The record is stored first because ComputeBox finds its index from its place in recs_.
  ComputeBox(recs_.back());
  ++live_;
  // The grid holds slots and cells worked out from the old set of objects, so each change to slots
  // or bounds has to drop it.
  grid_.reset();
  return idx;
}

namespace {

TObjRec Rec(int32_t id, TObjKind kind) {
  TObjRec r;
  r.Id = id;
  r.Kind = kind;
  return r;
}

}  // namespace

int32_t TDrawing::AddLine(int32_t id, TPoint2D a, TPoint2D b) {
  const TPoint2D p[2] = {a, b};
  return Push(Rec(id, TObjKind::Line), p, 2, nullptr);
}

int32_t TDrawing::AddPolyline(int32_t id, const std::vector<TPoint2D>& pts, bool closed) {
  return Push(Rec(id, closed ? TObjKind::Polygon : TObjKind::Polyline), pts.data(), pts.size(), nullptr);
}

int32_t TDrawing::AddBlockRef(int32_t id, const std::string& name, TPoint2D at, double rotation, double scale) {
  const int32_t b = FindBlock(name);
  if (b < 0) return -1;
  TObjExtra x;
  x.Block = b;
  x.Origin = at;
  x.Rotation = rotation;
  x.Scale = scale;
  return Push(Rec(id, TObjKind::Block), nullptr, 0, &x);
}

int32_t TDrawing::AddBlockRef(int32_t id, const std::string& name, const TTransform2D& placement) {
  const int32_t b = FindBlock(name);
  if (b < 0) return -1;
  TObjExtra x;
  x.Block = b;
  x.Origin = {placement.E, placement.F};
  // Reads turn and scale from the image of the x axis alone. For A = 0, B = 2 that is a quarter
  // turn at scale 2, whatever C and D say; the exact matrix is kept in Xform.
  x.Rotation = std::atan2(placement.B, placement.A);
  x.Scale = std::hypot(placement.A, placement.B);
  x.Xform = placement;
  TObjRec r = Rec(id, TObjKind::Block);
  // Without this flag Placement would rebuild the transform from the rough fields and lose uneven
  // or mirrored scales.
  r.Set(TObjRec::kAffine, true);
  return Push(r, nullptr, 0, &x);
}

int32_t TDrawing::AddText(int32_t id, const std::string& text, TPoint2D p0, TPoint2D p1, double height,
                          const std::string& font) {
  TObjExtra x;
  x.Text = Intern(text);
  x.Height = height;
  x.FontName = Intern(font);
  const TPoint2D p[2] = {p0, p1};
  return Push(Rec(id, TObjKind::Text), p, 2, &x);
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
  TObjExtra x;
  x.Origin = centre;
  x.Radius = radius;
  x.StartAngle = a0;
  // ArcEnd adds or takes whole turns: from 0 to -pi/2 becomes 0 to 3pi/2. Equal angles become a
  // full turn, not an empty arc.
  x.EndAngle = ArcEnd(a0, a1);
  const std::vector<TPoint2D> pts = CurveOutline(centre, {radius, 0}, {0, radius}, x.StartAngle, x.EndAngle);
  return Push(Rec(id, TObjKind::Arc), pts.data(), pts.size(), &x);
}

int32_t TDrawing::AddCircle(int32_t id, TPoint2D centre, double radius) {
  TObjExtra x;
  x.Origin = centre;
  x.Radius = radius;
  x.EndAngle = 2 * M_PI;
  const std::vector<TPoint2D> pts = CurveOutline(centre, {radius, 0}, {0, radius}, 0, 2 * M_PI);
  return Push(Rec(id, TObjKind::Circle), pts.data(), pts.size(), &x);
}

int32_t TDrawing::AddEllipse(int32_t id, TPoint2D centre, TPoint2D majorAxis, double ratio, double t0, double t1) {
  TObjExtra x;
  x.Origin = centre;
  x.MajorAxis = majorAxis;
  x.Ratio = ratio;
  x.StartAngle = t0;
  x.EndAngle = ArcEnd(t0, t1);
  // The major axis turned a quarter counter-clockwise and shortened by ratio: (4, 0) at ratio 0.5
  // gives a minor axis of (0, 2).
  const TPoint2D minor{-majorAxis.Y * ratio, majorAxis.X * ratio};
  const std::vector<TPoint2D> pts = CurveOutline(centre, majorAxis, minor, x.StartAngle, x.EndAngle);
  return Push(Rec(id, TObjKind::Ellipse), pts.data(), pts.size(), &x);
}

int32_t TDrawing::AddVectText(int32_t id, const std::string& text, uint8_t fontNo, double height, double rotation,
                              uint8_t horzJust, uint8_t vertJust, TPoint2D at) {
  TObjExtra x;
  x.Text = Intern(text);
  x.FontNo = fontNo;
  x.Height = height;
  x.Rotation = rotation;
  x.HorzJust = horzJust;
  x.VertJust = vertJust;
  x.Origin = at;
  return Push(Rec(id, TObjKind::VectText), nullptr, 0, &x);
}

TObject TDrawing::Get(int32_t index) const {
  const TObjView v(*this, index);
  const TObjExtra& x = v.Extra();
  TObject o;
  o.Id = v.Id();
  o.Layer = v.Layer();
  o.Kind = v.Kind();
  o.FontNo = x.FontNo;
  o.HorzJust = x.HorzJust;
  o.VertJust = x.VertJust;
  o.Highlight = v.Highlight();
  o.Deleted = v.Deleted();
  o.Anchored = v.Anchored();
  o.Affine = v.Affine();
  o.Block = x.Block;
  o.Points.assign(v.Points(), v.Points() + v.PointCount());
  o.Origin = x.Origin;
  o.Rotation = x.Rotation;
  o.Scale = x.Scale;
  o.Height = x.Height;
  o.Radius = x.Radius;
  o.StartAngle = x.StartAngle;
  o.EndAngle = x.EndAngle;
  o.Ratio = x.Ratio;
  o.MajorAxis = x.MajorAxis;
  o.Text = v.Text();
  o.FontName = v.FontName();
  o.Box = v.Box();
  o.Anchor = x.Anchor;
  o.Xform = x.Xform;
  return o;
}

void TDrawing::Replace(int32_t index, const TObject& o) {
  TObjRec& r = recs_[static_cast<size_t>(index)];
  const bool wasLive = !r.Has(TObjRec::kDeleted);
  if (r.Id != o.Id && !idsSorted_) {
    for (auto [a, b] = ids_.equal_range(r.Id); a != b; ++a)
      if (a->second == index) {
        ids_.erase(a);
        break;
      }
    ids_.emplace(o.Id, index);
  } else if (r.Id != o.Id) {
    // A new id may break the order the look-up by id relies on.
    const bool inOrder = (index == 0 || recs_[static_cast<size_t>(index) - 1].Id <= o.Id) &&
                         (static_cast<size_t>(index) + 1 == recs_.size() || o.Id <= recs_[static_cast<size_t>(index) + 1].Id);
    // The other ids are already in order, so comparing with the two neighbours is enough.
    if (!inOrder) {
      idsSorted_ = false;
      // The record still holds its old id here, so the map takes the new one for this slot
      // directly from o.
      for (size_t i = 0; i < recs_.size(); ++i)
        if (!recs_[i].Has(TObjRec::kDeleted)) ids_.emplace(i == static_cast<size_t>(index) ? o.Id : recs_[i].Id,
                                                           static_cast<int32_t>(i));
    }
  }
  r.Id = o.Id;
  r.Layer = o.Layer;
  r.Kind = o.Kind;
  r.Set(TObjRec::kHighlight, o.Highlight);
  r.Set(TObjRec::kDeleted, o.Deleted);
  r.Set(TObjRec::kAnchored, o.Anchored);
  r.Set(TObjRec::kAffine, o.Affine);
  // A run that is no longer than the old one is written in place; a longer one goes to the end of
  // points_, since growing in place would overwrite another object's points.
  if (o.Points.size() <= r.Count) {
    std::copy(o.Points.begin(), o.Points.end(), points_.begin() + r.First);
  } else {  // the old run is left unused
    r.First = static_cast<uint32_t>(points_.size());
    points_.insert(points_.end(), o.Points.begin(), o.Points.end());
  }
  r.Count = static_cast<uint32_t>(o.Points.size());
  // Every replaced object gets rare fields, even a plain line. The Intern calls below touch only
  // the texts, so x stays valid.
  TObjExtra& x = ExtraOf(recs_[static_cast<size_t>(index)]);
  x.Origin = o.Origin;
  x.Rotation = o.Rotation;
  x.Scale = o.Scale;
  x.Height = o.Height;
  x.Radius = o.Radius;
  x.StartAngle = o.StartAngle;
  x.EndAngle = o.EndAngle;
  x.Ratio = o.Ratio;
  x.MajorAxis = o.MajorAxis;
  x.Anchor = o.Anchor;
  x.Xform = o.Xform;
  x.Block = o.Block;
  x.FontNo = o.FontNo;
  x.HorzJust = o.HorzJust;
  x.VertJust = o.VertJust;
  x.Text = Intern(o.Text);
  x.FontName = Intern(o.FontName);
  TObjRec& rr = recs_[static_cast<size_t>(index)];
  ComputeBox(rr);
  if (rr.Kind == TObjKind::VectText) maxVectTextHeight_ = std::max(maxVectTextHeight_, x.Height);
  // Changes by +1 when a deleted slot comes back, by -1 when a live one is marked deleted, and by
  // 0 otherwise.
  live_ += (o.Deleted ? 0 : 1) - (wasLive ? 1 : 0);
  grid_.reset();
}

// Bounds do not depend on the highlight, so the grid can stay.
void TDrawing::SetHighlight(int32_t index, bool on) { recs_[static_cast<size_t>(index)].Set(TObjRec::kHighlight, on); }

void TDrawing::SetAnchor(int32_t index, TPoint2D at) {
  TObjRec& r = recs_[static_cast<size_t>(index)];
  r.Set(TObjRec::kAnchored, true);
  ExtraOf(r).Anchor = at;
}

std::pair<size_t, size_t> TDrawing::SortedIdRange(int32_t id) const {
  auto a = std::lower_bound(recs_.begin(), recs_.end(), id, [](const TObjRec& o, int32_t v) { return o.Id < v; });
  auto b = std::upper_bound(a, recs_.end(), id, [](int32_t v, const TObjRec& o) { return v < o.Id; });
  return {static_cast<size_t>(a - recs_.begin()), static_cast<size_t>(b - recs_.begin())};
}

int32_t TDrawing::FindObjectIndex(int32_t id) const {
  if (idsSorted_) {
    const auto [a, b] = SortedIdRange(id);
    for (size_t i = a; i < b; ++i)
      if (!recs_[i].Has(TObjRec::kDeleted)) return static_cast<int32_t>(i);
    return -1;
  }
  // Entries of equal id come from the map in no order to rely on, so the lowest live slot is
  // sought, matching what the sorted path returns.
  int32_t best = -1;
  auto [a, b] = ids_.equal_range(id);
  for (auto it = a; it != b; ++it)
    if (!recs_[static_cast<size_t>(it->second)].Has(TObjRec::kDeleted) && (best < 0 || it->second < best))
      best = it->second;
  return best;
}

std::optional<TObject> TDrawing::FindObject(int32_t id) const {
  const int32_t i = FindObjectIndex(id);
  if (i < 0) return std::nullopt;
  return Get(i);
}

bool TDrawing::DeleteObject(int32_t id) {
  bool any = false;
  // Skips slots already marked, so live_ goes down once per object.
  auto drop = [&](TObjRec& o) {
    if (!o.Has(TObjRec::kDeleted)) {
      o.Set(TObjRec::kDeleted, true);
      --live_;
      any = true;
    }
  };
  if (idsSorted_) {
    const auto [a, b] = SortedIdRange(id);
    for (size_t i = a; i < b; ++i) drop(recs_[i]);
  } else {
    auto [a, b] = ids_.equal_range(id);
    for (auto it = a; it != b; ++it) drop(recs_[static_cast<size_t>(it->second)]);
    ids_.erase(id);
  }
  if (any) grid_.reset();
  // Only the tail of deleted slots is dropped, so indices of live objects never move. Their
  // points and rare fields go with them when they are the last ones held.
  while (!recs_.empty() && recs_.back().Has(TObjRec::kDeleted)) {
    const TObjRec& r = recs_.back();
    // Points can be given back only when this run ends the array; otherwise they stay there unused
    // until Clear. The rare fields follow the same rule.
    if (r.First + r.Count == points_.size()) points_.resize(r.First);
    if (r.Extra >= 0 && static_cast<size_t>(r.Extra) + 1 == extras_.size()) extras_.pop_back();
    recs_.pop_back();
  }
  return any;
}

void TDrawing::Clear() {
  recs_.clear();
  points_.clear();
  extras_.clear();
  // Keeps the empty text at index 0, on which Intern and the default fields depend.
  texts_.resize(1);
  textIndex_.clear();
  ids_.clear();
  idsSorted_ = true;
  live_ = 0;
  maxVectTextHeight_ = 0;
  grid_.reset();
}

TRect2D TDrawing::Extents() const {
  TRect2D r;
  for (const TObjRec& o : recs_)
    if (!o.Has(TObjRec::kDeleted)) r.Extend(o.Box);
  return r;
}

void TDrawing::BuildIndex() const {
  auto g = std::make_unique<Grid>();
  g->box = Extents();
  const size_t n = recs_.size();
  // With no live object the grid still needs a box to divide into cells; a unit square serves.
  if (!g->box.Valid()) g->box = {0, 0, 1, 1};
  // Aims at about two slots per cell: 20000 slots give 100 by 100 cells. The side stops at 512.
  const int side = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(n) / 2)), 1, 512);
  g->nx = g->ny = side;
  // The lower limit prevents a division by zero in Cx when all objects share one x, as a single
  // vertical line does.
  g->cw = std::max(g->box.Width() / side, 1e-9);
  g->ch = std::max(g->box.Height() / side, 1e-9);
  const size_t nCells = static_cast<size_t>(side) * side;
  g->start.assign(nCells + 1, 0);
  g->stamp.assign(n, 0);
  // Two passes over the objects: count each cell's, then place them.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      // Counts were stored one place further on, so running sums turn them into starts: cells with
      // 2, 0 and 3 objects give 0, 2, 2, 5.
      for (size_t c = 0; c < nCells; ++c) g->start[c + 1] += g->start[c];
      g->items.resize(g->start[nCells]);
    }
    std::vector<uint32_t> fill;
    // fill is the next free place in each cell; start itself must stay unchanged for the queries.
    if (pass == 1) fill.assign(g->start.begin(), g->start.end() - 1);
    for (size_t i = 0; i < n; ++i) {
      const TObjRec& o = recs_[i];
      if (o.Has(TObjRec::kDeleted) || !o.Box.Valid()) continue;
      const int x0 = g->Cx(o.Box.Left), x1 = g->Cx(o.Box.Right), y0 = g->Cy(o.Box.Bottom), y1 = g->Cy(o.Box.Top);
      // An object over 4 by 4 cells still goes into the grid, one over 5 by 4 is big. This limits
      // how many entries a single object can take.
      const bool big = (x1 - x0 + 1) * (y1 - y0 + 1) > 16;
      if (pass == 0 && big) g->big.push_back(static_cast<int32_t>(i));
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
  g->big.shrink_to_fit();
  grid_ = std::move(g);
}

void TDrawing::Query(const TRect2D& r, std::vector<int32_t>& out) const {
  out.clear();
  if (!r.Valid() || recs_.empty()) return;
  if (!grid_) BuildIndex();
  const Grid& g = *grid_;
  const size_t n = recs_.size();
  auto meets = [&](size_t i) {
    const TObjRec& e = recs_[i];
    // Visibility is tested here and not when the grid is built, so showing or hiding a layer needs
    // no rebuild.
    return !e.Has(TObjRec::kDeleted) && Layers[e.Layer].Visible && e.Box.Intersects(r);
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
  // When the counter wraps to 0, old stamps could equal a new round and hide objects, so all are
  // cleared and counting restarts at 1.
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
  // Cells and the big list give slots in mixed order; sorting restores drawing order, which Pick
  // relies on for ties.
  std::sort(out.begin(), out.end());
}

namespace {

double SegDist(TPoint2D p, TPoint2D a, TPoint2D b) {
  const double dx = b.X - a.X, dy = b.Y - a.Y, l2 = dx * dx + dy * dy;
  // t is where p projects onto the line, held within 0 and 1 so that beyond an end the distance is
  // to that end point. A segment of no length is treated as the point a.
  double t = l2 > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / l2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy));
}

// Counts crossings of a ray from p towards +x; an odd number means inside. n must not be 0.
bool InPolygon(TPoint2D p, const TPoint2D* v, size_t n) {
  bool in = false;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    // Exactly one end must lie above p, so a corner on the ray is not counted twice, and level
    // edges are skipped before the division by their height.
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

double Distance(TObjKind kind, const TPoint2D* v, size_t n, const TRect2D& box, TPoint2D p) {
  double d = std::numeric_limits<double>::infinity();
  switch (kind) {
    case TObjKind::Line:
    case TObjKind::Polyline:
    case TObjKind::Polygon:
    case TObjKind::Arc:
    case TObjKind::Circle:
    case TObjKind::Ellipse: {
      if (n == 1) return std::hypot(p.X - v[0].X, p.Y - v[0].Y);
      for (size_t i = 1; i < n; ++i) d = std::min(d, SegDist(p, v[i - 1], v[i]));
      if (kind == TObjKind::Polygon && n > 2) {
        // The closing edge is not stored as a repeated point, so it is measured separately.
        d = std::min(d, SegDist(p, v[n - 1], v[0]));
        if (InPolygon(p, v, n)) d = 0;
      }
      return d;
    }
    case TObjKind::Block:
    case TObjKind::Text:
    case TObjKind::VectText:
      return BoxDist(box, p);
  }
  return d;
}

}  // namespace

double TDrawing::DistanceTo(const TObject& o, TPoint2D p) const {
  return Distance(o.Kind, o.Points.data(), o.Points.size(), o.Box, p);
}

double TDrawing::DistanceTo(const TObjView& o, TPoint2D p) const {
  return Distance(o.Kind(), o.Points(), o.PointCount(), o.Box(), p);
}

int32_t TDrawing::Pick(TPoint2D p, double aperture) const {
  std::vector<int32_t> cand;
  // The square reaches past the circle of radius aperture at its corners; bestD starting at
  // aperture rejects what lies there.
  Query({p.X - aperture, p.Y - aperture, p.X + aperture, p.Y + aperture}, cand);
  int32_t best = -1;
  double bestD = aperture;
  for (int32_t i : cand) {
    const double d = DistanceTo(View(i), p);
    if (d <= bestD) {  // later objects lie on top: an equal distance goes to them
      bestD = d;
      best = i;
    }
  }
  return best;
}

TRect2D TViewport::Visible() const {
  // Screen y runs down, so pixel (0, Height) is the lower left corner in the drawing.
  const TPoint2D a = ToDrawing(0, Height), b = ToDrawing(Width, 0);
  return {a.X, a.Y, b.X, b.Y};
}

void TViewport::ZoomTo(const TRect2D& r) {
  if (!r.Valid()) return;
  Center = r.Center();
  const double w = r.Width() * 1.05, h = r.Height() * 1.05;
  if (w <= 0 && h <= 0) return;
  // A side of no size gives an infinite scale, which leaves the choice to the other one. For 100
  // by 50 in 640 by 480 pixels, 640 / 105 is less than 480 / 52.5, so the scale is about 6.1.
  const double sx = w > 0 ? Width / w : std::numeric_limits<double>::infinity();
  const double sy = h > 0 ? Height / h : std::numeric_limits<double>::infinity();
  PixelsPerUnit = std::min(sx, sy);
}

void TViewport::ZoomAt(double factor, double sx, double sy) {
  // Written as a negation so that NaN is refused along with zero and negative factors.
  if (!(factor > 0)) return;
  const TPoint2D before = ToDrawing(sx, sy);
  PixelsPerUnit = std::clamp(PixelsPerUnit * factor, 1e-7, 1e7);
  const TPoint2D after = ToDrawing(sx, sy);
  // Moving the centre by the shift of the point under the cursor brings it back there. It is
  // measured after the clamp, so it also holds when the scale reaches a limit.
  Center.X += before.X - after.X;
  Center.Y += before.Y - after.Y;
}

// The centre moves against the drag so the picture follows it; y has the opposite sign because
// screen y runs down. At 2 pixels per unit, dx = 10 moves the centre 5 units left.
void TViewport::PanPixels(double dx, double dy) {
  Center.X -= dx / PixelsPerUnit;
  Center.Y += dy / PixelsPerUnit;
}

}  // namespace kv::cad
