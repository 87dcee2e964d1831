// "Sokszögvonal számítás": the surveyor lists the traverse points, chooses the kind and the order
// and computes (calc/sokszog). Accepting stores the new points, writes the log block, keeps the
// definition in the drawing file and redraws the plan view. Saved definitions load, delete and
// run one after the other.
#pragma once

#include <QDialog>
#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "calc/sokszog.h"

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace kv {

// The point list: rows dragged inside it move; a drop outside every row changes nothing.
class TSvListView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TSvListView(QWidget* parent = nullptr);
  std::function<void(int from, int to)> onMove;

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
};

class TfrmSokszogv2 : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSokszogv2(TTajPolEnv env = GlobalTajPolEnv(), QWidget* parent = nullptr);

  TSokszogSzamitas Sv;            // Pontok, Tipus, Rend, Szamitva and the misclosures
  std::filesystem::path KvdrFile;  // the workspace drawing file
  // Seams: the plan-view redraw after an accept (default: the main window's), the pick-one and
  // the tick-many list windows (positions into the list; -1 / false for none).
  std::function<void()> redrawPlanView;
  std::function<int(const std::vector<std::string>&, const std::string& caption, const std::string& title)> chooseOne;
  std::function<bool(const std::vector<std::string>&, std::vector<int32_t>& ticked)> chooseMany;

  // Handlers.
  void FormShow();
  void cmbR1Change();
  void cmbSvTypeChange();
  void btnAddPointClick();
  void btnDelPointClick();
  void btnSwapClick();
  void btnSvNewClick();
  void btnSvCalcClick();
  void btnSvAcceptClick();
  void btnSaveClick();
  void btnOpenClick();
  void TBXItem1Click();
  void btnSvAutoClick();
  // Moves row from to the place of row to (the drop of a drag).
  void MoveRow(int from, int to);

  void AppendPoint(const std::string& psz) { Sv.AppendPoint(psz); }
  void ShowPointNumbers();
  // False (nothing stored) when the number cannot be a key; the refusal is shown.
  bool StoreDefinition();
  // False (nothing changed) for a name with no loadable definition.
  bool LoadTraverse(const std::string& name);
  void ChooseTraverse();
  // The stored definition names, sorted as integers.
  std::vector<std::string> DefinitionNames() const;
  std::vector<std::string> RowNumbers() const;

  QLineEdit* edtVsz;
  QComboBox *cmbR1, *cmbR2, *cmbSvType, *cmbPsz;
  QPushButton *btnSvNew, *btnOpen, *btnSave, *TBXItem1, *btnAddPoint, *btnSwap, *btnDelPoint, *btnExit,
      *btnSvCalc, *btnSvAccept, *btnSvAuto;
  QLineEdit *edtSzh, *edtMaxDbet, *edtTzh, *edtMaxDt;
  TSvListView* lvSv;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void RebuildFromRows();
  void ShowResults();
  void AddRow(const std::vector<QString>& cols, bool given);
  void ClearBoxes();
  bool shown_ = false;
  bool justAdded_ = false;  // the number in the point box was just added, and not typed since
};

// The menu command: the window over the live stores, modal.
void ExecuteSokszog(QWidget* parent);

}  // namespace kv
