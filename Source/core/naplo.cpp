#include "core/naplo.h"

#include <algorithm>
#include <iterator>
#include <system_error>

#include "common/atomicfile.h"
#include "common/binio.h"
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
  for (int p = 0; p < kNaploPages; ++p) {
    auto& lines = pages[p];
    lines.reserve(static_cast<size_t>(counts[p]));
    for (int64_t i = 0; i < counts[p]; ++i) {
      const size_t start = r.Pos();
      const uint8_t len = r.Byte();
      if (len > kNaploLineChars) r.Fail("hibás sorhossz");
      r.Seek(start);
      lines.push_back(r.ShortString(kNaploLineChars));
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

void TNaplo::AddLines(TNaploPage page, const std::vector<std::string>& lines) {
  // One notice for the whole block, so a view repaints once rather than per line.
  const int p = NaploPageIndex(page);
  if (p < 0 || lines.empty()) return;
  const int first = Count(p);
  pages_[p].insert(pages_[p].end(), lines.begin(), lines.end());
  if (listener_) {
    listener_->LinesInserted(p, first, static_cast<int>(lines.size()));
    listener_->Appended(p, Count(p) - 1);
  }
}

void TNaplo::AddLines(TNaploPage page, std::vector<std::string>&& lines) {
  const int p = NaploPageIndex(page);
  if (p < 0 || lines.empty()) {
    lines.clear();
    return;
  }
  const int first = Count(p);
  auto& v = pages_[p];
  if (v.empty() && v.capacity() < lines.size())
    v.swap(lines);
  else
    v.insert(v.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
  lines.clear();
  if (listener_) {
    listener_->LinesInserted(p, first, Count(p) - first);
    listener_->Appended(p, Count(p) - 1);
  }
}

void TNaplo::Reserve(TNaploPage page, size_t more) {
  const int p = NaploPageIndex(page);
  if (p < 0) return;
  auto& v = pages_[p];
  if (v.capacity() - v.size() >= more) return;
  std::vector<std::string> room;
  room.reserve(v.size() + more);
  HintHugePages(room.data(), room.capacity() * sizeof(std::string));
  room.insert(room.end(), std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
  v.swap(room);
}

void TNaplo::Insert(int page, int row, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  auto& v = pages_[page];
  if (row < 0 || row > Count(page)) row = Count(page);
  v.insert(v.begin() + row, lines.begin(), lines.end());
  if (listener_) listener_->LinesInserted(page, row, static_cast<int>(lines.size()));
}

void TNaplo::Remove(int page, std::vector<int> rows) {
  auto& v = pages_[page];
  const int n = Count(page);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  rows.erase(std::remove_if(rows.begin(), rows.end(), [n](int r) { return r < 0 || r >= n; }), rows.end());
  if (rows.empty()) return;
  // One pass: keep every line whose row is not listed.
  size_t out = 0, k = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    if (k < rows.size() && static_cast<size_t>(rows[k]) == i) {
      ++k;
      continue;
    }
    if (out != i) v[out] = std::move(v[i]);
    ++out;
  }
  v.resize(out);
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

int NaploFind(const std::vector<std::string>& lines, int current, std::string_view text) {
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
