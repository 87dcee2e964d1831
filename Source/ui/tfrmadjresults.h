// "Kiegyenlítés eredmények": the adjusted points of a network adjustment with their deviations;
// the surveyor accepts (OK) or rejects them before anything is logged or stored. The property
// panel "Tulajdonságok" is a dock of the window's own frame, docked at the right.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "adjust/kiegy2.h"

class QDockWidget;
class QLabel;
class QListWidget;
class QMainWindow;
class QPushButton;
class QTreeWidget;

namespace kv {

class TKoordList;
class TOptions;

class TfrmAdjResults : public QDialog {
  Q_OBJECT
 public:
  // koord and codes are where the preliminary values and the point codes are looked up.
  TfrmAdjResults(const TKoordList& koord, int32_t vetulet, const TJkv& codes, const TOptions& options,
                 QWidget* parent = nullptr);

  // Keeps both arrays, shows the window modally; true when "OK" was pressed.
  bool ShowResults(const TKoords& points, const TYXZArray& sigmas);

  // Lines shown below the points (what the adjustment left out); none: the list stays hidden.
  void SetNotes(const std::vector<std::string>& notes);
  void AddProperty(const std::string& name, const std::string& value);
  // A text shown above the buttons (hidden when empty); acceptable false disables "OK".
  void SetNotice(const std::string& text, bool acceptable);
  void lvResClick();
  void lvResDblClick();

  QMainWindow* frame;
  QTreeWidget* lvRes;
  QDockWidget* dock;
  QTreeWidget* lvProp;
  QListWidget* lbNotes;
  QLabel* lblInfo;
  QLabel* lblNotice;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void FormShow();
  const TKoordList& koord_;
  int32_t vetulet_;
  const TJkv& codes_;
  const TOptions& options_;
  TKoords points_;
  TYXZArray sigmas_;
  bool result_ = false;
};

}  // namespace kv
