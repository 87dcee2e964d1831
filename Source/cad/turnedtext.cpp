#include "cad/turnedtext.h"

#include <QGlyphRun>
#include <QPaintDevice>
#include <QTextLayout>

#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kv::cad {

namespace {

// Above this size Qt draws glyphs as outlines, not from rasterised images.
constexpr int kMaxPixels = 48;
constexpr size_t kMaxBytes = size_t(64) << 20;
constexpr size_t kMaxLayouts = 100000;
constexpr double kBig = 100000;

// Qt keeps text positions in 1/64 pixel, cut towards zero.
int Fixed(double v) { return static_cast<int>(v * 64); }
double Trunc64(double v) { return Fixed(v) / 64.0; }

}  // namespace

QRectF TTurnedText::Box(int flags) {
  QRectF r;
  r.setLeft(flags & Qt::AlignRight ? -kBig : flags & Qt::AlignHCenter ? -kBig / 2 : 0);
  r.setWidth(kBig);
  r.setTop(flags & Qt::AlignTop ? 0 : flags & Qt::AlignBottom ? -kBig : -kBig / 2);
  r.setHeight(kBig);
  return r;
}

size_t TTurnedText::TGlyphHash::operator()(const TGlyphKey& k) const {
  // A turn's other two terms follow from these two.
  auto bits = [](double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
  };
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  uint64_t h = (uint64_t(uint32_t(k.font)) << 32 | k.glyph) * kMul;
  h = (h ^ bits(k.m11)) * kMul;
  h = (h ^ bits(k.m12)) * kMul;
  h = (h ^ (uint64_t(k.colour) << 12 | uint64_t(k.fx) << 6 | uint64_t(k.fy))) * kMul;
  return static_cast<size_t>(h ^ (h >> 29));
}

bool TTurnedText::Usable(const QPainter& p) {
  const QPaintDevice* dev = p.device();
  if (!dev || dev->devType() != QInternal::Image) return false;
  const QImage* img = static_cast<const QImage*>(dev);
  return img->format() == QImage::Format_RGB32 && img->isDetached() && img->devicePixelRatio() == 1 &&
         !p.hasClipping() && !p.viewTransformEnabled() && (p.worldMatrixEnabled() || p.worldTransform().isIdentity()) &&
         p.opacity() == 1 && p.compositionMode() == QPainter::CompositionMode_SourceOver &&
         p.testRenderHint(QPainter::TextAntialiasing) && !p.testRenderHint(QPainter::VerticalSubpixelPositioning) &&
         p.worldTransform().type() <= QTransform::TxTranslate && p.deviceTransform() == p.worldTransform();
}

TTurnedText::TFontEntry& TTurnedText::Font(const QFont& font) {
  if (lastEntry_ && lastFont_ == font) return *lastEntry_;
  auto [it, fresh] = fonts_.try_emplace(font.key());
  if (fresh) it->second.id = static_cast<int>(fonts_.size());
  lastFont_ = font;
  lastEntry_ = &it->second;
  return it->second;
}

const TTurnedText::TLayout& TTurnedText::Layout(TFontEntry& fe, const QFont& font, const std::string& text, int flags) {
  key_.assign(reinterpret_cast<const char*>(&fe.id), sizeof fe.id);
  key_.push_back(static_cast<char>(flags & 0xFF));
  key_ += text;
  if (auto it = layouts_.find(key_); it != layouts_.end()) return it->second;
  if (layouts_.size() >= kMaxLayouts) {
    layouts_.clear();
    ++generation_;  // the memos point at them
  }
  TLayout& lay = layouts_[key_];
  const QString s = QString::fromStdString(text);
  // One left-to-right line from one face, as drawText lays it out; anything else is drawn plainly.
  if (s.isEmpty() || s.at(0).isSpace() || s.isRightToLeft()) return lay;
  for (QChar c : s)
    if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
        c.isMark())
      return lay;
  QTextLayout tl(s, font);
  QTextOption opt;
  opt.setWrapMode(QTextOption::ManualWrap);
  tl.setTextOption(opt);
  tl.beginLayout();
  QTextLine line = tl.createLine();
  if (!line.isValid()) return lay;
  line.setLineWidth(kBig);
  line.setPosition(QPointF(0, 0));
  const bool oneLine = !tl.createLine().isValid();
  tl.endLayout();
  if (!oneLine) return lay;
  const QList<QGlyphRun> runs = line.glyphRuns();
  if (runs.size() != 1) return lay;
  const QGlyphRun& run = runs.front();
  if (!fe.raw.isValid()) fe.raw = run.rawFont();
  if (run.rawFont() != fe.raw) return lay;
  // Where drawText(Box(flags), flags) puts the line: its own alignment offsets, cut to 1/64 pixel.
  const QRectF r = Box(flags);
  const double advance = line.horizontalAdvance(), height = line.ascent() + line.descent();
  const double xoff = flags & Qt::AlignRight     ? r.width() - advance
                      : flags & Qt::AlignHCenter ? (r.width() - advance) / 2
                                                 : 0;
  const double yoff = flags & Qt::AlignBottom    ? r.height() - height
                      : flags & Qt::AlignVCenter ? (r.height() - height) / 2
                                                 : 0;
  lay.origin = QPointF(Trunc64(r.x() + xoff), Trunc64(r.y() + yoff) + line.ascent());
  const QList<quint32> glyphs = run.glyphIndexes();
  const QList<QPointF> pos = run.positions();
  for (qsizetype i = 0; i < glyphs.size(); ++i) {
    lay.glyphs.push_back(glyphs[i]);
    lay.offsets.push_back(pos[i] - QPointF(0, line.ascent()));
  }
  lay.ok = true;
  return lay;
}

bool TTurnedText::Place(TFontEntry& fe, const TLayout& lay, const QTransform& m, QRgb colour, int32_t slot) {
  if (bytes_ > kMaxBytes) DropGlyphs();
  // What this slot showed last time: the glyph images stand as long as the label, its turn and
  // colour do, for each glyph whose sub-pixel position stays.
  TMemo* memo = nullptr;
  if (slot >= 0) {
    if (memos_.size() >= kMaxLayouts) memos_.clear();
    memo = &memos_[slot];
    if (memo->generation != generation_ || memo->lay != &lay || memo->m11 != m.m11() || memo->m12 != m.m12() ||
        memo->m21 != m.m21() || memo->m22 != m.m22() || memo->colour != colour) {
      *memo = TMemo{&lay, m.m11(), m.m12(), m.m21(), m.m22(), colour, generation_, {}};
      memo->glyphs.assign(lay.glyphs.size(), {-1, nullptr});
    }
  }
  placed_.clear();
  misses_.clear();
  // The glyph positions as the paint engine computes them for drawText: the line's origin
  // moved into the transform, each glyph's offset mapped through it, cut to 1/64 pixel.
  const QTransform mt = QTransform(m).translate(lay.origin.x(), lay.origin.y());
  for (size_t i = 0; i < lay.glyphs.size(); ++i) {
    const QPointF g = mt.map(lay.offsets[i]);
    if (!(std::abs(g.x()) < 1e7 && std::abs(g.y()) < 1e7)) continue;  // far outside any image
    const int vx = Fixed(g.x()), vy = Fixed(g.y());
    const int fx = vx & 63, fy = vy & 63, frac = fx | fy << 6;
    TPlaced placed{(vx - fx) / 64, (vy - fy) / 64, i, frac, nullptr};
    if (memo && memo->glyphs[i].first == frac) {
      placed.gi = memo->glyphs[i].second;
    } else {
      const TGlyphKey k{fe.id, lay.glyphs[i], m.m11(), m.m12(), m.m21(), m.m22(), colour, fx, fy};
      // A glyph not seen before gets its place now and its image from Rasterise.
      const auto [it, fresh] = glyphs_.try_emplace(k);
      placed.gi = &it->second;
      if (fresh) misses_.push_back({placed_.size(), k});
    }
    placed_.push_back(placed);
  }
  if (!misses_.empty() && !Rasterise(fe, m)) return false;
  if (memo)
    for (const TPlaced& g : placed_) memo->glyphs[g.glyph] = {g.frac, g.gi};
  return true;
}

bool TTurnedText::Rasterise(TFontEntry& fe, const QTransform& m) {
  // A few rows of cells at a time: a label of thousands of glyphs would otherwise want a scratch
  // image of gigabytes, kept from then on.
  constexpr size_t kRun = 64;
  for (size_t first = 0; first < misses_.size(); first += kRun)
    if (!RasteriseRun(fe, m, first, std::min(kRun, misses_.size() - first))) {
      for (const TMiss& miss : misses_) glyphs_.erase(miss.key);
      return false;
    }
  return true;
}

bool TTurnedText::RasteriseRun(TFontEntry& fe, const QTransform& m, size_t first, size_t count) {
  // Each missing glyph is drawn on a transparent scratch image in a cell of its own, at the
  // same sub-pixel offset and with the same turn, far enough from the cell's edges for any
  // glyph of this size; all of them in one run.
  const int margin = 2 * static_cast<int>(std::ceil(fe.raw.pixelSize())) + 8, cell = 2 * margin;
  const int n = static_cast<int>(count), cols = std::min(n, 16), rows = (n + cols - 1) / cols;
  if (scratch_.width() < cols * cell || scratch_.height() < rows * cell) {
    scratchPainter_.reset();
    scratch_ = QImage(std::max(scratch_.width(), cols * cell), std::max(scratch_.height(), rows * cell),
                      QImage::Format_ARGB32_Premultiplied);
    scratch_.fill(0);
  }
  if (!scratchPainter_) scratchPainter_ = std::make_unique<QPainter>(&scratch_);
  QPainter& q = *scratchPainter_;
  const QTransform turn(m.m11(), m.m12(), m.m21(), m.m22(), 0, 0), back = turn.inverted();
  q.setPen(QColor::fromRgba(misses_[first].key.colour));
  q.setWorldTransform(turn);
  QList<quint32> glyphs;
  QList<QPointF> positions;
  for (int j = 0; j < n; ++j) {
    const TMiss& miss = misses_[first + static_cast<size_t>(j)];
    // The middle of the 1/64 pixel the glyph must fall in, so that cutting lands on it.
    const QPointF at((j % cols) * cell + margin + (miss.key.fx + 0.5) / 64,
                     (j / cols) * cell + margin + (miss.key.fy + 0.5) / 64);
    glyphs.push_back(miss.key.glyph);
    positions.push_back(back.map(at));
  }
  QGlyphRun run;
  run.setRawFont(fe.raw);
  run.setGlyphIndexes(glyphs);
  run.setPositions(positions);
  q.drawGlyphRun(QPointF(0, 0), run);

  const uchar* bits = scratch_.constBits();
  const qsizetype bpl = scratch_.bytesPerLine();
  auto pixel = [&](int x, int y) { return reinterpret_cast<const QRgb*>(bits + y * bpl)[x]; };
  // The covered pixels of r: their bounding box, empty for none.
  auto covered = [&](QRect r) {
    int x0 = r.right() + 1, y0 = r.bottom() + 1, x1 = r.left() - 1, y1 = r.top() - 1;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (pixel(x, y)) {
          x0 = std::min(x0, x);
          x1 = std::max(x1, x);
          y0 = std::min(y0, y);
          y1 = y;
        }
    return QRect(QPoint(x0, y0), QPoint(x1, y1));
  };
  auto clear = [&](QRect r) {
    for (int y = r.top(); y <= r.bottom(); ++y)
      std::memset(scratch_.scanLine(y) + 4 * r.left(), 0, 4 * static_cast<size_t>(r.width()));
  };
  bool fits = true;
  for (int j = 0; j < n; ++j) {
    const TMiss& miss = misses_[first + static_cast<size_t>(j)];
    const QRect box((j % cols) * cell, (j / cols) * cell, cell, cell);
    const QPoint origin = box.topLeft() + QPoint(margin, margin);
    // Where the outline lies, with room for hinting and smoothing; the whole cell when the glyph
    // reaches further or shows nothing there.
    auto [bound, fresh] = fe.bounds.try_emplace(miss.key.glyph);
    if (fresh) bound->second = fe.raw.boundingRect(miss.key.glyph);
    const QRect guess = (turn.mapRect(bound->second).toAlignedRect().translated(origin) + QMargins(3, 3, 3, 3)) &
                        box.adjusted(1, 1, -1, -1);
    QRect r = covered(guess), scanned = guess;
    if (!r.isValid() || r.left() == guess.left() || r.right() == guess.right() || r.top() == guess.top() ||
        r.bottom() == guess.bottom()) {
      r = covered(box);
      scanned = box;
      // Touching the cell's edge it may have run into its neighbours.
      if (r.left() == box.left() || r.right() == box.right() || r.top() == box.top() || r.bottom() == box.bottom())
        fits = false;
    }
    if (fits) {
      TGlyphImage& gi = *const_cast<TGlyphImage*>(placed_[miss.placed].gi);
      if (r.isValid()) {
        gi.w = r.width();
        gi.h = r.height();
        const size_t n = static_cast<size_t>(gi.w) * static_cast<size_t>(gi.h);
        QRgb* px = Pixels(n);
        for (int y = 0; y < gi.h; ++y)
          std::memcpy(px + y * gi.w, scratch_.constScanLine(r.top() + y) + 4 * r.left(), 4 * static_cast<size_t>(gi.w));
        gi.px = px;
        gi.at = r.topLeft() - origin;
        bytes_ += 4 * n;
      }
      bytes_ += sizeof(TGlyphKey) + sizeof(TGlyphImage) + 32;
    }
    if (r.isValid()) clear(scanned == box ? box : r);
  }
  if (!fits) clear(QRect(0, 0, cols * cell, rows * cell));
  return fits;
}

namespace {

// x * a / 255 for each byte of x, rounded as the paint engine rounds it.
inline QRgb ByteMul(QRgb x, uint a) {
  uint64_t t = ((uint64_t(x) | (uint64_t(x) << 24)) & 0x00FF00FF00FF00FFull) * a;
  t = (t + ((t >> 8) & 0x00FF00FF00FF00FFull) + 0x0080008000800080ull) >> 8;
  t &= 0x00FF00FF00FF00FFull;
  return QRgb(t) | QRgb(t >> 24);
}

}  // namespace

void TTurnedText::Blit(QImage& img) {
  // Source over, premultiplied: the blend the paint engine gives a glyph's coverage in the pen's
  // colour, and gives an image drawn over the frame.
  const int width = img.width(), height = img.height();
  uchar* const bits = img.bits();
  const qsizetype bpl = img.bytesPerLine();
  for (const TPlaced& g : placed_) {
    const TGlyphImage& gi = *g.gi;
    if (!gi.px) continue;
    const int x0 = g.x + gi.at.x(), y0 = g.y + gi.at.y();
    const int left = std::max(0, -x0), right = std::min(gi.w, width - x0);
    const int top = std::max(0, -y0), bottom = std::min(gi.h, height - y0);
    for (int y = top; y < bottom; ++y) {
      QRgb* d = reinterpret_cast<QRgb*>(bits + (y0 + y) * bpl) + (x0 + left);
      const QRgb* s = gi.px + y * gi.w + left;
      const int n = right - left;
      int x = 0;
#ifdef __SSE2__
      // Four at a time: the same sums in 16-bit lanes.
      const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF), half = _mm_set1_epi16(0x80), full = _mm_set1_epi16(255);
      for (; x + 4 <= n; x += 4) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
        __m128i a = _mm_srli_epi32(c, 24);
        a = _mm_sub_epi16(full, _mm_or_si128(a, _mm_slli_epi32(a, 16)));
        __m128i rb = _mm_mullo_epi16(_mm_and_si128(dst, lowBytes), a);
        __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(dst, 8), a);
        rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
        ag = _mm_andnot_si128(lowBytes, _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_add_epi8(c, _mm_or_si128(rb, ag)));
      }
#endif
      for (; x < n; ++x) {
        const QRgb c = s[x];
        if (c >= 0xFF000000u)
          d[x] = c;
        else if (c)
          d[x] = c + ByteMul(d[x], qAlpha(~c));
      }
    }
  }
}

bool TTurnedText::SelfCheck(TFontEntry& fe, const QFont& font) {
  // Digits, a point and a wide letter, at two angles, on an image just large enough.
  const std::string sample = "1.2W";
  const int flags = Qt::AlignHCenter | Qt::AlignVCenter;
  const TLayout& lay = Layout(fe, font, sample, flags);
  bool same = lay.ok;
  const int side = 4 * font.pixelSize() + 16;
  const QColor ink(0xD7, 0x52, 0xD7), ground(0x30, 0x8C, 0x5A);
  for (double angle : {37.0, 200.0}) {
    if (!same) break;
    const QTransform m = QTransform().translate(side / 2 + 0.3, side / 2 + 0.7).rotate(angle);
    QImage want(side, side, QImage::Format_RGB32), got(side, side, QImage::Format_RGB32);
    want.fill(ground);
    got.fill(ground);
    {
      QPainter q(&want);
      q.setFont(font);
      q.setPen(ink);
      q.setWorldTransform(m);
      q.drawText(Box(flags), flags | Qt::TextDontClip, QString::fromStdString(sample));
    }
    if (!Place(fe, lay, m, ink.rgba(), -1)) {
      same = false;
      break;
    }
    Blit(got);
    same = want == got;
  }
  fe.state = same ? 1 : -1;
  return same;
}

bool TTurnedText::Draw(QPainter& p, const QTransform& m, const QFont& font, const std::string& text, int flags,
                       int32_t slot) {
  // A plain move: Qt's own glyph images serve it.
  if (m.m11() == 1 && m.m12() == 0 && m.m21() == 0 && m.m22() == 1) return false;
  if (std::abs(std::abs(m.determinant()) - 1) > 1e-9) return false;
  const QPen& pen = p.pen();
  if (pen.style() == Qt::NoPen || !pen.isSolid() || pen.color().alpha() != 255) return false;
  if (font.pixelSize() <= 0 || font.pixelSize() > kMaxPixels) return false;
  TFontEntry& fe = Font(font);
  if (fe.state < 0 || (fe.state == 0 && !SelfCheck(fe, font))) return false;
  const TLayout& lay = Layout(fe, font, text, flags);
  if (!lay.ok || !Place(fe, lay, m, pen.color().rgba(), slot)) return false;
  Blit(*static_cast<QImage*>(p.device()));
  return true;
}

void TTurnedText::EndFrame() { scratchPainter_.reset(); }

void TTurnedText::DropGlyphs() {
  glyphs_.clear();
  pixels_.clear();
  pixelsUsed_ = 0;
  bytes_ = 0;
  ++generation_;
}

QRgb* TTurnedText::Pixels(size_t n) {
  // From blocks of a megabyte; they go all at once, with the glyph images.
  constexpr size_t kBlock = size_t(1) << 18;
  if (pixels_.empty() || pixelsUsed_ + n > pixels_.back().size) {
    const size_t size = std::max(kBlock, n);
    pixels_.push_back({std::make_unique_for_overwrite<QRgb[]>(size), size});
    pixelsUsed_ = 0;
  }
  QRgb* p = pixels_.back().px.get() + pixelsUsed_;
  pixelsUsed_ += n;
  return p;
}

}  // namespace kv::cad
