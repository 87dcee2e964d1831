// Error limits: tolerance formulas from hibahatarok.ini, evaluated by the expression solver.
// A formula may use the placeholders {n} and {t}, in any case.
#pragma once

#include <filesystem>
#include <string>

namespace kv {

// The formula with {n} and {t} both replaced by Value, evaluated. A formula the solver rejects
// gives 0; a result that is not a single number throws kvinterpreter::ConversionError.
double EvalLimitFormula(const std::string& formula, double value);
// The same with {t} := T and {n} := N.
double EvalLimitFormula2(const std::string& formula, double t, double n);
// The text a number is written as into a formula: the general form with up to 15 significant
// digits and "." (12, 0.345, 1.5E-5, 1E20).
std::string LimitNumberText(double value);

// Traverse kinds and order codes of the limit functions.
enum : int {
  kTraverseBothEnds = 2,     // oriented at both ends (2vt)
  kTraverseStartOnly = 4,    // oriented at its start point only (1vt)
  kTraverseNoOrientation = 8 // fitted between two given points (0vt)
};

class THibahatar {
 public:
  // The built-in formulas.
  THibahatar();
  // The built-in formulas, replaced by those of the file's chosen section; a file that is
  // missing or cannot be read leaves the built-in ones. The file is never written.
  explicit THibahatar(const std::filesystem::path& iniFile);

  // In degrees; kind 2 only, 0 for any other kind or an unknown order code.
  double AngleMisclosureLimit(int Kind, int Order, int N) const;
  // In metres; kinds 2, 4 and 8; 0 otherwise.
  double LengthMisclosureLimit(int Kind, int Order, double Length) const;
  // In arc seconds, for a direction to a target Distance metres away.
  double OrientationLimit(bool NewNetwork, double Distance) const;
  void GetOrientationFormula(bool NewNetwork, std::string& Formula) const;
  // In metres.
  double TrigLineLimit(int N, double T) const;

  std::string Set = "A5";
  std::string szh_szf = "40+2*{n}";
  std::string szh_szm = "55+2*{n}";
  std::string szh_btf = "55+2.5*{n}";
  std::string szh_btm = "75+2*{n}";
  std::string szh_ktf = "70+3.5*{n}";
  std::string szh_ktm = "90+3*{n}";
  std::string hzh_2vt_szf = "6+2.5*{t}";
  std::string hzh_2vt_btf = "10+2.5*{t}";
  std::string hzh_2vt_ktf = "14+3.5*{t}";
  std::string hzh_2vt_szm = "1.25*(6+1.5*{t})";
  std::string hzh_2vt_btm = "1.25*(10+2.5*{t})";
  std::string hzh_2vt_ktm = "1.25*(14+3.5*{t})";
  std::string hzh_1vt_szf = "1.2*(6+2.5*{t})";
  std::string hzh_1vt_btf = "1.2*(10+2.5*{t})";
  std::string hzh_1vt_ktf = "1.2*(14+3.5*{t})";
  std::string hzh_1vt_szm = "1.2*1.25*(6+1.5*{t})";
  std::string hzh_1vt_btm = "1.2*1.25*(10+2.5*{t})";
  std::string hzh_1vt_ktm = "1.2*1.25*(14+3.5*{t})";
  std::string hzh_0vt_szf = "0.8*(6+2.5*{t})";
  std::string hzh_0vt_btf = "0.8*(10+2.5*{t})";
  std::string hzh_0vt_ktf = "0.8*(14+3.5*{t})";
  std::string hzh_0vt_szm = "0.8*1.25*(6+1.5*{t})";
  std::string hzh_0vt_btm = "0.8*1.25*(10+2.5*{t})";
  std::string hzh_0vt_ktm = "0.8*1.25*(14+3.5*{t})";
  std::string ie_ujhalo = "20/sqrt({t})";
  std::string ie_regihalo = "24/sqrt({t})";
  std::string mzh_trigvon = "16*{t}/sqrt({n})";
};

// The error limits of the program, read from hibahatarok.ini in the settings folder when the
// program loads.
extern THibahatar Hibahatar;

}  // namespace kv
