/*
 * Runs the window that converts points between WGS84 and EOV with one of three sources of
 * parameters: a loaded or fitted set, a 7-parameter set, or automatic sets fitted for each point.
 * The menu handlers switch AutoMode and SevenMode, which exclude each other, and keep ParamsReady
 * in step; InUse() packs this state for the conversion pages. The centroid and user pages fit
 * their own set through JServer and copy it into CurrentPrm on OK. InCount is shared by those two
 * pages and gates their OK buttons. Settings are read at the end of a successful start and written
 * once on closing.
 */
#include "ui/tfrmwgseov.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>

#include <cmath>

#include "common/angutils.h"
#include "common/datetime.h"
#include "common/inifile.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/filedialog.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"
#include "core/textlines.h"
#include "kvvetulet/kvvetulet.h"
#include "ui/numerickey.h"
#include "ui/qtuiport.h"
#include "ui/startup.h"
#include "ui/tfrmkozospont.h"
#include "ui/tfrmwgseovinfo.h"

namespace kv {

// Set by the constructor and reset by the destructor, provided it still points at the window being
// destroyed.
TfrmWgsEov* frmWgsEov = nullptr;

namespace {

constexpr const char* kBase = "Kovandor::WGS-EOV";
constexpr const char* kNoSet = "Nincs betöltve vagy számítva paraméterkészlet";
constexpr const char* kKkjFilterWgs = "Közsös pont koordiáta-jegyzék (*.kkj)|*.kkj";

// Writes a cell, adding rows as needed and creating the item when there is none, as after
// clearContents(). The table owns the item. Columns are not added, so col must exist.
void Cell(QTableWidget* g, int row, int col, const std::string& text) {
  if (row >= g->rowCount()) g->setRowCount(row + 1);
  auto* it = g->item(row, col);
  if (!it) {
    it = new QTableWidgetItem;
    g->setItem(row, col, it);
  }
  it->setText(Q(text));
}

// Does not report a bad text itself; the handlers run Numbers() over the same edits first.
double Val(const QLineEdit* e) { return TextToReal(S(e->text())); }
// Each edit holds a number or nothing, else the first that does not is named and focused.
bool Numbers(std::initializer_list<QLineEdit*> edits) {
  double v = 0;
  for (QLineEdit* e : edits)
    if (!ReadNumber(e, NumberRange::Real(), v)) return false;
  return true;
}

}  // namespace

TfrmWgsEov::TfrmWgsEov(QWidget* parent, std::filesystem::path dataFolder)
    : QDialog(parent), dataFolder_(dataFolder.empty() ? std::filesystem::path(ResourceFolder()) : dataFolder) {
  setObjectName("frmWgsEov");
  setWindowTitle("Kovandor - WGS84 <-> EOV transzformáció");
  frmWgsEov = this;
  // The menus come before LoadBuiltin because Frame() reads the tbiOGPSH1991 action, and
  // frmPrmShow is created before ReadSettings, which moves and resizes it.
  BuildMenus();
  BuildPages();
  mT_EW->setVisible(MaintainerMode());
  LoadBuiltin(Frame());
  frmPrmShow = new TfrmPrmShow(this);
  frmPrmInfo = new TfrmPrmInfo(this);
  JServer = std::make_unique<jengine::TJDLLServer>();
  JServer->Connect();
  // A trivial sentence tests whether the engine really runs. On failure the constructor returns
  // before ReadSettings, and the saved settings remain untouched on closing.
  engineOk_ = JServer->Do("i=. 1") == jengine::kOk;
  if (!engineOk_) {
    MsgError("ID=01 Az alkalmazás egyik összetevője nincs megfelelően telepítve");
    ShowPage(pEovWgs);
    return;
  }
  JServer->AutoConnect = true;
  JServer->AutoQuit = true;
  ShowPage(pMain);
  ClearUser();
  Load7PrmGrid(TSevenPrm{}, false);
  // Comes after ShowPage(pMain), since a saved automatic mode switches to its own page and must
  // have the last word.
  ReadSettings();
  FillPointCombos();
}

// done() normally saves the settings and sets closed_; this covers a window destroyed without
// passing through it.
TfrmWgsEov::~TfrmWgsEov() {
  if (!closed_) WriteSettings();
  if (frmWgsEov == this) frmWgsEov = nullptr;
}

int TfrmWgsEov::Frame() const { return tbiOGPSH1991->isChecked() ? 1991 : 2007; }

// Returns the number of points loaded. A failed load empties the table, so points of the
// previously chosen frame are not left behind under the new one.
int TfrmWgsEov::LoadBuiltin(int frame) {
  try {
    BuiltinPoints = LoadBuiltinPoints(dataFolder_ / BuiltinFileName(frame));
  } catch (const std::exception& e) {
    BuiltinPoints.clear();
    MsgError(e.what());
  }
  return static_cast<int>(BuiltinPoints.size());
}


// The Page values are the indexes of the stacked widget. The main page clears the status text, and
// frmPrmShow is hidden on leaving the user page because it belongs to the fit made there.
void TfrmWgsEov::ShowPage(Page p) {
  pages->setCurrentIndex(p);
  if (p == pMain) status->clearMessage();
  if (p != pUser && frmPrmShow) frmPrmShow->hide();
}

TfrmWgsEov::Page TfrmWgsEov::CurrentPage() const { return static_cast<Page>(pages->currentIndex()); }

// The frame tag goes at the end of each title; FrameClick finds it there by its exact text and
// swaps it.
void TfrmWgsEov::SetTitle(const std::string& text) {
  setWindowTitle(Q(text + (Frame() == 1991 ? " [OGPSH 1991]" : " [OGPSH 2007]")));
}

// Rows 0 to 2 take the R12 matrix, row 3 the EOV centroid, row 4 the captions and row 5 the mean
// errors 2, 3 and 4. Both the main grid and the pages that fit a set use this layout.
void TfrmWgsEov::ShowParams(const TWgsEovPrm& prm, QTableWidget* grid) const {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) Cell(grid, r, c, RealToText(10, 6, prm.R12[r][c]));
  double y, x, h;
  CentroidEov(prm, y, x, h);
  Cell(grid, 3, 0, RealToText(11, 3, y));
  Cell(grid, 3, 1, RealToText(11, 3, x));
  Cell(grid, 3, 2, RealToText(11, 3, h));
  Cell(grid, 4, 0, "   d(v)");
  Cell(grid, 4, 1, "   d(h)");
  Cell(grid, 4, 2, "   d(t)");
  Cell(grid, 5, 0, "   " + RealToText(0, 3, prm.MeanErrors[2]));
  Cell(grid, 5, 1, "   " + RealToText(0, 3, prm.MeanErrors[3]));
  Cell(grid, 5, 2, "   " + RealToText(0, 3, prm.MeanErrors[4]));
}

// The result points at members of this window instead of holding the sets, so it must not outlive
// them. It is built anew for each conversion, which picks up the mode of that moment.
TWgsEovInUse TfrmWgsEov::InUse() const {
  TWgsEovInUse u;
  u.Seven = SevenMode && ParamsReady;
  u.Auto = AutoMode;
  u.SevenPrm = &SevenPrm;
  u.Current = &CurrentPrm;
  u.Table = &BuiltinPoints;
  return u;
}

void TfrmWgsEov::ReadSettings() {
  TIniFile ini(GetIniFileName());
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
  move(ini.ReadInteger("WgsEovMain", "Left", screen.center().x() - width() / 2),
       ini.ReadInteger("WgsEovMain", "Top", screen.center().y() - height() / 2));
  PrmFile = ini.ReadPath("WgsEovMain", "Prm", "");
  std::error_code ec;
  // The file is tested before it is loaded, with the error_code form that does not throw. If it
  // has gone or cannot be loaded, PrmFile is emptied and the window starts without a set.
  if (!PrmFile.empty() && std::filesystem::is_regular_file(PrmFile, ec) && LoadWep(CurrentPrm, PrmFile)) {
    ShowParams(CurrentPrm, sgMainParams);
    SetTitle(std::string(kBase) + " - " + CurrentPrm.Name);
    ParamsReady = true;
  } else {
    PrmFile.clear();
    SetTitle(kBase);
  }
  // Runs after the saved set is loaded: SetAutoMode replaces the title and page, while CurrentPrm
  // and PrmFile stay for the return to the main page.
  if (ini.ReadBool("WgsEovMain", "AutoPrm", false)) SetAutoMode(true);
  frmPrmShow->move(ini.ReadInteger("WgsEovGraph", "Left", screen.width() / 4),
                   ini.ReadInteger("WgsEovGraph", "Top", screen.height() / 4));
  frmPrmShow->resize(ini.ReadInteger("WgsEovGraph", "ClientWidth", std::max(200, screen.width() / 2)),
                     ini.ReadInteger("WgsEovGraph", "ClientHeight", std::max(150, screen.height() / 2)));
  // From here on WriteSettings may write.
  settingsRead_ = true;
}

void TfrmWgsEov::WriteSettings() {
  // A start cut short read nothing: writing would erase the saved set's name.
  if (!settingsRead_) return;
  // The destructor calls this too, and an exception leaving a destructor would end the program, so
  // a write error becomes a message.
  try {
    TIniFile ini(GetIniFileName());
    ini.WriteInteger("WgsEovMain", "Left", x());
    ini.WriteInteger("WgsEovMain", "Top", y());
    ini.WritePath("WgsEovMain", "Prm", PrmFile);
    ini.WriteBool("WgsEovMain", "AutoPrm", AutoMode);
    ini.WriteString("WgsEovMain", "7prm", SevenMode ? SevenPrm.Name : "");
    ini.WriteInteger("WgsEovGraph", "Left", frmPrmShow->x());
    ini.WriteInteger("WgsEovGraph", "Top", frmPrmShow->y());
    ini.WriteInteger("WgsEovGraph", "ClientWidth", frmPrmShow->width());
    ini.WriteInteger("WgsEovGraph", "ClientHeight", frmPrmShow->height());
    ini.UpdateFile();
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
}

void TfrmWgsEov::closeEvent(QCloseEvent* e) {
  // For a visible dialog QDialog turns the close into reject(), which ends in done(), so the close
  // button saves the settings as well.
  QDialog::closeEvent(e);
}

void TfrmWgsEov::done(int r) {
  // closed_ lets the clean-up and the saving happen once, even if done() is called again, and
  // tells the destructor that nothing is left to write.
  if (!closed_) {
    BuiltinPoints.clear();
    WriteSettings();
    closed_ = true;
  }
  QDialog::done(r);
}

// The lists are cleared before filling, so it can be called again after a conversion without
// doubling the names.
void TfrmWgsEov::FillPointCombos() {
  std::vector<std::string> eov, w84;
  GetPointNamesVet(eov, 0);
  GetPointNamesVet(w84, kVetW84);
  for (QComboBox* c : {cmbEov, cmbSpEov}) {
    c->clear();
    for (const std::string& n : eov) c->addItem(Q(n));
  }
  for (QComboBox* c : {cmbWgs, cmbSpWgs}) {
    c->clear();
    for (const std::string& n : w84) c->addItem(Q(n));
  }
}

// While one mode is on, the other's menu item is disabled along with the items that compute or
// describe an ordinary set. Call it after every change of AutoMode or SevenMode.
void TfrmWgsEov::ModesChanged() {
  mP_Auto->setChecked(AutoMode);
  mP_7param->setChecked(SevenMode);
  mP_User->setEnabled(!AutoMode && !SevenMode);
  mP_Builtin->setEnabled(!AutoMode && !SevenMode);
  mP_Info->setEnabled(!AutoMode && !SevenMode);
  mP_7param->setEnabled(!AutoMode);
  mP_Auto->setEnabled(!SevenMode);
}

// Leaves a special mode. The set is read again from PrmFile; without a loadable file the grid
// stays blank and ParamsReady false, so RequireSet refuses the conversion pages.
void TfrmWgsEov::BackToMainWithCurrent() {
  ParamsReady = false;
  for (int r = 0; r < sgMainParams->rowCount(); ++r)
    for (int c = 0; c < sgMainParams->columnCount(); ++c)
      if (auto* it = sgMainParams->item(r, c)) it->setText("");
  SetTitle(kBase);
  if (!PrmFile.empty() && LoadWep(CurrentPrm, PrmFile)) {
    ShowParams(CurrentPrm, sgMainParams);
    SetTitle(std::string(kBase) + " - " + CurrentPrm.Name);
    ParamsReady = true;
  }
  ShowPage(pMain);
}

void TfrmWgsEov::SetAutoMode(bool on) {
  AutoMode = on;
  status->clearMessage();
  if (on) {
    ShowPage(pAuto);
    SetTitle(std::string(kBase) + " - Automatikus");
    // No stored set is needed here, as one is fitted for each point. A point where that fails is
    // reported at its conversion.
    ParamsReady = true;
  } else {
    BackToMainWithCurrent();
  }
  ModesChanged();
}

void TfrmWgsEov::mP_AutoClick() {
  if (SevenMode) return;
  SetAutoMode(!AutoMode);
}

void TfrmWgsEov::mP_7paramClick() {
  if (AutoMode) return;
  SevenMode = !SevenMode;
  status->clearMessage();
  if (SevenMode) {
    ShowPage(p7prm);
    SetTitle(std::string(kBase) + " - 7 paraméteres");
    // Without a loaded 7-parameter file the mode can be entered but not used; Load7PrmFile sets
    // ParamsReady once a file is in.
    ParamsReady = SevenLoaded;
  } else {
    BackToMainWithCurrent();
  }
  ModesChanged();
}

void TfrmWgsEov::Load7PrmFile(const std::string& file) {
  try {
    Load7Prm(SevenPrm, file);
  } catch (const std::exception& e) {
    MsgError(e.what());
    return;
  }
  SevenLoaded = true;
  // In the other modes ParamsReady speaks of a different set and must not be raised by this load.
  if (SevenMode) ParamsReady = true;
  lblFn7prm->setText(Q(std::filesystem::path(file).filename().string()).toLower());
  Load7PrmGrid(SevenPrm, true);
}

// Row 0 is the heading, so parameter i goes to row i + 1. With values false the names appear
// beside empty cells, as at the start when nothing is loaded.
void TfrmWgsEov::Load7PrmGrid(const TSevenPrm& prm, bool values) {
  Cell(sg7prm, 0, 0, "Paraméter");
  Cell(sg7prm, 0, 1, "Érték");
  const auto rows = SevenPrmGridRows(prm);
  for (size_t i = 0; i < rows.size(); ++i) {
    Cell(sg7prm, int(i) + 1, 0, rows[i][0]);
    Cell(sg7prm, int(i) + 1, 1, values ? rows[i][1] : std::string());
  }
}

void TfrmWgsEov::mP_OpenClick() {
  FileDialogRequest req;
  req.title = "Paraméterek betöltése";
  req.filter = kWepFilter;
  req.defaultExt = ".wep";
  req.folder = Options.WorkspaceDir;
  std::string file;
  if (RunFileOpenDialog(req, file)) {
    OpenWep(file);
    return;
  }
  SetTitle(std::string(kBase) + " - " + CurrentPrm.Name);
  ShowPage(pMain);
  ShowParams(CurrentPrm, sgMainParams);
}

void TfrmWgsEov::OpenWep(const std::string& file) {
  // A failed load returns before the modes, PrmFile and the title are touched. A successful one
  // ends both special modes, since the opened set is now the one in use.
  if (!LoadWep(CurrentPrm, file)) return;
  PrmFile = file;
  lastOpenName_ = std::filesystem::path(file).stem().string();
  ParamsReady = true;
  AutoMode = SevenMode = false;
  ModesChanged();
  SetTitle(std::string(kBase) + " - " + CurrentPrm.Name);
  ShowPage(pMain);
  ShowParams(CurrentPrm, sgMainParams);
}

namespace {

// Saves prm under a name asked for; false when cancelled or not written (the user was told).
bool AskAndSave(TWgsEovPrm& prm, std::string& prmFile, const std::string& proposed) {
  FileDialogRequest req;
  req.title = "Paraméterek mentése";
  req.filter = kWepFilter;
  req.defaultExt = ".wep";
  req.folder = Options.WorkspaceDir;
  req.fileName = proposed;
  req.overwritePrompt = true;
  std::string file;
  if (!RunFileSaveDialog(req, file)) return false;
  // The name and date go into a copy. prm and prmFile take the new values after SaveWep succeeds,
  // so a cancelled or failed save leaves both as they were.
  TWgsEovPrm p = prm;
  p.Name = Utf8Left(std::filesystem::path(file).filename().string(), kWepNameLen);
  p.Date = Now();
  try {
    SaveWep(p, file);
  } catch (const std::exception& e) {
    MsgError(std::string("A paraméterkészlet nem menthető: ") + e.what());
    return false;
  }
  prm = p;
  prmFile = file;
  return true;
}

}  // namespace

void TfrmWgsEov::mP_SaveClick() {
  // The special modes are refused first because ParamsReady may be true in them while CurrentPrm
  // is not the set being used.
  if (AutoMode) return MsgErrorCaption("Az automatikus paraméterkészlet nem menthető el", "Figyelmeztetés");
  if (SevenMode) return MsgErrorCaption("A 7 paraméteres paraméterkészlet nem menthető el", "Figyelmeztetés");
  if (!ParamsReady) return MsgErrorCaption(kNoSet, "Figyelmeztetés");
  AskAndSave(CurrentPrm, PrmFile, "");
  SetTitle(std::string(kBase) + " - " + CurrentPrm.Name);
}

void TfrmWgsEov::mP_UserClick() {
  ShowPage(pUser);
  status->showMessage("Felhasználói paraméterek számítása");
}

void TfrmWgsEov::mP_BuiltinClick() {
  ShowPage(pBuiltin);
  status->showMessage("Súlyponti paraméterek számítása");
}

void TfrmWgsEov::mP_InfoClick() {
  if (ParamsReady) frmPrmInfo->exec();
}

void TfrmWgsEov::FrameClick(int frame) {
  // Only the point table and the title tag change. A set already loaded or fitted remains in use,
  // and automatic fits draw on the new table from now on.
  LoadBuiltin(frame);
  QString t = windowTitle();
  t.replace(frame == 1991 ? "[OGPSH 2007]" : "[OGPSH 1991]", frame == 1991 ? "[OGPSH 1991]" : "[OGPSH 2007]");
  setWindowTitle(t);
}

void TfrmWgsEov::mT_WEClick() {
  if (!RequireSet()) return;
  ShowPage(pEovWgs);
  status->showMessage("Átszámítás: Kézi pontbevitel");
}

void TfrmWgsEov::mT_SelClick() {
  if (!RequireSet()) return;
  ShowPage(pSel);
  status->showMessage("Átszámítás: Pontok kiválasztása");
  cmbSelSrcVetChange();
}

// ---- centroid page --------------------------------------------------------------------------

void TfrmWgsEov::btnBuiltinCalcClick() {
  // Just the edits of the chosen system are checked, so text left in the other group cannot block
  // the calculation.
  if (!Numbers(rbSpEov->isChecked() ? std::initializer_list<QLineEdit*>{edtSYeov, edtSXeov}
                                     : std::initializer_list<QLineEdit*>{edtSXwgs, edtSYwgs, edtSZwgs}))
    return;
  TWgsEovPoints pts;
  bool found;
  if (rbSpEov->isChecked()) {
    found = FindNearestEov(BuiltinPoints, kAutoPoints, pts, Val(edtSYeov), Val(edtSXeov));
  } else {
    double x, y, z;
    WgsTripleToXyz(Val(edtSXwgs), Val(edtSYwgs), Val(edtSZwgs), true, x, y, z);
    found = FindNearestWgs(BuiltinPoints, kAutoPoints, pts, x, y, z);
  }
  // Zeroed before the fit and set to 8 after it. Any failure in between leaves it at 0, and
  // btnBuiltinOKClick then does nothing.
  InCount = 0;
  if (!found) return MsgError("A beépített ponttáblában nincs elég pont (legalább 8 kell) a súlyponti paraméterekhez");
  try {
    if (!FitParams(*JServer, pts, CentroidPrm))
      return MsgError("A súlypont körüli beépített pontokból nem határozható meg paraméterkészlet");
  } catch (const std::exception& e) {
    return MsgError(e.what());
  }
  InCount = 8;
  ShowParams(CentroidPrm, sgBuiltinParams);
}

void TfrmWgsEov::btnBuiltinOKClick() {
  if (InCount <= 3) return;
  CentroidPrm.Kind = 0;
  // The save is optional. If it is cancelled the set still goes into use, under a general title.
  // CurrentPrm is copied afterwards so that it carries the name and date given by a successful
  // save.
  if (AskAndSave(CentroidPrm, PrmFile, ""))
    SetTitle(std::string(kBase) + " - " + CentroidPrm.Name);
  else
    SetTitle(std::string(kBase) + " - Beépített");
  CurrentPrm = CentroidPrm;
  ParamsReady = true;
  ShowParams(CurrentPrm, sgMainParams);
  ShowPage(pMain);
  AutoMode = false;
  ModesChanged();
  CommonPoints.clear();
  InCount = 0;
}

// ---- user page ------------------------------------------------------------------------------

void TfrmWgsEov::ClearUser() {
  // clearContents() also removes the heading, which is an ordinary row 0 here, so it is written
  // again.
  sgUser->clearContents();
  sgUser->setRowCount(2);
  const char* head[7] = {" Ki/Be", " Psz", " Táv", "  e(y)", "  e(x)", "  e(h)", "  e(t)"};
  for (int c = 0; c < 7; ++c) Cell(sgUser, 0, c, head[c]);
  sgUserParams->clearContents();
}

void TfrmWgsEov::UpdateCounts() {
  lblUserPoints->setText(QString::number(CommonPoints.size()) + " db.");
  lblUserIn->setText(QString::number(InCount) + " db");
  // Points switched off are the rest: of 10 points with 7 in, this shows 3.
  lblUserOut->setText(QString::number(int(CommonPoints.size()) - InCount) + " db");
}

// Counts the points switched in, fits UserPrm when there are more than 3, then refills the grid,
// the counts and the graph. Run it after any change of CommonPoints or of an In flag, since the
// displays and userFitted_ depend on it.
void TfrmWgsEov::FitUser() {
  InCount = 0;
  for (const TWgsEovPoint& p : CommonPoints) InCount += p.In != 0;
  bool fitted = false;
  if (InCount > 3) {
    try {
      fitted = FitParams(*JServer, CommonPoints, UserPrm);
      if (!fitted) MsgError("A közös pontokból nem határozható meg paraméterkészlet (például egy egyenesre esnek)");
    } catch (const std::exception& e) {
      MsgError(e.what());
    }
  }
  // InCount alone does not prove a result: with enough points the fit can still fail, for example
  // when they lie on one line. btnUserOKClick checks this flag too.
  userFitted_ = fitted;
  sgUser->setRowCount(int(CommonPoints.size()) + 1);
  for (size_t i = 0; i < CommonPoints.size(); ++i) {
    const TWgsEovPoint& p = CommonPoints[i];
    const int r = int(i) + 1;
    Cell(sgUser, r, 0, p.In ? "Be" : "Ki");
    Cell(sgUser, r, 1, p.Psz);
    // After a fit Dist is divided by 1000 and labelled km, so 12345.6 shows as "12.3 km"; without
    // a fit the plain number 12345.6 is shown.
    Cell(sgUser, r, 2, fitted ? RealToText(0, 1, p.Dist / 1000) + " km" : RealToText(0, 1, p.Dist));
    if (fitted) {
      Cell(sgUser, r, 3, RealToText(0, 3, p.Ey));
      Cell(sgUser, r, 4, RealToText(0, 3, p.Ex));
      Cell(sgUser, r, 5, RealToText(0, 3, p.Eh));
      Cell(sgUser, r, 6, RealToText(0, 3, p.Et));
    }
  }
  if (fitted) ShowParams(UserPrm, sgUserParams);
  UpdateCounts();
  if (frmPrmShow) frmPrmShow->update();
}

void TfrmWgsEov::btnUserOpenClick() {
  FileDialogRequest req;
  req.title = "Közös pontok betöltése";
  req.filter = std::string(kKkjFilterWgs) + "|Minden fájl (*.*)|*.*";
  req.defaultExt = ".kkj";
  req.folder = Options.WorkspaceDir;
  std::string file;
  if (!RunFileOpenDialog(req, file)) return UpdateCounts();
  LoadCommonFile(file);
}

void TfrmWgsEov::LoadCommonFile(const std::string& file) {
  TWgsEovPoints pts;
  try {
    // Reads into a local list, so a file that cannot be read leaves the present points alone. The
    // callback lets the reader put a question to the user when it needs an answer.
    pts = ReadWgsKkjFile(file, [] { return MsgQuestion(kWgsKkjQuestion); });
  } catch (const std::exception& e) {
    return MsgError(e.what());
  }
  // FitUser writes the error columns after a successful fit only, so the previous file's values
  // have to be cleared before it runs.
  ClearUser();
  edtUserFile->setText(Q(std::filesystem::path(file).filename().string()));
  lastOpenName_ = std::filesystem::path(file).stem().string();
  CommonPoints = std::move(pts);
  userFitted_ = false;
  FitUser();
}

void TfrmWgsEov::brnKPSelectClick() {
  // The dialog lives for the one pairing.
  auto dlg = std::make_unique<TfrmKozospont>(this);
  // The partners come from the national table: only where it reaches.
  TWgsEovInUse byTable;
  byTable.Auto = true;
  byTable.Table = &BuiltinPoints;
  // Both callbacks hold a share of this object, so it lives as long as either of them does.
  auto area = std::make_shared<TWgsEovArea>(byTable);
  dlg->PartnerEov = [this, area](const TKoord& w, double& y, double& x, double& h) {
    TWgsEovPrm local;
    if (!FitLocalParamsWgs(*JServer, BuiltinPoints, local, w.X, w.Y, w.Z)) return false;
    double ty, tx, th;
    WgsXyzToEov(*JServer, local, w.X, w.Y, w.Z, ty, tx, th);
    // The EOV position is known only after the conversion, so the area is tested here on the
    // result. y, x and h are set once the point has passed. The opposite callback starts from EOV
    // and can test before fitting.
    if (!area->Refusal(ty, tx).empty()) return false;
    y = ty, x = tx, h = th;
    return true;
  };
  dlg->PartnerWgs = [this, area](const TKoord& e, double& xw, double& yw, double& zw) {
    TWgsEovPrm local;
    if (!area->Refusal(e.Y, e.X).empty()) return false;
    if (!FitLocalParams(*JServer, BuiltinPoints, local, e.Y, e.X)) return false;
    EovToWgsXyz(*JServer, local, e.Y, e.X, e.Z, xw, yw, zw);
    return true;
  };
  TWgsEovPoint pair;
  if (dlg->ExecuteWgs(pair)) AddCommonPoint(pair);
}

void TfrmWgsEov::AddCommonPoint(const TWgsEovPoint& p) {
  if (CommonPoints.size() >= kCommonPointMax)
    return MsgError("Legfeljebb " + std::to_string(kCommonPointMax) + " közös pont adható meg");
  CommonPoints.push_back(p);
  // More than 3 points is the same limit at which FitUser begins to fit.
  if (CommonPoints.size() > 3) DistFromMean(CommonPoints);
  FitUser();
}

// index counts CommonPoints, one less than the grid row under the heading.
void TfrmWgsEov::ToggleCommonPoint(int index) {
  if (index < 0 || index >= int(CommonPoints.size())) return ShowMessage("Hiba!");
  TWgsEovPoint& p = CommonPoints[size_t(index)];
  if (p.In) {
    // At least 4 points must remain in. With 5 in, one can be switched off; with 4 in, the click
    // has no effect.
    if (InCount <= 4) return;
    p.In = 0;
  } else {
    p.In = 1;
  }
  FitUser();
}

void TfrmWgsEov::btnSaveKKJClick() {
  if (CommonPoints.empty()) return;
  FileDialogRequest req;
  req.title = "Közös pontok mentése";
  req.filter = kKkjFilterWgs;
  req.defaultExt = ".kkj";
  req.folder = Options.WorkspaceDir;
  req.overwritePrompt = true;
  std::string file;
  if (!RunFileSaveDialog(req, file)) return;
  try {
    SaveTextLines(file, WgsKkjLines(CommonPoints));
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
}

void TfrmWgsEov::btnUserOKClick() {
  if (InCount <= 3) return;
  if (!userFitted_) return MsgError("A közös pontokból még nincs számított paraméterkészlet");
  SetTitle(std::string(kBase) + " - Felhasználói");
  UserPrm.Kind = 1;
  // The signature goes into a copy, so UserPrm receives it, together with the name and date, only
  // when the file was written.
  TWgsEovPrm signedPrm = UserPrm;
  signedPrm.Signature = ScrambleSignature(kSignatureProduct);
  // A name from the last opened file is proposed: "abc" becomes "abc.wep". Only a saved set is
  // written to the log, and this happens before btnUserCancelClick empties the points the report
  // lists.
  if (AskAndSave(signedPrm, PrmFile, lastOpenName_.empty() ? "" : lastOpenName_ + ".wep")) {
    UserPrm = signedPrm;
    SetTitle(std::string(kBase) + " - " + UserPrm.Name);
    Naplo().AddLines(npTrf, WgsEovParamReport(UserPrm, CommonPoints, FormatDateTime(Now())));
  }
  CurrentPrm = UserPrm;
  ParamsReady = true;
  ShowParams(CurrentPrm, sgMainParams);
  ShowPage(pMain);
  AutoMode = false;
  ModesChanged();
  // Used here as the reset of the page. It is harmless to the result because CurrentPrm already
  // has its own copy of the set.
  btnUserCancelClick();
  ShowPage(pMain);
}

// Drops the points and the fit state but leaves CurrentPrm and ParamsReady alone, so the set in
// use before stays in use.
void TfrmWgsEov::btnUserCancelClick() {
  ShowPage(pMain);
  CommonPoints.clear();
  InCount = 0;
  userFitted_ = false;
  UpdateCounts();
  edtUserFile->clear();
  ClearUser();
}

// ---- keyboard and list pages ----------------------------------------------------------------

void TfrmWgsEov::btnEWKeybClick() {
  if (!Numbers({edtEWYeov, edtEWXeov, edtEWHeov})) return;
  double xw, yw, zw;
  // A result of the last point must not stay beside the numbers of this one.
  for (QLineEdit* e : {edtEWX, edtEWY, edtEWZ, edtEWFi, edtEWLa, edtEWh}) e->clear();
  const double y = Val(edtEWYeov), x = Val(edtEWXeov);
  // The input is already an EOV position, so one outside the area is refused before any fitting or
  // conversion.
  if (const std::string why = TWgsEovArea(InUse()).Refusal(y, x); !why.empty())
    return MsgError(WgsEovOutsideText(y, x, why));
  try {
    // False means that no automatic set could be fitted for this point; engine errors arrive as
    // exceptions. Both leave the result edits empty.
    if (!EovToWgsInUse(*JServer, InUse(), y, x, Val(edtEWHeov), xw, yw, zw))
      return MsgError("Ehhez a ponthoz nem határozható meg automatikus paraméterkészlet");
  } catch (const std::exception& e) {
    return MsgError(e.what());
  }
  edtEWX->setText(Q(RealToText(0, 3, xw)));
  edtEWY->setText(Q(RealToText(0, 3, yw)));
  edtEWZ->setText(Q(RealToText(0, 3, zw)));
  double phi, lam, h;
  EurToWgs(xw, yw, zw, &phi, &lam, &h);
  edtEWFi->setText(Q(RealToText(0, 8, RadToDms(phi))));
  edtEWLa->setText(Q(RealToText(0, 8, RadToDms(lam))));
  edtEWh->setText(Q(RealToText(0, 3, h)));
}

void TfrmWgsEov::btnWEKeybClick() {
  if (!Numbers({edtWEX, edtWEY, edtWEZ})) return;
  double xw, yw, zw, y, x, h;
  for (QLineEdit* e : {edtWEYeov, edtWEXeov, edtWEHeov}) e->clear();
  // The three inputs are brought to X, Y, Z first, the form that WgsToEovInUse takes.
  WgsTripleToXyz(Val(edtWEX), Val(edtWEY), Val(edtWEZ), true, xw, yw, zw);
  try {
    if (!WgsToEovInUse(*JServer, InUse(), xw, yw, zw, y, x, h))
      return MsgError("Ehhez a ponthoz nem határozható meg automatikus paraméterkészlet");
  } catch (const std::exception& e) {
    return MsgError(e.what());
  }
  // The position falls where the set says: far off it is no EOV position at all.
  if (const std::string why = TWgsEovArea(InUse()).Refusal(y, x); !why.empty())
    return MsgError(WgsEovOutsideText(y, x, why));
  edtWEYeov->setText(Q(RealToText(0, 3, y)));
  edtWEXeov->setText(Q(RealToText(0, 3, x)));
  edtWEHeov->setText(Q(RealToText(0, 3, h)));
}

void TfrmWgsEov::cmbSelSrcVetChange() {
  const bool eov = cmbSelSrcVet->currentIndex() == 0;
  lblSelDst->setText(eov ? "W84" : "EOV");
  // The chosen names belong to the former source system, so they go together with the old source
  // list.
  lstSelDst->clear();
  lstSelSrc->clear();
  std::vector<std::string> names;
  GetPointNamesVet(names, eov ? 0 : kVetW84);
  QStringList items;
  for (const std::string& n : names) items.append(Q(n));
  // With sorting on, each name would be placed in order as it is added. Turning it on again
  // afterwards sorts the whole list once.
  lstSelSrc->setSortingEnabled(false);
  lstSelSrc->addItems(items);
  lstSelSrc->setSortingEnabled(true);
}

void TfrmWgsEov::btnSelCalcClick() {
  std::vector<std::string> names;
  for (int i = 0; i < lstSelDst->count(); ++i) names.push_back(S(lstSelDst->item(i)->text()));
  TWgsListEnv env = GlobalWgsListEnv();
  try {
    // Converts the names moved to the right-hand list; index 0 of the source box means EOV to
    // WGS84.
    ConvertListPoints(env, *JServer, InUse(), cmbSelSrcVet->currentIndex() == 0, names);
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
  // Runs after an error too, so the point boxes of the other pages show the names as they now
  // stand.
  FillPointCombos();
}

// Tells the user when there is no set, so a caller needs only to return on false.
bool TfrmWgsEov::RequireSet() const {
  if (!ParamsReady) MsgError(kNoSet);
  return ParamsReady;
}

void ExecuteWgsEov(QWidget* parent) {
  // The window lives for this one call. exec() ends through done(), which has saved the settings
  // by the time the destructor runs.
  TfrmWgsEov dlg(parent);
  dlg.exec();
}

}  // namespace kv
