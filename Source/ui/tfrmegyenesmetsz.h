// "Egyenesek metszéspontja": the intersection of two lines given by known points, chosen in lists
// or picked in the plan view (calc/egyenesmetsz). The window is modeless and stays on top.
#pragma once

#include <QDialog>
#include <QPointer>

#include "calc/egyenesmetsz.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {

class TfrmGrafika;

class TfrmEgyenesMetsz : public QDialog {
  Q_OBJECT
 public:
  // grafika: the plan view that lends its point pick (the program's frmGrafika when null).
  explicit TfrmEgyenesMetsz(TTajPolEnv env = GlobalTajPolEnv(), QWidget* parent = nullptr,
                            TfrmGrafika* grafika = nullptr);
  ~TfrmEgyenesMetsz() override;

  bool NotPicking = true;
  QComboBox* PickTarget = nullptr;

  void FormCreate();
  void FormShow();
  void Label1Click(int tag);
  void btnOKClick();

  QComboBox *cmbKp1, *cmbVp1, *cmbKp2, *cmbVp2;
  QLabel *Label1, *Label2, *Label3, *Label4;
  QLineEdit* edtMpPsz;
  QComboBox* cmbMpJel;
  QCheckBox* cbMpApt;
  QPushButton *btnOK, *btnClose;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  TTajPolEnv env_;
  QPointer<TfrmGrafika> grafika_;
};

// The menu command: a new window, shown modelessly.
TfrmEgyenesMetsz* ShowEgyenesMetsz(QWidget* parent);
// Closes every open window (the workspace they list points of is closing).
void CloseEgyenesMetszWindows();

}  // namespace kv
