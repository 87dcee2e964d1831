// The plan-view window under the offscreen platform: zoom, scale list, layer switches, the point
// choice other dialogs borrow, distance measuring; and a picture of the fixture workspace.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <filesystem>

#include "cad/cadview.h"
#include "cad/planview_fixture.h"
#include "common/inifile.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/myinfolist.h"
#include "ui/tfrmgrafika.h"
#include "uitest_util.h"

using namespace kv;

namespace {

class GrafikaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::LoadProbaWorkspace(std::string("ui_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    port.dialogHandlers[kDlgInfoList] = [](const std::any&) { return std::any{}; };
    form = std::make_unique<TfrmGrafika>();
    form->resize(900, 700);
    form->show();
    kvtest::WaitExposed(form.get());
    form->actRedraw->trigger();
    form->actZoomAll->trigger();
  }
  QPoint Screen(double y, double x) const {
    const cad::TPoint2D s = form->VP->View.ToScreen({y, x});
    return QPoint(static_cast<int>(std::lround(s.X)), static_cast<int>(std::lround(s.Y)));
  }
  std::string Panel(int i) const { return form->SB[static_cast<size_t>(i)]->text().toStdString(); }

  ScriptedUiPort port;
  UiPortScope scope{port};
  std::unique_ptr<TfrmGrafika> form;
};

}  // namespace

TEST_F(GrafikaTest, ZoomAllShowsTheWholeDrawing) {
  const cad::TRect2D e = form->CAD.Extents();
  ASSERT_TRUE(e.Valid());
  const cad::TRect2D v = form->VP->View.Visible();
  EXPECT_LE(v.Left, e.Left);
  EXPECT_GE(v.Right, e.Right);
  EXPECT_LE(v.Bottom, e.Bottom);
  EXPECT_GE(v.Top, e.Top);
  // Tight: the drawing fills one direction of the view but for the margin.
  EXPECT_GT(std::max(e.Width() / v.Width(), e.Height() / v.Height()), 0.9);
  form->actZoomIn->trigger();
  EXPECT_LT(form->VP->View.Visible().Width(), v.Width());
}

TEST_F(GrafikaTest, ScaleListSetsTheSymbolScaleAndRedraws) {
  auto aptHeight = [&] {
    for (const cad::TObject& o : form->CAD.Objects())
      if (o.Kind == cad::TObjKind::Block && form->CAD.Block(o.Block).Name == "apt") return o.Box.Height();
    return 0.0;
  };
  form->cmbScale->setCurrentIndex(0);  // 1:250
  EXPECT_DOUBLE_EQ(Options.GraphScale, 0.25);
  const double small = aptHeight();
  form->cmbScale->setCurrentIndex(8);  // 1:100 000
  EXPECT_DOUBLE_EQ(Options.GraphScale, 100);
  EXPECT_NEAR(aptHeight() / small, 400, 1e-6);
  // The settings' scale shows in the list without a redraw.
  Options.GraphScale = 2;
  const int before = form->CAD.ObjectsCount();
  form->CAD.Clear();
  form->SetupLayers();
  EXPECT_EQ(form->cmbScale->currentText().toStdString(), "1:2 000");
  EXPECT_EQ(form->CAD.ObjectsCount(), 0);
  EXPECT_GT(before, 0);
}

TEST_F(GrafikaTest, LayerSwitchAndSettingsDialogAgreeAfterOneClick) {
  EXPECT_TRUE(form->actLay5->isChecked());
  form->actLay5->trigger();
  EXPECT_FALSE(form->CAD.Layers[5].Visible);
  EXPECT_FALSE(form->CAD.Layers[15].Visible);
  // The settings dialog's OK shows the fixed layers again; the check mark stays off.
  form->SetupLayers();
  EXPECT_TRUE(form->CAD.Layers[5].Visible);
  EXPECT_FALSE(form->actLay5->isChecked());
  form->actLay5->trigger();
  EXPECT_TRUE(form->actLay5->isChecked());
  EXPECT_TRUE(form->CAD.Layers[15].Visible);
  // Base-point layer follows its switch; a pick then misses the hidden symbol.
  form->actLay0->trigger();
  EXPECT_FALSE(form->CAD.Layers[0].Visible);
}

TEST_F(GrafikaTest, PointChoiceLendsAPointToTheCaller) {
  QWidget caller;
  form->PickCaller = &caller;
  form->actGetPoint->trigger();
  QTest::mouseClick(form->VP, Qt::LeftButton, {}, Screen(650000, 240000) + QPoint(40, 0));  // empty paper
  EXPECT_FALSE(form->PointPicked);
  EXPECT_FALSE(caller.isVisible());
  QTest::mouseClick(form->VP, Qt::LeftButton, {}, Screen(650080, 240030));
  EXPECT_TRUE(form->PointPicked);
  EXPECT_EQ(form->PickedPoint.Psz, "3");
  EXPECT_TRUE(caller.isVisible());
  EXPECT_EQ(form->VP->Task(), cad::TTask::None);

  // Point info shows the number and code in the fourth panel and the point in the entry dialog.
  form->actPoinInfo->trigger();
  QString caption;
  auto watch1 = kvtest::WhenModal([&](QWidget* w) {
    caption = w->windowTitle();
    static_cast<QDialog*>(w)->reject();
  });
  QTest::mouseClick(form->VP, Qt::LeftButton, {}, Screen(650000, 240000));
  EXPECT_EQ(Panel(3), "101 K");
  EXPECT_EQ(caption, QStringLiteral("Pont módosítás: 101 [EOV]"));
}

TEST_F(GrafikaTest, DistanceMeasuredOrCancelled) {
  form->actDistance->trigger();
  QTest::mouseClick(form->VP, Qt::LeftButton, {}, Screen(650000, 240000));
  QTest::mouseClick(form->VP, Qt::RightButton, {}, Screen(650050, 240000));
  EXPECT_EQ(Panel(3), "");
  EXPECT_FALSE(form->CAD.FindObject(20040116));

  form->actDistance->trigger();
  const QPoint a = Screen(650000, 240000), b = Screen(650100, 240000);
  QTest::mouseClick(form->VP, Qt::LeftButton, {}, a);
  QTest::mouseClick(form->VP, Qt::LeftButton, {}, b);
  // The clicks fall on whole pixels: the length is that of the pixels' drawing positions.
  const cad::TPoint2D pa = form->VP->View.ToDrawing(a.x(), a.y()), pb = form->VP->View.ToDrawing(b.x(), b.y());
  EXPECT_EQ(Panel(3), "Táv= " + RealToText(0, 3, std::hypot(pb.X - pa.X, pb.Y - pa.Y)));
  EXPECT_FALSE(form->CAD.FindObject(20040116));
}

TEST_F(GrafikaTest, CursorPositionAndProjectionInTheStatusBar) {
  QTest::mouseMove(form->VP, Screen(650050, 240050));
  const cad::TPoint2D p = form->VP->CursorPoint();
  char want[64];
  std::snprintf(want, sizeof want, "Y: %6.3f X: %6.3f", p.X, p.Y);
  EXPECT_EQ(Panel(0), want);
  EXPECT_EQ(Panel(1), GetMapSheetCode(6, p.X, p.Y));
  form->CenterOn(100, 100);
  QTest::mouseMove(form->VP, Screen(100, 100));
  EXPECT_EQ(Panel(1), "EOV");
}

// Every status panel holds its longest text whole, at the window's default size and in a
// 1024x768 screen: the cursor's coordinates, the map sheet, the object limit, a distance.
TEST_F(GrafikaTest, EveryStatusPanelHoldsItsText) {
  const std::string texts[5] = {"Y: 650000.123 X: 242752.523", GetMapSheetCode(6, 650000.123, 242752.523),
                                form->Plan.LimitMessage(), "Táv= 12345.678", ""};
  for (int i = 0; i < 5; ++i) form->SB[static_cast<size_t>(i)]->setText(QString::fromStdString(texts[i]));
  const QSize sizes[] = {{760, 300}, {1024, 768}};  // the default placement, a whole small screen
  for (const QSize& size : sizes) {
    form->resize(size);
    QApplication::processEvents();
    for (int i = 0; i < 4; ++i) {
      const QLabel* panel = form->SB[static_cast<size_t>(i)];
      const int need = panel->fontMetrics().horizontalAdvance(QString::fromStdString(texts[i]));
      EXPECT_GE(panel->contentsRect().width(), need)
          << texts[i] << " in " << size.width() << "x" << size.height() << ": panel " << panel->width();
    }
  }
}

TEST_F(GrafikaTest, SheetCodeOnlyInsideTheSheetSystem) {
  Munkater.Vetulet = 1;
  EXPECT_EQ(TfrmGrafika::SheetPanelText(400000, 240000), "HDR");
  EXPECT_EQ(TfrmGrafika::SheetPanelText(650000, 32000), "HDR");
  EXPECT_EQ(TfrmGrafika::SheetPanelText(400000.001, 32000.001), GetMapSheetCode(6, 400000.001, 32000.001));
  EXPECT_NE(TfrmGrafika::SheetPanelText(650000, 240000), "HDR");
}

TEST_F(GrafikaTest, AreaMeasuringLeavesItsPolygon) {
  form->actArea->trigger();
  QTest::mouseClick(form->VP, Qt::LeftButton, {}, Screen(650000, 240000));
  QTest::mouseClick(form->VP, Qt::LeftButton, {}, Screen(650100, 240000));
  QTest::mouseClick(form->VP, Qt::LeftButton, {}, Screen(650100, 240100));
  QTest::mouseDClick(form->VP, Qt::LeftButton, {}, Screen(650100, 240100));
  const auto o = form->CAD.FindObject(20040117);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->Kind, cad::TObjKind::Polygon);
  EXPECT_EQ(o->Layer, 3);
  EXPECT_EQ(o->Points.size(), 3u);
  // Cancelled before three corners: nothing stays.
  form->actRedraw->trigger();
  form->actArea->trigger();
  QTest::mouseClick(form->VP, Qt::LeftButton, {}, Screen(650000, 240000));
  QTest::mouseClick(form->VP, Qt::RightButton, {}, Screen(650000, 240000));
  EXPECT_FALSE(form->CAD.FindObject(20040117));
}

TEST(GrafikaPlacement, ReadFromAndWrittenToItsSection) {
  const auto dir = std::filesystem::temp_directory_path() / "grafika_placement";
  std::filesystem::create_directories(dir);
  Options = TOptions(dir / "Kovandor.ini");
  {
    TIniFile ini(Options.IniFile);
    ini.WriteString("Grafika", "Left", "10");
    ini.WriteString("Grafika", "Top", "20");
    ini.WriteString("Grafika", "Width", "700");
    ini.WriteString("Grafika", "Height", "500");
    ini.WriteString("Grafika", "WindowState", "7");  // unknown: the state stays
    ini.UpdateFile();
  }
  {
    TfrmGrafika form;
    EXPECT_EQ(form.geometry(), QRect(10, 20, 700, 500));
    EXPECT_FALSE(form.isMaximized());
    form.setGeometry(30, 40, 800, 600);
  }
  TIniFile ini(Options.IniFile);
  EXPECT_EQ(ini.ReadInteger("Grafika", "Left", 0), 30);
  EXPECT_EQ(ini.ReadInteger("Grafika", "Width", 0), 800);
  EXPECT_EQ(ini.ReadInteger("Grafika", "WindowState", -1), 0);
  EXPECT_FALSE(ini.ReadString("Grafika", "ToolbarState", "").empty());
  Options = TOptions();
}

TEST_F(GrafikaTest, KeyFRedrawsAndShowPointCentres) {
  form->CAD.Clear();
  QTest::keyClick(form.get(), Qt::Key_F);
  EXPECT_GT(form->CAD.ObjectsCount(), 0);
  form->ShowPoint("103");
  EXPECT_NEAR(form->VP->View.Center.X, 650100, 1e-9);
  EXPECT_NEAR(form->VP->View.Center.Y, 240100, 1e-9);
  form->ShowPoint("nincs");
  EXPECT_NEAR(form->VP->View.Center.X, 650100, 1e-9);
  // Far out, the jump zooms in to the drawing scale; closer in, the zoom stays.
  const double paper = form->PaperPixelsPerUnit();
  EXPECT_NEAR(paper, form->VP->logicalDpiX() / 25.4 / Options.GraphScale, 1e-12);
  form->VP->View.PixelsPerUnit = paper / 50;
  form->ShowPoint("101");
  EXPECT_DOUBLE_EQ(form->VP->View.PixelsPerUnit, paper);
  form->VP->View.PixelsPerUnit = paper * 8;
  form->ShowPoint("103");
  EXPECT_DOUBLE_EQ(form->VP->View.PixelsPerUnit, paper * 8);
  EXPECT_NEAR(form->VP->View.Center.X, 650100, 1e-9);
}

// Renders the workspace for a person to look at (written beside the other test files).
TEST_F(GrafikaTest, RendersTheWorkspaceToAPicture) {
  // The window itself, with its toolbars and status bar.
  QTest::mouseMove(form->VP, Screen(650050, 240050));
  const auto window = std::filesystem::temp_directory_path() / "planview_window.png";
  EXPECT_TRUE(form->grab().save(QString::fromStdString(window.string())));
  // The drawing alone at a larger size.
  form->VP->View.Width = 1400;
  form->VP->View.Height = 1000;
  form->VP->ZoomExtents();
  QImage img(1400, 1000, QImage::Format_RGB32);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    EXPECT_GT(form->VP->Render(p), 50);
  }
  const auto file = std::filesystem::temp_directory_path() / "planview_proba.png";
  EXPECT_TRUE(img.save(QString::fromStdString(file.string())));
}

// Zoom mind with labels standing out of the job on each of its four sides, labels grown about
// their points (a job far larger than the window) and at drawing scale (a small one): each label
// as the painter draws it lies whole inside the view. The truth is the painted image: drawn into
// a frame a band wider than the view on every side at the same scale and centre, no pixel of ink
// falls into the band.
TEST(ZoomAll, EveryLabelOnEveryEdgeIsDrawnInsideTheView) {
  struct Case {
    const char* what;
    int width, height;
    double size, minPpu, h;  // the job's width (height 0.7 of it), the symbols' scale, the text height
    bool grow;               // the fit ends below the symbols' scale
  } cases[] = {
      {"a large job: the labels grow", 400, 300, 10000, 5, 2, true},
      {"a large job at 1024x768", 1024, 768, 50000, 4, 3, true},
      {"a small job: labels at drawing scale", 400, 300, 100, 0, 2, false},
      {"a small job with tall labels", 640, 480, 60, 0.5, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cad::TDrawing d;
    d.Layers[0].PenColor = 0xFFFFFF;
    cad::TPaintSettings paint;
    paint.Background = cad::clBlack;
    paint.ShowGrid = false;
    cad::TFontTable fonts;
    cad::TCadView view(d, paint, fonts);
    view.resize(c.width, c.height);
    view.View.Width = c.width;
    view.View.Height = c.height;
    view.View.MinSymbolPixelsPerUnit = c.minPpu;
    const double W = c.size, H = 0.7 * c.size, h = c.h;
    int id = 0;
    // Point, text, and the text's box as the point sees it: right, above, left, below.
    auto label = [&](cad::TPoint2D p, const std::string& text, cad::TPoint2D from, cad::TPoint2D to) {
      const int32_t i = d.AddText(++id, text, {p.X + from.X, p.Y + from.Y}, {p.X + to.X, p.Y + to.Y}, h, "Arial");
      d.SetAnchor(i, p);
    };
    d.AddLine(++id, {0, 0}, {W, H});  // the job's geometry, corner to corner
    // The boxes are narrower than the texts drawn in them, as a point number's box may be.
    label({W, H / 2}, "WWWWMM14", {1, 0}, {1 + 2 * h, h});             // east, beyond the right
    label({W / 2, H}, "14", {1, 0}, {1 + 2 * h, h});                   // north, above the top
    label({0, H / 3}, "WWWWMM15", {-1 - 2 * h, 0}, {-1, h});           // west, beyond the left
    label({W / 3, 0}, "Ágy15", {1, -1 - h}, {1 + 2 * h, -1});          // south, below the bottom
    view.ZoomExtents();
    const cad::TViewport v = view.View;
    ASSERT_GT(v.PixelsPerUnit, 0);
    EXPECT_EQ(v.PixelsPerUnit < c.minPpu, c.grow);
    // Still a fit, not a view that shrank the job to a corner.
    EXPECT_GT(W * v.PixelsPerUnit, 0.5 * c.width);

    const int band = 200;
    cad::TViewport wide = v;
    wide.Width = c.width + 2 * band;
    wide.Height = c.height + 2 * band;
    QImage img(wide.Width, wide.Height, QImage::Format_RGB32);
    {
      QPainter p(&img);
      cad::PaintDrawing(p, d, wide, paint, fonts);
    }
    const QRect inside(band, band, c.width, c.height);
    int outside = 0, ink = 0;
    QRect cut;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        if ((img.pixel(x, y) & 0xFFFFFF) == 0) continue;
        ++ink;
        if (!inside.contains(x, y)) {
          ++outside;
          cut |= QRect(x - band, y - band, 1, 1);
        }
      }
    EXPECT_GT(ink, 0);
    EXPECT_EQ(outside, 0) << "ink outside the view at x " << cut.left() << ".." << cut.right() << ", y " << cut.top()
                          << ".." << cut.bottom() << " of " << c.width << "x" << c.height;
  }
}
