// The plan view's exports (DXF, KML, ITR), its mapping file and the background DXF reader,
// checked against hand-written fixtures, worked ITR records and independent readers (ezdxf,
// GDAL's ogrinfo, Python's zlib).
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "adjust/wgseov.h"
#include "cad/grafika_dxf.h"
#include "cad/grafika_itr.h"
#include "cad/grafika_kml.h"
#include "cad/planview.h"
#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/errors.h"
#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/munkater.h"
#include "core/options.h"
#include "jengine/jengine.h"
#include "kvvetulet/kvvetulet.h"

#include "test_shell.h"
using namespace kv;
using namespace kv::cad;
namespace fs = std::filesystem;

namespace {

// The three paths hang off the KV_TEST_DATA macro, which the build must define. The block files
// come from Res/blocks, so the expected DXF follows that folder and not a copy among the fixtures.
const fs::path kData = fs::path(KV_TEST_DATA) / "grafika";
const fs::path kBlocks = fs::path(KV_TEST_DATA) / ".." / ".." / "Res" / "blocks";
const fs::path kCheck = fs::path(KV_TEST_DATA) / ".." / "cad" / "grafika_check.py";
const std::string kPython = "/usr/bin/python3";

using kvtest::Have;
using kvtest::Shell;
bool HaveEzdxf() { return Have(kPython + " -c 'import ezdxf'"); }

// Puts a CR before each LF, so that fixtures kept with plain LF can be compared with CR LF output.
// The input must hold no CR yet: "\r\n" would turn into "\r\r\n".
std::string Crlf(const std::string& lf) {
  std::string s;
  for (char c : lf) {
    if (c == '\n') s += '\r';
    s += c;
  }
  return s;
}

// Takes Y before X, so 650010, 230010 is Y = 650010 and X = 230010. Swapping them compiles and
// puts the point far from the rest of the drawing.
TKoord Pt(const std::string& psz, double y, double x, int32_t vet = 0) {
  TKoord p;
  p.Vetulet = vet;
  p.Psz = psz;
  p.Y = y;
  p.X = x;
  return p;
}

// Sets the process-wide Options, Munkater and KoordList afresh before each test, since the
// exporters and the point search work from globals that an earlier test may have changed.
struct Exports : ::testing::Test {
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test name together give each test its own directory, so tests run side by side do
    // not overwrite each other's rajz.dxf.
    dir = fs::temp_directory_path() / "kv_grafika" / (std::string(info->test_suite_name()) + "." + info->name());
    // Leftovers of an earlier run must go first: one test later checks that no file was written,
    // which an old file would spoil.
    fs::remove_all(dir);
    fs::create_directories(dir);
    Options = TOptions(dir / "Kovandor.ini");
    Options.GraphScale = 1;
    const char* names[5] = {"Alappontok", "Reszletpontok", "Teruletszamitas", "Kulsoirany", "Reszletmeres"};
    // Colours are 0x00BBGGRR, red in the lowest byte: 0x0000FF is red, not blue.
    const int32_t colours[5] = {0x0000FF, 0x7F7FFF, 0x800080, 0x808080, 0x000000};
    for (size_t i = 0; i < 5; ++i) {
      Options.Foliak[i].Nev = names[i];
      Options.Foliak[i].Szin = colours[i];
      Options.Foliak[i].Be = true;
    }
    Munkater.Clear();
    Munkater.Nev = "proba";
    Munkater.Vetulet = 0;
    // W is a decoy in projection 6 while the working area uses 0. A symbol drawn at Y 650010.2 is
    // 0.1 from W but 0.2 from 17, and the exports are expected to place it on 17, so distance
    // alone must not decide.
    KoordList.Assign({Pt("17", 650010, 230010), Pt("A&B", 650100, 230100), Pt("W", 650010.1, 230010, 6)});
    KoordList.Items();  // the index is built on first use
    // plan is a member and so was constructed before SetUp ran. The layer names and colours set
    // above reach it through this call, which therefore has to come after them.
    plan.SetupLayers();
  }
  // Adapts FindNearestPoint to the callback the exporters take; the point found is handed back
  // through p.
  static void Nearest(TKoord& p, double y, double x) { FindNearestPoint(p, y, x); }
  fs::path dir;
  ScriptedUiPort port;
  // scope holds on to port, so port must be declared before it: members are built in this order
  // and destroyed in reverse. plan comes last and so lives wholly inside the scope.
  UiPortScope scope{port};
  TPlanView plan;
};

// ---- DXF ---------------------------------------------------------------------------------------

TEST_F(Exports, EmptyDrawingIsHeaderLayerTableAndTheTwelveBlocks) {
  // The order of the names is the order of the blocks in the file. Their bytes are joined as they
  // stand, without Crlf, because the comparison below is byte for byte.
  std::string blocks;
  for (const char* b : {"MVINDIT", "MVINDIT2", "MVDEREK", "MVKIHO", "APT", "RPT", "NYIL", "RPTMER", "TAJIR", "ORKER",
                        "SVKP", "SVVP"})
    blocks += ReadFileBytes(kBlocks / b);
  const std::string expected =
      Crlf(ReadFileBytes(kData / "empty_head.txt")) + blocks + Crlf(ReadFileBytes(kData / "empty_tail.txt"));
  EXPECT_EQ(BuildDxf(plan.CAD, {1, Nearest}), expected);
}

TEST_F(Exports, ColourIndexNamedColoursThenThePalette) {
  // In the 0x00BBGGRR order 0xFFFF00 is cyan, hence index 4. White and black share 7, which DXF
  // viewers draw in whichever of the two contrasts with the background.
  const std::pair<TColor, int> cases[] = {
      {clRed, 1}, {clYellow, 2}, {clLime, 3}, {0xFFFF00, 4}, {clBlue, 5}, {clFuchsia, 6}, {clWhite, 7},
      {clBlack, 7}, {0x808080, 8}, {0xC0C0C0, 9}, {0x7F7FFF, 11}, {0x800080, 7}, {0x000026, 18},
  };
  for (const auto& [c, i] : cases) EXPECT_EQ(DxfColorIndex(c), i) << std::hex << c;
  if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
  // The script prints one hexadecimal colour a line, in index order, to be held against
  // kAciPalette.
  std::istringstream in(Shell(kPython + " " + kCheck.string() + " palette"));
  std::string line;
  size_t i = 0;
  for (; std::getline(in, line) && i < 256; ++i) EXPECT_EQ(std::stoul(line, nullptr, 16), kAciPalette[i]) << i;
  // Catches a script that failed or stopped early: with no output the loop body does not run and i
  // stays 0.
  EXPECT_EQ(i, 256u);
}

// A small drawing with one object or more for each export rule. The expected records in the tests
// below are worked out from these coordinates, so a change here means recalculating them. The
// number that ends most calls is the layer, such as 4 for Kovandor_Reszletmeres.
struct SyntheticDrawing : Exports {
  void SetUp() override {
    Exports::SetUp();
    plan.AddLine(Pt("", 650000.5, 230000.25), Pt("", 650000, 230000), 4);
    plan.AddBlock("rpt", Pt("", 650010.2, 230010), 0, 1);  // drawn 0.2 m off point 17
    plan.AddBlock("apt", Pt("", 650100, 230100), M_PI / 6, 0);
    plan.AddVectText("SV1", Pt("", 650050, 230050), 0, 2.5, M_PI / 2, jhCenter, jvCenter, 17);
    // AddPolyline takes no layer argument and draws on the current layer, so layer 2 is chosen
    // first.
    plan.CAD.CurrentLayer = 2;
    // No other object uses 650020, which lets a test prove that the area is left out by searching
    // for that number alone.
    plan.CAD.AddPolyline(900, {{650000, 230000}, {650020, 230000}, {650020, 230020}}, true);
    plan.AddText("T1", 2, Pt("", 650010, 230005), 3, "Arial");
    // The coordinates 1 and 2 lie far from the rest, so that this line can be recognised in an
    // output although its layer is switched off below.
    plan.AddLine(Pt("", 1, 1), Pt("", 2, 2), 3);
    plan.CAD.Layers[3].Visible = false;  // Kulsoirany switched off
  }
};

TEST_F(SyntheticDrawing, EzdxfReadsWhatThePlanViewShows) {
  if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const fs::path f = dir / "rajz.dxf";
  ExportDxf(f, plan.CAD, {1, Nearest});
  // Error output is merged in, so a Python traceback shows up in the failure message instead of an
  // empty string.
  const std::string out = Shell(kPython + " " + kCheck.string() + " dxf " + f.string() + " 2>&1");
  EXPECT_NE(out.find("errors 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("codepage cp1250\n"), std::string::npos) << out;
  EXPECT_NE(out.find("LINE Kovandor_Reszletmeres 650000.500 230000.250 650000.000 230000.000\n"), std::string::npos)
      << out;
  // The symbol sits on its point, not where it was drawn.
  EXPECT_NE(out.find("INSERT Kovandor_Reszletpontok rpt 650010.000 230010.000 1.0 0.0000\n"), std::string::npos)
      << out;
  // The block was added with an angle of pi/6 radians; DXF holds degrees, hence 30.0000.
  EXPECT_NE(out.find("INSERT Kovandor_Alappontok apt 650100.000 230100.000 1.0 30.0000\n"), std::string::npos) << out;
  // A justified text lands on the plan view's anchor.
  EXPECT_NE(out.find("TEXT Kovandor_Sokszogvonal SV1 650050.000 230050.000 h=2.500 r=90.0000 j=1,2\n"),
            std::string::npos)
      << out;
  // A plain text is written 1 m further along Y than the point it was given: added at 650010,
  // expected at 650011. The search ends after the height, so what follows on that line is not
  // compared.
  EXPECT_NE(out.find("TEXT Kovandor_Teruletszamitas T1 650011.000 230005.000 h=3.000"), std::string::npos) << out;
  EXPECT_EQ(out.find("650020"), std::string::npos) << "the area itself is not written\n" << out;
  // A written line would show its layer name followed by its first coordinate, 1.000. The bare
  // layer name must still occur, as the next check demands.
  EXPECT_EQ(out.find("Kulsoirany 1.000"), std::string::npos) << out;
  EXPECT_NE(out.find("Kovandor_Kulsoirany"), std::string::npos) << "its table entry stays\n" << out;
  // The expected list is in alphabetical order and lower case, unlike the order in which the
  // blocks stand in the file.
  EXPECT_NE(out.find("blocks apt mvderek mvindit mvindit2 mvkiho nyil orker rpt rptmer svkp svvp tajir"),
            std::string::npos)
      << out;
}

TEST_F(SyntheticDrawing, OgrinfoReadsTheFile) {
  if (!Have("ogrinfo --version")) GTEST_SKIP() << "gdal-bin is not installed";
  const fs::path f = dir / "rajz.dxf";
  ExportDxf(f, plan.CAD, {1, Nearest});
  const std::string out = Shell("ogrinfo -ro -al " + f.string() + " 2>&1");
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  // GDAL prints coordinates without trailing zeros, so 650000.500 in the file reads 650000.5 here.
  EXPECT_NE(out.find("LINESTRING (650000.5 230000.25,650000 230000)"), std::string::npos) << out;
  EXPECT_NE(out.find("Text (String) = SV1"), std::string::npos) << out;
}

TEST_F(Exports, ImportedBlockIsDefinedWhereItIsInserted) {
  TSourceBlock b;
  b.Name = "FA";
  b.AddCircle({0, 0}, 1);
  b.AddLine({-1, 0}, {1, 0});
  // Comes after the last element, because the box has to cover the whole symbol.
  b.ComputeBox();
  plan.CAD.DefineBlock(b);
  plan.CAD.CurrentLayer = 0;
  // The reference goes by name, so the block must already be defined. It lands on current layer 0,
  // which gives Kovandor_Alappontok in the INSERT record.
  plan.CAD.AddBlockRef(1, "FA", {10, 10}, 0, 1);
  const std::string dxf = BuildDxf(plan.CAD, {1, Nearest});
  // Elements inside a block stand on DXF layer 0, which makes them take on the layer of the INSERT
  // that shows them.
  EXPECT_NE(dxf.find("  0\r\nBLOCK\r\n  8\r\n0\r\n  2\r\nFA\r\n"), std::string::npos);
  EXPECT_NE(dxf.find("  0\r\nCIRCLE\r\n  8\r\n0\r\n 10\r\n0.0\r\n 20\r\n0.0\r\n 30\r\n0.0\r\n 40\r\n1.0\r\n"),
            std::string::npos);
  EXPECT_NE(dxf.find("  0\r\nINSERT\r\n  8\r\nKovandor_Alappontok\r\n  2\r\nFA\r\n"), std::string::npos);
}

TEST_F(Exports, HungarianTextsAreCp1250) {
  plan.AddVectText("Kőház ű", Pt("", 1, 1), 0, 1, 0, jhLeft, jvBottom, 0);
  const std::string dxf = BuildDxf(plan.CAD, {1, Nearest});
  // Texts are UTF-8 in memory but one byte a letter in the file: ő is C5 91 in memory and F5 in
  // cp1250. The CR LF in the search shows that the value ends there.
  EXPECT_NE(dxf.find(Utf8ToCp1250("Kőház ű") + "\r\n"), std::string::npos);
}

// ---- background DXF ----------------------------------------------------------------------------

const TLayer* LayerNamed(const TDrawing& d, const std::string& name, int* index = nullptr) {
  // The first layer with the name wins. When none has it, index is left untouched and null is
  // returned, which is why callers start their index at -1.
  for (int i = 0; i < 256; ++i)
    if (d.Layers[static_cast<size_t>(i)].Name == name) {
      if (index) *index = i;
      return &d.Layers[static_cast<size_t>(i)];
    }
  return nullptr;
}

TEST_F(Exports, BackgroundWrittenByEzdxfLandsOnItsOwnLayers) {
  if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const fs::path f = dir / "hatter.dxf";
  Shell(kPython + " " + kCheck.string() + " background " + f.string());
  ASSERT_TRUE(fs::exists(f));
  TDrawing& d = plan.CAD;
  // Hands out the layer indices for imported files. The same object must serve both imports below,
  // or the second file would be given the first one's layers again.
  TBackgroundLayers free;
  int32_t id = 100;
  const TDxfImportResult r = ImportDxf(f, d, free, id);
  ASSERT_EQ(r.Error, "");
  ASSERT_GE(r.Layers.size(), 3u);
  // Background layers begin at index 32, clear of the plan view's own. The first one taken bears
  // the file's name and receives objects whose layer the file does not define.
  EXPECT_EQ(r.Layers[0], 32);
  EXPECT_EQ(d.Layers[32].Name, "hatter.dxf");
  for (size_t i = 1; i < r.Layers.size(); ++i) EXPECT_EQ(r.Layers[i], 32 + i);
  int epulet = -1, ut = -1;
  ASSERT_TRUE(LayerNamed(d, "Épület", &epulet));
  ASSERT_TRUE(LayerNamed(d, "Út", &ut));
  EXPECT_EQ(d.Layers[static_cast<size_t>(epulet)].PenColor, clRed);
  EXPECT_EQ(d.Layers[static_cast<size_t>(ut)].PenColor, clBlue);
  // Counts what arrives under a short key. Checks inside the loop judge only objects that exist;
  // the counts afterwards catch a missing or doubled one.
  std::map<std::string, int> seen;
  for (const TObject& o : d.Objects()) {
    const std::string& layer = d.Layers[o.Layer].Name;
    switch (o.Kind) {
      case TObjKind::Line:
        // The line starting at 1,1 was put on a layer that the file's table lacks; its start point
        // tells it from the ordinary line.
        if (o.Points[0] == TPoint2D{1, 1}) {
          EXPECT_EQ(layer, "hatter.dxf") << "a layer not in the table goes to the file's";
          ++seen["lost"];
        } else {
          EXPECT_EQ(layer, "Épület");
          ++seen["line"];
        }
        break;
      case TObjKind::Circle:
        EXPECT_EQ(layer, "Út");
        EXPECT_DOUBLE_EQ(o.Radius, 2);
        ++seen["circle"];
        break;
      case TObjKind::Arc:
        // Only the sweep is compared, a quarter turn in radians, so the start angle may be
        // expressed in any equivalent way.
        EXPECT_NEAR(o.EndAngle - o.StartAngle, M_PI / 2, 1e-9);
        ++seen["arc"];
        break;
      case TObjKind::Ellipse:
        EXPECT_DOUBLE_EQ(o.Ratio, 0.5);
        ++seen["ellipse"];
        break;
      case TObjKind::Polygon:
        EXPECT_EQ(o.Points.size(), 3u);
        ++seen["polygon"];
        break;
      case TObjKind::VectText:
        if (o.Text == "Kőház ű") {
          EXPECT_DOUBLE_EQ(o.Height, 2.5);
          EXPECT_NEAR(o.Rotation, M_PI / 2, 1e-9);
          EXPECT_EQ(o.Origin, (TPoint2D{3, 4}));
          ++seen["text"];
        } else {
          EXPECT_EQ(o.Text, "Első\nsor") << "a paragraph break is a line break";
          EXPECT_EQ(o.VertJust, jvTop);
          ++seen["mtext"];
        }
        break;
      case TObjKind::Block:
        EXPECT_EQ(d.Block(o.Block).Name, "FA");
        EXPECT_NEAR(o.Rotation, M_PI / 6, 1e-9);
        EXPECT_EQ(d.Block(o.Block).Elems.size(), 2u);
        ++seen["insert"];
        break;
      default:
        break;
    }
  }
  // The map's operator[] gives 0 for a key not met, so a kind that was lost fails with its name.
  for (const char* k : {"lost", "line", "circle", "arc", "ellipse", "polygon", "text", "mtext", "insert"})
    EXPECT_EQ(seen[k], 1) << k;

  // A second file takes the next layers; the first keeps its own after the drawing is emptied.
  d.Clear();
  // The same file again, into the same drawing: Clear removed the objects, but FA is still
  // defined, so the new block has to be called FA~2.
  const TDxfImportResult r2 = ImportDxf(f, d, free, id);
  ASSERT_EQ(r2.Error, "");
  EXPECT_EQ(r2.Layers[0], r.Layers.back() + 1);
  EXPECT_EQ(d.Layers[32].Name, "hatter.dxf");
  EXPECT_EQ(d.Block(d.FindBlock("FA~2")).Name, "FA~2") << "a block name met again gets a suffix";
}

TEST_F(Exports, NoFreeLayerRefusesTheFile) {
  const fs::path f = dir / "a.dxf";
  // A valid file with a single line, so that a refusal can come only from the lack of layers.
  WriteFileAtomic(f, "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n0\nENDSEC\n0\nEOF\n");
  TBackgroundLayers free;
  // Take returns a negative number once nothing is left; the loop uses up every free layer.
  while (free.Take() >= 0) {
  }
  int32_t id = 0;
  const auto before = plan.CAD.Objects().size();
  const TDxfImportResult r = ImportDxf(f, plan.CAD, free, id);
  EXPECT_FALSE(r.Error.empty());
  EXPECT_EQ(plan.CAD.Objects().size(), before);
}

// Files made to break a reader: each gives a message or a bounded drawing, never a crash.
TEST_F(Exports, CraftedDxfFilesAreSafe) {
  // Wraps body in a block with its base point at 0,0. DXF is pairs of lines, a group code and then
  // its value, so body must consist of whole pairs.
  auto block = [](const std::string& name, const std::string& body) {
    return "0\nBLOCK\n8\n0\n2\n" + name + "\n70\n0\n10\n0\n20\n0\n" + body + "0\nENDBLK\n";
  };
  auto insert = [](const std::string& name) { return "0\nINSERT\n8\n0\n2\n" + name + "\n10\n0\n20\n0\n"; };
  std::string chain;
  // B0 inserts B1 and so on until B29 inserts B30, the only block with a line: nesting without a
  // cycle, which a check against self-reference alone would let through.
  for (int i = 0; i < 30; ++i) chain += block("B" + std::to_string(i), insert("B" + std::to_string(i + 1)));
  chain += block("B30", "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n");
  // Six levels of blocks that hold only a hundred inserts of the next, the last one empty.
  std::string fan;
  // Full expansion would visit 100^6 = 10^12 inserts and still add no object, so a limit on
  // objects alone would not stop it; the work itself has to be bounded.
  for (int i = 0; i < 6; ++i) {
    std::string body;
    for (int k = 0; k < 100; ++k) body += insert("F" + std::to_string(i + 1));
    fan += block("F" + std::to_string(i), body);
  }
  fan += block("F6", "");
  // Each text aims at one habit of a reader. Group 90 promises two billion vertices where one
  // follows, so reserving by that count would fail. An angle of 1e300 does not change when 360 is
  // subtracted, so reducing it turn by turn would not end. 1e400 is beyond the range of a double.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"garbage", "this is not a drawing\n\x01\x02\xff"},
      {"huge vertex count", "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\n0\n90\n2000000000\n70\n1\n10\n0\n20\n0\n"
                            "0\nENDSEC\n0\nEOF\n"},
      {"self insert", "0\nSECTION\n2\nBLOCKS\n" + block("A", insert("A")) + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
                          insert("A") + "0\nENDSEC\n0\nEOF\n"},
      {"mutual insert", "0\nSECTION\n2\nBLOCKS\n" + block("A", insert("B")) + block("B", insert("A")) +
                            "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + insert("A") + "0\nENDSEC\n0\nEOF\n"},
      {"deep nesting", "0\nSECTION\n2\nBLOCKS\n" + chain + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + insert("B0") +
                           "0\nENDSEC\n0\nEOF\n"},
      {"fan-out of empty blocks", "0\nSECTION\n2\nBLOCKS\n" + fan + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
                                      insert("F0") + "0\nENDSEC\n0\nEOF\n"},
      {"line not numbers", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\nnan\n20\n0\n11\ninf\n21\n1\n"
                           "0\nENDSEC\n0\nEOF\n"},
      {"huge angles", "0\nSECTION\n2\nENTITIES\n0\nARC\n8\n0\n10\n0\n20\n0\n40\n1\n50\n1e300\n51\n0\n"
                      "0\nELLIPSE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n0\n40\n0.5\n41\n1e300\n42\n0\n"
                      "0\nENDSEC\n0\nEOF\n"},
      {"huge angles in a block",
       "0\nSECTION\n2\nBLOCKS\n" +
           block("H", "0\nARC\n8\n0\n10\n0\n20\n0\n40\n1\n50\n0\n51\n1e12\n0\nELLIPSE\n8\n0\n"
                      "10\n0\n20\n0\n11\n1\n21\n0\n40\n0.5\n41\n0\n42\n1e12\n") +
           "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + insert("H") + "0\nENDSEC\n0\nEOF\n"},
      {"cut short", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n"},
      {"not numbers", "0\nSECTION\n2\nENTITIES\n0\nCIRCLE\n8\n0\n10\nnan\n20\ninf\n40\n-5\n0\nTEXT\n8\n0\n10\n1e400\n"
                      "20\n0\n40\n1\n1\nx\n0\nENDSEC\n0\nEOF\n"},
      {"bad group code", "zz\nSECTION\n"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    const fs::path f = dir / "crafted.dxf";
    WriteFileAtomic(f, text);
    TDrawing d;
    TBackgroundLayers free;
    int32_t id = 0;
    const TDxfImportResult r = ImportDxf(f, d, free, id);
    // Two is the most that any case holds directly among its entities, for instance the arc and
    // the ellipse of the huge angles. The new drawing for each case keeps the counts apart.
    EXPECT_LE(d.ObjectsCount(), 2) << r.Error;
    for (const TObject& o : d.Objects())
      for (TPoint2D p : o.Points) EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
  }
  const fs::path none = dir / "missing.dxf";
  TDrawing d;
  TBackgroundLayers free;
  int32_t id = 0;
  // A missing file is reported through Error like a bad one, not by an exception.
  EXPECT_FALSE(ImportDxf(none, d, free, id).Error.empty());
}

// ---- KML ---------------------------------------------------------------------------------------

const char* const kKmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\r\n"
    "<Document>\r\n"
    "\t<Style id=\"alappont\">\r\n"
    "\t\t<IconStyle>\r\n"
    "\t\t\t<scale>1.0</scale>\r\n"
    "\t\t\t<Icon>\r\n"
    "\t\t\t\t<href>http://icons.example/mapfiles/kml/shapes/triangle.png</href>\r\n"
    "\t\t\t</Icon>\r\n"
    "\t\t</IconStyle>\r\n"
    "\t</Style>\r\n"
    "\t<Style id=\"reszletpont\">\r\n"
    "\t\t<IconStyle>\r\n"
    "\t\t\t<scale>0.5</scale>\r\n"
    "\t\t\t<Icon>\r\n"
    "\t\t\t\t<href>http://icons.example/mapfiles/kml/shapes/donut.png</href>\r\n"
    "\t\t\t</Icon>\r\n"
    "\t\t</IconStyle>\r\n"
    "\t</Style>\r\n"
    "<Folder>\r\n";

// The conversion here is linear so that results can be checked by hand: 100000 m is one degree,
// with 47, 19 at X 230000, Y 650000. X drives the latitude and Y the longitude; 650010, 230010
// gives 47.0001, 19.0001.
TKmlEnv StubKml() {
  TKmlEnv env;
  env.IconServer = "http://icons.example";
  env.Nearest = [](TKoord& p, double y, double x) { FindNearestPoint(p, y, x); };
  env.ToWgs = [](double y, double x, double& lat, double& lon) {
    lat = 47 + (x - 230000) / 1e5;
    lon = 19 + (y - 650000) / 1e5;
    return true;
  };
  return env;
}

TEST_F(Exports, EmptyDrawingKml) {
  TDrawing d;
  EXPECT_EQ(BuildGrafikaKml(d, StubKml()), std::string(kKmlHead) + "</Folder>\r\n</Document>\r\n</kml>\r\n");
}

TEST_F(SyntheticDrawing, KmlPlacemarksInTheirLayout) {
  // A symbol of a kind that makes no placemark, set on point 17 as well; if it were exported, the
  // count of four below would fail.
  plan.AddBlock("rptmer", Pt("", 650010, 230010), 0, 4);
  const std::string kml = BuildGrafikaKml(plan.CAD, StubKml());
  // Lines of hidden layers go too.
  EXPECT_NE(kml.find("<Placemark>\r\n  <LineString>\r\n    <coordinates>\r\n"
                     "        19.000005,47.000003,0 19.000000,47.000000,0\r\n"
                     "      </coordinates>\r\n    </LineString>\r\n</Placemark>\r\n"),
            std::string::npos)
      << kml;
  // This is the line from 1,1 to 2,2 on the switched-off layer: 19 - 649999/100000 = 12.500010 and
  // 47 - 229999/100000 = 44.700010.
  EXPECT_NE(kml.find("        12.500010,44.700010,0 12.500020,44.700020,0\r\n"), std::string::npos) << kml;
  // Both name and place come from point 17. The drawn position, 650010.2, would have given
  // 19.000102.
  EXPECT_NE(kml.find("<Placemark>\r\n  <name>17</name>\r\n    <styleUrl>#reszletpont</styleUrl>\r\n  <Point>\r\n"
                     "    <coordinates>\r\n        19.000100,47.000100,0\r\n    </coordinates>\r\n  </Point>\r\n"
                     "</Placemark>\r\n"),
            std::string::npos)
      << kml;
  EXPECT_NE(kml.find("  <name>A&amp;B</name>\r\n    <styleUrl>#alappont</styleUrl>"), std::string::npos) << kml;
  size_t placemarks = 0;
  for (size_t p = kml.find("<Placemark>"); p != std::string::npos; p = kml.find("<Placemark>", p + 1)) ++placemarks;
  EXPECT_EQ(placemarks, 4u) << "two lines, two point symbols; rptmer adds nothing";

  const fs::path f = dir / "rajz.kml";
  ExportGrafikaKml(f, plan.CAD, StubKml());
  // Parsed before the skip below, so well-formed XML is demanded even where GDAL is not installed.
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(f.c_str()));
  if (!Have("ogrinfo --version")) GTEST_SKIP() << "gdal-bin is not installed";
  const std::string out = Shell("ogrinfo -ro -al " + f.string() + " 2>&1");
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  EXPECT_NE(out.find("Name (String) = A&B"), std::string::npos) << out;
  EXPECT_NE(out.find("POINT Z (19.0001 47.0001 0)"), std::string::npos) << out;
}

TEST_F(Exports, KmlWithoutConversionWritesNothing) {
  plan.AddLine(Pt("", 650000, 230000), Pt("", 650001, 230001), 4);
  TKmlEnv env = StubKml();
  // A conversion that reports failure must stop the whole export, and before the target file
  // appears.
  env.ToWgs = [](double, double, double&, double&) { return false; };
  const fs::path f = dir / "x.kml";
  EXPECT_THROW(ExportGrafikaKml(f, plan.CAD, env), FormatError);
  EXPECT_FALSE(fs::exists(f));
}

// A table made from a known 7-parameter set: the automatic conversion gives that set's places.
TEST_F(Exports, KmlThroughATableFromASevenParameterSet) {
  jengine::TJDLLServer j;
  j.Connect();
  TSevenPrm seven;
  seven.dx = 52.684;
  seven.dy = -71.194;
  seven.dz = -13.975;
  seven.rx = -0.312;
  seven.ry = -0.1063;
  seven.rz = -0.3729;
  // m is the scale factor itself, so 1.0191 parts per million are added to 1.
  seven.m = 1 + 1.0191e-6;
  TWgsEovTable table;
  // A 5 by 5 grid at 5 km steps, Y 640000 to 660000 and X 220000 to 240000. The heights take seven
  // values from 100 to 682, so the points do not lie on one level.
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 5; ++k) {
      TWgsEovBuiltinPoint p;
      p.Y = 640000 + 5000 * i;
      p.X = 220000 + 5000 * k;
      p.H = 100 + 97 * ((i * 5 + k) % 7);
      EovToWgs7(j, seven, p.Y, p.X, p.H, p.Xw, p.Yw, p.Zw);
      p.Psz = "T" + std::to_string(i * 5 + k);
      table.push_back(p);
    }
  // A grid point, a place between grid points and one near the edge, all inside the table's area.
  for (const auto& [y, x] : {std::pair{650000.0, 230000.0}, {652345.5, 231234.25}, {641000.0, 238000.0}}) {
    double phi = 0, lam = 0;
    ASSERT_TRUE(EovToWgsLatLon(j, table, y, x, phi, lam));
    double xw, yw, zw, phi7, lam7, h7;
    // The table conversion takes no height, so the reference is worked out at height 0.
    EovToWgs7(j, seven, y, x, 0, xw, yw, zw);
    EurToWgs(xw, yw, zw, &phi7, &lam7, &h7);
    // 1e-6 degree is about 0.1 m on the ground.
    EXPECT_NEAR(phi * 180 / M_PI, phi7 * 180 / M_PI, 1e-6);
    EXPECT_NEAR(lam * 180 / M_PI, lam7 * 180 / M_PI, 1e-6);
  }
  // Seven of the 25 points are too few for the automatic conversion, which must then return false
  // instead of giving a poor position.
  TWgsEovTable seven_points(table.begin(), table.begin() + 7);
  double phi, lam;
  EXPECT_FALSE(EovToWgsLatLon(j, seven_points, 650000, 230000, phi, lam));
}

// ---- ITR ---------------------------------------------------------------------------------------

struct Itr : Exports {
  void SetUp() override {
    Exports::SetUp();
    m.DefaultMapping();
  }
  // Builds one of the two formats and cuts it into records, without their CR LF. The output is
  // turned from cp1250 into UTF-8 so that it compares with the literals in this source.
  std::vector<std::string> Records(bool v3) {
    TItrEnv env{Nearest, {}};
    const std::string s = Cp1250ToUtf8(v3 ? BuildItr3(plan.CAD, m, env) : BuildItr25(plan.CAD, m, env));
    std::vector<std::string> lines;
    size_t pos = 0;
    for (size_t e; (e = s.find("\r\n", pos)) != std::string::npos; pos = e + 2) lines.push_back(s.substr(pos, e - pos));
    // pos stands just after the last CR LF, so any text left without an ending makes it differ
    // from the size.
    EXPECT_EQ(pos, s.size()) << "every record ends CR LF";
    return lines;
  }
  TItrMapping m;
};

TEST_F(Itr, RecordsOfWorkedExamples) {
  plan.AddLine(Pt("", 650000.5, 230000.25), Pt("", 650000, 230000), 4);
  plan.AddBlock("rpt", Pt("", 650010.2, 230010), 0, 1);
  plan.AddVectText("12.34", Pt("", 650005, 230005), 0, 1, M_PI / 2, jhLeft, jvBottom, 5);  // Kovandor_Meresivonal
  plan.AddVectText("5.00", Pt("", 650006, 230006), 0, 1, 0, jhLeft, jvBottom, 15);        // ..._jk
  plan.AddText("T1", 2, Pt("", 650010, 230005), 3, "Arial");
  auto r25 = Records(false), r3 = Records(true);
  // One header and five objects.
  ASSERT_EQ(r25.size(), 6u);
  ASSERT_EQ(r3.size(), 6u);
  EXPECT_EQ(r25[0], "1 Kovandor ITR 2.5 ASCII Export v1.0");
  EXPECT_EQ(r25[1], "20 0 650000.500 230000.250 0 650000.000 230000.000 4 4 0.000 0.000 0 0 ");
  // After the angle come the layer, 1, and then rpt's type and number, 1 and 2, from the block
  // mapping. The place is point 17 again, not 650010.2.
  EXPECT_EQ(r25[2], "30 0 650010.000 230010.000 0.000000 1 1 2");
  // ITR 2.5 writes angles in radians and 3.x in degrees, so the same text has 1.570796 here and
  // 90.000000 in its 340 record. The 3 is the label style, which moves behind the angle in 3.x.
  EXPECT_EQ(r25[3], "40 3 650005.000 230005.000 1.570796 5 5 12.34");
  // The _jk layer has no style row and so gets style 0, yet it shares layer number 5 with
  // Kovandor_Meresivonal.
  EXPECT_EQ(r25[4], "40 0 650006.000 230006.000 0.000000 5 5 5.00");
  EXPECT_EQ(r25[5], "40 4 650011.000 230005.000 0.000000 2 2 T1");
  EXPECT_EQ(r3[0], "301 Kovandor ITR 3.x ASCII Export v1.0.1 (2006.06.30)");
  EXPECT_EQ(r3[1], "320 0 650000.500 230000.250 0.00 0 0 650000.000 230000.000 0.00 0 4 4 4");
  EXPECT_EQ(r3[2], "330 650010.000 230010.000 0.000000 1 1 2");
  EXPECT_EQ(r3[3], "340 650005.000 230005.000 90.000000 3 5 5 0 0 0 0 12.34");
  EXPECT_EQ(r3[5], "340 650011.000 230005.000 0.000000 4 2 2 0 0 0 0 T1");

  // The third value is a rotation in degrees that is added to the symbol's own, here 0; the 2.5
  // record must convert it to radians.
  m.Blocks[1].Values[2] = 90;  // rpt turned by 90 degrees
  plan.CAD.Layers[2].Visible = false;
  r25 = Records(false);
  r3 = Records(true);
  EXPECT_EQ(r25[2], "30 0 650010.000 230010.000 1.570796 1 1 2");
  EXPECT_EQ(r3[2], "330 650010.000 230010.000 90.000000 1 1 2");
  EXPECT_EQ(r25.size(), 5u) << "the hidden layer's text is left out";
}

TEST_F(Itr, LookupsWithoutARowGiveZero) {
  // The name is in capitals: the lookup ignores case.
  EXPECT_EQ(m.LayerIndex("KOVANDOR_RESZLETMERES"), 4);
  EXPECT_EQ(m.LayerIndex("Kovandor_Atnevezett"), 0);
  EXPECT_EQ(m.StyleIndex("Kovandor_Ortogonalispont"), 3);
  EXPECT_EQ(m.StyleIndex("Kovandor_Sokszogvonal"), 6);
  EXPECT_EQ(m.StyleIndex("Kovandor_Meresivonal_jk"), 0);
  EXPECT_EQ(m.BlockType("FA"), 0);
  EXPECT_EQ(m.BlockNumber("SVVP"), 12);
}

TEST_F(Itr, KvieRoundTripReadByAnIndependentReader) {
  // Values at the ends of their ranges, 256, 64, 255 and -360, must be accepted and survive the
  // round trip; the test of bad values goes one step beyond such limits.
  m.Layers[0].Values[0] = 256;
  m.Blocks[3].Values = {64, 255, -360};
  const fs::path f = dir / "a.kvie";
  // The target already exists, so saving has to replace its content completely.
  WriteFileAtomic(f, "old");
  SaveMapping(m, f);
  TItrMapping back;
  back.DefaultMapping();
  LoadMapping(back, f);
  EXPECT_EQ(back.IniText(), m.IniText());
  if (!Have(kPython + " -c 'import zlib'")) GTEST_SKIP();
  const std::string out = Shell(kPython + " " + kCheck.string() + " kvie " + f.string() + " 2>&1");
  // The script unpacks the archive without this program's code and checks checksums and size, so
  // an error shared by SaveMapping and LoadMapping cannot cancel itself out.
  EXPECT_NE(out.find("archive_crc_ok True\ncount 1\nentry kvie1 level 3 crc_ok True size_ok True\n[Layer]\r\n"
                     "Alappontok=256\r\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[Block]\r\napt=1,1,0\r\nrpt=1,2,0\r\nnyil=1,3,0\r\nrptmer=64,255,-360\r\n"), std::string::npos)
      << out;
}

TEST_F(Itr, KvieValuesMissingFieldsAndSections) {
  // Section and key names are matched without regard to case, plain LF line ends will do, and a
  // key that is no known block, fa, is passed over.
  m.ReadIniText("[layer]\nalappontok=7\n[Block]\nRPT=3,4\nfa=9,9,9\n");
  EXPECT_EQ(m.Layers[0].Values[0], 7);
  EXPECT_EQ(m.Styles[0].Values[0], 1) << "no Style section: every label row 1";
  EXPECT_EQ(m.Blocks[1].Values, (std::vector<int>{3, 4, 0})) << "two fields: rotation 0";
  EXPECT_EQ(m.Blocks[0].Values, (std::vector<int>{1, 1, 0})) << "a missing key: 1,1";
}

TEST_F(Itr, BadKvieValuesRefuseTheFile) {
  // Together with the accepted limits this fixes the ranges: layers 1 to 256, labels at most 64
  // and whole numbers only, block type at most 64, number at most 255, rotation at most 360. A
  // block takes two or three fields; one or four are refused.
  const std::pair<const char*, const char*> cases[] = {
      {"[Layer]\nAlappontok=0\n", "Alappontok"},     {"[Layer]\nSzelveny=257\n", "Szelveny"},
      {"[Style]\nMeret=65\n", "Meret"},              {"[Style]\nMeret=2.5\n", "Meret"},
      {"[Block]\napt=65,1,0\n", "apt"},              {"[Block]\nrpt=1,256,0\n", "rpt"},
      {"[Block]\nsvvp=1,1,361\n", "svvp"},           {"[Block]\nsvkp=1,1,0,5\n", "svkp"},
      {"[Block]\norker=1\n", "orker"},               {"[Layer]\nKulsoirany=abc\n", "Kulsoirany"},
  };
  for (const auto& [text, key] : cases) {
    TItrMapping mm;
    mm.DefaultMapping();
    const std::string before = mm.IniText();
    try {
      mm.ReadIniText(text);
      ADD_FAILURE() << text;
    } catch (const FormatError& e) {
      // The message must name the offending key, so that the user can find the line to correct.
      EXPECT_NE(std::string(e.what()).find(key), std::string::npos) << e.what();
    }
    // Reading is all or nothing: a refused text leaves every row at its former value.
    EXPECT_EQ(mm.IniText(), before) << text;
  }
  // A file that is no archive leaves the mapping as it was.
  const fs::path f = dir / "bad.kvie";
  WriteFileAtomic(f, "not an archive");
  const std::string before = m.IniText();
  EXPECT_ANY_THROW(LoadMapping(m, f));
  EXPECT_EQ(m.IniText(), before);
}

}  // namespace
