// Coordinate imports meeting values no computation can use: NaN, infinities and coordinates
// beyond 10^9 m, in the program's own list file and in text laid out as instruments and editors
// write it. Such a point is left out and named with its line; a height of that kind is dropped.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/importnote.h"
#include "common/zstream.h"
#include "core/kvkj.h"
#include "exchange/koordimport.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// Files of one test stay apart from those of another because the folder carries the running test's
// name. Call it only from within a test: outside one, current_test_info() returns null. An
// existing folder is reused, so a repeated run overwrites its earlier files.
fs::path Dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  fs::path dir = fs::temp_directory_path() / "kv_nonfinite_import" / info->name();
  fs::create_directories(dir);
  return dir;
}

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
// before the path is returned. Binary mode keeps the CR LF ends exactly as the test spells them.
fs::path WriteTemp(const std::string& name, const std::string& bytes) {
  const fs::path p = Dir() / name;
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

bool NoteHas(const std::string& what) { return ImportNoteText().find(what) != std::string::npos; }

// Besides collecting the point numbers in list order, this checks every point that got through:
// all three values finite, Y and X within 10^9. The checks are EXPECTs, so a bad point is reported
// and the caller's comparison still runs.
std::vector<std::string> Numbers(const TKoordList& list) {
  std::vector<std::string> v;
  for (const TKoord& p : list) {
    v.push_back(std::string(p.Psz));
    EXPECT_TRUE(std::isfinite(p.Y) && std::isfinite(p.X) && std::isfinite(p.Z)) << p.Psz;
    EXPECT_LE(std::fabs(p.Y), 1e9);
    EXPECT_LE(std::fabs(p.X), 1e9);
  }
  return v;
}

// Writes the eight bytes lowest first whatever the host's byte order; 1.0 becomes six zero bytes,
// then F0 3F. The caller must leave room for at + 8 bytes.
void PutDouble(std::string& r, size_t at, double v) {
  const uint64_t b = std::bit_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) r[at + size_t(i)] = char(uint8_t(b >> (8 * i)));
}

// A record of the list file's current layout, byte by byte (107 bytes).
std::string Record(const std::string& psz, double y, double x, double z) {
  std::string r(107, '\0');
  // A length byte, then the characters from offset 1. Y begins at 21, so at most 20 characters
  // fit; the doubles written next would overwrite a longer number's tail.
  r[0] = char(psz.size());
  for (size_t i = 0; i < psz.size(); ++i) r[1 + i] = psz[i];
  PutDouble(r, 21, y);
  PutDouble(r, 29, x);
  PutDouble(r, 37, z);
  PutDouble(r, 71, 46000.0);
  return r;
}

TEST(NonFiniteImport, TheProgramsOwnListFile) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // The explicit length 8 keeps the zero bytes, at which a plain literal would end. The 4 after
  // the magic matches the four records appended, so it must change with them.
  const std::string image = std::string("QKJ3\x04\x00\x00\x00", 8) + Record("A", 650000, 240000, 100) +
                            Record("B", nan, 240000, 0) + Record("C", 650000, 240000, inf) +
                            Record("D", 650000, 1e308, 0);
  const fs::path file = Dir() / "masik.kvkj";
  WriteFileAtomic(file, ZCompress(image, 9));
  TKoordList list;
  TImportParams par;
  const TImportCount c = ImportKoordFile(KoordFormat::Kovandor, file, par, ListSink(list, TMergeSettings{}));
  EXPECT_EQ(Numbers(list), (std::vector<std::string>{"A", "C"}));
  // B is gone, so index 1 is C: its infinite height became 0 while the point stayed.
  EXPECT_EQ(list[1].Z, 0);
  // Read counts the points left out as well; Added counts only A and C.
  EXPECT_EQ(c.Read, 4);
  EXPECT_EQ(c.Added, 2);
  EXPECT_TRUE(NoteHas("masik.kvkj: a(z) B pont Y koordinátája nem véges szám (NaN), a pont kimarad"));
  EXPECT_TRUE(NoteHas("masik.kvkj: a(z) C pont magassága nem véges szám (+végtelen), a magasság kimarad"));
  // 1e308 is a finite double, so it is the size limit that stops D, and the note's wording differs
  // from B's.
  EXPECT_TRUE(NoteHas("masik.kvkj: a(z) D pont X koordinátája túl nagy (1e+308; legfeljebb 10^9), a pont kimarad"));
}

// "Psz Y X Z" text as editors leave it: tabs, CR LF, an exponent, words for infinity and NaN.
TEST(NonFiniteImport, TextLayoutsNameTheLine) {
  const fs::path file = WriteTemp("pontok.txt",
                                  "1,650000.000,240000.000,101.500\r\n"
                                  "2\t1e308\t240000.000\t0\r\n"
                                  "3,650000.000,nan,0\r\n"
                                  "4 650000.5 240000.25 inf\r\n"
                                  "5,650001,-1.5e9,10\r\n"
                                  "6,650002,240002,1E+300\r\n"
                                  "7,-999999999.5,999999999.5,-99.5\r\n");
  TKoordList list;
  TImportParams par;
  const TImportCount c = ImportKoordFile(KoordFormat::PszYXZ, file, par, ListSink(list, TMergeSettings{}));
  EXPECT_EQ(Numbers(list), (std::vector<std::string>{"1", "6", "7"}));
  EXPECT_EQ(list[1].Z, 0);
  EXPECT_EQ(list[2].Y, -999999999.5);
  EXPECT_EQ(c.Added, 3);
  EXPECT_TRUE(NoteHas("pontok.txt, 2. sor: a(z) 2 pont Y koordinátája túl nagy (1e+308; legfeljebb 10^9), a pont kimarad"));
  EXPECT_TRUE(NoteHas("pontok.txt, 3. sor: nem szám: \"nan\""));
  EXPECT_TRUE(NoteHas("pontok.txt, 4. sor: nem szám: \"inf\""));
  EXPECT_TRUE(NoteHas("pontok.txt, 5. sor: a(z) 5 pont X koordinátája túl nagy (-1.5e+09; legfeljebb 10^9), a pont kimarad"));
  EXPECT_TRUE(NoteHas("pontok.txt, 6. sor: a(z) 6 pont magassága túl nagy (1e+300; legfeljebb 10^9), a magasság kimarad"));
}

// A GSI-16 book whose coordinate words hold 16 digits of millimetres: 1.2e12 m is no coordinate.
TEST(NonFiniteImport, GsiCoordinateWordsBeyondTheLimit) {
  const fs::path file = WriteTemp("nagy.gsi",
      "*110001+0000000000000001 81..10+0000000650000500 82..10+0000000240000250 83..10+0000000000100000 \r\n"
      "*110002+0000000000000002 81..10+1234567890123456 82..10+0000000240010000 83..10+0000000000101500 \r\n"
      "*110003+0000000000000003 81..10+0000000650020000 82..10-9999999999999999 83..10+0000000000101500 \r\n");
  TKoordList list;
  EXPECT_EQ(ImportGsi16(file, 1, 0, 0, TKoordFelt{}, ListSink(list, TMergeSettings{})), 1) << ImportNoteText();
  EXPECT_EQ(Numbers(list), (std::vector<std::string>{"1"}));
  EXPECT_TRUE(NoteHas("nagy.gsi, 2. sor: a(z) 2 pont Y koordinátája túl nagy (1.23457e+12; legfeljebb 10^9)"));
  EXPECT_TRUE(NoteHas("nagy.gsi, 3. sor: a(z) 3 pont X koordinátája túl nagy (-1e+13; legfeljebb 10^9)"));
}

}  // namespace
