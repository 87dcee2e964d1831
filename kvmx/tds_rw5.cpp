/*
 * Reads two related field book formats with one loop, which picks a branch by the first two
 * characters of a line and fetches values by their tags. JB, MO and LS records set running state
 * (job, date, length unit, instrument and reflector heights) that later OC records and sightings
 * take over, so the order of records decides the result. Sightings are attached to the latest
 * station and paired by face, and the means are formed once reading ends.
 */
#include "kvmx/tds_rw5.h"

#include <cmath>

#include "common/angutils.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/errors.h"
#include "common/gama_debug.h"
#include "common/importnote.h"
#include "common/vsstring.h"
#include "common/commatext.h"
#include "kvmx/face_reading.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"

namespace kv {

// The search starts at 1 to pass over the record type, and the first match wins. With tag "HI" the
// field "HI5.000" gives "5.000"; a bare "HI" gives an empty string, not nullopt, so callers that
// need a value must test for both.
std::optional<std::string> GetRawField(const std::vector<std::string>& fields, std::string_view tag) {
  for (size_t i = 1; i < fields.size(); ++i)
    if (fields[i].compare(0, tag.size(), tag) == 0) return CutChars(std::string_view(fields[i]).substr(tag.size()), 255);
  return std::nullopt;
}

// "03-15-2024" gives m = 3, d = 15, y = 2024. Only the digit positions are tested, and characters
// after the tenth are ignored. On false, date is left as it was, so the caller has to choose a
// fallback.
bool RawDate(std::string_view text, double& date) {
  if (text.size() < 10) {
    date = Today();
    return true;
  }
  auto digits = [&](size_t pos, size_t n, int& out) {
    out = 0;
    for (size_t k = pos; k < pos + n; ++k) {
      if (text[k] < '0' || text[k] > '9') return false;
      out = out * 10 + (text[k] - '0');
    }
    return true;
  };
  int m = 0, d = 0, y = 0;
  if (!digits(0, 2, m) || !digits(3, 2, d) || !digits(6, 4, y) || m < 1 || m > 12 || d < 1 || y < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // February gets its extra day here: 29 February passes for 2000, which is divisible by 400, and
  // fails for 1900, where the limit stays 28.
  if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
  date = EncodeDate(y, m, d);
  return true;
}

}  // namespace kv

using namespace kv;

namespace {

// Decides which record types count as face I, whether a sighting must have a zenith angle, how its
// face is known and the text stored in Ar.
enum class Dialect { TdsRaw, CarlsonRw5 };

constexpr double kFaceTolerance = 2.0;

// The exception carries only the tag and the value; the catch in ReadRaw adds the file and the
// line number.
double Number(const std::string& tag, const std::string& value) {
  double v = 0;
  if (!ParseNumber(value, v)) throw FormatError("a(z) " + tag + " mező (" + value + ") nem szám");
  return v;
}

// A packed DDD.MMSS angle in degrees.
double PackedAngle(const std::string& tag, const std::string& value) {
  const double v = Number(tag, value);
  if (!IsPackedDms(v))
    throw FormatError("a(z) " + tag + " mező (" + value + ") nem DDD.MMSS alakú szög");
  return DmsToDeg(v);
}

bool ReadRaw(const std::string& FileName, TJkv& Rec, Dialect dialect) {
  const std::vector<std::string> lines = ReadRawLines(FileName);
  const TPointSignMap signs = TPointSignMap::FromSettings();
  const std::string file = FileNameOnly(FileName);
  const bool rw5 = dialect == Dialect::CarlsonRw5;
  Rec.Header[0] = RecordNameOf(FileName);
  Rec.ApCount = 0;
  Rec.MpCount = 0;
  // Both are held in metres, converted when read, so a later change of unit does not touch them.
  // Each stays in force until another LS record replaces it.
  double hi = 0, hr = 0;
  double unit = 1.0;  // metres in a file unit; the MO record's UN declares it
  std::string job;
  double date = Today();
  TFacePairing pairing(kFaceTolerance);
  bool stationOpen = false;  // a station read, no sighting of it yet
  size_t n = 0;
  size_t gnss = 0;  // GNSS points (GPS records, GS notes): coordinates, no total-station reading
  for (const std::string& raw : lines) {
    ++n;
    const std::string line = Cp1250ToUtf8(raw);
    if (line.size() < 2) continue;
    // Counting does not consume the line: its type ("GP", "GS" or "--") matches no branch below,
    // so it is dropped there.
    if (line.starts_with("GPS,") || line.starts_with("GS,") || line.starts_with("--GS,")) ++gnss;
    const std::string type = line.substr(0, 2);
    const std::vector<std::string> f = SplitCommaText(line);
    auto skip = [&](const std::string& why) { AddImportSkipped(file + " " + std::to_string(n) + ". sor: " + why); };
    try {
      if (type == "JB") {
        job = GetRawField(f, "NM").value_or("");
        Rec.Header[0] = CutChars(job, kJkvHeaderLen);
        // Without a DT field the earlier date stays. One shorter than 10 characters means today
        // and leaves no note, as RawDate accepts it.
        if (const auto dt = GetRawField(f, "DT"); dt && !RawDate(*dt, date)) {
          date = Today();
          skip("a dátum (" + *dt + ") nem HH-NN-ÉÉÉÉ alakú; az álláspontok a mai dátumot kapják");
        }
      } else if (type == "MO") {
        if (const auto au = GetRawField(f, "AU"); au && *au != "0") {
          const std::string why = "a szögek mértékegysége (AU" + *au +
                                  ") nem alakítható át; a fájl szögei fok-perc-másodpercben (AU0) olvashatók";
          if (Rec.ApCount == 0) FailImport(FileName, n, why);
          // Angles from here on are in a unit we cannot read: the stations before stay, the rest
          // of the book is left unread (its face II lines too, they would mix the units).
          AddImportSkipped(file + " " + std::to_string(n) + ". sor: " + why +
                           "; a beolvasás ennél a sornál megállt, a fájl további sorai kimaradtak");
          break;
        }
        if (const auto un = GetRawField(f, "UN")) {
          // The two foot units are kept apart because they differ over long lines: 1000 units are
          // 304.8 m with UN0 and about 304.8006 m with UN2.
          if (*un == "0") unit = 0.3048;
          else if (*un == "1") unit = 1.0;
          else if (*un == "2") unit = 1200.0 / 3937.0;
          else FailImport(FileName, n, "a hosszak mértékegysége (UN" + *un + ") nem alakítható át méterre");
        }
      } else if (type == "LS") {
        // An LS between an OC and its first sighting gives that station's instrument height
        // (files write OC, then LS); one before the OC is taken by it.
        if (const auto v = GetRawField(f, "HI")) {
          hi = Number("HI", *v) * unit;
          if (stationOpen) Rec.Ap[Rec.ApCount].H = hi;
        }
        if (const auto v = GetRawField(f, "HR")) hr = Number("HR", *v) * unit;
      } else if (type == "OC") {
        TJkvAp& a = AddStation(Rec, FileName, n);
        a.Mjk = CutChars(job, kJkvApTextLen);
        a.Datum = date;
        a.Psz = StoredPointName(GetRawField(f, "OP").value_or(""));
        a.Jel = StoredCode(GetRawField(f, "--").value_or(""));
        a.H = hi;
        a.Ar = rw5 ? "Carlson SurvCE" : "TDS RAW Data";
        a.Zk = kJkvNoValue;
        a.Tag = 1;
        a.RpCalc = 0;
        stationOpen = true;
      } else {
        const bool faceOne = rw5 ? (type == "BD" || type == "FD" || type == "TR" || type == "SS")
                                 : (type == "OB" || type == "TR" || type == "SS");
        const bool faceTwo = type == "BR" || type == "FR";
        if (!faceOne && !faceTwo) continue;
        // An empty field is no value.
        auto value = [&](const char* tag) {
          // GetRawField returns a blank text for a tag with nothing after it; resetting it here
          // makes such a field count as missing, so it never reaches Number.
          std::optional<std::string> v = GetRawField(f, tag);
          if (v && TrimSpaces(*v).empty()) v.reset();
          return v;
        };
        const auto ar = value("AR"), ze = value("ZE"), sd = value("SD");
        if (faceTwo && !ar) {
          skip(type + " sor irány (AR) nélkül");
          continue;
        }
        if (!rw5 && faceOne && !ze) {
          skip(type + " sor zenitszög (ZE) nélkül");
          continue;
        }
        TFaceReading r;
        r.psz = StoredPointName(GetRawField(f, "FP").value_or(""));
        r.jel = CutChars(signs.Map(GetRawField(f, "--").value_or("")), kJkvJelLen);
        if (ar) r.l = PackedAngle("AR", *ar);
        if (ze) r.z = PackedAngle("ZE", *ze);
        if (sd) {
          const double t = Number("SD", *sd) * unit;
          // A zero or negative distance is stored as no value. With UN0, SD250.00 becomes 76.2 m.
          r.t = t > 0 ? t : kJkvNoValue;
        }
        r.jm = hr;
        r.apt = type == "SS" ? 0 : 1;
        // RW5 tells faces by the record type; TDS RAW sightings by their zenith too.
        r.face = faceTwo ? 2 : rw5 ? 1 : 0;
        // Rec.ApCount is the index of the latest station, or 0 for a sighting before the first OC.
        StoreFaceReading(Rec, pairing, Rec.ApCount, r, false, FileName, n);
        // From here an LS record no longer changes this station's height, only that of the
        // stations after it.
        stationOpen = false;
      }
    } catch (const FormatError& e) {
      FailImport(FileName, n, e.what());
    }
  }
  ComputeFaceMeans(Rec);
  NoteUnpairedFaceTwo(Rec, pairing, FileName);
  // Applies only when neither a station nor a sighting was stored; in a mixed book the GNSS lines
  // are passed over without a note.
  if (Rec.ApCount == 0 && Rec.MpCount == 0 && gnss > 0) {
    // A book of a GNSS receiver: say so, as of a book of coordinate records, instead of nothing.
    SetImportFailure(NoStationText(file) + ": csak GNSS-méréseket tartalmaz, mérőállomásos mérést nem");
    AddImportSkipped(CoordinateOnlyText(file, gnss, "GNSS-sor"));
  }
  return Rec.ApCount > 0 && Rec.MpCount > 0;
}

}  // namespace

extern "C" bool import_surveypro_mjk(const std::string& FileName, TJkv& Rec, bool /*Flag*/) {
  return RunImport(FileName, Rec, [&] { return ReadRaw(FileName, Rec, Dialect::TdsRaw); });
}

// The entry point alone fixes the dialect; ReadRaw does not test the content against it.
extern "C" bool import_rw5_mjk(const std::string& FileName, TJkv& Rec, bool /*Flag*/) {
  return RunImport(FileName, Rec, [&] { return ReadRaw(FileName, Rec, Dialect::CarlsonRw5); });
}
