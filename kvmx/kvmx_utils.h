// What every reader and writer of the exchange library shares: the detail-point condition, the
// point-code to point-sign mapping, face means, the face-II pairing, point-number reading, the
// content detectors of the formats, and the small frame every import runs in (line reading,
// capacity checks, failing with a note that names the file and the line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/angutils.h"  // IsPackedDms, the one rule for packed angles
#include "common/kvmx_types.h"
#include "common/lineends.h"
#include "common/vsstring.h"  // ParseNumber

namespace kv {

// ---------------------------------------------------------------------------------------------
// The frame of an import.

// Thrown inside a reader to end the import; RunImport turns it into the note and false.
class ImportFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Fails the import with "<file name> <line>. sor: <why>" (line 0: no line is named).
[[noreturn]] void FailImport(const std::string& file, size_t line, const std::string& why);

// Runs a reader's body: the note is scoped to this import; an ImportFailure, a FormatError or any
// other error of the content ends the import with false and the reason in the note. Only a
// FileError (the file cannot be opened or read) leaves, so that a missing file fails visibly.
// A false result of the body that left no reason gets one from the record (no station, no
// observation), so a refusal always says why.
bool RunImport(const std::string& file, const TJkv& rec, const std::function<bool()>& body);
// The same for the record the body fills (from its start): afterwards every value that no computation
// can use (NaN, infinity) is left out as "no value" and named in the note.
bool RunImport(const std::string& file, TJkv& rec, const std::function<bool()>& body);

// The next station or observation slot of the record (count raised, slot cleared, Id set for a
// station); fails the import with a "too large" note at the record's capacity.
TJkvAp& AddStation(TJkv& rec, const std::string& file, size_t line);
TJkvMp& AddObservation(TJkv& rec, const std::string& file, size_t line);

// Lines of a file as raw bytes in code page 1250, line ends (LF, CR LF, CR) removed; a last line
// without line end counts. A file that begins with the UTF-8 byte-order mark is UTF-8 after it and
// comes in code page 1250 like any other (Cp1250OfTextFile). Throws FileError when the file
// cannot be read.
std::vector<std::string> ReadRawLines(const std::string& file);

// Calls f(line) for each line of the bytes (line ends removed, views of bytes) until f returns
// false: the one line splitter of the readers (LF, CR LF, lone CR, in one pass).
template <typename F>
void ForEachRawLine(std::string_view bytes, F f) {
  ForEachLine(bytes, f);
}

// The file name without its folder.
std::string FileNameOnly(const std::string& file);
// The record name of a file: its name without folder, lower case, up to its first ".", at most
// 80 characters (header 0 of an imported record).
std::string RecordNameOf(const std::string& file);
// At most n characters (code points) of a UTF-8 text.
std::string CutChars(std::string_view text, size_t n);
// The last-write date of a file as a TDateTime without the time of day; 0 when unknown.
double FileDateOnly(const std::string& file);

// "%.*f" with "." whatever the locale.
std::string FormatFixed(double value, int decimals);

// True when a double of an observation holds a value (not the -99999 marker).
inline bool HasValue(double v) { return v != kJkvNoValue; }

// Blanks and tabs around a text removed (instruments and editors indent with either).
std::string_view TrimBlanks(std::string_view s);
// The words of a line: runs of blanks and tabs separate them.
std::vector<std::string_view> SplitBlanks(std::string_view s);

// A point number as the record keeps it: upper-cased (as the coordinate list does), at most
// kJkvPszLen characters. A code stored without the point-sign mapping, upper-cased and cut.
std::string StoredPointName(std::string_view text);
std::string StoredCode(std::string_view text);

// A zenith angle outside [0, 360) is not kept: it becomes -99999 and the line goes into the note.
// Returns the value to store.
// The note of a zenith out of range (the call the check below makes for one), and -99999.
double RefusedZenith(double z, const std::string& file, size_t line);
inline double CheckedZenith(double z, const std::string& file, size_t line) {
  if (!HasValue(z) || (z >= 0.0 && z < 360.0)) return z;
  return RefusedZenith(z, file, line);
}

// The mean direction and zenith of one observation from its face readings, where the instrument
// gave none (L or Z still -99999): both faces as ComputeFaceMeans takes them; one face alone,
// L = L1 (or L2 - 180) and Z = Z1 (or 360 - Z2).
void FaceMeansOfObservation(TJkvMp& m);

// The slope distance of a horizontal distance: HD / |sin Z| with a zenith in (0, 360) other than
// 180 (face II too); otherwise HD itself, and false (the zenith is then no help).
bool SlopeFromHorizontal(double hd, double zenith, double& slope);

// ---------------------------------------------------------------------------------------------
// Point numbers and the detail-point condition.

// The text as a decimal integer when the whole text is one; otherwise the integer of its decimal
// digits alone, in order ("12/A" -> 12, "P-3.5" -> 35); 0 without digits. Too many digits saturate.
int32_t ParsePointNumber(std::string_view text);

// The [RptFelt] condition that tells base-point sightings from detail points.
struct TRptFeltSettings {
  std::string PszMin = "0";
  std::string PszMax = "0";
  std::string KodMin = "0";
  std::string KodMax = "0";
  uint8_t Felt = 0;     // 0: both ranges must hold, 1: either suffices
  int32_t FeltTip = 1;  // 0: the condition selects base points, 1: it selects detail points
};

// The process's condition, read from Kovandor.ini the first time it is needed (or by LoadRptFelt):
// a change of the settings reaches it at the next start of the program.
TRptFeltSettings& RptFeltSettings();
void LoadRptFelt();
// The condition for given settings, and for the process's settings.
bool MatchRptFelt(const TRptFeltSettings& s, std::string_view pointName, std::string_view pointCode);
bool MatchRptFelt(std::string_view pointName, std::string_view pointCode);
// A condition with its bounds read once, for a loop that asks it of every observation.
class TRptFeltRule {
 public:
  explicit TRptFeltRule(const TRptFeltSettings& s);
  bool Match(std::string_view pointName, std::string_view pointCode) const;

 private:
  int32_t bounds_[4];  // PszMin, PszMax, KodMin, KodMax
  uint8_t felt_;
  int32_t feltTip_;
};

// ---------------------------------------------------------------------------------------------
// Point codes to point signs.

// The point-code table of the settings ([Pontjel] lista) and its switch (MjkKodPontjel), read
// once at the start of an import so that 10^5 codes do not read the settings file 10^5 times;
// a change saved by the settings dialog applies to the next import.
class TPointSignMap {
 public:
  TPointSignMap() = default;               // empty table, switch off
  static TPointSignMap FromSettings();     // Kovandor.ini of the settings folder
  void Add(std::string_view code, std::string_view sign);
  bool enabled = false;
  // The code upper-cased; replaced by its sign when the switch is on and the table has a
  // non-empty sign for it (codes compared without regard to case).
  std::string Map(std::string_view code) const;

 private:
  std::unordered_map<std::string, std::string> signs_;  // upper-cased code -> sign
};

// One mapping with the settings read afresh. Flag (the importer's option) is not consulted: the
// switch of the settings file decides.
std::string MapPointCodeToSign(std::string_view code, bool flag);

// ---------------------------------------------------------------------------------------------
// Face means and face pairing.

// Completes the means of every observation from its face values: L from L1 and L2, Z from Z1
// and Z2, T from the face distances above 0; a mean whose faces are missing is left as it is.
void ComputeFaceMeans(TJkv& rec);

// A zenith angle (degrees) read in face II: above 180 and below 360. Exactly 180 is face I.
bool IsFaceTwoZenith(double zenith);

// True when the face-II direction minus 180 and the face-I direction differ by less than
// toleranceDeg, the difference taken modulo 360 (a zeroed backsight at 0 agrees with its reverse
// at 179°59'58"). A missing direction (-99999) on either side agrees: there is nothing to test.
bool FaceDirectionsAgree(double dirFaceOne, double dirFaceTwo, double toleranceDeg);

// No direction test (formats whose readers test none).
inline constexpr double kFaceAnyTolerance = std::numeric_limits<double>::infinity();

// The one face-II pairing of every reader that pairs faces.
//
// A reader tells the pairing about every face-I reading it stores (AddFaceOne: station, target
// point number, the observation's number in the record, its face-I direction) and asks, for each
// face-II reading, which observation it belongs to (TakeFaceTwo). The answer is the nearest
// preceding face-I reading of the same station and target that has no face II yet and whose
// direction agrees with the face-II direction minus 180 within the format's own tolerance
// (FaceDirectionsAgree); 0 when there is none.
//
// Observers alternate the order of the faces, so a face II may come first. The reader then
// stores it as an observation and lets it wait (AddFaceTwo); a face-I reading asks first
// whether a face II of its station and target waits for it (TakeFaceOne: the earliest waiting
// one that agrees) and completes that observation instead of opening one. Read in file order
// this pairs each face II with the nearest open face I before it, else with the first open one
// after it: the same pairs as a first pass over the face-I readings and a second over the
// face-II readings, in one pass. A reading that was taken cannot be taken again, so repeated
// rounds to the same target stay separate observations; what still waits at the end
// (WaitingFaceTwo) had no face I at all. Whether a reading is face II is the format's business
// (a tag, or IsFaceTwoZenith for formats that tell faces by the zenith).
//
// TakeFirst answers the earliest open face-I reading instead of the nearest: for formats that
// pair a face II only with face-I readings before it, in their order (SDR's F2 records), or write
// the face readings of a station apart from their observations (GeoProfi's T1 and T2 lines).
// Station and target are compared exactly, as the reader stored them.
//
// Lookups go through a hash of (station, target), and each (station, target) keeps its open
// readings in order, so a record of 50000 observations pairs in linear time. The object belongs
// to one import; nothing is kept between imports.
class TFacePairing {
 public:
  explicit TFacePairing(double toleranceDeg = kFaceAnyTolerance) : tolerance_(toleranceDeg) {}

  // A (station, target) looked up once for the calls of one reading: what a reader that asks
  // and then adds for the same reading would otherwise look up twice. Valid until the next pair
  // is made through another key; the target's text must outlive it.
  struct Key {
    int32_t station;
    std::string_view target;
    size_t hash;
    int32_t pair;   // -1: the pair has no readings yet
    int32_t table;  // the station's table, -1 while the station has none
    size_t slot;    // with no pair: the free slot of the table it goes to, when the lookup met it
  };
  Key Look(int32_t station, std::string_view target) const;

  void AddFaceOne(int32_t station, std::string_view target, int32_t obs, double direction);
  void AddFaceOne(Key& key, int32_t obs, double direction);
  // The nearest preceding open face-I reading that the face-II reading pairs with, or 0.
  int32_t TakeFaceTwo(int32_t station, std::string_view target, double directionFaceTwo);
  int32_t TakeFaceTwo(const Key& key, double directionFaceTwo);
  // The earliest open face-I reading of the station and target that agrees, or 0.
  int32_t TakeFirst(int32_t station, std::string_view target, double directionFaceTwo);
  // A face-II reading stored as observation obs without its face I (line: where the file has it,
  // for the reader's note); it waits for a face-I reading after it.
  void AddFaceTwo(int32_t station, std::string_view target, int32_t obs, double directionFaceTwo, size_t line = 0);
  void AddFaceTwo(Key& key, int32_t obs, double directionFaceTwo, size_t line = 0);
  // The earliest waiting face-II reading that the face-I reading completes, or 0.
  int32_t TakeFaceOne(int32_t station, std::string_view target, double directionFaceOne);
  int32_t TakeFaceOne(const Key& key, double directionFaceOne);
  struct Waiting {
    int32_t obs;
    size_t line;
  };
  // The face-II readings that no face I completed, in the order they came.
  std::vector<Waiting> WaitingFaceTwo() const;
  // MatchRptFelt with the process's condition as it stood when this pairing first asked: one
  // import's observations are judged alike, and the bounds are not read again for each.
  bool BasePoint(std::string_view pointName, std::string_view pointCode) const;
  void Clear();

 private:
  // The open readings of one (station, target) and one face, linked oldest to newest and back;
  // a reading that is taken leaves its chain.
  struct Reading {
    int32_t obs;
    double direction;
    int32_t older, newer;  // -1 at the ends
    size_t line;
    bool faceTwo, open;
  };
  struct Chain {
    int32_t newest = -1, oldest = -1;
  };
  struct Pair {
    size_t hash;
    size_t keyAt;  // the target's text in keys_
    uint32_t keyLen;
    int32_t station;
    Chain faceOne, faceTwo;  // open face-I readings; face-II readings waiting for a face I
  };
  // A table holds small slots only, so that it stays in the cache; the pairs themselves lie in
  // the order they came, and a face II mostly asks for one of the latest.
  struct Slot {
    uint32_t tag = 0;   // bits of the pair's hash
    int32_t pair = -1;  // -1: free
  };
  // The targets of one station in a table of their own: a book is read station by station, so
  // the table being asked is a small one in the cache, where one table of every pair of a long
  // book would cost a miss of the memory for each new target.
  struct Table {
    std::vector<Slot> cells;  // open addressing, a power of two in size, at most half used
    size_t used = 0;
  };
  static constexpr size_t kNoSlot = static_cast<size_t>(-1);
  static constexpr size_t kRecent = 2;  // the latest pairs, looked at before the table
  static size_t Hash(int32_t station, std::string_view target);
  // The station's table, or -1 when it has none (yet).
  int32_t TableOf(int32_t station) const;
  // The pair's index, or -1 when it has none (yet); in table the station's table.
  int32_t PairOf(int32_t station, std::string_view target, size_t hash, int32_t& table, size_t* slot = nullptr) const;
  // The key's pair, made when it has none.
  int32_t MakePair(Key& key);
  // The pair's target is the text: point numbers are a few characters, compared in place rather
  // than through a library call each.
  bool SameTarget(const Pair& p, std::string_view target) const {
    if (p.keyLen != target.size()) return false;
    const char* const k = keys_.data() + p.keyAt;
    for (size_t i = 0; i < target.size(); ++i)
      if (k[i] != target[i]) return false;
    return true;
  }
  bool Is(const Pair& p, int32_t station, std::string_view target, size_t hash) const {
    return p.hash == hash && p.station == station && SameTarget(p, target);
  }
  // The slot of the pair in the station's table, or the free slot where it would go.
  size_t Find(const Table& t, int32_t station, std::string_view target, size_t hash) const;
  void Grow(Table& t, size_t slots);
  void Append(Chain& c, const Reading& r);
  void Take(Chain& c, int32_t r);
  // The first reading of the chain, from its newest or its oldest end, whose direction agrees
  // with dirOther by the face rule; taken. 0 when none does.
  int32_t TakeFrom(Chain& c, bool fromNewest, double dirOther, bool chainIsFaceOne);
  double tolerance_;
  mutable std::optional<TRptFeltRule> rule_;
  std::vector<Table> tables_;
  std::unordered_map<int32_t, int32_t> tableOf_;  // station -> its table
  // The station asked last and its table: the next reading mostly belongs to it.
  mutable int32_t lastStation_ = 0;
  mutable int32_t lastTable_ = -1;
  std::vector<Pair> pairs_;
  std::string keys_;         // the targets of the pairs, one after another
  std::vector<Reading> readings_;
};

// ---------------------------------------------------------------------------------------------
// Content detectors. Each reads the file itself (a FileError when it cannot be opened) and says
// no, never throws, for content it cannot make sense of.

bool IsGeoProfiMjkFile(const std::string& file);
bool IsSdr20File(const std::string& file);
bool IsSdr33File(const std::string& file);
bool IsSrx30File(const std::string& file);
bool IsScrFile(const std::string& file);
bool IsSokkiaFile(const std::string& file);
bool IsGsiCodeFile(const std::string& file);
bool IsGsiAngleFile(const std::string& file);
bool IsGsiFile(const std::string& file);
bool IsJobFile(const std::string& file);
bool IsGtsFile(const std::string& file);
bool IsGeoEasyFile(const std::string& file);
bool IsKvjkFile(const std::string& file);
// A GNU Gama network: a document whose root element is <gama-local>, however its start is written.
bool IsGamaXmlFile(const std::string& file);
bool IsAutoGeoFile(const std::string& file);
bool IsIdexFile(const std::string& file);
bool IsRw5File(const std::string& file);
bool IsTdsRawFile(const std::string& file);
bool IsSurveyStarFile(const std::string& file);


}  // namespace kv
