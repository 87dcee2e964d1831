// "Transzformáció - Paraméterek számítása": fits an affine set between two Hungarian projections
// from common points, shows the parameters, residuals and mean errors, and on OK saves the set as
// a kvtr file and reports it on the transformation page of the log. The point transformation
// window makes a hidden one for its engine connection.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

#include "adjust/trafo.h"
#include "jengine/jengine.h"

class QAction;
class QComboBox;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QToolBar;

namespace kv {

class TfrmKozospont;

class TfrmTrafo : public QDialog {
  Q_OBJECT
 public:
  // Connects to the engine and empties the common points.
  explicit TfrmTrafo(QWidget* parent = nullptr);
  ~TfrmTrafo() override;

  // The engine connection (connected at creation, the engine quit at destruction).
  jengine::TJDLLServer JServer;

  // Reads a kkj file into the common points, then fits and shows.
  void LoadKkj(const std::string& file);
  // Fits from the common points, computes their residuals and refreshes the grid.
  void FitParams();
  void ShowParams();
  // True when the shown parameters come from a fit of the current common points.
  bool Fitted() const { return fitted_; }
  const TTrafoPrm& Prm() const { return prm_; }

  void pmLoadKkjClick();
  void pmSelectClick();
  void sgKpDblClick(int row);
  void btnOKClick();

  QComboBox* cmbVetFrom;
  QComboBox* cmbVetTo;
  QTableWidget* sgKp;
  QMenu* smKozospont;
  QToolBar* tbKozospont;
  QAction* pmLoadKkj;
  QAction* pmSelect;
  QAction* pmEdit;
  QAction* pmOnOff;
  QAction* pmDel;
  QTableWidget* sgPrm;
  QPlainTextEdit* Memo1;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 private:
  void FillGrid();
  TTrafoPrm prm_;
  bool fitted_ = false;
  TfrmKozospont* kozospont_ = nullptr;
};

// The menu commands of the main window.
void ExecuteTrafo(QWidget* parent);

}  // namespace kv
