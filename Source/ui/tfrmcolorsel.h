// The colour chooser "Szín kiválasztása" over the 256 colours of the drawing colour index, the
// swatch that opens it, and the conversions of the settings files' colours.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFrame>

#include <cstdint>
#include <functional>

class QLabel;
class QMouseEvent;

namespace kv {

// Colours are kept as in the settings files: 0x00BBGGRR.
QColor ColorRefToQColor(int32_t colorref);
int32_t QColorToColorRef(const QColor& c);
// The 256 colours of the drawing colour index (0 white, 1 red, 2 yellow, 3 green ...), as 0x00BBGGRR.
int32_t AciColorRef(int index);

// A colour swatch that opens the colour chooser when the mouse is released on it.
class TColorShape : public QFrame {
  Q_OBJECT
 public:
  explicit TColorShape(QWidget* parent = nullptr);
  int32_t Color() const { return color_; }
  void SetColor(int32_t colorref);
  std::function<void(TColorShape*)> onRelease;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  int32_t color_ = 0;
};

class TfrmColorSel : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmColorSel(QWidget* parent = nullptr);
  // Shows the old colour; true with Color := the new one when closed with OK.
  bool Execute(int32_t& Color);
  int32_t NewColor() const { return new_; }
  void Pick(int index);   // what a press on a swatch does
  void Hover(int index);  // what moving onto a swatch does
  QLabel* lblInfo;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QWidget* palette_;
  TColorShape* shpSel;
  TColorShape* shpNew;
  TColorShape* shpAct;
  int32_t new_ = 0;
  int focus_ = -1;
};

}  // namespace kv
