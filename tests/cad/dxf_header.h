// The header variables of a DXF text as the bytes say them, read pair by pair without any DXF
// library: what a reader sees before it decides the version and the code page of the texts.
#pragma once

#include <map>
#include <sstream>
#include <string>

namespace kvtest {

// Each variable of the HEADER section with its first value ("$ACADVER" -> "AC1009").
inline std::map<std::string, std::string> DxfHeaderVars(const std::string& dxf) {
  std::istringstream in(dxf);
  std::map<std::string, std::string> vars;
  std::string code, value, var;
  bool header = false;
  auto trim = [](std::string& s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  };
  while (std::getline(in, code) && std::getline(in, value)) {
    trim(code);
    trim(value);
    if (code == "0") {
      if (value == "ENDSEC" && header) break;
      var.clear();
      continue;
    }
    if (code == "2" && value == "HEADER") header = true;
    if (!header) continue;
    if (code == "9")
      var = value;
    else if (!var.empty())
      vars.emplace(var, value), var.clear();
  }
  return vars;
}

}  // namespace kvtest
