/*
 * Edits a measurement record handed in by the caller, turns the observation editor's texts into an
 * observation and writes a record as a FreeGeo project. Stations and observations are numbered
 * from 1. The face helpers take decimal degrees and pass through Wrap360 and Wrap180, so
 * differences follow the shorter arc. Reading the editor's fields collects everything in local
 * values and stores them only after the last check. The refusal functions merely report a full
 * record, so a caller has to ask them before it adds anything.
 */
#include "core/mjkedit.h"

#include <cmath>
#include <cstdio>

#include "common/angutils.h"
#include "common/commatext.h"
#include "common/datetime.h"
#include "common/inifile.h"
#include "common/vsstring.h"
#include "core/osszeforgat.h"

namespace kv {

namespace {

// Into (-180, 180].
double Wrap180(double x) {
  // fmod keeps the sign of x, so the remainder lies strictly between -360 and 360 and one
  // correction is enough: 350 becomes -10, -190 becomes 170, and -180 becomes 180 because the
  // lower bound is excluded.
  x = std::fmod(x, 360.0);
  if (x > 180.0) x -= 360.0;
  if (x <= -180.0) x += 360.0;
  return x;
}

// Into [0, 360); a value a rounding error below a full circle is 0.
double Wrap360(double x) {
  x = WrapDeg360(x);
  // Without this a value like 359.9999999999, which is 0 apart from rounding, would be treated as
  // nearly a full turn.
  return 360.0 - x < 1e-9 ? 0.0 : x;
}

// The mean of two angles on the circle (the shorter arc between them).
double CircularMean(double a, double b) { return Wrap360(a + Wrap180(b - a) / 2.0); }

// 30 arc seconds, the largest difference of two faces that passes without a warning.
double AngleTolerance() { return DmsToDeg(0.003); }
constexpr double kDistanceTolerance = 0.05;
// Slack for differences that are exactly the tolerance but come out of decimal arithmetic.
constexpr double kSlack = 1e-9;

std::string Fmt(const char* format, double v) {
  char buf[64];
  // snprintf stops at 63 characters plus the terminator, so a huge value is cut short instead of
  // running past the buffer.
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

bool Empty(const std::string& s) { return TrimSpaces(s).empty(); }

}  // namespace

std::string JkvAddStationRefusal(const TJkv& rec) {
  if (rec.ApCount >= kJkvMaxAp)
    return "A mérési jegyzőkönyv már " + IntToText(kJkvMaxAp) + " álláspontot tartalmaz, új álláspont nem vehető fel.";
  return {};
}

std::string JkvAddObservationRefusal(const TJkv& rec) {
  if (rec.MpCount >= kJkvMaxMp)
    return "A mérési jegyzőkönyv már " + IntToText(kJkvMaxMp) + " mérést tartalmaz, új irányzott pont nem vehető fel.";
  return {};
}

TJkvMp NewObservationSlot() {
  TJkvMp mp;
  mp.L1 = mp.L2 = mp.L = kJkvNoValue;
  mp.Z1 = mp.Z2 = mp.Z = kJkvNoValue;
  mp.T1 = mp.T2 = mp.T = kJkvNoValue;
  mp.Suly = kJkvNoValue;
  mp.Tir = kJkvNoValue;
  return mp;
}

void DeleteObservation(TJkv& rec, int32_t index) {
  if (index < 1 || index > rec.MpCount) return;
  // With 4 observations and index 2, number 3 moves to 2 and 4 to 3. The count drops before
  // Truncate, which therefore gets the new length 3.
  for (int32_t j = index; j < rec.MpCount; ++j) rec.Mp[j] = std::move(rec.Mp[j + 1]);
  --rec.MpCount;
  rec.Mp.Truncate(rec.MpCount);
}

void ApplyPrismConstants(TJkv& rec, double apt, double rpt) {
  for (int32_t j = 1; j <= rec.MpCount; ++j) {
    TJkvMp& mp = rec.Mp[j];
    const double c = mp.Apt ? apt : rpt;
    // All three distances get the same constant, so a mean in T still agrees with its faces T1 and
    // T2. A distance of 0 would pass for a measured one if it were shifted. The call is not
    // repeatable: a second run adds the constants again.
    for (double* t : {&mp.T, &mp.T1, &mp.T2})
      if (*t > 0) *t += c;
  }
}

int32_t FindSameStation(const TJkv& rec, int32_t cur, int dir) {
  if (cur < 1 || cur > rec.ApCount || dir == 0) return 0;
  const std::string psz = TrimSpaces(rec.Ap[cur].Psz);
  const int step = dir < 0 ? -1 : 1;
  // The search starts beside cur and does not wrap round at either end of the record. Upper and
  // lower case count as different here.
  for (int32_t i = cur + step; i >= 1 && i <= rec.ApCount; i += step)
    if (TrimSpaces(rec.Ap[i].Psz) == psz) return i;
  return 0;
}

double FaceMeanDirection(double l1, double l2, bool& warn) {
  // Example: l1 = 359.998 and l2 = 180.004 give c = 0.004. The faces differ by 0.006 degrees,
  // below the tolerance of 0.00833, and the mean is 0.001, where a plain average would give about
  // 180.
  const double c = Wrap360(l2 - 180.0);
  warn = std::fabs(Wrap180(l1 - c)) >= AngleTolerance() - kSlack;
  return CircularMean(l1, c);
}

double FaceMeanVertical(double v1, double v2, bool elevation, bool& warn) {
  const double b = elevation ? Wrap360(180.0 - v2) : Wrap360(360.0 - v2);
  warn = std::fabs(Wrap180(v1 - b)) >= AngleTolerance() - kSlack;
  return CircularMean(v1, b);
}

double FaceMeanDistance(double t1, double t2, bool& warn) {
  // The slack makes 100.00 against 100.05 warn reliably, even when the binary difference comes out
  // a hair under 0.05.
  warn = std::fabs(t1 - t2) >= kDistanceTolerance - kSlack;
  return (t1 + t2) / 2.0;
}

double OtherFaceDirection(double l) { return Wrap360(l + 180.0); }
double OtherFaceVertical(double v, bool elevation) { return Wrap360((elevation ? 180.0 : 360.0) - v); }

std::string FormatEditorAngle(int decimals, double deg) { return FormatAngleDms(decimals, Wrap360(deg)); }

bool ReadObservationInput(const TMpEditInput& in, TJkvMp& mp, TMpEditError& err) {
  // Returns false itself, so each check can report its field and leave the function in one
  // statement.
  auto fail = [&err](const char* message, TMpEditField field) {
    err.Message = message;
    err.Field = field;
    return false;
  };
  auto angle = [](const std::string& text, double& v) {
    // v is overwritten even when the range test fails. This does not reach mp, because the caller
    // of the lambda returns at once.
    v = ParseAngleDms(text);
    return v >= 0.0 && v < 360.0;
  };
  // Elevation angles become zenith angles.
  auto vertical = [&in](double v) {
    if (!in.Elevation) return v;
    // An elevation of 10 becomes zenith 80. One typed as 350, which is 10 below the horizon, gives
    // -260 and then 100.
    v = 90.0 - v;
    return v < 0 ? v + 360.0 : v;
  };

  if (Empty(in.Psz)) return fail("Nem adott meg pontszámot", TMpEditField::Psz);

  double l1 = kJkvNoValue, l2 = kJkvNoValue, l = kJkvNoValue;
  if (!Empty(in.L1) && !Empty(in.L2)) {
    if (!angle(in.L1, l1)) return fail("Hibás irányérték", TMpEditField::L1);
    if (!angle(in.L2, l2)) return fail("Hibás irányérték", TMpEditField::L2);
  }
  if (!Empty(in.L) && !angle(in.L, l)) return fail("Hibás irányérték", TMpEditField::L);

  double z1 = kJkvNoValue, z2 = kJkvNoValue, z = 0;
  if (!Empty(in.Z1) && !Empty(in.Z2)) {
    if (!angle(in.Z1, z1)) return fail("Hibás zenitszög", TMpEditField::Z1);
    if (!angle(in.Z2, z2)) return fail("Hibás zenitszög", TMpEditField::Z2);
    z1 = vertical(z1);
    z2 = vertical(z2);
  }
  if (!angle(Empty(in.Z) ? std::string("90-00-00") : in.Z, z)) return fail("Hibás zenitszög", TMpEditField::Z);
  z = vertical(z);

  const bool facePair = !Empty(in.T1) && !Empty(in.T2);
  double t1 = kJkvNoValue, t2 = kJkvNoValue, t = kJkvNoValue;
  if (facePair) {
    t1 = TextToReal(TrimSpaces(in.T1));
    if (t1 < 0) return fail("Hibás távolság", TMpEditField::T1);
    t2 = TextToReal(TrimSpaces(in.T2));
    if (t2 < 0) return fail("Hibás távolság", TMpEditField::T2);
  }
  if (!Empty(in.T)) {
    t = TextToReal(TrimSpaces(in.T));
    if (t < 0) return fail("Hibás távolság", TMpEditField::T);
  }
  if (in.Horizontal && (facePair || !Empty(in.T))) {
    // A vertical sight has no horizontal distance to reduce from.
    if (std::fabs(z) < 1e-9 || std::fabs(z - 180.0) < 1e-9)
      return fail("Függőleges irányzásnál (0 vagy 180 fokos zenitszög) vízszintes távolság nem adható meg",
                  TMpEditField::Z);
    // Stored distances are slope distances: 100 horizontal at zenith 60 is stored as 115.470. The
    // absolute value keeps the result positive for zenith angles above 180. Both faces are divided
    // by the sine of the mean zenith angle, not of their own.
    const double s = std::fabs(std::sin(DegToRad(z)));
    if (facePair) t1 /= s, t2 /= s;
    if (!Empty(in.T)) t /= s;
  }

  // From here on nothing can be refused, so mp changes either completely or not at all.
  mp.Psz = Utf8Left(UpperCaseKv(TrimSpaces(in.Psz)), kJkvPszLen);
  mp.Jel = Utf8Left(UpperCaseKv(in.Jel), kJkvJelLen);
  mp.Apt = in.Apt ? 1 : 0;
  mp.L1 = l1, mp.L2 = l2, mp.L = l;
  mp.Z1 = z1, mp.Z2 = z2, mp.Z = z;
  mp.T1 = t1, mp.T2 = t2, mp.T = t;
  mp.Jm = TextToReal(TrimSpaces(in.Jm));
  // An oriented direction computed earlier belongs to the old readings and must not outlive them.
  mp.Tir = kJkvNoValue;
  return true;
}

void EditObservations(TJkv& rec, const std::vector<int32_t>& indexes, const std::string& jel, const std::string& jm,
                      int apt) {
  // A text of blanks counts as empty, so this call cannot clear a code.
  const bool setJel = !Empty(jel), setJm = !Empty(jm);
  const std::string code = Utf8Left(UpperCaseKv(jel), kJkvJelLen);
  const double height = TextToReal(TrimSpaces(jm));
  for (int32_t j : indexes) {
    if (j < 1 || j > rec.MpCount) continue;
    TJkvMp& mp = rec.Mp[j];
    if (setJel) mp.Jel = code;
    if (setJm) mp.Jm = height;
    if (apt >= 0) mp.Apt = apt ? 1 : 0;
  }
}

void WriteFreeGeoProject(const TJkv& rec, const std::filesystem::path& file) {
  TIniFile ini(file);
  // Keys are running numbers. If the old sections stayed, a shorter record would leave the surplus
  // entries of a longer one in the file.
  ini.EraseSection("stations");
  ini.EraseSection("observations");
  for (int32_t i = 1; i <= rec.ApCount; ++i) {
    const TJkvAp& ap = rec.Ap[i];
    ini.WriteString("stations", std::to_string(i - 1),
                    MakeCommaText({ap.Psz, Fmt("%0.3f", ap.H), ap.Jel, ap.Mjk, FormatShortDate(ap.Datum), "-1"}));
  }
  // Angles go out as decimal degrees, not as degrees, minutes and seconds.
  for (int32_t j = 1; j <= rec.MpCount; ++j) {
    const TJkvMp& mp = rec.Mp[j];
    // 0-based station index; an observation of no station gets -1, as an unknown value does.
    ini.WriteString("observations", std::to_string(j - 1),
                    MakeCommaText({std::to_string(mp.Ap >= 1 ? mp.Ap - 1 : -1), mp.Psz, mp.Jel, Fmt("%0.4f", mp.L), Fmt("%0.4f", mp.Z),
                                   Fmt("%0.3f", mp.T), Fmt("%0.3f", mp.Jm), mp.Apt ? "1" : "0", "-1"}));
  }
  ini.UpdateFile();
}

std::string ExportKindExtension(int32_t kind) {
  switch (kind) {
    case 1: return ".mjk";
    case 2: return ".job";
    case 3: return ".sdr";
    case 4: return ".kvjk";
    default: return {};
  }
}

}  // namespace kv
