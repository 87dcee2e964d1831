/*
 * Joins measurement records, loads them from a workspace folder and saves them. LoadJkvFrom clears
 * the record, merges the folder's .kvmj files through AppendJkv, then reads the .kvmx file. A file
 * that cannot be read is renamed or, if that fails, entered in a guarded set which SaveJkvTo
 * consults before writing. LoadJkv and SaveJkv do this for the global Jkv and the workspace named
 * in Munkater, and SaveJkv writes to the folder LoadJkv left in Options.WorkspaceDir.
 */
#include "core/mjk.h"

#include <algorithm>
#include <ctime>
#include <set>
#include <system_error>
#include <vector>

#include "common/errors.h"
#include "common/kvmx_layout.h"
#include "common/uiport.h"
#include "common/usablevalues.h"
#include "common/fileutils.h"
#include "common/vsstring.h"
#include "core/munkater.h"
#include "core/options.h"
#include "kvmx/kvmj.h"

namespace kv {

namespace fs = std::filesystem;

TJkv Jkv;
TJkvFileTable JkvFiles;

namespace {

// Record files that could not be read and could not be set aside either: a save must not
// overwrite them while they are there.
std::set<fs::path>& ProtectedFiles() {
  static std::set<fs::path> files;
  return files;
}

std::string Quoted(const fs::path& p) { return "\"" + p.filename().string() + "\""; }

bool HasKvmjExtension(const fs::path& p) {
  std::string ext = p.extension().string();
  // The parameter is unsigned char because std::tolower is undefined for the negative values a
  // plain char may hold.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".kvmj";
}

// The .xxx name a merged legacy file gets; an older .xxx of the same stem is not overwritten.
fs::path MergedName(const fs::path& file) {
  fs::path target = file;
  target.replace_extension(".xxx");
  // With a.xxx already there, a.kvmj becomes a-2.xxx, then a-3.xxx, and so on.
  for (int n = 2; fs::exists(target); ++n)
    target = file.parent_path() / (file.stem().string() + "-" + std::to_string(n) + ".xxx");
  return target;
}

// Tells the user that file could not be read and moves it out of the way.
void SetAside(const fs::path& file, const std::string& reason) {
  const fs::path aside = JkvSetAsideName(file);
  std::error_code ec;
  fs::rename(file, aside, ec);
  std::string text = "A(z) " + Quoted(file) + " mérési jegyzőkönyv nem olvasható be.\n" + reason + "\n\n";
  if (ec) {
    ProtectedFiles().insert(file);
    text += "A fájlt nem sikerült félretenni (" + ec.message() +
            "), ezért a mérési jegyzőkönyv mentése nem írja felül, amíg ott van.";
  } else {
    text += "A program a fájlt " + Quoted(aside) + " néven félretette, így egy későbbi mentés nem írja felül.";
  }
  MsgError(text);
}

// Loads file into rec; on failure rec stays as it was, the file is set aside and false returned.
bool LoadOrSetAside(const fs::path& file, TJkv& rec) {
  std::string reason;
  try {
    // Values the loader leaves out are collected here and lead to one warning; the load still
    // counts as good. A zero result or an exception ends in SetAside instead.
    TLeftOut left;
    const auto note = [&left](const std::string& why) { left.Add(why); };
    if (KvmjLoadFile(file, rec, note) != 0) {
      if (!left.Empty())
        MsgWarning("A(z) " + Quoted(file) + " mérési jegyzőkönyv " + std::to_string(left.Count) +
                   " hibás értéke kimaradt (nincs érték):\n" + left.Text());
      return true;
    }
    reason = "A fájl nem Kovandor mérési jegyzőkönyv (ismeretlen formátum).";
  } catch (const std::exception& e) {
    reason = e.what();
  }
  SetAside(file, reason);
  return false;
}

}  // namespace

// Returns an empty text when src fits. The counts are added as int64_t so that two large int32_t
// values cannot overflow before the comparison.
std::string JkvAppendRefusal(const TJkv& src, const TJkv& dest, const TJkvFileTable& files) {
  const std::string head = "A mérési jegyzőkönyv nem bővíthető: ";
  if (int64_t(dest.ApCount) + src.ApCount > kJkvMaxAp)
    return head + "az álláspontok száma (" + std::to_string(dest.ApCount) + " + " + std::to_string(src.ApCount) +
           ") meghaladná a megengedett " + std::to_string(kJkvMaxAp) + "-et.";
  if (int64_t(dest.MpCount) + src.MpCount > kJkvMaxMp)
    return head + "a mérések száma (" + std::to_string(dest.MpCount) + " + " + std::to_string(src.MpCount) +
           ") meghaladná a megengedett " + std::to_string(kJkvMaxMp) + "-et.";
  // Equality is refused too, since the append itself needs one more slot in the file table.
  if (files.Count >= kJkvMaxFiles)
    return head + "legfeljebb " + std::to_string(kJkvMaxFiles) + " jegyzőkönyv fájl fésülhető össze.";
  return {};
}

bool AppendJkv(const TJkv& Src, TJkv& Dest, TJkvFileTable& Files) {
  // Appending a record to itself needs a copy: the loops below raise Dest.ApCount, which would
  // also be their own limit, Src.ApCount.
  if (&Src == &Dest) {
    const TJkv copy = Src;
    return AppendJkv(copy, Dest, Files);
  }
  CheckJkvCounts(Src.ApCount, Src.MpCount);
  CheckJkvCounts(Dest.ApCount, Dest.MpCount);
  // All checks come before the first change, so a refusal leaves Dest and Files as they were.
  if (const std::string why = JkvAppendRefusal(Src, Dest, Files); !why.empty()) {
    MsgError(why);
    return false;
  }
  // The old station count is kept because the loop below raises ApCount. With 3 stations in Dest
  // and 2 in Src, the new ones get Ids 4 and 5, FirstStation is 4, and an observation of Src's
  // station 2 moves to station 5.
  const int32_t n = Dest.ApCount;

  const int32_t k = ++Files.Count;
  Files.FirstStation[k] = n + 1;
  Files.StationCount[k] = Src.ApCount;
  Files.ObsCount[k] = Src.MpCount;
  for (size_t h = 0; h < 4; ++h) Files.Header[h][k] = Src.Header[h];
  Files.Active[k] = 1;

  Dest.Ap.Reserve(n + Src.ApCount);
  for (int32_t i = 1; i <= Src.ApCount; ++i) {
    TJkvAp& slot = Dest.Ap[++Dest.ApCount];
    slot = Src.Ap[i];
    slot.Id = Dest.ApCount;
  }
  Dest.Mp.Reserve(Dest.MpCount + Src.MpCount);
  for (int32_t j = 1; j <= Src.MpCount; ++j) {
    TJkvMp& slot = Dest.Mp[++Dest.MpCount];
    slot = Src.Mp[j];
    // An observation of no station must not land on one of Dest's stations.
    slot.Ap = (slot.Ap >= 1 && slot.Ap <= Src.ApCount) ? slot.Ap + n : kJkvNoStation;
  }
  return true;
}

bool AppendJkv(const TJkv& Src, TJkv& Dest) { return AppendJkv(Src, Dest, JkvFiles); }

fs::path JkvFileName(const fs::path& workspaceDir, const std::string& name) {
  return workspaceDir / (name + ".kvmx");
}

// The stamp goes after the whole file name, so the result no longer ends in .kvmj and LoadJkvFrom
// does not pick it up again. If the name is taken, -2, -3 and so on follow.
fs::path JkvSetAsideName(const fs::path& file) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  const std::string base = file.filename().string() + ".serult-" + stamp;
  fs::path aside = file.parent_path() / base;
  for (int n = 2; fs::exists(aside); ++n) aside = file.parent_path() / (base + "-" + std::to_string(n));
  return aside;
}

void LoadJkvFrom(const fs::path& workspaceDir, const std::string& name, TJkv& rec, TJkvFileTable& files) {
  rec.Clear();
  rec.Header[0] = Utf8Left(name, kJkvHeaderLen);
  files.Count = 0;

  // Legacy record files: merged once, then renamed .xxx.
  std::vector<fs::path> legacy;
  std::error_code ec;
  // A folder that cannot be listed ends the loop without an exception. The file test has its own
  // error code, so one bad entry does not stop the listing through ec.
  for (fs::directory_iterator it(workspaceDir, ec), end; !ec && it != end; it.increment(ec))
    if (std::error_code fe; HasKvmjExtension(it->path()) && it->is_regular_file(fe)) legacy.push_back(it->path());
  // Directory order is unspecified; sorting makes the station numbers of the merged record
  // repeatable.
  std::sort(legacy.begin(), legacy.end());

  for (const fs::path& file : legacy) {
    Ui().PumpMessages();
    Ui().SetStatusText("Betöltés: " + file.filename().string());
    // Each file is read into a fresh record, so nothing of an unreadable or refused file reaches
    // rec.
    TJkv scratch;
    if (!LoadOrSetAside(file, scratch)) continue;
    // AppendJkv makes the same check, but asking first lets the message name the file and skips
    // the renaming below.
    if (const std::string why = JkvAppendRefusal(scratch, rec, files); !why.empty()) {
      // Refused whole; the file keeps its name so nothing of it is lost.
      MsgError(Quoted(file) + ": " + why + "\nA fájl nem került a mérési jegyzőkönyvbe, neve nem változott.");
      continue;
    }
    AppendJkv(scratch, rec, files);
    // The renaming waits until the data is in rec; a file still called .kvmj would be merged again
    // at the next load.
    const fs::path merged = MergedName(file);
    fs::rename(file, merged, ec);
    if (ec)
      MsgWarning("A(z) " + Quoted(file) + " fájl nem nevezhető át " + Quoted(merged) + " névre (" + ec.message() +
                 "); a következő megnyitáskor ismét betöltődik.");
  }
  Ui().SetStatusText("");

  const fs::path recordFile = JkvFileName(workspaceDir, name);
  // A workspace with no .kvmx file yet is no error: rec keeps what was merged above.
  if (fs::exists(recordFile, ec)) LoadOrSetAside(recordFile, rec);
}

void SaveJkvTo(const fs::path& workspaceDir, const std::string& name, const TJkv& rec) {
  if (name.empty()) return;
  const fs::path file = JkvFileName(workspaceDir, name);
  auto& guarded = ProtectedFiles();
  // The lookup matches because LoadJkvFrom built the guarded path with the same JkvFileName. The
  // guard holds while the file exists; once it has been moved away, the entry is dropped and this
  // save goes on.
  if (auto it = guarded.find(file); it != guarded.end()) {
    std::error_code ec;
    if (fs::exists(file, ec))
      throw FileError("A(z) " + Quoted(file) +
                      " mérési jegyzőkönyv nem olvasható volt, ezért a mentés nem írja felül. "
                      "Nevezze át vagy helyezze át a fájlt, majd mentsen újra.");
    guarded.erase(it);
  }
  kvmj_save(rec, file.string());
}

void LoadJkv() {
  if (Munkater.Nev.empty()) {
    // Clearing the folder as well keeps SaveJkv from writing until a workspace is loaded again.
    Options.WorkspaceDir.clear();
    Jkv.Clear();
    JkvFiles.Count = 0;
    return;
  }
  Options.WorkspaceDir = AddBackslash(AddBackslash(Options.Projects) + Munkater.Nev);
  LoadJkvFrom(Options.WorkspaceDir, Munkater.Nev, Jkv, JkvFiles);
}

void SaveJkv() {
  if (Munkater.Nev.empty() || Options.WorkspaceDir.empty()) return;
  SaveJkvTo(Options.WorkspaceDir, Munkater.Nev, Jkv);
}

// Dest must have room for the whole packed record, as no size is passed; a null Dest gives null
// back.
void* GetJkv(void* Dest) {
  if (Dest == nullptr) return nullptr;
  PackJkvInto(Jkv, static_cast<unsigned char*>(Dest));
  return Dest;
}

}  // namespace kv
