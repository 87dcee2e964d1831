// "Grafika - ITR Export": the mapping of the plan view onto ITR's numbers in three lists, its
// *.kvie file, and the drawing written as an ITR 2.5 or 3.x ASCII file. The small dialog
// "Grafika - ITR Export jellemzők" edits one row.
#pragma once

#include <QDialog>

#include "cad/grafika_itr.h"

class QAction;
class QComboBox;
class QLabel;
class QSpinBox;
class QTabWidget;
class QTreeWidget;

namespace kv {

class TfrmGrafika_itr_edit : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmGrafika_itr_edit(QWidget* parent = nullptr);

  QLabel* lblTitle = nullptr;
  QComboBox *cmbLayer = nullptr, *cmbStyle = nullptr, *cmbType = nullptr, *cmbNumber = nullptr;
  QSpinBox* edRotation = nullptr;

  // Each shows the fields of its kind with the row's values; true (values updated) on OK.
  bool EditLayer(TItrRow& row);
  bool EditStyle(TItrRow& row);
  bool EditBlock(TItrRow& row);

  void btnOKClick();

 private:
  bool Run(const char* kind, TItrRow& row, int fields);
  QWidget *layerBox_ = nullptr, *styleBox_ = nullptr, *blockBox_ = nullptr;
};

class TfrmGrafika_itr : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmGrafika_itr(QWidget* parent = nullptr);

  TItrMapping Mapping;
  QTabWidget* pcMain = nullptr;
  QTreeWidget *lvLayer = nullptr, *lvStyle = nullptr, *lvBlock = nullptr;
  QAction *tbiKVieLoad = nullptr, *tbiKVieSave = nullptr, *tbiAsciiSave = nullptr;
  QLabel* tbiKVieFile = nullptr;

  void DefaultMapping();
  void SaveMapping(const std::string& file);
  void LoadMapping(const std::string& file);
  void SaveItr25(const std::string& file);
  void SaveItr3(const std::string& file);

  void tbiKVieSaveClick();
  void tbiKVieLoadClick();
  void tbiAsciiSaveClick();
  void lvLayerDblClick();
  void lvStyleDblClick();
  void lvBlockDblClick();

  // The lists shown again from Mapping.
  void FillLists();

 private:
  void Write(const std::string& file, bool v3);
};

}  // namespace kv
