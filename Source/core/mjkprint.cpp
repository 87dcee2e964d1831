#include "core/mjkprint.h"

#include <algorithm>

#include "common/angutils.h"
#include "common/datetime.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/naplo.h"

namespace kv {

const char* const kJkvPrintListHeader = "Psz        Jel          Irányérték   Zenitszög   Távolság Jelmagasság";

namespace {

struct Columns {
  int maxang, maxtiz;
  // Widths as PadRight/PadLeft take them: each column is one character wider.
  int psz = 10, jel = 10, angle = 11, dist = 10, signal = 10;

  std::string AngleText(double deg) const { return FormatAngleDms(maxang, deg); }
  std::string Angle(double deg) const {
    // An angle that was never measured prints blank rather than as its marker value.
    if (deg == kJkvNoValue) return std::string(static_cast<size_t>(angle) + 1, ' ');
    return PadLeft(AngleText(deg), angle);
  }
  // A zenith angle that was not measured prints "-": the distance beside it is horizontal.
  std::string Zenith(double deg) const {
    if (deg == kJkvNoValue) return PadLeft("-", angle);
    return Angle(deg);
  }
  std::string Dist(double t) const {
    return t > 0 ? PadLeft(RealToText(0, maxtiz, t), dist) : std::string(static_cast<size_t>(dist) + 1, ' ');
  }
  std::string Signal(double jm) const {
    return jm != 0 ? PadLeft(RealToText(0, maxtiz, jm), signal) : std::string(static_cast<size_t>(signal) + 1, ' ');
  }
  std::string Blank(int w) const { return std::string(static_cast<size_t>(w) + 1, ' '); }
  std::string Line(const TJkvMp& mp) const {
    return PadRight(mp.Psz, psz) + PadRight(mp.Jel, jel) + Angle(mp.L) + Zenith(mp.Z) + Dist(mp.T) + Signal(mp.Jm);
  }
  // Widens the columns to an observation's texts.
  void Fit(const TJkvMp& mp) {
    auto wide = [](int& w, size_t len) { w = std::max(w, static_cast<int>(len)); };
    wide(psz, Utf8Length(mp.Psz));
    wide(jel, Utf8Length(mp.Jel));
    for (double a : {mp.L, mp.Z, mp.L1, mp.Z1, mp.L2, mp.Z2})
      if (a != kJkvNoValue) wide(angle, AngleText(a).size());
    for (double t : {mp.T, mp.T1, mp.T2})
      if (t > 0) wide(dist, RealToText(0, maxtiz, t).size());
    if (mp.Jm != 0) wide(signal, RealToText(0, maxtiz, mp.Jm).size());
  }
  // The header over these widths: the text columns widen at their end, the right-aligned
  // number columns at their start.
  std::string Header() const {
    // The default widths give kJkvPrintListHeader; "Jelmagasság" is one wider than its column.
    return PadRight("Psz", psz) + PadRight("Jel", jel) + PadLeft("Irányérték", angle) + PadLeft("Zenitszög", angle) +
           PadLeft("Távolság", dist) + (signal >= 11 ? PadLeft("Jelmagasság", signal) : std::string(" Jelmagasság"));
  }
};

// Keeps the window alive while a long listing is built.
void Pump(int& counter) {
  if (++counter % 1000 == 0) Ui().PumpMessages();
}

}  // namespace

std::vector<std::string> JkvPrintLines(const TJkv& rec, const TApIDList& ids, bool full, int maxang,
                                       int maxtiz, std::string* header) {
  Columns col{maxang, maxtiz};
  // The observations of each station, in record order, found once.
  std::vector<std::vector<int32_t>> byStation(static_cast<size_t>(rec.ApCount > 0 ? rec.ApCount : 0) + 1);
  for (int32_t j = 1; j <= rec.MpCount; ++j) {
    const int32_t ap = rec.Mp[j].Ap;
    if (ap >= 1 && ap <= rec.ApCount) byStation[static_cast<size_t>(ap)].push_back(j);
  }
  for (int32_t id : ids)
    if (id >= 1 && id <= rec.ApCount)
      for (int32_t j : byStation[static_cast<size_t>(id)]) col.Fit(rec.Mp[j]);
  if (header) *header = col.Header();
  std::vector<std::string> out;
  int pumped = 0;
  bool first = true;
  for (int32_t id : ids) {
    if (id < 1 || id > rec.ApCount) continue;
    if (!first) out.push_back("");
    first = false;
    const TJkvAp& ap = rec.Ap[id];
    out.push_back("Álláspont: " + ap.Psz + "  Jel: " + ap.Jel + "  h= " + RealToText(0, 3, ap.H) +
                  "  Dátum: " + FormatShortDate(ap.Datum) + "  Mérési jkv: " + ap.Mjk);
    out.push_back(EqualsLine());
    out.push_back("Irányzott pontok:");
    out.push_back(DashLine());
    const std::vector<int32_t>& obs = byStation[static_cast<size_t>(id)];
    std::vector<int32_t> details;
    for (int32_t j : obs) {
      const TJkvMp& mp = rec.Mp[j];
      if (mp.Apt == 0) {
        details.push_back(j);
        continue;
      }
      Pump(pumped);
      if (mp.L2 != kJkvNoValue) {
        out.push_back(PadRight(mp.Psz, col.psz) + PadRight(mp.Jel, col.jel) + col.Angle(mp.L1) +
                      col.Zenith(mp.Z1) + col.Dist(mp.T1) + col.Signal(mp.Jm));
        out.push_back(col.Blank(col.psz) + col.Blank(col.jel) + col.Angle(mp.L2) + col.Zenith(mp.Z2) +
                      col.Dist(mp.T2) + col.Blank(col.signal));
        out.push_back(PadRight("Középérték", col.psz) + col.Blank(col.jel) + col.Angle(mp.L) + col.Zenith(mp.Z) +
                      col.Dist(mp.T) + col.Blank(col.signal));
        out.push_back("");
      } else {
        out.push_back(col.Line(mp));
      }
    }
    if (details.empty()) continue;
    if (!full) {
      const TJkvMp& a = rec.Mp[details.front()];
      const TJkvMp& b = rec.Mp[details.back()];
      out.push_back("Részletpontok: " + a.Psz + " " + a.Jel + " - " + b.Psz + " " + b.Jel + " (" +
                    IntToText(static_cast<int32_t>(details.size())) + ")");
    } else {
      out.push_back("Részletpontok:");
      out.push_back(DashLine());
      for (int32_t j : details) {
        Pump(pumped);
        out.push_back(col.Line(rec.Mp[j]));
      }
    }
  }
  return out;
}

}  // namespace kv
