// "Részletpont átszámozás": the detail observations of the chosen stations with their old and new
// numbers and codes. "Indítás" builds the new values from the patterns in list order (the list can
// be sorted by a column and rows dragged), "Alkalmaz" writes them into the record.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QTableView>

#include <vector>

#include "common/kvmx_types.h"
#include "core/rptatszam.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QToolBar;

namespace kv {

class TKoordList;

class TRptAtszamModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TRptAtszamModel(std::vector<TRptAtszamRow>& rows, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void Reset();
  void NewColumnsChanged();

 private:
  std::vector<TRptAtszamRow>& rows_;
};

// The list: a row is dragged onto another row and lands before it.
class TRptAtszamView : public QTableView {
  Q_OBJECT
 public:
  explicit TRptAtszamView(QWidget* parent);
 signals:
  void RowDropped(int from, int onto);  // onto -1: dropped outside every row

 protected:
  void startDrag(Qt::DropActions supported) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  int dragRow_ = -1;
};

class TfrmRptAtszam : public QDialog {
  Q_OBJECT
 public:
  // Works on rec (written only by "Alkalmaz"); collisions are looked up in koord, projection vetulet.
  TfrmRptAtszam(TJkv& rec, const TKoordList& koord, int32_t vetulet, QWidget* parent = nullptr);
  ~TfrmRptAtszam() override;

  // The window modally on the detail observations of the stations ids (of the live stores).
  static void Execute(const TApIDList& ids, QWidget* parent = nullptr);
  // Keeps the ids, fills the list, clears the flag (the window is shown by the caller).
  void Prepare(const TApIDList& ids);

  TRptAtszamPattern Pattern() const;
  void SetPattern(const TRptAtszamPattern& p);

  void tbiOpenClick();
  void tbiSaveClick();
  void tbiStartClick();
  void tbiAcceptClick();
  void tbiResultsClick();
  void tbiExitClick();
  void TBXButton9Click();  // the number pattern's macro
  void TBXButton1Click();  // the code pattern's macro
  void lvAtszamColumnClick(int column);
  void lvAtszamDrop(int from, int onto);

  bool Computed() const { return computed_; }
  const std::vector<TRptAtszamRow>& Rows() const { return rows_; }
  int SortColumn() const { return sortColumn_; }
  bool SortAscending() const { return sortAscending_; }

  QLineEdit *edtPsz, *edtJel, *edtOld, *edtNew;
  QComboBox *cmbMacroPsz, *cmbMacroJel;
  QPushButton *TBXButton9, *TBXButton1;
  QSpinBox *edtCFirst, *edtCStep, *edtCLen;
  TRptAtszamView* lvAtszam;
  TRptAtszamModel* model;
  QToolBar* tbAtszam;
  QAction *tbiOpen, *tbiSave, *tbiStart, *tbiAccept, *tbiResults, *tbiExit;
  QStatusBar* Sb;
  QLabel* SbText;
  QProgressBar* pb;

 private:
  void FillList();
  void InsertMacro(QLineEdit* edit, QComboBox* macros);
  void SetStatus(const QString& text);
  // Disables the commands during a long loop; the tick shows the progress and pumps events.
  TRptAtszamTick BeginLoop(int32_t max);
  void EndLoop();

  TJkv& rec_;
  const TKoordList& koord_;
  int32_t vetulet_;
  TApIDList ids_;
  std::vector<TRptAtszamRow> rows_;
  bool computed_ = false;
  int sortColumn_ = 0;
  bool sortAscending_ = false;  // so that the first click on the first column sorts ascending
};

// "Részlepontok átszámozása...": refuses a record without detail observations, lets the user
// choose the stations and opens the window on them.
void ExecuteRptAtszam(QWidget* parent);

}  // namespace kv
