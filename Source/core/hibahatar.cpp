/*
 * Turns tolerance formulas kept as text into numeric limits. A limit method picks a formula member
 * by traverse kind and order code or by network type, scales its input to the formula's unit, has
 * the placeholders replaced by numbers and the text solved, and scales the result to the unit it
 * returns. The formulas start as the built-in texts and may be replaced from an ini file. The
 * global Hibahatar is filled this way while the program loads.
 */
#include "core/hibahatar.h"

#include "common/fileutils.h"
#include "common/inifile.h"
#include "kvinterpreter/kvinterpreter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

namespace kv {

namespace {

using Formula = std::string THibahatar::*;

// Every formula under its key, in the order of the file.
const std::pair<const char*, Formula> kFormulas[] = {
    {"szh_szf", &THibahatar::szh_szf},         {"szh_szm", &THibahatar::szh_szm},
    {"szh_btf", &THibahatar::szh_btf},         {"szh_btm", &THibahatar::szh_btm},
    {"szh_ktf", &THibahatar::szh_ktf},         {"szh_ktm", &THibahatar::szh_ktm},
    {"hzh_2vt_szf", &THibahatar::hzh_2vt_szf}, {"hzh_2vt_btf", &THibahatar::hzh_2vt_btf},
    {"hzh_2vt_ktf", &THibahatar::hzh_2vt_ktf}, {"hzh_2vt_szm", &THibahatar::hzh_2vt_szm},
    {"hzh_2vt_btm", &THibahatar::hzh_2vt_btm}, {"hzh_2vt_ktm", &THibahatar::hzh_2vt_ktm},
    {"hzh_1vt_szf", &THibahatar::hzh_1vt_szf}, {"hzh_1vt_btf", &THibahatar::hzh_1vt_btf},
    {"hzh_1vt_ktf", &THibahatar::hzh_1vt_ktf}, {"hzh_1vt_szm", &THibahatar::hzh_1vt_szm},
    {"hzh_1vt_btm", &THibahatar::hzh_1vt_btm}, {"hzh_1vt_ktm", &THibahatar::hzh_1vt_ktm},
    {"hzh_0vt_szf", &THibahatar::hzh_0vt_szf}, {"hzh_0vt_btf", &THibahatar::hzh_0vt_btf},
    {"hzh_0vt_ktf", &THibahatar::hzh_0vt_ktf}, {"hzh_0vt_szm", &THibahatar::hzh_0vt_szm},
    {"hzh_0vt_btm", &THibahatar::hzh_0vt_btm}, {"hzh_0vt_ktm", &THibahatar::hzh_0vt_ktm},
    {"ie_ujhalo", &THibahatar::ie_ujhalo},     {"ie_regihalo", &THibahatar::ie_regihalo},
    {"mzh_trigvon", &THibahatar::mzh_trigvon},
};

// Order code = class (0x20 sz, 0x40 bt, 0x80 kt) + rank (0x100 f, 0x200 m); index into the
// rows below, or -1.
int OrderIndex(int order) {
  // Only an exact sum of one class and one rank matches: 0x40 + 0x200 gives 3, while a class or
  // rank alone gives -1. Callers must test for -1 before indexing.
  switch (order) {
    case 0x20 + 0x100: return 0;  // szf
    case 0x20 + 0x200: return 1;  // szm
    case 0x40 + 0x100: return 2;  // btf
    case 0x40 + 0x200: return 3;  // btm
    case 0x80 + 0x100: return 4;  // ktf
    case 0x80 + 0x200: return 5;  // ktm
    default: return -1;
  }
}

// This table and the three length tables below are indexed by OrderIndex, so their order must stay
// szf, szm, btf, btm, ktf, ktm. kFormulas is ordered differently and cannot be indexed this way.
const Formula kAngle[6] = {&THibahatar::szh_szf, &THibahatar::szh_szm, &THibahatar::szh_btf,
                           &THibahatar::szh_btm, &THibahatar::szh_ktf, &THibahatar::szh_ktm};
const Formula kLength2[6] = {&THibahatar::hzh_2vt_szf, &THibahatar::hzh_2vt_szm,
                             &THibahatar::hzh_2vt_btf, &THibahatar::hzh_2vt_btm,
                             &THibahatar::hzh_2vt_ktf, &THibahatar::hzh_2vt_ktm};
const Formula kLength1[6] = {&THibahatar::hzh_1vt_szf, &THibahatar::hzh_1vt_szm,
                             &THibahatar::hzh_1vt_btf, &THibahatar::hzh_1vt_btm,
                             &THibahatar::hzh_1vt_ktf, &THibahatar::hzh_1vt_ktm};
const Formula kLength0[6] = {&THibahatar::hzh_0vt_szf, &THibahatar::hzh_0vt_szm,
                             &THibahatar::hzh_0vt_btf, &THibahatar::hzh_0vt_btm,
                             &THibahatar::hzh_0vt_ktf, &THibahatar::hzh_0vt_ktm};

// Placeholders match in any case; the formula is lower-cased first. Letters outside ASCII
// cannot be part of a valid formula, so ASCII lower-casing gives the same verdict.
std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The search goes on after the inserted text, so a replacement that contains what is not replaced
// again. what must not be empty, or the loop would never end.
void ReplaceAll(std::string& s, const std::string& what, const std::string& with) {
  for (size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size())) {
    s.replace(pos, what.size(), with);
  }
}

double Evaluate(const std::string& text) {
  kvinterpreter::Value result;
  try {
    kvinterpreter::Solve_Expression(text.c_str(), result);
  } catch (const std::exception&) {
    return 0;  // a formula the solver rejects: no limit, and nothing is shown
  }
  // This stands outside the try, so a failed conversion reaches the caller instead of becoming 0.
  return result.AsDouble();
}

THibahatar LoadProgramLimits() {
  // SettingsFolder() runs before the constructor's own try, so its exceptions are caught here. One
  // that escaped while a global is being initialised would end the program.
  try {
    return THibahatar(SettingsFolder() / "hibahatarok.ini");
  } catch (...) {
    return THibahatar();
  }
}

}  // namespace

std::string LimitNumberText(double value) {
  if (value == 0) return "0";
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  char buf[64];
  // Fifteen significant digits are printed first and the exponent is read back from that text, so
  // a rounding carry is already in it. For 1200 the digits are "12" and exp10 is 3, so two zeros
  // are added; 1234.5 is split after four digits; 0.345 has exp10 -1 and needs no zeros after
  // "0.".
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));  // d.dddddddddddddde[+-]xx
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p) {
    if (*p != '.') digits += *p;
  }
  const int exp10 = std::atoi(p + 1);  // value = d.ddd * 10^exp10
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = value < 0 ? "-" : "";
  if (exp10 >= 15 || exp10 < -4) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exp10);
  } else if (exp10 >= 0) {
    if (digits.size() <= static_cast<size_t>(exp10) + 1) {
      out += digits + std::string(exp10 + 1 - digits.size(), '0');
    } else {
      out += digits.substr(0, exp10 + 1) + "." + digits.substr(exp10 + 1);
    }
  } else {
    out += "0." + std::string(-exp10 - 1, '0') + digits;
  }
  return out;
}

double EvalLimitFormula(const std::string& formula, double value) {
  // One value fills both placeholders, so the caller need not know whether the formula uses {n} or
  // {t}.
  return EvalLimitFormula2(formula, value, value);
}

double EvalLimitFormula2(const std::string& formula, double t, double n) {
  // Lower-casing comes before the replacement so that {N} and {T} are found too, and the "E" of an
  // inserted number stays as written.
  std::string text = LowerAscii(formula);
  ReplaceAll(text, "{n}", LimitNumberText(n));
  ReplaceAll(text, "{t}", LimitNumberText(t));
  return Evaluate(text);
}

THibahatar::THibahatar() = default;

THibahatar::THibahatar(const std::filesystem::path& iniFile) {
  // Set is read first because it names the section the formulas come from. Each read passes the
  // current text as its default, so a missing key keeps its built-in formula. A failure midway
  // resets everything, so the two sources are not left mixed.
  try {
    const TIniFile ini(iniFile);
    Set = ini.ReadString("Hibahatarok", "Set", Set);
    for (const auto& [key, member] : kFormulas) this->*member = ini.ReadString(Set, key, this->*member);
  } catch (const std::exception&) {
    *this = THibahatar();  // an unreadable file: the built-in formulas
  }
}

double THibahatar::AngleMisclosureLimit(int Kind, int Order, int N) const {
  const int i = OrderIndex(Order);
  if (Kind != kTraverseBothEnds || i < 0) return 0;
  // The formula gives arc seconds: for szf and N = 10, 40+2*10 is 60, which is returned as 1/60
  // degree.
  return EvalLimitFormula(this->*kAngle[i], N) / 3600;
}

double THibahatar::LengthMisclosureLimit(int Kind, int Order, double Length) const {
  const int i = OrderIndex(Order);
  if (i < 0) return 0;
  const Formula* group = Kind == kTraverseBothEnds       ? kLength2
                         : Kind == kTraverseStartOnly     ? kLength1
                         : Kind == kTraverseNoOrientation ? kLength0
                                                          : nullptr;
  if (!group) return 0;
  // {t} is the length in hundreds of metres and the formula gives centimetres. For kind 2, szf and
  // 800 m, 6+2.5*8 is 26, returned as 0.26.
  return EvalLimitFormula(this->*group[i], Length / 100) / 100;
}

double THibahatar::OrientationLimit(bool NewNetwork, double Distance) const {
  // {t} is the distance in kilometres: at 4000 m the built-in new-network formula gives 20/sqrt(4)
  // = 10.
  return EvalLimitFormula(NewNetwork ? ie_ujhalo : ie_regihalo, Distance / 1000);
}

void THibahatar::GetOrientationFormula(bool NewNetwork, std::string& Formula) const {
  Formula = NewNetwork ? ie_ujhalo : ie_regihalo;
}

double THibahatar::TrigLineLimit(int N, double T) const {
  // The evaluator takes t before n, the reverse of this method's parameters. T goes in unscaled,
  // and the centimetre result becomes metres: N = 4 and T = 2 give 16*2/2 = 16, so 0.16.
  return EvalLimitFormula2(mzh_trigvon, T, N) / 100;
}

// It must stay below the tables it reads, as globals in one source file are initialised from top
// to bottom. Initialisers of globals in other source files cannot count on it being filled yet.
THibahatar Hibahatar = LoadProgramLimits();

}  // namespace kv
