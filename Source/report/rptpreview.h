// The page view of the print preview: one or two prepared pages at a zoom, with page navigation
// and the frame of a search hit.
#pragma once

#include <QRectF>
#include <QScrollArea>

#include "report/rptdoc.h"

namespace kv {

// The zoom steps of the preview, in percent.
double RptZoomIn(double percent);   // × 1.25; above 640 it becomes 800
double RptZoomOut(double percent);  // × 0.75; below 13.3 it becomes 10

class TRptPreview : public QScrollArea {
  Q_OBJECT
 public:
  enum class Mode { OnePage, TwoPages, PageWidth, Zoom };

  explicit TRptPreview(QWidget* parent = nullptr);

  // The document is not owned; call again whenever its pages change.
  void SetDocument(const RptDocument* doc);
  const RptDocument* Document() const { return doc_; }
  int PageCount() const;
  int Page() const { return page_; }  // 0-based; -1 when there are no pages
  void SetPage(int page);
  Mode ViewMode() const { return mode_; }
  void SetMode(Mode mode);
  double Zoom() const { return zoom_; }  // percent of the real size
  void SetZoom(double percent);           // switches to Mode::Zoom
  // Frames a text box (mm) of a page; a null rect clears it.
  void SetHighlight(int page, const QRectF& box);

 signals:
  void ZoomChanged(double percent);
  void PageChanged(int page);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  friend class TRptCanvas;
  void Relayout();
  double PxPerMmAt(double percent) const;
  int PagesShown() const;

  const RptDocument* doc_ = nullptr;
  QWidget* canvas_;
  int page_ = -1;
  Mode mode_ = Mode::PageWidth;
  double zoom_ = 100;
  int hlPage_ = -1;
  QRectF hlBox_;
};

}  // namespace kv
