// "AutoCAD pont rajzolás beálításai": how the list window draws points into AutoCAD.
#pragma once

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QPushButton;

namespace kv {

class TfrmKjAcPntDrawOpt : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmKjAcPntDrawOpt(QWidget* owner = nullptr);
  // True for OK with the choices; after "Mégsem" false, false and 0.
  bool Execute(bool& Is3D, bool& AttrBlock, double& Size);

  QCheckBox *cbPnt3D, *cbBlkAtt;
  QDoubleSpinBox* edtBlkSize;
  QPushButton *btnOk, *btnCancel;
};

}  // namespace kv
