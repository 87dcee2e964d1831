/*
 * Moves height sections between memory and an ini file. The kvth section holds the section count
 * and the fixed points, and each height section follows as szakasz_1, szakasz_2 and so on. Saving
 * and loading share this numbering and the "---" mark, so a change to one must be made in the
 * other. Only the end points, dmo, dmv and t are stored; loading derives Dm again and leaves the
 * other computed fields at their defaults.
 */
#include "calc/trigtypes.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "common/commatext.h"
#include "common/inifile.h"
#include "common/usablevalues.h"

namespace kv {

double HaloDiscrepancy(const THaloSzakasz& s) {
  // The two directions carry opposite signs, so 1.250 and -1.247 leave 0.003.
  return s.Dmo != kJkvNoValue && s.Dmv != kJkvNoValue ? s.Dmo + s.Dmv : kJkvNoValue;
}

namespace {

std::string Shortest(double v) {
  char buf[64];
  // Without a precision argument to_chars gives the shortest round-trip form, which fits 64 bytes
  // for every double, so r.ec needs no test.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string DmText(double v) { return v == kJkvNoValue ? "---" : Shortest(v); }

bool ParseFloat(const std::string& text, double& v) {
  std::string t = text;
  t.erase(0, t.find_first_not_of(" \t"));
  t.erase(t.find_last_not_of(" \t") + 1);
  if (t.empty()) return false;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // The number must fill the whole text: "12,5" stops at the comma and fails. from_chars also
  // accepts "inf" and "nan", hence isfinite.
  return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(v);
}

}  // namespace

void SaveKvth(const std::filesystem::path& file, const TKvth& data) {
  TIniFile ini(file);
  // Without this, saving 3 sections over a file of 5 would leave szakasz_4 and szakasz_5 behind.
  for (const std::string& s : ini.ReadSections()) ini.EraseSection(s);
  ini.WriteInteger("kvth", "szakasz", static_cast<int32_t>(data.Halo.size()));
  ini.WriteString("kvth", "fixpont", MakeCommaText(data.FixPont));
  for (size_t i = 0; i < data.Halo.size(); ++i) {
    const THaloSzakasz& s = data.Halo[i];
    const std::string sec = "szakasz_" + std::to_string(i + 1);
    ini.WriteString(sec, "P1", s.P1);
    ini.WriteString(sec, "P2", s.P2);
    ini.WriteString(sec, "dmo", DmText(s.Dmo));
    ini.WriteString(sec, "dmv", DmText(s.Dmv));
    ini.WriteString(sec, "t", Shortest(s.T));
  }
  ini.UpdateFile();
}

bool LoadKvth(const std::filesystem::path& file, TKvth& data, std::string& error) {
  if (!std::filesystem::exists(file)) {
    error = "A(z) " + file.string() + " fájl nem található";
    return false;
  }
  TIniFile ini(file);
  const std::string name = file.filename().string();
  const std::string countText = ini.ReadString("kvth", "szakasz", "0");
  double cnt = 0;
  if (!ParseFloat(countText, cnt) || cnt < 0 || cnt != std::floor(cnt)) {
    error = "A(z) " + name + " fájl hibás: a kvth szakasz értéke (" + countText + ") nem szakaszszám";
    return false;
  }
  // never trust the count: each of its sections must be present
  const size_t sections = ini.ReadSections().size();
  // Bounds the reserve below. The kvth section is counted too, so a count of 3 with only two
  // height sections passes here and fails at SectionExists.
  if (cnt > static_cast<double>(sections)) {
    error = "A(z) " + name + " fájl hibás: " + countText + " szakaszt jelez, de kevesebb szakasz van benne";
    return false;
  }
  TKvth out;
  out.FixPont = SplitCommaText(ini.ReadString("kvth", "fixpont", ""));
  const size_t n = static_cast<size_t>(cnt);
  out.Halo.reserve(n);
  for (size_t i = 1; i <= n; ++i) {
    const std::string sec = "szakasz_" + std::to_string(i);
    if (!ini.SectionExists(sec)) {
      error = "A(z) " + name + " fájl hibás: a(z) " + sec + " szakasz hiányzik";
      return false;
    }
    THaloSzakasz s;
    s.P1 = ini.ReadString(sec, "P1", "");
    s.P2 = ini.ReadString(sec, "P2", "");
    auto number = [&](const char* key, double& v, bool dm) {
      const std::string t = ini.ReadString(sec, key, dm ? "---" : "0");
      if (dm && t == "---") {
        v = kJkvNoValue;
        return true;
      }
      const bool parsed = ParseFloat(t, v);
      if (parsed && UsableValue(v)) return true;
      error = "A(z) " + name + " fájl hibás: a(z) " + sec + " " + key + " értéke (" + t + ") nem " +
              (parsed ? "használható szám (legfeljebb 10^9)" : "szám");
      return false;
    };
    // Stops at the first bad value, so error names that key.
    if (!number("dmo", s.Dmo, true) || !number("dmv", s.Dmv, true) || !number("t", s.T, false)) return false;
    s.Dm = HaloDiscrepancy(s);
    out.Halo.push_back(std::move(s));
  }
  data = std::move(out);
  return true;
}

}  // namespace kv
