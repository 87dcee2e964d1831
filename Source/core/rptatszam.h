// Detail-point renumbering: the detail observations of chosen stations get new point numbers and
// codes built from a pattern of macros and a running counter, with a search-and-replace over the
// result. The rows and their order belong to the caller (the renumbering window); nothing here
// changes the record before RptAtszamApply.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/kvmx_types.h"

namespace kv {

class TKoordList;

// The pattern as the window's fields hold it (also the content of a *.kvra file). The counter
// fields stay text: they are read with TextToInt when the numbering starts.
struct TRptAtszamPattern {
  std::string Psz = "{P}";
  std::string Jel = "{J}";
  std::string Start = "1";
  std::string Step = "1";
  std::string Len = "4";
  std::string Srch;
  std::string Repl;
  bool operator==(const TRptAtszamPattern&) const = default;
};

// The seven macros in the order they are replaced.
extern const char* const kRptMacros[7];  // "{P}", "{J}", "{D}", "{C}", "{A}", "{L}", "{M}"
// The macro lists' entries, in this order; the macro is the first three characters.
extern const char* const kRptMacroItems[7];

// One listed observation: its 1-based position in the record, its number and code when the list
// was filled, and the new ones once computed (empty before).
struct TRptAtszamRow {
  int32_t Mp = 0;
  std::string OldPsz, OldJel, NewPsz, NewJel;
};

// Called every few hundred rows of a long loop with the rows done (the window pumps its events).
using TRptAtszamTick = std::function<void(int32_t done)>;

// The detail observations (Apt = 0) whose station id is among ids, in record order; an
// observation measured from two chosen stations appears once per observation.
std::vector<TRptAtszamRow> RptAtszamRows(const TJkv& jkv, const TApIDList& ids, const TRptAtszamTick& tick = {});

// The counter's decimal text padded on the left with "0" to at least digits characters.
std::string RptCounterText(int64_t counter, int32_t digits);

// pattern with the macros of observation mp replaced (each macro every occurrence, in the order
// of kRptMacros), then every srch replaced by repl (nothing when srch is empty). Not upper-cased.
std::string RptExpand(const std::string& pattern, const TJkv& jkv, int32_t mp, const std::string& counter,
                      const std::string& srch, const std::string& repl);

// The checks before numbering, with their messages: no rows ("Nincs mit átszámozni"), an empty
// or too short number pattern, a number pattern without macro that the user does not want to
// keep. NoRows and Refused stop the numbering; Refused asks the caller to focus the number field.
enum class TRptAtszamCheck { Ok, NoRows, Refused };
TRptAtszamCheck RptAtszamCheck(const TRptAtszamPattern& pat, size_t rowCount);

// Gives every row its new number (upper-cased) and code in row order, the counter advancing by
// the step per row. Returns the collision lines: new numbers (as the record would store them)
// that a stored base point of projection vetulet already carries.
std::vector<std::string> RptAtszamCompute(std::vector<TRptAtszamRow>& rows, const TJkv& jkv,
                                          const TRptAtszamPattern& pat, const TKoordList& koord,
                                          int32_t vetulet, const TRptAtszamTick& tick = {});

// Writes the rows' new numbers and codes (each cut to 20 characters) into the record.
void RptAtszamApply(const std::vector<TRptAtszamRow>& rows, TJkv& jkv, const TRptAtszamTick& tick = {});

// "Eredménylista": header, DashLine, one line per row of old and new values.
std::vector<std::string> RptAtszamResultLines(const std::vector<TRptAtszamRow>& rows);

// Sorts the rows by one column's text (0 old number, 1 old code, 2 new number, 3 new code),
// comparing the code page 1250 bytes case-sensitively; equal texts keep their order.
void RptAtszamSort(std::vector<TRptAtszamRow>& rows, int column, bool ascending);

// Takes row from out and puts it before the row that was at index before; false (nothing moved)
// when either index is outside the list or the move changes nothing.
bool RptAtszamMove(std::vector<TRptAtszamRow>& rows, int from, int before);

// *.kvra: section "KVRA" with the keys Psz, Jel, Start, Step, Len, Srch, Repl; a missing key
// takes its default. Save throws FileError when the file cannot be written.
TRptAtszamPattern LoadKvra(const std::filesystem::path& file);
void SaveKvra(const std::filesystem::path& file, const TRptAtszamPattern& pat);

}  // namespace kv
