// Window placements that survive a close and a start unchanged: the normal geometry of a window
// (the client area of a top-level window, the frame of an MDI child, each as it is set back) and
// its state, kept current while the user moves, resizes, maximises or minimises it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <vector>

namespace kv {

class TIniFile;

struct TWinPlacement {
  int left = 0, top = 0, width = 640, height = 480;
  int state = 0;  // 0 normal, 1 minimised, 2 maximised; anything else: leave the window as made
  QRect Rect() const { return QRect(left, top, width, height); }
};

// Left, Top, Width, Height and the state key of section; missing keys take the defaults given.
TWinPlacement ReadPlacement(const TIniFile& ini, const char* section, const char* stateKey,
                            const TWinPlacement& defaults = {});
void WritePlacement(TIniFile& ini, const char* section, const char* stateKey, const TWinPlacement& p);

// A top-level geometry that can be used: one narrower or lower than minimum (what a lost or
// damaged setting gives) becomes fallback, and one whose title strip lies on no screen moves onto
// the first screen; nothing is larger than the screen it ends up on. screens are the screens'
// available areas, the first the primary; with none the geometry is only checked for size.
QRect UsableTopLevelGeometry(const QRect& wanted, const QSize& minimum, const QSize& fallback,
                             const std::vector<QRect>& screens);
// The same with the screens of this display.
QRect UsableTopLevelGeometry(const QRect& wanted, const QSize& minimum, const QSize& fallback);

// The size a frame is set back at: one that lost most of it (below a third of the designed size in
// either direction, as a damaged setting or a window shrunk to a sliver gives) takes the designed
// size, and none is smaller than minimum.
QSize UsableFrameSize(const QSize& wanted, const QSize& minimum, const QSize& designed);

// A child frame's geometry (an MDI child's, in its area's coordinates) that can be reached: one
// whose title strip lies outside the area however far the area grows (reach, a screen's size)
// goes to the area's top left corner; one whose title sits above the area's top comes down to it.
QRect UsableChildGeometry(const QRect& wanted, const QSize& reach);

// Watches one frame and keeps placement current: its geometry while neither maximised nor
// minimised (a maximised window keeps the place it comes back to), and its state. onChange
// runs after every change.
class TPlacementKeeper : public QObject {
 public:
  explicit TPlacementKeeper(QObject* parent = nullptr) : QObject(parent) {}
  // Puts placement on frame unless apply is false (the geometry, then a state of 1 or 2; another
  // state leaves the frame's) and watches it from now on. The geometry put on is a usable one:
  // no smaller than the frame's own minimum, the size of a frame with nothing saved when it lost
  // most of it, and on a screen (a child frame: where its parent can show it).
  void Attach(QWidget* frame, bool apply = true);
  QWidget* Frame() const { return frame_; }
  // Reads the frame once more (a window that is about to go).
  void Record();

  TWinPlacement placement;
  std::function<void(const TWinPlacement&)> onChange;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> frame_;
};

}  // namespace kv
