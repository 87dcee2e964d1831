// "Trigonometriai magassági hálózat számítás": the sections of a trigonometric height network,
// assembled from the record, a saved traverse, a *.kvth file or the section editor, and adjusted
// over the points marked as given (adjust/trighalo2). The window is modal and lives while shown;
// frmTrigHalo2() names it meanwhile.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "adjust/trighalo2.h"
#include "ui/trigsections.h"

class QAction;
class QTabWidget;
class QTreeWidget;

namespace kv {

class TfrmTrigHalo2 : public QDialog, public TTrigSectionHost {
  Q_OBJECT
 public:
  explicit TfrmTrigHalo2(TTajPolEnv env = GlobalTajPolEnv(), QWidget* parent = nullptr);
  ~TfrmTrigHalo2() override;

  void FillSectionList();
  void tsPointsShow();
  void lvPointsDblClick();
  void tbiNewClick();
  void tbiSaveClick();  // SaveNetwork
  void tbiOpenClick();  // LoadNetwork, FillSectionList
  void tbiKVSVImportClick();
  void tbiAutoClick();
  void tbiCalcClick();
  void tbiAddClick();
  void tbiPropClick();
  void tbiDelClick();
  bool SaveNetwork();
  bool LoadNetwork();
  void DeleteSection(int index);
  int FindSection(const THaloSzakasz& s) const { return IndexOfSection(Halo, s); }

  TTajPolEnv& Env() override { return env_; }
  const THalo& Sections() const override { return Halo; }
  void AddSection(const THaloSzakasz& s) override;
  void UpdateSection(int index, const THaloSzakasz& s) override;

  THalo Halo;
  std::vector<std::string> FixPont;  // the points of given height
  QAction *tbiNew, *tbiSave, *tbiOpen, *tbiKVSVImport, *tbiAuto, *tbiCalc, *tbiAdd, *tbiProp, *tbiDel;
  QTabWidget* pctHalo;
  QTreeWidget* lvHalo;
  QTreeWidget* lvPoints;

 private:
  void AskSaveAndClear();
  TTajPolEnv env_;
};

// The section editor of the network.
class TfrmTrigHaloEdit2 : public TfrmTrigSectionEdit {
  Q_OBJECT
 public:
  explicit TfrmTrigHaloEdit2(TfrmTrigHalo2& owner);
};

// The open network window, or nullptr.
TfrmTrigHalo2* frmTrigHalo2();
void ExecuteTrigHalo2(QWidget* parent = nullptr);

}  // namespace kv
