// The area windows: "Területszámítás" lists the stored shapes, keeps running sums of the selected
// ones and logs the areas of the chosen ones (calc/terulet); "Terület összeállítás" composes one
// shape from the coordinate list; "Terület választás" lets another window pick a shape by name.
#pragma once

#include <QDialog>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "calc/terulet.h"

class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;

namespace kv {

class TfrmTerszam;

class TfrmTerossz : public QDialog {
  Q_OBJECT
 public:
  TfrmTerossz(TfrmTerszam& owner, QWidget* parent);

  void NewShape();
  void EditShape(const std::string& name);
  // Fills the window for the mode without showing it (NewShape and EditShape show it modally).
  void Prepare(int mode, const std::string& name);

  void btnAddSelClick();
  void btnAddAllClick();
  void btnRemSelClick();
  void btnRemAllClick();
  void btnUpClick();
  void btnDownClick();
  void btnOkClick();

  int Mode = 1;
  std::string ShapeName;
  QListWidget *lstKj, *lstTer;
  QPushButton *btnAddSel, *btnAddAll, *btnRemSel, *btnRemAll, *btnUp, *btnDown, *btnOk, *btnCancel;

 private:
  TfrmTerszam& owner_;
};

class TfrmTerszam : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmTerszam(TTajPolEnv env = GlobalTajPolEnv(), QWidget* parent = nullptr,
                       std::filesystem::path kvdr = {});
  ~TfrmTerszam() override;

  TTajPolEnv& Env() { return env_; }
  const std::filesystem::path& KvdrFile() const { return kvdr_; }
  TAreaShapes& Shapes() { return shapes_; }

  // Seam: centres the plan view on (y, x) and shows it (default: frmGrafika).
  std::function<void(double y, double x)> showInPlanView;

  void FormShow();
  void LoadShapes();
  void btnAddSelClick();
  void btnAddAllClick();
  void btnRemSelClick();
  void btnRemAllClick();
  void brnNewClick();
  void btnDelClick();
  void bntEditClick();
  void btnGrafikaClick();
  void brnOKClick();
  void Timer1Timer();
  // Shapes of lstTerSzam leave lstTer.
  void TakeChosenOutOfStored();

  QListWidget *lstTer, *lstTerSzam;
  QLabel *lblTer, *lblTerSzam;
  QPushButton *btnAddSel, *btnAddAll, *btnRemSel, *btnRemAll, *brnNew, *btnDel, *bntEdit, *btnGrafika, *brnOK,
      *btnCancel;
  QMenu* popup;
  QTimer* Timer1;
  TfrmTerossz* frmTerossz;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  std::string SelectedStored() const;
  TTajPolEnv env_;
  std::filesystem::path kvdr_;
  TAreaShapes shapes_;
};

class TfrmTerSelect : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmTerSelect(QWidget* parent = nullptr, std::filesystem::path kvdr = {});
  // Shows the window modally; true and name := the chosen shape, false (name empty) after
  // "Bezár" or when there is no shape.
  bool Execute(std::string& name);

  QListWidget* lstTer;
  QPushButton *btnOk, *btnClose;

 private:
  void btnOkClick();
  std::filesystem::path kvdr_;
  std::string chosen_;
};

// The menu command: the area window over the live stores, modal.
void ExecuteTerszam(QWidget* parent);

}  // namespace kv
