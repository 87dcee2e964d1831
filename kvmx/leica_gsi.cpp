#include "kvmx/leica_gsi.h"

#include <cmath>
#include <string>

#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/errors.h"
#include "common/gama_debug.h"
#include "common/importnote.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "common/commatext.h"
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
  w = TGsiWord{};
  w.index = (word[0] - '0') * 10 + (word[1] - '0');
  w.unit = word[5];
  w.sign = word[6] == '+' ? 1 : word[6] == '-' ? -1 : 0;
  w.raw = std::string(word.substr(7));
  size_t b = 0;
  while (b < w.raw.size() && (w.raw[b] == '0' || w.raw[b] == ' ')) ++b;
  w.data = TrimSpaces(std::string_view(w.raw).substr(b));
  return true;
}

bool SplitGsiBlock(std::string_view line, std::vector<TGsiWord>& words, std::string& bad) {
  words.clear();
  for (const std::string& f : SplitCommaText(line)) {
    if (f.empty()) continue;
    TGsiWord w;
    if (!ParseGsiWord(f, w)) {
      bad = f;
      return false;
    }
    words.push_back(std::move(w));
  }
  return true;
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
    throw FormatError("a(z) " + WordName(w) + " szó adata (" + w.raw + ") nem szám");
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
      // DDDMMSSs: minutes and seconds below 60.
      const double a = std::fabs(v);
      const double mm = std::fmod(std::floor(a / 1000.0 + 1e-9), 100.0);
      const double ss = std::fmod(a, 1000.0) / 10.0;
      if (mm >= 60.0 || ss >= 60.0)
        throw FormatError("a(z) " + WordName(w) + " szó adata (" + w.raw + ") nem fok-perc-másodperc érték");
      // From the digits themselves: the packed form DDD.MMSSs would round its seconds.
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
  const std::vector<std::string> lines = ReadRawLines(file);
  return !lines.empty() && !lines[0].empty() && lines[0][0] == '*' ? 16 : 8;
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

bool ReadGsi16(const std::string& file, TJkv& rec) {
  const std::vector<std::string> lines = ReadRawLines(file);
  const TPointSignMap signs = TPointSignMap::FromSettings();
  rec.ApCount = 0;
  rec.MpCount = 0;
  const std::string mjk = CutChars(FileNameOnly(file), kJkvApTextLen);
  const double today = Today();
  TFacePairing pairing(kGsiFaceTolerance);
  std::string errors;  // the error list, code page 1250 like the file
  std::vector<TGsiWord> words;
  std::string bad;
  size_t n = 0;
  for (const std::string& raw : lines) {
    ++n;
    const std::string_view body = !raw.empty() && raw[0] == '*' ? std::string_view(raw).substr(1) : std::string_view(raw);
    const std::string line = Cp1250ToUtf8(body);
    if (TrimSpaces(line).empty()) continue;
    if (!SplitGsiBlock(line, words, bad)) {
      NoteGsiSkipped(file, n, "nem GSI szó: " + bad);
      continue;
    }
    try {
      const Gsi16Kind kind = GetGsiLineType(words);
      if (kind == Gsi16Kind::Station) {
        TJkvAp& a = AddStation(rec, file, n);
        for (const TGsiWord& w : words) {
          if (w.index == 11 || w.index == 16) a.Psz = CutChars(w.data, kJkvPszLen);
          else if (w.index == 71) a.Jel = CutChars(signs.Map(w.data), kJkvJelLen);
          else if (w.index == 88) a.H = GsiLengthToMetres(w) * w.sign;
        }
        a.Zk = kJkvNoValue;
        a.Datum = today;
        a.Mjk = mjk;
        a.Tag = 1;
        a.RpCalc = 0;
      } else if (kind == Gsi16Kind::Measurement) {
        TFaceReading r;
        std::string code;
        for (const TGsiWord& w : words) {
          switch (w.index) {
            case 11: r.psz = CutChars(w.data, kJkvPszLen); break;
            case 21: r.l = GsiAngleToDeg(w); break;
            case 22: r.z = GsiAngleToDeg(w); break;
            case 31: r.t = GsiDistance(w); break;
            case 87: r.jm = GsiLengthToMetres(w) * w.sign; break;
            default:
              if (w.index >= 71 && w.index <= 79) code += signs.Map(w.data) + " ";
              break;
          }
        }
        r.jel = TrimSpaces(CutChars(code, kJkvJelLen));
        if (StoreFaceReading(rec, pairing, rec.ApCount, r, false, file, n) == TFaceStored::Alone) {
          errors += std::to_string(n) + ". sor: " + Utf8ToCp1250("a mért irányhoz nem tartozik I. távcsőállásban mért irány") + "\r\n";
          errors += std::string(body) + "\r\n\r\n";
        }
      }
    } catch (const FormatError& e) {
      FailImport(file, n, e.what());
    }
  }
  ComputeFaceMeans(rec);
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

// GSI-8: code blocks (41) carry stations and target data, measurement blocks (11) the sightings.
bool ReadGsi8File(const std::string& file, TJkv& rec) {
  const std::vector<std::string> lines = ReadRawLines(file);
  rec.Header[0] = RecordNameOf(file);
  rec.Header[3] = "Leica/Wild";
  rec.ApCount = 0;
  rec.MpCount = 0;
  const std::string mjk = CutChars(FileNameOnly(file), kJkvApTextLen);
  const double fileDate = FileDateOnly(file);
  std::string code;
  double signal = 0;
  TFacePairing pairing(kGsiFaceTolerance);
  std::vector<TGsiWord> words;
  std::string bad;
  size_t n = 0;
  for (const std::string& raw : lines) {
    ++n;
    // Each word's data width is its own, so a file that mixes 8- and 16-character words (these
    // begin with "*") reads right, and nothing of it is kept for the next file.
    const std::string_view body = !raw.empty() && raw[0] == '*' ? std::string_view(raw).substr(1) : std::string_view(raw);
    const std::string line = Cp1250ToUtf8(body);
    if (TrimSpaces(line).empty()) continue;
    if (!SplitGsiBlock(line, words, bad)) {
      NoteGsiSkipped(file, n, "nem GSI szó: " + bad);
      continue;
    }
    if (words.empty()) continue;  // control characters only (an end-of-file mark)
    try {
      TJkvMp* last = rec.MpCount > 0 ? &rec.Mp[rec.MpCount] : nullptr;
      if (words[0].index == 41) {
        if (words.size() == 1) {
          // A lone code word: a signal height when it holds a decimal point, else a point code.
          const std::string& d = words[0].data;
          if (d.find('.') != std::string::npos) {
            signal = GsiNumber(words[0]);
            if (last) last->Jm = signal;
          } else {
            code = CutChars(d, kJkvJelLen);
            if (last) last->Jel = code;
          }
          continue;
        }
        const std::string& r1 = words[0].raw;
        const std::string kind = r1.size() >= 2 ? r1.substr(r1.size() - 2) : r1;
        const TGsiWord* w42 = FindGsiWord(words, 42);
        const TGsiWord* w43 = FindGsiWord(words, 43);
        const TGsiWord* w44 = FindGsiWord(words, 44);
        if (kind == "02") {
          TJkvAp& a = AddStation(rec, file, n);
          a.Datum = fileDate;
          a.Zk = kJkvNoValue;
          a.Psz = w42 ? CutChars(w42->data, kJkvPszLen) : std::string();
          a.Jel = w43 ? CutChars(w43->data, kJkvJelLen) : std::string();
          a.H = w44 ? GsiNumber(*w44) : 0.0;  // code-block values as written
          a.Mjk = mjk;
          a.Instr = "Leica/Wild";
          a.Tag = 1;
          a.RpCalc = 0;
        } else if (kind == "03") {
          if (w42) code = CutChars(w42->data, kJkvJelLen);
          if (w43) signal = GsiNumber(*w43);
          if (last) {
            last->Jel = code;
            last->Jm = signal;
          }
        }
      } else if (words[0].index == 11) {
        TFaceReading r;
        r.jel = code;
        r.jm = signal;
        for (const TGsiWord& w : words) {
          switch (w.index) {
            case 11: r.psz = CutChars(w.data, kJkvPszLen); break;
            case 21: r.l = GsiAngleToDeg(w); break;
            case 22: r.z = GsiAngleToDeg(w); break;
            case 31: r.t = GsiDistance(w); break;
            case 87: r.jm = GsiLengthToMetres(w) * w.sign; break;
            default: break;
          }
        }
        StoreFaceReading(rec, pairing, rec.ApCount, r, true, file, n);
      }
    } catch (const FormatError& e) {
      FailImport(file, n, e.what());
    }
  }
  ComputeFaceMeans(rec);
  return rec.ApCount > 0 && rec.MpCount > 0;
}

}  // namespace

extern "C" bool import_gsi_mjk(const std::string& FileName, TJkv& Rec) {
  return RunImport(FileName, [&] {
    return GetGsiWordLength(FileName) == 16 ? ReadGsi16(FileName, Rec) : ReadGsi8File(FileName, Rec);
  });
}
