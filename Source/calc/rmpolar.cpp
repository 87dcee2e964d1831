/*
 * Computes detail points station by station from measured directions and distances.
 * PolarDetailSurveyRun groups the observations once in a TStationIndex, settles the height
 * question for a station and hands it to PolarDetailStation, which orients it, stores its points
 * and logs one block. Failures are gathered as text in a shared error list and do not stop the
 * run; only the user can stop it, and the coordinate list is saved then as well.
 */
#include "calc/rmpolar.h"

#include <any>

#include "calc/calcutil.h"
#include "common/uiport.h"
#include "core/hibahatar.h"
#include "core/myinfolist.h"
#include "core/naplo.h"
#include "core/vetulet.h"

namespace kv {

using calc::Find;
using calc::NoValue;

namespace {

// Ends the progress display however the run ends.
struct ProgressScope {
  ProgressScope(const std::string& caption, int64_t max) { Ui().ProgressBegin(caption, max); }
  // Copying is ruled out below because a second destructor would end the same progress display
  // twice.
  ~ProgressScope() { Ui().ProgressEnd(); }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;
};

}  // namespace

// Stations are numbered from 1, so each vector has ApCount + 1 slots and slot 0 stays empty.
TStationIndex::TStationIndex(const TJkv& rec)
    : Orienting(static_cast<size_t>(rec.ApCount) + 1), Detail(static_cast<size_t>(rec.ApCount) + 1) {
  for (int32_t j = 1; j <= rec.MpCount; ++j) {
    const TJkvMp& m = rec.Mp[j];
    // An observation pointing at no existing station would index outside the vectors.
    if (m.Ap < 1 || m.Ap > rec.ApCount) continue;
    (m.Apt != 0 ? Orienting : Detail)[static_cast<size_t>(m.Ap)].push_back(j);
  }
}

void PolarDetailStation(TTajPolEnv& env, const TStationIndex& index, int32_t st, int choice,
                        std::vector<std::string>& errors) {
  if (st < 1 || st > env.Jkv.ApCount || static_cast<size_t>(st) >= index.Detail.size()) return;
  TJkvAp& ap = env.Jkv.Ap[st];
  const std::string& job = env.Jkv.Header[0];
  TKoord S;
  if (!Find(env, ap.Psz, S)) {
    errors.push_back("Az álláspontnak nincs koordinátája: " + ap.Psz);
    return;
  }
  // A station without detail points ends here silently, but only after its missing coordinates
  // have been reported above.
  const std::vector<int32_t>& details = index.Detail[static_cast<size_t>(st)];
  if (details.empty()) return;
  const std::vector<int32_t>& orienting = index.Orienting[static_cast<size_t>(st)];
  const TOrientation o = ComputeOrientation(env, st, orienting);
  if (!o.Oriented()) {
    errors.push_back("Nincs tájékozó irány: Álláspont: " + S.Psz + " " + S.Jel + "Mérési jkv: " + job);
    return;
  }

  // The station's report is gathered and handed to the log as one block.
  std::vector<std::string> out =
      DetailReportHead(env, st, orienting, job, {.StationFromList = true, .WeightGap = false, .PumpMessages = true});

  const double today = calc::TodayOf(env);
  // Answers 2 and 3 both suppress heights here; what sets 3 apart, its effect on the later
  // stations, is handled by the caller.
  const bool heights = env.Opt.CalcRptZ && choice != 2 && choice != 3;
  const std::string where = "  MJK: " + job + " Álláspont: " + ap.Psz + " Poláris pont: ";
  for (int32_t j : details) {
    Ui().PumpMessages();
    TJkvMp& m = env.Jkv.Mp[j];
    if (NoValue(m.L)) {
      errors.push_back("Nincs mért irányérték" + where + m.Psz);
      continue;
    }
    // A distance without a zenith angle is horizontal: the point is placed by it, with no height.
    if (m.T <= 0) {
      errors.push_back("Nincs mért távolság" + where + m.Psz);
      continue;
    }
    // The returned text doubles as the success flag: empty means the point was not stored, so it
    // gets an error entry instead of a report line.
    std::string line = StoreDetailPoint(env, S, ap, m, heights, today);
    if (line.empty()) {
      errors.push_back("A számított koordináta nem véges szám (NaN vagy végtelen), nincs tárolva" + where + m.Psz);
      continue;
    }
    out.push_back(std::move(line));
    // Set by the first stored point, so a station whose points all failed keeps its earlier flag.
    ap.RpCalc = 1;
  }
  out.push_back(DashLine());
  env.Log.AddLines(npRpt, out);
}

bool PolarDetailSurveyRun(TTajPolEnv& env, const TApIDList& ids, std::vector<std::string>* errorsOut) {
  std::vector<std::string> errors;
  if (ids.empty()) return true;  // nothing chosen: nothing at all happens
  {
    const TStationIndex index(env.Jkv);
    StatusText status("");
    // Steps are numbered from 0, so the maximum is one less than the count: 5 stations run from 0
    // to 4.
    ProgressScope progress("Poláris részletmérés számítása", static_cast<int64_t>(ids.size()) - 1);
    bool ask = true;
    for (size_t i = 0; i < ids.size(); ++i) {
      const int32_t st = ids[i];
      if (st < 1 || st > env.Jkv.ApCount) continue;
      Ui().PumpMessages();
      // The progress window's cancel button stops the run as "Mégsem" of the height question does.
      if (!Ui().ProgressStep(static_cast<int64_t>(i))) {
        calc::SaveList(env);
        if (errorsOut) *errorsOut = errors;
        return false;
      }
      const std::string psz = env.Jkv.Ap[st].Psz;
      Ui().SetStatusText("Számítás: " + psz);
      int choice = 0;
      const int32_t at = env.Koord.IndexOfPoint(psz, env.Vetulet);
      if (env.Opt.CalcRptZ && at >= 0 && env.Koord[at].Z == 0 && ask) {
        const std::any a = Ui().RunDialog(kApMagWarnDialog, TApMagWarnRequest{psz, env.Koord[at].Z});
        // The dialog must answer with exactly this type, as any_cast throws on any other.
        const TApMagWarnAnswer answer = std::any_cast<TApMagWarnAnswer>(a);
        choice = answer.Choice;
        if (choice == -1) {
          calc::SaveList(env);
          if (errorsOut) *errorsOut = errors;
          return false;
        }
        // The entered height has to be in the list before PolarDetailStation runs, because that
        // function looks the station up again by its number. Answers 0 and 2 need no action here
        // and go straight on to the computation.
        if (choice == 1) {
          TKoord p = env.Koord[at];
          p.Z = answer.Z;
          env.Koord.Set(at, std::move(p));
        } else if (choice == 3) {
          // Clearing the option in env.Opt turns heights off for the remaining stations and, with
          // ask, keeps the question from coming back.
          env.Opt.CalcRptZ = false;
          ask = false;
        } else if (choice == 4) {
          continue;
        }
      }
      PolarDetailStation(env, index, st, choice, errors);
    }
  }
  calc::SaveList(env);
  if (!errors.empty())
    ShowInfoList(errors, "Poláris részletmérés számítás", "Számítási hibák",
                 "A számítás időpontja: " + FormatDateTime(calc::NowOf(env)));
  // The move comes after ShowInfoList, which still needs the texts.
  if (errorsOut) *errorsOut = std::move(errors);
  return true;
}

void CopyRpCalcBack(const TJkv& work, TJkv& rec) {
  // Flags are copied as they are, zeros included, and only for stations that both records have.
  for (int32_t i = 1; i <= rec.ApCount && i <= work.ApCount; ++i) rec.Ap[i].RpCalc = work.Ap[i].RpCalc;
}

}  // namespace kv
