// "Háttér állományok": the DXF files loaded into the plan view as background during the run and
// the drawing's 256 layers; a double click switches a file (all its layers) or a layer.
#pragma once

#include <QDialog>

class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;

namespace kv {

class TfrmHatter : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmHatter(QWidget* parent = nullptr);
  ~TfrmHatter() override;

  QTreeWidget* lvHatter = nullptr;
  QTreeWidget* lvLayers = nullptr;
  QPushButton* btnClose = nullptr;

  void FormShow();
  void lvHatterDblClick();
  void lvLayersDblClick();
  // The row's image: 0 on, 1 off.
  int ImageOf(int row) const;

 protected:
  void showEvent(QShowEvent* e) override;
};

extern TfrmHatter* frmHatter;

}  // namespace kv
