#include "exchange/koordexport.h"

#include <pugixml.hpp>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "common/angutils.h"
#include "common/atomicfile.h"
#include "common/binio.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/vsstring.h"
#include "common/zstream.h"
#include "core/kvkjfile.h"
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
  std::fesetround(FE_TONEAREST);
  out = static_cast<int64_t>(std::nearbyint(m));
  std::fesetround(saved);
  return true;
}

std::string GsiDigits(double value, size_t width) {
  int64_t m = 0;
  Milli(value, m);
  return std::string(value >= 0 ? "+" : "-") + ZeroPad(std::to_string(m), width);
}

// The digits a GSI value needs, 0 when it has none that fit 64 bits.
size_t GsiDigitCount(double value) {
  int64_t m = 0;
  if (!Milli(value, m)) return SIZE_MAX;
  return std::to_string(m).size();
}

std::string Fixed(double v, int decimals) { return RealToText(0, decimals, v); }

std::string DateText(const TKoordExportSettings& s, double d) {
  return s.ShortDate ? s.ShortDate(d) : FormatShortDate(d);
}

// A field that its reader would split (a separator, a blank or a control character) or that
// holds a double quote goes in double quotes with inner quotes doubled; others stay as they are.
std::string Quoted(const std::string& text, char sep) {
  bool need = false;
  for (unsigned char c : text)
    if (c == static_cast<unsigned char>(sep) || c <= ' ' || c == '"') need = true;
  if (!need) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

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
  void Record(const TKoord& p, int32_t, std::string&) override { points_.push_back(&p); }
  void Trailer(std::string& out) override {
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
    out = z.Finish();
  }

 private:
  std::vector<const TKoord*> points_;
};

// Formats 1-7: number, two blanks, the coordinates, one blank and the code.
class TextWriter : public TKoordWriter {
 public:
  TextWriter(int layout, const TKoordExportSettings& s) : layout_(layout), d_(s.Maxtiz) {}
  void Record(const TKoord& p, int32_t, std::string& out) override {
    // An empty number stays a field of its own, or the readers would take Y for the number.
    out += p.Psz.empty() ? std::string("\"\"") : Quoted(p.Psz, ',');
    auto num = [&](double v) { out += "  " + Fixed(v, d_); };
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
        out += "  " + Fixed(dms ? RadToDms(phi) : RadToDeg(phi), 10);
        out += "  " + Fixed(dms ? RadToDms(lam) : RadToDeg(lam), 10);
        num(h);
        break;
      }
    }
    if (layout_ >= 3) out += " " + Quoted(p.Jel, ',');
    out += '\n';
  }

 private:
  int layout_;
  int d_;
};

// Format 12: CSV with ";".
class CsvWriter : public TKoordWriter {
 public:
  explicit CsvWriter(const TKoordExportSettings& s) : s_(s) {}
  void Header(std::string& out) override { out += "Psz;Y;X;Z;Jel;Vetület;Forrás;Dátum;Mjk;Szjk;ErPsz\n"; }
  void Record(const TKoord& p, int32_t, std::string& out) override {
    const int d = s_.Maxtiz;
    out += Quoted(p.Psz, ';') + ';' + Fixed(p.Y, d) + ';' + Fixed(p.X, d) + ';' + Fixed(p.Z, d) + ';' +
           Quoted(p.Jel, ';') + ';' + Quoted(VetuletName(p.Vetulet), ';') + ';' +
           Quoted(KrdSrcName(p.Forras), ';') + ';' + Quoted(DateText(s_, p.Datum), ';') + ';' +
           Quoted(p.Mjk, ';') + ';' + Quoted(p.Szjk, ';') + ';' + Quoted(p.ErPsz, ';') + '\n';
  }

 private:
  const TKoordExportSettings& s_;
};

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
  void Record(const TKoord& p, int32_t, std::string& out) override {
    // A value wider than its field keeps one blank before it, so fields never run together.
    auto left = [&](const std::string& t, int w) {
      const std::string r = PadLeft(t, w);
      out += r.size() == t.size() ? " " + t : r;
    };
    out += PadRight(p.Psz + ",", 12);
    left(Fixed(p.Y, 2), 10);
    left(Fixed(p.X, 2), 10);
    left(Fixed(p.Z, 2), 8);
    out += p.Jel + '\n';
  }
};

// Format 10: Sokkia SDR33, long records, easting first.
class SdrWriter : public TKoordWriter {
 public:
  explicit SdrWriter(const TKoordExportSettings& s) : s_(s) {}
  void Header(std::string& out) override {
    // The date in the form of our SDR readers, whatever the locale, so the order flag stays at
    // character 45.
    out += "00NMSDR33 V04-04.00     " + PadRight(FormatSdrDate(s_.Now ? s_.Now : Now()), 15) + "111121\n";
    out += "10NM" + PadRight(Utf8Left(s_.MunkaterNev, 15), 15) + (s_.Sdr3D ? "121111" : "111111") + "\n";
    out += "13NMKovandor SDR-KJ Export v1.1\n";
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
  std::string ReadBackPsz(const TKoord& p) const override { return TrimSpaces(p.Psz); }
  std::string Changed(const TKoord& p) const override {
    std::string why;
    if (TrimSpaces(p.Psz) != p.Psz)
      why = p.Psz + ": a pontszám \"" + TrimSpaces(p.Psz) + "\" alakban olvasható vissza (" + NumberLoss() + ")";
    const std::string code = Code(p);
    if (TrimSpaces(code) != p.Jel) {
      if (!why.empty()) why += "; ";
      else why = p.Psz + ": ";
      why += code != p.Jel ? "a kód 16 karakterre vágva: \"" + TrimSpaces(code) + "\""
                           : "a kód \"" + TrimSpaces(code) +
                                 "\" alakban olvasható vissza (az SDR mező nem őrzi meg az elején és végén álló szóközöket)";
    }
    return why;
  }
  void Record(const TKoord& p, int32_t, std::string& out) override {
    const int d = s_.SdrPrec;
    out += "08KI" + PadRight(p.Psz, 15) + PadRight(Fixed(p.Y, d), 15) + PadRight(Fixed(p.X, d), 15) +
           PadRight(Fixed(s_.Sdr3D ? p.Z : 0.0, d), 15) + Code(p) + '\n';
  }

 private:
  const TKoordExportSettings& s_;
};

// Format 11: Geodimeter labels.
class AreWriter : public TKoordWriter {
 public:
  void Record(const TKoord& p, int32_t, std::string& out) override {
    out += "5=" + p.Psz + "\n4=" + p.Jel + "\n37=" + Fixed(p.X, 3) + "\n38=" + Fixed(p.Y, 3) + "\n";
    if (p.Z != 0) out += "39=" + Fixed(p.Z, 3) + "\n";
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
  void Header(std::string& out) override {
    out += "HEADER\n  VERSION      1.31\n  SYSTEM       \"Kovandor: Koordináta Export 1.2\"\n"
           "  SEPARATOR    ','\n  TERMINATOR   ';'\n  UNITS\n    LINEAR     METRE\n  END UNITS\n"
           "  PROJECT\n    NAME           \"" + s_.MunkaterNev + "\" \n  END PROJECT\nEND HEADER \n\n\n"
           "DATABASE\n  POINTS (PointNo,PointID,Code,East,North,Elevation,CLASS)\n";
  }
  void Record(const TKoord& p, int32_t written, std::string& out) override {
    char no[16];
    std::snprintf(no, sizeof no, "%5d", written);
    out += std::string(no) + ", \"" + p.Psz + "\", \"" + p.Jel + "\", " + Fixed(p.Y, 3) + ", " +
           Fixed(p.X, 3) + ", " + Fixed(p.Z, 3) + ", FIX;\n";
  }
  void Trailer(std::string& out) override { out += "  END POINTS\nEND DATABASE\n"; }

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
  std::string NumberLoss() const override { return "a GSI szó nem őrzi meg a pontszám elején álló nullákat"; }
  std::string ReadBackPsz(const TKoord& p) const override { return WithoutLeadingZeros(p.Psz); }
  std::string Changed(const TKoord& p) const override {
    std::string why;
    const std::string psz = WithoutLeadingZeros(p.Psz);
    if (psz != p.Psz) why = p.Psz + ": a pontszám \"" + psz + "\" alakban olvasható vissza (" + NumberLoss() + ")";
    const std::string cut = Utf8Left(p.Jel, w_);
    const std::string code = WithoutLeadingZeros(cut);
    if (code != p.Jel) {
      why += why.empty() ? p.Psz + ": " : "; ";
      why += cut != p.Jel ? "a kód " + std::to_string(w_) + " karakterre vágva: \"" + code + "\""
                          : "a kód \"" + code + "\" alakban olvasható vissza (a GSI szó nem őrzi meg az elején álló nullákat)";
    }
    return why;
  }
  void Record(const TKoord& p, int32_t written, std::string& out) override {
    // Positions above 9999 keep their last four digits.
    const std::string pos = ZeroPad(std::to_string(written % 10000), 4);
    if (w_ == 16) out += '*';
    out += "11" + pos + "+" + ZeroPad(p.Psz, w_) + " ";
    if (!p.Jel.empty()) out += "71....+" + ZeroPad(p.Jel, w_) + " ";
    const char* unit = tenth_ ? "16" : "10";
    const double f = tenth_ ? 10.0 : 1.0;
    out += std::string("81..") + unit + GsiDigits(p.Y * f, w_) + " ";
    out += std::string("82..") + unit + GsiDigits(p.X * f, w_) + " ";
    out += std::string("83..") + unit + GsiDigits(p.Z * f, w_) + " ";
    out += '\n';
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
  void Header(std::string& out) override {
    // The template's lines, whatever their line ends; the export writes CR LF.
    for (char c : s_.DxfTemplate)
      if (c != '\r') out += c;
    if (!out.empty() && out.back() != '\n') out += '\n';
  }
  void Record(const TKoord& p, int32_t, std::string& out) override {
    const int P = s_.DxfPrec, M = s_.Maxtiz, Q = s_.DxfMagPrec;
    const double H = s_.TextHeight;
    auto line = [&](const std::string& t) {
      out += t;
      out += '\n';
    };
    if (!s_.DxfAttrib) {
      for (const char* t : {" 0", "POINT", " 8", "Kovandor_PT", "10"}) line(t);
      line(Fixed(p.Y, P));
      line("20");
      line(Fixed(p.X, P));
      line("30");
      line(Fixed(s_.Dxf3D ? p.Z : 0.0, P));
      auto label = [&](const char* layer, const std::string& text, double x) {
        for (const char* t : {" 0", "TEXT", " 8"}) line(t);
        line(layer);
        line(" 1");
        line(text);
        line("10");
        line(Fixed(p.Y, M));
        line("20");
        line(Fixed(x, M));
        line("30");
        line(Fixed(s_.Dxf3D ? p.Z : 0.0, M));
        line("40");
        line(h_);
      };
      if (s_.DxfPsz) label("Kovandor_Psz", p.Psz, p.X);
      if (s_.DxfJel) label("Kovandor_Kod", p.Jel, p.X - 1);
      if (s_.DxfMag) label("Kovandor_Mag", Fixed(p.Z, Q), p.X - 2);
      return;
    }
    for (const char* t : {"  0", "INSERT", "  8", "KOVANDOR_PT", "66", "     1", " 2", "KOVANDOR_PONT", "10"})
      line(t);
    line(Fixed(p.Y, P));
    line("20");
    line(Fixed(p.X, P));
    if (s_.Dxf3D) {
      line("30");
      line(Fixed(p.Z, P));
    }
    auto attrib = [&](const char* layer, double x, const std::string& text, const char* tag) {
      for (const char* t : {" 0", "ATTRIB", " 8"}) line(t);
      line(layer);
      line("10");
      line(Fixed(p.Y + H / 2, P));
      line("20");
      line(Fixed(x, P));
      if (s_.Dxf3D) {
        line("30");
        line(Fixed(p.Z, P));
      }
      line("40");
      line(h_);
      line("  1");
      line(text);
      line(" 2");
      line(tag);
      line("70");
      line("     0");
    };
    attrib("KOVANDOR_PSZ", p.X, s_.DxfPsz ? p.Psz.str() : std::string(), "PSZ");
    attrib("KOVANDOR_KOD", p.X - H, s_.DxfJel ? p.Jel.str() : std::string(), "JEL");
    attrib("KOVANDOR_MAG", p.X - 2 * H, s_.DxfMag ? Fixed(p.Z, Q) : std::string(), "MAG");
    line(" 0");
    line("SEQEND");
  }
  void Trailer(std::string& out) override { out += " 0\nENDSEC\n 0\nEOF\n"; }

 private:
  const TKoordExportSettings& s_;
  std::string h_;
};

// XML output: pugixml writes LF; the files end their lines with CR LF.
struct CrLfWriter : pugi::xml_writer {
  std::string& out;
  explicit CrLfWriter(std::string& o) : out(o) {}
  void write(const void* data, size_t size) override {
    const char* c = static_cast<const char*>(data);
    for (size_t i = 0; i < size; ++i) {
      if (c[i] == '\n') out += '\r';
      out += c[i];
    }
  }
};

// Formats 13 and 14 build a document and write it at the end. The declaration is written as the
// fixed line of the format; everything that carries data goes through pugixml.
class XmlWriter : public TKoordWriter {
 public:
  explicit XmlWriter(const TKoordExportSettings& s) : s_(s) {}
  void Trailer(std::string& out) override {
    out += decl_;
    out += "\r\n";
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
  void Record(const TKoord& p, int32_t, std::string&) override {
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
  void Record(const TKoord& p, int32_t, std::string&) override {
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
  // Where the readers change numbers: the first number seen for each read-back form.
  const bool numbersChange = !w->NumberLoss().empty();
  std::unordered_map<std::string, const TKoordText*> readBack;
  for (const TKoord& p : items) {
    if (!MatchKoordFilter(filter, p)) continue;
    // A line end or a tab splits a record in every line-oriented format and is no character of
    // XML text.
    if (HasControl(p.Psz) || HasControl(p.Jel) ||
        (csv && (HasControl(p.Mjk) || HasControl(p.Szjk) || HasControl(p.ErPsz))))
      return "A(z) \"" + Shown(p.Psz) + "\" pont adatai vezérlőkaraktert (például sorvéget vagy tabulátort) "
             "tartalmaznak, amit a(z) " + name + " formátum nem tud tárolni.";
    why = w->Check(p);
    if (!why.empty()) return why;
    if (!numbersChange) continue;
    auto [it, fresh] = readBack.try_emplace(w->ReadBackPsz(p), &p.Psz);
    if (!fresh && *it->second != p.Psz)
      return "A(z) \"" + *it->second + "\" és a(z) \"" + p.Psz + "\" pontszám a(z) " + name +
             " fájlból egyformán, \"" + it->first + "\" alakban olvasható vissza (" + w->NumberLoss() +
             "), ezért a két pont nem menthető egy fájlba.";
  }
  return {};
}

int32_t ExportKoordFile(KoordExportFormat f, const fs::path& file, const TKoords& items, const TKoordFelt& filter,
                        const TKoordExportSettings& s, const std::function<void(int64_t, int64_t)>& progress,
                        TKoordExportChanges* changes) {
  auto w = MakeKoordWriter(f, s);
  if (!w) throw KoordExportRefused("Ismeretlen formátum");
  const std::string refused = CheckKoordExport(f, items, filter, s);
  if (!refused.empty()) throw KoordExportRefused(refused);

  const bool binary = f == KoordExportFormat::Kovandor;
  const bool xml = IsXml(f);
  AtomicFileWriter out(file);
  // Text is collected in UTF-8 with LF and written out in the file's encoding now and then.
  std::string buf;
  auto emit = [&](bool force) {
    if (buf.empty() || (!force && buf.size() < (size_t(1) << 20))) return;
    if (binary || xml) {
      out.Write(buf);
    } else {
      std::string enc = Utf8ToCp1250(buf);
      std::string crlf;
      crlf.reserve(enc.size() + enc.size() / 16);
      for (char c : enc) {
        if (c == '\n') crlf += '\r';
        crlf += c;
      }
      out.Write(crlf);
    }
    buf.clear();
  };
  w->Header(buf);
  emit(false);
  const int64_t n = static_cast<int64_t>(items.size());
  int32_t written = 0;
  for (int64_t i = 0; i < n; ++i) {
    if (progress && (i % 4096) == 0) progress(i, n);
    const TKoord& p = items[static_cast<size_t>(i)];
    if (!MatchKoordFilter(filter, p)) continue;
    ++written;
    if (changes) {
      std::string c = w->Changed(p);
      if (!c.empty()) changes->Add(std::move(c));
    }
    w->Record(p, written, buf);
    emit(false);
  }
  w->Trailer(buf);
  emit(true);
  out.Commit();
  if (progress) progress(n, n);
  return written;
}

}  // namespace kv
