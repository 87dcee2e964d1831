// The network as GNU Gama XML (the gama-local 2.x input format): written with pugixml in UTF-8,
// atomically, one element per line; read back by loadfromfile. Angles are written in gon
// (directions in [0, 400)), their deviations and covariances in cc, lengths of height
// differences in km; every value in fixed decimals (a reader that takes a "-" for a sexagesimal
// value must never see an exponent). The writer puts down only what the format defines; the
// engine's own flag for constrained points travels in a processing instruction.
//
// The reader takes every element and attribute of the format that a row type of the engine
// reads, in either angular unit per value, with blanks around numbers; what the engine cannot
// take (azimuths, observed coordinates, vectors) or does not know refuses the whole file with
// the element and its line, never a silent drop.
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "common/gamaangle.h"
#include "common/vsstring.h"
#include "kvkiegy2/kvkiegy2.h"

namespace kv {

namespace {

// The writer puts this on the root as xmlns; loadfromfile accepts an xmlns attribute without
// comparing its value.
constexpr const char* kNamespace = "http://www.gnu.org/software/gama/gama-local";
// Savetofile names the instruction with this and loadfromfile looks for it by the same constant,
// so a new name would leave the flag of files already saved unread.
constexpr const char* kPiName = "kovandor";
// A full circle is 1296000 arc seconds or 4000000 cc, hence 0.324. Reading multiplies by it,
// writing divides; a variance takes the factor twice, a covariance of an angle and a length once.
constexpr double kCcToSec = 0.324;  // one centicentigon in arc seconds

// Formats with a fixed count of decimals, so no exponent can appear. An infinite or NaN value goes
// out as zero, since the text must stay a plain decimal number.
std::string Fixed(double v, int decimals) {
  if (!std::isfinite(v)) v = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  // The sign goes only when every digit is 0: -0.0000004 at six decimals prints as "-0.000000" and
  // becomes "0.000000", while "-0.500000" holds a 5 and keeps its minus.
  if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);  // no "-0.000"
  return s;
}

constexpr int kLenDec = 6;   // metres

// What a local network can hold: coordinates and heights within a million kilometres keep
// micrometres in a double; no sight reaches ten thousand kilometres, no height difference a
// hundred.
constexpr double kMaxCoordinate = 1e9;
// Metres; a thousandth of it, 10000, also bounds the dist of a height difference, which is in km.
constexpr double kMaxLength = 1e7;
constexpr double kMaxHeightDiff = 1e5;
// The last decimal is 0.00001 cc, about 0.000003 arc seconds.
constexpr int kAngDec = 9;   // gon

// Takes degrees: 90 gives "100.000000000". With direction set the value is first brought into [0,
// 400); without it the sign and the whole turns stay as they are.
std::string Gon(double deg, bool direction) {
  double g = deg * 400.0 / 360.0;
  if (direction) {
    // fmod keeps the sign of its first argument, so -90 degrees is -100 gon here and needs the 400
    // added below to become 300.
    g = std::fmod(g, 400.0);
    if (g < 0) g += 400.0;
  }
  std::string s = Fixed(g, kAngDec);
  // Rounding can undo the wrap: 399.9999999999 is below 400 but prints as "400.000000000". The
  // finished text is therefore tested again and such a direction is written as zero.
  if (direction && std::strtod(s.c_str(), nullptr) >= 400.0) s = Fixed(0, kAngDec);
  return s;
}

// pugixml copies the text into the document, so the temporary string that Fixed or Gon returns may
// be passed straight in.
void Attr(pugi::xml_node n, const char* name, const std::string& v) { n.append_attribute(name).set_value(v.c_str()); }

// Writes the bytes to a temporary file and then renames it over the target. A failure at any step
// leaves an earlier file of that name as it was; the return value is false and error holds the
// message.
bool WriteAtomic(const std::string& fileName, const std::string& bytes, std::string& error) {
  namespace fs = std::filesystem;
  const fs::path target(fileName);
  fs::path tmp = target;
  // The suffix is added to the full path, so the temporary file lies in the target's own directory
  // and the rename does not cross file systems. The process id keeps two processes saving the same
  // name apart.
  tmp += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = "A(z) " + fileName + " fájl nem írható";
      return false;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Without the flush, bytes still in the buffer would go out only in the destructor, which
    // reports nothing; a full disk has to show in the test below, before the rename.
    out.flush();
    if (!out) {
      std::error_code ec;
      fs::remove(tmp, ec);
      error = "A(z) " + fileName + " fájl írása nem sikerült";
      return false;
    }
  }
  std::error_code ec;
  // The block above has closed the stream by now, so the complete file takes the target's place,
  // replacing one that exists.
  fs::rename(tmp, target, ec);
  if (ec) {
    fs::remove(tmp, ec);
    error = "A(z) " + fileName + " fájl nem írható";
    return false;
  }
  return true;
}

// Kinds whose deviation the engine holds in arc seconds and the file in cc. The other kinds use mm
// on both sides and need no factor.
bool IsAngle(TGkfObsKind k) {
  return k == TGkfObsKind::Direction || k == TGkfObsKind::ZAngle || k == TGkfObsKind::Angle;
}

// An observation's station number (0 for height differences).
int32_t StationOf(const TGkf& net, const TGkfObsRef& r) {
  // The checked at() throws when a reference points past the end of its table; savetofile catches
  // that and reports it instead of writing a wrong station.
  switch (r.kind) {
    case TGkfObsKind::Direction: return net.directions.at(r.index).station;
    case TGkfObsKind::Distance: return net.distances.at(r.index).station;
    case TGkfObsKind::SDistance: return net.sdistances.at(r.index).station;
    case TGkfObsKind::ZAngle: return net.zangles.at(r.index).station;
    case TGkfObsKind::Angle: return net.angles.at(r.index).station;
    case TGkfObsKind::HDiff: return 0;
  }
  return 0;
}

// The deviation that weighs an observation without covariances (mm or arc seconds).
double StdevOf(const TGkf& net, const TGkfObsRef& r) {
  // Zero in a row means that it has no deviation of its own and follows the network's default.
  // Weigh stores zeros in the same sense when a file is read.
  auto own = [](double s, double d) { return s > 0 ? s : d; };
  switch (r.kind) {
    case TGkfObsKind::Direction: return own(net.directions.at(r.index).stdev, net.dir_stdev);
    case TGkfObsKind::Distance: return own(net.distances.at(r.index).stdev, net.dist_stdev);
    case TGkfObsKind::SDistance: return own(net.sdistances.at(r.index).stdev, net.dist_stdev);
    case TGkfObsKind::ZAngle: return own(net.zangles.at(r.index).stdev, net.zangle_stdev);
    case TGkfObsKind::Angle: return own(net.angles.at(r.index).stdev, net.angle_stdev);
    case TGkfObsKind::HDiff: {
      const TGkfHDiff& h = net.hdiffs.at(r.index);
      // Grows with the square root of the length in km: sigma_apr 10 and 4 km give 10 · 2 = 20.
      // The max keeps a negative length from turning into NaN.
      return own(h.stdev, net.sigma_apr * std::sqrt(std::max(0.0, h.length)));
    }
  }
  return 0;
}

// Orders by kind, then by index, so two references are equal just when both agree. The maps below
// rely on this to find an observation's block or matrix row and to notice one listed twice.
bool Less(const TGkfObsRef& a, const TGkfObsRef& b) {
  return a.kind != b.kind ? a.kind < b.kind : a.index < b.index;
}
struct RefLess {
  bool operator()(const TGkfObsRef& a, const TGkfObsRef& b) const { return Less(a, b); }
};

}  // namespace

// Builds the whole document in memory, checks the covariance blocks on the way, and touches the
// disk only at the end. On failure it returns false and fills *error if a pointer was given; on
// success *error is left alone. Exceptions derived from std::exception do not reach the caller.
bool savetofile(const TGkf& net, const std::string& fileName, std::string* error) {
  std::string err;
  try {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    // Only the "no" is written. Without the instruction loadfromfile leaves the value that
    // clearnetwork set.
    if (!net.update_constrained) {
      pugi::xml_node pi = doc.append_child(pugi::node_pi);
      pi.set_name(kPiName);
      // loadfromfile searches for this exact text, quotes and spacing included, so the two places
      // must change together.
      pi.set_value("update-constrained-coordinates=\"no\"");
    }
    pugi::xml_node root = doc.append_child("gama-local");
    root.append_attribute("xmlns") = kNamespace;
    pugi::xml_node nw = root.append_child("network");
    static const std::set<std::string> axes = {"ne", "sw", "es", "wn", "en", "nw", "se", "ws"};
    // The reader refuses a file with any other value, so an unknown one is replaced by "ne" here.
    nw.append_attribute("axes-xy") = axes.count(net.axes_xy) ? net.axes_xy.c_str() : "ne";
    nw.append_attribute("angles") = net.right_handed ? "right-handed" : "left-handed";
    nw.append_child("description").text().set(net.title.c_str());
    pugi::xml_node par = nw.append_child("parameters");
    Attr(par, "sigma-apr", Fixed(net.sigma_apr, 6));
    Attr(par, "conf-pr", Fixed(net.conf_pr, 6));
    Attr(par, "tol-abs", Fixed(net.tol_abs, 6));
    // Everything but "apriori" goes out as "aposteriori", since the reader accepts only these two
    // words.
    Attr(par, "sigma-act", net.sigma_act == "apriori" ? "apriori" : "aposteriori");
    pugi::xml_node po = nw.append_child("points-observations");
    // A single number is the constant term of the distance model. Reading it back gives b = 0,
    // which is the condition for it to become net.dist_stdev again.
    Attr(po, "distance-stdev", Fixed(net.dist_stdev, 6));
    // A default of 3.24 arc seconds leaves as 10.000000 cc; Deviations multiplies it back.
    Attr(po, "direction-stdev", Fixed(net.dir_stdev / kCcToSec, 6));  // arc seconds to cc
    Attr(po, "angle-stdev", Fixed(net.angle_stdev / kCcToSec, 6));
    Attr(po, "zenith-angle-stdev", Fixed(net.zangle_stdev / kCcToSec, 6));
    // A repeated id is one point; the last values apply, in the place of the first.
    std::map<std::string, size_t> last;
    // Later indices overwrite earlier ones, so each id ends up with its last row. With points A,
    // B, A the map holds A = 2 and B = 1, and the file gets the values of row 2 first, then B.
    for (size_t i = 0; i < net.points.size(); ++i) last[net.points[i].id] = i;
    std::map<std::string, bool> written;
    for (const TGkfPoint& first : net.points) {
      // A point without an id is left out: Point refuses an empty id when the file is read. Asking
      // for written[id] also creates the entry as false, which is harmless here.
      if (first.id.empty() || written[first.id]) continue;
      written[first.id] = true;
      const TGkfPoint& p = net.points[last[first.id]];
      pugi::xml_node e = po.append_child("point");
      Attr(e, "id", p.id);
      if (p.HasXY) {
        Attr(e, "x", Fixed(p.x, kLenDec));
        Attr(e, "y", Fixed(p.y, kLenDec));
      }
      // The height goes out only when fix or adj names it, as a small or a capital letter: with
      // fix "xyZ" it is written, with adj "XY" alone it is not.
      if (p.HasZ && (p.fix.find_first_of("zZ") != std::string::npos || p.adj.find_first_of("zZ") != std::string::npos))
        Attr(e, "z", Fixed(p.z, kLenDec));
      if (!p.fix.empty()) Attr(e, "fix", p.fix);
      if (!p.adj.empty()) Attr(e, "adj", p.adj);
    }
    // Stations by number (the first of a number holds the set).
    std::map<int32_t, const TGkfStation*> stationOf;
    for (const TGkfStation& s : net.stations) stationOf.emplace(s.number, &s);
    // Correlated observations go together into the set of their directions (one orientation)
    // or of their first observation; height differences into a block of their own.
    std::map<TGkfObsRef, size_t, RefLess> blockOf;
    // The order of the block numbers here decides the order of elements in the set, and with it
    // the order of the matrix rows.
    std::map<int32_t, std::vector<size_t>> blocksAt;
    std::vector<size_t> hdiffBlocks;
    for (size_t b = 0; b < net.covmats.size(); ++b) {
      const TGkfCovMat& cm = net.covmats[b];
      if (cm.obs.empty()) continue;
      bool hd = false, other = false;
      // Zero stands for "none yet" in both; the reader numbers stations from 1.
      int32_t anchor = 0, dirStation = 0;
      for (const TGkfObsRef& r : cm.obs) {
        // Each observation is one element and so one row of one matrix. The emplace fails for a
        // second mention, whether in another block or in the same one.
        if (!blockOf.emplace(r, b).second) throw std::runtime_error("egy mérés két kovariancia blokkban szerepel");
        if (r.kind == TGkfObsKind::HDiff) {
          hd = true;
          continue;
        }
        other = true;
        const int32_t st = StationOf(net, r);
        if (!anchor) anchor = st;
        if (r.kind == TGkfObsKind::Direction) {
          // A set has one orientation unknown, and a direction cannot name a station other than
          // its set's, so a block with directions from two stations has no place in the format.
          if (dirStation && dirStation != st)
            throw std::runtime_error("egy kovariancia blokk irányai több álláspontról valók");
          dirStation = st;
        }
      }
      // Height differences stand in their own kind of element, and a matrix covers only the
      // element it stands in, so a mixed block could not be written.
      if (hd && other) throw std::runtime_error("egy kovariancia blokkban magasságkülönbség és más mérés is van");
      if (hd) {
        hdiffBlocks.push_back(b);
      } else {
        // Directions outweigh the first observation. A block of a distance from station 3 and a
        // direction from station 1 goes into the set of station 1, and the distance gets a "from"
        // of its own.
        if (dirStation) anchor = dirStation;
        if (!stationOf.count(anchor)) throw std::runtime_error("kovariancia blokk nem létező álláspontról");
        blocksAt[anchor].push_back(b);
      }
    }
    // Observations outside every block, by station. A multimap keeps equal keys in the order of
    // insertion, so the order of the collect calls below is the order within each set.
    std::multimap<int32_t, TGkfObsRef> own;
    auto collect = [&](TGkfObsKind k, size_t count, auto station) {
      for (size_t i = 0; i < count; ++i) {
        const TGkfObsRef r{k, i};
        if (!blockOf.count(r)) own.emplace(station(i), r);
      }
    };
    // directions first, so that a reader pairing a distance with the direction before it finds it
    collect(TGkfObsKind::Direction, net.directions.size(), [&](size_t i) { return net.directions[i].station; });
    collect(TGkfObsKind::Distance, net.distances.size(), [&](size_t i) { return net.distances[i].station; });
    collect(TGkfObsKind::Angle, net.angles.size(), [&](size_t i) { return net.angles[i].station; });
    collect(TGkfObsKind::SDistance, net.sdistances.size(), [&](size_t i) { return net.sdistances[i].station; });
    collect(TGkfObsKind::ZAngle, net.zangles.size(), [&](size_t i) { return net.zangles[i].station; });
    // Stations that need a set: those with observations outside the blocks and those that are the
    // anchor of a block.
    std::set<int32_t> hasObs;
    for (const auto& [st, r] : own) hasObs.insert(st);
    for (const auto& [st, bs] : blocksAt) hasObs.insert(st);
    std::set<int32_t> moved;  // stations whose observations all went into another set
    for (const TGkfCovMat& cm : net.covmats)
      for (const TGkfObsRef& r : cm.obs)
        if (r.kind != TGkfObsKind::HDiff) moved.insert(StationOf(net, r));

    // One observation element; `from` and `from_dh` of its own where its station is not the set's.
    auto writeObs = [&](pugi::xml_node o, const TGkfStation& set, const TGkfObsRef& r, bool inCov) {
      const int32_t stNo = StationOf(net, r);
      // A block may hold an observation whose station number is in no station row; at() throws
      // then and the save ends with an error.
      const TGkfStation& st = *stationOf.at(stNo);
      const char* name = "direction";
      switch (r.kind) {
        case TGkfObsKind::Direction: name = "direction"; break;
        case TGkfObsKind::Distance: name = "distance"; break;
        case TGkfObsKind::SDistance: name = "s-distance"; break;
        case TGkfObsKind::ZAngle: name = "z-angle"; break;
        case TGkfObsKind::Angle: name = "angle"; break;
        case TGkfObsKind::HDiff: break;
      }
      pugi::xml_node e = o.append_child(name);
      // Compared by number, not by id: one point occupied twice with different instrument heights
      // has two numbers, and the second needs its height written even though the id is the same.
      if (st.number != set.number) {
        if (r.kind == TGkfObsKind::Direction) throw std::runtime_error("irány más álláspont csoportjában");
        Attr(e, "from", st.id);
        // A zero height is written too if the set's differs. The reader lets slope distances and
        // zenith angles inherit the set's height, so with a set at 1.5 a station at 0 must say
        // from_dh="0.000000".
        if (st.ih != set.ih) Attr(e, "from_dh", Fixed(st.ih, kLenDec));
      }
      double stdev = 0;
      switch (r.kind) {
        case TGkfObsKind::Direction: {
          const TGkfDirection& d = net.directions[r.index];
          Attr(e, "to", d.target);
          Attr(e, "val", Gon(d.value, true));
          stdev = d.stdev / kCcToSec;
          break;
        }
        case TGkfObsKind::Distance: {
          const TGkfDistance& d = net.distances[r.index];
          Attr(e, "to", d.target);
          Attr(e, "val", Fixed(d.value, kLenDec));
          stdev = d.stdev;
          break;
        }
        case TGkfObsKind::SDistance:
        case TGkfObsKind::ZAngle: {
          const bool sd = r.kind == TGkfObsKind::SDistance;
          // Slope distances and zenith angles are handled through one row type; sd decides the
          // table and the units of value and deviation.
          const TGkfSDistance& d = sd ? net.sdistances[r.index] : net.zangles[r.index];
          Attr(e, "to", d.target);
          Attr(e, "val", sd ? Fixed(d.value, kLenDec) : Gon(d.value, false));
          // May be left off at zero because the reader starts from a target height of zero.
          if (d.th != 0) Attr(e, "to_dh", Fixed(d.th, kLenDec));
          stdev = sd ? d.stdev : d.stdev / kCcToSec;
          break;
        }
        case TGkfObsKind::Angle: {
          const TGkfAngle& a = net.angles[r.index];
          Attr(e, "bs", a.bs);
          Attr(e, "fs", a.fs);
          // Wrapped like a direction: an angle of -90 degrees is written as 300 gon.
          Attr(e, "val", Gon(a.value, true));
          stdev = a.stdev / kCcToSec;
          break;
        }
        case TGkfObsKind::HDiff: break;
      }
      // For an observation from a block the matrix holds the variance. A zero deviation is left
      // off so that the default of points-observations applies again on reading.
      if (!inCov && stdev > 0) Attr(e, "stdev", Fixed(stdev, 6));
    };
    // The band covariance matrix of a set: its blocks, then the variances of the rest.
    auto writeCov = [&](pugi::xml_node o, const std::vector<TGkfObsRef>& items, const std::vector<size_t>& blocks) {
      // At least 1: empty blocks were skipped earlier, so dim - 1 below cannot wrap round.
      const size_t dim = items.size();
      std::map<TGkfObsRef, size_t, RefLess> pos;
      // Row i of the matrix belongs to the i-th element of the set, so items must be in the very
      // order in which the elements were written.
      for (size_t i = 0; i < dim; ++i) pos[items[i]] = i;
      // Upper triangle only, keyed by row and column; pairs that no block covers have no entry.
      std::map<std::pair<size_t, size_t>, double> c;
      size_t band = 0;
      // The inverse of the factor in CovMat. A direction's variance of 0.104976 square arc seconds
      // becomes 1 cc², its covariance with a distance is divided by 0.324 once.
      auto unit = [](const TGkfObsRef& r) { return IsAngle(r.kind) ? 1 / kCcToSec : 1.0; };
      std::set<size_t> covered;
      for (size_t b : blocks) {
        const TGkfCovMat& cm = net.covmats[b];
        const size_t k = cm.obs.size(), bw = static_cast<size_t>(std::max(0, cm.band));
        // Runs through the block's values, which are stored row by row from the diagonal to the
        // edge of the band. Three observations with band 1 take five values: (0,0), (0,1), (1,1),
        // (1,2), (2,2).
        size_t v = 0;
        for (size_t i = 0; i < k; ++i)
          for (size_t j = i; j <= std::min(i + bw, k - 1); ++j) {
            if (v >= cm.values.size()) throw std::runtime_error("hiányos kovariancia blokk");
            const size_t pi = pos.at(cm.obs[i]), pj = pos.at(cm.obs[j]);
            c[{std::min(pi, pj), std::max(pi, pj)}] = cm.values[v++] * unit(cm.obs[i]) * unit(cm.obs[j]);
            // The set's band is the widest distance between two rows that a block relates, so it
            // can come from any of the blocks.
            band = std::max(band, pi > pj ? pi - pj : pj - pi);
          }
        for (const TGkfObsRef& r : cm.obs) covered.insert(pos.at(r));
      }
      // The matrix must have a row for each element of the set, or the reader refuses it for its
      // dim. Observations outside the blocks therefore get their variance alone: a deviation of 2
      // mm gives 4 on the diagonal.
      for (size_t i = 0; i < dim; ++i)
        if (!covered.count(i)) {
          const double s = StdevOf(net, items[i]) * unit(items[i]);
          c[{i, i}] = s * s;
        }
      pugi::xml_node cm = o.append_child("cov-mat");
      Attr(cm, "dim", std::to_string(dim));
      Attr(cm, "band", std::to_string(band));
      std::string text = "\n";
      for (size_t i = 0; i < dim; ++i) {
        for (size_t j = i; j <= std::min(i + band, dim - 1); ++j) {
          // Inside the band, pairs from different blocks have no entry and are written as zero.
          // Two blocks of two observations with band 1 give a zero at (1,2), between the blocks.
          const auto it = c.find({i, j});
          text += " " + Fixed(it == c.end() ? 0.0 : it->second, 9);
        }
        text += "\n";
      }
      cm.text().set(text.c_str());
    };
    std::set<int32_t> stationDone;
    for (const TGkfStation& s : net.stations) {
      if (!stationDone.insert(s.number).second) continue;  // one set per number
      // Such a station needs no set, as its observations name it by their own "from". A station
      // with no observations at all passes this test and gets an empty set, which keeps it in the
      // file.
      if (!hasObs.count(s.number) && moved.count(s.number)) continue;
      pugi::xml_node o = po.append_child("obs");
      Attr(o, "from", s.id);
      if (s.ih != 0) Attr(o, "from_dh", Fixed(s.ih, kLenDec));
      std::vector<TGkfObsRef> items;
      const auto bl = blocksAt.find(s.number);
      if (bl != blocksAt.end())
        for (size_t b : bl->second)
          for (const TGkfObsRef& r : net.covmats[b].obs) items.push_back(r);
      // Elements before this index come from blocks and have their deviation in the matrix; the
      // rest may carry a stdev attribute as well.
      const size_t inBlocks = items.size();
      for (auto [a, b] = own.equal_range(s.number); a != b; ++a) items.push_back(a->second);
      for (size_t i = 0; i < items.size(); ++i) writeObs(o, s, items[i], i < inBlocks);
      if (bl != blocksAt.end()) writeCov(o, items, bl->second);
    }
    auto writeDh = [&](pugi::xml_node hd, size_t i, bool inCov) {
      const TGkfHDiff& h = net.hdiffs[i];
      pugi::xml_node e = hd.append_child("dh");
      Attr(e, "from", h.from);
      Attr(e, "to", h.to);
      Attr(e, "val", Fixed(h.dh, kLenDec));
      // Left off at zero. With it, a height difference without stdev can be weighed by its length
      // when the file is read.
      if (h.length > 0) Attr(e, "dist", Fixed(h.length, kLenDec));
      if (!inCov && h.stdev > 0) Attr(e, "stdev", Fixed(h.stdev, 6));
    };
    std::vector<size_t> plain;
    for (size_t i = 0; i < net.hdiffs.size(); ++i)
      if (!blockOf.count({TGkfObsKind::HDiff, i})) plain.push_back(i);
    // All uncorrelated height differences share one element; with none there is no empty element.
    if (!plain.empty()) {
      pugi::xml_node hd = po.append_child("height-differences");
      for (size_t i : plain) writeDh(hd, i, false);
    }
    // One element for each block, because an element may hold one cov-mat at most. The elements
    // follow the block's own order, which writeCov takes for the rows.
    for (size_t b : hdiffBlocks) {
      pugi::xml_node hd = po.append_child("height-differences");
      for (const TGkfObsRef& r : net.covmats[b].obs) writeDh(hd, r.index, true);
      writeCov(hd, net.covmats[b].obs, {b});
    }
    // The text is completed in memory first, so an exception up to this point leaves no partly
    // written file.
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

// Text of blanks alone gives an empty string, which the callers treat as no value.
std::string Trim(const std::string& t) {
  const char* ws = " \t\r\n";
  const size_t a = t.find_first_not_of(ws);
  if (a == std::string::npos) return std::string();
  const size_t b = t.find_last_not_of(ws);
  return t.substr(a, b - a + 1);
}

// A decimal number with an optional exponent: no hexadecimal ("0x10" is no 16), no inf or nan.
bool ToNumber(const std::string& t, double& v) { return ParseNumber(t, v); }

// A number as a message shows it: "-5", "1e+300".
std::string Short(double v) {
  // For messages only, where an exponent does no harm; values for the file go through Fixed.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// Its text already begins with the line number. loadfromfile catches it as a std::exception and
// puts the file name before it.
struct ParseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An observation as read, before the weights of its set are known.
struct Pending {
  // The index is the size of the table just before the row is added, so it holds only as long as
  // the add functions append.
  TGkfObsRef ref;
  // Together they fix the unit of a deviation: cc for an angular value in gon, arc seconds for one
  // in d-m-s. Lengths and height differences leave both false.
  bool angle = false, dms = false;
  double ownStdev = -1;   // mm or arc seconds; -1: none given
  double length = 0;      // a distance's value, for the distance model
  // Kept so that an error found after the whole set is read can still name the observation's line.
  pugi::xml_node node;
};

// Lives for one load and adds rows to net while it walks down the elements. bytes must be the text
// that was parsed and must outlive the reader, since line numbers are counted in it.
struct Reader {
  const std::string& file;
  const std::string& bytes;
  TGkf& net;
  // The last station number given out. It runs on through all sets, so a standpoint that occurs in
  // two sets gets two numbers.
  int32_t number = 0;
  bool first = true;  // the first points-observations gives the network's deviations
  // deviations of the current points-observations, in the units the file writes
  bool hasDist = false, hasDir = false, hasAngle = false, hasZen = false;
  double distA = 0, distB = 0, distC = 1, dir = 0, ang = 0, zen = 0;

  size_t Line(const pugi::xml_node& n) const {
    const ptrdiff_t off = std::clamp<ptrdiff_t>(n.offset_debug(), 0, static_cast<ptrdiff_t>(bytes.size()));
    return static_cast<size_t>(std::count(bytes.begin(), bytes.begin() + off, '\n')) + 1;
  }
  // Leaves by exception, so the code after a check may rely on what was checked.
  [[noreturn]] void Fail(const pugi::xml_node& n, const std::string& what) const {
    throw ParseError(std::to_string(Line(n)) + ". sor: " + what);
  }
  void Unsupported(const pugi::xml_node& n) const {
    Fail(n, std::string("a(z) <") + n.name() +
                "> elemet a kiegyenlítés nem kezeli, ezért a hálózat nem olvasható be");
  }
  // Every attribute must be one the format defines for the element.
  void Attributes(const pugi::xml_node& n, std::initializer_list<const char*> allowed) const {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      bool ok = false;
      for (const char* name : allowed) ok = ok || std::string(name) == a.name();
      if (!ok) Fail(n, std::string("a(z) <") + n.name() + "> elem ismeretlen jellemzője: " + a.name());
    }
  }
  // Without the attribute it returns false and leaves v as it was, which is how optional values
  // keep their defaults. A malformed number ends the reading.
  bool Num(const pugi::xml_node& n, const char* name, double& v) const {
    const pugi::xml_attribute a = n.attribute(name);
    if (!a) return false;
    const std::string t = a.value();
    if (!ToNumber(Trim(t), v))
      Fail(n, std::string("hibás szám a(z) ") + n.name() + " elem " + name + " jellemzőjében: " + t);
    return true;
  }
  // A point name: the blanks around it are no part of it, as gama-local reads it (" 117" is 117).
  std::string Text(const pugi::xml_node& n, const char* name, bool required) const {
    const pugi::xml_attribute a = n.attribute(name);
    if (!a && required) Fail(n, std::string("a(z) <") + n.name() + "> elemből hiányzik a(z) " + name + " jellemző");
    // A missing attribute gives an empty text in pugixml, so an optional name that is absent comes
    // back as an empty string.
    const std::string t = Trim(a.value());
    if (a && required && t.empty()) Fail(n, std::string("a(z) <") + n.name() + "> elem " + name + " jellemzője üres");
    return t;
  }
  // An angular value in gon or, written d-m-s, in degrees; the result in degrees.
  double Angle(const pugi::xml_node& n, bool& dms) const {
    if (!n.attribute("val")) Fail(n, std::string("hiányzó érték a(z) ") + n.name() + " elemben");
    const std::string raw = n.attribute("val").value();
    double v = 0;
    // dms reports the notation found. Besides choosing the message here it settles the unit of the
    // observation's stdev, so callers must keep it.
    if (!ParseGamaAngle(raw, v, dms))
      Fail(n, std::string(dms ? "hibás szög" : "hibás szám") + " a(z) " + n.name() + " elem val jellemzőjében: " + raw);
    return v;
  }
  double Value(const pugi::xml_node& n) const {
    double v = 0;
    if (!Num(n, "val", v)) Fail(n, std::string("hiányzó érték a(z) ") + n.name() + " elemben");
    return v;
  }
  // A measured length (distance, slope distance): positive and within a local network's reach.
  double Length(const pugi::xml_node& n) const {
    const double v = Value(n);
    // The negated form would also catch a NaN, for which every comparison is false.
    if (!(v > 0))
      Fail(n, std::string("a(z) <") + n.name() + "> mérés értéke (" + Short(v) + ") nem pozitív: a hossz csak " +
                  "pozitív lehet");
    if (v > kMaxLength)
      Fail(n, std::string("a(z) <") + n.name() + "> mérés értéke (" + Short(v) + ") túl nagy: helyi hálózatban " +
                  "legfeljebb " + Short(kMaxLength) + " m lehet");
    return v;
  }
  // A coordinate or a height difference within the bound of the engine.
  void Bounded(const pugi::xml_node& n, const char* name, double v, double bound, const std::string& what) const {
    // The bound counts for both signs, and a value equal to it passes.
    if (std::fabs(v) > bound)
      Fail(n, what + " (" + name + "=" + Short(v) + ") túl nagy: legfeljebb " + Short(bound) + " m lehet");
  }

  void Parameters(const pugi::xml_node& par) {
    // algorithm, language, encoding, angles (the unit of the output), latitude, ellipsoid and
    // cov-band steer only how gama-local solves and writes its own output: read and passed over
    // ("angular" was written by earlier versions of the program)
    Attributes(par, {"sigma-apr", "conf-pr", "tol-abs", "sigma-act", "update-constrained-coordinates", "algorithm",
                     "language", "encoding", "angles", "angular", "latitude", "ellipsoid", "cov-band"});
    // The latitude is not used, but a malformed number in it is still refused.
    double ignored = 0;
    Num(par, "latitude", ignored);
    Num(par, "sigma-apr", net.sigma_apr);
    Num(par, "conf-pr", net.conf_pr);
    Num(par, "tol-abs", net.tol_abs);
    if (par.attribute("sigma-act")) {
      const std::string a = Trim(par.attribute("sigma-act").value());
      if (a != "apriori" && a != "aposteriori") Fail(par, "hibás sigma-act érték: " + a);
      net.sigma_act = a;
    }
    // written by earlier versions of this program; the format itself does not know it
    if (par.attribute("update-constrained-coordinates"))
      net.update_constrained = Trim(par.attribute("update-constrained-coordinates").value()) == "no" ? 0 : 1;
  }

  void Deviations(const pugi::xml_node& po) {
    Attributes(po, {"distance-stdev", "direction-stdev", "angle-stdev", "zenith-angle-stdev", "azimuth-stdev"});
    // Each points-observations element starts without defaults; those of an earlier one do not
    // carry over.
    hasDist = hasDir = hasAngle = hasZen = false;
    distA = distB = 0;
    distC = 1;
    if (po.attribute("distance-stdev")) {
      // a + b·D^c mm, D in km; b and c may be left off
      const std::string raw = po.attribute("distance-stdev").value();
      std::istringstream in(raw);
      std::vector<double> k;
      std::string w;
      while (in >> w) {
        double v = 0;
        // A fourth number is refused just like a word that is no number.
        if (!ToNumber(w, v) || k.size() == 3)
          Fail(po, "hibás szám a(z) points-observations elem distance-stdev jellemzőjében: " + raw);
        k.push_back(v);
      }
      if (k.empty()) Fail(po, "hibás szám a(z) points-observations elem distance-stdev jellemzőjében: " + raw);
      distA = k[0];
      if (k.size() > 1) distB = k[1];
      if (k.size() > 2) distC = k[2];
      hasDist = true;
    }
    hasDir = Num(po, "direction-stdev", dir);
    hasAngle = Num(po, "angle-stdev", ang);
    hasZen = Num(po, "zenith-angle-stdev", zen);
    if (first) {
      // The network has room for a constant deviation only. With b other than zero, Weigh works
      // out a deviation for each distance and stores it in the row.
      if (hasDist && distB == 0) net.dist_stdev = distA;
      if (hasDir) net.dir_stdev = dir * kCcToSec;
      if (hasAngle) net.angle_stdev = ang * kCcToSec;
      if (hasZen) net.zangle_stdev = zen * kCcToSec;
      first = false;
    }
  }

  // The pointer leads into a table and may dangle once another row is added, so it is used at once
  // and not kept.
  double* StdevField(const TGkfObsRef& r) {
    switch (r.kind) {
      case TGkfObsKind::Direction: return &net.directions[r.index].stdev;
      case TGkfObsKind::Distance: return &net.distances[r.index].stdev;
      case TGkfObsKind::SDistance: return &net.sdistances[r.index].stdev;
      case TGkfObsKind::ZAngle: return &net.zangles[r.index].stdev;
      case TGkfObsKind::Angle: return &net.angles[r.index].stdev;
      case TGkfObsKind::HDiff: return &net.hdiffs[r.index].stdev;
    }
    return nullptr;
  }

  // The weights of a set: its cov-mat, else each observation's stdev or the deviation of its
  // kind, in the unit of its own value (arc seconds beside d-m-s, cc beside gon).
  void Weigh(std::vector<Pending>& obs, const pugi::xml_node& cov) {
    // Called after all elements of the set are read, because the cov-mat may stand anywhere among
    // them. With a matrix, a stdev given beside it is kept in the row, and zero is stored where
    // there was none.
    if (cov) {
      CovMat(cov, obs);
      for (Pending& p : obs) *StdevField(p.ref) = p.ownStdev > 0 ? p.ownStdev : 0;
      return;
    }
    for (Pending& p : obs) {
      // netDefault is what a row with zero deviation follows. A result equal to it is stored as
      // zero, so the row goes on following the default: direction-stdev 10 in the first block
      // gives 3.24 on both sides and stores 0. A later block with 20 gives 6.48, which is stored.
      double s = p.ownStdev, netDefault = 0;
      // The defaults follow the notation of each value: direction-stdev 10 means 3.24 arc seconds
      // for a direction in gon, but 10 arc seconds for one in d-m-s.
      const double unit = p.angle && !p.dms ? kCcToSec : 1.0;
      bool has = s >= 0;
      switch (p.ref.kind) {
        case TGkfObsKind::Direction:
          if (!has && hasDir) s = dir * unit, has = true;
          netDefault = net.dir_stdev;
          break;
        case TGkfObsKind::Angle:
          if (!has && hasAngle) s = ang * unit, has = true;
          netDefault = net.angle_stdev;
          break;
        case TGkfObsKind::ZAngle:
          if (!has && hasZen) s = zen * unit, has = true;
          netDefault = net.zangle_stdev;
          break;
        case TGkfObsKind::Distance:
        case TGkfObsKind::SDistance:
          // The length is in metres and the model in km: with "5 3 1" a distance of 2000 m gets 5
          // + 3 · 2 = 11 mm.
          if (!has && hasDist) s = distA + distB * std::pow(std::fabs(p.length) / 1000.0, distC), has = true;
          netDefault = net.dist_stdev;
          break;
        case TGkfObsKind::HDiff:
          if (!has) {  // sigma-apr · sqrt(length), which the engine forms itself
            if (!(net.hdiffs[p.ref.index].length > 0))
              Fail(p.node, "a(z) " + net.hdiffs[p.ref.index].from + " - " + net.hdiffs[p.ref.index].to +
                               " magasságkülönbségnek nincs középhibája (stdev), hossza (dist), és csoportjának " +
                               "kovariancia mátrixa (cov-mat) sem");
            s = 0, has = true;
          }
          // With zero as the default, a deviation given in the file is kept as it is.
          netDefault = 0;
          break;
      }
      if (!has)
        Fail(p.node, std::string("a(z) <") + p.node.name() +
                         "> mérésnek nincs középhibája (stdev), és a csoport sem ad hozzá alapértéket");
      // An observation with zero deviation is refused, since a zero in its row would mean "use the
      // default". A height difference may have it, because its length then gives the weight.
      if (!(s >= 0) || (s == 0 && p.ref.kind != TGkfObsKind::HDiff))
        Fail(p.node, std::string("hibás középhiba a(z) <") + p.node.name() + "> mérésben");
      *StdevField(p.ref) = std::fabs(s - netDefault) <= 1e-12 * std::max(1.0, s) ? 0 : s;
    }
  }

  void CovMat(const pugi::xml_node& cov, const std::vector<Pending>& obs) {
    Attributes(cov, {"dim", "band"});
    double dim = 0, band = 0;
    if (!Num(cov, "dim", dim) || !Num(cov, "band", band))
      Fail(cov, "a <cov-mat> elemből hiányzik a dim vagy a band jellemző");
    // Both are read as doubles, so fractions, a dimension below 1 and a negative band are sorted
    // out before the casts below.
    if (dim != std::floor(dim) || band != std::floor(band) || dim < 1 || band < 0)
      Fail(cov, "hibás <cov-mat> méret: dim=" + Fixed(dim, 0) + ", band=" + Fixed(band, 0));
    if (static_cast<size_t>(dim) != obs.size())
      Fail(cov, "a <cov-mat> mérete (dim=" + Fixed(dim, 0) + ") nem egyezik a csoport méréseinek számával (" +
                    std::to_string(obs.size()) + ")");
    // n equals dim and so is at least 1, which keeps n - 1 from wrapping round.
    const size_t n = obs.size(), b = static_cast<size_t>(band);
    if (b > n - 1) Fail(cov, "a <cov-mat> sávszélessége (band=" + Fixed(band, 0) + ") nagyobb a lehetségesnél");
    std::istringstream in(cov.text().get());
    std::vector<double> v;
    std::string w;
    while (in >> w) {
      double x = 0;
      if (!ToNumber(w, x)) Fail(cov, "hibás szám a <cov-mat> elemben: " + w);
      v.push_back(x);
    }
    // Row i holds its diagonal and at most b values to the right. For three observations with band
    // 1 the rows have 2, 2 and 1 values, 5 in all.
    size_t want = 0;
    for (size_t i = 0; i < n; ++i) want += std::min(b, n - 1 - i) + 1;
    if (v.size() != want)
      Fail(cov, "a <cov-mat> elemben " + std::to_string(v.size()) + " szám van, a mérete szerint " +
                    std::to_string(want) + " kellene");
    TGkfCovMat cm;
    cm.band = static_cast<int32_t>(b);
    // A gon value's row and column are in cc, so its variance is multiplied by 0.324 twice and its
    // covariance with a distance once; 1 cc² becomes 0.104976 square arc seconds.
    auto unit = [&](size_t i) { return obs[i].angle && !obs[i].dms ? kCcToSec : 1.0; };
    size_t k = 0;
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i; j <= std::min(i + b, n - 1); ++j) {
        // A variance of zero or less cannot give a weight.
        if (i == j && !(v[k] > 0)) Fail(cov, "a <cov-mat> átlójában nem pozitív szórásnégyzet áll");
        cm.values.push_back(v[k++] * unit(i) * unit(j));
      }
    // The references follow the order of the elements, which is the order of the matrix rows.
    // Sorting obs before this would tie the values to the wrong observations.
    for (const Pending& p : obs) cm.obs.push_back(p.ref);
    net.covmats.push_back(std::move(cm));
  }

  // A set's cov-mat, one at most; true when o is it.
  bool TakeCov(const pugi::xml_node& o, pugi::xml_node& cov, const char* set) const {
    if (std::string(o.name()) != "cov-mat") return false;
    // cov is an empty node until the first matrix is found, so a filled one here means a second.
    if (cov) Fail(o, std::string("egy <") + set + "> elemben több <cov-mat> áll");
    cov = o;
    return true;
  }

  // Adds each observation to its table in document order and notes it as Pending; the deviations
  // are filled in by Weigh at the end. A set without "from" is accepted as long as each of its
  // observations names its own and none is a direction.
  void Obs(const pugi::xml_node& e) {
    Attributes(e, {"from", "from_dh", "orientation", "extern"});
    const std::string from = Trim(e.attribute("from").value());
    double ih = 0;
    Num(e, "from_dh", ih);
    // the set's own station (one orientation), and one more for each other standpoint or
    // instrument height of its observations
    std::map<std::pair<std::string, double>, int32_t> stations;
    auto station = [&](const std::string& id, double h) {
      const auto it = stations.find({id, h});
      if (it != stations.end()) return it->second;
      // Each new pair of id and height becomes a station row. A slope distance with from_dh 1.6 in
      // a set from A at 1.5 thus makes a second station A.
      addstation(net, {++number, id, h});
      stations[{id, h}] = number;
      return number;
    };
    // Done before any observation, so the set's station exists even when the set is empty; the
    // directions look it up with at() and depend on it.
    if (!from.empty()) station(from, ih);
    std::vector<Pending> obs;
    pugi::xml_node cov;
    for (pugi::xml_node o = e.first_child(); o; o = o.next_sibling()) {
      if (o.type() != pugi::node_element) continue;
      if (TakeCov(o, cov, "obs")) continue;
      const std::string k = o.name();
      if (k == "azimuth") Unsupported(o);
      Pending p;
      p.node = o;
      if (k == "direction") {
        Attributes(o, {"from", "to", "val", "stdev", "from_dh", "to_dh", "extern"});
        if (from.empty()) Fail(o, "az irányok csoportjának (<obs>) nincs from jellemzője");
        if (o.attribute("from") && Trim(o.attribute("from").value()) != from)
          Fail(o, "az irány álláspontja (from) más, mint a csoporté");
        const double v = Angle(o, p.dms);
        p.angle = true;
        p.ref = {TGkfObsKind::Direction, net.directions.size()};
        adddirection(net, {Text(o, "to", true), v, stations.at({from, ih})});
      } else if (k == "distance" || k == "s-distance" || k == "z-angle" || k == "angle") {
        const bool isAngle = k == "angle";
        if (isAngle)
          Attributes(o, {"from", "bs", "fs", "val", "stdev", "from_dh", "bs_dh", "fs_dh", "extern"});
        else
          Attributes(o, {"from", "to", "val", "stdev", "from_dh", "to_dh", "extern"});
        // An observation without a "from" belongs to the set's station.
        const std::string own = o.attribute("from") ? Trim(o.attribute("from").value()) : from;
        if (own.empty()) Fail(o, std::string("a(z) <") + k + "> mérésnek nincs álláspontja (from)");
        double h = ih, th = 0;
        if (k == "s-distance" || k == "z-angle") {
          // For these kinds the height enters the measurement, so their own from_dh goes before
          // the set's.
          if (o.attribute("from_dh")) Num(o, "from_dh", h);
          Num(o, "to_dh", th);
        } else if (own == from) {
          h = ih;  // the heights do not reach a horizontal quantity
        } else {
          h = 0;
        }
        if (own != from) Num(o, "from_dh", h);
        // A distance or angle from another standpoint gets a station of height 0; its from_dh is
        // only checked to be a number. All such observations of one point in the set thus share
        // one station.
        const int32_t st = station(own, own == from || k == "s-distance" || k == "z-angle" ? h : 0);
        if (k == "distance") {
          // Also kept in Pending, because the a + b·D^c model needs it in Weigh.
          p.length = Length(o);
          p.ref = {TGkfObsKind::Distance, net.distances.size()};
          adddistance(net, {Text(o, "to", true), p.length, st});
        } else if (k == "s-distance") {
          p.length = Length(o);
          p.ref = {TGkfObsKind::SDistance, net.sdistances.size()};
          addsdistance(net, {Text(o, "to", true), p.length, th, st});
        } else if (k == "z-angle") {
          const double v = Angle(o, p.dms);
          p.angle = true;
          p.ref = {TGkfObsKind::ZAngle, net.zangles.size()};
          addzangle(net, {Text(o, "to", true), v, th, st});
        } else {
          const double v = Angle(o, p.dms);
          p.angle = true;
          p.ref = {TGkfObsKind::Angle, net.angles.size()};
          addangle(net, {Text(o, "bs", true), Text(o, "fs", true), v, st});
        }
      } else {
        Fail(o, "ismeretlen elem az <obs> elemben: <" + k + ">");
      }
      double s = 0;
      // Must come after the value is read, since Angle sets dms: a stdev of 10 is stored as 3.24
      // beside a gon value and as 10 beside d-m-s.
      if (Num(o, "stdev", s)) p.ownStdev = s * (p.angle && !p.dms ? kCcToSec : 1.0);
      obs.push_back(p);
    }
    Weigh(obs, cov);
  }

  // Works like Obs but without stations: the rows name both end points, and no unit needs
  // converting because Pending.angle stays false.
  void HeightDifferences(const pugi::xml_node& e) {
    Attributes(e, {"extern"});
    std::vector<Pending> obs;
    pugi::xml_node cov;
    for (pugi::xml_node o = e.first_child(); o; o = o.next_sibling()) {
      if (o.type() != pugi::node_element) continue;
      if (TakeCov(o, cov, "height-differences")) continue;
      const std::string k = o.name();
      if (k != "dh") Fail(o, "ismeretlen elem a <height-differences> elemben: <" + k + ">");
      Attributes(o, {"from", "to", "val", "stdev", "dist", "extern"});
      TGkfHDiff h;
      h.from = Text(o, "from", true);
      h.to = Text(o, "to", true);
      h.dh = Value(o);
      Bounded(o, "val", h.dh, kMaxHeightDiff, "a <dh> magasságkülönbség értéke");
      // In km. Zero is allowed here, but Weigh then requires a stdev or a cov-mat.
      if (Num(o, "dist", h.length) && (!(h.length >= 0) || h.length > kMaxLength / 1000))
        Fail(o, "a <dh> magasságkülönbség hossza (dist=" + Short(h.length) + ") hibás: 0 és " +
                    Short(kMaxLength / 1000) + " km közötti lehet");
      Pending p;
      p.node = o;
      p.ref = {TGkfObsKind::HDiff, net.hdiffs.size()};
      double s = 0;
      if (Num(o, "stdev", s)) p.ownStdev = s;
      addhdiff(net, h);
      obs.push_back(p);
    }
    Weigh(obs, cov);
  }

  void Point(const pugi::xml_node& e) {
    Attributes(e, {"id", "x", "y", "z", "fix", "adj"});
    TGkfPoint p;
    p.id = Text(e, "id", true);
    const bool hx = Num(e, "x", p.x), hy = Num(e, "y", p.y);
    // One coordinate alone does not count as a position.
    p.HasXY = hx && hy;
    p.HasZ = Num(e, "z", p.z);
    Bounded(e, "x", p.x, kMaxCoordinate, "a(z) " + p.id + " pont koordinátája");
    Bounded(e, "y", p.y, kMaxCoordinate, "a(z) " + p.id + " pont koordinátája");
    Bounded(e, "z", p.z, kMaxCoordinate, "a(z) " + p.id + " pont magassága");
    p.fix = Trim(e.attribute("fix").value());
    p.adj = Trim(e.attribute("adj").value());
    // x and y go together and in the same case, so "xY" or "x" is refused; z may differ in case
    // from them.
    static const std::set<std::string> kinds = {"", "xy", "XY", "z", "Z", "xyz", "XYZ", "xyZ", "XYz"};
    if (!kinds.count(p.fix)) Fail(e, "hibás fix érték a(z) " + p.id + " pontnál: " + p.fix);
    if (!kinds.count(p.adj)) Fail(e, "hibás adj érték a(z) " + p.id + " pontnál: " + p.adj);
    addpoint(net, p);
  }

  void PointsObservations(const pugi::xml_node& po) {
    // Has to come first, because every set below is weighed with these defaults as soon as it is
    // read.
    Deviations(po);
    for (pugi::xml_node e = po.first_child(); e; e = e.next_sibling()) {
      if (e.type() != pugi::node_element) continue;
      const std::string kind = e.name();
      if (kind == "point")
        Point(e);
      else if (kind == "obs")
        Obs(e);
      else if (kind == "height-differences")
        HeightDifferences(e);
      else if (kind == "coordinates" || kind == "vectors" || kind == "azimuth")
        Unsupported(e);
      else
        Fail(e, "ismeretlen elem a <points-observations> elemben: <" + kind + ">");
    }
  }

  void Network(const pugi::xml_node& nw) {
    // the epoch of the observations means nothing to a local adjustment: read and passed over
    Attributes(nw, {"axes-xy", "angles", "epoch"});
    // Read only so that a malformed epoch is refused.
    double epoch = 0;
    Num(nw, "epoch", epoch);
    if (nw.attribute("axes-xy")) {
      static const std::set<std::string> axes = {"ne", "sw", "es", "wn", "en", "nw", "se", "ws"};
      net.axes_xy = Trim(nw.attribute("axes-xy").value());
      if (!axes.count(net.axes_xy)) Fail(nw, "hibás axes-xy érték: " + net.axes_xy);
    }
    if (nw.attribute("angles")) {
      const std::string a = Trim(nw.attribute("angles").value());
      if (a != "left-handed" && a != "right-handed") Fail(nw, "hibás angles érték: " + a);
      net.right_handed = a == "right-handed";
    }
    bool titled = false;
    for (pugi::xml_node e = nw.first_child(); e; e = e.next_sibling()) {
      if (e.type() != pugi::node_element) continue;
      const std::string kind = e.name();
      if (kind == "description") {
        Attributes(e, {});
        // The first description gives the title; later ones are passed over.
        if (!titled) net.title = Trim(e.text().get());
        titled = true;
      } else if (kind == "parameters") {
        Parameters(e);
      } else if (kind == "points-observations") {
        PointsObservations(e);
      } else {
        Fail(e, "ismeretlen elem a <network> elemben: <" + kind + ">");
      }
    }
  }
};

}  // namespace

// Returns false with a message that names the file. Rows are added while reading, so after an
// error net may hold the part before the faulty element and should not be used as a network.
bool loadfromfile(const std::string& fileName, TGkf& net, std::string& error) {
  // Attributes that the file leaves out keep the values set here.
  clearnetwork(net);
  std::string bytes;
  {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
      error = "A(z) " + fileName + " fájl nem nyitható meg";
      return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  pugi::xml_document doc;
  // pugixml drops processing instructions unless parse_pi is given, and the flag for constrained
  // points would be lost with them. load_buffer works on a copy, so bytes stays intact for
  // counting lines.
  const pugi::xml_parse_result res =
      doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_pi, pugi::encoding_auto);
  if (!res) {
    error = "A(z) " + fileName + " fájl nem olvasható GNU Gama XML: " + res.description();
    return false;
  }
  const pugi::xml_node root = doc.document_element();
  if (std::string(root.name()) != "gama-local" || !root.child("network")) {
    error = "A(z) " + fileName + " nem gama-local hálózat";
    return false;
  }
  Reader rd{fileName, bytes, net};
  try {
    // The instruction stands beside the root, not inside it, so the document's own children are
    // searched.
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
      if (n.type() == pugi::node_pi && std::string(n.name()) == kPiName &&
          std::string(n.value()).find("update-constrained-coordinates=\"no\"") != std::string::npos)
        net.update_constrained = 0;
    for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) {
      const std::string name = a.name();
      // rfind with position 0 tests for a prefix: any namespace declaration and any xsi: attribute
      // is let through.
      if (name != "version" && name != "xmlns" && name.rfind("xmlns:", 0) != 0 && name.rfind("xsi:", 0) != 0)
        rd.Fail(root, "a <gama-local> elem ismeretlen jellemzője: " + name);
    }
    bool seen = false;
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
      if (e.type() != pugi::node_element) continue;
      if (std::string(e.name()) != "network") rd.Fail(e, std::string("ismeretlen elem: <") + e.name() + ">");
      // A second network would be mixed into the tables of the first. That there is at least one
      // was checked above.
      if (seen) rd.Fail(e, "a fájlban több <network> elem van");
      seen = true;
      rd.Network(e);
    }
  } catch (const std::exception& e) {
    error = "A(z) " + fileName + " fájl hibás, " + e.what();
    return false;
  }
  return true;
}

}  // namespace kv
