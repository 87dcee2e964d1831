// Coordinate readers of instrument and field-software files: Leica GSI, Geodimeter ARE/JOB,
// GeoEasy, Sokkia SCR/SET and SDR20/33. Each reads the whole file, keeps no state between calls
// and stores its points through the sink; lines it cannot use go into the import note.
#include <cstdio>
#include <set>
#include <utility>

#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/gama_debug.h"
#include "common/importnote.h"
#include "common/vsstring.h"
#include "exchange/koordimport.h"
#include "kvmx/geoeasy.h"
#include "kvmx/kvmx_utils.h"
#include "kvmx/leica_gsi.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

struct Reader {
  std::string label;
  uint8_t forras, vetulet;
  const TKoordFelt& filter;
  const TKoordSink& sink;
  double today = Today();
  int32_t stored = 0;

  void Skip(size_t line, const std::string& why) const {
    char buf[64];
    std::snprintf(buf, sizeof buf, ", %zu. sor: ", line);
    AddImportSkipped(label + buf + why);
  }
  void Store(TKoord& p, size_t line) {
    if (!TakePointNumber(std::string(p.Psz), p.Psz, label, line)) return;
    p.Jel = Utf8Left(p.Jel, kJelLen);
    p.Vetulet = vetulet;
    p.Forras = forras;
    p.Datum = today;
    if (!TakeUsablePoint(p, label, line)) return;
    if (!MatchKoordFilter(filter, p)) return;
    sink(p);
    ++stored;
  }
};

bool Open(const fs::path& file, std::vector<std::string>& lines) {
  if (ReadTextLines(file, lines)) return true;
  SetImportFailure("A fájl nem nyitható meg: " + file.string());
  return false;
}

// Reads the file's lines and hands them to read with a reader labelled by the file's name, all in
// one import note; the count of points stored (0 when the file cannot be read).
template <class Read>
int32_t ReadFile(const fs::path& file, uint8_t forras, uint8_t vetulet, const TKoordFelt& filter,
                 const TKoordSink& sink, Read read) {
  ImportNoteScope scope;
  std::vector<std::string> lines;
  if (!Open(file, lines)) return 0;
  Reader r{file.filename().string(), forras, vetulet, filter, sink};
  SetImportFileLabel(r.label);
  read(r, std::as_const(lines));
  return r.stored;
}

std::string StripLeadingZeros(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == '0') ++i;
  return std::string(s.substr(i));
}

std::string NotNumber(std::string_view t) { return "nem szám: \"" + std::string(t) + "\""; }

// Length unit of a GSI coordinate word: the divisor that gives metres, 0 for a unit that is no
// length.
double GsiLengthFactor(char unit) {
  switch (unit) {
    case '0': case '.': case ' ': return 1.0 / 1000;      // millimetres
    case '1': return 0.3048 / 1000;                       // 1/1000 feet
    case '6': return 1.0 / 10000;                         // 1/10 mm
    case '7': return 0.3048 / 10000;                      // 1/10000 feet
    case '8': return 1.0 / 100000;                        // 1/100 mm
    default: return 0;
  }
}

}  // namespace

int32_t ImportGsi(const fs::path& file, int wordLen, uint8_t /*apt*/, uint8_t forras,
                  uint8_t vetulet, const TKoordFelt& filter, const TKoordSink& sink) {
  return ReadFile(file, forras, vetulet, filter, sink, [&](Reader& r, const std::vector<std::string>& lines) {
    std::string currentCode;  // from the code lines, per file
    std::vector<TGsiWord> gsiWords;
    for (size_t ln = 0; ln < lines.size(); ++ln) {
      if (SkipNulLine(r.label, ln + 1, lines[ln])) continue;
      std::string_view line = lines[ln];
      if (line.starts_with('*')) line.remove_prefix(1);
      // Words by their own width, as the instrument writes them: a point number or code with a
      // blank in it ("STNC (1)") stays one word. The width counts characters, so the split runs on
      // the line's code-page bytes, one byte a character.
      const std::string bytes = Utf8ToCp1250(line);
      std::string badWord;
      if (!SplitGsiBlock(bytes, static_cast<size_t>(wordLen), gsiWords, badWord)) {
        r.Skip(ln + 1, "hibás GSI szó: \"" + Cp1250ToUtf8(badWord) + "\"");
        continue;
      }
      struct Word { int wi; char unit; int sign; std::string data; };
      std::vector<Word> ws;
      std::set<int> wis;
      bool bad = false;
      for (const TGsiWord& g : gsiWords) {
        Word x;
        x.wi = g.index;
        x.unit = g.unit;
        x.sign = g.sign;
        // The data, as many characters as the word length; blanks around a name are no part of it.
        x.data = TrimSpaces(Cp1250ToUtf8(g.raw.substr(0, static_cast<size_t>(wordLen))));
        wis.insert(x.wi);
        ws.push_back(std::move(x));
      }
      if (bad || ws.empty()) continue;
      int type = 0;
      if (wis.count(11) && wis.count(81) && wis.count(82)) type = 2;
      else if (wis.count(11) && wis.count(84) && wis.count(85)) type = 1;
      else if (ws.size() == 1 && ws[0].wi == 41) type = 3;
      if (type == 0) {
        // A block with one coordinate of a pair is a point cut short, not a measurement.
        if (wis.count(81) != wis.count(82) || wis.count(84) != wis.count(85) ||
            (!wis.count(11) && (wis.count(81) || wis.count(84))))
          r.Skip(ln + 1, std::string("hiányzó ") + (wis.count(11) ? "koordináta" : "pontszám") +
                             " (a blokk csonka)");
        continue;
      }
      if (type == 3) {
        currentCode = StripLeadingZeros(ws[0].data);
        if (currentCode.empty()) currentCode = "0";
        continue;
      }
      const int wy = type == 1 ? 84 : 81, wx = type == 1 ? 85 : 82, wz = type == 1 ? 86 : 83;
      TKoord p;
      p.Apt = type == 1 ? 1 : 0;
      for (const Word& w : ws) {
        if (w.wi == 11) {
          p.Psz = StripLeadingZeros(w.data);
        } else if (w.wi >= 71 && w.wi <= 79) {
          p.Jel += StripLeadingZeros(w.data) + " ";
        } else if (w.wi == wy || w.wi == wx || w.wi == wz) {
          double v = 0;
          if (!ParseNumber(w.data, v)) {
            r.Skip(ln + 1, NotNumber(w.data));
            bad = true;
            break;
          }
          const double f = GsiLengthFactor(w.unit);
          if (f == 0) {
            r.Skip(ln + 1, std::string("ismeretlen hosszegység: ") + w.unit);
            bad = true;
            break;
          }
          const double c = v * w.sign * f;
          (w.wi == wy ? p.Y : (w.wi == wx ? p.X : p.Z)) = c;
        }
      }
      if (bad) continue;
      while (!p.Jel.empty() && p.Jel.back() == ' ') p.Jel.pop_back();
      if (p.Jel.empty()) p.Jel = currentCode;
      DebugLogFmt(type == 1 ? "get_gsi_ap(%s,%d): psz=%s, y=%0.2f" : "get_gsi_mp(%s,%d): psz=%s, y=%0.2f",
                  lines[ln].c_str(), wordLen, p.Psz.c_str(), p.Y);
      r.Store(p, ln + 1);
    }
  });
}

int32_t ImportGsi8(const fs::path& file, uint8_t apt, uint8_t forras, uint8_t vetulet,
                   const TKoordFelt& filter, const TKoordSink& sink) {
  return ImportGsi(file, 8, apt, forras, vetulet, filter, sink);
}

int32_t ImportGsi16(const fs::path& file, uint8_t apt, uint8_t forras, uint8_t vetulet,
                    const TKoordFelt& filter, const TKoordSink& sink) {
  return ImportGsi(file, 16, apt, forras, vetulet, filter, sink);
}

namespace {

// A point being collected from label or group lines: stored only when it has a position.
struct Pending {
  TKoord p;
  bool started = false, hasX = false, hasY = false, hasZ = false, bad = false;
  size_t line = 0;
};

void Finish(Reader& r, Pending& q) {
  if (!q.started || q.bad) return;
  if (!q.hasX || !q.hasY) {
    // Placed at Y = X = 0 it would be a point far off the map, and merged into a point of the
    // same number it would move that point there.
    const bool heightOnly = !q.hasX && !q.hasY && q.hasZ;
    r.Skip(q.line, "a(z) " + q.p.Psz + " pontnak nincs " + (q.hasX ? "Y" : q.hasY ? "X" : "Y és X") +
                       " koordinátája" + (heightOnly ? " (csak magassága van), nem került a jegyzékbe" : ""));
    return;
  }
  r.Store(q.p, q.line);
}

}  // namespace

int32_t ImportGeodimeterAre(const fs::path& file, uint8_t apt, uint8_t forras, uint8_t vetulet,
                            const TKoordFelt& filter, const TKoordSink& sink) {
  int32_t found = 0;
  return ImportGeodimeterAre(file, apt, forras, vetulet, filter, sink, found);
}

int32_t ImportGeodimeterAre(const fs::path& file, uint8_t apt, uint8_t forras, uint8_t vetulet,
                            const TKoordFelt& filter, const TKoordSink& sink, int32_t& found) {
  found = 0;
  return ReadFile(file, forras, vetulet, filter, sink, [&](Reader& r, const std::vector<std::string>& lines) {
    Pending q;
    for (size_t ln = 0; ln < lines.size(); ++ln) {
      if (SkipNulLine(r.label, ln + 1, lines[ln])) continue;
      const std::string& line = lines[ln];
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string label = line.substr(0, eq);
      const std::string value = Utf8Left(line.substr(eq + 1), 255);
      if (label == "2" || label == "5") {
        Finish(r, q);
        q = Pending{};
        q.started = true;
        q.line = ln + 1;
        q.p.Psz = UpperCaseKv(value);
        q.p.Apt = apt;
        ++found;
      } else if (label == "37" || label == "38" || label == "39") {
        if (!q.started) continue;  // a coordinate before any point belongs to none
        double v = 0;
        if (!ParseNumber(value, v)) {
          r.Skip(ln + 1, NotNumber(value) + " (a(z) " + q.p.Psz + " pont kimarad)");
          q.bad = true;
          continue;
        }
        if (label == "37") { q.p.X = v; q.hasX = true; }
        else if (label == "38") { q.p.Y = v; q.hasY = true; }
        else { q.p.Z = v; q.hasZ = true; }
      } else if (label == "4") {
        if (q.started) q.p.Jel = UpperCaseKv(value);
      }
    }
    Finish(r, q);
  });
}

int32_t ImportGeoEasyCoo(const fs::path& file, uint8_t apt, uint8_t forras, uint8_t vetulet,
                         const TKoordFelt& filter, const TKoordSink& sink) {
  return ReadFile(file, forras, vetulet, filter, sink, [&](Reader& r, const std::vector<std::string>& lines) {
    for (size_t ln = 0; ln < lines.size(); ++ln) {
      if (SkipNulLine(r.label, ln + 1, lines[ln])) continue;
      // The line as GeoEasy reads it, a Tcl list of {code value} lists.
      bool complete = true;
      const std::vector<TGeoPair> groups = SplitGeoPairs(lines[ln], &complete);
      const char* const unclosed = "a kapcsos zárójelek vagy az idézőjelek nem záródnak, a sor nem olvasható";
      bool point = false;
      for (const TGeoPair& g : groups) point = point || (!g.empty() && g[0] == "5");
      if (!point) {
        if (!complete && lines[ln].find('{') != std::string::npos) r.Skip(ln + 1, unclosed);
        continue;
      }
      Pending q;
      q.started = true;
      q.line = ln + 1;
      q.p.Apt = apt;
      for (const TGeoPair& kv : groups) {
        if (kv.empty()) continue;
        const std::string& code = kv[0];
        const bool known = code == "4" || code == "5" || code == "37" || code == "38" || code == "39" ||
                           code == "137" || code == "138" || code == "139";
        if (!known) continue;
        if (kv.size() == 1) {
          r.Skip(ln + 1, "a(z) " + code + " kódú mező értéke hiányzik (csonka sor)");
          q.bad = true;
          break;
        }
        if (kv.size() > 2) {
          std::string text;
          for (const std::string& w : kv) text += (text.empty() ? "" : " ") + w;
          const std::string why = "a(z) {" + text + "} csoport nem egy kód és egy érték (a szóközt tartalmazó " +
                                  "érték kapcsos zárójelbe tartozik)";
          if (code == "4") {  // the point stands without its code
            r.Skip(ln + 1, why + ", a pontkód kimaradt");
            continue;
          }
          r.Skip(ln + 1, why);
          q.bad = true;
          break;
        }
        const std::string& val = kv[1];
        if (code == "4") { q.p.Jel = val; continue; }
        if (code == "5") { q.p.Psz = val; continue; }
        double* target = nullptr;
        bool* has = nullptr;
        if (code == "37" || code == "137") { target = &q.p.X; has = &q.hasX; }
        else if (code == "38" || code == "138") { target = &q.p.Y; has = &q.hasY; }
        else target = &q.p.Z;
        if (!ParseNumber(val, *target)) {
          r.Skip(ln + 1, NotNumber(val));
          q.bad = true;
          break;
        }
        if (has) *has = true;
      }
      if (!complete && !q.bad) {  // a group cut short by the end of the line, not named above
        r.Skip(ln + 1, unclosed);
        q.bad = true;
      }
      Finish(r, q);
    }
  });
}

namespace {

std::vector<std::string> SplitCommas(std::string_view s) {
  std::vector<std::string> out;
  size_t b = 0;
  while (true) {
    size_t e = s.find(',', b);
    out.push_back(TrimSpaces(s.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b)));
    if (e == std::string_view::npos) break;
    b = e + 1;
  }
  return out;
}

}  // namespace

int32_t ImportSokkiaScr(const fs::path& file, uint8_t /*apt*/, uint8_t forras, uint8_t vetulet,
                        const TKoordFelt& filter, const TKoordSink& sink) {
  return ReadFile(file, forras, vetulet, filter, sink, [&](Reader& r, const std::vector<std::string>& lines) {
    char order = '0';
    for (size_t ln = 0; ln < lines.size(); ++ln) {
      if (SkipNulLine(r.label, ln + 1, lines[ln])) continue;
      std::vector<std::string> f = SplitCommas(lines[ln]);
      auto field = [&](size_t n) -> const std::string& {
        static const std::string empty;
        return n <= f.size() ? f[n - 1] : empty;
      };
      const bool station = field(1) == "M";
      const bool measured = field(2) == "Ed" || field(2) == "Eh" || field(2) == "Fd";
      if (!station && !measured) continue;
      const size_t need = station ? 21 : 9;
      if (f.size() < need) {
        r.Skip(ln + 1, "hiányzó mező (" + std::to_string(need) + " kell, " + std::to_string(f.size()) +
                           " van)");
        continue;
      }
      TKoord p;
      size_t first = 0;
      if (station) {
        order = field(21).empty() ? '0' : field(21)[0];
        p.Psz = field(3);
        p.Jel = field(4);
        p.Apt = 1;
        first = 8;
      } else {
        p.Psz = field(1);
        p.Jel = field(4);
        p.Apt = MatchRptFelt(p.Psz, p.Jel) ? 1 : 0;
        first = 7;
      }
      double a = 0, b = 0, z = 0;
      const std::string* bad = nullptr;
      if (!ParseNumber(field(first), a)) bad = &field(first);
      else if (!ParseNumber(field(first + 1), b)) bad = &field(first + 1);
      else if (!ParseNumber(field(first + 2), z)) bad = &field(first + 2);
      if (bad) {
        r.Skip(ln + 1, NotNumber(*bad));
        continue;
      }
      if (order == '0') { p.X = a; p.Y = b; }
      else { p.Y = a; p.X = b; }
      p.Z = z;
      r.Store(p, ln + 1);
    }
  });
}

namespace {

// The record type: the first two characters as a number, -1 when they are not one.
int SdrType(std::string_view line) {
  if (line.size() < 2) return -1;
  std::string t = TrimSpaces(line.substr(0, 2));
  if (t.empty()) return -1;
  for (char c : t)
    if (!isdigit(static_cast<unsigned char>(c))) return -1;
  return std::stoi(t);
}

// SDR columns count characters of the file (one byte each in code page 1250); the line is UTF-8
// here, so positions are taken in characters.
size_t CharOffset(std::string_view line, size_t chars) {
  size_t pos = 0;
  for (size_t i = 0; i < chars && pos < line.size(); ++i) Utf8Next(line, pos);
  return pos;
}

std::string Cut(std::string_view line, size_t pos1, size_t len) {
  const size_t from = CharOffset(line, pos1 - 1);
  if (from >= line.size()) return {};
  std::string_view rest = line.substr(from);
  return TrimSpaces(rest.substr(0, CharOffset(rest, len)));
}

char CharAt(std::string_view line, size_t pos1) {
  const size_t at = CharOffset(line, pos1 - 1);
  return at < line.size() ? line[at] : '\0';
}

}  // namespace

int32_t ImportSokkiaSdr(const fs::path& file, uint8_t apt, uint8_t forras, uint8_t vetulet,
                        const TKoordFelt& filter, const TKoordSink& sink) {
  return ReadFile(file, forras, vetulet, filter, sink, [&](Reader& r, const std::vector<std::string>& lines) {
    char variant = 0, order = 0;
    for (const std::string& l : lines)
      if (SdrType(l) == 10) {
        variant = CharAt(l, 21);
        break;
      }
    for (const std::string& l : lines)
      if (l.size() >= 4 && SdrType(l) == 0 && (CharAt(l, 45) == '1' || CharAt(l, 45) == '2')) {
        order = CharAt(l, 45);
        break;
      }
    if (variant != '1' && variant != '2') {
      SetImportFailure(r.label + ": nincs SDR munkarekord (10) a rekordhossz jelzésével");
      return;
    }
    if (order == 0) {
      SetImportFailure(r.label + ": az SDR fejléc nem adja meg a koordináták sorrendjét");
      return;
    }
    const bool longRec = variant == '1';
    for (size_t ln = 0; ln < lines.size(); ++ln) {
      const std::string& l = lines[ln];
      if (l.size() < 4 || SdrType(l) != 8) continue;
      TKoord p;
      p.Psz = longRec ? Cut(l, 5, 16) : Cut(l, 5, 4);
      const std::string t1 = longRec ? Cut(l, 21, 16) : Cut(l, 9, 10);
      const std::string t2 = longRec ? Cut(l, 37, 16) : Cut(l, 19, 10);
      const std::string tz = longRec ? Cut(l, 53, 16) : Cut(l, 29, 10);
      // Both plane coordinates are needed; a point without height has a blank height field.
      double c1 = 0, c2 = 0;
      if (t1.empty() || t2.empty()) {
        r.Skip(ln + 1, "hiányzó koordináta (a rekord csonka)");
        continue;
      }
      const std::string* bad = !ParseNumber(t1, c1) ? &t1 : !ParseNumber(t2, c2) ? &t2
                               : (!tz.empty() && !ParseNumber(tz, p.Z)) ? &tz : nullptr;
      if (bad) {
        r.Skip(ln + 1, NotNumber(*bad));
        continue;
      }
      p.Jel = longRec ? Cut(l, 69, 16) : Cut(l, 39, 16);
      if (order == '1') { p.X = c1; p.Y = c2; }
      else { p.Y = c1; p.X = c2; }
      p.Apt = apt;
      r.Store(p, ln + 1);
    }
  });
}

}  // namespace kv
