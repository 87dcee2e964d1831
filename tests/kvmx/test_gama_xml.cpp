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
  EXPECT_DOUBLE_EQ(r.Mp[5].L, 12.5);  // "12-30-00"
  EXPECT_EQ(r.Mp[6].Ap, 2);
  EXPECT_NEAR(r.Mp[6].L, 399.999 * 0.9, 1e-9);
  EXPECT_DOUBLE_EQ(r.Mp[6].T, 100.002);
  EXPECT_EQ(ImportSkippedCount(), 1u);  // the distance to X
}

// One network written twice: in d-m-s with negative gon values and blanks around a value, and in
// decimal gon. 1 gon is 0°54', so each pair of values is one angle exactly; a negative direction
// is the same direction turned round once.
TEST_F(GamaXml, SexagesimalAndNegativeValuesReadAsTheirGonTwin) {
  struct Want {
    const char* psz;
    double l, z, t;
  };
  const Want want[] = {
      {"B", 0.0, 90.0, kJkvNoValue},
      {"C", 90.45, 90.0, 250.125},     // 100.5 gon = 90-27-00; the zenith beside the distance is left out
      {"D", 187.65, 95.4, kJkvNoValue},  // 187-38-60.00 carries to 187°39'; zenith 106 gon = 95-24-00
      {"E", 360.0 - 11.11104, 90.0, kJkvNoValue},  // -12.3456 gon = 387.6544 gon
      {"F", 359.1, 90.0, kJkvNoValue},   // -0-54-00 = 399 gon
      {"G", 33.309, 90.0, kJkvNoValue},  // 33-18-32.4 = 37.01 gon
      {"B", 0.0, 90.0, kJkvNoValue},     // the angle B-C of 50 gon, a set-up of its own
      {"C", 45.0, 90.0, kJkvNoValue},
  };
  for (const char* name : {"gama/fokperc.gkf", "gama/ujfok.gkf"}) {
    SCOPED_TRACE(name);
    TJkv r;
    ASSERT_TRUE(ImportGamaXmlMjk(Data(name), r, false)) << ImportNoteText();
    ASSERT_EQ(r.ApCount, 2);
    EXPECT_EQ(r.Ap[1].Psz, "A");
    EXPECT_EQ(r.Ap[2].Psz, "A");
    ASSERT_EQ(r.MpCount, 8);
    for (int32_t j = 1; j <= 8; ++j) {
      const Want& w = want[j - 1];
      SCOPED_TRACE(j);
      EXPECT_EQ(r.Mp[j].Ap, j <= 6 ? 1 : 2);
      EXPECT_EQ(r.Mp[j].Psz, w.psz);
      EXPECT_NEAR(r.Mp[j].L, w.l, 1e-9);
      EXPECT_NEAR(r.Mp[j].Z, w.z, 1e-9);
      EXPECT_EQ(r.Mp[j].T, w.t);
    }
    // the zenith to C beside its horizontal distance, on line 16
    ASSERT_EQ(ImportSkippedTexts().size(), 1u);
    EXPECT_NE(ImportSkippedTexts()[0].find("16. sor"), std::string::npos) << ImportSkippedTexts()[0];
    EXPECT_NE(ImportSkippedTexts()[0].find("C pontra"), std::string::npos) << ImportSkippedTexts()[0];
    ASSERT_EQ(ImportAssumedTexts().size(), 1u);
    EXPECT_NE(ImportAssumedTexts()[0].find("17. sor"), std::string::npos) << ImportAssumedTexts()[0];
  }
}

// A value that is neither gon nor d-m-s ends the import, naming the element, the value and its line.
TEST_F(GamaXml, UnreadableAngleNamedWithItsLine) {
  const char* const values[][2] = {
      {"direction", "12-61-00"}, {"direction", "1-2-3-4"}, {"direction", "12.5g"}, {"direction", ""},
      {"z-angle", "95-24"},      {"angle", "-"},          {"direction", "7e306"}, {"direction", "0x10"},
      {"z-angle", "1e400"},
  };
  for (const auto& v : values) {
    const std::string el = std::string(v[0]) == "angle"
                               ? std::string("<angle bs=\"B\" fs=\"C\" val=\"") + v[1] + "\"/>"
                               : std::string("<") + v[0] + " to=\"B\" val=\"" + v[1] + "\"/>";
    const std::string f = kvtest::Scratch("szog.gkf");
    kvtest::WriteBytes(f, std::string(kHead) + "<obs from=\"A\">\n<direction to=\"B\" val=\"1\"/>\n" + el +
                              "\n</obs>\n</points-observations>\n</network>\n</gama-local>\n");
    TJkv r;
    EXPECT_FALSE(ImportGamaXmlMjk(f, r, false)) << el;
    const std::string& why = ImportFailureText();
    EXPECT_NE(why.find("szog.gkf 8. sor"), std::string::npos) << why;
    EXPECT_NE(why.find(std::string("<") + v[0] + ">"), std::string::npos) << why;
    EXPECT_NE(why.find(std::string("val=\"") + v[1] + "\""), std::string::npos) << why;
  }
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

// A set as other programs write it: names padded with blanks, distances before their directions,
// slope distances with the zenith angles of the same sights, a gon value with an exponent. Each
// sight keeps what the record can hold; what it cannot is named with its line.
TEST_F(GamaXml, EverySightOfASetReachesItsDirection) {
  const std::string f = kvtest::Scratch("sorrend.gkf");
  kvtest::WriteBytes(f, std::string(kHead) +                                  // lines 1-5
                            "<obs from=\" A \" from_dh=\"1.55\">\n"             // 6
                            "<distance to=\"B \" val=\"100.5\"/>\n"             // 7
                            "<s-distance to=\"C\" val=\"250.125\" to_dh=\"1.3\"/>\n"  // 8
                            "<direction to=\" B\" val=\"0\"/>\n"                // 9
                            "<z-angle to=\"C\" val=\"95.5\" to_dh=\"1.3\"/>\n"  // 10
                            "<direction to=\"C\" val=\"100\"/>\n"               // 11
                            "<s-distance to=\"D\" val=\"33.3\"/>\n"             // 12: no zenith
                            "<direction to=\"D\" val=\"200\"/>\n"               // 13
                            "<distance to=\"E\" val=\"10\"/>\n"                 // 14: beside s-distance
                            "<s-distance to=\"E\" val=\"10.1\"/>\n"             // 15
                            "<z-angle to=\"E\" val=\"99\"/>\n"                  // 16
                            "<direction to=\"E\" val=\"300\"/>\n"               // 17
                            "<s-distance to=\"F\" val=\"5\" to_dh=\"1\"/>\n"    // 18: another target height
                            "<z-angle to=\"F\" val=\"100\" to_dh=\"2\"/>\n"     // 19
                            "<direction to=\"F\" val=\"3.2e-05\"/>\n"           // 20
                            "<distance from=\"X\" to=\"B\" val=\"1\"/>\n"       // 21: another standpoint
                            "</obs>\n</points-observations>\n</network>\n</gama-local>\n");
  TJkv r;
  ASSERT_TRUE(ImportGamaXmlMjk(f, r, false)) << ImportNoteText();
  ASSERT_EQ(r.ApCount, 1);
  EXPECT_EQ(r.Ap[1].Psz, "A");
  EXPECT_DOUBLE_EQ(r.Ap[1].H, 1.55);
  const struct {
    const char* psz;
    double l, z, t, jm;
  } want[] = {
      {"B", 0.0, 90.0, 100.5, 0.0},         // horizontal, at a zenith of 90
      {"C", 90.0, 85.95, 250.125, 1.3},     // slope distance with its zenith (95.5 gon)
      {"D", 180.0, 90.0, kJkvNoValue, 0.0},
      {"E", 270.0, 89.1, 10.1, 0.0},
      {"F", 2.88e-5, 90.0, kJkvNoValue, 2.0},  // 3.2e-05 gon; the zenith alone, at its own height
  };
  ASSERT_EQ(r.MpCount, 5);
  for (int32_t j = 1; j <= 5; ++j) {
    const auto& w = want[j - 1];
    SCOPED_TRACE(w.psz);
    EXPECT_EQ(r.Mp[j].Psz, w.psz);
    EXPECT_EQ(r.Mp[j].Ap, 1);
    EXPECT_NEAR(r.Mp[j].L, w.l, 1e-12);
    EXPECT_NEAR(r.Mp[j].Z, w.z, 1e-12);
    EXPECT_EQ(r.Mp[j].T, w.t);
    EXPECT_DOUBLE_EQ(r.Mp[j].Jm, w.jm);
  }
  const std::vector<std::string>& notes = ImportSkippedTexts();
  std::string all;
  for (const std::string& n : notes) all += n + "\n";
  ASSERT_EQ(notes.size(), 4u) << all;
  for (const char* line : {"sorrend.gkf 12. sor", "sorrend.gkf 14. sor", "sorrend.gkf 18. sor", "sorrend.gkf 21. sor"})
    EXPECT_NE(all.find(line), std::string::npos) << line << "\n" << all;
  EXPECT_NE(all.find("D pontra mért ferde távolság kimaradt"), std::string::npos) << all;
  EXPECT_NE(all.find("E pontra mért vízszintes távolság kimaradt"), std::string::npos) << all;
}

// Every start of a file that gama-local reads is known to the automatic import: no declaration,
// a bare <gama-local> root, the namespace in single quotes, a byte-order mark, comments and
// processing instructions before the root, a DOCTYPE with an internal subset, the root's
// attributes on lines of their own, UTF-16. Other roots are not.
TEST_F(GamaXml, EveryStartOfAGamaLocalFileIsRecognised) {
  const std::string body =
      "<network>\n<points-observations>\n<obs from=\"A\"><direction to=\"B\" val=\"0\"/>"
      "<distance to=\"B\" val=\"12.5\"/></obs>\n</points-observations>\n</network>\n</gama-local>\n";
  const std::string ns = "http://www.gnu.org/software/gama/gama-local";
  auto utf16 = [](const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (const char c : ascii) out += std::string(1, c) + '\0';
    return out;
  };
  const struct {
    std::string text;
    bool known;
  } cases[] = {
      {"<gama-local>\n" + body, true},
      {"<?xml version=\"1.0\"?>\n<gama-local xmlns='" + ns + "'>\n" + body, true},
      {"\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?>\r\n<!-- mérés 2019 -->\r\n<?gama-local-x a?>\r\n"
       "<!DOCTYPE gama-local SYSTEM 'gama-local.dtd' [\n<!ENTITY e \"x>y\">\n]>\r\n"
       "<gama-local version=\"2.0\">\n" + body, true},
      {"<!-- első\n  <network> -->\n  <gama-local\n    xmlns=\"" + ns + "\"\n    version=\"2.0\">\n" + body, true},
      {"<gama-local\txmlns=\"" + ns + "\">" + body, true},
      {utf16("<gama-local>\n" + body), true},
      {"<gama-localx>\n" + body, false},
      {"<network>\n" + body, false},
      {"szöveg <gama-local>\n" + body, false},
      {"<!-- nincs vége <gama-local>\n" + body, false},
  };
  for (const auto& c : cases) {
    const std::string f = kvtest::Scratch("kezdet.gkf");
    kvtest::WriteBytes(f, c.text);
    SCOPED_TRACE(c.text.substr(0, 60));
    EXPECT_EQ(IsGamaXmlFile(f), c.known);
    std::string name = "x";
    GetMjkType(name, f);
    EXPECT_EQ(name, c.known ? "GaMa GKF" : "");
    if (!c.known) continue;
    TJkv r;
    ASSERT_TRUE(import_mjk_auto(f, r, false)) << ImportFailureText();
    ASSERT_EQ(r.MpCount, 1);
    EXPECT_DOUBLE_EQ(r.Mp[1].T, 12.5);
  }
}
