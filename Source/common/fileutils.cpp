/*
 * Finds the settings folder, manages a private temporary folder, lists and matches files, and
 * words system errors in Hungarian. The temporary file functions get their folder from
 * GetTempFolder, which makes it on first use and records it in one mutex-guarded state that the
 * exit handler reads again. Both folder walks read through SortedEntries, so their order is by
 * name and an unreadable folder adds nothing instead of throwing. Opening or creating files
 * reports failure with FileError, while MakeFolders returns false and a message.
 */
#include "common/fileutils.h"
#include "common/vsstring.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include "common/cp1250.h"
#include "common/errors.h"
#include "common/uiport.h"

namespace kv {

namespace {

// An empty HOME counts as unset; then the user database is asked, and "/" is the last resort, so
// the result is not empty.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// stat follows symbolic links, so a link to a folder passes; a path that cannot be examined counts
// as no folder.
bool IsFolder(const std::string& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The private folder of the run. It is removed at exit only by the process that made it, so a
// forked child that exits does not pull it away from under its parent.
struct TempState {
  // Guards the three fields below, in GetTempFolder as well as in the exit handler.
  std::mutex mutex;
  std::string folder;  // with trailing "/", empty until made
  pid_t owner = 0;
  // Stays true when the folder is made anew, so the handler is registered once. A forked child
  // inherits both the flag and the registration.
  bool cleanupRegistered = false;
};

// GetTempFolder calls this before it registers the exit handler. Exit work runs in reverse order,
// so the handler still finds the state alive.
TempState& Temp() {
  static TempState state;
  return state;
}

void RemoveTempFolder() {
  TempState& t = Temp();
  std::lock_guard lock(t.mutex);
  if (t.folder.empty() || t.owner != getpid()) return;
  std::error_code ec;
  // The error_code form reports a failed deletion without throwing; an exception leaving an exit
  // handler would end the process with std::terminate.
  fs::remove_all(t.folder, ec);
  t.folder.clear();
}

std::string MakePrivateFolder() {
  std::string base;
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir && IsFolder(tmpdir)) base = tmpdir;
  else base = "/tmp";
  std::string pattern = AddBackslash(base) + "kovandor-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable copy that ends in NUL.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    // Saved first, because building the message may itself change errno.
    int err = errno;
    throw FileError("Nem hozható létre az ideiglenes mappa itt: " + base + " (" + ErrnoText(err) + ")");
  }
  // mkdtemp already uses 0700; set it again so an unusual umask cannot widen it.
  ::chmod(buf.data(), S_IRWXU);
  return AddBackslash(buf.data());
}

// Case folding of the letters that file names and masks realistically hold: ASCII, Latin-1 and
// Latin Extended-A (every accented letter of code page 1250 lies there).
char32_t FoldCase(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  // Á (0xC1) becomes á (0xE1). 0xD7 is the multiplication sign, which sits among the capitals but
  // has no lower case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  // Here capitals have even codes and the small letter follows: Ő (0x150) becomes ő (0x151), and ő
  // stays as it is.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
  // In these two ranges the capitals are odd instead: Ł (0x141) becomes ł (0x142), Ž (0x17D)
  // becomes ž (0x17E).
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
  return c;
}

std::u32string FoldedCodePoints(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) out.push_back(FoldCase(Utf8Next(utf8, pos)));
  return out;
}

// Whole text as an integer: optional blanks, sign, decimal or "$"/"0x" hexadecimal digits.
bool ParseWholeInteger(std::string_view s, int64_t& value) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  bool negative;
  uint64_t v;
  int base;
  // The magnitude may not exceed INT64_MAX, so the negation below cannot overflow; the price is
  // that INT64_MIN itself is refused.
  if (!ParseIntegerText(s, negative, v, base) || v > uint64_t(INT64_MAX)) return false;
  value = negative ? -int64_t(v) : int64_t(v);
  return true;
}

std::vector<fs::directory_entry> SortedEntries(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  // An error ends the loop and keeps the entries read so far, so callers cannot tell it from a
  // shorter folder.
  for (; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return entries;
}

// Follows symbolic links. A failed query gives false, so a dangling link is treated as a file and
// gets listed.
bool EntryIsFolder(const fs::directory_entry& e) {
  std::error_code ec;
  return e.is_directory(ec);
}

// Symbolic links to folders are not followed, so a link back up the tree cannot loop.
bool EntryIsRealFolder(const fs::directory_entry& e) {
  std::error_code ec;
  return e.is_directory(ec) && !e.is_symlink(ec);
}

}  // namespace

fs::path SettingsFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  fs::path base;
  // Relative values are invalid for this variable and are ignored.
  if (xdg && *xdg == '/') base = xdg;
  else base = fs::path(HomeFolder()) / ".local" / "share";
  return base / "Kovandor";
}

std::string SettingsFolderText() { return AddBackslash(SettingsFolder().string()); }

std::string GetTempFolder() {
  TempState& t = Temp();
  // Held while the folder is checked and made, so two threads asking at once get the same one. The
  // owner test gives a forked child its own folder instead of its parent's.
  std::lock_guard lock(t.mutex);
  // A folder that vanished meanwhile (a cleaner of /tmp) is made anew rather than failing later.
  if (t.folder.empty() || t.owner != getpid() || !IsFolder(t.folder)) {
    // If this throws, the state is unchanged and the next call tries again.
    t.folder = MakePrivateFolder();
    t.owner = getpid();
    if (!t.cleanupRegistered) {
      std::atexit(RemoveTempFolder);
      t.cleanupRegistered = true;
    }
  }
  return t.folder;
}

std::string GetUnusedTempName() {
  const std::string folder = GetTempFolder();
  for (uint64_t n = 0;; ++n) {
    std::string name = folder + "kvd" + std::to_string(n) + ".tmp";
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    // A taken name leads on to the next number; other errors would recur for every number, so they
    // end the search.
    if (errno != EEXIST) {
      int err = errno;
      throw FileError("Nem hozható létre ideiglenes fájl: " + name + " (" + ErrnoText(err) + ")");
    }
  }
}

std::string MakeTempFileName() {
  std::string pattern = GetTempFolder() + "kvdXXXXXX.tmp";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // The 4 is the length of ".tmp", the suffix mkstemps must leave alone after the X's. The file is
  // created here and stays, empty, after the close.
  int fd = mkstemps(buf.data(), 4);
  if (fd < 0) {
    int err = errno;
    throw FileError("Nem hozható létre ideiglenes fájl: " + pattern + " (" + ErrnoText(err) + ")");
  }
  ::close(fd);
  return buf.data();
}

std::string AddBackslash(std::string_view path) {
  std::string out(path);
  // An empty path stays empty; a "/" added to it would turn it into the root folder.
  if (!out.empty() && out.back() != '/') out += '/';
  return out;
}

void ListFilesRecursive(const fs::path& folder, std::vector<std::string>& list, bool recurse) {
  for (const auto& e : SortedEntries(folder)) {
    if (EntryIsFolder(e)) {
      // A link to a folder is neither entered nor listed. Folders beginning with "." are entered
      // here, unlike in FindFilesRecursive.
      if (recurse && EntryIsRealFolder(e)) ListFilesRecursive(e.path(), list, recurse);
    } else {
      list.push_back(e.path().string());
    }
  }
}

void FindFilesRecursive(const fs::path& folder, std::string_view mask, std::vector<std::string>& list) {
  const auto entries = SortedEntries(folder);
  const std::string prefix = AddBackslash(folder.string());
  for (const auto& e : entries) {
    if (EntryIsFolder(e)) continue;
    std::string name = e.path().filename().string();
    if (MatchesMask(name, mask)) list.push_back(prefix + name);
  }
  // A second pass over the same entries puts the matches of this folder ahead of those from its
  // subfolders.
  for (const auto& e : entries) {
    if (!EntryIsRealFolder(e)) continue;
    std::string name = e.path().filename().string();
    if (!name.empty() && name[0] != '.') FindFilesRecursive(e.path(), mask, list);
  }
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  // "*.*" is the conventional "every file", names without a dot included.
  if (mask == "*.*") mask = "*";
  const std::u32string n = FoldedCodePoints(name);
  const std::u32string m = FoldedCodePoints(mask);
  size_t i = 0, j = 0;
  size_t starJ = std::u32string::npos, starI = 0;
  while (i < n.size()) {
    if (j < m.size() && (m[j] == U'?' || m[j] == n[i])) {
      ++i;
      ++j;
    } else if (j < m.size() && m[j] == U'*') {
      starJ = j++;
      starI = i;
    } else if (starJ != std::u32string::npos) {
      // On a mismatch, goes back to the latest star and lets it take one more character. For
      // "a.tmp.tmp" and "*.tmp" the star first stops at "a"; the mask then runs out with text
      // left, and retrying stretches the star to "a.tmp", which matches.
      j = starJ + 1;
      i = ++starI;
    } else {
      return false;
    }
  }
  while (j < m.size() && m[j] == U'*') ++j;
  return j == m.size();
}

int64_t GetFileSizeOf(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a FIFO must not block
  if (fd < 0) {
    int err = errno;
    throw FileError("A fájl nem nyitható meg: " + file.string() + " (" + ErrnoText(err) + ")");
  }
  struct stat st{};
  int rc = ::fstat(fd, &st);
  ::close(fd);
  // Opening a folder for reading succeeds, so it has to be turned away here. No errno text is
  // added, since a folder sets none and close may have changed it.
  if (rc != 0 || S_ISDIR(st.st_mode)) throw FileError("A fájl nem nyitható meg: " + file.string());
  return int64_t(st.st_size);
}

int CompareAsIntegers(std::string_view a, std::string_view b) {
  int64_t x = 0, y = 0;
  if (!ParseWholeInteger(a, x)) x = 0;
  if (!ParseWholeInteger(b, y)) y = 0;
  // Compares instead of subtracting, which could overflow. "10" sorts after "9", and text that is
  // no number ties with "0".
  return x < y ? -1 : (x > y ? 1 : 0);
}

void ShellExecErrorText(int code, std::string& text) {
  static const struct {
    int code;
    const char* text;
  } kTexts[] = {
      {0, "Az operációs rendszer számára kevés a memória vagy az erőforrás."},
      {2, "A megadott fájl nem található."},
      {3, "A megdott útvonal nem található."},
      {5, "Az operációs rendszer megtagadta a hozzáférész amegadott fájlhoz."},
      {8, "Nincs elég memória a művelet végrehajtásához."},
      {11, "Az .EXE fájl nem érényes (nem Win32 vagy hibás formátumú)."},
      {26, "Megosztás megsértés történt."},
      {27, "A fájlnév hozzárendelés nem teljes vagy hibás."},
      {28, "Időtúllépés miatt nem lehetett befejezni a DDE tranzakciót."},
      {29, "Sikertelen DDE tranzakció."},
      {30, "Nem lehetett befejezni a DDE tranzakciót mert egy másik DDE tranzakció feldolgozása már elkezdődött."},
      {31, "A megadott fájlnév kiterjesztéshez nincs hozzárendelve alkalmazás."},
      {32, "A megadott dinamikus szerkesztésű könyvtár nem létezik."},
  };
  // The caller can preset text as the fallback for a code not in the table, such as 1.
  for (const auto& t : kTexts) {
    if (t.code == code) {
      text = t.text;
      return;
    }
  }
}

uint8_t GetWinVersion() { return 8; }

bool PumpMessages() { return Ui().PumpMessages(); }

std::string FolderNotMadeText(const fs::path& folder, const std::error_code& ec) {
  std::string why;
  // Expects errno values, which is what the filesystem library reports on POSIX systems.
  switch (ec.value()) {
    case EACCES:
    case EPERM: why = "Nincs jogosultság a könyvtár létrehozásához."; break;
    case EROFS: why = "Írásvédett meghajtó."; break;
    case ENOSPC:
    case EDQUOT: why = "Nincs elég hely a lemezen."; break;
    case EEXIST:
    case ENOTDIR: why = "Az útvonal egyik tagja fájl, nem könyvtár."; break;
    case ENAMETOOLONG: why = "Túl hosszú név."; break;
    case ENOENT: why = "Az útvonal egyik könyvtára nem érhető el."; break;
    default: why = "Rendszerhiba (" + std::to_string(ec.value()) + ").";
  }
  return "Nem sikerült a könyvtárat létrehozni: " + folder.string() + "\n" + why;
}

bool MakeFolders(const fs::path& folder, std::string& why) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // create_directories also returns false when the folder already exists, so its result is not
  // used and the folder is checked instead.
  if (!ec && fs::is_directory(folder, ec)) return true;
  // Something that is no folder stands at the path without an error having been reported; ENOTDIR
  // gives the message a reason.
  if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
  why = FolderNotMadeText(folder, ec);
  return false;
}

}  // namespace kv
