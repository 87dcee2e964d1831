// Coordinate list files holding NaN, infinities and coordinates beyond 10^9 m, laid out byte by
// byte as the file format has them: such points are left out and named, a height of that kind is
// dropped, and no list holds one afterwards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "common/atomicfile.h"
#include "common/fileutils.h"
#include "common/uiport.h"
#include "common/zstream.h"
#include "core/kvkj.h"
#include "core/kvkjfile.h"
#include "core/munkater.h"
#include "core/options.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

void PutDouble(std::string& r, size_t at, double v) {
  const uint64_t b = std::bit_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) r[at + size_t(i)] = char(uint8_t(b >> (8 * i)));
}

// One record of the current layout (107 bytes): number string[20], Y, X, Z, kind, code string[20],
// projection, date, source, three string[8] texts.
std::string Record(const std::string& psz, double y, double x, double z, size_t size = 107) {
  std::string r(size, '\0');
  r[0] = char(psz.size());
  std::memcpy(&r[1], psz.data(), psz.size());
  PutDouble(r, 21, y);
  PutDouble(r, 29, x);
  PutDouble(r, 37, z);
  r[45] = 1;
  if (size >= 80) PutDouble(r, 71, 46000.0);
  return r;
}

std::string Image(const char* magic, const std::vector<std::string>& records) {
  std::string img = magic;
  const uint32_t n = uint32_t(records.size());
  for (int i = 0; i < 4; ++i) img += char(uint8_t(n >> (8 * i)));
  for (const std::string& r : records) img += r;
  return img;
}

struct Bad {
  const char* psz;
  double y, x, z;
  bool kept;
  const char* text;  // what the refusal names
};
const Bad kBad[] = {
    {"1", 650000.125, 240000.5, 101.25, true, nullptr},
    {"2", kNaN, 240000, 0, false, "a(z) 2 pont Y koordinátája nem véges szám (NaN), a pont kimarad"},
    {"3", 650000, kInf, 0, false, "a(z) 3 pont X koordinátája nem véges szám (+végtelen), a pont kimarad"},
    {"4", 1e308, 240000, 0, false, "a(z) 4 pont Y koordinátája túl nagy (1e+308; legfeljebb 10^9), a pont kimarad"},
    {"5", 650000, 240000, kNaN, true, "a(z) 5 pont magassága nem véges szám (NaN), a magasság kimarad"},
    {"6", 650000, -kInf, -kInf, false, "a(z) 6 pont X koordinátája nem véges szám (-végtelen), a pont kimarad"},
    {"7", 1e9, -1e9, -1e9, true, nullptr},  // at the limit: kept
    {"8", 1000000000.001, 0, 0, false, "a(z) 8 pont Y koordinátája túl nagy (1e+09; legfeljebb 10^9), a pont kimarad"},
    {"9", 1, 2, 1e300, true, "a(z) 9 pont magassága túl nagy (1e+300; legfeljebb 10^9), a magasság kimarad"},
};

std::vector<std::string> Records(size_t size = 107) {
  std::vector<std::string> r;
  for (const Bad& b : kBad) r.push_back(Record(b.psz, b.y, b.x, b.z, size));
  return r;
}

void ExpectCleanList(const TKoords& items) {
  std::vector<std::string> kept;
  for (const TKoord& p : items) {
    kept.push_back(std::string(p.Psz));
    EXPECT_TRUE(std::isfinite(p.Y) && std::isfinite(p.X) && std::isfinite(p.Z)) << p.Psz;
  }
  EXPECT_EQ(kept, (std::vector<std::string>{"1", "5", "7", "9"}));
}

std::vector<std::string> Named() {
  std::vector<std::string> t;
  for (const Bad& b : kBad)
    if (b.text) t.push_back(b.text);
  return t;
}

TEST(NonFiniteKvkj, EveryLayoutLeavesThePointsOutAndNamesThem) {
  struct Layout {
    const char* magic;
    size_t size;
  } layouts[] = {{"QKJ3", 107}, {"QKJ2", 80}, {"Kovandor100", 71}};
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.magic);
    TLeftOut refused;
    const TKoords items = DecodeKvkj(ZCompress(Image(l.magic, Records(l.size)), 9), "x.kvkj", nullptr, &refused);
    ExpectCleanList(items);
    EXPECT_EQ(items[0].Y, 650000.125);
    EXPECT_EQ(items[0].Z, 101.25);
    EXPECT_EQ(items[1].Z, 0);  // the height left out: no height
    EXPECT_EQ(items[3].Z, 0);
    EXPECT_EQ(refused.Texts, Named());
    EXPECT_EQ(refused.Count, 7u);
    EXPECT_EQ(refused.Points, 5u);
    // Without a list of refusals they are left out all the same.
    ExpectCleanList(DecodeKvkj(ZCompress(Image(l.magic, Records(l.size)), 9)));
  }
}

class NonFiniteKvkjFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kvkj-nf-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Munkater.Clear();
    Munkater.Nev = "MT";
    Options.WorkspaceDir = dir_.string() + "/";
    Options.PointStoreAsk = false;
    ClearKoordList();
  }
  void TearDown() override {
    ClearKoordList();
    Munkater.Clear();
    Options.WorkspaceDir.clear();
    fs::remove_all(dir_);
  }
  fs::path dir_;
  ScriptedUiPort ui;
  UiPortScope scope{ui};
};

TEST_F(NonFiniteKvkjFile, TheWorkspaceListLoadsWithoutThemSaysSoAndSavesWithout) {
  WriteFileAtomic(dir_ / "MT.kvkj", ZCompress(Image("QKJ3", Records()), 9));
  Munkater.Vetulet = 0;
  LoadKoordList();
  ExpectCleanList(KoordList.Items());
  const auto warnings = ui.Texts(MsgKind::Warning);
  ASSERT_EQ(warnings.size(), 1u);
  for (const std::string& t : Named()) EXPECT_NE(warnings[0].find(t), std::string::npos) << t;
  EXPECT_NE(warnings[0].find(" 7 hibás értéke kimaradt"), std::string::npos) << warnings[0];
  // What the load mended is written: the file holds the clean list.
  SaveKoordList();
  TLeftOut again;
  ExpectCleanList(DecodeKvkj(ReadFileBytes(dir_ / "MT.kvkj"), "", nullptr, &again));
  EXPECT_TRUE(again.Empty());
}

}  // namespace
