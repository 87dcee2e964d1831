// The file page of the transformation window (maintainer only): whole coordinate files converted
// between WGS84 and EOV with the set in use.
#include "ui/tfrmwgseov.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QStatusBar>

#include <algorithm>
#include <functional>

#include "adjust/wgseovfile.h"
#include "common/uiport.h"
#include "core/filedialog.h"
#include "core/options.h"
#include "ui/eventpump.h"
#include "ui/qtuiport.h"
#include "ui/startup.h"

namespace kv {

namespace {

constexpr const char* kListFilter = "Koordináta jegyzék (*.dat; *.txt)|*.dat;*.txt";

// Puts the chosen path into the edit field and does no file work itself; reading and writing wait
// for the calculate buttons. Cancelling returns false and keeps the earlier path. The save flag
// selects the dialog and also turns on the overwrite question.
bool AskFile(bool save, const char* title, const std::string& filter, const std::string& ext, QLineEdit* edit) {
  FileDialogRequest req;
  req.title = title;
  req.filter = filter;
  req.defaultExt = ext;
  req.folder = Options.WorkspaceDir;
  req.overwritePrompt = save;
  std::string file;
  if (!(save ? RunFileSaveDialog(req, file) : RunFileOpenDialog(req, file))) return false;
  edit->setText(Q(file));
  return true;
}

}  // namespace

void TfrmWgsEov::mT_EWClick() {
  // Outside maintainer mode the command ends silently. The set is checked afterwards, and there
  // the user does get a message.
  if (!MaintainerMode()) return;
  if (!RequireSet()) return;
  ShowPage(pWgsEov);
  status->showMessage(QString::fromUtf8("Átszámítás: Pontok fájlból"));
}

void TfrmWgsEov::btnWgsInClick() {
  AskFile(false, "Transzformálandó fájl megnyitása", "Koordináta jegyzék (*.txt;*.dat)|*.txt;*.dat|Minden fájl (*.*)|*.*",
          "", edtWgsIn);
}

void TfrmWgsEov::btnEovOutClick() {
  // Index plus 1 is the format number, also used by RunFileConversion. Formats 1 and 2 are text
  // lists and share the default branch, so the filter and extension follow the format selected at
  // the moment of the click.
  switch (cmbEovOutFmt->currentIndex() + 1) {
    case 3: AskFile(true, "Transzformált koordináták mentése", "GeoProfi (*.eov)|*.eov", ".eov", edtEovOut); break;
    case 4: AskFile(true, "Transzformált koordináták mentése", "AutoCAD (*.dxf)|*.dxf", ".dxf", edtEovOut); break;
    default: AskFile(true, "Transzformált koordináták mentése", kListFilter, ".dat", edtEovOut); break;
  }
}

void TfrmWgsEov::btnEovInClick() {
  switch (cmbEovInFmt->currentIndex() + 1) {
    case 2: AskFile(false, "Transzformálandó fájl megnyitása", "GeoProfi (*.eov)|*.eov", ".eov", edtEovIn); break;
    case 3: AskFile(false, "Transzformálandó fájl megnyitása", "AutoCAD (*.dxf)|*.dxf", ".dxf", edtEovIn); break;
    default: AskFile(false, "Transzformálandó fájl megnyitása", kListFilter, ".dat", edtEovIn); break;
  }
}

void TfrmWgsEov::btnWgsOutClick() {
  switch (cmbWgsOutFmt->currentIndex() + 1) {
    case 3: AskFile(true, "Transzformált koordináták mentése", "G7TOWIN (*.txt)|*.txt", ".txt", edtWgsOut); break;
    case 4:
      AskFile(true, "Transzformált koordináták mentése", "Garmin PCX4 Plotfile (*.grm)|*.grm", ".grm", edtWgsOut);
      break;
    default: AskFile(true, "Transzformált koordináták mentése", kListFilter, ".dat", edtWgsOut); break;
  }
}

namespace {

// One conversion of the file page: the job from the page's fields, progress over both passes,
// the window kept responsive and shut to other commands while it runs, the messages at the end.
using TFileConversion = TWgsFileResult (*)(jengine::TJDLLServer&, const TWgsEovInUse&, const TWgsFileJob&);

// Reads the page before the window is disabled, runs convert, then reports. The done callback gets
// the point count and is reached only if the conversion ran and the requested formats were
// provided.
void RunFileConversion(TfrmWgsEov* w, const QLineEdit* in, const QComboBox* inFmt, const QLineEdit* out,
                       const QComboBox* outFmt, QProgressBar* bar, TFileConversion convert,
                       const std::function<void(int64_t)>& done) {
  TWgsFileJob job;
  job.In = S(in->text());
  job.Out = S(out->text());
  job.InFormat = inFmt->currentIndex() + 1;
  job.OutFormat = outFmt->currentIndex() + 1;
  const TWgsEovInUse use = w->InUse();
  const int64_t lines = WgsFileLineCount(job.In);
  // Two passes make 2 * lines steps, so 500 lines give 1000. The lower limit of 1 matters for an
  // empty file, because Qt shows a range of 0 to 0 as an endless busy bar. The upper limit keeps
  // the value within int.
  bar->setMaximum(static_cast<int>(std::min<int64_t>(std::max<int64_t>(2 * lines, 1), INT32_MAX)));
  bar->setValue(0);
  int64_t pos = 0;
  // Captures locals by reference, so convert may call it during the run but must not keep it
  // afterwards.
  job.Step = [&] {
    if (pos < INT32_MAX) bar->setValue(static_cast<int>(++pos));
    PumpEvents();
  };
  // Must come before convert: Step pumps events, so a click on a calculate button would otherwise
  // start a second conversion inside the first, on the same engine.
  w->setEnabled(false);
  TWgsFileResult r;
  try {
    r = convert(w->Engine(), use, job);
  } catch (const std::exception& e) {
    // The window is enabled again on this path too, and before the message, or it would stay
    // locked after a failed run.
    w->setEnabled(true);
    bar->setValue(0);
    MsgError(e.what());
    return;
  }
  w->setEnabled(true);
  bar->setValue(0);
  // A conversion that did not run ends here without a message from this function.
  if (!r.Ran) return;
  if (!r.NotProvided.empty()) {
    Ui().Message(MsgKind::Plain, r.NotProvided, "");
    return;  // nothing was converted: no success to report
  }
  // Skipped points don't cancel the result: their names are joined, as in "12, 15", and done still
  // reports the count. The two checks below work alike, with an empty text meaning there is
  // nothing to tell.
  if (!r.NoSet.empty()) {
    std::string names;
    for (const std::string& n : r.NoSet) names += (names.empty() ? "" : ", ") + n;
    MsgError("Nem számítható automatikus paraméterkészlet, kihagyott pontok: " + names);
  }
  if (const std::string text = WgsFileOutsideText(r.Outside); !text.empty()) MsgError(text);
  if (const std::string text = WgsFileUnreadableText(r.Unreadable); !text.empty()) MsgError(text);
  done(r.Points);
}

}  // namespace

void TfrmWgsEov::btnWgsEovCalcClick() {
  // The two commands differ in their controls, the conversion function and the closing message, so
  // a change to the run itself belongs in RunFileConversion.
  RunFileConversion(this, edtWgsIn, cmbWgsInFmt, edtEovOut, cmbEovOutFmt, pbWgsEov, ConvertWgsFileToEov,
                    [](int64_t n) { MsgInfo(std::to_string(n) + kWgsFileDoneEov); });
}

void TfrmWgsEov::btnEovWgsCalcClick() {
  RunFileConversion(this, edtEovIn, cmbEovInFmt, edtWgsOut, cmbWgsOutFmt, pbEovWgs, ConvertEovFileToWgs,
                    [](int64_t n) { MsgInfoCaption(std::to_string(n) + kWgsFileDoneWgs, "EOV -> WGS"); });
}

}  // namespace kv

