/*
 * Carries points between two coordinate systems by a 2 by 2 matrix about the centroids of their
 * common points. FitParams has the J engine compute centroids and matrices, ComputeResiduals
 * applies them to the points, and ComputeDistAndMeanErrors summarises the residuals. They must run
 * in that order, since each reads what the one before stored; FitReportLines and PrmGridTexts only
 * format the result. The parameters can be kept in a kvtr file. ITR parameters are a separate
 * six-number form, applied here without the engine.
 */
#include "adjust/trafo.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <span>

#include "adjust/jsend.h"
#include "common/atomicfile.h"
#include "common/binio.h"
#include "common/cp1250.h"
#include "common/errors.h"
#include "common/uiport.h"
#include "common/vsappend.h"
#include "common/vsstring.h"
#include "common/zstream.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "jengine/jengine.h"

namespace kv {

const char* const kKozosPontFull = "A közös pontok száma legfeljebb 256 lehet, a többi pont kimarad";
const char* const kFitFailed =
    "A közös pontokból nem határozhatók meg a transzformációs paraméterek (például egy egyenesre esnek)";

TKozosPontList KozosPontList;

namespace {

// A kvtr file's inflated content is 180 bytes; anything far larger is not one of ours.
constexpr size_t kKvtrMaxInflated = 1 << 16;

}  // namespace

// Fixed layout of 176 bytes: two integers, then 168 bytes of doubles and zero gaps. DecodeTrafoPrm
// reads the same order, so a change here must be made there as well, and files already saved would
// no longer fit.
std::string EncodeTrafoPrm(const TTrafoPrm& p) {
  BinWriter w;
  w.Int32(p.Src);
  w.Int32(p.Dst);
  w.Double(p.S1[0]);
  w.Double(p.S1[1]);
  // A gap of two doubles that the reader skips; leaving it out would shift every field behind it.
  w.Zeros(16);
  w.Double(p.S2[0]);
  w.Double(p.S2[1]);
  w.Zeros(16);
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 2; ++k) w.Double(p.R12[i][k]);
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 2; ++k) w.Double(p.R21[i][k]);
  w.Double(p.MeY);
  w.Double(p.MeX);
  w.Zeros(16);
  w.Double(p.MeT);
  return w.Take();
}

TTrafoPrm DecodeTrafoPrm(std::string_view bytes) {
  BinReader r(bytes, "kvtr");
  r.Need(kTrafoPrmSize);
  TTrafoPrm p;
  p.Src = r.Int32();
  p.Dst = r.Int32();
  p.S1[0] = r.Double();
  p.S1[1] = r.Double();
  r.Skip(16);
  p.S2[0] = r.Double();
  p.S2[1] = r.Double();
  r.Skip(16);
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 2; ++k) p.R12[i][k] = r.Double();
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 2; ++k) p.R21[i][k] = r.Double();
  p.MeY = r.Double();
  p.MeX = r.Double();
  r.Skip(16);
  p.MeT = r.Double();
  return p;
}

void SaveKvtr(const std::filesystem::path& file, const TTrafoPrm& prm) {
  // The mark is compressed together with the data, so a file must be inflated before it can be
  // recognised.
  WriteFileAtomic(file, ZCompress(std::string(kKvtrMagic) + EncodeTrafoPrm(prm)));
}

// The checks go from the outside in: reading, inflating, mark and length, system codes, finite
// values. Each failure shows its own message, and prm is written only after the last check, so the
// caller keeps the old parameters.
bool LoadKvtr(const std::filesystem::path& file, TTrafoPrm& prm) {
  std::string raw;
  try {
    raw = ReadFileBytes(file);
  } catch (const std::exception& e) {
    MsgError(e.what());
    return false;
  }
  std::string content;
  try {
    content = ZDecompress(raw, kKvtrMaxInflated);
  } catch (const std::exception&) {
    MsgError("A fájl nem Kovandor transzformációs paraméter fájl (sérült vagy nem tömörített tartalom): " +
             file.filename().string());
    return false;
  }
  // Content longer than needed is accepted, and what follows the parameters is ignored.
  if (content.size() < 4 || content.compare(0, 4, kKvtrMagic) != 0 || content.size() < 4 + kTrafoPrmSize) {
    MsgError(kBadFormat);
    return false;
  }
  const TTrafoPrm p = DecodeTrafoPrm(std::string_view(content).substr(4));
  if (p.Src < 0 || p.Src > 5 || p.Dst < 0 || p.Dst > 5) {
    MsgError(kBadFormat);
    return false;
  }
  // A value that is no finite number would reach the engine as "nan" and fail there in its words.
  if (const char* field = NonFiniteTrafoField(p)) {
    MsgError("Hibás transzformációs paraméter fájl: " + file.filename().string() + ": " + field +
             " értéke nem véges szám");
    return false;
  }
  prm = p;
  return true;
}

// Gives the Hungarian name of the first group holding a NaN or infinity, to be put into a message,
// or null when all are finite. The system codes are not looked at.
const char* NonFiniteTrafoField(const TTrafoPrm& p) {
  auto finite = [](std::initializer_list<double> v) {
    for (double d : v)
      if (!std::isfinite(d)) return false;
    return true;
  };
  if (!finite({p.S1[0], p.S1[1]})) return "a kiinduló rendszer súlypontja";
  if (!finite({p.S2[0], p.S2[1]})) return "a cél rendszer súlypontja";
  if (!finite({p.R12[0][0], p.R12[0][1], p.R12[1][0], p.R12[1][1]})) return "az oda irányú mátrix";
  if (!finite({p.R21[0][0], p.R21[0][1], p.R21[1][0], p.R21[1][1]})) return "a vissza irányú mátrix";
  if (!finite({p.MeY, p.MeX, p.MeT})) return "a középhibák";
  return nullptr;
}

// CR, LF and CR LF each end one line. Empty lines are kept, so an index still matches the line
// number a message names; a last line without an end mark counts, but nothing is added after a
// final one.
std::vector<std::string> SplitRawLines(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      lines.emplace_back(bytes.substr(start, i - start));
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
  return lines;
}

size_t LeadingDecimalLength(std::string_view s) {
  auto digits = [&s](size_t i) {
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i;
  };
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const size_t intEnd = digits(i);
  size_t end = intEnd;
  if (end < s.size() && s[end] == '.') end = digits(end + 1);
  // At least one digit before or after the point ("5", "5.", ".5"; not "." nor "-").
  if (intEnd == i && end <= intEnd + 1) return 0;
  // An exponent counts only with a digit in it: "3e" and "3e+" both give 1, leaving the rest as
  // following text.
  if (end < s.size() && (s[end] == 'e' || s[end] == 'E')) {
    size_t e = end + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
    const size_t expEnd = digits(e);
    if (expEnd > e) end = expEnd;
  }
  return end;
}

// Text after the number is allowed as a remark. On failure v and end stay as they were. end is
// counted from the start of the line, blanks included: for "  12.5 m" it is 2 + 4 = 6.
bool ReadLeadingNumber(std::string_view line, double& v, size_t* end) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  const std::string_view rest = line.substr(i);
  // Decimal numbers only: strtod would also read "0x2710" as 10000, and "nan" or "inf".
  const size_t n = LeadingDecimalLength(rest);
  if (n == 0) return false;
  // from_chars takes no leading "+".
  const size_t skip = rest[0] == '+' ? 1 : 0;
  double parsed = 0;
  const auto r = std::from_chars(rest.data() + skip, rest.data() + n, parsed, std::chars_format::general);
  // from_chars must use up exactly the length measured above; a number too large for a double is
  // refused here as well.
  if (r.ec != std::errc() || r.ptr != rest.data() + n || !std::isfinite(parsed)) return false;
  // "0x2710" is no 0 followed by a remark.
  if (n < rest.size() && (rest[n] == 'x' || rest[n] == 'X')) return false;
  v = parsed;
  if (end) *end = i + n;
  return true;
}

bool LoadItrPrm(const std::filesystem::path& file, TItrPrm& prm) {
  const std::vector<std::string> lines = SplitRawLines(ReadFileBytes(file));
  TItrPrm scratch;
  for (size_t i = 0; i < 6; ++i) {
    if (i >= lines.size() || !ReadLeadingNumber(lines[i], scratch.P[i]))
      throw FormatError("Hibás ITR paraméter fájl: " + file.filename().string() + ", " + std::to_string(i + 1) +
                        ". sor: nem számmal kezdődik");
  }
  prm = scratch;
  return true;
}

bool AppendKozosPont(TKozosPontList& list, TKozosPont p) {
  if (list.size() >= kKozosPontMax) {
    MsgError(kKozosPontFull);
    return false;
  }
  p.Psz = Utf8Left(p.Psz, kKozosPontPszLen);
  list.push_back(std::move(p));
  return true;
}

// Fills a list of its own and replaces the caller's at the end, so a read error that throws leaves
// the old points. Above the limit the first points are kept and the message comes once.
void ReadKkjFile(const std::filesystem::path& file, TKozosPontList& list) {
  const std::vector<std::string> lines = SplitRawLines(ReadFileBytes(file));
  TKozosPontList read;
  for (const std::string& raw : lines) {
    // Lines under ten bytes are passed over without a message; the length is taken before the
    // conversion to UTF-8.
    if (raw.size() < 10) continue;
    if (read.size() >= kKozosPontMax) {
      MsgError(kKozosPontFull);
      break;
    }
    std::string line = raw;
    for (char& c : line)
      if (c == '\t') c = ' ';
    Titem it;
    InitItem(it);
    it.Text = Cp1250ToUtf8(line);
    SplitItem(it);
    TKozosPont p;
    p.Psz = Utf8Left(GetItemStr(it, 1), kKozosPontPszLen);
    p.Y1 = GetItemFloat(it, 2);
    p.X1 = GetItemFloat(it, 3);
    p.Y2 = GetItemFloat(it, 4);
    p.X2 = GetItemFloat(it, 5);
    // The file's columns read here hold no in or out mark, so every point starts as included.
    p.In = true;
    read.push_back(std::move(p));
  }
  list = std::move(read);
}

// J writes a negative number with an underscore, -12.345 as "_12.345"; a minus sign would be taken
// for the verb.
std::string JNum(double value, int decimals) {
  std::string s = RealToText(0, decimals, value);
  for (char& c : s)
    if (c == '-') c = '_';
  return s;
}

namespace {

// Reads the text back, giving the value that the printed decimals stand for.
double ParsedJNum(double value, int decimals) {
  std::string s = JNum(value, decimals);
  for (char& c : s)
    if (c == '_') c = '-';
  return std::strtod(s.c_str(), nullptr);
}

}  // namespace

// Rounds a number to what its JNum text would say, without making the text when ScaledDecimal can
// do it. Numbers handed over directly and numbers written into a sentence then agree.
double JNumValue(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  double scaled = 0;
  if (!ScaledDecimal(value, decimals, scaled)) return ParsedJNum(value, decimals);
  // Both exact: the quotient is the nearest double to the decimal, as the text is read.
  return scaled == 0 ? 0.0 : scaled / kPow10[decimals];
}

namespace {

std::string Pair(double a, double b, int decimals) { return JNum(a, decimals) + " " + JNum(b, decimals); }

// The six sentences of one transformation; the engine's "s1" is the centroid subtracted, "s2" the
// one added.
void Transform(jengine::TJDLLServer& j, const double r[2][2], const double s1[2], const double s2[2], double y,
               double x, double& y2, double& x2) {
  const double p[2] = {y, x};
  // Eight decimals leave a matrix element off by at most 5e-9, which is half a millimetre at 100
  // km from the centroid. The centroids and the point go with three decimals.
  SendNumbersChecked(j, "r", {2, 2}, std::span<const double>(&r[0][0], 4), 8,
                     [&] { return "r=. 2 2 $ " + Pair(r[0][0], r[0][1], 8) + " " + Pair(r[1][0], r[1][1], 8); });
  SendNumbersChecked(j, "s1", {2}, std::span<const double>(s1, 2), 3,
                     [&] { return "s1=. 2 $ " + Pair(s1[0], s1[1], 3); });
  SendNumbersChecked(j, "s2", {2}, std::span<const double>(s2, 2), 3,
                     [&] { return "s2=. 2 $ " + Pair(s2[0], s2[1], 3); });
  // The point is sent as a table of one row, the shape the matrix product below works on.
  SendNumbersChecked(j, "p1", {1, 2}, p, 3, [&] { return "p1=. 1 2 $ " + Pair(y, x, 3); });
  j.DoChecked("sp1=. p1-\"1 s1");
  // The point is a row multiplied from the left: y2 = s2[0] + dy * r[0][0] + dx * r[1][0], and x2
  // takes the second column. This is why the report and the grid print the matrix turned over.
  j.DoChecked("p2=. s2+\"1 sp1 +/ .* r");
  const jengine::JValue& p2 = GetReused(j, "p2");
  // The size is checked before the two values are read, so an odd engine result ends as an error
  // and not as a read past the end.
  if (p2.Data.size() != 2) throw jengine::JError("A J motor hibás eredményt adott: p2", jengine::kLengthError);
  y2 = p2.Data[0];
  x2 = p2.Data[1];
}

void FillProduced(const TKoord& p, TKoord& q, int32_t vetulet, double today) {
  // Y and X must already be in q; they are the only fields taken from it. The rest comes from p or
  // starts at its default, so nothing of an earlier point in q survives.
  TKoord r;
  r.Psz = Utf8Left(p.Psz, kPszLen);
  r.Jel = Utf8Left(p.Jel, kJelLen);
  r.Z = p.Z;
  r.Apt = p.Apt;
  r.Vetulet = vetulet;
  r.Forras = 10;
  r.Datum = today;
  r.Y = q.Y;
  r.X = q.X;
  q = std::move(r);
}

}  // namespace

void TransformYX(jengine::TJDLLServer& j, const TTrafoPrm& prm, double y, double x, double& y2, double& x2) {
  Transform(j, prm.R12, prm.S1, prm.S2, y, x, y2, x2);
}

void TransformYXBack(jengine::TJDLLServer& j, const TTrafoPrm& prm, double y, double x, double& y2, double& x2) {
  // Both the matrix and the roles of the centroids change. R21 is fitted on its own, not inverted
  // from R12, so going there and back need not give the starting point exactly when the common
  // points have residuals.
  Transform(j, prm.R21, prm.S2, prm.S1, y, x, y2, x2);
}

void TransformKoordForward(jengine::TJDLLServer& j, const TKoord& p, const TTrafoPrm& prm, TKoord& q,
                           double today) {
  double y = 0, x = 0;
  TransformYX(j, prm, p.Y, p.X, y, x);
  q.Y = y;
  q.X = x;
  FillProduced(p, q, prm.Dst, today);
}

void TransformKoordBack(jengine::TJDLLServer& j, const TKoord& p, const TTrafoPrm& prm, TKoord& q, double today) {
  double y = 0, x = 0;
  TransformYXBack(j, prm, p.Y, p.X, y, x);
  q.Y = y;
  q.X = x;
  FillProduced(p, q, prm.Src, today);
}

void ApplyItrPrm(const TKoord& p, const TItrPrm& prm, int32_t target, TKoord& q, double today) {
  // The first two numbers are the shifts, and from there on Y's and X's coefficients alternate
  // between the two equations: 0, 0, 1, 0, 0, 1 changes nothing. Both results are ready before q
  // is written, so p and q may be the same object.
  const double y = prm.P[0] + prm.P[2] * p.Y + prm.P[4] * p.X;
  const double x = prm.P[1] + prm.P[3] * p.Y + prm.P[5] * p.X;
  q.Y = y;
  q.X = x;
  FillProduced(p, q, target, today);
}

std::string KozosPontNonFiniteText(const std::string& psz) {
  return "A(z) " + psz +
         " közös pont koordinátája nem véges szám (NaN vagy végtelen): javítsa vagy törölje a pontot, "
         "a paraméterek nem számíthatók";
}

TFitResult FitParams(jengine::TJDLLServer& j, const TKozosPontList& points, TTrafoPrm& prm,
                     std::vector<std::string>* sentences) {
  // NoFit is given without a message, while Failed has shown one.
  if (points.size() <= 2) return TFitResult::NoFit;
  size_t m = 0;
  for (const TKozosPont& p : points) m += p.In;
  if (m < 2) return TFitResult::NoFit;
  // Every point, in or out, is sent to the engine (the residuals of those left out too): one that
  // no number can hold is refused by name before any sentence, not in the engine's words.
  for (const TKozosPont& p : points)
    if (!std::isfinite(p.Y1) || !std::isfinite(p.X1) || !std::isfinite(p.Y2) || !std::isfinite(p.X2)) {
      MsgError(KozosPontNonFiniteText(p.Psz));
      return TFitResult::Failed;
    }
  // A literal with one row per included point: three points give "3 2 $" and six numbers. The two
  // tables must list the points in the same order.
  std::string k1 = "k1=. " + std::to_string(m) + " 2 $ ";
  std::string k2 = "k2=. " + std::to_string(m) + " 2 $ ";
  for (const TKozosPont& p : points) {
    if (!p.In) continue;
    k1 += "  " + Pair(p.Y1, p.X1, 3);
    k2 += "  " + Pair(p.Y2, p.X2, 3);
  }
  // sp is the mean, so s1 and s2 are the centroids and sk1 and sk2 the points relative to them.
  // J's %. divides matrices by least squares: r12 is the matrix that best turns the rows of sk1
  // into those of sk2, and r21 the reverse.
  const std::vector<std::string> sent = {k1,
                                         k2,
                                         "sp=. +/ %#",
                                         "s1=. sp k1",
                                         "s2=. sp k2",
                                         "sk1=. k1-\"1 s1",
                                         "sk2=. k2-\"1 s2",
                                         "r12=. sk2 %. sk1",
                                         "r21=. sk1 %. sk2"};
  bool ok = true;
  for (const std::string& s : sent) {
    if (sentences) sentences->push_back(s);
    const int32_t code = j.Do(s);
    // Sent again through the checked call only so that the missing engine is raised as an error.
    if (code == jengine::kNotConnected) j.DoChecked(s);  // no engine at all: its error goes up
    // A failed sentence does not stop the later ones, so the caller's list of sentences is
    // complete either way.
    ok = ok && code == jengine::kOk;
  }
  jengine::JValue s1, s2, r12, r21;
  // Nothing is fetched once a sentence has failed; the names could still hold the values of an
  // earlier fit.
  ok = ok && j.Get("s1", s1) == jengine::kOk && j.Get("s2", s2) == jengine::kOk &&
       j.Get("r12", r12) == jengine::kOk && j.Get("r21", r21) == jengine::kOk;
  ok = ok && s1.Data.size() == 2 && s2.Data.size() == 2 && r12.Rank() == 2 && r21.Rank() == 2 &&
       r12.Data.size() == 4 && r21.Data.size() == 4;
  if (ok) {
    // The engine can give an infinity without reporting an error, so its success code is not
    // enough.
    for (double v : s1.Data) ok = ok && std::isfinite(v);
    for (double v : s2.Data) ok = ok && std::isfinite(v);
    for (double v : r12.Data) ok = ok && std::isfinite(v);
    for (double v : r21.Data) ok = ok && std::isfinite(v);
  }
  if (!ok) {
    MsgError(kFitFailed);
    return TFitResult::Failed;
  }
  // Reached only with four complete results. The system codes and mean errors in prm are left as
  // they were.
  prm.S1[0] = s1.Data[0];
  prm.S1[1] = s1.Data[1];
  prm.S2[0] = s2.Data[0];
  prm.S2[1] = s2.Data[1];
  for (size_t i = 0; i < 2; ++i)
    for (size_t k = 0; k < 2; ++k) {
      prm.R12[i][k] = r12.At(i, k);
      prm.R21[i][k] = r21.At(i, k);
    }
  return TFitResult::Fitted;
}

// Given minus transformed target position, for left-out points too, so their misfit can be judged.
// Errors of 0.03 and -0.04 give Et = 0.05.
void ComputeResiduals(jengine::TJDLLServer& j, TKozosPontList& points, const TTrafoPrm& prm) {
  for (TKozosPont& p : points) {
    double y = 0, x = 0;
    TransformYX(j, prm, p.Y1, p.X1, y, x);
    p.Ey = p.Y2 - y;
    p.Ex = p.X2 - x;
    p.Et = std::sqrt(p.Ey * p.Ey + p.Ex * p.Ex);
  }
}

namespace {

// Spread about the mean with n - 1 as divisor: 1, 2, 3 gives sqrt(2 / 2) = 1. Fewer than two
// values give 0, which avoids dividing by zero.
double SampleStdDev(const std::vector<double>& v) {
  if (v.size() < 2) return 0;
  double mean = 0;
  for (double e : v) mean += e;
  mean /= double(v.size());
  double s = 0;
  for (double e : v) s += (e - mean) * (e - mean);
  return std::sqrt(s / double(v.size() - 1));
}

}  // namespace

// Needs the residuals to be up to date. Dist, measured from the target centroid, is set for each
// point, but only the included ones enter the mean errors.
void ComputeDistAndMeanErrors(TKozosPontList& points, TTrafoPrm& prm) {
  std::vector<double> ey, ex, et;
  for (TKozosPont& p : points) {
    p.Dist = std::hypot(prm.S2[0] - p.Y2, prm.S2[1] - p.X2);
    if (!p.In) continue;
    ey.push_back(p.Ey);
    ex.push_back(p.Ex);
    et.push_back(p.Et);
  }
  prm.MeY = SampleStdDev(ey);
  prm.MeX = SampleStdDev(ex);
  // The spread of the residual lengths themselves; it is not the combination of MeY and MeX.
  prm.MeT = SampleStdDev(et);
}

namespace {

std::string MatrixRow(double a, double b) { return "  |" + RealToText(16, 10, a) + RealToText(16, 10, b) + "|"; }

}  // namespace

std::vector<std::string> FitReportLines(const TKozosPontList& points, const TTrafoPrm& prm, int maxtiz,
                                        const std::string& timeText) {
  auto fix = [maxtiz](double v) { return RealToText(0, maxtiz, v); };
  const std::string src = VetuletName(prm.Src), dst = VetuletName(prm.Dst);
  std::vector<std::string> out;
  out.push_back("");
  out.push_back(timeText);
  out.push_back("Transzformációs paraméterek számítása: " + src + " <-> " + dst);
  out.push_back(EqualsLine());
  out.push_back("Közös pontok:");
  out.push_back("Psz            Y1         X1         Y2         X2        ey     ex     et Ki/Be");
  out.push_back(DashLine());
  for (const TKozosPont& p : points)
    out.push_back(PadRight(p.Psz, 10) + PadLeft(fix(p.Y1), 10) + PadLeft(fix(p.X1), 10) + PadLeft(fix(p.Y2), 10) +
                  PadLeft(fix(p.X2), 10) + PadLeft(fix(p.Ey), 6) + PadLeft(fix(p.Ex), 6) + PadLeft(fix(p.Et), 6) +
                  PadLeft(p.In ? "Be" : "Ki", 3));
  out.push_back(DashLine());
  out.push_back(PadRight("Súlypont:", 10) + PadLeft(fix(prm.S1[0]), 10) + PadLeft(fix(prm.S1[1]), 10) +
                PadLeft(fix(prm.S2[0]), 10) + PadLeft(fix(prm.S2[1]), 10) + PadLeft(fix(prm.MeY), 6) +
                PadLeft(fix(prm.MeX), 6) + PadLeft(fix(prm.MeT), 6));
  out.push_back("");
  out.push_back(" Forgatómátrix: " + src + " -> " + dst);
  // Printed by columns of the stored matrix, so a line holds the factors of one result: this one
  // those of Y, the next those of X.
  out.push_back(MatrixRow(prm.R12[0][0], prm.R12[1][0]));
  out.push_back(MatrixRow(prm.R12[0][1], prm.R12[1][1]));
  out.push_back("");
  out.push_back(" Forgatómátrix: " + dst + " -> " + src);
  out.push_back(MatrixRow(prm.R21[0][0], prm.R21[1][0]));
  out.push_back(MatrixRow(prm.R21[0][1], prm.R21[1][1]));
  out.push_back("");
  out.push_back(DashLine());
  return out;
}

TPrmGrid PrmGridTexts(const TTrafoPrm& prm) {
  TPrmGrid g;
  g.Cell[0][0] = RealToText(10, 6, prm.R12[0][0]);
  // Turned over as in the report: row 0 of the grid belongs to Y, row 1 to X. Row 2 carries only
  // the mean error of the length.
  g.Cell[1][0] = RealToText(10, 6, prm.R12[0][1]);
  g.Cell[0][1] = RealToText(10, 6, prm.R12[1][0]);
  g.Cell[1][1] = RealToText(10, 6, prm.R12[1][1]);
  g.Cell[0][2] = RealToText(11, 3, prm.S2[0]);
  g.Cell[1][2] = RealToText(11, 3, prm.S2[1]);
  g.Cell[0][3] = "   d(y)";
  g.Cell[1][3] = "   d(x)";
  g.Cell[2][3] = "   d(t)";
  g.Cell[0][4] = "   " + RealToText(0, 3, prm.MeY);
  g.Cell[1][4] = "   " + RealToText(0, 3, prm.MeX);
  g.Cell[2][4] = "   " + RealToText(0, 3, prm.MeT);
  return g;
}

}  // namespace kv
