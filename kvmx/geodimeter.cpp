/*
 * Reads Geodimeter JOB text into a TJkv record and writes such a record back out. Import walks the
 * lines once with a small state machine: a station line opens a station, a sighting line opens an
 * observation, and the lines after them fill in whichever is open. An observation is completed
 * only when the next one, the next station or the end of the file arrives, because its means and
 * slope distance depend on which lines were present. Export writes the labels in the order this
 * reader relies on, using one fixed unit setting.
 */
#include "kvmx/geodimeter.h"

#include <cmath>
#include <cstdio>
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

// Turns a failed parse into a FormatError, which the import's angle and distance lambdas catch and
// report with the line number.
double Number(std::string_view value) {
  double v = 0;
  if (!ParseNumber(value, v)) throw FormatError("'" + std::string(value) + "' nem szám");
  return v;
}

// The index counts from zero, so 2 is the distance digit and 3 the angle digit. A text too short
// for the index is rejected here, so callers may then index units at the same place in their own
// messages.
char UnitDigit(std::string_view units, size_t index) {
  if (units.size() <= index || units[index] < '0' || units[index] > '9')
    throw FormatError("a mértékegységek értéke (23=" + std::string(units) + ") hibás");
  return units[index];
}

// A packed angle that really is DDD.MMSS, below 360 degrees.
bool IsJobPackedDms(double v) { return std::fabs(v) < 360.0 && IsPackedDms(v); }

}  // namespace

// With unit 1 a value of 100 gives 90 degrees, with unit 4 a value of 1600 gives 90, and with unit
// 2 the value 12.3045 is 12° 30' 45", or 12.5125. Only the packed form is limited to less than 360
// degrees; the other units are scaled as they come.
double JobAngleToDeg(std::string_view value, std::string_view units) {
  const double v = Number(value);
  switch (UnitDigit(units, 3)) {
    case '1': return v * 360.0 / 400.0;
    case '2':
      if (!IsJobPackedDms(v)) throw FormatError("a(z) '" + std::string(value) + "' érték nem DDD.MMSS alakú szög");
      return DmsToDeg(v);
    case '3': return v;
    case '4': return v * 360.0 / 6400.0;
    default:
      throw FormatError("a szögek mértékegysége (23=" + std::string(units) + ", " + units[3] +
                        ") nem alakítható át fokra");
  }
}

double JobDistanceToMetres(std::string_view value, std::string_view units) {
  const double v = Number(value);
  switch (UnitDigit(units, 2)) {
    case '1': return v;
    // The US survey foot, 1200/3937 m, not the international foot of 0.3048 m: 1000 ft gives
    // 304.8006 m.
    case '2': return v * 0.3048006096012192;
    default:
      throw FormatError("a távolságok mértékegysége (23=" + std::string(units) + ", " + units[2] +
                        ") nem alakítható át méterre");
  }
}

// Compares whole raw lines, so point 12 does not match "2=121". The lines are not converted from
// the file's code page, so the point must be given in the same bytes. Each call reads the file
// again.
bool IsJobBasePoint(const std::string& file, std::string_view point) {
  const std::string a = "2=" + std::string(point), b = "62=" + std::string(point);
  for (const std::string& l : ReadRawLines(file))
    if (l == a || l == b) return true;
  return false;
}

std::string FormatJobAngle(double deg, bool direction) {
  // Rounding to whole seconds comes before the split into parts, so a carry reaches the minutes
  // and degrees: 12.99999 degrees becomes 46800 seconds and prints as 13.0000.
  double total = std::round(deg * 3600.0);
  if (direction) {
    // Wrapping after the rounding keeps a direction below 360: 359.99999 degrees rounds to 1296000
    // seconds and prints as 0.0000. A negative direction gets a full circle added, while other
    // angles keep their sign.
    total = std::fmod(total, 1296000.0);
    if (total < 0) total += 1296000.0;
  }
  const bool negative = total < 0;
  const long long s = static_cast<long long>(std::fabs(total));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%lld.%02lld%02lld", negative ? "-" : "", s / 3600, (s % 3600) / 60, s % 60);
  return buf;
}

}  // namespace kv

using namespace kv;

extern "C" bool import_job_mjk(const std::string& FileName, TJkv& Rec, bool /*Flag*/) {
  return RunImport(FileName, Rec, [&] {
    const double fileDate = FileDateOnly(FileName);
    DebugLog(FileName + " dátum: " + FormatShortDate(fileDate));
    const std::vector<std::string> raw = ReadRawLines(FileName);
    const TPointSignMap signs = TPointSignMap::FromSettings();
    // Point numbers that stand after "2=" or "62=" somewhere in the file: a foresight to one of
    // them is a base-point observation. One pass, so reading stays linear.
    std::unordered_set<std::string> basePoints;
    // Collected before the main loop because a point may be sighted first and occupied only later
    // in the file. Names are converted to UTF-8 here because they are looked up with converted
    // values.
    for (const std::string& l : raw) {
      if (l.rfind("2=", 0) == 0) basePoints.insert(Cp1250ToUtf8(l.substr(2)));
      else if (l.rfind("62=", 0) == 0) basePoints.insert(Cp1250ToUtf8(l.substr(3)));
    }
    Rec.ApCount = 0;
    Rec.MpCount = 0;
    Rec.Header[0] = RecordNameOf(FileName);
    Rec.Header[3] = "Geodimeter";
    const std::string mjk = CutChars(FileNameOnly(FileName), kJkvApTextLen);
    // Units apply from the line that sets them onwards, since the conversion lambdas read this
    // variable at each call. Until then the default holds.
    std::string units = kJobDefaultUnits;
    bool unitsGiven = false;
    double signal = 0;
    enum { None, Station, Observation } state = None;
    TJkvMp* obs = nullptr;  // the current observation, none before the first 5 or 62 line
    // What the current observation was given: instruments that write face readings only leave
    // out the means (7, 8) and may give a horizontal distance (11) instead of a slope one (9).
    bool meanL = false, meanZ = false, slope = false;
    double horizontal = kJkvNoValue;
    // Runs before a new station or observation is added, so obs never stays in use across an add.
    // The order matters: the face means must be settled first, because the slope distance is
    // computed from the final zenith angle.
    auto finishObservation = [&] {
      if (!obs) return;
      if (!meanL) obs->L = kJkvNoValue;
      // Z starts at 90 degrees. That default is kept when no zenith line came at all, but is
      // cleared when only face readings came, so that their mean can take its place.
      if (!meanZ && (HasValue(obs->Z1) || HasValue(obs->Z2))) obs->Z = kJkvNoValue;
      FaceMeansOfObservation(*obs);  // fills only what the instrument left out
      // A slope distance (9) wins over a horizontal one (11) whichever of the two lines came
      // first.
      if (HasValue(horizontal) && !slope) {
        SlopeFromHorizontal(horizontal, obs->Z, obs->T);
        obs->T1 = obs->T;
        obs->T2 = kJkvNoValue;
      }
      obs = nullptr;
      meanL = meanZ = slope = false;
      horizontal = kJkvNoValue;
    };
    size_t lineNo = 0;
    Titem item;
    InitItem(item);
    item.Sep = '=';
    item.Mode = 1;
    auto angle = [&](const std::string& value) {
      if (value.empty()) return kJkvNoValue;
      try {
        return JobAngleToDeg(value, units);
      } catch (const FormatError& e) {
        double v = 0;
        // The value is a number but not a packed angle, and the default unit was only assumed. For
        // example 95.7500 would mean 75 minutes, so the message names the missing unit line as
        // well as the value.
        if (!unitsGiven && ParseNumber(value, v))
          FailImport(FileName, lineNo,
                     "a fájl nem adja meg a szögek mértékegységét (23-as sor), és a(z) '" + value +
                         "' érték nem olvasható DDD.MMSS alakú szögként");
        FailImport(FileName, lineNo, e.what());
      }
    };
    // The caller chooses what an empty value means: 0 for heights, kJkvNoValue for measured
    // distances.
    auto distance = [&](const std::string& value, double empty) {
      if (value.empty()) return empty;
      try {
        return JobDistanceToMetres(value, units);
      } catch (const FormatError& e) {
        FailImport(FileName, lineNo, e.what());
      }
    };
    for (const std::string& r : raw) {
      ++lineNo;
      // A station line with point number 0 opens nothing, so the lines after it still belong to
      // the station before. The export refuses a station numbered 0 for this reason.
      if (r == "2=0") continue;
      const std::string line = Cp1250ToUtf8(r);
      if (TrimSpaces(line).empty()) continue;
      item.Text = line;
      const size_t count = SplitItem(item);
      const size_t eq = line.find('=');
      int32_t label = 0;
      // The label must survive the trip to a number and back, so "07=" or "7a=" is noted as
      // skipped and not read as label 7. The assignment inside the condition has to come before
      // the test that uses label.
      if (eq == std::string::npos || eq == 0 || count < 1 || (label = TextToInt(GetItemStr(item, 1))) <= 0 ||
          TrimSpaces(GetItemStr(item, 1)) != IntToText(label)) {
        AddImportSkipped(FileNameOnly(FileName) + " " + std::to_string(lineNo) + ". sor: nem címke=érték alakú");
        continue;
      }
      const std::string value = count >= 2 ? TrimSpaces(GetItemStr(item, 2)) : std::string();
      // Stations are numbered from 1, so the last one sits at ApCount. The pointer is fetched anew
      // for each line and is null until the first station.
      TJkvAp* station = Rec.ApCount > 0 ? &Rec.Ap[Rec.ApCount] : nullptr;
      switch (label) {
        case 23:
          units = value;
          unitsGiven = true;
          try {
            // Checking both digits here makes a malformed unit line fail at its own line number. A
            // digit with no conversion, such as 5, fails only when a value needs it.
            UnitDigit(units, 2);
            UnitDigit(units, 3);
          } catch (const FormatError& e) {
            FailImport(FileName, lineNo, e.what());
          }
          break;
        case 2: {
          finishObservation();
          TJkvAp& a = AddStation(Rec, FileName, lineNo);
          a.Psz = StoredPointName(value);
          a.Datum = fileDate;
          a.Zk = kJkvNoValue;
          a.Mjk = mjk;
          a.Instr = "Geodimeter";
          a.Tag = 1;
          a.RpCalc = 0;
          obs = nullptr;
          state = Station;
          break;
        }
        case 3:
          if (station) station->H = distance(value, 0.0);
          state = Station;
          break;
        case 4:
          // Label 4 serves both stations and sightings, so the state decides who gets the code.
          // After a sighting that was skipped for lack of a station, obs is null and the code is
          // dropped.
          if (state == Station && station) station->Jel = CutChars(signs.Map(value), kJkvJelLen);
          else if (state == Observation && obs) obs->Jel = CutChars(signs.Map(value), kJkvJelLen);
          break;
        case 5:
        case 62: {
          finishObservation();
          if (!station) {
            AddImportSkipped(FileNameOnly(FileName) + " " + std::to_string(lineNo) +
                             ". sor: mérés az első álláspont előtt (" + value + ")");
            obs = nullptr;
            state = Observation;
            break;
          }
          TJkvMp& m = AddObservation(Rec, FileName, lineNo);
          m.Psz = StoredPointName(value);
          // Label 62 marks a base point directly; a sighting under label 5 counts as one too if
          // its number is found in the set gathered beforehand.
          m.Apt = label == 62 || basePoints.count(value) ? 1 : 0;
          m.L1 = m.L2 = m.L = m.Z1 = m.Z2 = m.T1 = m.T2 = kJkvNoValue;
          m.Z = 90.0;
          m.T = kJkvNoValue;  // no distance line: not measured
          m.Ap = Rec.ApCount;
          obs = &m;
          state = Observation;
          break;
        }
        case 6:
          // An empty height line repeats the last height read, which is 0 at the start.
          if (!value.empty()) signal = distance(value, 0.0);
          if (obs) obs->Jm = signal;
          state = Observation;
          break;
        case 7: case 24: case 17: case 8: case 25: case 18: {
          // Converted even when no observation is open, so an unreadable angle stops the import
          // wherever it stands.
          const double v = angle(value);
          if (obs) {
            double& target = label == 7 ? obs->L : label == 24 ? obs->L1 : label == 17 ? obs->L2
                           : label == 8 ? obs->Z : label == 25 ? obs->Z1 : obs->Z2;
            const bool zenith = label == 8 || label == 25 || label == 18;
            target = zenith ? CheckedZenith(v, FileName, lineNo) : v;
            if (label == 7) meanL = true;
            if (label == 8) meanZ = true;
          }
          state = Observation;
          break;
        }
        case 9:
          if (obs) {
            obs->T = distance(value, kJkvNoValue);
            obs->T1 = obs->T;
            obs->T2 = kJkvNoValue;
            slope = true;
          }
          state = Observation;
          break;
        case 11:
          // Only stored for now: the zenith angle may come on a later line, or only as the mean of
          // the two faces.
          if (obs) horizontal = distance(value, kJkvNoValue);
          state = Observation;
          break;
        // The position of the separator tells the three date forms apart. Text in none of them
        // leaves the station's date unchanged, while a recognised but impossible date, such as
        // 29-02-2023, sets it to the file's date.
        case 51:
          if (station) {
            int y = 0, mo = 0, d = 0;
            bool recognised = false;
            auto digits = [&](size_t pos, size_t n, int& out) {
              if (value.size() < pos + n) return false;
              out = 0;
              for (size_t k = pos; k < pos + n; ++k) {
                if (value[k] < '0' || value[k] > '9') return false;
                out = out * 10 + (value[k] - '0');
              }
              return true;
            };
            bool ok = false;
            if (value.size() >= 3 && value.find('-') == 2) {  // dd-mm-yyyy
              recognised = true;
              ok = digits(0, 2, d) && value[5] == '-' && digits(3, 2, mo) && digits(6, 4, y) && value.size() == 10;
            } else if (value.size() >= 3 && value[2] == '.') {  // dd.mm.yyyy
              recognised = true;
              ok = digits(0, 2, d) && value.size() >= 10 && value[5] == '.' && digits(3, 2, mo) && digits(6, 4, y);
            } else if (value.size() >= 5 && value[4] == '.') {  // yyyy.mm.dd.
              recognised = true;
              double dt = 0;
              if (ParseShortDate(value, dt)) {
                station->Datum = dt;
                break;
              }
            }
            static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
            // The month range is tested before it indexes kDays, so the order of these conditions
            // must stay.
            if (ok && mo >= 1 && mo <= 12 && d >= 1 && y >= 1 && d <= kDays[mo - 1] + (mo == 2 && leap ? 1 : 0))
              station->Datum = EncodeDate(y, mo, d);
            else if (recognised)
              station->Datum = fileDate;
          }
          break;
        case 53:
          // Takes the rest of the line and not the split value, so a title keeps its surrounding
          // blanks and any further "=".
          Rec.Header[1] = CutChars(line.substr(eq + 1), kJkvHeaderLen);
          break;
        default:
          break;
      }
    }
    finishObservation();
    return Rec.ApCount > 0 && Rec.MpCount > 0;
  });
}

namespace {

// "=" separates label from value, and the reader splits the line on it, so a name or code
// containing one cannot be written.
void CheckJobText(const std::string& text, const std::string& what, const std::string& station) {
  if (text.find('=') != std::string::npos)
    throw FormatError("A mérési jegyzőkönyv nem írható Geodimeter formátumba: a(z) " + station + " álláspont " +
                      what + " (\"" + text + "\") egyenlőségjelet tartalmaz.");
}

}  // namespace

extern "C" void export_job_mjk(const TJkv& Rec, const TApIDList& Stations, const std::string& FileName) {
  const TStationSelection chosen(Stations, Rec.ApCount);
  const std::vector<std::vector<int32_t>> byStation = ObservationsByStation(Rec, chosen);
  // All selected stations and their sightings are checked before any output is built, so a refused
  // record leaves no file behind.
  for (int32_t i = 1; i <= Rec.ApCount; ++i) {
    if (!chosen(i)) continue;
    const TJkvAp& a = Rec.Ap[i];
    CheckJobText(a.Psz, "pontszáma", a.Psz);
    CheckJobText(a.Jel, "pontjele", a.Psz);
    if (a.Psz == "0")
      throw FormatError("A mérési jegyzőkönyv nem írható Geodimeter formátumba: a 0 pontszámú állásponti "
                        "sort a formátum nem őrzi meg.");
    for (int32_t j : byStation[static_cast<size_t>(i)]) {
      CheckJobText(Rec.Mp[j].Psz, "egyik mérésének pontszáma", a.Psz);
      CheckJobText(Rec.Mp[j].Jel, "egyik mérésének pontjele", a.Psz);
    }
  }
  std::string out;
  auto line = [&](const std::string& utf8) {
    out += Utf8ToCp1250(utf8);
    out += "\r\n";
  };
  line("53=" + Rec.Header[1]);
  // Metres and packed DDD.MMSS, which must agree with the distances written below and with what
  // FormatJobAngle produces.
  line("23=4112");
  auto face = [&](const char* label, double v, bool direction) {
    // A missing or negative angle gets no line. Directions are wrapped into one circle, zenith
    // angles are not.
    if (HasValue(v) && v >= 0) line(std::string(label) + FormatJobAngle(v, direction));
  };
  for (int32_t i = 1; i <= Rec.ApCount; ++i) {
    if (!chosen(i)) continue;
    const TJkvAp& a = Rec.Ap[i];
    line("2=" + a.Psz);
    line("3=" + FormatFixed(a.H, 3));
    // Must stand before the first sighting line, since the reader gives a later code to the
    // observation.
    line("4=" + a.Jel);
    // The date after the station line: a date line dates the station read before it.
    int y = 0, mo = 0, d = 0;
    DecodeDate(a.Datum, y, mo, d);
    char date[32];
    // 5 March 2021 becomes 51=05-03-2021, the first of the forms the reader tests for.
    std::snprintf(date, sizeof date, "51=%02d-%02d-%d", d, mo, y);
    line(date);
    for (int32_t j : byStation[static_cast<size_t>(i)]) {
      const TJkvMp& m = Rec.Mp[j];
      // This line opens the observation in the reader, so the code, height, angles and distance
      // have to follow it.
      line((m.Apt ? "62=" : "5=") + m.Psz);
      if (!m.Jel.empty()) line("4=" + m.Jel);
      line("6=" + FormatFixed(m.Jm, 3));
      face("7=", m.L, true);
      face("24=", m.L1, true);
      face("17=", m.L2, true);
      face("8=", m.Z, false);
      face("25=", m.Z1, false);
      face("18=", m.Z2, false);
      if (HasValue(m.T) && m.T > 0) line("9=" + FormatFixed(m.T, 3));
    }
  }
  // The whole text is built in memory and handed over in a single write.
  WriteFileAtomic(WithDefaultExtension(FileName, ".job"), out);
}
