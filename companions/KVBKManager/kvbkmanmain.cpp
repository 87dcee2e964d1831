/*
 * Shows the entries of a backup archive in a table and lets the user extract chosen ones or
 * restore the workspaces it holds. The archive object ZLB is the shared state: the table model
 * reads entries from it on demand, and the commands address entries by the same row numbers, so
 * the model has to be reloaded whenever the archive is opened or closed. Menu, toolbar, context
 * menu and double click lead to the same command methods, run through a wrapper that turns
 * exceptions into a message box. At start-up, leftovers of interrupted backups and restores are
 * dealt with before a file from the command line is loaded.
 */
#include "uilang/messagebox.h"
#include "KVBKManager/kvbkmanmain.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProgressDialog>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "common/errors.h"
#include "common/fileutils.h"
#include "common/inifile.h"
#include "common/registry.h"
#include "common/workspacefiles.h"

#ifndef KV_MAKER_NAME
// Defaults for the text of the About box; a build that defines one of these three macros keeps its
// own value.
#define KV_MAKER_NAME "Kovandor Fejlesztők"
#endif
#ifndef KV_MAKER_WEB
#define KV_MAKER_WEB "https://kovandor.example"
#endif
#ifndef KV_MAKER_MAIL
#define KV_MAKER_MAIL "tamogatas@kovandor.example"
#endif

namespace kv {

namespace fs = std::filesystem;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// An empty folder becomes "/", so callers must rule out an empty path first, as the restore
// command does.
std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// The progress bar counts in int, while the restore reports 64-bit amounts, so progress is scaled
// to this fixed range.
constexpr int kProgressSteps = 1000;

// The order ties three things together: the table's columns, the captions in kHeaders, and the
// alignment test, which right-aligns everything from cSize on. A new text column therefore belongs
// before cSize, and cCount must stay last.
enum Column { cName, cPath, cType, cSize, cStored, cRatio, cCrc, cCount };
const char* const kHeaders[cCount] = {"Fájlnév", "Mappa", "Típus", "Eredeti méret", "Tömörített méret", "Arány", "CRC"};

}  // namespace

// The dot is part of the result: "a.tar.gz" gives ".gz", a name without a dot gives an empty
// string, and ".abc" comes back whole.
std::string NameExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Looks in the suite's own table first, then in the system's MIME database, and falls back to
// "ismeretlen". GetFileTypeFilter compares against that exact word, so the two must change
// together.
std::string GetFileTypeName(const std::string& extension) {
  // The suite's own files, which the system's type database does not know.
  static const std::map<QString, const char*> own = {
      {".mkt", "Kovandor munkaterület"},
      {".kvkj", "Kovandor koordináta állomány"},
      {".kvmx", "Kovandor mérési jegyzőkönyv"},
      {".kvlg", "Kovandor számítási napló"},
      {".kvmv", "Kovandor mérési vonalak"},
      {".kvmva", "Kovandor mérési vonalak (ASCII)"},
      {".kvdr", "Kovandor rajzállomány"},
      {".kvsc", "Kovandor szelvényrajz"},
      {".kvth", "Kovandor trigonometriai magassági vonal"},
      {".kvra", "Kovandor részletpont átszámozás"},
      {".kvpk", "Kovandor pontkódok"},
      {".kvbk", "Kovandor biztonsági mentés"},
      {".kvdf", "Kovandor dokumentum"},
      {".kvrt", "Kovandor nyomtatási sablon"},
      {".kvsv", "Kovandor sokszögvonal (régi)"},
      {".ter", "Kovandor területek (régi)"},
  };
  // The keys are lower case, so the extension is lowered before the search and ".KVKJ" finds the
  // entry for ".kvkj".
  if (auto it = own.find(Q(extension).toLower()); it != own.end()) return it->second;
  // An empty extension or a lone dot says nothing about the type and goes straight to the
  // fallback.
  if (extension.size() > 1) {
    // The database matches whole file names, so a dummy "x" is put before the extension. The
    // plural lookup returns an empty list for an unknown name, where the singular one would return
    // a generic default type.
    static const QMimeDatabase db;
    const QList<QMimeType> types = db.mimeTypesForFileName("x" + Q(extension));
    if (!types.isEmpty() && !types.front().comment().isEmpty()) return types.front().comment().toStdString();
  }
  return "ismeretlen";
}

// Builds a "text|pattern" pair for QtFileFilter: ".kvkj" gives "Kovandor koordináta állomány
// (*.kvkj)|*.kvkj", and an unknown ".abc" gives "*.abc|*.abc".
std::string GetFileTypeFilter(const std::string& extension) {
  const std::string name = GetFileTypeName(extension);
  if (name != "ismeretlen") return name + " (*" + extension + ")|*" + extension;
  return "*" + extension + "|*" + extension;
}

// Turns "text|pattern" pairs into Qt's form, where the pattern stands in parentheses and filters
// are joined by ";;". A text that already shows its pattern is kept, while "*.abc|*.abc" becomes
// "*.abc (*.abc)". A last part without a partner is dropped.
QString QtFileFilter(const std::string& filter) {
  const QStringList parts = Q(filter).split('|');
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& text = parts[i];
    const QString& pattern = parts[i + 1];
    out << (text.contains("(" + pattern + ")") ? text : text + " (" + pattern + ")");
  }
  return out.join(";;");
}

// The division cuts the fraction off, so 2 bytes stored of 3 give "66%". An empty entry counts as
// 100%, which also avoids dividing by zero; an entry that grew when stored shows more than 100%.
std::string RatioText(int64_t stored, int64_t size) {
  if (size <= 0) return "100%";
  return std::to_string(stored * 100 / size) + "%";  // 64 bits: no overflow past 21 MB
}

// The model refers to the caller's archive and holds no copy of the entries, so the archive has to
// stay alive while a view can still ask for data.
TZLBEntryModel::TZLBEntryModel(TZLBArchive& archive, QObject* parent) : QAbstractTableModel(parent), archive_(archive) {}

// The row count is cached here and not asked of the archive later, so this must follow each open
// and close; otherwise data() would ask for entries that are no longer there. A closed archive
// gives zero rows.
void TZLBEntryModel::Reload() {
  beginResetModel();
  rows_ = archive_.IsOpen() ? archive_.GetEntryCount() : 0;
  endResetModel();
}

// The table is flat: a valid parent means a cell, and cells have no children.
int TZLBEntryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int TZLBEntryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cCount; }

// Remembers the type name for each extension, because a view asks for cell texts again on every
// repaint and the MIME lookup need not be repeated. The key is the extension as written, so ".TER"
// and ".ter" are stored separately with the same text.
const QString& TZLBEntryModel::TypeName(const std::string& extension) const {
  auto it = types_.find(extension);
  if (it == types_.end()) it = types_.emplace(extension, Q(GetFileTypeName(extension))).first;
  return it->second;
}

// Alignment and icon are answered before the archive is touched; only a request for display text
// reads the entry.
QVariant TZLBEntryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_) return {};
  if (role == Qt::TextAlignmentRole)
    return index.column() >= cSize ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
  if (role == Qt::DecorationRole && index.column() == cName)
    return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  if (role != Qt::DisplayRole) return {};
  TZLBEntry e;
  archive_.GetEntry(index.row(), e);
  switch (index.column()) {
    case cName: return Q(e.Name);
    // "K1\K2\" is shown as "K1/K2"; the length test keeps a path that is only a slash from
    // becoming empty.
    case cPath: {
      // Stored the Windows way ("K1\"); shown as a folder on this system ("K1").
      QString path = Q(e.Path).replace('\\', '/');
      while (path.size() > 1 && path.endsWith('/')) path.chop(1);
      return path;
    }
    case cType: return TypeName(NameExtension(e.Name));
    case cSize: return QString::number(e.Size);
    case cStored: return QString::number(e.Stored);
    case cRatio: return Q(RatioText(e.Stored, e.Size));
    case cCrc: {
      // Eight hexadecimal digits and the closing zero; short values are padded, so 0x1A shows as
      // 0000001A.
      char buf[9];
      std::snprintf(buf, sizeof buf, "%08X", e.Crc);
      return QString(buf);
    }
  }
  return {};
}

QVariant TZLBEntryModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || section < 0 || section >= cCount) return {};
  if (role == Qt::DisplayRole) return QString(kHeaders[section]);
  if (role == Qt::TextAlignmentRole && section >= cSize) return int(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

// Sets the archive's options, then builds the actions first, because the menus, the toolbar and
// the context menu all refer to them. The file dialogs are set up last as callable members.
TfrmKVBKManager::TfrmKVBKManager(QWidget* parent) : QMainWindow(parent) {
  setObjectName("frmKVBKManager");
  setWindowTitle("Kovandor - Biztonsági Mentés Kezelő");
  ZLB.CompressionLevel = TFileCompressionLevel::fcMaximum;
  ZLB.ExtractWithPath = true;
  ZLB.SavePaths = true;
  ZLB.RecursePaths = true;
  ZLB.VerifyFileCRC = true;  // a damaged entry never replaces a good file

  // Makes a named action whose command runs inside Guarded, so a command may simply throw to
  // report a failure. The object name is what Action() searches by.
  auto act = [this](const char* name, const char* text, const QKeySequence& key, void (TfrmKVBKManager::*slot)()) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, [this, slot] { Guarded([this, slot] { (this->*slot)(); }); });
    return a;
  };
  QAction* tiOpen = act("tiOpen", "Megnyit...", QKeySequence("Ctrl+O"), &TfrmKVBKManager::tiOpenClick);
  QAction* tiExit = act("tiExit", "Kilép", QKeySequence("Alt+F4"), &TfrmKVBKManager::tiExitClick);
  QAction* tiExtract = act("tiExtract", "Fájlok kibontása", QKeySequence("Ctrl+E"), &TfrmKVBKManager::tiExtractClick);
  QAction* tiRestore =
      act("tiRestore", "Munkaterület visszaállítása", QKeySequence("Ctrl+R"), &TfrmKVBKManager::tiRestoreClick);
  QAction* tiAbout = act("tiAbout", "Névjegy", {}, &TfrmKVBKManager::tiAboutClick);

  QMenuBar* bar = menuBar();
  bar->setObjectName("tbMain");
  bar->setWindowTitle("KVBK Manager Menü");
  QMenu* file = bar->addMenu("&Fájl");
  file->setObjectName("tsFile");
  file->addAction(tiOpen);
  file->addSeparator();
  file->addAction(tiExit);
  QMenu* commands = bar->addMenu("&Parancsok");
  commands->setObjectName("tsCommands");
  commands->addAction(tiExtract);
  commands->addAction(tiRestore);
  QMenu* help = bar->addMenu("&Súgó");
  help->setObjectName("tsHelp");
  help->addAction(tiAbout);

  QToolBar* tools = addToolBar("KVBK Manager Eszköztár");
  tools->setObjectName("TBXToolbar1");
  tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // A toolbar button has its own caption and icon but only triggers the menu's action, so both
  // take the same guarded path.
  auto tool = [&](const char* text, QAction* like, QStyle::StandardPixmap icon) {
    QAction* a = tools->addAction(style()->standardIcon(icon), text);
    a->setIconText(text);  // the toolbar keeps the "..."
    connect(a, &QAction::triggered, like, &QAction::trigger);
  };
  tool("Megnyitás...", tiOpen, QStyle::SP_DialogOpenButton);
  tools->addSeparator();
  tool("Fájlok kibontása...", tiExtract, QStyle::SP_DialogSaveButton);
  tool("Munkaterület visszaállítása", tiRestore, QStyle::SP_BrowserReload);
  tools->addSeparator();
  tool("Névjegy...", tiAbout, QStyle::SP_MessageBoxInformation);

  model_ = new TZLBEntryModel(ZLB, this);
  List = new QTableView(this);
  List->setObjectName("List");
  List->setModel(model_);
  List->setSelectionBehavior(QAbstractItemView::SelectRows);
  List->setSelectionMode(QAbstractItemView::ExtendedSelection);
  List->setEditTriggers(QAbstractItemView::NoEditTriggers);
  List->setShowGrid(false);
  List->setWordWrap(false);
  List->verticalHeader()->hide();
  List->verticalHeader()->setDefaultSectionSize(List->fontMetrics().height() + 6);
  List->horizontalHeader()->setStretchLastSection(false);
  for (int c : {cType, cSize, cRatio, cCrc}) List->setColumnWidth(c, 100);
  List->setColumnWidth(cStored, 120);
  List->setContextMenuPolicy(Qt::CustomContextMenu);
  popup_ = new QMenu(this);
  popup_->setObjectName("TBXPopupMenu1");
  popup_->addAction(tiExtract);
  popup_->addAction(tiRestore);
  // The position arrives in the viewport's coordinates, which start below the header, so it is
  // mapped from the viewport and not from the list.
  connect(List, &QTableView::customContextMenuRequested, this,
          [this](const QPoint& p) { popup_->exec(List->viewport()->mapToGlobal(p)); });
  // A double click does not pass through an action, so it needs its own Guarded call.
  connect(List, &QTableView::doubleClicked, this, [this] { Guarded([this] { tiExtractClick(); }); });
  setCentralWidget(List);

  status_ = new QLabel(this);
  statusBar()->setObjectName("TBXStatusBar1");
  statusBar()->addWidget(status_, 1);

  // The three choosers share one convention: an empty string means the user cancelled. As
  // assignable members they can be replaced without touching the commands that call them.
  chooseOpenFile = [this] {
    QFileDialog dlg(this);
    dlg.setObjectName("dlgOpen");
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setNameFilter(QtFileFilter("Kovandor Biztonsági Mentés (*.kvbk)|*.kvbk"));
    dlg.setDefaultSuffix("kvbk");
    return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().front() : QString();
  };
  chooseSaveFile = [this](const QString& name, const QString& filter, const QString& suffix) {
    QFileDialog dlg(this);
    dlg.setObjectName("dlgSave");
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilter(filter);
    // NameExtension returns the dot with the extension, while the dialog wants the suffix without
    // it.
    dlg.setDefaultSuffix(suffix.startsWith('.') ? suffix.mid(1) : suffix);
    dlg.selectFile(name);
    return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().front() : QString();
  };
  chooseFolder = [this] {
    return QFileDialog::getExistingDirectory(this, "Válaszzon mappát a fájlok kibontásához");
  };

  resize(760, 440);
  // Placed after the resize, since the offset to the window's centre depends on its final size.
  if (QScreen* s = QApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

// Gives null when no action has that name.
QAction* TfrmKVBKManager::Action(const QString& objectName) const { return findChild<QAction*>(objectName); }
QString TfrmKVBKManager::StatusText() const { return status_->text(); }

// Exceptions must not travel through Qt's event loop, so they end here as an error box. Only types
// derived from std::exception are caught.
void TfrmKVBKManager::Guarded(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    kv::ShowMessage(this, QMessageBox::Critical, "KVBK Manager", Q(e.what()));
  }
}

void TfrmKVBKManager::Warn(const QString& caption, const QString& text) { kv::ShowMessage(this, QMessageBox::Warning, caption, text); }

// The first argument, if it names an existing file, is opened last, after the clean-up; further
// arguments are ignored.
void TfrmKVBKManager::FormCreate(const QStringList& args) {
  std::error_code ec;
  // What backups killed half way left, wherever they were being written: only the folders their
  // records name. A backup under way holds its record and keeps its folder.
  ClearKilledBackups(SettingsFolder());
  // A restore into the main program's workspaces folder killed half way is finished or rolled
  // back before anything else can restore there.
  const fs::path ini = SettingsFolder() / "Kovandor.ini";
  // Without a settings file or an existing workspaces folder there is nowhere to look for an
  // interrupted restore, and the step is skipped silently.
  if (fs::is_regular_file(ini, ec)) {
    const std::string projects = TIniFile(ini).ReadPath("Main", "Projects", "");
    if (!projects.empty() && fs::is_directory(fs::path(projects), ec)) {
      const TRestoreRecovery rec = RecoverInterruptedRestores(fs::path(projects), {}, true);
      // Notes and problems share one box, which becomes a warning as soon as there is one problem;
      // with neither, no box appears.
      QStringList said;
      for (const std::string& s : rec.said) said << Q(s);
      for (const std::string& s : rec.problems) said << Q(s);
      if (!said.isEmpty())
        kv::ShowMessage(this, rec.problems.empty() ? QMessageBox::Information : QMessageBox::Warning,
                        "Munkaterület visszaállítás", said.join("\n"));
    }
  }
  if (!args.isEmpty() && fs::is_regular_file(fs::path(args.front().toStdString()), ec))
    Guarded([&] { LoadArchive(args.front().toStdString()); });
}

// The old archive is closed and the model emptied before the new one is opened. If opening throws,
// the view is left with no rows instead of rows that point into a closed archive.
void TfrmKVBKManager::LoadArchive(const std::string& fileName) {
  ZLB.CloseArchive();
  model_->Reload();
  if (!ZLB.OpenArchive(fileName)) return;  // a failed open throws and leaves the list empty
  if (ZLB.GetEntryCount() > 0) status_->setText(Q(fileName));
  model_->Reload();
  // Every column as wide as its caption and its texts (the long type names among them), and no
  // narrower than the list starts with.
  for (int c = 0; c < cCount; ++c) {
    const int least = c == cName || c == cPath ? 50 : c == cStored ? 120 : 100;
    List->resizeColumnToContents(c);
    if (List->columnWidth(c) < least) List->setColumnWidth(c, least);
  }
}

void TfrmKVBKManager::tiOpenClick() {
  const QString f = chooseOpenFile();
  if (!f.isEmpty()) LoadArchive(f.toStdString());
}

// One selected entry goes to a file the user may rename; several go to a chosen folder under the
// paths ExtractTarget gives.
void TfrmKVBKManager::tiExtractClick() {
  QModelIndexList rows = List->selectionModel()->selectedRows();
  // The selection may come in the order of clicking; sorting brings it back to the archive's
  // order.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  if (rows.isEmpty()) {
    Warn("Hiba", "Nincsenek kijelölt fájlok!");
    return;
  }
  if (rows.size() == 1) {
    TZLBEntry e;
    ZLB.GetEntry(rows.front().row(), e);
    const std::string ext = NameExtension(e.Name);
    const QString target = chooseSaveFile(Q(e.Name), QtFileFilter(GetFileTypeFilter(ext)), Q(ext));
    if (!target.isEmpty()) ZLB.ExtractEntryToFile(rows.front().row(), target.toStdString());
    return;
  }
  const QString folder = chooseFolder();
  if (folder.isEmpty()) return;
  const fs::path dest(folder.toStdString());
  // All or nothing: one entry that would leave the folder or is damaged stops all.
  std::vector<std::pair<int, fs::path>> jobs;
  // All targets are worked out before extraction starts, so an exception here ends the command
  // with nothing written.
  for (const QModelIndex& r : rows) jobs.emplace_back(r.row(), dest / ZLB.ExtractTarget(r.row()));
  ZLB.ExtractEntriesWhole(jobs);
  // Reached only when the extraction did not throw, so after a failure the selection is still
  // there for another try.
  for (const QModelIndex& r : rows)
    List->selectionModel()->select(r, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

// Checks its preconditions one by one, each with its own message, then locks the workspaces,
// restores under a progress window and reports the result. Nothing is written before the locks are
// held.
void TfrmKVBKManager::tiRestoreClick() {
  const QString caption = "Munkaterület visszaállítás";
  if (model_->rowCount() == 0) {
    Warn("Hiba", "Nincs mit visszaállítani");
    return;
  }
  if (ReadRegString("InstallDir").empty()) {
    Warn(caption, "Nem találtam telepített Kovandort");
    return;
  }
  // The main program keeps its settings in the settings folder, not beside the program.
  const fs::path ini = SettingsFolder() / "Kovandor.ini";
  std::error_code ec;
  if (!fs::is_regular_file(ini, ec)) {
    Warn(caption, "Nem találom a Kovandor beállításait");
    return;
  }
  const std::string projects = TIniFile(ini).ReadPath("Main", "Projects", "");
  if (projects.empty()) {
    Warn(caption, "Nem találom a Kovandor munkakönyvtár beállítását");
    return;
  }
  if (!fs::is_directory(fs::path(projects), ec)) {
    Warn(caption, "Nem találom a Kovandor munkakönyvtárát");
    return;
  }
  // Used only in the closing message; the restore itself gets the path as the settings give it.
  const std::string dest = WithSlash(projects);
  // Only the workspaces the backup holds are written, all or nothing, and never one that a copy
  // of the main program has open: its next save would undo the restore file by file.
  const std::vector<std::string> names = BackupWorkspaceNames(ZLB);
  // Declared at the level of the whole method, so the locks object outlives the restore and the
  // final message. When Acquire fails, held carries what the warning names.
  TWorkspaceLocks locks;
  std::string held;
  if (!locks.Acquire(fs::path(projects), names, held)) {
    Warn(caption, Q(WorkspaceHeldMessage(held)));
    return;
  }
  // A restore that takes longer than a moment shows its progress and can be cancelled; cancelled,
  // it leaves every file as it was.
  QString said = Q("Fájlok kibontva a(z) " + dest + " mappába");
  {
    QProgressDialog bar("Munkaterület visszaállítása...", "Mégsem", 0, kProgressSteps, this);
    bar.setObjectName("dlgRestoreProgress");
    bar.setWindowTitle(caption);
    bar.setWindowModality(Qt::WindowModal);
    bar.setMinimumDuration(500);
    // By default the dialog resets and hides itself on reaching its maximum, although the restore
    // may still have work to do after the last progress report.
    bar.setAutoClose(false);
    bar.setAutoReset(false);
    bar.setValue(0);
    // The window's commands wait meanwhile: none may close or change the archive under the
    // restore.
    struct Idle {
      QList<QAction*> actions;
      QWidget* list;
      // The destructor puts the window back on each way out, including an exception. It enables
      // only the actions noted below, so one that was already disabled stays so.
      ~Idle() {
        for (QAction* a : actions) a->setEnabled(true);
        list->setEnabled(true);
      }
    } idle{{}, List};
    // The double click and the context menu belong to the list and do not depend on the actions
    // being enabled, so the list is disabled as well.
    List->setEnabled(false);
    // The search goes through all descendants, so it also reaches the toolbar's own actions.
    for (QAction* a : findChildren<QAction*>())
      if (a->isEnabled()) {
        a->setEnabled(false);
        idle.actions << a;
      }
    try {
      std::vector<fs::path> kept;
      RestoreWorkspaceBackup(
          ZLB, fs::path(projects),
          [&bar](int64_t done, int64_t total) {
            // With 250 of 2000 done the bar stands at 250 * 1000 / 2000 = 125. A total of zero
            // shows a full bar, and the min keeps a count that runs past the total from
            // overshooting.
            bar.setValue(total > 0 ? int(std::min<int64_t>(done, total) * kProgressSteps / total) : kProgressSteps);
            // Lets a click on the cancel button arrive while the restore occupies this thread; it
            // would also let other commands in, which is why they are disabled above.
            QCoreApplication::processEvents();
            return !bar.wasCanceled();
          },
          &kept);
      // What waited for a journal that could not be followed keeps names of its own.
      if (!kept.empty()) {
        said += Q("\n\nEgy korábbi, megszakadt visszaállítás ideiglenes fájljai megmaradtak a következő neveken; "
                  "nézze át őket, és törölje, amelyikre nincs szükség:");
        for (const fs::path& f : kept) said += Q("\n" + f.string());
      }
    } catch (const Cancelled& e) {
      // Cancelling is the user's choice, so its text replaces the success message in the same
      // information box. Other exceptions leave this method and reach Guarded after the bar is
      // gone and the commands are enabled again.
      said = Q(e.what());
    }
  }  // the bar goes before the box
  kv::ShowMessage(this, QMessageBox::Information, caption, said);
}

void TfrmKVBKManager::tiAboutClick() {
  kv::ShowMessage(this, QMessageBox::Information, "Névjegy",
                           QString("KVBKManager - Kovandor Biztonsági Mentés Kezelés v1.1.0.5\n\n") + KV_MAKER_NAME +
                               "\n\n" + KV_MAKER_WEB + "\n\n" + KV_MAKER_MAIL);
}

void TfrmKVBKManager::tiExitClick() { close(); }

}  // namespace kv
