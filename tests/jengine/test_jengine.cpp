#include <gtest/gtest.h>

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

}  // namespace
