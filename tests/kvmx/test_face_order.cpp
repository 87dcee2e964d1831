// Every reader that pairs faces, with a target read in face II first and then in face I, and
// with a face I whose seconds were rounded to 60: one observation holding both faces, the same as
// when face I comes first; 61 seconds refuses the file naming the line.
#include <functional>
#include <string>

#include "common/atomicfile.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"
#include "kvmx_fixtures.h"

using namespace kv;
using kvtest::Dms;

namespace {

class FaceOrder : public kvtest::KvmxTest {};

using Reader = std::function<bool(const std::string&, TJkv&)>;

struct Book {
  const char* name;  // file name, with the extension the format has
  Reader read;
  std::string head;     // lines up to the sightings
  std::string faceTwo;  // P2 in face II: 270°19'00", zenith 270°, 10.000 m
  std::string faceOne;  // P2 in face I: 90-18-60 (90°19'00"), zenith 90°, 10.002 m
  std::string badLine;  // the face I with 61 seconds
  size_t faceLine;      // the line number of the first sighting
};

std::string Idex(const std::string& slope) {
  return "HEADER\r\nEND HEADER\r\nDATABASE\r\n  UNITS\r\n    LINEAR METRE;\r\n    ANGULAR dms;\r\n  END UNITS\r\n"
         "  THEODOLITE\r\n    SETUP\r\n      STN_ID \"1\";\r\n    END SETUP\r\n"
         "    SLOPE(TgtNo, TgtID, CfgNo, Hz, Vz, SDist, RefHt)\r\n" +
         slope + "    END SLOPE\r\n  END THEODOLITE\r\nEND DATABASE\r\n";
}

const Book kBooks[] = {
    {"p.rw5", [](const std::string& f, TJkv& r) { return import_rw5_mjk(f, r, true); },
     "JB,NMPROBA,DT06-21-2010\r\nMO,AD0,UN1,SF1.00000000,EC0,EO0.0,AU0\r\nOC,OP1,--\r\nLS,HI1.500,HR1.500\r\n",
     "BR,OP1,FP2,AR270.1900,ZE270.0000,SD10.000,--\r\n", "BD,OP1,FP2,AR90.1860,ZE90.0000,SD10.002,--\r\n",
     "BD,OP1,FP2,AR90.1861,ZE90.0000,SD10.002,--\r\n", 5},
    {"p.raw", [](const std::string& f, TJkv& r) { return import_surveypro_mjk(f, r, true); },
     "JB,NMPROBA,DT06-21-2010\r\nMO,AD0,UN1,SF1.00000000,EC0,EO0.0,AU0\r\nOC,OP1,--\r\nLS,HI1.500,HR1.500\r\n",
     "BR,OP1,FP2,AR270.1900,ZE270.0000,SD10.000\r\n", "OB,OP1,FP2,AR90.1860,ZE90.0000,SD10.002\r\n",
     "OB,OP1,FP2,AR90.1861,ZE90.0000,SD10.002\r\n", 5},
    {"p.gts7", [](const std::string& f, TJkv& r) { return import_gts_mjk(f, r); },
     "UNITS   M,D\r\nSTN     1,1.500,\r\nBS      2,1.500,\r\n", "SD      270.1900,270.0000,10.000\r\n",
     "SD      90.1860,90.0000,10.002\r\n", "SD      90.1861,90.0000,10.002\r\n", 4},
    {"p.txt", [](const std::string& f, TJkv& r) { return import_surveystar_mjk(f, r, true); },
     "JOB\r\nPROBA\r\nST,1,,1.500,,,,2010-06-21\r\n", "SS,2,,1.500,270.1900,270.0000,,,10.000\r\n",
     "SS,2,,1.500,90.1860,90.0000,,,10.002\r\n", "SS,2,,1.500,90.1861,90.0000,,,10.002\r\n", 4},
    {"p.scr", [](const std::string& f, TJkv& r) { return import_scr_mjk(f, r, true); }, "A,SET,1\r\nM,1,1,,1.500\r\n",
     "2,Ea,0,,1.500,0,10.000,270.0000,270.1900\r\n", "2,Ea,0,,1.500,0,10.002,90.0000,90.1860\r\n",
     "2,Ea,0,,1.500,0,10.002,90.0000,90.1861\r\n", 3},
    {"p.gsi", [](const std::string& f, TJkv& r) { return ImportLeica1610Mjk(f, r, true); },
     "110001+00000001 84..10+00000000 85..10+00000000\r\n",
     "110002+00000002 21.324+27019000 22.324+27000000 31..00+00010000\r\n",
     "110003+00000002 21.324+09018600 22.324+09000000 31..00+00010002\r\n",
     "110003+00000002 21.324+09018610 22.324+09000000 31..00+00010002\r\n", 2},
    {"p.idx", [](const std::string& f, TJkv& r) { return import_idex_mjk(f, r, true); }, "",
     "      2, \"2\", 1, 270.1900, 270.0000, 10.000, 1.500;\r\n", "      2, \"2\", 1, 90.1860, 90.0000, 10.002, 1.500;\r\n",
     "      2, \"2\", 1, 90.1861, 90.0000, 10.002, 1.500;\r\n", 13},
};

std::string Content(const Book& b, const std::string& sightings) {
  return std::string(b.name) == "p.idx" ? Idex(sightings) : b.head + sightings;
}

}  // namespace

TEST_F(FaceOrder, EveryReaderPairsFaceTwoBeforeFaceOne) {
  for (const Book& b : kBooks) {
    const std::string file = kvtest::Scratch(b.name);
    TJkv rec[2];
    for (int faceOneFirst = 0; faceOneFirst < 2; ++faceOneFirst) {
      kvtest::WriteBytes(file, Content(b, faceOneFirst ? b.faceOne + b.faceTwo : b.faceTwo + b.faceOne));
      TJkv& r = rec[faceOneFirst];
      ASSERT_TRUE(b.read(file, r)) << b.name << " " << ImportNoteText();
      ASSERT_EQ(r.ApCount, 1) << b.name;
      ASSERT_EQ(r.MpCount, 1) << b.name << " face I first: " << faceOneFirst;
      const TJkvMp& m = r.Mp[1];
      EXPECT_EQ(m.Ap, 1) << b.name;
      EXPECT_EQ(m.Psz, "2") << b.name;
      EXPECT_NEAR(m.L1, 90 + 19.0 / 60, 1e-9) << b.name;
      EXPECT_NEAR(m.L2, 270 + 19.0 / 60, 1e-9) << b.name;
      EXPECT_NEAR(m.L, 90 + 19.0 / 60, 1e-9) << b.name;
      EXPECT_NEAR(m.Z1, 90.0, 1e-9) << b.name;
      EXPECT_NEAR(m.Z2, 270.0, 1e-9) << b.name;
      EXPECT_NEAR(m.Z, 90.0, 1e-9) << b.name;
      EXPECT_NEAR(m.T1, 10.002, 1e-9) << b.name;
      EXPECT_NEAR(m.T2, 10.0, 1e-9) << b.name;
      EXPECT_NEAR(m.T, 10.001, 1e-9) << b.name;
      EXPECT_EQ(ImportSkippedCount(), 0u) << b.name << " " << ImportNoteText();
    }
    EXPECT_TRUE(JkvEqual(rec[0], rec[1])) << b.name;

    // 61 seconds is no angle: the file is refused, the line named.
    kvtest::WriteBytes(file, Content(b, b.faceTwo + b.badLine));
    TJkv r;
    EXPECT_FALSE(b.read(file, r)) << b.name;
    EXPECT_NE(ImportFailureText().find(std::string(b.name) + " " + std::to_string(b.faceLine + 1) + ". sor"),
              std::string::npos)
        << b.name << ": " << ImportFailureText();
  }
}

// A face II that no face I follows or precedes stays, turned to face I, and the note names it.
TEST_F(FaceOrder, FaceTwoWithoutFaceOneIsNamed) {
  for (const Book& b : kBooks) {
    const std::string file = kvtest::Scratch(b.name);
    kvtest::WriteBytes(file, Content(b, b.faceTwo));
    TJkv r;
    ASSERT_TRUE(b.read(file, r)) << b.name << " " << ImportNoteText();
    ASSERT_EQ(r.MpCount, 1) << b.name;
    EXPECT_NEAR(r.Mp[1].L, 90 + 19.0 / 60, 1e-9) << b.name;
    EXPECT_NEAR(r.Mp[1].Z, 90.0, 1e-9) << b.name;
    // Read as a reading of its own: an assumption, not a skipped line.
    EXPECT_EQ(ImportSkippedCount(), 0u) << b.name;
    ASSERT_EQ(ImportAssumedTexts().size(), 1u) << b.name;
    EXPECT_NE(ImportAssumedTexts()[0].find(std::to_string(b.faceLine) + ". sor: a(z) 2 pont II. távcsőállású"),
              std::string::npos)
        << ImportAssumedTexts()[0];
  }
}

// GeoProfi writes a target's face readings as T1 and T2 lines beside its mean: written T2 first,
// the book reads the same.
TEST_F(FaceOrder, GeoProfiFaceLinesInEitherOrder) {
  const std::string book = ReadFileBytes(kvtest::Data("geoprofi/konyv.mjk"));
  const size_t t1 = book.find("T1 102"), t2 = book.find("T2 102");
  ASSERT_LT(t1, t2);
  const size_t t2End = book.find('\n', t2) + 1;
  const std::string swapped =
      book.substr(0, t1) + book.substr(t2, t2End - t2) + book.substr(t1, t2 - t1) + book.substr(t2End);
  const std::string file = kvtest::Scratch("forditva.mjk");
  kvtest::WriteBytes(file, swapped);
  TJkv a, b;
  ASSERT_TRUE(import_geoprofi_mjk(kvtest::Data("geoprofi/konyv.mjk"), a, true)) << ImportNoteText();
  ASSERT_TRUE(import_geoprofi_mjk(file, b, true)) << ImportNoteText();
  ASSERT_NE(a.Mp[2].L2, kJkvNoValue);  // 102 has both faces
  b.Header[0] = a.Header[0];
  for (int32_t i = 1; i <= b.ApCount; ++i) b.Ap[i].Mjk = a.Ap[i].Mjk;
  EXPECT_TRUE(JkvEqual(a, b));
}
