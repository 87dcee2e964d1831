/*
 * Shows reports and saved KVDF documents in a preview window, from which they are printed,
 * searched, exported and mailed. A report is set up as a callback that lays out its pages;
 * PrepareReport runs it to fill doc_, which the preview, the printing and the writers all read. A
 * loaded document has no callback, so its pages stay as they were read. The viewer mode uses the
 * same window without settings or job data. The free functions at the end build a window on the
 * stack, set it up and, except for StartKvdfViewer, run it until it is closed.
 */
#include "report/frpnyomtat.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/datetime.h"
#include "common/fileutils.h"
#include "common/gama_debug.h"
#include "common/uiport.h"
#include "report/rptpaint.h"
#include "report/rptpreview.h"
#include "report/rpttexts.h"

namespace kv {

// Points to a window on the stack of one of the functions below, so it is valid only while that
// window runs; the destructor sets it back to null.
TfrmFrpPrint* frmFrpPrint = nullptr;

namespace {

// The length is passed along in both directions, so a text with a zero character inside is not cut
// short.
std::string S(const QString& q) {
  const QByteArray u = q.toUtf8();
  return std::string(u.constData(), size_t(u.size()));
}
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

const char* const kKvdfFilter = "Kovandor Document Format (*.kvdf)";
const char* const kRtfFilter = "Rich Text Format (*.rtf)";
const char* const kTifFilter = "TIFF kép (*.tif)";
const char* const kLoadFailed = "Nem tudtam betölteni a dokumentumot";
const char* const kCaptionKvHiba = "Kovandor hiba";

// Name of documents made while no workspace is open.
const char* const kNoWorkspaceName = "Kovandor";

QString BaseName(const ReportEnv& env) {
  return env.workspaceName.isEmpty() ? QString::fromLatin1(kNoWorkspaceName) : env.workspaceName;
}

}  // namespace

// Besides building the window, this fills the replaceable callbacks for the dialogs and the
// program start with their Qt versions. The methods that use them test for an empty one first: an
// empty dialog callback counts as a cancelled dialog, an empty startProgram as a program that did
// not start.
TfrmFrpPrint::TfrmFrpPrint(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmFrpPrint"));
  setWindowTitle(QStringLiteral("Nyomtatási kép"));
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  LoadPrintResources();
  BuildUi();
  info_.Created = Now();

  askExportFile = [this](QString& file, int& type) {
    const ReportEnv env = Env();
    QFileDialog dlg(this, viewer_ ? QString() : QStringLiteral("Exportálás..."));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    const QStringList filters = {QString::fromUtf8(kKvdfFilter), QString::fromUtf8(kRtfFilter),
                                 QString::fromUtf8(kTifFilter)};
    dlg.setNameFilters(filters);
    if (!env.workspaceDir.isEmpty()) dlg.setDirectory(env.workspaceDir);
    // The workspace's name with the extension of the chosen type; another type changes the
    // extension of the name in the field, whatever the user typed there.
    static const char* const exts[] = {".kvdf", ".rtf", ".tif"};
    dlg.selectFile(BaseName(env) + QString::fromLatin1(exts[0]));
    // The field is looked up by the object name it has inside Qt's dialog; when it is not found,
    // the name stays as it is. The dialog is captured by reference, which holds because it
    // outlives its own signals here.
    connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg, filters](const QString& filter) {
      const qsizetype i = filters.indexOf(filter);
      auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (i < 0 || !edit || edit->text().isEmpty()) return;
      edit->setText(ChangeFileExt(edit->text(), QString::fromLatin1(exts[i])));
    });
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    file = dlg.selectedFiles().front();
    // The type is the filter's place counted from 1: KVDF 1, RTF 2, TIFF 3. An unknown filter
    // gives -1 + 1 = 0, which the next line turns into KVDF.
    type = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
    if (type < 1) type = 1;
    return true;
  };
  askOpenFile = [this]() {
    return QFileDialog::getOpenFileName(this, QString(), Env().workspaceDir,
                                        QString::fromUtf8(kKvdfFilter));
  };
  askPrinter = [this](QPrinter& printer) {
    QPrintDialog dlg(&printer, this);
    // An empty document still gets the range 1 to 1, so that the upper limit is never below the
    // lower one.
    dlg.setMinMax(1, std::max(1, int(doc_.pages.size())));
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
    return dlg.exec() == QDialog::Accepted;
  };
  askSearchText = [this](QString& text) {
    bool ok = false;
    const QString t = QInputDialog::getText(this, RptText(RptTextId::SearchCaption), RptText(RptTextId::SearchPrompt),
                                            QLineEdit::Normal, text, &ok);
    // On cancel the caller's text stays untouched. An empty text that was accepted is handed back
    // but also counts as no search.
    if (ok) text = t;
    return ok && !t.isEmpty();
  };
  startProgram = [](const QString& program, const QStringList& args) {
    return QProcess::startDetached(program, args);
  };
}

// Another window may have taken the pointer since, so it is cleared only while it still names this
// one.
TfrmFrpPrint::~TfrmFrpPrint() {
  if (frmFrpPrint == this) frmFrpPrint = nullptr;
}

// The object name matters beyond looks: SetViewerMode finds its actions by it. An empty key leaves
// the action without a shortcut.
QAction* TfrmFrpPrint::AddItem(const char* name, const QString& caption, const QKeySequence& key) {
  auto* a = new QAction(caption, this);
  a->setObjectName(QString::fromLatin1(name));
  if (!key.isEmpty()) a->setShortcut(key);
  a->setShortcutContext(Qt::WindowShortcut);
  toolbar_->addAction(a);
  addAction(a);  // the window sees its keys first
  return a;
}

void TfrmFrpPrint::BuildUi() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  toolbar_ = new QToolBar(this);
  toolbar_->setObjectName(QStringLiteral("TBFrpPrint"));
  toolbar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  preview_ = new TRptPreview(this);
  preview_->setObjectName(QStringLiteral("frPreview"));
  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("sbPrint"));
  status->setSizeGripEnabled(false);
  zoomLabel_ = new QLabel(this);
  status->addWidget(zoomLabel_, 1);
  layout->addWidget(toolbar_);
  layout->addWidget(preview_, 1);
  layout->addWidget(status);

  using M = TRptPreview::Mode;
  connect(AddItem("tbiOnePage", QStringLiteral("Teljes oldal"), QKeySequence(Qt::ALT | Qt::Key_F)),
          &QAction::triggered, this, [this] { preview_->SetMode(M::OnePage); UpdateZoomText(); });
  connect(AddItem("tbiTwoPages", QStringLiteral("Két oldal"), QKeySequence(Qt::ALT | Qt::Key_D)),
          &QAction::triggered, this, [this] { preview_->SetMode(M::TwoPages); UpdateZoomText(); });
  toolbar_->addSeparator();
  connect(AddItem("tbiZoomOut", QStringLiteral("Kicsinyítés"), QKeySequence(Qt::ALT | Qt::Key_Z)),
          &QAction::triggered, this, [this] { preview_->SetZoom(RptZoomOut(preview_->Zoom())); UpdateZoomText(); });
  connect(AddItem("tbi100", QStringLiteral("100%"), QKeySequence(Qt::SHIFT | Qt::Key_Z)), &QAction::triggered,
          this, [this] { preview_->SetZoom(100); UpdateZoomText(); });
  connect(AddItem("tbiZoomIn", QStringLiteral("Nagyítás"), QKeySequence(Qt::CTRL | Qt::Key_Z)),
          &QAction::triggered, this, [this] { preview_->SetZoom(RptZoomIn(preview_->Zoom())); UpdateZoomText(); });
  connect(AddItem("tbiFitWidth", QStringLiteral("Oldalszélesség"), QKeySequence(Qt::ALT | Qt::Key_W)),
          &QAction::triggered, this, [this] { preview_->SetMode(M::PageWidth); UpdateZoomText(); });
  toolbar_->addSeparator();
  connect(AddItem("tbiFirst", QStringLiteral("Első oldal"), QKeySequence(Qt::Key_Home)), &QAction::triggered, this,
          [this] { preview_->SetPage(0); });
  // No range is checked here: on the first page this asks for page -1, and the last-page button
  // does the same for an empty document, so SetPage has to cope with such values.
  connect(AddItem("tbiPrev", QStringLiteral("Előző oldal"), QKeySequence(Qt::Key_PageUp)), &QAction::triggered,
          this, [this] { preview_->SetPage(preview_->Page() - 1); });
  connect(AddItem("tbiNext", QStringLiteral("Következő oldal"), QKeySequence(Qt::Key_PageDown)),
          &QAction::triggered, this, [this] { preview_->SetPage(preview_->Page() + 1); });
  connect(AddItem("tbiLast", QStringLiteral("Utolsó oldal"), QKeySequence(Qt::Key_End)), &QAction::triggered, this,
          [this] { preview_->SetPage(preview_->PageCount() - 1); });
  toolbar_->addSeparator();
  connect(AddItem("tbiSearch", QStringLiteral("Keresés..."), QKeySequence(Qt::CTRL | Qt::Key_F)),
          &QAction::triggered, this, [this] { Search(); });
  connect(AddItem("tbiPrint", QStringLiteral("Nyomtatás..."), QKeySequence(Qt::CTRL | Qt::Key_P)),
          &QAction::triggered, this, [this] { Print(); });
  connect(AddItem("tbiExport", QStringLiteral("Export..."), QKeySequence(Qt::CTRL | Qt::Key_S)),
          &QAction::triggered, this, [this] { SaveDocumentVista(); });
  connect(AddItem("tbiImport", QStringLiteral("Import..."), QKeySequence(Qt::CTRL | Qt::Key_O)),
          &QAction::triggered, this, [this] { Import(); });
  connect(AddItem("tbiInfo", QStringLiteral("Info..."), QKeySequence(Qt::CTRL | Qt::Key_I)), &QAction::triggered,
          this, [this] { ShowInfo(); });
  // The mode is tested at the click and not while building, because SetViewerMode runs only after
  // the constructor.
  connect(AddItem("tbiSendByMail", QStringLiteral("Küldés e-mailben..."), QKeySequence()), &QAction::triggered,
          this, [this] {
            if (viewer_)
              SendOpenedFile();
            else
              SendByMail();
          });
  toolbar_->addSeparator();
  connect(AddItem("tbiClose", QStringLiteral("Kilép"), QKeySequence(Qt::Key_Escape)), &QAction::triggered, this,
          &QDialog::reject);

  // The page buttons do not refresh the page text themselves; they rely on PageChanged for it.
  connect(preview_, &TRptPreview::ZoomChanged, this, [this](double) { UpdateZoomText(); });
  connect(preview_, &TRptPreview::PageChanged, this, [this](int) { UpdateZoomText(); });
  // The preview gets the address of a member, so the pointer stays the same for the window's life.
  // Code that puts new pages into doc_ calls SetDocument again afterwards.
  preview_->SetDocument(&doc_);
  UpdateZoomText();
}

QString TfrmFrpPrint::ZoomText() const { return QString::asprintf("%0.0f", preview_->Zoom()) + QStringLiteral("%"); }

void TfrmFrpPrint::UpdateZoomText() {
  zoomLabel_->setText(ZoomText());
  QString page;
  // Pages count from 0 inside and from 1 for the user: page 0 of 3 is shown as 1 and 3. With no
  // pages the tooltip is emptied.
  if (preview_->PageCount() > 0)
    page = RptText(RptTextId::PageOfPages).arg(preview_->Page() + 1).arg(preview_->PageCount());
  zoomLabel_->setToolTip(page);
}

ReportEnv TfrmFrpPrint::Env() const {
  if (!viewer_) return CurrentReportEnv();
  // The viewer has no settings or job data: what it writes bears the product's name alone.
  ReportEnv env;
  env.userName = QString::fromLatin1(kNoWorkspaceName);
  return env;
}

// Called anew for each save, so a written file bears the moment of writing. The info_ member is
// separate and serves the info box; for a loaded document it holds what the file said.
TKvdfInfo TfrmFrpPrint::FreshInfo() const {
  const ReportEnv env = Env();
  TKvdfInfo info;
  info.UserName = S(env.userName);
  info.Company = S(env.company);
  info.Kind = 1;
  info.Munkater = S(env.workspaceName);
  info.Munkaszam = S(env.jobNumber);
  info.Created = Now();
  return info;
}

// Nothing is laid out yet: doc_ holds only the title until PrepareReport runs the callback.
void TfrmFrpPrint::SetupReport(const QString& title, Preparer prepare) {
  prepare_ = std::move(prepare);
  info_ = FreshInfo();
  doc_ = RptDocument();
  doc_.title = title;
  preview_->SetDocument(&doc_);
}

void TfrmFrpPrint::SetupList(const QStringList& lines, const QString& info, const QString& listHeader,
                             const QString& title, const QString& subtitle, int startPage, const QString& jobNumber) {
  ListReportSpec spec;
  spec.lines = lines;
  spec.info = info;
  spec.listHeader = listHeader;
  spec.title = title;
  spec.subtitle = subtitle;
  spec.startPage = startPage;
  spec.jobNumber = jobNumber;
  // The callback owns its copy of spec, so the caller's data need not outlive this call. The
  // fields from env and the logo are read again at each preparation, so settings changed while the
  // window is open reach the next export.
  SetupReport(ListReportTitle(title, subtitle), [spec](const ReportEnv& env) mutable {
    spec.userName = env.userName;
    spec.company = env.company;
    spec.workspaceName = env.workspaceName;
    spec.workspaceJobNumber = env.jobNumber;
    spec.pageLen = env.pageLen;
    spec.logo = LoadReportLogo(env);
    return LayoutTextList(spec);
  });
}

QImage LoadReportLogo(const ReportEnv& env) {
  // A missing or unreadable logo file prints no logo and says nothing.
  if (!env.logoUse) return QImage();
  return ReadPictureFile(env.logoFile);
}

void TfrmFrpPrint::SetupTitlePage(const TitlePageSpec& spec, const QString& templateFile) {
  RtTemplate t = TitleTemplateFor(templateFile);
  // The logo goes into the template once, here; the stored callback ignores env, so later changes
  // of the settings do not alter a title page.
  PutTitleLogo(t, spec);
  SetupReport(t.title, [t = std::move(t), spec](const ReportEnv&) { return PrepareTitlePage(t, spec); });
}

int TfrmFrpPrint::ShowTitlePage() { return ShowList(); }

// viewer_ has to be set before FreshInfo, which reads Env and would otherwise take the current
// workspace's data. Dropping the callback makes PrepareReport leave the loaded pages alone.
void TfrmFrpPrint::SetViewerMode() {
  viewer_ = true;
  setWindowTitle(QStringLiteral("KVDF Viewer"));
  if (QAction* a = findChild<QAction*>(QStringLiteral("tbiExport"))) a->setVisible(false);
  if (QAction* a = findChild<QAction*>(QStringLiteral("tbiSendByMail"))) a->setVisible(true);
  prepare_ = nullptr;
  info_ = FreshInfo();
}

bool TfrmFrpPrint::OpenDocument(const QString& file) {
  // A refused document is not the opened one: the mail keeps sending what is shown.
  if (!LoadDocument(file)) return false;
  // Only this path records the file for SendOpenedFile; LoadDocument by itself does not.
  openedFile_ = file;
  ShowDocument();
  return true;
}

// Lays the report out again with the current settings and returns to the page that was shown.
// Without a callback doc_ stays as it is. The search position is dropped in both cases, since its
// indexes may not fit the new pages.
void TfrmFrpPrint::PrepareReport() {
  if (prepare_) {
    const int page = preview_->Page();
    doc_ = prepare_(Env());
    preview_->SetDocument(&doc_);
    if (page > 0) preview_->SetPage(page);
  }
  hitPage_ = 0;
  hitText_ = -1;
}

int TfrmFrpPrint::ShowList() {
  info_ = FreshInfo();
  PrepareReport();
  // PrepareReport returns to the page shown before, so the jump to the first page must come after
  // it.
  preview_->SetPage(0);
  setWindowState(windowState() | Qt::WindowMaximized);
  return exec();
}

void TfrmFrpPrint::ShowDocument() {
  preview_->SetDocument(&doc_);
  preview_->SetPage(0);
  UpdateZoomText();
  // A document imported into an open window keeps the window's size; only a hidden window is
  // maximized and shown. It is shown without waiting, unlike ShowList, which runs until the window
  // is closed.
  if (!isVisible()) {
    setWindowState(windowState() | Qt::WindowMaximized);
    show();
  }
}

// Nothing in the window changes until the status is Ok, so after a refused file the earlier
// document, its info and its callback are all still there. Each refusal tells the user and gives
// false.
bool TfrmFrpPrint::LoadDocument(const QString& file) {
  KvdfLoad r = LoadKvdf(file);
  switch (r.status) {
    case KvdfLoad::Ok:
      break;
    case KvdfLoad::Unreadable:
      MsgError(S(QStringLiteral("A dokumentum nem nyitható meg: ") + file + '\n' + r.detail));
      return false;
    case KvdfLoad::NotZlib:
      ShowMessage(S(QStringLiteral("Érvénytelen dokumentum! Az állomány nem Kovandor dokumentum: ") + file));
      return false;
    case KvdfLoad::WrongMagic:
      ShowMessage(S(QStringLiteral("Érvénytelen dokumentum! [") + r.magic + QStringLiteral("]")));
      return false;
    case KvdfLoad::Damaged:
      Ui().Message(MsgKind::Error,
                   S(QStringLiteral("A dokumentum sérült, nem tudtam betölteni: ") + file + '\n' + r.detail),
                   kCaptionKvHiba);
      return false;
    case KvdfLoad::Foreign:
      Ui().Message(MsgKind::Error, kLoadFailed, kCaptionKvHiba);
      return false;
  }
  prepare_ = nullptr;  // the loaded pages have no template: export and mail write them as they are
  info_ = r.info;
  doc_ = std::move(r.doc);
  hitPage_ = 0;
  hitText_ = -1;
  preview_->SetDocument(&doc_);
  preview_->SetPage(0);
  UpdateZoomText();
  return true;
}

// Lays the report out again first, then writes it and returns the names of the files made. The
// extension always follows the type: "lista.txt" with type 2 becomes "lista.rtf". Any type other
// than 2 and 3 is written as KVDF. Exceptions pass on to the caller.
QStringList TfrmFrpPrint::ExportTo(const QString& chosen, int type) {
  PrepareReport();
  switch (type) {
    case 2: {
      const QString name = ChangeFileExt(chosen, QStringLiteral(".rtf"));
      WriteRptRtf(doc_, name);
      return {name};
    }
    case 3:
      return WriteRptTiffPages(doc_, ChangeFileExt(chosen, QStringLiteral(".tif")));
    default: {
      const QString name = ChangeFileExt(chosen, QStringLiteral(".kvdf"));
      SaveKvdf(name, FreshInfo(), doc_);
      return {name};
    }
  }
}

void TfrmFrpPrint::SaveDocumentVista() {
  QString file;
  int type = 1;
  if (!askExportFile || !askExportFile(file, type)) return;
  DebugLog("sd.FileTypeIndex=" + std::to_string(type));
  try {
    ExportTo(file, type);
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
}

// True means only that the mail program was started, not that a mail was sent. On failure the user
// is told where the document lies, with the note added to the path.
bool TfrmFrpPrint::StartMail(const QString& attachment, const QString& subject, const QString& note) {
  const QStringList args = {QStringLiteral("--subject"), subject, QStringLiteral("--attach"), attachment};
  if (startProgram && startProgram(QStringLiteral("xdg-email"), args)) return true;
  MsgInfo(S(QStringLiteral("A levelezőprogram nem indítható (xdg-email).\nA dokumentum itt található: ") + attachment + note));
  return false;
}

// False only when no document was opened through OpenDocument; a mail program that does not start
// still gives true, as StartMail has already told the user.
bool TfrmFrpPrint::SendOpenedFile() {
  if (openedFile_.isEmpty()) return false;
  // The document goes as it is: neither written nor deleted here.
  const QFileInfo fi(openedFile_);
  StartMail(fi.absoluteFilePath(), fi.fileName(), QString());
  return true;
}

// Returns the path of the written document even when the mail program did not start; an empty
// result means that the document could not be made.
QString TfrmFrpPrint::SendByMail() {
  const ReportEnv env = Env();
  QString name;
  try {
    QString base = BaseName(env);
    // A slash in the workspace's name would be taken for a folder: "12/a" becomes "12_a".
    base.replace('/', '_');
    // The parts are joined without a separator, so GetTempFolder has to end with one.
    name = Q(GetTempFolder()) + base + QStringLiteral(".kvdf");
    PrepareReport();
    SaveKvdf(name, FreshInfo(), doc_);
  } catch (const std::exception& e) {
    MsgError(e.what());
    return QString();
  }
  // The mail program reads the attachment after we return; the file lives in this run's private
  // folder until the program ends.
  StartMail(name, doc_.title, QStringLiteral("\nA program bezárásakor törlődik."));
  return name;
}

// Reads the info_ kept at setup or load, so the date shown is not renewed by an export.
QString TfrmFrpPrint::InfoText() const {
  return QStringLiteral("Munkaterület: ") + Q(info_.Munkater) + QStringLiteral("\nMunkaszám: ") + Q(info_.Munkaszam) +
         QStringLiteral("\n\nLétrehozta: ") + Q(info_.UserName) + QStringLiteral(" - ") + Q(info_.Company) +
         QStringLiteral("\n\nDátum: ") + Q(FormatShortDate(info_.Created)) + ' ' + Q(FormatLongTime(info_.Created));
}

void TfrmFrpPrint::ShowInfo() { Ui().Message(MsgKind::Info, S(InfoText()), "KVDF Info"); }

// Prints doc_ as it stands, without a new layout, so the paper shows what the preview shows.
void TfrmFrpPrint::Print() {
  if (doc_.pages.empty()) return;
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(doc_.title);
  printer.setPageSize(QPageSize(QPageSize::A4));
  if (!askPrinter || !askPrinter(printer)) return;
  // Both stay 0 unless the user picks a range or the current page. The printer counts pages from 1
  // and the preview from 0, hence the + 1 below: preview page 2 is printed as 3 to 3.
  int from = 0, to = 0;
  if (printer.printRange() == QPrinter::PageRange) {
    from = printer.fromPage();
    to = printer.toPage();
  } else if (printer.printRange() == QPrinter::CurrentPage) {
    from = to = preview_->Page() + 1;
  }
  StatusText status(S(RptText(RptTextId::Printing)));
  if (!PrintRptDocument(doc_, printer, from, to)) MsgError(S(RptText(RptTextId::PrintFailed)));
}

// Looks for the next text item that contains what, ignoring case, and highlights it. The search
// does not wrap round within one call: a miss resets the position, so the next call starts at the
// first page. A changed search text still goes on from the last hit.
bool TfrmFrpPrint::FindNext(const QString& what) {
  if (what.isEmpty()) return false;
  const int n = int(doc_.pages.size());
  // Starts one item after the last hit: after page 2, item 5 it goes on at page 2, item 6, then at
  // item 0 of page 3. The reset value -1 gives item 0.
  int page = hitPage_, text = hitText_ + 1;
  for (; page < n; ++page, text = 0) {
    const auto& texts = doc_.pages[size_t(page)].texts;
    for (; text < int(texts.size()); ++text) {
      if (texts[size_t(text)].text.contains(what, Qt::CaseInsensitive)) {
        hitPage_ = page;
        hitText_ = text;
        preview_->SetHighlight(page, texts[size_t(text)].box);
        return true;
      }
    }
  }
  // From the start again next time.
  hitPage_ = 0;
  hitText_ = -1;
  preview_->SetHighlight(-1, QRectF());
  return false;
}

void TfrmFrpPrint::Search() {
  // Shared by all preview windows of the run, and changed only once a search was accepted, so a
  // cancelled dialog keeps the earlier text.
  static QString last;
  QString what = last;
  if (!askSearchText || !askSearchText(what)) return;
  last = what;
  if (!FindNext(what)) MsgInfo(S(RptText(RptTextId::SearchNotFound).arg(what)));
}

void TfrmFrpPrint::Import() {
  if (!askOpenFile) return;
  const QString file = askOpenFile();
  if (file.isEmpty()) return;
  OpenDocument(file);
}

namespace {

// This is whichever window of the program is active, possibly a dialog, and null when none is; the
// preview then has no parent.
QWidget* MainWindow() {
  QWidget* w = QApplication::activeWindow();
  return w;
}

}  // namespace

void PrintTextList(const QStringList& Lines, const QString& Info, const QString& ListHeader, const QString& Title,
                   const QString& Subtitle, int StartPage, const QString& JobNumber) {
  // The window lives on the stack: ShowList returns only when it is closed, and its destructor
  // then clears frmFrpPrint.
  TfrmFrpPrint w(MainWindow());
  frmFrpPrint = &w;
  w.SetupList(Lines, Info, ListHeader, Title, Subtitle, StartPage, JobNumber);
  w.ShowList();
}

// Takes UTF-8 texts, converts them and hands them to the function above.
void PrintTextList(const std::vector<std::string>& Lines, const std::string& Info, const std::string& ListHeader,
                   const std::string& Title, const std::string& Subtitle, int StartPage, const std::string& JobNumber) {
  QStringList lines;
  lines.reserve(qsizetype(Lines.size()));
  for (const std::string& l : Lines) lines << Q(l);
  PrintTextList(lines, Q(Info), Q(ListHeader), Q(Title), Q(Subtitle), StartPage, Q(JobNumber));
}

void StartKvdfViewer(TfrmFrpPrint& w, const QStringList& arguments) {
  // The mode must come before the document: SetViewerMode renews info_ and would overwrite what
  // the file said about itself.
  w.SetViewerMode();
  // The first argument is the program's own name, so the document is at index 1. Without a usable
  // file no window is shown here, and that is left to the caller.
  if (arguments.size() > 1 && QFileInfo(arguments[1]).isFile()) w.OpenDocument(arguments[1]);
}

void PrintTitlePage(const TitlePageSpec& spec, const QString& templateFile) {
  TfrmFrpPrint w(MainWindow());
  w.SetupTitlePage(spec, templateFile);
  frmFrpPrint = &w;
  w.ShowTitlePage();
}

// A given askFile takes the place of the file dialog; an empty answer from either opens no window.
void OpenKvdfDocument(const std::function<QString()>& askFile) {
  const QString file = askFile ? askFile()
                               : QFileDialog::getOpenFileName(MainWindow(), QString(), CurrentReportEnv().workspaceDir,
                                                              QString::fromUtf8(kKvdfFilter));
  if (file.isEmpty()) return;
  TfrmFrpPrint w(MainWindow());
  frmFrpPrint = &w;
  // LoadDocument is used and not OpenDocument, because the latter would show the window before
  // exec runs it as a dialog.
  w.LoadDocument(file);  // a refused document leaves the preview empty
  w.setWindowState(w.windowState() | Qt::WindowMaximized);
  w.exec();
}

}  // namespace kv
