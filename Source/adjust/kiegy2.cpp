/*
 * Adjusts a surveying network built from the measurement record and stores the resulting points.
 * FillKiegyPoints makes the rows as Given or New, the caller may set other states, and RunKiegy2
 * checks them, turns the settings texts, points and observations into a TGkf, and saves that to a
 * file or hands it to the engine. Engine results pass a finite-number check, the Accept hook and
 * the log before ApplyPointList stores them, so a run that returns earlier stores nothing. The row
 * states steer the whole path: a point that is Off takes its observations with it. The helpers
 * from TRunTempFiles onward also serve the adjustment in magaspont2.cpp.
 */
#include "adjust/kiegy2.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>

#include "common/datetime.h"
#include "common/fileutils.h"
#include "common/gama_debug.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/jkvindex.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"
#include "core/vetulet.h"

namespace kv {

const char* KiegyStateLabel(TKiegyState s) {
  switch (s) {
    case TKiegyState::Off: return "Kivett";
    case TKiegyState::Given: return "Adott";
    case TKiegyState::New: return "Új";
    case TKiegyState::Prelim: return "Előzetes";
  }
  // Reached when the value is none of the enumerators, for example after a cast from an int.
  return "";
}

int TKiegyPoints::Count(TKiegyState s) const {
  return static_cast<int>(std::count_if(Rows.begin(), Rows.end(), [s](const TKiegyRow& r) { return r.State == s; }));
}

// Rows get state Given when the coordinate list holds the point in env.Vetulet and keep the
// default New otherwise. Off and Prelim are not set here, so they have to come from the caller.
TKiegyPoints FillKiegyPoints(const TKiegyEnv& env, const std::function<void()>& pump) {
  TKiegyPoints pts;
  auto add = [&](const std::string& psz) {
    // The first occurrence of a number makes the row; later ones are dropped, so a station that is
    // also a target keeps its place among the stations.
    if (psz.empty() || pts.Index.count(psz)) return;
    TKiegyRow row;
    row.Psz = psz;
    row.InList = env.Koord.FindPointVet(psz, env.Vetulet, row.P);
    if (row.InList) {
      // The source is a number from the stored record, so it is checked against the name table
      // before it is used as an index.
      row.Forras = row.P.Forras < KrdSrcNames.size() ? KrdSrcNames[row.P.Forras] : "?";
      row.State = TKiegyState::Given;
    }
    // The index is taken before the push, when the size still equals the position the new row will
    // get. Rows must not be reordered or erased afterwards without rebuilding Index.
    pts.Index.emplace(psz, static_cast<int>(pts.Rows.size()));
    pts.Rows.push_back(std::move(row));
  };
  for (int32_t i = 1; i <= env.Rec.ApCount; ++i) {
    add(env.Rec.Ap[i].Psz);
    if (pump) pump();
  }
  for (int32_t j = 1; j <= env.Rec.MpCount; ++j) {
    if (env.Rec.Mp[j].Apt == 0) continue;
    add(env.Rec.Mp[j].Psz);
    if (pump) pump();
  }
  return pts;
}

// The coordinates are looked up in the workspace's projection here, while BuildKiegyNetwork reads
// them in env.Vetulet.
std::string CheckKiegyNetwork(const TKiegyEnv& env, const TKiegyPoints& pts, bool is3D) {
  TKoord p;
  if (is3D) {
    // A height of 0 counts as unknown, so a given point with Z = 0 does not satisfy the 3D
    // condition.
    bool height = false;
    for (const TKiegyRow& r : pts.Rows)
      if (r.State == TKiegyState::Given && env.Koord.FindPointVet(r.Psz, env.WorkspaceVetulet, p) && p.Z != 0) {
        height = true;
        break;
      }
    if (!height) return "3D hálózat kiegyenlítéskor legalább egy ismert magasságú pontra van szükség";
  }
  bool prelim = false;
  for (const TKiegyRow& r : pts.Rows)
    if (r.State == TKiegyState::Prelim) {
      prelim = true;
      if (!env.Koord.FindPointVet(r.Psz, env.WorkspaceVetulet, p)) return "Az előzetes pontnak nincs koordinátája: " + r.Psz;
    }
  // One preliminary point is enough to lift the two demands below: such a network may have no
  // fixed point and no new point.
  if (prelim) return {};
  if (pts.Count(TKiegyState::Given) < 2) return "Túl kevés fix pont - A hálózat nem egyenlíthető ki!";
  if (pts.Count(TKiegyState::New) == 0) return "Nincs megadva kiegyenlítendő pont";
  return {};
}

namespace {

// The text-to-float conversion of the edits: the whole text must be a number.
bool ToFloat(const std::string& text, double& v, std::string& message) {
  // Works on a trimmed copy so that the message can quote the text as typed. On a text of blanks
  // the first erase removes everything, and the second then erases from position 0 of an empty
  // string, which is harmless.
  std::string t = text;
  t.erase(0, t.find_first_not_of(" \t"));
  t.erase(t.find_last_not_of(" \t") + 1);
  // A decimal comma is accepted: "12,5" is read as 12.5.
  std::replace(t.begin(), t.end(), ',', '.');
  char* end = nullptr;
  v = std::strtod(t.c_str(), &end);
  // The end pointer must have reached the terminator, so "12.5m" is refused, and the finite test
  // stops "inf", "nan" and overflowing texts such as "1e999", which strtod itself accepts.
  if (t.empty() || *end != '\0' || !std::isfinite(v)) {
    message = "'" + text + "' nem érvényes szám";
    return false;
  }
  return true;
}

}  // namespace

// Values are read in a fixed order and the first bad one ends the function, with field naming its
// edit. The net then holds the values read up to that point and must not be used.
bool ReadKiegySettings(const TKiegySettings& s, bool anyPrelim, TGkf& net, std::string& message,
                       TKiegyField& field) {
  double v = 0;
  auto read = [&](const std::string& text, TKiegyField f, const char* bad, auto ok) {
    // Set before the conversion, so that field is right for both kinds of failure, a text that is
    // no number and a number out of range.
    field = f;
    if (!ToFloat(text, v, message)) return false;
    if (!ok(v)) {
      message = bad;
      return false;
    }
    return true;
  };
  auto positive = [](double x) { return x > 0; };
  if (!read(s.SigmaApr, TKiegyField::SigmaApr, "Hibás előzetes középhiba", positive)) return false;
  net.sigma_apr = v;
  // the level is a percentage: its fraction must lie below 1
  if (!read(s.ConfPr, TKiegyField::ConfPr, "Hibás konfidencia szint", [](double x) { return x > 0 && x / 100 < 1; }))
    return false;
  // The engine gets a fraction: "95" becomes 0.95. "100" would give 1 and has been refused above.
  net.conf_pr = v / 100;
  if (!read(s.TolAbs, TKiegyField::TolAbs, "Hibás hibahatár érték", positive)) return false;
  net.tol_abs = v;
  // A deviation that is switched off falls back to the a priori one, and its text is then not
  // checked, so a bad value in an unused edit does not stop the run.
  net.dist_stdev = net.sigma_apr;
  if (s.DistStdevOn) {
    if (!read(s.DistStdev, TKiegyField::DistStdev, "Hibás távolság középhiba", positive)) return false;
    net.dist_stdev = v;
  }
  net.dir_stdev = net.sigma_apr;
  if (s.DirStdevOn) {
    if (!read(s.DirStdev, TKiegyField::DirStdev, "Hibás irány középhiba", positive)) return false;
    net.dir_stdev = v;
  }
  // Angles and zenith angles have no setting of their own and follow the direction deviation, so
  // this has to come after dir_stdev is final.
  net.angle_stdev = net.zangle_stdev = net.dir_stdev;
  net.sigma_act = Utf8Left(s.SigmaAct, 20);
  net.angle_unit = 360;
  // Preliminary points override the SigmaAct setting, so this must stay after the assignment from
  // the settings.
  if (anyPrelim) {
    net.sigma_act = "aposteriori";
    net.update_constrained = 0;
  }
  field = TKiegyField::None;
  return true;
}

// The missing-value mark is tested first so that it cannot pass as an angle. Exactly 180 still
// counts as face I; 270 is face II.
bool IsFaceTwoReading(const TJkvMp& mp) { return mp.Z != kJkvNoValue && mp.Z > 180 && mp.Z <= 360; }

// Adds to net without clearing it, so the caller clears it first. Points go in before the stations
// and their observations, and numbers are cut to 20 characters in the same way everywhere, so that
// targets and stations still match their points.
bool BuildKiegyNetwork(const TKiegyEnv& env, const TKiegyPoints& pts, const TKiegySettings& s, TGkf& net,
                       std::string& message, int& stations, int& observations) {
  stations = observations = 0;
  for (const TKiegyRow& r : pts.Rows) {
    if (r.State == TKiegyState::Off) continue;
    TGkfPoint p;
    p.id = Utf8Left(r.Psz, 20);
    TKoord k;
    // A point the list lacks carries no position: the engine places it.
    p.HasXY = p.HasZ = env.Koord.FindPointVet(r.Psz, env.Vetulet, k);
    if (p.HasXY) {
      p.x = k.X;
      p.y = k.Y;
      p.z = k.Z;
    }
    switch (r.State) {
      case TKiegyState::Given:
        // The letters in fix and adj name the coordinates that are held or adjusted. In 2D a
        // height plays no part in this choice.
        p.fix = s.Is3D ? "xyz" : "xy";
        // a given point without a height has its height adjusted
        if (s.Is3D && (!p.HasZ || k.Z == 0)) {
          p.fix = "xy";
          p.adj = "z";
          p.HasZ = false;
        }
        break;
      case TKiegyState::New: p.adj = s.Is3D ? "xyz" : "xy"; break;
      // Upper-case letters set preliminary points apart from new ones, which have the same
      // coordinates in lower case.
      case TKiegyState::Prelim: p.adj = s.Is3D ? "XYZ" : "XY"; break;
      case TKiegyState::Off: break;
    }
    // For new and preliminary points too a height of 0 means unknown: the position is still handed
    // over, but the zero is not offered as an approximate height.
    if (s.Is3D && r.State != TKiegyState::Given && p.HasZ && k.Z == 0) p.HasZ = false;
    addpoint(net, p);
  }
  // With Measurements 1 dirs is true and dists false, with 2 the reverse, and with 0 both are
  // true.
  const bool dirs = s.Measurements != 2, dists = s.Measurements != 1;
  const double my = env.Koord.GetMeanY(env.Vetulet), mx = env.Koord.GetMeanX(env.Vetulet),
               mz = env.Koord.GetMeanZ(env.Vetulet);
  // observations by station, so each station reads only its own
  std::vector<std::vector<int32_t>> byStation(static_cast<size_t>(env.Rec.ApCount) + 1);
  // Observations whose station number lies outside 1..ApCount are dropped here, which keeps the
  // index into byStation valid. Slot 0 stays empty because the record counts from 1.
  for (int32_t j = 1; j <= env.Rec.MpCount; ++j) {
    const int32_t a = env.Rec.Mp[j].Ap;
    if (a >= 1 && a <= env.Rec.ApCount) byStation[static_cast<size_t>(a)].push_back(j);
  }
  // An observation is used when it is a base-point one, its target has a row that is not Off, and
  // it is not excluded by weight, unless the settings ask for excluded ones too. Both passes below
  // must use this same test, or the face decision would rest on readings that are not sent.
  auto taken = [&](const TJkvMp& mp) {
    return mp.Apt != 0 && !(mp.Suly == kJkvExcluded && !s.AddExcluded) && !pts.IsPointOff(mp.Psz) &&
           pts.IndexOfPoint(mp.Psz) >= 0;
  };
  for (int32_t i = 1; i <= env.Rec.ApCount; ++i) {
    const TJkvAp& ap = env.Rec.Ap[i];
    if (pts.IsPointOff(ap.Psz) || pts.IndexOfPoint(ap.Psz) < 0) continue;
    addstation(net, {i, Utf8Left(ap.Psz, 20), ap.H});
    ++stations;
    // A face II line of its own turns its direction by 180 where the set also holds face I
    // readings, so the set keeps one orientation; a set of face II readings only needs none.
    bool faceOne = false;
    for (int32_t j : byStation[static_cast<size_t>(i)]) {
      const TJkvMp& mp = env.Rec.Mp[j];
      if (taken(mp) && dirs && mp.L != kJkvNoValue && !IsFaceTwoReading(mp)) faceOne = true;
    }
    for (int32_t j : byStation[static_cast<size_t>(i)]) {
      const TJkvMp& mp = env.Rec.Mp[j];
      if (!taken(mp)) continue;
      // This applies to observations that are taken, so a self-sighting that is excluded does not
      // stop the build. On failure net is left partly filled.
      if (mp.Psz == ap.Psz) {
        message = "Az álláspont (" + ap.Psz + ") és az irányzott pont (" + mp.Psz + ") nem lehet azonos!";
        return false;
      }
      const std::string to = Utf8Left(mp.Psz, 20);
      const bool hasL = mp.L != kJkvNoValue, hasZ = mp.Z != kJkvNoValue, hasT = mp.T > 0;
      // 3D zenith angles always go in; the choice of measurements applies to the rest
      const bool face2 = IsFaceTwoReading(mp);
      if (dirs && hasL) {
        adddirection(net, {to, face2 && faceOne ? std::fmod(mp.L + 180, 360) : mp.L, i});
        ++observations;
      }
      // A distance without a zenith was measured horizontal (the book gave no zenith for it).
      if (!s.Is3D) {
        if (dists && hasT) {
          // For a face II zenith of 270 the reduction gets 360 - 270 = 90.
          char mark = ' ';
          // the horizontal distance by the face I zenith angle (a face II reading would give it negative)
          const double z = face2 ? 360 - mp.Z : mp.Z;
          adddistance(net, {to, ReduceDistance(env.Opt, static_cast<uint8_t>(env.Vetulet), mark, mz, mp.T, z, my, mx), i});
          ++observations;
        }
      } else {
        // In 3D the slope distance goes in unreduced, together with the target height Jm. Without
        // a zenith angle it is added as a horizontal distance instead.
        if (dists && hasT) {
          if (hasZ) addsdistance(net, {to, mp.T, mp.Jm, i});
          else adddistance(net, {to, mp.T, i});
          ++observations;
        }
        if (hasZ) {
          addzangle(net, {to, mp.Z, mp.Jm, i});
          ++observations;
        }
      }
    }
  }
  DebugLog("álláspontok száma= " + std::to_string(stations));
  DebugLog("mérési eredmények száma= " + std::to_string(observations));
  return true;
}

// The stages run in a fixed order and each failure returns its own outcome after telling the user.
// engineError is written when adjustlocalnetwork itself returns false.
TKiegyOutcome RunKiegy2(const TKiegyEnv& env, const TKiegyPoints& pts, const TKiegySettings& s, bool saveOnly,
                        const TKiegyRunHooks& hooks, std::string* engineError) {
  auto step = [&](const std::string& t) {
    if (hooks.Step) hooks.Step(t);
  };
  const std::string refusal = CheckKiegyNetwork(env, pts, s.Is3D);
  if (!refusal.empty()) {
    MsgError(refusal);
    return TKiegyOutcome::CheckFailed;
  }
  // Needed twice: it changes the parameters in ReadKiegySettings and later forces the algorithm.
  const bool anyPrelim = pts.Count(TKiegyState::Prelim) > 0;
  step("Hálózat létrehozása");
  TGkf net;
  clearnetwork(net);
  net.title = Utf8Left(s.Title, 80);
  step("Hálózat beállítása");
  std::string message;
  TKiegyField field = TKiegyField::None;
  if (!ReadKiegySettings(s, anyPrelim, net, message, field)) {
    MsgError(message);
    if (hooks.FocusField) hooks.FocusField(field);
    return TKiegyOutcome::BadValue;
  }
  step("Pontok hozzáadása a hálózathoz");
  step("Mérési eredmények hozzáadása a hálózathoz");
  int nst = 0, nobs = 0;
  if (!BuildKiegyNetwork(env, pts, s, net, message, nst, nobs)) {
    MsgErrorCaption(message, kKiegyCaption);
    return TKiegyOutcome::StationIsTarget;
  }
  if (saveOnly) {
    std::string file;
    // A missing hook counts as a cancelled dialog, so no file is written under an empty name.
    if (!hooks.ChooseSaveFile || !hooks.ChooseSaveFile(file)) return TKiegyOutcome::SaveCancelled;
    std::string err;
    if (!savetofile(net, file, &err)) {
      MsgError(err);
      return TKiegyOutcome::SaveCancelled;
    }
    step("Mentés kész.");
    return TKiegyOutcome::Saved;
  }
  TGkfAdjustOptions opt;
  getdefaultadjustoptions(opt);
  opt.Covariances = 1;
  // A setting outside 0..3 falls back to 0 before the narrowing cast; 256 would otherwise turn
  // into 0 and 257 into 1 unnoticed.
  opt.Algorithm = static_cast<uint8_t>(s.Algorithm >= 0 && s.Algorithm <= 3 ? s.Algorithm : 0);
  opt.MaxIterations = 6;
  opt.KeepWorkFile = 0;
  opt.WorkFile = MakeTempFileName();
  // Must follow the assignment from the settings, since it overrides the user's choice for
  // networks with preliminary points.
  if (anyPrelim) opt.Algorithm = 1;
  step("Hálózat kiegyenlítés...");
  TGkfAdjustResult res;
  tcoordinates coords;
  tobservations obs;
  // placing a large network without coordinates can take minutes: the busy progress with
  // "Mégsem", the events pumped a few times a second, not at every question of the engine
  struct Progress {
    Progress() { Ui().ProgressBegin("Hálózat kiegyenlítés...", 0); }
    ~Progress() { Ui().ProgressEnd(); }
  } progress;
  std::chrono::steady_clock::time_point last{};  // the first question pumps at once
  opt.Proceed = [&last] {
    const auto now = std::chrono::steady_clock::now();
    // Between two pumps the engine is told to go on; the answer of ProgressStep reaches it at most
    // about ten times a second. The lambda refers to the local last, so opt must not outlive this
    // function.
    if (now - last < std::chrono::milliseconds(100)) return true;
    last = now;
    return Ui().ProgressStep(0);
  };
  const bool ok = adjustlocalnetwork(net, opt, res, coords, obs);
  Ui().ProgressEnd();
  std::error_code ec;
  // Done before the result is looked at, so that the failure returns below leave no work file
  // behind. The error code form keeps a failed removal from throwing.
  std::filesystem::remove(opt.WorkFile, ec);
  // a doubtful placement is shown in the results window, to be looked at and never stored
  if (!ok && !(res.doubtful && hooks.Accept && hooks.Notice)) {
    if (engineError) *engineError = res.Error;
    MsgError("A hálózat kiegyenlítése nem sikerült: " + res.Error);
    step("Hiba");
    return TKiegyOutcome::EngineFailed;
  }
  step("Kiegyenlített koordináták lekérdezése");
  if (!TakeAdjustedCoords(coords)) {
    step("Hiba");
    return TKiegyOutcome::EngineFailed;
  }
  TKoords points;
  TYXZArray sigmas;
  const double now = env.Now ? env.Now() : Now();
  const TJkvIndex codes(env.CodeRec);  // a network's points would otherwise scan the record each
  for (const tpoint& t : coords.points[2]) {
    // The skip comes before both pushes, so points and sigmas stay parallel: row n of one belongs
    // to row n of the other.
    if (t.id.empty()) continue;
    const TKoord k = AdjustedKoord(t, s.Is3D ? t.z : 0, env.WorkspaceVetulet, now, 9, codes.Code(t.id));
    points.push_back(k);
    // The order is Y, X, Z, as TYXZArray expects.
    sigmas.push_back({t.sy, t.sx, t.sz});
  }
  step("Kiegyenlítés eredmények");
  if (hooks.Notes) hooks.Notes(AdjustNotes(res));
  if (hooks.Notice) hooks.Notice(KiegyResultNotice(res), ok);
  // A doubtful result gets here because the test after the engine call let it through, which also
  // guarantees that Accept is set. Its answer is ignored and the return comes before
  // ApplyPointList, so the points are shown but not stored.
  if (!ok) {
    if (engineError) *engineError = res.Error;
    hooks.Accept(points, sigmas);
    step("Hiba");
    return TKiegyOutcome::EngineFailed;
  }
  // Without an Accept hook the result counts as rejected, so nothing is stored without consent.
  if (!hooks.Accept || !hooks.Accept(points, sigmas)) {
    step("Kész");
    return TKiegyOutcome::Rejected;
  }
  step("Riport előkészítés");
  TGkfReportOptions ro;
  ro.title = Utf8Left(s.Title, 80);
  ro.dimension = s.Is3D ? 3 : 2;
  ro.characteristics = s.Nps;
  ro.coordinates = s.Crd;
  ro.orientations = s.Ori;
  ro.observations = s.Obs;
  ro.ellipses = s.ErrEll;
  step("Riport készítés");
  std::vector<std::string> lines;
  getreport(res, coords, obs, ro, net, lines);
  LogAdjustReport(env.Log, env.Opt, lines, true);
  step("Koordináták mentése");
  // In 2D the points carry Z = 0, and the dimension 2 passed here tells the list that this is a
  // plane result.
  env.Koord.ApplyPointList(points, s.Is3D ? 3 : 2, env.Opt, env.WorkspaceVetulet);
  step("Hálózat frissítése");
  return TKiegyOutcome::Accepted;
}

std::vector<std::string> AdjustNotes(const TGkfAdjustResult& res) {
  std::vector<std::string> lines;
  if (res.leftOut.empty()) return lines;
  lines.push_back("Kihagyott mérések (" + std::to_string(res.leftOut.size()) +
                  ", nem vettek részt a kiegyenlítésben):");
  lines.insert(lines.end(), res.leftOut.begin(), res.leftOut.end());
  return lines;
}

// Builds the text from independent sentences, joined by single spaces through add, so several of
// them can appear together. A doubtful result is the exception and returns its own text alone.
std::string KiegyResultNotice(const TGkfAdjustResult& r) {
  if (r.doubtful) return r.Error + ". Az eredmény nem fogadható el, semmi sem kerül tárolásra.";
  constexpr size_t kNamed = 8;
  auto names = [&](const std::vector<std::string>& ids) {
    std::string s;
    // With ten numbers the first eight are listed and " és további 2" follows.
    for (size_t i = 0; i < ids.size() && i < kNamed; ++i) s += (i ? ", " : "") + ids[i];
    if (ids.size() > kNamed) s += " és további " + std::to_string(ids.size() - kNamed);
    return s;
  };
  std::string text;
  auto add = [&](const std::string& s) { text += (text.empty() ? "" : " ") + s; };
  // the undecided points whose other placement did not settle are said apart: nothing shows
  // how that one fits
  std::vector<std::string> undecided, unsettled;
  // A point listed in both undecided and unadjusted goes to unsettled, so it is named in one of
  // the two warnings and not in both.
  for (const std::string& p : r.undecided)
    (std::find(r.unadjusted.begin(), r.unadjusted.end(), p) != r.unadjusted.end() ? unsettled : undecided).push_back(p);
  if (!undecided.empty()) {
    // A negative alternativeM0 is treated as no usable figure for the other placement, so the
    // wording without numbers is chosen.
    if (r.equallyGood || r.alternativeM0 < 0) {
      add("Figyelem: a(z) " + names(undecided) +
          " pont helyét két távolság metszése adja, és egyetlen további mérés sem dönti el, melyik metszéspont a "
          "helyes: a másik ugyanúgy megfelel a méréseknek.");
    } else {
      char m0[64];
      // With m0 1.2 and an alternative of 3.456 the text reads "1.200, a másiké 3.456".
      std::snprintf(m0, sizeof m0, "%.3f, a másiké %.3f", r.m0, r.alternativeM0);
      add("Figyelem: a(z) " + names(undecided) +
          " pont helye olyan ívmetszésből következik, amelyet a mérések nem döntenek el: a jobban illeszkedő "
          "elhelyezés az eredmény (m0 " + m0 + ").");
    }
  }
  if (!unsettled.empty())
    add("Figyelem: a(z) " + names(unsettled) +
        " pont helye olyan ívmetszésből következik, amelyet a mérések nem döntenek el, és a másik elhelyezés "
        "kiegyenlítése nem konvergált: nem zárható ki, hogy az is ugyanúgy megfelel a méréseknek.");
  if (!r.suspects.empty())
    add("A mérések nem illeszkednek (a próba nem felel meg), az elhelyezés nem oka ennek; a legnagyobb "
        "standardizált javítású mérések: " + names(r.suspects) + ".");
  if (!r.heightsLeftOut.empty())
    add("A(z) " + names(r.heightsLeftOut) +
        " pont magassága (z) kimaradt a kiegyenlítésből: egyetlen mérés sem határozza meg.");
  return text;
}

TRunTempFiles::~TRunTempFiles() {
  for (const std::string& f : files_) {
    // The error code form is used because an exception must not leave a destructor; a file that is
    // already gone is simply passed over.
    std::error_code ec;
    std::filesystem::remove(f, ec);
  }
}

std::string TRunTempFiles::New() {
  // The name is recorded as soon as it is made, so the destructor also removes the file when a
  // later step throws.
  files_.push_back(MakeTempFileName());
  return files_.back();
}

// The work file belongs to temp, so temp has to live until the engine call that uses these options
// has returned.
TGkfAdjustOptions PointAdjustOptions(TRunTempFiles& temp) {
  TGkfAdjustOptions o;
  getdefaultadjustoptions(o);
  o.Covariances = 1;
  o.Algorithm = 0;
  o.MaxIterations = 6;
  o.KeepWorkFile = 0;
  o.WorkFile = temp.New();
  return o;
}

bool RunPointAdjustment(const TGkf& net, TGkfAdjustResult& res, tcoordinates& coords, tobservations& obs) {
  bool ok = false;
  {
    // Scoped so that the work file is removed before the failure message or the coordinate check
    // below.
    TRunTempFiles temp;
    try {
      ok = adjustlocalnetwork(net, PointAdjustOptions(temp), res, coords, obs);
    } catch (const std::exception& e) {  // no temporary file could be made
      MsgError(e.what());
      return false;
    }
  }
  if (!ok) MsgInfoCaption("Kezelhetetlen hiba", "Hálózat kiegyenlítés");
  // The coordinates are checked after a successful run only, so a failed one does not bring up a
  // second message.
  return ok && TakeAdjustedCoords(coords);
}

// Looks through all the lists of the result, not just the one that gets stored, and tests z in
// plane adjustments as well. Entries without a number are ignored. The first bad point ends the
// search, so the user gets one message.
bool TakeAdjustedCoords(const tcoordinates& coords) {
  for (const auto& list : coords.points)
    for (const tpoint& t : list)
      if (!t.id.empty() && !(std::isfinite(t.y) && std::isfinite(t.x) && std::isfinite(t.z))) {
        MsgError("A kiegyenlítés a(z) " + t.id +
                 " pontra nem véges számot (NaN vagy végtelen) adott: a mért adatok vagy az előzetes koordináták "
                 "túl nagyok, semmi sincs tárolva");
        return false;
      }
  return true;
}

// The caller chooses the height instead of taking t.z: plane adjustments pass 0. Fields not set
// here keep the defaults of TKoord.
TKoord AdjustedKoord(const tpoint& t, double z, int32_t vetulet, double date, uint8_t source, std::string jel) {
  TKoord k;
  k.Psz = t.id;
  k.Jel = std::move(jel);
  k.Y = t.y;
  k.X = t.x;
  k.Z = z;
  k.Apt = 1;
  k.Vetulet = vetulet;
  k.Datum = date;
  k.Forras = source;
  return k;
}

void LogAdjustReport(TNaplo& log, const TOptions& opt, const std::vector<std::string>& lines, bool reduction) {
  if (lines.empty()) return;
  log.AddLines(npApt, lines);
  std::vector<std::string> red;
  // The reduction lines are added when the options supply some, as a separate block after the
  // report.
  if (reduction && opt.GetReductionLines(red) && !red.empty()) log.AddLines(npApt, red);
}

}  // namespace kv
