/*
 * Picks points out of a coordinate list and lays them out as text lines in aligned columns.
 * KjPrintLines filters the points, has KjPrintWidthsOf measure the ones taken, and hands the same
 * widths to the header and to each line, which is what keeps them aligned. KjSheetList and
 * KjNumberList draw sorted lists without duplicates from the same kind of input.
 */
#include "core/kjprint.h"

#include <algorithm>

#include "common/vsappend.h"
#include "common/vsstring.h"

namespace kv {

namespace {

// The bounds themselves are outside. A point with Y and X exchanged fails, because Y has to be
// above 400000 and X below it.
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

// Type 2 goes by range and sheet and ignores Apt; type 0 takes the points with Apt 1, other types
// those with Apt 0, and both ignore sheet.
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

TKjPrintWidths KjPrintWidthsOf(const std::vector<const TKoord*>& points, int maxtiz) {
  TKjPrintWidths w;
  // The number and code pads give one blank after a text of their width, so does the number
  // column before Y; X and Z need room for a blank of their own.
  size_t psz = 0, jel = 0, y = 0, x = 0, z = 0, mjk = 0, szjk = 0, erpsz = 0;
  std::string t;
  // Formats with width 0 to get the length of the number's own text; t is shared by the calls so
  // that its buffer is reused.
  auto len = [&](double v) {
    t.clear();
    AppendRealToText(t, 0, maxtiz, v);
    return t.size();
  };
  for (const TKoord* p : points) {
    psz = std::max(psz, Utf8Length(p->Psz));
    jel = std::max(jel, Utf8Length(p->Jel));
    y = std::max(y, len(p->Y));
    // An X text of 12 characters counts as 13, so the column grows from 12 to 13 and a blank is
    // left after Y.
    x = std::max(x, len(p->X) + 1);
    z = std::max(z, len(p->Z) + 1);
    mjk = std::max(mjk, Utf8Length(p->Mjk));
    szjk = std::max(szjk, Utf8Length(p->Szjk));
    erpsz = std::max(erpsz, Utf8Length(p->ErPsz));
  }
  // Widths only grow from the layout's: with no points, or only short texts, the defaults stay.
  w.Mjk = std::max<int>(w.Mjk, static_cast<int>(mjk));
  w.Szjk = std::max<int>(w.Szjk, static_cast<int>(szjk));
  w.ErPsz = std::max<int>(w.ErPsz, static_cast<int>(erpsz));
  w.Psz = std::max<int>(w.Psz, static_cast<int>(psz));
  w.Jel = std::max<int>(w.Jel, static_cast<int>(jel));
  w.Y = std::max<int>(w.Y, static_cast<int>(y));
  w.X = std::max<int>(w.X, static_cast<int>(x));
  w.Z = std::max<int>(w.Z, static_cast<int>(z));
  return w;
}

std::string KjPrintLine(const TKoord& p, bool mkj, int maxtiz, const TKjPrintWidths& w) {
  std::string l = PadRight(p.Psz, w.Psz) + PadRight(p.Jel, w.Jel) + RealToText(w.Y, maxtiz, p.Y) +
                  RealToText(w.X, maxtiz, p.X) + RealToText(w.Z, maxtiz, p.Z);
  // The blank before each of these columns is written out here, so their widths are measured
  // without one.
  if (mkj) l += " " + PadLeft(p.Mjk, w.Mjk) + " " + PadLeft(p.Szjk, w.Szjk) + " " + PadLeft(p.ErPsz, w.ErPsz);
  return l;
}

std::string KjPrintHeader(bool mkj, const TKjPrintWidths& w) {
  // The header of the layout's widths, cut at the column bounds: number [0, 11), code [11, 22),
  // Y [22, 34), X [34, 46), Z [46, 55), the rest. A text column widens at its end, a number
  // column at its start, as its numbers are right-aligned.
  const std::string h = mkj ? "Psz        Jel              Y           X         Z           mjk      szjk      epsz"
                            : "Psz        Jel              Y           X         Z      megjegyzés";
  const TKjPrintWidths d;
  // A width below the layout's gives no blanks; without the clamp the negative number would turn
  // into a huge size_t.
  auto blanks = [](int n) { return std::string(static_cast<size_t>(std::max(0, n)), ' '); };
  // With Psz widened from 10 to 13, three blanks follow the first 11 characters and every later
  // header moves right by three. The cuts count bytes, which works because the text before them is
  // ASCII; the accented letter is in the tail that is copied whole.
  const std::string front = h.substr(0, 11) + blanks(w.Psz - d.Psz) + h.substr(11, 11) + blanks(w.Jel - d.Jel) +
                            blanks(w.Y - d.Y) + h.substr(22, 12) + blanks(w.X - d.X) + h.substr(34, 12) +
                            blanks(w.Z - d.Z);
  if (!mkj) return front + h.substr(46);
  // mjk [55, 65), szjk [65, 75), epsz [75, 85), each right-aligned over its texts.
  return front + h.substr(46, 9) + blanks(w.Mjk - d.Mjk) + h.substr(55, 10) + blanks(w.Szjk - d.Szjk) +
         h.substr(65, 10) + blanks(w.ErPsz - d.ErPsz) + h.substr(75);
}

std::vector<std::string> KjPrintLines(const TKoords& items, const TKjPrintParams& par, std::string* header) {
  std::vector<const TKoord*> taken;
  for (const TKoord& p : items) {
    // Both ends are included: from "1" to "2" takes "10" but not "20". An empty EndPsz shuts out
    // every non-empty number.
    if (p.Psz < par.StartPsz || par.EndPsz < p.Psz) continue;
    if (par.Type == 2) {
      // The sheet list is bound to projection 0 and passes by the projection, date, source and
      // kind filters.
      if (p.Vetulet != 0 || GetMapSheetCode(4, p.Y, p.X) != par.Sheet) continue;
    } else {
      if (par.Vetulet >= 0 && p.Vetulet != par.Vetulet) continue;
      if (p.Datum < par.StartDate || p.Datum > par.EndDate) continue;
      if (par.Forras >= 0 && p.Forras != par.Forras) continue;
      if (p.Apt != (par.Type == 0 ? 1 : 0)) continue;
    }
    taken.push_back(&p);
  }
  const TKjPrintWidths w = KjPrintWidthsOf(taken, par.Maxtiz);
  if (header) *header = KjPrintHeader(par.Mkj, w);
  std::vector<std::string> lines;
  lines.reserve(taken.size());
  for (const TKoord* p : taken) lines.push_back(KjPrintLine(*p, par.Mkj, par.Maxtiz, w));
  // Each line begins with its padded number, so sorting whole lines orders them by number first
  // and by code among equal numbers. This has to come before the blank lines are added, as those
  // would all sort to the front.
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
