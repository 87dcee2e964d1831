/*
 * Runs one modal dialog for two jobs: collecting the data of a new workspace and editing those of
 * the open one. NewWorkspace and ModifyWorkspace load the fields, set mode_ and run exec(); the OK
 * handler reads mode_ to choose between creating and modifying, and accepts only after the
 * operation reports success. The dialog object is kept between uses, so each entry point has to
 * set again whatever the other one changed. The static members forward to the free functions of
 * the same names in namespace kv.
 */
#include "ui/tfrmmunkater.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/datetime.h"
#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/mainwindowhooks.h"
#include "core/munkater.h"
#include "core/workspace.h"
#include "ui/edithelpers.h"
#include "ui/qtuiport.h"

namespace kv {

TfrmMunkater::TfrmMunkater(QWidget* parent) : QDialog(parent) {
  setObjectName("frmMunkater");
  edtNev = new QLineEdit(this);
  edtNev->setObjectName("edtNev");
  edtNev->setToolTip("Munkaterület neve: Ne használjon speicális karaktereket!");
  edtMunkaszam = new QLineEdit(this);
  edtMunkaszam->setObjectName("edtMunkaszam");
  cmbVetulet = new QComboBox(this);
  cmbVetulet->setObjectName("cmbVetulet");
  // The position in this list is the projection value itself: btnOKClick passes currentIndex() on,
  // and ModifyWorkspace selects by Munkater.Vetulet, so "EOV" is 0 and "VNR" is 5. Reordering the
  // entries or inserting one in the middle would change what existing numbers mean.
  cmbVetulet->addItems({"EOV", "HDR", "HKR", "HÉR", "SZG", "VNR"});
  cmbAlapszint = new QComboBox(this);
  cmbAlapszint->setObjectName("cmbAlapszint");
  for (const char* a : kAlapszintek) cmbAlapszint->addItem(a);
  mmoDesc = new QPlainTextEdit(this);
  mmoDesc->setObjectName("mmoDesc");
  dtpDate = new QDateEdit(this);
  dtpDate->setObjectName("dtpDate");
  dtpDate->setCalendarPopup(true);
  dtpDate->setDisplayFormat("yyyy.MM.dd.");
  dtpDate->setDate(QDate::currentDate());
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Mégsem", this);
  btnCancel->setObjectName("btnCancel");

  auto* form = new QFormLayout;
  form->addRow("Név:", edtNev);
  form->addRow("Munkaszám:", edtMunkaszam);
  form->addRow("Vetület:", cmbVetulet);
  form->addRow("Alapszint:", cmbAlapszint);
  form->addRow("Dátum:", dtpDate);
  form->addRow("Leírás:", mmoDesc);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  resize(420, 360);

  connect(btnOK, &QPushButton::clicked, this, &TfrmMunkater::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmMunkater::btnCancelClick);

  // The workspace menus are the main window's: shown after the start-up, hidden by a close. The
  // dialog is made on first use, and a first "Új" must not hide them.
}

// In this mode accept() is reached only after the creation has succeeded, so an Accepted result
// means that the workspace exists. The name field is enabled again here because ModifyWorkspace
// leaves it disabled.
bool TfrmMunkater::NewWorkspace() {
  setWindowTitle("Új munkaterület létrehozása");
  edtNev->setEnabled(true);
  edtNev->clear();
  edtNev->setToolTip(QString());
  edtMunkaszam->clear();
  cmbAlapszint->setCurrentIndex(0);
  cmbVetulet->setCurrentIndex(0);
  mmoDesc->clear();
  dtpDate->setEnabled(true);
  dtpDate->setDate(QDate::currentDate());
  mode_ = Mode::New;
  edtNev->setFocus();
  return exec() == QDialog::Accepted;
}

bool TfrmMunkater::ModifyWorkspace() {
  if (!Munkater.IsOpen()) return false;
  setWindowTitle("Munkaterület módosítása");
  edtNev->setEnabled(false);
  edtNev->setText(Q(Munkater.Nev));
  edtNev->setToolTip("A nevet nem lehet megváltoztatni!");
  edtMunkaszam->setText(Q(Munkater.Munkaszam));
  // A height datum written by hand into the file is offered as it stands.
  const QString alap = Q(Munkater.Alapszint);
  // findText gives -1 for a text the list lacks; adding the text first makes the lookup on the
  // next line succeed.
  if (cmbAlapszint->findText(alap) < 0) cmbAlapszint->addItem(alap);
  cmbAlapszint->setCurrentIndex(cmbAlapszint->findText(alap));
  // With the six entries, 0 to 5 select a row. A value such as 6 gives index -1, nothing selected,
  // which btnOKClick reads as "keep the stored projection".
  cmbVetulet->setCurrentIndex(Munkater.Vetulet >= 0 && Munkater.Vetulet < cmbVetulet->count() ? Munkater.Vetulet : -1);
  dtpDate->setDate(ToQDate(Munkater.Datum));
  // The date is kept as it was; the picker only shows it.
  dtpDate->setEnabled(false);
  QStringList lines;
  for (const std::string& l : Munkater.Leiras) lines << Q(l);
  mmoDesc->setPlainText(lines.join('\n'));
  mode_ = Mode::Modify;
  edtMunkaszam->setFocus();
  return exec() == QDialog::Accepted;
}

// Drops just one empty piece at the end: "a\n" gives one line, while "a\n\n" gives "a" and an
// empty line. Empty lines in the middle are kept.
std::vector<std::string> TfrmMunkater::DescriptionLines() const {
  std::vector<std::string> out;
  const QString text = mmoDesc->toPlainText();
  if (text.isEmpty()) return out;
  QStringList lines = text.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  for (const QString& l : lines) out.push_back(S(l));
  return out;
}

void TfrmMunkater::btnOKClick() {
  const std::string name = S(edtNev->text());
  if (name.empty()) {
    MsgWarning("Adjon nevet a munkaterületnek!");
    edtNev->setFocus();
    return;
  }
  if (mode_ == Mode::Modify) {
    // A projection the list does not hold (written by hand into the file) stays as it was.
    const int32_t vetulet = cmbVetulet->currentIndex() >= 0 ? cmbVetulet->currentIndex() : Munkater.Vetulet;
    if (ModifyOpenWorkspace(S(edtMunkaszam->text()), S(cmbAlapszint->currentText()), vetulet, DescriptionLines()))
      accept();
    return;
  }
  // The name becomes a folder and file names: refused here with the reason, the dialog stays.
  if (const std::string why = WorkspaceNewNameRefusal(name); !why.empty()) {
    MsgWarning(why);
    edtNev->setFocus();
    return;
  }
  if (kv::CreateWorkspace(name, S(edtMunkaszam->text()), FromQDate(dtpDate->date()), DescriptionLines(),
                          cmbVetulet->currentIndex(), S(cmbAlapszint->currentText()))) {
    // The hooks pointer may be null, so it is tested first. The main window hears of the new
    // workspace before the dialog closes.
    if (IMainWindowHooks* hooks = MainWindowHooks()) hooks->WorkspaceOpened();
    accept();
  } else {
    ShowMessage("Nem sikerült létrehozni a munkaterületet");
  }
}

void TfrmMunkater::btnCancelClick() { reject(); }

bool TfrmMunkater::CreateWorkspace(const std::string& Name, const std::string& Munkaszam, double Datum,
                                   const std::vector<std::string>& Leiras, int32_t Vetulet,
                                   const std::string& Alapszint) {
  // The kv:: prefix is essential here and in the members below: without it the name would resolve
  // to the member itself and the call would recurse without end.
  return kv::CreateWorkspace(Name, Munkaszam, Datum, Leiras, Vetulet, Alapszint);
}
bool TfrmMunkater::OpenWorkspace(const std::string& Name) { return kv::OpenWorkspace(Name); }
void TfrmMunkater::DeleteWorkspace() { kv::DeleteWorkspace(); }
void TfrmMunkater::ArchiveWorkspace() { kv::ArchiveWorkspace(); }
void TfrmMunkater::RestoreWorkspace() { kv::RestoreWorkspace(); }
void TfrmMunkater::ShowInfo() { kv::ShowInfo(); }

// QPointer turns null by itself if the dialog is ever destroyed, so the next call builds a fresh
// one instead of returning a dangling reference. The dialog has no parent that would delete it.
TfrmMunkater& frmMunkater() {
  static QPointer<TfrmMunkater> dlg;
  if (!dlg) dlg = new TfrmMunkater(nullptr);
  return *dlg;
}

}  // namespace kv
