#include "kvmx/sokkia_sdr.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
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

// A face II pairs with a face I whose direction it meets, turned by 180, within this (degrees),
// as in the other readers that pair faces: a face II recorded under the wrong target is no
// second face of it.
constexpr double kFaceTolerance = 2.0;

const char* const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

double Direction(double deg) {
  deg = std::fmod(deg, 360.0);
  if (deg < 0) deg += 360.0;
  if (deg >= 360.0) deg -= 360.0;
  return deg;
}

// An angle in the file's unit as degrees.
double AngleToDeg(char unit, double value) {
  switch (unit) {
    case '2': return value * 9.0 / 10.0;
    case '3': return value * 9.0 / 160.0;
    default: return value;
  }
}

}  // namespace

double SdrHzAngle(const TSdrUnits& units, double value) {
  if (!HasValue(value)) return value;
  double x = AngleToDeg(units.angle, value);
  if (units.reversed) x = 360.0 - x;
  return Direction(x);
}

double SdrZenithAngle(const TSdrUnits& units, double value) {
  if (!HasValue(value)) return value;
  double x = AngleToDeg(units.angle, value);
  if (units.elevation) {
    x = 90.0 - x;
    if (x < 0) x += 360.0;
  }
  return x;
}

double SdrDistance(const TSdrUnits& units, double value) {
  if (!HasValue(value)) return value;
  return units.distance == '2' ? value * kSdrFoot : value;
}

std::string SdrInstrumentName(char code, const std::string& edmText, const std::string& edmSerial,
                              const std::string& theoText, const std::string& theoSerial) {
  static const struct {
    char code;
    const char* name;
  } kModels[] = {
      {'1', "Sokkia Manuális bevitel"},
      {'3', "Sokkia SET5A"},
      {'4', "Sokkia DT4/5/5A/20"},
      {'5', "Sokkia DT5 RedMini Combo"},
      {'6', "Sokkia SDM3E"},
      {'7', "Sokkia SDM3ER"},
      {'8', "Sokkia SDM3F"},
      {'9', "Sokkia SDM3FR"},
      {':', "Sokkia SET"},
      {';', "Sokkia DT2/4"},
      {'<', "Sokkia REDmini"},
      {'=', "Sokkia SET C"},
      {'>', "Sokkia NET2"},
      {'D', "Topcon GTS3"},
      {'E', "Topcon GTS3/ET1/ET2"},
      {'I', "Topcon GTS300"},
      {'N', "Wild T1000DI"},
      {'O', "Wild T2000DI"},
      {'P', "Wild T1600DI"},
      {'Q', "Wild T1000"},
      {'R', "Wild T2000"},
      {'S', "Wild T1600"},
      {'T', "Wild T1010"},
      {'U', "Wild T1010DI"},
      {'V', "Wild TC500/TC600"},
      {']', "Elta 3"},
      {'b', "Pentax PTS10"},
      {'c', "Pentax II or III"},
      {'g', "Geodimeter 400/500"},
      {'h', "Laser Range Finder ProSurvey 1000"},
      {'i', "Laser Range Finder Criterion 400"},
      {'v', "Nikon D50"},
      {'w', "Nikon A series"},
      {'x', "Elta 46"},
      {'y', "Elta Zeiss RL"},
  };
  std::string n = "................";
  for (const auto& m : kModels)
    if (m.code == code) n = m.name;
  n += "(gy.sz.: " + edmSerial + ")";
  if (edmText != theoText) n = "Távmérő: " + n + " Teodolit: " + theoText + " (gy.sz.: " + theoSerial + ")";
  return n;
}

namespace {

// Two characters of a date read as a number (blanks around allowed).
bool TwoDigits(std::string_view s, size_t pos, int& out) {
  if (s.size() < pos + 2) return false;
  std::string_view t = s.substr(pos, 2);
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (t.empty()) return false;
  out = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

}  // namespace

bool ParseSdrDate(std::string_view text, double& date) {
  int day = 0, year = 0;
  if (!TwoDigits(text, 0, day) || !TwoDigits(text, 7, year) || text.size() < 6) return false;
  std::string mon(text.substr(3, 3));
  for (char& c : mon)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  int month = 13;
  for (int i = 0; i < 12; ++i)
    if (mon == kMonths[i]) month = i + 1;
  year += year < 80 ? 2000 : 1900;
  const double d = month <= 12 ? EncodeDate(year, month, day) : 0.0;
  if (d == 0.0) return false;
  date = d;
  return true;
}

std::string FormatSdrDate(double dateTime) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  DecodeDate(dateTime, y, mo, d);
  DecodeTime(dateTime, h, mi, s, ms);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%s-%02d %02d:%02d", d, kMonths[(mo >= 1 && mo <= 12 ? mo : 1) - 1], y % 100, h,
                mi);
  return buf;
}

namespace {

// The record type of columns 1-2: leading blanks, then digits; -1 when they hold no digit.
int RecordType(std::string_view line) {
  size_t i = 0;
  while (i < 2 && i < line.size() && line[i] == ' ') ++i;
  int t = -1;
  for (; i < 2 && i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) t = (t < 0 ? 0 : t * 10) + (line[i] - '0');
  return t;
}

// A line of the file: the byte-order mark some tools put before the first record removed.
std::string_view RecordOf(const std::string& raw) {
  std::string_view l = raw;
  if (l.size() >= 3 && l.substr(0, 3) == "\xEF\xBB\xBF") l.remove_prefix(3);
  return l;
}

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsWellFormedUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += n + 1;
  }
  return true;
}

// A record as its columns stand. The instrument counts columns in characters; a tool that saved
// the file as UTF-8 (a header whose date names the month in another alphabet) gives some of them
// two or three bytes, which would move every later column. A line with such letters that is
// well-formed UTF-8 is read one byte a character, in code page 1250 like the rest of the file
// (letters the code page lacks become "?").
std::string_view ByCharacters(std::string_view line, std::string& store) {
  if (IsAscii(line) || !IsWellFormedUtf8(line)) return line;
  store = Utf8ToCp1250(line);
  return store;
}

// The text of n characters from column c (1-based), shorter when the line ends earlier, trimmed.
std::string Field(std::string_view line, size_t c, size_t n) {
  if (c - 1 >= line.size()) return std::string();
  return std::string(TrimBlanks(line.substr(c - 1, n)));
}

// One character of a column, blank when the line ends before it.
char Column(std::string_view line, size_t c) { return c - 1 < line.size() ? line[c - 1] : ' '; }

bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

struct FieldPos {
  size_t col, len;
};

// Where the fields of the records stand, for 16- and 4-character point numbers.
struct SdrLayout {
  FieldPos stPsz, stH, stJel;
  FieldPos signal;
  FieldPos target, dist, vert, hz, code;
  bool longIds;  // 07TP backsights and 09SO observations are read only then
};

constexpr SdrLayout kLongIds{{5, 16},  {69, 16}, {85, 16}, {5, 16},  {21, 16},
                             {37, 16}, {53, 16}, {69, 16}, {85, 16}, true};
constexpr SdrLayout kShortIds{{5, 4},   {39, 10}, {49, 16}, {5, 10},  {9, 4},
                              {13, 10}, {23, 10}, {33, 10}, {43, 16}, false};

bool ReadSdr(const std::string& file, TJkv& rec, const SdrLayout& lay) {
  const std::vector<std::string> lines = ReadRawLines(file);
  const TPointSignMap signs = TPointSignMap::FromSettings();
  const std::string name = FileNameOnly(file);
  rec.ApCount = 0;
  rec.MpCount = 0;
  rec.Header[0] = RecordNameOf(file);
  const std::string mjk = CutChars(name, kJkvApTextLen);
  TSdrUnits units;       // every import starts from the defaults
  TFacePairing pairing(kFaceTolerance);
  // The direction of the latest face I of each station and target, for the note on a face II
  // too far from it to pair.
  std::unordered_map<std::string, double> lastFaceOne;
  auto pairKey = [](int32_t ap, const std::string& psz) { return std::to_string(ap) + '\n' + psz; };
  int32_t k = 0;
  double signal = 0;
  double date = FileDateOnly(file);
  std::string recorder, instrument;
  size_t lineNo = 0;
  std::string_view line;
  std::string columns;  // a UTF-8 line as one byte a character

  auto number = [&](FieldPos p, double empty) {
    const std::string s = Field(line, p.col, p.len);
    if (s.empty()) return empty;
    double v = 0;
    if (!ParseNumber(s, v))
      FailImport(file, lineNo,
                 "a(z) " + std::to_string(p.col) + ". oszloptól álló érték nem szám: '" + Cp1250ToUtf8(s) + "'");
    return v;
  };
  auto text = [&](FieldPos p) { return Cp1250ToUtf8(Field(line, p.col, p.len)); };
  auto station = [&]() {
    if (k > 0) return k;
    AddImportAssumed(name + " " + std::to_string(lineNo) +
                     ". sor: mérés az első álláspont előtt, álláspont nélküli mérésként olvasva");
    return kJkvNoStation;
  };

  for (const std::string& raw : lines) {
    ++lineNo;
    line = ByCharacters(RecordOf(raw), columns);
    if (line.size() < 4) continue;
    const int type = RecordType(line);
    if (type < 0) {
      if (!IsBlank(line)) AddImportSkipped(name + " " + std::to_string(lineNo) + ". sor: nem SDR rekord");
      continue;
    }
    const std::string_view sub = line.substr(2, 2);
    switch (type) {
      case 0: {
        const std::string d = Field(line, 25, 16);
        if (!ParseSdrDate(d, date)) date = Now();
        const char a = Column(line, 41), l = Column(line, 42);
        if (a == ' ')
          units.angle = '1';
        else if (a == '1' || a == '2' || a == '3')
          units.angle = a;
        else
          FailImport(file, lineNo,
                     std::string("a szögek mértékegysége (41. oszlop: '") + a +
                         "') ismeretlen; fok (1), újfok (2) vagy mil (3) olvasható");
        if (l == ' ')
          units.distance = '1';
        else if (l == '1' || l == '2')
          units.distance = l;
        else
          FailImport(file, lineNo,
                     std::string("a távolságok mértékegysége (42. oszlop: '") + l +
                         "') ismeretlen; méter (1) vagy láb (2) olvasható");
        units.reversed = Column(line, 46) == '2';
        break;
      }
      case 1: {
        const std::string edm = Cp1250ToUtf8(Field(line, 6, 16));
        instrument = SdrInstrumentName(Column(line, 5), edm, Cp1250ToUtf8(Field(line, 22, 6)),
                                       Cp1250ToUtf8(Field(line, 28, 16)), Cp1250ToUtf8(Field(line, 44, 6)));
        rec.Header[3] = CutChars(instrument, kJkvHeaderLen);
        rec.Header[2] = CutChars(edm, kJkvHeaderLen);
        recorder = edm;
        units.elevation = Column(line, 51) == '2';
        break;
      }
      case 2: {
        TJkvAp& a = AddStation(rec, file, lineNo);
        k = rec.ApCount;
        a.Psz = StoredPointName(text(lay.stPsz));
        a.Jel = CutChars(signs.Map(text(lay.stJel)), kJkvJelLen);
        a.H = SdrDistance(units, number(lay.stH, 0.0));
        a.Datum = date;
        a.Zk = kJkvNoValue;
        a.Mjk = mjk;
        a.Ar = CutChars(recorder, kJkvApTextLen);
        a.Instr = CutChars(instrument, kJkvApTextLen);
        a.Tag = 1;
        a.RpCalc = 0;
        break;
      }
      case 3: signal = SdrDistance(units, number(lay.signal, 0.0)); break;
      case 7: {
        if (!lay.longIds || sub != "TP") break;
        const int32_t ap = station();
        const std::string psz = StoredPointName(text({21, 16}));
        const double hz = SdrHzAngle(units, number({53, 16}, 0.0));
        TJkvMp& m = AddObservation(rec, file, lineNo);
        m.Ap = ap;
        m.Psz = psz;
        m.L1 = m.L = hz;
        m.Z1 = m.Z = 90.0;
        m.L2 = m.Z2 = m.T1 = m.T2 = m.T = kJkvNoValue;
        m.Jm = signal;
        m.Apt = 1;
        break;
      }
      case 9: {
        const bool f1 = sub == "F1", so = lay.longIds && sub == "SO", f2 = sub == "F2";
        if (!f1 && !so && !f2) break;
        const std::string psz = StoredPointName(text(lay.target));
        const double dist = SdrDistance(units, number(lay.dist, kJkvNoValue));
        const double zen = CheckedZenith(SdrZenithAngle(units, number(lay.vert, 0.0)), file, lineNo);
        const double hz = SdrHzAngle(units, number(lay.hz, 0.0));
        const int32_t ap = station();
        if (f2) {
          if (const int32_t j = pairing.TakeFirst(ap, psz, hz)) {
            TJkvMp& m = rec.Mp[j];
            m.L2 = hz;
            m.Z2 = zen;
            m.T2 = dist;
            break;
          }
          // Face II without its face I: kept as an observation of its own, reduced to face I.
          const auto one = lastFaceOne.find(pairKey(ap, psz));
          if (one != lastFaceOne.end() && HasValue(one->second) && HasValue(hz)) {
            double d = std::fmod(hz - 180.0 - one->second, 360.0);
            if (d > 180.0) d -= 360.0;
            if (d <= -180.0) d += 360.0;
            AddImportAssumed(name + " " + std::to_string(lineNo) + ". sor: a(z) " + psz +
                             " pont II. távcsőállású irányának eltérése az I. távcsőállású irány + 180°-tól " +
                             FormatAngleDms(0, std::fabs(d)) + ", több a " + FormatAngleDms(0, kFaceTolerance) +
                             " tűrésnél: nem párosítva, önálló mérésként olvasva");
          }
          TJkvMp& m = AddObservation(rec, file, lineNo);
          m.Ap = ap;
          m.Psz = psz;
          m.L1 = m.Z1 = m.T1 = kJkvNoValue;
          m.L2 = hz;
          m.Z2 = zen;
          m.T2 = dist;
          m.L = HasValue(hz) ? Direction(hz - 180.0) : kJkvNoValue;
          m.Z = HasValue(zen) ? 360.0 - zen : kJkvNoValue;
          m.T = dist;
          m.Jm = signal;
          m.Apt = MatchRptFelt(psz, "") ? 1 : 0;
          break;
        }
        const std::string jel = CutChars(signs.Map(text(lay.code)), kJkvJelLen);
        TJkvMp& m = AddObservation(rec, file, lineNo);
        m.Ap = ap;
        m.Psz = psz;
        m.Jel = jel;
        m.L1 = m.L = hz;
        m.Z1 = m.Z = zen;
        m.T1 = m.T = dist;
        m.L2 = m.Z2 = m.T2 = kJkvNoValue;
        m.Jm = signal;
        m.Apt = MatchRptFelt(psz, jel) ? 1 : 0;
        // Only face-I observations take a face II; a set-out shot stands alone.
        if (f1) {
          pairing.AddFaceOne(ap, psz, rec.MpCount, hz);
          lastFaceOne[pairKey(ap, psz)] = hz;
        }
        break;
      }
      default: break;  // 08, 10, 13 and the other records carry nothing the record keeps
    }
  }
  ComputeFaceMeans(rec);
  return rec.ApCount > 0 && rec.MpCount > 0;
}

}  // namespace

uint8_t GetSdrPointIdMode(const std::string& file, size_t* lineNo) {
  if (lineNo) *lineNo = 0;
  size_t n = 0;
  std::string columns;
  for (const std::string& raw : ReadRawLines(file)) {
    ++n;
    const std::string_view line = ByCharacters(RecordOf(raw), columns);
    if (line.size() < 4 || RecordType(line) != 10) continue;
    if (lineNo) *lineNo = n;
    const char c = Column(line, 21);
    return c == '0' || c == '1' ? 14 : c == '2' ? 4 : 0;
  }
  return 0;
}

bool ReadSdrLongIds(const std::string& file, TJkv& rec, bool) { return ReadSdr(file, rec, kLongIds); }
bool ReadSdrShortIds(const std::string& file, TJkv& rec, bool) { return ReadSdr(file, rec, kShortIds); }

namespace {

// A text filled on the right, or right-aligned, to 16 characters; the record's fields hold no
// more, so a longer one would move every later column.
std::string Left16(const std::string& s) {
  if (Utf8Length(s) > 16) throw FormatError("túl hosszú mező: " + s);
  return s + std::string(16 - Utf8Length(s), ' ');
}
std::string Right16(const std::string& s) {
  if (Utf8Length(s) > 16) throw FormatError("túl hosszú mező: " + s);
  return std::string(16 - Utf8Length(s), ' ') + s;
}

void CheckSdrText(const std::string& text, const std::string& what, const std::string& station) {
  if (Utf8Length(text) > 16)
    throw FormatError("A mérési jegyzőkönyv nem írható Sokkia SDR formátumba: a(z) " + station + " álláspont " + what +
                      " (\"" + text + "\") 16 karakternél hosszabb, a formátum mezőjébe nem fér.");
}

template <typename Chosen>
void WriteSdr(const TJkv& rec, const Chosen& chosen, const std::string& fileName, const std::string& jobName) {
  const int32_t apCount = rec.ApCount > 0 ? rec.ApCount : 0;
  const std::vector<std::vector<int32_t>> byStation = ObservationsByStation(rec, chosen);
  for (int32_t i = 1; i <= apCount; ++i) {
    if (!chosen(i)) continue;
    const TJkvAp& a = rec.Ap[i];
    CheckSdrText(a.Psz, "pontszáma", a.Psz);
    CheckSdrText(a.Jel, "pontjele", a.Psz);
    for (int32_t j : byStation[static_cast<size_t>(i)]) {
      CheckSdrText(rec.Mp[j].Psz, "egyik mérésének pontszáma", a.Psz);
      CheckSdrText(rec.Mp[j].Jel, "egyik mérésének pontjele", a.Psz);
    }
  }
  std::string out;
  auto put = [&](const std::string& utf8) {
    out += Utf8ToCp1250(utf8);
    out += "\r\n";
  };
  auto number = [&](double v, int decimals) {
    const std::string s = FormatFixed(v, decimals);
    if (s.size() > 16)
      throw FormatError("A mérési jegyzőkönyv nem írható Sokkia SDR formátumba: a(z) " + s +
                        " érték nem fér a formátum 16 karakteres mezőjébe.");
    return Left16(s);
  };
  // The header: the date at column 25 in the form the reader takes, the units at 41-46.
  std::string head = "00NMSDR33 V04-04.02";
  head.resize(24, ' ');
  head += FormatSdrDate(Now());
  head.resize(40, ' ');
  put(head + "113121");
  // The job record: column 21 says 16-character point numbers, so the name fills at most 5-19.
  std::string job = CutChars(jobName, 15);
  job += std::string(15 - Utf8Length(job), ' ');
  put("10NM" + job + " 121111");
  put("13NMKovandor SDR-MJK Export v1.0");
  bool signalWritten = false;
  double lastSignal = 0;
  std::unordered_set<std::string> laterTwoFace;
  std::vector<bool> asSetOut;
  for (int32_t i = 1; i <= apCount; ++i) {
    if (!chosen(i)) continue;
    const TJkvAp& a = rec.Ap[i];
    put("02TP" + Right16(a.Psz) + Left16("0.000") + Left16("0.000") + Left16("0.000") + number(a.H, 3) + a.Jel);
    const std::vector<int32_t>& obs = byStation[static_cast<size_t>(i)];
    // A face II pairs with the first face-I observation of its target that has none: a
    // single-face observation before a two-face one to the same target is written as a
    // set-out shot, which takes no face II.
    laterTwoFace.clear();
    asSetOut.assign(obs.size(), false);
    for (size_t n = obs.size(); n-- > 0;) {
      const TJkvMp& m = rec.Mp[obs[n]];
      if (HasValue(m.L1) && HasValue(m.L2))
        laterTwoFace.insert(m.Psz);
      else if (laterTwoFace.count(m.Psz))
        asSetOut[n] = true;
    }
    for (size_t n = 0; n < obs.size(); ++n) {
      const TJkvMp& m = rec.Mp[obs[n]];
      if (!signalWritten || m.Jm != lastSignal) {
        put("03NM" + FormatFixed(m.Jm, 3));
        lastSignal = m.Jm;
        signalWritten = true;
      }
      auto obsLine = [&](const char* tag, double t, double z, double l) {
        put(std::string(tag) + Right16(a.Psz) + Right16(m.Psz) + number(t, 3) + number(z, 6) + number(l, 6) + m.Jel);
      };
      if (HasValue(m.L1) && HasValue(m.L2)) {
        obsLine("09F1", m.T1, m.Z1, m.L1);
        obsLine("09F2", m.T2, m.Z2, m.L2);
      } else {
        obsLine(asSetOut[n] ? "09SO" : "09F1", m.T, m.Z, m.L);
      }
    }
  }
  WriteFileAtomic(WithDefaultExtension(fileName, ".sdr"), out);
}

}  // namespace

}  // namespace kv

using namespace kv;

extern "C" {

bool import_sdr33_mjk(const std::string& FileName, TJkv& Rec, bool Flag) {
  return RunImport(FileName, Rec, [&] {
    DebugLog("kvmx.import_sdr33_mjk.begin");
    size_t line = 0;
    switch (GetSdrPointIdMode(FileName, &line)) {
      case 14: return ReadSdrLongIds(FileName, Rec, Flag);
      case 4: return ReadSdrShortIds(FileName, Rec, Flag);
      default:
        FailImport(FileName, line,
                   line == 0 ? "a fájlban nincs 10-es (feladat) rekord, amely megadná a pontszámok hosszát"
                             : "a 10-es (feladat) rekord 21. oszlopa nem adja meg a pontszámok hosszát "
                               "(1: 16 karakteres, 2: 4 karakteres)");
    }
  });
}

bool import_sdr20_mjk(const std::string& FileName, TJkv& Rec, bool Flag) {
  return RunImport(FileName, Rec, [&] {
    DebugLog("kvmx.import_sdr20_mjk.begin");
    return ReadSdrShortIds(FileName, Rec, Flag);
  });
}

bool import_sdr_mjk(const std::string& FileName, TJkv& Rec, bool Flag) {
  ImportNoteScope note;
  if (IsSdr20File(FileName)) return import_sdr20_mjk(FileName, Rec, Flag);
  if (IsSdr33File(FileName) || IsSrx30File(FileName)) return import_sdr33_mjk(FileName, Rec, Flag);
  if (IsScrFile(FileName)) return import_scr_mjk(FileName, Rec, Flag);
  SetImportFailure("Ismeretlen formátumú mérési jegyzőkönyv (egyik ismert formátumnak sem felel meg): " + FileName);
  return false;
}

void export_sdr33_mjk(const TJkv& Rec, const TApIDList& Stations, const std::string& FileName,
                      const std::string& JobName) {
  const TStationSelection chosen(Stations, Rec.ApCount);
  WriteSdr(Rec, chosen, FileName, JobName);
}

void export_sdr20_mjk(const TJkv& Rec, const std::string& FileName, const std::string& JobName) {
  WriteSdr(
      Rec, [](int32_t) { return true; }, FileName, JobName);
}

}  // extern "C"
