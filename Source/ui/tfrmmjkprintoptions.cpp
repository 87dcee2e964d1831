/*
 * Prints the stations the user picks from the global record Jkv as a text listing. PrintJkvCommand
 * has the stations chosen, then runs the options dialog, and calls PrintJkv only if both were
 * accepted. The dialog copies its fields into its members on OK, and Execute hands them to the
 * caller's variables only then, so a cancel leaves those unchanged.
 */
#include "ui/tfrmmjkprintoptions.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/mjk.h"
#include "core/mjkprint.h"
#include "core/munkater.h"
#include "core/options.h"
#include "ui/printtextlist.h"
#include "ui/tfrmapsel.h"

namespace kv {

namespace {
// fromStdString reads the bytes as UTF-8, and toStdString in the OK handler writes UTF-8 back, so
// accented names survive both ways.
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TfrmMjkPrintOptions::TfrmMjkPrintOptions(QWidget* parent) : QDialog(parent) {
  setObjectName("frmMjkPrintOptions");
  setWindowTitle("Mérési jegyzőkönyv nyomtatás");
  auto* layout = new QVBoxLayout(this);
  auto* rgMjkTip = new QGroupBox(" Mérési jegyzőkönyv típusa ", this);
  rgMjkTip->setObjectName("rgMjkTip");
  rgMjkTip->setToolTip(
      "Válassza ki a mérési jegyzőkönyv típusát:\n"
      "Teljes: minden mérési eredmény nyomtatása\n"
      "Kivonatos: csak az alappontokra menő irányokat nyomtatja ki a részetpontokat csak jelzi");
  auto* tipLayout = new QVBoxLayout(rgMjkTip);
  rbFull = new QRadioButton("Teljes", rgMjkTip);
  rbFull->setObjectName("rbFull");
  rbExtract = new QRadioButton("Kivonatos (részletpontok nélkül)", rgMjkTip);
  rbExtract->setObjectName("rbExtract");
  rbFull->setChecked(true);
  tipLayout->addWidget(rbFull);
  tipLayout->addWidget(rbExtract);
  layout->addWidget(rgMjkTip);

  auto* header = new QGroupBox(" Mérési jegyzőkönyv fejlécének tartalma ", this);
  auto* form = new QFormLayout(header);
  edtMjkName = new QLineEdit(header);
  edtMjkName->setObjectName("edtMjkName");
  edtMjkName->setToolTip("Adja meg a mérési jegyzőkönyv nevét");
  form->addRow("Mérési jegyzőkönyv neve:", edtMjkName);
  udStartPage = new QSpinBox(header);
  udStartPage->setObjectName("udStartPage");
  // The spin box keeps the page between 1 and 32767, so StartPage is not checked again later.
  udStartPage->setRange(1, 32767);
  udStartPage->setValue(1);
  udStartPage->setToolTip("Adja meg a mérési jegyzőkönyv kezdő oldalának oldalszámát");
  form->addRow("Kezdő oldalszám:", udStartPage);
  edtFn = new QLineEdit(header);
  edtFn->setObjectName("edtFn");
  edtFn->setToolTip("A felmérést végző személy neve");
  form->addRow("Felmérő neve:", edtFn);
  edtMsz = new QLineEdit(header);
  edtMsz->setObjectName("edtMsz");
  form->addRow("Munkaszám:", edtMsz);
  layout->addWidget(header);

  auto* buttons = new QDialogButtonBox(this);
  btnOK = buttons->addButton("Nyomtat", QDialogButtonBox::AcceptRole);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = buttons->addButton("Mégsem", QDialogButtonBox::RejectRole);
  btnCancel->setObjectName("btnCancel");
  layout->addWidget(buttons);
  // The members must be filled before accept(), because that ends exec() and Execute reads them
  // right afterwards.
  connect(btnOK, &QPushButton::clicked, this, [this] {
    FullListing = rbFull->isChecked();
    StartPage = udStartPage->value();
    Surveyor = edtFn->text().toStdString();
    JobNumber = edtMsz->text().toStdString();
    PrintAccepted = true;
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    PrintAccepted = false;
    reject();
  });
}

// Runs each time the dialog is shown, so name and job number come fresh from Munkater and the
// surveyor starts empty. The listing type and start page are not touched here.
void TfrmMjkPrintOptions::showEvent(QShowEvent* e) {
  edtMjkName->setText(Q(Munkater.Nev));
  edtFn->clear();
  edtMsz->setText(Q(Munkater.Munkaszam));
  QDialog::showEvent(e);
}

bool TfrmMjkPrintOptions::Execute(bool& fullListing, int32_t& startPage, std::string& surveyor,
                                  std::string& jobNumber) {
  // Cleared before opening because Esc or the window's close button ends exec() without running
  // the cancel handler. A true left from an earlier run would otherwise count as consent.
  PrintAccepted = false;
  exec();
  if (!PrintAccepted) return false;
  fullListing = FullListing;
  startPage = StartPage;
  surveyor = Surveyor;
  jobNumber = JobNumber;
  return true;
}

void PrintJkv(const TJkv& Rec, const TApIDList& Ids, bool FullListing, int32_t StartPage,
              const std::string& Surveyor, const std::string& JobNumber) {
  TextListPrint job;
  // One call yields both parts of the listing: the lines as its result and the header through the
  // pointer, so the two come from the same angle and decimal settings.
  job.lines = JkvPrintLines(Rec, Ids, FullListing, Options.Maxang, Options.Maxtiz, &job.listHeader);
  job.info = "Felmérő: " + Surveyor;
  job.title = "Mérési jegyzőkönyv";
  job.subtitle = FullListing ? "" : "(kivonat)";
  job.startPage = StartPage;
  job.jobNumber = JobNumber;
  GetTextListPrinter()(job);
}

void PrintJkvCommand(QWidget* parent) {
  TApIDList ids;
  if (!TfrmApSel::Choose("Mérési jegyzőkönyv nyomtatás - Válassza ki a nyomtatandó álláspontokat", Jkv, ids, 0,
                         parent))
    return;
  // These are only starting values: Execute overwrites all four when it returns true, and nothing
  // is printed when it returns false.
  bool full = true;
  int32_t startPage = 1;
  std::string surveyor, jobNumber;
  TfrmMjkPrintOptions options(parent);
  if (!options.Execute(full, startPage, surveyor, jobNumber)) return;
  PrintJkv(Jkv, ids, full, startPage, surveyor, jobNumber);
}

}  // namespace kv
