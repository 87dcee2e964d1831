// The calculation log: five pages of report lines per workspace, kept in <name>.kvlg.
// The store is GUI-free; computations append to it through Naplo(), the log window shows it
// and hears about every change through a listener.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <span>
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

// The lines of one page. Their texts are packed one after another into large blocks, and a table
// in line order says where each one is, so a report of a million lines costs a few dozen
// allocations rather than one per line. It reads like a vector of strings whose elements are
// string_views (valid until the page is next changed).
//
// Snapshots: a copy takes the table and shares the blocks. A byte once written into a block is
// never changed again: appends write only past the last byte any line refers to (the copy itself
// opens a block of its own for its appends), removal and insertion move table entries only, and
// compaction and clearing make new blocks and let go of the old ones, which live on while a
// snapshot holds them. So a snapshot taken on the thread that owns the page stays whole and can be
// read (on that thread or another it is handed to) while the page goes on being appended to,
// edited or cleared; the block counts are shared_ptr's, safe to drop on any thread. The page itself
// is not to be changed from two threads at once.
class TNaploLines {
  struct Entry {
    const char* text;
    uint32_t len;
  };

 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using reference = std::string_view;
    using pointer = void;

    const_iterator() = default;
    std::string_view operator*() const { return {e_->text, e_->len}; }
    std::string_view operator[](difference_type n) const { return *(*this + n); }
    const_iterator& operator++() { ++e_; return *this; }
    const_iterator operator++(int) { auto t = *this; ++e_; return t; }
    const_iterator& operator--() { --e_; return *this; }
    const_iterator operator--(int) { auto t = *this; --e_; return t; }
    const_iterator& operator+=(difference_type n) { e_ += n; return *this; }
    const_iterator& operator-=(difference_type n) { e_ -= n; return *this; }
    friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
    friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const_iterator a, const_iterator b) { return a.e_ - b.e_; }
    friend bool operator==(const_iterator a, const_iterator b) { return a.e_ == b.e_; }
    friend auto operator<=>(const_iterator a, const_iterator b) { return a.e_ <=> b.e_; }

   private:
    friend class TNaploLines;
    explicit const_iterator(const Entry* e) : e_(e) {}
    const Entry* e_ = nullptr;
  };
  using iterator = const_iterator;
  using value_type = std::string_view;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;

  TNaploLines() = default;
  TNaploLines(std::initializer_list<std::string_view> lines);
  // Implicit, so that lines at hand as strings pass where a page is asked for.
  TNaploLines(const std::vector<std::string>& lines);
  TNaploLines(const TNaploLines& other);
  TNaploLines& operator=(const TNaploLines& other);
  TNaploLines(TNaploLines&& other) noexcept;
  TNaploLines& operator=(TNaploLines&& other) noexcept;
  ~TNaploLines();

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::string_view operator[](size_t i) const { return {entries_[i].text, entries_[i].len}; }
  std::string_view at(size_t i) const;  // throws std::out_of_range past the last line
  std::string_view front() const { return (*this)[0]; }
  std::string_view back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return const_iterator(entries_.data()); }
  const_iterator end() const { return const_iterator(entries_.data() + entries_.size()); }

  void push_back(std::string_view line);
  // Lines laid one after another in text, lengths[i] bytes each (they must add up to its size).
  void Append(std::string_view text, std::span<const uint32_t> lengths);
  void Append(const std::vector<std::string>& lines);
  // Puts lines before row (at the end when row is size()).
  void Insert(size_t row, const std::vector<std::string>& lines);
  // Removes the given rows: ascending, without duplicates, each below size().
  void Remove(const std::vector<int>& rows);
  void clear();
  // Room for more lines holding bytes of text, so a long report neither moves the table nor
  // opens many blocks as it grows.
  void Reserve(size_t lines, size_t bytes);
  std::vector<std::string> Strings() const;

  // Bytes of the texts of the lines; bytes written into the blocks this page holds (the lines
  // and what removals left behind).
  size_t TextBytes() const { return live_; }
  size_t StoredBytes() const { return stored_; }

  friend bool operator==(const TNaploLines& a, const TNaploLines& b);
  friend bool operator==(const TNaploLines& a, const std::vector<std::string>& b);
  friend void PrintTo(const TNaploLines& lines, std::ostream* os);

 private:
  // Where bytes more can be written: the free end of the last block, or a new block.
  char* Room(size_t bytes);
  const char* Store(std::string_view text);
  void Fit(size_t lines);  // room in the table for lines more
  void Compact();

  std::vector<Entry> entries_;
  std::vector<std::shared_ptr<char[]>> blocks_;
  char* free_ = nullptr;  // the unwritten end of the last block, which only this page writes
  char* limit_ = nullptr;
  size_t nextBlock_ = 0;  // the size of the next block; 0: the first size
  size_t stored_ = 0;
  size_t live_ = 0;
};

using NaploPages = std::array<TNaploLines, kNaploPages>;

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
  // The same, lines left empty (a long report built by the caller, a part at a time).
  void AddLines(TNaploPage page, std::vector<std::string>&& lines);
  // Many lines without a string for each: laid one after another in text, lengths[i] bytes each.
  void AddLines(TNaploPage page, std::string_view text, std::span<const uint32_t> lengths);
  // Room for more lines (holding bytes of text) on the page, so a long report does not move the
  // page's lines as it grows.
  void Reserve(TNaploPage page, size_t more, size_t bytes = 0);

  // Editing by page index (0..4).
  const TNaploLines& Lines(int page) const { return pages_[page]; }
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
  void Added(int page, int first);  // the notices of lines appended from first on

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
int NaploFind(const TNaploLines& lines, int current, std::string_view text);

}  // namespace kv
