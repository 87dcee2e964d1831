/*
 * Checks the expression solver through its two entry points, one taking a whole expression as text
 * and one taking a function name with its arguments ready as numbers. Both write into a Value,
 * which holds either one number or, for the polar and rectangular conversions, a pair. Most tests
 * walk a table of texts and expected results, and the text is printed on a mismatch so the failing
 * row can be found. The refusal tests expect an exception and, for expression texts, a result left
 * untouched.
 */
#include "kvinterpreter/kvinterpreter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using kvinterpreter::Call_Func;
using kvinterpreter::ConversionError;
using kvinterpreter::Solve_Expression;
using kvinterpreter::SolveError;
using kvinterpreter::Value;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;

// AsDouble throws on a two-value result, so this helper suits single-number expressions only; a
// pair goes through SolvePair.
double Solve(const std::string& text) {
  Value v;
  Solve_Expression(text.c_str(), v);
  return v.AsDouble();
}

// A function returning a value cannot use ASSERT_TRUE, so a wrong kind is recorded and the items
// are returned anyway. The caller must check the size before indexing.
std::vector<double> SolvePair(const std::string& text) {
  Value v;
  Solve_Expression(text.c_str(), v);
  EXPECT_TRUE(v.IsArray) << text;
  return v.Items;
}

// tol is an absolute difference; 0 demands the very same double, which suits results that come out
// exact.
struct Case {
  const char* text;
  double expected;
  double tol;
};

TEST(SolveExpression, ArithmeticNumbersAndPrecedence) {
  const Case cases[] = {
      {"40+2*5", 50, 0},
      {"1.5E-5*2", 3e-5, 1e-20},
      {"1.5e-5", 1.5e-5, 0},
      {"20/sqrt(0.4)", 20 / std::sqrt(0.4), 0},
      {"1.2*1.25*(6+1.5*12)", 1.2 * 1.25 * (6 + 1.5 * 12), 1e-12},
      {"-2^2", -4, 0},  // the sign binds looser than the power
      {"2^3^2", 512, 0},  // the power groups to the right
      {"(1+2)*3", 9, 0},
      {"7/2-0.5", 3, 0},
      {"2*-3", -6, 0},
      {"+4", 4, 0},
      {"  16 / 4 / 2 ", 2, 0},
      {".5+5.", 5.5, 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(Solve(c.text), c.expected, c.tol) << c.text;
}

// Halves round away from zero (2.5 to 3, -2.5 to -3), and log takes its base first, so log(2,8) is
// 3.
TEST(SolveExpression, FunctionTableInAnyCase) {
  const Case cases[] = {
      {"SQRT(16)", 4, 0},
      {"Sqr(3)", 9, 0},
      {"power(2,10)", 1024, 0},
      {"power(10,-2)", 0.01, 1e-18},
      {"log(10,1000)", 3, 0},
      {"log(2,8)", 3, 0},
      {"log(3,81)", 4, 1e-14},
      {"ln(exp(2))", 2, 1e-15},
      {"round(2.5)", 3, 0},
      {"round(-2.5)", -3, 0},
      {"round(2.4999)", 2, 0},
      {"trunc(-2.7)", -2, 0},
      {"2*PI", 2 * kPi, 0},
      {"sin(pi/6)", 0.5, 1e-15},
      {"SinDeg(30)", 0.5, 1e-15},
      {"sindms(30.3000)", std::sin(30.5 * kDeg), 1e-15},
      {"cosdeg(60)", 0.5, 1e-15},
      {"tandeg(45)", 1, 1e-15},
      {"tandms(45)", 1, 1e-15},
      {"arctan(1)", kPi / 4, 1e-15},
      {"arctandeg(1)", 45, 1e-12},
      {"arcsindeg(0.5)", 30, 1e-12},
      {"arcsindms(sindms(30.1530))", 30.1530, 1e-9},
      {"arccosdms(0.5)", 60, 1e-9},
      {"arccos(-1)", kPi, 1e-15},
  };
  for (const Case& c : cases) EXPECT_NEAR(Solve(c.text), c.expected, c.tol) << c.text;
}

// The dms form packs an angle as degrees.MMSS with decimals of seconds after: 10.203025 is 10
// degrees 20 minutes 30.25 seconds. Going back, 47.1234 degrees has 7.404 minutes, so 7 minutes
// 24.24 seconds, written 47.072424. Just under 360 degrees, the seconds must stay 59.999964 and
// not carry into the next minute.
TEST(SolveExpression, AngleConversions) {
  const Case cases[] = {
      {"dmsdeg(12.3000)", 12.5, 1e-14},
      {"dmsdeg(-12.30)", -12.5, 1e-14},
      {"dmsdeg(10.203025)", 10 + 20 / 60.0 + 30.25 / 3600, 1e-13},
      {"degdms(12.5)", 12.3, 1e-14},
      {"degdms(12.2)", 12.12, 1e-14},  // not 12.1159999...
      {"degdms(-0.5)", -0.3, 1e-14},
      {"degdms(359.99999999)", 359.5959999964, 1e-9},
      {"raddeg(pi)", 180, 1e-12},
      {"degrad(180)", kPi, 1e-15},
      {"dmsrad(90)", kPi / 2, 1e-15},
      {"dmsrad(45.3000)", 45.5 * kDeg, 1e-15},
      {"raddms(pi/4)", 45, 1e-12},
      {"raddms(degrad(47.1234))", 47.072424, 1e-9},
  };
  for (const Case& c : cases) EXPECT_NEAR(Solve(c.text), c.expected, c.tol) << c.text;
}

// The angle is counted from the first argument's axis towards the second's: (0, -2) points to -90
// degrees, given as 270.
TEST(SolveExpression, PolAndRecGiveTwoValues) {
  struct PairCase {
    const char* text;
    double a, b;
  };
  const PairCase cases[] = {
      {"pol(3,4)", 5, std::atan2(4.0, 3.0)},
      {"POLDEG(0, -2)", 2, 270},  // the angle lies in [0, 360)
      {"poldeg(-1,0)", 1, 180},
      {"poldms(1,1)", std::sqrt(2.0), 45},
      {"poldms(3,4)", 5, 53.07483685},  // 53 degrees 7 minutes 48.3685 seconds
      {"recdeg(2, 90)", 0, 2},
      {"rec(2, pi)", -2, 0},
      {"recdms(10, 30.3000)", 10 * std::cos(30.5 * kDeg), 10 * std::sin(30.5 * kDeg)},
      {" RecDeg (1+1, 45*2) ", 0, 2},
      {"pol(sqr(3), power(4,2))", std::hypot(9.0, 16.0), std::atan2(16.0, 9.0)},
  };
  for (const PairCase& c : cases) {
    const std::vector<double> r = SolvePair(c.text);
    ASSERT_EQ(r.size(), 2u) << c.text;
    // In a dms result 0.0001 is one second, so this tolerance allows a hundredth of a second.
    EXPECT_NEAR(r[0], c.a, 1e-6) << c.text;
    EXPECT_NEAR(r[1], c.b, 1e-6) << c.text;
  }
  // The two-result form is not a number.
  Value v;
  Solve_Expression("pol(3,4)", v);
  // Solving the pair succeeds; only reading it as one number throws, and with a different
  // exception type than a refused expression.
  EXPECT_THROW(v.AsDouble(), ConversionError);
}

TEST(SolveExpression, RejectsWhatIsNotAValidComputableExpression) {
  const char* bad[] = {
      "", "   ", "1+", "2*(3", "(2))", "foo(1)", "x", "sin(1,2)", "power(2, )", "log(5)",
      "1/0", "sqrt(-1)", "ln(0)", "arcsin(2)", "log(1, 5)",
      "1,2",           // a list of values is no single expression
      "2*pol(3,4)",    // two results cannot take part in arithmetic
      "pol(3,4)+1", "pol(3)", "pol(1,2,3)",
      "a=1", "1<2", "1?2:3", "\"x\"", "2 & 3", "2;3", "1.5,5", "2e",
      "sum(1,2)", "min(1,2)", "_pi", "rint(2.5)", "abs(-1)",  // the parser library's own extras stay out
  };
  for (const char* text : bad) {
    Value v;
    // A marker value that no refused text may overwrite, so a partly computed result would show up
    // here.
    v.Items = {42};
    EXPECT_THROW(Solve_Expression(text, v), SolveError) << '"' << text << '"';
    ASSERT_EQ(v.Items.size(), 1u) << text;  // the result stays as it was
    EXPECT_EQ(v.Items[0], 42) << text;
  }
  Value v;
  EXPECT_THROW(Solve_Expression(nullptr, v), SolveError);
}

// The name is matched without regard to case or surrounding blanks, and one Value is reused, so
// each call must replace what the last one left.
TEST(CallFunc, CallsTableEntriesByName) {
  Value v;
  Call_Func(v, "pi", {});
  EXPECT_EQ(v.AsDouble(), kPi);
  Call_Func(v, " SQRT ", {9});
  EXPECT_EQ(v.AsDouble(), 3);
  Call_Func(v, "power", {2, 3});
  EXPECT_EQ(v.AsDouble(), 8);
  Call_Func(v, "poldeg", {0, 5});
  ASSERT_TRUE(v.IsArray);
  EXPECT_NEAR(v.Items[0], 5, 1e-12);
  EXPECT_NEAR(v.Items[1], 90, 1e-12);

  EXPECT_THROW(Call_Func(v, "sqrt", {}), SolveError);
  EXPECT_THROW(Call_Func(v, "sqrt", {-4}), SolveError);
  EXPECT_THROW(Call_Func(v, "nosuch", {}), SolveError);
  // The name must be a table entry; text that would solve as an expression is refused here.
  EXPECT_THROW(Call_Func(v, "1+2", {}), SolveError);
}

}  // namespace
