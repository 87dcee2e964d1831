// Painting a drawing through a viewport with QPainter.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QString>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "cad/cadmodel.h"

class QPainter;

namespace kv::cad {

QColor ToQColor(TColor c);

class TTurnedText;

// The vector fonts by number: each maps to a system face of the same kind.
class TFontTable {
 public:
  TFontTable();
  // A font description as the "fnt" resources hold it ("family=..." and "hint=..." lines).
  void Register(uint8_t no, const std::string& description);
  const QFont& Font(uint8_t no) const { return fonts_[no % fonts_.size()]; }
  // The laid-out labels and glyph images of these fonts, kept from frame to frame.
  TTurnedText& TurnedText() const;
  // Forgets them (the next frame lays out and rasterises its labels afresh).
  void DropTextCache() const;

 private:
  std::array<QFont, 8> fonts_;
  mutable std::shared_ptr<TTurnedText> turned_;
};

struct TPaintSettings {
  TColor Background = clBlack;
  TColor GridColor = 0xC0C0C0;
  TColor Highlight = clYellow;
  bool ShowGrid = true;
  double GridStepX = 3000, GridStepY = 2000;
  int GridSubX = 4, GridSubY = 4;
};

// The face a boxed text (TObjKind::Text) is drawn in, at a pixel size.
QFont BoxedTextFont(const std::string& family, int px);

// Where boxed texts are drawn: in pixels from the screen point of the text's insertion point (its
// anchor, or its lower left corner), x to the right and y downwards, with symbols drawn at
// symPpu pixels per unit (TViewport::MinSymbolPixelsPerUnit or more). Empty for a text too small
// to be drawn. Keeps the metrics of each face and size it met.
class TTextExtents {
 public:
  QRectF Of(const TObjView& o, double symPpu);

 private:
  std::map<std::pair<std::string, int>, QFontMetricsF> metrics_;
};

// Paints the background, the objects of visible layers meeting the view, then the grid.
// Returns the number of objects painted.
int PaintDrawing(QPainter& p, const TDrawing& d, const TViewport& vp, const TPaintSettings& s,
                 const TFontTable& fonts);

}  // namespace kv::cad
