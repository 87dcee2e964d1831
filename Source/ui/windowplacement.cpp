#include "ui/windowplacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "common/inifile.h"

namespace kv {

TWinPlacement ReadPlacement(const TIniFile& ini, const char* section, const char* stateKey,
                            const TWinPlacement& defaults) {
  TWinPlacement p;
  p.left = ini.ReadInteger(section, "Left", defaults.left);
  p.top = ini.ReadInteger(section, "Top", defaults.top);
  p.width = ini.ReadInteger(section, "Width", defaults.width);
  p.height = ini.ReadInteger(section, "Height", defaults.height);
  p.state = ini.ReadInteger(section, stateKey, defaults.state);
  return p;
}

void WritePlacement(TIniFile& ini, const char* section, const char* stateKey, const TWinPlacement& p) {
  ini.WriteInteger(section, "Left", p.left);
  ini.WriteInteger(section, "Top", p.top);
  ini.WriteInteger(section, "Width", p.width);
  ini.WriteInteger(section, "Height", p.height);
  ini.WriteInteger(section, stateKey, p.state);
}

namespace {

// The strip that carries the title and the menu lies on area, wide enough to grab.
bool TitleReachable(const QRect& r, const QRect& area) {
  const int strip = std::min(r.height(), 40);
  const QRect on = area.intersected(QRect(r.left(), r.top(), r.width(), strip));
  return on.width() >= std::min(r.width(), 120) && on.height() >= std::min(strip, 20);
}

}  // namespace

QRect UsableTopLevelGeometry(const QRect& wanted, const QSize& minimum, const QSize& fallback,
                             const std::vector<QRect>& screens) {
  QRect r = wanted;
  if (r.width() < minimum.width() || r.height() < minimum.height()) r.setSize(fallback);
  if (screens.empty()) return r;
  const auto it =
      std::find_if(screens.begin(), screens.end(), [&](const QRect& s) { return TitleReachable(r, s); });
  const QRect screen = it != screens.end() ? *it : screens.front();
  r.setWidth(std::min(r.width(), screen.width()));
  r.setHeight(std::min(r.height(), screen.height()));
  if (it == screens.end()) r.moveCenter(screen.center());
  // Inside the screen it is on, so that the title bar never sits above the screen's top.
  if (r.top() < screen.top()) r.moveTop(screen.top());
  if (r.left() < screen.left() - r.width() / 2) r.moveLeft(screen.left());
  return r;
}

QRect UsableTopLevelGeometry(const QRect& wanted, const QSize& minimum, const QSize& fallback) {
  std::vector<QRect> screens;
  if (QScreen* primary = QGuiApplication::primaryScreen()) screens.push_back(primary->availableGeometry());
  for (QScreen* s : QGuiApplication::screens())
    if (s != QGuiApplication::primaryScreen()) screens.push_back(s->availableGeometry());
  return UsableTopLevelGeometry(wanted, minimum, fallback, screens);
}

QSize UsableFrameSize(const QSize& wanted, const QSize& minimum, const QSize& designed) {
  QSize s = wanted;
  if (s.width() * 3 < designed.width() || s.height() * 3 < designed.height()) s = designed;
  return s.expandedTo(minimum);
}

QRect UsableChildGeometry(const QRect& wanted, const QSize& reach) {
  QRect r = wanted;
  if (reach.isEmpty()) return r;
  if (r.top() < 0) r.moveTop(0);
  if (!TitleReachable(r, QRect(QPoint(0, 0), reach))) r.moveTopLeft(QPoint(0, 0));
  return r;
}

namespace {

// The geometry placement puts on frame, made usable for it.
QRect UsableGeometryFor(const QWidget& frame, const QRect& saved) {
  // The designed size is the one a window gets with nothing saved, made room for what its layout
  // needs at least (its size hint is no guide: a plan view's is a row of tool bars). Below the
  // minimum the window sets itself nothing goes; a size between that and the layout's wish stays
  // (a log made a little narrower than its tool bars).
  const QSize minimum = frame.minimumSize();
  const QSize designed =
      TWinPlacement().Rect().size().expandedTo(frame.minimumSizeHint()).expandedTo(minimum);
  QRect r(saved.topLeft(), UsableFrameSize(saved.size(), minimum, designed));
  if (frame.isWindow()) return UsableTopLevelGeometry(r, QSize(), r.size());
  // A child's parent may still grow (its window maximised a moment later), up to a screen.
  QSize reach = frame.parentWidget() ? frame.parentWidget()->size() : QSize();
  for (QScreen* s : QGuiApplication::screens()) reach = reach.expandedTo(s->availableGeometry().size());
  return UsableChildGeometry(r, reach);
}

}  // namespace

void TPlacementKeeper::Attach(QWidget* frame, bool apply) {
  if (!frame) return;
  if (frame_) frame_->removeEventFilter(this);
  frame_ = nullptr;  // the placement put on it below is no change by the user
  if (apply) {
    frame->setGeometry(UsableGeometryFor(*frame, placement.Rect()));
    if (placement.state == 2)
      frame->setWindowState((frame->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    else if (placement.state == 1)
      frame->setWindowState(frame->windowState() | Qt::WindowMinimized);
  }
  frame_ = frame;
  frame->installEventFilter(this);
  Record();
}

void TPlacementKeeper::Record() {
  if (!frame_) return;
  placement.state = frame_->isMinimized() ? 1 : frame_->isMaximized() ? 2 : 0;
  if (placement.state == 0 && !frame_->isFullScreen()) {
    const QRect g = frame_->geometry();
    if (!g.isEmpty()) {
      placement.left = g.left();
      placement.top = g.top();
      placement.width = g.width();
      placement.height = g.height();
    }
  }
  if (onChange) onChange(placement);
}

bool TPlacementKeeper::eventFilter(QObject* watched, QEvent* event) {
  if (watched == frame_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                            event->type() == QEvent::WindowStateChange))
    Record();
  return QObject::eventFilter(watched, event);
}

}  // namespace kv
