// "Koordináta azonosság vizsgálat": the stored points of the workspace's projection in two sorted
// lists, the points to check moved to the right; OK finds for each of them the first stored point
// within the limit (adjust/vizsgal) and shows the report. The window stays open for another run.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QStringListModel;

namespace kv {

class TfrmKoordAz : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmKoordAz(QWidget* parent = nullptr);

  // The menu's entry: the window, modally.
  static void CheckCoordIdentity(QWidget* parent = nullptr);

  const std::vector<std::string>& AllPoints() const { return all_; }
  const std::vector<std::string>& CheckPoints() const { return chk_; }
  void SelectAll(bool left, const std::vector<int>& rows);
  void btnAddSelClick();
  void btnAddAllClick();
  void btnRemAllClick();
  void btnRemSelClick();
  void btnOkClick();

  QLineEdit* edtLim = nullptr;
  QProgressBar* pbChk = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCanel = nullptr;

 private:
  void Refresh();
  static void Move(std::vector<std::string>& from, std::vector<std::string>& to, const std::vector<int>& rows);
  std::vector<int> Selected(QListView* view) const;

  std::vector<std::string> all_, chk_;  // both sorted; a point is in exactly one
  QListView* lstAll = nullptr;
  QListView* lstChk = nullptr;
  QStringListModel* allModel = nullptr;
  QStringListModel* chkModel = nullptr;
};

}  // namespace kv
