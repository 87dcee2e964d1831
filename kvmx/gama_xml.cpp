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
#include "common/usablevalues.h"
#include "common/vsstring.h"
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
  // A point name as gama-local takes it: the blanks around it are no part of it (" 117" is 117).
  auto id = [](const pugi::xml_node& n, const char* name) { return TrimSpaces(n.attribute(name).value()); };
  // A height of the set or of a sight (from_dh, to_dh); 0 when none is written.
  auto height = [&](const pugi::xml_node& n, const char* name) {
    const pugi::xml_attribute a = n.attribute(name);
    if (!a) return 0.0;
    double h = 0;
    if (!ParseNumber(a.value(), h) || !UsableValue(h))
      FailImport(FileName, lineOf(n),
                 std::string("a(z) <") + n.name() + "> elem " + name + " jellemzője (" + a.value() + ") nem szám");
    return h;
  };
  // What a set says of one target: its first direction (the record's observation), its
  // distances and its zenith angle, each the first of its kind with the element it came from.
  struct Sight {
    int32_t mp = 0;
    pugi::xml_node dist, sdist, zen;
    double d = 0, s = 0, z = 0;
  };
  std::unordered_map<std::string, Sight> sights;
  std::vector<std::string> order;  // the targets in the order of their first direction
  for (const pugi::xpath_node& xn : doc.select_nodes("//obs")) {
    const pugi::xml_node obs = xn.node();
    const std::string from = id(obs, "from");
    if (from.empty()) {
      AddImportSkipped(file + ": egy obs elemnek nincs from álláspontja, a mérései kimaradtak");
      continue;
    }
    bool onlyAngles = obs.first_child() != pugi::xml_node();
    for (const pugi::xml_node el : obs.children())
      if (el.type() == pugi::node_element && std::string(el.name()) != "angle") onlyAngles = false;
    const double ih = height(obs, "from_dh");
    if (!onlyAngles) {
      station(from);
      Rec.Ap[Rec.ApCount].H = ih;
    }
    sights.clear();
    order.clear();
    // The directions first: a distance or a zenith angle reaches the direction of its target
    // wherever it stands in the set.
    for (const pugi::xml_node el : obs.children()) {
      if (std::string(el.name()) != "direction") continue;
      const std::string to = id(el, "to");
      DebugLog("MP direction " + to);
      sighting(to, FullCircle(angle(el)));
      const auto [it, fresh] = sights.try_emplace(StoredPointName(to));
      if (fresh) {
        it->second.mp = Rec.MpCount;
        order.push_back(it->first);
      }
    }
    auto left = [&](const pugi::xml_node& el, const std::string& to, const std::string& why) {
      AddImportSkipped(at(el) + "a(z) " + from + " álláspontról a(z) " + to + " pontra mért " + why);
    };
    for (const pugi::xml_node el : obs.children()) {
      const std::string kind = el.name();
      if (el.type() != pugi::node_element || kind == "direction" || kind == "angle" || kind == "cov-mat") continue;
      const bool dist = kind == "distance", sdist = kind == "s-distance", zen = kind == "z-angle";
      const std::string to = id(el, "to");
      if (!dist && !sdist && !zen) {
        AddImportSkipped(at(el) + "a(z) <" + kind + "> mérés (" + to + ") nem kerül a jegyzőkönyvbe, kimaradt");
        continue;
      }
      const char* what = dist ? "vízszintes távolság" : sdist ? "ferde távolság" : "zenitszög";
      DebugLog(std::string("MP ") + kind + " " + to);
      double v = 0;
      if (zen) {
        v = angle(el);
      } else if (!ParseNumber(el.attribute("val").value(), v)) {
        FailImport(FileName, lineOf(el),
                   "a(z) " + to + " pontra mért távolság (" + el.attribute("val").value() + ") nem szám");
      }
      // The record's observations are the set's own: one from another standpoint, or with an
      // instrument height of its own, has no place among them.
      if (el.attribute("from") && id(el, "from") != from) {
        left(el, to, std::string(what) + " más álláspontról (" + id(el, "from") + ") szól, kimaradt");
        continue;
      }
      if (el.attribute("from_dh") && height(el, "from_dh") != ih) {
        left(el, to, std::string(what) + " más műszermagassággal szól, mint a csoportja, kimaradt");
        continue;
      }
      const auto it = sights.find(StoredPointName(to));
      if (it == sights.end()) {
        left(el, to, std::string(what) + "hoz nincs irány, " + (zen ? "a zenitszög" : "a távolság") + " kimaradt");
        continue;
      }
      Sight& s = it->second;
      pugi::xml_node& slot = dist ? s.dist : sdist ? s.sdist : s.zen;
      if (slot) {
        left(el, to, std::string(what) + " a csoportban már szerepel, a második kimaradt");
        continue;
      }
      if (zen && !(v >= 0.0 && v < 360.0)) {
        left(el, to, std::string("zenitszög (") + el.attribute("val").value() + ") nem 0 és 360 fok közötti, kimaradt");
        continue;
      }
      slot = el;
      (dist ? s.d : sdist ? s.s : s.z) = v;
    }
    // Each sight as the record holds it: a slope distance with the zenith angle of the same sight,
    // or a horizontal distance at a zenith of 90 degrees; a zenith alone keeps no distance.
    for (const std::string& key : order) {
      const Sight& s = sights[key];
      TJkvMp& m = Rec.Mp[s.mp];
      const double zh = s.zen ? height(s.zen, "to_dh") : 0.0;
      const bool sameHeight = !s.sdist || !s.zen || height(s.sdist, "to_dh") == zh;
      if (s.sdist && s.zen && sameHeight) {
        m.T = s.s;
        m.Z = s.z;
        m.Jm = zh;
        if (s.dist)
          left(s.dist, m.Psz, "vízszintes távolság kimaradt: a jegyzőkönyv a ferde távolságot és a zenitszöget tartja");
        continue;
      }
      if (s.sdist)
        left(s.sdist, m.Psz,
             s.zen ? "ferde távolság kimaradt: más jelmagasságra (to_dh) szól, mint a zenitszög"
                   : "ferde távolság kimaradt: a csoportban nincs hozzá zenitszög, vízszintes távolság nem számítható");
      if (s.dist) {
        m.T = s.d;
        if (s.zen)
          left(s.zen, m.Psz,
               "zenitszög kimaradt: a pont távolsága vízszintes, a jegyzőkönyv ferde távolságot tart");
      } else if (s.zen) {
        m.Z = s.z;
        m.Jm = zh;
      }
    }
    // An angle is a set-up of its own: its backsight at 0, its foresight at the angle.
    for (const pugi::xml_node el : obs.children()) {
      if (std::string(el.name()) != "angle") continue;
      const std::string own = el.attribute("from") ? id(el, "from") : from;
      const std::string bs = id(el, "bs"), fs = id(el, "fs");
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
