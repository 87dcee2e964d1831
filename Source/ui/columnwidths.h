// Widths of list columns: wide enough for the widest text they show, from the font's metrics;
// a width the user drags wins for the rest of the run and, where the window keeps options, in the
// settings file.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <string>

class QHeaderView;
class QLabel;
class QWidget;

namespace kv {

class TIniFile;

// The pixels a cell needs for text in the view's font, its margins included.
int CellTextWidth(const QHeaderView* header, const QString& text);

class TColumnWidths : public QObject {
 public:
  // window names the list for the run's memory of dragged widths (one name per list).
  TColumnWidths(QHeaderView* header, std::string window);

  // Column gets the width of the widest of texts and its caption, unless the user set it.
  void Fit(int column, const QStringList& texts);
  // Whether the user dragged this column's width (in this run or in a stored setting).
  bool UserSet(int column) const;
  // Every dragged width back on its column (those no Fit sizes).
  void Restore();

  // Dragged widths as keys "<prefix><column>" of section.
  void Load(const TIniFile& ini, const char* section, const char* prefix = "Oszlop");
  void Save(TIniFile& ini, const char* section, const char* prefix = "Oszlop") const;

 private:
  std::map<int, int>& Dragged() const;
  void Apply(int column, int width);

  QHeaderView* header_;
  std::string window_;
  bool sizing_ = false;
};

// A status-bar panel as wide as the widest of samples (and of its own text) in its font, so the
// window is never made narrower than that. One that may giveWay shrinks instead in a window too
// narrow for every panel, its text cut at its edge; neither ever runs over its neighbour.
QLabel* NewStatusPanel(QWidget* parent, const QStringList& samples, bool giveWay = false);

// Of many texts, the few that may be the widest: the longest by characters (a measure of each
// of tens of thousands would cost more than the list's fill).
QStringList WidestCandidates(const QStringList& texts, int keep = 32);

}  // namespace kv
