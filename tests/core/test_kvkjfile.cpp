#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "common/atomicfile.h"
#include "common/binio.h"
#include "common/datetime.h"
#include "common/errors.h"
#include "common/uiport.h"
#include "common/zstream.h"
#include "core/kvkj.h"
#include "core/kvkjfile.h"
#include "core/munkater.h"
#include "core/options.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(KV_TEST_DATA) / "kvkj";

TKoord K12() {
  TKoord p;
  p.Psz = "K12";
  p.Y = 650123.456;
  p.X = 240987.654;
  p.Z = 125.3;
  p.Apt = 1;
  p.Jel = "ÁK";
  p.Vetulet = 0;
  return p;
}

// "???" + decimal digits + "???"
bool IsGeneratedPsz(const std::string& s) {
  if (s.size() < 7 || s.size() > 16 || s.substr(0, 3) != "???" || s.substr(s.size() - 3) != "???") return false;
  for (size_t i = 3; i + 3 < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// A workspace in a fresh folder, with the live list empty.
class KvkjFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kvkj-" + std::to_string(getpid()) + "-" +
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
  fs::path File() const { return dir_ / "MT.kvkj"; }
  void Put(const std::string& fixture) { fs::copy_file(kData / fixture, File()); }

  fs::path dir_;
};

TEST(KvkjDecode, CurrentLayoutFixture) {
  const TKoords v = DecodeKvkj(ReadFileBytes(kData / "qkj3.kvkj"));
  ASSERT_EQ(v.size(), 3u);
  TKoord want = K12();
  want.Datum = 38426.5;
  want.Forras = 2;
  want.Mjk = "M1";
  want.Szjk = "SZ2";
  want.ErPsz = "ő7";
  EXPECT_EQ(v[0], want);
  // Bytes beyond the length carry no meaning.
  EXPECT_EQ(v[1].Psz, "1001");
  EXPECT_EQ(v[1].Y, -1.5);
  EXPECT_EQ(v[1].Vetulet, 6);
  EXPECT_EQ(v[1].Forras, 19);
  EXPECT_EQ(v[1].Mjk, "");
  // Length bytes larger than the field are cut to it.
  EXPECT_EQ(v[2].Psz, std::string(20, 'A'));
  EXPECT_EQ(v[2].Mjk, std::string(8, 'B'));
  EXPECT_EQ(v[2].Z, 3.0);
}

TEST(KvkjDecode, OlderLayoutsAreConverted) {
  const TKoords v2 = DecodeKvkj(ReadFileBytes(kData / "qkj2.kvkj"));
  ASSERT_EQ(v2.size(), 2u);
  TKoord want = K12();
  want.Datum = 38426.5;
  want.Forras = 2;
  EXPECT_EQ(v2[0], want);
  EXPECT_EQ(v2[1].Psz, "Új5");
  EXPECT_EQ(v2[1].Datum, 40000.25);
  EXPECT_EQ(v2[1].Forras, 14);

  const TKoords v1 = DecodeKvkj(ReadFileBytes(kData / "kovandor100.kvkj"));
  ASSERT_EQ(v1.size(), 2u);
  want = K12();
  want.Datum = Today();  // dated today, no time of day; source 0, empty texts
  EXPECT_EQ(v1[0], want);
  EXPECT_TRUE(IsGeneratedPsz(v1[1].Psz)) << v1[1].Psz;
  EXPECT_EQ(v1[1].Jel, "X");
  EXPECT_EQ(v1[1].Vetulet, 1);
  EXPECT_EQ(v1[1].Z, 30.0);
}

TEST(KvkjDecode, BadFilesThrowFormatError) {
  for (const char* f : {"badmagic.kvkj", "short.kvkj", "notzlib.kvkj", "truncated.kvkj"})
    EXPECT_THROW(DecodeKvkj(ReadFileBytes(kData / f)), FormatError) << f;
  EXPECT_THROW(DecodeKvkj(ZCompress("QKJ3\xff\xff\xff\xff", 9)), FormatError);  // negative count
  EXPECT_THROW(DecodeKvkj(ZCompress("QK", 9)), FormatError);
}

TEST(KvkjDecode, ListsLongerThanOneBatchRoundTripAndAreChecked) {
  // Enough records to cross several of the batches the stream is written and read in.
  TKoords items(20001);
  for (size_t i = 0; i < items.size(); ++i) {
    TKoord& p = items[i];
    p.Psz = "P" + std::to_string(i);
    p.Y = 650000 + static_cast<double>(i) * 0.125;
    p.X = 240000 - static_cast<double>(i);
    p.Z = static_cast<double>(i % 7);
    p.Apt = static_cast<uint8_t>(i % 2);
    p.Jel = i % 3 ? "CÖVEK" : "";
    p.Vetulet = static_cast<int32_t>(i % 7);
    p.Datum = 45000.5;
    p.Forras = static_cast<uint8_t>(i % 20);
    p.Mjk = i % 5 ? "" : "ő" + std::to_string(i % 100);
  }
  const std::string file = EncodeKvkj(items);
  EXPECT_EQ(DecodeKvkj(file), items);

  // The same image with a count one larger, one smaller (trailing bytes carry no meaning), and
  // with a damaged check sum that only the end of the stream shows.
  std::string raw = ZDecompress(file);
  ASSERT_EQ(raw.size(), 8 + items.size() * kKoordRecordSize);
  auto withCount = [&](uint32_t n) {
    std::string r = raw;
    for (int b = 0; b < 4; ++b) r[4 + b] = static_cast<char>((n >> (8 * b)) & 0xFF);
    return ZCompress(r, 9);
  };
  EXPECT_THROW(DecodeKvkj(withCount(20002)), FormatError);
  const TKoords fewer = DecodeKvkj(withCount(20000));
  ASSERT_EQ(fewer.size(), 20000u);
  EXPECT_EQ(fewer.back(), items[19999]);
  std::string badSum = file;
  badSum.back() ^= 1;
  EXPECT_THROW(DecodeKvkj(badSum), FormatError);
}

// What a decode gives: the records (numbers the oldest layout generates left out) or the error.
std::string DecodeOutcome(const std::function<TKoords()>& decode) {
  std::string out;
  try {
    for (const TKoord& p : decode())
      out += (IsGeneratedPsz(p.Psz.str()) ? std::string("(generated)") : p.Psz.str()) + " " + std::to_string(p.Y) + " " +
             p.Jel.str() + " " + std::to_string(p.Vetulet) + " " + p.ErPsz.str() + ";";
  } catch (const std::exception& e) {
    out = std::string("error: ") + e.what();
  }
  return out;
}

TEST(KvkjDecode, AnImageDecodesAsTheFileThatHoldsIt) {
  std::vector<std::pair<std::string, std::string>> images;  // name, the inflated content
  for (const char* f : {"qkj3.kvkj", "qkj2.kvkj", "kovandor100.kvkj", "badmagic.kvkj", "short.kvkj"})
    images.emplace_back(f, ZDecompress(ReadFileBytes(kData / f)));
  images.emplace_back("negative count", std::string("QKJ3\xff\xff\xff\xff", 8));
  images.emplace_back("count past the records", std::string("QKJ3\x02\x00\x00\x00", 8) + std::string(107, 'x'));
  images.emplace_back("cut magic", "QK");
  images.emplace_back("empty", "");
  for (const auto& c : images) {
    const std::string file = ZCompress(c.second, 9);
    const std::string want = DecodeOutcome([&] { return DecodeKvkj(file, "a.kvkj"); });
    EXPECT_EQ(DecodeOutcome([&] { return DecodeKvkjImage(c.second, "a.kvkj"); }), want) << c.first;
  }
  const std::string first = "K12 650123.456000 ÁK 0 ő7;";  // the fixture's first record
  EXPECT_EQ(DecodeOutcome([&] { return DecodeKvkjImage(images[0].second); }).substr(0, first.size()), first);

  // The image is what the file's stream holds.
  const TKoords items{K12(), TKoord{}, K12()};
  EXPECT_EQ(EncodeKvkjImage(items), ZDecompress(EncodeKvkj(items)));
  EXPECT_EQ(DecodeKvkjImage(EncodeKvkjImage(items)), items);
}

TEST(KvkjDecode, AListFarSmallerInItsFileThanInMemoryLoadsWhole) {
  // Equal records deflate to a few hundredth of their image: far more records than the room taken
  // ahead for the file's size, so the list grows as they come.
  const TKoords items(30000, K12());
  const std::string file = EncodeKvkj(items, 1);
  ASSERT_LT(file.size() * 100, 8 + items.size() * kKoordRecordSize);
  EXPECT_EQ(DecodeKvkj(file), items);
  size_t at = 0;
  const TKoords loaded = ReadKvkjFrom(
      [&](char* buf, size_t n) {
        const size_t k = std::min(n, file.size() - at);
        std::memcpy(buf, file.data() + at, k);
        at += k;
        return k;
      },
      file.size(), "a.kvkj", nullptr, TKoords(100));
  EXPECT_EQ(loaded, items);
}

TEST_F(KvkjFileTest, EmptyListIsTheEightByteContent) {
  ScriptedUiPort ui;
  UiPortScope scope(ui);
  SaveKoordList();
  const std::string bytes = ReadFileBytes(File());
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x78);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xDA);  // level 9
  EXPECT_EQ(ZDecompress(bytes), std::string("QKJ3\0\0\0\0", 8));
  EXPECT_EQ(ui.statusHistory, (std::vector<std::string>{"Koordináta jegyzék mentése...", ""}));
  AddOrMergePoint(K12());
  LoadKoordList();
  EXPECT_EQ(KoordCount, 0);
  EXPECT_EQ(ui.statusHistory.back(), "");
  EXPECT_EQ(ui.statusHistory[2], "Betöltés: Koordináta jegyzék");
}

TEST_F(KvkjFileTest, SaveNormalisesListAndFileAlikeAndRoundTrips) {
  ScriptedUiPort ui;
  UiPortScope scope(ui);
  TKoords items(4, K12());
  items[0].Psz = "k12ő";
  items[0].Jel = "kő";
  items[0].Mjk = "abcdefghij";  // longer than its field
  items[0].ErPsz = "Ω1";          // not in the code page
  items[0].Datum = 45000.75;
  items[1].Psz = "";  // gets a generated number
  items[1].Y = 1;
  items[1].Jel = "kő";  // the same code again
  items[2].Psz = "";
  items[2].Y = 2;
  items[3].Psz = "abcdefghijklmnopqrstuvwxy";  // plain letters, lower case and too long
  items[3].Jel = "ko";
  items[3].Szjk = "SZ-12345678";
  KoordList.Assign(items);
  SaveKoordList();
  EXPECT_EQ(KoordList[1].Jel, "KŐ");
  EXPECT_EQ(KoordList[3].Psz, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(KoordList[3].Jel, "KO");
  EXPECT_EQ(KoordList[3].Szjk, "SZ-12345");
  EXPECT_EQ(IndexOfPoint("ABCDEFGHIJKLMNOPQRST", 0), 3);
  EXPECT_EQ(KoordList[0].Psz, "K12Ő");
  EXPECT_EQ(KoordList[0].Jel, "KŐ");
  EXPECT_EQ(KoordList[0].Mjk, "abcdefgh");
  EXPECT_EQ(KoordList[0].ErPsz, "?1");
  const std::string gen1 = KoordList[1].Psz;
  EXPECT_TRUE(IsGeneratedPsz(gen1)) << gen1;
  EXPECT_NE(KoordList[2].Psz, gen1);
  EXPECT_EQ(IndexOfPoint(gen1, 0), 1);  // the index knows the new numbers

  const TKoords before = KoordList.Items();
  LoadKoordList();
  EXPECT_EQ(KoordList.Items(), before);  // what is in memory is what was written
  TKoord p;
  EXPECT_TRUE(FindPoint("K12Ő", p));

  // A second save keeps the generated numbers.
  SaveKoordList();
  EXPECT_EQ(KoordList[1].Psz, gen1);
}

TEST_F(KvkjFileTest, OldFileIsWrittenBackInTheCurrentLayout) {
  ScriptedUiPort ui;
  UiPortScope scope(ui);
  Put("qkj2.kvkj");
  LoadKoordList();
  ASSERT_EQ(KoordCount, 2);
  SaveKoordList();
  const std::string content = ZDecompress(ReadFileBytes(File()));
  EXPECT_EQ(content.substr(0, 4), "QKJ3");
  EXPECT_EQ(content.size(), 8u + 2 * 107);
  EXPECT_TRUE(ui.shown.empty());
}

// A save of the list as it was read writes nothing: the file's bytes and time stay. Any change,
// and a list that the load itself mended (a lower-case number), is written as before.
TEST_F(KvkjFileTest, UnchangedListWritesNothingChangedIsSaved) {
  ScriptedUiPort ui;
  UiPortScope scope(ui);
  auto stamp = [&] { return std::make_pair(ReadFileBytes(File()), fs::last_write_time(File())); };
  // A file written by hand with a lower-case number: the load upper-cases it.
  TKoord lower = K12();
  lower.Psz = "k13";
  WriteFileAtomic(File(), EncodeKvkj({K12(), lower}));
  const auto old = fs::last_write_time(File()) - std::chrono::hours(1);
  fs::last_write_time(File(), old);
  LoadKoordList();
  ASSERT_EQ(KoordCount, 2);
  SaveKoordList();
  EXPECT_NE(fs::last_write_time(File()), old);  // mended at load: written
  EXPECT_EQ(LoadKoordListFrom(File(), KoordList), KvkjLoad::Loaded);
  EXPECT_EQ(KoordList[1].Psz, "K13");

  // Read, then saved unchanged (as the close does): nothing is written.
  fs::last_write_time(File(), old);
  LoadKoordList();
  const auto before = stamp();
  SaveKoordList();
  SaveKoordList();
  EXPECT_EQ(stamp(), before);

  // One changed field: saved, and read back equal.
  TKoord p = KoordList[0];
  p.Z = 126.5;
  KoordList.AddOrMergePoint(p, Options, 0);
  SaveKoordList();
  EXPECT_NE(stamp().first, before.first);
  // What was just written is known as written: the next save writes nothing either.
  const auto written = stamp();
  SaveKoordList();
  EXPECT_EQ(stamp(), written);
  const TKoords saved = KoordList.Items();
  LoadKoordList();
  EXPECT_EQ(KoordList.Items(), saved);

  // The file changed on disk by someone else: the list is written over it as before.
  const auto mine = stamp();
  WriteFileAtomic(File(), EncodeKvkj({K12()}));
  SaveKoordList();
  EXPECT_EQ(ZDecompress(ReadFileBytes(File())), ZDecompress(mine.first));
}

// A list large enough for several of the pieces the compressor cuts a large image into, saved
// on one, two and eight threads: zlib's own uncompress() gives the image back, the file reads
// back as the list, the save after it writes nothing, and a cut file is refused as damaged.
TEST_F(KvkjFileTest, SavedListIsOneZlibStreamOnAnyThreadCount) {
  auto uncompressed = [](const std::string& z, size_t size) {
    std::string out(size + 1, '\0');
    uLongf got = uLongf(out.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &got, reinterpret_cast<const Bytef*>(z.data()),
                         uLong(z.size())),
              Z_OK);
    out.resize(got);
    return out;
  };
  std::string cutWhy;
  for (size_t n : {size_t(0), size_t(3), size_t(7000)}) {
    TKoords items(n, K12());
    for (size_t i = 0; i < n; ++i) {
      items[i].Psz = "P" + std::to_string(i);
      items[i].Y += static_cast<double>(i) * 0.37;
      items[i].Forras = static_cast<uint8_t>(i % 20);
    }
    BinWriter image;
    image.Bytes("QKJ3");
    image.Int32(static_cast<int32_t>(n));
    for (const TKoord& p : items) WriteKoordRecord(image, p);
    ASSERT_EQ(image.Data().size(), 8 + n * kKoordRecordSize);
    std::string two;
    for (unsigned threads : {1u, 2u, 8u}) {
      SCOPED_TRACE(std::to_string(n) + " points, " + std::to_string(threads) + " threads");
      fs::remove(File());
      TKoordList list(items);
      SaveKoordListTo(File(), list, threads);
      const std::string bytes = ReadFileBytes(File());
      ASSERT_GE(bytes.size(), 2u);
      EXPECT_EQ(bytes.substr(0, 2), std::string("\x78\xDA"));
      EXPECT_EQ(uncompressed(bytes, image.Data().size()), image.Data());
      EXPECT_EQ(EncodeKvkj(items, threads), bytes);
      if (threads == 2) two = bytes;
      if (threads == 8) {
        EXPECT_EQ(bytes, two);
      }
      const auto stamp = fs::last_write_time(File());
      SaveKoordListTo(File(), list, threads);
      EXPECT_EQ(fs::last_write_time(File()), stamp);
      TKoordList back;
      ASSERT_EQ(LoadKoordListFrom(File(), back), KvkjLoad::Loaded);
      EXPECT_EQ(back.Items(), items);

      if (n < 7000) continue;
      WriteFileAtomic(File(), bytes.substr(0, bytes.size() / 2));
      std::string why;
      EXPECT_EQ(LoadKoordListFrom(File(), back, nullptr, &why), KvkjLoad::Unreadable);
      if (threads == 1) cutWhy = why;
      EXPECT_FALSE(why.empty());
      EXPECT_EQ(why, cutWhy);
    }
  }
}

// The load reads its source a piece at a time, in pieces of any size the source gives (the
// inflater's buffer grows as it is filled): the records are those of the whole bytes' decode.
TEST_F(KvkjFileTest, TheLoadReadsItsSourceInPiecesOfAnySize) {
  TKoords items(20000, K12());
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> d(0, 1000);
  for (size_t i = 0; i < items.size(); ++i) {
    items[i].Psz = "P" + std::to_string(i);
    items[i].Y += d(rng);  // little to compress: a file of several pieces
    items[i].X += d(rng);
    items[i].Z = d(rng);
  }
  const std::string bytes = EncodeKvkj(items, 2);
  ASSERT_GT(bytes.size(), size_t(300) << 10);
  for (size_t most : {size_t(1), size_t(4093), size_t(1) << 20}) {
    size_t at = 0, calls = 0;
    const TKoords back = ReadKvkjFrom(
        [&](char* buf, size_t n) {
          ++calls;
          const size_t k = std::min({n, most, bytes.size() - at});
          std::memcpy(buf, bytes.data() + at, k);
          at += k;
          return k;
        },
        bytes.size(), "x.kvkj");
    EXPECT_EQ(back, items) << most;
    EXPECT_EQ(at, bytes.size()) << most;
    if (most > (size_t(256) << 10)) {
      EXPECT_LT(calls, 16u) << "the buffer doubles up to 256 KiB";
    }
  }
}

TEST_F(KvkjFileTest, UnreadableFileIsSetAsideAndNeverOverwritten) {
  struct Case {
    const char* fixture;
    const char* message;
  } cases[] = {{"badmagic.kvkj", "Érvénytelen koordináta jegyzék formátum"},
               {"truncated.kvkj", "Sérült koordináta jegyzék"},
               {"short.kvkj", "Sérült koordináta jegyzék"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ScriptedUiPort ui;
    UiPortScope scope(ui);
    Put(c.fixture);
    const std::string original = ReadFileBytes(File());
    AddOrMergePoint(K12());
    LoadKoordList();
    EXPECT_EQ(KoordCount, 0);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text.rfind(c.message, 0), 0u) << ui.shown[0].text;
    const fs::path aside = dir_ / "MT.kvkj.hibas";
    EXPECT_NE(ui.shown[0].text.find(aside.string()), std::string::npos) << ui.shown[0].text;
    EXPECT_EQ(ReadFileBytes(aside), original);

    // The next save writes a fresh file and leaves the kept one alone.
    AddOrMergePoint(K12());
    SaveKoordList();
    EXPECT_EQ(ReadFileBytes(aside), original);
    EXPECT_EQ(DecodeKvkj(ReadFileBytes(File())).size(), 1u);
  }
}

TEST_F(KvkjFileTest, SecondUnreadableFileGetsItsOwnName) {
  ScriptedUiPort ui;
  UiPortScope scope(ui);
  Put("badmagic.kvkj");
  LoadKoordList();
  Put("notzlib.kvkj");
  LoadKoordList();
  EXPECT_TRUE(fs::exists(dir_ / "MT.kvkj.hibas"));
  EXPECT_EQ(ReadFileBytes(dir_ / "MT.kvkj.hibas1"), ReadFileBytes(kData / "notzlib.kvkj"));
}

TEST_F(KvkjFileTest, NoWorkspaceNoFile) {
  ScriptedUiPort ui;
  UiPortScope scope(ui);
  Munkater.Nev.clear();
  AddOrMergePoint(K12());
  SaveKoordList();
  EXPECT_TRUE(fs::is_empty(dir_));
  Munkater.Nev = "MT";
  LoadKoordList();  // a missing file is an empty list, no message
  EXPECT_EQ(KoordCount, 0);
  EXPECT_TRUE(ui.shown.empty());
}

}  // namespace

TEST_F(KvkjFileTest, LargeListsFillAndReloadIntoTheSameList) {
  // Large enough that fresh storage is faulted in on a helper thread while it is filled, and a
  // reload refills the list's own storage; every record and lookup must come out as put in.
  TKoords items(120000);
  for (size_t i = 0; i < items.size(); ++i) {
    TKoord& p = items[i];
    p.Psz = i % 1000 == 7 ? "DUP" : "Ő" + std::to_string(i);
    p.Y = 650000 + static_cast<double>(i) * 0.01;
    p.X = 240000 + static_cast<double>(i % 977);
    p.Jel = i % 4 ? "KŐ" : "CÖVEK";
    p.Datum = 45000;
  }
  TKoordList filled;
  for (const TKoord& p : items) filled.Append(p);
  ASSERT_EQ(filled.Items(), items);
  EXPECT_EQ(filled.IndexOfPoint("Ő119999", 0), 119999);
  EXPECT_EQ(filled.IndexOfPoint("DUP", 0), 7);

  SaveKoordListTo(File(), filled);
  TKoordList list;
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(LoadKoordListFrom(File(), list), KvkjLoad::Loaded);
    ASSERT_EQ(list.Items(), items) << pass;
    EXPECT_EQ(list.IndexOfPoint("Ő5", 0), 5);
    EXPECT_EQ(list.IndexOfPoint("DUP", 0), 7);
    list.DeletePoint("DUP", 0);
    EXPECT_EQ(list.IndexOfPoint("DUP", 0), 1006);
  }
  // A small list loaded into it afterwards is just that list.
  const fs::path small = dir_ / "small.kvkj";
  WriteFileAtomic(small, EncodeKvkj({K12()}));
  ASSERT_EQ(LoadKoordListFrom(small, list), KvkjLoad::Loaded);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.IndexOfPoint("K12", 0), 0);
  EXPECT_EQ(list.IndexOfPoint("Ő5", 0), -1);
}

TEST(KvkjDecode, DamagedCountFaultsInNoRoomBeyondWhatCame) {
  // A count of 2^31 - 1 in front of half a megabyte of records: the room taken ahead is what the
  // file's size makes likely (some ten megabytes, not the gigabyte the stream could at most hold).
  // The file is refused as soon as the records run out, and room never filled is not faulted in.
  std::string image = "QKJ3";
  for (int i = 0; i < 4; ++i) image += static_cast<char>(i < 3 ? 0xFF : 0x7F);
  std::mt19937 rng(5);
  for (int i = 0; i < (1 << 19); ++i) image += static_cast<char>(rng());
  const std::string file = ZCompress(image, 0);
  auto peakKb = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<long>(u.ru_maxrss);
  };
  const long before = peakKb();
  EXPECT_THROW(DecodeKvkj(file, "damaged.kvkj"), std::exception);
  EXPECT_LT(peakKb() - before, 512L << 10);  // kilobytes: well under the gigabyte of room
}

namespace {
// One record of the current layout laid out byte by byte: texts as code page 1250 short strings
// (the length byte as given, the field padded with zeros), numbers little-endian.
std::string RawRecord(const std::string& psz, double y, const std::string& jel = "", const std::string& mjk = "",
                      const std::string& erpsz = "", int lenPsz = -1) {
  auto text = [](const std::string& bytes, size_t n, int len) {
    std::string f(1, static_cast<char>(len < 0 ? bytes.size() : static_cast<size_t>(len)));
    f += bytes;
    f.resize(1 + n, '\0');
    return f;
  };
  auto num = [](auto v) {
    std::string b(sizeof v, '\0');
    std::memcpy(b.data(), &v, sizeof v);
    return b;
  };
  std::string r = text(psz, 20, lenPsz) + num(y) + num(240000.0) + num(0.0) + '\x01' + text(jel, 20, -1) +
                  num(int32_t{0}) + num(45000.0) + '\x02' + text(mjk, 8, -1) + text("", 8, -1) + text(erpsz, 8, -1);
  EXPECT_EQ(r.size(), kKoordRecordSize);
  return r;
}
std::string RawImage(const std::vector<std::string>& records) {
  std::string image = "QKJ3";
  const auto n = static_cast<uint32_t>(records.size());
  for (int b = 0; b < 4; ++b) image += static_cast<char>((n >> (8 * b)) & 0xFF);
  for (const std::string& r : records) image += r;
  return image;
}
}  // namespace

// Texts of code page 1250 come out as UTF-8 of every length: up to the fourteen bytes a point's
// text holds in place (the last character two or three bytes long), and past them.
TEST(KvkjDecode, TextsConvertToUtf8OfAnyLength) {
  struct Case {
    std::string bytes;  // in the file (code page 1250)
    std::string text;   // as read (UTF-8)
  } cases[] = {
      {"\xD5\xD5\xD5\xD5\xD5\xD5\xD5", "ŐŐŐŐŐŐŐ"},         // fourteen bytes of two-byte letters
      {"ABCDEFGHIJK\x80", "ABCDEFGHIJK€"},                  // fourteen, the last of three bytes
      {"ABCDEFGHIJKL\x80", "ABCDEFGHIJKL€"},                // fifteen
      {std::string(20, '\xD5'), [] { std::string s; for (int i = 0; i < 20; ++i) s += "Ő"; return s; }()},
      {"\x81" "a\x98", "\xC2\x81" "a\xC2\x98"},           // bytes the code page leaves undefined
      {"1001", "1001"},
  };
  std::vector<std::string> records;
  for (const Case& c : cases) records.push_back(RawRecord(c.bytes, 650000, c.bytes, c.bytes.substr(0, 8), c.bytes.substr(0, 8)));
  // The page fields are the record's last: eight three-byte characters end the whole image.
  records.push_back(RawRecord("K", 650001, "", std::string(8, '\x80'), std::string(8, '\x80')));
  const TKoords v = DecodeKvkj(ZCompress(RawImage(records), 9));
  ASSERT_EQ(v.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].text);
    EXPECT_EQ(v[i].Psz, cases[i].text);
    EXPECT_EQ(v[i].Jel, cases[i].text);
    EXPECT_EQ(v[i].Y, 650000.0);
    EXPECT_EQ(v[i].Apt, 1);
    EXPECT_EQ(v[i].Forras, 2);
    EXPECT_EQ(v[i].Szjk, "");
  }
  EXPECT_EQ(v[3].Mjk, "ŐŐŐŐŐŐŐŐ");
  EXPECT_EQ(v[1].ErPsz, "ABCDEFGH");
  EXPECT_EQ(v.back().Mjk, "€€€€€€€€");
  EXPECT_EQ(v.back().ErPsz, "€€€€€€€€");
  EXPECT_EQ(v.back().Y, 650001.0);
}

// The fingerprint a load takes of a file's image is the one a save takes of the list that
// wrote it, however the image's bytes were cut into pieces on either side, and any change of
// the list (one bit of a coordinate, a letter, the order of two points, one more point) gives
// another.
TEST(KvkjDecode, TheLoadsFingerprintIsTheSavesAndAnyChangeMovesIt) {
  auto list = [](size_t n) {
    TKoords items(n, K12());
    for (size_t i = 0; i < n; ++i) {
      items[i].Psz = "P" + std::to_string(i);
      items[i].Y += static_cast<double>(i) * 0.37;
    }
    return items;
  };
  auto loaded = [](const TKoords& items) {
    TKvkjImageSum image;
    DecodeKvkj(EncodeKvkj(items, 2), "a.kvkj", &image);
    return image;
  };
  for (size_t n : {size_t(0), size_t(1), size_t(3), size_t(20001)}) {
    SCOPED_TRACE(n);
    const TKoords items = list(n);
    const TKvkjImageSum sum = KvkjImageSum(items);
    EXPECT_EQ(loaded(items), sum);
    EXPECT_EQ(sum.length, 8 + n * kKoordRecordSize);
    std::vector<std::pair<const char*, TKoords>> changed;
    changed.emplace_back("one more point", items);
    changed.back().second.push_back(K12());
    if (n > 0) {
      changed.emplace_back("last bit of Y", items);
      changed.back().second.back().Y = std::nextafter(items.back().Y, 1e9);
      changed.emplace_back("a letter", items);
      changed.back().second.front().Jel = "ÁL";
      changed.emplace_back("a page", items);
      changed.back().second.back().Szjk = "1";
    }
    if (n > 1) {
      changed.emplace_back("two points swapped", items);
      std::swap(changed.back().second.front(), changed.back().second.back());
    }
    for (const auto& [what, other] : changed) {
      EXPECT_NE(KvkjImageSum(other), sum) << what;
      EXPECT_EQ(loaded(other), KvkjImageSum(other)) << what;
    }
  }
}

// A file cut short anywhere or with any one byte changed is refused as damaged, as zlib's own
// uncompress() refuses it, and nothing of it reaches the list: it is set aside whole.
TEST_F(KvkjFileTest, ACutOrChangedFileIsRefusedAsDamaged) {
  TKoords items(20000, K12());
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> d(0, 1000);
  for (size_t i = 0; i < items.size(); ++i) {
    items[i].Psz = "P" + std::to_string(i);
    items[i].Y += d(rng);
    items[i].X += d(rng);
    items[i].Z = d(rng);
  }
  const std::string bytes = EncodeKvkj(items, 2);
  ASSERT_GT(bytes.size(), size_t(300) << 10);  // several of the load's pieces and batches
  struct Case {
    const char* what;
    std::string file;
    const char* why;  // the inflater's word for it
  };
  auto flipped = [&](size_t at) {
    std::string f = bytes;
    f[at] ^= 0x10;
    return f;
  };
  const Case cases[] = {
      {"cut after the header", bytes.substr(0, 2), "Csonka tömörített adat."},
      {"cut in the middle", bytes.substr(0, bytes.size() / 2), "Csonka tömörített adat."},
      {"cut before the check sum", bytes.substr(0, bytes.size() - 4), "Csonka tömörített adat."},
      {"one byte of the check sum missing", bytes.substr(0, bytes.size() - 1), "Csonka tömörített adat."},
      {"header changed", flipped(0), "Sérült tömörített adat."},
      {"check sum changed", flipped(bytes.size() - 2), "Sérült tömörített adat."},
      {"a byte early on changed", flipped(40), nullptr},
      {"a byte in the middle changed", flipped(bytes.size() / 2), nullptr},
      {"a byte near the end changed", flipped(bytes.size() - 40), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out(8 + items.size() * kKoordRecordSize + 1, '\0');
    uLongf got = uLongf(out.size());
    EXPECT_NE(uncompress(reinterpret_cast<Bytef*>(out.data()), &got, reinterpret_cast<const Bytef*>(c.file.data()),
                         uLong(c.file.size())),
              Z_OK);
    EXPECT_THROW(DecodeKvkj(c.file), FormatError);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    WriteFileAtomic(File(), c.file);
    TKoordList list(items);
    std::string why;
    fs::path aside;
    EXPECT_EQ(LoadKoordListFrom(File(), list, &aside, &why), KvkjLoad::Unreadable);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.IndexOfPoint("P0", 0), -1);
    if (c.why) {
      EXPECT_EQ(why, c.why);
    } else {
      EXPECT_TRUE(why == "Sérült tömörített adat." || why == "Csonka tömörített adat.") << why;
    }
    EXPECT_EQ(ReadFileBytes(aside), c.file);
    EXPECT_FALSE(fs::exists(File()));
  }
}

// The index of a loaded list is built from the numbers as the records were read: points left out
// on the way take their numbers with them and shift no other, and repeated numbers keep their
// order.
TEST_F(KvkjFileTest, TheLoadedListsIndexFindsEveryNumberPastPointsLeftOut) {
  std::vector<std::string> records;
  for (int i = 0; i < 30000; ++i) {
    const std::string psz = i % 5000 == 17 ? "DUP" : "P" + std::to_string(i);
    records.push_back(RawRecord(psz, i == 9000 || i == 25000 ? std::nan("") : 650000.0 + i));
  }
  WriteFileAtomic(File(), ZCompress(RawImage(records), 6));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    TKoordList list;
    if (pass == 1) list = TKoordList(TKoords(40000, K12()));  // a reload into a list's own storage
    TLeftOut refused;
    ASSERT_EQ(LoadKoordListFrom(File(), list, nullptr, nullptr, &refused), KvkjLoad::Loaded);
    EXPECT_EQ(refused.Points, 2u);
    ASSERT_EQ(list.Count(), 29998);
    EXPECT_EQ(list.IndexOfPoint("P0", 0), 0);
    EXPECT_EQ(list.IndexOfPoint("P8999", 0), 8999);
    EXPECT_EQ(list.IndexOfPoint("P9000", 0), -1);
    EXPECT_EQ(list.IndexOfPoint("P9001", 0), 9000);
    EXPECT_EQ(list.IndexOfPoint("P25001", 0), 24999);
    EXPECT_EQ(list.IndexOfPoint("P29999", 0), 29997);
    EXPECT_EQ(list.IndexOfPoint("K12", 0), -1);
    EXPECT_EQ(list.IndexOfPoint("DUP", 0), 17);
    list.DeletePoint("DUP", 0);
    EXPECT_EQ(list.IndexOfPoint("DUP", 0), 5016);
    EXPECT_EQ(list[5016].Y, 650000.0 + 5017);
  }
}
