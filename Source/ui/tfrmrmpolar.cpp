/*
 * Runs the polar detail survey from the menu: a chooser yields the stations, the calculation works
 * through them on a copy, and the copy's marks go back to the live record even when the run breaks
 * off with an exception. When the calculation meets a station without height, it asks through the
 * UI port; the handler registered here opens a dialog and sends back the choice with the height.
 * The handler has to be on the port before a run can get its answer.
 */
#include "ui/tfrmrmpolar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

#include "common/vsstring.h"
#include "core/kvkj.h"
#include "core/mjk.h"
#include "core/options.h"
#include "ui/edithelpers.h"
#include "ui/qtuiport.h"
#include "ui/tfrmapsel.h"

namespace kv {

TfrmApMagWarn::TfrmApMagWarn(QWidget* parent) : QDialog(parent) {
  setObjectName("frmApMagWarn");
  setWindowTitle("Poláris részletmérés számítása");
  auto* v = new QVBoxLayout(this);
  lblWarn = new QLabel("A következő álláspontnak nincs magassága: %apsz%", this);
  lblWarn->setObjectName("lblWarn");
  v->addWidget(lblWarn);
  auto* box = new QWidget(this);
  box->setObjectName("rgWarn");
  auto* bl = new QVBoxLayout(box);
  bl->addWidget(new QLabel(" Válasszon az alábbi lehetőségek közül:  ", box));
  rgWarn = new QButtonGroup(this);
  const char* texts[5] = {"A részletpontok számítása úgy, hogy az álláspont magassága 0.00",
                          "Az álláspont magasságának megadása:",
                          "Ne számoljuk az erről az álláspontról mért részletpontok magasságát.",
                          "A továbbiakban ne számoljuk a részletpontok magasságát.", "Hagyjuk ki ezt az álláspontot."};
  edtApZ = new QLineEdit(box);
  edtApZ->setObjectName("edtApZ");
  InstallNumericKeyFilter(edtApZ);
  for (int i = 0; i < 5; ++i) {
    rgItems[i] = new QRadioButton(texts[i], box);
    rgWarn->addButton(rgItems[i], i);
    if (i == 1) {
      auto* h = new QHBoxLayout;
      h->addWidget(rgItems[i]);
      h->addWidget(edtApZ);
      bl->addLayout(h);
    } else {
      bl->addWidget(rgItems[i]);
    }
  }
  rgItems[0]->setChecked(true);
  v->addWidget(box);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Mégsem", this);
  btnCancel->setObjectName("btnCancel");
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  v->addLayout(buttons);
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfrmApMagWarn::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TfrmApMagWarn::FormShow() {
  // The placeholder is used up by the first show, so one dialog object serves one question; the
  // handler below makes a new dialog for each request.
  lblWarn->setText(lblWarn->text().replace("%apsz%", Q(ApPsz), Qt::CaseInsensitive));
  edtApZ->setText(Q(RealToText(0, Options.Maxtiz, ApZ)));
}

void TfrmApMagWarn::btnOKClick() {
  double z = 0;
  // The height is read before the choice is looked at, so an unreadable number keeps the dialog
  // open whichever option is ticked.
  if (!ReadNumber(edtApZ, NumberRange::Real(), z)) return;
  // The ids are the option indexes 0 to 4 from the constructor; 1 is the option beside the height
  // box.
  Choice = rgWarn->checkedId();
  ApZ = z;
  accept();
}

void TfrmApMagWarn::btnCancelClick() {
  // ApZ is left alone here, so AskStationHeight hands back the offered height together with -1.
  Choice = -1;
  reject();
}

int TfrmApMagWarn::AskStationHeight(const std::string& Psz, double& Z) {
  ApPsz = Psz;
  ApZ = Z;
  exec();
  Z = ApZ;
  return Choice;
}

void RegisterApMagWarnDialog(QtUiPort& port) {
  port.RegisterDialog(kApMagWarnDialog, [](const std::any& r) -> std::any {
    const auto& req = std::any_cast<const TApMagWarnRequest&>(r);
    TfrmApMagWarn dlg(ActiveParent());
    TApMagWarnAnswer a;
    a.Z = req.Z;
    a.Choice = dlg.AskStationHeight(req.Psz, a.Z);
    return a;
  });
}

bool PolarDetailSurvey(TJkv& rec, QWidget* owner) {
  TApIDList ids;
  if (!TfrmApSel::Choose("Poláris részletmérés számítás - Válassza ki a számítandó álláspontokat", rec, ids, 1,
                         owner))
    return false;
  TTajPolEnv env = GlobalTajPolEnv();
  // Everything but the measurement record comes from the global environment; rec stands in for the
  // live record, so the run reads and marks rec.
  TTajPolEnv work{rec, env.Koord, env.Opt, env.Limits, env.Log, env.Vetulet, env.SaveKoord, env.Now, env.Today};
  PolarDetailSurveyRun(work, ids);
  return true;
}

void ExecutePolarDetailSurvey(QWidget* owner) {
  auto copy = std::make_unique<TJkv>(Jkv);
  try {
    PolarDetailSurvey(*copy, owner);
  } catch (...) {
    CopyRpCalcBack(*copy, Jkv);  // the stations done so far stay marked
    throw;
  }
  CopyRpCalcBack(*copy, Jkv);
}

}  // namespace kv
