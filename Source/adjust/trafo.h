// Plane transformations between the Hungarian projections (EOV, HDR, HKR, HÉR, SZG, VNR): the
// affine parameter set and its kvtr file, ITR 2.x parameter files, common-point files, the fit of
// an affine set from common points and the transformation of one point. No window here: the fit
// window (ui/tfrmtrafo) and the point transformation window (ui/tfrmtranszf) call these.
//
// The affine fit and the transformation of a point are evaluated by the array engine
// (outside/jengine) through its sentences, so every input enters rounded the way the sentences
// write it: positions and centroids with 3 decimals, matrix elements with 8.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/kvkj_inc.h"

namespace jengine {
class TJDLLServer;
}

namespace kv {

// The affine set: a point is the row vector [Y X]; Y' = s2 + ([Y X] - s1) r12, backwards with r21.
struct TTrafoPrm {
  int32_t Src = 0;           // source projection 0-5 (set when saved)
  int32_t Dst = 0;           // target projection 0-5
  double S1[2] = {0, 0};     // centroid of the included common points, source (Y, X)
  double S2[2] = {0, 0};     // the same, target
  double R12[2][2] = {{0, 0}, {0, 0}};  // forward matrix [row][column]
  double R21[2][2] = {{0, 0}, {0, 0}};  // backward matrix
  double MeY = 0, MeX = 0, MeT = 0;     // mean errors of e(y), e(x), e(t)

  bool operator==(const TTrafoPrm&) const = default;
};

inline constexpr size_t kTrafoPrmSize = 176;
inline constexpr const char* kKvtrMagic = "QTR1";
inline constexpr const char* kKvtrFilter = "Kovandor transzformációs paraméterek (*.kvtr)|*.kvtr";
inline constexpr const char* kKkjFilter = "Közös pont koordináta jegyzék (*.kkj)|*.kkj";
inline constexpr const char* kBadFormat = "Hibás formátumú fájl";

// The 176 bytes at their offsets (reserved bytes zero).
std::string EncodeTrafoPrm(const TTrafoPrm& prm);
// Throws FormatError when fewer than 176 bytes are given.
TTrafoPrm DecodeTrafoPrm(std::string_view bytes);

// Writes the kvtr file whole: one zlib stream (default level) of "QTR1" and the 176 bytes.
// Throws FileError when it cannot be written; the previous file then stays.
void SaveKvtr(const std::filesystem::path& file, const TTrafoPrm& prm);
// Reads a kvtr file into prm. Every failure is told to the user and gives false with prm
// untouched: a file that cannot be read or is no zlib stream, another magic, content shorter than
// the record, projection indices outside 0-5 ("Hibás formátumú fájl"), a number that is not
// finite (naming the field).
bool LoadKvtr(const std::filesystem::path& file, TTrafoPrm& prm);
// The first field of the set holding a value that is not finite (its Hungarian name), or nullptr.
const char* NonFiniteTrafoField(const TTrafoPrm& prm);

// ITR 2.x parameters: Y' = p1 + p3 Y + p5 X; X' = p2 + p4 Y + p6 X.
struct TItrPrm {
  double P[6] = {0, 0, 0, 0, 0, 0};
  bool operator==(const TItrPrm&) const = default;
};
// Six lines, each beginning with a number (leading blanks skipped, the rest ignored). Throws
// FileError for a file that cannot be read and FormatError naming the line that does not begin
// with a number or is missing; prm is written only on success.
bool LoadItrPrm(const std::filesystem::path& file, TItrPrm& prm);

// One common point of the fit.
struct TKozosPont {
  std::string Psz;  // at most 12 characters
  double Y1 = 0, X1 = 0;  // source system
  double Y2 = 0, X2 = 0;  // target system
  double Dist = 0;        // distance of (Y2, X2) from the target centroid
  double Ey = 0, Ex = 0, Et = 0;  // residuals: given minus transformed
  bool In = true;         // takes part in the fit
};
using TKozosPontList = std::vector<TKozosPont>;
inline constexpr size_t kKozosPontMax = 256;
inline constexpr size_t kKozosPontPszLen = 12;
extern const char* const kKozosPontFull;  // the message when the list holds 256 points

// The common points of the fit window, shared with the pairing dialog.
extern TKozosPontList KozosPontList;
inline int32_t KozosPontCount() { return static_cast<int32_t>(KozosPontList.size()); }

// Appends a point (number cut to 12 characters). With 256 points already there it says so and
// gives false.
bool AppendKozosPont(TKozosPontList& list, TKozosPont p);

// Reads a plane kkj file: one point a line "number Y1 X1 Y2 X2" (blanks or tabs, runs count as
// one), lines shorter than 10 characters skipped, a field that is no number reads as 0, every
// point switched on. Replaces list; stops with a message after 256 points. Throws FileError when
// the file cannot be read (list untouched).
void ReadKkjFile(const std::filesystem::path& file, TKozosPontList& list);

// A number as the sentences write it: fixed-point with decimals, "_" for every minus.
std::string JNum(double value, int decimals);
// The value the engine reads from JNum(value, decimals), to the last bit, without the text: the
// decimal rounding of value (ties to even, as the text is written), then the double nearest to
// that decimal (as the text is read). A value that is no finite number comes back as it is.
double JNumValue(double value, int decimals);

// The forward transformation of one position through the engine. Throws jengine::JError.
void TransformYX(jengine::TJDLLServer& j, const TTrafoPrm& prm, double y, double x, double& y2, double& x2);
// The backward one (r21, the centroids swapped).
void TransformYXBack(jengine::TJDLLServer& j, const TTrafoPrm& prm, double y, double x, double& y2, double& x2);

// A coordinate-list point transformed to the set's target (forward) or back to its source:
// number, code, height and kind copied, source 10, date today, the short texts empty.
void TransformKoordForward(jengine::TJDLLServer& j, const TKoord& p, const TTrafoPrm& prm, TKoord& q,
                           double today);
void TransformKoordBack(jengine::TJDLLServer& j, const TKoord& p, const TTrafoPrm& prm, TKoord& q, double today);
// ITR set, computed directly; projection := target.
void ApplyItrPrm(const TKoord& p, const TItrPrm& prm, int32_t target, TKoord& q, double today);

enum class TFitResult {
  NoFit,    // two points or fewer in the list, or fewer than two switched on: nothing computed
  Failed,   // the engine gave no parameters (e.g. collinear points): the user was told
  Fitted,
};
extern const char* const kFitFailed;  // what the user is told for Failed
// What the user is told for a common point, in or out, whose coordinates are no finite number.
std::string KozosPontNonFiniteText(const std::string& psz);

// Fits prm's centroids and matrices from the included points (mean errors and residuals follow
// with ComputeResiduals). A point, in or out, that is no finite number gives Failed with its own
// message before any sentence is sent. Every sentence sent is appended to sentences when given. prm is
// untouched unless the result is Fitted. Throws jengine::JError only when the engine is not there.
TFitResult FitParams(jengine::TJDLLServer& j, const TKozosPontList& points, TTrafoPrm& prm,
                     std::vector<std::string>* sentences = nullptr);
// Residuals of every point (in or out) under prm through the engine. Throws jengine::JError.
void ComputeResiduals(jengine::TJDLLServer& j, TKozosPontList& points, const TTrafoPrm& prm);
// Each point's distance from prm's target centroid, and prm's mean errors: the sample standard
// deviations (divisor n - 1) of Ey, Ex, Et over the included points (0 with fewer than two).
void ComputeDistAndMeanErrors(TKozosPontList& points, TTrafoPrm& prm);

// The fit's report for the transformation page (prm's Src and Dst name the systems); timeText is
// its date and time line. Numbers with maxtiz decimals.
std::vector<std::string> FitReportLines(const TKozosPontList& points, const TTrafoPrm& prm, int maxtiz,
                                        const std::string& timeText);
// The number a line begins with (blanks and tabs skipped, the rest ignored); false when none.
// Decimal numbers only (sign, digits, point, exponent): no hexadecimal ("0x..." is refused, not
// read as 0), "inf" or "nan", and none beyond the range of a double. end, when given, gets where the number ends in line.
bool ReadLeadingNumber(std::string_view line, double& value, size_t* end = nullptr);
// The length of the decimal number text begins with, as ReadLeadingNumber takes it (no blanks
// skipped); 0 when it begins with none.
size_t LeadingDecimalLength(std::string_view text);
// Splits raw file bytes into lines (CR LF, LF or CR ends; a last line without an end counts).
std::vector<std::string> SplitRawLines(std::string_view bytes);

// The texts of the parameter grid, [column][row]: the forward matrix, the target centroid, the
// labels and the mean errors.
struct TPrmGrid {
  std::string Cell[3][5];
};
TPrmGrid PrmGridTexts(const TTrafoPrm& prm);

}  // namespace kv
