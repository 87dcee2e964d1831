/*
 * Lists the detail observations of chosen stations as rows, computes a new number and code for
 * each from macro patterns and a counter, and writes them back to the record. Rows refer to
 * observations by position, so the record must keep its order between listing and applying.
 * Sorting and moving change only the row list, but the counter follows row order, so they affect
 * the numbers only when done before the computation. Patterns are kept in ini files.
 */
#include "core/rptatszam.h"

#include <algorithm>

#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/inifile.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvkj.h"
#include "core/naplo.h"

namespace kv {

// RptExpand pairs these by index with its values array, so both must keep the same order.
// Replacing in turn means that text inserted for {P} is itself searched for {J} and the later
// macros.
const char* const kRptMacros[7] = {"{P}", "{J}", "{D}", "{C}", "{A}", "{L}", "{M}"};
const char* const kRptMacroItems[7] = {"{P} Pontszám",      "{J} Pontjel",       "{D} Dátum",
                                       "{C} Számláló",      "{A} Álláspont Psz", "{L} Álláspont Jel",
                                       "{M} Mérési jkv"};

namespace {

constexpr int32_t kTickEvery = 256;

void ReplaceAll(std::string& s, const std::string& what, const std::string& with) {
  // An empty search text would match at the same position forever and the loop would not end.
  if (what.empty()) return;
  std::string out;
  size_t from = 0;
  // The search resumes behind the match in the source text, so inserted text is not searched
  // again: replacing 1 by 11 in 101 gives 11011.
  for (size_t at; (at = s.find(what, from)) != std::string::npos; from = at + what.size()) {
    out.append(s, from, at - from);
    out += with;
  }
  if (from == 0) return;
  out.append(s, from, std::string::npos);
  s = std::move(out);
}

void Tick(const TRptAtszamTick& tick, size_t i) {
  if (tick && (i + 1) % kTickEvery == 0) tick(static_cast<int32_t>(i + 1));
}

}  // namespace

std::vector<TRptAtszamRow> RptAtszamRows(const TJkv& jkv, const TApIDList& ids, const TRptAtszamTick& tick) {
  // Flags indexed by the 1-based station id, with slot 0 unused; an id repeated in ids adds no
  // second row.
  std::vector<char> chosen(static_cast<size_t>(jkv.ApCount) + 1, 0);
  for (int32_t id : ids)
    if (id >= 1 && id <= jkv.ApCount) chosen[static_cast<size_t>(id)] = 1;
  std::vector<TRptAtszamRow> rows;
  for (int32_t j = 1; j <= jkv.MpCount; ++j) {
    const TJkvMp& m = jkv.Mp[j];
    if (m.Apt == 0 && m.Ap >= 1 && m.Ap <= jkv.ApCount && chosen[static_cast<size_t>(m.Ap)])
      rows.push_back({j, m.Psz, m.Jel, {}, {}});
    Tick(tick, static_cast<size_t>(j - 1));
  }
  return rows;
}

std::string RptCounterText(int64_t counter, int32_t digits) {
  std::string s = std::to_string(counter);
  if (digits > 0 && s.size() < static_cast<size_t>(digits)) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
  return s;
}

std::string RptExpand(const std::string& pattern, const TJkv& jkv, int32_t mp, const std::string& counter,
                      const std::string& srch, const std::string& repl) {
  const TJkvMp& m = jkv.Mp[mp];
  static const TJkvAp noStation{};
  // An observation on no station (Ap = -1) takes its date and station texts from a default station
  // instead of reading outside the station range.
  const TJkvAp& s = m.Ap >= 1 && m.Ap <= jkv.ApCount ? jkv.Ap[m.Ap] : noStation;
  const std::string values[7] = {m.Psz, m.Jel, FormatShortDate(s.Datum), counter, s.Psz, s.Jel, s.Mjk};
  std::string out = pattern;
  for (int k = 0; k < 7; ++k) ReplaceAll(out, kRptMacros[k], values[k]);
  ReplaceAll(out, srch, repl);
  return out;
}

TRptAtszamCheck RptAtszamCheck(const TRptAtszamPattern& pat, size_t rowCount) {
  if (rowCount == 0) {
    MsgError("Nincs mit átszámozni");
    return TRptAtszamCheck::NoRows;
  }
  if (pat.Psz.empty()) {
    MsgError("A pontszám mező nem lehet üres!");
    return TRptAtszamCheck::Refused;
  }
  if (Utf8Length(pat.Psz) <= 2) {
    MsgError("Túl rövid a pontszám mező!");
    return TRptAtszamCheck::Refused;
  }
  const bool macro = std::any_of(std::begin(kRptMacros), std::end(kRptMacros),
                                 [&](const char* m) { return pat.Psz.find(m) != std::string::npos; });
  if (!macro && !MsgQuestion("A pontszám mező nem tartalmaz makrót. Kívánja folytatni?")) return TRptAtszamCheck::Refused;
  return TRptAtszamCheck::Ok;
}

std::vector<std::string> RptAtszamCompute(std::vector<TRptAtszamRow>& rows, const TJkv& jkv,
                                          const TRptAtszamPattern& pat, const TKoordList& koord,
                                          int32_t vetulet, const TRptAtszamTick& tick) {
  int64_t counter = TextToInt(pat.Start);
  const int64_t step = TextToInt(pat.Step);
  const int32_t digits = TextToInt(pat.Len);
  std::vector<std::string> errors;
  for (size_t i = 0; i < rows.size(); ++i) {
    TRptAtszamRow& r = rows[i];
    // Start 10, step 5 and length 4 make {C} 0010, 0015, 0020 in the first three rows.
    const std::string c = RptCounterText(counter, digits);
    r.NewPsz = UpperCaseKv(RptExpand(pat.Psz, jkv, r.Mp, c, pat.Srch, pat.Repl));
    r.NewJel = RptExpand(pat.Jel, jkv, r.Mp, c, pat.Srch, pat.Repl);
    counter += step;
    // The record keeps 20 characters, so a longer number lands on the base point of its first 20.
    const int32_t at = koord.IndexOfPoint(NormalizePsz(r.NewPsz), vetulet);
    // Only a base point counts as a collision; the row keeps its new number either way, and the
    // caller gets the message.
    if (at >= 0 && koord[at].Apt != 0) errors.push_back("Ilyen pontszámmal már van tárolva egy alappont: " + r.NewPsz);
    Tick(tick, i);
  }
  return errors;
}

// Rows must have passed RptAtszamCompute: a row without new values would blank the number and code
// of its observation.
void RptAtszamApply(const std::vector<TRptAtszamRow>& rows, TJkv& jkv, const TRptAtszamTick& tick) {
  for (size_t i = 0; i < rows.size(); ++i) {
    TJkvMp& m = jkv.Mp[rows[i].Mp];
    m.Psz = Utf8Left(rows[i].NewPsz, kJkvPszLen);
    m.Jel = Utf8Left(rows[i].NewJel, kJkvJelLen);
    Tick(tick, i);
  }
}

std::vector<std::string> RptAtszamResultLines(const std::vector<TRptAtszamRow>& rows) {
  std::vector<std::string> lines;
  lines.reserve(rows.size() + 2);
  lines.push_back("Pontszám (régi) Pontjel              Pontszám  (új)  Pontjel");
  lines.push_back(DashLine());
  for (const TRptAtszamRow& r : rows)
    lines.push_back(PadRight(r.OldPsz, 15) + PadRight(r.OldJel, 15) + " --> " + PadRight(r.NewPsz, 15) +
                    PadRight(r.NewJel, 15));
  return lines;
}

void RptAtszamSort(std::vector<TRptAtszamRow>& rows, int column, bool ascending) {
  auto text = [column](const TRptAtszamRow& r) -> const std::string& {
    switch (column) {
      case 0: return r.OldPsz;
      case 1: return r.OldJel;
      case 2: return r.NewPsz;
      default: return r.NewJel;
    }
  };
  // The comparison runs on the code page 1250 bytes (Ő 0xD5 before Ú 0xDA, unlike UTF-8).
  std::vector<std::pair<std::string, size_t>> keys;
  // Each text is converted once here rather than at every comparison. The keys carry row indexes
  // because rows stays untouched until the order is known.
  keys.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) keys.emplace_back(Utf8ToCp1250(text(rows[i])), i);
  std::stable_sort(keys.begin(), keys.end(), [ascending](const auto& a, const auto& b) {
    const int c = a.first.compare(b.first);  // std::string compares as unsigned bytes
    // Descending turns the comparison around rather than the finished list, so equal texts keep
    // their order here too.
    return ascending ? c < 0 : c > 0;
  });
  std::vector<TRptAtszamRow> sorted;
  sorted.reserve(rows.size());
  for (const auto& k : keys) sorted.push_back(std::move(rows[k.second]));
  rows = std::move(sorted);
}

bool RptAtszamMove(std::vector<TRptAtszamRow>& rows, int from, int before) {
  const int n = static_cast<int>(rows.size());
  if (from < 0 || from >= n || before < 0 || before >= n || before == from || before == from + 1) return false;
  TRptAtszamRow r = std::move(rows[static_cast<size_t>(from)]);
  rows.erase(rows.begin() + from);
  // Erasing shifts the later rows down by one. In A B C D, moving 1 before 3 leaves A C D and
  // inserts B at 2, giving A C B D.
  rows.insert(rows.begin() + (before > from ? before - 1 : before), std::move(r));
  return true;
}

namespace {
const char kSection[] = "KVRA";
}

TRptAtszamPattern LoadKvra(const std::filesystem::path& file) {
  const TIniFile ini(file);
  // A fresh pattern supplies the fallback for each key, so the defaults stay defined in the struct
  // alone.
  const TRptAtszamPattern d;
  TRptAtszamPattern p;
  p.Psz = ini.ReadString(kSection, "Psz", d.Psz);
  p.Jel = ini.ReadString(kSection, "Jel", d.Jel);
  p.Start = ini.ReadString(kSection, "Start", d.Start);
  p.Step = ini.ReadString(kSection, "Step", d.Step);
  p.Len = ini.ReadString(kSection, "Len", d.Len);
  p.Srch = ini.ReadString(kSection, "Srch", d.Srch);
  p.Repl = ini.ReadString(kSection, "Repl", d.Repl);
  return p;
}

// The keys must match those LoadKvra reads; a renamed one would silently load as its default.
void SaveKvra(const std::filesystem::path& file, const TRptAtszamPattern& pat) {
  TIniFile ini(file);
  ini.WriteString(kSection, "Psz", pat.Psz);
  ini.WriteString(kSection, "Jel", pat.Jel);
  ini.WriteString(kSection, "Start", pat.Start);
  ini.WriteString(kSection, "Step", pat.Step);
  ini.WriteString(kSection, "Len", pat.Len);
  ini.WriteString(kSection, "Srch", pat.Srch);
  ini.WriteString(kSection, "Repl", pat.Repl);
  ini.UpdateFile();
}

}  // namespace kv
