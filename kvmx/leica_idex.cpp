/*
 * Reads an IDEX file into a TJkv record in two passes over lines that are trimmed and converted to
 * UTF-8 beforehand. The first pass gathers project data, units and point codes, so these may stand
 * after the sightings that need them. The second adds a station at a SETUP line and turns SLOPE
 * records into face readings of the latest station. Both passes take the block limits from tables
 * built in advance, and the declared units are tried out between them. Face means are computed
 * last, when the readings of both faces are stored.
 */
#include "kvmx/leica_idex.h"

#include <cctype>
#include <cmath>
#include <unordered_map>

#include "common/angutils.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/errors.h"
#include "common/gama_debug.h"
#include "common/importnote.h"
#include "common/usablevalues.h"
#include "common/vsstring.h"
#include "common/commatext.h"
#include "kvmx/face_reading.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"

namespace kv {

namespace {

std::string Upper(std::string_view s) { return UpperCaseKv(s); }

// The FormatError carries no file or line; the import code catches it and adds them through
// FailImport.
double Number(std::string_view value) {
  double v = 0;
  if (!ParseNumber(value, v)) throw FormatError("'" + std::string(value) + "' nem szám");
  return v;
}

bool OneOf(const std::string& u, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (u == n) return true;
  return false;
}

}  // namespace

std::vector<std::string> SplitIdexRecord(std::string_view line) {
  // Trailing blanks go before the semicolon is looked for, so "A,B; " and "A,B;" both become
  // "A,B". Only one semicolon is removed.
  std::string_view l = line;
  while (!l.empty() && static_cast<unsigned char>(l.back()) <= ' ') l.remove_suffix(1);
  if (!l.empty() && l.back() == ';') l.remove_suffix(1);
  return SplitCommaText(l);
}

bool IdexDate(std::string_view text, double& date) {
  std::string t(text);
  // With the separators blanked, "12-03-2004/10:15" becomes "12 03 2004 10 15"; the first three
  // parts are the date and a time after them is ignored.
  for (char& c : t)
    if (c == '-' || c == '/' || c == ':' || c == '.') c = ' ';
  const std::vector<std::string> parts = SplitCommaText(t);
  if (parts.size() < 3) return false;
  int v[3];
  for (int i = 0; i < 3; ++i) {
    double x = 0;
    // The range is checked before the cast to int, so a huge or fractional number is refused here
    // and cannot overflow. The month has to pass its own check before it indexes kDays.
    if (!ParseNumber(parts[static_cast<size_t>(i)], x) || x != std::floor(x) || x < 1 || x > 9999) return false;
    v[i] = static_cast<int>(x);
  }
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int d = v[0], m = v[1], y = v[2];
  if (m < 1 || m > 12) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // February gets a 29th day in leap years: 29 2 2000 passes, 29 2 1900 does not. The caller's
  // date is written only after this check, so a refused text leaves it as it was.
  if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
  date = EncodeDate(y, m, d);
  return true;
}

// The unit is compared exactly, in capitals; the import passes it through Upper when it reads the
// UNITS block.
double IdexAngleToDeg(std::string_view value, const std::string& unit) {
  const double v = Number(value);
  // Packed DMS is no decimal fraction: 12.3045 means 12 degrees 30 minutes 45 seconds, that is
  // 12.5125 degrees. The form is checked first, as digits that cannot be minutes or seconds would
  // otherwise give a wrong angle unnoticed.
  if (unit == "DMS") {
    if (!IsPackedDms(v))
      throw FormatError("a(z) '" + std::string(value) + "' érték nem DDD.MMSS alakú szög");
    return DmsToDeg(v);
  }
  if (OneOf(unit, {"DEGREE", "DEGREES", "DEG", "DEC_DEG"})) return v;
  if (OneOf(unit, {"GON", "GONS", "GRAD", "GRADS"})) return v * 0.9;
  // Counts 6400 mils to the circle, so 1600 mil gives 90 degrees.
  if (OneOf(unit, {"MIL", "MILS"})) return v * 360.0 / 6400.0;
  if (OneOf(unit, {"RAD", "RADIAN", "RADIANS"})) return RadToDeg(v);
  if (unit.empty()) throw FormatError("a fájl nem adja meg a szögek mértékegységét (UNITS / ANGULAR)");
  throw FormatError("a szögek mértékegysége (" + unit + ") nem alakítható át fokra");
}

double IdexLengthToMetres(std::string_view value, const std::string& unit) {
  const double v = Number(value);
  // A missing linear unit is taken as metres, whereas a missing angular unit is an error in
  // IdexAngleToDeg.
  if (unit.empty() || OneOf(unit, {"METRE", "METRES", "METER", "METERS", "M"})) return v;
  if (OneOf(unit, {"FEET", "FOOT", "FT", "INT_FEET"})) return v * 0.3048;
  // The US survey foot is defined by 3937 ft = 1200 m and differs slightly from the 0.3048 m foot
  // above, which shows on long distances.
  if (OneOf(unit, {"US_FEET", "USFEET", "US_FOOT", "US_SURVEY_FEET"})) return v * 1200.0 / 3937.0;
  throw FormatError("a hosszak mértékegysége (" + unit + ") nem alakítható át méterre");
}

}  // namespace kv

using namespace kv;

namespace {

struct TIdexProject {
  std::string name, op, instrument;
  double date = 0;
  bool dated = false;
};

struct TIdexUnits {
  std::string angular, linear;
};

bool Contains(const std::string& l, const char* a, const char* b) {
  return l.find(a) != std::string::npos || l.find(b) != std::string::npos;
}

// The end of every block of one kind: for each line, the first line at or after it that closes
// the block or opens another block of that kind (lines.size() when none). An unclosed block thus
// ends where the next one begins, and a damaged file of many unclosed blocks still reads in
// linear time.
template <typename Opens>
std::vector<size_t> BlockEnds(const std::vector<std::string>& lines, const char* end, Opens opens) {
  // One entry more than there are lines, so that the callers' lookup at i + 1 stays in range when
  // a block opens on the last line.
  std::vector<size_t> next(lines.size() + 1, lines.size());
  // Filled from the back, each line takes its own index or the answer of the line after it. For
  // PROJECT, NAME, PROJECT, END PROJECT the table is 0, 2, 2, 3, 4: the block opened at 0 looks up
  // entry 1 and ends at 2.
  for (size_t i = lines.size(); i-- > 0;) next[i] = lines[i] == end || opens(lines[i]) ? i : next[i + 1];
  return next;
}

// Column positions count from 0, and -1 marks a column the header does not name.
struct SlopeColumns {
  int tgtNo = -1, tgtId = -1, hz = -1, vz = -1, sdist = -1, refHt = -1;
  size_t needed = 0;  // fields a data line must have
};

SlopeColumns ReadSlopeColumns(const std::string& header) {
  std::string t;
  std::string_view h = header;
  // The names in the parentheses of the opening line.
  for (size_t i = 0; i < h.size();) {
    // The keyword is dropped as well as the parentheses and blanks, otherwise it would stick to
    // the first name: "SLOPE (TgtNo, Hz)" is reduced to "TgtNo,Hz".
    if (h.compare(i, 5, "SLOPE") == 0) {
      i += 5;
      continue;
    }
    const char c = h[i++];
    if (c != '(' && c != ')' && c != ' ' && c != '\t') t += c;
  }
  SlopeColumns c;
  const std::vector<std::string> names = SplitCommaText(t);
  int highest = -1;
  for (size_t i = 0; i < names.size(); ++i) {
    const int pos = static_cast<int>(i);
    int* slot = names[i] == "TgtNo" ? &c.tgtNo : names[i] == "TgtID" ? &c.tgtId : names[i] == "Hz" ? &c.hz
              : names[i] == "Vz" ? &c.vz : names[i] == "SDist" ? &c.sdist : names[i] == "RefHt" ? &c.refHt : nullptr;
    // Of a name given twice the first position counts.
    if (slot && *slot < 0) {
      *slot = pos;
      if (pos > highest) highest = pos;
    }
  }
  // Only recognised columns count: with TgtNo, TgtID, Hz, Vz and an unknown fifth name the highest
  // position is 3 and 4 fields are needed, so a record may leave out the fifth. With no known name
  // this is 0.
  c.needed = static_cast<size_t>(highest + 1);
  return c;
}

}  // namespace

extern "C" bool import_idex_mjk(const std::string& FileName, TJkv& Rec, bool /*Flag*/) {
  return RunImport(FileName, Rec, [&] {
    std::vector<std::string> lines = ReadRawLines(FileName);
    // Files are indented with tabs as often as with blanks: a tab counts as a blank.
    for (std::string& l : lines) {
      for (char& c : l)
        if (c == '\t') c = ' ';
      // Trimming lets the block keywords be compared as whole lines, and the conversion comes
      // before any text is stored in the record.
      l = TrimSpaces(Cp1250ToUtf8(l));
    }
    const TPointSignMap signs = TPointSignMap::FromSettings();
    const std::string file = FileNameOnly(FileName);
    // Takes the index from 0 and reports the line number from 1.
    auto skip = [&](size_t i, const std::string& why) {
      AddImportSkipped(file + " " + std::to_string(i + 1) + ". sor: " + why);
    };
    Rec.Header[0] = RecordNameOf(FileName);
    Rec.ApCount = 0;
    Rec.MpCount = 0;

    auto equals = [](const char* k) { return [k](const std::string& l) { return l == k; }; };
    auto contains = [](const char* a, const char* b) { return [a, b](const std::string& l) { return Contains(l, a, b); }; };
    const std::vector<size_t> projectEnd = BlockEnds(lines, "END PROJECT", equals("PROJECT"));
    const std::vector<size_t> instrumentsEnd = BlockEnds(lines, "END INSTRUMENTS", contains("INSTRUMENTS(", "INSTRUMENTS ("));
    const std::vector<size_t> unitsEnd = BlockEnds(lines, "END UNITS", equals("UNITS"));
    const std::vector<size_t> pointsEnd = BlockEnds(lines, "END POINTS", contains("POINTS(", "POINTS ("));
    // A SETUP block's own records come before its sightings.
    const std::vector<size_t> setupEnd = BlockEnds(lines, "END SETUP", [](const std::string& l) {
      return l == "SETUP" || Contains(l, "SLOPE(", "SLOPE (");
    });
    const std::vector<size_t> slopeEnd = BlockEnds(lines, "END SLOPE", contains("SLOPE(", "SLOPE ("));
    // The project, the units and the point database, each over the whole file.
    TIdexProject project;
    TIdexUnits units;
    std::unordered_map<std::string, std::string> pointCodes;  // point number -> code, first wins
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      if (l == "PROJECT") {
        // The lookup starts one line below the opening, because the opening line itself counts as
        // an end in the table and would give an empty block.
        const size_t end = projectEnd[i + 1];
        for (size_t k = i + 1; k < end; ++k) {
          const std::vector<std::string> f = SplitIdexRecord(lines[k]);
          if (f.size() < 2) continue;
          if (f[0] == "NAME") project.name = f[1];
          else if (f[0] == "OPERATOR") project.op = f[1];
          else if (f[0] == "CREATION_DATE") {
            if (IdexDate(f[1], project.date)) project.dated = true;
            else skip(k, "a létrehozás dátuma (" + f[1] + ") nem dátum; az álláspontok a mai dátumot kapják");
          }
        }
      } else if (Contains(l, "INSTRUMENTS(", "INSTRUMENTS (")) {
        const size_t end = instrumentsEnd[i + 1];
        for (size_t k = i + 1; k < end; ++k) {
          const std::vector<std::string> f = SplitIdexRecord(lines[k]);
          // The first record with more than three fields names the instrument; shorter ones before
          // it are passed over.
          if (f.size() > 3) {
            project.instrument = f[0];
            break;
          }
        }
      } else if (l == "UNITS") {
        const size_t end = unitsEnd[i + 1];
        for (size_t k = i + 1; k < end; ++k) {
          const std::vector<std::string> f = SplitIdexRecord(lines[k]);
          if (f.size() < 2) continue;
          if (f[0] == "ANGULAR") units.angular = Upper(f[1]);
          else if (f[0] == "LINEAR") units.linear = Upper(f[1]);
        }
      } else if (Contains(l, "POINTS(", "POINTS (")) {
        const size_t end = pointsEnd[i + 1];
        // Declared inside the branch, so a code is inherited within one POINTS block but not
        // carried into the next.
        std::string code;
        for (size_t k = i + 1; k < end; ++k) {
          const std::vector<std::string> f = SplitIdexRecord(lines[k]);
          // The point number is field 0 and the code field 5, but a record must have at least 8
          // fields to be used.
          if (f.size() <= 7) continue;
          if (!TrimSpaces(f[5]).empty()) code = f[5];  // an empty code inherits the one before it
          pointCodes.emplace(f[0], code);
        }
      }
    }
    // A unit that cannot be converted fails here, before anything is read in it.
    // (An undeclared angular unit fails only when an angle is read.)
    try {
      // The value 0 is only a probe: the result is thrown away and just the exception for the unit
      // matters.
      if (!units.angular.empty()) IdexAngleToDeg("0", units.angular);
      IdexLengthToMetres("0", units.linear);
    } catch (const FormatError& e) {
      FailImport(FileName, 0, e.what());
    }
    const double stationDate = project.dated ? project.date : Today();

    // A face II is paired only when its direction is within 2 degrees of the reverse of face I.
    TFacePairing pairing(2.0);
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      if (l == "SETUP") {
        // The project data is the same for the whole file and is copied into each station, cut to
        // the length the text fields hold.
        TJkvAp& a = AddStation(Rec, FileName, i + 1);
        a.Mjk = CutChars(project.name, kJkvApTextLen);
        a.Fn = CutChars(project.op, kJkvApTextLen);
        a.Instr = CutChars(project.instrument, kJkvApTextLen);
        a.Datum = stationDate;
        a.Zk = kJkvNoValue;
        a.Tag = 1;
        a.RpCalc = 0;
        const size_t end = setupEnd[i + 1];
        for (size_t k = i + 1; k < end; ++k) {
          const std::vector<std::string> f = SplitIdexRecord(lines[k]);
          if (f.size() < 2) continue;
          if (f[0] == "STN_ID") {
            a.Psz = StoredPointName(f[1]);
          } else if (f[0] == "INST_HT") {
            // Read as every other number of the file ("15.6e-1" is 1.56); a metre sign written
            // after it ("1.560m") is no part of it. A height that is no usable number is left
            // out (no height), and said so with its line.
            std::string v = TrimSpaces(f[1]);
            // A lone "m" is kept, so it fails as a number instead of becoming empty. With feet
            // declared, "1.56m" goes to ParseNumber with its sign, since a metre value must not be
            // scaled as feet.
            if (v.size() > 1 && (v.back() == 'm' || v.back() == 'M') && (units.linear.empty() ||
                OneOf(units.linear, {"METRE", "METRES", "METER", "METERS", "M"})))
              v.pop_back();
            double h = 0;
            if (!ParseNumber(v, h)) {
              skip(k, "a műszermagasság (INST_HT " + f[1] + ") nem használható szám, kimarad (az álláspont magasság nélkül)");
              continue;
            }
            h = IdexLengthToMetres(v, units.linear);
            // Tested after the conversion, so the limits apply to metres whatever the file's unit
            // is.
            if (!UsableValue(h)) {
              skip(k, "a műszermagasság (INST_HT " + f[1] + ") " + UnusableReason(h) +
                          ", kimarad (az álláspont magasság nélkül)");
              continue;
            }
            a.H = h;
          }
        }
        // The SETUP block's own records are read; a SLOPE block inside it is read by this loop.
      } else if (Contains(l, "SLOPE(", "SLOPE (")) {
        const SlopeColumns c = ReadSlopeColumns(l);
        // Target, direction and zenith angle are required; point number, distance and target
        // height may be missing.
        for (const auto& [col, name] : {std::pair{c.tgtId, "TgtID"}, std::pair{c.hz, "Hz"}, std::pair{c.vz, "Vz"}})
          if (col < 0) FailImport(FileName, i + 1, std::string("a SLOPE blokk fejéből hiányzik a(z) ") + name + " oszlop");
        const size_t end = slopeEnd[i + 1];
        for (size_t k = i + 1; k < end; ++k) {
          if (lines[k].empty()) continue;
          const std::vector<std::string> f = SplitIdexRecord(lines[k]);
          // This check is what makes the indexing in field below valid: every column found in the
          // header is below c.needed.
          if (f.size() < c.needed) {
            skip(k, "kevesebb mező, mint amennyit a SLOPE blokk feje megad");
            continue;
          }
          // An absent column reads as empty text, so it is handled like an empty field and the
          // reading keeps its initial value.
          auto field = [&](int col) { return col >= 0 ? TrimSpaces(f[static_cast<size_t>(col)]) : std::string(); };
          TFaceReading r;
          try {
            r.psz = StoredPointName(field(c.tgtId));
            if (c.tgtNo >= 0) {
              // The code comes from the point database by target number, while the name comes from
              // the record itself; a number not in the database leaves the code unset.
              const auto it = pointCodes.find(field(c.tgtNo));
              if (it != pointCodes.end()) r.jel = CutChars(signs.Map(it->second), kJkvJelLen);
            }
            const std::string hz = field(c.hz), vz = field(c.vz), sd = field(c.sdist), rh = field(c.refHt);
            if (!hz.empty()) r.l = IdexAngleToDeg(hz, units.angular);
            if (!vz.empty()) r.z = IdexAngleToDeg(vz, units.angular);
            if (!sd.empty()) {
              const double t = IdexLengthToMetres(sd, units.linear);
              // A distance of zero or less is stored as no value, so it does not enter as a
              // measured length.
              r.t = t > 0 ? t : kJkvNoValue;
            }
            if (!rh.empty()) r.jm = IdexLengthToMetres(rh, units.linear);
          } catch (const FormatError& e) {
            // A value that cannot be read stops the import, unlike a record that is too short,
            // which is only noted and left out.
            FailImport(FileName, k + 1, e.what());
          }
          // Rec.ApCount is the number of the latest station, so the sightings belong to the SETUP
          // read last; before the first one it is 0.
          StoreFaceReading(Rec, pairing, Rec.ApCount, r, false, FileName, k + 1);
        }
        if (end > i + 1) i = end - 1;  // the closing line, or the next opening, is looked at next
      }
    }
    ComputeFaceMeans(Rec);
    NoteUnpairedFaceTwo(Rec, pairing, FileName);
    DebugLogFmt("idex.import_idex_mjk(%s)-> nap=%d, nmp=%d", FileName.c_str(), Rec.ApCount, Rec.MpCount);
    // A file with stations but no sightings, or the reverse, does not count as imported.
    return Rec.ApCount > 0 && Rec.MpCount > 0;
  });
}
