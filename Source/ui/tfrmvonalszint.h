// "Vonalszintezés": an entry window for the sections of a levelling line. It only collects and
// lists what is entered; nothing is computed, stored, logged or saved, and the list is gone when
// the window closes. "Vonalszintezés - Szakasz" enters one section.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QAction;
class QButtonGroup;
class QDockWidget;
class QLineEdit;
class QListWidget;
class QMainWindow;
class QTreeWidget;

namespace kv {

struct TVSzakasz {
  std::string KPsz, KJel, VPsz, VJel;
  double Hatra = 0, Elore = 0, KMag = 0, VMag = 0;
  uint8_t KTip = 0, VTip = 0;  // 0 "Adott pont", 1 "Új pont", 2 "Kötőpont"
};

class TfrmVonalSzintEdit : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmVonalSzintEdit(QWidget* parent = nullptr);
  bool Execute(TVSzakasz& section);
  void btnOkClick();

  QLineEdit *KPsz, *KJel, *Harta, *KMag, *VPsz, *VJel, *Elore, *VMag;
  QButtonGroup *KTip, *VTip;

 private:
  TVSzakasz* section_ = nullptr;
};

class TfrmVonalszint : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmVonalszint(QWidget* parent = nullptr);
  void AddSection(const TVSzakasz& s);
  void TBXItem7Click();  // "Új szakasz..."
  void lvSzakClick();

  QMainWindow* frame;
  QTreeWidget* lvSzak;
  QDockWidget* dock;
  QListWidget* lvVon;
  QAction* TBXItem7;
};

void ExecuteVonalszint(QWidget* parent);

}  // namespace kv
