#include "core/workspace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <any>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "common/cp1250.h"
#include "common/atomicfile.h"
#include "common/datetime.h"
#include "common/errors.h"
#include "common/fileutils.h"
#include "common/inifile.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "common/switchjournal.h"
#include "common/zlbarchive.h"
#include "core/filedialog.h"
#include "core/kvkj.h"
#include "core/kvkjfile.h"
#include "core/mainwindowhooks.h"
#include "core/mjk.h"
#include "core/munkater.h"
#include "core/myinfolist.h"
#include "core/naplo.h"
#include "core/options.h"

namespace kv {

namespace fs = std::filesystem;

const char* const kDlgMunkaterValaszt = "MunkaterValaszt";
const char* const kDlgFileOpen = "FileOpen";
const char* const kDlgFileSave = "FileSave";
const char* const kAlapszintek[4] = {"Balti", "Adriai", "Nadapi", "EOMA"};

namespace {

IMainWindowHooks* g_hooks = nullptr;
TWorkspaceLock g_openLock;  // the open workspace's

const char* const kBackupFilter = "Kovandor biztonsági mentés (*.kvbk)|*.kvbk";
const char* const kBackupExt = ".kvbk";

bool RunFileDialog(const char* dialog, const FileDialogRequest& request, std::string& fileName) {
  const std::any a = Ui().RunDialog(dialog, request);
  const auto* answer = std::any_cast<FileDialogAnswer>(&a);
  if (!answer || !answer->ok || answer->fileName.empty()) return false;
  fileName = answer->fileName;
  return true;
}

std::string Fmt10(const char* label, int32_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%10d", value);
  return std::string(label) + buf;
}

// The order of names as a Hungarian user expects it without regard to case: first by the letters
// without their accents (Á with A, Ő with O), then by the accents.
std::u32string BaseLetters(std::string_view upper) {
  static const std::u32string from = U"ÁÄĂĄĆČÇĎĐÉËĚĘÍÎĹĽŁŃŇÓÔÖŐŔŘŚŠŞŤŢÚÜŰŮÝŹŽŻ";
  static const std::u32string to = U"AAAACCCDDEEEEIILLLNNOOOORRSSSTTUUUUYZZZ";
  std::u32string out;
  for (size_t pos = 0; pos < upper.size();) {
    char32_t cp = Utf8Next(upper, pos);
    if (size_t i = from.find(cp); i != std::u32string::npos) cp = to[i];
    out += cp;
  }
  return out;
}

int CompareNames(const std::string& a, const std::string& b) {
  const std::string ua = UpperCaseKv(a), ub = UpperCaseKv(b);
  if (int c = BaseLetters(ua).compare(BaseLetters(ub)); c != 0) return c;
  return ua.compare(ub);
}

}  // namespace

IMainWindowHooks* MainWindowHooks() { return g_hooks; }
void SetMainWindowHooks(IMainWindowHooks* hooks) { g_hooks = hooks; }

bool RunFileOpenDialog(const FileDialogRequest& request, std::string& fileName) {
  return RunFileDialog(kDlgFileOpen, request, fileName);
}

bool RunFileSaveDialog(const FileDialogRequest& request, std::string& fileName) {
  return RunFileDialog(kDlgFileSave, request, fileName);
}

// ---------------------------------------------------------------------------------------------
// The chooser.

bool ExecuteMunkaterValaszt(const std::string& caption, std::string& name, uint8_t mode) {
  const std::any a = Ui().RunDialog(kDlgMunkaterValaszt, MunkaterValasztRequest{caption, name, mode, true});
  const auto* answer = std::any_cast<MunkaterValasztAnswer>(&a);
  if (!answer || !answer->ok) return false;
  name = answer->name;
  return true;
}

void PickWorkspace(const std::string& caption, uint8_t mode, std::string& name) {
  const std::any a = Ui().RunDialog(kDlgMunkaterValaszt, MunkaterValasztRequest{caption, "", mode, false});
  const auto* answer = std::any_cast<MunkaterValasztAnswer>(&a);
  name = answer && answer->ok ? answer->name : std::string();
}

std::vector<TMunkaterItem> ListWorkspaces(const fs::path& projects) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(projects, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (UpperCaseKv(p.extension().string()) != ".MKT") continue;
    std::error_code e2;
    if (!it->is_regular_file(e2)) continue;
    if (!WorkspaceNameRefusal(p.stem().string()).empty()) continue;  // nothing could act on it
    files.push_back(p);
  }
  std::sort(files.begin(), files.end());
  std::vector<TMunkaterItem> items;
  items.reserve(files.size());
  for (const fs::path& f : files) {
    TIniFile mkt(f);
    TMunkaterItem item;
    item.Name = f.stem().string();
    item.Nev = mkt.ReadString(kMktSection, "Név", "");
    if (item.Nev.empty()) item.Nev = item.Name;
    item.Munkaszam = mkt.ReadString(kMktSection, "Munkaszám", "");
    item.Vetulet = VetuletName(mkt.ReadInteger(kMktSection, "Vetület", 0));
    item.Alapszint = mkt.ReadString(kMktSection, "Alapszint", "");
    item.Datum = mkt.ReadString(kMktSection, "Dátum", "");
    items.push_back(std::move(item));
  }
  return items;
}

int CompareMunkaterItems(const TMunkaterItem& a, const TMunkaterItem& b, int column) {
  switch (column) {
    case 0: return CompareNames(a.Nev, b.Nev);
    case 1: return a.Munkaszam.compare(b.Munkaszam);
    case 2: return a.Vetulet.compare(b.Vetulet);
    case 3: return a.Alapszint.compare(b.Alapszint);
    case 4: return a.Datum.compare(b.Datum);
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Names and places.

fs::path WorkspaceMktPath(const std::string& name) { return fs::path(AddBackslash(Options.Projects) + name + ".mkt"); }

fs::path WorkspaceFolderPath(const std::string& name) { return fs::path(AddBackslash(Options.Projects) + name); }

// ---------------------------------------------------------------------------------------------
// One copy at a time.

fs::path WorkspaceLockPath(const std::string& name) { return WorkspaceLockFile(fs::path(Options.Projects), name); }

namespace {

bool HeldHere(const fs::path& lockFile) { return g_openLock.Held() && g_openLock.File() == lockFile; }

}  // namespace

bool WorkspaceHeldElsewhere(const std::string& name) {
  const fs::path file = WorkspaceLockPath(name);
  if (HeldHere(file)) return false;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec))) return false;  // every holder makes the file first
  TWorkspaceLock probe;
  try {
    return !probe.Acquire(file);
  } catch (const std::exception&) {
    return false;  // not lockable at all: opening it says why
  }
}

void ReleaseWorkspaceLock() { g_openLock.Release(); }

// ---------------------------------------------------------------------------------------------
// Create, open, modify.

bool CreateWorkspace(const std::string& Name, const std::string& Munkaszam, double Datum,
                     const std::vector<std::string>& Leiras, int32_t Vetulet, const std::string& Alapszint) {
  if (const std::string why = WorkspaceNewNameRefusal(Name); !why.empty()) {
    MsgError(why);
    return false;
  }
  const fs::path mktPath = WorkspaceMktPath(Name);
  const fs::path folder = WorkspaceFolderPath(Name);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(mktPath, ec))) {
    MsgError("Ilyen nevű munkaterület már létezik");
    return false;
  }
  // The workspaces folder is made at first need. The new workspace's lock is taken before any
  // of its files, and becomes the open workspace's only when the creation succeeds.
  TWorkspaceLock lock;
  try {
    if (std::string why; !MakeFolders(fs::path(Options.Projects), why)) {
      MsgError(why);
      return false;
    }
    if (!lock.Acquire(WorkspaceLockPath(Name))) {
      MsgError(WorkspaceHeldMessage(Name));
      return false;
    }
  } catch (const std::exception& e) {
    MsgError(e.what());
    return false;
  }
  struct DropOnFailure {  // a creation that fails leaves no lock file behind
    TWorkspaceLock& lock;
    bool keep = false;
    ~DropOnFailure() {
      std::error_code e;
      if (!keep) fs::remove(lock.File(), e);
    }
  } drop{lock};
  // A folder left behind with files in it is not taken over: the new, empty job would overwrite
  // them at its first save.
  bool made = false;
  if (fs::exists(fs::symlink_status(folder, ec))) {
    if (!fs::is_directory(fs::symlink_status(folder, ec)) || !fs::is_empty(folder, ec) || ec) {
      MsgError("Nem sikerült a könyvtárat létrehozni\n" + folder.string() + "\nIlyen nevű könyvtár már van, és nem üres.");
      return false;
    }
  } else {
    made = fs::create_directory(folder, ec);
    if (!made || ec) {
      MsgError(ec ? FolderNotMadeText(folder, ec) : std::string("Nem sikerült a könyvtárat létrehozni"));
      return false;
    }
  }

  Tmunkater m;
  m.Nev = Name;
  m.Munkaszam = Munkaszam;
  m.Vetulet = Vetulet;
  m.Alapszint = Alapszint;
  m.Datum = Datum;
  m.Leiras = Leiras;
  try {
    TIniFile mkt(mktPath);
    m.WriteMkt(mkt);
    mkt.WriteString(kMktSection, "StartPsz", "2001");
    mkt.WriteInteger(kMktSection, "PszInc", 1);
    mkt.WriteString(kMktSection, "UjPontJel", "CÖVEK");
    mkt.WriteInteger(kMktSection, "PointStore", 3);
    mkt.UpdateFile();
  } catch (const std::exception& e) {
    if (made) fs::remove(folder, ec);
    MsgError(e.what());
    return false;
  }

  drop.keep = true;
  g_openLock = std::move(lock);
  Options.StartPsz = "2001";
  Options.PszInc = 1;
  Options.UjPontJel = "CÖVEK";
  Options.PointStore = 3;
  Options.WorkspaceDir = AddBackslash(folder.string());
  // In memory the date is the one just written: a later change of the description writes it
  // back, and the moment of creation would silently replace the date the user chose.
  Munkater = m;

  Jkv.Clear();
  JkvFiles.Clear();
  ClearKoordList();
  Naplo().ClearNaplo();
  try {
    Naplo().SaveNaplo(Options.WorkspaceDir, Name);
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
  return true;
}

bool OpenWorkspace(const std::string& Name) {
  const fs::path mktPath = WorkspaceMktPath(Name);
  std::error_code ec;
  const auto invalid = [] {
    MsgError("Érvénytelen munkaterület");
    return false;
  };
  // A restore killed half way may have its .mkt aside for now.
  if (!WorkspaceNameRefusal(Name).empty() ||
      (!fs::is_regular_file(mktPath, ec) && ListSwitchJournals(fs::path(Options.Projects)).empty()))
    return invalid();
  // Before anything of it is read or written.
  try {
    if (!HeldHere(WorkspaceLockPath(Name))) {
      TWorkspaceLock lock;
      if (!lock.Acquire(WorkspaceLockPath(Name))) {
        MsgError(WorkspaceHeldMessage(Name));
        return false;
      }
      // A restore of it killed half way is finished or rolled back first: until then its
      // temporary files hold one half of its files.
      const TRestoreRecovery rec = RecoverInterruptedRestores(fs::path(Options.Projects), {Name}, false);
      if (std::find(rec.blocked.begin(), rec.blocked.end(), Name) != rec.blocked.end()) {
        std::string text;
        for (const std::string& p : rec.problems) text += (text.empty() ? "" : "\n") + p;
        MsgError(text + "\nA(z) " + Name + " munkaterület addig nem nyitható meg.");
        return false;
      }
      if (!fs::is_regular_file(mktPath, ec)) {
        if (!fs::exists(fs::symlink_status(mktPath, ec))) fs::remove(lock.File(), ec);  // no workspace: no lock file
        return invalid();
      }
      g_openLock = std::move(lock);
      if (!rec.said.empty()) {
        std::string text;
        for (const std::string& p : rec.said) text += (text.empty() ? "" : "\n") + p;
        MsgInfo(text);
      }
      // Nobody else holds it: a temporary file of its files is what a killed save left.
      RemoveStaleTempFiles(fs::path(Options.Projects), Name);
    }
  } catch (const std::exception& e) {
    MsgError(e.what());
    return false;
  }
  // What backups killed half way left, wherever they were being written; a backup under way
  // holds its record and keeps its folder.
  ClearKilledBackups(SettingsFolder());
  Options.WorkspaceDir = AddBackslash(WorkspaceFolderPath(Name).string());
  TIniFile mkt(mktPath);
  if (Munkater.ReadMkt(mkt)) {
    try {
      mkt.UpdateFile();
    } catch (const std::exception& e) {
      MsgError(e.what());
    }
  }
  Munkater.Nev = Name;
  return true;
}

bool ModifyOpenWorkspace(const std::string& Munkaszam, const std::string& Alapszint, int32_t Vetulet,
                         const std::vector<std::string>& Leiras) {
  if (!Munkater.IsOpen()) return false;
  Munkater.Munkaszam = Munkaszam;
  Munkater.Alapszint = Alapszint;
  Munkater.Vetulet = Vetulet;
  Munkater.Leiras = Leiras;
  try {
    TIniFile mkt(WorkspaceMktPath(Munkater.Nev));
    // A date the user wrote in a form we cannot read stays as written.
    double dummy;
    const bool keepDate = mkt.ValueExists(kMktSection, "Dátum") &&
                          !ParseMktDate(mkt.ReadString(kMktSection, "Dátum", ""), dummy);
    const std::string oldDate = mkt.ReadString(kMktSection, "Dátum", "");
    Munkater.WriteMkt(mkt);
    if (keepDate) mkt.WriteString(kMktSection, "Dátum", oldDate);
    mkt.UpdateFile();
  } catch (const std::exception& e) {
    MsgError(e.what());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Delete.

void DeleteFolderFiles(const std::string& Folder, const std::string& Mask, bool Recursive) {
  const fs::path folder(Folder);
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  for (const fs::directory_entry& e : entries) {
    std::error_code e2;
    const fs::file_status st = e.symlink_status(e2);
    if (fs::is_directory(st)) continue;
    if (!MatchesMask(e.path().filename().string(), Mask)) continue;
    if (::unlink(e.path().c_str()) != 0 && !fs::is_symlink(st)) {
      ::chmod(e.path().c_str(), S_IRUSR | S_IWUSR);
      ::unlink(e.path().c_str());  // a second failure is left alone
    }
  }
  if (!Recursive) return;
  for (const fs::directory_entry& e : entries) {
    std::error_code e2;
    if (!fs::is_directory(e.symlink_status(e2))) continue;  // a link to a folder is never entered
    ::chmod(e.path().c_str(), S_IRWXU);
    DeleteFolderFiles(AddBackslash(e.path().string()), Mask, true);
    if (::rmdir(e.path().c_str()) != 0)
      throw FileError("A könyvtár nem törölhető: " + e.path().string() + " (" + ErrnoText(errno) + ")");
  }
}

void DeleteWorkspace() {
  std::string name;
  PickWorkspace("Munkaterület törlés", kMunkaterDelete, name);
  if (name.empty()) return;
  if (Munkater.IsOpen() && name == Munkater.Nev) {
    MsgInfo("Az aktuális munkaterület nem törölhető!");
    return;
  }
  if (const std::string why = WorkspaceNameRefusal(name); !why.empty()) {
    MsgError(why);
    return;
  }
  if (WorkspaceHeldElsewhere(name)) {
    MsgError(WorkspaceHeldMessage(name));
    return;
  }
  if (!MsgQuestion("Törölhetem a munkaterületet: " + name)) return;
  try {
    // Held while its files go, so no other copy opens it half deleted.
    TWorkspaceLock lock;
    if (!lock.Acquire(WorkspaceLockPath(name))) {
      MsgError(WorkspaceHeldMessage(name));
      return;
    }
    std::error_code ec;
    fs::remove(WorkspaceMktPath(name), ec);
    const fs::path folder = WorkspaceFolderPath(name);
    if (fs::is_directory(fs::symlink_status(folder, ec))) {
      DeleteFolderFiles(AddBackslash(folder.string()), "*", true);
      ::rmdir(folder.c_str());  // a failure here is silent
    }
    fs::remove(lock.File(), ec);
  } catch (const std::exception& e) {
    MsgError(e.what());
    return;
  }
  MsgInfo("A munkaterület törlése kész: " + name);
}

// ---------------------------------------------------------------------------------------------
// Backup and restore.

void SaveWorkspaceData() {
  if (g_hooks) {
    g_hooks->SaveAll();
    return;
  }
  if (!Munkater.IsOpen()) return;
  SaveJkv();
  Naplo().SaveNaplo(Options.WorkspaceDir, Munkater.Nev);
  SaveKoordList();
  Options.SaveToIni();
}

std::vector<std::string> BackupWorkspace(const std::string& name, const fs::path& archive,
                                         const std::function<bool(int64_t, int64_t)>& progress) {
  const fs::path projects(Options.Projects);
  const fs::path target = fs::absolute(archive);
  // What killed backups left goes first, so it is never taken in.
  ClearKilledBackups(SettingsFolder());

  TZLBArchive z;
  z.CompressionLevel = TFileCompressionLevel::fcMaximum;
  z.SavePaths = true;
  z.RecursePaths = true;
  z.BaseFolder = projects;
  std::vector<std::string> problems;
  z.OnErrorLogged = [&](const std::string& m) { problems.push_back(m); };
  z.OnAddStep = progress;
  // An older backup of the same name among the workspace's files is known by its identity, so
  // that no file of the walk needs a look of its own.
  if (struct stat old{}; ::stat(target.c_str(), &old) == 0) z.SkipFiles.insert({uint64_t(old.st_dev), uint64_t(old.st_ino)});

  // The files are listed before anything is written, so the new archive never takes itself in;
  // an older backup kept under the same name is left out as well. Only regular files of the
  // workspace go in: a link would bring in a file from elsewhere under its own name.
  std::vector<std::string> files{name + ".mkt"}, skipped;
  std::error_code ec;
  std::vector<std::pair<fs::path, std::string>> todo;  // folder, its name relative to projects
  if (fs::is_directory(projects / name, ec)) todo.emplace_back(projects / name, name);
  while (!todo.empty()) {
    const auto [folder, rel] = todo.back();
    todo.pop_back();
    std::vector<fs::directory_entry> items;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) items.push_back(*it);
    if (ec) throw FileError("A mappa nem olvasható: " + folder.string() + " (" + ec.message() + ")");
    for (const fs::directory_entry& d : items) {
      const std::string fileName = d.path().filename().string();
      const std::string item = rel + "/" + fileName;
      std::error_code e2;
      const fs::file_status st = d.symlink_status(e2);
      if (fs::is_directory(st)) {
        todo.emplace_back(d.path(), item);
      } else if (fs::is_regular_file(st)) {
        if (!IsSiblingTempName(fileName)) files.push_back(item);
      } else {
        skipped.push_back(item);
      }
    }
  }
  // In name order, whatever order the folders gave them in.
  std::sort(files.begin() + 1, files.end());
  std::sort(skipped.begin(), skipped.end());

  // Built in a private folder beside the target, then renamed over it. The target's folder is
  // recorded meanwhile, so a start after a kill clears what was left there.
  const TBackupWork work(SettingsFolder(), target);
  const fs::path temp = work.Archive();
  z.CreateArchive(temp.string());
  // One pass over the files: each is opened, read and written once.
  try {
    z.AddListedFiles(files);
  } catch (const Cancelled&) {
    throw Cancelled("A biztonsági mentés megszakítva: új mentés nem készült, a korábbi nem változott.");
  }
  z.CloseArchive();
  if (!problems.empty()) {
    std::string text = "A biztonsági mentés nem teljes, ezért nem készült el:";
    for (const std::string& p : problems) text += "\n" + p;
    throw FileError(text);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0)
    throw FileError("Nem sikerült a biztonsági mentés írása: " + target.string() + " (" + ErrnoText(errno) + ")");
  return skipped;
}

void ArchiveWorkspace() {
  std::string name;
  PickWorkspace("Munkaterület archiválás", kMunkaterArchive, name);
  if (name.empty()) return;
  if (const std::string why = WorkspaceNameRefusal(name); !why.empty()) {
    MsgError(why);
    return;
  }
  try {
    if (Munkater.IsOpen() && name == Munkater.Nev) SaveWorkspaceData();
  } catch (const std::exception& e) {
    MsgError(e.what());
    return;
  }
  FileDialogRequest req;
  req.title = "Biztonsági mentés";
  req.filter = kBackupFilter;
  req.defaultExt = kBackupExt;
  req.folder = Options.Projects;
  req.fileName = name + kBackupExt;
  req.overwritePrompt = true;
  std::string file;
  if (!RunFileSaveDialog(req, file)) return;
  try {
    // A long backup shows its progress and can be cancelled, leaving no new archive.
    struct Bar {
      bool shown = false;
      ~Bar() {
        if (shown) Ui().ProgressEnd();
      }
    } bar;
    const std::vector<std::string> skipped = BackupWorkspace(name, file, [&bar](int64_t done, int64_t total) {
      if (!bar.shown) {
        Ui().ProgressBegin("Munkaterület mentése...", total);
        bar.shown = true;
      }
      return Ui().ProgressStep(done);
    });
    if (bar.shown) {
      Ui().ProgressEnd();
      bar.shown = false;
    }
    if (!skipped.empty()) {
      std::string text = "A biztonsági mentés elkészült, de a következő hivatkozásokat (linkeket) és különleges "
                         "fájlokat nem tartalmazza, mert nem a munkaterület saját fájljai:";
      for (const std::string& s : skipped) text += "\n" + s;
      MsgWarning(text);
    }
  } catch (const Cancelled& e) {
    MsgInfo(e.what());
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
}

std::vector<std::string> BackupWorkspaceNames(const fs::path& archive) {
  TZLBArchive z;
  z.OpenArchive(archive.string());
  return BackupWorkspaceNames(z);
}

std::vector<std::string> RestoreBackup(const fs::path& archive, const std::function<bool(int64_t, int64_t)>& progress,
                                       std::vector<fs::path>* kept) {
  if (Options.Projects.empty()) throw FileError("A munkaterületek könyvtára nincs beállítva.");
  if (std::string why; !MakeFolders(fs::path(Options.Projects), why)) throw FileError(why);
  TZLBArchive z;
  z.OpenArchive(archive.string());
  return RestoreWorkspaceBackup(z, fs::path(Options.Projects), progress, kept);
}

std::string KeptFilesMessage(const std::vector<fs::path>& kept) {
  std::string text =
      "Egy korábbi, megszakadt visszaállítás ideiglenes fájljai megmaradtak a következő neveken; nézze át őket, "
      "és törölje, amelyikre nincs szükség:";
  for (const fs::path& f : kept) text += "\n" + f.string();
  return text;
}

void RestoreWorkspace() {
  FileDialogRequest req;
  req.title = "Biztonsági másolat megnyitás";
  req.filter = kBackupFilter;
  req.defaultExt = kBackupExt;
  req.folder = Options.Projects;
  std::string file;
  if (!RunFileOpenDialog(req, file)) return;
  try {
    // The workspaces the archive would write decide the question, whatever the file is called.
    const std::vector<std::string> names = BackupWorkspaceNames(file);
    bool exists = false;
    for (const std::string& n : names) {
      if (Munkater.IsOpen() && n == Munkater.Nev) {
        MsgError("A megnyitott munkaterület (" + n +
                 ") nem állítható vissza, mert a következő mentés felülírná a visszaállított adatokat.\n"
                 "Zárja be a munkaterületet, majd ismételje meg a visszaállítást.");
        return;
      }
      if (WorkspaceHeldElsewhere(n)) {
        MsgError(WorkspaceHeldMessage(n));
        return;
      }
      std::error_code ec;
      if (fs::exists(fs::symlink_status(WorkspaceMktPath(n), ec)) ||
          fs::exists(fs::symlink_status(WorkspaceFolderPath(n), ec)))
        exists = true;
    }
    if (exists &&
        !MsgQuestion("A visszaállítani kívánt munkaterület már létezik.\n\n"
                     "Ha folytatja a visszaállítást akkor munkaterületben tárolt adatok felül lesznek írva a "
                     "biztonsági másolat adataival.\n\n"
                     "Kívánja folytatni a visszaállítást?"))
      return;
    // Held while the files are written, so no other copy opens one of them meanwhile; a lock
    // file left without its workspace (the restore failed) goes with it.
    if (std::string why; !MakeFolders(fs::path(Options.Projects), why)) throw FileError(why);
    TWorkspaceLocks locks;
    std::string held;
    if (!locks.Acquire(fs::path(Options.Projects), names, held)) {
      MsgError(WorkspaceHeldMessage(held));
      return;
    }
    // A long restore shows its progress and can be cancelled, with nothing changed.
    struct Bar {
      bool shown = false;
      ~Bar() {
        if (shown) Ui().ProgressEnd();
      }
    } bar;
    std::vector<fs::path> kept;
    const std::vector<std::string> list = RestoreBackup(
        file,
        [&bar](int64_t done, int64_t total) {
          if (!bar.shown) {
            Ui().ProgressBegin("Munkaterület visszaállítása...", total);
            bar.shown = true;
          }
          return Ui().ProgressStep(done);
        },
        &kept);
    if (bar.shown) {
      Ui().ProgressEnd();
      bar.shown = false;
    }
    if (!kept.empty()) MsgWarning(KeptFilesMessage(kept));
    ShowInfoList(list, "Munkaterület visszaállítás", Options.Projects, file);
  } catch (const Cancelled& e) {
    MsgInfo(e.what());
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
}

// ---------------------------------------------------------------------------------------------
// Information.

std::vector<std::string> WorkspaceInfoLines() {
  std::vector<std::string> lines;
  lines.push_back("Munkaterület neve: " + Munkater.Nev);
  lines.push_back(EqualsLine());
  lines.push_back("  Munkaszám: " + Munkater.Munkaszam);
  lines.push_back("  Vetület:   " + VetuletName(Munkater.Vetulet));
  lines.push_back("  Alapszint: " + Munkater.Alapszint);
  lines.push_back("  Dátum:     " + FormatShortDate(Munkater.Datum));
  lines.push_back("");
  lines.push_back("Koordináta jegyzék");
  lines.push_back(DashLine());
  const int32_t count = KoordCount;
  lines.push_back(Fmt10("  Pontok száma:                 ", count));
  if (count > 0) {
    const int32_t detail = CountPointsByKind(KoordList, 0);
    lines.push_back(Fmt10("  Alappont:                     ", count - detail));
    lines.push_back(Fmt10("  Részletpont:                  ", detail));
  }
  lines.push_back("");
  lines.push_back("Mérési jegyzőkönyv");
  lines.push_back(DashLine());
  int32_t toBase = 0;
  for (int32_t j = 1; j <= Jkv.MpCount; ++j)
    if (Jkv.Mp[j].Apt != 0) ++toBase;
  lines.push_back(Fmt10("  Álláspontok száma:            ", Jkv.ApCount));
  lines.push_back(Fmt10("  Irányzott pontok száma:       ", Jkv.MpCount));
  lines.push_back(Fmt10("  Alappontokra menő irányok:    ", toBase));
  lines.push_back(Fmt10("  Részletpontokra menő irányok: ", Jkv.MpCount - toBase));
  lines.push_back("");
  lines.push_back("Leírás:");
  lines.push_back(DashLine());
  lines.insert(lines.end(), Munkater.Leiras.begin(), Munkater.Leiras.end());
  return lines;
}

void ShowInfo() { ShowInfoList(WorkspaceInfoLines(), "Munkaterület", "Információk", "A munkaterület jellemző adatai"); }

}  // namespace kv
