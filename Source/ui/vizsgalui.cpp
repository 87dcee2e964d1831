/*
 * Runs the checks of the measurement record from the user's side: each function asks for what its
 * check needs, has the report computed and shows it. Where stations are needed they are chosen
 * first, then come the limits, and leaving a question without a usable answer ends the check with
 * no report. The environment is taken from the program's global state only after the questions.
 * Every report goes out through Show, as a single message or as a list.
 */
#include "ui/vizsgalui.h"

#include "adjust/vizsgal.h"
#include "common/errors.h"
#include "common/uiport.h"
#include "core/hibahatar.h"
#include "core/mjk.h"
#include "core/myinfolist.h"
#include "core/myinputbox.h"
#include "core/options.h"
#include "ui/tfrmapsel.h"

namespace kv {

namespace {

// The chosen stations; false for Cancel or a choice without any station.
bool ChooseStations(const std::string& title, TApIDList& ids, QWidget* parent) {
  // Cleared so that the chooser does not start from stations left by the caller. Confirming with
  // nothing chosen counts as a cancel.
  ids.clear();
  return TfrmApSel::Choose(CheckChooserCaption(title), Jkv, ids, 0, parent) && !ids.empty();
}

// A report with a message shows that alone; its lines, header and info are then not displayed.
void Show(const TCheckReport& r) {
  if (!r.Message.empty()) {
    MsgInfo(r.Message);
    return;
  }
  ShowInfoList(r.Lines, kCheckCaption, r.Header, r.Info);
}

// A whole number of a box, none below 0 (a count, a number of seconds); 0 (also what Cancel gives)
// ends the check.
bool AskInt(const std::string& caption, const std::string& prompt, int32_t def, int32_t& value) {
  value = InputInt(caption, prompt, def, 0);
  return value != 0;
}

// A length of a box; Cancel and 0 end the check, and so does a text that is no number, after its
// message.
bool AskFloat(const std::string& caption, const std::string& prompt, double def, double& value) {
  // Only FormatError is handled here; other exceptions pass on to the caller.
  try {
    value = InputFloat(caption, prompt, def);
  } catch (const FormatError& e) {
    MsgError(e.what());
    return false;
  }
  return value != 0;
}

}  // namespace

void CheckDistances(QWidget* parent) {
  TApIDList ids;
  if (!ChooseStations("Távmérés vizsgálat", ids, parent)) return;
  std::string formula;
  // The call's own result is not used. The formula starts out empty, and whether it is still empty
  // afterwards decides if the check goes on.
  InputString("Távmérés hibahatára", "Függvény vagy érték", Options.DistLimit, formula);
  if (formula.empty()) return;
  TVizsgalEnv env = GlobalVizsgalEnv();
  Show(CheckDistancesReport(env, ids, formula));
}

void CheckOrientation(QWidget* parent) {
  TApIDList ids;
  if (!ChooseStations("Tájékozás vizsgálat", ids, parent)) return;
  std::string def, formula;
  // The suggested formula depends on the UjHalozat option, and the user can overwrite it for this
  // run.
  Hibahatar.GetOrientationFormula(Options.UjHalozat, def);
  InputString("Tájékozás vizsgálata", "Adja meg a hibahatár függvényét ({t}=t/1000)", def, formula);
  if (formula.empty()) return;
  TVizsgalEnv env = GlobalVizsgalEnv();
  Show(CheckOrientationReport(env, ids, formula));
}

void CheckOrientationCount(QWidget* parent) {
  TApIDList ids;
  if (!ChooseStations("Tájékozó irányok számának vizsgálata", ids, parent)) return;
  int32_t minimum = 0;
  if (!AskInt("Tájékozás vizsgálat", "Tájékozó irányok minmális száma", 2, minimum)) return;
  TVizsgalEnv env = GlobalVizsgalEnv();
  Show(CheckOrientationCountReport(env, ids, minimum));
}

void CheckOrientationLength(QWidget* parent) {
  TApIDList ids;
  if (!ChooseStations("Tájékozó irányok hoszának vizsgálata", ids, parent)) return;
  double minimum = 0, maximum = 0;
  if (!AskFloat("Tájékozás vizsgálat", "Tájékozó irányok minmális hossza", 100, minimum)) return;
  if (!AskFloat("Tájékozás vizsgálat", "Tájékozó irányok maximális hossza", 10000, maximum)) return;
  TVizsgalEnv env = GlobalVizsgalEnv();
  // The questions ask for the minimum first, but the report takes the maximum first. Both are
  // doubles, so the compiler would not notice a swap.
  Show(CheckOrientationLengthReport(env, ids, maximum, minimum));
}

void CheckIrregularDetailSurvey(QWidget* parent) {
  TApIDList ids;
  if (!ChooseStations("Szabálytalan részletmérés vizsgálata", ids, parent)) return;
  std::string formula;
  // The suggested "{t}" makes the limit equal to t itself, which the prompt describes as the
  // longest orientation direction.
  InputString("Részletmérés vizsgálata", "Adja meg a hibahatár függvényét ({t}=leghosszab táj. ir.)", "{t}", formula);
  if (formula.empty()) return;
  TVizsgalEnv env = GlobalVizsgalEnv();
  Show(CheckIrregularDetailReport(env, ids, formula));
}

void CheckCollimation(QWidget* parent) {
  TApIDList ids;
  if (!ChooseStations("Kollimáció hiba vizsgálata", ids, parent)) return;
  int32_t maximum = 0;
  // As 0 ends the check, the smallest limit that can be applied is 1. The index error check works
  // the same way.
  if (!AskInt("Kollimáció hiba vizsgálata", "Megengedett maximális kollimáció hiba:", 30, maximum)) return;
  TVizsgalEnv env = GlobalVizsgalEnv();
  Show(CheckCollimationReport(env, ids, maximum));
}

void CheckIndexError(QWidget* parent) {
  TApIDList ids;
  if (!ChooseStations("Indexhiba vizsgálata", ids, parent)) return;
  int32_t maximum = 0;
  if (!AskInt("Indexhiba hiba vizsgálata", "Megengedett maximális indexhiba:", 30, maximum)) return;
  TVizsgalEnv env = GlobalVizsgalEnv();
  Show(CheckIndexErrorReport(env, ids, maximum));
}

void CheckStationCoords(QWidget* parent) {
  TApIDList ids;
  if (!ChooseStations("Álláspontok koordinátáinak vizsgálata", ids, parent)) return;
  TVizsgalEnv env = GlobalVizsgalEnv();
  Show(CheckStationCoordsReport(env, ids));
}

void CheckSightedPointCoords(QWidget* parent) {
  TApIDList ids;
  if (!ChooseStations("Irányzott pontok koordinátáinak vizsgálata", ids, parent)) return;
  TVizsgalEnv env = GlobalVizsgalEnv();
  // The last argument selects the kind of points: 1 here, 0 for the detail points below.
  Show(CheckSightedCoordsReport(env, ids, 1));
}

// No stations are asked for, so the list is passed empty and the parent window is not needed.
void CheckSightedDetailCoords(QWidget*) {
  TVizsgalEnv env = GlobalVizsgalEnv();
  Show(CheckSightedCoordsReport(env, {}, 0));
}

void CheckUnmeasuredPoints(bool basePoints, QWidget*) {
  TVizsgalEnv env = GlobalVizsgalEnv();
  // The flag becomes the same 1 or 0 coding that the sighted point reports use.
  Show(CheckUnmeasuredReport(env, basePoints ? 1 : 0));
}

void CheckRepeatedDetailPoints(QWidget* parent) {
  TApIDList ids;
  if (!ChooseStations("Többször előforduló részletpontok", ids, parent)) return;
  TVizsgalEnv env = GlobalVizsgalEnv();
  Show(CheckRepeatedDetailReport(env, ids));
}

// Takes no stations and no limit, so it runs straight through to the report.
void CheckJkvConsistency(QWidget*) {
  TVizsgalEnv env = GlobalVizsgalEnv();
  Show(CheckJkvConsistencyReport(env));
}

}  // namespace kv
