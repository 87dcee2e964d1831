// Background DXF files placed as CAD programs place them (layouts, object coordinate systems,
// uneven and mirrored inserts, texts of blocks, curves within centimetres), damaged files refused
// with their line, and written files that an audit leaves alone. Geometry is worked by hand.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "cad/grafika_dxf.h"
#include "cad/planview.h"
#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/munkater.h"
#include "core/options.h"
#include "dxf_handles.h"
#include "dxf_header.h"

#include "test_shell.h"

#if defined(__SANITIZE_ADDRESS__)
#define KV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_ASAN 1
#endif
#endif
#ifdef KV_ASAN
// The sanitizer's own allocator: how much it has taken from the system for the heap.
extern "C" size_t __sanitizer_get_heap_size();
#endif

using namespace kv;
using namespace kv::cad;
namespace fs = std::filesystem;

namespace {

const fs::path kCheck = fs::path(KV_TEST_DATA) / ".." / "cad" / "grafika_check.py";
const std::string kPython = "/usr/bin/python3";

using kvtest::Have;
using kvtest::Shell;

// DXF text from pairs written one to a line ("code value" with a single blank between), in the
// layout a CAD program writes: codes right-aligned in three characters, CR LF.
std::string Dxf(std::initializer_list<std::string_view> pairs, bool crlf = true) {
  std::string out;
  for (std::string_view p : pairs) {
    const size_t sp = p.find(' ');
    std::string code(p.substr(0, sp));
    while (code.size() < 3) code.insert(code.begin(), ' ');
    out += code + (crlf ? "\r\n" : "\n");
    out += std::string(sp == std::string_view::npos ? "" : p.substr(sp + 1)) + (crlf ? "\r\n" : "\n");
  }
  return out;
}
const std::string kEntities = Dxf({"0 SECTION", "2 ENTITIES"});
const std::string kBlocks = Dxf({"0 SECTION", "2 BLOCKS"});
const std::string kEnd = Dxf({"0 ENDSEC"});
const std::string kEof = Dxf({"0 EOF"});

std::string Block(const std::string& name, const std::string& body, double bx = 0, double by = 0) {
  return "  0\r\nBLOCK\r\n  8\r\n0\r\n  2\r\n" + name + "\r\n 70\r\n     0\r\n 10\r\n" + std::to_string(bx) +
         "\r\n 20\r\n" + std::to_string(by) + "\r\n 30\r\n0.0\r\n  3\r\n" + name + "\r\n" + body +
         "  0\r\nENDBLK\r\n  8\r\n0\r\n";
}
std::string Insert(const std::string& name, double x, double y, double sx = 1, double sy = 1, double rot = 0,
                   const std::string& extra = "") {
  return "  0\r\nINSERT\r\n  8\r\n0\r\n  2\r\n" + name + "\r\n 10\r\n" + std::to_string(x) + "\r\n 20\r\n" +
         std::to_string(y) + "\r\n 30\r\n0.0\r\n 41\r\n" + std::to_string(sx) + "\r\n 42\r\n" + std::to_string(sy) +
         "\r\n 50\r\n" + std::to_string(rot) + "\r\n" + extra;
}

struct Dxfs : ::testing::Test {
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / "kv_dxfin" / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  TDxfImportResult Load(const std::string& text, const std::string& name = "h.dxf") {
    const fs::path f = dir / name;
    WriteFileAtomic(f, text);
    return ImportDxf(f, d, free, id);
  }
  // A drawing as new, for the next case of a table.
  void Reset() {
    d.Clear();
    d.DropBlocksFrom(0);
    d.Layers = {};
    d.CurrentLayer = 0;
  }
  // Copies of the live objects of a kind, kept for the length of the test so that pointers to
  // them stay valid.
  std::vector<const TObject*> Live(TObjKind kind) const {
    std::vector<const TObject*> v;
    for (const TObject& o : d.Objects())
      if (!o.Deleted && o.Kind == kind) v.push_back(&held.emplace_back(o));
    return v;
  }
  mutable std::deque<TObject> held;
  fs::path dir;
  TDrawing d;
  TBackgroundLayers free;
  int32_t id = 0;
};

void ExpectNear(TPoint2D p, TPoint2D q, double eps = 1e-9) {
  EXPECT_NEAR(p.X, q.X, eps);
  EXPECT_NEAR(p.Y, q.Y, eps);
}

// ---- layouts -------------------------------------------------------------------------------------

// Model space and paper space blocks hold curves and inserts in every later file; the reader
// passes over them whole, and paper-space entities of the entities section stay out too.
TEST_F(Dxfs, OnlyModelSpaceIsDrawn) {
  const std::string paper = Dxf({"0 CIRCLE", "8 0", "10 1", "20 1", "40 1", "0 ARC", "8 0", "10 1", "20 1", "40 1",
                                 "50 0", "51 90", "0 ELLIPSE", "8 0", "10 0", "20 0", "11 2", "21 0", "40 0.5",
                                 "0 TEXT", "8 0", "10 0", "20 0", "40 1", "1 lap"}) +
                            Insert("FA", 5, 5);
  const std::string fa = Block("FA", Dxf({"0 CIRCLE", "8 0", "10 0", "20 0", "40 1"}));
  // The smallest file that broke the reader: a paper-space block holding a circle.
  ASSERT_EQ(Load(kBlocks + Block("*Paper_Space", Dxf({"0 CIRCLE", "8 0", "10 1", "20 1", "40 1"})) + kEnd + kEof)
                .Error,
            "");
  EXPECT_EQ(d.ObjectsCount(), 0);
  const std::string file =
      Dxf({"0 SECTION", "2 HEADER", "9 $ACADVER", "1 AC1015", "0 ENDSEC"}) + kBlocks + fa +
      Block("*Model_Space", "") + Block("*Paper_Space", paper) + Block("*Paper_Space0", paper) + kEnd + kEntities +
      Dxf({"0 LINE", "5 2A", "330 1F", "100 AcDbEntity", "8 0", "100 AcDbLine", "10 0", "20 0", "11 1", "21 1"}) +
      Insert("FA", 9, 9) +
      Dxf({"0 CIRCLE", "5 2B", "330 1B", "100 AcDbEntity", "67 1", "8 0", "10 0", "20 0", "40 3", "0 LINE", "67 1",
           "8 0", "10 0", "20 0", "11 5", "21 5"}) +
      Insert("FA", 1, 1, 1, 1, 0, Dxf({"67 1"})) + kEnd + kEof;
  const TDxfImportResult r = Load(file, "layouts.dxf");
  ASSERT_EQ(r.Error, "");
  EXPECT_EQ(r.Entities, 2) << "the line and the model-space insert";
  EXPECT_EQ(Live(TObjKind::Line).size(), 1u);
  ASSERT_EQ(Live(TObjKind::Block).size(), 1u);
  EXPECT_EQ(Live(TObjKind::Block)[0]->Origin, (TPoint2D{9, 9}));
}

// ---- placement -------------------------------------------------------------------------------------

// A block of a unit circle about (1, 0) and a line from the origin to (2, 1), its base (0, 0).
const std::string kShape =
    Block("ALAK", Dxf({"0 CIRCLE", "8 0", "10 1", "20 0", "40 1", "0 LINE", "8 0", "10 0", "20 0", "11 2", "21 1"}));

TEST_F(Dxfs, InsertsKeepTheirFullTransformation) {
  struct Case {
    const char* name;
    std::string insert;
    TPoint2D origin, lineEnd, circleCentre, circleX, circleY;  // images of (0,0), (2,1), (1,0), (2,0), (1,1)
  };
  const std::string down = Dxf({"210 0", "220 0", "230 -1"});
  const Case cases[] = {
      {"scaled (2, 1)", Insert("ALAK", 100, 200, 2, 1), {100, 200}, {104, 201}, {102, 200}, {104, 200}, {102, 201}},
      {"mirrored (-1, 1)", Insert("ALAK", 100, 200, -1, 1), {100, 200}, {98, 201}, {99, 200}, {98, 200}, {99, 201}},
      {"turned 90 and scaled (1, 3)",
       Insert("ALAK", 0, 0, 1, 3, 90), {0, 0}, {-3, 2}, {0, 1}, {0, 2}, {-3, 1}},
      // The object coordinate system of (0, 0, -1) has its x axis along world -x: the insert at
      // 140 lies at -140, not 280 m away at +140.
      {"extruded (0, 0, -1)", Insert("ALAK", 140, 10, 1, 1, 0, down), {-140, 10}, {-142, 11}, {-141, 10},
       {-142, 10}, {-141, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    free = {};
    ASSERT_EQ(Load(kBlocks + kShape + kEnd + kEntities + c.insert + kEnd + kEof).Error, "");
    ASSERT_EQ(Live(TObjKind::Block).size(), 1u);
    const TObject& o = *Live(TObjKind::Block)[0];
    const TTransform2D t = o.Placement();
    ExpectNear(t.Apply({0, 0}), c.origin);
    ExpectNear(t.Apply({2, 1}), c.lineEnd);
    ExpectNear(t.Apply({1, 0}), c.circleCentre);
    ExpectNear(t.Apply({2, 0}), c.circleX);
    ExpectNear(t.Apply({1, 1}), c.circleY);
  }
}

// Nested inserts compose: the inner block's circle, scaled (1, 2) inside a block that is turned
// by 90 degrees, is an ellipse of the outer block whose long axis lies along x.
TEST_F(Dxfs, NestedInsertsCompose) {
  const std::string inner = Block("BELSO", Dxf({"0 CIRCLE", "8 0", "10 0", "20 0", "40 1"}));
  const std::string outer = Block("KULSO", Insert("BELSO", 10, 0, 1, 2));
  ASSERT_EQ(Load(kBlocks + inner + outer + kEnd + kEntities + Insert("KULSO", 0, 0, 1, 1, 90) + kEnd + kEof).Error,
            "");
  ASSERT_EQ(Live(TObjKind::Block).size(), 1u);
  const TObject& o = *Live(TObjKind::Block)[0];
  const TSourceBlock& b = d.Block(o.Block);
  ASSERT_EQ(b.Elems.size(), 1u);
  ASSERT_EQ(b.Elems[0].kind, TBlockElem::Polyline) << "no longer a circle";
  const TTransform2D t = o.Placement();
  double maxAbsX = 0, maxAbsY = 0;
  for (TPoint2D p : b.Elems[0].Points) {
    const TPoint2D q = t.Apply(p);
    // The centre (10, 0) turns to (0, 10); x radius 2, y radius 1 after the turn.
    EXPECT_NEAR(std::pow(q.X / 2, 2) + std::pow(q.Y - 10, 2), 1, 1e-9);
    maxAbsX = std::max(maxAbsX, std::fabs(q.X));
    maxAbsY = std::max(maxAbsY, std::fabs(q.Y - 10));
  }
  EXPECT_NEAR(maxAbsX, 2, 1e-3);
  EXPECT_NEAR(maxAbsY, 1, 1e-3);
}

// ARC and CIRCLE in the object coordinate system of (0, 0, -1), as CAD programs write them after
// a mirror: the centre's x turns over and the arc runs the other way round.
TEST_F(Dxfs, ExtrudedArcAndCircle) {
  const std::string file = kEntities +
                           Dxf({"0 ARC", "8 0", "10 10", "20 5", "30 0", "40 2", "210 0", "220 0", "230 -1", "50 0",
                                "51 90", "0 CIRCLE", "8 0", "10 140", "20 0", "40 1", "210 0.0", "220 0.0",
                                "230 -1.0"}) +
                           kEnd + kEof;
  ASSERT_EQ(Load(file).Error, "");
  ASSERT_EQ(Live(TObjKind::Arc).size(), 1u);
  const TObject& a = *Live(TObjKind::Arc)[0];
  ExpectNear(a.Origin, {-10, 5});
  EXPECT_NEAR(a.Radius, 2, 1e-12);
  // Object angles 0..90 are world angles 180..90: the world arc runs from 90 to 180.
  EXPECT_NEAR(a.StartAngle, M_PI / 2, 1e-12);
  EXPECT_NEAR(a.EndAngle, M_PI, 1e-12);
  ExpectNear(a.Points.front(), {-10, 7}, 1e-9);
  ExpectNear(a.Points.back(), {-12, 5}, 1e-9);
  ASSERT_EQ(Live(TObjKind::Circle).size(), 1u);
  ExpectNear(Live(TObjKind::Circle)[0]->Origin, {-140, 0});
}

// ---- texts -------------------------------------------------------------------------------------

// A land-register block: its lot number an attribute, its constant title a TEXT, a paragraph
// MTEXT, a definition with no value given (the template of an attribute the insert does not
// carry: nothing is shown for it). The insert is turned by 90 degrees and doubled.
TEST_F(Dxfs, TextsOfBlocksAndAttributes) {
  const std::string body =
      Dxf({"0 TEXT", "8 0", "10 0", "20 -1", "40 0.5", "1 FOLD", "0 MTEXT", "8 Irat", "10 1", "20 0", "40 0.25",
           "71 1", "3 els\xC5\x91", "1 \\Pm\xC3\xA1sodik", "0 ATTDEF", "8 0", "10 0", "20 0", "40 1", "1 0",
           "3 Helyrajzi szám", "2 HRSZ", "70 0", "0 ATTDEF", "8 0", "10 0", "20 1", "40 1", "1 nincs", "3 Jel",
           "2 JEL", "70 0", "0 ATTDEF", "8 0", "10 0", "20 2", "40 1", "1 rejtett", "2 REJT", "70 1"});
  const std::string file =
      Dxf({"0 SECTION", "2 HEADER", "9 $ACADVER", "1 AC1021", "0 ENDSEC", "0 SECTION", "2 TABLES", "0 TABLE",
           "2 LAYER", "0 LAYER", "2 Irat", "70 0", "62 3", "0 LAYER", "2 Hrsz", "70 0", "62 1", "0 ENDTAB",
           "0 ENDSEC"}) +
      kBlocks + Block("FOLDRESZLET", body) + kEnd + kEntities +
      Insert("FOLDRESZLET", 50, 50, 2, 2, 90, Dxf({"66 1"})) +
      Dxf({"0 ATTRIB", "8 Hrsz", "10 50", "20 50", "40 2", "1 123/4", "2 HRSZ", "70 0", "50 90", "0 SEQEND",
           "8 0"}) +
      kEnd + kEof;
  ASSERT_EQ(Load(file).Error, "");
  std::map<std::string, const TObject*> texts;
  for (const TObject* o : Live(TObjKind::VectText)) texts[o->Text] = o;
  ASSERT_EQ(texts.size(), 3u) << "the title, the paragraphs and the lot number";
  // (0, -1) turned by 90 and doubled is (2, 0) from the insertion point; height 0.5 doubled.
  const TObject* title = texts["FOLD"];
  ASSERT_TRUE(title);
  ExpectNear(title->Origin, {52, 50});
  EXPECT_NEAR(title->Height, 1, 1e-12);
  EXPECT_NEAR(title->Rotation, M_PI / 2, 1e-12);
  EXPECT_EQ(d.Layers[title->Layer].Name, "h.dxf") << "a text of layer 0 goes with its insert";
  const TObject* para = texts["első\nmásodik"];
  ASSERT_TRUE(para) << "a paragraph break is a line break";
  ExpectNear(para->Origin, {50, 52});
  EXPECT_NEAR(para->Height, 0.5, 1e-12);
  EXPECT_EQ(d.Layers[para->Layer].Name, "Irat");
  ASSERT_TRUE(texts.count("123/4")) << "the attribute's value, not its definition's default";
  EXPECT_EQ(d.Layers[texts["123/4"]->Layer].Name, "Hrsz");
  EXPECT_NEAR(texts["123/4"]->Height, 2, 1e-12);
  EXPECT_FALSE(texts.count("nincs")) << "a definition's default is no value";
  EXPECT_FALSE(texts.count("0")) << "the lot number's default";
}

// An MTEXT is turned by its direction vector where it has one, else by group 50 in degrees, as
// a TEXT is; in a block it turns with the insert.
TEST_F(Dxfs, MTextTurnsByDegreesOrByItsDirection) {
  auto mtext = [](std::initializer_list<std::string_view> turn) {
    std::string t = Dxf({"0 MTEXT", "8 0", "10 5", "20 6", "40 2", "71 7", "1 KÚT"});
    return t + Dxf(turn);
  };
  const std::string inBlock = kBlocks + Block("M", mtext({"50 25"})) + kEnd;
  const struct {
    const char* name;
    std::string file;
    double deg;
  } cases[] = {
      {"group 50 alone", kEntities + mtext({"50 25"}) + kEnd + kEof, 25},
      {"group 50 past a full turn", kEntities + mtext({"50 385"}) + kEnd + kEof, 25},
      {"group 50 negative", kEntities + mtext({"50 -90"}) + kEnd + kEof, -90},
      {"no turn", kEntities + mtext({}) + kEnd + kEof, 0},
      {"direction (1, 1)", kEntities + mtext({"11 1", "21 1"}) + kEnd + kEof, 45},
      {"direction before group 50", kEntities + mtext({"11 0", "21 1", "50 25"}) + kEnd + kEof, 90},
      {"in a block inserted turned by 30", inBlock + kEntities + Insert("M", 0, 0, 1, 1, 30) + kEnd + kEof, 55},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    free = {};
    ASSERT_EQ(Load(Dxf({"0 SECTION", "2 HEADER", "9 $ACADVER", "1 AC1021", "0 ENDSEC"}) + c.file).Error, "");
    const auto texts = Live(TObjKind::VectText);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->Text, "KÚT");
    const double turn = std::remainder(texts[0]->Rotation - c.deg * M_PI / 180, 2 * M_PI);
    EXPECT_NEAR(turn, 0, 1e-12) << texts[0]->Rotation * 180 / M_PI;
  }
}

// A mirrored text stays readable over the place the mirrored one covers: its end where the
// mirrored text starts.
TEST_F(Dxfs, MirroredTextIsReadable) {
  const std::string blk = Block("T", Dxf({"0 TEXT", "8 0", "10 1", "20 0", "40 1", "1 abc"}));
  ASSERT_EQ(Load(kBlocks + blk + kEnd + kEntities + Insert("T", 0, 0, -2, 1) + kEnd + kEof).Error, "");
  ASSERT_EQ(Live(TObjKind::VectText).size(), 1u);
  const TObject& t = *Live(TObjKind::VectText)[0];
  ExpectNear(t.Origin, {-2, 0});
  EXPECT_NEAR(t.Rotation, 0, 1e-12);
  EXPECT_EQ(t.HorzJust, jhRight);
  EXPECT_NEAR(t.Height, 1, 1e-12);
}

// A point symbol with three attributes: its number and height changeable (defaults "0/0" and
// "-"), its kind constant ("K", flag 2). What CAD programs show: the values the insert's ATTRIBs
// give, in every cell of a multiple insert, and constant definitions in every insert; the
// defaults of changeable ones never.
TEST_F(Dxfs, AttributesAsCadProgramsShowThem) {
  const std::string pont = Block(
      "PONT", Dxf({"0 ATTDEF", "8 0", "10 0", "20 0", "40 1", "1 0/0", "3 Szám", "2 NR", "70 0", "0 ATTDEF", "8 0",
                   "10 0", "20 2", "40 1", "1 K", "3 Fajta", "2 TIPUS", "70 2", "0 ATTDEF", "8 0", "10 0", "20 -2",
                   "40 1", "1 -", "2 MAG", "70 8"}));
  auto attrib = [](const char* tag, const char* value, double x, double y, double rot = 0) {
    return Dxf({"0 ATTRIB", "8 0", "10 " + std::to_string(x), "20 " + std::to_string(y), "40 1",
                std::string("1 ") + value, std::string("2 ") + tag, "70 0", "50 " + std::to_string(rot)});
  };
  const std::string seqend = Dxf({"0 SEQEND", "8 0"});
  // 2 x 2 cells, columns 5 apart, rows 3.
  const std::string grid = Dxf({"66 1", "70 2", "71 2", "44 5", "45 3"});
  const struct {
    const char* name;
    std::string inserts;
    std::vector<std::string> texts;  // "value x y"
  } cases[] = {
      {"an insert without attributes", Insert("PONT", 10, 20), {"K 10.000 22.000"}},
      {"2 x 2 cells, the number given",
       Insert("PONT", 100, 200, 1, 1, 0, grid) + attrib("NR", "A1", 100, 200) + seqend,
       {"A1 100.000 200.000", "A1 100.000 203.000", "A1 105.000 200.000", "A1 105.000 203.000", "K 100.000 202.000",
        "K 100.000 205.000", "K 105.000 202.000", "K 105.000 205.000"}},
      // Turned by 90 the columns run north (0, 5) and the rows west (-3, 0); the kind's (0, 2)
      // turns to (-2, 0).
      {"2 x 2 cells turned by 90",
       Insert("PONT", 100, 200, 1, 1, 90, grid) + attrib("NR", "A1", 100, 200, 90) + seqend,
       {"A1 97.000 200.000", "A1 97.000 205.000", "A1 100.000 200.000", "A1 100.000 205.000", "K 95.000 200.000",
        "K 95.000 205.000", "K 98.000 200.000", "K 98.000 205.000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    free = {};
    ASSERT_EQ(Load(kBlocks + pont + kEnd + kEntities + c.inserts + kEnd + kEof).Error, "");
    std::vector<std::string> got;
    for (const TObject* o : Live(TObjKind::VectText)) {
      char buf[64];
      std::snprintf(buf, sizeof buf, " %.3f %.3f", o->Origin.X, o->Origin.Y);
      got.push_back(o->Text + buf);
    }
    std::vector<std::string> want = c.texts;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
  // A survey sheet's 5 x 5 multiple insert with both changeable values given: 25 of each, and
  // the constant kind in each cell.
  Reset();
  free = {};
  const std::string cells = Insert("PONT", 0, 0, 1, 1, 0, Dxf({"66 1", "70 5", "71 5", "44 10", "45 10"})) +
                            attrib("NR", "12", 0, 0) + attrib("MAG", "101.5", 0, -2) + seqend;
  ASSERT_EQ(Load(kBlocks + pont + kEnd + kEntities + cells + kEnd + kEof).Error, "");
  std::map<std::string, int> count;
  for (const TObject* o : Live(TObjKind::VectText)) ++count[o->Text];
  EXPECT_EQ(count, (std::map<std::string, int>{{"12", 25}, {"101.5", 25}, {"K", 25}}));
}

// ---- curves ------------------------------------------------------------------------------------

// The largest distance between a polyline's chords and the circle (c, r).
double WorstChord(const std::vector<TPoint2D>& pts, TPoint2D c, double r) {
  double worst = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    worst = std::max(worst, std::fabs(std::hypot(pts[i].X - c.X, pts[i].Y - c.Y) - r));
    if (i == 0) continue;
    const TPoint2D m{(pts[i - 1].X + pts[i].X) / 2, (pts[i - 1].Y + pts[i].Y) / 2};
    worst = std::max(worst, std::fabs(std::hypot(m.X - c.X, m.Y - c.Y) - r));
  }
  return worst;
}

// A road curve: bulge 0.2 over a chord of 1000 m has a sagitta of 100 m, so its radius is
// (500^2 + 100^2) / 200 = 1300 m and its centre 1200 m above the chord's middle.
TEST_F(Dxfs, BigCurvesStayWithinACentimetre) {
  const std::string file =
      kEntities +
      Dxf({"0 LWPOLYLINE", "8 0", "90 2", "70 0", "10 0", "20 0", "42 0.2", "10 1000", "20 0", "0 ARC", "8 0",
           "10 0", "20 0", "40 1300", "50 0", "51 90", "0 CIRCLE", "8 0", "10 0", "20 0", "40 1000", "0 CIRCLE",
           "8 0", "10 0", "20 0", "40 0.5"}) +
      kEnd + kEof;
  ASSERT_EQ(Load(file).Error, "");
  ASSERT_EQ(Live(TObjKind::Polyline).size(), 1u);
  const std::vector<TPoint2D>& road = Live(TObjKind::Polyline)[0]->Points;
  ExpectNear(road.front(), {0, 0});
  ExpectNear(road.back(), {1000, 0});
  EXPECT_LE(WorstChord(road, {500, 1200}, 1300), 0.01);
  EXPECT_LT(road.size(), 2000u);
  EXPECT_LE(WorstChord(Live(TObjKind::Arc)[0]->Points, {0, 0}, 1300), 0.01);
  const auto circles = Live(TObjKind::Circle);
  ASSERT_EQ(circles.size(), 2u);
  EXPECT_LE(WorstChord(circles[0]->Points, {0, 0}, 1000), 0.01);
  EXPECT_LE(circles[1]->Points.size(), 40u) << "a small circle stays cheap";
  // Picking the big circle from 1 cm outside it hits it, from 5 cm it does not.
  EXPECT_EQ(d.Pick({0, 1000.01}, 0.025), d.FindObjectIndex(circles[0]->Id));
  EXPECT_LT(d.Pick({0, 1000.05}, 0.025), 0);
}

// ---- damaged files ----------------------------------------------------------------------------

TEST_F(Dxfs, DamagedFilesAddNothingAndSayWhere) {
  const std::string line = Dxf({"0 LINE", "8 0", "10 0", "20 0", "11 1", "21 1"});
  std::string tree = Block("L0", line);
  for (int k = 1; k <= 29; ++k)
    tree += Block("L" + std::to_string(k), Insert("L" + std::to_string(k - 1), 0, 0) +
                                               Insert("L" + std::to_string(k - 1), 1, 0));
  std::string nest;
  for (int k = 0; k < 40; ++k) nest += Block("N" + std::to_string(k), Insert("N" + std::to_string(k + 1), 0, 0));
  nest += Block("N40", line);
  std::string fan = Block("F0", line);
  for (int k = 1; k <= 12; ++k) {
    std::string body;
    for (int j = 0; j < 4; ++j) body += Insert("F" + std::to_string(k - 1), j, 0);
    fan += Block("F" + std::to_string(k), body);
  }
  const std::string fanHead = kBlocks + fan + kEnd + kEntities;  // 1146 lines, then the insert
  const std::string whole = kEntities + line + line + kEnd + kEof;  // 34 lines
  const struct {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"empty", "", "A fájl üres"},
      {"cut inside an entity's pair", whole.substr(0, whole.rfind(" 11\r\n") + 5),
       "A fájl csonka: hiányzik a csoportkód értéke a 26. sorban"},
      {"cut between pairs", kEntities + line + line, "A fájl csonka: az 1. sorban kezdett szakasz nincs lezárva (ENDSEC)"},
      {"no EOF", kEntities + line + kEnd, "A fájl vége (EOF) hiányzik"},
      {"block without its end", kBlocks + "  0\r\nBLOCK\r\n  2\r\nX\r\n" + line + kEnd + kEof,
       "Hibás szerkezet: az 5. sorban kezdett blokk nincs lezárva (ENDBLK)"},
      {"self insert", kBlocks + Block("ON", line + Insert("ON", 0, 0)) + kEnd + kEntities + Insert("ON", 0, 0) + kEnd + kEof,
       "A(z) ON blokk önmagát tartalmazza a 33. sorban"},
      {"40 nested blocks", kBlocks + nest + kEnd + kEntities + Insert("N0", 0, 0) + kEnd + kEof, ""},
      {"doubling tree of 2^29 lines", kBlocks + tree + kEnd + kEntities + Insert("L29", 0, 0) + kEnd + kEof, ""},
      {"4^12 inserts, 12 deep", fanHead + Insert("F12", 0, 0) + kEnd + kEof,
       "Túl sok elemet tartalmazó blokk az 1147. sorban"},
      {"a coordinate of a million digits",
       kEntities + Dxf({"0 LINE", "8 0"}) + " 10\r\n1" + std::string(1000000, '1') + ".0\r\n" + kEnd + kEof,
       "Túl hosszú sor a 10. sorban"},
      {"not a number", kEntities + Dxf({"0 CIRCLE", "8 0", "10 1,5", "20 0", "40 1"}) + kEnd + kEof,
       "Hibás szám a 10. sorban"},
      {"bad group code", kEntities + "xx\r\nLINE\r\n" + kEnd + kEof, "Hibás csoportkód az 5. sorban"},
      {"fewer vertices than said", kEntities + Dxf({"0 LWPOLYLINE", "8 0", "90 3", "10 0", "20 0", "10 1", "20 1"}) + kEof,
       "Hiányzó csúcspontok a vonalláncban az 5. sorban"},
  };
  // The drawing already holds an earlier file's object and block: both stay as they were.
  TSourceBlock mine;
  mine.Name = "SAJAT";
  mine.AddLine({0, 0}, {1, 1});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    d.DefineBlock(mine);
    d.AddLine(1, {5, 5}, {6, 6});
    free = {};
    id = 10;
    const TDxfImportResult r = Load(c.text);
    if (c.error.empty())
      EXPECT_NE(r.Error.find("sorban"), std::string::npos) << r.Error;
    else
      EXPECT_EQ(r.Error, c.error);
    EXPECT_EQ(d.ObjectsCount(), 1);
    EXPECT_EQ(d.BlockCount(), 1);
    EXPECT_EQ(id, 10);
    EXPECT_EQ(d.Layers[32].Name, "");
  }
}

// Texts as CAD programs draw them: the %% codes of TEXT and ATTRIB values, MTEXT's formatting
// codes, in an R12 file (code page 1250), an R2000 one (the same) and an R2018 one (UTF-8).
TEST_F(Dxfs, SpecialCharactersReadAsCadProgramsDrawThem) {
  enum { Plain = 1, MText = 2, Both = 3 };
  const struct {
    int kinds;
    const char* raw;
    const char* drawn;
  } codes[] = {
      {Both, "45%%d T %%p1 %%c5", "45° T ±1 Ø5"},
      {Both, "45%%D %%P1 %%C5", "45° ±1 Ø5"},
      {Both, "100%%% és 5% lejtő", "100% és 5% lejtő"},
      {Both, "%%176 %%065%%066", "° AB"},
      {Both, "%%z marad", "%%z marad"},
      {Both, "\\U+0150r", "Őr"},
      {Plain, "%%uAláhúzott%%u, %%ofelül%%O, %%káthúzott%%k", "Aláhúzott, felül, áthúzott"},
      {MText, "egy\\Pkettő\\Nhárom", "egy\nkettő\nhárom"},
      {MText, "a\\~b", "a\u00A0b"},
      {MText, "{\\fArial|b1|i0|c238|p34;Kút} {\\H2.5x;nagy}{\\Fromans.shx;x}", "Kút nagyx"},
      {MText, "\\Lalá\\l \\Ofelül\\o \\Kát\\k", "alá felül át"},
      {MText, "{\\C1;piros} \\c16711680;kék", "piros kék"},
      {MText, "\\T1.5;tág \\Q15;dőlt \\W0.8;keskeny \\A1;közép \\pxqc;bekezdés", "tág dőlt keskeny közép bekezdés"},
      {MText, "\\S1/2; \\S3#4; \\S+0.1^-0.2;", "1/2 3/4 +0.1/-0.2"},
      {MText, "\\\\ \\{ \\}", "\\ { }"},
  };
  const struct {
    const char* version;
    const char* entity;
  } files[] = {{"AC1009", "TEXT"}, {"AC1009", "ATTRIB"}, {"AC1015", "MTEXT"}, {"AC1032", "MTEXT"}};
  for (const auto& f : files)
    for (const auto& c : codes) {
      const bool mtext = std::string(f.entity) == "MTEXT";
      if (!(c.kinds & (mtext ? MText : Plain))) continue;
      SCOPED_TRACE(std::string(f.version) + " " + f.entity + ": " + c.raw);
      const std::string value = std::string(f.version) == "AC1032" ? c.raw : Utf8ToCp1250(c.raw);
      const std::string head = Dxf({"0 SECTION", "2 HEADER", "9 $ACADVER", std::string("1 ") + f.version, "0 ENDSEC"});
      std::string file;
      if (std::string(f.entity) == "ATTRIB")
        file = head + kBlocks +
               Block("B", Dxf({"0 ATTDEF", "8 0", "10 0", "20 0", "40 1", "1 -", "2 A", "70 0"})) + kEnd +
               kEntities + Insert("B", 0, 0, 1, 1, 0, Dxf({"66 1"})) +
               Dxf({"0 ATTRIB", "8 0", "10 0", "20 0", "40 1", "1 " + value, "2 A", "70 0", "0 SEQEND", "8 0"}) +
               kEnd + kEof;
      else
        file = head + kEntities + Dxf({std::string("0 ") + f.entity, "8 0", "10 0", "20 0", "40 1", "1 " + value}) +
               kEnd + kEof;
      Reset();
      ASSERT_EQ(Load(file).Error, "");
      const auto texts = Live(TObjKind::VectText);
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0]->Text, c.drawn);
    }
}

// Records the progress shown, and answers "Mégse" at the given step.
struct ProgressPort : ScriptedUiPort {
  std::string caption;
  int64_t max = -1;
  std::vector<int64_t> steps;
  int ends = 0;
  size_t cancelAt = SIZE_MAX;
  void ProgressBegin(const std::string& c, int64_t m) override {
    caption = c;
    max = m;
    steps.clear();
  }
  bool ProgressStep(int64_t pos) override {
    steps.push_back(pos);
    return steps.size() < cancelAt;
  }
  void ProgressEnd() override { ++ends; }
};

// A long load shows how far it is; cancelled, it leaves the drawing as the earlier background
// left it: its objects, blocks, layers and the next id.
TEST_F(Dxfs, LoadShowsProgressAndACancelLeavesTheDrawingAsItWas) {
  ProgressPort port;
  UiPortScope scope{port};
  const std::string first = kBlocks + Block("FA", Dxf({"0 CIRCLE", "8 0", "10 0", "20 0", "40 1"})) + kEnd +
                            kEntities + Dxf({"0 LINE", "8 0", "10 0", "20 0", "11 1", "21 1"}) + Insert("FA", 5, 5) +
                            kEnd + kEof;
  ASSERT_EQ(Load(first, "elso.dxf").Error, "");
  const int32_t objects = d.ObjectsCount(), blocks = d.BlockCount(), nextId = id, freeLayers = free.Free();
  std::array<std::string, 256> names;
  for (size_t i = 0; i < names.size(); ++i) names[i] = d.Layers[i].Name;
  const std::vector<TObject> before(d.Objects().begin(), d.Objects().end());
  auto sameAsBefore = [&] {
    for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(d.Objects()[i] == before[i]) << "object " << i;
  };

  std::string big = Dxf({"0 SECTION", "2 TABLES", "0 TABLE", "2 LAYER", "0 LAYER", "2 Út", "70 0", "62 5",
                         "0 ENDTAB", "0 ENDSEC"}) +
                    kBlocks + Block("KUT", Dxf({"0 CIRCLE", "8 0", "10 0", "20 0", "40 0.5"})) + kEnd + kEntities;
  for (int i = 0; i < 30000; ++i)
    big += Dxf({"0 LINE", i % 2 ? "8 Út" : "8 0", "10 " + std::to_string(i), "20 0", "11 " + std::to_string(i),
                "21 5"});
  big += Insert("KUT", 1, 1) + kEnd + kEof;
  port.cancelAt = 3;
  const TDxfImportResult cancelled = Load(big, "nagy.dxf");
  EXPECT_TRUE(cancelled.Cancelled);
  EXPECT_FALSE(cancelled.Error.empty());
  EXPECT_EQ(port.steps.size(), 3u);
  EXPECT_EQ(port.ends, 2) << "every progress begun is ended";
  EXPECT_EQ(d.ObjectsCount(), objects);
  EXPECT_EQ(d.BlockCount(), blocks);
  EXPECT_EQ(id, nextId);
  EXPECT_EQ(free.Free(), freeLayers);
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(d.Layers[i].Name, names[i]) << i;
  EXPECT_EQ(d.Objects().size(), before.size()) << "no slot of the cancelled file is left";
  sameAsBefore();

  port.cancelAt = SIZE_MAX;
  const TDxfImportResult whole = Load(big, "nagy.dxf");
  ASSERT_EQ(whole.Error, "");
  EXPECT_FALSE(whole.Cancelled);
  EXPECT_EQ(whole.Entities, 30001);
  sameAsBefore();
  EXPECT_EQ(port.caption, "DXF fájl betöltése...");
  EXPECT_EQ(port.max, static_cast<int64_t>(big.size()));
  ASSERT_GE(port.steps.size(), 5u) << "a step every few thousand records";
  EXPECT_TRUE(std::is_sorted(port.steps.begin(), port.steps.end()));
  EXPECT_LE(port.steps.back(), port.max);
}

// The error of reading file while the heap may grow by at most room bytes. Without the address
// sanitizer the import runs in a child whose address space is limited to that much more than it
// has; the sanitizer reserves terabytes of address space, so there the growth of its heap is
// measured instead.
std::string ImportWithin(const fs::path& file, size_t room) {
  auto import = [&file] {
    TDrawing d;
    TBackgroundLayers free;
    int32_t id = 0;
    return ImportDxf(file, d, free, id).Error;
  };
#ifdef KV_ASAN
  const size_t before = __sanitizer_get_heap_size();
  const std::string error = import();
  const size_t grown = __sanitizer_get_heap_size() - before;
  return grown > room ? "the heap grew by " + std::to_string(grown >> 20) + " MB: " + error : error;
#else
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + room;
    const rlimit rl{limit, limit};
    std::string error = setrlimit(RLIMIT_AS, &rl) == 0 ? import() : "no limit";
    if (write(fds[1], error.data(), error.size()) < 0) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  std::string error;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) error.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child ended with " + std::to_string(status);
  return error;
#endif
}

// Multiple inserts copy their attributes into every cell and bring their block's texts along:
// a file of a few kilobytes asks for millions of objects or gigabytes of text. It is refused from
// the counts at the insert, before anything is copied, within a few megabytes and at once.
TEST_F(Dxfs, MultipleInsertBombsAreRefusedFromTheirCounts) {
  const std::string kilo(1000, 'x');
  auto attdefs = [](int n) {
    std::string t;
    for (int i = 0; i < n; ++i)
      t += Dxf({"0 ATTDEF", "8 0", "10 0", "20 " + std::to_string(i), "40 1", "1 -", "2 A" + std::to_string(i),
                "70 0"});
    return t;
  };
  auto attribs = [&](int n) {
    std::string t;
    for (int i = 0; i < n; ++i)
      t += Dxf({"0 ATTRIB", "8 0", "10 0", "20 " + std::to_string(i), "40 1", "1 " + kilo,
                "2 A" + std::to_string(i), "70 0"});
    return t + Dxf({"0 SEQEND", "8 0"});
  };
  const std::string line = Dxf({"0 LINE", "8 0", "10 0", "20 0", "11 1", "21 1"});
  const std::string grid = Dxf({"66 1", "70 1000", "71 1000", "44 1", "45 1"});
  // A block of a line and n attribute definitions, inserted 1000 x 1000 times with n values of
  // 1000 characters.
  auto bomb = [&](int n) {
    return kBlocks + Block("B", line + attdefs(n)) + kEnd + kEntities + Insert("B", 0, 0, 1, 1, 0, grid) +
           attribs(n) + kEnd + kEof;
  };
  // The same with a constant text of 1000 characters in the block and no attribute: two million
  // objects are allowed, the gigabyte of text they would hold is not.
  const std::string constant = Dxf({"0 ATTDEF", "8 0", "10 0", "20 0", "40 1", "1 " + kilo, "2 K", "70 2"});
  const std::string textBomb = kBlocks + Block("B", line + constant) + kEnd + kEntities +
                               Insert("B", 0, 0, 1, 1, 0, Dxf({"70 1000", "71 1000", "44 1", "45 1"})) + kEnd +
                               kEof;
  // The multiple insert inside a block inserted once.
  const std::string nested = kBlocks + Block("B", line + attdefs(2)) +
                             Block("C", Insert("B", 0, 0, 1, 1, 0, grid) + attribs(2)) + kEnd + kEntities +
                             Insert("C", 0, 0) + kEnd + kEof;
  // The line where the multiple insert begins, with its article ("az 59", "a 61").
  auto at = [](const std::string& text, size_t from) {
    const size_t p = text.find("INSERT\r\n", from);
    const std::string n = std::to_string(std::count(text.begin(), text.begin() + static_cast<long>(p), '\n'));
    return (n[0] == '5' || (n[0] == '1' && n.size() % 3 == 1) ? "az " : "a ") + n;
  };
  const std::string many = "A fájl túl sok elemet tartalmaz (legfeljebb 2000000):";
  const std::string much = "A fájl túl sok szöveget tartalmaz (legfeljebb 256 MB): ";
  // Plain inserts of a block holding a text of 4000 characters: the 64001st would take the
  // drawing's text past 256 MB.
  std::string plain = kBlocks + Block("B", line + Dxf({"0 TEXT", "8 0", "10 0", "20 0", "40 1",
                                                        "1 " + std::string(4000, 'x')})) + kEnd + kEntities;
  size_t crossing = 0;
  for (int i = 1; i <= 70000; ++i) {
    if (i == 64001) crossing = plain.size();
    plain += Dxf({"0 INSERT", "8 0", "2 B", "10 " + std::to_string(i), "20 0"});
  }
  plain += kEnd + kEof;
  // Inserts through nested blocks, counted at the insert: a block of two inserts of a one-text
  // block, 1000 x 1000 times (three objects a cell), and a block holding a 100 x 10 multiple
  // insert of a block with a text of 4000 characters, inserted 10 x 10 times (400 MB of text in
  // 100100 objects).
  const std::string one = Block("T", Dxf({"0 TEXT", "8 0", "10 0", "20 0", "40 1", "1 x"}));
  const std::string nestedInserts = kBlocks + one + Block("B", Insert("T", 0, 0) + Insert("T", 1, 0)) + kEnd +
                                    kEntities + Insert("B", 0, 0, 1, 1, 0, Dxf({"70 1000", "71 1000", "44 1", "45 1"})) +
                                    kEnd + kEof;
  const std::string longText =
      Block("T", Dxf({"0 TEXT", "8 0", "10 0", "20 0", "40 1", "1 " + std::string(4000, 'x')}));
  const std::string nestedText =
      kBlocks + longText + Block("A", Insert("T", 0, 0, 1, 1, 0, Dxf({"70 100", "71 10", "44 1", "45 1"}))) + kEnd +
      kEntities + Insert("A", 0, 0, 1, 1, 0, Dxf({"70 10", "71 10", "44 100", "45 10"})) + kEnd + kEof;
  const struct {
    const char* name;
    std::string text;
    std::string error;
    double seconds = 2;
  } cases[] = {
      {"two attributes", bomb(2), many + " " + at(bomb(2), bomb(2).find("ENTITIES")) + ". sorban kezdődő beillesztéssel együtt 3000000 volna"},
      {"forty attributes", bomb(40),
       many + " " + at(bomb(40), bomb(40).find("ENTITIES")) + ". sorban kezdődő beillesztéssel együtt 41000000 volna"},
      {"a constant text of the block", textBomb,
       much + at(textBomb, textBomb.find("ENTITIES")) + ". sorban kezdődő beillesztéssel együtt 1000 MB volna"},
      {"inside a block", nested,
       many + " " + at(nested, nested.find("  2\r\nC\r\n")) + ". sorban kezdődő beillesztéssel együtt 3000000 volna"},
      // 64001 times 4000 bytes.
      {"a long text inserted often", plain,
       much + at(plain, crossing) + ". sorban kezdődő beillesztéssel együtt 257 MB volna"},
      {"inserts of nested blocks", nestedInserts,
       many + " " + at(nestedInserts, nestedInserts.find("ENTITIES")) + ". sorban kezdődő beillesztéssel együtt 3000000 volna",
       1},
      {"texts of nested blocks", nestedText,
       much + at(nestedText, nestedText.find("ENTITIES")) + ". sorban kezdődő beillesztéssel együtt 400 MB volna", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.text.size(), size_t{4} << 20) << "a small file";
    const fs::path f = dir / "bomba.dxf";
    WriteFileAtomic(f, c.text);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ImportWithin(f, size_t{64} << 20), c.error);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), c.seconds);
  }
  // Without attributes the cells are read, each with its own placement.
  const std::string cells = kBlocks + Block("B", line) + kEnd + kEntities +
                            Insert("B", 0, 0, 1, 1, 0, Dxf({"70 500", "71 400", "44 1", "45 1"})) + kEnd + kEof;
  const TDxfImportResult r = Load(cells);
  ASSERT_EQ(r.Error, "");
  EXPECT_EQ(r.Entities, 200000);
}

// Bytes after the EOF record are not the drawing's: CAD readers stop there. Files of other
// writers: LF line ends, tabs around the codes, lower-case names, no 30 groups.
TEST_F(Dxfs, TextAfterEofAndLooseLayouts) {
  TDxfImportResult r =
      Load(kEntities + Dxf({"0 LINE", "8 0", "10 0", "20 0", "11 1", "21 1"}, false) + kEnd + kEof + "\x1a\r\nszemét\r\n");
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.Entities, 1);
  r = Load("\t0\nsection\n2\nentities\n0\t\nline\n8\nFal\n10\n 1.5\n20\n+2\n11\n3\n21\n4\n0\nendsec\n0\neof\n",
           "laza.dxf");
  EXPECT_EQ(r.Error, "");
  ASSERT_EQ(Live(TObjKind::Line).size(), 2u);
  EXPECT_EQ(Live(TObjKind::Line)[1]->Points[0], (TPoint2D{1.5, 2}));
}

// Line ends of every system alike, a byte order mark before the first pair, and a binary DXF
// told for what it is.
TEST_F(Dxfs, LineEndsByteOrderMarkAndBinaryFiles) {
  // A line and a text "Kőház" in UTF-8 bytes; a bad number on line 16 for the line count.
  const std::string pairs[] = {"0", "SECTION", "2", "ENTITIES", "0", "LINE", "8", "0", "10", "1.5", "20", "2",
                               "11", "3", "21", "4", "0", "TEXT", "8", "0", "10", "0", "20", "0", "40", "1",
                               "1", "K\xC5\x91h\xC3\xA1z", "0", "ENDSEC", "0", "EOF"};
  auto file = [&](const char* eol, bool badNumberOnLine16 = false) {
    std::string out;
    for (size_t i = 0; i < std::size(pairs); ++i) out += (badNumberOnLine16 && i == 15 ? "x" : pairs[i]) + eol;
    return out;
  };
  const struct {
    const char* name;
    std::string text;
    const char* textValue;
  } cases[] = {
      {"CR LF", file("\r\n"), "KĹ\u2018hĂˇz"},  // no code page declared: 1250, as written
      {"LF", file("\n"), "KĹ\u2018hĂˇz"},
      {"CR", file("\r"), "KĹ\u2018hĂˇz"},
      {"byte order mark, CR LF", "\xEF\xBB\xBF" + file("\r\n"), "Kőház"},
      {"byte order mark, CR", "\xEF\xBB\xBF" + file("\r"), "Kőház"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    free = {};
    const TDxfImportResult r = Load(c.text);
    ASSERT_EQ(r.Error, "");
    ASSERT_EQ(Live(TObjKind::Line).size(), 1u);
    EXPECT_EQ(Live(TObjKind::Line)[0]->Points[0], (TPoint2D{1.5, 2}));
    EXPECT_EQ(Live(TObjKind::Line)[0]->Points[1], (TPoint2D{3, 4}));
    ASSERT_EQ(Live(TObjKind::VectText).size(), 1u);
    EXPECT_EQ(Live(TObjKind::VectText)[0]->Text, c.textValue);
  }
  // Lines are counted alike too: the bad number stands on line 16 whatever ends it.
  for (const char* eol : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(eol[0] == '\r' && eol[1] ? "CR LF" : eol[0] == '\r' ? "CR" : "LF");
    Reset();
    free = {};
    EXPECT_EQ(Load(file(eol, true)).Error, "Hibás szám a 16. sorban");
    EXPECT_EQ(Load("\xEF\xBB\xBF" + file(eol, true)).Error, "Hibás szám a 16. sorban");
  }
  // The sentinel of a binary DXF, then the first pair as such a file holds it (code 0 as a
  // 16-bit number, "SECTION" ended by a zero byte).
  const std::string binary = std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + std::string("\0\0SECTION\0", 10);
  Reset();
  EXPECT_EQ(Load(binary).Error, "A fájl bináris DXF; a program csak szöveges (ASCII) DXF fájlt olvas be");
  EXPECT_EQ(d.ObjectsCount(), 0);
}

// ---- written files -----------------------------------------------------------------------------

TKoord Pt(const std::string& psz, double y, double x) {
  TKoord p;
  p.Psz = psz;
  p.Y = y;
  p.X = x;
  return p;
}

// A plan view of many points (every symbol block, texts) and a background with an unevenly
// scaled and a mirrored insert: no handle twice, and an audit changes nothing.
TEST_F(Dxfs, WrittenPlanViewNeedsNoAudit) {
  ScriptedUiPort port;
  UiPortScope scope{port};
  Options = TOptions(dir / "Kovandor.ini");
  Options.GraphScale = 1;
  Munkater.Clear();
  TPlanView plan;
  plan.SetupLayers();
  for (int i = 0; i < 150; ++i) {
    const TKoord p = Pt(std::to_string(i), 650000 + i * 7.5, 230000 + (i % 13) * 4.25);
    plan.AddBlock(i % 2 ? "apt" : "rpt", p, 0, i % 2 ? 0 : 1);
    plan.AddVectText(p.Psz, p, 0, 1.5, 0, jhLeft, jvBottom, 17);
  }
  plan.AddBlock("tajir", Pt("", 650000, 230000), 0.5, 0);
  ASSERT_EQ(Load(kBlocks + kShape + kEnd + kEntities + Insert("ALAK", 650100, 230100, 2, 1, 30) +
                     Insert("ALAK", 650200, 230100, -1, 1) + kEnd + kEof)
                .Error,
            "");
  d.CurrentLayer = 0;
  for (const TObject& o : d.Objects()) {
    if (o.Kind != TObjKind::Block) continue;
    plan.CAD.DefineBlock(d.Block(o.Block));
    plan.CAD.CurrentLayer = 0;
    plan.CAD.AddBlockRef(9000 + o.Id, d.Block(o.Block).Name, o.Placement());
  }
  const std::string dxf = BuildDxf(plan.CAD, {1, {}});
  EXPECT_EQ(kvtest::DxfHandleFaults(dxf), "");
  // The background inserts keep their own scales: (2, 1) turned by 30, and (-1, 1) written as a
  // half turn with the y axis reversed.
  EXPECT_NE(dxf.find(" 41\r\n2.0\r\n 42\r\n1.0\r\n 50\r\n30.0\r\n"), std::string::npos);
  EXPECT_NE(dxf.find(" 41\r\n1.0\r\n 42\r\n-1.0\r\n 50\r\n180.0\r\n"), std::string::npos);
  const fs::path f = dir / "rajz.dxf";
  WriteFileAtomic(f, dxf);
  if (Have(kPython + " -c 'import ezdxf'")) {
    const std::string out = Shell(kPython + " " + kCheck.string() + " audit " + f.string() + " 2>&1");
    EXPECT_NE(out.find("fixes 0 errors 0"), std::string::npos) << out;
    const size_t e = out.find("entities "), k = out.find(" kept ");
    ASSERT_NE(k, std::string::npos) << out;
    EXPECT_EQ(std::stol(out.substr(e + 9)), std::stol(out.substr(k + 6))) << out;
  }
  if (Have("ogrinfo --version")) {
    const std::string out =
        Shell("ogrinfo -ro -al -so --config DXF_INLINE_BLOCKS FALSE " + f.string() + " 2>&1");
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    // Every entity of the file is a feature.
    const size_t from = dxf.find("ENTITIES\r\n");
    size_t n = 0;
    for (size_t p = dxf.find("  0\r\n", from); p != std::string::npos; p = dxf.find("  0\r\n", p + 1)) ++n;
    EXPECT_GT(n, 300u);
    EXPECT_NE(out.find("Feature Count: " + std::to_string(n)), std::string::npos) << n << "\n" << out;
  }
}

// Every DXF the program writes declares its version and the code page of its texts: readers
// take the code page only from a file whose version they know. The plan view's file and the
// coordinate export's two layouts (its files as the exporter writes them, byte for byte) are
// read by ezdxf after its audit, by GDAL and by our own import, each with its accents.
TEST_F(Dxfs, WrittenFilesDeclareVersionAndCodePage) {
  ScriptedUiPort port;
  UiPortScope scope{port};
  Options = TOptions(dir / "Kovandor.ini");
  Options.GraphScale = 1;
  Munkater.Clear();
  TPlanView plan;
  plan.SetupLayers();
  plan.AddVectText("ÁRVÍZ1", Pt("1", 650000, 230000), 0, 1.5, 0.3, jhLeft, jvBottom, 17);
  plan.AddText("KÚT", 17, Pt("2", 650010, 230010), 2, "");
  plan.AddVectText("45° T ±1", Pt("3", 650020, 230020), 0, 1.5, 0, jhLeft, jvBottom, 17);
  // Readers draw the diameter code as a sign of their own choosing (Ø or ⌀).
  plan.AddVectText("Ø5 50%", Pt("4", 650030, 230030), 0, 1.5, 0, jhLeft, jvBottom, 17);
  plan.AddBlock("rpt", Pt("2", 650010, 230010), 0, 1);
  const fs::path mine = dir / "terv.dxf";
  WriteFileAtomic(mine, BuildDxf(plan.CAD, {1, {}}));
  const fs::path golden = fs::path(KV_TEST_DATA) / "export_golden";
  const std::vector<std::string> coordTexts = {"CÖVEK", "ŐRHÁZ-2", "HOSSZÚPONTSZÁM-12345", "KERÍTÉSSAROK-ŐRHÁZ12"};
  const struct {
    fs::path file;
    std::vector<std::string> texts;
  } cases[] = {
      {mine, {"ÁRVÍZ1", "KÚT", "45° T ±1"}},
      {golden / "f09_keh12.dxf", coordTexts},  // an insert a point, its labels attributes
      {golden / "f09_keh.dxf", coordTexts},    // points and texts
  };
  const bool ezdxf = Have(kPython + " -c 'import ezdxf'"), gdal = Have("ogrinfo --version");
  if (!ezdxf) std::cout << "python3-ezdxf is not installed: its reading is not checked\n";
  if (!gdal) std::cout << "gdal-bin is not installed: its reading is not checked\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    const std::map<std::string, std::string> vars = kvtest::DxfHeaderVars(ReadFileBytes(c.file));
    if (c.file == mine) {
      const std::string bytes = ReadFileBytes(c.file);
      EXPECT_NE(bytes.find("\r\n  1\r\n45%%d T %%p1\r\n"), std::string::npos);
      EXPECT_NE(bytes.find("\r\n  1\r\n%%c5 50%\r\n"), std::string::npos);
    }
    EXPECT_EQ(vars.count("$ACADVER") ? vars.at("$ACADVER") : "none", "AC1009");
    EXPECT_EQ(vars.count("$DWGCODEPAGE") ? vars.at("$DWGCODEPAGE") : "none", "ANSI_1250");
    if (ezdxf) {
      const std::string out = Shell(kPython + " " + kCheck.string() + " texts " + c.file.string() + " 2>&1");
      EXPECT_EQ(out.substr(0, out.find('\n')), "fixes 0 errors 0") << out;
      for (const std::string& t : c.texts) EXPECT_NE(out.find("\ntext " + t + "\n"), std::string::npos) << t << "\n" << out;
    }
    if (gdal) {
      const std::string out = Shell("ogrinfo -ro -al -q " + c.file.string() + " 2>&1");
      EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
      for (const std::string& t : c.texts)
        EXPECT_NE(out.find("Text (String) = " + t + "\n"), std::string::npos) << t << "\n" << out;
    }
    Reset();
    free = {};
    ASSERT_EQ(ImportDxf(c.file, d, free, id).Error, "");
    std::set<std::string> read;
    for (const TObject* o : Live(TObjKind::VectText)) read.insert(o->Text);
    for (const std::string& t : c.texts) EXPECT_TRUE(read.count(t)) << t;
    if (c.file == mine) {
      EXPECT_TRUE(read.count("Ø5 50%"));
    }
  }
}

// Background inserts written by "DXF mentés" and read again land where the source file put
// them: mirrored, unevenly scaled and turned, and tilted ones (an extrusion off the vertical,
// which seen from above leaves the block's axes no longer at right angles). The block is a line
// of 10 m along its x axis and one of 5 m along its y axis; the images of (0, 0), (10, 0) and
// (0, 5) are worked from the object coordinate system of each extrusion.
TEST_F(Dxfs, BackgroundInsertsWrittenBackLandWhereTheyWereRead) {
  const std::string vonal =
      Block("VONAL", Dxf({"0 LINE", "8 0", "10 0", "20 0", "11 10", "21 0", "0 LINE", "8 0", "10 0", "20 0",
                          "11 0", "21 5"}));
  const double c40 = std::cos(40 * M_PI / 180), s40 = std::sin(40 * M_PI / 180);
  const double c15 = std::cos(15 * M_PI / 180), s15 = std::sin(15 * M_PI / 180);
  const double c30 = std::cos(30 * M_PI / 180), s30 = std::sin(30 * M_PI / 180);
  const double c25 = std::cos(25 * M_PI / 180), s25 = std::sin(25 * M_PI / 180);
  // Extrusion (0, 0.6, 0.8): its x axis is world (-1, 0, 0), its y axis (0, -0.8, 0.6); seen from
  // above (x, y) lies at (-x, -0.8 y). Extrusion (0.6, 0, 0.8): x axis (0, 1, 0), y axis
  // (-0.8, 0, 0.6); (x, y) lies at (-0.8 y, x).
  const std::string tiltY = Dxf({"210 0", "220 0.6", "230 0.8"}), tiltX = Dxf({"210 0.6", "220 0", "230 0.8"});
  const struct {
    const char* name;
    std::string insert;
    TPoint2D origin, xEnd, yEnd;
  } cases[] = {
      {"mirrored", Insert("VONAL", 100, 200, -1, 1), {100, 200}, {90, 200}, {100, 205}},
      {"scaled (2, 0.5), turned by 30", Insert("VONAL", 50, 60, 2, 0.5, 30), {50, 60},
       {50 + 20 * c30, 60 + 20 * s30}, {50 - 2.5 * s30, 60 + 2.5 * c30}},
      // In object coordinates the ends are (100 + 10 cos 40, 50 + 10 sin 40) and
      // (100 - 5 sin 40, 50 + 5 cos 40).
      {"tilted (0, 0.6, 0.8), turned by 40", Insert("VONAL", 100, 50, 1, 1, 40, tiltY), {-100, -40},
       {-100 - 10 * c40, -0.8 * (50 + 10 * s40)}, {-100 + 5 * s40, -0.8 * (50 + 5 * c40)}},
      // At national-grid coordinates, so that the rounding of what is written shows.
      {"tilted (0.6, 0, 0.8), turned by 15", Insert("VONAL", 650020, 240030, 1, 1, 15, tiltX), {-192024, 650020},
       {-0.8 * (240030 + 10 * s15), 650020 + 10 * c15}, {-0.8 * (240030 + 5 * c15), 650020 - 5 * s15}},
      // In object coordinates the ends are (-10 cos 25, -10 sin 25) and (-10 sin 25, 10 cos 25).
      {"tilted, mirrored, scaled (-1, 2) and turned by 25", Insert("VONAL", 0, 0, -1, 2, 25, tiltY), {0, 0},
       {10 * c25, 8 * s25}, {10 * s25, -8 * c25}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    free = {};
    id = 0;
    ASSERT_EQ(Load(kBlocks + vonal + kEnd + kEntities + c.insert + kEnd + kEof).Error, "");
    ASSERT_EQ(Live(TObjKind::Block).size(), 1u);
    const TTransform2D read = Live(TObjKind::Block)[0]->Placement();
    ExpectNear(read.Apply({0, 0}), c.origin);
    ExpectNear(read.Apply({10, 0}), c.xEnd);
    ExpectNear(read.Apply({0, 5}), c.yEnd);

    const std::string written = BuildDxf(d, {1, {}});
    Reset();
    free = {};
    ASSERT_EQ(Load(written, "vissza.dxf").Error, "");
    ASSERT_EQ(Live(TObjKind::Block).size(), 1u);
    const TTransform2D back = Live(TObjKind::Block)[0]->Placement();
    // Coordinates are written to the millimetre.
    ExpectNear(back.Apply({0, 0}), c.origin, 1e-3);
    ExpectNear(back.Apply({10, 0}), c.xEnd, 1e-3);
    ExpectNear(back.Apply({0, 5}), c.yEnd, 1e-3);

    // Another reader puts the lines there too.
    if (Have(kPython + " -c 'import ezdxf'")) {
      const fs::path f = dir / "vissza.dxf";
      const std::string out = Shell(kPython + " " + kCheck.string() + " exploded " + f.string() + " 2>&1");
      double v[8];
      ASSERT_EQ(std::sscanf(out.c_str(), "LINE VONAL %lf %lf %lf %lf\nLINE VONAL %lf %lf %lf %lf", &v[0], &v[1],
                            &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]),
                8)
          << out;
      ExpectNear({v[0], v[1]}, c.origin, 1e-3);
      ExpectNear({v[2], v[3]}, c.xEnd, 1e-3);
      ExpectNear({v[4], v[5]}, c.origin, 1e-3);
      ExpectNear({v[6], v[7]}, c.yEnd, 1e-3);
    }
  }
}

// Inserts whose block reaches 10 km, tilted, turned, mirrored and scaled by values no short
// decimal holds, written by "DXF mentés" and read back: every point lands within a tenth of a
// millimetre of where the source file puts it. The truth is worked here from the file's numbers:
// the point in the insert's object coordinates, then the arbitrary-axis frame of its extrusion,
// seen from above.
TEST_F(Dxfs, FarReachingInsertsWrittenBackLandWithinATenthOfAMillimetre) {
  const double L = 10000;
  const std::vector<TPoint2D> points = {{0, 0}, {L, 0}, {0, L}, {L * M_SQRT1_2, -L * M_SQRT1_2}, {-3000, 9500}};
  std::string lines;
  for (size_t i = 1; i < points.size(); ++i)
    lines += Dxf({"0 LINE", "8 0", "10 0", "20 0", "11 " + std::to_string(points[i].X),
                  "21 " + std::to_string(points[i].Y)});
  const std::string block = Block("TAV", lines);
  auto num = [](double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return std::string(b);
  };
  const struct {
    const char* name;
    double x, y, z, sx, sy, rot, nx, ny, nz;
  } cases[] = {
      {"turned", 650123.4567891, 240987.6543219, 0, 1, 1, 33.33333333333333, 0, 0, 1},
      {"mirrored, scaled unevenly", 650000.5, 240000.25, 0, -0.9999876543, 1.0000123457, 271.123456789012, 0, 0, 1},
      {"a block in millimetres", 651000, 241000, 0, 0.001234567890123, 0.0009876543210987, 12.3456789, 0, 0, 1},
      {"tilted (0, 0.6, 0.8), turned", 650020.123, 240030.987, 0, 1, 1, 40.1234567891, 0, 0.6, 0.8},
      {"tilted off every axis, mirrored", -192024.5, 650020.75, 12.5, 1.0000001, -0.9999999, 17.777777777777,
       0.123456789, -0.234567891, 0.9},
      {"nearly plumb", 650500, 240500, 0, 1, 1, 0.000123456, 1e-7, -2e-7, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The arbitrary-axis rule: x axis world y (or z) cross the extrusion, y axis the extrusion
    // cross x.
    const double len = std::sqrt(c.nx * c.nx + c.ny * c.ny + c.nz * c.nz);
    const double n[3] = {c.nx / len, c.ny / len, c.nz / len};
    double ax[3];
    if (std::fabs(n[0]) < 1.0 / 64 && std::fabs(n[1]) < 1.0 / 64)
      ax[0] = n[2], ax[1] = 0, ax[2] = -n[0];
    else
      ax[0] = -n[1], ax[1] = n[0], ax[2] = 0;
    const double al = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
    for (double& v : ax) v /= al;
    const double ay[3] = {n[1] * ax[2] - n[2] * ax[1], n[2] * ax[0] - n[0] * ax[2], n[0] * ax[1] - n[1] * ax[0]};
    const double r = c.rot * M_PI / 180;
    auto exact = [&](TPoint2D p) {
      const double u = c.x + std::cos(r) * c.sx * p.X - std::sin(r) * c.sy * p.Y;
      const double v = c.y + std::sin(r) * c.sx * p.X + std::cos(r) * c.sy * p.Y;
      return TPoint2D{ax[0] * u + ay[0] * v + n[0] * c.z, ax[1] * u + ay[1] * v + n[1] * c.z};
    };
    const std::string insert =
        Dxf({"0 INSERT", "8 0", "2 TAV", "10 " + num(c.x), "20 " + num(c.y), "30 " + num(c.z), "41 " + num(c.sx),
             "42 " + num(c.sy), "50 " + num(c.rot), "210 " + num(c.nx), "220 " + num(c.ny), "230 " + num(c.nz)});
    Reset();
    free = {};
    ASSERT_EQ(Load(kBlocks + block + kEnd + kEntities + insert + kEnd + kEof).Error, "");
    ASSERT_EQ(Live(TObjKind::Block).size(), 1u);
    for (const TPoint2D& p : points) ExpectNear(Live(TObjKind::Block)[0]->Placement().Apply(p), exact(p), 1e-6);

    const std::string written = BuildDxf(d, {1, {}});
    Reset();
    free = {};
    ASSERT_EQ(Load(written, "vissza.dxf").Error, "");
    ASSERT_EQ(Live(TObjKind::Block).size(), 1u);
    // The block as written and read back, placed as written and read back.
    const TObject& ref = *Live(TObjKind::Block)[0];
    const TSourceBlock& b = d.Block(ref.Block);
    ASSERT_EQ(b.Elems.size(), points.size() - 1);
    for (size_t i = 1; i < points.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(b.Elems[i - 1].Points.size(), 2u);
      ExpectNear(ref.Placement().Apply(b.Elems[i - 1].Points[0]), exact(points[0]), 1e-4);
      ExpectNear(ref.Placement().Apply(b.Elems[i - 1].Points[1]), exact(points[i]), 1e-4);
    }
    // Another reader explodes the written insert to the same places.
    if (Have(kPython + " -c 'import ezdxf'")) {
      const fs::path f = dir / "vissza.dxf";
      std::istringstream out(Shell(kPython + " " + kCheck.string() + " exploded " + f.string() + " 2>&1"));
      for (size_t i = 1; i < points.size(); ++i) {
        std::string kind, name;
        double v[4] = {};
        ASSERT_TRUE(out >> kind >> name >> v[0] >> v[1] >> v[2] >> v[3]) << i;
        ExpectNear({v[0], v[1]}, exact(points[0]), 1e-4);
        ExpectNear({v[2], v[3]}, exact(points[i]), 1e-4);
      }
    }
  }
}

// What "DXF mentés" leaves out of a background is counted: curves and polylines of visible
// layers. A file switched off and the program's own areas are left out as they always are.
TEST_F(Dxfs, WhatTheWriterLeavesOutIsCounted) {
  const std::string shown =
      kEntities +
      Dxf({"0 ARC", "8 0", "10 0", "20 0", "40 1", "50 0", "51 90", "0 ARC", "8 0", "10 5", "20 0", "40 1", "50 0",
           "51 180", "0 CIRCLE", "8 0", "10 0", "20 0", "40 2", "0 ELLIPSE", "8 0", "10 0", "20 0", "11 4", "21 0",
           "40 0.5", "0 LWPOLYLINE", "8 0", "90 2", "70 0", "10 0", "20 0", "10 1", "20 1", "0 LWPOLYLINE", "8 0",
           "90 3", "70 1", "10 0", "20 0", "10 1", "20 0", "10 1", "20 1", "0 LINE", "8 0", "10 0", "20 0", "11 1",
           "21 1", "0 TEXT", "8 0", "10 0", "20 0", "40 1", "1 felirat"}) +
      kEnd + kEof;
  d.CurrentLayer = 2;
  d.AddPolyline(++id, {{0, 0}, {10, 0}, {10, 10}}, true);  // an area of the job
  TDxfLeftOut left;
  BuildDxf(d, {1, {}}, &left);
  EXPECT_EQ(left.Total(), 0);
  EXPECT_EQ(DxfLeftOutNote(left), "");

  ASSERT_EQ(Load(shown, "latszik.dxf").Error, "");
  const TDxfImportResult off = Load(kEntities + Dxf({"0 CIRCLE", "8 0", "10 0", "20 0", "40 9"}) + kEnd + kEof,
                                    "kikapcsolt.dxf");
  ASSERT_EQ(off.Error, "");
  d.Layers[off.Layers[0]].Visible = false;
  const std::string dxf = BuildDxf(d, {1, {}}, &left);
  EXPECT_EQ(DxfLeftOutNote(left), "6 objektum nem került a fájlba: 2 ív, 1 kör, 1 ellipszis, 2 vonallánc.");
  EXPECT_NE(dxf.find("LINE\r\n  8\r\nlatszik.dxf"), std::string::npos);
  EXPECT_NE(dxf.find("felirat"), std::string::npos);
  EXPECT_EQ(ExportDxf(dir / "ki.dxf", d, {1, {}}).Circles, 1);
}

}  // namespace
