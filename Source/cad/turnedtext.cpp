#include "cad/turnedtext.h"

#include <QCoreApplication>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <thread>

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
// Glyphs rasterised in one run on the scratch image at most.
constexpr size_t kRun = 64;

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
  if (fresh) {
    it->second.id = static_cast<int>(fonts_.size());
    it->second.font = font;
    fontsById_.push_back(&it->second);
  }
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

TTurnedText::TMemo* TTurnedText::Locate(TFontEntry& fe, const TLayout& lay, const QTransform& m, QRgb colour,
                                        int32_t slot, std::vector<TPlaced>& placed, std::vector<TMiss>& misses) {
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
  // The glyph positions as the paint engine computes them for drawText: the line's origin
  // moved into the transform, each glyph's offset mapped through it, cut to 1/64 pixel.
  const QTransform mt = QTransform(m).translate(lay.origin.x(), lay.origin.y());
  for (size_t i = 0; i < lay.glyphs.size(); ++i) {
    const QPointF g = mt.map(lay.offsets[i]);
    if (!(std::abs(g.x()) < 1e7 && std::abs(g.y()) < 1e7)) continue;  // far outside any image
    const int vx = Fixed(g.x()), vy = Fixed(g.y());
    const int fx = vx & 63, fy = vy & 63, frac = fx | fy << 6;
    TPlaced at{(vx - fx) / 64, (vy - fy) / 64, i, frac, nullptr};
    if (memo && memo->glyphs[i].first == frac) {
      at.gi = memo->glyphs[i].second;
    } else {
      const TGlyphKey k{fe.id, lay.glyphs[i], m.m11(), m.m12(), m.m21(), m.m22(), colour, fx, fy};
      // A glyph not seen before gets its place now and its image when rasterised.
      const auto [it, fresh] = glyphs_.try_emplace(k);
      at.gi = &it->second;
      if (fresh) misses.push_back({k, &it->second});
    }
    placed.push_back(at);
  }
  return memo;
}

bool TTurnedText::Place(TFontEntry& fe, const TLayout& lay, const QTransform& m, QRgb colour, int32_t slot) {
  // Not while a frame is prepared: its labels point at the glyph images.
  if (bytes_ > kMaxBytes && !inFrame_) DropGlyphs();
  placed_.clear();
  misses_.clear();
  TMemo* memo = Locate(fe, lay, m, colour, slot, placed_, misses_);
  if (!misses_.empty() && !Rasterise(fe)) return false;
  if (!Await(placed_.data(), placed_.size())) return false;
  if (memo)
    for (const TPlaced& g : placed_) memo->glyphs[g.glyph] = {g.frac, g.gi};
  return true;
}

bool TTurnedText::Rasterise(TFontEntry& fe) {
  // A few rows of cells at a time: a label of thousands of glyphs would otherwise want a scratch
  // image of gigabytes, kept from then on.
  rasterer_.bytes = 0;
  for (size_t first = 0; first < misses_.size(); first += kRun)
    if (!rasterer_.Run(fe.raw, fe.bounds, misses_.data() + first, std::min(kRun, misses_.size() - first))) {
      for (const TMiss& miss : misses_) glyphs_.erase(miss.key);
      bytes_ += rasterer_.bytes;
      return false;
    }
  bytes_ += rasterer_.bytes;
  return true;
}

bool TTurnedText::TRasterer::Run(const QRawFont& raw, std::unordered_map<quint32, QRectF>& bounds,
                                 const TMiss* misses, size_t count) {
  // Each missing glyph is drawn on a transparent scratch image in a cell of its own, at the
  // same sub-pixel offset and with the same turn, far enough from the cell's edges for any
  // glyph of this size; all of them in one run.
  const int margin = 2 * static_cast<int>(std::ceil(raw.pixelSize())) + 8, cell = 2 * margin;
  const int n = static_cast<int>(count), cols = std::min(n, 16), rows = (n + cols - 1) / cols;
  if (scratch.width() < cols * cell || scratch.height() < rows * cell) {
    painter.reset();
    scratch = QImage(std::max(scratch.width(), cols * cell), std::max(scratch.height(), rows * cell),
                     QImage::Format_ARGB32_Premultiplied);
    scratch.fill(0);
  }
  if (!painter) painter = std::make_unique<QPainter>(&scratch);
  QPainter& q = *painter;
  const TGlyphKey& k0 = misses[0].key;
  const QTransform turn(k0.m11, k0.m12, k0.m21, k0.m22, 0, 0), back = turn.inverted();
  q.setPen(QColor::fromRgba(k0.colour));
  q.setWorldTransform(turn);
  QList<quint32> glyphs;
  QList<QPointF> positions;
  for (int j = 0; j < n; ++j) {
    const TMiss& miss = misses[static_cast<size_t>(j)];
    // The middle of the 1/64 pixel the glyph must fall in, so that cutting lands on it.
    const QPointF at((j % cols) * cell + margin + (miss.key.fx + 0.5) / 64,
                     (j / cols) * cell + margin + (miss.key.fy + 0.5) / 64);
    glyphs.push_back(miss.key.glyph);
    positions.push_back(back.map(at));
  }
  QGlyphRun run;
  run.setRawFont(raw);
  run.setGlyphIndexes(glyphs);
  run.setPositions(positions);
  q.drawGlyphRun(QPointF(0, 0), run);

  const uchar* bits = scratch.constBits();
  const qsizetype bpl = scratch.bytesPerLine();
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
      std::memset(scratch.scanLine(y) + 4 * r.left(), 0, 4 * static_cast<size_t>(r.width()));
  };
  bool fits = true;
  for (int j = 0; j < n; ++j) {
    const TMiss& miss = misses[static_cast<size_t>(j)];
    const QRect box((j % cols) * cell, (j / cols) * cell, cell, cell);
    const QPoint origin = box.topLeft() + QPoint(margin, margin);
    // Where the outline lies, with room for hinting and smoothing; the whole cell when the glyph
    // reaches further or shows nothing there.
    auto [bound, fresh] = bounds.try_emplace(miss.key.glyph);
    if (fresh) bound->second = raw.boundingRect(miss.key.glyph);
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
      // Field by field: the painting thread reads the run this image waits for meanwhile.
      TGlyphImage& gi = *miss.gi;
      gi.w = gi.h = 0;
      gi.px = nullptr;
      gi.at = QPoint();
      gi.failed = false;
      if (r.isValid()) {
        gi.w = r.width();
        gi.h = r.height();
        const size_t n = static_cast<size_t>(gi.w) * static_cast<size_t>(gi.h);
        QRgb* px = arena.Get(n);
        for (int y = 0; y < gi.h; ++y)
          std::memcpy(px + y * gi.w, scratch.constScanLine(r.top() + y) + 4 * r.left(), 4 * static_cast<size_t>(gi.w));
        gi.px = px;
        gi.at = r.topLeft() - origin;
        bytes += 4 * n;
      }
      bytes += sizeof(TGlyphKey) + sizeof(TGlyphImage) + 32;
    }
    if (r.isValid()) clear(scanned == box ? box : r);
  }
  if (!fits) {
    clear(QRect(0, 0, cols * cell, rows * cell));
    for (size_t j = 0; j < count; ++j) misses[j].gi->failed = true;
  }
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

void TTurnedText::Blit(QImage& img, const TPlaced* placed, size_t count) {
  // Source over, premultiplied: the blend the paint engine gives a glyph's coverage in the pen's
  // colour, and gives an image drawn over the frame.
  const int width = img.width(), height = img.height();
  uchar* const bits = img.bits();
  const qsizetype bpl = img.bytesPerLine();
  for (const TPlaced& g : std::span(placed, count)) {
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
    Blit(got, placed_.data(), placed_.size());
    same = want == got;
  }
  fe.state = same ? 1 : -1;
  return same;
}

bool TTurnedText::Draw(QPainter& p, const QTransform& m, const QFont& font, const std::string& text, int flags,
                       int32_t slot) {
  const QPen& pen = p.pen();
  if (pen.style() == Qt::NoPen || !pen.isSolid() || pen.color().alpha() != 255) return false;
  TFontEntry* fe = Ready(m, font);
  if (!fe) return false;
  const TLayout& lay = Layout(*fe, font, text, flags);
  if (!lay.ok || !Place(*fe, lay, m, pen.color().rgba(), slot)) return false;
  Blit(*static_cast<QImage*>(p.device()), placed_.data(), placed_.size());
  return true;
}

TTurnedText::~TTurnedText() { EndFrame(); }

void TTurnedText::EndFrame() {
  FinishFrame();
  rasterer_.painter.reset();
  inFrame_ = false;
  prepared_.clear();
  framePlaced_.clear();
  frameMisses_.clear();
}

void TTurnedText::DropGlyphs() {
  glyphs_.clear();
  rasterer_.arena = TArena{};
  bytes_ = 0;
  ++generation_;
}

QRgb* TTurnedText::TArena::Get(size_t n) {
  // From blocks of a megabyte; they go all at once, with the glyph images.
  constexpr size_t kBlock = size_t(1) << 18;
  if (blocks.empty() || used + n > blocks.back().size) {
    const size_t size = std::max(kBlock, n);
    blocks.push_back({std::make_unique_for_overwrite<QRgb[]>(size), size});
    used = 0;
  }
  QRgb* p = blocks.back().px.get() + used;
  used += n;
  return p;
}

size_t TTurnedText::TArena::MoveInto(TArena& to) {
  if (blocks.empty()) return 0;
  const size_t spare = blocks.back().size - used;
  // The receiver goes on filling its own last block.
  const auto at = to.blocks.empty() ? to.blocks.end() : to.blocks.end() - 1;
  to.blocks.insert(at, std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end()));
  blocks.clear();
  used = 0;
  return spare;
}

// ---- frames of many labels ----------------------------------------------------------------------

namespace {

// Fewer glyphs than this are rasterised on the painting thread: waking the others costs more.
constexpr size_t kThreadedGlyphs = 96;

int threadSetting = 0;

// A font as a worker builds it for itself: a font engine belongs to the thread that made it.
struct TWorkerFont {
  QRawFont raw;
  std::unordered_map<quint32, QRectF> bounds;
};

struct TWorker {
  TTurnedText::TRasterer rasterer;
  std::unordered_map<QString, TWorkerFont> fonts;
  TWorkerFont& Font(const QString& description) {
    auto [it, fresh] = fonts.try_emplace(description);
    if (fresh) {
      QFont f;
      f.fromString(description);
      it->second.raw = QRawFont::fromFont(f);
    }
    return it->second;
  }
};

// Threads that take tasks of one job at a time; each keeps its rasterer and fonts from job to job.
class TPool {
 public:
  explicit TPool(int n) {
    for (int i = 0; i < n; ++i) {
      threads_.emplace_back(QThread::create([this] { Loop(); }));
      threads_.back()->start();
    }
  }
  ~TPool() {
    {
      std::lock_guard lk(m_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t->wait();
  }
  int Size() const { return static_cast<int>(threads_.size()); }
  // Hands the workers job for each task once; job must stand till Wait returns.
  void Start(size_t tasks, const std::function<void(size_t, void*)>* job) {
    {
      std::lock_guard lk(m_);
      job_ = job;
      tasks_ = tasks;
      next_ = 0;
      busy_ = Size();
      ++round_;
    }
    wake_.notify_all();
  }
  // The calling thread takes tasks too (its worker is null) till none is left.
  void Help() {
    while (HelpOne()) {
    }
  }
  // The calling thread takes the next task, if one is left.
  bool HelpOne() {
    const size_t t = next_.fetch_add(1);
    if (t >= tasks_) return false;
    (*job_)(t, nullptr);
    return true;
  }
  // Till the workers are done.
  void Wait() {
    std::unique_lock lk(m_);
    done_.wait(lk, [&] { return busy_ == 0; });
    job_ = nullptr;
  }
  // The workers' state, between jobs.
  const std::vector<TWorker*>& Workers() const { return workers_; }

 private:
  void Loop() {
    TWorker w;  // made, used and destroyed in this thread
    std::unique_lock lk(m_);
    workers_.push_back(&w);
    uint64_t seen = 0;
    for (;;) {
      wake_.wait(lk, [&] { return stop_ || round_ != seen; });
      if (stop_) break;
      seen = round_;
      const auto* job = job_;
      const size_t tasks = tasks_;
      lk.unlock();
      for (size_t t; (t = next_.fetch_add(1)) < tasks;) (*job)(t, &w);
      w.rasterer.painter.reset();
      lk.lock();
      if (--busy_ == 0) done_.notify_all();
    }
    std::erase(workers_, &w);
  }

  std::mutex m_;
  std::condition_variable wake_, done_;
  bool stop_ = false;
  uint64_t round_ = 0;
  const std::function<void(size_t, void*)>* job_ = nullptr;
  size_t tasks_ = 0;
  std::atomic<size_t> next_{0};
  int busy_ = 0;
  std::vector<TWorker*> workers_;
  std::vector<std::unique_ptr<QThread>> threads_;
};

std::unique_ptr<TPool>& PoolSlot() {
  static std::unique_ptr<TPool> pool;
  return pool;
}

// The workers go with the application object, while the font machinery still stands.
void StopPool() { PoolSlot().reset(); }

TPool* Pool(int workers) {
  if (workers < 1 || !QCoreApplication::instance()) return nullptr;
  std::unique_ptr<TPool>& pool = PoolSlot();
  if (pool && pool->Size() == workers) return pool.get();
  const bool first = !pool;
  pool.reset();
  pool = std::make_unique<TPool>(workers);
  if (first) qAddPostRoutine(StopPool);
  return pool.get();
}

// Checks on fonts that hold for the whole run, by the font's key or description: 0 not yet
// known, 1 passed, -1 failed.
class TVerdicts {
 public:
  int Get(const QString& font) {
    std::lock_guard lk(m_);
    const auto it = v_.find(font);
    return it == v_.end() ? 0 : it->second;
  }
  void Set(const QString& font, int v) {
    std::lock_guard lk(m_);
    v_[font] = v;
  }

 private:
  std::mutex m_;
  std::map<QString, int> v_;
};

// Whether glyph images give drawText's pixels for a font.
TVerdicts& ImageVerdicts() {
  static TVerdicts v;
  return v;
}

// Whether another thread rasterises a font as this one does.
TVerdicts& ThreadVerdicts() {
  static TVerdicts v;
  return v;
}

bool SameImage(const TTurnedText::TGlyphImage& a, const TTurnedText::TGlyphImage& b) {
  if (a.failed != b.failed || a.w != b.w || a.h != b.h || a.at != b.at || !a.px != !b.px) return false;
  return !a.px || std::memcmp(a.px, b.px, 4 * static_cast<size_t>(a.w) * static_cast<size_t>(a.h)) == 0;
}

}  // namespace

void TTurnedText::SetThreads(int n) { threadSetting = std::max(0, n); }

int TTurnedText::Threads() {
  if (threadSetting > 0) return threadSetting;
  return std::clamp(QThread::idealThreadCount(), 1, 4);
}

TTurnedText::TFontEntry* TTurnedText::Ready(const QTransform& m, const QFont& font) {
  // A plain move: Qt's own glyph images serve it.
  if (m.m11() == 1 && m.m12() == 0 && m.m21() == 0 && m.m22() == 1) return nullptr;
  if (std::abs(std::abs(m.determinant()) - 1) > 1e-9) return nullptr;
  if (font.pixelSize() <= 0 || font.pixelSize() > kMaxPixels) return nullptr;
  TFontEntry& fe = Font(font);
  if (fe.state == 0) {
    // Checked once for the run: a new scale brings new sizes, each its own font.
    const QString key = font.key();
    fe.state = ImageVerdicts().Get(key);
    if (fe.state == 0) ImageVerdicts().Set(key, SelfCheck(fe, font) ? 1 : -1);
  }
  return fe.state > 0 ? &fe : nullptr;
}

void TTurnedText::BeginFrame() {
  EndFrame();
  if (bytes_ > kMaxBytes) DropGlyphs();
  inFrame_ = true;
}

int32_t TTurnedText::Prepare(const QTransform& m, const QFont& font, const std::string& text, int flags, QRgb colour,
                             int32_t slot) {
  if (!inFrame_ || qAlpha(colour) != 255) return -1;
  TFontEntry* fe = Ready(m, font);
  if (!fe) return -1;
  const TLayout& lay = Layout(*fe, font, text, flags);
  if (!lay.ok) return -1;
  const size_t first = framePlaced_.size();
  if (TMemo* memo = Locate(*fe, lay, m, colour, slot, framePlaced_, frameMisses_))
    for (size_t i = first; i < framePlaced_.size(); ++i)
      memo->glyphs[framePlaced_[i].glyph] = {framePlaced_[i].frac, framePlaced_[i].gi};
  prepared_.push_back({first, framePlaced_.size() - first, colour});
  return static_cast<int32_t>(prepared_.size() - 1);
}

void TTurnedText::RasteriseFrame() {
  if (!inFrame_ || frameMisses_.empty()) return;
  // Runs of one font, turn and colour, a few rows of cells each: the misses sorted so that
  // labels at one angle share their runs.
  for (size_t i = 0; i < frameMisses_.size(); ++i) frameMisses_[i].order = static_cast<uint32_t>(i);
  std::stable_sort(frameMisses_.begin(), frameMisses_.end(), [](const TMiss& a, const TMiss& b) {
    const TGlyphKey &x = a.key, &y = b.key;
    return std::tie(x.font, x.m11, x.m12, x.m21, x.m22, x.colour) < std::tie(y.font, y.m11, y.m12, y.m21, y.m22, y.colour);
  });
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t i = 0; i < frameMisses_.size();) {
    size_t j = i + 1;
    while (j < frameMisses_.size() && j - i < kRun && frameMisses_[j].key.SameRun(frameMisses_[i].key)) ++j;
    runs.emplace_back(i, j - i);
    i = j;
  }
  if (!(frameMisses_.size() >= kThreadedGlyphs && runs.size() > 1 && RasteriseThreaded(runs))) {
    rasterer_.bytes = 0;
    for (const auto& [first, count] : runs) {
      TFontEntry& fe = *fontsById_[static_cast<size_t>(frameMisses_[first].key.font - 1)];
      rasterer_.Run(fe.raw, fe.bounds, frameMisses_.data() + first, count);
    }
    bytes_ += rasterer_.bytes;
  }
}

void TTurnedText::FinishFrame() {
  if (pending_) {
    PoolSlot()->Help();
    PoolSlot()->Wait();
    pending_ = false;
    bytes_ += rasterer_.bytes;
    rasterer_.bytes = 0;
  }
  if (collect_) {
    if (TPool* pool = PoolSlot().get())
      for (TWorker* w : pool->Workers()) {
        bytes_ += w->rasterer.bytes + 4 * w->rasterer.arena.MoveInto(rasterer_.arena);
        w->rasterer.bytes = 0;
      }
    collect_ = false;
  }
  // A glyph its run could not give is tried afresh next time.
  bool failed = false;
  for (const TMiss& miss : frameMisses_) {
    miss.gi->run = 0;
    if (miss.gi->failed) {
      glyphs_.erase(miss.key);
      failed = true;
    }
  }
  if (failed) ++generation_;  // the memos may point at them
}

bool TTurnedText::RasteriseThreaded(const std::vector<std::pair<size_t, size_t>>& runs) {
  TPool* pool = Pool(Threads() - 1);
  if (!pool) return false;
  // Fonts another thread can build for itself: one that its description gives back whole, with
  // the same font engine here.
  std::vector<char> threaded(fontsById_.size() + 1, 0);
  std::vector<int> toCheck;  // fonts whose first run here is checked against this thread's raster
  for (const auto& [first, count] : runs) {
    const int id = frameMisses_[first].key.font;
    if (threaded[static_cast<size_t>(id)]) continue;
    TFontEntry& fe = *fontsById_[static_cast<size_t>(id - 1)];
    if (fe.threadable == 0) {
      QFont back;
      fe.threadable = -1;
      if (back.fromString(fe.font.toString()) && back == fe.font && QRawFont::fromFont(back) == fe.raw) {
        fe.description = fe.font.toString();
        fe.threadable = 1;
      }
    }
    if (fe.threadable < 0) continue;
    const int verdict = ThreadVerdicts().Get(fe.description);
    if (verdict < 0) continue;
    threaded[static_cast<size_t>(id)] = 1;
    if (verdict == 0) toCheck.push_back(id);
  }
  std::vector<size_t> tasks, here;
  for (size_t r = 0; r < runs.size(); ++r)
    (threaded[static_cast<size_t>(frameMisses_[runs[r].first].key.font)] ? tasks : here).push_back(r);
  if (tasks.empty()) return false;

  // The painting thread takes runs too, with its own font; which thread did each run is noted
  // for the check.
  // Workers take the runs in the order the frame first needs them, so that the labels are ready
  // by the time the painting thread reaches them.
  std::vector<uint32_t> need(runs.size(), UINT32_MAX);
  for (size_t r = 0; r < runs.size(); ++r)
    for (size_t i = runs[r].first; i < runs[r].first + runs[r].second; ++i)
      need[r] = std::min(need[r], frameMisses_[i].order);
  std::stable_sort(tasks.begin(), tasks.end(), [&](size_t a, size_t b) { return need[a] < need[b]; });
  tasks_ = std::move(tasks);
  byWorker_.assign(tasks_.size(), 0);
  taskFont_.clear();
  for (size_t r : tasks_) taskFont_.push_back(fontsById_[static_cast<size_t>(frameMisses_[runs[r].first].key.font - 1)]);
  runs_ = runs;
  runDone_ = std::make_unique<std::atomic<bool>[]>(runs_.size());
  for (size_t r = 0; r < runs_.size(); ++r)
    for (size_t i = runs_[r].first; i < runs_[r].first + runs_[r].second; ++i)
      frameMisses_[i].gi->run = static_cast<uint32_t>(r + 1);
  job_ = [this](size_t t, void* worker) {
    const size_t r = tasks_[t];
    const auto [first, count] = runs_[r];
    TFontEntry& fe = *taskFont_[t];
    if (TWorker* w = static_cast<TWorker*>(worker)) {
      byWorker_[t] = 1;
      TWorkerFont& f = w->Font(fe.description);
      if (f.raw.isValid())
        w->rasterer.Run(f.raw, f.bounds, frameMisses_.data() + first, count);
      else
        for (size_t i = first; i < first + count; ++i) frameMisses_[i].gi->failed = true;
    } else {
      rasterer_.Run(fe.raw, fe.bounds, frameMisses_.data() + first, count);
    }
    runDone_[r].store(true, std::memory_order_release);
  };
  rasterer_.bytes = 0;
  auto serial = [&](size_t r) {
    const auto [first, count] = runs[r];
    TFontEntry& fe = *fontsById_[static_cast<size_t>(frameMisses_[first].key.font - 1)];
    rasterer_.Run(fe.raw, fe.bounds, frameMisses_.data() + first, count);
    runDone_[r].store(true, std::memory_order_release);
  };
  for (size_t r : here) serial(r);
  pool->Start(tasks_.size(), &job_);
  ++threadedFrames_;
  collect_ = true;
  if (toCheck.empty()) {
    // The frame is drawn while the workers rasterise: a label whose runs are not yet done has
    // the painting thread take runs itself meanwhile.
    pending_ = true;
    return true;
  }
  pool->Help();
  pool->Wait();
  // A font's first run on a worker, rasterised here too: a font whose images differ is
  // rasterised here from now on, this frame's glyphs of it too. A font no worker took stays
  // unchecked till next time.
  for (int id : toCheck) {
    size_t t = 0;
    while (t < tasks_.size() && !(byWorker_[t] && frameMisses_[runs[tasks_[t]].first].key.font == id)) ++t;
    if (t == tasks_.size()) continue;
    const auto [first, count] = runs[tasks_[t]];
    std::vector<TGlyphImage> mine(count);
    std::vector<TMiss> again(frameMisses_.begin() + static_cast<std::ptrdiff_t>(first),
                             frameMisses_.begin() + static_cast<std::ptrdiff_t>(first + count));
    for (size_t i = 0; i < count; ++i) again[i].gi = &mine[i];
    TFontEntry& fe = *fontsById_[static_cast<size_t>(id - 1)];
    rasterer_.Run(fe.raw, fe.bounds, again.data(), count);
    bool same = true;
    for (size_t i = 0; i < count && same; ++i) same = SameImage(mine[i], *frameMisses_[first + i].gi);
    ThreadVerdicts().Set(fe.description, same ? 1 : -1);
    if (!same)
      for (size_t u = 0; u < tasks_.size(); ++u)
        if (byWorker_[u] && frameMisses_[runs[tasks_[u]].first].key.font == id) serial(tasks_[u]);
  }
  bytes_ += rasterer_.bytes;
  return true;
}

bool TTurnedText::Await(const TPlaced* placed, size_t count) {
  // A glyph its run could not give leaves the label to drawText.
  for (const TPlaced& g : std::span(placed, count)) {
    if (const uint32_t run = g.gi->run)
      while (!runDone_[run - 1].load(std::memory_order_acquire))
        if (!pending_ || !PoolSlot()->HelpOne()) std::this_thread::yield();
    if (g.gi->failed) return false;
  }
  return true;
}

bool TTurnedText::DrawPrepared(QPainter& p, int32_t label) {
  if (label < 0 || static_cast<size_t>(label) >= prepared_.size()) return false;
  const TPrepared& l = prepared_[static_cast<size_t>(label)];
  const QPen& pen = p.pen();
  if (pen.style() == Qt::NoPen || !pen.isSolid() || pen.color().rgba() != l.colour) return false;
  if (!Await(framePlaced_.data() + l.first, l.count)) return false;
  Blit(*static_cast<QImage*>(p.device()), framePlaced_.data() + l.first, l.count);
  return true;
}

}  // namespace kv::cad
