// The rebuild of the plan view from the job data of a small workspace, without a window.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <optional>

#include "cad/planview.h"
#include "cad/planview_fixture.h"
#include "common/uiport.h"
#include "core/kvdr.h"
#include "core/myinfolist.h"

using namespace kv;
using namespace kv::cad;

namespace {

// "layer kind[ block]" -> number of objects.
std::map<std::string, int> Census(const TDrawing& d) {
  static const char* kinds[] = {"Line", "Polyline", "Polygon", "Block", "Text", "VectText"};
  std::map<std::string, int> m;
  for (const TObject& o : d.Objects()) {
    if (o.Deleted) continue;
    std::string key = std::to_string(o.Layer) + " " + kinds[static_cast<int>(o.Kind)];
    if (o.Kind == TObjKind::Block) key += " " + d.Block(o.Block).Name;
    ++m[key];
  }
  return m;
}

std::vector<TObject> Blocks(const TDrawing& d, const std::string& name, int layer) {
  std::vector<TObject> v;
  for (const TObject& o : d.Objects())
    if (!o.Deleted && o.Kind == TObjKind::Block && d.Block(o.Block).Name == name && o.Layer == layer) v.push_back(o);
  return v;
}

class PlanViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::LoadProbaWorkspace(::testing::UnitTest::GetInstance()->current_test_info()->name());
    port.dialogHandlers[kDlgInfoList] = [this](const std::any& r) {
      shownLists.push_back(std::any_cast<InfoListRequest>(r));
      return std::any{};
    };
    plan.SetupLayers();
  }
  ScriptedUiPort port;
  UiPortScope scope{port};
  std::vector<InfoListRequest> shownLists;
  TPlanView plan;
};

}  // namespace

TEST_F(PlanViewTest, RebuildPutsEachKindOnItsLayer) {
  ASSERT_TRUE(plan.Redraw());
  const std::map<std::string, int> want = {
      // base points and their numbers; detail points
      {"0 Block apt", 4}, {"0 Text", 4}, {"1 Block rpt", 3}, {"1 Text", 3},
      // the area through the points found, labelled
      {"2 Polygon", 1}, {"2 Text", 1},
      // sights to base points: two both ways (line and arrow), one way and direction only (mark)
      {"3 Line", 2}, {"3 Block nyil", 2}, {"3 Block tajir", 2}, {"3 VectText", 2},
      // sight to a detail point; the one with the gross error on the error layer
      {"4 Block rptmer", 1}, {"8 Block rptmer", 1},
      // measurement line, its extension backwards and forwards
      {"5 Line", 3}, {"15 Block mvindit", 1}, {"15 Block mvindit2", 1}, {"15 Block mvkiho", 2},
      // orthogonal points: offsets, right-angle marks, symbols, numbers, values and the length
      {"6 Line", 4}, {"16 Block mvderek", 4}, {"16 Block rpt", 4}, {"16 Text", 4}, {"16 VectText", 9},
      // point codes of the seven list points and the four orthogonal points
      {"9 Text", 11},
      // sheet drawing
      {"7 Block orker", 1}, {"7 Text", 1}, {"7 Line", 1},
      // the traverse: two legs, its name, start and end marks
      {"17 Line", 2}, {"17 VectText", 1}, {"17 Block svkp", 1}, {"17 Block svvp", 1},
  };
  EXPECT_EQ(Census(plan.CAD), want);
  EXPECT_FALSE(plan.LimitReached);
  EXPECT_EQ(port.statusHistory.front(), "Grafika frissítése...");
  EXPECT_EQ(port.status, "");
  EXPECT_GT(port.pumps, 0);
  // The traverse table of the core was refreshed from the file (the short one left out).
  ASSERT_FALSE(KvdrTraverses.empty());
  EXPECT_EQ(KvdrTraverses.back().Name, "12");
}

TEST_F(PlanViewTest, GeometryOfSymbolsFollowsTheSights) {
  plan.Redraw();
  // Orthogonal points: a along the line 101 -> 102 (east), positive offset to the left (north).
  std::map<std::pair<long, long>, int> at;
  for (const TObject& o : Blocks(plan.CAD, "rpt", 16)) ++at[{std::lround(o.Origin.X * 1000), std::lround(o.Origin.Y * 1000)}];
  const std::map<std::pair<long, long>, int> want = {
      {{650030000, 240005000}, 1}, {{650060000, 239996000}, 1}, {{649995000, 240002000}, 1}, {{650110000, 240003000}, 1}};
  EXPECT_EQ(at, want);
  // The arrow head of 101 -> 102 sits GS short of 102, turned onto the bearing (east: rotation 0).
  bool found = false;
  for (const TObject& o : Blocks(plan.CAD, "nyil", 3)) {
    if (std::fabs(o.Origin.X - 650099) < 1e-6 && std::fabs(o.Origin.Y - 240000) < 1e-6) {
      found = true;
      EXPECT_NEAR(std::remainder(o.Rotation, 2 * M_PI), 0, 1e-9);
    }
  }
  EXPECT_TRUE(found);
  // The orientation mark towards 104 (north) starts GS from the station and points up.
  const auto marks = Blocks(plan.CAD, "tajir", 3);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_NEAR(marks[1].Origin.X, 650000, 1e-6);
  EXPECT_NEAR(marks[1].Origin.Y, 240001, 1e-6);
  EXPECT_NEAR(marks[1].Rotation, M_PI / 2, 1e-9);
  // The traverse's end mark lies 10 GS from 103 towards 102 (south), turned by pi - b.
  const auto end = Blocks(plan.CAD, "svvp", 17);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_NEAR(end[0].Origin.X, 650100, 1e-6);
  EXPECT_NEAR(end[0].Origin.Y, 240090, 1e-6);
  EXPECT_NEAR(end[0].Rotation, 0, 1e-9);
}

TEST(PlanViewRotation, FoldedTextsReadLeftToRightAlongTheSight) {
  for (double deg = 0; deg < 360; deg += 15) {
    const double b = deg * M_PI / 180, r = TPlanView::FoldedRotation(b);
    // Along the sight: the text direction is parallel to (sin b, cos b)...
    EXPECT_NEAR(std::cos(r) * std::cos(b) - std::sin(r) * std::sin(b), 0, 1e-12) << deg;
    // ...and never upside down.
    EXPECT_GT(std::cos(r), -1e-12) << deg;
  }
  EXPECT_DOUBLE_EQ(TPlanView::FoldedRotation(M_PI / 4), M_PI / 4);
  // Due south folds to reading upwards, as due north does.
  EXPECT_NEAR(std::remainder(TPlanView::FoldedRotation(M_PI), 2 * M_PI), M_PI / 2, 1e-12);
}

TEST_F(PlanViewTest, GrossDistanceErrorListed) {
  plan.Redraw();
  ASSERT_EQ(plan.DistanceErrors.size(), 1u);
  EXPECT_EQ(plan.DistanceErrors[0], "101       K        2                      50.000    82.462    32.462 jkv1");
  ASSERT_EQ(shownLists.size(), 1u);
  EXPECT_EQ(shownLists[0].caption, "Mérési jegyzőkönyv");
  EXPECT_EQ(shownLists[0].header, "Durva távmérési hibák");
  EXPECT_EQ(shownLists[0].info, "Hibahatár: 10.000");
  ASSERT_EQ(shownLists[0].lines.size(), 3u);
  EXPECT_EQ(shownLists[0].lines[0].rfind("Álláspont          Irányzott pont", 0), 0u);

  // The limit itself is no error; past it, and only for a measured distance.
  TKoord s = kvtest::Pt("S", 0, 0, 1), t = kvtest::Pt("T", 0, 110, 1);
  plan.DistanceErrors.clear();
  EXPECT_FALSE(plan.IsGrossDistanceError(110, s, t, 1, 90, 100));
  EXPECT_TRUE(plan.IsGrossDistanceError(110.001, s, t, 1, 90, 100));
  EXPECT_FALSE(plan.IsGrossDistanceError(500, s, t, 1, 90, 0));
  EXPECT_FALSE(plan.IsGrossDistanceError(500, s, t, 1, 90, -99999));
  // The horizontal part of a slope distance counts: 100 m at 60 degrees zenith is 86.6 m.
  EXPECT_FALSE(plan.IsGrossDistanceError(86.6, s, t, 1, 60, 100));
  EXPECT_EQ(plan.DistanceErrors.size(), 1u);

  // Without the message and the error layer, the sight stays on its own layer.
  Options.ErrShowMessage = false;
  Options.ErrDistGraph = false;
  shownLists.clear();
  plan.Redraw();
  EXPECT_TRUE(shownLists.empty());
  EXPECT_EQ(Census(plan.CAD)["4 Block rptmer"], 2);
}

TEST_F(PlanViewTest, SightModesZeroAndTwo) {
  Options.TavGraphMode = 0;  // every measured sight joined
  plan.Redraw();
  auto c = Census(plan.CAD);
  EXPECT_EQ(c["3 Line"], 3);
  EXPECT_EQ(c["3 Block tajir"], 1);  // the direction-only one keeps its mark
  Options.TavGraphMode = 2;  // marks only
  plan.Redraw();
  c = Census(plan.CAD);
  EXPECT_EQ(c["3 Line"], 0);
  EXPECT_EQ(c["3 Block tajir"], 4);
}

TEST_F(PlanViewTest, SymbolScaleFollowsTheSetting) {
  auto aptWidth = [&] {
    plan.Redraw();
    return Blocks(plan.CAD, "apt", 0).at(0).Box.Width();
  };
  Options.GraphScale = 0.25;
  const double small = aptWidth();
  Options.GraphScale = 100;
  const double big = aptWidth();
  EXPECT_NEAR(small, 0.25 * 1.732, 1e-7);
  EXPECT_NEAR(big / small, 400, 1e-6);  // widths taken at 650 km from the origin
  // Text heights and box offsets scale alike: the number of 101 starts GS east of it.
  std::optional<TObject> text;
  for (const TObject& o : plan.CAD.Objects())
    if (o.Kind == TObjKind::Text && o.Layer == 0 && o.Text == "101") text = o;
  ASSERT_TRUE(text);
  EXPECT_DOUBLE_EQ(text->Height, 4 * 100.0);
  EXPECT_EQ(text->Points[0], (TPoint2D{650000 + 100, 240000}));
  EXPECT_EQ(text->Points[1], (TPoint2D{650000 + 20 * 100, 240000 + 4 * 100}));
}

TEST_F(PlanViewTest, DrawingOffLeavesItEmptyButPrimitivesWork) {
  Options.Drawing = false;
  plan.Redraw();
  EXPECT_EQ(plan.CAD.ObjectsCount(), 0);
  plan.AddLine(kvtest::Pt("a", 0, 0, 0), kvtest::Pt("b", 10, 10, 0), 7);
  plan.AddText("55-123-4", 7, kvtest::Pt("c", 5, 5, 0), 7, "");
  ASSERT_EQ(plan.CAD.ObjectsCount(), 2);
  const TObject& t = plan.CAD.Objects()[1];
  EXPECT_EQ(t.Layer, 7);
  EXPECT_EQ(t.FontName, "Arial");
  EXPECT_EQ(t.Points[0], (TPoint2D{6, 5}));
  EXPECT_EQ(t.Points[1], (TPoint2D{5 + 5 * 8, 12}));
  EXPECT_EQ(plan.ObjectCounter, 2);
}

TEST_F(PlanViewTest, ObjectLimitStopsTheDrawingAndSaysSo) {
  std::vector<std::string> progress;
  plan.OnProgress = [&](const std::string& s) { progress.push_back(s); };
  plan.ObjectLimit = 10;
  plan.Redraw();
  EXPECT_EQ(plan.CAD.ObjectsCount(), 11);  // the test is "above the limit"
  EXPECT_TRUE(plan.LimitReached);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), plan.LimitMessage());
  plan.AddLine(kvtest::Pt("a", 0, 0, 0), kvtest::Pt("b", 1, 1, 0), 7);
  EXPECT_EQ(plan.CAD.ObjectsCount(), 11);
  plan.ObjectLimit = 19000;
  plan.Redraw();
  EXPECT_FALSE(plan.LimitReached);
  EXPECT_EQ(progress.back(), "");
}

TEST_F(PlanViewTest, RedrawStartedWhileOneRunsDoesNothing) {
  plan.Redraw();
  const int normal = plan.CAD.ObjectsCount();
  int refused = 0;
  plan.OnProgress = [&](const std::string&) {
    if (!plan.Redraw()) ++refused;
  };
  EXPECT_TRUE(plan.Redraw());
  EXPECT_GT(refused, 0);
  EXPECT_EQ(plan.CAD.ObjectsCount(), normal);
  EXPECT_FALSE(plan.Redrawing());
}

TEST_F(PlanViewTest, PickedSymbolFindsItsPointWithinFiveCentimetres) {
  plan.Redraw();
  // 20 pixels a metre: the aperture is a quarter metre.
  const double aperture = 5.0 / 20.0;
  const int32_t i = plan.CAD.Pick({650080.1, 240030.1}, aperture);
  ASSERT_GE(i, 0);
  const TObject& o = plan.CAD.Objects()[static_cast<size_t>(i)];
  ASSERT_EQ(o.Kind, TObjKind::Block);
  EXPECT_EQ(plan.CAD.Block(o.Block).Name, "rpt");
  TKoord p;
  ASSERT_TRUE(FindPointNear(p, o.Origin.Y, o.Origin.X));
  EXPECT_EQ(p.Psz, "3");
  // A record 4 cm away in another projection is found too; 6 cm away is not.
  KoordList.Assign({kvtest::Pt("E", 650080.04, 240030, 0, "", 3)});
  EXPECT_TRUE(FindPointNear(p, o.Origin.Y, o.Origin.X));
  KoordList.Assign({kvtest::Pt("E", 650080.06, 240030, 0, "", 3)});
  EXPECT_FALSE(FindPointNear(p, o.Origin.Y, o.Origin.X));
}

TEST_F(PlanViewTest, DamagedMeasurementLineFileToldOnceAcrossRedraws) {
  std::ofstream(Options.WorkspaceDir + "proba.kvmv", std::ios::binary) << "garbage";
  plan.Redraw();
  plan.Redraw();
  EXPECT_EQ(port.Texts(MsgKind::Error).size(), 1u);
  EXPECT_EQ(Census(plan.CAD)["5 Line"], 0);
}

TEST_F(PlanViewTest, ALargeListLetsEventsInAsItsPercentageMovesNotAtEveryPoint) {
  TKoords many;
  for (int i = 0; i < 5000; ++i)
    many.push_back(kvtest::Pt(std::to_string(5000 + i), 650000 + i % 200, 240000 + i / 200, 0));
  KoordList.Assign(std::move(many));
  port.pumps = 0;
  plan.Redraw();
  EXPECT_EQ(Census(plan.CAD)["1 Block rpt"], 5000);
  EXPECT_GT(port.pumps, 50);
  EXPECT_LT(port.pumps, 500);
}

TEST_F(PlanViewTest, ClosingProgramEndsTheRebuildAtTheNextPump) {
  port.quitting = true;
  EXPECT_TRUE(plan.Redraw());
  EXPECT_EQ(port.pumps, 1);
  EXPECT_TRUE(shownLists.empty());
  EXPECT_EQ(Census(plan.CAD)["0 Block apt"], 0);
  EXPECT_FALSE(plan.Redrawing());
}
