#include "exchange/koordexport.h"

#include <pugixml.hpp>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <array>
#include <cstring>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/angutils.h"
#include "common/atomicfile.h"
#include "common/binio.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/vsappend.h"
#include "common/vsstring.h"
#include "common/zstream.h"
#include "core/kvkjfile.h"
#include "exchange/textout.h"
#include "kvmx/sokkia_sdr.h"
#include "kvvetulet/kvvetulet.h"

namespace kv {

namespace fs = std::filesystem;

const char* const kKoordExportNames[kKoordExportFormatCount] = {
    "Kovandor",
    "Psz Y X",
    "Psz Y X Z",
    "Psz Y X Kód",
    "Psz Y X Z Kód",
    "Psz X Y Z Kód (pl WGS84)",
    "Psz Fi[dms] La[dms] h Kód",
    "Psz Fi[deg] La[deg] h Kód",
    "GeoProfi",
    "AutoCAD R12 DXF",
    "Sokkia SDR",
    "Geodimeter ARE/JOB",
    "CSV (pontosvesszővel tagolt)",
    "LandXML",
    "Google KML",
    "Leica IDEX formátum",
    "Leica GSI 8",
    "Leica GSI 16",
};

namespace {

// The projection name of a GeoProfi file's extension: the lower-cased name of one of the six
// workspace projections, "eov" for W84 and "any".
std::string GeoProfiExt(int32_t vet) {
  if (vet < 0 || vet > 5) return "eov";
  static const char* const kLower[] = {"eov", "hdr", "hkr", "hér", "szg", "vnr"};
  return kLower[vet];
}

}  // namespace

std::string KoordExportFilter(KoordExportFormat f, int32_t vet) {
  switch (f) {
    case KoordExportFormat::Kovandor: return "Kovandor koordináta jegyzék|*.kvkj";
    case KoordExportFormat::GeoProfi: {
      const std::string e = GeoProfiExt(vet);
      return "GeoProfi (*." + e + ")|*." + e;
    }
    case KoordExportFormat::Dxf: return "AutoCAD R12 DXF (*.dxf)|*.dxf";
    case KoordExportFormat::Sdr: return "Sokkia SDR (*.sdr)|*.sdr";
    case KoordExportFormat::Are: return "Geodimeter (*.are)|*.are";
    case KoordExportFormat::Csv: return "CSV fájlok (*.csv)|*.csv";
    case KoordExportFormat::LandXml: return "LandXML fájlok (*.xml)|*.xml";
    case KoordExportFormat::Kml: return "Google KML (*.kml)|*.kml";
    case KoordExportFormat::Idex: return "Leica IDEX fájlok (*.idx)|*.idx";
    case KoordExportFormat::Gsi8: return "Leica GSI 8 fájlok (*.gsi)|*.gsi";
    case KoordExportFormat::Gsi16: return "Leica GSI 16 fájlok (*.gsi)|*.gsi";
    default: return "Koordináta jegyzék (*.dat;*.txt)|*.dat;*.txt";
  }
}

std::string KoordExportExtension(KoordExportFormat f, int32_t vet) {
  static const char* const kExt[kKoordExportFormatCount] = {
      ".kvkj", ".dat", ".dat", ".dat", ".dat", ".dat", ".dat", ".dat", "",
      ".dxf",  ".sdr", ".are", ".csv", ".xml", ".kml", ".idx", ".gsi", ".gsi"};
  if (f == KoordExportFormat::GeoProfi) return "." + GeoProfiExt(vet);
  return kExt[static_cast<int>(f)];
}

void TKoordExportChanges::Add(std::string line) {
  ++Count;
  if (Lines.size() < kMaxLines) Lines.push_back(std::move(line));
}

std::string ExportSummaryText(int32_t written, const std::string& file, const TKoordExportChanges* changes) {
  std::string t = std::to_string(written) + "  pont kiírva a(z) " + file + " fájlba";
  if (!changes || changes->Count == 0) return t;
  t += "\n\nA formátum " + std::to_string(changes->Count) +
       " pont adatait nem tudta változatlanul kiírni, ezek másként olvashatók vissza:";
  for (const std::string& l : changes->Lines) t += "\n" + l;
  const int32_t rest = changes->Count - static_cast<int32_t>(changes->Lines.size());
  if (rest > 0) t += "\n... és további " + std::to_string(rest) + " pont";
  return t;
}

// ---------------------------------------------------------------------------------------------
// Shared helpers

std::string ZeroPad(std::string_view text, size_t width) {
  const size_t len = Utf8Length(text);
  if (len >= width) return Utf8Left(text, width);
  return std::string(width - len, '0') + std::string(text);
}

namespace {

// |value| x 1000 to the nearest integer, halves to even; false when it does not fit 64 bits.
bool Milli(double value, int64_t& out) {
  const double m = std::fabs(value) * 1000.0;
  if (!std::isfinite(m) || m >= 9.2e18) return false;
  const int saved = std::fegetround();
  if (saved == FE_TONEAREST) {
    out = static_cast<int64_t>(std::nearbyint(m));
    return true;
  }
  std::fesetround(FE_TONEAREST);
  out = static_cast<int64_t>(std::nearbyint(m));
  std::fesetround(saved);
  return true;
}

size_t DigitCount(uint64_t v) {
  size_t n = 1;
  for (; v >= 10; v /= 10) ++n;
  return n;
}

// The sign and the digits of |value| x 1000, padded with zeros in front to width (a longer
// number keeps its first width digits), written in place.
void PutGsiDigits(TTextOut& out, double value, size_t width) {
  int64_t m = 0;
  Milli(value, m);
  char digits[24];
  char* const end = digits + sizeof digits;
  char* b = end;
  uint64_t u = static_cast<uint64_t>(m);
  do {
    *--b = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  const size_t n = static_cast<size_t>(end - b);
  out.Char(value >= 0 ? '+' : '-');
  if (n < width) out.Buffer().append(width - n, '0');
  out.Bytes(std::string_view(b, std::min(n, width)));
}

std::string GsiDigits(double value, size_t width) {
  std::string s;
  TTextOut out([&s](std::string_view d) { s.append(d); }, TTextOut::Encoding::Raw);
  PutGsiDigits(out, value, width);
  out.Flush();
  return s;
}

// The digits a GSI value needs, SIZE_MAX when it has none that fit 64 bits.
size_t GsiDigitCount(double value) {
  int64_t m = 0;
  if (!Milli(value, m)) return SIZE_MAX;
  return DigitCount(static_cast<uint64_t>(m));
}

// ZeroPad(text, width) written in place.
void PutZeroPad(TTextOut& out, std::string_view text, size_t width) {
  const size_t len = IsAscii(text) ? text.size() : Utf8Length(text);
  if (len >= width) {
    if (len == text.size()) {
      out.Text(text.substr(0, width));
    } else {
      out.Text(Utf8Left(text, width));
    }
    return;
  }
  out.Buffer().append(width - len, '0');
  out.Text(text);
}

std::string Fixed(double v, int decimals) { return RealToText(0, decimals, v); }

std::string DateText(const TKoordExportSettings& s, double d) {
  return s.ShortDate ? s.ShortDate(d) : FormatShortDate(d);
}

// A character that Unicode counts a blank, as QChar::isSpace and Python's str.strip do: the
// blank, the tab and the other line-breaking controls, NEL, the no-break space and the
// separators (the figure space, the narrow no-break space, the ideographic space ...).
bool IsUnicodeBlank(char32_t c) {
  return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Where the blanks at the end of a UTF-8 text begin (its size when it ends in none).
size_t EndBlanksFrom(std::string_view t) {
  if (t.empty()) return 0;
  const unsigned char last = static_cast<unsigned char>(t.back());
  if (last < 0x80 && !IsUnicodeBlank(last)) return t.size();  // most texts
  size_t end = 0;
  for (size_t pos = 0; pos < t.size();)
    if (!IsUnicodeBlank(Utf8Next(t, pos))) end = pos;
  return end;
}

bool HasEndBlank(std::string_view t) { return EndBlanksFrom(t) != t.size(); }

// The text without the blanks at its end.
std::string WithoutEndBlanks(std::string_view t) { return std::string(t.substr(0, EndBlanksFrom(t))); }

// The one rule of every layout that cannot hold a blank at the end of a number or code (a
// label's value, a padded field, a GSI word, the end of a line): its readers drop every Unicode
// blank there, the no-break space as well as " ". A padded field (SDR) loses them at its start
// too. The layouts that can hold them quote such a field (text, CSV) or keep it between
// delimiters of their own (IDEX, XML, DXF values, the product's own file).
bool HasStartBlank(std::string_view t) {
  if (t.empty()) return false;
  size_t pos = 0;
  return IsUnicodeBlank(Utf8Next(t, pos));
}
std::string WithoutEdgeBlanks(std::string_view t) {
  t = t.substr(0, EndBlanksFrom(t));
  while (!t.empty()) {
    size_t pos = 0;
    if (!IsUnicodeBlank(Utf8Next(t, pos))) break;
    t.remove_prefix(pos);
  }
  return std::string(t);
}
bool HasEdgeBlank(std::string_view t) { return HasStartBlank(t) || HasEndBlank(t); }

// Whether a text holds a blank by that rule anywhere (a quoted field's test).
bool HasUnicodeBlank(std::string_view t) {
  for (unsigned char c : t)
    if (c >= 0x80) {
      for (size_t pos = 0; pos < t.size();)
        if (IsUnicodeBlank(Utf8Next(t, pos))) return true;
      return false;
    }
  return false;
}


// A field that its reader would split (a separator, a blank or a control character) or that
// holds a double quote goes in double quotes with inner quotes doubled; others stay as they are.
bool NeedsQuotes(std::string_view text, char sep) {
  for (unsigned char c : text)
    if (c == static_cast<unsigned char>(sep) || c <= ' ' || c == '"') return true;
  return HasUnicodeBlank(text);  // a no-break space, which a reader splitting at blanks takes for one
}

void PutQuoted(TTextOut& out, std::string_view text, bool need) {
  if (!need) {
    out.Text(text);
    return;
  }
  out.Char('"');
  for (size_t q; (q = text.find('"')) != std::string_view::npos; text.remove_prefix(q + 1)) {
    out.Text(text.substr(0, q + 1));
    out.Char('"');
  }
  out.Text(text);
  out.Char('"');
}

void PutQuoted(TTextOut& out, std::string_view text, char sep) { PutQuoted(out, text, NeedsQuotes(text, sep)); }

bool HasBlankOrComma(const std::string& t) {
  for (unsigned char c : t)
    if (c <= ' ' || c == ',') return true;
  return false;
}

bool HasControl(const std::string& t) {
  for (unsigned char c : t)
    if (c < ' ') return true;
  return false;
}

// The same without the tab, which a quoted CSV field holds.
bool HasControlButTab(std::string_view t) {
  for (unsigned char c : t)
    if (c < ' ' && c != '\t') return true;
  return false;
}

// A text for a message: control characters shown as "?".
std::string Shown(std::string t) {
  for (char& c : t)
    if (static_cast<unsigned char>(c) < ' ') c = '?';
  return t;
}

// What the GSI readers make of a word's data: the leading zeros dropped.
std::string WithoutLeadingZeros(const std::string& t) {
  const size_t i = t.find_first_not_of('0');
  return i == std::string::npos ? std::string() : t.substr(i);
}

// ---------------------------------------------------------------------------------------------
// Format 0: the coordinate-list file. The records are kept as references until the end, when
// the count is known; they go through the list file's own record writer into one zlib stream.

class KvkjWriter : public TKoordWriter {
 public:
  void Record(const TKoord& p, int32_t, TTextOut&) override { points_.push_back(&p); }
  void Trailer(TTextOut& out) override {
    ZDeflater z(-1, 8 + points_.size() * kKoordRecordSize);
    BinWriter head;
    head.Bytes("QKJ3");
    head.Int32(0);
    head.PatchInt32(4, static_cast<int32_t>(points_.size()));
    z.Write(head.Data());
    constexpr size_t kBatch = 4096;
    for (size_t i = 0; i < points_.size(); i += kBatch) {
      BinWriter w;
      const size_t end = std::min(points_.size(), i + kBatch);
      for (size_t j = i; j < end; ++j) WriteKoordRecord(w, *points_[j]);
      z.Write(w.Data());
    }
    out.Bytes(z.Finish());
  }

 private:
  std::vector<const TKoord*> points_;
};

// Formats 1-7: number, two blanks, the coordinates, one blank and the code.
class TextWriter : public TKoordWriter {
 public:
  TextWriter(int layout, const TKoordExportSettings& s) : layout_(layout), d_(s.Maxtiz) {}
  void Record(const TKoord& p, int32_t, TTextOut& out) override {
    // An empty number stays a field of its own, or the readers would take Y for the number.
    if (p.Psz.empty())
      out.Bytes("\"\"");
    else
      PutQuoted(out, p.Psz, ',');
    auto num = [&](double v) {
      out.Bytes("  ");
      out.Fixed(v, d_);
    };
    switch (layout_) {
      case 1: num(p.Y); num(p.X); break;
      case 2: num(p.Y); num(p.X); num(p.Z); break;
      case 3: num(p.Y); num(p.X); break;
      case 4: num(p.Y); num(p.X); num(p.Z); break;
      case 5: num(p.X); num(p.Y); num(p.Z); break;
      default: {  // 6, 7: WGS84 geographic from geocentric
        double phi = 0, lam = 0, h = 0;
        EurToWgs(p.X, p.Y, p.Z, &phi, &lam, &h);
        const bool dms = layout_ == 6;
        out.Bytes("  ");
        out.Fixed(dms ? RadToDms(phi) : RadToDeg(phi), 10);
        out.Bytes("  ");
        out.Fixed(dms ? RadToDms(lam) : RadToDeg(lam), 10);
        num(h);
        break;
      }
    }
    if (layout_ >= 3) {
      out.Char(' ');
      PutQuoted(out, p.Jel, ',');
    }
    out.Eol();
  }

 private:
  int layout_;
  int d_;
};

// Format 12: CSV with ";".
class CsvWriter : public TKoordWriter {
 public:
  explicit CsvWriter(const TKoordExportSettings& s) : s_(s) {
    // The names of the projections and sources, and the last date, are written as often as there
    // are points: their fields are made once.
    for (size_t i = 0; i < vet_.size(); ++i) vet_[i] = Field(VetuletName(static_cast<int32_t>(i)));
    for (size_t i = 0; i < src_.size(); ++i) src_[i] = Field(KrdSrcName(static_cast<int32_t>(i)));
  }
  void Header(TTextOut& out) override {
    out.Text("Psz;Y;X;Z;Jel;Vetület;Forrás;Dátum;Mjk;Szjk;ErPsz");
    out.Eol();
  }
  void Record(const TKoord& p, int32_t, TTextOut& out) override {
    const int d = s_.Maxtiz;
    Put(out, p.Psz);
    out.Char(';');
    out.Fixed(p.Y, d);
    out.Char(';');
    out.Fixed(p.X, d);
    out.Char(';');
    out.Fixed(p.Z, d);
    out.Char(';');
    Put(out, p.Jel);
    out.Char(';');
    if (p.Vetulet >= 0 && static_cast<size_t>(p.Vetulet) < vet_.size())
      out.Text(vet_[p.Vetulet]);
    else
      Put(out, VetuletName(p.Vetulet));
    out.Char(';');
    if (p.Forras < src_.size())
      out.Text(src_[p.Forras]);
    else
      Put(out, KrdSrcName(p.Forras));
    out.Char(';');
    if (!haveDate_ || std::memcmp(&p.Datum, &date_, sizeof date_) != 0) {
      date_ = p.Datum;
      haveDate_ = true;
      dateText_ = Field(DateText(s_, p.Datum));
    }
    out.Text(dateText_);
    out.Char(';');
    Put(out, p.Mjk);
    out.Char(';');
    Put(out, p.Szjk);
    out.Char(';');
    Put(out, p.ErPsz);
    out.Eol();
  }

 private:
  // Quoted: a field holding the separator or a quote, and one holding a blank or a tab, which
  // our own delimited import takes for the end of an unquoted field. Spreadsheets, GIS and
  // Python's csv read a quoted field as the same text.
  static bool Needs(std::string_view t) {
    for (unsigned char c : t)
      if (c <= ' ' || c == ';' || c == '"') return true;
    return HasUnicodeBlank(t);
  }
  static void Put(TTextOut& out, std::string_view t) { PutQuoted(out, t, Needs(t)); }
  static std::string Field(const std::string& t) {
    std::string f;
    TTextOut out([&f](std::string_view d) { f.append(d); }, TTextOut::Encoding::Raw);
    Put(out, t);
    out.Flush();
    return f;
  }
  const TKoordExportSettings& s_;
  std::array<std::string, 7> vet_;
  std::array<std::string, 20> src_;
  double date_ = 0;
  bool haveDate_ = false;
  std::string dateText_;
};

// The line of TKoordExportChanges of a layout whose readers drop the blanks at the end of a
// number and a code (the shared rule above); empty when neither ends in one.
std::string EndBlankLine(const TKoord& p, const std::string& pszWhy, const std::string& jelWhy) {
  const bool psz = HasEndBlank(p.Psz), jel = HasEndBlank(p.Jel);
  if (!psz && !jel) return {};
  std::string why = p.Psz + ": ";
  if (psz) why += "a pontszám \"" + WithoutEndBlanks(p.Psz) + "\" alakban olvasható vissza (" + pszWhy + ")";
  if (jel) {
    if (psz) why += "; ";
    why += "a kód \"" + WithoutEndBlanks(p.Jel) + "\" alakban olvasható vissza (" + jelWhy + ")";
  }
  return why;
}

// Format 8: GeoProfi, fixed columns, two decimals, the code right after the height.
class GeoProfiWriter : public TKoordWriter {
 public:
  std::string Check(const TKoord& p) const override {
    if (HasBlankOrComma(p.Psz) || HasBlankOrComma(p.Jel))
      return "A(z) \"" + Shown(p.Psz) + "\" pont száma vagy kódja szóközt vagy vesszőt tartalmaz, "
             "amit a GeoProfi formátum nem tud tárolni.";
    // The readers find the end of the height by its decimal point and drop every "." after it.
    if (p.Jel.find('.') != std::string::npos)
      return "A(z) \"" + p.Psz + "\" pont kódja (" + p.Jel +
             ") pontot (.) tartalmaz, amit a GeoProfi formátum nem tud tárolni: a kód a magasság "
             "tizedespontja után áll.";
    if (!p.Psz.empty() && p.Psz[0] == '"')
      return "A(z) \"" + p.Psz + "\" pontszám idézőjellel (\") kezdődik, amit a GeoProfi formátum nem tud tárolni.";
    return {};
  }
  // The number ends at its comma and the code at the line's end: the readers drop the blanks
  // (a no-break space among them) before either.
  std::string NumberLoss() const override { return "a GeoProfi sor nem őrzi meg a pontszám végén álló szóközöket"; }
  std::string ReadBackPsz(const TKoord& p) const override { return WithoutEndBlanks(p.Psz); }
  std::string Changed(const TKoord& p) const override {
    return EndBlankLine(p, NumberLoss(), "a GeoProfi sor nem őrzi meg a végén álló szóközöket");
  }
  void Record(const TKoord& p, int32_t, TTextOut& out) override {
    // A value wider than its field keeps one blank before it, so fields never run together.
    auto left = [&](double v, int w) {
      num_.clear();
      AppendRealToText(num_, 0, 2, v);
      out.Blanks(std::max<ptrdiff_t>(1, static_cast<ptrdiff_t>(w) + 1 - static_cast<ptrdiff_t>(num_.size())));
      out.Bytes(num_);
    };
    out.Text(p.Psz);
    out.Char(',');
    const size_t len = Utf8Length(p.Psz) + 1;
    if (len <= 12) out.Blanks(12 - len + 1);
    left(p.Y, 10);
    left(p.X, 10);
    left(p.Z, 8);
    out.Text(p.Jel);
    out.Eol();
  }

 private:
  std::string num_;
};

// Format 10: Sokkia SDR33, long records, easting first.
class SdrWriter : public TKoordWriter {
 public:
  explicit SdrWriter(const TKoordExportSettings& s) : s_(s) {}
  void Header(TTextOut& out) override {
    // The date in the form of our SDR readers, whatever the locale, so the order flag stays at
    // character 45.
    out.Text("00NMSDR33 V04-04.00     " + PadRight(FormatSdrDate(s_.Now ? s_.Now : Now()), 15) + "111121\n");
    out.Text("10NM" + PadRight(Utf8Left(s_.MunkaterNev, 15), 15) + (s_.Sdr3D ? "121111" : "111111") + "\n");
    out.Text("13NMKovandor SDR-KJ Export v1.1\n");
  }
  static std::string Code(const TKoord& p) { return Utf8Left(p.Jel, 16); }
  // Every field is 16 characters: the number keeps one blank after it, the code is cut to the
  // field that the readers take. A number is a name: one that does not fit is refused, not cut.
  std::string Check(const TKoord& p) const override {
    if (Utf8Length(p.Psz) > 15)
      return "A(z) \"" + p.Psz + "\" pontszám hosszabb 15 karakternél, nem fér el a Sokkia SDR pontszám mezőjében.";
    for (double v : {p.Y, p.X, p.Z})
      if (Fixed(v, s_.SdrPrec).size() > 16)
        return "A(z) \"" + p.Psz + "\" pont koordinátája nem fér el a Sokkia SDR 16 karakteres mezőjében.";
    return {};
  }
  std::string NumberLoss() const override {
    return "az SDR mező nem őrzi meg a pontszám elején és végén álló szóközöket";
  }
  std::string ReadBackPsz(const TKoord& p) const override { return WithoutEdgeBlanks(p.Psz); }
  std::string Changed(const TKoord& p) const override {
    // Most points: no blank at either end and a code that fits.
    if (!HasEdgeBlank(p.Psz) && !HasEdgeBlank(p.Jel) && p.Jel.size() <= 16) return {};
    std::string why;
    if (HasEdgeBlank(p.Psz))
      why = p.Psz + ": a pontszám \"" + WithoutEdgeBlanks(p.Psz) + "\" alakban olvasható vissza (" + NumberLoss() + ")";
    const std::string code = Code(p);
    if (WithoutEdgeBlanks(code) != p.Jel) {
      if (!why.empty()) why += "; ";
      else why = p.Psz + ": ";
      why += code != p.Jel ? "a kód 16 karakterre vágva: \"" + WithoutEdgeBlanks(code) + "\""
                           : "a kód \"" + WithoutEdgeBlanks(code) +
                                 "\" alakban olvasható vissza (az SDR mező nem őrzi meg az elején és végén álló szóközöket)";
    }
    return why;
  }
  void Record(const TKoord& p, int32_t, TTextOut& out) override {
    const int d = s_.SdrPrec;
    out.Bytes("08KI");
    out.PadRight(p.Psz, 15);
    auto num = [&](double v) {
      const size_t b = out.Buffer().size();
      out.Fixed(v, d);
      const size_t len = out.Buffer().size() - b;
      if (len <= 15) out.Blanks(15 - len + 1);
    };
    num(p.Y);
    num(p.X);
    num(s_.Sdr3D ? p.Z : 0.0);
    if (p.Jel.size() <= 16)
      out.Text(p.Jel);
    else
      out.Text(Code(p));
    out.Eol();
  }

 private:
  const TKoordExportSettings& s_;
};

// Format 11: Geodimeter labels.
class AreWriter : public TKoordWriter {
 public:
  // A line is its label, "=" and the value: the readers stop at a value that holds "=" and drop
  // the blanks at the end of a value, a no-break space as well as any other Unicode blank.
  std::string Check(const TKoord& p) const override {
    if (p.Psz.find('=') != std::string::npos || p.Jel.find('=') != std::string::npos)
      return "A(z) \"" + p.Psz + "\" pont száma vagy kódja (kód: " + p.Jel +
             ") egyenlőségjelet (=) tartalmaz, amit a Geodimeter ARE/JOB formátum nem tud tárolni: az olvasók "
             "az ilyen sornál megállnak.";
    return {};
  }
  std::string NumberLoss() const override { return "az ARE sor nem őrzi meg a pontszám végén álló szóközöket"; }
  std::string ReadBackPsz(const TKoord& p) const override { return WithoutEndBlanks(p.Psz); }
  std::string Changed(const TKoord& p) const override {
    return EndBlankLine(p, NumberLoss(), "az ARE sor nem őrzi meg a végén álló szóközöket");
  }
  void Record(const TKoord& p, int32_t, TTextOut& out) override {
    auto line = [&out](const char* label, std::string_view text) {
      out.Bytes(label);
      const size_t blanks = EndBlanksFrom(text);
      out.Text(text.substr(0, blanks));
      // A blank at the end that code page 1250 has no byte for goes as a blank, not as "?": the
      // readers drop it as the message says.
      for (size_t pos = blanks; pos < text.size();) {
        const size_t from = pos;
        if (UnicodeToCp1250(Utf8Next(text, pos)) < 0)
          out.Char(' ');
        else
          out.Text(text.substr(from, pos - from));
      }
      out.Eol();
    };
    auto num = [&out](const char* label, double v) {
      out.Bytes(label);
      out.Fixed(v, 3);
      out.Eol();
    };
    line("5=", p.Psz);
    line("4=", p.Jel);
    num("37=", p.X);
    num("38=", p.Y);
    if (p.Z != 0) num("39=", p.Z);
  }
};

// Format 15: Leica IDEX points.
class IdexWriter : public TKoordWriter {
 public:
  explicit IdexWriter(const TKoordExportSettings& s) : s_(s) {}
  // A string is written between double quotes and IDEX has no escape for one inside it: a
  // reader would lose that record and every later one.
  std::string CheckHeader() const override {
    if (s_.MunkaterNev.find('"') != std::string::npos)
      return "A munkaterület neve (" + s_.MunkaterNev +
             ") idézőjelet (\") tartalmaz, amit a Leica IDEX fájl fejléce nem tud tárolni.";
    return {};
  }
  std::string Check(const TKoord& p) const override {
    if (p.Psz.find('"') != std::string::npos || p.Jel.find('"') != std::string::npos)
      return "A(z) \"" + p.Psz + "\" pont száma vagy kódja (kód: " + p.Jel +
             ") idézőjelet (\") tartalmaz, amit a Leica IDEX formátum nem tud tárolni.";
    return {};
  }
  void Header(TTextOut& out) override {
    out.Text("HEADER\n  VERSION      1.31\n  SYSTEM       \"Kovandor: Koordináta Export 1.2\"\n"
           "  SEPARATOR    ','\n  TERMINATOR   ';'\n  UNITS\n    LINEAR     METRE\n  END UNITS\n"
           "  PROJECT\n    NAME           \"" + s_.MunkaterNev + "\" \n  END PROJECT\nEND HEADER \n\n\n"
           "DATABASE\n  POINTS (PointNo,PointID,Code,East,North,Elevation,CLASS)\n");
  }
  void Record(const TKoord& p, int32_t written, TTextOut& out) override {
    out.Fixed(written, 0, 5);  // "%5d"
    out.Bytes(", \"");
    out.Text(p.Psz);
    out.Bytes("\", \"");
    out.Text(p.Jel);
    out.Bytes("\", ");
    out.Fixed(p.Y, 3);
    out.Bytes(", ");
    out.Fixed(p.X, 3);
    out.Bytes(", ");
    out.Fixed(p.Z, 3);
    out.Bytes(", FIX;");
    out.Eol();
  }
  void Trailer(TTextOut& out) override { out.Text("  END POINTS\nEND DATABASE\n"); }

 private:
  const TKoordExportSettings& s_;
};

// Formats 16, 17: Leica GSI words of 8 or 16 characters.
class GsiWriter : public TKoordWriter {
 public:
  GsiWriter(size_t width, const TKoordExportSettings& s) : w_(width), tenth_(s.Maxtiz >= 4) {}
  std::string Check(const TKoord& p) const override {
    const std::string name = w_ == 8 ? "GSI 8" : "GSI 16";
    const std::string hint = w_ == 8 ? " Válassza a Leica GSI 16 formátumot!" : "";
    if (HasBlankOrComma(p.Psz) || HasBlankOrComma(p.Jel))
      return "A(z) \"" + Shown(p.Psz) + "\" pont száma vagy kódja szóközt vagy vesszőt tartalmaz, amit a " + name +
             " formátum nem tud tárolni.";
    if (Utf8Length(p.Psz) > w_)
      return "A(z) \"" + p.Psz + "\" pontszám hosszabb " + std::to_string(w_) + " karakternél, nem fér el a " +
             name + " szóban." + hint;
    const double f = tenth_ ? 10.0 : 1.0;
    for (double v : {p.Y, p.X, p.Z})
      if (GsiDigitCount(v * f) > w_)
        return "A(z) \"" + p.Psz + "\" pont koordinátája nem fér el a " + name + " szóban (" + std::to_string(w_) +
               " számjegy)." + hint;
    return {};
  }
  // The word holds its data padded with zeros in front, and every reader drops them.
  // and the blanks at its end (a no-break space among them), as the shared rule says.
  std::string NumberLoss() const override {
    return "a GSI szó nem őrzi meg a pontszám elején álló nullákat és végén álló szóközöket";
  }
  std::string ReadBackPsz(const TKoord& p) const override { return WithoutLeadingZeros(WithoutEndBlanks(p.Psz)); }
  std::string Changed(const TKoord& p) const override {
    // Most points: no leading zero, no blank at the end and a code that fits the word.
    if ((p.Psz.empty() || p.Psz[0] != '0') && (p.Jel.empty() || p.Jel[0] != '0') && p.Jel.size() <= w_ &&
        !HasEndBlank(p.Psz) && !HasEndBlank(p.Jel))
      return {};
    std::string why;
    const std::string psz = ReadBackPsz(p);
    if (psz != p.Psz) why = p.Psz + ": a pontszám \"" + psz + "\" alakban olvasható vissza (" + NumberLoss() + ")";
    const std::string cut = Utf8Left(p.Jel, w_);
    const std::string code = WithoutLeadingZeros(WithoutEndBlanks(cut));
    if (code != p.Jel) {
      why += why.empty() ? p.Psz + ": " : "; ";
      why += cut != p.Jel ? "a kód " + std::to_string(w_) + " karakterre vágva: \"" + code + "\""
                          : "a kód \"" + code +
                                "\" alakban olvasható vissza (a GSI szó nem őrzi meg az elején álló nullákat és "
                                "végén álló szóközöket)";
    }
    return why;
  }
  // Each word is built in place in the output.
  void Record(const TKoord& p, int32_t written, TTextOut& out) override {
    if (w_ == 16) out.Char('*');
    // Positions above 9999 keep their last four digits.
    const int pos = written % 10000;
    const char head[] = {'1', '1', static_cast<char>('0' + pos / 1000), static_cast<char>('0' + pos / 100 % 10),
                         static_cast<char>('0' + pos / 10 % 10), static_cast<char>('0' + pos % 10), '+'};
    out.Bytes(std::string_view(head, sizeof head));
    PutZeroPad(out, p.Psz, w_);
    out.Char(' ');
    if (!p.Jel.empty()) {
      out.Bytes("71....+");
      PutZeroPad(out, p.Jel, w_);
      out.Char(' ');
    }
    const double f = tenth_ ? 10.0 : 1.0;
    auto word = [&](const char* index, double v) {
      out.Bytes(index);
      out.Bytes(tenth_ ? "16" : "10");
      PutGsiDigits(out, v * f, w_);
      out.Char(' ');
    };
    word("81..", p.Y);
    word("82..", p.X);
    word("83..", p.Z);
    out.Eol();
  }

 private:
  size_t w_;
  bool tenth_;
};

// Format 9: AutoCAD R12 DXF after a template.
class DxfWriter : public TKoordWriter {
 public:
  explicit DxfWriter(const TKoordExportSettings& s) : s_(s) {
    char h[64];
    std::snprintf(h, sizeof h, "%0.6f", s.TextHeight);
    h_ = h;
  }
  // DXF readers take "^" with the next character as a control character and "%%" with the
  // next as a symbol (a diameter sign, a degree sign): a label holding them reads back changed.
  std::string Check(const TKoord& p) const override {
    for (const auto& [on, text, what] : {std::tuple{s_.DxfPsz, &p.Psz, "száma"}, std::tuple{s_.DxfJel, &p.Jel, "kódja"}})
      if (on && (text->find('^') != std::string::npos || text->find("%%") != std::string::npos))
        return "A(z) \"" + p.Psz + "\" pont " + what + " (" + *text +
               ") \"^\" vagy \"%%\" jelet tartalmaz, amit a DXF olvasók vezérlőjelként értenek.";
    return {};
  }
  void Header(TTextOut& out) override {
    // The template's lines, whatever their line ends; the export writes CR LF.
    std::string t;
    for (char c : s_.DxfTemplate)
      if (c != '\r') t += c;
    if (!t.empty() && t.back() != '\n') t += '\n';
    out.Text(t);
  }
  void Record(const TKoord& p, int32_t, TTextOut& out) override {
    const int P = s_.DxfPrec, M = s_.Maxtiz, Q = s_.DxfMagPrec;
    const double H = s_.TextHeight;
    auto line = [&](std::string_view t) {
      out.Text(t);
      out.Eol();
    };
    auto num = [&](double v, int decimals) {
      out.Fixed(v, decimals);
      out.Eol();
    };
    if (!s_.DxfAttrib) {
      for (const char* t : {" 0", "POINT", " 8", "Kovandor_PT", "10"}) line(t);
      num(p.Y, P);
      line("20");
      num(p.X, P);
      line("30");
      num(s_.Dxf3D ? p.Z : 0.0, P);
      // text: the label; none for the height with Q decimals.
      auto label = [&](const char* layer, const std::string_view* text, double x) {
        for (const char* t : {" 0", "TEXT", " 8"}) line(t);
        line(layer);
        line(" 1");
        if (text)
          line(*text);
        else
          num(p.Z, Q);
        line("10");
        num(p.Y, M);
        line("20");
        num(x, M);
        line("30");
        num(s_.Dxf3D ? p.Z : 0.0, M);
        line("40");
        line(h_);
      };
      const std::string_view psz = p.Psz, jel = p.Jel;
      if (s_.DxfPsz) label("Kovandor_Psz", &psz, p.X);
      if (s_.DxfJel) label("Kovandor_Kod", &jel, p.X - 1);
      if (s_.DxfMag) label("Kovandor_Mag", nullptr, p.X - 2);
      return;
    }
    for (const char* t : {"  0", "INSERT", "  8", "KOVANDOR_PT", "66", "     1", " 2", "KOVANDOR_PONT", "10"})
      line(t);
    num(p.Y, P);
    line("20");
    num(p.X, P);
    if (s_.Dxf3D) {
      line("30");
      num(p.Z, P);
    }
    // text: the attribute's value; none for the height with Q decimals.
    auto attrib = [&](const char* layer, double x, const std::string_view* text, const char* tag) {
      for (const char* t : {" 0", "ATTRIB", " 8"}) line(t);
      line(layer);
      line("10");
      num(p.Y + H / 2, P);
      line("20");
      num(x, P);
      if (s_.Dxf3D) {
        line("30");
        num(p.Z, P);
      }
      line("40");
      line(h_);
      line("  1");
      if (text)
        line(*text);
      else
        num(p.Z, Q);
      line(" 2");
      line(tag);
      line("70");
      line("     0");
    };
    const std::string_view empty, psz = p.Psz, jel = p.Jel;
    attrib("KOVANDOR_PSZ", p.X, s_.DxfPsz ? &psz : &empty, "PSZ");
    attrib("KOVANDOR_KOD", p.X - H, s_.DxfJel ? &jel : &empty, "JEL");
    attrib("KOVANDOR_MAG", p.X - 2 * H, s_.DxfMag ? nullptr : &empty, "MAG");
    line(" 0");
    line("SEQEND");
  }
  void Trailer(TTextOut& out) override { out.Text(" 0\nENDSEC\n 0\nEOF\n"); }

 private:
  const TKoordExportSettings& s_;
  std::string h_;
};

// XML output: pugixml writes LF; the files end their lines with CR LF.
struct CrLfWriter : pugi::xml_writer {
  TTextOut& out;
  explicit CrLfWriter(TTextOut& o) : out(o) {}
  void write(const void* data, size_t size) override {
    std::string_view c(static_cast<const char*>(data), size);
    for (size_t nl; (nl = c.find('\n')) != std::string_view::npos; c.remove_prefix(nl + 1)) {
      out.Bytes(c.substr(0, nl));
      out.Bytes("\r\n");
    }
    out.Bytes(c);
    out.MaybeFlush();
  }
};

// Formats 13 and 14 build a document and write it at the end. The declaration is written as the
// fixed line of the format; everything that carries data goes through pugixml.
class XmlWriter : public TKoordWriter {
 public:
  explicit XmlWriter(const TKoordExportSettings& s) : s_(s) {}
  void Trailer(TTextOut& out) override {
    out.Bytes(decl_);
    out.Bytes("\r\n");
    CrLfWriter w(out);
    doc_.save(w, "\t", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
  }

 protected:
  const TKoordExportSettings& s_;
  pugi::xml_document doc_;
  std::string decl_;
};

class LandXmlWriter : public XmlWriter {
 public:
  explicit LandXmlWriter(const TKoordExportSettings& s) : XmlWriter(s) {
    decl_ = "<?xml version=\"1.0\"  encoding=\"UTF-8\"?>";
    pugi::xml_node root = doc_.append_child("LandXML");
    const char* ns = "http://www.landxml.org/schema/LandXML-1.0";
    root.append_attribute("xmlns") = ns;
    root.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    root.append_attribute("xsi:schemaLocation") =
        (std::string(ns) + " http://www.landxml.org/schema/LandXML-1.0/LandXML-1.0.xsd").c_str();
    root.append_attribute("version") = "1.0";
    root.append_attribute("date") = "2003-10-01";
    root.append_attribute("time") = "13:16:41";
    root.append_attribute("readOnly") = "false";
    root.append_attribute("language") = "English";
    pugi::xml_node project = root.append_child("Project");
    project.append_attribute("name") = s.MunkaterNev.c_str();
    project.append_attribute("desc") = s.Munkaszam.c_str();
    pugi::xml_node metric = root.append_child("Units").append_child("Metric");
    metric.append_attribute("linearUnit") = "meter";
    metric.append_attribute("areaUnit") = "squareMeter";
    metric.append_attribute("volumeUnit") = "cubicMeter";
    metric.append_attribute("temperatureUnit") = "celsius";
    metric.append_attribute("pressureUnit") = "mmHG";
    metric.append_attribute("angularUnit") = "decimal degrees";
    metric.append_attribute("directionUnit") = "decimal degrees";
    pugi::xml_node app = root.append_child("Application");
    app.append_attribute("name") = "Kovandor";
    app.append_attribute("manufacturer") = s.Manufacturer.c_str();
    app.append_attribute("version") = "1.2";
    app.append_attribute("desc") = "Kovandor - Általános Geodéziai Feldolgozó Rendszer";
    app.append_attribute("manufacturerURL") = s.ManufacturerUrl.c_str();
    points_ = root.append_child("CgPoints");
  }
  void Record(const TKoord& p, int32_t, TTextOut&) override {
    pugi::xml_node n = points_.append_child("CgPoint");
    n.append_attribute("name") = p.Psz.c_str();
    n.append_attribute("code") = p.Jel.c_str();
    n.text() = (Fixed(p.X, 3) + " " + Fixed(p.Y, 3) + " " + Fixed(p.Z, 3)).c_str();
  }

 private:
  pugi::xml_node points_;
};

class KmlWriter : public XmlWriter {
 public:
  explicit KmlWriter(const TKoordExportSettings& s) : XmlWriter(s) {
    decl_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    pugi::xml_node kml = doc_.append_child("kml");
    kml.append_attribute("xmlns") = "http://www.opengis.net/kml/2.2";
    pugi::xml_node doc = kml.append_child("Document");
    Child(doc, "name", "Kovandor - " + s.MunkaterNev);
    auto styleMap = [&](const char* id, const char* normal, const char* highlight) {
      pugi::xml_node m = doc.append_child("StyleMap");
      m.append_attribute("id") = id;
      for (auto [key, url] : {std::pair{"normal", normal}, std::pair{"highlight", highlight}}) {
        pugi::xml_node pair = m.append_child("Pair");
        Child(pair, "key", key);
        Child(pair, "styleUrl", url);
      }
    };
    auto style = [&](const char* id, const char* scale, const char* icon, const char* listIcon) {
      pugi::xml_node st = doc.append_child("Style");
      st.append_attribute("id") = id;
      pugi::xml_node is = st.append_child("IconStyle");
      Child(is, "scale", scale);
      Child(is.append_child("Icon"), "href", Icon(icon));
      pugi::xml_node hs = is.append_child("hotSpot");
      hs.append_attribute("x") = "32";
      hs.append_attribute("y") = "1";
      hs.append_attribute("xunits") = "pixels";
      hs.append_attribute("yunits") = "pixels";
      Child(st.append_child("ListStyle").append_child("ItemIcon"), "href", Icon(listIcon));
    };
    styleMap("msn_A", "#sn_A", "#sh_A");
    style("sh_A", "1.3", "A.png", "A-lv.png");
    style("sh_R", "1.3", "R.png", "P-lv.png");
    styleMap("msn_R", "#sn_R", "#sh_R");
    style("sn_A", "1.1", "A.png", "A-lv.png");
    style("sn_R", "1.1", "R.png", "R-lv.png");
    folder_ = doc.append_child("Folder");
    Child(folder_, "name", "Kovandor Pontok");
    Child(folder_, "visibility", "1");
    Child(folder_, "open", "1");
  }
  void Record(const TKoord& p, int32_t, TTextOut&) override {
    double phi = 0, lam = 0, h = 0;
    EurToWgs(p.X, p.Y, p.Z, &phi, &lam, &h);
    const std::string lat = Fixed(RadToDeg(phi), 6), lon = Fixed(RadToDeg(lam), 6), hh = Fixed(h, 3);
    pugi::xml_node pm = folder_.append_child("Placemark");
    Child(pm, "name", p.Psz);
    // The table keeps its own indentation inside the CDATA section; pugixml splits a "]]>" of the
    // data into two sections, so the section stays well-formed.
    std::string t = "\n          <TABLE>\n";
    auto row = [&](const std::string& label, const std::string& value) {
      t += "            <TR><TD>" + label + "</TD><TD>" + value + "</TD></TR>\n";
    };
    row("Jel/Kód", p.Jel);
    row("Forrás", KrdSrcName(p.Forras));
    row("Dátum", DateText(s_, p.Datum));
    row("WGS84 Fi", lat);
    row("WGS84 La", lon);
    row("WGS84 h", hh);
    t += "          </TABLE>\n        ";
    pm.append_child("description").append_child(pugi::node_cdata).set_value(t.c_str());
    Child(pm, "styleUrl", p.Apt != 0 ? "#msn_A" : "#msn_R");
    Child(pm, "visibility", "1");
    pugi::xml_node pt = pm.append_child("Point");
    Child(pt, "altitudeMode", "clampToGround");
    Child(pt, "coordinates", lon + "," + lat + "," + hh);
  }

 private:
  static void Child(pugi::xml_node parent, const char* name, const std::string& text) {
    parent.append_child(name).text() = text.c_str();
  }
  std::string Icon(const char* file) const { return s_.KmlIconServer + "/mapfiles/kml/paddle/" + file; }
  pugi::xml_node folder_;
};

bool IsXml(KoordExportFormat f) { return f == KoordExportFormat::LandXml || f == KoordExportFormat::Kml; }

}  // namespace

std::string GsiValue8(double value) { return GsiDigits(value, 8); }
std::string GsiValue16(double value) { return GsiDigits(value, 16); }

std::unique_ptr<TKoordWriter> MakeKoordWriter(KoordExportFormat f, const TKoordExportSettings& s) {
  const int i = static_cast<int>(f);
  switch (f) {
    case KoordExportFormat::Kovandor: return std::make_unique<KvkjWriter>();
    case KoordExportFormat::GeoProfi: return std::make_unique<GeoProfiWriter>();
    case KoordExportFormat::Dxf: return std::make_unique<DxfWriter>(s);
    case KoordExportFormat::Sdr: return std::make_unique<SdrWriter>(s);
    case KoordExportFormat::Are: return std::make_unique<AreWriter>();
    case KoordExportFormat::Csv: return std::make_unique<CsvWriter>(s);
    case KoordExportFormat::LandXml: return std::make_unique<LandXmlWriter>(s);
    case KoordExportFormat::Kml: return std::make_unique<KmlWriter>(s);
    case KoordExportFormat::Idex: return std::make_unique<IdexWriter>(s);
    case KoordExportFormat::Gsi8: return std::make_unique<GsiWriter>(8, s);
    case KoordExportFormat::Gsi16: return std::make_unique<GsiWriter>(16, s);
    default:
      if (i >= 1 && i <= 7) return std::make_unique<TextWriter>(i, s);
      return nullptr;
  }
}

std::string CheckKoordExport(KoordExportFormat f, const TKoords& items, const TKoordFelt& filter,
                             const TKoordExportSettings& s) {
  auto w = MakeKoordWriter(f, s);
  if (!w) return "Ismeretlen formátum";
  // The product's own file holds every record byte for byte.
  if (f == KoordExportFormat::Kovandor) return {};
  std::string why = w->CheckHeader();
  if (!why.empty()) return why;
  const std::string name = kKoordExportNames[static_cast<int>(f)];
  const bool csv = f == KoordExportFormat::Csv;
  // Where the readers change numbers, two numbers read back alike only where one of them is
  // changed: the read-back forms of the changed numbers are gathered first, so that only the
  // points that may clash are kept in memory, however long the list.
  const bool numbersChange = !w->NumberLoss().empty();
  std::unordered_set<std::string> changedForms;
  size_t refusedAt = items.size();
  for (size_t i = 0; i < items.size() && why.empty(); ++i) {
    const TKoord& p = items[i];
    if (!MatchKoordFilter(filter, p)) continue;
    // A line end or a tab splits a record in every line-oriented format and is no character of
    // XML text; a CSV field in quotes holds a tab, not a line end.
    const bool control = csv ? HasControlButTab(p.Psz) || HasControlButTab(p.Jel) || HasControlButTab(p.Mjk) ||
                                   HasControlButTab(p.Szjk) || HasControlButTab(p.ErPsz)
                             : HasControl(p.Psz) || HasControl(p.Jel);
    if (control)
      why = "A(z) \"" + Shown(p.Psz) + "\" pont adatai vezérlőkaraktert (például sorvéget vagy tabulátort) "
            "tartalmaznak, amit a(z) " + name + " formátum nem tud tárolni.";
    else
      why = w->Check(p);
    if (!why.empty()) {
      refusedAt = i;
      break;
    }
    if (!numbersChange) continue;
    std::string back = w->ReadBackPsz(p);
    if (back != p.Psz.view()) changedForms.insert(std::move(back));
  }
  if (changedForms.empty()) return why;
  // The first number seen for each of those forms, in list order, up to the first refusal.
  std::unordered_map<std::string, const TKoordText*> readBack;
  for (size_t i = 0; i < refusedAt; ++i) {
    const TKoord& p = items[i];
    if (!MatchKoordFilter(filter, p)) continue;
    std::string back = w->ReadBackPsz(p);
    if (!changedForms.count(back)) continue;
    auto [it, fresh] = readBack.try_emplace(std::move(back), &p.Psz);
    if (!fresh && *it->second != p.Psz)
      return "A(z) \"" + *it->second + "\" és a(z) \"" + p.Psz + "\" pontszám a(z) " + name +
             " fájlból egyformán, \"" + it->first + "\" alakban olvasható vissza (" + w->NumberLoss() +
             "), ezért a két pont nem menthető egy fájlba.";
  }
  return why;
}

int32_t ExportKoordFile(KoordExportFormat f, const fs::path& file, const TKoords& items, const TKoordFelt& filter,
                        const TKoordExportSettings& s, const std::function<bool(int64_t, int64_t)>& progress,
                        TKoordExportChanges* changes) {
  auto w = MakeKoordWriter(f, s);
  if (!w) throw KoordExportRefused("Ismeretlen formátum");
  const std::string refused = CheckKoordExport(f, items, filter, s);
  if (!refused.empty()) throw KoordExportRefused(refused);

  const bool raw = f == KoordExportFormat::Kovandor || IsXml(f);
  AtomicFileWriter file_out(file);
  TTextOut out([&file_out](std::string_view d) { file_out.Write(d); },
               raw ? TTextOut::Encoding::Raw : TTextOut::Encoding::Cp1250CrLf);
  w->Header(out);
  const int64_t n = static_cast<int64_t>(items.size());
  int32_t written = 0;
  for (int64_t i = 0; i < n; ++i) {
    // A cancel leaves the file as it was: the temporary file goes with the writer.
    if (progress && (i % 4096) == 0 && !progress(i, n)) throw KoordExportCancelled();
    const TKoord& p = items[static_cast<size_t>(i)];
    if (!MatchKoordFilter(filter, p)) continue;
    ++written;
    if (changes) {
      std::string c = w->Changed(p);
      if (!c.empty()) changes->Add(std::move(c));
    }
    w->Record(p, written, out);
    out.MaybeFlush();
  }
  if (progress && !progress(n, n)) throw KoordExportCancelled();
  w->Trailer(out);
  out.Flush();
  file_out.Commit();
  return written;
}

}  // namespace kv
