// "Címlap nyomtatás": the texts of a job's title page with their include boxes, the stored samples
// of the maker's texts (Kovandor.kvtp), the choice and editing of the title-page template, and
// printing through the preview.
#pragma once

#include <QDialog>

#include <filesystem>
#include <functional>

#include "report/rptcimlap.h"

class QAction;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolBar;

namespace kv {

class TfrmCimlap : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmCimlap(QWidget* parent = nullptr);

  // Handlers, as the toolbar and the list call them.
  void tbiPrintClick();
  void btnSaveClick();
  void btnDelClick();
  void lstTpgDblClick();
  void btnOpenLogoClick();
  void tbiTemplateBrowseClick();
  void TBXItem1Click();

  // The texts and flags as they go to the printer (the date already formatted).
  TitlePageSpec Spec() const;
  // The sample list again from the samples file.
  void ReloadSamples();

  // The samples file (the settings folder's Kovandor.kvtp; a test gives its own).
  std::filesystem::path samplesFile;
  // The platform's dialogs and the printer; a test puts its own in their place.
  std::function<bool(QString& name)> askSampleName;   // input box "Minta mentése"
  std::function<QString()> askTemplateFile;           // empty = Cancel
  std::function<QString()> askLogoFile;               // empty = Cancel
  std::function<void(const TitlePageSpec&, const QString& templateFile)> printTitlePage;
  std::function<void(QWidget* parent, const QString& file)> editTemplate;
  // The file the last edit saved the template into (empty: nothing saved). The program's own
  // template is never written: its edit goes to a copy of the user's, which then is the choice.
  std::function<QString()> savedTemplateFile;
  // The built-in title page as a file, which "Címlap sablon szerkesztése" opens while no template
  // is chosen: beside the program, or in the installed resources (empty when neither holds it).
  QString builtInTemplateFile;

  QToolBar* tbCimlap;
  QAction *tbiPrint, *tbiSave, *tbiDelete, *tbiTemplateBrowse, *TBXItem1, *TBXItem2;
  QLineEdit* tbiTemplate;
  QWidget* pnlLeft;   // "Tárolt címlap minták"
  QWidget* pnlRight;  // the four field panels
  QListWidget* lstTpg;
  QLineEdit *edtComp1, *edtComp2, *edtLogo, *edtWorkPlace, *edtWorkID, *edtWorkDesc, *edtSign1, *edtSign2, *edtSign3,
      *edtInstr, *edtAr;
  QPlainTextEdit* edtWorkName;
  QDateEdit* dtpWorkDate;
  QPushButton* btnOpenLogo;
  QCheckBox *cbComp1, *cbComp2, *cbLogo, *cbWorkPlace, *cbWorkName, *cbWorkId, *cbWorkDesc, *cbWorkDate, *cbSign1,
      *cbSign2, *cbSign3, *cbInstr, *cbAr;

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void BuildUi();
  QString SelectedSample() const;
};

// "Eszközök" > "Címlap nyomtatás...": the dialog, shown modally and freed.
void ExecuteCimlap(QWidget* parent);

}  // namespace kv
