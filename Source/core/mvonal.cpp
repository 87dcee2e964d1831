/*
 * Keeps the list of measurement lines, carries it to and from a compressed binary file and a
 * semicolon-separated text, and turns the measured pairs a, b into coordinates. Saving serialises,
 * compresses and writes atomically; loading runs the same steps backwards and handles a failure in
 * any of them in one place. The computation finds both ends in the coordinate list, works out the
 * points in a local vector and then logs and stores them. The functions that take a list or an
 * environment do the work, and the short overloads hand them the program's own stores.
 */
#include "core/mvonal.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <set>
#include <system_error>

#include "common/atomicfile.h"
#include "common/binio.h"
#include "common/errors.h"
#include "common/uiport.h"
#include "common/zstream.h"
#include "common/commatext.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/vsstring.h"
#include "core/kvdr.h"
#include "core/kvkj.h"
#include "core/kvkjfile.h"
#include "core/mjk.h"
#include "core/munkater.h"
#include "core/naplo.h"
#include "core/options.h"
#include "kvmath/kvmath.h"

namespace kv {

namespace fs = std::filesystem;

std::vector<TMvonal> Mvonalak;

namespace {
constexpr const char* kMagic = "QMV1";
// A measurement-line file is small; a stream that inflates beyond this is not one.
constexpr size_t kMaxMvBytes = size_t(256) << 20;
}  // namespace

// Returns the new size, so the added line has the index result - 1 in DeleteMvonal and CalcMvonal,
// which count from 0.
int32_t AddMvonal(const TMvonal& line) {
  Mvonalak.push_back(line);
  return static_cast<int32_t>(Mvonalak.size());
}

void DeleteMvonal(int32_t index) {
  if (index >= 0 && index < static_cast<int32_t>(Mvonalak.size())) Mvonalak.erase(Mvonalak.begin() + index);
}

void DeleteMvPont(int32_t lineIndex, int32_t pointIndex) {
  if (lineIndex < 0 || lineIndex >= static_cast<int32_t>(Mvonalak.size())) return;
  auto& pts = Mvonalak[static_cast<size_t>(lineIndex)].Pontok;
  if (pointIndex >= 0 && pointIndex < static_cast<int32_t>(pts.size())) pts.erase(pts.begin() + pointIndex);
}

std::string MvonalakToBytes(const std::vector<TMvonal>& lines) {
  BinWriter w;
  w.Bytes(kMagic);
  // The highest index is stored instead of the count: three lines give 2 and an empty list gives
  // -1. The point counts below follow the same rule.
  w.Int32(static_cast<int32_t>(lines.size()) - 1);
  for (const TMvonal& l : lines) {
    w.ShortString(l.Kezdo, 20);
    w.ShortString(l.Veg, 20);
    w.Double(l.Hossz);
    w.Byte(l.Szamitva ? 1 : 0);
    w.Int32(static_cast<int32_t>(l.Pontok.size()) - 1);
    for (const TMvPont& p : l.Pontok) {
      w.ShortString(p.Psz, 20);
      w.ShortString(p.Jel, 20);
      // The filler brings a point to kMvPontSize: two texts of 21 bytes, 6 zeros and four doubles
      // make 80. The reader skips the same 6 bytes.
      w.Zeros(6);
      w.Double(p.A);
      w.Double(p.B);
      w.Double(p.Y);
      w.Double(p.X);
    }
  }
  return w.Take();
}

bool MvonalakFromBytes(const std::string& bytes, std::vector<TMvonal>& lines) {
  lines.clear();
  BinReader r(bytes, "mérési vonalak");
  // The length is tested first, so a stream under four bytes counts as another kind of file and
  // gives false, not an exception.
  if (bytes.size() < 4 || r.Bytes(4) != kMagic) return false;
  // The file keeps the highest index, one less than the count: added in 64 bits, as a damaged
  // 0x7fffffff must not overflow.
  const int64_t n = int64_t(r.Int32()) + 1;
  // Dividing what remains by the smallest size of a line refuses an impossible count before memory
  // is taken for it, with no product that could overflow. With 120 bytes left and 55 per line
  // head, at most 2 lines pass. A stored -1 gives 0 lines, and anything lower is an error.
  if (n < 0 || static_cast<uint64_t>(n) > r.Remaining() / kMvonalHeadSize)
    throw FormatError("Hibás mérési vonal fájl: a vonalak száma (" + std::to_string(n) + ") nem lehet ennyi.");
  std::vector<TMvonal> out(static_cast<size_t>(n));
  for (TMvonal& l : out) {
    l.Kezdo = r.ShortString(20);
    l.Veg = r.ShortString(20);
    l.Hossz = r.Double();
    l.Szamitva = r.Byte() != 0;
    const int64_t m = int64_t(r.Int32()) + 1;
    if (m < 0 || static_cast<uint64_t>(m) > r.Remaining() / kMvPontSize)
      throw FormatError("Hibás mérési vonal fájl: a pontok száma (" + std::to_string(m) + ") nem lehet ennyi.");
    l.Pontok.resize(static_cast<size_t>(m));
    for (TMvPont& p : l.Pontok) {
      p.Psz = r.ShortString(20);
      p.Jel = r.ShortString(20);
      r.Skip(6);
      p.A = r.Double();
      p.B = r.Double();
      p.Y = r.Double();
      p.X = r.Double();
    }
  }
  // Handed over once the whole stream has been read, so an exception on the way leaves lines
  // empty, not half filled.
  lines = std::move(out);
  return true;
}

fs::path MvonalFileName() { return WorkspaceFileName(".kvmv"); }

void SaveMvonalakTo(const fs::path& file, const std::vector<TMvonal>& lines) {
  WriteFileAtomic(file, ZCompress(MvonalakToBytes(lines), 9));
}

void LoadMvonalakFrom(const fs::path& file, std::vector<TMvonal>& lines) {
  lines.clear();
  std::error_code ec;
  // A missing file is no error: the workspace simply has no measurement lines yet.
  if (!fs::exists(file, ec)) return;
  std::string reason;
  try {
    if (MvonalakFromBytes(ZDecompress(ReadFileBytes(file), kMaxMvBytes), lines)) return;
    reason = "A fájl nem Kovandor mérési vonal fájl (ismeretlen formátum).";
  } catch (const std::exception& e) {
    // The FormatError of an impossible count, like any other std::exception on the way, becomes
    // the reason shown to the user.
    reason = e.what();
  }
  lines.clear();
  // Set aside, so the next save does not overwrite it and the next load does not ask again.
  const fs::path aside = JkvSetAsideName(file);
  fs::rename(file, aside, ec);
  std::string text = "A(z) \"" + file.filename().string() + "\" mérési vonal fájl nem olvasható be.\n" + reason + "\n\n";
  if (ec) {
    // It stays where it is: tell once, not at every redraw.
    static std::set<fs::path> told;
    // The set lives as long as the program, so later loads of the same path return silently with
    // an empty list.
    if (!told.insert(file).second) return;
    text += "A fájlt nem sikerült félretenni (" + ec.message() + ").";
  } else {
    text += "A program a fájlt \"" + aside.filename().string() + "\" néven félretette.";
  }
  MsgError(text);
}

void SaveMvonalak() { SaveMvonalakTo(MvonalFileName(), Mvonalak); }
void LoadMvonalak() { LoadMvonalakFrom(MvonalFileName(), Mvonalak); }

namespace {

// fmt must hold one conversion of a double with a \"*\" precision, since decimals is passed ahead
// of the value.
std::string Fmt(const char* fmt, double v, int decimals) {
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, decimals, v);
  return buf;
}

// printf's "%-ws" counted in characters.
std::string LeftIn(const std::string& s, size_t w) {
  const size_t n = Utf8Length(s);
  return n >= w ? s : s + std::string(w - n, ' ');
}

std::string Quoted(const std::string& s) {
  if (s.find_first_of(" \t;\"") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string Num3(double v) { return Fmt("%.*f", v, 3); }

}  // namespace

// The checks run in a fixed order: the length before it becomes a divisor, the coordinates before
// a distance is taken from them, and the distance before its direction is used.
bool CalcMvonal(std::vector<TMvonal>& lines, int32_t index, TMvCalcEnv& env) {
  if (index < 0 || index >= static_cast<int32_t>(lines.size())) return false;
  TMvonal& line = lines[static_cast<size_t>(index)];
  TKoord K, V;
  if (!env.Koord.FindPointVet(line.Kezdo, env.Vetulet, K) || !env.Koord.FindPointVet(line.Veg, env.Vetulet, V))
    return false;
  if (line.Hossz == 0) {
    MsgError(kMvZeroLength);
    return false;
  }
  // A NaN passes the comparison with 0 above, and an infinite length would make the scale 0 and
  // put every point on the start.
  if (!std::isfinite(line.Hossz)) {
    MsgError("A mérési vonal mért hossza nem véges szám (NaN vagy végtelen), a pontjai nem számíthatók");
    return false;
  }
  for (const TKoord* Q : {&K, &V})
    if (!std::isfinite(Q->Y) || !std::isfinite(Q->X)) {
      MsgError(MvNonFiniteText(Q->Psz, false));
      return false;
    }
  double D, T;
  kvmath::pol(K, V, D, T);
  // Ends at one position have no direction: every point would land on the start. Ends a hair
  // apart give a direction from the last digits of the coordinates, so below a millimetre they
  // count as one position.
  if (!(D >= kMinLineLength)) {
    MsgError(kMvSamePlace);
    return false;
  }
  // The scale spreads the difference between computed and measured length evenly: with D = 100.10
  // and Hossz = 100.00 it is 1.001, and a = 50 becomes 50.05.
  const double m = D / line.Hossz;
  // Read once, so the report and all points of the line carry the same time.
  const double now = env.Now ? env.Now() : Now();
  // Every point first: a measure too large to compute with refuses the line before anything is
  // logged or stored.
  std::vector<TKoord> pts;
  pts.reserve(line.Pontok.size());
  for (const TMvPont& p : line.Pontok) {
    double r, phi;
    // a goes in as Y and b as X, so phi is counted from the b axis. A point on the line (a = 50, b
    // = 0) has phi = pi/2, which the subtraction below cancels, leaving the line's direction T.
    // With a = 0 and b = 5, phi is 0 and the direction is T - pi/2, to the left of the line.
    kvmath::pol_yx(0, 0, p.A, p.B, r, phi);
    TKoord P;
    kvmath::rec(K, m * r, T - std::numbers::pi / 2 + phi, P);
    if (!std::isfinite(P.Y) || !std::isfinite(P.X)) {
      MsgError(MvNonFiniteText(p.Psz, true));
      return false;
    }
    P.Psz = p.Psz;
    P.Jel = p.Jel;
    P.Z = 0;
    P.Apt = 0;
    P.Vetulet = env.Vetulet;
    P.Datum = now;
    P.Forras = 12;
    pts.push_back(std::move(P));
  }
  // The decimals affect the printed report; the stored coordinates are not rounded by them.
  const int dec = env.Opt.Maxtiz;
  auto F = [&](double v) { return Fmt("%12.*f", v, dec); };
  std::vector<std::string> head{"",
                                FormatDateTime(now),
                                "Ortogonálisan bemért pontok számítása",
                                EqualsLine(),
                                "Mérsési vonal  Pontszám                  Y            X",
                                DashLine(),
                                "Kezdőpont:     " + LeftIn(K.Psz, 19) + " " + F(K.Y) + " " + F(K.X),
                                "  Végpont:     " + LeftIn(V.Psz, 19) + " " + F(V.Y) + " " + F(V.X),
                                DashLine(),
                                "Számított távolság: " + F(D),
                                "     Mért távolság: " + F(line.Hossz),
                                Fmt("        Méretarány: %0.*f", m, 6),
                                DashLine(),
                                "   Pontszám        a           b         Y           X        pontjel",
                                DashLine()};
  env.Log.AddLines(npRpt, head);
  auto R = [&](double v) { return RealToText(0, dec, v); };
  for (size_t i = 0; i < line.Pontok.size(); ++i) {
    TMvPont& p = line.Pontok[i];
    const TKoord& P = pts[i];
    env.Log.AddRpt(PadLeft(p.Psz, 10) + " " + PadLeft(R(p.A), 10) + " " + PadLeft(R(p.B), 10) + " " +
                   PadLeft(R(P.Y), 10) + " " + PadLeft(R(P.X), 10) + "   " + p.Jel);
    p.Y = P.Y;
    p.X = P.X;
    // Set inside the loop, so a line without points gets its report header but keeps the flag it
    // had.
    line.Szamitva = true;
    env.Koord.AddOrMergePoint(P, env.Opt, env.Vetulet);
    // An empty SaveKoord is allowed and skips the saving.
    if (env.SaveKoord) env.SaveKoord();
  }
  return true;
}

std::string MvNonFiniteText(const std::string& psz, bool computed) {
  return "A(z) " + psz + (computed ? " pont számított" : " pont") +
         " koordinátája nem véges szám (NaN vagy végtelen), a mérési vonal nem számítható";
}

bool CalcMvonal(int32_t index) {
  // The values follow the member order of TMvCalcEnv. The last, empty one leaves Now unset, so the
  // clock is used. The results reach Mvonalak in memory; writing the .kvmv file takes a separate
  // SaveMvonalak.
  TMvCalcEnv env{KoordList, Options, Naplo(), Munkater.Vetulet, [] { SaveKoordList(); }, {}};
  return CalcMvonal(Mvonalak, index, env);
}

// Carries the measured values without Y, X and Szamitva, so an imported line has to be computed
// again. Numbers are rounded to three decimals: 12.34567 is written as 12.346.
std::string MvonalakToText(const std::vector<TMvonal>& lines) {
  std::string out = "KVMV;QMV1\r\n";
  for (const TMvonal& l : lines) {
    out += "MV;" + Quoted(l.Kezdo) + ";" + Quoted(l.Veg) + ";" + Num3(l.Hossz) + "\r\n";
    for (const TMvPont& p : l.Pontok)
      out += "MP;" + Quoted(p.Psz) + ";" + Quoted(p.Jel) + ";" + Num3(p.A) + ";" + Num3(p.B) + "\r\n";
  }
  return out;
}

void ExportMvonalak(const fs::path& file, const std::vector<TMvonal>& lines) {
  WriteFileAtomic(file, Utf8ToCp1250(MvonalakToText(lines)));
}

void ExportMvonalak(const fs::path& file) { ExportMvonalak(file, Mvonalak); }

bool MvonalakFromText(const std::string& text, std::vector<TMvonal>& lines) {
  std::vector<std::string> rows;
  size_t start = 0;
  // The loop also runs when start equals the size, so a text ending in a line break yields one
  // more, empty row, which matches neither row kind below.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string row = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!row.empty() && row.back() == '\r') row.pop_back();
    rows.push_back(std::move(row));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const std::vector<std::string> first = rows.empty() ? std::vector<std::string>{} : SplitDelimitedText(rows[0], ';');
  // The first field alone decides; the format name after it is not compared.
  if (first.empty() || first[0] != "KVMV") {
    MsgError("Nem jó formátum");
    return false;
  }
  // A field beyond the end of a short row reads as empty text instead of indexing outside the
  // vector.
  auto field = [](const std::vector<std::string>& f, size_t i) { return i < f.size() ? f[i] : std::string(); };
  // Point rows ahead of the first MV row are skipped. Without this flag they would be attached to
  // the last line the caller's list already held, or back() would be called on an empty list.
  bool haveLine = false;
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> f = SplitDelimitedText(rows[i], ';');
    if (f.empty()) continue;
    if (f[0] == "MV") {
      TMvonal l;
      // Cut to the 20 characters that the binary file keeps for these texts.
      l.Kezdo = Utf8Left(field(f, 1), 20);
      l.Veg = Utf8Left(field(f, 2), 20);
      l.Hossz = TextToReal(field(f, 3));
      lines.push_back(std::move(l));
      haveLine = true;
    } else if (f[0] == "MP" && haveLine) {
      TMvPont p;
      p.Psz = Utf8Left(field(f, 1), 20);
      p.Jel = Utf8Left(field(f, 2), 20);
      p.A = TextToReal(field(f, 3));
      p.B = TextToReal(field(f, 4));
      lines.back().Pontok.push_back(std::move(p));
    }
  }
  return true;
}

bool ImportMvonalak(const fs::path& file, std::vector<TMvonal>& lines) {
  return MvonalakFromText(Cp1250ToUtf8(ReadFileBytes(file)), lines);
}

bool ImportMvonalak(const fs::path& file) { return ImportMvonalak(file, Mvonalak); }

}  // namespace kv
