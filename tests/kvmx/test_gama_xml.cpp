#include "kvmx/gama_xml.h"

#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"
#include "kvmx_fixtures.h"

using namespace kv;
using kvtest::Data;

namespace {

class GamaXml : public kvtest::KvmxTest {};

const char* const kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE gama-xml SYSTEM \"gama-local.dtd\">\n"
    "<gama-local version=\"2.0\">\n<network>\n<points-observations>\n";

}  // namespace

// A code-page-1250 network: attributes in either order, several elements on one line, a second
// direction to a target, a point name with "/", a sexagesimal value, a distance without direction.
TEST_F(GamaXml, Network) {
  TJkv r;
  ASSERT_TRUE(ImportGamaXmlMjk(Data("gama/halozat.gkf"), r, false)) << ImportNoteText();
  ASSERT_EQ(r.ApCount, 2);
  ASSERT_EQ(r.MpCount, 6);
  const TJkvAp& s = r.Ap[1];
  EXPECT_EQ(s.Psz, "A");
  EXPECT_EQ(s.Zk, kJkvNoValue);
  EXPECT_EQ(s.Tag, 1);
  EXPECT_EQ(s.Mjk, "halozat.gkf");
  EXPECT_EQ(r.Ap[2].Psz, "BŐ");  // decoded by the declared encoding, upper-cased as stored

  const TJkvMp& b = r.Mp[1];
  EXPECT_EQ(b.Ap, 1);
  EXPECT_EQ(b.Psz, "B");
  EXPECT_EQ(b.Apt, 1);
  EXPECT_EQ(b.L, 0.0);
  EXPECT_EQ(b.Z, 90.0);
  EXPECT_DOUBLE_EQ(b.T, 100.5);  // the first direction to B takes its distance
  EXPECT_EQ(b.L1, kJkvNoValue);
  const TJkvMp& c = r.Mp[2];
  EXPECT_EQ(c.Psz, "C");
  EXPECT_DOUBLE_EQ(c.L, 90.0);
  EXPECT_DOUBLE_EQ(c.T, 250.125);
  EXPECT_EQ(r.Mp[3].Psz, "12/3");  // names kept whole
  EXPECT_EQ(r.Mp[3].T, kJkvNoValue);  // no distance is no value, not 0
  EXPECT_DOUBLE_EQ(r.Mp[4].L, 180.0);
  EXPECT_EQ(r.Mp[4].T, kJkvNoValue);
  EXPECT_EQ(r.Mp[5].L, kJkvNoValue);  // "12-30-00"
  EXPECT_EQ(r.Mp[6].Ap, 2);
  EXPECT_NEAR(r.Mp[6].L, 399.999 * 0.9, 1e-9);
  EXPECT_DOUBLE_EQ(r.Mp[6].T, 100.002);
  EXPECT_EQ(ImportSkippedCount(), 1u);  // the distance to X
}

TEST_F(GamaXml, ReachedThroughTheAutomaticImport) {
  TJkv r;
  ASSERT_TRUE(import_mjk_auto(Data("gama/halozat.gkf"), r, false)) << ImportNoteText();
  EXPECT_EQ(r.MpCount, 6);
  std::string name;
  GetMjkType(name, Data("gama/halozat.gkf"));
  EXPECT_EQ(name, "GaMa GKF");
}

TEST_F(GamaXml, BadContentFailsWithNote) {
  const std::string cases[] = {
      std::string(kHead) + "<obs from=\"A\">\n<direction to=\"B\" val=\"0.0\"\n</obs>\n",  // broken XML
      std::string(kHead) + "<obs from=\"A\"><direction to=\"B\" val=\"szaz\"/></obs>\n",
      std::string(kHead) + "<obs from=\"A\"><direction to=\"B\" val=\"1\"/><distance to=\"B\" val=\"x\"/></obs>\n",
      std::string("<?xml version=\"1.0\" encoding=\"KOI8-R\"?>\n") + (kHead + 39) +
          "<obs from=\"A\"><direction to=\"B\" val=\"1\"/></obs>\n</points-observations>\n</network>\n</gama-local>\n",
  };
  for (const std::string& text : cases) {
    const std::string f = kvtest::Scratch("hibas.gkf");
    kvtest::WriteBytes(f, text);
    TJkv r;
    EXPECT_FALSE(ImportGamaXmlMjk(f, r, false)) << text;
    EXPECT_NE(ImportFailureText().find("hibas.gkf"), std::string::npos) << ImportFailureText();
  }
}

TEST_F(GamaXml, Utf8FileReadsTheSame) {
  const std::string f = kvtest::Scratch("utf8.gkf");
  kvtest::WriteBytes(f, std::string(kHead) +
                            "<obs from=\"Bő\"><direction val=\"100\" to=\"Á\"/><distance to=\"Á\" val=\"2.5\"/></obs>\n"
                            "</points-observations>\n</network>\n</gama-local>\n");
  TJkv r;
  ASSERT_TRUE(ImportGamaXmlMjk(f, r, false)) << ImportNoteText();
  EXPECT_EQ(r.Ap[1].Psz, "BŐ");
  EXPECT_EQ(r.Mp[1].Psz, "Á");
  EXPECT_DOUBLE_EQ(r.Mp[1].T, 2.5);
}
