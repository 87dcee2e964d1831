// The calculation log: five pages of report lines per workspace, kept in <name>.kvlg.
// The store is GUI-free; computations append to it through Naplo(), the log window shows it
// and hears about every change through a listener.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Page codes, in the fixed order of the file and of the window's tabs.
using TNaploPage = uint8_t;
constexpr TNaploPage npApt = 1;   // base-point densification
constexpr TNaploPage npRpt = 2;   // detail survey
constexpr TNaploPage npKit = 4;   // setting out
constexpr TNaploPage npTrf = 8;   // transformation
constexpr TNaploPage npTer = 16;  // area computation
constexpr int kNaploPages = 5;

// 0-based position of a page code, -1 for any other code.
int NaploPageIndex(TNaploPage code);
TNaploPage NaploPageCode(int index);
const char* NaploPageCaption(int index);     // tab caption, "Alappontsűrítés"...
const char* NaploPageWord(int index);        // "apt", "rpt", "kit", "trf", "ter"
const char* NaploPrintTitle(int index);      // "Alappontsűrítés számítási jegyzőkönyv"...

// Count copies of ch.
std::string MakeLine(char ch, uint8_t count);
// 80 "-": the light separator of reports and list headers.
std::string DashLine();
// 80 "=": the heavy separator of reports.
std::string EqualsLine();

// A stored line holds at most this many characters.
constexpr size_t kNaploLineChars = 90;
constexpr size_t kNaploRecordSize = 91;

using NaploPages = std::array<std::vector<std::string>, kNaploPages>;

// The decompressed kvlg content of pages (UTF-8 lines, cut to 90 characters, code page 1250).
std::string NaploContent(const NaploPages& pages);
// Reads decompressed kvlg content. Throws FormatError when the magic is not "QLG1"
// (IsNaploMagicError tells that case apart) or the content does not match its counts.
NaploPages ParseNaploContent(std::string_view content);
// The inflated content of a *.kvlg file, never more than its header promises (plus one byte, so
// a longer stream is seen) nor more than a log can be. Throws on damage.
std::string InflateNaplo(const std::filesystem::path& file);
bool IsNaploMagicError(const std::exception& e);

class TNaplo {
 public:
  // Told of every change, so a view can follow without copying the lines.
  class Listener {
   public:
    virtual ~Listener() = default;
    // count lines were put at first..first+count-1 of page (by append, insert or load).
    virtual void LinesInserted(int page, int first, int count) = 0;
    // The lines at the given positions (ascending) were removed.
    virtual void LinesRemoved(int page, const std::vector<int>& rows) = 0;
    // An append: the line at row is the new current line and page is to be shown.
    virtual void Appended(int page, int row) = 0;
    // Every page was replaced (load, clear).
    virtual void Reset() = 0;
  };

  TNaplo();
  TNaplo(const TNaplo&) = delete;
  TNaplo& operator=(const TNaplo&) = delete;

  void SetListener(Listener* listener) { listener_ = listener; }
  Listener* GetListener() const { return listener_; }

  // Appends: the line goes to the end of its page and becomes its current line.
  void AddLine(const std::string& line) { AddByPage(npApt, line); }
  void AddApt(const std::string& line) { AddByPage(npApt, line); }
  void AddRpt(const std::string& line) { AddByPage(npRpt, line); }
  void AddKit(const std::string& line) { AddByPage(npKit, line); }
  void AddTrf(const std::string& line) { AddByPage(npTrf, line); }
  void AddTer(const std::string& line) { AddByPage(npTer, line); }
  // Any code other than the five page codes adds nothing.
  void AddByPage(TNaploPage page, const std::string& line);
  void AddLines(TNaploPage page, const std::vector<std::string>& lines);
  // The same with the lines moved in (a long report built by the caller, a part at a time);
  // lines is left empty.
  void AddLines(TNaploPage page, std::vector<std::string>&& lines);
  // Room for more lines on the page, so a long report does not move the page's lines as it grows.
  void Reserve(TNaploPage page, size_t more);

  // Editing by page index (0..4).
  const std::vector<std::string>& Lines(int page) const { return pages_[page]; }
  const NaploPages& Pages() const { return pages_; }
  int Count(int page) const { return static_cast<int>(pages_[page].size()); }
  // Inserts lines before row (at the end when row is out of range).
  void Insert(int page, int row, const std::vector<std::string>& lines);
  // Removes the given rows (any order, duplicates and rows out of range ignored).
  void Remove(int page, std::vector<int> rows);
  void ClearPage(int page);
  void ClearNaplo();
  void SetPages(NaploPages pages);

  // The log file of a workspace: <dir><name>.kvlg (dir is the workspace folder).
  static std::filesystem::path FileName(const std::filesystem::path& dir, const std::string& name);

  // Writes the workspace's kvlg file whole (atomically) from a snapshot of the pages; lines
  // appended meanwhile stay in the log for the next save. Does nothing when name is empty (no
  // workspace open) or a save is already running. Throws FileError when it cannot be written.
  void SaveNaplo(const std::filesystem::path& dir, const std::string& name);
  // Empties the pages and reads the workspace's file when it exists; nothing when name is
  // empty. A file that cannot be read is renamed aside (so no save overwrites it) and the user
  // is told; the pages then stay empty and false is returned.
  bool LoadNaplo(const std::filesystem::path& dir, const std::string& name);
  bool Saving() const { return saving_; }

 private:
  NaploPages pages_;
  Listener* listener_ = nullptr;
  bool saving_ = false;
  std::filesystem::path keep_;  // an unreadable file that could not be set aside
};

// The log of the program (the one the log window shows).
TNaplo& Naplo();

// Renames an unreadable file to "<file>.hibas" (or .hibas2, .hibas3...) and returns the new name;
// empty when it could not be renamed.
std::filesystem::path SetAsideBadFile(const std::filesystem::path& file);

// Forward search of the log window: from the line after current (the first line when current
// is -1) to the last, the first line containing text, letters compared without regard to case.
// -1 when none does; never wraps around.
int NaploFind(const std::vector<std::string>& lines, int current, std::string_view text);

}  // namespace kv
