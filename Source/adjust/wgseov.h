// WGS84 (EUREF89) <-> EOV: the parameter sets and their files (*.wep, the 7-parameter *.ppr/*.par
// files), the built-in national point tables (data1.zlb, data2.zlb) and the arithmetic: the affine
// fit from common points, its application both ways, the automatic set from the 8 nearest table
// points, and the 7-parameter transformation. No window here; ui/tfrmwgseov calls these.
//
// EOV <-> GRS67 geocentric and WGS84 geographic <-> geocentric come from libkvvetulet. The fit,
// the affine applications and the inverse 7-parameter transformation go through the array engine
// (outside/jengine) by their sentences, so the inputs are rounded as the sentences write them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace jengine {
class TJDLLServer;
}

namespace kv {

// One affine set: two 3x3 matrices and two centroids (513 bytes on disk, the whole *.wep file).
struct TWgsEovPrm {
  std::string Name;                  // file name without folder, at most 24 characters
  double S1[3] = {0, 0, 0};          // WGS84 geocentric centroid X, Y, Z
  std::string S1Rest;                // the unused 48 bytes of S1's slot, kept as read
  double S2[3] = {0, 0, 0};          // GRS67 geocentric centroid
  std::string S2Rest;
  double R12[3][3] = {};             // reduced WGS84 -> reduced GRS67 ("WGS -> EOV"), [row][col]
  double R21[3][3] = {};             // GRS67 -> WGS84
  double MeanErrors[5] = {0, 0, 0, 0, 0};  // Ey, Ex, horizontal, Eh, total
  uint8_t Kind = 0;                  // 1 user set, 0 centroid set
  std::string Signature;             // the 129 stored bytes (scrambled), empty = zeros
  double Date = 0;                   // TDateTime of saving
};

inline constexpr size_t kWepSize = 513;
inline constexpr size_t kWepNameLen = 24;
inline constexpr const char* kWepFilter = "WgsEov paraméterfájlok (*.wep)|*.wep";
inline constexpr const char* kWepInvalid = "Érvénytelen fájltípus";

std::string EncodeWgsEovPrm(const TWgsEovPrm& prm);  // 513 bytes, the constant header first
// The record from at least 513 bytes whose first 22 are the header; false otherwise.
bool DecodeWgsEovPrm(std::string_view bytes, TWgsEovPrm& prm);
// Writes the file whole (atomically). Throws FileError when it cannot be written.
void SaveWep(const TWgsEovPrm& prm, const std::filesystem::path& file);
// False with prm untouched: silently for a file that cannot be read, with "Érvénytelen
// fájltípus" for a short file or a wrong header, and naming the field when a number of the set is
// no finite number.
bool LoadWep(TWgsEovPrm& prm, const std::filesystem::path& file);
// The first field of the set holding a value that is not finite (its Hungarian name), or nullptr.
const char* NonFiniteWepField(const TWgsEovPrm& prm);

// The signature: a text of at most 128 bytes, stored scrambled in 129 bytes.
std::string ScrambleSignature(std::string_view text);
std::string UnscrambleSignature(std::string_view stored);
inline constexpr const char* kSignatureProduct = "Kovandor";

// The 7-parameter set: shifts (m), rotations (arc seconds), scale as a plain factor.
struct TSevenPrm {
  std::string Name;  // full path of its file
  double dx = 0, dy = 0, dz = 0, rx = 0, ry = 0, rz = 0, m = 1;
  std::string Texts[5];  // súlypont Y, súlypont X, várható átlagos hiba, alkalmazhatóság, várható legnagyobb hiba
};
inline constexpr double k7PrmMaxScalePpm = 500;
inline constexpr double k7PrmMaxShift = 10000;       // metres, each of dx, dy, dz
inline constexpr double k7PrmMaxRotationSec = 60;    // arc seconds, each of rx, ry, rz
inline constexpr const char* k7PrmFilter = "BL-Trafo paraméterfájlok (*.ppr;*.par)|*.ppr;*.par";
// Seven lines beginning with numbers, then up to five text lines. Throws FileError / FormatError
// (naming the line) also for a decimal comma in a number and for a scale that is no factor within
// k7PrmMaxScalePpm of 1 (a scale line saying "ppm" gives the deviation in ppm, stored as the
// factor), a shift beyond k7PrmMaxShift or a rotation beyond k7PrmMaxRotationSec; prm is written
// only on success.
void Load7Prm(TSevenPrm& prm, const std::filesystem::path& file);
// The 7-parameter grid's rows 1..12 (label, value), in the grid's order.
std::vector<std::array<std::string, 2>> SevenPrmGridRows(const TSevenPrm& prm);

// One point of a built-in table (61 bytes on disk).
struct TWgsEovBuiltinPoint {
  double Y = 0, X = 0, H = 0;     // EOV
  double Xw = 0, Yw = 0, Zw = 0;  // WGS84 geocentric
  std::string Psz;                // at most 12 characters
};
using TWgsEovTable = std::vector<TWgsEovBuiltinPoint>;
inline constexpr size_t kBuiltinRecordSize = 61;

// A sound record: finite numbers, EOV inside the EOV range, heights and the geocentric radius
// those of a point on the ground.
bool BuiltinPointSound(const TWgsEovBuiltinPoint& p);
inline constexpr double kEarthRadius = 6371000;
inline constexpr double kMaxSoundHeight = 10000;

// The table file of a frame: data1.zlb for 1991, data2.zlb for any other.
std::string BuiltinFileName(int frame);
// One zlib stream: Int32 N and N records. A missing or unreadable file gives an empty table;
// damaged content, a count that does not match the inflated size or a record that is not sound
// throws FormatError naming the file (and the record).
TWgsEovTable LoadBuiltinPoints(const std::filesystem::path& file);
std::string EncodeBuiltinPoints(const TWgsEovTable& table);  // the inflated content
// The first record whose WGS84 and EOV positions disagree with those of all its nearest
// neighbours (within 25 km) by more than some metres: "N. pont (Psz): why"; empty when none does.
std::string BuiltinNeighbourMismatch(const TWgsEovTable& table);

// One common point of a fit.
struct TWgsEovPoint {
  std::string Psz;                // at most 12 characters
  double Y = 0, X = 0, H = 0;     // EOV
  double Xw = 0, Yw = 0, Zw = 0;  // WGS84 geocentric
  double Dist = 0;                // plane distance from the fit's centroid
  double Ey = 0, Ex = 0, Ev = 0, Eh = 0, Et = 0;
  uint8_t In = 1;
};
using TWgsEovPoints = std::vector<TWgsEovPoint>;
inline constexpr size_t kCommonPointMax = 1300;
inline constexpr size_t kAutoPoints = 8;

// Fits prm's centroids and matrices from the points marked in, then every point's residuals and
// distance, and prm's mean errors. False (points and prm untouched) with fewer than 4 points or
// fewer than 4 marked in, or when the points do not determine the matrices (rank-deficient).
// Throws jengine::JError when the engine is not there, and FormatError naming a point, in or out,
// whose coordinates are no finite number (before any sentence is sent).
bool FitParams(jengine::TJDLLServer& j, TWgsEovPoints& points, TWgsEovPrm& prm);
// Residuals of every point under prm (no distances, no mean errors).
void ComputeResiduals(jengine::TJDLLServer& j, TWgsEovPoints& points, const TWgsEovPrm& prm);

// What a conversion says of a coordinate, or of a result, that is no finite number (FormatError).
inline constexpr const char* kWgsEovNonFiniteInput =
    "A koordináta nem véges szám (NaN vagy végtelen), nem számítható át";
inline constexpr const char* kWgsEovNonFiniteResult =
    "Az átszámítás nem adott véges eredményt: a koordináta vagy a paraméterkészlet nem használható";

// The affine set applied: WGS84 geocentric -> EOV and back. Throw jengine::JError, and FormatError
// for a coordinate or a result that is not finite (the outputs are then untouched); so do the two
// 7-parameter conversions.
void WgsXyzToEov(jengine::TJDLLServer& j, const TWgsEovPrm& prm, double xw, double yw, double zw, double& y,
                 double& x, double& h);
void EovToWgsXyz(jengine::TJDLLServer& j, const TWgsEovPrm& prm, double y, double x, double h, double& xw,
                 double& yw, double& zw);
// The 7-parameter set: WGS84 -> EOV directly, EOV -> WGS84 by its sentence (exact inverse).
void Wgs7ToEov(const TSevenPrm& prm, double xw, double yw, double zw, double& y, double& x, double& h);
void EovToWgs7(jengine::TJDLLServer& j, const TSevenPrm& prm, double y, double x, double h, double& xw,
               double& yw, double& zw);

// The n nearest table points (all of them ranked), marked in; false when the table has fewer.
bool FindNearestEov(const TWgsEovTable& table, size_t n, TWgsEovPoints& points, double y, double x);
bool FindNearestWgs(const TWgsEovTable& table, size_t n, TWgsEovPoints& points, double xw, double yw, double zw);
// The automatic set of a position from its 8 nearest table points; false when there are fewer
// than 8 or they give no set. The set is fitted from the points in the table's order, so a set of
// points gives the same set wherever the position among them.
bool FitLocalParams(jengine::TJDLLServer& j, const TWgsEovTable& table, TWgsEovPrm& prm, double y, double x);
bool FitLocalParamsWgs(jengine::TJDLLServer& j, const TWgsEovTable& table, TWgsEovPrm& prm, double xw, double yw,
                       double zw);

// The automatic sets of one conversion of many points: the nearest table points found through a
// spatial index of the table (the same points, ties included, as ranking the whole table), and
// every set fitted kept by its points, so that positions with the same nearest points share one
// fit. The results are those of FitLocalParams and FitLocalParamsWgs to the last bit. With keep
// off, every position ranks the whole table and is fitted anew. The table must not change while
// this lives.
class TWgsEovAutoSets {
 public:
  explicit TWgsEovAutoSets(const TWgsEovTable& table, bool keep = true);
  ~TWgsEovAutoSets();
  TWgsEovAutoSets(const TWgsEovAutoSets&) = delete;
  TWgsEovAutoSets& operator=(const TWgsEovAutoSets&) = delete;

  bool ForEov(jengine::TJDLLServer& j, TWgsEovPrm& prm, double y, double x);
  bool ForWgs(jengine::TJDLLServer& j, TWgsEovPrm& prm, double xw, double yw, double zw);
  const TWgsEovTable& Table() const { return table_; }
  size_t Fits() const { return fits_; }  // sets fitted so far (not taken from the kept ones)

  static constexpr size_t kKeptMax = size_t(1) << 16;  // kept sets at most (then they start again)

 private:
  struct Impl;
  bool Set(jengine::TJDLLServer& j, TWgsEovPrm& prm, std::vector<uint32_t>& nearest);
  const TWgsEovTable& table_;
  bool keep_;
  size_t fits_ = 0;
  std::unique_ptr<Impl> impl_;
};

// WGS84 latitude and longitude (radians) of an EOV position at height 0, through the automatic
// set of the position; false when the table gives none.
bool EovToWgsLatLon(jengine::TJDLLServer& j, const TWgsEovTable& table, double y, double x, double& phi,
                    double& lambda);

// A WGS84 triple as the user gives it: latitude and longitude (packed DDD.MMSS when packed, else
// decimal degrees) and height when a + b < 720, otherwise geocentric X, Y, Z.
void WgsTripleToXyz(double a, double b, double c, bool packed, double& xw, double& yw, double& zw);
bool IsGeographic(double a, double b);

// The GRS67 centroid of prm in EOV.
void CentroidEov(const TWgsEovPrm& prm, double& y, double& x, double& h);

}  // namespace kv
