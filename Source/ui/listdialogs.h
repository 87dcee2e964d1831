// Two small list dialogs: TSelListDialog returns the positions of the ticked lines, TListDialog
// the position of one chosen line. Callers set the window caption and the Title label first.
#pragma once

#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QListWidget;
class QPushButton;

namespace kv {

using TIntArray = std::vector<int32_t>;

class TSelListDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TSelListDialog(QWidget* parent = nullptr);
  // Every row ticked at first. OK: selected := the ticked positions in ascending order,
  // true when there is one; Cancel: selected := empty, false.
  bool Execute(const QStringList& list, TIntArray& selected);
  bool Execute(const std::vector<std::string>& list, TIntArray& selected);

  // The popup commands on the selected rows.
  void Tick();      // "Kiválaszt"
  void Untick();    // "Kihagy"
  void Invert();    // "Ellentétes kiválasztás"

  QLabel* Title;
  QListWidget* LV;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QAction* actTick;
  QAction* actUntick;
  QAction* actInvert;
  QAction* actSelectAll;

 private:
  void Fill(const QStringList& list);
  void SetSelectedTicks(int mode);
  TIntArray result_;
};

class TListDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TListDialog(QWidget* parent = nullptr);
  // OK or a double click: the position of the selected row (-1 when none); Cancel: -1.
  int32_t Execute(const QStringList& list);
  int32_t Execute(const std::vector<std::string>& list);

  QLabel* Title;
  QListWidget* LV;
  QPushButton* btnOk;
  QPushButton* btnCancel;

 private:
  void Choose();
  int32_t result_ = -1;
};

}  // namespace kv
