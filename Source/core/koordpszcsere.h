// Bulk change of coordinate-list points: renumbering in sequence (optionally in the measurement
// record too), new code, kind, projection, source, date and page texts, and shifts of Y, X, Z.
// Works on a caller's list (the list window's working copy) by index; shows no window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/kvkj_inc.h"

namespace kv {

struct TJkv;

struct TPszCsereParams {
  bool PszCsere = false;  // renumbering on
  std::string Prefix, Start, Postfix;
  int32_t Increment = 1;
  int32_t Numbers = 1;       // minimum number of digits
  bool MjkPszCsere = false;  // rename in the measurement record too

  bool DoY = false, DoX = false, DoZ = false;
  std::string DY = "0.00", DX = "0.00", DZ = "0.00";

  bool DoJel = false;
  std::string Jel;
  bool DoApt = false;
  uint8_t Apt = 1;
  bool DoVet = false;
  int32_t Vetulet = 0;
  bool DoForras = false;
  uint8_t Forras = 0;
  bool DoDatum = false;
  double Datum = 0;
  bool DoMjk = false, DoSzjk = false, DoErPsz = false;
  std::string Mjk, Szjk, ErPsz;
};

// The number of sequence value v: prefix, the value with "0" in front up to Numbers digits, postfix.
std::string SequenceNumber(const TPszCsereParams& p, int64_t v);
// "Minta: %s ---> %s" for count points (the start's integer value, 0 when it is none).
std::string PszCsereSample(const TPszCsereParams& p, size_t count);
// The first failing check of OK (renumbering, then the shifts), empty when all pass.
std::string CheckPszCsere(const TPszCsereParams& p, size_t count);

struct TPszCsereResult {
  int32_t Renumbered = 0;    // points that got their new number
  int32_t Skipped = 0;       // points whose new number existed (list, or record with the option)
  int32_t RecordEntries = 0; // stations and observations renamed in the record
};

// The changes, index by index in order (the checks must have passed). With MjkPszCsere and a
// record, a new number that already names a point of the record is skipped as one of the list
// is, and the renamings are made in the record in one pass at the end; the caller saves it.
TPszCsereResult ApplyPszCsere(TKoords& list, const std::vector<int32_t>& indexes, const TPszCsereParams& p,
                              TJkv* rec);

}  // namespace kv
