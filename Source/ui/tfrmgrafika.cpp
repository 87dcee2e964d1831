/*
 * Puts the plan drawing into a window with toolbars and a status bar, and saves it as DXF, ITR or
 * KML or loads DXF backgrounds into it. The drawing's data is in Plan; VP shows it and runs the
 * tasks the commands start. The view reports back through callbacks: ObjectPicked and EndTask use
 * PickMode, PointPicked and PickCaller to tell a point query from a pick lent to another window.
 * The drawing scale is kept in Options, and a change of it starts a redraw.
 */
#include "ui/tfrmgrafika.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "adjust/wgseov.h"
#include "cad/grafika_kml.h"
#include "common/inifile.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvdr.h"
#include "core/filedialog.h"
#include "core/kvkj.h"
#include "core/munkater.h"
#include "core/options.h"
#include "ui/columnwidths.h"
#include "ui/tfrmgrafika_itr.h"
#include "ui/windowplacement.h"
#include "ui/tfrmhatter.h"
#include "ui/tfrmkoordbevitel.h"
#include "ui/tfrmkovandor.h"
#include "ui/tfrmwgseov.h"

namespace kv {

// Other windows fall back on this view, and must expect null: the destructor clears it.
TfrmGrafika* frmGrafika = nullptr;

const std::array<const char*, 9> kGraphScaleItems = {"1:250",    "1:500",    "1:1 000",  "1:2 000",  "1:4 000",
                                                     "1:10 000", "1:25 000", "1:50 000", "1:100 000"};
// Thousands of the scale's denominator, in the same order as kGraphScaleItems: entry 4 is 4 for
// "1:4 000". The two arrays must change together.
const std::array<double, 9> TfrmGrafika::kScales = {0.25, 0.5, 1, 2, 4, 10, 25, 50, 100};

namespace {
const char* const kSection = "Grafika";
// Fixed object ids for the measuring tasks; EndTask finds the measured line in the drawing by its
// id.
constexpr int32_t kDistanceId = 20040116;
constexpr int32_t kAreaId = 20040117;
}  // namespace

// Compares with a small tolerance, as the scale is a floating-point number. A scale not in the
// list gives -1, which leaves the box blank.
int TfrmGrafika::ScaleIndex(double gs) {
  for (size_t i = 0; i < kScales.size(); ++i)
    if (std::fabs(kScales[i] - gs) < 1e-9) return static_cast<int>(i);
  return -1;
}

TfrmGrafika::TfrmGrafika(QWidget* parent)
    : QMainWindow(parent), CAD(Plan.CAD), ObjectCounter(Plan.ObjectCounter) {
  setWindowTitle("Grafika");
  setObjectName("frmGrafika");
  VP = new cad::TCadView(Plan.CAD, Plan.Paint, Plan.Fonts, this);
  VP->setObjectName("VP");
  setCentralWidget(VP);
  VP->OnEndTask = [this](cad::TTask t, bool f) { EndTask(t, f); };
  VP->OnPicked = [this](int32_t i) { ObjectPicked(i); };
  VP->OnMouseMove2D = [this](cad::TPoint2D p) { MouseMove2D(p); };
  VP->OnWheel = [this](int d) { Wheel(d); };
  VP->OnRightButton = [this] { ResetCursor(); };

  // The cursor's coordinates, its map sheet, progress, the measured distance or point, the rest.
  const QStringList samples[5] = {
      {"Y: 000000.000 X: 000000.000"}, {"000-000-000"}, {"000000/000000"}, {"Táv= 00000.000"}, {""}};
  for (int i = 0; i < 5; ++i) {
    // A small plan view is allowed: its panels give way rather than hold the window wide.
    SB[static_cast<size_t>(i)] = NewStatusPanel(this, samples[i], true);
    // The last panel stretches and takes the width the others leave.
    statusBar()->addWidget(SB[static_cast<size_t>(i)], i == 4 ? 1 : 0);
  }
  Plan.OnProgress = [this](const std::string& t) { SetPanel(2, t); };

  // The toolbars and the scale box must exist before LoadPlacement restores the toolbar positions
  // and SetupLayers sets the box.
  BuildActions();
  LoadPlacement();
  Plan.LoadFonts();
  SetupLayers();
  ObjectCounter = 0;
  ResetCursor();
}

TfrmGrafika::~TfrmGrafika() {
  try {
    SavePlacement();
  } catch (...) {
    // A settings file that cannot be written must not stop the program from closing.
  }
  // Another instance may be the program's view; its pointer must stay.
  if (frmGrafika == this) frmGrafika = nullptr;
}

void TfrmGrafika::BuildActions() {
  auto act = [this](const char* name, const QString& caption, auto slot) {
    QAction* a = new QAction(caption, this);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  TBGraph = addToolBar("Grafika");
  // saveState and restoreState know a toolbar by its object name, so a renamed toolbar loses its
  // stored position.
  TBGraph->setObjectName("TBGraph");
  TBXItem17 = act("TBXItem17", "Napló >>", [this] {
    if (OnShowNaplo) OnShowNaplo();
  });
  TBXItem17->setShortcut(QKeySequence("Ctrl+F6"));
  actRedraw = act("actRedraw", "Újrarajzol", [this] { actRedrawExecute(); });
  actClear = act("actClear", "Töröl", [this] {
    Plan.CAD.Clear();
    VP->ZoomExtents();
  });
  actZoomAll = act("actZoomAll", "Zoom mind", [this] {
    VP->StopTask();
    VP->ZoomExtents();
  });
  actZoomIn = act("actZoomIn", "Nagyít", [this] {
    VP->StopTask();
    VP->ZoomStep(true);
    ResetCursor();
  });
  actZoomOut = act("actZoomOut", "Kicsinyít", [this] {
    VP->StopTask();
    VP->ZoomStep(false);
    ResetCursor();
  });
  actZoomWin = act("actZoomWin", "Zoom ablak", [this] {
    VP->CursorCross = false;
    VP->setCursor(Qt::CrossCursor);
    VP->StartTask(cad::TTask::ZoomWindow);
  });
  actZoomPan = act("actZoomPan", "Tol", [this] {
    // Stopping a running task ends in EndTask, which resets the cursor; the hand cursor therefore
    // has to be set afterwards.
    VP->StopTask();
    VP->CursorCross = false;
    VP->setCursor(Qt::OpenHandCursor);
    VP->StartTask(cad::TTask::Pan);
  });
  actSave = act("actSave", "DXF mentés", [this] { actSaveExecute(); });
  TBXItem27 = act("TBXItem27", "ITR ASCII mentés", [this] { TBXItem27Click(); });
  TBXItem29 = act("TBXItem29", "KML mentés", [this] { TBXItem29Click(); });
  actLoadDxf = act("actLoadDxf", "DXF betöltés", [this] { actLoadDxfExecute(); });
  TBXItem21 = act("TBXItem21", "Háttér állományok", [this] { TBXItem21Click(); });
  for (QAction* a : {TBXItem17, actRedraw, actClear, actZoomAll, actZoomIn, actZoomOut, actZoomWin, actZoomPan,
                     actSave, TBXItem27, TBXItem29, actLoadDxf, TBXItem21})
    TBGraph->addAction(a);

  TBMeasure = addToolBar("Mérések");
  TBMeasure->setObjectName("TBMeasure");
  actPoinInfo = act("actPoinInfo", "Pont Info", [this] {
    // Mode 1 shows the picked point's data; mode 2, in actGetPoint below, lends the pick to
    // PickCaller.
    PickMode = 1;
    VP->StartTask(cad::TTask::SelectObject);
  });
  actDistance = act("actDistance", "Távmérés", [this] {
    Plan.CAD.CurrentLayer = 2;
    VP->StartTask(cad::TTask::TwoPointLine, kDistanceId);
  });
  actArea = act("actArea", "Területmérés", [this] {
    Plan.CAD.CurrentLayer = 3;
    VP->StartTask(cad::TTask::Polygon, kAreaId);
  });
  actGetPoint = act("actGetPoint", "Pont választás", [this] {
    PickMode = 2;
    // Cleared first, so that a choice given up is not taken for the previous point.
    PointPicked = false;
    VP->StartTask(cad::TTask::SelectObject);
  });
  // Kept off the toolbar: it is for windows that set PickCaller and then trigger it from code.
  actGetPoint->setVisible(false);
  for (QAction* a : {actPoinInfo, actDistance, actArea, actGetPoint}) TBMeasure->addAction(a);

  TBLayers = addToolBar("Fóliák");
  TBLayers->setObjectName("TBLayers");
  QMenu* layers = new QMenu("Fóliák", this);
  // One row of the layer menu. The slot is the address of the action's member, which the loop
  // below fills in.
  struct Switch {
    QAction** slot;
    const char* name;
    const char* caption;
    const char* hint;
    std::vector<int> layers;
  };
  // Layer numbers do not follow the menu order: "Külső irányok" switches layer 3 and
  // "Területszámítás" layer 2. Two entries switch a pair of layers, such as 5 and 15.
  const Switch switches[] = {
      {&actLay0, "actLay0", "Alappontok", "Alappontok Ki/Be", {0}},
      {&actLay1, "actLay1", "Részletpontok", "Részletpontok Ki/Be", {1}},
      {&actLay2, "actLay2", "Külső irányok", "Külső irányok Ki/Be", {3}},
      {&actLay3, "actLay3", "Területszámítás", "Területszámítás Ki/Be", {2}},
      {&actLay4, "actLay4", "Részletmérés", "Részletmérés Ki/Be", {4}},
      {&actLay5, "actLay5", "Mérési vonal", "Mérési vonal", {5, 15}},
      {&actLay6, "actLay6", "Ortogonális pont", "Ortogonális pont", {6, 16}},
      {&actLay32, "actLay32", "Hibák", "Hibák", {8}},
      {&actLay48, "actLay48", "Szelvény", "Szelvény", {7}},
  };
  for (const Switch& s : switches) {
    QAction* a = new QAction(s.caption, this);
    a->setObjectName(s.name);
    a->setToolTip(s.hint);
    a->setCheckable(true);
    // Checked before the signal is connected, so building the menu does not touch the layers.
    a->setChecked(true);
    // The handler outlives the local table and so carries its own list of layers.
    const std::vector<int> ls = s.layers;
    connect(a, &QAction::toggled, this, [this, ls](bool on) {
      for (int l : ls) Plan.CAD.Layers[static_cast<size_t>(l)].Visible = on;
      VP->repaint();
    });
    layers->addAction(a);
    *s.slot = a;
  }
  QToolButton* lb = new QToolButton(this);
  lb->setText("Fóliák");
  lb->setMenu(layers);
  lb->setPopupMode(QToolButton::InstantPopup);
  TBLayers->addWidget(lb);

  TBScale = addToolBar("Méretarány");
  TBScale->setObjectName("TBScale");
  TBScale->addWidget(new QLabel("M = ", this));
  cmbScale = new QComboBox(this);
  cmbScale->setObjectName("cmbScale");
  cmbScale->setToolTip("Megjelenítés méretaránya");
  for (const char* s : kGraphScaleItems) cmbScale->addItem(QString::fromUtf8(s));
  // Blank until SetupLayers sets it from the settings, and done before the signal is connected.
  cmbScale->setCurrentIndex(-1);
  connect(cmbScale, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!settingScale_) ScaleChanged(i);
  });
  TBScale->addWidget(cmbScale);
  SetMaintainerMode(false);
}

// Shows or hides the background files and KML commands; BuildActions ends with both hidden.
void TfrmGrafika::SetMaintainerMode(bool on) {
  TBXItem21->setVisible(on);
  TBXItem29->setVisible(on);
}

void TfrmGrafika::SetPanel(int i, const std::string& text) {
  SB[static_cast<size_t>(i)]->setText(QString::fromStdString(text));
}

// Gives back the cross and the arrow after a window zoom or a pan has changed them.
void TfrmGrafika::ResetCursor() {
  VP->CursorCross = true;
  VP->setCursor(Qt::ArrowCursor);
  VP->update();
}

void TfrmGrafika::actRedrawExecute() {
  // The redraw pumps events: the commands that change job data wait until it has returned.
  bool drawn = false;
  // drawn is captured by reference, so the result is there once the locked run returns.
  if (frmKovandor) frmKovandor->RunWithJobCommandsLocked([this, &drawn] { drawn = Plan.Redraw(); });
  else drawn = Plan.Redraw();
  if (!drawn) return;  // one is running already
  // The scale may have changed since the last drawing, so the smallest symbol size is taken again
  // before painting.
  VP->View.MinSymbolPixelsPerUnit = PaperPixelsPerUnit();
  VP->repaint();
}

// Takes colours, scale and layers from the settings. It runs at start and again after a DXF
// import.
void TfrmGrafika::SetupLayers() {
  Plan.SetupLayers();
  VP->RubberBand = Plan.SelectionColor;
  VP->CursorColor = Plan.CursorColor;
  // The box only follows the setting here. Without the flag its signal would reach ScaleChanged
  // and start a redraw.
  settingScale_ = true;
  cmbScale->setCurrentIndex(ScaleIndex(Options.GraphScale));
  settingScale_ = false;
  VP->View.MinSymbolPixelsPerUnit = PaperPixelsPerUnit();
  VP->repaint();
}

void TfrmGrafika::ScaleChanged(int index) {
  // A blank box gives index -1: the scale stays, but the redraw still runs.
  if (index >= 0 && index < static_cast<int>(kScales.size())) Options.GraphScale = kScales[static_cast<size_t>(index)];
  actRedraw->trigger();
}

// Pixels on the screen for one drawing unit at the chosen scale. At 96 dpi and GraphScale 1 that
// is 96 / 25.4 = 3.78; at GraphScale 4 it is 0.94.
double TfrmGrafika::PaperPixelsPerUnit() const {
  // The fallbacks keep a missing resolution or an unset scale from giving zero or a division by
  // zero.
  const double dpi = VP->logicalDpiX() > 0 ? VP->logicalDpiX() : 96;
  const double gs = Options.GraphScale > 0 ? Options.GraphScale : 1;
  // A symbol unit is one millimetre at the drawing scale, and a unit is GraphScale metres.
  return dpi / 25.4 / gs;
}

void TfrmGrafika::ShowPoint(const std::string& psz) {
  TKoord p;
  // An unknown point leaves the view where it is.
  if (!FindPoint(psz, p)) return;
  // A jump from the list must show the point readably, not as a speck in the whole job.
  VP->View.PixelsPerUnit = std::max(VP->View.PixelsPerUnit, PaperPixelsPerUnit());
  CenterOn(p.Y, p.X);
}

// The view's horizontal axis is the survey Y and its vertical axis the survey X, so y goes first.
void TfrmGrafika::CenterOn(double y, double x) { VP->CenterOn({y, x}); }

void TfrmGrafika::SaveTraverse(const std::string& name, int32_t travType, int32_t order1, int32_t order2,
                               const std::vector<std::string>& points) {
  SaveTraverseTo(KvdrFileName(), name, travType, order1, order2, points);
}

void TfrmGrafika::SaveArea(const std::string& name, const std::vector<std::string>& points) {
  SaveAreaTo(KvdrFileName(), name, points);
}

void TfrmGrafika::ImportKvsvFiles() {
  // Without an open job or a workspace folder there is nothing to read from or write to.
  if (!Munkater.IsOpen() || Options.WorkspaceDir.empty()) return;
  ImportKvsvFilesInto(Options.WorkspaceDir, KvdrFileName());
}

void TfrmGrafika::ImportTerFile() {
  if (!Munkater.IsOpen() || Options.WorkspaceDir.empty()) return;
  ImportTerFileInto(WorkspaceFileName(".ter"), KvdrFileName());
}

// Runs when a task ends, whether it was completed or given up, so it judges by what it finds in
// the drawing and not by the finished flag.
void TfrmGrafika::EndTask(cad::TTask task, bool finished) {
  SetPanel(3, "");
  if (task == cad::TTask::TwoPointLine) {
    // A measurement given up may leave no line or one without two points; the panel then stays
    // empty.
    if (const auto o = Plan.CAD.FindObject(kDistanceId); o && o->Points.size() == 2) {
      // The plane distance: ends 3 and 4 units apart along the axes give 5.
      const double l = std::hypot(o->Points[1].X - o->Points[0].X, o->Points[1].Y - o->Points[0].Y);
      SetPanel(3, "Táv= " + RealToText(0, Options.Maxtiz, l));
      // The line served only the measurement; removing it also frees its id for the next one.
      Plan.CAD.DeleteObject(kDistanceId);
    }
  }
  (void)finished;
  ResetCursor();
  // A point choice given up (right button, Esc) gives the hidden caller back as well.
  if (task == cad::TTask::SelectObject && PickMode == 2 && !PointPicked && PickCaller) {
    // Showing the caller makes it look at PointPicked, which is still false, so it keeps its old
    // choice.
    PickCaller->show();
    PickCaller->raise();
    PickCaller->activateWindow();
  }
}

void TfrmGrafika::ObjectPicked(int32_t index) {
  PointPicked = false;
  // The press hit no object, so the task goes on and the user can try again.
  if (index < 0) return;
  const cad::TObject o = Plan.CAD.Objects()[static_cast<size_t>(index)];
  if (o.Kind != cad::TObjKind::Block) return;
  const std::string& name = Plan.CAD.Block(o.Block).Name;
  // These two blocks are the point symbols. A pick on another object is ignored and the task goes
  // on.
  if (name != "apt" && name != "rpt") return;
  // The former highlight is taken off first, so one point at a time is marked.
  for (int32_t i = 0; i < Plan.CAD.SlotCount(); ++i) Plan.CAD.SetHighlight(i, false);
  Plan.CAD.SetHighlight(index, true);
  VP->update();
  TKoord p;
  // The symbol gives a position, so the point's data is looked up near it. When none is found,
  // PickedPoint keeps its value and the task goes on.
  if (!FindPointNear(p, o.Origin.Y, o.Origin.X)) return;
  PickedPoint = p;
  if (PickMode == 1) {
    // Stopped first: the end of an operation empties the panel.
    VP->StopTask();
    SetPanel(3, p.Psz + " " + p.Jel);
    TfrmKoordBevitel dlg(this);
    dlg.EditPoint(p.Psz, Munkater.Vetulet);  // shows the point; nothing is stored
  } else if (PickMode == 2) {
    // Set before StopTask, since EndTask runs at the stop. With the flag still false it would
    // treat the choice as given up and show the caller, which would then miss the point.
    PointPicked = true;
    VP->StopTask();
    if (PickCaller) {
      PickCaller->show();
      PickCaller->raise();
      PickCaller->activateWindow();
    }
  }
}

void TfrmGrafika::MouseMove2D(cad::TPoint2D p) {
  char buf[96];
  // The labels look crossed but are right: the view's X is the survey Y, as in CenterOn.
  std::snprintf(buf, sizeof buf, "Y: %6.3f X: %6.3f", p.X, p.Y);
  SetPanel(0, buf);
  SetPanel(1, SheetPanelText(p.X, p.Y));
  // Moving over the plan takes the keyboard focus from the scale box or another control.
  VP->setFocus();
}

std::string TfrmGrafika::SheetPanelText(double easting, double northing) {
  // Both limits must be passed for a sheet code. Easting 650000 with northing 240000 gives one;
  // easting 300000 gives the projection's name instead.
  if (easting > 400000 && northing > 32000) return GetMapSheetCode(6, easting, northing);
  return VetuletName(Munkater.Vetulet);
}

void TfrmGrafika::Wheel(int delta) {
  // Ends a running task first, which also empties the measurement panel.
  VP->StopTask();
  VP->ZoomStep(delta > 0);
}

void TfrmGrafika::keyPressEvent(QKeyEvent* e) {
  // Esc is used up only while a task runs; otherwise it goes on to the base class.
  if (e->key() == Qt::Key_Escape && VP->Task() != cad::TTask::None) {
    VP->StopTask();
    return;
  }
  // F redraws, also with Shift; combinations with Ctrl or Alt are left to the base class.
  if (e->key() == Qt::Key_F && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    actRedraw->trigger();
    return;
  }
  QMainWindow::keyPressEvent(e);
}

void TfrmGrafika::LoadPlacement() {
  // Without a settings file no keeper is made, and AttachFrame and SavePlacement then do nothing.
  if (Options.IniFile.empty()) return;
  TIniFile ini(Options.IniFile);
  placement_ = new TPlacementKeeper(this);
  placement_->placement = ReadPlacement(ini, kSection, "WindowState");
  // A missing or tiny stored size must not open a window too small to find.
  placement_->placement.width = std::max(placement_->placement.width, 100);
  placement_->placement.height = std::max(placement_->placement.height, 100);
  // The settings in memory follow each reported move. The members go over in the order top, left,
  // height, width.
  placement_->onChange = [](const TWinPlacement& p) { Options.GrafikaPlacement = {p.top, p.left, p.height, p.width}; };
  placement_->Attach(this);
  // Toolbar positions, as the main window keeps its own.
  const std::string hex = ini.ReadString(kSection, "ToolbarState", "");
  if (!hex.empty()) restoreState(QByteArray::fromHex(QByteArray::fromStdString(hex)));
}

void TfrmGrafika::AttachFrame(QWidget* frame) {
  // Hosted, the window's place is its frame's: what is saved is what is set back, decoration
  // and all, so a close and a start change nothing.
  if (placement_) placement_->Attach(frame);
}

// Called from the destructor, which catches what the file access may throw.
void TfrmGrafika::SavePlacement() {
  if (Options.IniFile.empty() || !placement_) return;
  TIniFile ini(Options.IniFile);
  // A frame of its own may already be going (the log goes with it): its last place was kept.
  if (placement_->Frame() == this) placement_->Record();
  WritePlacement(ini, kSection, "WindowState", placement_->placement);
  // saveState gives binary data; hex digits let it stand as text in the settings file, and
  // LoadPlacement turns them back.
  ini.WriteString(kSection, "ToolbarState", saveState().toHex().toUpper().toStdString());
  ini.UpdateFile();
}

}  // namespace kv

namespace kv {

namespace {

constexpr const char* kDxfFilter = "DXF fájlok (*.dxf)|*.dxf";

// The note on what was left out gets a line of its own, and no line when it is empty.
std::string SavedMessage(const std::string& file, const TDxfLeftOut& left) {
  const std::string note = DxfLeftOutNote(left);
  return "A Grafika ablak tartalma elmentve a(z) " + file + " fájlba." + (note.empty() ? "" : "\n" + note);
}

}  // namespace

// Shows the error itself, so callers need only the result. left may be null, and is not written on
// failure.
bool TfrmGrafika::ExportDxf(const std::string& file, TDxfLeftOut* left) {
  TDxfExportEnv env;
  env.GraphScale = Options.GraphScale;
  env.Nearest = [](TKoord& p, double y, double x) { FindNearestPoint(p, y, x); };
  try {
    // The qualifier is needed: the member of the same name hides the free function here.
    const TDxfLeftOut l = kv::ExportDxf(file, CAD, env);
    if (left) *left = l;
  } catch (const std::exception& e) {
    MsgError(e.what());
    return false;
  }
  return true;
}

void TfrmGrafika::actSaveExecute() {
  FileDialogRequest req;
  req.title = "DXF mentés";
  req.filter = kDxfFilter;
  req.defaultExt = ".dxf";
  req.folder = Options.WorkspaceDir;
  req.fileName = Munkater.Nev + ".dxf";
  req.overwritePrompt = true;
  std::string file;
  if (!RunFileSaveDialog(req, file)) return;
  TDxfLeftOut left;
  // After a failure ExportDxf has already shown its message.
  if (ExportDxf(file, &left)) MsgInfo(SavedMessage(file, left));
}

bool TfrmGrafika::LoadBackground(const std::string& file) {
  const TDxfImportResult r = ImportDxf(file, CAD, FreeBackgroundLayers, ObjectCounter);
  // The program's layers as the settings have them, whatever the file did.
  SetupLayers();
  // Tested before the error, so a cancelled import gives no message.
  if (r.Cancelled) return false;  // the user's own choice: the view stays as it was
  if (!r.Error.empty()) {
    MsgError(r.Error + ": " + std::filesystem::path(file).filename().string());
    return false;
  }
  // The two lists run in parallel: entry i of BackgroundLayers belongs to file i, so they must
  // grow together. The name is kept without its folder.
  BackgroundFiles.push_back(std::filesystem::path(file).filename().string());
  BackgroundLayers.push_back(r.Layers);
  VP->ZoomExtents();
  return true;
}

void TfrmGrafika::actLoadDxfExecute() {
  FileDialogRequest req;
  req.title = "DXF fájl betöltése";
  req.filter = kDxfFilter;
  req.defaultExt = ".dxf";
  req.folder = Options.WorkspaceDir;
  std::string file;
  if (!RunFileOpenDialog(req, file)) return;
  // The result can be ignored, as LoadBackground reports its own errors.
  LoadBackground(file);
}

void TfrmGrafika::TBXItem29Click() {
  // The conversion goes through EOV: other projections would land somewhere else entirely.
  if (Munkater.Vetulet != 0) {
    MsgError("KML mentés csak EOV munkaterületen lehetséges!");
    return;
  }
  // Runs on each way out of the function, exceptions included: the window is destroyed first, then
  // the global is cleared so that it does not point to a dead window.
  struct Clear {
    std::unique_ptr<TfrmWgsEov> w;
    ~Clear() {
      w.reset();
      frmWgsEov = nullptr;
    }
  } wgs;
  wgs.w = std::make_unique<TfrmWgsEov>(this, WgsEovDataFolder);
  if (!wgs.w->EngineReady()) return;  // the window said so
  // Checked before the file is asked for, so the user does not choose a name in vain.
  if (wgs.w->BuiltinPoints.size() < kAutoPoints) {
    MsgError("A beépített országos pontok hiányoznak vagy túl kevesek: a KML mentés nem lehetséges!");
    return;
  }
  FileDialogRequest req;
  req.title = "KML mentés";
  req.filter = "KML fájlok (*.kml)|*.kml";
  req.defaultExt = ".kml";
  req.folder = Options.WorkspaceDir;
  req.overwritePrompt = true;
  std::string file;
  if (!RunFileSaveDialog(req, file)) return;
  TKmlEnv env;
  env.IconServer = Options.KmlIconServer;
  env.Nearest = [](TKoord& p, double y, double x) { FindNearestPoint(p, y, x); };
  // The raw pointer stays valid during the export, because wgs is destroyed at the end of the
  // function.
  TfrmWgsEov* w = wgs.w.get();
  env.ToWgs = [w](double y, double x, double& lat, double& lon) {
    double phi = 0, lam = 0;
    // On failure lat and lon are left unset and false goes back to the exporter. The angles come
    // in radians: pi / 4 becomes 45 degrees.
    if (!EovToWgsLatLon(w->Engine(), w->BuiltinPoints, y, x, phi, lam)) return false;
    lat = phi * 180 / M_PI;
    lon = lam * 180 / M_PI;
    return true;
  };
  try {
    ExportGrafikaKml(file, CAD, env);
  } catch (const std::exception& e) {
    // Failures are shown here; a successful export gives no message.
    MsgError(e.what());
  }
}

void TfrmGrafika::TBXItem27Click() {
  auto* dlg = new TfrmGrafika_itr(this);
  dlg->exec();
}

void TfrmGrafika::TBXItem21Click() {
  // Without the background window the command does nothing.
  if (frmHatter) frmHatter->exec();
}

}  // namespace kv
