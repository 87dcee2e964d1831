// "Pont tárolás": asks which of two points of the same number and projection to keep.
#pragma once

#include <QDialog>
#include <any>

#include "core/pointstore.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace kv {

class TfrmPointStore : public QDialog {
  Q_OBJECT

 public:
  TfrmPointStore(const TPointStoreRequest& request, QWidget* parent = nullptr);

  // Shows the dialog modally and returns the choice (Ok false when it was closed without OK).
  static TPointStoreAnswer Execute(const TPointStoreRequest& request, QWidget* parent = nullptr);
  // The choice as it stands; Ok only after OK was pressed.
  TPointStoreAnswer Answer() const;

  QLabel* lblPsz;
  QLabel *Yold, *Xold, *Zold, *Jold, *Dold;
  QLabel *Ynew, *Xnew, *Znew, *Jnew, *Dnew;
  QLabel *Ymid, *Xmid, *Zmid, *Jmid, *Dmid;
  QLabel *Yelt, *Xelt, *Zelt;
  QRadioButton *rbOldPoint, *rbNewPoint, *rbMidPoint;
  QRadioButton *rbOldPointZ, *rbNewPointZ, *rbMidPointZ;
  QCheckBox* cbPointStore;
  QPushButton* btnOK;

 private slots:
  void btnOKClick();

 private:
  bool ok_ = false;
};

// For the program's user-interface port: answers RunDialog(kPointStoreDialog, TPointStoreRequest).
std::any RunPointStoreDialog(const std::any& request, QWidget* parent = nullptr);

}  // namespace kv
