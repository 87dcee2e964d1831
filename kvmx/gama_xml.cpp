#include "kvmx/gama_xml.h"

#include <pugixml.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>

#include "common/cp1250.h"
#include "common/errors.h"
#include "common/gama_debug.h"
#include "common/importnote.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"

namespace kv {

bool GamaAngleToDeg(std::string_view text, double& degrees) {
  if (text.find('-') != std::string_view::npos) {
    degrees = kJkvNoValue;
    return true;
  }
  double v = 0;
  if (!ParseNumber(text, v)) return false;
  degrees = v * 360.0 / 400.0;
  return true;
}

namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

size_t LineOfOffset(const std::string& bytes, ptrdiff_t offset) {
  const auto end = bytes.begin() + std::clamp<ptrdiff_t>(offset, 0, static_cast<ptrdiff_t>(bytes.size()));
  return static_cast<size_t>(std::count(bytes.begin(), end, '\n')) + 1;
}

// Parses the file by the encoding its declaration names. pugixml reads UTF-8, UTF-16, UTF-32
// and Latin-1 itself; code page 1250 goes through our own table; anything else is refused.
void LoadGamaDocument(const std::string& FileName, pugi::xml_document& doc) {
  std::ifstream in(FileName, std::ios::binary);
  if (!in) throw FileError("A(z) " + FileName + " fájl nem nyitható meg.");
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const unsigned opts = pugi::parse_default | pugi::parse_declaration;
  pugi::xml_parse_result res = doc.load_buffer(bytes.data(), bytes.size(), opts, pugi::encoding_auto);
  if (!res) FailImport(FileName, LineOfOffset(bytes, res.offset), std::string("hibás XML: ") + res.description());
  std::string enc;
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_declaration) enc = Lower(n.attribute("encoding").value());
  if (enc == "windows-1250" || enc == "cp1250" || enc == "x-cp1250") {
    const std::string utf8 = Cp1250ToUtf8(bytes);
    res = doc.load_buffer(utf8.data(), utf8.size(), opts, pugi::encoding_utf8);
    if (!res) FailImport(FileName, LineOfOffset(utf8, res.offset), std::string("hibás XML: ") + res.description());
  } else if (!enc.empty() && enc != "utf-8" && enc != "utf8" && enc != "utf-16" && enc != "utf-16le" &&
             enc != "utf-16be" && enc != "utf-32" && enc != "iso-8859-1" && enc != "latin1" && enc != "us-ascii" &&
             enc != "ascii") {
    FailImport(FileName, 0, "az XML kódolása (" + enc + ") nem ismert");
  }
}

bool ReadGama(const std::string& FileName, TJkv& Rec) {
  DebugLog("import_gama_gkf");
  pugi::xml_document doc;
  LoadGamaDocument(FileName, doc);
  const std::string file = FileNameOnly(FileName);
  const double date = FileDateOnly(FileName);
  Rec.ApCount = 0;
  Rec.MpCount = 0;
  // The first direction to each target of the current set-up, for its distance.
  std::unordered_map<std::string, int32_t> firstObs;
  for (const pugi::xpath_node& xn : doc.select_nodes("//obs")) {
    const pugi::xml_node obs = xn.node();
    const std::string from = obs.attribute("from").value();
    if (from.empty()) {
      AddImportSkipped(file + ": egy obs elemnek nincs from álláspontja, a mérései kimaradtak");
      continue;
    }
    DebugLog("AP " + from);
    TJkvAp& a = AddStation(Rec, FileName, 0);
    a.Psz = StoredPointName(from);
    a.Datum = date;
    a.Zk = kJkvNoValue;
    a.Mjk = CutChars(file, kJkvApTextLen);
    a.Tag = 1;
    a.RpCalc = 0;
    firstObs.clear();
    for (const pugi::xml_node el : obs.children()) {
      const std::string kind = el.name();
      const std::string to = el.attribute("to").value();
      const std::string val = el.attribute("val").value();
      if (kind == "direction") {
        DebugLog("MP direction " + to);
        double l = 0;
        if (!GamaAngleToDeg(val, l)) FailImport(FileName, 0, "a(z) " + to + " pontra mért irány (" + val + ") nem szám");
        TJkvMp& m = AddObservation(Rec, FileName, 0);
        m.Ap = Rec.ApCount;
        m.Psz = StoredPointName(to);
        m.Apt = 1;
        m.L = l;
        m.Z = 90.0;
        m.T = kJkvNoValue;  // until a distance comes
        m.L1 = m.L2 = m.Z1 = m.Z2 = m.T1 = m.T2 = kJkvNoValue;
        firstObs.emplace(m.Psz, Rec.MpCount);
      } else if (kind == "distance") {
        DebugLog("MP distance " + to);
        double t = 0;
        if (!ParseNumber(val, t)) FailImport(FileName, 0, "a(z) " + to + " pontra mért távolság (" + val + ") nem szám");
        const auto it = firstObs.find(StoredPointName(to));
        if (it == firstObs.end()) {
          AddImportSkipped(file + ": a(z) " + from + " álláspontról a(z) " + to +
                           " pontra mért távolsághoz nincs irány, a távolság kimaradt");
          continue;
        }
        Rec.Mp[it->second].T = t;
      }
    }
  }
  return Rec.ApCount > 0 && Rec.MpCount > 0;
}

}  // namespace

bool ImportGamaXmlMjk(const std::string& FileName, TJkv& Rec, bool /*Flag*/) {
  return RunImport(FileName, Rec, [&] { return ReadGama(FileName, Rec); });
}

}  // namespace kv
