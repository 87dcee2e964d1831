// Turned labels drawn from glyph images kept between frames.
//
// Qt's FreeType engine keeps rasterised glyphs for only a handful of transforms, so a view of
// many labels, each at its own angle, loads, hints and rasterises every glyph again on every
// frame, and lays every label out again. Here each label is laid out once, and each glyph is
// rasterised once per angle, size, colour and sub-pixel offset into a small transparent image;
// a frame then blends those images at whole-pixel offsets. The blend is the one Qt uses to put
// a glyph onto the frame, so the pixels are those of QPainter::drawText, which a self-check
// confirms once per font before the glyph images are trusted.
//
// A frame at a new scale lacks the images of nearly all its glyphs. They are gathered before
// anything is drawn and handed to a few workers in the order the frame needs them; the frame is
// drawn meanwhile, and a label whose glyphs are not ready has the painting thread rasterise
// runs itself till they are. A worker builds each font for itself (a font engine belongs to the
// thread that made it), and its first run of a font is compared with this thread's raster of
// the same glyphs before any is drawn; a font whose images differ is rasterised on the painting
// thread alone.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRectF>
#include <QRawFont>
#include <QString>
#include <QTransform>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kv::cad {

class TTurnedText {
 public:
  TTurnedText() = default;
  TTurnedText(const TTurnedText&) = delete;
  TTurnedText& operator=(const TTurnedText&) = delete;
  ~TTurnedText();

  // Whether a frame on this painter can use glyph images at all: a plain image of opaque 32-bit
  // pixels of its own as the device, no clipping, no view transform, full opacity, normal
  // blending. The glyphs are then blended straight into the image.
  static bool Usable(const QPainter& p);

  // Draws text (UTF-8) as QPainter::drawText(Box(flags), flags | TextDontClip, text) does in the
  // painter's pen under the transform m to device coordinates. Returns false, having drawn
  // nothing, when the text cannot be drawn this way (a plain move among them: Qt's own glyph
  // images serve it); the caller then draws it itself. slot, when not negative, names the label
  // from frame to frame (its index in the drawing), so that a repaint finds its glyphs without
  // looking them up.
  bool Draw(QPainter& p, const QTransform& m, const QFont& font, const std::string& text, int flags, int32_t slot = -1);

  // The box drawText aligns a label in: 100000 pixels each way, its origin on the side or the
  // middle that flags name.
  static QRectF Box(int flags);

  // A frame of many labels in two passes, so that the glyphs the frame lacks are rasterised
  // together, on several threads where that gives the same pixels: BeginFrame; Prepare for each
  // label, with the pen colour it will be drawn in; RasteriseFrame; then in drawing order
  // DrawPrepared (or Draw, for a label Prepare refused); EndFrame, which waits for the workers.
  void BeginFrame();
  // The label's number for DrawPrepared, or -1 when it cannot be drawn from glyph images.
  int32_t Prepare(const QTransform& m, const QFont& font, const std::string& text, int flags, QRgb colour,
                  int32_t slot = -1);
  void RasteriseFrame();
  // Draws a prepared label; false, having drawn nothing, when its glyphs could not be had or the
  // painter's pen is not the one it was prepared for.
  bool DrawPrepared(QPainter& p, int32_t label);

  // Ends the frame's rasterising (call after the last Draw of a frame).
  void EndFrame();
  size_t Bytes() const { return bytes_; }

  // Threads a frame's glyphs are rasterised on: 0 (the default) as many as the machine has, up
  // to four; 1 rasterises on the calling thread only.
  static void SetThreads(int n);
  static int Threads();
  // Frames whose glyphs went to other threads (a font's first run there is checked against this
  // thread's raster; a font whose rasters differ stays on this thread).
  size_t ThreadedFrames() const { return threadedFrames_; }

 private:
  struct TFontEntry {
    int id = 0;
    int state = 0;  // 0 not yet checked, 1 glyph images match, -1 they do not: draw plainly
    QRawFont raw;
    QFont font;
    int threadable = 0;   // 0 not yet known, 1 another thread builds the same font from description, -1 not
    QString description;
    std::unordered_map<quint32, QRectF> bounds;  // of each glyph's outline
  };
  struct TLayout {
    bool ok = false;
    QPointF origin;  // of the text item, in the label's own coordinates
    std::vector<quint32> glyphs;
    std::vector<QPointF> offsets;  // of each glyph from the origin
  };
  struct TGlyphKey {
    int font;
    quint32 glyph;
    double m11, m12, m21, m22;
    QRgb colour;
    int fx, fy;  // sub-pixel position, 1/64 pixel
    bool operator==(const TGlyphKey& k) const {
      return font == k.font && glyph == k.glyph && m11 == k.m11 && m12 == k.m12 && m21 == k.m21 && m22 == k.m22 &&
             colour == k.colour && fx == k.fx && fy == k.fy;
    }
    // Rasterised in one run with k: the same font, turn and colour.
    bool SameRun(const TGlyphKey& k) const {
      return font == k.font && m11 == k.m11 && m12 == k.m12 && m21 == k.m21 && m22 == k.m22 && colour == k.colour;
    }
  };
  struct TGlyphHash {
    size_t operator()(const TGlyphKey& k) const;
  };

 public:
  // The pieces a run of glyphs is rasterised with, on any thread.
  struct TGlyphImage {
    int w = 0, h = 0;
    const QRgb* px = nullptr;  // premultiplied, row by row; none for a glyph that leaves no pixel
    QPoint at;                 // of its top left corner from the glyph's whole-pixel position
    bool failed = false;       // its run could not give it
    uint32_t run = 0;          // 1 + the run of this frame that rasterises it, 0 for none
  };
  struct TMiss {
    TGlyphKey key;
    TGlyphImage* gi;
    uint32_t order = 0;  // in the frame's drawing order
  };
  // Pixels of glyph images, from blocks that go all at once.
  struct TArena {
    struct TBlock {
      std::unique_ptr<QRgb[]> px;
      size_t size;
    };
    std::vector<TBlock> blocks;
    size_t used = 0;  // of the last block
    QRgb* Get(size_t n);
    // Moves every block into to; returns the pixels they hold beyond those handed out.
    size_t MoveInto(TArena& to);
  };
  // A scratch image to rasterise runs on, with its painter while a frame lasts.
  struct TRasterer {
    QImage scratch;
    std::unique_ptr<QPainter> painter;
    TArena arena;
    size_t bytes = 0;  // of the glyph images made
    // Rasterises misses[0, count), all of one run, into their images; false when one may have
    // run into its neighbour (none of them is then to be trusted).
    bool Run(const QRawFont& raw, std::unordered_map<quint32, QRectF>& bounds, const TMiss* misses, size_t count);
  };

 private:
  TFontEntry& Font(const QFont& font);
  // The font's entry when a label under m can be drawn from glyph images.
  TFontEntry* Ready(const QTransform& m, const QFont& font);
  const TLayout& Layout(TFontEntry& fe, const QFont& font, const std::string& text, int flags);
  struct TPlaced {
    int x, y;      // whole-pixel position of the glyph
    size_t glyph;  // in the layout
    int frac;      // its sub-pixel position
    const TGlyphImage* gi;
  };
  struct TMemo {
    const TLayout* lay = nullptr;
    double m11 = 0, m12 = 0, m21 = 0, m22 = 0;
    QRgb colour = 0;
    uint32_t generation = 0;
    std::vector<std::pair<int, const TGlyphImage*>> glyphs;  // sub-pixel position and image of each
  };
  // Where a label's glyphs go and their images, appended to placed; the glyphs not yet seen get
  // an empty image, to be rasterised, and are appended to misses. Returns the slot's memo.
  TMemo* Locate(TFontEntry& fe, const TLayout& lay, const QTransform& m, QRgb colour, int32_t slot,
                std::vector<TPlaced>& placed, std::vector<TMiss>& misses);
  // Finds the images of a label's glyphs, rasterising those not yet seen; false when a glyph
  // cannot be had this way.
  bool Place(TFontEntry& fe, const TLayout& lay, const QTransform& m, QRgb colour, int32_t slot);
  bool Rasterise(TFontEntry& fe);
  void DropGlyphs();
  // Blends the placed glyphs onto the image.
  void Blit(QImage& img, const TPlaced* placed, size_t count);
  bool SelfCheck(TFontEntry& fe, const QFont& font);
  // Rasterises the frame's misses on other threads; false when it did not (or not all).
  bool RasteriseThreaded(const std::vector<std::pair<size_t, size_t>>& runs);
  // Waits for the frame's workers and takes what they made.
  void FinishFrame();
  // Waits till the workers have rasterised the placed glyphs; false when one could not be had.
  bool Await(const TPlaced* placed, size_t count);

  std::unordered_map<QString, TFontEntry> fonts_;
  QFont lastFont_;
  TFontEntry* lastEntry_ = nullptr;
  std::unordered_map<std::string, TLayout> layouts_;
  std::unordered_map<TGlyphKey, TGlyphImage, TGlyphHash> glyphs_;
  std::unordered_map<int32_t, TMemo> memos_;
  uint32_t generation_ = 1;  // of the glyph images and layouts the memos point at
  size_t bytes_ = 0;
  TRasterer rasterer_;  // of this thread; its arena holds every glyph image's pixels
  std::string key_;
  std::vector<TPlaced> placed_;
  std::vector<TMiss> misses_;
  // The frame being prepared: its labels' glyphs and the glyphs it lacks.
  struct TPrepared {
    size_t first, count;  // in framePlaced_
    QRgb colour;
  };
  bool inFrame_ = false;
  std::vector<TPrepared> prepared_;
  std::vector<TPlaced> framePlaced_;
  std::vector<TMiss> frameMisses_;
  std::vector<TFontEntry*> fontsById_;
  size_t threadedFrames_ = 0;
  // The frame's runs handed to workers, while they may still rasterise them.
  std::vector<std::pair<size_t, size_t>> runs_;
  std::vector<size_t> tasks_;  // runs, one a task
  std::vector<TFontEntry*> taskFont_;
  std::vector<char> byWorker_;
  std::unique_ptr<std::atomic<bool>[]> runDone_;
  std::function<void(size_t, void*)> job_;
  bool pending_ = false;  // workers may still rasterise
  bool collect_ = false;  // workers made glyph images this frame
};

}  // namespace kv::cad
