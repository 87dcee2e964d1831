#include "kvmx/gama_xml.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/cp1250.h"
#include "common/errors.h"
#include "common/gamaangle.h"
#include "common/gama_debug.h"
#include "common/importnote.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"

namespace kv {

bool GamaAngleToDeg(std::string_view text, double& degrees) {
  bool dms = false;
  return ParseGamaAngle(text, degrees, dms);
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
// The bytes the document was parsed from, for the line numbers of its nodes.
std::string LoadGamaDocument(const std::string& FileName, pugi::xml_document& doc) {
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
    std::string utf8 = Cp1250ToUtf8(bytes);
    res = doc.load_buffer(utf8.data(), utf8.size(), opts, pugi::encoding_utf8);
    if (!res) FailImport(FileName, LineOfOffset(utf8, res.offset), std::string("hibás XML: ") + res.description());
    return utf8;
  } else if (!enc.empty() && enc != "utf-8" && enc != "utf8" && enc != "utf-16" && enc != "utf-16le" &&
             enc != "utf-16be" && enc != "utf-32" && enc != "iso-8859-1" && enc != "latin1" && enc != "us-ascii" &&
             enc != "ascii") {
    FailImport(FileName, 0, "az XML kódolása (" + enc + ") nem ismert");
  }
  return bytes;
}

// A direction in [0, 360): a negative value and its turn round are one direction.
double FullCircle(double deg) {
  deg = std::fmod(deg, 360.0);
  if (deg < 0) deg += 360.0;
  return deg >= 360.0 ? 0.0 : deg;
}

bool ReadGama(const std::string& FileName, TJkv& Rec) {
  DebugLog("import_gama_gkf");
  pugi::xml_document doc;
  const std::string bytes = LoadGamaDocument(FileName, doc);
  const std::string file = FileNameOnly(FileName);
  const double date = FileDateOnly(FileName);
  // Line starts, found once when a first line number is asked: a long network with many notes
  // would otherwise count its newlines again for each.
  std::vector<ptrdiff_t> newlines;
  bool indexed = false;
  auto lineOf = [&](const pugi::xml_node& n) {
    if (!indexed) {
      for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n') newlines.push_back(static_cast<ptrdiff_t>(i));
      indexed = true;
    }
    const ptrdiff_t off = std::clamp<ptrdiff_t>(n.offset_debug(), 0, static_cast<ptrdiff_t>(bytes.size()));
    return static_cast<size_t>(std::lower_bound(newlines.begin(), newlines.end(), off) - newlines.begin()) + 1;
  };
  auto at = [&](const pugi::xml_node& n) { return file + " " + std::to_string(lineOf(n)) + ". sor: "; };
  // An angular value as the network reader of the adjustment takes it; one it cannot take ends
  // the import, naming the element and its line.
  auto angle = [&](const pugi::xml_node& n) {
    const std::string val = n.attribute("val").value();
    double deg = 0;
    bool dms = false;
    if (!ParseGamaAngle(val, deg, dms))
      FailImport(FileName, lineOf(n),
                 std::string("a(z) <") + n.name() + "> elem értéke (val=\"" + val + "\") nem olvasható " +
                     (dms ? "fok-perc-másodperc szögként" : "újfokban megadott szögként"));
    return deg;
  };
  Rec.ApCount = 0;
  Rec.MpCount = 0;
  auto station = [&](const std::string& from) {
    DebugLog("AP " + from);
    TJkvAp& a = AddStation(Rec, FileName, 0);
    a.Psz = StoredPointName(from);
    a.Datum = date;
    a.Zk = kJkvNoValue;
    a.Mjk = CutChars(file, kJkvApTextLen);
    a.Tag = 1;
    a.RpCalc = 0;
  };
  auto sighting = [&](const std::string& to, double l) -> TJkvMp& {
    TJkvMp& m = AddObservation(Rec, FileName, 0);
    m.Ap = Rec.ApCount;
    m.Psz = StoredPointName(to);
    m.Apt = 1;
    m.L = l;
    m.Z = 90.0;
    m.T = kJkvNoValue;  // until a distance comes
    m.L1 = m.L2 = m.Z1 = m.Z2 = m.T1 = m.T2 = kJkvNoValue;
    return m;
  };
  // The first direction to each target of the current set-up, for its distance and zenith; the
  // targets whose distance is horizontal.
  std::unordered_map<std::string, int32_t> firstObs;
  std::unordered_map<std::string, bool> horizontal;
  for (const pugi::xpath_node& xn : doc.select_nodes("//obs")) {
    const pugi::xml_node obs = xn.node();
    const std::string from = obs.attribute("from").value();
    if (from.empty()) {
      AddImportSkipped(file + ": egy obs elemnek nincs from álláspontja, a mérései kimaradtak");
      continue;
    }
    bool onlyAngles = obs.first_child() != pugi::xml_node();
    for (const pugi::xml_node el : obs.children())
      if (el.type() == pugi::node_element && std::string(el.name()) != "angle") onlyAngles = false;
    if (!onlyAngles) station(from);
    firstObs.clear();
    horizontal.clear();
    for (const pugi::xml_node el : obs.children()) {
      const std::string kind = el.name();
      const std::string to = el.attribute("to").value();
      const std::string val = el.attribute("val").value();
      if (kind == "direction") {
        DebugLog("MP direction " + to);
        sighting(to, FullCircle(angle(el)));
        firstObs.emplace(StoredPointName(to), Rec.MpCount);
      } else if (kind == "distance") {
        DebugLog("MP distance " + to);
        double t = 0;
        if (!ParseNumber(val, t))
          FailImport(FileName, lineOf(el), "a(z) " + to + " pontra mért távolság (" + val + ") nem szám");
        const auto it = firstObs.find(StoredPointName(to));
        if (it == firstObs.end()) {
          AddImportSkipped(file + ": a(z) " + from + " álláspontról a(z) " + to +
                           " pontra mért távolsághoz nincs irány, a távolság kimaradt");
          continue;
        }
        Rec.Mp[it->second].T = t;
        horizontal[it->first] = true;
      } else if (el.type() == pugi::node_element && kind != "z-angle" && kind != "angle" && kind != "cov-mat") {
        AddImportSkipped(at(el) + "a(z) <" + kind + "> mérés (" + to + ") nem kerül a jegyzőkönyvbe, kimaradt");
      }
    }
    // Zenith angles after the set's distances: the record holds slope distances, so a zenith
    // beside a horizontal distance would turn that distance into a shorter one.
    for (const pugi::xml_node el : obs.children()) {
      if (std::string(el.name()) != "z-angle") continue;
      const std::string to = el.attribute("to").value();
      DebugLog("MP z-angle " + to);
      const double z = angle(el);
      const auto it = firstObs.find(StoredPointName(to));
      if (it == firstObs.end()) {
        AddImportSkipped(at(el) + "a(z) " + from + " álláspontról a(z) " + to +
                         " pontra mért zenitszöghöz nincs irány, a zenitszög kimaradt");
      } else if (horizontal.count(it->first)) {
        AddImportSkipped(at(el) + "a(z) " + from + " álláspontról a(z) " + to +
                         " pontra mért zenitszög kimaradt: a pont távolsága vízszintes, a jegyzőkönyv ferde "
                         "távolságot tart");
      } else if (!(z >= 0.0 && z < 360.0)) {
        AddImportSkipped(at(el) + "a(z) " + from + " álláspontról a(z) " + to +
                         " pontra mért zenitszög (" + el.attribute("val").value() +
                         ") nem 0 és 360 fok közötti, kimaradt");
      } else {
        Rec.Mp[it->second].Z = z;
      }
    }
    // An angle is a set-up of its own: its backsight at 0, its foresight at the angle.
    for (const pugi::xml_node el : obs.children()) {
      if (std::string(el.name()) != "angle") continue;
      const std::string own = el.attribute("from") ? el.attribute("from").value() : from;
      const std::string bs = el.attribute("bs").value(), fs = el.attribute("fs").value();
      DebugLog("MP angle " + bs + " " + fs);
      const double v = FullCircle(angle(el));
      if (own.empty() || bs.empty() || fs.empty()) {
        AddImportSkipped(at(el) + "a szögnek nincs álláspontja, hátra- vagy előrepontja, kimaradt");
        continue;
      }
      station(own);
      sighting(bs, 0.0);
      sighting(fs, v);
      AddImportAssumed(at(el) + "a(z) " + own + " álláspont " + bs + "–" + fs +
                       " szöge külön álláspontként olvasva (" + bs + " iránya 0)");
    }
  }
  return Rec.ApCount > 0 && Rec.MpCount > 0;
}

}  // namespace

bool ImportGamaXmlMjk(const std::string& FileName, TJkv& Rec, bool /*Flag*/) {
  return RunImport(FileName, Rec, [&] { return ReadGama(FileName, Rec); });
}

}  // namespace kv
