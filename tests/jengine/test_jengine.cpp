#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "jengine/jengine.h"

using jengine::JValue;
using jengine::TJDLLServer;

namespace {

class JEngine : public ::testing::Test {
 protected:
  void SetUp() override { j.Connect(); }
  void TearDown() override { j.Quit(); }
  JValue Get(const char* name) {
    JValue v;
    EXPECT_EQ(j.Get(name, v), jengine::kOk) << name;
    return v;
  }
  void Expect(const char* name, std::vector<size_t> shape, std::vector<double> data, double tol = 1e-12) {
    const JValue v = Get(name);
    EXPECT_EQ(v.Shape, shape) << name;
    ASSERT_EQ(v.Data.size(), data.size()) << name;
    for (size_t i = 0; i < data.size(); ++i) EXPECT_NEAR(v.Data[i], data[i], tol) << name << "[" << i << "]";
  }
  TJDLLServer j;
};

TEST_F(JEngine, NounsShapesAndJNegatives) {
  ASSERT_EQ(j.Do("a=. 2 2 $ 1 2 3 4"), 0);
  Expect("a", {2, 2}, {1, 2, 3, 4});
  EXPECT_EQ(Get("a").At(1, 0), 3);
  ASSERT_EQ(j.Do("v=. 3 $  _1.500 2  _0.25"), 0);
  Expect("v", {3}, {-1.5, 2, -0.25});
  ASSERT_EQ(j.Do("c=. 2 3 $ 7"), 0);  // $ repeats its items
  Expect("c", {2, 3}, {7, 7, 7, 7, 7, 7});
  ASSERT_EQ(j.Do(L"i=. 1"), 0);
  Expect("i", {}, {1});
}

TEST_F(JEngine, MeanRowOperationsAndProduct) {
  ASSERT_EQ(j.Do("k=. 3 2 $   1.000 10.000  2.000 20.000  6.000 _3.000"), 0);
  ASSERT_EQ(j.Do("sp=. +/ %#"), 0);
  ASSERT_EQ(j.Do("s=. sp k"), 0);
  Expect("s", {2}, {3, 9});
  ASSERT_EQ(j.Do("sk=. k-\"1 s"), 0);
  Expect("sk", {3, 2}, {-2, 1, -1, 11, 3, -12});
  ASSERT_EQ(j.Do("back=. s+\"1 sk"), 0);
  Expect("back", {3, 2}, {1, 10, 2, 20, 6, -3});
  // [1 2] . [[1 2] [3 4]] = [7 10]; then the centroid added row-wise.
  ASSERT_EQ(j.Do("r=. 2 2 $ 1 2 3 4"), 0);
  ASSERT_EQ(j.Do("p1=. 1 2 $ 1 2"), 0);
  ASSERT_EQ(j.Do("p2=. s+\"1 p1 +/ .* r"), 0);
  Expect("p2", {1, 2}, {10, 19});
  EXPECT_EQ(Get("p2").At(0, 1), 19);
  JValue sp;
  EXPECT_NE(j.Get("sp", sp), 0);  // a verb is no value
}

TEST_F(JEngine, LeastSquares) {
  // y R = x exactly with R = [[2 3] [4 5]].
  ASSERT_EQ(j.Do("y=. 3 2 $ 1 0 0 1 1 1"), 0);
  ASSERT_EQ(j.Do("x=. 3 2 $ 2 3 4 5 6 8"), 0);
  ASSERT_EQ(j.Do("r=. x %. y"), 0);
  Expect("r", {2, 2}, {2, 3, 4, 5}, 1e-12);
  // One column of ones: the least-squares value is the mean, 3.
  ASSERT_EQ(j.Do("o=. 3 1 $ 1 1 1"), 0);
  ASSERT_EQ(j.Do("m=. 1 6 2 %. o"), 0);
  Expect("m", {1}, {3}, 1e-12);
}

TEST_F(JEngine, ParenthesesAndScalarDivision) {
  // The seven-parameter back sentence: ((g - d) . r) % m.
  ASSERT_EQ(j.Do("r=. 3 3 $  0 1 0  _1 0 0  0 0 1"), 0);
  ASSERT_EQ(j.Do("g=. 1 3 $  11 22 33"), 0);
  ASSERT_EQ(j.Do("d=. 1 3 $  1 2 3"), 0);
  ASSERT_EQ(j.Do("m=.  2"), 0);
  ASSERT_EQ(j.Do("h=. ((g-d) +/ .* r) % m"), 0);
  // (10 20 30) . r = (-20 10 30); halved.
  Expect("h", {1, 3}, {-10, 5, 15});
}

TEST_F(JEngine, RefusalsGiveCodesAndClearTheName) {
  ASSERT_EQ(j.Do("r12=. 2 2 $ 1 0 0 1"), 0);
  // Collinear centred points: %. has no solution, and the old r12 is gone.
  ASSERT_EQ(j.Do("a=. 3 2 $ _1 _2 0 0 1 2"), 0);
  ASSERT_EQ(j.Do("b=. 3 2 $ 5 1 0 0 _5 _1"), 0);
  EXPECT_EQ(j.Do("r12=. b %. a"), jengine::kDomainError);
  JValue v;
  EXPECT_NE(j.Get("r12", v), 0);
  const char* bad[] = {
      "1 2 3",                 // no assignment
      "x=. 1 2 3 + 4 5",       // lengths disagree
      "x=. 3 ! 4",             // a verb we do not speak
      "x=. nothere + 1",       // undefined name
      "x=. (1 2",              // unbalanced
      "x=. 2 2 $ 1 2.5.5",     // not a number
  };
  for (const char* s : bad) EXPECT_NE(j.Do(s), 0) << s;
  // A "-" written into a number is J's minus verb: "1 -2" is 1 minus 2, not a list.
  ASSERT_EQ(j.Do("x=. 1 -2"), 0);
  Expect("x", {}, {-1});
  EXPECT_NE(j.Do(L"x=. 1 \u00e9 2"), 0);
}

TEST(JEngineConnection, NamesOutliveTheConnectionUntilQuit) {
  {
    TJDLLServer a;
    EXPECT_EQ(a.Do("q=. 1"), jengine::kNotConnected);
    a.AutoConnect = true;
    ASSERT_EQ(a.Do("q=. 5"), 0);
  }
  TJDLLServer b;
  b.Connect();
  JValue v;
  ASSERT_EQ(b.Get("q", v), 0);
  EXPECT_EQ(v.Data[0], 5);
  {
    TJDLLServer c;
    c.AutoConnect = c.AutoQuit = true;
    c.Do("z=. 1");
  }  // c quits the engine when it goes
  EXPECT_NE(b.Get("q", v), 0);
}

// The sentences the transformations send, in their order, with the names each leaves to read.
struct Script {
  std::vector<std::string> sentences;
  std::vector<const char*> read;
};

std::vector<Script> TransformationScripts(const std::string& point) {
  return {
      // a plane set applied
      {{"r=. 2 2 $ 0.99991234 0.01234567 _0.01234567 0.99991234", "s1=. 2 $ _1234.500 4321.250",
        "s2=. 2 $ 650000.000 200000.000", "p1=. 1 2 $ " + point, "sp1=. p1-\"1 s1", "p2=. s2+\"1 sp1 +/ .* r"},
       {"r", "s1", "s2", "p1", "sp1", "p2"}},
      // a plane fit
      {{"k1=. 3 2 $   1.000 10.000  2.000 20.000  6.000 _3.000", "k2=. 3 2 $   " + point + "  2.500 19.000  7.125 _2.000",
        "sp=. +/ %#", "s1=. sp k1", "s2=. sp k2", "sk1=. k1-\"1 s1", "sk2=. k2-\"1 s2", "r12=. sk2 %. sk1",
        "r21=. sk1 %. sk2"},
       {"s1", "s2", "sk1", "sk2", "r12", "r21"}},
      // a WGS84-EOV set applied, and the 7-parameter inverse
      {{"r=. 3 3 $ 0.99999898 _0.00000181 0.00000052 0.00000181 0.99999898 _0.00000151 _0.00000052 "
        "0.00000151 0.99999898",
        "s1=. 3 $ 4081936.512 1429632.250 4702124.875", "s2=. 3 $ 4081884.000 1429704.125 4702139.500",
        "p1=. 1 3 $  " + point + " 4702000.000", "sp1=. p1-\"1 s1", "p2=. s2+\"1 sp1 +/ .* r",
        "r=. 3 3 $  0.999999999 0.000001808 _0.000000515 _0.000001808 0.999999999 _0.000001513 0.000000515 "
        "0.000001513 0.999999999",
        "g=. 1 3 $ " + point + " 4702000.000", "d=. 1 3 $ _52.684 71.194 13.975", "m=. 1.000001019",
        "h=. ((g-d) +/ .* r) % m"},
       {"p2", "h"}},
      // a WGS84-EOV fit of four points
      {{"k1=. 4 3 $   4081936.512 1429632.250 4702124.875  4091936.000 1419632.500 4698124.250  " + point +
            " 4712124.000  4085936.125 1439632.750 4692124.500",
        "k2=. 4 3 $   4081884.000 1429704.125 4702139.500  4091883.250 1419704.000 4698139.750  " + point +
            " 4712139.125  4085883.500 1439704.250 4692139.000",
        "sp=. +/ %#", "s1=. sp k1", "s2=. sp k2", "sk1=. k1-\"1 s1", "sk2=. k2-\"1 s2", "r12=. sk2 %. sk1",
        "r21=. sk1 %. sk2"},
       {"s1", "s2", "r12", "r21"}},
  };
}

// Every code and every value read, to the last bit.
std::vector<std::vector<uint64_t>> RunScripts(TJDLLServer& j, const std::vector<Script>& scripts) {
  std::vector<std::vector<uint64_t>> out;
  for (const Script& s : scripts) {
    for (const std::string& sentence : s.sentences) out.push_back({uint64_t(j.Do(sentence))});
    for (const char* name : s.read) {
      JValue v;
      std::vector<uint64_t> bits{uint64_t(j.Get(name, v))};
      for (size_t d : v.Shape) bits.push_back(d);
      for (double x : v.Data) bits.push_back(std::bit_cast<uint64_t>(x));
      out.push_back(bits);
    }
  }
  return out;
}

TEST_F(JEngine, KeptSentencesGiveTheValuesOfSentencesReadAgain) {
  const char* points[] = {"123.456 _789.012", "4081000.250 1430000.125", "_0.500 0.001", "3.000 4.000"};
  for (const char* point : points) {
    const std::vector<Script> scripts = TransformationScripts(point);
    jengine::SetSentenceCache(false);
    const auto read = RunScripts(j, scripts);
    EXPECT_EQ(jengine::SentenceCacheSize(), 0u);
    j.Quit();
    j.Connect();
    jengine::SetSentenceCache(true);
    const auto first = RunScripts(j, scripts);
    const auto again = RunScripts(j, scripts);  // every sentence now from its kept words
    EXPECT_GT(jengine::SentenceCacheSize(), 20u);
    EXPECT_EQ(first, read) << point;
    EXPECT_EQ(again, read) << point;
    for (const auto& v : read) EXPECT_EQ(v[0], 0u) << point;  // every sentence ran
  }
}

TEST_F(JEngine, KeptSentencesReadWhatTheNamesHoldNow) {
  // A sentence of names computes with their present values; a sentence of numbers alone gives its
  // value again even after its name was given another.
  ASSERT_EQ(j.Do("a=. 2 $ 1 2"), 0);
  ASSERT_EQ(j.Do("b=. a + 10"), 0);
  Expect("b", {2}, {11, 12});
  ASSERT_EQ(j.Do("a=. 2 $ 5 6"), 0);
  ASSERT_EQ(j.Do("b=. a + 10"), 0);
  Expect("b", {2}, {15, 16});
  ASSERT_EQ(j.Do("a=. 7"), 0);
  ASSERT_EQ(j.Do("a=. 2 $ 1 2"), 0);
  Expect("a", {2}, {1, 2});
  // A name's kind decides the meaning each time: sp the mean verb, then a noun.
  ASSERT_EQ(j.Do("k=. 2 2 $ 1 2 3 4"), 0);
  ASSERT_EQ(j.Do("sp=. +/ %#"), 0);
  ASSERT_EQ(j.Do("s=. sp k"), 0);
  Expect("s", {2}, {2, 3});
  ASSERT_EQ(j.Do("sp=. 3"), 0);
  EXPECT_EQ(j.Do("s=. sp k"), jengine::kSyntaxError);
  JValue v;
  EXPECT_NE(j.Get("s", v), 0);
  // A name gone: the kept sentence fails as a new one does, and runs again once it is back.
  ASSERT_EQ(j.Do("c=. b - 1"), 0);
  j.Quit();
  j.Connect();
  EXPECT_EQ(j.Do("c=. b - 1"), jengine::kValueError);
  ASSERT_EQ(j.Do("b=. 4"), 0);
  ASSERT_EQ(j.Do("c=. b - 1"), 0);
  Expect("c", {}, {3});
}

TEST_F(JEngine, KeptSentencesAreBounded) {
  for (int i = 0; i < int(3 * jengine::kSentenceCacheMax); ++i) {
    ASSERT_EQ(j.Do("x=. " + std::to_string(i)), 0);
    ASSERT_LE(jengine::SentenceCacheSize(), jengine::kSentenceCacheMax);
  }
  Expect("x", {}, {double(3 * jengine::kSentenceCacheMax - 1)});
  jengine::SetSentenceCache(false);
  jengine::SetSentenceCache(true);
  std::string longer = "y=. 1";
  while (longer.size() <= jengine::kSentenceCacheMaxText) longer += " 1";
  ASSERT_EQ(j.Do(longer), 0);
  EXPECT_EQ(jengine::SentenceCacheSize(), 0u);
  EXPECT_EQ(Get("y").Data.size(), (longer.size() - 3) / 2);
}

TEST_F(JEngine, NounsSetDirectlyAreThoseOfTheirSentences) {
  const size_t shape[] = {2, 2};
  const double data[] = {1.5, -2, 3, 0.125};
  ASSERT_EQ(j.Set("a", shape, data), 0);
  ASSERT_EQ(j.Do("b=. 2 2 $ 1.5 _2 3 0.125"), 0);
  const JValue a = Get("a"), b = Get("b");
  EXPECT_EQ(a.Shape, b.Shape);
  EXPECT_EQ(a.Data, b.Data);
  const double one[] = {2};
  ASSERT_EQ(j.Set("m", {}, one), 0);
  ASSERT_EQ(j.Do("c=. a % m"), 0);
  Expect("c", {2, 2}, {0.75, -1, 1.5, 0.0625});
  // Refused: no name, a count other than the shape's, a NaN (which leaves the name empty).
  EXPECT_EQ(j.Set("1a", shape, data), jengine::kSyntaxError);
  EXPECT_EQ(j.Set("a", shape, one), jengine::kLengthError);
  const double nan[] = {1, 2, NAN, 4};
  EXPECT_EQ(j.Set("a", shape, nan), jengine::kDomainError);
  JValue v;
  EXPECT_NE(j.Get("a", v), 0);
  // A verb's name takes a noun.
  ASSERT_EQ(j.Do("sp=. +/ %#"), 0);
  ASSERT_EQ(j.Set("sp", {}, one), 0);
  Expect("sp", {}, {2});
  TJDLLServer off;
  EXPECT_EQ(off.Set("a", shape, data), jengine::kNotConnected);
}

}  // namespace
