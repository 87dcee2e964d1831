#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>

#include "common/koordtext.h"

namespace {

using kv::TKoordText;

// Texts on both sides of the in-place limit, empty, and long UTF-8 (a 20-letter number of
// three-byte characters is 60 bytes, a text before it is cut may be longer still).
std::vector<std::string> Samples() {
  std::string euro20;
  for (int i = 0; i < 20; ++i) euro20 += "€";
  return {"",
          "1",
          std::string(TKoordText::kInline - 1, 'A'),
          std::string(TKoordText::kInline, 'B'),
          std::string(TKoordText::kInline + 1, 'C'),
          "ŐRPONT-ÁÉÍÓÖŐÚÜŰ",  // 2-byte letters across the limit
          euro20,
          euro20 + euro20 + "/12",
          std::string("a\0b", 3),  // an embedded zero byte is text like any other
          std::string(1000, 'x')};
}

TEST(KoordText, HoldsEveryTextWholeAndTerminated) {
  for (const std::string& s : Samples()) {
    const TKoordText t(s);
    EXPECT_EQ(t.size(), s.size());
    EXPECT_EQ(t.empty(), s.empty());
    EXPECT_EQ(std::string(t), s);
    EXPECT_EQ(std::string_view(t), s);
    EXPECT_EQ(t.c_str()[s.size()], '\0') << s.size();
    // Assignment from each kind of text gives the same.
    TKoordText a, b, c;
    a = s;
    b = std::string_view(s);
    if (s.find('\0') == std::string::npos) {
      c = s.c_str();
      EXPECT_EQ(c, s);
    }
    EXPECT_EQ(a, s);
    EXPECT_EQ(b, s);
    EXPECT_EQ(std::string(a.begin(), a.end()), s);
  }
  EXPECT_EQ(sizeof(TKoordText), 15u);
  EXPECT_EQ(alignof(TKoordText), 1u);
}

TEST(KoordText, CopyMoveSwapAndSelfAssignKeepTheText) {
  const auto samples = Samples();
  for (const std::string& s : samples)
    for (const std::string& u : samples) {
      TKoordText a(s), b(u);
      TKoordText copy(a);
      EXPECT_EQ(copy, s);
      copy = b;  // in place <-> on the heap, both ways
      EXPECT_EQ(copy, u);
      EXPECT_EQ(b, u);
      TKoordText moved(std::move(copy));
      EXPECT_EQ(moved, u);
      EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
      moved = std::move(a);
      EXPECT_EQ(moved, s);
      swap(moved, b);
      EXPECT_EQ(moved, u);
      EXPECT_EQ(b, s);
    }
  for (const std::string& s : samples) {
    TKoordText t(s);
    TKoordText& self = t;
    t = self;
    EXPECT_EQ(t, s);
    t = std::move(self);
    EXPECT_EQ(t, s);
    // A part of itself, from its own storage.
    t = t.view().substr(t.size() / 2);
    EXPECT_EQ(t, s.substr(s.size() / 2));
  }
}

TEST(KoordText, ComparesAndHashesAsStdString) {
  const auto samples = Samples();
  for (const std::string& s : samples) {
    EXPECT_EQ(std::hash<TKoordText>{}(TKoordText(s)), std::hash<std::string>{}(s));
    for (const std::string& u : samples) {
      const TKoordText a(s), b(u);
      EXPECT_EQ(a == b, s == u);
      EXPECT_EQ(a < b, s < u) << s << " " << u;
      EXPECT_EQ(a == u, s == u);
      EXPECT_EQ(u == a, s == u);
      EXPECT_EQ(a != std::string_view(u), s != u);
      EXPECT_EQ(a < u, s < u);
      EXPECT_EQ(u > a, u > s);
    }
  }
  // Bytes compare unsigned, as std::string's do: accented letters after ASCII.
  EXPECT_LT(TKoordText("Z"), TKoordText("Á"));
  EXPECT_TRUE(TKoordText("K12") == "K12");
  EXPECT_TRUE("K12" != TKoordText("K13"));

  std::unordered_set<TKoordText> set{TKoordText("1"), TKoordText(std::string(40, 'x'))};
  EXPECT_EQ(set.count(TKoordText(std::string(40, 'x'))), 1u);
  std::map<TKoordText, int> ordered{{TKoordText("B"), 2}, {TKoordText("A"), 1}};
  EXPECT_EQ(ordered.begin()->second, 1);
}

TEST(KoordText, JoinsStreamsAndEditsLikeAString) {
  const TKoordText t("K-12"), longer(std::string(20, 'L'));
  const std::string s = "P";
  EXPECT_EQ(t + "/A", "K-12/A");
  EXPECT_EQ("<" + t, "<K-12");
  EXPECT_EQ(s + t + '!', "PK-12!");
  EXPECT_EQ(t + s, "K-12P");
  EXPECT_EQ(t + longer, "K-12" + std::string(20, 'L'));
  EXPECT_EQ(std::string("a") + t, "aK-12");
  std::ostringstream os;
  os << t << '|' << longer;
  EXPECT_EQ(os.str(), "K-12|" + std::string(20, 'L'));
  EXPECT_EQ(t.find('-'), 1u);
  EXPECT_EQ(t.find("Z"), std::string::npos);
  EXPECT_EQ(t.substr(2), "12");

  TKoordText e = "12345678901234";  // exactly in place
  e += 'X';                         // one over: to the heap
  EXPECT_EQ(e, "12345678901234X");
  e.pop_back();
  EXPECT_EQ(e, "12345678901234");
  e.clear();
  EXPECT_TRUE(e.empty());
  EXPECT_EQ(e.c_str()[0], '\0');
}

}  // namespace
