// "Koordináta bevitel": one coordinate-list point typed in or shown field by field. The dialog
// never writes into the coordinate list; it hands the assembled point back to its caller.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

#include "common/kvkj_inc.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace kv {

class TKoordList;

class TfrmKoordBevitel : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmKoordBevitel(QWidget* owner = nullptr);

  // A new point: proposes the next number and the increment, empties Y, X, Z and the code;
  // true with P := Result on OK. A height of 0 (an empty Z without a base height) is no height:
  // for a number the checked list holds with a height, the stored height is handed back in its
  // place. OK then proposes the following number (Options.StartPsz).
  // With a list to check against, the number proposed is the first from the next one on (by the
  // increment) that the list does not hold in the chosen projection.
  bool NewPoint(TKoord& P);
  // The list a new point goes into: a number it holds in the chosen projection is named under
  // the number field, with the stored point's coordinates, while it is typed (null: none).
  // okAsks: the caller stores through the point-store dialog when the settings ask for it; false
  // where the caller merges by the settings' choice without asking (the list window's copy).
  void CheckAgainst(const TKoordList* list, bool okAsks = true);
  // Shows P with Options.Maxtiz decimals; true with P := Result on OK. A coordinate left as it
  // was shown keeps its stored value (no rounding to the shown decimals).
  bool EditRecord(TKoord& P);
  // Shows the point Psz of projection Vetulet of the live list with 3 decimals. Nothing the
  // user changes is stored; the result is always false.
  bool EditPoint(const std::string& Psz, int32_t Vetulet);

  TKoord Result;
  double BaseY = 0, BaseX = 0, BaseZ = 0;

  QTabWidget* pages;
  QLineEdit *edtPsz, *edtY, *edtX, *edtH;
  QLabel* lblExists;  // the stored point of the number typed, when the list holds it
  QLabel* lblNoHeight;  // under the height: what an empty height does
  QComboBox* cmbJel;
  QCheckBox* cbApt;
  QComboBox *cmbVet, *cmbSrc;
  QPushButton* btnW84;
  QDateTimeEdit* dtpDate;
  QLineEdit *edtPszNov, *edtAlapY, *edtAlapX, *edtAlapZ, *edtMjk, *edtSzjk, *edtEpsz;
  QPushButton *btnTorol, *btnAlkalmaz, *btnOK, *btnBezar;

  void btnOKClick();
  void btnAlkalmazClick();
  void btnTorolClick();
  void btnW84Click();

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  enum class Mode : uint8_t { New, Edit, Show };
  void ShowRecord(const TKoord& p, int decimals);
  bool Run();
  void UpdateW84Button();
  void UpdateExists();

  const TKoordList* list_ = nullptr;
  bool okAsks_ = true;
  Mode mode_ = Mode::New;
  bool accepted_ = false;
  // The record shown by an edit and the texts its coordinates were shown with.
  TKoord shown_;
  QString shownY_, shownX_, shownZ_;
};

// "WGS84 koordiáták": geocentric X, Y, Z and latitude, longitude, ellipsoidal height of one point,
// each side converted into the other while it is edited.
class TfrmFiLah : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmFiLah(QWidget* owner = nullptr);

  // Shows X, Y, Z (and their geographic form); true on OK, when the X, Y, Z texts are to be taken.
  bool Execute(const std::string& Psz, double X, double Y, double Z);

  QLineEdit *edtX, *edtY, *edtZ;
  QLineEdit *edtFiFok, *edtFiPerc, *edtFiMp, *edtLaFok, *edtLaPerc, *edtLaMp, *edtH;
  QPushButton *btnOK, *btnBezar;
  // 0 just made, 1 the X, Y, Z side is edited, 2 the geographic side.
  uint8_t Mode = 0;

  void XYZToGeographic();
  void GeographicToXYZ();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
};

}  // namespace kv
