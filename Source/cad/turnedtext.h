// Turned labels drawn from glyph images kept between frames.
//
// Qt's FreeType engine keeps rasterised glyphs for only a handful of transforms, so a view of
// many labels, each at its own angle, loads, hints and rasterises every glyph again on every
// frame, and lays every label out again. Here each label is laid out once, and each glyph is
// rasterised once per angle, size, colour and sub-pixel offset into a small transparent image;
// a frame then blends those images at whole-pixel offsets. The blend is the one Qt uses to put
// a glyph onto the frame, so the pixels are those of QPainter::drawText, which a self-check
// confirms once per font before the glyph images are trusted.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRectF>
#include <QRawFont>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kv::cad {

class TTurnedText {
 public:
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

  // Ends the frame's rasterising (call after the last Draw of a frame).
  void EndFrame();
  size_t Bytes() const { return bytes_; }

 private:
  struct TFontEntry {
    int id = 0;
    int state = 0;  // 0 not yet checked, 1 glyph images match, -1 they do not: draw plainly
    QRawFont raw;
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
  };
  struct TGlyphHash {
    size_t operator()(const TGlyphKey& k) const;
  };
  struct TGlyphImage {
    int w = 0, h = 0;
    const QRgb* px = nullptr;  // premultiplied, row by row; none for a glyph that leaves no pixel
    QPoint at;                 // of its top left corner from the glyph's whole-pixel position
  };

  TFontEntry& Font(const QFont& font);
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
  struct TMiss {
    size_t placed;
    TGlyphKey key;
  };
  // Finds the images of a label's glyphs, rasterising those not yet seen; false when a glyph
  // cannot be had this way.
  bool Place(TFontEntry& fe, const TLayout& lay, const QTransform& m, QRgb colour, int32_t slot);
  bool Rasterise(TFontEntry& fe, const QTransform& m);
  // Rasterises misses_[first, first + count) in one run on the scratch image.
  bool RasteriseRun(TFontEntry& fe, const QTransform& m, size_t first, size_t count);
  void DropGlyphs();
  QRgb* Pixels(size_t n);
  // Blends the placed glyphs onto the image.
  void Blit(QImage& img);
  bool SelfCheck(TFontEntry& fe, const QFont& font);

  std::unordered_map<QString, TFontEntry> fonts_;
  QFont lastFont_;
  TFontEntry* lastEntry_ = nullptr;
  std::unordered_map<std::string, TLayout> layouts_;
  std::unordered_map<TGlyphKey, TGlyphImage, TGlyphHash> glyphs_;
  std::unordered_map<int32_t, TMemo> memos_;
  struct TBlock {
    std::unique_ptr<QRgb[]> px;
    size_t size;
  };
  std::vector<TBlock> pixels_;  // of the glyph images
  size_t pixelsUsed_ = 0;       // of the last block
  uint32_t generation_ = 1;     // of the glyph images and layouts the memos point at
  size_t bytes_ = 0;
  // The scratch image glyphs are rasterised on, with its painter while a frame lasts.
  QImage scratch_;
  std::unique_ptr<QPainter> scratchPainter_;
  std::string key_;
  std::vector<TPlaced> placed_;
  std::vector<TMiss> misses_;
};

}  // namespace kv::cad
