// The list viewer window: a header, an info line and a long list of lines that can be thinned
// with Delete, saved as text and printed.
#pragma once

#include <QDialog>
#include <QStringList>

#include <string>
#include <vector>

class QAction;
class QLabel;
class QListView;
class QStringListModel;
class QToolBar;

namespace kv {

class QtUiPort;

class TfrmMyInfoList : public QDialog {
  Q_OBJECT
 public:
  TfrmMyInfoList(const std::vector<std::string>& lines, const std::string& caption,
                 const std::string& header, const std::string& info, QWidget* parent = nullptr);

  // The lines now in the list (after any deletions).
  std::vector<std::string> CurrentLines() const;
  // Removes the selected lines from the shown list.
  void DeleteSelected();
  std::string ProposedFileName() const;
  // Writes the lines now in the list (code page 1250, CR LF).
  void SaveToFile(const std::string& file) const;

  QLabel* lblHeader;
  QLabel* lblInfo;
  QListView* mmoInfo;
  QStringListModel* model;
  QToolBar* toolbar;
  QAction* tbiSave;
  QAction* tbiPrint;
  QAction* tbiClose;
  QAction* actDelete;

 private:
  void tbiSaveClick();
  void tbiPrintClick();
};

// The list viewer as the port shows it (kDlgInfoList).
void RegisterInfoList(QtUiPort& port);

}  // namespace kv
