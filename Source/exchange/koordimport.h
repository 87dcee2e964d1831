// Coordinate import: points from the native list file, from line-oriented text layouts, from
// free delimited text and from instrument files, each stored through add-or-merge.
//
// Nothing here shows a window. An import never throws for bad content and never stops half-way
// without a word: a line it cannot use is skipped and listed in the import note (file, line,
// reason), a file it cannot use at all fails with the note's failure text, and what the note
// says is shown once by the caller (common/importnote.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/kvkj_inc.h"
#include "common/vsstring.h"  // ParseNumber
#include "core/kvkj.h"

namespace kv {

// Where accepted points go. The dialogs store into the live list (AddOrMergePoint with the
// settings, asking when they say so); tests hand their own list.
using TKoordSink = std::function<void(const TKoord&)>;
TKoordSink LiveListSink();
TKoordSink ListSink(TKoordList& list, const TMergeSettings& settings);

// The split of the line readers: fields separated by sep or by blanks and control characters,
// a field in double quotes may hold both (a doubled quote is one quote), two separators in a row
// give an empty field, a separator at the very end an empty last field.
std::vector<std::string> SplitCommaText(std::string_view line, char sep = ',');
// The same split into views: of the line, or of scratch for a quoted field with a doubled quote.
// The views live as long as the line and until scratch is used again.
void SplitCommaFields(std::string_view line, char sep, std::vector<std::string_view>& fields,
                      std::string& scratch);


// A field written as degrees, minutes and seconds ("47°30'15.25\"", "47°5'3\"") as the packed
// form DDD.MMSSss (47.301525); false when the parts are not numbers.
bool ParseDmsField(std::string_view text, double& packed);

// What the import dialog hands every format.
struct TImportParams {
  uint8_t Apt = 1;       // 1 base point, 0 detail point (formats that carry no kind)
  uint8_t Forras = 0;    // source index
  uint8_t Vetulet = 0;   // projection index 0-6
  double Datum = 0;      // date stamped on the text layouts' points (0: today)
  bool AngleDms = false; // W84 geographic input in packed DMS instead of decimal degrees
  TKoordFelt Filter;
  // Called now and then with the position and the total (records or lines) where the format
  // knows them, for the dialog's progress bar.
  std::function<void(int64_t done, int64_t total)> Progress;
};

struct TImportCount {
  int32_t Read = 0;   // points (lines) read
  int32_t Added = 0;  // points that passed the filter and were stored
};

// The format list of the import dialog, in its order.
enum class KoordFormat : int {
  Kovandor = 0,
  PszYX = 1,
  PszYXZ = 2,
  PszYXKod = 3,
  PszYXZKod = 4,
  PszXYZKod = 5,
  GeoProfi = 6,
  SokkiaScr = 7,
  SokkiaSdr = 8,
  Geodimeter = 9,
  Gsi8 = 10,
  Gsi16 = 11,
  GeoEasy = 12,
  Delimited = 13,
};
inline constexpr int kKoordFormatCount = 14;
// Item texts and open-dialog filters ("text|mask|text|mask") of the format list.
extern const char* const kKoordFormatNames[kKoordFormatCount];
extern const char* const kKoordFormatFilters[kKoordFormatCount];

// Native coordinate-list file: every record that passes the filter, with its own kind,
// projection, source, date and page texts.
TImportCount ImportKovandor(const std::filesystem::path& file, const TImportParams& par,
                            const TKoordSink& sink);
// Text layouts 1-6 (format index).
TImportCount ImportTextLayout(const std::filesystem::path& file, int layout,
                              const TImportParams& par, const TKoordSink& sink);

// Free delimited text: the choices of the delimited-text dialog.
struct TTxtLayout {
  char Sep = ' ';
  int HeaderLines = 0;
  int ColPsz = 1, ColY = 2, ColX = 3;  // 1-based
  int ColZ = 0, ColJel = 0;            // 1-based; 0 = use the default
  std::string ZDefault = "0.0";
  std::string JelDefault;
};
// The lines of a text held in one piece (a large file costs its size and a word a line, not a
// string a line). LF, CR LF and a lone CR each end a line; a last line without an end counts, an
// end at the very end opens no further line.
class TTextLines {
 public:
  TTextLines() = default;
  void Assign(std::string text);
  void clear();
  size_t size() const { return starts_.empty() ? 0 : starts_.size() - 1; }
  bool empty() const { return size() == 0; }
  std::string_view operator[](size_t i) const;
  // False when no line holds a NUL byte (found while the text was split).
  bool MayHoldNul() const { return nul_; }

 private:
  // The file reader fills a buffer of its own piece by piece, splitting as it goes.
  friend bool ReadTextLines(const std::filesystem::path& file, TTextLines& lines);
  const char* Data() const { return raw_ ? raw_.get() : str_.data(); }
  // Notes the line beginnings after the line ends among bytes [from, to) of the text.
  void FindLineEnds(size_t from, size_t to);
  // The last entry, for a text of n bytes.
  void EndLines(size_t n);
  std::string str_;
  std::unique_ptr<char[]> raw_;  // when set, the text instead of str_
  std::vector<size_t> starts_;   // where line i begins; the last entry one past the last end
  bool nul_ = false;             // a NUL byte among the bytes split
  bool crLast_ = false;          // the bytes split so far end in a CR
};

// The lines of a text file (cp1250 on disk, UTF-8 here), without line ends; false when the
// file cannot be read. A file saved as UTF-16 (with its byte-order mark, or NUL-interleaved
// without one) is decoded as such, one that begins with the UTF-8 byte-order mark as UTF-8.
bool ReadTextLines(const std::filesystem::path& file, TTextLines& lines);
bool ReadTextLines(const std::filesystem::path& file, std::vector<std::string>& lines);
// True (and the line listed in the note) when a line holds a NUL byte: such a line is skipped.
bool SkipNulLine(const std::string& fileLabel, size_t line, std::string_view text);
// Fields of the first data line (after the header lines); empty when there is no such line.
std::vector<std::string> FirstDataFields(const TTextLines& lines, const TTxtLayout& l);
std::vector<std::string> FirstDataFields(const std::vector<std::string>& lines, const TTxtLayout& l);
// Imports lines from index HeaderLines on. fileName names the file in the note.
TImportCount ImportDelimitedLines(const TTextLines& lines, const TTxtLayout& layout,
                                  const TImportParams& par, const TKoordSink& sink,
                                  const std::string& fileName);
TImportCount ImportDelimitedLines(const std::vector<std::string>& lines, const TTxtLayout& layout,
                                  const TImportParams& par, const TKoordSink& sink,
                                  const std::string& fileName);

// The point number of line `line` as the list keeps it (at most kPszLen characters); the note
// names a number that was cut. False, with the line in the note, when the cut number would be
// that of another point of this import: two points never become one.
bool TakePointNumber(std::string_view text, std::string& psz, const std::string& fileLabel, size_t line);
inline bool TakePointNumber(std::string_view text, TKoordText& psz, const std::string& fileLabel, size_t line) {
  if (text.size() < kPszLen) {  // fewer bytes than the field has characters: nothing to cut
    psz = text.empty() ? std::string_view("") : text;  // an empty view may have no data at all
    return true;
  }
  std::string number;
  const bool ok = TakePointNumber(text, number, fileLabel, line);
  psz = number;
  return ok;
}

// A point as an import stores it: false, with the line in the note, when its Y or X is not finite
// or beyond 10^9 m (the point is left out); a height of that kind becomes 0 (no height), noted too.
bool TakeUsablePoint(TKoord& p, const std::string& fileLabel, size_t line);

// Instrument readers; the result is the number of points stored. The date is today's; the kind
// comes from the file for GSI and SCR, from Apt for the others.
int32_t ImportGsi(const std::filesystem::path& file, int wordLen, uint8_t apt, uint8_t forras,
                  uint8_t vetulet, const TKoordFelt& filter, const TKoordSink& sink);
int32_t ImportGsi8(const std::filesystem::path& file, uint8_t apt, uint8_t forras, uint8_t vetulet,
                   const TKoordFelt& filter, const TKoordSink& sink);
int32_t ImportGsi16(const std::filesystem::path& file, uint8_t apt, uint8_t forras, uint8_t vetulet,
                    const TKoordFelt& filter, const TKoordSink& sink);
int32_t ImportGeodimeterAre(const std::filesystem::path& file, uint8_t apt, uint8_t forras,
                            uint8_t vetulet, const TKoordFelt& filter, const TKoordSink& sink);
// The same, with the number of points the file holds in found: a point without a position (a
// height alone) is not stored, and the summary counts it among those read.
int32_t ImportGeodimeterAre(const std::filesystem::path& file, uint8_t apt, uint8_t forras,
                            uint8_t vetulet, const TKoordFelt& filter, const TKoordSink& sink, int32_t& found);
int32_t ImportGeoEasyCoo(const std::filesystem::path& file, uint8_t apt, uint8_t forras,
                         uint8_t vetulet, const TKoordFelt& filter, const TKoordSink& sink);
int32_t ImportSokkiaScr(const std::filesystem::path& file, uint8_t apt, uint8_t forras,
                        uint8_t vetulet, const TKoordFelt& filter, const TKoordSink& sink);
int32_t ImportSokkiaSdr(const std::filesystem::path& file, uint8_t apt, uint8_t forras,
                        uint8_t vetulet, const TKoordFelt& filter, const TKoordSink& sink);

// One import of formats 0-12 (13 needs the delimited-text dialog and is refused here).
// Opens its own note scope; the counts are those of the summary.
TImportCount ImportKoordFile(KoordFormat format, const std::filesystem::path& file,
                             const TImportParams& par, const TKoordSink& sink);

// "%d db koordinátából beolvasva: %d"
std::string ImportSummaryText(const TImportCount& c);

}  // namespace kv
