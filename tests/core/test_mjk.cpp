/*
 * Tests how measurement records are joined, loaded from and saved to a workspace directory, and
 * packed into a fixed byte block. Records come from MakeRecord and files go into a fresh TempDir;
 * a ScriptedUiPort collects messages and status texts to be checked. Stations and observations
 * count from 1, and an observation refers to its station by position, so joining has to shift
 * those references. The last two tests work on process-wide objects and set up the state they need
 * first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "common/atomicfile.h"
#include "common/errors.h"
#include "common/kvmx_layout.h"
#include "common/uiport.h"
#include "common/zstream.h"
#include "core/mjk.h"
#include "core/munkater.h"
#include "core/options.h"
#include "kvmx/kvmj.h"

namespace fs = std::filesystem;
using namespace kv;

namespace {

// The path is the same on every run, so leftovers go first; they would spoil the checks of file
// names.
fs::path TempDir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("mjk_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// nAp stations named <prefix>1.., nMp observations spread over them round-robin.
TJkv MakeRecord(const std::string& prefix, int32_t nAp, int32_t nMp) {
  TJkv r;
  r.Header = {prefix + "-h0", prefix + "-h1", prefix + "-h2", prefix + "-h3"};
  r.ApCount = nAp;
  for (int32_t i = 1; i <= nAp; ++i) {
    r.Ap[i].Id = i;
    r.Ap[i].Psz = prefix + std::to_string(i);
    r.Ap[i].H = 1.0 + i;
  }
  r.MpCount = nMp;
  for (int32_t j = 1; j <= nMp; ++j) {
    // Round-robin with positions from 1: with 3 stations, observation 4 gets 1 + 3 % 3 = 1.
    // Without stations the modulo would divide by zero, so the observations become orphans.
    r.Mp[j].Ap = nAp > 0 ? 1 + (j - 1) % nAp : kJkvNoStation;
    r.Mp[j].Psz = prefix + "P" + std::to_string(j);
    r.Mp[j].L = j;
  }
  return r;
}

std::vector<std::string> FileNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Fields of the packed block may lie at odd offsets, such as station 2 at 605, so the bytes are
// copied out; a cast pointer could be misaligned.
int32_t I32At(const unsigned char* d, size_t off) {
  int32_t v;
  std::memcpy(&v, d + off, 4);
  return v;
}
double F64At(const unsigned char* d, size_t off) {
  double v;
  std::memcpy(&v, d + off, 8);
  return v;
}

}  // namespace

TEST(Mjk, AppendGivesNewIdsAndMovesStationNumbers) {
  TJkv dest = MakeRecord("D", 5, 4);
  TJkv src = MakeRecord("S", 3, 4);
  src.Mp[3].Ap = kJkvNoStation;  // an orphan stays one
  src.Mp[4].Ap = 7;              // points at no station of src: must not land on one of dest
  src.Ap[2].Id = 99;             // ids follow positions whatever src held
  TJkvFileTable files;
  files.Count = 1;

  ScriptedUiPort ui;
  UiPortScope scope(ui);
  ASSERT_TRUE(AppendJkv(src, dest, files));
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_EQ(dest.Header[0], "D-h0");
  ASSERT_EQ(dest.ApCount, 8);
  ASSERT_EQ(dest.MpCount, 8);
  for (int32_t i = 1; i <= 8; ++i) EXPECT_EQ(dest.Ap[i].Id, i);
  EXPECT_EQ(dest.Ap[5].Psz, "D5");
  EXPECT_EQ(dest.Ap[6].Psz, "S1");
  EXPECT_EQ(dest.Ap[8].Psz, "S3");
  EXPECT_EQ(dest.Ap[7].H, 3.0);
  EXPECT_EQ(dest.Mp[4].Ap, 4);  // dest's own observations stay
  // Shifted by dest's 5 stations: src's observations 1 and 2 refer to its stations 1 and 2, which
  // now stand at 6 and 7.
  EXPECT_EQ(dest.Mp[5].Ap, 6);
  EXPECT_EQ(dest.Mp[6].Ap, 7);
  EXPECT_EQ(dest.Mp[7].Ap, kJkvNoStation);
  // A reference kept as 7 would now hit S2, so one beyond src's 3 stations turns into no station.
  EXPECT_EQ(dest.Mp[8].Ap, kJkvNoStation);
  EXPECT_EQ(dest.Mp[8].Psz, "SP4");

  ASSERT_EQ(files.Count, 2);
  EXPECT_EQ(files.FirstStation[2], 6);
  EXPECT_EQ(files.StationCount[2], 3);
  EXPECT_EQ(files.ObsCount[2], 4);
  EXPECT_EQ(files.Header[0][2], "S-h0");
  EXPECT_EQ(files.Header[3][2], "S-h3");
  EXPECT_EQ(files.Active[2], 1);

  // Source and destination are one object, so the append has to work from the counts as they were
  // before it grew. Observation 2 is the copy of observation 1, its station moved from 1 to 1 + 2
  // = 3.
  TJkv self = MakeRecord("X", 2, 1);  // appending a record to itself doubles it
  ASSERT_TRUE(AppendJkv(self, self, files));
  EXPECT_EQ(self.ApCount, 4);
  EXPECT_EQ(self.Mp[2].Ap, 3);
}

// The sums decide: 1998 + 2 stations and 49990 + 10 observations just fit, one more of either does
// not. A refusal leaves record and file table as they were and shows one error.
TEST(Mjk, AppendBeyondTheCapacitiesIsRefusedWhole) {
  struct Case {
    const char* name;
    int32_t destAp, destMp, srcAp, srcMp, files;
    bool fits;
  };
  const Case cases[] = {
      {"stations exactly full", 1998, 10, 2, 1, 0, true},
      {"one station too many", 1999, 10, 2, 1, 0, false},
      {"observations exactly full", 1, 49990, 1, 10, 0, true},
      {"one observation too many", 1, 49991, 1, 10, 0, false},
      {"file table full", 1, 1, 1, 1, kJkvMaxFiles, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJkv dest = MakeRecord("D", c.destAp, c.destMp);
    const TJkv before = dest;
    const TJkv src = MakeRecord("S", c.srcAp, c.srcMp);
    TJkvFileTable files;
    files.Count = c.files;
    ScriptedUiPort ui;
    UiPortScope scope(ui);
    EXPECT_EQ(AppendJkv(src, dest, files), c.fits);
    if (c.fits) {
      EXPECT_EQ(dest.ApCount, c.destAp + c.srcAp);
      EXPECT_EQ(dest.MpCount, c.destMp + c.srcMp);
      EXPECT_TRUE(ui.shown.empty());
    } else {
      EXPECT_TRUE(JkvEqual(dest, before));
      EXPECT_EQ(files.Count, c.files);
      ASSERT_EQ(ui.Texts(MsgKind::Error).size(), 1u);
      EXPECT_NE(ui.Texts(MsgKind::Error)[0].find("nem bővíthető"), std::string::npos);
    }
  }
}

TEST(Mjk, LoadMergesLegacyFilesOnceAndRenamesThem) {
  const fs::path dir = TempDir("legacy");
  kvmj_save(MakeRecord("a", 2, 3), (dir / "a.kvmj").string());
  kvmj_save(MakeRecord("b", 1, 2), (dir / "B.KVMJ").string());
  {
    std::ofstream(dir / "a.xxx") << "an older merged file";
  }
  ScriptedUiPort ui;
  UiPortScope scope(ui);
  TJkv rec = MakeRecord("old", 4, 4);
  TJkvFileTable files;
  LoadJkvFrom(dir, "munka", rec, files);

  EXPECT_TRUE(ui.shown.empty());
  EXPECT_EQ(rec.Header[0], "munka");
  EXPECT_EQ(rec.Header[1], "");
  ASSERT_EQ(rec.ApCount, 3);
  ASSERT_EQ(rec.MpCount, 5);
  EXPECT_EQ(rec.Ap[1].Psz, "B1");  // name order, upper-cased on load
  EXPECT_EQ(rec.Ap[3].Psz, "A2");
  EXPECT_EQ(rec.Ap[3].Id, 3);
  // B.KVMJ brings 2 observations and 1 station, so a.kvmj's first observation is number 3 and its
  // station 1 becomes 2; its second goes from 2 to 3.
  EXPECT_EQ(rec.Mp[3].Ap, 2);
  EXPECT_EQ(rec.Mp[4].Ap, 3);
  EXPECT_EQ(files.Count, 2);
  EXPECT_EQ(files.FirstStation[2], 2);
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"B.xxx", "a-2.xxx", "a.xxx"}));
  EXPECT_EQ(ReadFileBytes(dir / "a.xxx"), "an older merged file");
  EXPECT_EQ(ui.statusHistory.front(), "Betöltés: B.KVMJ");
  EXPECT_EQ(ui.status, "");
  EXPECT_GE(ui.pumps, 2);

  // The merged files now end in .xxx and are not picked up again, and the first load wrote no
  // record file, so nothing is found.
  LoadJkvFrom(dir, "munka", rec, files);  // merged only once
  EXPECT_EQ(rec.ApCount, 0);
  EXPECT_EQ(files.Count, 0);
}

// With a record file present the legacy stations do not reach the record, yet the legacy file is
// still renamed, so a later load will not take it in either.
TEST(Mjk, TheRecordFileWinsOverLegacyFiles) {
  const fs::path dir = TempDir("both");
  kvmj_save(MakeRecord("l", 2, 2), (dir / "legacy.kvmj").string());
  kvmj_save(MakeRecord("r", 1, 1), JkvFileName(dir, "munka").string());
  ScriptedUiPort ui;
  UiPortScope scope(ui);
  TJkv rec;
  TJkvFileTable files;
  LoadJkvFrom(dir, "munka", rec, files);
  EXPECT_EQ(rec.Header[0], "munka");
  ASSERT_EQ(rec.ApCount, 1);
  EXPECT_EQ(rec.Ap[1].Psz, "R1");
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"legacy.xxx", "munka.kvmx"}));
}

TEST(Mjk, UnreadableRecordFilesAreSetAsideAndNotOverwritten) {
  const fs::path dir = TempDir("damaged");
  const fs::path recordFile = JkvFileName(dir, "munka");
  kvmj_save(MakeRecord("l", 1, 1), (dir / "good.kvmj").string());
  {
    std::ofstream(recordFile, std::ios::binary) << "not a record file at all";
    // This one decompresses properly and fails only on its content, hence the message about an
    // unknown format; the record file above is no compressed stream at all.
    std::ofstream(dir / "foreign.kvmj", std::ios::binary) << ZCompress("ABCD other content");
  }
  ScriptedUiPort ui;
  UiPortScope scope(ui);
  TJkv rec;
  TJkvFileTable files;
  LoadJkvFrom(dir, "munka", rec, files);

  ASSERT_EQ(rec.ApCount, 1);  // what did load stays
  EXPECT_EQ(rec.Ap[1].Psz, "L1");
  const auto errors = ui.Texts(MsgKind::Error);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("\"foreign.kvmj\""), std::string::npos);
  EXPECT_NE(errors[0].find("ismeretlen formátum"), std::string::npos);
  EXPECT_NE(errors[1].find("\"munka.kvmx\""), std::string::npos);
  EXPECT_NE(errors[1].find("félretette"), std::string::npos);
  EXPECT_FALSE(fs::exists(recordFile));
  fs::path aside;
  for (const std::string& n : FileNames(dir))
    if (n.rfind("munka.kvmx.serult-", 0) == 0) aside = dir / n;
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(ReadFileBytes(aside), "not a record file at all");

  SaveJkvTo(dir, "munka", rec);  // the next save writes a new file beside the set-aside one
  EXPECT_EQ(ReadFileBytes(aside), "not a record file at all");
  TJkv back;
  kvmj_load(recordFile.string(), back);
  EXPECT_EQ(back.ApCount, 1);
}

// 1500 + 600 stations exceed the limit of 2000, so b.kvmj is refused whole and keeps the name
// under which a later load can find it.
TEST(Mjk, ALegacyFileRefusedForCapacityKeepsItsName) {
  const fs::path dir = TempDir("full");
  kvmj_save(MakeRecord("a", 1500, 10), (dir / "a.kvmj").string());
  kvmj_save(MakeRecord("b", 600, 10), (dir / "b.kvmj").string());
  ScriptedUiPort ui;
  UiPortScope scope(ui);
  TJkv rec;
  TJkvFileTable files;
  LoadJkvFrom(dir, "munka", rec, files);
  EXPECT_EQ(rec.ApCount, 1500);
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"a.xxx", "b.kvmj"}));
  ASSERT_EQ(ui.Texts(MsgKind::Error).size(), 1u);
  EXPECT_NE(ui.Texts(MsgKind::Error)[0].find("\"b.kvmj\""), std::string::npos);
}

TEST(Mjk, SaveWritesTheRecordFileAndAnEmptyRecordRemovesIt) {
  const fs::path dir = TempDir("save");
  SaveJkvTo(dir, "", MakeRecord("x", 1, 1));  // no workspace open
  EXPECT_TRUE(FileNames(dir).empty());
  const TJkv rec = MakeRecord("x", 2, 3);
  SaveJkvTo(dir, "munka", rec);
  TJkv back;
  kvmj_load(JkvFileName(dir, "munka").string(), back);
  TJkv expected = MakeRecord("X", 2, 3);  // point numbers come back upper-cased
  // The headers do not come back from the file, so they are cleared in the expected record before
  // the comparison.
  expected.Header = {};
  EXPECT_TRUE(JkvEqual(back, expected));
  SaveJkvTo(dir, "munka", TJkv{});
  EXPECT_TRUE(FileNames(dir).empty());
}

// The offsets follow from the sizes: 4 headers of 81 bytes end at 324, where the station count
// stands; 2000 stations of 277 bytes run from 328 to 554328, where the observation count stands;
// 50000 observations of 151 bytes run from 554332 to 8104332, the block's size. Since positions
// count from 1, station i begins at 51 + 277 * i and observation j at 554181 + 151 * j.
TEST(Mjk, GetJkvFillsThePackedLayout) {
  Jkv.Clear();
  Jkv.Header[0] = "munkaterület";
  Jkv.Header[3] = "h3";
  Jkv.ApCount = 2;
  Jkv.Ap[2].Id = 2;
  Jkv.Ap[2].Psz = "ÁP";
  Jkv.Ap[2].Datum = 46000.5;
  Jkv.Ap[2].Info = "i";
  Jkv.Ap[2].Tag = 1;
  Jkv.Ap[2].RpCalc = 1;
  Jkv.MpCount = 3;
  Jkv.Mp[3].Ap = kJkvNoStation;
  Jkv.Mp[3].Jel = "kő";
  Jkv.Mp[3].Apt = 1;
  Jkv.Mp[3].L = 123.5;
  Jkv.Mp[3].Jm = 1.75;
  Jkv.Mp[3].Elt = -4;
  Jkv.Mp[3].EltCm = 9;

  // One byte more than the block needs, all preset to 0xAA: bytes that should have been zeroed
  // show up, and so does a write past the end.
  auto buf = std::make_unique<unsigned char[]>(8104332 + 1);
  std::memset(buf.get(), 0xAA, 8104332 + 1);
  const unsigned char* d = buf.get();
  EXPECT_EQ(GetJkv(buf.get()), buf.get());
  EXPECT_EQ(GetJkv(nullptr), nullptr);
  const TJkv copied = Jkv;
  Jkv.Clear();

  // A module that receives the block reads the same record back; bad counts are refused.
  std::string block(reinterpret_cast<const char*>(buf.get()), 8104332);
  TJkv back;
  UnpackJkv(block, back);
  EXPECT_TRUE(JkvEqual(back, copied));
  std::string bad = block;
  // The count is little-endian, so this sets its highest byte: 3 becomes 0x7F000003, far above
  // 50000.
  bad[554328 + 3] = '\x7f';
  EXPECT_THROW(UnpackJkv(bad, back), FormatError);
  EXPECT_THROW(UnpackJkv(std::string_view(block).substr(0, 8104331), back), FormatError);
  EXPECT_TRUE(JkvEqual(back, copied));

  // Texts are a length byte and characters in code page 1250. There ü is the one byte 0xFC, so the
  // length is 12, not the 13 bytes of UTF-8.
  EXPECT_EQ(d[0], 12);
  EXPECT_EQ(std::memcmp(d + 1, "munkater\xfclet", 12), 0);
  EXPECT_EQ(d[13], 0);
  EXPECT_EQ(d[3 * 81], 2);
  EXPECT_EQ(I32At(d, 324), 2);
  const size_t st2 = 51 + 277 * 2;
  EXPECT_EQ(I32At(d, st2), 2);
  EXPECT_EQ(std::memcmp(d + st2 + 4, "\x02\xc1P", 3), 0);
  EXPECT_EQ(F64At(d, st2 + 62), 46000.5);
  EXPECT_EQ(std::memcmp(d + st2 + 234, "\x01i", 2), 0);
  EXPECT_EQ(d[st2 + 275], 1);
  EXPECT_EQ(d[st2 + 276], 1);
  EXPECT_EQ(d[st2 + 277], 0);  // unused station slots are zero
  EXPECT_EQ(I32At(d, 554328), 3);
  const size_t ob3 = 554181 + 151 * 3;
  EXPECT_EQ(I32At(d, ob3), -1);
  EXPECT_EQ(std::memcmp(d + ob3 + 25, "\x02k\xf5", 3), 0);
  EXPECT_EQ(d[ob3 + 46], 1);
  EXPECT_EQ(F64At(d, ob3 + 63), 123.5);
  EXPECT_EQ(F64At(d, ob3 + 135), 1.75);
  EXPECT_EQ(I32At(d, ob3 + 143), -4);
  EXPECT_EQ(I32At(d, ob3 + 147), 9);
  EXPECT_EQ(d[ob3 + 151], 0);
  EXPECT_EQ(d[8104331], 0);
  EXPECT_EQ(d[8104332], 0xAA);  // nothing beyond the record
}

TEST(Mjk, TheGlobalRecordLivesInTheOpenWorkspace) {
  const fs::path projects = TempDir("projects");
  fs::create_directories(projects / "munka");
  ScriptedUiPort ui;
  UiPortScope scope(ui);
  Options.Projects = projects.string();
  Munkater.Nev = "munka";
  Jkv = MakeRecord("g", 2, 2);
  Options.WorkspaceDir = (projects / "munka").string() + "/";
  SaveJkv();
  EXPECT_TRUE(fs::exists(projects / "munka" / "munka.kvmx"));

  Jkv.Clear();
  // With the directory cleared, loading has to work it out again from the projects directory and
  // the workspace name, and it ends in a slash.
  Options.WorkspaceDir.clear();
  LoadJkv();
  EXPECT_EQ(Options.WorkspaceDir, (projects / "munka").string() + "/");
  EXPECT_EQ(Jkv.Header[0], "munka");
  EXPECT_EQ(Jkv.ApCount, 2);
  EXPECT_EQ(Jkv.Ap[2].Psz, "G2");

  Munkater.Nev.clear();  // no workspace: nothing is read or written
  LoadJkv();
  EXPECT_EQ(Jkv.ApCount, 0);
  // The global record is empty now, and saving an empty record into an open workspace would remove
  // the file; its survival shows that nothing was touched.
  SaveJkv();
  EXPECT_TRUE(fs::exists(projects / "munka" / "munka.kvmx"));
  Options.Projects.clear();
}
