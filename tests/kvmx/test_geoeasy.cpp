#include "kvmx/geoeasy.h"

#include <cmath>
#include <filesystem>

#include "common/uiport.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"
#include "kvmx_fixtures.h"

using namespace kv;
using kvtest::Data;

namespace {

constexpr int32_t kGeoFilter = 8;
constexpr double kRad = 180.0 / M_PI;

class GeoEasy : public kvtest::KvmxTest {};

}  // namespace

// A station with base and detail sightings; lines whose keys only begin with 2 or 5 ({21 ...},
// {51 ...}) are neither; an observation's own code 4, a code value with blanks ignored; a second
// station without code whose sighting takes none.
TEST_F(GeoEasy, FieldBook) {
  TJkv r;
  ASSERT_TRUE(import_geo_mjk(Data("geo/terep.geo"), r, false)) << ImportNoteText();
  EXPECT_EQ(r.Header[0], "terep");
  ASSERT_EQ(r.ApCount, 2);
  ASSERT_EQ(r.MpCount, 4);
  const TJkvAp& s = r.Ap[1];
  EXPECT_EQ(s.Psz, "100");
  EXPECT_EQ(s.Jel, "FA");
  EXPECT_DOUBLE_EQ(s.H, 1.55);
  EXPECT_EQ(s.Zk, kJkvNoValue);
  EXPECT_EQ(s.Tag, 1);
  EXPECT_EQ(s.Mjk, "terep");
  EXPECT_EQ(s.Datum, FileDateOnly(Data("geo/terep.geo")));
  const TJkvMp& m = r.Mp[1];
  EXPECT_EQ(m.Ap, 1);
  EXPECT_EQ(m.Psz, "101");
  EXPECT_EQ(m.Jel, "FA");  // the station's code
  EXPECT_DOUBLE_EQ(m.Jm, 1.5);
  EXPECT_NEAR(m.L, 90.0, 1e-5);
  EXPECT_NEAR(m.Z, 90.0, 1e-5);
  EXPECT_DOUBLE_EQ(m.T, 25.31);
  EXPECT_EQ(m.L1, kJkvNoValue);
  EXPECT_EQ(m.Tir, kJkvNoValue);
  EXPECT_EQ(m.Apt, MatchRptFelt("101", "FA") ? 1 : 0);
  const TJkvMp& own = r.Mp[2];
  EXPECT_EQ(own.Psz, "102");
  EXPECT_EQ(own.Jel, "KERT");
  EXPECT_NEAR(own.Z, 1.6 * kRad, 1e-9);
  EXPECT_EQ(own.T, kJkvNoValue);  // no code 9: no distance
  EXPECT_EQ(r.Mp[3].Jel, "FA");   // {4 ket szo} has blanks: ignored
  EXPECT_EQ(r.Mp[3].Z, kJkvNoValue);
  EXPECT_EQ(r.Mp[4].Ap, 2);
  EXPECT_EQ(r.Mp[4].Jel, "");
  EXPECT_DOUBLE_EQ(r.Mp[4].T, 120.5);
}

TEST_F(GeoEasy, BadContent) {
  struct Case {
    const char* text;
    bool ok;
    int32_t ap;  // station of the first observation when ok
  } cases[] = {
      {"{2 0}\r\n{2 1} {3 magas}\r\n{5 2} {7 1.0}\r\n", false, 0},
      {"{2 1}\r\n{5 2} {9 10,5}\r\n", false, 0},
      {"{5 2} {7 1.0}\r\n{2 1}\r\n{5 3} {7 1.0}\r\n", true, kJkvNoStation},
  };
  for (const Case& c : cases) {
    const std::string f = kvtest::Scratch("hibas.geo");
    kvtest::WriteBytes(f, c.text);
    TJkv r;
    EXPECT_EQ(import_geo_mjk(f, r, false), c.ok) << c.text;
    if (c.ok)
      EXPECT_EQ(r.Mp[1].Ap, c.ap);
    else
      EXPECT_NE(ImportFailureText().find("hibas.geo 2. sor"), std::string::npos) << ImportFailureText();
  }
}

TEST_F(GeoEasy, ExportWritesNothing) {
  ScriptedUiPort ui;
  UiPortScope scope{ui};
  const std::string f = kvtest::Scratch("ki.geo");
  std::filesystem::remove(f);
  TJkv r;
  export_geo_mjk(r, {}, f);
  EXPECT_FALSE(std::filesystem::exists(f));
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "Ez a funkció még nem készült el");
  EXPECT_EQ(ui.shown[0].caption, "Kovandor");
  EXPECT_EQ(ui.shown[0].kind, MsgKind::Warning);
}

TEST_F(GeoEasy, BothDispatchers) {
  TJkv a, b;
  ASSERT_TRUE(import_mjk_auto(Data("geo/terep.geo"), a, false)) << ImportNoteText();
  ASSERT_TRUE(import_mjk_by_type(Data("geo/terep.geo"), b, false, kGeoFilter));
  EXPECT_EQ(a.MpCount, 4);
  EXPECT_TRUE(JkvEqual(a, b));
}

// The braces read as Tcl reads a list of lists: blanks and tabs around the words, no blank
// needed between two pairs, a braced or quoted word with blanks is one word.
TEST_F(GeoEasy, PairsAreTclLists) {
  using P = std::vector<TGeoPair>;
  struct Case {
    const char* line;
    P pairs;
    bool complete;
  } cases[] = {
      {"{5 P1} {38 650000.000}", P{{"5", "P1"}, {"38", "650000.000"}}, true},
      {"{ 5 P1 }{ 38 650000.000 }", P{{"5", "P1"}, {"38", "650000.000"}}, true},
      {"{\t5\tP1\t}\t{38  1}", P{{"5", "P1"}, {"38", "1"}}, true},
      {"{5 {P 1}} {4 \"fa kert\"}", P{{"5", "P 1"}, {"4", "fa kert"}}, true},
      {"{5 {a {b} c}}", P{{"5", "a {b} c"}}, true},
      {"{5 a\\ b} {4 x\\}y}", P{{"5", "a b"}, {"4", "x}y"}}, true},
      {"szoveg {5 1} vege", P{{"5", "1"}}, true},
      {"{} {5}", P{{}, {"5"}}, true},
      {"{5 1} {37 250000", P{{"5", "1"}, {"37", "250000"}}, false},
      {"{5 {P 1} {37 1}", P{{"5", "P 1", "37 1"}}, false},
      {"{4 \"ket szo}", P{{"4", "ket szo"}}, false},
  };
  for (const Case& c : cases) {
    bool complete = !c.complete;
    EXPECT_EQ(SplitGeoPairs(c.line, &complete), c.pairs) << c.line;
    EXPECT_EQ(complete, c.complete) << c.line;
  }
}

// Horizontal distances (code 11): with a zenith angle the slope distance follows from it (a
// face-II zenith slopes the line as 360 minus it); without one the reading keeps no zenith and the
// distance stays horizontal; a zenith of 0 with a horizontal distance cannot be, and is dropped.
TEST_F(GeoEasy, HorizontalDistancesWithAndWithoutZenith) {
  TJkv r;
  ASSERT_TRUE(import_geo_mjk(Data("geo/vizszintes.geo"), r, false)) << ImportNoteText();
  ASSERT_EQ(r.ApCount, 1);
  ASSERT_EQ(r.MpCount, 3);
  EXPECT_DOUBLE_EQ(r.Ap[1].H, 1.5);
  const TJkvMp& a = r.Mp[1];  // 89.5 degrees: 100 / sin 89.5 = 100 / cos 0.5
  EXPECT_NEAR(a.Z, 89.5, 1e-12);
  EXPECT_NEAR(a.T, 100.0 / std::cos(0.5 / kRad), 1e-9);
  EXPECT_NEAR(a.T, 100.003808, 1e-6);
  const TJkvMp& b = r.Mp[2];
  EXPECT_EQ(b.Apt, 1);  // a reference direction (code 21)
  EXPECT_NEAR(b.L, 90.0, 1e-12);
  EXPECT_EQ(b.Z, kJkvNoValue);
  EXPECT_DOUBLE_EQ(b.T, 80.0);
  const TJkvMp& p = r.Mp[3];
  EXPECT_EQ(p.Jel, "KUT");
  EXPECT_NEAR(p.L, 75.0, 1e-12);
  EXPECT_EQ(p.Z, kJkvNoValue);
  EXPECT_EQ(p.Z1, kJkvNoValue);
  EXPECT_DOUBLE_EQ(p.T, 50.0);
  EXPECT_EQ(ImportNoteText(), "");

  const std::string file = kvtest::Scratch("vizszintes2.geo");
  kvtest::WriteBytes(file, "{2 S}\r\n{5 II} {7 0.1} {8 " + std::to_string(280.0 / kRad) + "} {11 10.0}\r\n"
                           "{5 F} {7 0.2} {8 0} {11 10.0}\r\n");
  TJkv q;
  ASSERT_TRUE(import_geo_mjk(file, q, false)) << ImportNoteText();
  ASSERT_EQ(q.MpCount, 2);
  EXPECT_NEAR(q.Mp[1].T, 10.0 / std::sin(80.0 / kRad), 1e-6);
  EXPECT_EQ(q.Mp[2].Z, kJkvNoValue);
  EXPECT_DOUBLE_EQ(q.Mp[2].T, 10.0);
  ASSERT_EQ(ImportAssumedTexts().size(), 1u);
  EXPECT_NE(ImportAssumedTexts()[0].find("vizszintes2.geo 3. sor: a vízszintes távolsághoz tartozó zenitszög 0"),
            std::string::npos)
      << ImportAssumedTexts()[0];
}

namespace {

// A list element as Tcl writes it: bare when it needs no quoting (braces inside a word, not at
// its start and balanced, are ordinary characters: P{1}), in braces when those can hold it
// (balanced, no backslash at the end), otherwise with backslashes, control characters by their
// letters.
std::string TclQuote(const std::string& w) {
  if (w.empty()) return "{}";
  // braces counted as a braced element counts them: a backslash hides the character after it
  int depth = 0;
  bool balanced = true, braceable = true, special = w[0] == '{' || w[0] == '#';
  for (size_t i = 0; i < w.size(); ++i) {
    const char c = w[i];
    if (std::string(" \t\n\r\v\f[]$;\"\\").find(c) != std::string::npos) special = true;
    if (c == '\\') {
      if (i + 1 == w.size() || w[i + 1] == '\n') braceable = false;
      ++i;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth < 0) {
      balanced = false;
    }
  }
  balanced = balanced && depth == 0;
  if (!special && balanced && w.find_first_of("{}") == std::string::npos) return w;
  if (!special && balanced && w[0] != '{') return w;  // P{1}: braces inside a word are its own
  if (balanced && braceable) return "{" + w + "}";
  std::string out;
  for (const char c : w) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\v': out += "\\v"; break;
      case '\f': out += "\\f"; break;
      default:
        if (std::string(" {}[]$;\"\\").find(c) != std::string::npos) out += '\\';
        out += c;
    }
  }
  return out;
}

std::string TclList(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + TclQuote(w);
  return out;
}

}  // namespace

// Lines written by Tcl's own list rules read back word for word: braces inside a bare word,
// unbalanced braces and blanks escaped, Tcl's control-character escapes, a backslash at the end.
TEST_F(GeoEasy, TclWrittenListsReadBackWordForWord) {
  const std::vector<std::string> words = {
      "P{1}", "-{}bŰ", "a{b",    "}x",         "x{",       "a b",       "\"q\"",   "\r\v\f",       "tab\there",
      "ab\\", "{",     "}",      "",           "[x]$;",    "ő{ű",       "{a} b",   "back\\slash",  "sor\nvég",
      "{a}",  "a}{b",  " szél ", "\\{\\}",     "P 1{",     "#7",        "100",       "}\r\v\f",  "x\\{",
      "tab\tthere{",
  };
  std::string line;
  std::vector<TGeoPair> want;
  for (const std::string& w : words) {
    const std::string pair = TclList({"5", w});
    line += (line.empty() ? "" : " ") + TclQuote(pair);
    want.push_back({"5", w});
    bool complete = false;
    EXPECT_EQ(SplitGeoPairs("{" + pair + "}", &complete), std::vector<TGeoPair>{want.back()}) << pair;
    EXPECT_TRUE(complete) << pair;
  }
  EXPECT_EQ(SplitGeoPairs(line), want) << line;
  // the line of the report: {37 -{}bŰ} is one code and one value
  EXPECT_EQ(SplitGeoPairs("{5 P{1}} {37 -{}bŰ}"), (std::vector<TGeoPair>{{"5", "P{1}"}, {"37", "-{}bŰ"}}));
}

// Tcl's backslash sequences in a bare or quoted word, as Tcl substitutes them; a braced word
// keeps them as written.
TEST_F(GeoEasy, TclBackslashSequences) {
  const struct {
    const char* line;
    std::string word;
  } cases[] = {
      {"{4 a\\rb}", "a\rb"},
      {"{4 a\\vb\\fc}", "a\vb\fc"},
      {"{4 \\a\\b\\n\\t}", "\a\b\n\t"},
      {"{4 \\101\\60\\0601}", "A0" "01"},  // up to three octal digits: \060 then 1
      {"{4 \\x41\\x4g\\xg}", "A\x04gxg"},  // up to two hex digits; none: the letter
      {"{4 \\u0151\\u151x\\uz}", "őőxuz"},
      {"{4 \\U0001F600}", "\xF0\x9F\x98\x80"},
      {"{4 \\q\\\\\\}}", "q\\}"},
      {"{4 \"a\\tb c\"}", "a\tb c"},
      {"{4 {a\\tb}}", "a\\tb"},
      {"{4 \\777}", "\xC3\xBF"},  // octal beyond a byte keeps its low eight bits: U+00FF
  };
  for (const auto& c : cases) {
    const std::vector<TGeoPair> pairs = SplitGeoPairs(c.line);
    ASSERT_EQ(pairs.size(), 1u) << c.line;
    EXPECT_EQ(pairs[0], (TGeoPair{"4", c.word})) << c.line;
  }
  // through the reader: a station named P{1} and a code with an escaped tab
  const std::string file = kvtest::Scratch("tcl.geo");
  kvtest::WriteBytes(file, "{2 P{1}} {3 1.5} {4 \\x46A}\r\n{5 Q{2}} {7 0.5} {9 10.0}\r\n");
  TJkv r;
  ASSERT_TRUE(import_geo_mjk(file, r, false)) << ImportNoteText();
  EXPECT_EQ(r.Ap[1].Psz, "P{1}");
  EXPECT_EQ(r.Ap[1].Jel, "FA");
  EXPECT_EQ(r.Mp[1].Psz, "Q{2}");
}
