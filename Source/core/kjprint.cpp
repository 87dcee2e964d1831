#include "core/kjprint.h"

#include <algorithm>

#include "common/vsstring.h"

namespace kv {

namespace {

bool InEovRange(const TKoord& p) { return p.Y > 400000 && p.X > 32000 && p.X < 400000; }

void SortUnique(std::vector<std::string>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

std::vector<std::string> KjSheetList(const TKoords& items) {
  std::vector<std::string> out;
  for (const TKoord& p : items)
    if (InEovRange(p)) out.push_back(GetMapSheetCode(4, p.Y, p.X));
  SortUnique(out);
  return out;
}

std::vector<std::string> KjNumberList(const TKoords& items, int type, const std::string& sheet) {
  std::vector<std::string> out;
  for (const TKoord& p : items) {
    if (type == 2) {
      if (InEovRange(p) && GetMapSheetCode(4, p.Y, p.X) == sheet) out.push_back(p.Psz);
    } else if (p.Apt == (type == 0 ? 1 : 0)) {
      out.push_back(p.Psz);
    }
  }
  SortUnique(out);
  return out;
}

std::string KjPrintLine(const TKoord& p, bool mkj, int maxtiz) {
  std::string l = PadRight(p.Psz, 10) + PadRight(p.Jel, 10) + RealToText(12, maxtiz, p.Y) +
                  RealToText(12, maxtiz, p.X) + RealToText(9, maxtiz, p.Z);
  if (mkj) l += " " + PadLeft(p.Mjk, 8) + " " + PadLeft(p.Szjk, 8) + " " + PadLeft(p.ErPsz, 8);
  return l;
}

std::string KjPrintHeader(bool mkj) {
  return mkj ? "Psz        Jel              Y           X         Z           mjk      szjk      epsz"
             : "Psz        Jel              Y           X         Z      megjegyzés";
}

std::vector<std::string> KjPrintLines(const TKoords& items, const TKjPrintParams& par) {
  std::vector<std::string> lines;
  for (const TKoord& p : items) {
    if (p.Psz < par.StartPsz || par.EndPsz < p.Psz) continue;
    if (par.Type == 2) {
      if (p.Vetulet != 0 || GetMapSheetCode(4, p.Y, p.X) != par.Sheet) continue;
    } else {
      if (par.Vetulet >= 0 && p.Vetulet != par.Vetulet) continue;
      if (p.Datum < par.StartDate || p.Datum > par.EndDate) continue;
      if (par.Forras >= 0 && p.Forras != par.Forras) continue;
      if (p.Apt != (par.Type == 0 ? 1 : 0)) continue;
    }
    lines.push_back(KjPrintLine(p, par.Mkj, par.Maxtiz));
  }
  std::sort(lines.begin(), lines.end());
  if (par.Type != 0) return lines;
  std::vector<std::string> out;
  out.reserve(lines.size() * 2);
  for (std::string& l : lines) {
    out.push_back(std::move(l));
    out.push_back(" ");
  }
  return out;
}

}  // namespace kv
