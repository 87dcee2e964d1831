// The measurement-line windows: "Mérési vonalak" lists the lines of the workspace and the points
// of the chosen one and starts the computation, the export and the import; "Mérési vonal" enters
// or changes a line, "Ortogonálisan bemért pont" a point. Each lives once for the run (hidden when
// closed); the store is read again when the list window opens and written when it closes.
#pragma once

#include <QDialog>

#include <cstdint>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenuBar;
class QPushButton;
class QTableWidget;

namespace kv {

class TfrmMeresivonal : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMeresivonal(QWidget* parent = nullptr);

  void FormShow();
  void FormClose();
  void ShowLines();
  void ShowLine(int index);
  int SelectedLine() const;  // -1 when none
  void lstKVmvClick();
  void tbKVmvNewClick();
  void tbKVmvEditClick();
  void tbKVmvDelClick();
  void tbKVmvCalcClick();
  void tbKVmvExportClick();
  void tbKVmvImportClick();
  void tbKVmvOrtoNewClick();
  void tbKVmvOrtoEditClick();
  void tbKVmvOrtoDelClick();

  QListWidget* lstKVmv;
  QMenuBar* tbKVmvAlap;
  QAction *tbKVmvNew, *tbKVmvEdit, *tbKVmvDel, *tbKVmvCalc, *tbKVmvExport, *tbKVmvImport;
  QAction *tbKVmvOrtoNew, *tbKVmvOrtoEdit, *tbKVmvOrtoDel;
  QComboBox *cmbKp, *cmbVp;
  QLineEdit* edtVm;
  QLabel* lblTsz;
  QTableWidget* sgMp;
  QPushButton* btnClose;

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
};

class TfrmMvAlapvonal : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMvAlapvonal(QWidget* parent = nullptr);

  int Mode = 1;  // 1 new, 2 change
  int Index = -1;

  void NewLine();
  void EditLine(int index);
  void FormShow();
  void cmbKpChange();
  void btnOKClick();

  QComboBox *cmbKp, *cmbVp;
  QLabel* lblTsz;
  QLineEdit* edtVm;
  QPushButton *btnOK, *btnClose;

 protected:
  void showEvent(QShowEvent* e) override;
};

class TfrmMvOrto : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMvOrto(QWidget* parent = nullptr);

  int Mode = 1;
  int Line = -1, Point = -1;

  void NewPoint(int line);
  void EditPoint(int line, int point);
  void FormShow();
  void btnOKClick();

  QLineEdit *edtKp, *edtVp, *edtA, *edtB, *edtPsz;
  QComboBox* cmbJel;
  QPushButton *btnOK, *btnClose;

 protected:
  void showEvent(QShowEvent* e) override;
};

// The run's instances (made on first use, over the main window).
TfrmMeresivonal& frmMeresivonal();
TfrmMvAlapvonal& frmMvAlapvonal();
TfrmMvOrto& frmMvOrto();

}  // namespace kv
