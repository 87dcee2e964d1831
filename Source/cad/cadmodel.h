// The drawing model of the plan view: 256 styled layers, an ordered list of objects with ids set
// by the caller, named source blocks and their instances, texts, and the view transform. Nothing
// here needs a window; painting is in cadpaint.h.
//
// Drawing coordinates are metres with y up; rotations turn counter-clockwise from +x, in radians.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <unordered_map>
#include <vector>

namespace kv::cad {

struct TPoint2D {
  double X = 0, Y = 0;
  bool operator==(const TPoint2D&) const = default;
};

struct TRect2D {
  double Left = 0, Bottom = 0, Right = -1, Top = -1;  // empty until extended
  bool Valid() const { return Right >= Left && Top >= Bottom; }
  void Extend(TPoint2D p);
  void Extend(const TRect2D& r);
  bool Intersects(const TRect2D& r) const;
  bool Contains(TPoint2D p) const { return p.X >= Left && p.X <= Right && p.Y >= Bottom && p.Y <= Top; }
  double Width() const { return Right - Left; }
  double Height() const { return Top - Bottom; }
  TPoint2D Center() const { return {(Left + Right) / 2, (Bottom + Top) / 2}; }
  bool operator==(const TRect2D&) const = default;
};

// Colours as the settings store them: 0x00BBGGRR.
using TColor = int32_t;
inline constexpr TColor clBlack = 0x000000, clWhite = 0xFFFFFF, clRed = 0x0000FF, clBlue = 0xFF0000,
                        clGreen = 0x008000, clLime = 0x00FF00, clFuchsia = 0xFF00FF, clYellow = 0x00FFFF;

enum class TPenStyle : uint8_t { Solid, Dash, Dot, DashDot };

struct TLayer {
  std::string Name;
  TColor PenColor = clBlack;
  TPenStyle PenStyle = TPenStyle::Solid;
  int PenWidth = 1;
  TColor BrushColor = clWhite;
  bool Visible = true;
  bool Active = true;
  bool Opaque = false;
};

// x' = A x + C y + E, y' = B x + D y + F
struct TTransform2D {
  double A = 1, B = 0, C = 0, D = 1, E = 0, F = 0;
  TPoint2D Apply(TPoint2D p) const { return {A * p.X + C * p.Y + E, B * p.X + D * p.Y + F}; }
  // Turn by rot, scale by s, then move the origin to at.
  static TTransform2D Place(double rot, double s, TPoint2D at);
  // The image of a direction (no move).
  TPoint2D Turn(TPoint2D v) const { return {A * v.X + C * v.Y, B * v.X + D * v.Y}; }
  double Det() const { return A * D - B * C; }
  // The largest factor by which the transform stretches any direction.
  double MaxStretch() const;
  // Equal stretch in every direction (turned, perhaps mirrored): circles stay circles.
  bool Similar() const;
  // this after inner: x -> this(inner(x)).
  TTransform2D operator*(const TTransform2D& inner) const;
  bool operator==(const TTransform2D&) const = default;
};

// Curves are drawn and hit as chords that stay this close to the curve (drawing units, metres).
inline constexpr double kCurveTolerance = 0.01;
// The most chords one curve is given, however large it is.
inline constexpr int kMaxCurveSteps = 1 << 16;
// Points of the elliptic arc c + u cos t + v sin t for t from t0 to t1, its chords within tol
// of the curve (a circle: u and v its radii at right angles).
std::vector<TPoint2D> CurveOutline(TPoint2D c, TPoint2D u, TPoint2D v, double t0, double t1,
                                   double tol = kCurveTolerance);

// A source block: polylines and circles in block units around its origin.
struct TBlockElem {
  enum Kind : uint8_t { Polyline, Circle } kind = Polyline;
  std::vector<TPoint2D> Points;  // polyline vertices
  TPoint2D Center;               // circle
  double Radius = 0;
};
struct TSourceBlock {
  std::string Name;
  std::vector<TBlockElem> Elems;
  TRect2D Box;  // in block units
  void AddLine(TPoint2D a, TPoint2D b) { Elems.push_back({TBlockElem::Polyline, {a, b}, {}, 0}); }
  void AddPolyline(std::vector<TPoint2D> pts) { Elems.push_back({TBlockElem::Polyline, std::move(pts), {}, 0}); }
  void AddCircle(TPoint2D c, double r) { Elems.push_back({TBlockElem::Circle, {}, c, r}); }
  // A circular arc from angle a0 to a1 (radians, counter-clockwise), as a polyline.
  void AddArc(TPoint2D c, double r, double a0, double a1);
  void ComputeBox();
};

// Arc, Circle and Ellipse come in with background drawings; their Points hold the outline as a
// polyline (what is painted and hit), the other fields the exact curve.
enum class TObjKind : uint8_t { Line, Polyline, Polygon, Block, Text, VectText, Arc, Circle, Ellipse };
// Horizontal justification 0 left, 1 right, 2 centre; vertical 0 top, 1 bottom, 2 centre.
enum THorzJust : uint8_t { jhLeft = 0, jhRight = 1, jhCenter = 2 };
enum TVertJust : uint8_t { jvTop = 0, jvBottom = 1, jvCenter = 2 };

// One object with all its fields, as callers read and write it. The drawing does not hold
// objects in this form (see TObjView); it hands out copies.
struct TObject {
  int32_t Id = 0;
  uint8_t Layer = 0;
  TObjKind Kind = TObjKind::Line;
  uint8_t FontNo = 0;  // vector text
  uint8_t HorzJust = jhLeft, VertJust = jvTop;
  bool Highlight = false;
  bool Deleted = false;
  // A label of a point: when symbols are kept readable (TViewport::MinSymbolPixelsPerUnit) the
  // text grows about Anchor, as the point's symbol grows about its origin.
  bool Anchored = false;
  // A block instance placed by a general transform (a background file's insert: uneven or
  // mirrored scales, an extrusion); Origin, Rotation and Scale then describe it only roughly.
  bool Affine = false;
  int32_t Block = -1;            // block instance: index of the source block
  std::vector<TPoint2D> Points;  // line, polyline, polygon; text: its box corners
  TPoint2D Origin;               // block and vector text: insertion point
  double Rotation = 0;
  double Scale = 1;
  double Height = 0;  // text height in drawing units (already scaled)
  // Arc and circle: Origin is the centre, Radius its radius, StartAngle and EndAngle (radians,
  // counter-clockwise) the arc's ends. Ellipse: Origin the centre, MajorAxis the end of the major
  // axis from the centre, Ratio minor / major, the angles its parameters.
  double Radius = 0;
  double StartAngle = 0, EndAngle = 0;
  double Ratio = 1;
  TPoint2D MajorAxis;
  std::string Text;
  std::string FontName;  // text with a box
  TRect2D Box;           // bounds in drawing units
  TPoint2D Anchor;
  TTransform2D Xform;

  // The block-to-drawing transform of a block instance (turn, scale, move).
  TTransform2D Placement() const { return Affine ? Xform : TTransform2D::Place(Rotation, Scale, Origin); }
  // Corners of a vector text's rotated box, in drawing units.
  std::array<TPoint2D, 4> TextCorners() const;
  bool operator==(const TObject&) const = default;
};

// Corners of the rotated box of a vector text of that text, height, turn, justification and point.
std::array<TPoint2D, 4> VectTextCorners(const std::string& text, double height, double rotation, uint8_t horzJust,
                                        uint8_t vertJust, TPoint2D at);

// The fields that only texts, curves and block instances have, kept aside from the record every
// object has: a background of 10^6 lines holds none of them.
struct TObjExtra {
  TPoint2D Origin;
  double Rotation = 0;
  double Scale = 1;
  double Height = 0;
  double Radius = 0;
  double StartAngle = 0, EndAngle = 0;
  double Ratio = 1;
  TPoint2D MajorAxis;
  TPoint2D Anchor;
  TTransform2D Xform;
  int32_t Block = -1;
  uint32_t Text = 0, FontName = 0;  // in the drawing's shared texts
  uint8_t FontNo = 0, HorzJust = jhLeft, VertJust = jvTop;
};

// The record every object has, in drawing order: its bounds, where its points lie in the
// drawing's one array of points, and where its rare fields are (-1: it has none).
struct TObjRec {
  TRect2D Box;
  uint32_t First = 0, Count = 0;
  int32_t Id = 0;
  int32_t Extra = -1;
  uint8_t Layer = 0;
  TObjKind Kind = TObjKind::Line;
  uint8_t Flags = 0;
  enum : uint8_t { kHighlight = 1, kDeleted = 2, kAnchored = 4, kAffine = 8 };
  bool Has(uint8_t f) const { return (Flags & f) != 0; }
  void Set(uint8_t f, bool on) { Flags = static_cast<uint8_t>(on ? Flags | f : Flags & ~f); }
};

class TDrawing;

// A look at one object where the drawing holds it: nothing is copied. Valid until the drawing
// next changes.
class TObjView {
 public:
  TObjView(const TDrawing& d, int32_t index);
  int32_t Index() const { return index_; }
  int32_t Id() const { return r_->Id; }
  uint8_t Layer() const { return r_->Layer; }
  TObjKind Kind() const { return r_->Kind; }
  bool Highlight() const { return r_->Has(TObjRec::kHighlight); }
  bool Deleted() const { return r_->Has(TObjRec::kDeleted); }
  bool Anchored() const { return r_->Has(TObjRec::kAnchored); }
  bool Affine() const { return r_->Has(TObjRec::kAffine); }
  const TRect2D& Box() const { return r_->Box; }
  const TPoint2D* Points() const { return pts_; }
  size_t PointCount() const { return r_->Count; }
  // The rare fields: their defaults where the object has none.
  const TObjExtra& Extra() const { return *x_; }
  TPoint2D Origin() const { return x_->Origin; }
  double Rotation() const { return x_->Rotation; }
  double Height() const { return x_->Height; }
  int32_t Block() const { return x_->Block; }
  uint8_t FontNo() const { return x_->FontNo; }
  uint8_t HorzJust() const { return x_->HorzJust; }
  uint8_t VertJust() const { return x_->VertJust; }
  TPoint2D Anchor() const { return x_->Anchor; }
  inline const std::string& Text() const;
  inline const std::string& FontName() const;
  TTransform2D Placement() const {
    return Affine() ? x_->Xform : TTransform2D::Place(x_->Rotation, x_->Scale, x_->Origin);
  }

 private:
  const TDrawing* d_;
  const TObjRec* r_;
  const TPoint2D* pts_;
  const TObjExtra* x_;
  int32_t index_;
};

// Estimated advance of a text of that many characters and height (drawing units).
double TextWidth(const std::string& utf8, double height);

class TDrawing {
 public:
  TDrawing();
  ~TDrawing();

  std::array<TLayer, 256> Layers;
  uint8_t CurrentLayer = 0;

  // Source blocks (kept across Clear).
  int32_t DefineBlock(TSourceBlock block);  // replaces one of the same name; returns its index
  int32_t FindBlock(const std::string& name) const;
  const TSourceBlock& Block(int32_t index) const { return blocks_[static_cast<size_t>(index)]; }
  int32_t BlockCount() const { return static_cast<int32_t>(blocks_.size()); }
  // Forgets the blocks from index count on (those of a file that failed to read); no live
  // object may still refer to them.
  void DropBlocksFrom(int32_t count);

  // Objects go onto the current layer; each returns the new object's index.
  int32_t AddLine(int32_t id, TPoint2D a, TPoint2D b);
  int32_t AddPolyline(int32_t id, const std::vector<TPoint2D>& pts, bool closed);
  // -1 (nothing added) when no block of that name is defined.
  int32_t AddBlockRef(int32_t id, const std::string& name, TPoint2D at, double rotation, double scale);
  // An instance placed by any transform of block units into the drawing.
  int32_t AddBlockRef(int32_t id, const std::string& name, const TTransform2D& placement);
  // A text written from the lower left corner of its box (p0, p1 any two opposite corners).
  int32_t AddText(int32_t id, const std::string& text, TPoint2D p0, TPoint2D p1, double height,
                  const std::string& font);
  int32_t AddVectText(int32_t id, const std::string& text, uint8_t fontNo, double height, double rotation,
                      uint8_t horzJust, uint8_t vertJust, TPoint2D at);
  // Angles in radians, counter-clockwise; an arc runs from a0 to a1.
  int32_t AddArc(int32_t id, TPoint2D centre, double radius, double a0, double a1);
  int32_t AddCircle(int32_t id, TPoint2D centre, double radius);
  int32_t AddEllipse(int32_t id, TPoint2D centre, TPoint2D majorAxis, double ratio, double t0, double t1);

  // Objects not deleted.
  int32_t ObjectsCount() const { return live_; }
  // Every slot in drawing order (deleted ones are marked), each read as a copy.
  class TObjectList {
   public:
    class iterator {
     public:
      using iterator_category = std::input_iterator_tag;
      using value_type = TObject;
      using difference_type = std::ptrdiff_t;
      using reference = TObject;
      using pointer = void;
      iterator(const TDrawing* d, int32_t i) : d_(d), i_(i) {}
      TObject operator*() const { return d_->Get(i_); }
      iterator& operator++() {
        ++i_;
        return *this;
      }
      bool operator==(const iterator& o) const { return i_ == o.i_; }
      bool operator!=(const iterator& o) const { return i_ != o.i_; }

     private:
      const TDrawing* d_;
      int32_t i_;
    };
    explicit TObjectList(const TDrawing& d) : d_(&d) {}
    size_t size() const { return d_->recs_.size(); }
    bool empty() const { return d_->recs_.empty(); }
    TObject operator[](size_t i) const { return d_->Get(static_cast<int32_t>(i)); }
    iterator begin() const { return {d_, 0}; }
    iterator end() const { return {d_, static_cast<int32_t>(size())}; }

   private:
    const TDrawing* d_;
  };
  TObjectList Objects() const { return TObjectList(*this); }
  // Slots, deleted ones included (Objects().size()).
  int32_t SlotCount() const { return static_cast<int32_t>(recs_.size()); }
  // A copy of the object in that slot, every field filled.
  TObject Get(int32_t index) const;
  TObjView View(int32_t index) const { return TObjView(*this, index); }
  // Writes o into the slot: its id, layer and every field become o's, its bounds are worked
  // afresh.
  void Replace(int32_t index, const TObject& o);
  void SetHighlight(int32_t index, bool on);
  // Marks the object a label of the point at: it grows about it (TObject::Anchored).
  void SetAnchor(int32_t index, TPoint2D at);
  // A copy of the first live object with that id; empty when there is none.
  std::optional<TObject> FindObject(int32_t id) const;
  int32_t FindObjectIndex(int32_t id) const;
  // Deletes every live object with that id; false when there was none.
  bool DeleteObject(int32_t id);
  // Deletes every object; layers and blocks stay.
  void Clear();

  // Bounds of every live object (invalid when there is none).
  TRect2D Extents() const;
  // The greatest height of the vector texts added since the last Clear (texts edited in place
  // may since have grown): a painter can tell from it that a view shows none of them legibly.
  double MaxVectTextHeight() const { return maxVectTextHeight_; }

  // Indices of live objects on visible layers whose bounds meet r, in drawing order.
  void Query(const TRect2D& r, std::vector<int32_t>& out) const;
  // The visible object nearest to p within aperture (drawing units); ties go to the one drawn
  // last. -1 when none.
  int32_t Pick(TPoint2D p, double aperture) const;
  // Distance from p to the object's geometry (0 inside a block's or text's box, or a polygon).
  double DistanceTo(const TObject& o, TPoint2D p) const;
  double DistanceTo(const TObjView& o, TPoint2D p) const;

 private:
  friend class TObjView;
  int32_t Push(TObjRec r, const TPoint2D* pts, size_t n, const TObjExtra* x);
  void ComputeBox(TObjRec& r) const;
  void BuildIndex() const;
  uint32_t Intern(const std::string& s);
  TObjExtra& ExtraOf(TObjRec& r);

  std::vector<TSourceBlock> blocks_;
  std::unordered_map<std::string, int32_t> blockIndex_;
  // Slots [first, last) holding that id, while ids never decrease along recs_.
  std::pair<size_t, size_t> SortedIdRange(int32_t id) const;

  std::vector<TObjRec> recs_;
  std::vector<TPoint2D> points_;  // of every object, each its run [First, First + Count)
  std::vector<TObjExtra> extras_;
  // The texts and face names of objects, each once: index 0 is the empty text. A text replaced
  // by an edit stays until Clear.
  std::deque<std::string> texts_;
  std::unordered_map<std::string_view, uint32_t> textIndex_;
  // Callers hand out ids in increasing order, so recs_ is itself the index by id; only when an
  // id comes out of order is this map of id to slot built (and kept from then on).
  bool idsSorted_ = true;
  std::unordered_multimap<int32_t, int32_t> ids_;
  int32_t live_ = 0;
  double maxVectTextHeight_ = 0;

  struct Grid;
  mutable std::unique_ptr<Grid> grid_;  // rebuilt on the first query after a change
};

inline const TObjExtra& NoExtra() {
  static const TObjExtra none;
  return none;
}

inline TObjView::TObjView(const TDrawing& d, int32_t index)
    : d_(&d), r_(&d.recs_[static_cast<size_t>(index)]), pts_(d.points_.data() + r_->First),
      x_(r_->Extra < 0 ? &NoExtra() : &d.extras_[static_cast<size_t>(r_->Extra)]), index_(index) {}
inline const std::string& TObjView::Text() const { return d_->texts_[x_->Text]; }
inline const std::string& TObjView::FontName() const { return d_->texts_[x_->FontName]; }

// What the screen shows: the drawing point at the centre, and the scale in pixels per unit.
class TViewport {
 public:
  int Width = 640, Height = 480;  // pixels
  TPoint2D Center;
  double PixelsPerUnit = 1;
  // Symbols, texts and point labels are never drawn smaller than at this scale: zoomed out
  // further, they keep their size on the screen while the drawing shrinks (0: they always follow).
  double MinSymbolPixelsPerUnit = 0;

  TPoint2D ToScreen(TPoint2D p) const {
    return {(p.X - Center.X) * PixelsPerUnit + Width / 2.0, Height / 2.0 - (p.Y - Center.Y) * PixelsPerUnit};
  }
  TPoint2D ToDrawing(double sx, double sy) const {
    return {Center.X + (sx - Width / 2.0) / PixelsPerUnit, Center.Y - (sy - Height / 2.0) / PixelsPerUnit};
  }
  TRect2D Visible() const;
  // Fits r with a small margin (a rectangle of no size keeps the scale and centres on it).
  void ZoomTo(const TRect2D& r);
  // Multiplies the scale by factor, keeping the drawing point under (sx, sy) where it is.
  void ZoomAt(double factor, double sx, double sy);
  void Zoom(double factor) { ZoomAt(factor, Width / 2.0, Height / 2.0); }
  void CenterOn(TPoint2D p) { Center = p; }
  void PanPixels(double dx, double dy);
};

}  // namespace kv::cad
