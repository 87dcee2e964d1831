// "Közös pontok összerendelése": pairs a point of one coordinate system with a point of another,
// both from the coordinate list, into a common point. In plane mode (1) the pair goes to the fit
// window's common points and the fit runs again.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;

namespace kv {

class TKoordList;

class TfrmKozospont : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmKozospont(QWidget* parent = nullptr);

  // Plane pairing between the two projections (the lists disabled), shown modally.
  void Execute(uint8_t SrcProj, uint8_t DstProj);

  uint8_t Mode = 1;  // 1 plane pairing, 4 WGS84-EOV pairing
  // Runs after a plane pair was appended (the fit window refits and shows its parameters).
  std::function<void()> OnPaired;
  // The list the points come from (the live coordinate list unless a test hands its own).
  const TKoordList* Koord = nullptr;

  QComboBox* cmbSrc;
  QComboBox* cmbDst;
  QListWidget* lstSrc;
  QListWidget* lstDst;
  QCheckBox* cbAutoDst;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  void cmbSrcChange();
  void cmbDstChange();
  void btnOKClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  const TKoordList& List() const;
  void Fill(QListWidget* lst, int vetulet);
};

}  // namespace kv
