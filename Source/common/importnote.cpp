/*
 * Collects the messages of an import in one process-wide record and turns them into a single text.
 * The setters fill the record while readers run, the accessors hand out references into it, and
 * ImportNoteText joins its parts in a fixed order. The record has no lock, so its callers have to
 * take turns. A file label or message set before the outermost scope opens is lost, because that
 * scope clears everything.
 */
#include "common/importnote.h"

#include <unordered_map>

namespace kv {

namespace {

struct Note {
  std::string failure;
  std::vector<std::string> skipped;
  size_t skippedCount = 0;
  std::vector<std::string> remarks;
  size_t remarkCount = 0;
  std::vector<std::string> assumed;
  size_t assumedCount = 0;
  std::string label;
  std::unordered_map<std::string, std::string> fullNames;  // stored point number -> as read
  int depth = 0;
};

// Built on first use, so it is ready even when called during the start-up of another source file.
Note& TheNote() {
  static Note note;
  return note;
}

}  // namespace

ImportNoteScope::ImportNoteScope() {
  if (TheNote().depth++ == 0) ClearImportNote();
}

// Only the depth goes down here; the texts stay, so the caller can show them after the import has
// returned.
ImportNoteScope::~ImportNoteScope() { --TheNote().depth; }

// The depth is left alone: resetting it inside an open scope would make the next nested scope take
// itself for the outermost and empty the note.
void ClearImportNote() {
  Note& n = TheNote();
  n.failure.clear();
  n.skipped.clear();
  n.skippedCount = 0;
  n.remarks.clear();
  n.remarkCount = 0;
  n.assumed.clear();
  n.assumedCount = 0;
  n.label.clear();
  n.fullNames.clear();
}

// An empty text does not count as a failure, since ImportFailed looks only at whether this string
// is empty.
void SetImportFailure(const std::string& text) {
  Note& n = TheNote();
  if (n.failure.empty()) n.failure = text;
}

void AddImportSkipped(const std::string& text) {
  Note& n = TheNote();
  if (n.skipped.size() < kMaxSkipLines) n.skipped.push_back(text);
  ++n.skippedCount;
}

void AddImportRemark(const std::string& text) {
  Note& n = TheNote();
  if (n.remarks.size() < kMaxSkipLines) n.remarks.push_back(text);
  ++n.remarkCount;
}

void AddImportAssumed(const std::string& text) {
  Note& n = TheNote();
  if (n.assumed.size() < kMaxSkipLines) n.assumed.push_back(text);
  ++n.assumedCount;
}

void SetImportFileLabel(const std::string& label) { TheNote().label = label; }
const std::string& ImportFileLabel() { return TheNote().label; }

TNameCut RegisterImportPointName(const std::string& full, const std::string& stored, std::string& other) {
  Note& n = TheNote();
  // try_emplace never overwrites, so the first full number keeps the stored form. With a field of
  // 4, "12345" stored as "1234" gives Cut, the same number again gives Whole, and "12346" gives
  // Clash with other set to "12345".
  const auto [it, added] = n.fullNames.try_emplace(stored, full);
  if (!added) {
    if (it->second == full) return TNameCut::Whole;
    other = it->second;
    return TNameCut::Clash;
  }
  return full == stored ? TNameCut::Whole : TNameCut::Cut;
}

std::string PointNameCutText(const std::string& full, const std::string& stored, size_t n) {
  return "a(z) \"" + full + "\" pontszám " + std::to_string(n) + " karakternél hosszabb, \"" + stored +
         "\" néven tárolva";
}

std::string PointNameClashText(const std::string& full, const std::string& stored, const std::string& other,
                               size_t n) {
  return "a(z) \"" + full + "\" pontszám " + std::to_string(n) + " karakterre vágva (\"" + stored +
         "\") ugyanaz lenne, mint a(z) \"" + other + "\" pontszáma; két különböző pont nem vonható össze";
}

std::string NoStationText(const std::string& label) { return "A(z) " + label + " fájlban nincs álláspont"; }

std::string CoordinateOnlyText(const std::string& label, size_t count, const std::string& records) {
  return label + ": " + std::to_string(count) + " db csak pontszámot és koordinátákat tartalmazó " + records +
         " (nem mérés, nem álláspont)";
}

bool ImportFailed() { return !TheNote().failure.empty(); }
// This and the list accessors return the note's own members: a caller that needs the content after
// the next clear must copy it.
const std::string& ImportFailureText() { return TheNote().failure; }
const std::vector<std::string>& ImportSkippedTexts() { return TheNote().skipped; }
const std::vector<std::string>& ImportRemarkTexts() { return TheNote().remarks; }
const std::vector<std::string>& ImportAssumedTexts() { return TheNote().assumed; }
size_t ImportSkippedCount() { return TheNote().skippedCount; }

namespace {

// A heading and its items, the first kMaxSkipLines listed and the rest counted.
void AppendList(std::string& out, const char* heading, const std::vector<std::string>& items, size_t count) {
  if (count == 0) return;
  if (!out.empty()) out += "\n";
  out += heading;
  for (const std::string& s : items) out += "\n" + s;
  // The lists stop growing at kMaxSkipLines while the counts go on: 23 skipped lines give 20
  // listed and a closing line for 3 more.
  if (count > items.size()) out += "\n... és további " + std::to_string(count - items.size()) + " tétel";
}

}  // namespace

std::string ImportNoteText() {
  const Note& n = TheNote();
  std::string out = n.failure;
  AppendList(out, "Kihagyva:", n.skipped, n.skippedCount);
  AppendList(out, "Feltételezéssel olvasva:", n.assumed, n.assumedCount);
  AppendList(out, "Megjegyzés:", n.remarks, n.remarkCount);
  return out;
}

}  // namespace kv
