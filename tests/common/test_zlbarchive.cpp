/*
 * Checks the ZLB archive class from both sides: archives it writes are taken apart byte by byte,
 * and archives built or patched by hand are given to it to extract or refuse. The Zlb fixture
 * gives each test an empty folder, and the helpers make input, damage it and turn exceptions into
 * text to compare. An add leaves a complete archive on disk, so several tests write with one
 * object and read the file back with another. Much of the rest holds to one rule: a failed or
 * cancelled operation leaves the disk and the archive as they were.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/zlbarchive.h"
#include "common/zstream.h"
#include "common/zlb_raw.h"

namespace fs = std::filesystem;
using kv::TFileCompressionLevel;
using kv::TZLBArchive;
using kv::TZLBEntry;
using kvtest::BuildRaw;
using kvtest::Files;
using kvtest::ReadFile;
using kvtest::Crc;
using kvtest::Put32;
using kvtest::RawEntry;

namespace {

class Zlb : public ::testing::Test {
 protected:
  // The folder is named after the running test. It is cleared here as well as in TearDown, because
  // a run that was killed, by the alarm further down for one, leaves its files behind, and several
  // tests compare whole folder listings.
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    root = fs::path(tmp ? tmp : "/tmp") /
           ("zlb-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }

  std::string P(const std::string& rel) const { return (root / rel).string(); }
  fs::path root;
};

void WriteFile(const fs::path& f, const std::string& data) {
  fs::create_directories(f.parent_path());
  std::ofstream(f, std::ios::binary) << data;
}

// Bytes that deflate cannot shrink, for entries that must end up stored. The seed is fixed, so the
// same size and seed give the same data in each run.
std::string Random(size_t n, unsigned seed = 7) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(rng());
  return s;
}

// Text that deflates well, as the number comes round again after 97 lines. A line takes 33 or 34
// bytes in UTF-8: 20 lines make 670 bytes, 60000 lines about 2 MB.
std::string Compressible(size_t lines) {
  std::string s;
  for (size_t i = 0; i < lines; ++i) s += "Álláspont " + std::to_string(i % 97) + " 1234.567 8901.234\r\n";
  return s;
}

// Reads four bytes, lowest first. Each goes through uint8_t because char may be signed, and a byte
// such as F4 would then spread its sign over the higher bits. The bytes 26 39 F4 CB give
// 0xCBF43926. The caller must make sure that at + 3 lies inside the string.
uint32_t Le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}

// A call that throws nothing gives a fixed text, so a missing error shows up as a mismatch. An
// exception not derived from std::exception passes through and fails the test.
std::string ThrownText(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

// Fixes the layout: entry data, then the directory, then a trailer of 36 bytes. The trailer holds
// the CRC at 0, Count at 4, Version at 8, the directory's size at 12 and offset at 16, the
// deflated flag at 20 and 15 zero bytes to the end. z is still open when the file is read, so each
// add must have left a complete archive on disk.
TEST_F(Zlb, LayoutOfEntriesDirectoryAndTrailer) {
  TZLBArchive z;
  z.CreateArchive(P("a.zlb"));
  z.AddStream("digits.txt", std::string_view("123456789"));
  const std::string big = Compressible(2000);
  z.CompressionLevel = TFileCompressionLevel::fcMaximum;
  z.AddStream("lista.txt", std::string_view(big));

  const std::string file = ReadFile(P("a.zlb"));
  ASSERT_GT(file.size(), 36u);
  const std::string t = file.substr(file.size() - 36);
  EXPECT_EQ(Le32(t, 0), Crc(file.substr(0, file.size() - 36)));  // CRC of every byte before it
  EXPECT_EQ(Le32(t, 4), 2u);                                      // Count
  EXPECT_EQ(Le32(t, 8), 1u);                                      // Version
  EXPECT_EQ(uint8_t(t[20]), 1);                                   // the directory is deflated
  EXPECT_EQ(t.substr(21), std::string(15, '\0'));
  const uint32_t dirSize = Le32(t, 12), dirOffset = Le32(t, 16);
  EXPECT_EQ(dirOffset + dirSize + 36, file.size());
  const std::string dir = kv::ZDecompress(file.substr(dirOffset, dirSize));
  // A directory record takes 532 bytes: the name in 256 (a length byte, then the characters, zero
  // filled), the path in another 256, then Size at 512, Stored at 516, Offset at 520, Crc at 524,
  // IsStored at 528 and Level at 529. For digits.txt the length byte is 10, which leaves 245 zeros
  // after the name.
  ASSERT_EQ(dir.size(), 2 * 532u);

  // "123456789" is too short to shrink: stored, with the CRC-32 check value CBF43926.
  const std::string e0 = dir.substr(0, 532);
  EXPECT_EQ(uint8_t(e0[0]), 10);
  EXPECT_EQ(e0.substr(1, 10), "digits.txt");
  EXPECT_EQ(e0.substr(11, 245), std::string(245, '\0'));
  EXPECT_EQ(e0.substr(256, 256), std::string(256, '\0'));  // no path saved
  EXPECT_EQ(Le32(e0, 512), 9u);
  EXPECT_EQ(Le32(e0, 516), 9u);
  EXPECT_EQ(Le32(e0, 520), 0u);
  EXPECT_EQ(Le32(e0, 524), 0xCBF43926u);
  EXPECT_EQ(uint8_t(e0[528]), 1);
  EXPECT_EQ(uint8_t(e0[529]), 0);
  EXPECT_EQ(file.substr(0, 9), "123456789");

  const std::string e1 = dir.substr(532, 532);
  const uint32_t stored = Le32(e1, 516), offset = Le32(e1, 520);
  EXPECT_EQ(Le32(e1, 512), big.size());
  EXPECT_EQ(offset, 9u);
  EXPECT_LT(stored, big.size() / 4);
  EXPECT_EQ(uint8_t(e1[528]), 0);
  EXPECT_EQ(uint8_t(e1[529]), 3);  // fcMaximum
  EXPECT_EQ(offset + stored, dirOffset);
  EXPECT_EQ(kv::ZDecompress(file.substr(offset, stored)), big);  // a plain zlib stream with header
  EXPECT_EQ(Le32(e1, 524), Crc(big));
}

// Writes the same three inputs at each level and reads them back with a second object once the
// first is gone. An entry is stored when deflating does not make it smaller, and its Level is then
// recorded as 0, whatever level was asked for.
TEST_F(Zlb, IncompressibleFilesAreStoredAndEveryLevelRoundTrips) {
  const std::string noise = Random(50000), text = Compressible(3000);
  for (auto level : {TFileCompressionLevel::fcNone, TFileCompressionLevel::fcFastest,
                     TFileCompressionLevel::fcDefault, TFileCompressionLevel::fcMaximum}) {
    const std::string name = P("l" + std::to_string(int(level)) + ".zlb");
    {
      TZLBArchive z;
      z.CompressionLevel = level;
      z.CreateArchive(name);
      z.AddStream("noise.bin", std::string_view(noise));
      z.AddStream("text.txt", std::string_view(text));
      z.AddStream("empty", std::string_view());
    }
    TZLBArchive z;
    z.VerifyFileCRC = true;
    ASSERT_TRUE(z.OpenArchive(name));
    ASSERT_EQ(z.GetCount(), 3);
    TZLBEntry e;
    z.GetEntry(0, e);
    EXPECT_EQ(e.IsStored, 1);
    EXPECT_EQ(e.Level, 0);
    EXPECT_EQ(e.Stored, e.Size);
    z.GetEntry(1, e);
    if (level == TFileCompressionLevel::fcNone) {
      EXPECT_EQ(e.IsStored, 1);  // level 0 only wraps the bytes: never smaller
    } else {
      EXPECT_EQ(e.IsStored, 0);
      EXPECT_EQ(e.Level, uint8_t(level));
      EXPECT_LT(e.Stored, e.Size);
    }
    z.GetEntry(2, e);
    EXPECT_EQ(e.Size, 0);
    EXPECT_EQ(e.Stored, 0);
    std::string a, b, c;
    z.ExtractToStream(a, "NOISE.BIN");  // any letter case
    z.ExtractIndexToStream(b, 1);
    z.ExtractEntryToStream(c, 2);
    EXPECT_EQ(a, noise);
    EXPECT_EQ(b, text);
    EXPECT_EQ(c, "");
  }
}

TEST_F(Zlb, DamageIsFoundByTheArchiveCrcOrTheFileCrc) {
  const std::string text = Compressible(500);
  {
    TZLBArchive z;
    z.CreateArchive(P("a.zlb"));
    z.AddStream("a.txt", std::string_view("123456789"));
    z.AddStream("b.txt", std::string_view(text));
  }
  std::string file = ReadFile(P("a.zlb"));
  // Byte 3 is the '4' of 123456789. Flipping its lowest bit turns 0x34 into 0x35, so the text
  // reads 123556789 further down. The length is unchanged, so only a CRC can tell.
  file[3] ^= 0x01;  // inside the stored bytes of a.txt
  WriteFile(P("bad.zlb"), file);

  TZLBArchive z;
  EXPECT_EQ(ThrownText([&] { z.OpenArchive(P("bad.zlb")); }), "The archívum appears to be corrupted");
  EXPECT_FALSE(z.IsOpen());
  EXPECT_EQ(ThrownText([&] { z.GetCount(); }), "Nincs megnyitott archívum");

  z.VerifyArchiveCRC = false;
  ASSERT_TRUE(z.OpenArchive(P("bad.zlb")));
  std::string out;
  z.ExtractToStream(out, "a.txt");  // unnoticed without the file check
  EXPECT_EQ(out, "123556789");
  z.VerifyFileCRC = true;
  // Extraction appends to the string, so the earlier result is cleared first. That it is still
  // empty afterwards shows that a failed check hands over none of the bytes.
  out.clear();
  EXPECT_EQ(ThrownText([&] { z.ExtractToStream(out, "a.txt"); }), "a.txt hibás CRC ellenőrzés");
  EXPECT_EQ(out, "");

  // A changed byte inside a deflated entry: the inflater or the CRC catches it.
  file = ReadFile(P("a.zlb"));
  // a.txt takes the first 9 bytes, so this is byte 20 of b.txt's zlib stream, behind its two byte
  // header. Whether the inflater stumbles or just gives wrong bytes depends on the bit that was
  // hit, hence the two accepted texts.
  file[9 + 20] ^= 0x40;
  WriteFile(P("bad2.zlb"), file);
  ASSERT_TRUE(z.OpenArchive(P("bad2.zlb")));
  const std::string why = ThrownText([&] { z.ExtractToStream(out, "b.txt"); });
  EXPECT_TRUE(why == "The archívum appears to be corrupted" || why == "b.txt hibás CRC ellenőrzés") << why;
}

TEST_F(Zlb, OpenRefusesOtherVersionsMissingShortAndDamagedFiles) {
  {
    TZLBArchive z;
    z.CreateArchive(P("a.zlb"));
    z.AddStream("a.txt", std::string_view("x"));
  }
  std::string file = ReadFile(P("a.zlb"));
  // Version sits at offset 8 of the trailer. The archive CRC covers just the bytes ahead of the
  // trailer, so it still fits after this change and the refusal comes from the version itself.
  Put32(file, file.size() - 36 + 8, 2);
  WriteFile(P("v2.zlb"), file);
  WriteFile(P("short.zlb"), "ZLB");
  // Count promising more entries than the directory holds.
  std::string many = ReadFile(P("a.zlb"));
  // Five million records of 532 bytes would be 2.66 GB, while the directory holds a single one.
  // Count alone must not be believed.
  Put32(many, many.size() - 36 + 4, 5000000);
  WriteFile(P("count.zlb"), many);
  // An entry whose data would lie past the directory.
  std::string past = BuildRaw({{"a", "", "abc", true}}, false);
  Put32(past, 520, 100);
  // This patch lies ahead of the trailer, among the bytes the archive CRC covers, and the case
  // opens with the check on. Without a new CRC the open would stop at the corruption message and
  // not reach the entries.
  Put32(past, past.size() - 36, Crc(past.substr(0, past.size() - 36)));
  WriteFile(P("past.zlb"), past);

  struct Case {
    std::string file, text;
    bool verify;
  } cases[] = {
      {"v2.zlb", "Az archívum a KVZLBARCHIVE (v2) más verziójával készült", true},
      {"missing.zlb", "Archív fájl nem találtahtó", true},
      {"short.zlb", "The archívum appears to be corrupted", true},
      {"count.zlb", "Hiba a bejegyzések olvasásakor", false},
      {"past.zlb", "Hiba a bejegyzések olvasásakor", true},
  };
  for (const Case& c : cases) {
    TZLBArchive z;
    z.VerifyArchiveCRC = c.verify;
    EXPECT_EQ(ThrownText([&] { z.OpenArchive(P(c.file)); }), c.text) << c.file;
    EXPECT_FALSE(z.IsOpen()) << c.file;
  }
  TZLBArchive z;
  // An empty name is answered with false, whereas a missing file throws, as in the cases above.
  EXPECT_FALSE(z.OpenArchive(""));
}

TEST_F(Zlb, DeletingTheOnlyEntryLeavesAValidEmptyArchive) {
  TZLBArchive z;
  z.CreateArchive(P("a.zlb"));
  z.AddStream("a.txt", std::string_view("alma"));
  z.AddStream("b.txt", std::string_view("körte"));
  // SavePaths is switched on after two adds, so only the third entry keeps a path. Its name is
  // split behind the last backslash into Path and Name. The lookup takes either slash and ignores
  // letter case beyond ASCII too, as with Ő and ő.
  z.SavePaths = true;
  z.AddStream("Tippek\\első.txt", std::string_view("1"));  // an entry name written the Windows way
  TZLBEntry tip;
  z.GetEntry(2, tip);
  EXPECT_EQ(tip.Path, "Tippek\\");
  EXPECT_EQ(tip.Name, "első.txt");
  EXPECT_EQ(z.IndexOfEntry("tippek/ELSŐ.txt"), 2);
  // DeleteFiles changes its argument: the names it found are taken out, so what remains was not in
  // the archive. The unknown name in the middle does not stop the deletion of the one after it.
  std::vector<std::string> del{"B.TXT", "nincs.txt", "Tippek/első.txt"};
  z.DeleteFiles(del);
  EXPECT_EQ(del, std::vector<std::string>{"nincs.txt"});  // the names not found stay
  ASSERT_EQ(z.GetCount(), 1);
  std::string s;
  z.ExtractIndexToStream(s, 0);
  EXPECT_EQ(s, "alma");

  del = {"a.txt"};
  z.DeleteFiles(del);
  EXPECT_TRUE(del.empty());
  EXPECT_EQ(z.GetCount(), 0);

  TZLBArchive again;
  ASSERT_TRUE(again.OpenArchive(P("a.zlb")));
  EXPECT_EQ(again.GetCount(), 0);
  const std::string file = ReadFile(P("a.zlb"));
  EXPECT_EQ(Le32(file, file.size() - 36 + 4), 0u);
  EXPECT_EQ(uint8_t(file[file.size() - 36 + 20]), 1);
  // Counted from the end, size - 20 is trailer offset 16, the directory's offset, and size - 24 is
  // trailer offset 12, its size. The directory of an empty archive is still a zlib stream, one
  // that inflates to nothing.
  EXPECT_EQ(kv::ZDecompress(file.substr(Le32(file, file.size() - 20), Le32(file, file.size() - 24))), "");
  EXPECT_EQ(Le32(file, file.size() - 20), 0u);  // no entry data is left
}

TEST_F(Zlb, FolderTreeWithHungarianNamesRoundTripsWithPaths) {
  WriteFile(root / "src/Munka/árvíztűrő tükörfúrógép.kvkj", Compressible(100));
  WriteFile(root / "src/Munka/Ő mappa/Üres.txt", "");
  WriteFile(root / "src/Munka/Ő mappa/Mély/zaj.bin", Random(3000));
  WriteFile(root / "src/Munka/.rejtett", "h");
  // Links to folders are not followed: neither out of the tree nor round in a loop.
  WriteFile(root / "kint/titok.txt", "t");
  fs::create_directory_symlink(root / "kint", root / "src/Munka/kifele");
  fs::create_directory_symlink(root / "src/Munka", root / "src/Munka/Ő mappa/hurok");

  TZLBArchive z;
  z.SavePaths = z.RecursePaths = true;
  // Entry names are relative to BaseFolder: Munka is looked up under src, and the entries begin
  // with Munka and not with src.
  z.BaseFolder = root / "src";
  std::vector<std::string> logged, added;
  z.OnErrorLogged = [&](const std::string& m) { logged.push_back(m); };
  z.OnFileAddUpdate = [&](const std::string& p, const std::string& n) { added.push_back(p + n); };
  z.CreateArchive(P("fa.zlb"));
  std::vector<std::string> list{"Munka"};
  z.AddFiles(list);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(logged.empty()) << logged.front();  // a subfolder is taken in once, not reported twice
  std::vector<std::string> names;
  z.GetFileList(names);
  EXPECT_EQ(names, added);
  // The order in which a folder is read is not fixed, so the names are sorted first. This is byte
  // order in UTF-8: '.' (2E) comes before á (C3 A1), and that before Ő (C5 90).
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Munka\\.rejtett", "Munka\\árvíztűrő tükörfúrógép.kvkj",
                                             "Munka\\Ő mappa\\Mély\\zaj.bin", "Munka\\Ő mappa\\Üres.txt"}));
  EXPECT_EQ(z.IndexOfEntry("munka/ő MAPPA/üres.TXT"), z.IndexOfEntry("Munka\\Ő mappa\\Üres.txt"));
  EXPECT_GE(z.IndexOfEntry("munka/ő MAPPA/üres.TXT"), 0);

  // On disk the names are code page 1250 (ő = F5, Ő = D5).
  const std::string file = ReadFile(P("fa.zlb"));
  const std::string dir = kv::ZDecompress(file.substr(Le32(file, file.size() - 20), Le32(file, file.size() - 24)));
  EXPECT_NE(dir.find("Munka\\\xD5 mappa\\M\xE9ly\\"), std::string::npos);
  EXPECT_NE(dir.find("\xE1rv\xEDzt\xFBr\xF5"), std::string::npos);

  TZLBArchive x;
  x.ExtractWithPath = true;
  x.VerifyFileCRC = true;
  ASSERT_TRUE(x.OpenArchive(P("fa.zlb")));
  x.ExtractAll(P("ki"));
  EXPECT_EQ(Files(root / "ki"), Files(root / "src"));
  for (const std::string& f : Files(root / "src")) EXPECT_EQ(ReadFile(root / "ki" / f), ReadFile(root / "src" / f)) << f;
}

TEST_F(Zlb, ArchiveWrittenOnWindowsExtractsToRelativePlaces) {
  const std::string a = Compressible(50), b = "pont\r\n";
  WriteFile(P("win.kvbk"), BuildRaw({{"K1.mkt", "", "[Munkater]\r\n", false},
                                     {"K1.kvkj", "\\Munka\\K1\\", a, false},
                                     {"p\xF3tl\xE1s.txt", "C:\\Munka\\K1\\r\xE9gi\\", b, true}}));
  TZLBArchive z;
  z.ExtractWithPath = true;
  z.VerifyFileCRC = true;
  ASSERT_TRUE(z.OpenArchive(P("win.kvbk")));
  std::vector<std::string> names;
  z.GetFileList(names);
  EXPECT_EQ(names, (std::vector<std::string>{"K1.mkt", "\\Munka\\K1\\K1.kvkj", "C:\\Munka\\K1\\régi\\pótlás.txt"}));
  std::vector<std::string> extracted;
  z.OnFileExtracted = [&](const std::string& f) { extracted.push_back(f); };
  z.ExtractAll(P("ki"));
  EXPECT_EQ(Files(root / "ki"), (std::vector<std::string>{"K1.mkt", "Munka/K1/K1.kvkj", "Munka/K1/régi/pótlás.txt"}));
  EXPECT_EQ(ReadFile(root / "ki/Munka/K1/K1.kvkj"), a);
  EXPECT_EQ(ReadFile(root / "ki/Munka/K1/régi/pótlás.txt"), b);
  EXPECT_EQ(extracted.back(), P("ki") + "/pótlás.txt");

  // One entry by index into a folder, as the backup manager does.
  z.ExtractEntryToFolder(P("egy") + "/", 2);
  EXPECT_EQ(ReadFile(root / "egy/Munka/K1/régi/pótlás.txt"), b);
  z.ExtractWithPath = false;
  fs::create_directories(root / "lapos");
  z.ExtractEntryToFolder(P("lapos") + "/", 1);
  EXPECT_EQ(ReadFile(root / "lapos/K1.kvkj"), a);
  EXPECT_EQ(ThrownText([&] { z.ExtractEntryToFolder(P("lapos"), 3); }), "Index haráron kívül");
}

TEST_F(Zlb, CraftedEntriesThatLeaveTheTargetAreRefusedWithNothingWritten) {
  // The target lies two levels down, so a name that climbs one level would land in ki, whose
  // listing is checked after each try. The first two archives have a good entry ahead of the bad
  // one. jo.txt must not appear either, so a bad name further on has to stop the whole extraction.
  fs::create_directories(root / "ki/mappa");
  const std::vector<std::vector<RawEntry>> crafted = {
      {{"jo.txt", "", "ok", true}, {"x", "..\\", "rossz", true}},
      {{"jo.txt", "", "ok", true}, {"/etc/x", "", "rossz", true}},
      {{"x", "\\Munka\\..\\..\\", "rossz", true}},
      {{"..\\x", "", "rossz", true}},
      {{"x", "\\\\szerver\\", "rossz", true}},
  };
  for (size_t i = 0; i < crafted.size(); ++i) {
    const std::string name = P("c" + std::to_string(i) + ".kvbk");
    WriteFile(name, BuildRaw(crafted[i]));
    for (bool withPath : {true, false}) {
      // Without paths only Name is used, and a plain x is then acceptable, so no refusal would
      // come. The archives whose Name itself is bad go through both rounds.
      if (!withPath && crafted[i].back().name == "x") continue;  // only the path is crafted
      TZLBArchive z;
      z.ExtractWithPath = withPath;
      ASSERT_TRUE(z.OpenArchive(name));
      const std::string why = ThrownText([&] { z.ExtractAll(P("ki/mappa")); });
      EXPECT_NE(why.find("célkönyvtáron kívülre"), std::string::npos) << i << why;
      EXPECT_TRUE(Files(root / "ki").empty()) << i;
      EXPECT_FALSE(fs::exists(root / "x")) << i;
    }
  }

  struct Case {
    std::string path, name, expect;
  } names[] = {
      {"", "a.txt", "a.txt"},
      {"\\Munka\\", "a.txt", "Munka/a.txt"},
      {"C:\\Munka\\\\K1\\", "a.txt", "Munka/K1/a.txt"},
      {"Munka\\.\\", "a.txt", "Munka/a.txt"},
      {"", "..\\a", ""},
      {"a\\..\\", "b", ""},
      {"", "/etc/passwd", ""},
      {"C:", "\\\\x\\a", ""},
      {"", "", ""},
      {"Munka\\", "", ""},
      {"", std::string("a\0b", 3), ""},
      // A name that ends in "." names a folder, not a file.
      {"X\\", ".", ""},
      {"X\\sub\\", ".", ""},
      {"", "X\\.", ""},
      {"", "X\\sub\\.", ""},
      {"X\\.\\", ".", ""},
      {"", ".", ""},
      {"X\\", "a.", "X/a."},
      {"X\\", ".rejtett", "X/.rejtett"},
  };
  for (const Case& c : names) EXPECT_EQ(kv::ZLBSafeRelativePath(c.path, c.name).generic_string(), c.expect) << c.path << c.name;
}

TEST_F(Zlb, DeclaredSizesDoNotDecideTheMemoryTaken) {
  // A tiny deflated entry claiming two gigabytes, and a truncated one.
  std::vector<RawEntry> entries{{"bomba", "", "abc", false, 2000000000}, {"rovid", "", Compressible(100), false}};
  std::string file = BuildRaw(entries);
  WriteFile(P("b.zlb"), file);
  TZLBArchive z;
  ASSERT_TRUE(z.OpenArchive(P("b.zlb")));
  std::string out;
  EXPECT_EQ(ThrownText([&] { z.ExtractToStream(out, "bomba"); }), "The archívum appears to be corrupted");
  EXPECT_TRUE(out.empty());

  // A size a little beyond what the stream holds: the stream runs out and that is reported.
  entries[0].declaredSize = 10;
  entries.pop_back();
  WriteFile(P("c.zlb"), BuildRaw(entries));
  ASSERT_TRUE(z.OpenArchive(P("c.zlb")));
  EXPECT_EQ(ThrownText([&] { z.ExtractToStream(out, "bomba"); }), "The archívum appears to be corrupted");
}

TEST_F(Zlb, DuplicatesAndFailedAddsLeaveFileAndDirectoryInStep) {
  WriteFile(root / "a/adat.txt", "egy");
  WriteFile(root / "b/adat.txt", "kettő");
  TZLBArchive z;
  z.CreateArchive(P("d.zlb"));
  z.AddFile(P("a/adat.txt"));
  // SavePaths is off, so both files would be called adat.txt. AddFile throws for the second.
  // AddFiles below reports the same text through OnErrorLogged and goes on with the rest of the
  // list, which ends up empty either way.
  EXPECT_EQ(ThrownText([&] { z.AddFile(P("b/adat.txt")); }), P("b/adat.txt") + " már benne van az archívumban");
  std::vector<std::string> logged;
  z.OnErrorLogged = [&](const std::string& m) { logged.push_back(m); };
  std::vector<std::string> list{P("b/adat.txt"), P("nincs.txt"), P("a")};
  z.AddFiles(list);  // "a" is a folder, dropped without RecursePaths
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(logged, (std::vector<std::string>{P("b/adat.txt") + " már benne van az archívumban",
                                              "Az archívum nem nyitható meg: " + P("nincs.txt")}));
  EXPECT_EQ(z.GetCount(), 1);

  // A failed add must leave the archive the same byte for byte. a and b are folders, so d.zlb is
  // the one regular file that may stand in root afterwards.
  const std::string before = ReadFile(P("d.zlb"));
  EXPECT_NE(ThrownText([&] { z.AddFile(P("nincs.txt")); }).find("nincs.txt"), std::string::npos);
  EXPECT_EQ(ReadFile(P("d.zlb")), before);
  EXPECT_EQ(z.GetCount(), 1);
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(root)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary file left beside it

  // A new archive in a folder that does not exist: the add fails loudly and the archive stays
  // new and empty.
  TZLBArchive n;
  // CreateArchive itself does not need the folder, so the error comes with the first add. Where a
  // file already stands it refuses at once, and the old archive is kept.
  n.CreateArchive(P("nincs/uj.zlb"));
  EXPECT_NE(ThrownText([&] { n.AddStream("x", std::string_view("y")); }), "(nothing thrown)");
  EXPECT_EQ(n.GetCount(), 0);
  EXPECT_EQ(ThrownText([&] { n.CreateArchive(P("d.zlb")); }), P("d.zlb") + " már benne van az archívumban");
}

TEST_F(Zlb, ReplaceEventDecidesAndWithoutItFilesAreOverwritten) {
  TZLBArchive z;
  z.CreateArchive(P("r.zlb"));
  z.AddStream("a.txt", std::string_view("új"));
  WriteFile(root / "ki/a.txt", "régi");
  // replace arrives as false, so a handler that leaves it alone keeps the old file.
  z.OnReplaceFile = [](const std::string&, bool& replace) { EXPECT_FALSE(replace); };
  z.ExtractAll(P("ki"));
  EXPECT_EQ(ReadFile(root / "ki/a.txt"), "régi");
  z.OnReplaceFile = [](const std::string&, bool& replace) { replace = true; };
  z.ExtractAll(P("ki"));
  EXPECT_EQ(ReadFile(root / "ki/a.txt"), "új");
  WriteFile(root / "ki/a.txt", "régi");
  z.OnReplaceFile = nullptr;
  z.ExtractAll(P("ki"));
  EXPECT_EQ(ReadFile(root / "ki/a.txt"), "új");
}

TEST_F(Zlb, ProgressAndOpenEvents) {
  TZLBArchive z;
  std::vector<std::pair<std::string, int>> steps;
  int opened = 0;
  z.OnProgress = [&](const std::string& m, int p) { steps.emplace_back(m, p); };
  z.OnArchiveOpened = [&](TZLBArchive&) { ++opened; };
  z.CreateArchive(P("p.zlb"));
  EXPECT_EQ(opened, 1);
  const std::string text = Compressible(5000);
  z.AddStream("nagy.txt", std::string_view(text));
  EXPECT_EQ(opened, 2);  // opened again from the new file
  // Looks for one exact pair wherever it stands, so the test does not depend on how many
  // percentages come in between. The end is fixed, though: the add and the extraction both finish
  // with the archive's path and 0, and closing finishes with an empty text and 0.
  auto has = [&](const std::string& m, int p) {
    return std::find(steps.begin(), steps.end(), std::make_pair(m, p)) != steps.end();
  };
  EXPECT_TRUE(has("Frissítés nagy.txt", 100));
  EXPECT_TRUE(has("Az archívum bejegyzéseinek írása", 0));
  EXPECT_TRUE(has("Az ideigeles fájl mozgatása és átnevezése", 0));
  EXPECT_EQ(steps.back(), std::make_pair(P("p.zlb"), 0));
  steps.clear();
  std::string out;
  z.ExtractToStream(out, "nagy.txt");
  EXPECT_TRUE(has("Kibonrás nagy.txt", 100));
  EXPECT_EQ(steps.back(), std::make_pair(P("p.zlb"), 0));
  z.CloseArchive();
  EXPECT_EQ(steps.back(), std::make_pair(std::string(), 0));
}

}  // namespace

namespace {

TEST_F(Zlb, ExtractAllWritesEveryEntryOrNoneOfThem) {
  // What is there before: a file that the archive would replace and one it does not hold.
  WriteFile(root / "ki/K1/K1.kvkj", "régi lista");
  WriteFile(root / "ki/K1/sajat.txt", "marad");
  const std::vector<std::string> before = Files(root / "ki");
  // Each archive starts with a good K1.kvkj that would replace the old one and has its fault in
  // the last entry, so the old file is at stake in each case. In the first, uj.txt also needs two
  // new folders, which must go again. In the second, 670 bytes are declared as 100000.
  struct Case {
    const char* what;
    std::vector<RawEntry> entries;
    const char* says;
  } cases[] = {
      {"the last entry's CRC is wrong",
       {{"K1.kvkj", "K1\\", "új lista", false}, {"uj.txt", "K1\\uj\\mappa\\", "x", true},
        {"K1.kvlg", "K1\\", "napló", false, -1, true}},
       "K1.kvlg hibás CRC ellenőrzés"},
      {"the last entry's size does not match its stream",
       {{"K1.kvkj", "K1\\", "új lista", false}, {"K1.kvlg", "K1\\", Compressible(20), false, 100000}},
       "The archívum appears to be corrupted"},
      {"one name is another one's folder",
       {{"K1.kvkj", "K1\\", "új lista", false}, {"K1", "", "fájl", true}},
       "egy másik bejegyzés mappájának neve"},
      {"a name that ends in a dot",
       {{"K1.kvkj", "K1\\", "új lista", false}, {".", "K1\\", "pont", true}},
       "nem fájlt, hanem mappát nevez meg"},
  };
  for (const Case& c : cases) {
    WriteFile(P("a.kvbk"), BuildRaw(c.entries));
    TZLBArchive z;
    z.ExtractWithPath = true;
    z.VerifyFileCRC = true;
    ASSERT_TRUE(z.OpenArchive(P("a.kvbk")));
    const std::string why = ThrownText([&] { z.ExtractAll(P("ki")); });
    EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
    EXPECT_EQ(Files(root / "ki"), before) << c.what;  // no temporary file left either
    EXPECT_EQ(ReadFile(root / "ki/K1/K1.kvkj"), "régi lista") << c.what;
    EXPECT_FALSE(fs::exists(root / "ki/K1/uj")) << c.what;  // the folders made for it are gone
  }

  // A folder where a file would go is found before anything is written.
  fs::create_directories(root / "ki/K1/K1.kvmv");
  WriteFile(P("b.kvbk"), BuildRaw({{"K1.kvkj", "K1\\", "új lista", false}, {"K1.kvmv", "K1\\", "v", true}}));
  TZLBArchive z;
  z.ExtractWithPath = true;
  ASSERT_TRUE(z.OpenArchive(P("b.kvbk")));
  EXPECT_NE(ThrownText([&] { z.ExtractAll(P("ki")); }).find("helyén egy mappa van"), std::string::npos);
  EXPECT_EQ(ReadFile(root / "ki/K1/K1.kvkj"), "régi lista");

  // Whole, every entry goes in and nothing else is left beside them.
  fs::remove(root / "ki/K1/K1.kvmv");
  // The same object is used again, still open after the refusal. With the folder out of the way
  // the second try succeeds.
  z.ExtractAll(P("ki"));
  EXPECT_EQ(ReadFile(root / "ki/K1/K1.kvkj"), "új lista");
  EXPECT_EQ(Files(root / "ki"), (std::vector<std::string>{"K1/K1.kvkj", "K1/K1.kvmv", "K1/sajat.txt"}));
}

// Enough files in one folder that the replaced ones are removed side by side, in two existing
// folders and one made for the extraction.
TEST_F(Zlb, AnExtractionOverManyFilesLeavesTheNewOnesAndNothingElseOrTheOldOnesWhole) {
  constexpr int kMany = 700;
  std::vector<RawEntry> entries;
  std::vector<std::string> expected{"K1/sajat.txt"};
  // Adding 1000 keeps the numbers at four digits, p1000.txt to p1699.txt.
  const auto name = [](int i) { return "p" + std::to_string(1000 + i) + ".txt"; };
  for (int i = 0; i < kMany; ++i) {
    WriteFile(root / "ki/K1" / name(i), "régi " + std::to_string(i));
    entries.push_back({name(i), "K1\\", "új " + std::to_string(i), i % 2 == 0});
    expected.push_back("K1/" + name(i));
  }
  WriteFile(root / "ki/K1/al/a.txt", "régi a");
  entries.push_back({"a.txt", "K1\\al\\", "új a", true});
  entries.push_back({"b.txt", "K1\\uj\\", "új b", true});
  expected.insert(expected.end(), {"K1/al/a.txt", "K1/uj/b.txt"});
  WriteFile(root / "ki/K1/sajat.txt", "marad");
  std::sort(expected.begin(), expected.end());
  const std::vector<std::string> before = Files(root / "ki");

  // Damaged at the end: every old file stays, and nothing new is left.
  std::vector<RawEntry> damaged = entries;
  // The entry with the wrong CRC stands behind 702 good ones, so an extraction that put files in
  // place one by one would have replaced the old ones before it found the fault.
  damaged.push_back({"z.txt", "K1\\", "rossz", true, -1, true});
  WriteFile(P("rossz.kvbk"), BuildRaw(damaged));
  TZLBArchive z;
  z.ExtractWithPath = true;
  z.VerifyFileCRC = true;
  ASSERT_TRUE(z.OpenArchive(P("rossz.kvbk")));
  EXPECT_NE(ThrownText([&] { z.ExtractAll(P("ki")); }).find("z.txt hibás CRC ellenőrzés"), std::string::npos);
  EXPECT_EQ(Files(root / "ki"), before);
  for (int i : {0, 1, kMany - 1}) EXPECT_EQ(ReadFile(root / "ki/K1" / name(i)), "régi " + std::to_string(i));
  EXPECT_FALSE(fs::exists(root / "ki/K1/uj"));

  WriteFile(P("jo.kvbk"), BuildRaw(entries));
  ASSERT_TRUE(z.OpenArchive(P("jo.kvbk")));
  z.ExtractAll(P("ki"));
  EXPECT_EQ(Files(root / "ki"), expected);
  // ASSERT stops at the first wrong file, where EXPECT could report 700 of them.
  for (int i = 0; i < kMany; ++i) ASSERT_EQ(ReadFile(root / "ki/K1" / name(i)), "új " + std::to_string(i)) << i;
  EXPECT_EQ(ReadFile(root / "ki/K1/al/a.txt"), "új a");
  EXPECT_EQ(ReadFile(root / "ki/K1/uj/b.txt"), "új b");
  EXPECT_EQ(ReadFile(root / "ki/K1/sajat.txt"), "marad");
}

TEST_F(Zlb, AnythingButARegularFileIsRefusedAtOnce) {
  // A FIFO would make open() wait for a writer for ever; the alarm ends a test that waits.
  ASSERT_EQ(::mkfifo(P("cso.kvbk").c_str(), 0600), 0);
  ::alarm(60);
  TZLBArchive z;
  EXPECT_EQ(ThrownText([&] { z.OpenArchive(P("cso.kvbk")); }), "Az archívum nem nyitható meg: " + P("cso.kvbk"));
  fs::create_directories(root / "mappa.kvbk");
  EXPECT_EQ(ThrownText([&] { z.OpenArchive(P("mappa.kvbk")); }), "Az archívum nem nyitható meg: " + P("mappa.kvbk"));
  EXPECT_FALSE(z.IsOpen());
  // A FIFO among the files to add is skipped and named, never waited for.
  WriteFile(root / "be/a.txt", "a");
  ASSERT_EQ(::mkfifo((root / "be/cso").c_str(), 0600), 0);
  std::vector<std::string> logged;
  z.OnErrorLogged = [&](const std::string& m) { logged.push_back(m); };
  z.CreateArchive(P("uj.zlb"));
  std::vector<std::string> list{P("be/a.txt"), P("be/cso")};
  z.AddFiles(list);
  ::alarm(0);
  EXPECT_EQ(z.GetCount(), 1);
  EXPECT_EQ(logged, std::vector<std::string>{"Az archívum nem nyitható meg: " + P("be/cso")});
}

}  // namespace

namespace {

TEST_F(Zlb, AWholeExtractionReportsItsProgressAndACancelChangesNothing) {
  WriteFile(root / "ki/K1/K1.kvkj", "régi lista");
  // The link leads out of the target. Writing through it would change kint.txt, so the end of the
  // test checks that kint.txt still says kint and that a regular file has taken the link's place.
  fs::create_symlink(root / "kint.txt", root / "ki/K1/K1.kvlg");  // a link is replaced, not written through
  WriteFile(root / "kint.txt", "kint");
  const std::vector<std::string> before = Files(root / "ki");
  const std::string big = Compressible(20000);
  WriteFile(P("a.kvbk"), BuildRaw({{"K1.kvkj", "K1\\", "új lista", false},
                                   {"K1.kvlg", "K1\\", "napló", true},
                                   {"nagy.txt", "K1\\uj\\mappa\\", big, false}}));
  TZLBArchive z;
  z.ExtractWithPath = true;
  z.VerifyFileCRC = true;
  ASSERT_TRUE(z.OpenArchive(P("a.kvbk")));
  // Cancelled before anything is written, and once every entry is unpacked beside its place.
  for (int cancelAt : {1, 2}) {
    int calls = 0;
    // Returning false cancels. With cancelAt 1 the first call already gives 1 < 1, which is false;
    // with 2 the first call gives true and the second false. The count is compared afterwards to
    // show that the callback is not asked again once it has said no.
    z.OnExtractStep = [&](int64_t, int64_t) { return ++calls < cancelAt; };
    EXPECT_THROW(z.ExtractAll(P("ki")), kv::Cancelled) << cancelAt;
    EXPECT_EQ(calls, cancelAt);
    EXPECT_EQ(Files(root / "ki"), before) << cancelAt;  // no temporary file, no new folder
    EXPECT_FALSE(fs::exists(root / "ki/K1/uj")) << cancelAt;
    EXPECT_EQ(ReadFile(root / "ki/K1/K1.kvkj"), "régi lista");
    EXPECT_TRUE(fs::is_symlink(root / "ki/K1/K1.kvlg"));
  }
  // Not cancelled: the steps climb to the total, which counts every entry's bytes.
  std::vector<std::pair<int64_t, int64_t>> steps;
  z.OnExtractStep = [&](int64_t done, int64_t total) {
    steps.emplace_back(done, total);
    return true;
  };
  z.ExtractAll(P("ki"));
  ASSERT_GE(steps.size(), 2u);
  EXPECT_EQ(steps.front().first, 0);
  EXPECT_EQ(steps.back().first, steps.back().second);
  // The total must exceed nagy.txt alone, as the two small entries count as well.
  EXPECT_GT(steps.back().second, int64_t(big.size()));
  for (size_t i = 1; i < steps.size(); ++i) EXPECT_LE(steps[i - 1].first, steps[i].first);
  EXPECT_EQ(ReadFile(root / "ki/K1/K1.kvkj"), "új lista");
  EXPECT_FALSE(fs::is_symlink(root / "ki/K1/K1.kvlg"));
  EXPECT_EQ(ReadFile(root / "ki/K1/K1.kvlg"), "napló");
  EXPECT_EQ(ReadFile(root / "kint.txt"), "kint");
  EXPECT_EQ(ReadFile(root / "ki/K1/uj/mappa/nagy.txt"), big);
  EXPECT_EQ(Files(root / "ki"), (std::vector<std::string>{"K1/K1.kvkj", "K1/K1.kvlg", "K1/uj/mappa/nagy.txt"}));
}

}  // namespace

namespace {

// What an open gives: every entry's Path + Name and its bytes, or the error text.
std::string Outcome(TZLBArchive& z, const std::function<void()>& open) {
  std::string out;
  try {
    open();
    std::vector<std::string> names;
    z.GetFileList(names);
    for (int i = 0; i < int(names.size()); ++i) {
      out += names[size_t(i)] + "=";
      z.ExtractIndexToStream(out, i);
      out += ";";
    }
  } catch (const std::exception& e) {
    out += std::string("error: ") + e.what();
  }
  return out;
}

}  // namespace

TEST_F(Zlb, AnArchiveInMemoryReadsAndRefusesAsItsFileDoes) {
  const std::string text = Compressible(40);
  const std::string good =
      BuildRaw({{"a.txt", "", "abc", true}, {"b.txt", "Al\\", text}, {"\xC1rv\xEDz.txt", "", "x", true}});
  std::string bodyFlip = good;
  bodyFlip[1] ^= 0x01;  // inside the stored bytes of a.txt
  std::string v2 = good;
  Put32(v2, v2.size() - 36 + 8, 2);
  std::string many = good;
  Put32(many, many.size() - 36 + 4, 5000000);
  Put32(many, many.size() - 36, Crc(many.substr(0, many.size() - 36)));
  std::string entryCrc = BuildRaw({{"a.txt", "", "abc", true, -1, true}});

  // The archive CRC is checked on opening, so bodyFlip fails before a name is listed. In entryCrc
  // only the entry's own CRC is wrong, which VerifyFileCRC finds at extraction. The third name in
  // good is stored in code page 1250 and comes back as UTF-8.
  struct Case {
    const char* name;
    std::string bytes, expected;
  } cases[] = {
      {"good", good, "a.txt=abc;Al\\b.txt=" + text + ";Árvíz.txt=x;"},
      {"bodyFlip", bodyFlip, "error: The archívum appears to be corrupted"},
      {"v2", v2, "error: Az archívum a KVZLBARCHIVE (v2) más verziójával készült"},
      {"many", many, "error: Hiba a bejegyzések olvasásakor"},
      {"short", "ZLB", "error: The archívum appears to be corrupted"},
      {"empty", "", "error: The archívum appears to be corrupted"},
      {"entryCrc", entryCrc, "a.txt=error: a.txt hibás CRC ellenőrzés"},
  };
  for (const Case& c : cases) {
    WriteFile(P(c.name), c.bytes);
    TZLBArchive fromFile, fromMemory;
    fromFile.VerifyFileCRC = fromMemory.VerifyFileCRC = true;
    EXPECT_EQ(Outcome(fromFile, [&] { fromFile.OpenArchive(P(c.name)); }), c.expected) << c.name;
    EXPECT_EQ(Outcome(fromMemory, [&] { fromMemory.OpenArchiveFromBytes(c.bytes); }), c.expected) << c.name;
    EXPECT_EQ(fromMemory.IsOpen(), fromFile.IsOpen()) << c.name;
  }

  // Read only: a change is refused and the archive stays as it was.
  TZLBArchive z;
  z.OpenArchiveFromBytes(good);
  // Both changes must be refused before they alter the list of entries: a.txt can still be read
  // and the count is still 3.
  EXPECT_NE(ThrownText([&] { z.AddStream("c.txt", std::string_view("new")); }).find("csak olvasható"),
            std::string::npos);
  std::vector<std::string> gone{"a.txt"};
  EXPECT_NE(ThrownText([&] { z.DeleteFiles(gone); }).find("csak olvasható"), std::string::npos);
  std::string out;
  z.ExtractToStream(out, "a.txt");
  EXPECT_EQ(out, "abc");
  EXPECT_EQ(z.GetCount(), 3);
}

// Sizes on both sides of the in-memory limit and of the shortest zlib stream, in one list (one
// deflater serves every entry), against what each entry must be: the bytes back with their
// CRC-32, deflated where that shrinks them and stored where it does not.
TEST_F(Zlb, AListOfFilesOfEverySizeRoundTripsStoredOrDeflatedAsTheyShrink) {
  struct Case {
    std::string name, data;
    bool stored;
  };
  const std::vector<Case> cases = {
      {"ures.txt", "", true},
      {"egy.txt", "x", true},
      {"nyolc.txt", "aaaaaaaa", true},        // no zlib stream is shorter than 8 bytes
      {"husz.txt", std::string(20, 'a'), false},
      {"kicsi.bin", Random(3000, 1), true},
      {"kozepes.txt", Compressible(2000), false},
      {"nagy.txt", Compressible(60000), false},  // over the memory limit: deflated piece by piece
      {"nagy.bin", Random(1500000, 2), true},    // over it and not shrinking: stored
      {"utana.txt", Compressible(10), false},   // after the large ones, the deflater still fresh
  };
  std::vector<std::string> list;
  for (const Case& c : cases) {
    WriteFile(root / "src" / c.name, c.data);
    list.push_back("src/" + c.name);
  }
  const std::string name = P("lista.zlb");
  {
    TZLBArchive z;
    z.CompressionLevel = TFileCompressionLevel::fcMaximum;
    z.MaxMemoryUsage = 1;  // MB
    z.BaseFolder = root;
    z.CreateArchive(name);
    z.AddListedFiles(list);
  }
  TZLBArchive z;
  z.VerifyFileCRC = true;
  ASSERT_TRUE(z.OpenArchive(name));
  ASSERT_EQ(z.GetCount(), int(cases.size()));
  // Where the coming entry must start. The first three files are stored in 0, 1 and 8 bytes, so
  // the offsets begin 0, 0, 1, 9, and the end of the last entry must be the directory's offset.
  // The sum is made in int64_t so that it cannot wrap at 32 bits.
  int64_t next = 0;
  for (int i = 0; i < int(cases.size()); ++i) {
    const Case& c = cases[size_t(i)];
    TZLBEntry e;
    z.GetEntry(i, e);
    EXPECT_EQ(e.Name, c.name);
    EXPECT_EQ(e.Size, int32_t(c.data.size())) << c.name;
    EXPECT_EQ(e.Crc, Crc(c.data)) << c.name;
    EXPECT_EQ(e.IsStored, c.stored ? 1 : 0) << c.name;
    EXPECT_EQ(e.Level, c.stored ? 0 : uint8_t(TFileCompressionLevel::fcMaximum)) << c.name;
    if (c.stored) {
      EXPECT_EQ(e.Stored, e.Size) << c.name;
    } else {
      EXPECT_LT(e.Stored, e.Size) << c.name;
    }
    EXPECT_EQ(e.Offset, next) << c.name;  // entries one after the other, nothing left between
    next = int64_t(e.Offset) + e.Stored;
    std::string out;
    z.ExtractIndexToStream(out, i);
    // EXPECT_EQ would print both strings on a mismatch, here up to 2 MB of text or binary data.
    EXPECT_TRUE(out == c.data) << c.name;
  }
  EXPECT_EQ(next, z.Trailer().DirOffset);
}

TEST_F(Zlb, AddingAListReportsItsProgressAndACancelLeavesTheArchiveAsItWas) {
  std::vector<std::string> list;
  for (int i = 0; i < 50; ++i) {
    WriteFile(root / "src" / ("f" + std::to_string(i)), Compressible(size_t(i) + 1));
    list.push_back("src/f" + std::to_string(i));
  }
  // Reported: from none to all of the list, never backwards.
  const std::string name = P("uj.zlb");
  {
    TZLBArchive z;
    z.BaseFolder = root;
    std::vector<std::pair<int64_t, int64_t>> steps;
    // Progress is counted in files here, while extraction counts bytes. Returning true lets the
    // add go on.
    z.OnAddStep = [&](int64_t done, int64_t total) {
      steps.emplace_back(done, total);
      return true;
    };
    z.CreateArchive(name);
    // The call gets its own copy, so list is still whole for the cancelled adds below.
    std::vector<std::string> copy = list;
    z.AddListedFiles(copy);
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps.front(), std::make_pair(int64_t(0), int64_t(50)));
    EXPECT_EQ(steps.back(), std::make_pair(int64_t(50), int64_t(50)));
    for (size_t i = 1; i < steps.size(); ++i) EXPECT_LE(steps[i - 1].first, steps[i].first);
    EXPECT_EQ(z.GetCount(), 50);
  }
  const std::string before = ReadFile(name);
  const std::vector<std::string> filesBefore = Files(root);
  // Cancelled at its start and at its end (after the last file): the archive stays as it was,
  // with nothing left beside it; a new archive is not written at all.
  for (bool atEnd : {false, true}) {
    // With atEnd false the first call already returns false. With atEnd true it returns true while
    // done < total, so the list of one goes on at 0 of 1 and is cancelled at 1 of 1, when its file
    // has been dealt with but the archive must still be unchanged.
    const auto cancel = [atEnd](int64_t done, int64_t total) { return atEnd && done < total; };
    TZLBArchive z;
    z.BaseFolder = root;
    ASSERT_TRUE(z.OpenArchive(name));
    z.OnAddStep = cancel;
    WriteFile(root / "src/masik", "más");
    std::vector<std::string> more = {"src/masik"};
    EXPECT_THROW(z.AddListedFiles(more), kv::Cancelled);
    EXPECT_EQ(z.GetCount(), 50);
    EXPECT_EQ(ReadFile(name), before);
    // This input was made after filesBefore was taken, so it has to go before the listings are
    // compared. A name left over would then come from the cancelled add.
    fs::remove(root / "src/masik");
    EXPECT_EQ(Files(root), filesBefore);

    TZLBArchive n;
    n.BaseFolder = root;
    n.OnAddStep = cancel;
    n.CreateArchive(P("masik.zlb"));
    std::vector<std::string> copy = list;
    EXPECT_THROW(n.AddListedFiles(copy), kv::Cancelled);
    EXPECT_FALSE(fs::exists(P("masik.zlb")));
    EXPECT_EQ(Files(root), filesBefore);
  }
}
