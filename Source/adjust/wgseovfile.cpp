/*
 * Converts text files of points between WGS84 and EOV in two passes over lines held in memory. The
 * first pass splits each line into a Record, the second converts the records with the set in use
 * and appends the results to text buffers. A point with an unusable field, without a set or
 * outside the area is skipped and noted in the result, while a coordinate or result that is not
 * finite stops the whole run by an exception. The files are written at the very end, so a
 * conversion that throws leaves no partial output.
 */
#include "adjust/wgseovfile.h"

#include <cmath>
#include <cstdlib>
#include <system_error>

#include "adjust/trafo.h"
#include "common/angutils.h"
#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/errors.h"
#include "common/usablevalues.h"
#include "common/vsstring.h"
#include "kvvetulet/kvvetulet.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

std::string F(int width, int decimals, double v) { return RealToText(width, decimals, v); }

// One point between the two passes. A, B, C are the three fields in file order: X, Y, Z (or
// latitude, longitude, height until converted) for WGS84 input, Y, X, H for EOV input. A record
// with Unreadable set stays in the list, so the second pass can report it in its place.
struct Record {
  std::string Psz, Note;
  double A = 0, B = 0, C = 0;
  size_t Line = 0;  // 1-based line of the input
  std::string Unreadable;  // why a coordinate field holds no usable number (the point is left out)
};

// A coordinate field: empty reads as 0; a text that is no number ("nan", "inf", "1e999", "12a")
// or a number beyond any coordinate leaves the point out, named.
double CoordinateField(Titem& it, size_t n, Record& r) {
  // The message below quotes r.Psz and r.Line, so both must be filled before the first call.
  const std::string text = TrimSpaces(GetItemStr(it, n));
  if (text.empty()) return 0;
  double v = 0;
  if (ParseNumber(text, v) && UsableValue(v)) return v;
  // The first bad field of a line gives the message; later ones do not overwrite it.
  if (r.Unreadable.empty())
    r.Unreadable = r.Psz + " (" + std::to_string(r.Line) + ". sor): a(z) " + std::to_string(n) + ". mező (" + text +
                   ") nem használható szám";
  // A placeholder: the second pass skips the record by its Unreadable text before using the value.
  return 0;
}

// The first pass handed its values to the second through a file with 3 decimals; the second pass
// converts those, so the values are rounded here as that file held them.
double AsPassed(double v) { return std::isfinite(v) ? std::strtod(RealToText(0, 3, v).c_str(), nullptr) : v; }
// For example 650000.12345 becomes 650000.123. Values that are not finite pass unchanged, so that
// the conversion can refuse them with the line named.
void RoundAsPassed(Record& r) {
  r.A = AsPassed(r.A);
  r.B = AsPassed(r.B);
  r.C = AsPassed(r.C);
}

// A conversion refused for one line (a coordinate or a result that is no finite number) names the
// file and the line.
template <class F>
bool ConvertLine(const fs::path& in, const Record& r, F&& convert) {
  // Only FormatError is rewrapped; FileError and the engine's errors pass through as they are. The
  // convert result, false when no set is available, is handed back unchanged.
  try {
    return convert();
  } catch (const FormatError& e) {
    throw FormatError(in.filename().string() + ", " + std::to_string(r.Line) + ". sor (" + r.Psz + "): " + e.what());
  }
}

// A point skipped as outside the area: its number and line, then why.
std::string OutsideEntry(const Record& r, const std::string& text) {
  return r.Psz + " (" + std::to_string(r.Line) + ". sor): " + text;
}

// The field separator the first line shows: ";", ",", a tab, else blanks.
char SeparatorOf(const std::string& line) {
  // The order of the tests decides mixed lines: "1;650000,5" gives ";", because a comma may stand
  // inside a field there.
  if (line.find(';') != std::string::npos) return ';';
  if (line.find(',') != std::string::npos) return ',';
  if (line.find('\t') != std::string::npos) return '\t';
  return ' ';
}

// The input's lines split into number, three numbers and the note. Lines with no field at all
// are no points. The first pass of the conversion: one step per line.
std::vector<Record> ReadRecords(const std::vector<std::string>& lines, size_t skip, char forcedSep,
                                const std::function<void()>& step) {
  std::vector<Record> out;
  // 0 means not known yet. The first line after the skipped ones then decides, and its separator
  // holds for the rest of the file.
  char sep = forcedSep;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Called before any continue, so skipped header lines and blank lines count towards the
    // progress too.
    if (step) step();
    if (i < skip) continue;
    const std::string line = Cp1250ToUtf8(lines[i]);
    if (sep == 0) sep = SeparatorOf(line);
    Titem it;
    InitItem(it);
    it.Sep = sep;
    it.Mode = 1;
    it.Text = line;
    if (SplitItem(it) == 0 || TrimSpaces(line).empty()) continue;
    Record r;
    // Counted over the whole input, skipped lines included, so messages give the line number an
    // editor shows.
    r.Line = i + 1;
    r.Psz = GetItemStr(it, 1);
    r.A = CoordinateField(it, 2, r);
    r.B = CoordinateField(it, 3, r);
    r.C = CoordinateField(it, 4, r);
    // The note is the rest of the line: a note of several words stays whole.
    r.Note = GetItemRest(it, 5);
    out.push_back(std::move(r));
  }
  return out;
}

// Collects a file's content: lines come in as UTF-8 and are stored as code page 1250 with CRLF
// ends.
struct Out {
  std::string s;
  void L(const std::string& line) {
    s += Utf8ToCp1250(line);
    s += "\r\n";
  }
};

// The tests follow the order in which the conversion picks its set: 7-parameter first, then
// automatic, then current. Keep the two in step, or the report would name a set that was not used.
void ReportHeader(Out& r, const TWgsEovInUse& use) {
  r.L("VsTrafo Transzformálási jegyzőkönyv: WGS84 -> EOV");
  r.L(std::string(80, '-'));
  r.L("");
  if (use.Seven && use.SevenPrm) {
    const TSevenPrm& p = *use.SevenPrm;
    r.L(" Alkalmazott transzformációs paraméterek: 7 paraméteres");
    r.L("  dx=" + F(8, 3, p.dx));
    r.L("  dy=" + F(8, 3, p.dy));
    r.L("  dz=" + F(8, 3, p.dz));
    r.L("  rx=" + F(8, 3, p.rx));
    r.L("  ry=" + F(8, 3, p.ry));
    r.L("  rz=" + F(8, 3, p.rz));
    r.L("   m=" + F(8, 3, p.m));
  } else if (use.Auto) {
    r.L(" Alkalmazott transzformációs paraméterek:");
    r.L("Automatikus paraméterkészlet használata");
  } else if (use.Current) {
    const TWgsEovPrm& p = *use.Current;
    r.L(" Alkalmazott transzformációs paraméterek: Kovandor - WgsEov");
    r.L("  Forgatómátrix: WGS -> EOV                                EOV -> WGS");
    for (int i = 0; i < 3; ++i)
      r.L("   |" + F(10, 6, p.R12[i][0]) + F(10, 6, p.R12[i][1]) + F(10, 6, p.R12[i][2]) + "|" + "          |" +
          F(10, 6, p.R21[i][0]) + F(10, 6, p.R21[i][1]) + F(10, 6, p.R21[i][2]) + "|");
    double y = 0, x = 0, h = 0;
    // The set stores its second centroid as GRS67 geocentric values, so it is turned into EOV for
    // the heading's columns.
    CentroidEov(p, y, x, h);
    r.L("  Súlypontok:");
    r.L("            X (EUREF89) Y (EUREF89) Z (EUREF89)   Y (EOV)     X (EOV)  H (EOV)");
    r.L(std::string(11, ' ') + F(12, 3, p.S1[0]) + F(12, 3, p.S1[1]) + F(12, 3, p.S1[2]) + F(12, 3, y) +
        F(11, 3, x) + F(8, 3, h));
  }
  r.L("");
  r.L(" Koordináták átszámítása:");
  r.L("");
  r.L("Psz         X (EUREF89) Y (EUREF89) Z (EUREF89)   Y (EOV)     X (EOV)  H (EOV) mj");
}

}  // namespace

bool SameOrEmptyFileNames(const fs::path& a, const fs::path& b) {
  if (a.empty() || b.empty() || a == b) return true;
  // With an error code the call does not throw. An output that does not exist yet gives false,
  // which is the usual case and means different files.
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

namespace {
// With 35 entries, 30 are listed and the last line says that 5 more follow.
std::string ListText(std::string text, const std::vector<std::string>& outside) {
  for (size_t i = 0; i < outside.size() && i < kWgsFileOutsideShown; ++i) text += "\n" + outside[i];
  if (outside.size() > kWgsFileOutsideShown)
    text += "\n... és még " + std::to_string(outside.size() - kWgsFileOutsideShown) + " pont";
  return text;
}
}  // namespace

std::string WgsFileOutsideText(const std::vector<std::string>& outside) {
  if (outside.empty()) return {};
  return ListText("Ezek a pontok kívül esnek az átszámítás területén, kimaradtak:", outside);
}

std::string WgsFileUnreadableText(const std::vector<std::string>& unreadable) {
  if (unreadable.empty()) return {};
  return ListText("Ezeknek a pontoknak egy koordinátája nem szám, kimaradtak:", unreadable);
}

// Only the last extension is replaced: "pontok.v2.txt" gives "pontok.v2.trjkv.txt".
fs::path WgsReportFileName(const fs::path& in) {
  fs::path r = in;
  r.replace_extension(".trjkv.txt");
  return r;
}

int64_t WgsFileLineCount(const fs::path& in) { return CountFileLines(in); }

TWgsFileResult ConvertWgsFileToEov(jengine::TJDLLServer& j, const TWgsEovInUse& use, const TWgsFileJob& job) {
  TWgsFileResult res;
  if (SameOrEmptyFileNames(job.In, job.Out)) return res;
  // The report is written after the points: an output under the report's name would be lost.
  if (SameOrEmptyFileNames(job.Out, WgsReportFileName(job.In)))
    throw FileError("A kimeneti fájl neve nem lehet a jegyzőkönyv neve: " + job.Out.string());
  res.Ran = true;
  const std::vector<std::string> lines = SplitRawLines(ReadFileBytes(job.In));
  // This format has 10 heading lines, which are skipped, and commas between its fields whatever
  // the first line shows.
  const bool spectrum = job.InFormat == 2;
  std::vector<Record> recs = ReadRecords(lines, spectrum ? 10 : 0, spectrum ? ',' : 0, job.Step);
  // Geographic triples become geocentric before the conversion.
  for (Record& r : recs) {
    // The zeros standing in for bad fields would pass the test below as a latitude and longitude.
    if (!r.Unreadable.empty()) continue;
    // Latitude 47.5 and longitude 19 add up to 66.5, so they are angles; geocentric X and Y in
    // Hungary add up to millions of metres.
    if (r.A + r.B < 720) {
      double x = 0, y = 0, z = 0;
      WgsToEur(DegToRad(r.A), DegToRad(r.B), r.C, &x, &y, &z);
      r.A = x, r.B = y, r.C = z;
    }
    // Rounding must follow the change to geocentric metres: three decimals of a degree would move
    // a point by tens of metres.
    RoundAsPassed(r);
  }

  Out rep, out;
  ReportHeader(rep, use);
  const int fmt = job.OutFormat;
  if (fmt == 4)
    // The names and notes are in code page 1250, which readers take only where it is declared.
    for (const char* l : {"  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1", "AC1009", "  9",
                          "$DWGCODEPAGE", "  3", "ANSI_1250", "  9", "$PDMODE",
                          " 70", "    34", "  9", "$PDSIZE", " 40", "0.0", "  0", "ENDSEC", "  0", "SECTION", "  2",
                          "TABLES", "  0", "ENDSEC", "  0", "SECTION", "  2", "BLOCKS", "  0", "ENDSEC", "  0",
                          "SECTION", "  2", "ENTITIES"})
      out.L(l);
  // Null unless the set in use is automatic. One object serves the whole file, so points with the
  // same nearest table points share a fit.
  const std::unique_ptr<TWgsEovAutoSets> sets = AutoSetsFor(use);
  const TWgsEovArea area(use);
  size_t lineNo = 0;
  for (const Record& r : recs) {
    // The distance from recs.data() is the record's index, so each record brings one step. With 12
    // lines and 9 records, 9 steps come here and 3 after the loop, which makes the pass 12; r must
    // stay a reference into recs.
    for (; lineNo < lines.size() && lineNo <= static_cast<size_t>(&r - recs.data()); ++lineNo)
      if (job.Step) job.Step();
    if (!r.Unreadable.empty()) {
      res.Unreadable.push_back(r.Unreadable);
      continue;
    }
    double y = 0, x = 0, h = 0;
    if (!ConvertLine(job.In, r, [&] { return WgsToEovInUse(j, use, r.A, r.B, r.C, y, x, h, sets.get()); })) {
      res.NoSet.push_back(r.Psz);
      continue;
    }
    // The area is defined in EOV, so it can be tested only after the conversion here; the other
    // direction tests it first.
    if (const std::string why = area.Refusal(y, x); !why.empty()) {
      res.Outside.push_back(OutsideEntry(r, WgsEovOutsideText(y, x, why)));
      continue;
    }
    ++res.Points;
    rep.L(PadRight(r.Psz, 10) + F(12, 3, r.A) + F(12, 3, r.B) + F(12, 3, r.C) + F(12, 3, y) + F(11, 3, x) +
          F(8, 3, h) + " " + r.Note);
    switch (fmt) {
      case 2:
        out.L(r.Psz + ";" + F(0, 3, y) + ";" + F(0, 3, x) + ";" + F(0, 3, h) + ";" + r.Note);
        break;
      case 3:
        // This form has two decimals and fixed columns, with the note in capitals or "..." in
        // place of an empty one.
        out.L(PadRight(r.Psz + ",", 13) + F(10, 2, y) + " " + F(10, 2, x) + " " + F(8, 2, h) +
              (r.Note.empty() ? std::string("...") : UpperCaseKv(r.Note)));
        break;
      case 4: {
        // EOV Y grows eastwards, so it goes under group 10, the drawing's horizontal axis, and X
        // under group 20. The texts below reuse both strings to sit exactly on the point.
        const std::string ys = F(0, 3, y), xs = F(0, 3, x);
        for (const std::string& l : {std::string("  0"), std::string("POINT"), std::string("  8"), std::string("0"),
                                     std::string(" 10"), ys, std::string(" 20"), xs, std::string(" 30"), F(0, 3, h)})
          out.L(l);
        // The point's number, 2.5 units high, starts at the point itself and lies at elevation 0,
        // while the POINT keeps its height.
        for (const std::string& l : {std::string("  0"), std::string("TEXT"), std::string("  8"), std::string("0"),
                                     std::string(" 10"), ys, std::string(" 20"), xs, std::string(" 30"),
                                     std::string("0.0"), std::string(" 40"), std::string("2.5"), std::string("  1"),
                                     r.Psz})
          out.L(l);
        // A point without a note gets no empty text.
        if (r.Note.empty()) break;
        // Group 73 with value 3 aligns the text by its top at the point given in groups 11 and 21.
        // The note therefore hangs below the point, under the number, and its baseline start in
        // group 20 is 2.5 lower.
        for (const std::string& l :
             {std::string("  0"), std::string("TEXT"), std::string("  8"), std::string("0"), std::string(" 10"), ys,
              std::string(" 20"), F(0, 3, x - 2.5), std::string(" 30"), std::string("0.0"), std::string(" 40"),
              std::string("2.5"), std::string("  1"), r.Note, std::string(" 11"), ys, std::string(" 21"), xs,
              std::string(" 31"), std::string("0.0"), std::string(" 73"), std::string("     3")})
          out.L(l);
        break;
      }
      // Format 1, and any number without a case of its own.
      default:
        out.L(r.Psz + F(14, 3, y) + F(14, 3, x) + F(14, 3, h) + " " + r.Note);
        break;
    }
  }
  // Steps for the lines that gave no record, so that this pass also reaches the full line count.
  for (; lineNo < lines.size(); ++lineNo)
    if (job.Step) job.Step();
  if (fmt == 4) {
    out.L("  0");
    out.L("ENDSEC");
    out.L("  0");
    out.L("EOF");
  }
  WriteFileAtomic(job.Out, out.s);
  WriteFileAtomic(WgsReportFileName(job.In), rep.s);
  return res;
}

TWgsFileResult ConvertEovFileToWgs(jengine::TJDLLServer& j, const TWgsEovInUse& use, const TWgsFileJob& job) {
  TWgsFileResult res;
  if (SameOrEmptyFileNames(job.In, job.Out)) return res;
  res.Ran = true;
  // Ran is already true, so the caller tells this from a refused file name by NotProvided. No
  // output is written.
  if (job.InFormat == 2 || job.InFormat == 3) {
    res.NotProvided = job.InFormat == 2 ? "Még nem kész: GeoProfi inp" : "Még nem kész: AutoCAD DXF inp";
    return res;
  }
  const std::vector<std::string> lines = SplitRawLines(ReadFileBytes(job.In));
  std::vector<Record> recs = ReadRecords(lines, 0, 0, job.Step);
  // No change of system is needed before rounding, as the fields are already metres: Y, X, H.
  for (Record& r : recs) RoundAsPassed(r);
  Out out;
  const int fmt = job.OutFormat;
  if (fmt == 3)
    for (const char* l : {"Version 2", "D WGS-84", "M DMS", "Z 0.000000"}) out.L(l);
  if (fmt == 4)
    for (const char* l :
         {"", "H  SOFTWARE NAME & VERSION", "I  PCX5 2.08", "",
          "H  R DATUM                IDX DA            DF            DX            DY            DZ",
          "M  G WGS 84               121 +0.000000e+00 +0.000000e+00 +0.000000e+00 +0.000000e+00 +0.000000e+00", "",
          "H  COORDINATE SYSTEM", "U  LAT LON DMS", "",
          "H  IDNT   LATITUDE    LONGITUDE    DATE      TIME     ALT   DESCRIPTION"})
      out.L(l);
  const std::unique_ptr<TWgsEovAutoSets> sets = AutoSetsFor(use);
  const TWgsEovArea area(use);
  size_t lineNo = 0;
  for (const Record& r : recs) {
    for (; lineNo < lines.size() && lineNo <= static_cast<size_t>(&r - recs.data()); ++lineNo)
      if (job.Step) job.Step();
    // Reached at the first record, so the loop ends there and the steps left over are made up
    // after it. An input without records leaves NotProvided empty.
    if (fmt == 3 || fmt == 4) {
      // Point records of these two forms are not provided: the file keeps its header.
      res.NotProvided = fmt == 3 ? "Még nincs kész: G7TOWIN out" : "Még nincs kész: Garmin out";
      break;
    }
    if (!r.Unreadable.empty()) {
      res.Unreadable.push_back(r.Unreadable);
      continue;
    }
    double xw = 0, yw = 0, zw = 0;
    // The input is already an EOV position, so a refused point costs no fit.
    if (const std::string why = area.Refusal(r.A, r.B); !why.empty()) {
      res.Outside.push_back(OutsideEntry(r, WgsEovOutsideText(r.A, r.B, why)));
      continue;
    }
    if (!ConvertLine(job.In, r, [&] { return EovToWgsInUse(j, use, r.A, r.B, r.C, xw, yw, zw, sets.get()); })) {
      res.NoSet.push_back(r.Psz);
      continue;
    }
    ++res.Points;
    // Eight decimals of a degree are about a millimetre on the ground, in line with the three
    // decimals of the metre values.
    if (fmt == 2) {
      double phi = 0, lam = 0, h = 0;
      EurToWgs(xw, yw, zw, &phi, &lam, &h);
      out.L(r.Psz + " " + F(0, 8, RadToDeg(phi)) + " " + F(0, 8, RadToDeg(lam)) + " " + F(0, 3, h) + " " + r.Note);
    } else {
      out.L(r.Psz + " " + F(0, 3, xw) + " " + F(0, 3, yw) + " " + F(0, 3, zw) + " " + r.Note);
    }
  }
  for (; lineNo < lines.size(); ++lineNo)
    if (job.Step) job.Step();
  WriteFileAtomic(job.Out, out.s);
  return res;
}

}  // namespace kv
