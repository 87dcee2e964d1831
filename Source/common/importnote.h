// The note of one import: why the import of a field book failed (file and line) and what the
// reader skipped. Every reader of the exchange library writes into it instead of showing a box of
// its own; the main program shows it once after the import, in place of its generic message.
//
// There is one note per process, kept here so that the exchange library and the main program see
// the same one. An import entry point opens an ImportNoteScope: the outermost scope of a call
// chain (a dispatcher calling a reader) empties the note, nested scopes keep what was written, so
// the note always describes the latest import and nothing leaks from one import into the next.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kv {

class ImportNoteScope {
 public:
  ImportNoteScope();
  ~ImportNoteScope();
  ImportNoteScope(const ImportNoteScope&) = delete;
  ImportNoteScope& operator=(const ImportNoteScope&) = delete;
};

// Empties the note (the scopes do this; the main program may too before a batch of files).
void ClearImportNote();

// Why the import failed. The first reason is kept: later ones are usually consequences.
void SetImportFailure(const std::string& text);
// One thing the reader skipped (a line, a value). The note lists the first kMaxSkipLines and
// counts the rest, so a damaged file of a million lines does not make a million-line message.
void AddImportSkipped(const std::string& text);
inline constexpr size_t kMaxSkipLines = 20;

// A line the reader read all the same by taking something the file does not say (an observation
// before the first station kept without one, a face II that found no face I read as a reading of
// its own). Listed like the skipped items, under a heading of its own: the line is in the record,
// the user should only know what was assumed.
void AddImportAssumed(const std::string& text);

// A remark on what the reader changed while keeping it (a point number cut to its field). Listed
// like the skipped items, under a heading of its own.
void AddImportRemark(const std::string& text);

// The file the current import reads, as its messages name it (the name without its folder).
void SetImportFileLabel(const std::string& label);
const std::string& ImportFileLabel();

// Point numbers cut to the width of their field. Two different numbers of one import must not
// become one point: the import registers every number whose stored form fills the field (only
// those can meet a cut one), full as read and stored as kept, both upper-cased. Cut: the first
// time this number was cut; Clash: stored already stands for a different number of this import,
// given in other; Whole otherwise. The registry belongs to the import and is emptied with the note.
enum class TNameCut { Whole, Cut, Clash };
TNameCut RegisterImportPointName(const std::string& full, const std::string& stored, std::string& other);

// The texts the readers give for those two cases, n being the field's width in characters.
std::string PointNameCutText(const std::string& full, const std::string& stored, size_t n);
std::string PointNameClashText(const std::string& full, const std::string& stored, const std::string& other,
                               size_t n);

// The texts of a book without stations, and of the records of a book that hold only a point
// number and its coordinates (an instrument's coordinate blocks, a GNSS receiver's points), count
// of them and what they are called in the format: every reader says these alike.
std::string NoStationText(const std::string& label);
std::string CoordinateOnlyText(const std::string& label, size_t count, const std::string& records);

bool ImportFailed();
const std::string& ImportFailureText();
const std::vector<std::string>& ImportSkippedTexts();
const std::vector<std::string>& ImportRemarkTexts();
const std::vector<std::string>& ImportAssumedTexts();
size_t ImportSkippedCount();

// The text to show: the failure, then the skipped items, the lines read with an assumption and
// the remarks (each with a count of those not listed);
// empty when the import left nothing to say.
std::string ImportNoteText();

}  // namespace kv
