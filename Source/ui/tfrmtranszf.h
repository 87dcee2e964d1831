// "Transzformáció - Pontok átszámítása": loads a parameter set (kvtr, ITR 2.x or polynomial, the
// last also from the official DAT2-M1 folder), lets the user choose coordinate-list points and
// transforms them into the target projection (adjust/transzf).
#pragma once

#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <string>

#include "adjust/transzf.h"

class QComboBox;
class QListWidget;
class QPushButton;
class QTimer;

namespace kv {

// A modal chooser of one line.
class TfrmSelectList : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSelectList(QWidget* parent = nullptr);
  // The selected index on "OK" or a double click (-1 when none), -1 on "Mégsem".
  int Execute(const QStringList& Items, const QString& Caption);

  QListWidget* lstSel;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 private:
  int result_ = -1;
};

class TfrmTranszf : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmTranszf(QWidget* parent = nullptr);

  TTranszfSet Set;  // kind, file name and the three records
  // The official sets' folder (beside the program unless a test sets another).
  std::filesystem::path Dat2m1Folder;
  // The maintainer's dump of the information list.
  static std::filesystem::path DiagnosticFile();

  void cmbVetFromChange();
  void btnPrmOpenClick();
  // Loads file as the filter index (1 kvtr, 2 prm, 3 all) says.
  void LoadPrmFile(const std::string& file, int filterIndex);
  void btnDat2m1Click();
  void btnCalcClick();
  void lstInfoDblClick();
  void MoveSelected(bool toTrf, bool all);

  QPushButton* btnPrmOpen;
  QPushButton* btnDat2m1;
  QListWidget* lstInfo;
  QComboBox* cmbVetFrom;
  QComboBox* cmbVetTo;
  QListWidget* lstKj;
  QListWidget* lstTrf;
  QPushButton* btnAdd;
  QPushButton* btnAddAll;
  QPushButton* btnRemove;
  QPushButton* btnRemoveAll;
  QPushButton* btnCalc;
  QPushButton* btnCancel;
  QTimer* Timer1;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void ShowInfo(const std::vector<std::string>& lines);
  void LoadAll(const std::string& file);
};

void ExecuteTranszf(QWidget* parent);

}  // namespace kv
