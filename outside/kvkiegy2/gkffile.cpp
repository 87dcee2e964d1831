// The network as GNU Gama XML (gama-local 2.0): written with pugixml in UTF-8, atomically, one
// element per line; read back by loadfromfile. Angles are written in gon (directions in
// [0, 400)), their deviations in cc, lengths of height differences in km; every value in fixed
// decimals (a reader that takes a "-" for a sexagesimal value must never see an exponent).
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

#include "kvkiegy2/kvkiegy2.h"

namespace kv {

namespace {

std::string Fixed(double v, int decimals) {
  if (!std::isfinite(v)) v = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);  // no "-0.000"
  return s;
}

constexpr int kLenDec = 6;   // metres
constexpr int kAngDec = 9;   // gon

std::string Gon(double deg, bool direction) {
  double g = deg * 400.0 / 360.0;
  if (direction) {
    g = std::fmod(g, 400.0);
    if (g < 0) g += 400.0;
  }
  std::string s = Fixed(g, kAngDec);
  if (direction && std::strtod(s.c_str(), nullptr) >= 400.0) s = Fixed(0, kAngDec);
  return s;
}

void Attr(pugi::xml_node n, const char* name, const std::string& v) { n.append_attribute(name).set_value(v.c_str()); }

bool WriteAtomic(const std::string& fileName, const std::string& bytes, std::string& error) {
  namespace fs = std::filesystem;
  const fs::path target(fileName);
  fs::path tmp = target;
  tmp += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = "A(z) " + fileName + " fájl nem írható";
      return false;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      std::error_code ec;
      fs::remove(tmp, ec);
      error = "A(z) " + fileName + " fájl írása nem sikerült";
      return false;
    }
  }
  std::error_code ec;
  fs::rename(tmp, target, ec);
  if (ec) {
    fs::remove(tmp, ec);
    error = "A(z) " + fileName + " fájl nem írható";
    return false;
  }
  return true;
}

}  // namespace

bool savetofile(const TGkf& net, const std::string& fileName, std::string* error) {
  std::string err;
  try {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    doc.append_child(pugi::node_doctype).set_value("gama-xml SYSTEM \"gama-local.dtd\"");
    pugi::xml_node root = doc.append_child("gama-local");
    root.append_attribute("version") = "2.0";
    pugi::xml_node nw = root.append_child("network");
    nw.append_attribute("axes-xy") = "ne";
    nw.append_attribute("angles") = "left-handed";
    nw.append_child("description").text().set(net.title.c_str());
    pugi::xml_node par = nw.append_child("parameters");
    Attr(par, "sigma-apr", Fixed(net.sigma_apr, 6));
    Attr(par, "conf-pr", Fixed(net.conf_pr, 6));
    Attr(par, "tol-abs", Fixed(net.tol_abs, 6));
    Attr(par, "sigma-act", net.sigma_act == "apriori" ? "apriori" : "aposteriori");
    Attr(par, "update-constrained-coordinates", net.update_constrained ? "yes" : "no");
    pugi::xml_node po = nw.append_child("points-observations");
    Attr(po, "distance-stdev", Fixed(net.dist_stdev, 6));
    Attr(po, "direction-stdev", Fixed(net.dir_stdev / 0.324, 6));  // arc seconds to cc
    Attr(po, "angle-stdev", Fixed(net.angle_stdev / 0.324, 6));
    Attr(po, "zenith-angle-stdev", Fixed(net.zangle_stdev / 0.324, 6));
    // A repeated id is one point; the last values apply, in the place of the first.
    std::map<std::string, size_t> last;
    for (size_t i = 0; i < net.points.size(); ++i) last[net.points[i].id] = i;
    std::map<std::string, bool> written;
    for (const TGkfPoint& first : net.points) {
      if (first.id.empty() || written[first.id]) continue;
      written[first.id] = true;
      const TGkfPoint& p = net.points[last[first.id]];
      pugi::xml_node e = po.append_child("point");
      Attr(e, "id", p.id);
      if (p.HasXY) {
        Attr(e, "x", Fixed(p.x, kLenDec));
        Attr(e, "y", Fixed(p.y, kLenDec));
      }
      if (p.HasZ && (p.fix.find_first_of("zZ") != std::string::npos || p.adj.find_first_of("zZ") != std::string::npos))
        Attr(e, "z", Fixed(p.z, kLenDec));
      if (!p.fix.empty()) Attr(e, "fix", p.fix);
      if (!p.adj.empty()) Attr(e, "adj", p.adj);
    }
    // Observations grouped by station number, each kind in the order added: directions first, so
    // that a reader pairing a distance with the direction before it finds it.
    std::multimap<int32_t, size_t> dirs, dists, sds, zas;
    for (size_t i = 0; i < net.directions.size(); ++i) dirs.emplace(net.directions[i].station, i);
    for (size_t i = 0; i < net.distances.size(); ++i) dists.emplace(net.distances[i].station, i);
    for (size_t i = 0; i < net.sdistances.size(); ++i) sds.emplace(net.sdistances[i].station, i);
    for (size_t i = 0; i < net.zangles.size(); ++i) zas.emplace(net.zangles[i].station, i);
    std::map<int32_t, bool> stationDone;
    for (const TGkfStation& s : net.stations) {
      if (stationDone[s.number]) continue;  // one set per number
      stationDone[s.number] = true;
      pugi::xml_node o = po.append_child("obs");
      Attr(o, "from", s.id);
      if (s.ih != 0) Attr(o, "from_dh", Fixed(s.ih, kLenDec));
      for (auto [a, b] = dirs.equal_range(s.number); a != b; ++a) {
        const TGkfDirection& d = net.directions[a->second];
        pugi::xml_node e = o.append_child("direction");
        Attr(e, "to", d.target);
        Attr(e, "val", Gon(d.value, true));
      }
      for (auto [a, b] = dists.equal_range(s.number); a != b; ++a) {
        const TGkfDistance& d = net.distances[a->second];
        pugi::xml_node e = o.append_child("distance");
        Attr(e, "to", d.target);
        Attr(e, "val", Fixed(d.value, kLenDec));
      }
      for (auto [a, b] = sds.equal_range(s.number); a != b; ++a) {
        const TGkfSDistance& d = net.sdistances[a->second];
        pugi::xml_node e = o.append_child("s-distance");
        Attr(e, "to", d.target);
        Attr(e, "val", Fixed(d.value, kLenDec));
        if (d.th != 0) Attr(e, "to_dh", Fixed(d.th, kLenDec));
      }
      for (auto [a, b] = zas.equal_range(s.number); a != b; ++a) {
        const TGkfZAngle& d = net.zangles[a->second];
        pugi::xml_node e = o.append_child("z-angle");
        Attr(e, "to", d.target);
        Attr(e, "val", Gon(d.value, false));
        if (d.th != 0) Attr(e, "to_dh", Fixed(d.th, kLenDec));
      }
    }
    if (!net.hdiffs.empty()) {
      pugi::xml_node hd = po.append_child("height-differences");
      for (const TGkfHDiff& h : net.hdiffs) {
        pugi::xml_node e = hd.append_child("dh");
        Attr(e, "from", h.from);
        Attr(e, "to", h.to);
        Attr(e, "val", Fixed(h.dh, kLenDec));
        Attr(e, "dist", Fixed(h.length, kLenDec));
      }
    }
    std::ostringstream os;
    doc.save(os, "  ", pugi::format_indent, pugi::encoding_utf8);
    if (WriteAtomic(fileName, os.str(), err)) return true;
  } catch (const std::exception& e) {
    err = std::string("A hálózat mentése nem sikerült: ") + e.what();
  }
  if (error) *error = err;
  return false;
}

namespace {

bool Num(const pugi::xml_node& n, const char* name, double& v, std::string& err) {
  const pugi::xml_attribute a = n.attribute(name);
  if (!a) return false;
  const std::string t = a.value();
  char* end = nullptr;
  v = std::strtod(t.c_str(), &end);
  if (t.empty() || *end != '\0' || !std::isfinite(v)) {
    err = std::string("hibás szám a(z) ") + n.name() + " elem " + name + " jellemzőjében: " + t;
    throw std::runtime_error(err);
  }
  return true;
}

// gon, or degrees written sexagesimally as d-m-s
double Angle(const pugi::xml_node& n, std::string& err) {
  const std::string t = n.attribute("val").value();
  if (t.find('-', 1) != std::string::npos) {
    int d = 0, m = 0;
    double s = 0;
    if (std::sscanf(t.c_str(), "%d-%d-%lf", &d, &m, &s) == 3) {
      const double v = std::abs(d) + m / 60.0 + s / 3600.0;
      return t[0] == '-' ? -v : v;
    }
  }
  double v = 0;
  if (!Num(n, "val", v, err)) {
    err = std::string("hiányzó érték a(z) ") + n.name() + " elemben";
    throw std::runtime_error(err);
  }
  return v * 360.0 / 400.0;
}

}  // namespace

bool loadfromfile(const std::string& fileName, TGkf& net, std::string& error) {
  clearnetwork(net);
  pugi::xml_document doc;
  const pugi::xml_parse_result res = doc.load_file(fileName.c_str());
  if (!res) {
    error = "A(z) " + fileName + " fájl nem olvasható GNU Gama XML: " + res.description();
    return false;
  }
  const pugi::xml_node nw = doc.child("gama-local").child("network");
  if (!nw) {
    error = "A(z) " + fileName + " nem gama-local hálózat";
    return false;
  }
  std::string err;
  try {
    net.title = nw.child("description").text().get();
    const pugi::xml_node par = nw.child("parameters");
    Num(par, "sigma-apr", net.sigma_apr, err);
    Num(par, "conf-pr", net.conf_pr, err);
    Num(par, "tol-abs", net.tol_abs, err);
    if (par.attribute("sigma-act")) net.sigma_act = par.attribute("sigma-act").value();
    net.update_constrained = std::string(par.attribute("update-constrained-coordinates").value()) == "no" ? 0 : 1;
    const pugi::xml_node po = nw.child("points-observations");
    double v = 0;
    if (Num(po, "distance-stdev", v, err)) net.dist_stdev = v;
    if (Num(po, "direction-stdev", v, err)) net.dir_stdev = v * 0.324;
    if (Num(po, "angle-stdev", v, err)) net.angle_stdev = v * 0.324;
    if (Num(po, "zenith-angle-stdev", v, err)) net.zangle_stdev = v * 0.324;
    int32_t number = 0;
    for (pugi::xml_node e = po.first_child(); e; e = e.next_sibling()) {
      const std::string kind = e.name();
      if (kind == "point") {
        TGkfPoint p;
        p.id = e.attribute("id").value();
        const bool hx = Num(e, "x", p.x, err), hy = Num(e, "y", p.y, err);
        p.HasXY = hx && hy;
        p.HasZ = Num(e, "z", p.z, err);
        p.fix = e.attribute("fix").value();
        p.adj = e.attribute("adj").value();
        addpoint(net, p);
      } else if (kind == "obs") {
        TGkfStation s;
        s.number = ++number;
        s.id = e.attribute("from").value();
        Num(e, "from_dh", s.ih, err);
        addstation(net, s);
        for (pugi::xml_node o = e.first_child(); o; o = o.next_sibling()) {
          const std::string k = o.name();
          const std::string to = o.attribute("to").value();
          double th = 0;
          Num(o, "to_dh", th, err);
          if (k == "direction") {
            adddirection(net, {to, Angle(o, err), number});
          } else if (k == "distance") {
            double d = 0;
            Num(o, "val", d, err);
            adddistance(net, {to, d, number});
          } else if (k == "s-distance") {
            double d = 0;
            Num(o, "val", d, err);
            addsdistance(net, {to, d, th, number});
          } else if (k == "z-angle") {
            addzangle(net, {to, Angle(o, err), th, number});
          }
        }
      } else if (kind == "height-differences") {
        for (pugi::xml_node o = e.child("dh"); o; o = o.next_sibling("dh")) {
          TGkfHDiff h;
          h.from = o.attribute("from").value();
          h.to = o.attribute("to").value();
          Num(o, "val", h.dh, err);
          Num(o, "dist", h.length, err);
          addhdiff(net, h);
        }
      }
    }
  } catch (const std::exception&) {
    error = "A(z) " + fileName + " fájl hibás: " + err;
    return false;
  }
  return true;
}

}  // namespace kv
