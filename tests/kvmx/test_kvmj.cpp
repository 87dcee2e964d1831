/*
 * Checks loading, saving and importing of the binary station and observation format, both as
 * zlib-packed files and as plain streams. Fixtures in the layouts QMJ1 to QMJ4 go through
 * kvmj_load, and records built here are saved, unpacked and compared byte by byte at fixed offsets
 * before being read back. Damaged input is made by unpacking a good file, patching a count or
 * cutting the end, and packing it again. A failed load must throw and leave the record as it was,
 * which is tested with a record filled beforehand.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/atomicfile.h"
#include "common/errors.h"
#include "common/importnote.h"
#include "common/kvmx_types.h"
#include "common/zstream.h"
#include "kvmx/kvmj.h"

namespace fs = std::filesystem;
using namespace kv;

namespace {

std::string Fixture(const char* name) { return std::string(KV_TEST_DATA) + "/kvmj/" + name; }

// The path is the same on every run, so whatever an earlier run left is deleted first; the check
// for leftover files relies on that. Tests need different names, or one would wipe the directory
// of another.
fs::path TempDir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("kvmj_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Offsets in the packed layout need not be aligned (the second station starts at 285), hence
// memcpy and no pointer cast. Nothing checks the range here, so callers must make sure that the
// data reaches far enough.
int32_t I32At(const std::string& d, size_t off) {
  int32_t v;
  std::memcpy(&v, d.data() + off, 4);
  return v;
}
double F64At(const std::string& d, size_t off) {
  double v;
  std::memcpy(&v, d.data() + off, 8);
  return v;
}
void PutI32(std::string& d, size_t off, int32_t v) { std::memcpy(d.data() + off, &v, 4); }

// A record that a failed load must leave exactly as it was.
TJkv Sentinel() {
  TJkv r;
  r.Header = {"h0", "h1", "h2", "h3"};
  r.ApCount = 1;
  r.Ap[1].Id = 1;
  r.Ap[1].Psz = "SENTINEL";
  r.MpCount = 1;
  r.Mp[1].Ap = 1;
  r.Mp[1].Psz = "S1";
  return r;
}

// Point numbers and codes are in capitals because loading a file raises them; small letters would
// make the round trip unequal. The headers stay empty, since the file doesn't carry them. The
// third observation has no station, which covers the stored -1.
TJkv SampleRecord() {
  TJkv r;
  r.ApCount = 2;
  for (int32_t i = 1; i <= 2; ++i) {
    TJkvAp& a = r.Ap[i];
    a.Id = i;
    a.Psz = i == 1 ? "ÁL1" : "200";
    a.Jel = "ŐR";
    a.Zk = 10.5 * i;
    a.H = 1.5;
    a.Datum = 46000.25;
    a.Mjk = "mérés";
    a.Fn = "Kovács Péter";
    a.Ar = "SDR33";
    a.Instr = "SET3";
    a.Info = "öt";
    a.Tag = 1;
    a.RpCalc = uint8_t(i - 1);
  }
  r.MpCount = 3;
  for (int32_t j = 1; j <= 3; ++j) {
    TJkvMp& m = r.Mp[j];
    m.Ap = j == 3 ? kJkvNoStation : j;
    m.Psz = "P" + std::to_string(j);
    m.Jel = "KŐ";
    m.Apt = j == 1;
    m.L1 = 1.25 * j;
    m.L2 = kJkvNoValue;
    m.L = 1.25 * j;
    m.Z1 = 90.0;
    m.Z2 = 270.0;
    m.Z = 90.0;
    m.T1 = 12.345;
    m.T2 = 12.347;
    m.T = 12.346;
    m.Suly = kJkvExcluded;
    m.Tir = 33.0;
    m.Jm = 1.6;
    m.Elt = -7;
    m.EltCm = 2;
  }
  return r;
}

}  // namespace

// A lookup by plain name succeeds only for functions with C linkage, since C++ names are mangled,
// and only if the symbols are visible to the dynamic linker.
TEST(Kvmj, EntryPointsAreExportedByName) {
  for (const char* name : {"kvmj_load", "kvmj_save", "kvmj_loadfromstream", "kvmj_savetostream", "kvmj_getap",
                           "kvmj_getmp", "import_kovandor_kvmj"})
    EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name;
}

TEST(Kvmj, Qmj4FileLoadsEveryFieldAndUpperCasesNumbersAndCodes) {
  TJkv r;
  r.Header = {"a", "b", "c", "d"};
  kvmj_load(Fixture("qmj4.kvmj"), r);
  EXPECT_EQ(r.Header[0], "a");  // the file carries no headers
  ASSERT_EQ(r.ApCount, 2);
  ASSERT_EQ(r.MpCount, 3);
  const TJkvAp& a = r.Ap[1];
  EXPECT_EQ(a.Id, 1);
  EXPECT_EQ(a.Psz, "ÁL1");  // filler bytes beyond the length are ignored
  EXPECT_EQ(a.Jel, "SP");
  // Numbers are stored as raw 8-byte doubles, not as text, so exact comparison is right here and
  // below.
  EXPECT_EQ(a.Zk, 12.5);
  EXPECT_EQ(a.H, 1.55);
  EXPECT_EQ(a.Datum, 38000.5);
  EXPECT_EQ(a.Mjk, "mjk1");
  EXPECT_EQ(a.Fn, "Kovács Péter");
  EXPECT_EQ(a.Ar, "SDR33");
  EXPECT_EQ(a.Instr, "SET3");
  EXPECT_EQ(a.Info, "info");
  EXPECT_EQ(a.Tag, 1);
  EXPECT_EQ(a.RpCalc, 1);
  EXPECT_EQ(r.Ap[2].Jel, "ŐR");
  EXPECT_EQ(r.Ap[2].Zk, kJkvNoValue);
  EXPECT_EQ(r.Ap[2].RpCalc, 0);

  const TJkvMp& m = r.Mp[1];
  EXPECT_EQ(m.Ap, 1);
  EXPECT_EQ(m.Psz, "A12");
  EXPECT_EQ(m.Jel, "KŐ");
  EXPECT_EQ(m.Apt, 1);
  EXPECT_EQ(m.L1, 10.0);
  EXPECT_EQ(m.L2, 190.0002);
  EXPECT_EQ(m.L, 10.0001);
  EXPECT_EQ(m.Z1, 89.5);
  EXPECT_EQ(m.Z2, 270.5);
  EXPECT_EQ(m.Z, 89.5);
  EXPECT_EQ(m.T1, 120.345);
  EXPECT_EQ(m.T2, 120.347);
  EXPECT_EQ(m.T, 120.346);
  EXPECT_EQ(m.Suly, kJkvExcluded);
  EXPECT_EQ(m.Tir, 45.25);
  EXPECT_EQ(m.Jm, 1.5);
  EXPECT_EQ(m.Elt, -12);
  EXPECT_EQ(m.EltCm, 3);
  EXPECT_EQ(r.Mp[2].L2, kJkvNoValue);
  EXPECT_EQ(r.Mp[2].Jel, "");
  EXPECT_EQ(r.Mp[3].Ap, kJkvNoStation);
  EXPECT_EQ(r.Mp[3].Jel, "É");
  EXPECT_EQ(r.Mp[3].EltCm, 14);
}

TEST(Kvmj, Qmj3KeepsPointNumbersUpperCasesCodesAndClearsRpCalc) {
  TJkv r;
  kvmj_load(Fixture("qmj3.kvmj"), r);
  ASSERT_EQ(r.ApCount, 2);
  ASSERT_EQ(r.MpCount, 3);
  // Letter case stays as stored here, while the QMJ4 load raises point numbers too; codes are
  // raised in both.
  EXPECT_EQ(r.Ap[1].Psz, "ál1");
  EXPECT_EQ(r.Ap[1].Jel, "SP");
  EXPECT_EQ(r.Ap[1].Info, "info");
  EXPECT_EQ(r.Ap[1].Tag, 1);
  EXPECT_EQ(r.Ap[2].Tag, 0);
  EXPECT_EQ(r.Ap[1].RpCalc, 0);  // the layout had no such field
  EXPECT_EQ(r.Mp[1].Psz, "a12");
  EXPECT_EQ(r.Mp[1].Jel, "KŐ");
  EXPECT_EQ(r.Mp[1].Tir, 45.25);
  EXPECT_EQ(r.Mp[3].Jel, "É");
}

TEST(Kvmj, Qmj2TakesStationTextsFromTheHeadersAndTheFileName) {
  TJkv r;
  // These values must survive, and none may turn up in a station: the texts checked below come
  // from the headers inside the file, not from the record's own.
  r.Header = {"a", "b", "c", "d"};
  kvmj_load(Fixture("qmj2job.kvmj"), r);
  EXPECT_EQ(r.Header, (std::array<std::string, 4>{"a", "b", "c", "d"}));
  ASSERT_EQ(r.ApCount, 2);
  ASSERT_EQ(r.MpCount, 3);
  for (int32_t i = 1; i <= 2; ++i) {
    const TJkvAp& a = r.Ap[i];
    EXPECT_EQ(a.Id, i);
    EXPECT_EQ(a.Mjk, "qmj2job");  // header 0 gives way to the file's name
    EXPECT_EQ(a.Fn, "Nagy Ödön");
    EXPECT_EQ(a.Ar, "PSION Org + GeoCode");
    // The limit counts characters, not UTF-8 bytes: this text has 40 characters but 41 bytes, as á
    // takes two.
    EXPECT_EQ(a.Instr, "Geodimeter 440 sorozatszám 1234567890123");  // cut to 40 characters
    EXPECT_EQ(a.Info, "");
    EXPECT_EQ(a.Tag, 1);
    EXPECT_EQ(a.RpCalc, 0);
  }
  EXPECT_EQ(r.Ap[1].Psz, "ÁL1");
  EXPECT_EQ(r.Ap[1].Jel, "SP");
  EXPECT_EQ(r.Ap[1].Zk, 12.5);
  EXPECT_EQ(r.Ap[1].Datum, 38000.5);
  EXPECT_EQ(r.Ap[2].H, 1.425);
  EXPECT_EQ(r.Mp[1].Psz, "A12");
  EXPECT_EQ(r.Mp[1].Jel, "KŐ");
  EXPECT_EQ(r.Mp[2].L2, kJkvNoValue);  // QMJ2 already used the current marker
  EXPECT_EQ(r.Mp[3].Jm, 12.0);
}

TEST(Kvmj, Qmj1ConvertsOldFaceMarkersButLeavesTheMeans) {
  TJkv r;
  kvmj_load(Fixture("qmj1.kvmj"), r);
  ASSERT_EQ(r.MpCount, 3);
  EXPECT_EQ(r.Ap[1].Mjk, "qmj1");
  EXPECT_EQ(r.Ap[1].Ar, "c");
  const TJkvMp& m = r.Mp[2];
  EXPECT_EQ(m.L1, 200.125);
  EXPECT_EQ(m.L2, kJkvNoValue);
  EXPECT_EQ(m.L, 200.125);
  EXPECT_EQ(m.Z1, kJkvNoValue);
  EXPECT_EQ(m.Z2, kJkvNoValue);
  EXPECT_EQ(m.Z, 999.0);
  EXPECT_EQ(m.T1, 55.5);
  EXPECT_EQ(m.T2, kJkvNoValue);
  EXPECT_EQ(m.T, -999.0);
  // An ordinary face II reading must come through the marker conversion unchanged.
  EXPECT_EQ(r.Mp[1].L2, 190.0002);
}

TEST(Kvmj, SaveWritesTheCurrentLayoutAndLoadsBackEqual) {
  const fs::path dir = TempDir("roundtrip");
  const std::string file = (dir / "job.kvmx").string();
  const TJkv rec = SampleRecord();
  kvmj_save(rec, file);

  const std::string packed = ReadFileBytes(file);
  ASSERT_GE(packed.size(), 2u);
  EXPECT_EQ(uint8_t(packed[0]), 0x78);  // a zlib stream
  const std::string d = ZDecompress(packed);
  // The 12 bytes are the signature, the station count and the observation count, 4 each. With 277
  // bytes per station and 151 per observation the sample gives 12 + 554 + 453 = 1019.
  ASSERT_EQ(d.size(), 12u + 2 * 277 + 3 * 151);
  EXPECT_EQ(d.substr(0, 4), "QMJ4");
  EXPECT_EQ(I32At(d, 4), 2);
  const size_t st2 = 8 + 277;
  EXPECT_EQ(I32At(d, st2), 2);
  // Texts are a length byte followed by the characters in a slot of fixed width; this one starts
  // at 4 and the next at 25, so it takes 21 bytes. The literal is split because the hex escape
  // would otherwise swallow the digits of 200.
  EXPECT_EQ(d.substr(st2 + 4, 4), std::string("\x03" "200", 4));
  EXPECT_EQ(d.substr(st2 + 25, 3), "\x02\xd5R");  // "ŐR" in code page 1250
  EXPECT_EQ(F64At(d, st2 + 46), 21.0);
  EXPECT_EQ(d.substr(st2 + 234, 3), "\x02\xf6t");
  EXPECT_EQ(uint8_t(d[st2 + 276]), 1);
  EXPECT_EQ(I32At(d, 8 + 2 * 277), 3);
  // Third observation: 12 + 554 + 302 = 868. The station count, the stations and the observation
  // count all come before the first observation.
  const size_t ob3 = 12 + 2 * 277 + 2 * 151;
  EXPECT_EQ(I32At(d, ob3), -1);
  EXPECT_EQ(F64At(d, ob3 + 55), kJkvNoValue);
  EXPECT_EQ(F64At(d, ob3 + 119), kJkvExcluded);
  EXPECT_EQ(I32At(d, ob3 + 143), -7);
  EXPECT_EQ(I32At(d, ob3 + 147), 2);

  TJkv back;
  kvmj_load(file, back);
  EXPECT_TRUE(JkvEqual(back, rec));
  kvmj_save(back, file);
  // Unpacked contents are compared, as the layout doesn't depend on how zlib packed them. Equality
  // also means that the unused bytes of the text slots are written the same way each time.
  EXPECT_EQ(ZDecompress(ReadFileBytes(file)), d);
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename(), "job.kvmx");  // no leftovers
}

TEST(Kvmj, SaveOfAnEmptyRecordRemovesTheFile) {
  const fs::path dir = TempDir("empty");
  const std::string file = (dir / "job.kvmx").string();
  kvmj_save(SampleRecord(), file);
  ASSERT_TRUE(fs::exists(file));
  kvmj_save(TJkv{}, file);
  EXPECT_FALSE(fs::exists(file));
  TJkv r;
  EXPECT_THROW(kvmj_load(file, r), FileError);

  // The file is removed only when both counts are zero. Stations without observations are still
  // saved, with an observation count of 0 at the end.
  TJkv noObs = SampleRecord();
  noObs.MpCount = 0;
  kvmj_save(noObs, file);
  const std::string d = ZDecompress(ReadFileBytes(file));
  ASSERT_EQ(d.size(), 12u + 2 * 277);
  EXPECT_EQ(I32At(d, 8 + 2 * 277), 0);

  // Observations left without stations are kept, not thrown away with the file.
  TJkv orphans = SampleRecord();
  orphans.ApCount = 0;
  orphans.Mp[1].Ap = orphans.Mp[2].Ap = kJkvNoStation;
  kvmj_save(orphans, file);
  TJkv back;
  kvmj_load(file, back);
  EXPECT_EQ(back.ApCount, 0);
  ASSERT_EQ(back.MpCount, 3);
  EXPECT_EQ(back.Mp[2].Ap, kJkvNoStation);
}

TEST(Kvmj, StreamsCarryTheLayoutUncompressedAndUnchanged) {
  TJkv rec = SampleRecord();
  rec.Mp[1].Psz = "kis";  // no upper-casing through a stream
  std::stringstream s;
  // Three bytes in front show that saving writes at the stream's current position and loading
  // reads from there, without going back to the start.
  s << "pre";
  kvmj_savetostream(rec, &s);
  const std::string all = s.str();
  EXPECT_EQ(all.substr(3, 4), "QMJ4");
  EXPECT_EQ(all.size(), 3 + 12u + 2 * 277 + 3 * 151);

  s.seekg(3);
  TJkv back;
  back.Header[1] = "kept";
  kvmj_loadfromstream(&s, back);
  EXPECT_EQ(back.Header[1], "kept");
  back.Header = rec.Header;
  EXPECT_TRUE(JkvEqual(back, rec));
  EXPECT_EQ(back.Mp[1].Psz, "kis");

  // A file load reads QMJ3, but from a stream this signature empties the record without an error.
  std::istringstream other("QMJ3 and more");
  TJkv cleared = Sentinel();
  kvmj_loadfromstream(&other, cleared);
  EXPECT_EQ(cleared.ApCount, 0);
  EXPECT_EQ(cleared.MpCount, 0);

  EXPECT_THROW(kvmj_savetostream(rec, nullptr), std::logic_error);
}

TEST(Kvmj, GetApAndGetMpCopyOnlyWithinTheCounts) {
  const TJkv rec = SampleRecord();
  TJkvAp ap;
  ap.Psz = "untouched";
  // Indexes run from 1 to the count, so with two stations both 0 and 3 are refused and the output
  // keeps its old content.
  EXPECT_FALSE(kvmj_getap(rec, 0, ap));
  EXPECT_FALSE(kvmj_getap(rec, 3, ap));
  EXPECT_FALSE(kvmj_getap(rec, -5, ap));
  EXPECT_EQ(ap.Psz, "untouched");
  EXPECT_TRUE(kvmj_getap(rec, 2, ap));
  EXPECT_EQ(ap, rec.Ap[2]);

  TJkvMp mp;
  mp.Psz = "untouched";
  EXPECT_FALSE(kvmj_getmp(rec, 0, mp));
  EXPECT_FALSE(kvmj_getmp(rec, 4, mp));
  EXPECT_EQ(mp.Psz, "untouched");
  EXPECT_TRUE(kvmj_getmp(rec, 3, mp));
  EXPECT_EQ(mp, rec.Mp[3]);
}

TEST(Kvmj, DamagedFilesFailCleanlyAndLeaveTheRecord) {
  const std::string good = ZDecompress(ReadFileBytes(Fixture("qmj4.kvmj")));
  const size_t obsCount = 8 + 2 * 277;
  struct Case {
    const char* name;
    std::string packed;
  };
  std::string huge = good;
  PutI32(huge, obsCount, 60000);
  std::string negative = good;
  PutI32(negative, 4, -1);
  std::string tooManyStations = good;
  PutI32(tooManyStations, 4, 2001);
  std::string longer = good;  // claims one observation more than it holds
  PutI32(longer, obsCount, 4);
  std::string old = ZDecompress(ReadFileBytes(Fixture("qmj2job.kvmj")));
  // The old layout has four 81-byte headers after the signature, so its station count is at 4 +
  // 324 = 328. With 1 << 30 stations a size computed in 32 bits would overflow; the load has to
  // reject the count with a FormatError.
  PutI32(old, 4 + 4 * 81, 1 << 30);
  // Cutting 40 bytes ends inside the last 151-byte observation, and byte 100 lies inside the first
  // station, which spans 8 to 284. Two bytes are too few for a signature and count as damage,
  // unlike a complete but unknown signature, which is ignored.
  const Case cases[] = {
      {"truncated in an observation", ZCompress(good.substr(0, good.size() - 40))},
      {"truncated in a station", ZCompress(good.substr(0, 100))},
      {"observation count 60000", ZCompress(huge)},
      {"negative station count", ZCompress(negative)},
      {"station count 2001", ZCompress(tooManyStations)},
      {"count above the content", ZCompress(longer)},
      {"old layout with a huge count", ZCompress(old)},
      {"shorter than a signature", ZCompress("QM")},
      {"not a zlib stream", "QMJ4 plain bytes"},
      {"zlib stream cut short", ReadFileBytes(Fixture("qmj4.kvmj")).substr(0, 60)},
  };
  const fs::path dir = TempDir("damaged");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "bad.kvmj";
    {
      // The temporary stream is destroyed at the end of the statement, so the data is flushed and
      // the file closed before the load opens it.
      std::ofstream(file, std::ios::binary) << c.packed;
    }
    TJkv r = Sentinel();
    EXPECT_THROW(kvmj_load(file.string(), r), FormatError);
    EXPECT_TRUE(JkvEqual(r, Sentinel()));
    // Import turns the exception into false and a failure text that names the file.
    EXPECT_FALSE(import_kovandor_kvmj(file.string(), r));
    EXPECT_TRUE(JkvEqual(r, Sentinel()));
    EXPECT_NE(ImportFailureText().find("bad.kvmj"), std::string::npos) << ImportFailureText();
  }
}

TEST(Kvmj, DamagedStreamsFailCleanlyAndLeaveTheRecord) {
  std::stringstream s;
  kvmj_savetostream(SampleRecord(), &s);
  const std::string good = s.str();
  std::string huge = good;
  PutI32(huge, 8 + 2 * 277, 60000);
  std::string negative = good;
  PutI32(negative, 4, -3);
  // The cases lack the last byte, break off in the middle of the station count, or carry an
  // impossible count. Unlike a foreign signature, damage must not clear the record.
  for (const std::string& bad : {good.substr(0, good.size() - 1), good.substr(0, 6), huge, negative}) {
    std::istringstream in(bad);
    TJkv r = Sentinel();
    EXPECT_THROW(kvmj_loadfromstream(&in, r), FormatError);
    EXPECT_TRUE(JkvEqual(r, Sentinel()));
  }
}

TEST(Kvmj, OtherFilesAreIgnoredAndImportTellsWhatItGot) {
  const fs::path dir = TempDir("other");
  const fs::path other = dir / "other.kvmj";
  {
    std::ofstream(other, std::ios::binary) << ZCompress("ABCD and something else");
  }
  TJkv r = Sentinel();
  // An unknown signature is no error for kvmj_load, which returns with the record untouched; only
  // the import reports it.
  kvmj_load(other.string(), r);
  EXPECT_TRUE(JkvEqual(r, Sentinel()));
  EXPECT_FALSE(import_kovandor_kvmj(other.string(), r));  // nothing was imported
  EXPECT_TRUE(JkvEqual(r, Sentinel()));
  EXPECT_NE(ImportFailureText().find("ismeretlen formátum"), std::string::npos);

  TJkv got;
  EXPECT_TRUE(import_kovandor_kvmj(Fixture("qmj4.kvmj"), got));
  EXPECT_EQ(got.MpCount, 3);
  TJkv noObs = SampleRecord();
  noObs.MpCount = 0;
  kvmj_save(noObs, (dir / "noobs.kvmj").string());
  // Stations alone don't make a successful import: without observations the result is false.
  EXPECT_FALSE(import_kovandor_kvmj((dir / "noobs.kvmj").string(), got));
  // A file that can't be opened still throws from the import; only format errors become false.
  EXPECT_THROW(import_kovandor_kvmj((dir / "missing.kvmj").string(), got), FileError);
}
