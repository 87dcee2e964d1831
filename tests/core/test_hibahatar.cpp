/*
 * Solves limit formulas given as text and checks the limits THibahatar derives from them. A value
 * takes the place of {n} or {t} in the formula, and the solver works out the resulting expression.
 * THibahatar chooses the formula by kind and order code and scales what goes in and what comes
 * out. Its built-in formulas hold until an ini section replaces them key by key. The ini files
 * share one temporary folder, so tests must use different file names.
 */
#include "core/hibahatar.h"

#include "kvinterpreter/kvinterpreter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using kv::EvalLimitFormula;
using kv::EvalLimitFormula2;
using kv::THibahatar;

namespace {

constexpr int kBoth = 2, kStart = 4, kNone = 8, kFree = 16;
// Each code is the sum of two bits: 256 or 512, and 32, 64 or 128. So 288 is 256 + 32 and 640 is
// 512 + 128; a code lacking either part selects no formula.
constexpr int kSzf = 288, kSzm = 544, kBtf = 320, kBtm = 576, kKtf = 384, kKtm = 640;

// A hibahatarok.ini as the settings installer lays it out: code page 1250, CR LF.
fs::path WriteIni(const std::string& name, const std::string& lines) {
  const fs::path dir = fs::temp_directory_path() / "hibahatar_test";
  fs::create_directories(dir);
  const fs::path file = dir / name;
  std::ofstream out(file, std::ios::binary);
  std::string text = lines;
  // The search resumes two characters on, past the CR LF just written. Resuming at pos would find
  // the same line feed again and never end.
  for (size_t pos = text.find('\n'); pos != std::string::npos; pos = text.find('\n', pos + 2)) {
    text.replace(pos, 1, "\r\n");
  }
  out << text;
  return file;
}

TEST(EvalLimitFormula, PlaceholdersInAnyCaseAndBothForms) {
  EXPECT_EQ(EvalLimitFormula("40+2*{N}", 5), 50);
  // With a single value both placeholders receive it, so 2.5 + 2.5 gives 5. EvalLimitFormula2
  // takes {t} first and {n} second.
  EXPECT_EQ(EvalLimitFormula("{T}+{n}", 2.5), 5);
  EXPECT_EQ(EvalLimitFormula("SQRT({t})*{t}", 4), 8);
  EXPECT_EQ(EvalLimitFormula2("{t}-{n}", 10, 3), 7);
  EXPECT_DOUBLE_EQ(EvalLimitFormula2("16*{t}/sqrt({n})", 2.5, 4), 20);
  // Small values go in with an exponent, which the solver reads.
  EXPECT_DOUBLE_EQ(EvalLimitFormula("{t}*1E5", 1.5e-5), 1.5);
}

TEST(EvalLimitFormula, RejectedFormulaGivesZeroButAnArrayIsAnError) {
  // In turn: a syntax error, an empty text, an unknown placeholder, the root of a negative number,
  // a division by zero and an unknown function.
  for (const char* f : {"40+*{n}", "", "40+2*{m}", "sqrt(-{n})", "20/sqrt({t}-{t})", "system(1)"}) {
    EXPECT_EQ(EvalLimitFormula(f, 5), 0) << f;
  }
  EXPECT_THROW(EvalLimitFormula("pol(3,{n})", 4), kvinterpreter::ConversionError);
}

TEST(LimitNumberText, GeneralFormWithFifteenDigits) {
  // Plain digits are used from 0.0001 up to 15 whole digits; 0.00001 and 1e15 lie just outside and
  // take an exponent without a plus sign or padding zeros.
  const std::pair<double, const char*> cases[] = {
      {12, "12"},
      {0.345, "0.345"},
      {6, "6"},
      {0.4, "0.4"},
      {1.5e-5, "1.5E-5"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {0.000123, "0.000123"},
      {0.0000123, "1.23E-5"},
      {-2.5, "-2.5"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {123456789012345, "123456789012345"},
      {1e15, "1E15"},
      {1.25e20, "1.25E20"},
      {100, "100"},
      {0, "0"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(kv::LimitNumberText(value), text) << value;
}

TEST(THibahatar, LimitFunctionsWithTheirScalings) {
  const THibahatar h;
  // The formula gives 40 + 2 * 5 = 50, and the limit is that divided by 3600.
  EXPECT_DOUBLE_EQ(h.AngleMisclosureLimit(kBoth, kSzf, 5), 50.0 / 3600);
  EXPECT_DOUBLE_EQ(h.AngleMisclosureLimit(kBoth, kKtm, 10), 120.0 / 3600);
  EXPECT_EQ(h.AngleMisclosureLimit(kStart, kSzf, 5), 0);  // kind 2 only
  EXPECT_EQ(h.AngleMisclosureLimit(kBoth, 0x20, 5), 0);    // no rank: not an order code

  EXPECT_DOUBLE_EQ(h.LengthMisclosureLimit(kBoth, kBtf, 600), 0.25);
  EXPECT_DOUBLE_EQ(h.LengthMisclosureLimit(kStart, kBtf, 600), 0.30);
  EXPECT_DOUBLE_EQ(h.LengthMisclosureLimit(kNone, kBtf, 600), 0.20);
  // The length 600 enters the formula as 6 and the result is divided by 100: 1.25 * 15 / 100 =
  // 0.1875.
  EXPECT_DOUBLE_EQ(h.LengthMisclosureLimit(kBoth, kSzm, 600), 1.25 * (6 + 1.5 * 6) / 100);
  EXPECT_DOUBLE_EQ(h.LengthMisclosureLimit(kNone, kBtm, 600), 0.8 * 1.25 * (10 + 2.5 * 6) / 100);
  EXPECT_EQ(h.LengthMisclosureLimit(kFree, kBtf, 600), 0);
  // 0x300 has both 256 and 512 but none of the lower bits, so it is no order code.
  EXPECT_EQ(h.LengthMisclosureLimit(kBoth, 0x300, 600), 0);

  EXPECT_DOUBLE_EQ(h.OrientationLimit(true, 400), 20 / std::sqrt(0.4));
  EXPECT_DOUBLE_EQ(h.OrientationLimit(false, 400), 24 / std::sqrt(0.4));
  // The distance is divided by 1000 first, which turns 0.015 into 1.5E-5 and sends it through the
  // exponent form.
  EXPECT_DOUBLE_EQ(h.OrientationLimit(true, 0.015), 20 / std::sqrt(1.5e-5));
  EXPECT_EQ(h.OrientationLimit(true, 0), 0);  // 20/sqrt(0) is no limit, not infinity

  EXPECT_DOUBLE_EQ(h.TrigLineLimit(4, 2.5), 0.2);

  std::string f;
  h.GetOrientationFormula(false, f);
  EXPECT_EQ(f, "24/sqrt({t})");
}

TEST(THibahatar, EveryOrderCodePicksItsOwnFormula) {
  THibahatar h;
  // Make every angle formula distinct so that a mixed-up table shows.
  h.szh_szf = "1";
  h.szh_szm = "2";
  h.szh_btf = "3";
  h.szh_btm = "4";
  h.szh_ktf = "5";
  h.szh_ktm = "6";
  h.hzh_1vt_szf = "100";
  h.hzh_1vt_ktm = "600";
  const std::pair<int, double> orders[] = {{kSzf, 1}, {kSzm, 2}, {kBtf, 3}, {kBtm, 4}, {kKtf, 5}, {kKtm, 6}};
  for (const auto& [order, value] : orders) {
    EXPECT_DOUBLE_EQ(h.AngleMisclosureLimit(kBoth, order, 1), value / 3600) << order;
  }
  // The constant formula "100" comes back as 1 after the division by 100, which shows that kStart
  // reads the hzh_1vt formulas.
  EXPECT_DOUBLE_EQ(h.LengthMisclosureLimit(kStart, kSzf, 1), 1);
  EXPECT_DOUBLE_EQ(h.LengthMisclosureLimit(kStart, kKtm, 1), 6);
}

TEST(THibahatar, FormulasFromTheChosenSection) {
  // The key is in upper case here and still sets szh_szf. The 1000 under [A5] would show at once
  // if the wrong section were read.
  const fs::path file = WriteIni("set_b.ini",
                                 "[Hibahatarok]\nSet=B\n"
                                 "[A5]\nszh_szf=1000\nie_ujhalo=1\n"
                                 "[B]\nSZH_SZF=30+{N}\n");
  const THibahatar h(file);
  EXPECT_EQ(h.Set, "B");
  EXPECT_EQ(h.szh_szf, "30+{N}");
  EXPECT_DOUBLE_EQ(h.AngleMisclosureLimit(kBoth, kSzf, 5), 35.0 / 3600);
  const THibahatar defaults;
  EXPECT_EQ(h.szh_szm, defaults.szh_szm);
  EXPECT_EQ(h.ie_ujhalo, defaults.ie_ujhalo);  // [A5] is not the chosen section
  EXPECT_EQ(h.mzh_trigvon, defaults.mzh_trigvon);

  // Without a Set key the section is A5; a formula the solver rejects gives a limit of 0.
  const THibahatar a5(WriteIni("a5.ini", "[A5]\nie_regihalo=30/sqrt({t})\nhzh_2vt_btf=10+*{t}\n"));
  EXPECT_EQ(a5.Set, "A5");
  EXPECT_DOUBLE_EQ(a5.OrientationLimit(false, 900), 30 / std::sqrt(0.9));
  // The broken formula replaces the built-in one and is not ignored, so the limit becomes 0.
  EXPECT_EQ(a5.LengthMisclosureLimit(kBoth, kBtf, 600), 0);

  // A missing file: the built-in formulas, and nothing is written.
  const fs::path missing = fs::temp_directory_path() / "hibahatar_test" / "missing.ini";
  // Clears a leftover from an earlier run; removing a file that does not exist is no error.
  fs::remove(missing);
  const THibahatar none(missing);
  EXPECT_EQ(none.Set, "A5");
  EXPECT_EQ(none.hzh_0vt_ktm, defaults.hzh_0vt_ktm);
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
