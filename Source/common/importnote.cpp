#include "common/importnote.h"

namespace kv {

namespace {

struct Note {
  std::string failure;
  std::vector<std::string> skipped;
  size_t skippedCount = 0;
  int depth = 0;
};

Note& TheNote() {
  static Note note;
  return note;
}

}  // namespace

ImportNoteScope::ImportNoteScope() {
  if (TheNote().depth++ == 0) ClearImportNote();
}

ImportNoteScope::~ImportNoteScope() { --TheNote().depth; }

void ClearImportNote() {
  Note& n = TheNote();
  n.failure.clear();
  n.skipped.clear();
  n.skippedCount = 0;
}

void SetImportFailure(const std::string& text) {
  Note& n = TheNote();
  if (n.failure.empty()) n.failure = text;
}

void AddImportSkipped(const std::string& text) {
  Note& n = TheNote();
  if (n.skipped.size() < kMaxSkipLines) n.skipped.push_back(text);
  ++n.skippedCount;
}

bool ImportFailed() { return !TheNote().failure.empty(); }
const std::string& ImportFailureText() { return TheNote().failure; }
const std::vector<std::string>& ImportSkippedTexts() { return TheNote().skipped; }
size_t ImportSkippedCount() { return TheNote().skippedCount; }

std::string ImportNoteText() {
  const Note& n = TheNote();
  std::string out = n.failure;
  if (n.skippedCount > 0) {
    if (!out.empty()) out += "\n";
    out += "Kihagyva:";
    for (const std::string& s : n.skipped) out += "\n" + s;
    if (n.skippedCount > n.skipped.size())
      out += "\n... és további " + std::to_string(n.skippedCount - n.skipped.size()) + " tétel";
  }
  return out;
}

}  // namespace kv
