#include "exchange/koordimport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "common/angutils.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/errors.h"
#include "common/importnote.h"
#include "common/lineends.h"
#include "common/uiport.h"
#include "common/usablevalues.h"
#include "common/vsstring.h"
#include "core/kvkjfile.h"
#include "kvvetulet/kvvetulet.h"

namespace kv {

namespace fs = std::filesystem;

const char* const kKoordFormatNames[kKoordFormatCount] = {
    "Kovandor",
    "Psz Y X ",
    "Psz Y X Z (vagy Psz Fi La H)",
    "Psz Y X Kód/Jel",
    "Psz Y X Z Kód/Jel (vagy Psz Fi La H Kód)",
    "Psz X Y Z [Kód] (pl WGS84)",
    "GeoProfi",
    "Sokkia SET 4C (SCR, SET)",
    "Sokkia SDR (SDR20, SDR33)",
    "Geodimeter (ARE vagy JOB)",
    "Leica GSI 8",
    "Leica GSI 16",
    "GeoEasy koordináta jegyzék",
    "Egyéb szövegfájl (pl.: CSV)",
};

namespace {
constexpr const char* kTextFilter =
    "Koordináta jegyzékek (*.dat; *.txt)|*.dat;*.txt|Minden fájl (*.*)|*.*";
}

const char* const kKoordFormatFilters[kKoordFormatCount] = {
    "Kovandor koordináta állomány (*.kvkj)|*.kvkj",
    kTextFilter,
    kTextFilter,
    kTextFilter,
    kTextFilter,
    kTextFilter,
    "GeoProfi koordiáta állományok|*.eov;*.hdr;*.hkr;*.her;*.hér;*.szt;*.szg;*.vnr|Minden fájl (*.*)|*.*",
    "Sokkia SET 4C (*.scr;*.set)|*.scr;*.set|Minden fájl (*.*)|*.*",
    "Sokkia SDR/SRX (*.sdr;*.srx)|*.sdr;*.srx|Minden fájl (*.*)|*.*",
    "Geodimeter ARE/JOB (*.are;*.job)|*.are;*.job|Minden fájl (*.*)|*.*",
    "Leica GSI 8 (*.gsi)|*.gsi|Minden fájl (*.*)|*.*",
    "Leica GSI 16 (*.gsi)|*.gsi|Minden fájl (*.*)|*.*",
    "GeoEasy koordináta jegyzék (*.coo)|*.coo|Minden fájl (*.*)|*.*",
    "Koordináta jegyzékek (*.dat;*.txt;*.csv)|*.dat;*.txt;*.csv|Minden fájl (*.*)|*.*",
};

TKoordSink LiveListSink() {
  return [](const TKoord& p) { AddOrMergePoint(p); };
}

TKoordSink ListSink(TKoordList& list, const TMergeSettings& settings) {
  return [&list, settings](const TKoord& p) { list.AddOrMergePoint(p, settings); };
}

void SplitCommaFields(std::string_view s, char sep, std::vector<std::string_view>& out,
                      std::string& scratch) {
  out.clear();
  scratch.clear();
  // Unquoted text never grows: with room for the whole line the views into scratch stay put.
  scratch.reserve(s.size());
  // Control characters, NUL included, are blanks: every byte that ends a field is then either
  // skipped here or is the separator, so the split always moves on.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  size_t i = 0;
  const size_t n = s.size();
  while (i < n && blank(s[i])) ++i;
  while (i < n) {
    if (s[i] == '"') {
      ++i;
      const size_t b = i;
      const size_t q = s.find('"', b);
      if (q == std::string_view::npos || q + 1 >= n || s[q + 1] != '"') {
        // No doubled quote: the field is the text up to the closing quote (or to the end).
        const size_t e = q == std::string_view::npos ? n : q;
        out.push_back(s.substr(b, e - b));
        i = e < n ? e + 1 : n;
      } else {
        const size_t from = scratch.size();
        while (i < n) {
          if (s[i] == '"') {
            if (i + 1 < n && s[i + 1] == '"') {
              scratch += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          scratch += s[i++];
        }
        out.emplace_back(scratch.data() + from, scratch.size() - from);
      }
    } else {
      size_t b = i;
      while (i < n && static_cast<unsigned char>(s[i]) > ' ' && s[i] != sep) ++i;
      out.push_back(s.substr(b, i - b));
    }
    const size_t before = i;
    while (i < n && blank(s[i]) && s[i] != sep) ++i;
    if (i < n && s[i] == sep) {
      if (i + 1 == n) out.emplace_back();
      ++i;
      while (i < n && blank(s[i]) && s[i] != sep) ++i;
    } else if (i == before && i < n && s[i] != '"') {
      ++i;  // never the same place twice
    }
  }
}

std::vector<std::string> SplitCommaText(std::string_view s, char sep) {
  std::vector<std::string_view> views;
  std::string scratch;
  SplitCommaFields(s, sep, views, scratch);
  return std::vector<std::string>(views.begin(), views.end());
}

bool ParseDmsField(std::string_view text, double& packed) {
  static constexpr std::string_view kDeg = "°", kMin = "'", kSec = "\"";
  std::string_view rest = text;
  double part[3] = {0, 0, 0};
  int k = 0;
  for (std::string_view mark : {kDeg, kMin, kSec}) {
    size_t p = rest.find(mark);
    std::string_view piece = p == std::string_view::npos ? rest : rest.substr(0, p);
    if (p == std::string_view::npos && TrimSpaces(piece).empty()) break;
    if (!ParseNumber(piece, part[k])) return false;
    ++k;
    if (p == std::string_view::npos) {
      rest = {};
      break;
    }
    rest.remove_prefix(p + mark.size());
  }
  if (k == 0 || !TrimSpaces(rest).empty()) return false;
  const bool neg = std::signbit(part[0]) || TrimSpaces(text).starts_with("-");
  const double v = std::fabs(part[0]) + part[1] / 100.0 + part[2] / 10000.0;
  packed = neg ? -v : v;
  return true;
}

bool SkipNulLine(const std::string& fileLabel, size_t line, std::string_view text) {
  if (text.find('\0') == std::string_view::npos) return false;
  char buf[64];
  std::snprintf(buf, sizeof buf, ", %zu. sor: ", line);
  AddImportSkipped(fileLabel + buf + "a sor NUL karaktert tartalmaz, kihagyva");
  return true;
}

void TTextLines::Assign(std::string text) {
  nul_ = false;
  crLast_ = false;
  raw_.reset();
  str_ = std::move(text);
  starts_.clear();
  FindLineEnds(0, str_.size());
  EndLines(str_.size());
}

void TTextLines::FindLineEnds(size_t from, size_t to) {
  const char* const base = Data();
  if (!nul_ && from < to && std::memchr(base + from, '\0', to - from)) nul_ = true;
  if (starts_.empty() && from < to) starts_.push_back(0);
  if (crLast_ && from < to) {
    // The CR that ended the bytes before: a line end of its own, or with this LF.
    crLast_ = false;
    if (base[from] == '\n') ++from;
    starts_.push_back(from);
  }
  TLineEnds ends(std::string_view(base, to), from);
  while (from < to) {
    const size_t end = ends.EndOf(from);
    if (end == to) break;
    if (end + 1 == to && base[end] == '\r') {
      crLast_ = true;  // its LF may come with the next bytes
      break;
    }
    from = ends.NextStart(end);
    starts_.push_back(from);
  }
}

void TTextLines::EndLines(size_t n) {
  if (crLast_) {
    crLast_ = false;
    starts_.push_back(n);
  }
  // A text that ends with its line end has its last entry already; one without it ends one past.
  if (!starts_.empty() && starts_.back() != n) starts_.push_back(n + 1);
}

void TTextLines::clear() {
  nul_ = false;
  crLast_ = false;
  str_.clear();
  raw_.reset();
  starts_.clear();
}

std::string_view TTextLines::operator[](size_t i) const {
  const size_t b = starts_[i];
  size_t len = starts_[i + 1] - 1 - b;  // without the LF or lone CR (or the end's one past)
  const char* const line = Data() + b;
  if (len > 0 && line[len - 1] == '\r') --len;
  return std::string_view(line, len);
}

bool ReadTextLines(const fs::path& file, TTextLines& lines) {
  lines.clear();
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  size_t got = 0;
  bool ascii = true;
  std::error_code ec;
  const auto size = fs::is_regular_file(file, ec) ? fs::file_size(file, ec) : std::uintmax_t(0);
  if (!ec && size > 0) {
    // A regular file into memory that is not cleared first, a piece at a time: each piece is
    // checked and split while it is still in the cache.
    constexpr size_t kPiece = size_t(1) << 20;
    lines.raw_.reset(new char[static_cast<size_t>(size)]);
    char* const buf = lines.raw_.get();
    lines.starts_.reserve(static_cast<size_t>(size / 32 + 2));  // a coordinate line is rarely shorter
    while (got < size) {
      in.read(buf + got, static_cast<std::streamsize>(std::min<uintmax_t>(kPiece, size - got)));
      const size_t k = static_cast<size_t>(in.gcount());
      if (k == 0) break;
      ascii = ascii && IsAscii(std::string_view(buf + got, k));
      lines.FindLineEnds(got, got + k);
      got += k;
    }
    if (in.bad()) return false;
    if (in.eof()) in.clear();
  }
  // What a file holds beyond its size (it grew; a pipe) as a stream.
  std::string rest;
  if (in) rest.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  std::string_view bytes(lines.raw_.get(), got);
  if (rest.empty() && ascii && Utf16Kind(bytes) == 0) {
    // Plain ASCII reads the same in both encodings: the buffer read is the text.
    lines.EndLines(got);
    return true;
  }
  std::string joined;
  if (!rest.empty()) {
    joined.reserve(got + rest.size());
    joined.append(bytes).append(rest);
    bytes = joined;
  }
  if (SkipUtf8Bom(bytes)) {
    // An editor's UTF-8: its letters as they are (those code page 1250 lacks become "?").
    lines.Assign(SanitizeCp1250(bytes));
  } else if (const int utf16 = Utf16Kind(bytes)) {
    lines.Assign(Utf16ToUtf8(bytes, utf16 == 2));
  } else if (!IsAscii(bytes)) {
    lines.Assign(Cp1250ToUtf8(bytes));
  } else {
    lines.Assign(joined.empty() ? std::string(bytes) : std::move(joined));
  }
  return true;
}

bool ReadTextLines(const fs::path& file, std::vector<std::string>& lines) {
  lines.clear();
  TTextLines text;
  if (!ReadTextLines(file, text)) return false;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) lines.emplace_back(text[i]);
  return true;
}

namespace {

std::string FileLabel(const fs::path& file) { return file.filename().string(); }

void SkipLine(const std::string& file, size_t line, const std::string& why) {
  char buf[64];
  std::snprintf(buf, sizeof buf, ", %zu. sor: ", line);
  AddImportSkipped(file + buf + why);
}

}  // namespace

bool TakeUsablePoint(TKoord& p, const std::string& fileLabel, size_t line) {
  std::string why;
  const bool keep = TakeUsableKoord(p, &why);
  if (!why.empty()) {
    char buf[64];
    std::snprintf(buf, sizeof buf, ", %zu. sor: ", line);
    if (keep) AddImportRemark(fileLabel + buf + why);
    else AddImportSkipped(fileLabel + buf + why);
  }
  return keep;
}

namespace {

void CannotOpen(const fs::path& file) {
  SetImportFailure("A fájl nem nyitható meg: " + file.string());
}

double StampDate(double d) { return d != 0 ? d : Today(); }

// Every 1024th step: the events wait, the progress bar follows.
void Step(const TImportParams& par, size_t i, size_t total) {
  if ((i & 1023) != 0) return;
  if (par.Progress) par.Progress(static_cast<int64_t>(i), static_cast<int64_t>(total));
  Ui().PumpMessages();
}

// Blanks around tabs and carriage returns only.
bool IsBlankLine(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return true;
  const size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1).find_first_not_of("\t\r") == std::string_view::npos;
}

bool IsEmptyField(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

bool TakePointNumber(std::string_view text, std::string& psz, const std::string& fileLabel, size_t line) {
  // An empty number is stored as it is: the list's save gives it a number of its own.
  if (text.size() < kPszLen) {
    psz.assign(text);  // fewer bytes than the field has characters: nothing to cut
    return true;
  }
  psz = Utf8Left(text, kPszLen);
  // The list upper-cases its numbers: "…-a" and "…-A" are one number already.
  if (Utf8Length(psz) < kPszLen) return true;
  const std::string full = UpperCaseKv(text);
  std::string other;
  switch (RegisterImportPointName(full, UpperCaseKv(psz), other)) {
    case TNameCut::Cut: {
      char buf[64];
      std::snprintf(buf, sizeof buf, ", %zu. sor: ", line);
      AddImportRemark(fileLabel + buf + PointNameCutText(full, UpperCaseKv(psz), kPszLen));
      return true;
    }
    case TNameCut::Clash:
      SkipLine(fileLabel, line, PointNameClashText(full, UpperCaseKv(psz), other, kPszLen) + ", a pont kimarad");
      return false;
    case TNameCut::Whole: break;
  }
  return true;
}

TImportCount ImportKovandor(const fs::path& file, const TImportParams& par, const TKoordSink& sink) {
  ImportNoteScope scope;
  TImportCount c;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    CannotOpen(file);
    return c;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TKoords items;
  // Points no computation could use are left out and named, as the list's own load does.
  TLeftOut refused;
  const std::string label = FileLabel(file);
  refused.Sink = [&label](const std::string& why) { AddImportSkipped(label + ": " + why); };
  try {
    items = DecodeKvkj(bytes, file.string(), nullptr, &refused);
  } catch (const std::exception& e) {
    // Nothing is stored from a file that does not decode whole.
    // Mostly a file of another format chosen under this one: the user is told where to pick it.
    SetImportFailure("Érvénytelen formátumú állomány (" + FileLabel(file) + "): " + e.what() +
                     "\nVálassza ki a fájl formátumát a listában.");
    return c;
  }
  // A point left out was read all the same.
  c.Read = static_cast<int32_t>(items.size() + refused.Points);
  for (size_t i = 0; i < items.size(); ++i) {
    Step(par, i, items.size());
    if (!MatchKoordFilter(par.Filter, items[i])) continue;
    sink(items[i]);
    ++c.Added;
  }
  return c;
}

namespace {

// Height immediately followed by the code, as GeoProfi writes it: "105.23CÖVEK".
void SplitGeoProfiField(const std::string& f, std::string& zText, std::string& code) {
  size_t p = f.find('.');
  size_t zLen = p == std::string::npos ? 1 : std::min(f.size(), p + 3);
  zText = f.substr(0, zLen);
  code.clear();
  for (size_t i = zLen; i < f.size(); ++i)
    if (f[i] != '.') code += f[i];
  code = Utf8Left(code, kJelLen);
}

int GeoProfiProjection(const fs::path& file, int fallback) {
  std::string ext = UpperCaseKv(file.extension().string());
  // HÉR and SZG are the names the export gives; HER and SZT those of older files.
  static const std::pair<const char*, int> kExt[] = {{".EOV", 0}, {".HDR", 1}, {".HKR", 2}, {".HER", 3},
                                                     {".HÉR", 3}, {".SZT", 4}, {".SZG", 4}, {".VNR", 5}};
  for (const auto& [e, i] : kExt)
    if (ext == e) return i;
  return fallback;
}

}  // namespace

TImportCount ImportTextLayout(const fs::path& file, int layout, const TImportParams& par,
                              const TKoordSink& sink) {
  ImportNoteScope scope;
  TImportCount c;
  std::vector<std::string> lines;
  if (!ReadTextLines(file, lines)) {
    CannotOpen(file);
    return c;
  }
  const std::string label = FileLabel(file);
  SetImportFileLabel(label);
  const int vet = layout == 6 ? GeoProfiProjection(file, par.Vetulet) : par.Vetulet;
  // The fields a line must hold. The code is the last field of layouts 3, 4 and 5: a point
  // without a code is written without it, and reads with an empty code.
  const size_t need = layout == 1 || layout == 3 ? 3 : 4;
  const double datum = StampDate(par.Datum);
  for (size_t ln = 0; ln < lines.size(); ++ln) {
    Step(par, ln, lines.size());
    if (SkipNulLine(label, ln + 1, lines[ln])) continue;
    std::vector<std::string> f = SplitCommaText(lines[ln]);
    if (f.empty()) continue;  // an empty line
    ++c.Read;
    if (f.size() < need) {
      SkipLine(label, ln + 1, "hiányzó mező (" + std::to_string(need) + " kell, " +
                                  std::to_string(f.size()) + " van)");
      continue;
    }
    double v[3] = {0, 0, 0};  // fields 2, 3, 4 as numbers
    bool ok = true;
    const size_t numbers = layout == 1 || layout == 3 ? 2 : 3;
    std::string zText, code;
    if (layout == 6) SplitGeoProfiField(f[3], zText, code);
    for (size_t k = 0; k < numbers && ok; ++k) {
      const std::string& t = (layout == 6 && k == 2) ? zText : f[k + 1];
      if (t.find("°") != std::string::npos) {
        ok = ParseDmsField(t, v[k]);
      } else {
        ok = ParseNumber(t, v[k]);
      }
      if (!ok) SkipLine(label, ln + 1, "nem szám: \"" + t + "\"");
    }
    if (!ok) continue;
    TKoord p;
    if (!TakePointNumber(f[0], p.Psz, label, ln + 1)) continue;
    p.Apt = par.Apt;
    p.Vetulet = vet;
    switch (layout) {
      case 1: p.Y = v[0]; p.X = v[1]; break;
      case 2: p.Y = v[0]; p.X = v[1]; p.Z = v[2]; break;
      case 3:
        p.Y = v[0]; p.X = v[1];
        if (f.size() >= 4) p.Jel = Utf8Left(f[3], kJelLen);
        break;
      case 4:
        p.Y = v[0]; p.X = v[1]; p.Z = v[2];
        if (f.size() >= 5) p.Jel = Utf8Left(f[4], kJelLen);
        break;
      case 5:
        p.X = v[0]; p.Y = v[1]; p.Z = v[2];
        if (f.size() >= 5) p.Jel = Utf8Left(f[4], kJelLen);
        break;
      case 6: p.Y = v[0]; p.X = v[1]; p.Z = v[2]; p.Jel = code; break;
      default: break;
    }
    if ((layout == 2 || layout == 4) && vet == kVetW84 && 2 * p.X < 720) {
      const double lat = par.AngleDms ? DmsToRad(v[0]) : DegToRad(v[0]);
      const double lon = par.AngleDms ? DmsToRad(v[1]) : DegToRad(v[1]);
      double gx = 0, gy = 0, gz = 0;
      WgsToEur(lat, lon, v[2], &gx, &gy, &gz);
      p.X = gx;
      p.Y = gy;
      p.Z = gz;
    }
    if (!TakeUsablePoint(p, label, ln + 1)) continue;
    if (!MatchKoordFilter(par.Filter, p)) continue;
    p.Forras = par.Forras;
    p.Datum = datum;
    sink(p);
    ++c.Added;
  }
  return c;
}

namespace {

template <class Lines>
std::vector<std::string> FirstDataFieldsOf(const Lines& lines, const TTxtLayout& l) {
  const size_t i = static_cast<size_t>(std::max(0, l.HeaderLines));
  if (i >= lines.size()) return {};
  return SplitCommaText(lines[i], l.Sep);
}

bool MayHoldNul(const TTextLines& lines) { return lines.MayHoldNul(); }
bool MayHoldNul(const std::vector<std::string>&) { return true; }

template <class Lines>
TImportCount ImportDelimitedLinesOf(const Lines& lines, const TTxtLayout& l, const TImportParams& par,
                                    const TKoordSink& sink, const std::string& fileName) {
  ImportNoteScope scope;
  SetImportFileLabel(fileName);
  TImportCount c;
  double zDefault = 0;
  if (!IsEmptyField(l.ZDefault) && !ParseNumber(l.ZDefault, zDefault)) {
    SetImportFailure(fileName + ": a Z alapértéke nem szám: \"" + l.ZDefault + "\"");
    return c;
  }
  const std::string jelDefault = Utf8Left(UpperCaseKv(l.JelDefault), kJelLen);
  const size_t need = static_cast<size_t>(std::max({l.ColPsz, l.ColY, l.ColX, 1}));
  const double datum = StampDate(par.Datum);
  // One split buffer for the whole file, and one point whose texts keep their storage.
  std::vector<std::string_view> f;
  std::string scratch;
  TKoord p;
  // A text read whole says whether any line holds a NUL: most need no look for one.
  const bool nul = MayHoldNul(lines);
  for (size_t ln = static_cast<size_t>(std::max(0, l.HeaderLines)); ln < lines.size(); ++ln) {
    Step(par, ln, lines.size());
    const std::string_view line = lines[ln];
    if (IsBlankLine(line)) continue;
    if (nul && SkipNulLine(fileName, ln + 1, line)) continue;
    ++c.Read;
    SplitCommaFields(line, l.Sep, f, scratch);
    if (f.size() < need || l.ColPsz < 1 || l.ColY < 1 || l.ColX < 1) {
      SkipLine(fileName, ln + 1, "hiányzó mező (" + std::to_string(need) + " kell, " +
                                     std::to_string(f.size()) + " van)");
      continue;
    }
    if (!TakePointNumber(f[l.ColPsz - 1], p.Psz, fileName, ln + 1)) continue;
    const std::string_view ty = f[l.ColY - 1];
    const std::string_view tx = f[l.ColX - 1];
    if (!ParseNumber(ty, p.Y) || !ParseNumber(tx, p.X)) {
      SkipLine(fileName, ln + 1, "nem szám: \"" + std::string(ParseNumber(ty, p.Y) ? tx : ty) + "\"");
      continue;
    }
    p.Z = zDefault;
    if (l.ColZ > 0 && f.size() >= static_cast<size_t>(l.ColZ)) {
      const std::string_view tz = f[l.ColZ - 1];
      // An empty height field is a point without height: the default holds.
      if (!IsEmptyField(tz) && !ParseNumber(tz, p.Z)) {
        SkipLine(fileName, ln + 1, "nem szám: \"" + std::string(tz) + "\"");
        continue;
      }
    }
    if (l.ColJel > 0 && f.size() >= static_cast<size_t>(l.ColJel)) {
      // A code of fewer bytes than the field has characters goes in without a text of its own.
      const std::string_view code = f[l.ColJel - 1];
      if (code.size() < kJelLen)
        p.Jel = code.empty() ? std::string_view("") : code;  // an empty view may have no data at all
      else
        p.Jel = Utf8Left(code, kJelLen);
    } else {
      p.Jel = jelDefault;
    }
    p.Apt = par.Apt;
    p.Vetulet = par.Vetulet;
    p.Forras = par.Forras;
    p.Datum = datum;
    if (p.Vetulet == kVetW84 && p.X + p.Y < 720) {
      double gx = 0, gy = 0, gz = 0;
      WgsToEur(DegToRad(p.Y), DegToRad(p.X), p.Z, &gx, &gy, &gz);
      p.X = gx;
      p.Y = gy;
      p.Z = gz;
    }
    if (!TakeUsablePoint(p, fileName, ln + 1)) continue;
    if (!MatchKoordFilter(par.Filter, p)) continue;
    sink(p);
    ++c.Added;
  }
  return c;
}

}  // namespace

std::vector<std::string> FirstDataFields(const TTextLines& lines, const TTxtLayout& l) {
  return FirstDataFieldsOf(lines, l);
}
std::vector<std::string> FirstDataFields(const std::vector<std::string>& lines, const TTxtLayout& l) {
  return FirstDataFieldsOf(lines, l);
}

TImportCount ImportDelimitedLines(const TTextLines& lines, const TTxtLayout& l, const TImportParams& par,
                                  const TKoordSink& sink, const std::string& fileName) {
  return ImportDelimitedLinesOf(lines, l, par, sink, fileName);
}
TImportCount ImportDelimitedLines(const std::vector<std::string>& lines, const TTxtLayout& l,
                                  const TImportParams& par, const TKoordSink& sink,
                                  const std::string& fileName) {
  return ImportDelimitedLinesOf(lines, l, par, sink, fileName);
}

TImportCount ImportKoordFile(KoordFormat format, const fs::path& file, const TImportParams& par,
                             const TKoordSink& sink) {
  ImportNoteScope scope;
  SetImportFileLabel(FileLabel(file));
  TImportCount c;
  const int f = static_cast<int>(format);
  try {
    // The instrument readers take the same arguments and count every point they store as read.
    int32_t (*reader)(const fs::path&, uint8_t, uint8_t, uint8_t, const TKoordFelt&, const TKoordSink&) = nullptr;
    switch (format) {
      case KoordFormat::Kovandor: return ImportKovandor(file, par, sink);
      case KoordFormat::PszYX:
      case KoordFormat::PszYXZ:
      case KoordFormat::PszYXKod:
      case KoordFormat::PszYXZKod:
      case KoordFormat::PszXYZKod:
      case KoordFormat::GeoProfi: return ImportTextLayout(file, f, par, sink);
      case KoordFormat::SokkiaScr: reader = ImportSokkiaScr; break;
      case KoordFormat::SokkiaSdr: reader = ImportSokkiaSdr; break;
      case KoordFormat::Geodimeter:
        // Points the file holds without a position count among those read, not among those added.
        c.Added = ImportGeodimeterAre(file, par.Apt, par.Forras, par.Vetulet, par.Filter, sink, c.Read);
        return c;
      case KoordFormat::Gsi8: reader = ImportGsi8; break;
      case KoordFormat::Gsi16: reader = ImportGsi16; break;
      case KoordFormat::GeoEasy: reader = ImportGeoEasyCoo; break;
      default: break;
    }
    if (reader) {
      c.Read = c.Added = reader(file, par.Apt, par.Forras, par.Vetulet, par.Filter, sink);
      return c;
    }
  } catch (const std::exception& e) {
    // A store that refuses (capacity, memory) ends the import with its reason.
    SetImportFailure(FileLabel(file) + ": " + e.what());
    return c;
  }
  SetImportFailure(FileLabel(file) + ": nem támogatott koordináta jegyzék formátum");
  return c;
}

std::string ImportSummaryText(const TImportCount& c) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%d db koordinátából beolvasva: %d", c.Read, c.Added);
  return buf;
}

}  // namespace kv
