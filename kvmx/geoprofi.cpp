#include "kvmx/geoprofi.h"

#include <cmath>
#include <vector>

#include "common/angutils.h"
#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/errors.h"
#include "common/gama_debug.h"
#include "common/importnote.h"
#include "common/vsstring.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"

namespace kv {

namespace {

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::optional<double> ParseGeoProfiDate(std::string_view line) {
  const double today = Today();
  std::string text = UpperCaseKv(line);
  for (char& c : text)
    if (c == '.' || c == '-' || c == ',') c = ' ';
  std::vector<std::string> words;
  Titem item;
  InitItem(item);
  item.Text = text;
  const size_t count = SplitItem(item);
  for (size_t i = 1; i <= count; ++i) words.push_back(GetItemStr(item, i));
  if (words.size() <= 3) return today;
  static const char* const kHu[] = {"JAN", "FEB", "MAR", "APR", "MAJ", "JUN", "JUL", "AUG", "SZE", "OKT", "NOV", "DEC"};
  static const char* const kEn[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  int monthByName = 0;
  for (const std::string& w : words) {
    for (int m = 0; m < 12 && monthByName == 0; ++m)
      if (w == kHu[m]) monthByName = m + 1;
    for (int m = 0; m < 12 && monthByName == 0; ++m)
      if (w == kEn[m]) monthByName = m + 1;
    if (monthByName) break;
  }
  const std::string& y = words[1];
  const std::string& d = words[3];
  if (!AllDigits(y) || !AllDigits(d) || (!monthByName && !AllDigits(words[2]))) return today;
  if (y.size() > 6 || d.size() > 6 || (!monthByName && words[2].size() > 6)) return std::nullopt;  // no such year
  int year = std::stoi(y);
  const int month = monthByName ? monthByName : std::stoi(words[2]);
  const int day = std::stoi(d);
  if (year < 80) year += 2000;
  else if (year < 100) year += 1900;
  if (month < 1 || month > 12 || day < 1 || year < 1) return std::nullopt;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;
  return EncodeDate(year, month, day);
}

}  // namespace kv

using namespace kv;

namespace {

// The fields of a line. Words are separated by blanks or tabs. The book's own layout has fixed
// columns: the tag in 1-2, the point number from column 4, the code in 17-26 and the values
// right-aligned after it (a direction from column 28 to 35, whatever its width). A sighting or
// station line whose code columns are blank has an empty code, and its values are the words after
// those columns; a line with more words there than its values is one written without the columns
// and is split at blanks.
struct Line {
  std::vector<std::string> f;
  std::string Field(size_t n) const { return n >= 1 && n <= f.size() ? f[n - 1] : std::string(); }
};

constexpr size_t kCodeFrom = 16;  // column 17, 0-based
constexpr size_t kCodeTo = 26;    // one past column 26

bool BlankCodeColumns(std::string_view raw) {
  if (raw.size() <= kCodeTo) return false;
  for (size_t i = kCodeFrom; i < kCodeTo; ++i)
    if (raw[i] != ' ') return false;
  return true;
}

void SplitLine(Line& l, std::string_view raw) {
  l.f.clear();
  const std::string_view tag = raw.substr(0, 3);
  const bool station = tag == "AP ";
  if ((station || tag == "KE " || tag == "RP " || tag == "T1 " || tag == "T2 ") && BlankCodeColumns(raw)) {
    const std::vector<std::string_view> number = SplitBlanks(raw.substr(2, kCodeFrom - 2));
    std::vector<std::string_view> values = SplitBlanks(raw.substr(kCodeFrom));
    // The station line ends with a row of "=" after its instrument height.
    size_t counted = values.size();
    if (station)
      while (counted > 0 && values[counted - 1].starts_with('=')) --counted;
    const size_t most = station ? 1 : 3;
    if (number.size() == 1 && counted >= 1 && counted <= most) {
      l.f.push_back(Cp1250ToUtf8(raw.substr(0, 2)));
      l.f.push_back(Cp1250ToUtf8(number[0]));
      l.f.emplace_back();
      for (std::string_view w : values) l.f.push_back(Cp1250ToUtf8(w));
      return;
    }
  }
  for (std::string_view w : SplitBlanks(raw)) l.f.push_back(Cp1250ToUtf8(w));
}

// A packed DDD.MMSS angle of field n in degrees; -99999 when the field is empty.
double PackedField(const Line& l, size_t n, const std::string& file, size_t lineNo) {
  const std::string s = l.Field(n);
  if (s.empty()) return kJkvNoValue;
  double v = 0;
  if (!ParseNumber(s, v)) FailImport(file, lineNo, "a(z) " + std::to_string(n) + ". mező nem szám: " + s);
  if (!IsPackedDms(v))
    FailImport(file, lineNo, "a(z) " + std::to_string(n) + ". mező nem fok.percmásodperc alakú szög: " + s);
  return DmsToDeg(v);
}

double NumberField(const Line& l, size_t n, double missing, const std::string& file, size_t lineNo) {
  const std::string s = l.Field(n);
  if (s.empty()) return missing;
  double v = 0;
  if (!ParseNumber(s, v)) FailImport(file, lineNo, "a(z) " + std::to_string(n) + ". mező nem szám: " + s);
  return v;
}

// The face readings of face f (tag "T1" or "T2") of the file, given to the observations read in
// the first pass. Each face line goes to the earliest observation of the same station and point
// number that has no reading of that face yet; on files where the k-th face-or-RP line belongs to
// the k-th observation this is the same observation. A face line without such an observation
// fails the import with the book's own message, naming the observation the line stands for.
bool ReadGeoProfiFaces(const std::string& file, const std::vector<std::string>& lines, int face, TJkv& rec) {
  const std::string tag = face == 1 ? "T1" : "T2";
  TFacePairing pairing;  // the format tests no direction
  for (int32_t j = 1; j <= rec.MpCount; ++j) pairing.AddFaceOne(rec.Mp[j].Ap, rec.Mp[j].Psz, j, kJkvNoValue);
  int32_t station = 0, counter = 0;
  size_t lineNo = 0;
  Line l;
  for (const std::string& raw : lines) {
    ++lineNo;
    SplitLine(l, raw);
    if (l.f.empty()) continue;
    const std::string t = l.Field(1);
    if (t == "AP") {
      ++station;
    } else if (t == "RP") {
      ++counter;
    } else if (t == tag) {
      ++counter;
      const std::string psz = StoredPointName(l.Field(2));
      const int32_t j = pairing.TakeFirst(station > 0 ? station : kJkvNoStation, psz, kJkvNoValue);
      if (j == 0) {
        const std::string expected = counter <= rec.MpCount ? rec.Mp[counter].Psz : std::string();
        SetImportFailure("Hibás mérési jegyzőkönyv formátum!\nA hiba helye: " + FileNameOnly(file) + " " +
                         std::to_string(lineNo) + ". sor \n\rA hiba oka: a középértékben (KE) tárolt pontszám (" +
                         expected + ") nem egyezik a " + tag + " távcsőállásban tárolt pontszámmal (" + psz + ")");
        return false;
      }
      TJkvMp& m = rec.Mp[j];
      (face == 1 ? m.L1 : m.L2) = PackedField(l, 4, file, lineNo);
      (face == 1 ? m.Z1 : m.Z2) = CheckedZenith(PackedField(l, 5, file, lineNo), file, lineNo);
      (face == 1 ? m.T1 : m.T2) = NumberField(l, 6, kJkvNoValue, file, lineNo);
    }
  }
  return true;
}

}  // namespace

extern "C" bool import_geoprofi_mjk(const std::string& FileName, TJkv& Rec, bool /*Flag*/) {
  return RunImport(FileName, Rec, [&] {
    DebugLog("kvmx.import_geoprofi_mjk.begin");
    const std::vector<std::string> lines = ReadRawLines(FileName);
    const TPointSignMap signs = TPointSignMap::FromSettings();
    Rec.ApCount = 0;
    Rec.MpCount = 0;
    double date = FileTimeToDateTime(FileName);
    double signal = 0;
    std::string surveyor, recorder;
    Rec.Header[0] = RecordNameOf(FileName);
    const std::string mjk = CutChars(FileNameOnly(FileName), kJkvApTextLen);
    size_t lineNo = 0;
    Line l;
    auto number = [&](size_t n, double missing) { return NumberField(l, n, missing, FileName, lineNo); };
    auto angle = [&](size_t n) { return PackedField(l, n, FileName, lineNo); };
    for (const std::string& raw : lines) {
      ++lineNo;
      if (raw.size() >= 2 && raw[0] == 'A' && raw[1] == 'R') {
        // The recorder's text is in the DOS letter codes: convert the bytes before anything else.
        const std::vector<std::string_view> w = SplitBlanks(raw);
        if (!w.empty() && w[0] == "AR") {
          const std::string_view rest = TrimBlanks(std::string_view(raw).substr(2));
          std::string text = Cp1250ToUtf8(Convert852To1250(std::string(rest)));
          if (text == "PSION Org. -- Geo-Code programmal.") text = "PSION Org + GeoCode";
          Rec.Header[2] = CutChars(text, kJkvHeaderLen);
          recorder = text;
          continue;
        }
      }
      SplitLine(l, raw);
      if (l.f.empty()) continue;
      const std::string tag = l.Field(1);
      if (tag == "FN") {
        const std::string_view rest = TrimBlanks(TrimBlanks(std::string_view(raw)).substr(2));
        surveyor = l.f.size() >= 2 ? Cp1250ToUtf8(rest) : std::string();
        Rec.Header[1] = CutChars(surveyor, kJkvHeaderLen);
      } else if (tag == "DT") {
        const std::string text = Cp1250ToUtf8(raw);
        const std::optional<double> d = ParseGeoProfiDate(text);
        if (!d) FailImport(FileName, lineNo, "a dátum nem létező naptári nap: " + std::string(TrimBlanks(text)));
        date = *d;
      } else if (tag == "AP") {
        TJkvAp& a = AddStation(Rec, FileName, lineNo);
        a.Psz = StoredPointName(l.Field(2));
        a.Jel = CutChars(signs.Map(l.Field(3)), kJkvJelLen);
        a.H = number(4, 0.0);
        a.Datum = date;
        a.Zk = kJkvNoValue;
        a.Mjk = mjk;
        a.Fn = CutChars(surveyor, kJkvApTextLen);
        a.Ar = CutChars(recorder, kJkvApTextLen);
        a.Tag = 1;
        a.RpCalc = 0;
      } else if (tag == "JM") {
        signal = number(2, 0.0);
      } else if (tag == "KE" || tag == "RP") {
        TJkvMp& m = AddObservation(Rec, FileName, lineNo);
        m.Ap = Rec.ApCount > 0 ? Rec.ApCount : kJkvNoStation;
        m.Psz = StoredPointName(l.Field(2));
        m.Jel = CutChars(signs.Map(l.Field(3)), kJkvJelLen);
        m.L1 = m.L2 = m.Z1 = m.Z2 = m.T1 = m.T2 = kJkvNoValue;
        m.L = angle(4);
        m.Z = CheckedZenith(angle(5), FileName, lineNo);
        m.T = number(6, kJkvNoValue);
        m.Jm = signal;
        m.Tir = kJkvNoValue;
        m.Apt = tag == "KE" ? 1 : 0;
      }
    }
    if (!ReadGeoProfiFaces(FileName, lines, 1, Rec) || !ReadGeoProfiFaces(FileName, lines, 2, Rec)) return false;
    ComputeFaceMeans(Rec);
    DebugLog("kvmx.import_geoprofi_mjk.end");
    return Rec.ApCount > 0 && Rec.MpCount > 0;
  });
}

namespace {

// A blank-separated field of at least width + 1 characters that always ends in a blank, so that a
// long point number never runs into the next field.
std::string Field(const std::string& text, int width) {
  std::string f = PadRight(text, width);
  if (Utf8Length(text) > static_cast<size_t>(width)) f += ' ';
  return f;
}

// The distance field: empty when not measured, else at least 9 characters with a leading blank.
std::string DistanceText(double t) {
  if (!(t > 0)) return {};
  std::string s = PadLeft(FormatFixed(t, 3), 8);
  if (s.empty() || s[0] != ' ') s.insert(0, " ");
  return s;
}

void CheckWord(const std::string& text, const std::string& what, const TJkvAp& station, bool mayBeEmpty) {
  if ((!mayBeEmpty && text.empty()) || text.find_first_of(" \t") != std::string::npos)
    throw FormatError("A mérési jegyzőkönyv nem írható GeoProfi formátumba: a(z) " + station.Psz +
                      " álláspont " + what + " (\"" + text + "\") " +
                      (text.empty() ? "üres." : "szóközt tartalmaz, amely a formátumban mezőhatár."));
}

}  // namespace

extern "C" void export_geoprofi_mjk(const TJkv& Rec, const TApIDList& Stations, const std::string& FileName) {
  const TStationSelection chosen(Stations, Rec.ApCount);
  const std::vector<std::vector<int32_t>> byStation = ObservationsByStation(Rec, chosen);
  // Everything the format cannot hold is refused before a byte is written.
  for (int32_t i = 1; i <= Rec.ApCount; ++i) {
    if (!chosen(i)) continue;
    const TJkvAp& a = Rec.Ap[i];
    CheckWord(a.Psz, "pontszáma", a, false);
    CheckWord(a.Jel, "pontjele", a, true);
    for (int32_t j : byStation[static_cast<size_t>(i)]) {
      const TJkvMp& m = Rec.Mp[j];
      CheckWord(m.Psz, "egyik mérésének pontszáma", a, false);
      CheckWord(m.Jel, "egyik mérésének pontjele", a, true);
      if (!HasValue(m.L) || !HasValue(m.Z))
        throw FormatError("A mérési jegyzőkönyv nem írható GeoProfi formátumba: a(z) " + a.Psz + " álláspont " +
                          m.Psz + " pontra mért irányából hiányzik az " +
                          (HasValue(m.L) ? "zenitszög." : "irányérték."));
    }
  }
  std::string out;
  auto line = [&](const std::string& utf8) {
    out += Utf8ToCp1250(utf8);
    out += "\r\n";
  };
  out += "AR " + EncodeDosLetters(Utf8ToCp1250(Rec.Header[2])) + "\r\n";
  line("FN " + Rec.Header[1]);
  auto sightLine = [&](const char* tag, const TJkvMp& m, double l, double z, double t) {
    line(std::string(tag) + " " + Field(m.Psz, 12) + Field(m.Jel.empty() ? "..." : m.Jel, 10) +
         FormatAngleDddMmss(l) + " " + FormatAngleDddMmss(z) + DistanceText(t));
  };
  // The signal height as the reader will have it (it starts at 0 and is never reset), and the
  // last one written, which the book forgets between base and detail points.
  double readerSignal = 0;
  double lastWritten = kJkvNoValue;
  auto signalLine = [&](double jm) {
    const double rounded = std::round(jm * 100.0) / 100.0;
    if ((rounded != 0 && rounded != lastWritten) || rounded != readerSignal) {
      line("JM " + FormatFixed(jm, 2));
      lastWritten = rounded;
      readerSignal = rounded;
    }
  };
  for (int32_t i = 1; i <= Rec.ApCount; ++i) {
    if (!chosen(i)) continue;
    const TJkvAp& a = Rec.Ap[i];
    line("DT " + FormatShortDate(a.Datum));
    line("AP " + Field(a.Psz, 12) + Field(a.Jel.empty() ? "..." : a.Jel, 10) + FormatFixed(a.H, 2) +
         " ===================");
    const std::vector<int32_t>& obs = byStation[static_cast<size_t>(i)];
    bool faces = false;
    for (int32_t j : obs) {
      const TJkvMp& m = Rec.Mp[j];
      if (!m.Apt) continue;
      faces = HasValue(m.L1) && HasValue(m.L2) && HasValue(m.Z1) && HasValue(m.Z2);
      if (faces) {
        sightLine("T1", m, m.L1, m.Z1, m.T1);
        sightLine("T2", m, m.L2, m.Z2, m.T2);
      }
    }
    if (faces) line("FV -------------------");
    for (int32_t j : obs) {
      const TJkvMp& m = Rec.Mp[j];
      if (!m.Apt) continue;
      signalLine(m.Jm);
      sightLine("KE", m, m.L, m.Z, m.T);
    }
    lastWritten = kJkvNoValue;
    for (int32_t j : obs) {
      const TJkvMp& m = Rec.Mp[j];
      if (m.Apt) continue;
      signalLine(m.Jm);
      sightLine("RP", m, m.L, m.Z, m.T);
    }
  }
  WriteFileAtomic(WithDefaultExtension(FileName, ".mjk"), out);
}
