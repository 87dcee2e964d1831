#include "kvmx/leica_gsi.h"

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "common/angutils.h"
#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/errors.h"
#include "common/fileutils.h"
#include "common/importnote.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "kvmx/kvmx_main.h"

namespace kv {

namespace {

constexpr double kFoot = 0.3048;

std::string WordName(const TGsiWord& w) {
  return (w.index < 10 ? "0" : "") + std::to_string(w.index);
}

}  // namespace

bool ParseGsiWord(std::string_view word, TGsiWord& w) {
  if (word.size() < 7 || word[0] < '0' || word[0] > '9' || word[1] < '0' || word[1] > '9') return false;
  w.index = (word[0] - '0') * 10 + (word[1] - '0');
  w.unit = word[5];
  w.sign = word[6] == '+' ? 1 : word[6] == '-' ? -1 : 0;
  w.raw = word.substr(7);
  size_t b = 0;
  while (b < w.raw.size() && (w.raw[b] == '0' || w.raw[b] == ' ')) ++b;
  std::string_view d = w.raw.substr(b);
  while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
  w.data = d;
  return true;
}

bool SplitGsiBlock(std::string_view line, size_t dataWidth, std::vector<TGsiWord>& words, std::string& bad) {
  words.clear();
  bad.clear();
  bool whole = true;
  // Words are separated by blanks, commas and control characters (NUL included).
  auto separator = [](char c) { return c == ',' || static_cast<unsigned char>(c) <= ' '; };
  // What a word begins with as instruments write it: two digits of the index, a sign at 7.
  auto wordStart = [](std::string_view t) {
    return t.size() >= 7 && t[0] >= '0' && t[0] <= '9' && t[1] >= '0' && t[1] <= '9' && (t[6] == '+' || t[6] == '-');
  };
  const size_t n = line.size();
  const size_t full = 7 + dataWidth;
  size_t p = 0;
  while (p < n) {
    while (p < n && separator(line[p])) ++p;
    if (p >= n) break;
    const size_t b = p;
    while (p < n && !separator(line[p])) ++p;
    // A word cut short by a blank in its data: the word's own width holds, when the width ends the
    // word (a separator or the end of the line follows) and no word begins inside it.
    if (p - b < full && b + full <= n && (b + full == n || separator(line[b + full])) &&
        wordStart(line.substr(b, p - b))) {
      bool inner = false;
      for (size_t q = p; q < b + full && !inner;) {
        while (q < b + full && separator(line[q])) ++q;
        const size_t s = q;
        while (q < b + full && !separator(line[q])) ++q;
        if (q > s && wordStart(line.substr(s, q - s))) inner = true;
      }
      if (!inner) p = b + full;
    }
    TGsiWord w;
    if (!ParseGsiWord(line.substr(b, p - b), w)) {
      if (whole) bad = std::string(line.substr(b, p - b));
      whole = false;
      continue;
    }
    words.push_back(w);
  }
  return whole;
}

const TGsiWord* FindGsiWord(const std::vector<TGsiWord>& words, int32_t index) {
  for (const TGsiWord& w : words)
    if (w.index == index) return &w;
  return nullptr;
}

double GsiNumber(const TGsiWord& w) {
  if (w.data.empty()) return 0.0;
  double v = 0;
  if (!ParseNumber(w.data, v))
    throw FormatError("a(z) " + WordName(w) + " szó adata (" + std::string(w.raw) + ") nem szám");
  return v;
}

double GsiAngleToDeg(const TGsiWord& w) {
  const double v = GsiNumber(w);
  switch (w.unit) {
    case '2': return v / 100000.0 * 0.9;
    case '3': return v / 100000.0;
    case '5': return v / 10000.0 * 360.0 / 6400.0;
    case '4':
    case '.': {
      // DDDMMSSs from the digits themselves: the packed form DDD.MMSSs would round its seconds.
      // Minutes and seconds as DmsPartsInRange takes them (a rounded 60 is carried).
      const double a = std::fabs(v);
      const double mm = std::fmod(std::floor(a / 1000.0 + 1e-9), 100.0);
      const double ss = std::fmod(a, 1000.0) / 10.0;
      if (!DmsPartsInRange(mm, ss))
        throw FormatError("a(z) " + WordName(w) + " szó adata (" + std::string(w.raw) +
                          ") nem fok-perc-másodperc érték");
      const double deg = std::floor(a / 100000.0 + 1e-9);
      const double value = deg + mm / 60.0 + ss / 3600.0;
      return v < 0 ? -value : value;
    }
    default:
      throw FormatError("a(z) " + WordName(w) + " szó mértékegysége (" + std::string(1, w.unit) +
                        ") nem szögegység");
  }
}

double GsiLengthToMetres(const TGsiWord& w) {
  const double v = std::fabs(GsiNumber(w));
  switch (w.unit) {
    case '0':
    case '.': return v / 1000.0;
    case '1': return v / 1000.0 * kFoot;
    case '6': return v / 10000.0;
    case '7': return v / 10000.0 * kFoot;
    case '8': return v / 100000.0;
    default:
      throw FormatError("a(z) " + WordName(w) + " szó mértékegysége (" + std::string(1, w.unit) +
                        ") nem hosszegység");
  }
}

int32_t GetGsiWordLength(const std::string& file) {
  // The first byte decides (after the UTF-8 byte-order mark of a book an editor saved): the file
  // is not read whole for it.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw FileError("A fájl nem nyitható meg: " + file);
  char head[4] = {};
  in.read(head, sizeof head);
  std::string_view h(head, static_cast<size_t>(in.gcount()));
  SkipUtf8Bom(h);
  return !h.empty() && h[0] == '*' ? 16 : 8;
}

void NoteGsiSkipped(const std::string& file, size_t line, const std::string& why) {
  AddImportSkipped(FileNameOnly(file) + " " + std::to_string(line) + ". sor: " + why);
}

}  // namespace kv

using namespace kv;

namespace {

// A distance word: 0 or empty data is no measured distance.
double GsiDistance(const TGsiWord& w) {
  const double t = GsiLengthToMetres(w);
  return t > 0 ? t : kJkvNoValue;
}

// The horizontal distance of a block (word 32) where it has no slope distance (31): with a
// zenith angle (22) the slope distance follows from it; without one it stays horizontal and the
// reading has no zenith, so that nothing computes a height or a slope from it. A zenith of 0 or
// 180 cannot go with a horizontal distance: the reading keeps the distance, not the zenith.
// A slope distance without a zenith is taken as horizontal by the computations: the note says so.
void TakeHorizontalDistance(TFaceReading& r, double hd, const std::string& file, size_t line) {
  if (HasValue(r.t)) {
    if (!HasValue(r.z))
      AddImportAssumed(FileNameOnly(file) + " " + std::to_string(line) +
                       ". sor: ferde távolság zenitszög nélkül, vízszintes távolságként olvasva");
    return;
  }
  if (!HasValue(hd)) return;
  if (!SlopeFromHorizontal(hd, r.z, r.t) && HasValue(r.z)) {
    r.z = kJkvNoValue;
    AddImportAssumed(FileNameOnly(file) + " " + std::to_string(line) +
                     ". sor: a vízszintes távolsághoz tartozó zenitszög 0 vagy 180 fok, zenitszög nélkül olvasva");
  }
}

// GSI-16: stations and measurements by the word indexes of the block, wherever the words stand.
enum class Gsi16Kind { Ignored, Station, Measurement };

Gsi16Kind GetGsiLineType(const std::vector<TGsiWord>& words) {
  bool measured = false, station = false, other = false;
  for (const TGsiWord& w : words) {
    switch (w.index) {
      case 21: case 22: case 31: measured = true; break;
      case 16: case 84: case 85: case 86: case 88: station = true; break;
      case 32: case 87: other = true; break;
      default: break;
    }
  }
  // Many instruments record the instrument height (88) in every measurement block: a block with
  // angles or a distance is a measurement whatever else it carries.
  if (measured) return Gsi16Kind::Measurement;
  if (station) return Gsi16Kind::Station;
  return other ? Gsi16Kind::Measurement : Gsi16Kind::Ignored;
}

// Point blocks that are neither a measurement nor a station setup: the coordinate records an
// instrument writes between measurements (a point number and words 81-83), or a point number
// with nothing measured. They add nothing to the record; the note says how many there were.
struct TSkippedBlocks {
  size_t coordinates = 0, other = 0;
  void Count(const std::vector<TGsiWord>& words) {
    for (const TGsiWord& w : words)
      if (w.index >= 81 && w.index <= 83) {
        ++coordinates;
        return;
      }
    ++other;
  }
  void Note(const std::string& file) const {
    const std::string name = FileNameOnly(file);
    if (coordinates > 0)
      AddImportSkipped(CoordinateOnlyText(name, coordinates, "blokk"));
    if (other > 0)
      AddImportSkipped(name + ": " + std::to_string(other) +
                       " db pontszámot tartalmazó, de mérés és álláspont nélküli blokk");
  }
};

bool HasWord(const std::vector<TGsiWord>& words, int32_t index) { return FindGsiWord(words, index) != nullptr; }

// A text of the file (code page 1250) as the record keeps it.
std::string Text(std::string_view cp1250) {
  for (char c : cp1250)
    if (static_cast<unsigned char>(c) >= 0x80) return Cp1250ToUtf8(cp1250);
  return std::string(cp1250);
}

// What a station block and a code-block station have in common.
TJkvAp& NewGsiStation(TJkv& rec, const std::string& file, size_t line, double date, const std::string& mjk) {
  TJkvAp& a = AddStation(rec, file, line);
  a.Zk = kJkvNoValue;
  a.Datum = date;
  a.Mjk = mjk;
  a.Tag = 1;
  a.RpCalc = 0;
  return a;
}

// A station block (16, 84-88): number from 11 or 16, code 71, instrument height 88; the station
// coordinates are not kept.
TJkvAp& StoreGsiStation(TJkv& rec, const std::vector<TGsiWord>& words, const TPointSignMap& signs,
                        const std::string& file, size_t line, double date, const std::string& mjk) {
  TJkvAp& a = NewGsiStation(rec, file, line, date, mjk);
  for (const TGsiWord& w : words) {
    if (w.index == 11 || w.index == 16) a.Psz = StoredPointName(Text(w.data));
    else if (w.index == 71) a.Jel = CutChars(signs.Map(Text(w.data)), kJkvJelLen);
    else if (w.index == 88) a.H = GsiLengthToMetres(w) * w.sign;
  }
  return a;
}

// A length word (87, 88, and the heights of code blocks) in metres with its sign.
double GsiSignedLength(const TGsiWord& w) { return GsiLengthToMetres(w) * w.sign; }

// The height of a code block's word: false when the word holds no length (some programs put a
// point code there), and the block then sets no height.
bool CodeBlockHeight(const TGsiWord* w, double& height) {
  if (!w) return false;
  double v = 0;
  if (!ParseNumber(w->data.empty() ? std::string_view("0") : w->data, v)) return false;
  height = GsiSignedLength(*w);
  return true;
}

// The lines of a file without their line ends, as views of its bytes.
std::vector<std::string_view> RawLineViews(std::string_view bytes) {
  std::vector<std::string_view> lines;
  ForEachRawLine(bytes, [&](std::string_view l) {
    lines.push_back(l);
    return true;
  });
  return lines;
}

std::string_view WithoutStar(std::string_view raw) { return !raw.empty() && raw[0] == '*' ? raw.substr(1) : raw; }

bool BlankLine(std::string_view l) {
  for (char c : l)
    if (c != ' ' && c != '\t') return false;
  return true;
}

// A line with a piece that is no GSI word: a station line is still read without it, so that its
// sightings are not filed under the station before; any other line is left out. The note says which.
bool KeepStationLine(const std::string& file, size_t line, const std::string& bad, bool station) {
  NoteGsiSkipped(file, line, "nem GSI szó: " + Text(bad) +
                                 (station ? "; az álláspont e nélkül olvasva" : "; a sor kimaradt"));
  return station;
}

// A GSI-8 station: a code block of kind 02, or a measurement block with station words only.
bool IsGsi8Station(const std::vector<TGsiWord>& words) {
  if (words.empty()) return false;
  if (words[0].index == 41) {
    const std::string_view r1 = words[0].raw;
    return words.size() > 1 && r1.size() >= 2 && r1.substr(r1.size() - 2) == "02";
  }
  return words[0].index == 11 && GetGsiLineType(words) == Gsi16Kind::Station;
}

// GSI-16: the book read whole, then its lines one after the other, each split into its words and
// stored as what its word indexes make it; a face II meets its face I through the pairing,
// whichever comes first.
bool ReadGsi16(const std::string& file, TJkv& rec) {
  std::string bytes = ReadFileBytes(file);
  Cp1250OfTextFile(bytes);  // a book an editor saved as UTF-8 with its mark reads as any other
  const std::vector<std::string_view> lines = RawLineViews(bytes);
  const TPointSignMap signs = TPointSignMap::FromSettings();
  rec.ApCount = 0;
  rec.MpCount = 0;
  const std::string mjk = CutChars(FileNameOnly(file), kJkvApTextLen);
  const double today = Today();
  TFacePairing pairing(kGsiFaceTolerance);
  std::vector<TGsiWord> words;
  std::string bad;
  // Field programs mark stations with code blocks (41 data 2 or 21); a file that has station
  // blocks of its own takes its stations from those alone. Known once the first code station is met.
  int hasStationBlocks = -1;
  auto fileHasStationBlocks = [&] {
    if (hasStationBlocks < 0) {
      hasStationBlocks = 0;
      std::vector<TGsiWord> w;
      std::string b;
      for (const std::string_view l : lines)
        if (SplitGsiBlock(WithoutStar(l), GsiDataWidth(l), w, b) && GetGsiLineType(w) == Gsi16Kind::Station) {
          hasStationBlocks = 1;
          break;
        }
    }
    return hasStationBlocks == 1;
  };
  TSkippedBlocks skipped;
  double codeSignal = 0;  // the signal height of the latest target-height code block
  for (size_t n = 1; n <= lines.size(); ++n) {
    const std::string_view raw = lines[n - 1];
    const std::string_view body = WithoutStar(raw);
    if (BlankLine(body)) continue;
    if (!SplitGsiBlock(body, GsiDataWidth(raw), words, bad) &&
        !KeepStationLine(file, n, bad, GetGsiLineType(words) == Gsi16Kind::Station))
      continue;
    try {
      const Gsi16Kind kind = GetGsiLineType(words);
      if (kind == Gsi16Kind::Station) {
        StoreGsiStation(rec, words, signs, file, n, today, mjk);
      } else if (kind == Gsi16Kind::Measurement) {
        TFaceReading r;
        r.jm = codeSignal;
        std::string code;
        double hd = kJkvNoValue;
        for (const TGsiWord& w : words) {
          switch (w.index) {
            case 11: r.psz = Text(w.data); break;
            case 21: r.l = GsiAngleToDeg(w); break;
            case 22: r.z = GsiAngleToDeg(w); break;
            case 31: r.t = GsiDistance(w); break;
            case 32: hd = GsiDistance(w); break;
            case 87: r.jm = GsiSignedLength(w); break;
            default:
              if (w.index >= 71 && w.index <= 79) {
                code += signs.Map(Text(w.data));
                code += ' ';
              }
              break;
          }
        }
        if (!code.empty()) r.jel = TrimSpaces(CutChars(code, kJkvJelLen));
        TakeHorizontalDistance(r, hd, file, n);
        StoreFaceReading(rec, pairing, rec.ApCount, r, false, file, n);
      } else if (!words.empty() && words[0].index == 41) {
        // Code blocks: 41 data 2 or 21 a station (42 number, 43 instrument height, 44 signal
        // height of the following measurements; 45, a date, is not read), 41 data 3 a target
        // height (42) for the measurements that follow without an 87 word.
        const std::string_view kind41 = words[0].data;
        const TGsiWord* w42 = FindGsiWord(words, 42);
        const TGsiWord* w43 = FindGsiWord(words, 43);
        const TGsiWord* w44 = FindGsiWord(words, 44);
        if (kind41 == "2" || kind41 == "21") {
          CodeBlockHeight(w44, codeSignal);
          if (!fileHasStationBlocks()) {
            TJkvAp& a = NewGsiStation(rec, file, n, today, mjk);
            if (w42) a.Psz = StoredPointName(Text(w42->data));
            CodeBlockHeight(w43, a.H);
          }
        } else if (kind41 == "3") {
          CodeBlockHeight(w42, codeSignal);
        }
      } else if (HasWord(words, 11)) {
        skipped.Count(words);
      }
    } catch (const FormatError& e) {
      FailImport(file, n, e.what());
    }
  }
  ComputeFaceMeans(rec);
  skipped.Note(file);
  // A face II that no face I before or after it took: the error list, in the order of the lines.
  std::string errors;  // code page 1250 like the file
  for (const TFacePairing::Waiting& w : pairing.WaitingFaceTwo()) {
    errors += std::to_string(w.line) + ". sor: " +
              Utf8ToCp1250("a mért irányhoz nem tartozik I. távcsőállásban mért irány") + "\r\n";
    errors += std::string(WithoutStar(lines[w.line - 1])) + "\r\n\r\n";
  }
  if (!errors.empty()) {
    // Next to the field book; a folder the user cannot write to does not cost the import.
    const std::string list = file + ".hiba.txt";
    try {
      WriteFileAtomic(list, errors);
      MsgErrorCaption("Hibalista: " + list, "GSI fájl hiba");
    } catch (const FileError& e) {
      MsgErrorCaption("A hibalista nem menthető: " + list + "\n" + e.what(), "GSI fájl hiba");
    }
  }
  return rec.ApCount > 0 && rec.MpCount > 0;
}

// GSI-8: code blocks (41) carry stations and target data, measurement blocks (11) the sightings;
// an 11 block with station words and no angle or distance (16, 84-88) is a station setup.
bool ReadGsi8File(const std::string& file, TJkv& rec) {
  std::string bytes = ReadFileBytes(file);
  Cp1250OfTextFile(bytes);
  const TPointSignMap signs = TPointSignMap::FromSettings();
  rec.Header[0] = RecordNameOf(file);
  rec.Header[3] = "Leica/Wild";
  rec.ApCount = 0;
  rec.MpCount = 0;
  const std::string mjk = CutChars(FileNameOnly(file), kJkvApTextLen);
  const double fileDate = FileDateOnly(file);
  std::string code;
  double signal = 0;
  TFacePairing pairing(kGsiFaceTolerance);
  TSkippedBlocks skipped;
  std::vector<TGsiWord> words;
  std::string bad;
  size_t n = 0;
  ForEachRawLine(bytes, [&](std::string_view raw) {
    ++n;
    // Each word's data width is its own, so a file that mixes 8- and 16-character words (these
    // begin with "*") reads right, and nothing of it is kept for the next file.
    const std::string_view body = WithoutStar(raw);
    if (BlankLine(body)) return true;
    if (!SplitGsiBlock(body, GsiDataWidth(raw), words, bad) &&
        !KeepStationLine(file, n, bad, IsGsi8Station(words)))
      return true;
    if (words.empty()) return true;  // control characters only (an end-of-file mark)
    try {
      TJkvMp* last = rec.MpCount > 0 ? &rec.Mp[rec.MpCount] : nullptr;
      if (words[0].index == 41) {
        if (words.size() == 1) {
          // A lone code word: a signal height when it holds a decimal point, else a point code.
          const std::string_view d = words[0].data;
          if (d.find('.') != std::string_view::npos) {
            signal = GsiNumber(words[0]);
            if (last) last->Jm = signal;
          } else {
            code = StoredCode(Text(d));
            if (last) last->Jel = code;
          }
          return true;
        }
        const std::string_view r1 = words[0].raw;
        const std::string_view kind = r1.size() >= 2 ? r1.substr(r1.size() - 2) : r1;
        const TGsiWord* w42 = FindGsiWord(words, 42);
        const TGsiWord* w43 = FindGsiWord(words, 43);
        const TGsiWord* w44 = FindGsiWord(words, 44);
        if (kind == "02") {
          TJkvAp& a = NewGsiStation(rec, file, n, fileDate, mjk);
          a.Psz = w42 ? StoredPointName(Text(w42->data)) : std::string();
          a.Jel = w43 ? StoredCode(Text(w43->data)) : std::string();
          a.H = w44 ? GsiNumber(*w44) : 0.0;  // code-block values as written
          a.Instr = "Leica/Wild";
        } else if (kind == "03") {
          if (w42) code = StoredCode(Text(w42->data));
          if (w43) signal = GsiNumber(*w43);
          if (last) {
            last->Jel = code;
            last->Jm = signal;
          }
        }
      } else if (words[0].index == 11) {
        const Gsi16Kind kind = GetGsiLineType(words);
        if (kind == Gsi16Kind::Ignored) {
          skipped.Count(words);
          return true;
        }
        if (kind == Gsi16Kind::Station) {
          TJkvAp& a = StoreGsiStation(rec, words, signs, file, n, fileDate, mjk);
          a.Instr = "Leica/Wild";
          if (const TGsiWord* w87 = FindGsiWord(words, 87)) signal = GsiSignedLength(*w87);
          return true;
        }
        TFaceReading r;
        r.jel = code;
        r.jm = signal;
        double hd = kJkvNoValue;
        for (const TGsiWord& w : words) {
          switch (w.index) {
            case 11: r.psz = Text(w.data); break;
            case 21: r.l = GsiAngleToDeg(w); break;
            case 22: r.z = GsiAngleToDeg(w); break;
            case 31: r.t = GsiDistance(w); break;
            case 32: hd = GsiDistance(w); break;
            case 87: r.jm = GsiSignedLength(w); break;
            default: break;
          }
        }
        TakeHorizontalDistance(r, hd, file, n);
        StoreFaceReading(rec, pairing, rec.ApCount, r, true, file, n);
      }
    } catch (const FormatError& e) {
      FailImport(file, n, e.what());
    }
    return true;
  });
  ComputeFaceMeans(rec);
  skipped.Note(file);
  NoteUnpairedFaceTwo(rec, pairing, file);
  return rec.ApCount > 0 && rec.MpCount > 0;
}

}  // namespace

extern "C" bool import_gsi_mjk(const std::string& FileName, TJkv& Rec) {
  return RunImport(FileName, Rec, [&] {
    return GetGsiWordLength(FileName) == 16 ? ReadGsi16(FileName, Rec) : ReadGsi8File(FileName, Rec);
  });
}
