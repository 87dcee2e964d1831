#include "core/naplo.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "common/atomicfile.h"
#include "common/binio.h"
#include "common/cp1250.h"
#include "common/errors.h"
#include "common/hugepages.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "common/zstream.h"

namespace kv {

namespace {

struct PageInfo {
  TNaploPage code;
  const char* caption;
  const char* word;
  const char* title;
};

constexpr PageInfo kPages[kNaploPages] = {
    {npApt, "Alappontsűrítés", "apt", "Alappontsűrítés számítási jegyzőkönyv"},
    {npRpt, "Részletmérés", "rpt", "Részletmérés számítási jegyzőkönyv"},
    {npKit, "Kitűzés", "kit", "Kitűzési méret számítási jegyzőkönyv"},
    {npTrf, "Transzformáció", "trf", "Transzformáció számítási jegyzőkönyv"},
    {npTer, "Területszámítás", "ter", "Területszámítási jegyzőkönyv"},
};

constexpr char kMagic[] = "QLG1";
constexpr size_t kHeaderSize = 24;

// A wrong magic is told apart from other damage: it has its own message.
class NaploMagicError : public FormatError {
 public:
  NaploMagicError() : FormatError("Érvénytelen formátumú napló") {}
};

// No log comes near this (2.9 million lines); a header that promises more is damage.
constexpr uint64_t kMaxNaploBytes = uint64_t(256) << 20;

// Lines written between two looks at the event queue during a save.
constexpr size_t kPumpEvery = 4096;

}  // namespace

int NaploPageIndex(TNaploPage code) {
  for (int i = 0; i < kNaploPages; ++i)
    if (kPages[i].code == code) return i;
  return -1;
}
TNaploPage NaploPageCode(int index) { return kPages[index].code; }
const char* NaploPageCaption(int index) { return kPages[index].caption; }
const char* NaploPageWord(int index) { return kPages[index].word; }
const char* NaploPrintTitle(int index) { return kPages[index].title; }

std::string MakeLine(char ch, uint8_t count) { return std::string(count, ch); }
std::string DashLine() { return MakeLine('-', 80); }
std::string EqualsLine() { return MakeLine('=', 80); }

// ---- the lines of a page ----

namespace {

// Blocks double from the first size up to the largest; a line or a reserve longer than that gets a
// block of its own size.
constexpr size_t kFirstBlock = size_t(4) << 10;
constexpr size_t kLargestBlock = size_t(64) << 20;
// A reserve opens one block of at most this much; a longer report goes on in blocks of the largest
// size, so an estimate far too high takes no more address space than that.
constexpr size_t kLargestReserve = size_t(256) << 20;

}  // namespace

TNaploLines::TNaploLines(std::initializer_list<std::string_view> lines) {
  Fit(lines.size());
  for (std::string_view l : lines) push_back(l);
}

TNaploLines::TNaploLines(const std::vector<std::string>& lines) { Append(lines); }

TNaploLines::TNaploLines(const TNaploLines& other)
    : blocks_(other.blocks_), nextBlock_(other.nextBlock_), stored_(other.stored_), live_(other.live_) {
  // The copy writes nothing into the blocks it shares (free_ stays null): its own appends go to a
  // block of its own, and the other page's appends go past every byte the copy refers to.
  Fit(other.size());
  entries_.insert(entries_.end(), other.entries_.begin(), other.entries_.end());
}

TNaploLines& TNaploLines::operator=(const TNaploLines& other) {
  if (this != &other) *this = TNaploLines(other);
  return *this;
}

TNaploLines::TNaploLines(TNaploLines&& other) noexcept
    : entries_(std::move(other.entries_)),
      blocks_(std::move(other.blocks_)),
      free_(std::exchange(other.free_, nullptr)),
      limit_(std::exchange(other.limit_, nullptr)),
      nextBlock_(std::exchange(other.nextBlock_, 0)),
      stored_(std::exchange(other.stored_, 0)),
      live_(std::exchange(other.live_, 0)) {
  other.entries_.clear();
  other.blocks_.clear();
}

TNaploLines& TNaploLines::operator=(TNaploLines&& other) noexcept {
  if (this != &other) {
    entries_ = std::move(other.entries_);
    blocks_ = std::move(other.blocks_);
    free_ = std::exchange(other.free_, nullptr);
    limit_ = std::exchange(other.limit_, nullptr);
    nextBlock_ = std::exchange(other.nextBlock_, 0);
    stored_ = std::exchange(other.stored_, 0);
    live_ = std::exchange(other.live_, 0);
    other.entries_.clear();
    other.blocks_.clear();
  }
  return *this;
}

TNaploLines::~TNaploLines() = default;

std::string_view TNaploLines::at(size_t i) const {
  if (i >= size()) throw std::out_of_range("TNaploLines::at: no such line");
  return (*this)[i];
}

char* TNaploLines::Room(size_t bytes) {
  if (static_cast<size_t>(limit_ - free_) >= bytes) return free_;
  const size_t planned = nextBlock_ ? nextBlock_ : kFirstBlock;
  nextBlock_ = std::min(planned * 2, kLargestBlock);
  const size_t size = std::max(planned, bytes);
  // Not value-initialised: a block's pages are first touched when its lines are written.
  std::shared_ptr<char[]> block(new char[size]);
  HintHugePages(block.get(), size);
  free_ = block.get();
  limit_ = free_ + size;
  blocks_.push_back(std::move(block));
  return free_;
}

const char* TNaploLines::Store(std::string_view text) {
  char* at = Room(text.size());
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  free_ += text.size();
  stored_ += text.size();
  return at;
}

void TNaploLines::Fit(size_t lines) {
  if (entries_.capacity() - entries_.size() >= lines) return;
  std::vector<Entry> room;
  room.reserve(std::max({entries_.size() + lines, 2 * entries_.capacity(), size_t(16)}));
  HintHugePages(room.data(), room.capacity() * sizeof(Entry));
  room.insert(room.end(), entries_.begin(), entries_.end());
  entries_.swap(room);
}

void TNaploLines::push_back(std::string_view line) {
  Fit(1);
  entries_.push_back({Store(line), static_cast<uint32_t>(line.size())});
  live_ += line.size();
}

void TNaploLines::Append(std::string_view text, std::span<const uint32_t> lengths) {
  size_t total = 0;
  for (uint32_t n : lengths) total += n;
  if (total != text.size()) throw std::invalid_argument("TNaploLines::Append: the lengths do not add up to the text");
  Fit(lengths.size());
  // The whole text goes into one block at once; the lines are its pieces.
  const char* at = Store(text);
  for (uint32_t n : lengths) {
    entries_.push_back({at, n});
    at += n;
  }
  live_ += total;
}

void TNaploLines::Append(const std::vector<std::string>& lines) {
  Fit(lines.size());
  for (const std::string& l : lines) push_back(l);
}

void TNaploLines::Insert(size_t row, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  row = std::min(row, size());
  Fit(lines.size());
  std::vector<Entry> added;
  added.reserve(lines.size());
  for (const std::string& l : lines) {
    added.push_back({Store(l), static_cast<uint32_t>(l.size())});
    live_ += l.size();
  }
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(row), added.begin(), added.end());
}

void TNaploLines::Remove(const std::vector<int>& rows) {
  if (rows.empty()) return;
  size_t out = 0, k = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (k < rows.size() && static_cast<size_t>(rows[k]) == i) {
      ++k;
      live_ -= entries_[i].len;
      continue;
    }
    entries_[out++] = entries_[i];
  }
  entries_.resize(out);
  if (stored_ - live_ > live_) Compact();
}

void TNaploLines::Compact() {
  // The live texts go into a new block; the old blocks stay alive until the copying is done (and
  // after it, for as long as a snapshot holds them).
  const std::vector<std::shared_ptr<char[]>> old = std::exchange(blocks_, {});
  free_ = limit_ = nullptr;
  stored_ = 0;
  nextBlock_ = live_ ? std::clamp(live_ + live_ / 2, kFirstBlock, kLargestBlock) : 0;
  if (live_) Room(live_);
  for (Entry& e : entries_) e.text = Store({e.text, e.len});
}

void TNaploLines::clear() {
  entries_ = {};
  blocks_ = {};
  free_ = limit_ = nullptr;
  nextBlock_ = stored_ = live_ = 0;
}

void TNaploLines::Reserve(size_t lines, size_t bytes) {
  Fit(lines);
  bytes = std::min(bytes, kLargestReserve);
  if (static_cast<size_t>(limit_ - free_) >= bytes) return;
  // A block of at least bytes, opened now: the report then fills one block.
  nextBlock_ = std::max(nextBlock_ ? nextBlock_ : kFirstBlock, bytes);
  free_ = limit_;  // what was left of the last block is not used any more
  Room(bytes);
}

std::vector<std::string> TNaploLines::Strings() const { return {begin(), end()}; }

bool operator==(const TNaploLines& a, const TNaploLines& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool operator==(const TNaploLines& a, const std::vector<std::string>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](std::string_view x, const std::string& y) { return x == y; });
}

void PrintTo(const TNaploLines& lines, std::ostream* os) {
  *os << "{";
  for (size_t i = 0; i < lines.size(); ++i) *os << (i ? ", \"" : " \"") << lines[i] << '"';
  *os << " }";
}

namespace {

// pump: look at the event queue now and then, so a long save keeps the window alive.
std::string Serialize(const NaploPages& pages, bool pump) {
  BinWriter w;
  w.Bytes(std::string_view(kMagic, 4));
  for (const auto& p : pages) w.Int32(static_cast<int32_t>(p.size()));
  size_t written = 0;
  for (const auto& p : pages) {
    for (const auto& line : p) {
      w.ShortString(line, kNaploLineChars);
      if (pump && ++written % kPumpEvery == 0) Ui().PumpMessages();
    }
  }
  return w.Take();
}

}  // namespace

std::string NaploContent(const NaploPages& pages) { return Serialize(pages, false); }

NaploPages ParseNaploContent(std::string_view content) {
  if (content.size() < 4 || content.substr(0, 4) != std::string_view(kMagic, 4)) throw NaploMagicError();
  BinReader r(content, "napló");
  r.Skip(4);
  int64_t counts[kNaploPages];
  uint64_t total = 0;
  for (auto& c : counts) {
    c = r.Int32();
    if (c < 0) r.Fail("negatív sorszám");
    total += static_cast<uint64_t>(c);
  }
  if (kHeaderSize + total * kNaploRecordSize != content.size())
    r.Fail("a sorok száma nem egyezik a fájl hosszával");
  NaploPages pages;
  std::string utf8;  // a line with accented letters, once it is UTF-8
  for (int p = 0; p < kNaploPages; ++p) {
    auto& lines = pages[p];
    // Room for the page's text as its length bytes promise it (accented letters take one byte
    // more in UTF-8; an overflow only opens one more block).
    size_t bytes = 0;
    for (int64_t i = 0; i < counts[p]; ++i) bytes += uint8_t(content[r.Pos() + size_t(i) * kNaploRecordSize]);
    lines.Reserve(static_cast<size_t>(counts[p]), bytes + bytes / 8);
    for (int64_t i = 0; i < counts[p]; ++i) {
      const size_t start = r.Pos();
      const uint8_t len = r.Byte();
      if (len > kNaploLineChars) r.Fail("hibás sorhossz");
      r.Skip(kNaploLineChars);
      const std::string_view text = content.substr(start + 1, len);
      if (IsAscii(text)) {
        lines.push_back(text);
      } else {
        utf8.clear();
        Cp1250AppendUtf8(utf8, text);
        lines.push_back(utf8);
      }
    }
  }
  return pages;
}

std::string InflateNaplo(const std::filesystem::path& file) {
  FileReader in(file);
  ZInflater z([&in](char* buf, size_t n) { return in.Read(buf, n); }, kMaxNaploBytes + 1);
  std::string content(kHeaderSize, '\0');
  content.resize(z.Read(content.data(), kHeaderSize));
  if (content.size() >= 4 && content.compare(0, 4, kMagic, 4) != 0) throw NaploMagicError();
  if (content.size() < kHeaderSize) return content;  // too short: the parser says so
  // The header promises how much follows; nothing beyond it (or beyond what a log can be) is
  // inflated, so a damaged stream cannot make the program take more than that.
  BinReader r(content, "napló");
  r.Skip(4);
  uint64_t total = 0;
  for (int p = 0; p < kNaploPages; ++p) {
    const int32_t c = r.Int32();
    if (c < 0) r.Fail("negatív sorszám");
    total += static_cast<uint64_t>(c);
  }
  const uint64_t promised = kHeaderSize + total * kNaploRecordSize;
  if (promised > kMaxNaploBytes)
    r.Fail("a fejléc szerint " + std::to_string(total) + " sort tartalmaz, ennyi nem lehet egy naplóban");
  char piece[65536];
  while (content.size() <= promised) {
    const size_t want = std::min<uint64_t>(sizeof piece, promised + 1 - content.size());
    const size_t got = z.Read(piece, want);
    if (got == 0) break;
    content.append(piece, got);
  }
  return content;
}

bool IsNaploMagicError(const std::exception& e) {
  return dynamic_cast<const NaploMagicError*>(&e) != nullptr;
}

TNaplo::TNaplo() = default;

void TNaplo::AddByPage(TNaploPage page, const std::string& line) {
  const int p = NaploPageIndex(page);
  if (p < 0) return;
  pages_[p].push_back(line);
  const int row = Count(p) - 1;
  if (listener_) {
    listener_->LinesInserted(p, row, 1);
    listener_->Appended(p, row);
  }
}

// One notice for the whole block, so a view repaints once rather than per line.
void TNaplo::Added(int page, int first) {
  if (listener_) {
    listener_->LinesInserted(page, first, Count(page) - first);
    listener_->Appended(page, Count(page) - 1);
  }
}

void TNaplo::AddLines(TNaploPage page, const std::vector<std::string>& lines) {
  const int p = NaploPageIndex(page);
  if (p < 0 || lines.empty()) return;
  const int first = Count(p);
  pages_[p].Append(lines);
  Added(p, first);
}

void TNaplo::AddLines(TNaploPage page, std::vector<std::string>&& lines) {
  AddLines(page, static_cast<const std::vector<std::string>&>(lines));
  lines.clear();
}

void TNaplo::AddLines(TNaploPage page, std::string_view text, std::span<const uint32_t> lengths) {
  const int p = NaploPageIndex(page);
  if (p < 0 || lengths.empty()) return;
  const int first = Count(p);
  pages_[p].Append(text, lengths);
  Added(p, first);
}

void TNaplo::Reserve(TNaploPage page, size_t more, size_t bytes) {
  const int p = NaploPageIndex(page);
  if (p >= 0) pages_[p].Reserve(more, bytes);
}

void TNaplo::Insert(int page, int row, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  if (row < 0 || row > Count(page)) row = Count(page);
  pages_[page].Insert(static_cast<size_t>(row), lines);
  if (listener_) listener_->LinesInserted(page, row, static_cast<int>(lines.size()));
}

void TNaplo::Remove(int page, std::vector<int> rows) {
  const int n = Count(page);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  rows.erase(std::remove_if(rows.begin(), rows.end(), [n](int r) { return r < 0 || r >= n; }), rows.end());
  if (rows.empty()) return;
  pages_[page].Remove(rows);
  if (listener_) listener_->LinesRemoved(page, rows);
}

void TNaplo::ClearPage(int page) {
  if (pages_[page].empty()) return;
  std::vector<int> rows(pages_[page].size());
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);
  pages_[page].clear();
  if (listener_) listener_->LinesRemoved(page, rows);
}

void TNaplo::ClearNaplo() { SetPages({}); }

void TNaplo::SetPages(NaploPages pages) {
  pages_ = std::move(pages);
  if (listener_) listener_->Reset();
}

std::filesystem::path TNaplo::FileName(const std::filesystem::path& dir, const std::string& name) {
  return dir / (name + ".kvlg");
}

void TNaplo::SaveNaplo(const std::filesystem::path& dir, const std::string& name) {
  if (name.empty() || saving_) return;
  saving_ = true;
  struct Done {
    bool& f;
    ~Done() { f = false; }
  } done{saving_};
  StatusText status("Napló mentése...");
  // The file and the lines are taken now: what happens while the events are pumped below
  // (a new line, another workspace) changes neither.
  const std::filesystem::path file = FileName(dir, name);
  if (!keep_.empty() && file == keep_)
    throw FileError("A napló nem menthető: a régi, olvashatatlan fájlt nem sikerült félretenni, "
                    "ezért nem írom felül: " + file.string());
  // Cheap: the entry tables are copied, the texts shared (see TNaploLines on why that is safe).
  const NaploPages snapshot = pages_;
  Ui().PumpMessages();
  const std::string content = Serialize(snapshot, true);
  WriteFileAtomic(file, ZCompress(content, 9));
}

bool TNaplo::LoadNaplo(const std::filesystem::path& dir, const std::string& name) {
  if (name.empty()) return true;
  ClearNaplo();
  const std::filesystem::path file = FileName(dir, name);
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return true;
  std::string why;
  bool magic = false;
  try {
    SetPages(ParseNaploContent(InflateNaplo(file)));
    if (file == keep_) keep_.clear();
    return true;
  } catch (const std::exception& e) {
    magic = IsNaploMagicError(e);
    why = e.what();
  }
  std::string text = magic ? std::string("Érvénytelen formátumú napló")
                           : "A napló sérült, nem olvasható be:\n" + file.string() + "\n" + why;
  const std::filesystem::path aside = SetAsideBadFile(file);
  if (!aside.empty())
    text += "\n\nAz eredeti fájlt ezen a néven tettem félre:\n" + aside.string();
  else {
    keep_ = file;
    text += "\n\nAz eredeti fájlt nem sikerült félretenni, a napló mentése nem írja felül: " +
            file.string();
  }
  MsgError(text);
  return false;
}

std::filesystem::path SetAsideBadFile(const std::filesystem::path& file) {
  std::error_code ec;
  for (int i = 1; i < 1000; ++i) {
    std::filesystem::path to = file;
    to += i == 1 ? ".hibas" : ".hibas" + std::to_string(i);
    if (std::filesystem::exists(to, ec)) continue;
    std::filesystem::rename(file, to, ec);
    return ec ? std::filesystem::path() : to;
  }
  return {};
}

int NaploFind(const TNaploLines& lines, int current, std::string_view text) {
  const std::string needle = UpperCaseKv(text);
  const int start = current < 0 ? 0 : current + 1;
  for (int i = start; i < static_cast<int>(lines.size()); ++i)
    if (UpperCaseKv(lines[i]).find(needle) != std::string::npos) return i;
  return -1;
}

TNaplo& Naplo() {
  static TNaplo naplo;
  return naplo;
}

}  // namespace kv
