#include "kvmx/geoeasy.h"

#include <cmath>
#include <cstdint>

#include "common/cp1250.h"
#include "common/gama_debug.h"
#include "common/importnote.h"
#include "common/uiport.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"

namespace kv {

namespace {

bool TclSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One backslash sequence of Tcl at text[i] (the backslash), appended to word as Tcl substitutes
// it; i ends after it. \a \b \f \n \r \t \v, \\, a backslash-newline with the blanks after it (one
// blank), up to three octal digits, \x with up to two hex digits, \u with up to four, \U with up
// to eight (as far as U+10FFFF); any other character stands for itself.
void TclBackslash(std::string_view text, size_t& i, std::string& word) {
  ++i;
  if (i >= text.size()) {
    word += '\\';
    return;
  }
  const char e = text[i++];
  switch (e) {
    case 'a': word += '\a'; return;
    case 'b': word += '\b'; return;
    case 'f': word += '\f'; return;
    case 'n': word += '\n'; return;
    case 'r': word += '\r'; return;
    case 't': word += '\t'; return;
    case 'v': word += '\v'; return;
    case '\n':
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      word += ' ';
      return;
    case 'x':
    case 'u':
    case 'U': {
      const size_t most = e == 'x' ? 2 : e == 'u' ? 4 : 8;
      uint32_t v = 0;
      size_t n = 0;
      while (n < most && i < text.size() && HexDigit(text[i]) >= 0) {
        const uint32_t next = v * 16 + static_cast<uint32_t>(HexDigit(text[i]));
        if (next > 0x10FFFF) break;
        v = next;
        ++i;
        ++n;
      }
      if (n == 0) word += e;  // no digits: the letter itself
      else Utf8Append(word, static_cast<char32_t>(v));
      return;
    }
    default:
      if (e >= '0' && e <= '7') {
        uint32_t v = static_cast<uint32_t>(e - '0');
        for (int n = 1; n < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++n)
          v = v * 8 + static_cast<uint32_t>(text[i++] - '0');
        Utf8Append(word, static_cast<char32_t>(v & 0xFF));
        return;
      }
      word += e;
  }
}

// One element of a Tcl list from text[i], by Tcl's own rules: one that begins with "{" runs to
// its matching "}" and is taken verbatim (a backslash keeps the next character from the count);
// one that begins with a double quote runs to the next unescaped one; any other runs to the next
// white space, braces and quotes inside it being ordinary characters. Quoted and bare elements
// have their backslash sequences substituted. i ends after the element; braced tells whether it
// was in braces; false when its brace or quote is not closed.
bool TclElement(std::string_view text, size_t& i, std::string& word, bool& braced) {
  word.clear();
  braced = text[i] == '{';
  if (braced) {
    int depth = 1;
    const size_t start = ++i;
    for (; i < text.size(); ++i) {
      if (text[i] == '\\') {
        ++i;
      } else if (text[i] == '{') {
        ++depth;
      } else if (text[i] == '}' && --depth == 0) {
        word.assign(text.substr(start, i - start));
        ++i;
        return true;
      }
    }
    word.assign(text.substr(start));
    i = text.size();
    return false;
  }
  const bool quoted = text[i] == '"';
  if (quoted) ++i;
  while (i < text.size()) {
    const char c = text[i];
    if (quoted ? c == '"' : TclSpace(c)) break;
    if (c == '\\') {
      TclBackslash(text, i, word);
    } else {
      word += c;
      ++i;
    }
  }
  if (!quoted) return true;
  if (i >= text.size()) return false;
  ++i;  // the closing quote
  return true;
}

}  // namespace

std::vector<TGeoPair> SplitGeoPairs(std::string_view line, bool* complete) {
  std::vector<TGeoPair> pairs;
  bool closed = true;
  std::string group, word;
  size_t i = 0;
  while (i < line.size()) {
    if (TclSpace(line[i])) {
      ++i;
      continue;
    }
    bool braced = false;
    if (!TclElement(line, i, group, braced)) closed = false;
    if (!braced) continue;  // text outside braces
    TGeoPair words;
    size_t k = 0;
    while (k < group.size()) {
      if (TclSpace(group[k])) {
        ++k;
        continue;
      }
      bool inner = false;
      if (!TclElement(group, k, word, inner)) closed = false;
      words.push_back(word);
      // a word in braces or quotes ends at its brace or quote, even where a blank should follow
    }
    pairs.push_back(std::move(words));
  }
  if (complete) *complete = closed;
  return pairs;
}

}  // namespace kv

using namespace kv;

namespace {

constexpr double kRadToDeg = 180.0 / M_PI;

bool ReadGeo(const std::string& FileName, TJkv& Rec) {
  DebugLog("kvmx.import_geo_mjk.begin");
  const std::vector<std::string> lines = ReadRawLines(FileName);
  const std::string file = FileNameOnly(FileName);
  const double date = FileDateOnly(FileName);
  Rec.ApCount = 0;
  Rec.MpCount = 0;
  Rec.Header = {};
  Rec.Header[0] = RecordNameOf(FileName);
  std::string station, stationCode, target;  // names carry over to lines without them
  size_t n = 0;
  for (const std::string& raw : lines) {
    ++n;
    const std::vector<TGeoPair> pairs = SplitGeoPairs(Cp1250ToUtf8(raw));
    // Keys are compared whole: {21 ...} or {51 ...} opens nothing.
    bool isStation = false, isObs = false;
    for (const TGeoPair& p : pairs) {
      if (p.empty()) continue;
      if (p[0] == "2") isStation = true;
      if (p[0] == "5") isObs = true;
    }
    if (!isStation && !isObs) continue;
    auto number = [&](const std::string& code, const std::string& value) {
      double v = 0;
      if (!ParseNumber(value, v)) FailImport(FileName, n, "a(z) {" + code + "} érték nem szám: '" + value + "'");
      return v;
    };
    if (isStation) {
      double h = 0;
      stationCode.clear();
      for (const TGeoPair& p : pairs) {
        if (p.size() != 2) continue;
        if (p[0] == "2") station = p[1];
        else if (p[0] == "3") h = number(p[0], p[1]);
        else if (p[0] == "4") stationCode = p[1];
      }
      TJkvAp& a = AddStation(Rec, FileName, n);
      a.Psz = StoredPointName(station);
      a.Jel = StoredCode(stationCode);
      a.H = h;
      a.Zk = kJkvNoValue;
      a.Datum = date;
      a.Mjk = CutChars(Rec.Header[0], kJkvApTextLen);
      a.Tag = 1;
      a.RpCalc = 0;
    }
    if (isObs) {
      double l = kJkvNoValue, z = kJkvNoValue, t = kJkvNoValue, jm = 0;
      double reference = kJkvNoValue, horizontal = kJkvNoValue;  // codes 21 and 11
      std::string code = stationCode;  // an observation without its own code takes the station's
      for (const TGeoPair& p : pairs) {
        if (p.size() != 2) continue;
        if (p[0] == "5") target = p[1];
        else if (p[0] == "4") code = p[1];
        else if (p[0] == "6") jm = number(p[0], p[1]);
        else if (p[0] == "7") l = number(p[0], p[1]) * kRadToDeg;
        else if (p[0] == "21") reference = number(p[0], p[1]) * kRadToDeg;
        else if (p[0] == "8") z = number(p[0], p[1]) * kRadToDeg;
        else if (p[0] == "9") t = number(p[0], p[1]);
        else if (p[0] == "11") horizontal = number(p[0], p[1]);
      }
      z = CheckedZenith(z, FileName, n);
      // A sighting of an orienting point carries its direction as code 21; code 7 wins.
      const bool orienting = !HasValue(l) && HasValue(reference);
      if (orienting) l = reference;
      // A horizontal distance without a zenith angle stays what it is: no zenith, the distance
      // horizontal (the computations reduce no slope and give no height from it).
      if (!HasValue(t) && HasValue(horizontal) && !SlopeFromHorizontal(horizontal, z, t) && HasValue(z)) {
        z = kJkvNoValue;
        AddImportAssumed(file + " " + std::to_string(n) +
                         ". sor: a vízszintes távolsághoz tartozó zenitszög 0 vagy 180 fok, zenitszög nélkül olvasva");
      }
      TJkvMp& m = AddObservation(Rec, FileName, n);
      if (Rec.ApCount == 0) {
        m.Ap = kJkvNoStation;
        AddImportAssumed(file + " " + std::to_string(n) + ". sor: mérés az első álláspont előtt, álláspont nélküli mérésként olvasva");
      } else {
        m.Ap = Rec.ApCount;
      }
      m.Psz = StoredPointName(target);
      m.Jel = StoredCode(code);
      m.Jm = jm;
      m.Apt = orienting || MatchRptFelt(m.Psz, m.Jel) ? 1 : 0;
      m.L = l;
      m.Z = z;
      m.T = t;
      m.L1 = m.L2 = m.Z1 = m.Z2 = m.T1 = m.T2 = m.Tir = kJkvNoValue;
    }
  }
  DebugLog("kvmx.import_geo_mjk.end");
  return Rec.ApCount > 0 && Rec.MpCount > 0;
}

}  // namespace

extern "C" {

bool import_geo_mjk(const std::string& FileName, TJkv& Rec, bool /*Flag*/) {
  return RunImport(FileName, Rec, [&] { return ReadGeo(FileName, Rec); });
}

void export_geo_mjk(const TJkv&, const TApIDList&, const std::string&) {
  Ui().Message(MsgKind::Warning, "Ez a funkció még nem készült el", kAppTitle);
}

}  // extern "C"
