/*
 * Builds an in-memory AutoCAD from fake objects that share one log, and checks the point drawing
 * code by the exact calls it makes. The fixture hands the fake application over through
 * SetAcadFinder. AcadPrepare then sets up layers and the point block, and AcadInsertPointBlock or
 * AcadDrawPoint draws into the fake model space. Each fake turns its calls into text, so comparing
 * the log checks the arguments and the order together. AcadPrepare has to succeed before a drawing
 * call leaves any trace.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/acadauto.h"
#include "platform/acadpntdraw.h"

using namespace kv;

namespace {

// A recording AutoCAD: every call becomes one line of a log the tests compare.
struct Log {
  std::vector<std::string> lines;
  void Add(std::string s) { lines.push_back(std::move(s)); }
};

// Three decimals give a fixed text whatever the value: 650000.25 becomes 650000.250. Expected
// lines must be written the same way.
std::string P(const AcadPoint& p) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.3f %.3f %.3f)", p.x, p.y, p.z);
  return buf;
}

// The base is virtual so that a fake adding a second interface built on the same virtual base
// still has a single IAcadEntity, served by these overrides. The log is held by reference and must
// outlive the entity.
struct Entity : virtual IAcadEntity {
  Log& log;
  std::string what;
  Entity(Log& l, std::string w) : log(l), what(std::move(w)) {}
  void SetLayer(const std::string& layer) override { log.Add(what + " layer " + layer); }
  void SetAlignment(int a) override { log.Add(what + " alignment " + std::to_string(a)); }
  void SetTextAlignmentPoint(const AcadPoint& p) override { log.Add(what + " textalignmentpoint " + P(p)); }
  void Update() override { log.Add(what + " update"); }
};

struct Attribute : Entity, IAcadAttribute {
  std::string tag;
  Attribute(Log& l, std::string t) : Entity(l, "attrib " + t), tag(std::move(t)) {}
  std::string TagString() const override { return tag; }
  // The quotes make a text of one blank visible in the log.
  void SetTextString(const std::string& t) override { log.Add(what + " textstring \"" + t + "\""); }
};

// The three attributes are made here whatever the block definition holds, so a tag added to the
// definition needs its entry here too.
struct BlockRef : Entity, IAcadBlockReference {
  std::vector<std::shared_ptr<IAcadAttribute>> attrs;
  explicit BlockRef(Log& l) : Entity(l, "insert") {
    for (const char* t : {"PSZ", "JEL", "MAG"}) attrs.push_back(std::make_shared<Attribute>(l, t));
  }
  std::vector<std::shared_ptr<IAcadAttribute>> GetAttributes() override { return attrs; }
};

// Serves both as the model space and as a block definition; the name in front of each line tells
// where a call went, as in "ms addpoint" and "KOVANDOR_PONT addpoint".
struct Space : IAcadSpace {
  Log& log;
  std::string name;
  Space(Log& l, std::string n) : log(l), name(std::move(n)) {}
  std::string Name() const override { return name; }
  std::shared_ptr<IAcadEntity> AddPoint(const AcadPoint& p) override {
    log.Add(name + " addpoint " + P(p));
    return std::make_shared<Entity>(log, name + " point");
  }
  std::shared_ptr<IAcadEntity> AddText(const std::string& t, const AcadPoint& p, double h) override {
    // Heights go through std::to_string and so show six decimals, 0.5 as 0.500000, while points
    // show three.
    log.Add(name + " addtext \"" + t + "\" " + P(p) + " " + std::to_string(h));
    return std::make_shared<Entity>(log, name + " text");
  }
  std::shared_ptr<IAcadEntity> AddAttribute(double h, int mode, const std::string& prompt, const AcadPoint& p,
                                            const std::string& tag, const std::string& value) override {
    log.Add(name + " addattribute " + std::to_string(h) + " " + std::to_string(mode) + " " + prompt + " " + P(p) +
            " " + tag + " " + value);
    return std::make_shared<Entity>(log, name + " attdef " + tag);
  }
  std::shared_ptr<IAcadBlockReference> InsertBlock(const AcadPoint& p, const std::string& block, double sx,
                                                   double sy, double sz, double rot) override {
    // Of the three scales only sx is written, followed by the rotation.
    log.Add(name + " InsertBlock " + P(p) + " " + block + " " + std::to_string(sx) + " " + std::to_string(rot));
    return std::make_shared<BlockRef>(log);
  }
};

struct Layer : IAcadLayer {
  Log& log;
  std::string name;
  Layer(Log& l, std::string n) : log(l), name(std::move(n)) {}
  void SetColor(int c) override { log.Add("layer " + name + " color " + std::to_string(c)); }
};

struct LayerTable : IAcadLayers {
  Log& log;
  std::map<std::string, std::shared_ptr<Layer>> all;
  explicit LayerTable(Log& l) : log(l) {}
  std::shared_ptr<IAcadLayer> Add(const std::string& n) override {
    // A new name gets an empty slot that is filled at once; a known name gives back the same
    // layer. Adding writes nothing to the log, only setting the colour does.
    auto& slot = all[n];
    if (!slot) slot = std::make_shared<Layer>(log, n);
    return slot;
  }
};

struct BlockTable : IAcadBlocks {
  Log& log;
  std::vector<std::shared_ptr<Space>> items;
  // The table starts with one entry, so a drawing with the point block added counts 2.
  explicit BlockTable(Log& l) : log(l) { items.push_back(std::make_shared<Space>(l, "*Model_Space")); }
  int Count() const override { return static_cast<int>(items.size()); }
  std::shared_ptr<IAcadSpace> Item(int i) override { return items.at(static_cast<size_t>(i)); }
  std::shared_ptr<IAcadSpace> Add(const AcadPoint& o, const std::string& n) override {
    log.Add("blocks add " + P(o) + " " + n);
    // A repeated name is appended as well, so a block defined twice shows in Count().
    items.push_back(std::make_shared<Space>(log, n));
    return items.back();
  }
};

struct Document : IAcadDocument {
  std::shared_ptr<Space> ms;
  std::shared_ptr<LayerTable> layers;
  std::shared_ptr<BlockTable> blocks;
  explicit Document(Log& l)
      : ms(std::make_shared<Space>(l, "ms")), layers(std::make_shared<LayerTable>(l)), blocks(std::make_shared<BlockTable>(l)) {}
  std::shared_ptr<IAcadSpace> ModelSpace() override { return ms; }
  std::shared_ptr<IAcadLayers> Layers() override { return layers; }
  std::shared_ptr<IAcadBlocks> Blocks() override { return blocks; }
};

// A null doc stands for an AutoCAD that runs with no drawing open.
struct App : IAcadApplication {
  std::shared_ptr<Document> doc;
  std::shared_ptr<IAcadDocument> ActiveDocument() override { return doc; }
};

class AcadDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    app->doc = std::make_shared<Document>(log);
    SetAcadFinder([this] { return app; });
  }
  void TearDown() override {
    // The finder captured this fixture's address, so it is taken out before the fixture is
    // destroyed.
    SetAcadFinder({});
    AcadRelease();
  }
  // Declared before app so that it is destroyed after it: the fakes keep references to this log.
  Log log;
  std::shared_ptr<App> app = std::make_shared<App>();
};

}  // namespace

TEST(AcadStandIn, FindsNoAutoCad) {
  SetAcadFinder({});
  EXPECT_EQ(GetRunningAcad(), nullptr);
  EXPECT_FALSE(AcadPrepare());
  AcadDrawPoint("1", "", true, 1, 2, 3, 1);  // nothing prepared: nothing happens
}

TEST_F(AcadDraw, LayersAndTheBlockAreMadeOnceOverTwoRuns) {
  ASSERT_TRUE(AcadPrepare());
  // Alignment comes before the alignment point in each definition because AutoCAD takes that point
  // only for text that is not plainly left aligned.
  const std::vector<std::string> first = {
      "layer KOVANDOR_PT color 1", "layer KOVANDOR_PSZ color 2", "layer KOVANDOR_KOD color 3",
      "layer KOVANDOR_MAG color 4", "blocks add (0.000 0.000 0.000) KOVANDOR_PONT",
      "KOVANDOR_PONT addpoint (0.000 0.000 0.000)", "KOVANDOR_PONT point layer KOVANDOR_PT",
      "KOVANDOR_PONT addattribute 1.000000 0 psz (0.000 0.000 0.000) PSZ 0",
      "KOVANDOR_PONT attdef PSZ layer KOVANDOR_PSZ", "KOVANDOR_PONT attdef PSZ alignment 12",
      "KOVANDOR_PONT attdef PSZ textalignmentpoint (0.000 0.000 0.000)",
      "KOVANDOR_PONT addattribute 1.000000 0 jel (0.000 0.000 0.000) JEL 0",
      "KOVANDOR_PONT attdef JEL layer KOVANDOR_KOD", "KOVANDOR_PONT attdef JEL alignment 6",
      "KOVANDOR_PONT attdef JEL textalignmentpoint (0.000 0.000 0.000)",
      "KOVANDOR_PONT addattribute 1.000000 0 mag (0.000 0.000 0.000) MAG 0",
      "KOVANDOR_PONT attdef MAG layer KOVANDOR_MAG", "KOVANDOR_PONT attdef MAG alignment 8",
      "KOVANDOR_PONT attdef MAG textalignmentpoint (0.000 0.000 0.000)"};
  EXPECT_EQ(log.lines, first);
  log.lines.clear();
  ASSERT_TRUE(AcadPrepare());
  EXPECT_EQ(log.lines.size(), 4u);  // the layers again, no second block
  EXPECT_EQ(app->doc->blocks->Count(), 2);
  EXPECT_EQ(app->doc->layers->all.size(), 4u);
}

TEST_F(AcadDraw, BlockAndEntityModes) {
  ASSERT_TRUE(AcadPrepare());
  log.lines.clear();
  // 3D off: placed at z 0, the height attribute still shows 105.500.
  AcadInsertPointBlock("12", "K", false, 650000.25, 240000.5, 105.5, 2);
  // No code and Z 0: blank JEL and MAG.
  AcadInsertPointBlock("13", "", true, 1, 2, 0, 1);
  // Each insert gives six lines: the insertion, its layer, three attribute texts, and the update
  // last, once the texts are set.
  const std::vector<std::string> blocks = {
      "ms InsertBlock (650000.250 240000.500 0.000) KOVANDOR_PONT 2.000000 0.000000", "insert layer KOVANDOR_PT",
      "attrib PSZ textstring \"12\"", "attrib JEL textstring \"K\"", "attrib MAG textstring \"105.500\"",
      "insert update",
      "ms InsertBlock (1.000 2.000 0.000) KOVANDOR_PONT 1.000000 0.000000", "insert layer KOVANDOR_PT",
      "attrib PSZ textstring \"13\"", "attrib JEL textstring \" \"", "attrib MAG textstring \" \"", "insert update"};
  EXPECT_EQ(log.lines, blocks);
  log.lines.clear();
  // Entity mode, no code, Z 0: the point and its number text only.
  AcadDrawPoint("13", "", true, 1, 2, 0, 0.5);
  // Three lines for the point, then five for each text: creation, layer, alignment, alignment
  // point, update.
  const std::vector<std::string> plain = {
      "ms addpoint (1.000 2.000 0.000)", "ms point layer KOVANDOR_PT", "ms point update",
      "ms addtext \"13\" (1.000 2.000 0.000) 0.500000", "ms text layer KOVANDOR_PSZ", "ms text alignment 12",
      "ms text textalignmentpoint (1.000 2.000 0.000)", "ms text update"};
  EXPECT_EQ(log.lines, plain);
  log.lines.clear();
  AcadDrawPoint("14", "FA", true, 1, 2, 105.5, 1);
  // With a code and a height there are three texts, 18 lines in all. The third text starts at 3 +
  // 2 * 5 = 13, and its alignment is two lines on, at 15.
  EXPECT_EQ(log.lines.size(), 3u + 5u * 3u);
  EXPECT_EQ(log.lines[13], "ms addtext \"105.500\" (1.000 2.000 105.500) 1.000000");
  EXPECT_EQ(log.lines[15], "ms text alignment 8");
}

TEST_F(AcadDraw, NoActiveDocumentFails) {
  // The application is still found here, unlike in AcadStandIn; only its drawing is gone.
  app->doc.reset();
  EXPECT_FALSE(AcadPrepare());
}
