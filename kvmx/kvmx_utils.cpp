#include "kvmx/kvmx_utils.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <utility>

#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/errors.h"
#include "common/fileutils.h"
#include "common/gama_debug.h"
#include "common/importnote.h"
#include "common/inifile.h"
#include "common/usablevalues.h"
#include "common/vsstring.h"

namespace kv {

// ---------------------------------------------------------------------------------------------
// The frame of an import.

void FailImport(const std::string& file, size_t line, const std::string& why) {
  std::string where = FileNameOnly(file);
  if (line > 0) where += " " + std::to_string(line) + ". sor";
  throw ImportFailure("A hiba helye: " + where + "\nA hiba oka: " + why);
}

bool RunImport(const std::string& file, const TJkv& rec, const std::function<bool()>& body) {
  ImportNoteScope scope;
  SetImportFileLabel(FileNameOnly(file));
  try {
    if (body()) return true;
    if (!ImportFailed()) {
      if (rec.ApCount <= 0) SetImportFailure(NoStationText(FileNameOnly(file)));
      else if (rec.MpCount <= 0) SetImportFailure("A(z) " + FileNameOnly(file) + " fájlban nincs mérés");
      else SetImportFailure("A(z) " + FileNameOnly(file) + " fájl beolvasása nem sikerült.");
    }
    return false;
  } catch (const ImportFailure& e) {
    SetImportFailure(e.what());
  } catch (const FileError&) {
    throw;
  } catch (const std::exception& e) {
    SetImportFailure("A(z) " + FileNameOnly(file) + " fájl beolvasása nem sikerült: " + e.what());
  } catch (...) {
    SetImportFailure("A(z) " + FileNameOnly(file) + " fájl beolvasása nem sikerült.");
  }
  return false;
}

bool RunImport(const std::string& file, TJkv& rec, const std::function<bool()>& body) {
  ImportNoteScope scope;
  const bool ok = RunImport(file, std::as_const(rec), body);
  // The readers fill the record from its start.
  const std::string label = FileNameOnly(file);
  ClearUnusableJkvValues(rec, 1, 1, [&label](const std::string& why) { AddImportSkipped(label + ": " + why); });
  return ok;
}

TJkvAp& AddStation(TJkv& rec, const std::string& file, size_t line) {
  if (rec.ApCount < 0 || rec.ApCount >= kJkvMaxAp)
    FailImport(file, line,
               "a fájl túl nagy egy mérési jegyzőkönyvhöz (legfeljebb " + std::to_string(kJkvMaxAp) +
                   " álláspont fér el benne)");
  ++rec.ApCount;
  TJkvAp& ap = rec.Ap[rec.ApCount];
  ap = TJkvAp{};
  ap.Id = rec.ApCount;
  return ap;
}

TJkvMp& AddObservation(TJkv& rec, const std::string& file, size_t line) {
  if (rec.MpCount < 0 || rec.MpCount >= kJkvMaxMp)
    FailImport(file, line,
               "a fájl túl nagy egy mérési jegyzőkönyvhöz (legfeljebb " + std::to_string(kJkvMaxMp) +
                   " mérés fér el benne)");
  ++rec.MpCount;
  // A slot the record grows for it is cleared already; one it had before is cleared here.
  const bool fresh = rec.Mp.Stored() < rec.MpCount;
  TJkvMp& mp = rec.Mp[rec.MpCount];
  if (!fresh) mp = TJkvMp{};
  return mp;
}

std::vector<std::string> ReadRawLines(const std::string& file) {
  std::string bytes = ReadFileBytes(file);
  Cp1250OfTextFile(bytes);
  std::vector<std::string> lines;
  ForEachRawLine(bytes, [&](std::string_view l) {
    lines.emplace_back(l);
    return true;
  });
  return lines;
}

std::string FileNameOnly(const std::string& file) {
  return std::filesystem::path(file).filename().string();
}

std::string RecordNameOf(const std::string& file) {
  std::string name = FileNameOnly(file);
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Accented capitals of the name are lowered too, through the text helpers' upper-case pairs.
  std::string lowered;
  size_t pos = 0;
  while (pos < name.size()) {
    size_t start = pos;
    Utf8Next(name, pos);
    std::string ch = name.substr(start, pos - start);
    if (ch.size() > 1) {
      static const char* const pairs[][2] = {{"Á", "á"}, {"É", "é"}, {"Í", "í"}, {"Ó", "ó"}, {"Ö", "ö"},
                                             {"Ő", "ő"}, {"Ú", "ú"}, {"Ü", "ü"}, {"Ű", "ű"}};
      for (const auto& p : pairs)
        if (ch == p[0]) ch = p[1];
    }
    lowered += ch;
  }
  return CutChars(lowered, kJkvHeaderLen);
}

std::string CutChars(std::string_view text, size_t n) { return Utf8Left(text, n); }

double FileDateOnly(const std::string& file) {
  const double t = FileTimeToDateTime(file);
  return t > 0 ? std::floor(t) : 0.0;
}

std::string FormatFixed(double value, int decimals) { return RealToText(0, decimals, value); }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> SplitBlanks(std::string_view s) {
  std::vector<std::string_view> words;
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= n) break;
    const size_t b = i;
    while (i < n && s[i] != ' ' && s[i] != '\t') ++i;
    words.push_back(s.substr(b, i - b));
  }
  return words;
}

std::string StoredPointName(std::string_view text) {
  // The common number: ASCII, shorter than the field. Upper-casing changes only a-z then, and
  // nothing is cut.
  if (text.size() < kJkvPszLen) {
    // Upper-cased into a buffer while the bytes are checked, then copied once.
    char upper[kJkvPszLen];
    unsigned char high = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      high |= static_cast<unsigned char>(c);
      upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (high < 0x80) return std::string(upper, text.size());
  }
  std::string full = UpperCaseKv(text);
  std::string stored = CutChars(full, kJkvPszLen);
  // Only a number that fills the field can be, or meet, a cut one.
  if (stored.size() < kJkvPszLen || Utf8Length(stored) < kJkvPszLen) return stored;
  std::string other;
  switch (RegisterImportPointName(full, stored, other)) {
    case TNameCut::Cut: {
      const std::string& label = ImportFileLabel();
      AddImportRemark((label.empty() ? std::string() : label + ": ") + PointNameCutText(full, stored, kJkvPszLen));
      break;
    }
    case TNameCut::Clash:
      // Observations hang on the station before them and faces pair by number: a book with one
      // point dropped from its middle would read wrong without a word, so the file is refused.
      throw FormatError(PointNameClashText(full, stored, other, kJkvPszLen) + ", a fájl nem olvasható be");
    case TNameCut::Whole: break;
  }
  return stored;
}
std::string StoredCode(std::string_view text) { return CutChars(UpperCaseKv(text), kJkvJelLen); }

double RefusedZenith(double z, const std::string& file, size_t line) {
  AddImportSkipped(FileNameOnly(file) + " " + std::to_string(line) + ". sor: a zenitszög (" + FormatFixed(z, 6) +
                   "°) nem 0 és 360 fok közötti, nem tároltam");
  return kJkvNoValue;
}

void FaceMeansOfObservation(TJkvMp& m) {
  auto norm = [](double a) {
    a = std::fmod(a, 360.0);
    if (a < 0) a += 360.0;
    return a >= 360.0 ? 0.0 : a;  // a hair below 0 brought up rounds to 360 itself
  };
  if (!HasValue(m.L)) {
    if (HasValue(m.L1) && HasValue(m.L2)) {
      double d = norm(m.L2 - m.L1);
      m.L = norm(m.L1 + (d - 180.0) / 2.0);
    } else if (HasValue(m.L1)) {
      m.L = m.L1;
    } else if (HasValue(m.L2)) {
      m.L = norm(m.L2 - 180.0);
    }
  }
  if (!HasValue(m.Z)) {
    if (HasValue(m.Z1) && HasValue(m.Z2)) m.Z = (m.Z1 + 360.0 - m.Z2) / 2.0;
    else if (HasValue(m.Z1)) m.Z = m.Z1;
    else if (HasValue(m.Z2)) m.Z = 360.0 - m.Z2;
  }
}

bool SlopeFromHorizontal(double hd, double zenith, double& slope) {
  // A face-II zenith (above 180) slopes the line as 360 minus it does.
  if (HasValue(zenith) && zenith > 0.0 && zenith < 360.0 && zenith != 180.0) {
    slope = hd / std::fabs(std::sin(zenith * M_PI / 180.0));
    return true;
  }
  slope = hd;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Point numbers and the detail-point condition.

int32_t ParsePointNumber(std::string_view text) {
  int32_t whole = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), whole, 10);
  if (!text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size()) return whole;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    v = v * 10 + (c - '0');
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(v);
}

namespace {

std::filesystem::path SettingsIniFile() { return SettingsFolder() / "Kovandor.ini"; }

struct RptFeltHolder {
  TRptFeltSettings settings;
  bool loaded = false;
};

RptFeltHolder& RptFeltState() {
  static RptFeltHolder holder;
  return holder;
}

}  // namespace

TRptFeltSettings& RptFeltSettings() {
  RptFeltHolder& h = RptFeltState();
  if (!h.loaded) LoadRptFelt();
  return h.settings;
}

void LoadRptFelt() {
  RptFeltHolder& h = RptFeltState();
  h.loaded = true;
  TRptFeltSettings s;
  try {
    TIniFile ini(SettingsIniFile());
    s.PszMin = CutChars(ini.ReadString("RptFelt", "PszMin", "0"), 20);
    s.PszMax = CutChars(ini.ReadString("RptFelt", "PszMax", "0"), 20);
    s.KodMin = CutChars(ini.ReadString("RptFelt", "KodMin", "0"), 20);
    s.KodMax = CutChars(ini.ReadString("RptFelt", "KodMax", "0"), 20);
    s.Felt = static_cast<uint8_t>(ini.ReadInteger("RptFelt", "Felt", 0));
    s.FeltTip = ini.ReadInteger("RptFelt", "FeltTip", 1);
  } catch (const std::exception&) {
    s = TRptFeltSettings{};  // an unreadable settings file gives the defaults
  }
  h.settings = s;
}

namespace {

// The four bounds of a condition as numbers. Every observation of an import asks with the same
// settings, so their texts are read again only when they differ from the last ones read.
struct TRptFeltBounds {
  std::string texts[4];
  int32_t values[4] = {};
  bool read = false;
};

const int32_t* RptFeltBounds(const TRptFeltSettings& s) {
  static thread_local TRptFeltBounds b;
  const std::string* const texts[4] = {&s.PszMin, &s.PszMax, &s.KodMin, &s.KodMax};
  bool same = b.read;
  // Texts of a few characters: compared in place, not through a library call each.
  for (int k = 0; k < 4 && same; ++k) {
    const std::string &was = b.texts[k], &now = *texts[k];
    same = was.size() == now.size();
    for (size_t c = 0; c < was.size() && same; ++c) same = was[c] == now[c];
  }
  if (!same) {
    for (int k = 0; k < 4; ++k) {
      b.texts[k] = *texts[k];
      b.values[k] = ParsePointNumber(*texts[k]);
    }
    b.read = true;
  }
  return b.values;
}

bool MatchBounds(const int32_t* bounds, uint8_t felt, int32_t feltTip, std::string_view pointName,
                 std::string_view pointCode) {
  const int32_t pszMin = bounds[0], pszMax = bounds[1], kodMin = bounds[2], kodMax = bounds[3];
  const bool numValid = pszMin < pszMax, codeValid = kodMin < kodMax;
  bool cond = false;
  // The point's own number and code are read only for a range that is in force (the defaults
  // set none), as every observation of an import asks.
  if ((felt == 0 || felt == 1) && (numValid || codeValid)) {
    const int32_t name = numValid ? ParsePointNumber(pointName) : 0;
    const int32_t code = codeValid ? ParsePointNumber(pointCode) : 0;
    const bool nameIn = pszMin <= name && name <= pszMax;
    const bool codeIn = kodMin <= code && code <= kodMax;
    if (numValid && codeValid)
      cond = felt == 0 ? (nameIn && codeIn) : (nameIn || codeIn);
    else if (numValid)
      cond = nameIn;
    else if (codeValid)
      cond = codeIn;
  }
  return feltTip == 1 ? !cond : cond;
}

}  // namespace

bool MatchRptFelt(const TRptFeltSettings& s, std::string_view pointName, std::string_view pointCode) {
  return MatchBounds(RptFeltBounds(s), s.Felt, s.FeltTip, pointName, pointCode);
}

TRptFeltRule::TRptFeltRule(const TRptFeltSettings& s) : felt_(s.Felt), feltTip_(s.FeltTip) {
  const std::string* const texts[4] = {&s.PszMin, &s.PszMax, &s.KodMin, &s.KodMax};
  for (int k = 0; k < 4; ++k) bounds_[k] = ParsePointNumber(*texts[k]);
}

bool TRptFeltRule::Match(std::string_view pointName, std::string_view pointCode) const {
  return MatchBounds(bounds_, felt_, feltTip_, pointName, pointCode);
}

bool MatchRptFelt(std::string_view pointName, std::string_view pointCode) {
  return MatchRptFelt(RptFeltSettings(), pointName, pointCode);
}

// ---------------------------------------------------------------------------------------------
// Point codes to point signs.

TPointSignMap TPointSignMap::FromSettings() {
  TPointSignMap map;
  try {
    TIniFile ini(SettingsIniFile());
    map.enabled = ini.ReadBool("pontjel", "MjkKodPontjel", true);
    for (const std::string& line : ini.ReadStreamLines("Pontjel", "lista")) {
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      map.Add(line.substr(0, eq), line.substr(eq + 1));
    }
  } catch (const std::exception&) {
    map = TPointSignMap{};
    map.enabled = true;  // the ini reader's default
  }
  return map;
}

void TPointSignMap::Add(std::string_view code, std::string_view sign) {
  signs_.emplace(UpperCaseKv(code), std::string(sign));  // the first line of a code wins
}

std::string TPointSignMap::Map(std::string_view code) const {
  std::string up = UpperCaseKv(code);
  if (!enabled) return up;
  const auto it = signs_.find(up);
  if (it == signs_.end() || it->second.empty()) return up;
  return it->second;
}

std::string MapPointCodeToSign(std::string_view code, bool /*flag*/) {
  return TPointSignMap::FromSettings().Map(code);
}

// ---------------------------------------------------------------------------------------------
// Face means and face pairing.

void ComputeFaceMeans(TJkv& rec) {
  for (int32_t j = 1; j <= rec.MpCount; ++j) {
    TJkvMp& m = rec.Mp[j];
    if (HasValue(m.L1) && HasValue(m.L2)) {
      double d = m.L2 - m.L1;
      if (d < 0) d += 360.0;
      double l = m.L1 + (d - 180.0) / 2.0;
      if (l < 0) l += 360.0;
      else if (l >= 360.0) l -= 360.0;
      if (l >= 360.0) l = 0.0;  // a hair below 0 brought up rounds to 360 itself
      m.L = l;
    }
    if (HasValue(m.Z1) && HasValue(m.Z2)) m.Z = (m.Z1 + (360.0 - m.Z2)) / 2.0;
    const bool t1 = m.T1 > 0, t2 = m.T2 > 0;
    if (t1 && t2) m.T = (m.T1 + m.T2) / 2.0;
    else if (t1) m.T = m.T1;
    else if (t2) m.T = m.T2;
  }
}

bool IsFaceTwoZenith(double zenith) { return zenith > 180.0 && zenith < 360.0; }

bool FaceDirectionsAgree(double dirFaceOne, double dirFaceTwo, double toleranceDeg) {
  if (!HasValue(dirFaceOne) || !HasValue(dirFaceTwo)) return true;
  if (std::isinf(toleranceDeg)) return true;
  double d = std::fmod(dirFaceTwo - 180.0 - dirFaceOne, 360.0);
  if (d > 180.0) d -= 360.0;
  if (d <= -180.0) d += 360.0;
  return std::fabs(d) < toleranceDeg;
}

size_t TFacePairing::Hash(int32_t station, std::string_view target) {
  // Point numbers are short: eight bytes a step (the last ones in two loads), the station and
  // the length in the seed, mixed at the end (the table takes the low bits, the tags the high ones).
  uint64_t h = ((static_cast<uint64_t>(static_cast<uint32_t>(station)) << 32) | target.size()) * 0x9e3779b97f4a7c15ull;
  const char* p = target.data();
  size_t n = target.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t x;
    std::memcpy(&x, p, sizeof x);
    h = (h ^ x) * 0xff51afd7ed558ccdull;
    h ^= h >> 29;
  }
  if (n > 0) {
    // The last 1-7 bytes in two loads that may overlap (the length is in the seed).
    uint64_t x;
    if (n >= 4) {
      uint32_t a, b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + n - 4, 4);
      x = a | (static_cast<uint64_t>(b) << 32);
    } else {
      x = static_cast<uint64_t>(static_cast<unsigned char>(p[0])) |
          static_cast<uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
          static_cast<uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
    }
    h = (h ^ x) * 0xff51afd7ed558ccdull;
  }
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return static_cast<size_t>(h);
}

size_t TFacePairing::Find(const Table& t, int32_t station, std::string_view target, size_t hash) const {
  const size_t mask = t.cells.size() - 1;
  const uint32_t tag = static_cast<uint32_t>(static_cast<uint64_t>(hash) >> 32);
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = t.cells[i];
    if (s.pair < 0) return i;
    if (s.tag != tag) continue;
    if (Is(pairs_[static_cast<size_t>(s.pair)], station, target, hash)) return i;
  }
}

int32_t TFacePairing::TableOf(int32_t station) const {
  if (lastTable_ >= 0 && station == lastStation_) return lastTable_;
  const auto it = tableOf_.find(station);
  if (it == tableOf_.end()) return -1;
  lastStation_ = station;
  lastTable_ = it->second;
  return it->second;
}

int32_t TFacePairing::PairOf(int32_t station, std::string_view target, size_t hash, int32_t& table,
                             size_t* slot) const {
  table = TableOf(station);
  // Face II mostly follows its face I closely: the latest pairs are looked at first, which spares
  // the table in the common case.
  const size_t n = pairs_.size();
  for (size_t k = n; k > 0 && k + kRecent > n; --k)
    if (Is(pairs_[k - 1], station, target, hash)) return static_cast<int32_t>(k - 1);
  if (table < 0) return -1;
  const Table& t = tables_[static_cast<size_t>(table)];
  const size_t i = Find(t, station, target, hash);
  if (slot) *slot = i;
  return t.cells[i].pair;
}

TFacePairing::Key TFacePairing::Look(int32_t station, std::string_view target) const {
  const size_t hash = Hash(station, target);
  size_t slot = kNoSlot;
  int32_t table = -1;
  const int32_t pair = PairOf(station, target, hash, table, &slot);
  return Key{station, target, hash, pair, table, slot};
}

void TFacePairing::Grow(Table& t, size_t slots) {
  size_t n = 8;
  while (n < slots) n *= 2;
  if (n <= t.cells.size()) return;
  std::vector<Slot> old(n, Slot{});
  old.swap(t.cells);
  for (const Slot& s : old) {
    if (s.pair < 0) continue;
    size_t i = pairs_[static_cast<size_t>(s.pair)].hash & (n - 1);
    while (t.cells[i].pair >= 0) i = (i + 1) & (n - 1);
    t.cells[i] = s;
  }
}

void TFacePairing::Clear() {
  rule_.reset();
  tables_.clear();
  tableOf_.clear();
  lastTable_ = -1;
  pairs_.clear();
  keys_.clear();
  readings_.clear();
}

int32_t TFacePairing::MakePair(Key& key) {
  if (key.pair >= 0) return key.pair;
  if (key.table < 0) {
    // Stations of one book sight alike many targets: the new table starts at the size the one
    // before it reached, and seldom grows.
    const size_t start = tables_.empty() ? 0 : tables_.back().cells.size();
    key.table = static_cast<int32_t>(tables_.size());
    tables_.emplace_back();
    Grow(tables_.back(), start);
    tableOf_.emplace(key.station, key.table);
    lastStation_ = key.station;
    lastTable_ = key.table;
    key.slot = kNoSlot;
  }
  Table& t = tables_[static_cast<size_t>(key.table)];
  if ((t.used + 1) * 2 > t.cells.size()) {
    Grow(t, (t.used + 1) * 2);
    key.slot = kNoSlot;  // the table was laid out anew
  }
  Slot& s = t.cells[key.slot != kNoSlot ? key.slot : Find(t, key.station, key.target, key.hash)];
  const int32_t k = static_cast<int32_t>(pairs_.size());
  s.tag = static_cast<uint32_t>(static_cast<uint64_t>(key.hash) >> 32);
  s.pair = k;
  ++t.used;
  pairs_.push_back(Pair{key.hash, keys_.size(), static_cast<uint32_t>(key.target.size()), key.station, Chain{}, Chain{}});
  keys_ += key.target;
  key.pair = k;
  return k;
}

void TFacePairing::Append(Chain& c, const Reading& x) {
  const int32_t r = static_cast<int32_t>(readings_.size());
  readings_.push_back(x);
  readings_.back().older = c.newest;
  readings_.back().newer = -1;
  if (c.newest >= 0) readings_[static_cast<size_t>(c.newest)].newer = r;
  else c.oldest = r;
  c.newest = r;
}

void TFacePairing::Take(Chain& c, int32_t r) {
  Reading& x = readings_[static_cast<size_t>(r)];
  if (x.older >= 0) readings_[static_cast<size_t>(x.older)].newer = x.newer;
  else c.oldest = x.newer;
  if (x.newer >= 0) readings_[static_cast<size_t>(x.newer)].older = x.older;
  else c.newest = x.older;
  x.open = false;
}

int32_t TFacePairing::TakeFrom(Chain& c, bool fromNewest, double dirOther, bool chainIsFaceOne) {
  for (int32_t r = fromNewest ? c.newest : c.oldest; r >= 0;) {
    const Reading& x = readings_[static_cast<size_t>(r)];
    const bool agree = chainIsFaceOne ? FaceDirectionsAgree(x.direction, dirOther, tolerance_)
                                      : FaceDirectionsAgree(dirOther, x.direction, tolerance_);
    if (agree) {
      Take(c, r);
      return x.obs;
    }
    r = fromNewest ? x.older : x.newer;
  }
  return 0;
}

void TFacePairing::AddFaceOne(Key& key, int32_t obs, double direction) {
  Pair& p = pairs_[static_cast<size_t>(MakePair(key))];
  Append(p.faceOne, Reading{obs, direction, -1, -1, 0, false, true});
}

void TFacePairing::AddFaceOne(int32_t station, std::string_view target, int32_t obs, double direction) {
  Key key = Look(station, target);
  AddFaceOne(key, obs, direction);
}

void TFacePairing::AddFaceTwo(Key& key, int32_t obs, double directionFaceTwo, size_t line) {
  Pair& p = pairs_[static_cast<size_t>(MakePair(key))];
  Append(p.faceTwo, Reading{obs, directionFaceTwo, -1, -1, line, true, true});
}

void TFacePairing::AddFaceTwo(int32_t station, std::string_view target, int32_t obs, double directionFaceTwo,
                              size_t line) {
  Key key = Look(station, target);
  AddFaceTwo(key, obs, directionFaceTwo, line);
}

int32_t TFacePairing::TakeFaceTwo(const Key& key, double directionFaceTwo) {
  if (key.pair < 0) return 0;
  return TakeFrom(pairs_[static_cast<size_t>(key.pair)].faceOne, true, directionFaceTwo, true);
}

int32_t TFacePairing::TakeFaceTwo(int32_t station, std::string_view target, double directionFaceTwo) {
  return TakeFaceTwo(Look(station, target), directionFaceTwo);
}

int32_t TFacePairing::TakeFirst(int32_t station, std::string_view target, double directionFaceTwo) {
  const Key key = Look(station, target);
  if (key.pair < 0) return 0;
  return TakeFrom(pairs_[static_cast<size_t>(key.pair)].faceOne, false, directionFaceTwo, true);
}

int32_t TFacePairing::TakeFaceOne(const Key& key, double directionFaceOne) {
  if (key.pair < 0) return 0;
  return TakeFrom(pairs_[static_cast<size_t>(key.pair)].faceTwo, false, directionFaceOne, false);
}

int32_t TFacePairing::TakeFaceOne(int32_t station, std::string_view target, double directionFaceOne) {
  return TakeFaceOne(Look(station, target), directionFaceOne);
}

bool TFacePairing::BasePoint(std::string_view pointName, std::string_view pointCode) const {
  if (!rule_) rule_.emplace(RptFeltSettings());
  return rule_->Match(pointName, pointCode);
}

std::vector<TFacePairing::Waiting> TFacePairing::WaitingFaceTwo() const {
  std::vector<Waiting> w;
  for (const Reading& r : readings_)
    if (r.faceTwo && r.open) w.push_back(Waiting{r.obs, r.line});
  return w;
}

// ---------------------------------------------------------------------------------------------
// Content detectors.

namespace {

bool Begins(std::string_view line, std::string_view text) { return line.substr(0, text.size()) == text; }
bool Has(std::string_view line, std::string_view text) { return line.find(text) != std::string_view::npos; }

// Runs f over the non-empty lines of the file until it returns true (the condition is met).
template <typename F>
bool ScanLines(const std::string& file, F f) {
  const std::string bytes = ReadFileBytes(file);
  std::string_view text = bytes;
  SkipUtf8Bom(text);  // the first line begins after the mark
  bool met = false;
  ForEachRawLine(text, [&](std::string_view line) {
    if (line.empty()) return true;
    met = f(line);
    return !met;
  });
  return met;
}

// A line beginning "00NM" whose characters 5 to 20 hold tag, and lines beginning "02" and "09".
bool IsSdrKind(const std::string& file, std::string_view tag) {
  bool nm = false, s02 = false, s09 = false;
  return ScanLines(file, [&](std::string_view l) {
    if (Begins(l, "00NM") && Has(l.substr(4, 16), tag)) nm = true;
    if (Begins(l, "02")) s02 = true;
    if (Begins(l, "09")) s09 = true;
    return nm && s02 && s09;
  });
}

std::string_view WithoutStar(std::string_view l) { return !l.empty() && l[0] == '*' ? l.substr(1) : l; }

// Comma-separated fields of a line (every comma starts a field).
std::vector<std::string_view> CommaFields(std::string_view l) {
  std::vector<std::string_view> f;
  size_t start = 0;
  for (;;) {
    const size_t c = l.find(',', start);
    if (c == std::string_view::npos) {
      f.push_back(l.substr(start));
      return f;
    }
    f.push_back(l.substr(start, c - start));
    start = c + 1;
  }
}

}  // namespace

bool IsGeoProfiMjkFile(const std::string& file) {
  bool ap = false, ke = false;
  return ScanLines(file, [&](std::string_view l) {
    if (Begins(l, "AP")) ap = true;
    if (Begins(l, "KE")) ke = true;
    return ap && ke;
  });
}

bool IsSdr20File(const std::string& file) { return IsSdrKind(file, "SDR2"); }

bool IsSdr33File(const std::string& file) {
  bool nm = false, s02 = false, s09 = false;
  return ScanLines(file, [&](std::string_view l) {
    if (Has(l, "00NMSDR33")) nm = true;
    if (Begins(l, "02")) s02 = true;
    if (Begins(l, "09")) s09 = true;
    return nm && s02 && s09;
  });
}

bool IsSrx30File(const std::string& file) { return IsSdrKind(file, "SRX3"); }

bool IsScrFile(const std::string& file) {
  // The "A," job line is optional: many files begin with a ",SET4C,..." line instead.
  bool m = false, e = false;
  return ScanLines(file, [&](std::string_view l) {
    if (Begins(l, "M,")) m = true;
    if (Has(l, "Ea,") || Has(l, "Ee,") || Has(l, "Eh,")) e = true;
    return m && e;
  });
}

bool IsSokkiaFile(const std::string& file) {
  // All four run, as the instrument family is one choice in the automatic import.
  const bool a = IsSdr20File(file), b = IsSdr33File(file), c = IsSrx30File(file), d = IsScrFile(file);
  return a || b || c || d;
}

bool IsGsiCodeFile(const std::string& file) {
  bool w41 = false, w11 = false;
  return ScanLines(file, [&](std::string_view raw) {
    const std::string_view l = WithoutStar(raw);
    if (Begins(l, "41") && Has(l, "+")) w41 = true;
    if (Begins(l, "11") && Has(l, "+")) w11 = true;
    return w41 && w11;
  });
}

bool IsGsiAngleFile(const std::string& file) {
  bool w11 = false, w21 = false;
  return ScanLines(file, [&](std::string_view raw) {
    const std::string_view l = WithoutStar(raw);
    if (Begins(l, "11") && Has(l, "+")) w11 = true;
    if (Has(l, "21.") && Has(l, "+")) w21 = true;
    return w11 && w21;
  });
}

bool IsGsiFile(const std::string& file) { return IsGsiCodeFile(file) || IsGsiAngleFile(file); }

bool IsJobFile(const std::string& file) {
  bool st = false, ob = false;
  return ScanLines(file, [&](std::string_view l) {
    if (Begins(l, "2=")) st = true;
    if (Begins(l, "5=") || Begins(l, "62=")) ob = true;
    return st && ob;
  });
}

bool IsGtsFile(const std::string& file) {
  bool stn = false, sd = false;
  return ScanLines(file, [&](std::string_view l) {
    if (Begins(l, "STN")) stn = true;
    if (Begins(l, "SD")) sd = true;
    return stn && sd;
  });
}

bool IsGeoEasyFile(const std::string& file) {
  bool w2 = false, w5 = false;
  return ScanLines(file, [&](std::string_view l) {
    if (Has(l, "{2")) w2 = true;
    if (Has(l, "{5")) w5 = true;
    return w2 && w5;
  });
}

bool IsKvjkFile(const std::string& file) {
  bool ver = false, ap = false;
  return ScanLines(file, [&](std::string_view l) {
    if (l == "KVJK,2") ver = true;
    if (Begins(l, "AP,")) ap = true;
    return ver && ap;
  });
}

namespace {

// The markup of a document's start as ASCII: UTF-8 (its mark skipped) as it is, UTF-16 (by its
// mark or by a zero byte beside the first "<") one code unit a character, any other unit "?".
std::string XmlStartAsAscii(const std::string& bytes) {
  std::string_view b = bytes;
  if (b.substr(0, 3) == "\xEF\xBB\xBF") b.remove_prefix(3);
  bool le = false, be = false;
  if (b.size() >= 2) {
    const auto b0 = static_cast<unsigned char>(b[0]), b1 = static_cast<unsigned char>(b[1]);
    le = (b0 == 0xFF && b1 == 0xFE) || (b0 == '<' && b1 == 0);
    be = (b0 == 0xFE && b1 == 0xFF) || (b0 == 0 && b1 == '<');
  }
  if (!le && !be) return std::string(b);
  std::string out;
  out.reserve(b.size() / 2);
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(le ? b[i] : b[i + 1]);
    const auto hi = static_cast<unsigned char>(le ? b[i + 1] : b[i]);
    out += hi == 0 && lo < 0x80 ? static_cast<char>(lo) : '?';
  }
  if (out.size() >= 1 && out[0] == '?') out.erase(0, 1);  // the mark
  return out;
}

// The name of the document's root element: the start skipped as an XML reader skips it (an XML
// declaration, processing instructions, comments, a DOCTYPE with its internal subset, white
// space); empty when something else comes before the first element.
std::string XmlRootName(std::string_view t) {
  size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  for (;;) {
    while (i < t.size() && space(t[i])) ++i;
    if (i >= t.size() || t[i] != '<') return {};
    if (t.compare(i, 2, "<?") == 0) {
      const size_t e = t.find("?>", i + 2);
      if (e == std::string_view::npos) return {};
      i = e + 2;
    } else if (t.compare(i, 4, "<!--") == 0) {
      const size_t e = t.find("-->", i + 4);
      if (e == std::string_view::npos) return {};
      i = e + 3;
    } else if (t.compare(i, 9, "<!DOCTYPE") == 0) {
      // to its ">", past quoted texts and the internal subset in brackets
      char quote = 0;
      int depth = 0;
      for (i += 9; i < t.size(); ++i) {
        const char c = t[i];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '[') {
          ++depth;
        } else if (c == ']') {
          --depth;
        } else if (c == '>' && depth <= 0) {
          break;
        }
      }
      if (i >= t.size()) return {};
      ++i;
    } else {
      size_t e = i + 1;
      while (e < t.size() && !space(t[e]) && t[e] != '>' && t[e] != '/') ++e;
      return std::string(t.substr(i + 1, e - i - 1));
    }
  }
}

}  // namespace

bool IsGamaXmlFile(const std::string& file) {
  // Every file whose root element is <gama-local>, however its start is written: with or without
  // an XML declaration, a byte-order mark, comments, a DOCTYPE or a version attribute, and the
  // namespace in either quote.
  const bool yes = XmlRootName(XmlStartAsAscii(ReadFileBytes(file))) == "gama-local";
  DebugLog(yes ? "is_gkf=true" : "is_gkf=false");
  return yes;
}

bool IsAutoGeoFile(const std::string& file) {
  std::string ext = std::filesystem::path(file).extension().string();
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  bool yes = false;
  if (ext == ".mj") {
    bool small = false, large = false, foreign = false;
    ScanLines(file, [&](std::string_view l) {
      const std::vector<std::string_view> f = CommaFields(l);
      if (f.size() <= 5) return false;
      double a = 0, b = 0, c = 0;
      // A field that is no number: this is not an AutoGEO book.
      if (!ParseNumber(f[3], a) || !ParseNumber(f[4], b) || !ParseNumber(f[5], c)) {
        foreign = true;
        return true;
      }
      const double sum = a + b + c;
      if (sum < 0.001) small = true;
      if (sum > 1) large = true;
      return small && large;
    });
    yes = !foreign && small && large;
  }
  DebugLog(yes ? "is_amj=true" : "is_amj=false");
  return yes;
}

bool IsIdexFile(const std::string& file) {
  int theo = 0, setup = 0, endSetup = 0, endTheo = 0;
  ScanLines(file, [&](std::string_view raw) {
    const std::string_view l = TrimBlanks(raw);
    if (Has(l, "THEODOLITE")) ++theo;
    if (Has(l, "SETUP")) ++setup;
    if (Has(l, "END SETUP")) ++endSetup;
    if (Has(l, "END THEODOLITE")) ++endTheo;
    return false;
  });
  DebugLogFmt("is_idex: %d %d %d %d", theo, setup, endSetup, endTheo);
  return theo > 0 && setup > 0 && endSetup > 0 && endTheo > 0;
}

namespace {

struct Rw5Marks {
  // The MO line is optional (files often have it commented out as "--MO,...").
  // A GNSS receiver's book has its job and mode lines and GPS records only; it is read to be
  // told that it holds no total-station observations.
  bool oc = false, ar = false, ze = false, tds = false, head = false, gnss = false;
  bool Rw5() const { return (oc && ar && ze) || (head && gnss); }
  void See(std::string_view l) {
    if (Begins(l, "JB,") || Begins(l, "MO,")) head = true;
    if (Begins(l, "GPS,")) gnss = true;
    if (Begins(l, "OC,")) oc = true;
    if (Has(l, ",AR")) ar = true;
    if (Has(l, ",ZE")) ze = true;
    if (Begins(l, "TR,") || Begins(l, "SS,") || Begins(l, "OB,")) tds = true;
  }
};

}  // namespace

bool IsRw5File(const std::string& file) {
  Rw5Marks m;
  return ScanLines(file, [&](std::string_view l) {
    m.See(l);
    return m.Rw5();
  });
}

bool IsTdsRawFile(const std::string& file) {
  Rw5Marks m;
  return ScanLines(file, [&](std::string_view l) {
    m.See(l);
    return m.Rw5() && m.tds;
  });
}

bool IsSurveyStarFile(const std::string& file) {
  bool job = false, order = false, vamode = false, st = false, ss = false;
  return ScanLines(file, [&](std::string_view l) {
    const std::string_view first = l.substr(0, l.find(','));
    if (first == "JOB") job = true;
    if (first == "ORDER") order = true;
    if (first == "VAMODE") vamode = true;
    if (first == "ST") st = true;
    if (first == "SS") ss = true;
    return job && order && vamode && st && ss;
  });
}

}  // namespace kv
