/*
 * Shows one or two pages of a document on a scrollable canvas. TRptPreview holds page, mode, zoom
 * and highlight; a change of the first three goes through Relayout, which settles the zoom and
 * resizes the canvas, and TRptCanvas then paints from those fields. The document is held by
 * pointer, so it must stay alive while shown, and SetDocument must be called again when its pages
 * change.
 */
#include "report/rptpreview.h"

#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "report/rptpaint.h"

namespace kv {

// The thresholds meet the end values, since 640 * 1.25 is 800 and 13.3 * 0.75 is about 10. The
// steps are not inverse: 100 goes to 125 and back to 93.75.
double RptZoomIn(double percent) { return percent > 640.0 ? 800.0 : percent * 1.25; }
double RptZoomOut(double percent) { return percent < 13.3 ? 10.0 : percent * 0.75; }

namespace {
constexpr int kGap = 12;  // pixels around and between pages
}

class TRptCanvas : public QWidget {
 public:
  explicit TRptCanvas(TRptPreview* view) : QWidget(view), view_(view) {}

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.fillRect(e->rect(), QColor(128, 128, 128));
    const RptDocument* doc = view_->doc_;
    if (!doc || view_->page_ < 0) return;
    const double k = view_->PxPerMmAt(view_->zoom_);
    const double w = doc->widthMm * k, h = doc->heightMm * k;
    for (int i = 0; i < view_->PagesShown(); ++i) {
      const int page = view_->page_ + i;
      // This placement has to agree with the canvas size in Relayout and the scroll position in
      // SetHighlight.
      const QRectF target(kGap + i * (w + kGap), kGap, w, h);
      if (!target.toAlignedRect().intersects(e->rect())) continue;
      p.fillRect(target.translated(3, 3), QColor(60, 60, 60));
      PaintRptPage(p, *doc, doc->pages[size_t(page)], target, true,
                   page == view_->hlPage_ ? view_->hlBox_ : QRectF());
    }
  }

 private:
  TRptPreview* view_;
};

TRptPreview::TRptPreview(QWidget* parent) : QScrollArea(parent), canvas_(new TRptCanvas(this)) {
  setWidget(canvas_);
  setWidgetResizable(false);
  setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  setBackgroundRole(QPalette::Dark);
  setFocusPolicy(Qt::StrongFocus);
}

// Keeps the current page number where the new document has it, and drops the highlight of the old
// one. PageChanged is sent even if the number stays, with -1 when there are no pages.
void TRptPreview::SetDocument(const RptDocument* doc) {
  doc_ = doc;
  hlPage_ = -1;
  const int n = PageCount();
  page_ = n == 0 ? -1 : std::clamp(page_, 0, n - 1);
  Relayout();
  emit PageChanged(page_);
}

int TRptPreview::PageCount() const { return doc_ ? int(doc_->pages.size()) : 0; }

int TRptPreview::PagesShown() const {
  if (page_ < 0) return 0;
  return (mode_ == Mode::TwoPages && page_ + 1 < PageCount()) ? 2 : 1;
}

void TRptPreview::SetPage(int page) {
  const int n = PageCount();
  if (n == 0) return;
  page = std::clamp(page, 0, n - 1);
  if (page == page_) return;
  page_ = page;
  Relayout();
  verticalScrollBar()->setValue(0);
  emit PageChanged(page_);
}

void TRptPreview::SetMode(Mode mode) {
  mode_ = mode;
  Relayout();
}

void TRptPreview::SetZoom(double percent) {
  mode_ = Mode::Zoom;
  zoom_ = percent;
  Relayout();
}

void TRptPreview::SetHighlight(int page, const QRectF& box) {
  hlPage_ = box.isNull() ? -1 : page;
  hlBox_ = box;
  // The page is changed first because SetPage scrolls to the top and would undo the scrolling to
  // the box.
  if (hlPage_ >= 0 && doc_) {
    SetPage(page);
    const double k = PxPerMmAt(zoom_);
    ensureVisible(int(kGap + box.center().x() * k), int(kGap + box.center().y() * k), 50, 80);
  }
  canvas_->update();
}

double TRptPreview::PxPerMmAt(double percent) const {
  const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
  return percent / 100.0 * dpi / 25.4;
}

// In the fitting modes the zoom is the free space divided by the page size at 100 percent: at 96
// dpi an A4 width takes 794 pixels, so a viewport of 822 gives about 100. The minimum of 50 keeps
// the zoom positive in a tiny window.
void TRptPreview::Relayout() {
  const double before = zoom_;
  if (doc_ && mode_ != Mode::Zoom) {
    const double avW = std::max(50, viewport()->width() - 2 * kGap - 4);
    const double avH = std::max(50, viewport()->height() - 2 * kGap - 4);
    const double k100 = PxPerMmAt(100);
    const double wFit = avW / (doc_->widthMm * k100) * 100;
    const double hFit = avH / (doc_->heightMm * k100) * 100;
    switch (mode_) {
      case Mode::OnePage: zoom_ = std::min(wFit, hFit); break;
      case Mode::TwoPages:
        // Two pages have three gaps, and avW has already given up two of them.
        zoom_ = std::min((avW - kGap) / (2 * doc_->widthMm * k100) * 100, hFit);
        break;
      case Mode::PageWidth: zoom_ = wFit; break;
      case Mode::Zoom: break;
    }
  }
  zoom_ = std::clamp(zoom_, 1.0, 800.0);
  QSize size(0, 0);
  if (doc_ && page_ >= 0) {
    const double k = PxPerMmAt(zoom_);
    const int shown = PagesShown();
    size = QSize(int(std::ceil(kGap + shown * (doc_->widthMm * k + kGap))),
                 int(std::ceil(2 * kGap + doc_->heightMm * k)));
  }
  canvas_->resize(size);
  canvas_->update();
  // SetZoom stores its value before the call, so the comparison alone would miss an ordinary
  // change of zoom.
  if (zoom_ != before || mode_ == Mode::Zoom) emit ZoomChanged(zoom_);
}

// The base class goes first so that Relayout measures the viewport after its own handling.
void TRptPreview::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
  Relayout();
  emit ZoomChanged(zoom_);
}

}  // namespace kv
