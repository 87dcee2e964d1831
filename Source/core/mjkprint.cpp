#include "core/mjkprint.h"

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

  std::string Angle(double deg) const {
    // An angle that was never measured prints blank rather than as its marker value.
    if (deg == kJkvNoValue) return std::string(12, ' ');
    return PadLeft(FormatAngleDms(maxang, deg), 11);
  }
  // A zenith angle that was not measured prints "-": the distance beside it is horizontal.
  std::string Zenith(double deg) const {
    if (deg == kJkvNoValue) return PadLeft("-", 11);
    return Angle(deg);
  }
  std::string Dist(double t) const {
    return t > 0 ? PadLeft(RealToText(0, maxtiz, t), 10) : std::string(11, ' ');
  }
  std::string Signal(double jm) const {
    return jm != 0 ? PadLeft(RealToText(0, maxtiz, jm), 10) : std::string(11, ' ');
  }
  std::string Line(const TJkvMp& mp) const {
    return PadRight(mp.Psz, 10) + PadRight(mp.Jel, 10) + Angle(mp.L) + Zenith(mp.Z) + Dist(mp.T) + Signal(mp.Jm);
  }
};

// Keeps the window alive while a long listing is built.
void Pump(int& counter) {
  if (++counter % 1000 == 0) Ui().PumpMessages();
}

}  // namespace

std::vector<std::string> JkvPrintLines(const TJkv& rec, const TApIDList& ids, bool full, int maxang,
                                       int maxtiz) {
  const Columns col{maxang, maxtiz};
  // The observations of each station, in record order, found once.
  std::vector<std::vector<int32_t>> byStation(static_cast<size_t>(rec.ApCount > 0 ? rec.ApCount : 0) + 1);
  for (int32_t j = 1; j <= rec.MpCount; ++j) {
    const int32_t ap = rec.Mp[j].Ap;
    if (ap >= 1 && ap <= rec.ApCount) byStation[static_cast<size_t>(ap)].push_back(j);
  }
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
        out.push_back(PadRight(mp.Psz, 10) + PadRight(mp.Jel, 10) + col.Angle(mp.L1) + col.Zenith(mp.Z1) +
                      col.Dist(mp.T1) + col.Signal(mp.Jm));
        out.push_back(std::string(22, ' ') + col.Angle(mp.L2) + col.Zenith(mp.Z2) + col.Dist(mp.T2) +
                      std::string(11, ' '));
        out.push_back(PadRight("Középérték", 10) + std::string(11, ' ') + col.Angle(mp.L) + col.Zenith(mp.Z) +
                      col.Dist(mp.T) + std::string(11, ' '));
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
