/*
 * Reads and writes the workspace's drawing file as an ini file and converts two older formats into
 * it. Each entry name passes KvdrKeyRefusal before it is written: WriteEntry throws on a refused
 * name, while the two importers pass over it. ReadKvdr does the reading, and LoadKvdrTraverses
 * adds the traverses it returns to a table, by default the global KvdrTraverses.
 */
#include "core/kvdr.h"

#include <cstdio>
#include <system_error>
#include <unordered_set>

#include "common/fileutils.h"
#include "common/inifile.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "common/commatext.h"
#include "common/errors.h"
#include "core/munkater.h"
#include "core/options.h"

namespace kv {

namespace fs = std::filesystem;

const char* const kKvdrTraverseSection = "Sokszögvonal";
const char* const kKvdrAreaSection = "Terület";

std::vector<TKvdrTraverse> KvdrTraverses;

fs::path WorkspaceFileName(const std::string& ext) {
  // The parts are joined as plain text with no separator added, so WorkspaceDir must end with one
  // for the file to lie in that folder.
  return fs::path(Options.WorkspaceDir + Munkater.Nev + ext);
}

fs::path KvdrFileName() { return WorkspaceFileName(".kvdr"); }

namespace {

void WriteEntry(const fs::path& file, const char* section, const std::string& name, const std::string& value) {
  // Tested before the file is opened, so a refused name leaves it untouched.
  if (std::string why = KvdrKeyRefusal(name); !why.empty()) throw FormatError(why);
  TIniFile ini(file);
  ini.WriteString(section, name, value);
  ini.UpdateFile();
}

std::vector<TKvdrEntry> ReadEntries(const TIniFile& ini, const char* section) {
  std::vector<TKvdrEntry> out;
  for (const std::string& key : ini.ReadSection(section))
    out.push_back({key, SplitCommaText(ini.ReadString(section, key, ""))});
  return out;
}

}  // namespace

std::string KvdrKeyRefusal(const std::string& name) {
  if (name.empty()) return "Üres név nem tárolható!";
  if (name.front() == '[' || name.front() == ';')
    return "A név nem kezdődhet \"[\" vagy \";\" karakterrel: " + name;
  // Taken as unsigned so that the bytes of accented UTF-8 letters count as 128 and up; as signed
  // values they could be negative and be refused as control characters.
  for (unsigned char c : name)
    if (c == '=' || c < 0x20 || c == 0x7f)
      return "A név nem tartalmazhat \"=\" jelet, sortörést vagy vezérlőkaraktert!";
  return {};
}

void SaveTraverseTo(const fs::path& file, const std::string& name, int32_t travType, int32_t order1,
                    int32_t order2, const std::vector<std::string>& points) {
  // The three numbers always come first, and LoadKvdrTraverses relies on these positions: type 1,
  // orders 2 and 3 and points 12 and 13 are stored as the items 1, 2, 3, 12, 13.
  std::vector<std::string> items{IntToText(travType), IntToText(order1), IntToText(order2)};
  items.insert(items.end(), points.begin(), points.end());
  WriteEntry(file, kKvdrTraverseSection, name, MakeCommaText(items));
}

void SaveAreaTo(const fs::path& file, const std::string& name, const std::vector<std::string>& points) {
  WriteEntry(file, kKvdrAreaSection, name, MakeCommaText(points));
}

void DeleteKvdrEntry(const fs::path& file, const char* section, const std::string& name) {
  std::error_code ec;
  // With an error_code the test gives false instead of throwing, so a path that cannot be examined
  // is treated like a missing file.
  if (!fs::is_regular_file(file, ec)) return;
  TIniFile ini(file);
  ini.DeleteKey(section, name);
  ini.UpdateFile();
}

TKvdrContent ReadKvdr(const fs::path& file) {
  TKvdrContent c;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return c;
  TIniFile ini(file);
  c.Traverses = ReadEntries(ini, kKvdrTraverseSection);
  c.Areas = ReadEntries(ini, kKvdrAreaSection);
  return c;
}

void LoadKvdrTraverses(const fs::path& file, std::vector<TKvdrTraverse>& table) {
  std::unordered_set<std::string> present;
  for (const TKvdrTraverse& t : table) present.insert(t.Name);
  for (TKvdrEntry& e : ReadKvdr(file).Traverses) {
    // The table wins over the file: loading again does not refresh a traverse that is already
    // there, even if its entry has changed.
    if (e.Items.size() < 5 || present.count(e.Name)) continue;
    TKvdrTraverse t;
    t.Name = e.Name;
    t.Tipus = TextToInt(e.Items[0]);
    t.Rend1 = TextToInt(e.Items[1]);
    t.Rend2 = TextToInt(e.Items[2]);
    t.Pontok.assign(e.Items.begin() + 3, e.Items.end());
    // Must come before the move below, which leaves t.Name unspecified. It also keeps out a second
    // entry of the same name from this file.
    present.insert(t.Name);
    table.push_back(std::move(t));
  }
}

void LoadKvdrTraverses(const fs::path& file) { LoadKvdrTraverses(file, KvdrTraverses); }

int ImportKvsvFilesInto(const fs::path& workspaceDir, const fs::path& kvdr) {
  std::vector<std::string> found;
  FindFilesRecursive(workspaceDir, "*.kvsv", found);
  std::vector<std::string> files;
  for (const std::string& f : found) {
    std::error_code ec;
    // Both tests are needed: is_regular_file follows a link and would accept one that points to a
    // file, while is_symlink looks at the link itself.
    if (fs::is_symlink(f, ec) || !fs::is_regular_file(f, ec)) continue;
    files.push_back(f);
  }
  if (files.empty()) return 0;
  const char* const sec = "Kovandor Sokszögvonal";
  for (const std::string& f : files) {
    TIniFile old(f);
    // A missing section or key reads as an empty name, which KvdrKeyRefusal turns down below.
    const std::string name = old.ReadString(sec, "Vonal száma", "");
    const int32_t type = old.ReadInteger(sec, "Vonal típusa", 0);
    const int32_t r1 = old.ReadInteger(sec, "Rendűség1", 0);
    const int32_t r2 = old.ReadInteger(sec, "Rendűség2", 0);
    // A file without a usable traverse number has nothing to draw and no key to be stored under.
    if (!KvdrKeyRefusal(name).empty()) continue;
    // Each traverse is written to the file by itself. If one write throws, the earlier ones are
    // already stored and no old file has been deleted, because the deletion comes only after the
    // loop.
    SaveTraverseTo(kvdr, name, type, r1, r2, SplitCommaText(old.ReadString(sec, "Pontok", "")));
  }
  char text[512];
  std::snprintf(text, sizeof text,
                "%d db KVSV formátumú sokszögvonal importálva. Kívánja törölni ezeket a *%s fájlokat? (ha nem "
                "törli a fájlokat, akkor a munkaterület következő megnyitásakor újból megjelenik ez a kérdés)",
                static_cast<int>(files.size()), ".kvsv");
  if (MsgQuestion(text)) {
    for (const std::string& f : files) {
      std::error_code ec;
      fs::remove(f, ec);  // a file that cannot be deleted is asked about again next time
    }
  }
  return static_cast<int>(files.size());
}

int ImportTerFileInto(const fs::path& terFile, const fs::path& kvdr) {
  std::error_code ec;
  if (fs::is_symlink(terFile, ec) || !fs::is_regular_file(terFile, ec)) return -1;
  TIniFile ter(terFile);
  const std::vector<std::string> sections = ter.ReadSections();
  // With no sections the drawing file is neither opened nor written, but the question about
  // deleting the old file is still asked.
  if (!sections.empty()) {
    // One ini object collects the shapes and is written once after the loop. This bypasses
    // WriteEntry, so the names have to be tested here.
    TIniFile out(kvdr);
    for (const std::string& s : sections) {
      if (!KvdrKeyRefusal(s).empty()) continue;
      std::vector<std::string> points;
      // Only the values are kept, in the order ReadSection gives their keys; the keys themselves
      // are dropped.
      for (const std::string& key : ter.ReadSection(s)) points.push_back(ter.ReadString(s, key, "0"));
      out.WriteString(kKvdrAreaSection, s, MakeCommaText(points));
    }
    out.UpdateFile();
  }
  char text[512];
  std::snprintf(text, sizeof text,
                "%d db alakzat importálása megtörtént. Kívánja törölni a régi területszámtási alakzatokat "
                "tartalmazó *%s fájlt? (ha nem törli ezt a fájlt akkor a munkaterület következő megnyitásakor "
                "újból megjelenik ez a kérdés)",
                static_cast<int>(sections.size()), ".ter");
  // A failed deletion ends in ec and is ignored; the file is then still there for a later import
  // to offer again.
  if (MsgQuestion(text)) fs::remove(terFile, ec);
  return static_cast<int>(sections.size());
}

}  // namespace kv
