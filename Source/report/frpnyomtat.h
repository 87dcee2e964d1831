// The print preview "Nyomtatási kép": the only road to paper. It shows a list report or a loaded
// *.kvdf document, prints it, exports it (kvdf, RTF, TIFF), loads documents and mails them.
#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

#include "report/kvdf.h"
#include "report/rptcimlap.h"
#include "report/rptdoc.h"
#include "report/rptenv.h"
#include "report/rptlist.h"

class QAction;
class QLabel;
class QPrinter;
class QToolBar;

namespace kv {

class TRptPreview;

class TfrmFrpPrint : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmFrpPrint(QWidget* parent = nullptr);
  ~TfrmFrpPrint() override;

  // Lays a report out from the settings and the workspace of the moment it is called.
  using Preparer = std::function<RptDocument(const ReportEnv&)>;
  // Makes a report current (the list, the title page...) and fills the document info.
  void SetupReport(const QString& title, Preparer prepare);
  // Makes the list report current with these texts and fills the document info.
  void SetupList(const QStringList& lines, const QString& info, const QString& listHeader, const QString& title,
                 const QString& subtitle, int startPage, const QString& jobNumber);
  // Fills the document info again, prepares the current report and shows it modally.
  int ShowList();
  // Makes the title page current: the template file when it names one (else the built-in
  // template), the logo, the texts; fills the document info. Throws TemplateError for a template
  // file that cannot be used, leaving the window as it was.
  void SetupTitlePage(const TitlePageSpec& spec, const QString& templateFile);
  // Prepares the title page and shows it modally.
  int ShowTitlePage();
  // The document viewer: caption "KVDF Viewer", no "Export...", no job data in what it writes,
  // and the mail sends the opened file itself.
  void SetViewerMode();
  bool ViewerMode() const { return viewer_; }
  // Loads file and shows its pages, remembering it as the opened file ("Import...", the viewer's
  // first argument); a refused file changes nothing.
  bool OpenDocument(const QString& file);
  // The viewer's mail: the opened file, unchanged, as the only attachment; false (and nothing
  // started) when no file was opened.
  bool SendOpenedFile();
  // Lays the current report out again from its texts and the settings of this moment (a loaded
  // document keeps its pages) and shows the result.
  void PrepareReport();
  // Shows the pages already prepared and makes the window visible.
  void ShowDocument();
  // Reads a document; on success its pages and info replace what the window showed.
  bool LoadDocument(const QString& file);
  // Export through the save dialog: kvdf, RTF or TIFF.
  void SaveDocumentVista();
  // Writes the current pages by type (1 kvdf, 2 RTF, 3 TIFF) under chosen with its extension
  // replaced; returns the names written.
  QStringList ExportTo(const QString& chosen, int type);
  // Writes the mail document and hands it to the mail program; returns the document's name.
  QString SendByMail();
  // The info box text of the window's document info.
  QString InfoText() const;

  const RptDocument& Prepared() const { return doc_; }
  const TKvdfInfo& DocumentInfo() const { return info_; }
  QString ReportTitle() const { return doc_.title; }
  QString OpenedFile() const { return openedFile_; }
  TRptPreview* Preview() const { return preview_; }
  QString ZoomText() const;
  // The search: the next text run holding what (case-insensitive) after the last hit.
  bool FindNext(const QString& what);

  // The platform's dialogs and programs; a test puts its own in their place.
  std::function<bool(QString& file, int& typeIndex)> askExportFile;
  std::function<QString()> askOpenFile;
  std::function<bool(QPrinter& printer)> askPrinter;
  std::function<bool(QString& text)> askSearchText;
  std::function<bool(const QString& program, const QStringList& args)> startProgram;

 private:
  void BuildUi();
  QAction* AddItem(const char* name, const QString& caption, const QKeySequence& key);
  TKvdfInfo FreshInfo() const;
  ReportEnv Env() const;
  bool StartMail(const QString& attachment, const QString& subject, const QString& note);
  void UpdateZoomText();
  void ShowInfo();
  void Print();
  void Search();
  void Import();

  Preparer prepare_;  // empty for a loaded document or an empty window
  RptDocument doc_;
  TKvdfInfo info_;
  QString openedFile_;
  bool viewer_ = false;
  int hitPage_ = 0, hitText_ = -1;

  QToolBar* toolbar_ = nullptr;
  TRptPreview* preview_ = nullptr;
  QLabel* zoomLabel_ = nullptr;
};

// The user's logo of the settings, or a null image when it is off, missing or unreadable.
QImage LoadReportLogo(const ReportEnv& env);

// The window while it lives (at most one: it is modal).
extern TfrmFrpPrint* frmFrpPrint;

// Print preview of a fixed-width text list, shown modally; returns when the user closes it.
void PrintTextList(const QStringList& Lines, const QString& Info, const QString& ListHeader, const QString& Title,
                   const QString& Subtitle, int StartPage, const QString& JobNumber);
void PrintTextList(const std::vector<std::string>& Lines, const std::string& Info, const std::string& ListHeader,
                   const std::string& Title, const std::string& Subtitle, int StartPage, const std::string& JobNumber);
// The document viewer's start: the window in viewer mode, and the first argument after the
// program's name opened when it names an existing file (anything else is ignored quietly).
void StartKvdfViewer(TfrmFrpPrint& w, const QStringList& arguments);

// The title page of the title-page dialog, shown modally. Throws TemplateError for a template
// file that cannot be used (nothing is shown then).
void PrintTitlePage(const TitlePageSpec& spec, const QString& templateFile);
// "Nyomtatvány betöltés...": asks for a document, shows it modally; Cancel does nothing.
// askFile stands for the open dialog (a test gives its own); empty, the dialog is asked.
void OpenKvdfDocument(const std::function<QString()>& askFile = {});

}  // namespace kv
