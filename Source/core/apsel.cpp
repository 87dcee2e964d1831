/*
 * Builds the texts and starting check marks of a station list, orders its rows, and writes entered
 * values into chosen stations or their observations. Stations and observations are numbered from
 * 1, while the check marks are a plain vector counted from 0. The batch edits take station ids
 * from the caller and pass over those outside 1..ApCount. AddStation is the one function here that
 * changes ApCount; the edits only alter records that are already counted.
 */
#include "core/apsel.h"

#include <algorithm>

#include "common/datetime.h"
#include "common/vsstring.h"
#include "core/myinputbox.h"

namespace kv {

TApSelRow ApSelRowTexts(const TJkvAp& ap, int maxtiz) {
  return {ap.Psz, ap.Jel, RealToText(0, maxtiz, ap.H), FormatShortDate(ap.Datum), ap.Mjk, ap.Fn,
          ap.Instr, ap.Ar, IntToText(ap.Id)};
}

std::vector<bool> ApSelInitialChecks(const TJkv& rec, uint8_t mode) {
  // Station i is kept in entry i - 1. A negative ApCount is taken as 0, which gives an empty
  // vector and no loop turns.
  std::vector<bool> checks(static_cast<size_t>(std::max(rec.ApCount, 0)), false);
  for (int32_t i = 1; i <= rec.ApCount; ++i)
    checks[static_cast<size_t>(i - 1)] = mode == 0 || (mode == 1 && rec.Ap[i].RpCalc == 0);
  return checks;
}

void SortRowsByText(std::vector<int32_t>& order, const std::function<const std::string&(int32_t)>& key,
                    bool ascending) {
  // Both directions use a strict comparison rather than reversing an ascending result, so rows
  // with equal texts keep their order either way. Ascending, "10" comes before "9".
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const int c = key(a).compare(key(b));
    return ascending ? c < 0 : c > 0;
  });
}

void ToggleSort(int column, int& sortColumn, bool& ascending) {
  if (column == sortColumn) {
    ascending = !ascending;
  } else {
    sortColumn = column;
    ascending = true;
  }
}

std::string ApFieldText(const TJkvAp& ap, TApField field) {
  switch (field) {
    case TApField::Psz: return ap.Psz;
    case TApField::Jel: return ap.Jel;
    case TApField::H: return RealToText(0, 3, ap.H);
    case TApField::Datum: return FormatShortDate(ap.Datum);
    case TApField::Mjk: return ap.Mjk;
    case TApField::Fn: return ap.Fn;
    case TApField::Instr: return ap.Instr;
    case TApField::Ar: return ap.Ar;
    case TApField::Id: return IntToText(ap.Id);
  }
  return {};
}

namespace {

// The limit applies to the magnitude, so the range is -2147483647..2147483647 and -2147483648 is
// refused. On false, value is left as it was.
bool ReadWholeInt(const std::string& text, int32_t& value) {
  bool negative = false;
  uint64_t magnitude = 0;
  int base = 10;
  const std::string t = TrimSpaces(text);
  if (!ParseIntegerText(t, negative, magnitude, base) || magnitude > 2147483647u) return false;
  value = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
  return true;
}

}  // namespace

bool SetStationsField(TJkv& rec, const TApIDList& ids, TApField field, const std::string& text,
                      std::string& error) {
  error.clear();
  double number = 0;
  int32_t integer = 0;
  // The text is parsed once, before any station is touched, so a bad value returns with the whole
  // record unchanged. number carries either the height or the date; the text fields need no
  // parsing.
  switch (field) {
    case TApField::H:
      try {
        number = StrictTextToReal(text);
      } catch (const std::exception&) {
        error = "Hibás műszermagasság: " + text;
        return false;
      }
      break;
    case TApField::Datum:
      if (!ParseShortDate(TrimSpaces(text), number)) {
        error = "Hibás dátum: " + text + " (a helyes alak: éééé.hh.nn.)";
        return false;
      }
      break;
    case TApField::Id:
      if (!ReadWholeInt(text, integer)) {
        error = "Hibás azonosító: " + text;
        return false;
      }
      break;
    default:
      break;
  }
  const std::string upper20 = Utf8Left(UpperCaseKv(text), kJkvPszLen);
  const std::string cut40 = Utf8Left(text, kJkvApTextLen);
  for (int32_t id : ids) {
    if (id < 1 || id > rec.ApCount) continue;
    TJkvAp& ap = rec.Ap[id];
    switch (field) {
      case TApField::Psz: ap.Psz = upper20; break;
      case TApField::Jel: ap.Jel = upper20; break;
      case TApField::H: ap.H = number; break;
      case TApField::Datum: ap.Datum = number; break;
      case TApField::Mjk: ap.Mjk = cut40; break;
      case TApField::Fn: ap.Fn = cut40; break;
      case TApField::Instr: ap.Instr = cut40; break;
      case TApField::Ar: ap.Ar = cut40; break;
      case TApField::Id: ap.Id = integer; break;
    }
  }
  return true;
}

void SetStationsRpCalc(TJkv& rec, const TApIDList& ids, int how) {
  for (int32_t id : ids) {
    if (id < 1 || id > rec.ApCount) continue;
    uint8_t& r = rec.Ap[id].RpCalc;
    // how 2 turns any nonzero state into 0 and 0 into 1, so an id listed twice ends where it
    // began. Otherwise a nonzero how sets 1 and zero sets 0.
    r = how == 2 ? uint8_t(r ? 0 : 1) : uint8_t(how ? 1 : 0);
  }
}

void ApplyStationsPrismConstant(TJkv& rec, const TApIDList& ids, double mm) {
  // Flags indexed directly by station number (entry 0 stays unused) let one pass over the
  // observations do, and an id listed twice still adds the constant once.
  std::vector<bool> chosen(static_cast<size_t>(std::max(rec.ApCount, 0)) + 1, false);
  for (int32_t id : ids)
    if (id >= 1 && id <= rec.ApCount) chosen[static_cast<size_t>(id)] = true;
  const double c = mm / 1000.0;
  for (int32_t j = 1; j <= rec.MpCount; ++j) {
    const int32_t ap = rec.Mp[j].Ap;
    if (ap < 1 || ap > rec.ApCount || !chosen[static_cast<size_t>(ap)]) continue;
    TJkvMp& mp = rec.Mp[j];
    // With mm = 17.5, c is 0.0175 and a distance of 100 becomes 100.0175. Values of 0 or below are
    // left alone. The sum is stored in place, so a second call adds the constant again.
    for (double* t : {&mp.T, &mp.T1, &mp.T2})
      if (*t > 0) *t += c;
  }
}

bool AddStation(TJkv& rec, const TJkvAp& entered, std::string& refusal) {
  refusal.clear();
  if (rec.ApCount >= kJkvMaxAp) {
    refusal = "A mérési jegyzőkönyv már " + IntToText(kJkvMaxAp) +
              " álláspontot tartalmaz, új álláspont nem vehető fel.";
    return false;
  }
  const int32_t pos = rec.ApCount + 1;
  // The station is built in a fresh object and then copied over the whole slot, so nothing of the
  // slot's old content survives. ApCount is raised only after the slot is filled.
  TJkvAp ap;
  ap.Id = pos;
  ap.Psz = Utf8Left(UpperCaseKv(entered.Psz), kJkvPszLen);
  ap.Jel = Utf8Left(entered.Jel, kJkvJelLen);
  ap.H = entered.H;
  ap.Datum = entered.Datum;
  ap.Mjk = Utf8Left(entered.Mjk, kJkvApTextLen);
  ap.Fn = Utf8Left(entered.Fn, kJkvApTextLen);
  ap.Ar = Utf8Left(entered.Ar, kJkvApTextLen);
  ap.Instr = Utf8Left(entered.Instr, kJkvApTextLen);
  ap.Zk = kJkvNoValue;
  ap.RpCalc = entered.RpCalc;
  rec.Ap[pos] = ap;
  rec.ApCount = pos;
  return true;
}

}  // namespace kv
