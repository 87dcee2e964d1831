/*
 * Carries points between WGS84 geocentric and EOV coordinates, with the GRS67 geocentric system as
 * the step between them. One way uses a set of two centroids and two matrices, which Fit obtains
 * from common points through the J engine and Affine applies; the other uses seven parameters read
 * from a text file. Common points can come from a built-in table, whose nearest points give a
 * local set for a position, and TWgsEovAutoSets remembers such sets by the points they came from.
 * Sets are also stored as fixed-size binary records. Loading and fitting work on copies, so a
 * refused file or a failed fit leaves the caller's set as it was.
 */
#include "adjust/wgseov.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <numeric>
#include <optional>
#include <span>
#include <unordered_map>

#include "adjust/jsend.h"
#include "adjust/trafo.h"
#include "common/angutils.h"
#include "common/atomicfile.h"
#include "common/binio.h"
#include "common/cp1250.h"
#include "common/errors.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "common/zstream.h"
#include "jengine/jengine.h"
#include "kvvetulet/kvvetulet.h"

namespace kv {

namespace {

// The zero is appended by hand because a std::string built from a literal leaves out its
// terminator. The decoder compares and skips exactly 22 bytes, so the length belongs to the
// format.
const std::string kHeader = std::string("WGSEOV Parameter File") + '\0';  // 22 bytes
// One byte more than the longest text ScrambleSignature keeps (128), so its result ends in a zero.
constexpr size_t kSignatureSize = 129;

// The centroid slots are 72 bytes: three Doubles and 48 unused.
void PutSlot(BinWriter& w, const double v[3], const std::string& rest) {
  for (int i = 0; i < 3; ++i) w.Double(v[i]);
  // Cut or zero-filled to 48 bytes, so the slot stays at 3 * 8 + 48 = 72 and the fields after it
  // keep their offsets. DecodeWgsEovPrm hands these bytes back in S1Rest and S2Rest, so loading
  // and saving a set preserves them.
  std::string r = rest.substr(0, 48);
  r.resize(48, '\0');
  w.Bytes(r);
}

}  // namespace

// The record has no tags or lengths between its fields: the order here must match DecodeWgsEovPrm
// step by step, and a field changed in one has to change in the other.
std::string EncodeWgsEovPrm(const TWgsEovPrm& p) {
  BinWriter w;
  w.Bytes(kHeader);
  w.ShortString(p.Name, kWepNameLen);
  PutSlot(w, p.S1, p.S1Rest);
  PutSlot(w, p.S2, p.S2Rest);
  for (const auto& row : p.R12)
    for (double v : row) w.Double(v);
  for (const auto& row : p.R21)
    for (double v : row) w.Double(v);
  for (double v : p.MeanErrors) w.Double(v);
  w.Byte(p.Kind);
  // Brought to the full field size whatever its length, because Date follows directly behind it.
  std::string sig = p.Signature.substr(0, kSignatureSize);
  sig.resize(kSignatureSize, '\0');
  w.Bytes(sig);
  w.Double(p.Date);
  return w.Take();
}

// Returns false for a record that is too short or has another header, and then leaves prm alone.
// Bytes beyond kWepSize are ignored. The numbers themselves are not judged here; LoadWep does that
// with NonFiniteWepField.
bool DecodeWgsEovPrm(std::string_view bytes, TWgsEovPrm& prm) {
  if (bytes.size() < kWepSize || bytes.substr(0, 22) != kHeader) return false;
  BinReader r(bytes.substr(0, kWepSize), "wep");
  TWgsEovPrm p;
  r.Skip(22);
  p.Name = r.ShortString(kWepNameLen);
  for (double& v : p.S1) v = r.Double();
  p.S1Rest = r.Bytes(48);
  for (double& v : p.S2) v = r.Double();
  p.S2Rest = r.Bytes(48);
  for (auto& row : p.R12)
    for (double& v : row) v = r.Double();
  for (auto& row : p.R21)
    for (double& v : row) v = r.Double();
  for (double& v : p.MeanErrors) v = r.Double();
  p.Kind = r.Byte();
  p.Signature = r.Bytes(kSignatureSize);
  p.Date = r.Double();
  prm = std::move(p);
  return true;
}

void SaveWep(const TWgsEovPrm& prm, const std::filesystem::path& file) { WriteFileAtomic(file, EncodeWgsEovPrm(prm)); }

// A file that cannot be read gives a silent false, while bad content also shows a message. The
// caller's prm is replaced after both the layout and the numbers have passed.
bool LoadWep(TWgsEovPrm& prm, const std::filesystem::path& file) {
  std::string bytes;
  try {
    bytes = ReadFileBytes(file);
  } catch (const std::exception&) {
    return false;
  }
  TWgsEovPrm read;
  if (!DecodeWgsEovPrm(bytes, read)) {
    MsgError(kWepInvalid);
    return false;
  }
  // The returned label is a ready piece of the Hungarian message, so the user learns which group
  // of values is at fault.
  if (const char* field = NonFiniteWepField(read)) {
    MsgError("Hibás paraméterfájl: " + file.filename().string() + ": " + field + " értéke nem véges szám");
    return false;
  }
  prm = std::move(read);
  return true;
}

// Gives the label of the first group holding a NaN or an infinity, or nullptr when there is none.
// The labels are string literals, so nobody has to free them. NeedFiniteSet uses the same result
// as a plain yes or no.
const char* NonFiniteWepField(const TWgsEovPrm& p) {
  auto finite = [](const double* v, size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (!std::isfinite(v[i])) return false;
    return true;
  };
  if (!finite(p.S1, 3)) return "az S1 (WGS84) súlypont";
  if (!finite(p.S2, 3)) return "az S2 (EOV) súlypont";
  if (!finite(&p.R12[0][0], 9)) return "a WGS -> EOV forgatómátrix";
  if (!finite(&p.R21[0][0], 9)) return "az EOV -> WGS forgatómátrix";
  if (!finite(p.MeanErrors, 5)) return "a középhibák";
  return nullptr;
}

// Each byte moves by an amount that depends on its position, within 1..255, so no stored byte
// of a text is zero and the first zero ends it.
std::string ScrambleSignature(std::string_view text) {
  std::string out(kSignatureSize, '\0');
  // Takes at most 128 bytes, so the last of the 129 stays zero; longer text is cut.
  for (size_t i = 0; i < text.size() && i + 1 < kSignatureSize; ++i) {
    const unsigned s = static_cast<unsigned char>(text[i]);
    if (s == 0) break;
    // Taking 1 off, shifting modulo 255 and adding 1 back maps 1..255 onto itself. 'A' (65) at
    // position 0 becomes (64 + 17) % 255 + 1 = 82; at position 1 it becomes (64 + 31 + 17) % 255 +
    // 1 = 113.
    out[i] = static_cast<char>((s - 1 + i * 31 + 17) % 255 + 1);
  }
  return out;
}

// Stops at the first zero, so a whole 129-byte field gives back just the text without its padding.
std::string UnscrambleSignature(std::string_view stored) {
  std::string out;
  for (size_t i = 0; i < stored.size(); ++i) {
    const unsigned b = static_cast<unsigned char>(stored[i]);
    if (b == 0) break;
    const unsigned shift = (i * 31 + 17) % 255;
    // The 255 is added before the shift is taken off because the arithmetic is unsigned: a stored
    // 1 at position 0 would otherwise give 0 - 17 and wrap. The byte 82 at position 0 gives (81 +
    // 255 - 17) % 255 + 1 = 65 again.
    out += static_cast<char>((b - 1 + 255 - shift) % 255 + 1);
  }
  return out;
}

namespace {

// Tries 1 to 17 significant digits and stops at the first text that reads back as the same double;
// 17 digits are enough for any finite value. So 0.1 stops at one digit and 1.0191 at five. A NaN
// equals nothing, so it runs through to the last attempt.
std::string Shortest(double v) {
  char buf[64];
  for (int prec = 1; prec <= 17; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*g", prec, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

// The line's text after its leading number (blanks skipped first), as ReadLeadingNumber reads it.
std::string_view AfterLeadingNumber(std::string_view line) {
  double v = 0;
  size_t end = 0;
  // A line that does not start with a number comes back whole.
  if (!ReadLeadingNumber(line, v, &end)) return line;
  return line.substr(end);
}

// A plain range test, well defined also for the bytes above 127 that a signed char holds as
// negative values, which std::isdigit does not accept.
bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// A number in fixed notation with no more decimals than it needs ("600", "1.0191").
std::string Plain(double v) {
  // Room for the longest case: a sign, the 309 digits of the largest double, the point and 17
  // decimals.
  char buf[400];
  for (int dec = 0; dec <= 17; ++dec) {
    std::snprintf(buf, sizeof buf, "%.*f", dec, v);
    if (std::strtod(buf, nullptr) == v) return buf;
  }
  // Reached by values that 17 decimals cannot reproduce, such as 1e-20, and by NaN.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

}  // namespace

// Reads the seven numbers from the first seven lines in the order dx, dy, dz, rx, ry, rz, scale,
// and up to five lines of text after them. Content it refuses raises a FormatError naming the
// line, and prm is assigned last, so a failed load does not touch it.
void Load7Prm(TSevenPrm& prm, const std::filesystem::path& file) {
  const std::vector<std::string> lines = SplitRawLines(ReadFileBytes(file));
  TSevenPrm p;
  p.Name = file.string();
  // Builds the exception instead of throwing it, so that each use reads as a throw. The index
  // counts from 0, the message from 1.
  auto fail = [&](size_t i, const std::string& why) {
    return FormatError("Hibás 7 paraméteres fájl: " + file.filename().string() + ", " + std::to_string(i + 1) +
                       ". sor: " + why);
  };
  // The order is that of the file's lines, and the checks below rely on it: 0..2 are shifts, 3..5
  // rotations and 6 the scale, with the same index naming the line in the message.
  double* v[7] = {&p.dx, &p.dy, &p.dz, &p.rx, &p.ry, &p.rz, &p.m};
  // A file with fewer than seven lines fails here too, with the number of the first line it lacks.
  for (size_t i = 0; i < 7; ++i) {
    if (i >= lines.size() || !ReadLeadingNumber(lines[i], *v[i])) throw fail(i, "nem számmal kezdődik");
    // "1,5" would read as 1 with the rest ignored.
    const std::string_view after = AfterLeadingNumber(lines[i]);
    if (after.size() >= 2 && after[0] == ',' && IsDigitChar(after[1]))
      throw fail(i, "tizedesvessző a számban (a tizedesjel pont)");
  }
  // The scale multiplies every coordinate: a factor far from 1 moves points by kilometres. A line
  // that says "ppm" gives the deviation from 1 in parts per million.
  const std::string_view unit = AfterLeadingNumber(lines[6]);
  const bool ppm = UpperCaseKv(std::string(unit)).find("PPM") != std::string::npos;
  // Both notations are brought to the same measure before the check: "2.5 ppm" gives 2.5 directly,
  // and "1.0000025" gives (m - 1) * 1e6 = 2.5.
  const double dev = ppm ? p.m : (p.m - 1) * 1e6;
  // Written as a negated <= so that a NaN, for which every comparison is false, is refused as
  // well. The range checks below have the same form.
  if (!(std::fabs(dev) <= k7PrmMaxScalePpm))
    throw fail(6, "a méretarány (" + Plain(p.m) + ") nem 1 körüli szorzó (legfeljebb " + Plain(k7PrmMaxScalePpm) +
                      " ppm eltéréssel); ppm-ben megadva a szám után álljon \"ppm\"");
  // Converted after the check, so that the message above shows the number as it was typed. From
  // here on p.m is a factor in both cases: 2.5 ppm becomes 1.0000025.
  if (ppm) p.m = 1 + p.m * 1e-6;
  // Shifts and rotations between the datums of the region stay well inside these: a rotation of
  // a degree typed as seconds, or a shift of an earth radius, would move points by kilometres.
  for (size_t i = 0; i < 3; ++i)
    if (!(std::fabs(*v[i]) <= k7PrmMaxShift))
      throw fail(i, "az eltolás (" + Plain(*v[i]) + " m) nagyobb, mint amit a térség bármely dátuma kíván (legfeljebb " +
                        Plain(k7PrmMaxShift) + " m)");
  for (size_t i = 3; i < 6; ++i)
    if (!(std::fabs(*v[i]) <= k7PrmMaxRotationSec))
      throw fail(i, "az elforgatás (" + Plain(*v[i]) +
                        "\") nagyobb, mint amit a térség bármely dátuma kíván (legfeljebb " +
                        Plain(k7PrmMaxRotationSec) + "\"; az elforgatás ívmásodpercben értendő)");
  // These lines are optional; texts without a line keep their initial value.
  for (size_t i = 0; i < 5 && 7 + i < lines.size(); ++i) p.Texts[i] = Cp1250ToUtf8(lines[7 + i]);
  prm = std::move(p);
}

// The last two texts are shown in the opposite order to the file: Texts[4], the greatest expected
// error, comes before Texts[3], the applicability. The scale row shows the factor, also when the
// file gave it in ppm.
std::vector<std::array<std::string, 2>> SevenPrmGridRows(const TSevenPrm& p) {
  return {{"dx", Shortest(p.dx)},
          {"dy", Shortest(p.dy)},
          {"dz", Shortest(p.dz)},
          {"rx", Shortest(p.rx)},
          {"ry", Shortest(p.ry)},
          {"rz", Shortest(p.rz)},
          {"méretarány", Shortest(p.m)},
          {"súlypont Y", p.Texts[0]},
          {"súlypont X", p.Texts[1]},
          {"várható átlagos hiba", p.Texts[2]},
          {"várható legnagyobb hiba", p.Texts[4]},
          {"alkalmazhatóság", p.Texts[3]}};
}

// Any frame other than 1991 gets the second table.
std::string BuiltinFileName(int frame) { return frame == 1991 ? "data1.zlb" : "data2.zlb"; }

// A table that cannot be read is not an error: the result is empty, and the searches then return
// false for having too few points. A table that can be read but is damaged raises a FormatError
// instead of giving a partial list.
TWgsEovTable LoadBuiltinPoints(const std::filesystem::path& file) {
  std::string raw;
  try {
    raw = ReadFileBytes(file);
  } catch (const std::exception&) {
    return {};
  }
  // A national table has some thousands of points; nothing of ours needs more than this.
  constexpr size_t kMaxPoints = 1 << 20;
  const std::string content = ZDecompress(raw, 4 + kBuiltinRecordSize * kMaxPoints);
  BinReader r(content, file.filename().string());
  const int32_t n = r.Int32();
  // The count is checked before the table is allocated, so a damaged count cannot ask for a huge
  // block. Dividing the remaining bytes, rather than multiplying n, keeps the test free of
  // overflow.
  if (n < 0 || static_cast<size_t>(n) > r.Remaining() / kBuiltinRecordSize)
    throw FormatError("Hibás beépített ponttábla: " + file.filename().string() + " (a pontok száma " +
                      std::to_string(n) + ", a tartalom " + std::to_string(content.size()) + " bájt)");
  TWgsEovTable t(static_cast<size_t>(n));
  for (size_t i = 0; i < t.size(); ++i) {
    TWgsEovBuiltinPoint& p = t[i];
    p.Y = r.Double();
    p.X = r.Double();
    p.H = r.Double();
    p.Xw = r.Double();
    p.Yw = r.Double();
    p.Zw = r.Double();
    p.Psz = r.ShortString(12);
    // One damaged record would spoil every automatic set near it, so the whole table goes.
    if (!BuiltinPointSound(p))
      throw FormatError("Hibás beépített ponttábla: " + file.filename().string() + ", " + std::to_string(i + 1) +
                        ". pont (" + p.Psz + "): a koordinátái nem véges számok vagy kívül esnek az EOV, illetve "
                        "a WGS84 tartományon");
  }
  // The zlib stream's own check value (Adler-32) is verified by the inflater; a record changed
  // and packed again passes it, so each record is also held against its neighbours.
  if (const std::string bad = BuiltinNeighbourMismatch(t); !bad.empty())
    throw FormatError("Hibás beépített ponttábla: " + file.filename().string() + ", " + bad);
  return t;
}

// Returns an empty string when the table is consistent, otherwise the description of the first
// record that fits none of its nearest neighbours. The coordinates must be finite, since cell
// numbers are made from them; LoadBuiltinPoints tests each record with BuiltinPointSound first.
std::string BuiltinNeighbourMismatch(const TWgsEovTable& t) {
  // Between two points a few kilometres apart the two systems differ by little more than a shift:
  // the WGS84 vector between them and the GRS67 vector of their EOV positions agree to decimetres
  // (the datums' rotation and scale) and a metre or two of geoid slope. A coordinate moved by
  // hundreds of metres in either system breaks that with every neighbour.
  constexpr double kCell = 25000, kTolerance = 20, kPerMetre = 1e-3;
  constexpr size_t kNeighbours = 4;
  // Converted once and kept in the table's order, because a point is compared again for each
  // record it is a neighbour of.
  std::vector<std::array<double, 3>> grs(t.size());
  for (size_t i = 0; i < t.size(); ++i) EovToGrs(t[i].Y, t[i].X, t[i].H, &grs[i][0], &grs[i][1], &grs[i][2]);
  auto cellOf = [](double y, double x) {
    // Packs the two cell numbers into one key, Y in the upper half: Y = 650000, X = 240000 lies in
    // cell 26, 9 and gives 26 * 2^32 + 9.
    return (int64_t(std::floor(y / kCell)) << 32) + int64_t(std::floor(x / kCell));
  };
  std::unordered_map<int64_t, std::vector<uint32_t>> cells;
  for (uint32_t i = 0; i < t.size(); ++i) cells[cellOf(t[i].Y, t[i].X)].push_back(i);
  std::vector<std::pair<double, uint32_t>> near;
  for (uint32_t i = 0; i < t.size(); ++i) {
    near.clear();
    // The cell side equals the search radius, so the nine cells around the point hold every
    // neighbour within kCell.
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const auto it = cells.find(cellOf(t[i].Y + dy * kCell, t[i].X + dx * kCell));
        if (it == cells.end()) continue;
        for (uint32_t k : it->second) {
          const double d = std::hypot(t[k].Y - t[i].Y, t[k].X - t[i].X);
          // The condition d > 0 also passes over another record at exactly the same EOV position.
          if (k != i && d > 0 && d <= kCell) near.emplace_back(d, k);
        }
      }
    if (near.size() < 2) continue;  // too few neighbours to tell which one is wrong
    const size_t n = std::min(near.size(), kNeighbours);
    // Pairs compare by distance and then by index, so the choice of neighbours does not depend on
    // the order in which the cells were filled.
    std::partial_sort(near.begin(), near.begin() + std::ptrdiff_t(n), near.end());
    double least = HUGE_VAL, smallest = HUGE_VAL;
    for (size_t m = 0; m < n; ++m) {
      const uint32_t k = near[m].second;
      // The length of the difference between the two vectors from neighbour to point. A shift
      // common to both points cancels out, so the datum shift itself needs no parameters here.
      const double off = std::hypot(std::hypot((t[i].Xw - t[k].Xw) - (grs[i][0] - grs[k][0]),
                                               (t[i].Yw - t[k].Yw) - (grs[i][1] - grs[k][1])),
                                    (t[i].Zw - t[k].Zw) - (grs[i][2] - grs[k][2]));
      // The allowance grows with distance: for a neighbour 10 km away 0.001 * 10000 = 10 m is
      // taken off, so a mismatch up to 30 m still passes the 20 m tolerance. One agreeing
      // neighbour is enough to clear the record.
      least = std::min(least, off - kPerMetre * near[m].first);
      smallest = std::min(smallest, off);
    }
    // Wrong against every neighbour: this record, not one of them.
    if (least > kTolerance) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.0f", smallest);
      return std::to_string(i + 1) + ". pont (" + t[i].Psz + "): a két rendszerbeli koordinátái nem illenek a " +
             "szomszédos pontokéhoz (legalább " + buf + " m eltérés)";
    }
  }
  return {};
}

// Tests a record by itself. On the WGS84 side just the length of the vector is looked at, so a
// point anywhere near the earth's surface passes; whether it belongs to its EOV position is left
// to BuiltinNeighbourMismatch.
bool BuiltinPointSound(const TWgsEovBuiltinPoint& p) {
  for (double v : {p.Y, p.X, p.H, p.Xw, p.Yw, p.Zw})
    if (!std::isfinite(v)) return false;
  const double r = std::sqrt(p.Xw * p.Xw + p.Yw * p.Yw + p.Zw * p.Zw);
  // The ranges of Y and X meet only at 384000, so exchanged coordinates are refused: Y = 240000, X
  // = 650000 fails both.
  return p.Y >= 384000 && p.Y <= 960000 && p.X >= 32000 && p.X <= 384000 && std::fabs(p.H) < kMaxSoundHeight &&
         std::fabs(r - kEarthRadius) < kMaxSoundHeight + 30000;
}

// Gives the content as LoadBuiltinPoints has it after decompression: the count, then the records.
// The field order must stay the same as in its reading loop.
std::string EncodeBuiltinPoints(const TWgsEovTable& table) {
  BinWriter w;
  w.Int32(static_cast<int32_t>(table.size()));
  for (const TWgsEovBuiltinPoint& p : table) {
    w.Double(p.Y);
    w.Double(p.X);
    w.Double(p.H);
    w.Double(p.Xw);
    w.Double(p.Yw);
    w.Double(p.Zw);
    w.ShortString(p.Psz, 12);
  }
  return w.Take();
}

namespace {

std::string Triple(const double v[3], int decimals) {
  return JNum(v[0], decimals) + " " + JNum(v[1], decimals) + " " + JNum(v[2], decimals);
}

// Row by row, with a blank before each number, so the text can follow the "$" of a J sentence
// directly.
std::string Matrix(const double m[3][3], int decimals) {
  std::string s;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) s += " " + JNum(m[i][k], decimals);
  return s;
}

// Q = s2 + (p - s1) r through the engine's sentences.
void Affine(jengine::TJDLLServer& j, const double r[3][3], const double s1[3], const double s2[3], const double p[3],
            double q[3]) {
  // The matrix goes with 8 decimals and the coordinates with 3, the same in the numbers and in the
  // sentence beside them.
  SendNumbersChecked(j, "r", {3, 3}, std::span<const double>(&r[0][0], 9), 8,
                     [&] { return "r=. 3 3 $" + Matrix(r, 8); });
  SendNumbersChecked(j, "s1", {3}, std::span<const double>(s1, 3), 3, [&] { return "s1=. 3 $ " + Triple(s1, 3); });
  SendNumbersChecked(j, "s2", {3}, std::span<const double>(s2, 3), 3, [&] { return "s2=. 3 $ " + Triple(s2, 3); });
  SendNumbersChecked(j, "p1", {1, 3}, std::span<const double>(p, 3), 3,
                     [&] { return "p1=. 1 3 $  " + Triple(p, 3); });
  j.DoChecked("sp1=. p1-\"1 s1");
  // J evaluates from right to left: the product sp1 +/ .* r comes first and s2 is added to each
  // row of it. The point is a row vector on the left of r, the layout in which Fit solves for the
  // matrices.
  j.DoChecked("p2=. s2+\"1 sp1 +/ .* r");
  const jengine::JValue& v = GetReused(j, "p2");
  // The size is checked before copying because q has room for three numbers.
  if (v.Data.size() != 3) throw jengine::JError("A J motor hibás eredményt adott: p2", jengine::kLengthError);
  std::copy(v.Data.begin(), v.Data.end(), q);
}

// Divides by n - 1, which is why fewer than two values give 0. For 1, 2, 3 the mean is 2, the
// squares add up to 2, and the result is sqrt(2 / 2) = 1.
double SampleStdDev(const std::vector<double>& v) {
  if (v.size() < 2) return 0;
  const double mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
  double s = 0;
  for (double e : v) s += (e - mean) * (e - mean);
  return std::sqrt(s / double(v.size() - 1));
}

// Fits both directions from the points marked In, and on request fills in residuals and mean
// errors. It returns false when there are too few points or the engine gives no usable result, and
// throws for a non-finite coordinate. It writes straight into points and prm, so its callers pass
// working copies.
bool Fit(jengine::TJDLLServer& j, TWgsEovPoints& points, TWgsEovPrm& prm, bool residuals) {
  size_t m = 0;
  for (const TWgsEovPoint& p : points) m += p.In != 0;
  // Four is the least that can fix a 3 by 3 matrix here: once the centroid is taken off, the
  // vectors of three points add up to zero and span no more than a plane.
  if (points.size() < 4 || m < 4) return false;
  // Points left out get their residuals through the engine too: one that no number can hold is
  // refused by name before any sentence.
  for (const TWgsEovPoint& p : points)
    for (double c : {p.Y, p.X, p.H, p.Xw, p.Yw, p.Zw})
      if (!std::isfinite(c))
        throw FormatError(KozosPontNonFiniteText(p.Psz));
  std::vector<double> w, v;
  w.reserve(3 * m);
  v.reserve(3 * m);
  for (const TWgsEovPoint& p : points) {
    if (!p.In) continue;
    w.insert(w.end(), {p.Xw, p.Yw, p.Zw});
    double g[3];
    // The EOV side is turned into geocentric GRS67 metres first, so that both lists are spatial
    // coordinates and a linear relation can describe them.
    EovToGrs(p.Y, p.X, p.H, &g[0], &g[1], &g[2]);
    v.insert(v.end(), g, g + 3);
  }
  bool ok = true;
  // The point lists, whose sentences write each row after two blanks.
  auto send = [&](const char* name, const std::vector<double>& k) {
    auto sentence = [&] {
      std::string s = std::string(name) + "=. " + std::to_string(m) + " 3 $ ";
      for (size_t i = 0; i < k.size(); i += 3) s += "  " + Triple(&k[i], 3);
      return s;
    };
    const int32_t code = SendNumbers(j, name, {m, 3}, k, 3, sentence);
    if (code == jengine::kNotConnected) j.DoChecked(sentence());
    ok = ok && code == jengine::kOk;
  };
  send("k1", w);
  send("k2", v);
  // sp is J's mean, the sum divided by the count, taken over the rows. With the centroids removed,
  // sk2 %. sk1 is the least squares solution of sk1 r = sk2. The reverse matrix is fitted on its
  // own instead of being inverted, so with points that do not fit exactly, going there and back
  // need not return precisely the same position.
  for (const char* s : {"sp=. +/ %#", "s1=. sp k1", "s2=. sp k2", "sk1=. k1-\"1 s1", "sk2=. k2-\"1 s2",
                        "r12=. sk2 %. sk1", "r21=. sk1 %. sk2"}) {
    const int32_t code = j.Do(s);
    if (code == jengine::kNotConnected) j.DoChecked(s);
    // Any code but kOk clears ok, and the outcome is judged once after the loop.
    ok = ok && code == jengine::kOk;
  }
  jengine::JValue s1, s2, r12, r21;
  // The results are fetched only if every sentence succeeded, and their sizes are checked because
  // the loops below index them without further tests.
  ok = ok && j.Get("s1", s1) == 0 && j.Get("s2", s2) == 0 && j.Get("r12", r12) == 0 && j.Get("r21", r21) == 0 &&
       s1.Data.size() == 3 && s2.Data.size() == 3 && r12.Data.size() == 9 && r21.Data.size() == 9;
  if (!ok) return false;
  // Checked before prm is written: a NaN or an infinity in the result counts as no fit.
  for (const jengine::JValue* m : {&s1, &s2, &r12, &r21})
    for (double v : m->Data)
      if (!std::isfinite(v)) return false;
  // The engine's matrices lie row by row: row 1, column 2 is element 1 * 3 + 2 = 5.
  for (int i = 0; i < 3; ++i) {
    prm.S1[i] = s1.Data[size_t(i)];
    prm.S2[i] = s2.Data[size_t(i)];
    for (int k = 0; k < 3; ++k) {
      prm.R12[i][k] = r12.Data[size_t(i * 3 + k)];
      prm.R21[i][k] = r21.Data[size_t(i * 3 + k)];
    }
  }
  // Automatic sets end here; their points keep no residuals and MeanErrors is not changed.
  if (!residuals) return true;
  // Needs the centroids and matrices stored just above, since the residuals come from transforming
  // the points with the new set.
  ComputeResiduals(j, points, prm);
  double yc, xc, hc;
  CentroidEov(prm, yc, xc, hc);
  std::vector<double> e[5];
  for (TWgsEovPoint& p : points) {
    // Set for the points left out as well; just the mean errors below are restricted to those
    // marked In.
    p.Dist = std::hypot(p.Y - yc, p.X - xc);
    if (!p.In) continue;
    // This order fixes the meaning of MeanErrors: Y, X, horizontal, height, spatial.
    const double v[5] = {p.Ey, p.Ex, p.Ev, p.Eh, p.Et};
    for (int i = 0; i < 5; ++i) e[i].push_back(v[i]);
  }
  for (int i = 0; i < 5; ++i) prm.MeanErrors[i] = SampleStdDev(e[i]);
  return true;
}

}  // namespace

// Works on copies of both arguments, so neither a false result nor an exception leaves half-filled
// residuals or a mixed set behind. The copy starts from prm, so fields that Fit does not write,
// such as the name, carry over.
bool FitParams(jengine::TJDLLServer& j, TWgsEovPoints& points, TWgsEovPrm& prm) {
  TWgsEovPrm scratch = prm;
  TWgsEovPoints pts = points;
  if (!Fit(j, pts, scratch, true)) return false;
  prm = std::move(scratch);
  points = std::move(pts);
  return true;
}

// A residual is the given EOV value minus the transformed one. Ev joins the two horizontal parts
// and Et adds the height: 3, 4 and 12 cm in Ey, Ex and Eh give Ev = 5 and Et = 13 cm.
void ComputeResiduals(jengine::TJDLLServer& j, TWgsEovPoints& points, const TWgsEovPrm& prm) {
  for (TWgsEovPoint& p : points) {
    double y, x, h;
    WgsXyzToEov(j, prm, p.Xw, p.Yw, p.Zw, y, x, h);
    p.Ey = p.Y - y;
    p.Ex = p.X - x;
    p.Eh = p.H - h;
    p.Ev = std::hypot(p.Ey, p.Ex);
    p.Et = std::hypot(p.Ev, p.Eh);
  }
}

namespace {

// A coordinate that is no finite number would reach the engine as "nan" and come back as its raw
// sentence, or be stored and shown as such: refused with our own words on the way in and out.
void NeedFiniteInput(double a, double b, double c) {
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) throw FormatError(kWgsEovNonFiniteInput);
}
void NeedFiniteResult(double a, double b, double c) {
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) throw FormatError(kWgsEovNonFiniteResult);
}
void NeedFiniteSet(const TWgsEovPrm& prm) {
  if (NonFiniteWepField(prm)) throw FormatError(kWgsEovNonFiniteResult);
}

}  // namespace

// Takes the point through R12 to GRS67 and from there to EOV. The results go to locals first, so a
// refused point leaves y, x and h as they were.
void WgsXyzToEov(jengine::TJDLLServer& j, const TWgsEovPrm& prm, double xw, double yw, double zw, double& y,
                 double& x, double& h) {
  NeedFiniteInput(xw, yw, zw);
  NeedFiniteSet(prm);
  const double p[3] = {xw, yw, zw};
  double q[3];
  Affine(j, prm.R12, prm.S1, prm.S2, p, q);
  double ry, rx, rh;
  GrsToEov(q[0], q[1], q[2], &ry, &rx, &rh);
  NeedFiniteResult(ry, rx, rh);
  y = ry, x = rx, h = rh;
}

void EovToWgsXyz(jengine::TJDLLServer& j, const TWgsEovPrm& prm, double y, double x, double h, double& xw,
                 double& yw, double& zw) {
  NeedFiniteInput(y, x, h);
  NeedFiniteSet(prm);
  double v[3], w[3];
  EovToGrs(y, x, h, &v[0], &v[1], &v[2]);
  // Tested before the engine is called, so a projection that breaks down is reported in our words.
  NeedFiniteResult(v[0], v[1], v[2]);
  // The reverse direction also exchanges the centroids: S2 is taken off and S1 is added.
  Affine(j, prm.R21, prm.S2, prm.S1, v, w);
  NeedFiniteResult(w[0], w[1], w[2]);
  xw = w[0];
  yw = w[1];
  zw = w[2];
}

namespace {

// Rotations come in arc seconds; one second is pi / 648000 = 4.85e-6 radians. With rz = 1 and the
// others 0, r[0][1] is 4.85e-6 and r[1][0] is -4.85e-6. The matrix is a pure rotation, so its
// transpose is its inverse, which EovToWgs7 relies on.
void SevenMatrix(const TSevenPrm& p, double r[3][3]) {
  const double k = std::numbers::pi / 180.0 / 3600.0;
  const double a = p.rx * k, b = p.ry * k, c = p.rz * k;
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
               sc = std::sin(c);
  r[0][0] = cb * cc;
  r[0][1] = cb * sc;
  r[0][2] = -sb;
  r[1][0] = sa * sb * cc - ca * sc;
  r[1][1] = sa * sb * sc + ca * cc;
  r[1][2] = sa * cb;
  r[2][0] = ca * sb * cc + sa * sc;
  r[2][1] = ca * sb * sc - sa * cc;
  r[2][2] = ca * cb;
}

}  // namespace

void Wgs7ToEov(const TSevenPrm& prm, double xw, double yw, double zw, double& y, double& x, double& h) {
  NeedFiniteInput(xw, yw, zw);
  double r[3][3];
  SevenMatrix(prm, r);
  const double w[3] = {xw, yw, zw};
  const double d[3] = {prm.dx, prm.dy, prm.dz};
  double v[3];
  // Here the point is a column vector on the right of r, unlike in Affine: rotated, scaled, then
  // shifted. The arithmetic is done directly, without the engine.
  for (int i = 0; i < 3; ++i) v[i] = d[i] + prm.m * (r[i][0] * w[0] + r[i][1] * w[1] + r[i][2] * w[2]);
  NeedFiniteResult(v[0], v[1], v[2]);
  double ry, rx, rh;
  GrsToEov(v[0], v[1], v[2], &ry, &rx, &rh);
  NeedFiniteResult(ry, rx, rh);
  y = ry, x = rx, h = rh;
}

// The inverse of Wgs7ToEov: the shift is taken off first, then the rotation is undone, then the
// scale.
void EovToWgs7(jengine::TJDLLServer& j, const TSevenPrm& prm, double y, double x, double h, double& xw, double& yw,
               double& zw) {
  NeedFiniteInput(y, x, h);
  double r[3][3], v[3];
  SevenMatrix(prm, r);
  EovToGrs(y, x, h, &v[0], &v[1], &v[2]);
  NeedFiniteResult(v[0], v[1], v[2]);
  const double d[3] = {prm.dx, prm.dy, prm.dz};
  SendNumbersChecked(j, "r", {3, 3}, std::span<const double>(&r[0][0], 9), 9,
                     [&] { return "r=. 3 3 $ " + Matrix(r, 9); });
  SendNumbersChecked(j, "g", {1, 3}, std::span<const double>(v, 3), 3, [&] { return "g=. 1 3 $ " + Triple(v, 3); });
  SendNumbersChecked(j, "d", {1, 3}, std::span<const double>(d, 3), 3, [&] { return "d=. 1 3 $ " + Triple(d, 3); });
  // The empty shape makes m a single number, so it divides each of the three coordinates.
  SendNumbersChecked(j, "m", {}, std::span<const double>(&prm.m, 1), 9, [&] { return "m=. " + JNum(prm.m, 9); });
  // A row vector multiplied by r from the left equals the transposed r applied to a column, which
  // undoes the rotation. In J, % is division.
  j.DoChecked("h=. ((g-d) +/ .* r) % m");
  const jengine::JValue& w = GetReused(j, "h");
  if (w.Data.size() != 3) throw jengine::JError("A J motor hibás eredményt adott: h", jengine::kLengthError);
  NeedFiniteResult(w.Data[0], w.Data[1], w.Data[2]);
  xw = w.Data[0];
  yw = w.Data[1];
  zw = w.Data[2];
}

namespace {

double EovDistance(const TWgsEovBuiltinPoint& b, double y, double x) { return std::hypot(y - b.Y, x - b.X); }
double WgsDistance(const TWgsEovBuiltinPoint& b, double xw, double yw, double zw) {
  return std::sqrt((xw - b.Xw) * (xw - b.Xw) + (yw - b.Yw) * (yw - b.Yw) + (zw - b.Zw) * (zw - b.Zw));
}

// The n table points of the smallest (distance, index): nearest first, of equal distances the
// earlier in the table.
template <class Dist>
bool RankNearest(const TWgsEovTable& table, size_t n, std::vector<uint32_t>& nearest, Dist dist) {
  // Fails, without touching nearest, when the table has fewer than n points.
  if (table.size() < n) return false;
  std::vector<std::pair<double, size_t>> d(table.size());
  for (size_t i = 0; i < table.size(); ++i) d[i] = {dist(table[i]), i};
  std::partial_sort(d.begin(), d.begin() + std::ptrdiff_t(n), d.end());
  nearest.resize(n);
  for (size_t i = 0; i < n; ++i) nearest[i] = uint32_t(d[i].second);
  return true;
}

void AsCommonPoints(const TWgsEovTable& table, const std::vector<uint32_t>& nearest, TWgsEovPoints& points) {
  points.clear();
  for (uint32_t i : nearest) {
    const TWgsEovBuiltinPoint& b = table[i];
    TWgsEovPoint p;
    p.Psz = b.Psz;
    p.Y = b.Y;
    p.X = b.X;
    p.H = b.H;
    p.Xw = b.Xw;
    p.Yw = b.Yw;
    p.Zw = b.Zw;
    // Fit counts and uses points by this mark.
    p.In = 1;
    points.push_back(std::move(p));
  }
}

// The automatic set from the table points named, taken in the table's order.
bool FitFrom(jengine::TJDLLServer& j, const TWgsEovTable& table, std::vector<uint32_t>& nearest, TWgsEovPrm& prm) {
  // Summing the same numbers in another order can round differently. In table order, the same
  // group of points gives the same set whichever of them was nearest.
  std::sort(nearest.begin(), nearest.end());
  TWgsEovPoints pts;
  AsCommonPoints(table, nearest, pts);
  // The residual grid of an automatic set is thrown away: only the set is fitted.
  TWgsEovPrm scratch = prm;
  if (!Fit(j, pts, scratch, false)) return false;
  prm = std::move(scratch);
  return true;
}

}  // namespace

// Leaves the points nearest first, unlike FitFrom, which puts them in table order. Returns false
// for a table with fewer than n points.
bool FindNearestEov(const TWgsEovTable& table, size_t n, TWgsEovPoints& points, double y, double x) {
  std::vector<uint32_t> nearest;
  if (!RankNearest(table, n, nearest, [y, x](const TWgsEovBuiltinPoint& b) { return EovDistance(b, y, x); }))
    return false;
  AsCommonPoints(table, nearest, points);
  return true;
}

bool FindNearestWgs(const TWgsEovTable& table, size_t n, TWgsEovPoints& points, double xw, double yw, double zw) {
  std::vector<uint32_t> nearest;
  if (!RankNearest(table, n, nearest, [=](const TWgsEovBuiltinPoint& b) { return WgsDistance(b, xw, yw, zw); }))
    return false;
  AsCommonPoints(table, nearest, points);
  return true;
}

// Ranks the whole table and fits anew at each call; TWgsEovAutoSets is the way for many positions.
// On false, prm is unchanged.
bool FitLocalParams(jengine::TJDLLServer& j, const TWgsEovTable& table, TWgsEovPrm& prm, double y, double x) {
  std::vector<uint32_t> nearest;
  if (!RankNearest(table, kAutoPoints, nearest, [y, x](const TWgsEovBuiltinPoint& b) { return EovDistance(b, y, x); }))
    return false;
  return FitFrom(j, table, nearest, prm);
}

bool FitLocalParamsWgs(jengine::TJDLLServer& j, const TWgsEovTable& table, TWgsEovPrm& prm, double xw, double yw,
                       double zw) {
  std::vector<uint32_t> nearest;
  if (!RankNearest(table, kAutoPoints, nearest,
                   [=](const TWgsEovBuiltinPoint& b) { return WgsDistance(b, xw, yw, zw); }))
    return false;
  return FitFrom(j, table, nearest, prm);
}

namespace {

// A k-d tree over K coordinates of the table (an implicit one: the point at the middle of each
// range splits it, along the axis of its depth). It finds the n points of the smallest (distance,
// index), as ranking the whole table does, for a distance that is never below the difference of
// the position and a point along any axis.
template <int K>
class KdTree {
 public:
  using Coords = std::array<double, K>;

  // order_ takes its size from coords_, not from the parameter, which has been moved from by then.
  // This works because coords_ is declared before order_, and members are initialised in that
  // order.
  KdTree(std::vector<Coords> coords) : coords_(std::move(coords)), order_(coords_.size()) {
    std::iota(order_.begin(), order_.end(), 0u);
    Build(0, order_.size(), 0);
  }

  template <class Dist>
  void Nearest(const Coords& q, size_t n, std::vector<uint32_t>& out, Dist dist) const {
    // n must be at least 1: Offer looks at the last kept element once n are held. The result has
    // fewer than n entries if the tree itself is smaller.
    best_.clear();
    Search(q, n, 0, order_.size(), 0, dist);
    out.resize(best_.size());
    for (size_t i = 0; i < best_.size(); ++i) out[i] = best_[i].second;
  }

 private:
  // Build and Search must agree on this limit and on the middle of a range, because the tree
  // exists nowhere but in the order of order_.
  static constexpr size_t kLeaf = 8;

  void Build(size_t lo, size_t hi, int depth) {
    if (hi - lo <= kLeaf) return;
    const size_t mid = lo + (hi - lo) / 2;
    const int axis = depth % K;
    // Leaves nothing greater before mid and nothing smaller after it along the axis. Equal
    // coordinates may end up on both sides, so Search cannot rule out either side by the value
    // alone.
    std::nth_element(order_.begin() + std::ptrdiff_t(lo), order_.begin() + std::ptrdiff_t(mid),
                     order_.begin() + std::ptrdiff_t(hi),
                     [&](uint32_t a, uint32_t b) { return coords_[a][size_t(axis)] < coords_[b][size_t(axis)]; });
    Build(lo, mid, depth + 1);
    Build(mid + 1, hi, depth + 1);
  }

  template <class Dist>
  void Offer(size_t n, uint32_t i, Dist& dist) const {
    const std::pair<double, uint32_t> c{dist(i), i};
    // Compares distance and index together, so at equal distance a point earlier in the table
    // displaces a later one.
    if (best_.size() == n && !(c < best_.back())) return;
    if (best_.size() == n) best_.pop_back();
    // Keeps best_ sorted, so its last element is the worst one still held, the bound Search uses
    // to skip ranges.
    best_.insert(std::upper_bound(best_.begin(), best_.end(), c), c);
  }

  template <class Dist>
  void Search(const Coords& q, size_t n, size_t lo, size_t hi, int depth, Dist& dist) const {
    if (hi - lo <= kLeaf) {
      for (size_t k = lo; k < hi; ++k) Offer(n, order_[k], dist);
      return;
    }
    const size_t mid = lo + (hi - lo) / 2;
    const size_t axis = size_t(depth % K);
    const double diff = q[axis] - coords_[order_[mid]][axis];
    // The half that contains the position goes first: it tends to bring the bound down early, and
    // then the other half can more often be skipped.
    const bool leftFirst = diff < 0;
    if (leftFirst)
      Search(q, n, lo, mid, depth + 1, dist);
    else
      Search(q, n, mid + 1, hi, depth + 1, dist);
    // The splitting point belongs to neither half, so it is offered on its own.
    Offer(n, order_[mid], dist);
    // The far side holds no point nearer than |diff| along the axis; the margin keeps the points
    // there at the very same distance as the n-th (a tie that the index may decide) in view.
    if (best_.size() < n || std::fabs(diff) * (1 - 1e-12) <= best_.back().first) {
      if (leftFirst)
        Search(q, n, mid + 1, hi, depth + 1, dist);
      else
        Search(q, n, lo, mid, depth + 1, dist);
    }
  }

  std::vector<Coords> coords_;
  // Indexes into coords_, rearranged by Build. coords_ itself stays in table order, so an index
  // found here is also the row in the table.
  std::vector<uint32_t> order_;
  // Working storage of a query, mutable so that Nearest can be const. Two queries on one tree must
  // therefore not run at the same time.
  mutable std::vector<std::pair<double, uint32_t>> best_;
};

// Identifies a set by its table indexes. They must be in ascending order, or the same points found
// in another order of distance would count as another set.
struct SetKey {
  std::array<uint32_t, kAutoPoints> idx;
  bool operator==(const SetKey&) const = default;
};
struct SetKeyHash {
  size_t operator()(const SetKey& k) const {
    // Mixes in one index after another; unsigned overflow simply wraps. Two keys with the same
    // hash are still told apart by operator==.
    uint64_t h = 1469598103934665603ull;
    for (uint32_t v : k.idx) h = (h ^ v) * 1099511628211ull;
    return size_t(h);
  }
};

// A kept automatic set: its centroids and matrices, or that the points give none.
struct KeptSet {
  bool ok = false;
  double S1[3], S2[3], R12[3][3], R21[3][3];
};

// A NaN would upset the ordering the trees are built on. H is not looked at, because neither
// distance uses it.
bool AllFinite(const TWgsEovTable& table) {
  for (const TWgsEovBuiltinPoint& b : table)
    for (double v : {b.Y, b.X, b.Xw, b.Yw, b.Zw})
      if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

// Without the trees the searches rank the whole table. The nearest list is kept here so that its
// memory is reused from one position to the next.
struct TWgsEovAutoSets::Impl {
  std::optional<KdTree<2>> eov;
  std::optional<KdTree<3>> wgs;
  std::unordered_map<SetKey, KeptSet, SetKeyHash> kept;
  std::vector<uint32_t> nearest;
};

// The trees are built when sets are to be kept and the table has enough points; in other cases
// ForEov and ForWgs fall back on RankNearest, which also reports a table that is too small.
TWgsEovAutoSets::TWgsEovAutoSets(const TWgsEovTable& table, bool keep)
    : table_(table), keep_(keep), impl_(std::make_unique<Impl>()) {
  // A table with a coordinate that is no number is ranked whole, as it always was.
  if (!keep_ || table.size() < kAutoPoints || !AllFinite(table)) return;
  std::vector<std::array<double, 2>> e(table.size());
  std::vector<std::array<double, 3>> w(table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    // The axis order must match the positions passed to Nearest in ForEov and ForWgs.
    e[i] = {table[i].Y, table[i].X};
    w[i] = {table[i].Xw, table[i].Yw, table[i].Zw};
  }
  impl_->eov.emplace(std::move(e));
  impl_->wgs.emplace(std::move(w));
}

// Defined here because deleting through the unique_ptr needs the complete Impl.
TWgsEovAutoSets::~TWgsEovAutoSets() = default;

bool TWgsEovAutoSets::ForEov(jengine::TJDLLServer& j, TWgsEovPrm& prm, double y, double x) {
  auto dist = [&](const TWgsEovBuiltinPoint& b) { return EovDistance(b, y, x); };
  std::vector<uint32_t>& nearest = impl_->nearest;
  // A position that is not finite goes the long way, since the tree's comparisons mean nothing for
  // it. Both ways use the same distance and the same tie rule, so for finite positions they choose
  // the same points.
  if (impl_->eov && std::isfinite(y) && std::isfinite(x)) {
    impl_->eov->Nearest({y, x}, kAutoPoints, nearest, [&](uint32_t i) { return dist(table_[i]); });
  } else if (!RankNearest(table_, kAutoPoints, nearest, dist)) {
    return false;
  }
  return Set(j, prm, nearest);
}

bool TWgsEovAutoSets::ForWgs(jengine::TJDLLServer& j, TWgsEovPrm& prm, double xw, double yw, double zw) {
  auto dist = [&](const TWgsEovBuiltinPoint& b) { return WgsDistance(b, xw, yw, zw); };
  std::vector<uint32_t>& nearest = impl_->nearest;
  if (impl_->wgs && std::isfinite(xw) && std::isfinite(yw) && std::isfinite(zw)) {
    impl_->wgs->Nearest({xw, yw, zw}, kAutoPoints, nearest, [&](uint32_t i) { return dist(table_[i]); });
  } else if (!RankNearest(table_, kAutoPoints, nearest, dist)) {
    return false;
  }
  return Set(j, prm, nearest);
}

// Expects exactly kAutoPoints indexes, as both callers supply, and reorders them. With keeping on,
// positions that share the same nearest points share one fit; fits_ counts the fits attempted, not
// the positions served.
bool TWgsEovAutoSets::Set(jengine::TJDLLServer& j, TWgsEovPrm& prm, std::vector<uint32_t>& nearest) {
  if (!keep_) {
    ++fits_;
    return FitFrom(j, table_, nearest, prm);
  }
  // Must come before the key is made, since the key compares the indexes place by place.
  std::sort(nearest.begin(), nearest.end());
  SetKey key;
  std::copy(nearest.begin(), nearest.end(), key.idx.begin());
  auto it = impl_->kept.find(key);
  if (it == impl_->kept.end()) {
    ++fits_;
    TWgsEovPrm fitted = prm;
    KeptSet k;
    // A failed fit is kept too, so the same hopeless points are not sent to the engine again. An
    // exception passes through before anything is stored.
    k.ok = FitFrom(j, table_, nearest, fitted);
    std::copy(fitted.S1, fitted.S1 + 3, k.S1);
    std::copy(fitted.S2, fitted.S2 + 3, k.S2);
    std::copy(&fitted.R12[0][0], &fitted.R12[0][0] + 9, &k.R12[0][0]);
    std::copy(&fitted.R21[0][0], &fitted.R21[0][0] + 9, &k.R21[0][0]);
    // When full, everything is dropped at once instead of choosing an entry to give up; dropped
    // sets are fitted again when needed. This comes before the insertion, so the iterator taken
    // there stays valid.
    if (impl_->kept.size() >= kKeptMax) impl_->kept.clear();
    it = impl_->kept.emplace(key, k).first;
  }
  const KeptSet& k = it->second;
  if (!k.ok) return false;
  // Just the centroids and matrices are handed over, the same fields an automatic fit writes; the
  // name, mean errors and the rest of prm stay as the caller had them.
  std::copy(k.S1, k.S1 + 3, prm.S1);
  std::copy(k.S2, k.S2 + 3, prm.S2);
  std::copy(&k.R12[0][0], &k.R12[0][0] + 9, &prm.R12[0][0]);
  std::copy(&k.R21[0][0], &k.R21[0][0] + 9, &prm.R21[0][0]);
  return true;
}

// Fits a local set for this one position and returns false when the table cannot give one. phi and
// lambda are not written in that case.
bool EovToWgsLatLon(jengine::TJDLLServer& j, const TWgsEovTable& table, double y, double x, double& phi,
                    double& lambda) {
  TWgsEovPrm prm;
  if (!FitLocalParams(j, table, prm, y, x)) return false;
  double xw = 0, yw = 0, zw = 0, h = 0;
  // Taken at height 0, as no height is given; the height that EurToWgs returns is dropped.
  EovToWgsXyz(j, prm, y, x, 0, xw, yw, zw);
  EurToWgs(xw, yw, zw, &phi, &lambda, &h);
  return true;
}

// Tells angles from metres by size: 47.5 + 19 = 66.5 is a latitude and longitude, 4081000 +
// 1400000 is a geocentric X and Y. It relies on X + Y of a geocentric point being at least 720.
bool IsGeographic(double a, double b) { return a + b < 720; }

// Geocentric values pass through unchanged. For angles, a is the latitude, b the longitude and c
// the height, and packed chooses between degrees-minutes-seconds and decimal degrees.
void WgsTripleToXyz(double a, double b, double c, bool packed, double& xw, double& yw, double& zw) {
  if (!IsGeographic(a, b)) {
    xw = a;
    yw = b;
    zw = c;
    return;
  }
  const double phi = packed ? DmsToRad(a) : DegToRad(a);
  const double lam = packed ? DmsToRad(b) : DegToRad(b);
  WgsToEur(phi, lam, c, &xw, &yw, &zw);
}

// S2 is a geocentric GRS67 position, although messages call it the EOV centroid, so it has to be
// projected before it can be compared with EOV coordinates.
void CentroidEov(const TWgsEovPrm& prm, double& y, double& x, double& h) {
  GrsToEov(prm.S2[0], prm.S2[1], prm.S2[2], &y, &x, &h);
}

}  // namespace kv
