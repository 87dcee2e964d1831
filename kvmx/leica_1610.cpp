/*
 * Turns one field book into stations and paired face readings in a record. Each line is split into
 * words, classified by the indexes present, then stored as a station or a sighting, or kept as the
 * point code for later sightings. Line order matters: a sighting goes with the station last added
 * and may take the last code read. Face means are computed after the last line.
 */
#include "kvmx/leica_1610.h"

#include <unordered_set>

#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/errors.h"
#include "common/vsstring.h"
#include "kvmx/face_reading.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"

namespace kv {

// Later tests override earlier ones, so a block holding 11, 21, 22, 84 and 85 is a measurement,
// not a station. Word order and repeated indexes do not affect the three block tests.
TLeica1610Line GetLeica1610LineType(const std::vector<TGsiWord>& words) {
  std::unordered_set<int32_t> has;
  for (const TGsiWord& w : words) has.insert(w.index);
  auto all = [&](std::initializer_list<int32_t> l) {
    for (int32_t i : l)
      if (!has.count(i)) return false;
    return true;
  };
  TLeica1610Line kind = TLeica1610Line::Ignored;
  if (all({41, 42, 43})) kind = TLeica1610Line::Station;
  if (all({11, 84, 85})) kind = TLeica1610Line::Station;
  if (all({11, 21, 22})) kind = TLeica1610Line::Measurement;
  if (has.count(41) && words.size() == 1) kind = TLeica1610Line::Code;
  return kind;
}

bool ImportLeica1610Mjk(const std::string& FileName, TJkv& Rec, bool /*Flag*/) {
  return RunImport(FileName, Rec, [&] {
    const std::vector<std::string> lines = ReadRawLines(FileName);
    const TPointSignMap signs = TPointSignMap::FromSettings();
    Rec.ApCount = 0;
    Rec.MpCount = 0;
    const std::string mjk = CutChars(FileNameOnly(FileName), kJkvApTextLen);
    const double today = Today();
    std::string code;
    TFacePairing pairing(kGsiFaceTolerance);
    std::vector<TGsiWord> words;
    std::string bad;
    size_t n = 0;
    for (const std::string& raw : lines) {
      ++n;
      const std::string line = Cp1250ToUtf8(raw);
      if (TrimSpaces(line).empty()) continue;
      if (raw[0] == '*')
        FailImport(FileName, n,
                   "GSI-16 sor (\"*\" kezdetű); a Leica 1610 fájl 8 karakteres GSI szavakból áll. A fájlt a "
                   "Leica/Wild (*.gsi) formátummal olvassa be.");
      if (!SplitGsiBlock(line, 8, words, bad)) FailImport(FileName, n, "nem GSI szó: " + bad);
      // The width passed to SplitGsiBlock only mends words cut by a blank; longer data still comes
      // through whole, so its length is checked here.
      for (const TGsiWord& w : words)
        if (w.raw.size() > 8)
          FailImport(FileName, n,
                     "16 karakteres GSI adat; a Leica 1610 fájl 8 karakteres GSI szavakból áll. A fájlt a "
                     "Leica/Wild (*.gsi) formátummal olvassa be.");
      try {
        switch (GetLeica1610LineType(words)) {
          case TLeica1610Line::Station: {
            TJkvAp& a = AddStation(Rec, FileName, n);
            for (const TGsiWord& w : words) {
              if (w.index == 11 || w.index == 42) a.Psz = StoredPointName(w.data);
              else if (w.index == 43) a.Jel = CutChars(signs.Map(w.data), kJkvJelLen);
              else if (w.index == 44) a.H = GsiNumber(w) * w.sign;  // a code-block value, as written
              else if (w.index == 88) a.H = GsiLengthToMetres(w) * w.sign;
            }
            a.Zk = kJkvNoValue;
            a.Datum = today;
            a.Mjk = mjk;
            a.Tag = 1;
            a.RpCalc = 0;
            break;
          }
          case TLeica1610Line::Measurement: {
            TFaceReading r;
            std::string remarks;
            for (const TGsiWord& w : words) {
              switch (w.index) {
                case 11: r.psz = StoredPointName(w.data); break;
                // With unit 2, data 10000000 becomes 100 * 0.9 = 90 degrees.
                case 21: r.l = GsiAngleToDeg(w); break;
                case 22: r.z = GsiAngleToDeg(w); break;
                case 31: {
                  const double t = GsiLengthToMetres(w);
                  // Empty data converts to 0, so it too becomes "no value" instead of a zero
                  // distance.
                  r.t = t > 0 ? t : kJkvNoValue;
                  break;
                }
                case 87: r.jm = GsiLengthToMetres(w) * w.sign; break;
                default:
                  if (w.index >= 71 && w.index <= 79) remarks += signs.Map(w.data) + " ";
                  break;
              }
            }
            // Cutting comes before trimming, so a cut just after a separating blank leaves no
            // trailing blank. Without remarks the latest code line applies, and a new station does
            // not reset it.
            r.jel = TrimSpaces(CutChars(remarks, kJkvJelLen));
            if (r.jel.empty()) r.jel = code;
            StoreFaceReading(Rec, pairing, Rec.ApCount, r, false, FileName, n);
            break;
          }
          case TLeica1610Line::Code:
            // Leading zeros are already stripped from data, so a code of 00000000 arrives empty
            // and is kept as "0".
            code = words[0].data.empty() ? "0" : StoredCode(words[0].data);
            break;
          case TLeica1610Line::Ignored:
            break;
        }
      } catch (const FormatError& e) {
        FailImport(FileName, n, e.what());
      }
    }
    ComputeFaceMeans(Rec);
    NoteUnpairedFaceTwo(Rec, pairing, FileName);
    // A book that yields no station or no measurement returns false even when every line was
    // readable.
    return Rec.ApCount > 0 && Rec.MpCount > 0;
  });
}

}  // namespace kv
