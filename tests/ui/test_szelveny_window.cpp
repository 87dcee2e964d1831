/*
 * Drives the sheet window through its widgets and button handlers and compares the result with
 * texts, files and pixels. A fixture gives the window four known points, two stored shapes and a
 * scratch directory, and collects messages through a scripted port instead of showing dialogs.
 * Data runs from a shape or a point file to an ork and a kvsc file, and from there to layer 7 of
 * the plan view when one is attached. Later checks in a test build on earlier ones, because
 * messages pile up in the port and the files stay in the directory until the fixture goes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QTabBar>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTest>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "cad/cadview.h"
#include "common/uiport.h"
#include "core/filedialog.h"
#include "core/kvdr.h"
#include "core/kvkj.h"
#include "core/options.h"
#include "ui/tfrmgrafika.h"
#include "ui/tfrmszelveny.h"

namespace fs = std::filesystem;
using namespace kv;

namespace {

// Reads in binary mode so that line ends stay as written; the comparisons below count on "\r\n"
// surviving.
std::string Bytes(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The window gets a raw pointer to the plan view, which this struct owns. Without withPlan that
// pointer is null and the window has to work without a plan view.
struct SzWin {
  ScriptedUiPort port;
  UiPortScope scope{port};
  TKoordList koord;
  TOptions opt;
  // The process number in the name keeps two test processes running at once from deleting each
  // other's files.
  fs::path dir = fs::temp_directory_path() / ("kv_ui_szelv_" + std::to_string(::getpid()));
  std::unique_ptr<TfrmGrafika> grafika;
  std::unique_ptr<TfrmSzelveny> w;
  int beeps = 0;
  SzWin(bool withPlan = false) {
    // Clears what an aborted run with the same process number may have left, since a leftover
    // m.kvsc would change the byte comparisons.
    fs::remove_all(dir);
    fs::create_directories(dir);
    opt.WorkspaceDir = dir.string() + "/";
    opt.Maxtiz = 2;
    auto pt = [&](const std::string& p, double y, double x) {
      TKoord k;
      k.Psz = p;
      k.Y = y;
      k.X = x;
      koord.Append(k);
    };
    // The order matters: the tests pick points by list position, so K is index 3.
    pt("A", 648500, 248500), pt("B", 651000, 248500), pt("C", 648500, 251000), pt("K", 650000, 250000);
    SaveAreaTo(dir / "m.kvdr", "HAR", {"A", "B", "C"});
    // None of X1, X2, X3 is in koord, which makes SEHOL the shape with no usable point, while HAR
    // has its three corners.
    SaveAreaTo(dir / "m.kvdr", "SEHOL", {"X1", "X2", "X3"});
    if (withPlan) grafika = std::make_unique<TfrmGrafika>();
    w = std::make_unique<TfrmSzelveny>(koord, opt, 0, dir / "m.kvdr", dir / "m.kvsc", grafika.get());
    w->beep = [this] { ++beeps; };
  }
  ~SzWin() {
    // The sheet window goes before the plan view it points to, and the directory last, when
    // neither window is left to use it.
    w.reset();
    grafika.reset();
    fs::remove_all(dir);
  }
};

TEST(SheetWindow, FirstThreePages) {
  SzWin s;
  EXPECT_EQ(s.w->Pages->currentIndex(), 3);  // the grid page first
  EXPECT_EQ(s.w->cbM->currentIndex(), 4);
  s.w->cbM->setCurrentIndex(3);
  s.w->cmbPont->setCurrentIndex(3);  // K
  EXPECT_EQ(s.w->eY->text(), "650000.00");
  // K at 650000, 250000 lies in 65-213, which spans 648000 to 654000 in Y and 248000 to 252000 in
  // X.
  EXPECT_EQ(s.w->eS->text(), "65-213");
  s.w->eY->setText("383999");
  s.w->btnCalcSzelvClick();
  s.w->eY->setText("abc");  // no number: refused by name
  s.w->btnCalcSzelvClick();
  s.w->eY->setText("900000");
  s.w->eX->setText("40000");  // a refused cell
  s.w->btnCalcSzelvClick();
  EXPECT_EQ(s.port.Texts(MsgKind::Error),
            (std::vector<std::string>{"Nem EOV koordináta",
                                      "Az „Y” mezőben nem szám áll: „abc”. A számot tizedesponttal írja (például 12.5).",
                                      "Nem EOV koordináta"}));
  // Three refusals but two beeps: an error message does not by itself mean a beep.
  EXPECT_EQ(s.beeps, 2);
  // A refused calculation leaves the last good sheet number standing.
  EXPECT_EQ(s.w->eS->text(), "65-213");

  s.w->edS->setText("65-213");
  s.w->btnCalcCoordsClick();
  // The reverse direction: the sheet number gives back its limits, here the lowest Y and the
  // highest X of 65-213.
  EXPECT_EQ(s.w->eBAY->text(), "648000");
  EXPECT_EQ(s.w->eJFX->text(), "252000");
  s.w->edS->setText("6A-1");
  s.w->btnCalcCoordsClick();
  EXPECT_EQ(s.port.Texts(MsgKind::Error).back(), "Érvénytelen szelvényszám [1]");

  s.w->edtCBase->setText("65-213");
  s.w->btnCalcConnectedClick();
  EXPECT_EQ(s.w->lblCNorth->text(), "65-211");
  EXPECT_EQ(s.w->lblCSouthWest->text(), "65-142");
  // A click on a neighbour moves there.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  // sendEvent delivers at once, so the move is complete when the next line reads the fields. The
  // release alone is enough; no press is sent before it.
  QApplication::sendEvent(s.w->lblCNorth, &release);
  EXPECT_EQ(s.w->edtCBase->text(), "65-211");
  // The step can be checked backwards: the sheet just left, 65-213, is now the southern neighbour
  // of 65-211.
  EXPECT_EQ(s.w->lblCSouth->text(), "65-213");
  s.w->edtCBase->setText("65-5");
  s.w->btnCalcConnectedClick();
  EXPECT_EQ(s.w->lblCNorth->text(), "");  // emptied after an invalid number
  EXPECT_EQ(s.port.Texts(MsgKind::Error).back(), "Érvénytelen szelvényszám [2]");
}

TEST(SheetWindow, GridFromAnAreaShapeIntoBothFilesAndThePlanView) {
  SzWin s(true);
  // Stands in for the shape selection: it writes the chosen name through the reference and returns
  // true for accepted.
  s.w->chooseShape = [](std::string& n) {
    n = "SEHOL";
    return true;
  };
  s.w->btnOpenTerClick();
  EXPECT_EQ(s.w->lblOrkStatus->text(), "???");  // no point found: nothing changes, and it says so
  EXPECT_EQ(s.w->edtKj->text(), "");
  const std::vector<std::string> noPointFound{"Az alakzat egyik pontja sincs a koordinátajegyzékben: SEHOL"};
  EXPECT_EQ(s.port.Texts(MsgKind::Error), noPointFound);
  s.w->chooseShape = [](std::string& n) {
    n = "HAR";
    return true;
  };
  s.w->btnOpenTerClick();
  EXPECT_EQ(s.w->lblOrkStatus->text(), "3");
  // The ork file takes its name from the shape: HAR gives HAR.ork in the workspace directory.
  EXPECT_EQ(s.w->edtOrk->text().toStdString(), (s.dir / "HAR.ork").string());
  s.w->cmbOrkMA->setCurrentIndex(3);
  s.w->cbtOrkCalc->click();
  // Crosses stand at full kilometres inside the triangle, whose long side runs along Y + X =
  // 899500. 649000/249000 (sum 898000), 650000/249000 and 649000/250000 (both 899000) are inside;
  // 650000/250000 adds up to 900000 and falls out, which leaves 3.
  EXPECT_EQ(s.port.Texts(MsgKind::Info), std::vector<std::string>{"3 őrkereszt kész"});
  const std::string data = std::string(KV_TEST_DATA) + "/adjust/";
  EXPECT_EQ(Bytes(s.dir / "HAR.ork"), Bytes(data + "triangle.ork"));
  EXPECT_EQ(Bytes(s.dir / "m.kvsc"), Bytes(data + "triangle.kvsc"));
  int onSheetLayer = 0;
  // Deleted objects can still be in the list, so the flag has to be tested along with the layer.
  for (const auto& o : s.grafika->CAD.Objects()) onSheetLayer += !o.Deleted && o.Layer == 7;
  EXPECT_EQ(onSheetLayer, 3);

  // A second run with the sheets: the kvsc grows, the ork holds this run alone.
  s.w->cbSzh->setChecked(true);
  s.w->cbtOrkCalc->click();
  EXPECT_EQ(s.port.Texts(MsgKind::Info).back(), "1 szelvény kész");
  const std::string kvsc = Bytes(s.dir / "m.kvsc");
  // rfind with start position 0 can match only at the beginning, so this says that the second run
  // kept the first run's bytes and wrote after them.
  EXPECT_EQ(kvsc.rfind(Bytes(data + "triangle.kvsc"), 0), 0u);
  // The sheet number is placed 900 m west of the eastern edge (654000) and 60 m north of the
  // southern one (248000).
  EXPECT_NE(kvsc.find("T 65-213 653100.000 248060.000 7.000 7\r\n"), std::string::npos);
  const std::string ork = Bytes(s.dir / "HAR.ork");
  EXPECT_NE(ork.find("40    1   653100.00   248060.00"), std::string::npos);
  // The 35 are the crosses of the whole sheet: 7 full kilometres in Y (648 to 654) times 5 in X
  // (248 to 252). Leftovers of the first run would raise the count.
  EXPECT_EQ(std::count(ork.begin(), ork.end(), '\n'), 1 + 1 + 4 + 35);

  // The plan view as a picture, written beside the other test files for a person to look at.
  cad::TViewport& view = s.grafika->VP->View;
  // The size is set before ZoomExtents and the view is not zoomed again afterwards. The pictures
  // before and after the deletion therefore share one scale and can be compared pixel by pixel.
  view.Width = 1200;
  view.Height = 800;
  s.grafika->VP->ZoomExtents();
  const auto render = [&] {
    QImage img(static_cast<int>(view.Width), static_cast<int>(view.Height), QImage::Format_RGB32);
    QPainter p(&img);
    s.grafika->VP->Render(p);
    return img;
  };
  const QImage withSheet = render();
  EXPECT_TRUE(withSheet.save(QString::fromStdString((fs::temp_directory_path() / "szelveny_plan.png").string())));
  // The plan view's own grid falls on sheet edges: it is off for the pictures compared below.
  s.grafika->Plan.Paint.ShowGrid = false;
  const QImage sheetOnly = render();
  // Runs only when KV_SHOT_DIR is set; no check depends on this picture.
  if (const char* out = std::getenv("KV_SHOT_DIR")) {
    s.w->show();
    QApplication::processEvents();
    s.w->grab().save(QString(out) + "/szelveny.png");
  }

  // Delete: the sheet layer leaves the plan view and the file goes.
  s.w->btnDelKVscClick();
  onSheetLayer = 0;
  for (const auto& o : s.grafika->CAD.Objects()) onSheetLayer += !o.Deleted && o.Layer == 7;
  EXPECT_EQ(onSheetLayer, 0);
  EXPECT_FALSE(fs::exists(s.dir / "m.kvsc"));
  // What the sheet layer drew: the frame of 65-213 (648 000-654 000 by 248 000-252 000), the 35
  // crosses at every full kilometre of it, the number in the south-east corner, nothing elsewhere.
  const QImage withoutSheet = render();
  ASSERT_EQ(sheetOnly.size(), withoutSheet.size());
  // Pixels per metre, used to turn ground distances into screen distances.
  const double ppu = view.PixelsPerUnit;
  int onFrame = 0, elsewhere = 0;
  std::set<std::pair<long, long>> crossesSeen;
  for (int r = 0; r < sheetOnly.height(); ++r)
    for (int c = 0; c < sheetOnly.width(); ++c) {
      // A pixel equal in both pictures owes nothing to the sheet layer; only the differences are
      // classified below.
      if (sheetOnly.pixel(c, r) == withoutSheet.pixel(c, r)) continue;
      // The half pixel takes the centre of the pixel instead of its corner.
      const cad::TPoint2D w = view.ToDrawing(c + 0.5, r + 0.5);  // x = Y, y = X
      // Tolerances are given in pixels, so they hold at whatever scale ZoomExtents chose.
      const auto px = [ppu](double metres) { return std::abs(metres) * ppu; };
      const bool inY = w.X > 648000 - 2 / ppu && w.X < 654000 + 2 / ppu;
      const bool inX = w.Y > 248000 - 2 / ppu && w.Y < 252000 + 2 / ppu;
      const bool frame = (inX && (px(w.X - 648000) <= 2 || px(w.X - 654000) <= 2)) ||
                         (inY && (px(w.Y - 248000) <= 2 || px(w.Y - 252000) <= 2));
      // The nearest full kilometre: 649020 gives 649, and the pixel belongs to that cross if it is
      // within 15 pixels of 649000 both ways.
      const long ky = std::lround(w.X / 1000), kx = std::lround(w.Y / 1000);
      const bool cross = ky >= 648 && ky <= 654 && kx >= 248 && kx <= 252 && px(w.X - ky * 1000.0) <= 15 &&
                         px(w.Y - kx * 1000.0) <= 15;
      const bool label = w.X > 653000 && w.X < 654000 && w.Y > 248000 && w.Y < 248500;
      // Recorded before the frame test, because crosses on the edges share their pixels with the
      // frame. The set counts each cross once however many pixels it has.
      if (cross) crossesSeen.insert({ky, kx});
      if (frame) ++onFrame;
      else if (!cross && !label) ++elsewhere;
    }
  // The perimeter is 20000 m; at 0.1 pixel per metre, for example, that is 2000 pixels, and more
  // than 1500 must be found.
  EXPECT_GT(onFrame, 2 * (6000 + 4000) * ppu * 3 / 4);  // the four edges, drawn nearly all the way
  EXPECT_EQ(crossesSeen.size(), 35u);
  EXPECT_EQ(elsewhere, 0);
  s.w->btnDelKVscClick();  // nothing left: only a repaint
  EXPECT_EQ(s.port.Texts(MsgKind::Error), noPointFound);  // no error of its own since
}

// Works without a plan view and takes its points from a text file instead of a stored shape.
TEST(SheetWindow, DatFileRefusalsAndTheGridCommands) {
  SzWin s;
  {
    std::ofstream f(s.dir / "p.dat", std::ios::binary);
    f << "Psz Y X\r\n1 860000 345000\r\n2 862000 355000\r\n3 870000 350000\r\n";
  }
  // The answer must be queued before the click, because the file dialog is answered from this list
  // while the click is being handled.
  s.port.dialogAnswers.push_back(FileDialogAnswer{true, (s.dir / "p.dat").string(), 1});
  s.w->SpeedButton1->click();
  EXPECT_EQ(s.w->lblOrkStatus->text(), "3");
  EXPECT_EQ(s.w->edtOrk->text().toStdString(), (s.dir / "p.ork").string());
  ASSERT_EQ(s.port.Texts(MsgKind::Warning).size(), 1u);
  // Of the four lines three give points; the warning counts the one left over, the heading.
  EXPECT_EQ(s.port.Texts(MsgKind::Warning)[0].rfind("1 sor", 0), 0u);
  s.w->cbSzh->setChecked(true);
  s.w->cmbOrkMA->setCurrentIndex(2);
  s.w->cbtOrkCalc->click();
  EXPECT_EQ(s.port.Texts(MsgKind::Error).back(), "Nem EOV koordináta");
  // The refusal comes before any output: neither file exists afterwards, not even with part of the
  // result.
  EXPECT_FALSE(fs::exists(s.dir / "p.ork"));
  EXPECT_FALSE(fs::exists(s.dir / "m.kvsc"));
  s.w->cbOrk->setChecked(false);
  s.w->cbSzh->setChecked(false);
  s.w->cbtOrkCalc->click();
  EXPECT_EQ(s.port.Texts(MsgKind::Error).back(), "valamit be kell kapcsolni...");
  // The button must be usable again after a refusal, or the user could not correct the settings
  // and retry.
  EXPECT_TRUE(s.w->cbtOrkCalc->isEnabled());
}

}  // namespace

namespace {

// At its smallest the window still shows every tab's caption and the neighbours' longest sheet
// numbers whole.
TEST(SheetWindow, TabsAndNeighbourColumnsFitAtTheSmallestSize) {
  SzWin s;
  s.w->show();
  s.w->resize(s.w->minimumSizeHint());
  // Lets the layout settle; the widths read below would otherwise be those from before the resize.
  QApplication::processEvents();
  const QTabBar* bar = s.w->Pages->tabBar();
  // A tab whose right end lies beyond the bar would be cut off or reachable only by scrolling.
  for (int i = 0; i < bar->count(); ++i)
    EXPECT_LE(bar->tabRect(i).right(), bar->width()) << bar->tabText(i).toStdString();
  // The neighbour labels are measured with their page in front, so that it is laid out at the
  // small size.
  s.w->Pages->setCurrentIndex(2);
  s.w->edtCBase->setText("65-213");
  s.w->btnCalcConnectedClick();
  // Measured against a long sample number, not the label's own text: 65-211 would fit in a column
  // still too narrow for longer sheet numbers.
  for (QLabel* l : {s.w->lblCNorthWest, s.w->lblCNorth, s.w->lblCNorthEast, s.w->lblCSouthEast})
    EXPECT_GE(l->contentsRect().width(), l->fontMetrics().horizontalAdvance("888-888-888-88"));
}

}  // namespace
