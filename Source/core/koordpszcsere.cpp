/*
 * Renumbers and edits chosen points of a coordinate list in one run. CheckPszCsere and
 * PszCsereSample only read the parameters; ApplyPszCsere parses the same texts again without
 * testing the outcome, so it relies on the check having passed for the same parameters. While it
 * runs, it keeps one table of the names in use in the list and one for the measurement record, and
 * these decide whether a new number is free. The record itself is changed last.
 */
#include "core/koordpszcsere.h"

#include <cstdlib>
#include <unordered_map>

#include "common/kvmx_types.h"
#include "common/vsstring.h"
#include "core/kvkj.h"

namespace kv {

namespace {

// A whole text that is one number ("." as decimal point, blanks around allowed).
bool WholeNumber(const std::string& text, double& v) {
  const std::string t = TrimSpaces(text);
  if (t.empty()) return false;
  char* end = nullptr;
  v = std::strtod(t.c_str(), &end);
  // strtod stops at the first character it cannot use, so "1.5m" is refused because the stop is
  // not at the end of the text.
  return end == t.c_str() + t.size();
}

bool StartValue(const std::string& start, int64_t& v) {
  bool neg = false;
  uint64_t mag = 0;
  int base = 10;
  // The limit keeps the start within plus or minus 2147483647, so the sequence can be computed in
  // 64 bits. On failure v is left as it was.
  if (!ParseIntegerText(TrimSpaces(start), neg, mag, base) || mag > INT32_MAX) return false;
  v = neg ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
  return true;
}

// (number, projection) as one key; numbers compare exactly, as the list's lookups do.
std::string Key(const std::string& psz, int32_t vet) {
  std::string k = psz;
  // The zero byte and the projection's raw bytes form a tail of fixed length, so two different
  // pairs cannot give the same key.
  k += '\0';
  k.append(reinterpret_cast<const char*>(&vet), sizeof vet);
  return k;
}

}  // namespace

std::string SequenceNumber(const TPszCsereParams& p, int64_t v) {
  std::string n = std::to_string(v);
  // With Numbers 3, 7 becomes "007" and 1234 stays as it is; a Numbers of 0 or less adds nothing.
  if (static_cast<int64_t>(n.size()) < p.Numbers) n.insert(0, static_cast<size_t>(p.Numbers) - n.size(), '0');
  return p.Prefix + n + p.Postfix;
}

std::string PszCsereSample(const TPszCsereParams& p, size_t count) {
  int64_t start = 0;
  if (!StartValue(p.Start, start)) start = 0;
  // There is one step fewer than there are points: start 100, increment 5 and 4 points end at 115.
  const int64_t last = start + static_cast<int64_t>(p.Increment) * (static_cast<int64_t>(count) - 1);
  return "Minta: " + SequenceNumber(p, start) + " ---> " + SequenceNumber(p, last);
}

std::string CheckPszCsere(const TPszCsereParams& p, size_t count) {
  if (p.PszCsere) {
    int64_t start = 0;
    if (TrimSpaces(p.Start).empty()) return "Nem adott meg kezdő pontszámot!";
    if (!StartValue(p.Start, start)) return "A kezdő pontszám nem egész szám!";
    if (p.Increment == 0) return "A növekmény értéke nem lehet 0!";
    // A falling sequence is lowest at its end, so testing the last value is enough: 10 by -5
    // passes for 3 points (0) and is refused for 4 (-5).
    if (start + (static_cast<int64_t>(count) - 1) * p.Increment < 0) return "Hibás növekmény!";
  }
  double v = 0;
  if (p.DoY && !WholeNumber(p.DY, v)) return "Érvénytelen Y eltolási érték!";
  if (p.DoX && !WholeNumber(p.DX, v)) return "Érvénytelen X eltolási érték!";
  if (p.DoZ && !WholeNumber(p.DZ, v)) return "Érvénytelen Z eltolási érték!";
  return {};
}

TPszCsereResult ApplyPszCsere(TKoords& list, const std::vector<int32_t>& indexes, const TPszCsereParams& p,
                              TJkv* rec) {
  TPszCsereResult res;
  double dy = 0, dx = 0, dz = 0;
  if (p.DoY) WholeNumber(p.DY, dy);
  if (p.DoX) WholeNumber(p.DX, dx);
  if (p.DoZ) WholeNumber(p.DZ, dz);
  int64_t v = 0;
  if (p.PszCsere) StartValue(p.Start, v);

  // Every (number, projection) of the list with its count, kept right as points change.
  std::unordered_map<std::string, int32_t> inList;
  auto add = [&](const TKoord& k) { ++inList[Key(k.Psz, k.Vetulet)]; };
  // The list may hold the same number and projection more than once, so a key is dropped only with
  // its last holder.
  auto remove = [&](const TKoord& k) {
    auto it = inList.find(Key(k.Psz, k.Vetulet));
    if (it != inList.end() && --it->second == 0) inList.erase(it);
  };
  if (p.PszCsere || p.DoVet) {
    inList.reserve(list.size() * 2);
    for (const TKoord& k : list) add(k);
  }

  // The record's numbers (compared ignoring case), each with the original numbers that carry it
  // now; renamings only move these, and the record itself is renamed in one pass at the end.
  const bool inRecord = p.PszCsere && p.MjkPszCsere && rec;
  std::unordered_map<std::string, std::vector<std::string>> recNames;
  if (inRecord) {
    for (int32_t i = 1; i <= rec->ApCount; ++i) {
      const std::string u = UpperCaseKv(rec->Ap[i].Psz);
      recNames.try_emplace(u, std::vector<std::string>{u});
    }
    for (int32_t j = 1; j <= rec->MpCount; ++j) {
      const std::string u = UpperCaseKv(rec->Mp[j].Psz);
      recNames.try_emplace(u, std::vector<std::string>{u});
    }
  }

  for (int32_t idx : indexes) {
    // An index outside the list is passed over without using up a sequence value.
    if (idx < 0 || static_cast<size_t>(idx) >= list.size()) continue;
    TKoord& k = list[static_cast<size_t>(idx)];
    if (p.PszCsere) {
      k.ErPsz = Utf8Left(k.Psz, kKoordTextLen);
      const std::string to = Utf8Left(SequenceNumber(p, v), kPszLen);
      // The new number is tested in the projection the point is about to get, which is set only
      // further down.
      const int32_t vet = p.DoVet ? p.Vetulet : k.Vetulet;
      const std::string toUpper = NormalizePsz(to);
      // A point that already bears the new number in that projection finds itself in the table and
      // counts as skipped.
      const bool taken = inList.count(Key(to, vet)) > 0 || (inRecord && recNames.count(toUpper) > 0);
      if (taken) {
        ++res.Skipped;
      } else {
        const std::string from = k.Psz;
        // The key is built from the point's fields, so the point must leave the table before Psz
        // changes and enter it again afterwards.
        remove(k);
        k.Psz = to;
        add(k);
        ++res.Renumbered;
        if (inRecord) {
          auto it = recNames.find(UpperCaseKv(from));
          if (it != recNames.end()) {
            // Refiling the originals under the new name frees the old one for a later point. The
            // emplace cannot meet an existing entry, since the test for taken has ruled that out.
            std::vector<std::string> origs = std::move(it->second);
            recNames.erase(it);
            recNames.emplace(toUpper, std::move(origs));
          }
        }
      }
      // The sequence moves on past a skipped point: with 10, 11, 12 and 11 taken, the second point
      // keeps its number and the third gets 12.
      v += p.Increment;
    }
    // From here on the changes also reach a point whose renumbering was skipped.
    if (p.DoJel) k.Jel = Utf8Left(p.Jel, kJelLen);
    if (p.DoApt) k.Apt = p.Apt;
    if (p.DoVet && k.Vetulet != p.Vetulet) {
      remove(k);
      k.Vetulet = p.Vetulet;
      add(k);
    }
    if (p.DoForras) k.Forras = p.Forras;
    if (p.DoDatum) k.Datum = p.Datum;
    if (p.DoMjk) k.Mjk = Utf8Left(p.Mjk, kKoordTextLen);
    if (p.DoSzjk) k.Szjk = Utf8Left(p.Szjk, kKoordTextLen);
    // Comes after the renumbering, so a text given here replaces the old number stored there.
    if (p.DoErPsz) k.ErPsz = Utf8Left(p.ErPsz, kKoordTextLen);
    if (p.DoY) k.Y += dy;
    if (p.DoX) k.X += dx;
    if (p.DoZ) k.Z += dz;
  }

  if (inRecord) {
    // Turns the table round into original name to final name. If 2 became 3 and then 1 became 2,
    // it holds 2 to 3 and 1 to 2; as each record entry is looked up once, the old 1 ends as 2 and
    // is not carried on to 3.
    std::unordered_map<std::string, std::string> finalOf;
    for (const auto& [cur, origs] : recNames)
      for (const std::string& o : origs)
        if (o != cur) finalOf.emplace(o, cur);
    if (!finalOf.empty()) {
      auto rename = [&](std::string& psz) {
        auto it = finalOf.find(UpperCaseKv(psz));
        if (it == finalOf.end()) return;
        psz = it->second;
        ++res.RecordEntries;
      };
      for (int32_t i = 1; i <= rec->ApCount; ++i) rename(rec->Ap[i].Psz);
      for (int32_t j = 1; j <= rec->MpCount; ++j) rename(rec->Mp[j].Psz);
    }
  }
  return res;
}

}  // namespace kv
