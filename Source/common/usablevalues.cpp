/*
 * Repairs or rejects numbers just read, and words a Hungarian reason for what is dropped. Points
 * and field-book records take separate paths: TakeUsableKoord tests one point against the
 * magnitude limit, while ClearUnusableJkvValues walks a record's stations and observations and
 * tests only for finiteness. Both overwrite bad values in place and get their wording from
 * UnusableReason. TLeftOut gathers such texts, or hands them on to its Sink.
 */
#include "common/usablevalues.h"

#include <algorithm>
#include <cstdio>

namespace kv {

std::string UnusableValueText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+végtelen" : "-végtelen";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Expects a value that has already failed a test: any finite number, even 5, is reported as too
// large.
std::string UnusableReason(double v) {
  if (!std::isfinite(v)) return "nem véges szám (" + UnusableValueText(v) + ")";
  return "túl nagy (" + UnusableValueText(v) + "; legfeljebb 10^9)";
}

void TLeftOut::Add(std::string text) {
  ++Count;
  if (Sink) Sink(text);
  else if (Texts.size() < kMaxListed) Texts.push_back(std::move(text));
}

std::string TLeftOut::Text() const {
  std::string t;
  for (const std::string& s : Texts) t += (t.empty() ? "" : "\n") + s;
  // Count also includes texts past the cap, so 23 added texts give 20 lines and a closing "... és
  // további 3".
  if (Count > Texts.size()) t += "\n... és további " + std::to_string(Count - Texts.size());
  return t;
}

bool TakeUsableKoord(TKoord& p, std::string* why) {
  if (!std::isfinite(p.Datum)) p.Datum = 0;
  const bool y = UsableValue(p.Y), x = UsableValue(p.X);
  // When both coordinates are bad, only Y is named.
  if (!y || !x) {
    if (why) {
      const std::string name(p.Psz);
      *why = "a(z) " + name + " pont " + (y ? "X" : "Y") + " koordinátája " + UnusableReason(y ? p.X : p.Y) +
             ", a pont kimarad";
    }
    return false;
  }
  if (!UsableValue(p.Z)) {
    if (why) *why = "a(z) " + std::string(p.Psz) + " pont magassága " + UnusableReason(p.Z) + ", a magasság kimarad";
    p.Z = 0;
  } else if (why) {
    // Clearing drops a reason left from an earlier point, so after true a non-empty why means the
    // height was dropped.
    why->clear();
  }
  return true;
}

namespace {

struct Field {
  const char* name;
  double TJkvMp::*value;
  double none;
};
constexpr double kNone = kJkvNoValue;
const Field kMpFields[] = {
    {"az I. távcsőállású irány (L1)", &TJkvMp::L1, kNone}, {"a II. távcsőállású irány (L2)", &TJkvMp::L2, kNone},
    {"a középirány (L)", &TJkvMp::L, kNone},                {"az I. távcsőállású zenitszög (Z1)", &TJkvMp::Z1, kNone},
    {"a II. távcsőállású zenitszög (Z2)", &TJkvMp::Z2, kNone}, {"a zenitszög (Z)", &TJkvMp::Z, kNone},
    {"az I. távcsőállású távolság (T1)", &TJkvMp::T1, kNone}, {"a II. távcsőállású távolság (T2)", &TJkvMp::T2, kNone},
    {"a ferde távolság (T)", &TJkvMp::T, kNone},            {"a súly", &TJkvMp::Suly, kNone},
    {"a tájékozott irány", &TJkvMp::Tir, kNone},            {"a jelmagasság", &TJkvMp::Jm, 0.0},
};

}  // namespace

size_t ClearUnusableJkvValues(TJkv& rec, int32_t fromAp, int32_t fromMp,
                              const std::function<void(const std::string&)>& note) {
  size_t n = 0;
  auto tell = [&](const std::string& text) {
    ++n;
    if (note) note(text);
  };
  for (int32_t i = std::max(fromAp, 1); i <= rec.ApCount; ++i) {
    TJkvAp& ap = rec.Ap[i];
    const std::string at = "a(z) " + ap.Psz + " álláspont ";
    if (!std::isfinite(ap.Zk)) {
      // The text quotes the bad value, so it must be built before the value is overwritten.
      tell(at + "tájékozási szöge " + UnusableReason(ap.Zk) + ", kimarad (nincs tájékozva)");
      ap.Zk = kJkvNoValue;
    }
    if (!std::isfinite(ap.H)) {
      tell(at + "műszermagassága " + UnusableReason(ap.H) + ", kimarad");
      ap.H = 0;
    }
    // A reset date is neither reported nor counted.
    if (!std::isfinite(ap.Datum)) ap.Datum = 0;
  }
  for (int32_t j = std::max(fromMp, 1); j <= rec.MpCount; ++j) {
    TJkvMp& mp = rec.Mp[j];
    bool clean = true;
    // This first pass spares sound observations the building of the station text.
    for (const Field& f : kMpFields) clean = clean && std::isfinite(mp.*f.value);
    if (clean) continue;
    const std::string station =
        mp.Ap >= 1 && mp.Ap <= rec.ApCount ? "a(z) " + rec.Ap[mp.Ap].Psz + " álláspontról " : std::string();
    for (const Field& f : kMpFields) {
      double& v = mp.*f.value;
      if (std::isfinite(v)) continue;
      tell(station + "a(z) " + mp.Psz + " pontra (" + std::to_string(j) + ". mérés) " + f.name + " " +
           UnusableReason(v) + ", kimarad");
      v = f.none;
    }
  }
  return n;
}

}  // namespace kv
