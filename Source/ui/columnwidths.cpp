/*
 * Sizes header sections from text measurements and keeps the user's own widths apart from the
 * computed ones. The sectionResized signal records a width unless Apply caused it, and a recorded
 * width takes precedence in Fit. The records live in one map for the whole process, keyed by
 * window name, so a list built again under the same name finds them. Load only fills that map; Fit
 * or Restore must follow to change the header.
 */
#include "ui/columnwidths.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>

#include <algorithm>

#include "common/inifile.h"

namespace kv {

namespace {

// Dragged widths of every list, by list, for the run.
std::map<std::string, std::map<int, int>>& RunWidths() {
  static std::map<std::string, std::map<int, int>> widths;
  return widths;
}

}  // namespace

int CellTextWidth(const QHeaderView* header, const QString& text) {
  const QAbstractItemView* view = qobject_cast<const QAbstractItemView*>(header->parentWidget());
  const QFontMetrics fm(view ? view->font() : header->font());
  const QStyle* style = header->style();
  // The delegate's text margins on both sides, the focus frame and a little air.
  const int margin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 10;
  return fm.horizontalAdvance(text) + margin;
}

TColumnWidths::TColumnWidths(QHeaderView* header, std::string window)
    : QObject(header), header_(header), window_(std::move(window)) {
  // Every resize made outside Apply counts as the user's, so code that sizes a column directly
  // would fix its width for the run.
  connect(header_, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
    if (!sizing_) Dragged()[column] = width;
  });
}

// The first call for a window creates its empty entry, even when it only asks.
std::map<int, int>& TColumnWidths::Dragged() const { return RunWidths()[window_]; }

bool TColumnWidths::UserSet(int column) const { return Dragged().count(column) > 0; }

void TColumnWidths::Restore() {
  for (const auto& [column, width] : Dragged())
    if (column < header_->count()) Apply(column, width);
}

void TColumnWidths::Apply(int column, int width) {
  // resizeSection emits sectionResized before it returns, so the flag is still up when the lambda
  // above checks it.
  sizing_ = true;
  header_->resizeSection(column, width);
  sizing_ = false;
}

void TColumnWidths::Fit(int column, const QStringList& texts) {
  // A recorded width skips the measuring altogether, even if the texts have since grown wider.
  if (const auto it = Dragged().find(column); it != Dragged().end()) {
    Apply(column, it->second);
    return;
  }
  const QString caption = header_->model() ? header_->model()->headerData(column, Qt::Horizontal).toString() : QString();
  const QFontMetrics hf(header_->font());
  // The caption with room for the sort mark.
  int width = hf.horizontalAdvance(caption) + 2 * header_->style()->pixelMetric(QStyle::PM_HeaderMargin) + 16;
  for (const QString& t : texts) width = std::max(width, CellTextWidth(header_, t));
  Apply(column, width);
}

void TColumnWidths::Load(const TIniFile& ini, const char* section, const char* prefix) {
  // The number of keys to read comes from the model, so it must be set before Load or nothing is
  // read.
  if (!header_->model()) return;
  for (int c = 0; c < header_->model()->columnCount(); ++c) {
    const int w = ini.ReadInteger(section, prefix + std::to_string(c), 0);
    // Zero stands for an absent key. A width already recorded in this run wins over the stored
    // one.
    if (w > 0 && !UserSet(c)) Dragged()[c] = w;
  }
}

void TColumnWidths::Save(TIniFile& ini, const char* section, const char* prefix) const {
  // Fitted columns are not in the map, so they get no key and go on following their texts.
  for (const auto& [column, width] : Dragged()) ini.WriteInteger(section, prefix + std::to_string(column), width);
}

// With a longest text of 10 characters, one of 8 stays (8 + 2 >= 10) and one of 7 drops out.
// Candidates keep their list order, and duplicates each count towards keep.
QStringList WidestCandidates(const QStringList& texts, int keep) {
  QStringList out;
  qsizetype longest = 0;
  for (const QString& t : texts) longest = std::max(longest, t.size());
  // Those within two characters of the longest: a run of wide letters may beat a longer text.
  for (const QString& t : texts)
    if (t.size() + 2 >= longest && out.size() < keep) out << t;
  return out;
}

namespace {

class TStatusPanel : public QLabel {
 public:
  TStatusPanel(QWidget* parent, int width, bool giveWay) : QLabel(parent), width_(width), giveWay_(giveWay) {}
  QSize sizeHint() const override {
    const QSize own = QLabel::sizeHint();
    // Text longer than every sample still widens the preferred size.
    return {std::max(own.width(), width_), own.height()};
  }
  QSize minimumSizeHint() const override {
    // A minimum of 0 lets the layout squeeze the panel; otherwise width_ is the floor, whatever
    // the current text.
    return {giveWay_ ? 0 : width_, QLabel::minimumSizeHint().height()};
  }

 private:
  int width_;
  bool giveWay_;
};

}  // namespace

QLabel* NewStatusPanel(QWidget* parent, const QStringList& samples, bool giveWay) {
  // The panel is measured before it exists, so the parent's font stands in for its own.
  const QFontMetrics fm(parent ? parent->font() : QFont());
  int widest = 0;
  for (const QString& s : samples) widest = std::max(widest, fm.horizontalAdvance(s));
  return new TStatusPanel(parent, widest + 12, giveWay);  // the frame and a little air on either side
}

}  // namespace kv
