/*
 * Checks a five-page line log: appending, inserting and removing rows, notices to a listener,
 * search, and saving to and loading from a compressed file. Most expectations compare with bytes
 * or vectors built by hand, so the log is not judged by its own output. Messages, status text and
 * dialogs go through a scripted port that a scope object puts in place, which lets a test read
 * what was shown and act in the middle of a save. The later tests drive the page container
 * directly, against a plain vector and across threads, and end with text files, the info list and
 * the input boxes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/vsstring.h"
#include "common/errors.h"
#include "common/uiport.h"
#include "common/zstream.h"
#include "core/myinfolist.h"
#include "core/myinputbox.h"
#include "core/naplo.h"
#include "core/textlines.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder per test under the test run's TMPDIR.
fs::path TestDir(const std::string& name) {
  // The folder is emptied before use, so files left by an earlier run cannot influence a test.
  // Calling it again with the same name wipes what the caller wrote there, and the loop over bad
  // files relies on that.
  const char* tmp = std::getenv("TMPDIR");
  fs::path d = fs::path(tmp ? tmp : "/tmp") / ("naplo_" + name);
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Lowest byte first, whatever the machine's byte order. The cast to unsigned comes before the
// shift, so a negative count gives its two's complement bytes: 2 becomes 02 00 00 00 and -1
// becomes FF FF FF FF.
std::string Int32Le(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
  return s;
}

// A line record laid out by hand: length byte, cp1250 text, zero fill to 91 bytes.
std::string Record(const std::string& cp1250) {
  // The text must already be cp1250 and at most 90 bytes, or the resize would cut it. For "egy"
  // the result is the byte 3, three letters and 87 zeros, 91 bytes in all.
  std::string r(1, static_cast<char>(cp1250.size()));
  r += cp1250;
  r.resize(91, '\0');
  return r;
}

// The five counts stand in page order, 0 to 4, after the four magic letters: 4 + 5 * 4 = 24 bytes
// before the first record.
std::string Header(int32_t k1, int32_t k2, int32_t k4, int32_t k8, int32_t k16) {
  return "QLG1" + Int32Le(k1) + Int32Le(k2) + Int32Le(k4) + Int32Le(k8) + Int32Le(k16);
}

// A count of zero gives an empty string, not a single character.
TEST(Naplo, SeparatorLines) {
  EXPECT_EQ(kv::DashLine(), std::string(80, '-'));
  EXPECT_EQ(kv::EqualsLine(), std::string(80, '='));
  EXPECT_EQ(kv::MakeLine('*', 3), "***");
  EXPECT_EQ(kv::MakeLine('*', 0), "");
}

// AddLine and AddApt both end up on page 0, in call order. Page codes are not page indexes: code 3
// adds nothing here although Lines(3) is a real page, and the reading side uses indexes
// throughout.
TEST(Naplo, AppendsGoToTheirPagesAndOtherCodesAddNothing) {
  kv::TNaplo n;
  n.AddLine("a");
  n.AddApt("b");
  n.AddRpt("c");
  n.AddKit("d");
  n.AddTrf("e");
  n.AddTer("f");
  for (int code : {0, 3, 5, 32, 255}) n.AddByPage(static_cast<kv::TNaploPage>(code), "rossz");
  // A list is appended behind what the page holds, so "g" and "h" follow the "f" already there.
  n.AddLines(kv::npTer, {"g", "h"});
  n.AddLines(3, {"rossz"});
  EXPECT_EQ(n.Lines(0), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(n.Lines(1), (std::vector<std::string>{"c"}));
  EXPECT_EQ(n.Lines(2), (std::vector<std::string>{"d"}));
  EXPECT_EQ(n.Lines(3), (std::vector<std::string>{"e"}));
  EXPECT_EQ(n.Lines(4), (std::vector<std::string>{"f", "g", "h"}));
}

// Appended must carry the page index and the row the line received, counted from 0, so the two
// lines on page 3 report rows 0 and 1. A notice for a refused code would point a listener at a row
// that does not exist.
TEST(Naplo, AppendsTellTheListenerAndBadCodesTellNothing) {
  struct Rec : kv::TNaplo::Listener {
    std::vector<std::pair<int, int>> appended;
    void LinesInserted(int, int, int) override {}
    void LinesRemoved(int, const std::vector<int>&) override {}
    void Appended(int page, int row) override { appended.push_back({page, row}); }
    void Reset() override {}
  } rec;
  kv::TNaplo n;
  n.SetListener(&rec);
  n.AddByPage(0, "x");
  n.AddByPage(3, "x");
  EXPECT_TRUE(rec.appended.empty());
  n.AddTrf("x");
  n.AddTrf("y");
  EXPECT_EQ(rec.appended, (std::vector<std::pair<int, int>>{{3, 0}, {3, 1}}));
}

// The insert and append notices a log gives: {page, first, count} and {page, row}.
struct Notices : kv::TNaplo::Listener {
  // Both kinds of notice go into one list, so their order can be checked as well; three numbers
  // mean an insert, two mean an append.
  std::vector<std::vector<int>> notices;
  void LinesInserted(int page, int first, int count) override { notices.push_back({page, first, count}); }
  void LinesRemoved(int, const std::vector<int>&) override {}
  void Appended(int page, int row) override { notices.push_back({page, row}); }
  void Reset() override {}
};

// A block gives one insert notice for the whole range and then one append notice for its last row,
// however many lines it has. Reserving space, a wrong page code and an empty block must stay
// silent.
TEST(Naplo, BlocksMovedInAreOneNoticeEach) {
  Notices rec;
  kv::TNaplo n;
  n.SetListener(&rec);
  n.Reserve(kv::npTrf, 100);
  std::vector<std::string> block = {"a", "b"};
  n.AddLines(kv::npTrf, std::move(block));
  // The moved-from vector has to come back empty, because the test fills the same variable again
  // for the next block.
  EXPECT_TRUE(block.empty());
  block = {"c", "d", "e"};
  n.AddLines(kv::npTrf, std::move(block));
  n.Reserve(kv::npTrf, 1000);  // the lines stay
  n.AddLines(kv::npKit, std::vector<std::string>{"k"});  // an empty page takes the block whole
  n.AddLines(3, std::vector<std::string>{"rossz"});
  n.AddLines(kv::npTrf, std::vector<std::string>{});
  EXPECT_EQ(n.Lines(3), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(n.Lines(2), (std::vector<std::string>{"k"}));
  // The second block starts at row 2 and has three lines, hence {3, 2, 3}, and its last row is 4,
  // hence {3, 4}. The kit page is counted on its own and starts again from row 0.
  EXPECT_EQ(rec.notices, (std::vector<std::vector<int>>{{3, 0, 2}, {3, 1}, {3, 2, 3}, {3, 4}, {2, 0, 1}, {2, 0}}));
}

// Row numbers refer to the page as it was before the call, so removing 1 and 3 takes "1" and "3"
// and not a line that has moved up. The list may be unsorted, and repeated or out-of-range rows
// such as 9 and -1 are passed over.
TEST(Naplo, RemoveTakesTheListedRowsOnly) {
  kv::TNaplo n;
  n.AddLines(kv::npApt, {"0", "1", "2", "3", "4"});
  n.Remove(0, {3, 1, 3, 9, -1});
  EXPECT_EQ(n.Lines(0), (std::vector<std::string>{"0", "2", "4"}));
  n.Insert(0, 1, {"a", "b"});
  EXPECT_EQ(n.Lines(0), (std::vector<std::string>{"0", "a", "b", "2", "4"}));
  // A negative row means the end of the page.
  n.Insert(0, -1, {"z"});
  EXPECT_EQ(n.Lines(0).back(), "z");
}

// Compares the saved file with content put together by hand, then loads it into a second log. The
// cut to 90 counts characters, not bytes, and touches the file alone.
TEST(Naplo, FileRoundTripCutsLongLinesTo90Characters) {
  const fs::path dir = TestDir("roundtrip");
  kv::TNaplo n;
  // 85 + 5 + 5 = 95 characters, but 100 bytes, since the five accented letters take two bytes
  // apiece in UTF-8. A cut at 90 bytes would lose some of the accented letters.
  const std::string long95 = std::string(85, 'x') + "áéőűÁ" + "12345";  // 95 characters, more bytes
  n.AddApt(long95);
  n.AddApt("");
  n.AddKit("Tájékozás: 12-34-56");
  n.AddTer("Terület");
  n.SaveNaplo(dir, "Proba");

  const std::string raw = kv::ReadFileBytes(dir / "Proba.kvlg");
  ASSERT_GE(raw.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(raw[0]), 0x78);  // zlib header
  EXPECT_EQ(static_cast<unsigned char>(raw[1]), 0xDA);  // best compression
  const std::string content = kv::ZDecompress(raw);
  // The counts 2, 0, 1, 0, 1 give the pages their share of the records that follow. An empty line
  // still takes a full 91-byte record, otherwise the later ones would shift.
  const std::string expected = Header(2, 0, 1, 0, 1) + Record(std::string(85, 'x') + "\xE1\xE9\xF5\xFB\xC1") +
                               Record("") + Record("T\xE1j\xE9koz\xE1s: 12-34-56") + Record("Ter\xFClet");
  // The 95-character line keeps its first 90: exactly the 85 x and five accented letters.
  EXPECT_EQ(content, expected);

  kv::TNaplo back;
  // Puts a line on a page that is empty in the file: loading must replace the pages, not add to
  // them.
  back.AddRpt("eldobandó");
  ASSERT_TRUE(back.LoadNaplo(dir, "Proba"));
  EXPECT_EQ(back.Lines(0), (std::vector<std::string>{std::string(85, 'x') + "áéőűÁ", ""}));
  EXPECT_EQ(kv::Utf8Length(back.Lines(0)[0]), 90u);
  EXPECT_TRUE(back.Lines(1).empty());
  EXPECT_EQ(back.Lines(2), (std::vector<std::string>{"Tájékozás: 12-34-56"}));
  EXPECT_EQ(back.Lines(4), (std::vector<std::string>{"Terület"}));
  // A line longer than 90 stays whole in memory until it is saved.
  EXPECT_EQ(kv::Utf8Length(n.Lines(0)[0]), 95u);
}

// Five zero counts are the 20 zero bytes behind the magic. Loading such a file is a success that
// empties the log, so the "x" added before must be gone.
TEST(Naplo, EmptyLogIsTheBareHeader) {
  const fs::path dir = TestDir("empty");
  kv::TNaplo n;
  n.SaveNaplo(dir, "Ures");
  const std::string content = kv::ZDecompress(kv::ReadFileBytes(dir / "Ures.kvlg"));
  EXPECT_EQ(content, std::string("QLG1") + std::string(20, '\0'));
  kv::TNaplo back;
  back.AddApt("x");
  EXPECT_TRUE(back.LoadNaplo(dir, "Ures"));
  for (int p = 0; p < kv::kNaploPages; ++p) EXPECT_EQ(back.Count(p), 0);
}

// Two cases that both return true but differ in effect: with no workspace named the pages are left
// as they are, while a named workspace that has no log file clears them.
TEST(Naplo, NoWorkspaceNoFile) {
  const fs::path dir = TestDir("noworkspace");
  kv::TNaplo n;
  n.AddApt("marad");
  n.SaveNaplo(dir, "");
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_TRUE(n.LoadNaplo(dir, ""));
  EXPECT_EQ(n.Count(0), 1);
  // A workspace without a log file opens with empty pages.
  EXPECT_TRUE(n.LoadNaplo(dir, "Nincs"));
  EXPECT_EQ(n.Count(0), 0);
}

// Whatever is wrong with the file, the outcome is the same: load returns false, the pages are
// empty, one error is shown, and the file is renamed so the next save cannot destroy it.
TEST(Naplo, UnreadableFilesAreSetAsideNotOverwritten) {
  struct Case {
    const char* what;
    std::string file;  // the bytes on disk
    // Chooses the expected message: true when the content unpacks but does not start with the
    // known magic, false for the damaged-log message.
    bool magic;
  };
  const std::string one = Record("egy");
  // The damaged cases differ from a good file in one respect each. Two promised lines need 24 + 2
  // * 91 = 206 bytes but get 115; the record with length byte 91 still has the right size of 91,
  // so the length check alone can catch it. Plain text that starts with the magic counts as
  // damaged, because it does not unpack.
  const std::vector<Case> cases = {
      {"another magic", kv::ZCompress("QLG2" + std::string(20, '\0'), 9), true},
      {"too short for a magic", kv::ZCompress("QL", 9), true},
      {"counts beyond the content", kv::ZCompress(Header(2, 0, 0, 0, 0) + one, 9), false},
      {"content beyond the counts", kv::ZCompress(Header(0, 0, 0, 0, 0) + one, 9), false},
      {"negative count", kv::ZCompress(Header(-1, 0, 0, 0, 0), 9), false},
      {"length byte over 90", kv::ZCompress(Header(1, 0, 0, 0, 0) + std::string(1, char(91)) + std::string(90, 'a'), 9), false},
      {"not a zlib stream", "QLG1 plain text", false},
      {"truncated zlib stream", kv::ZCompress(Header(1, 0, 0, 0, 0) + one, 9).substr(0, 12), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting from an empty folder keeps the name ending in .hibas free; with the previous
    // round's file still there the new one would be set aside under another name.
    const fs::path dir = TestDir("bad");
    const fs::path file = dir / "Proba.kvlg";
    kv::WriteFileAtomic(file, c.file);
    kv::ScriptedUiPort port;
    kv::UiPortScope scope(port);
    kv::TNaplo n;
    n.AddApt("régi");
    EXPECT_FALSE(n.LoadNaplo(dir, "Proba"));
    for (int p = 0; p < kv::kNaploPages; ++p) EXPECT_EQ(n.Count(p), 0);
    const auto errors = port.Texts(kv::MsgKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 tests for a prefix, so the rest of the message may vary.
    EXPECT_EQ(errors[0].rfind(c.magic ? "Érvénytelen formátumú napló" : "A napló sérült", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("Proba.kvlg.hibas"), std::string::npos) << errors[0];
    // The unreadable file is kept byte for byte; the next save writes a new log beside it.
    EXPECT_EQ(kv::ReadFileBytes(dir / "Proba.kvlg.hibas"), c.file);
    EXPECT_FALSE(fs::exists(file));
    // The log must be usable after a failed load: this line alone is saved under the freed name
    // and read back.
    n.AddApt("új");
    n.SaveNaplo(dir, "Proba");
    EXPECT_EQ(kv::ReadFileBytes(dir / "Proba.kvlg.hibas"), c.file);
    kv::TNaplo back;
    EXPECT_TRUE(back.LoadNaplo(dir, "Proba"));
    EXPECT_EQ(back.Lines(0), (std::vector<std::string>{"új"}));
  }
}

TEST(Naplo, ADamagedLogIsInflatedNoFurtherThanItsHeaderPromises) {
  const fs::path dir = TestDir("bounded");
  const fs::path file = dir / "Proba.kvlg";
  // Two lines promised, then 64 MiB of zeros in a stream of a few tens of kilobytes.
  std::string packed;
  {
    // Compressed pieces reach the lambda as they come out, and Finish delivers the rest. The
    // string is complete only after that call, so it must be made before the file is written.
    kv::ZDeflater z(9, [&](std::string_view piece) { packed.append(piece); });
    z.Write(Header(2, 0, 0, 0, 0) + Record("egy") + Record("kettő"));
    const std::string zeros(1 << 20, '\0');
    // 64 writes of 1 MiB; runs of zeros compress so well that the whole stream stays below 1 MiB,
    // which the assertion after the block confirms.
    for (int i = 0; i < 64; ++i) z.Write(zeros);
    z.Finish();
  }
  ASSERT_LT(packed.size(), size_t(1) << 20);
  kv::WriteFileAtomic(file, packed);
  // 24 + 182 + 1 = 207 bytes. Stopping at the promised 206 would make this file look correct, and
  // inflating on would use memory in proportion to the zeros.
  EXPECT_EQ(kv::InflateNaplo(file).size(), 24 + 2 * 91 + 1u);  // one byte beyond: enough to see the excess

  // A header that promises more than any log holds is refused before anything more is inflated.
  kv::WriteFileAtomic(file, kv::ZCompress(Header(0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff), 9));
  try {
    kv::InflateNaplo(file);
    // Reached only if no exception was thrown.
    ADD_FAILURE() << "read";
  } catch (const kv::FormatError& e) {
    EXPECT_NE(std::string(e.what()).find("10737418235 sort tartalmaz"), std::string::npos) << e.what();
  }

  // Opened in a workspace, both are set aside with the message of a damaged log.
  for (const std::string& bytes : {packed, kv::ZCompress(Header(0, 0, 0, 0, 0x7fffffff), 9)}) {
    kv::WriteFileAtomic(file, bytes);
    // Clears the name used in the previous round, so both rounds can look for the same aside file.
    fs::remove(dir / "Proba.kvlg.hibas");
    kv::ScriptedUiPort port;
    kv::UiPortScope scope(port);
    kv::TNaplo n;
    EXPECT_FALSE(n.LoadNaplo(dir, "Proba"));
    const auto errors = port.Texts(kv::MsgKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("A napló sérült", 0), 0u) << errors[0];
    EXPECT_EQ(kv::ReadFileBytes(dir / "Proba.kvlg.hibas"), bytes);
  }
}

TEST(Naplo, SecondBadFileGetsItsOwnAsideName) {
  const fs::path dir = TestDir("bad2");
  kv::ScriptedUiPort port;
  kv::UiPortScope scope(port);
  kv::TNaplo n;
  kv::WriteFileAtomic(dir / "P.kvlg", "first");
  n.LoadNaplo(dir, "P");
  kv::WriteFileAtomic(dir / "P.kvlg", "second");
  n.LoadNaplo(dir, "P");
  EXPECT_EQ(kv::ReadFileBytes(dir / "P.kvlg.hibas"), "first");
  EXPECT_EQ(kv::ReadFileBytes(dir / "P.kvlg.hibas2"), "second");
}

// While a save pumps events, the user may append a line or start another save.
class BusyPort : public kv::ScriptedUiPort {
 public:
  // While this is null the port merely pumps; the test resets it to null before its second save.
  kv::TNaplo* naplo = nullptr;
  fs::path dir;
  // The base call keeps the pump count the test reads. Saving() limits the interference to a
  // running save, and the empty page 1 limits it to one time, since the line added here makes the
  // count 1.
  bool PumpMessages() override {
    ScriptedUiPort::PumpMessages();
    if (naplo && naplo->Saving() && naplo->Count(1) == 0) {
      naplo->AddRpt("mentés közben");
      naplo->SaveNaplo(dir, "Proba");  // must not start inside the running save
    }
    return false;
  }
};

// A save works from the pages as they stood when it began, and a save requested meanwhile does
// nothing. The line added in between therefore stays in memory, is missing from the first file and
// appears in the second.
TEST(Naplo, LineAppendedDuringSaveIsKeptForTheNextSave) {
  const fs::path dir = TestDir("busy");
  kv::TNaplo n;
  BusyPort port;
  port.naplo = &n;
  port.dir = dir;
  kv::UiPortScope scope(port);
  // Sets a status text beforehand, to prove that the save puts the previous text back rather than
  // clearing it.
  port.SetStatusText("előző");
  // Long enough that the save pumps events at least once; without a pump the port could not
  // interfere, and the check on pumps below would fail.
  for (int i = 0; i < 10000; ++i) n.AddApt("sor " + std::to_string(i));
  n.SaveNaplo(dir, "Proba");
  EXPECT_GT(port.pumps, 0);
  EXPECT_FALSE(n.Saving());
  EXPECT_EQ(n.Lines(1), (std::vector<std::string>{"mentés közben"}));
  EXPECT_EQ(port.status, "előző");
  EXPECT_NE(std::find(port.statusHistory.begin(), port.statusHistory.end(), "Napló mentése..."),
            port.statusHistory.end());

  kv::TNaplo first;
  ASSERT_TRUE(first.LoadNaplo(dir, "Proba"));
  EXPECT_EQ(first.Count(0), 10000);
  EXPECT_EQ(first.Count(1), 0);  // the file holds the pages as they were when the save began
  EXPECT_EQ(first.Lines(0)[9999], "sor 9999");

  port.naplo = nullptr;
  n.SaveNaplo(dir, "Proba");
  kv::TNaplo second;
  ASSERT_TRUE(second.LoadNaplo(dir, "Proba"));
  EXPECT_EQ(second.Lines(1), (std::vector<std::string>{"mentés közben"}));
}

// The row passed in is where the search stands, and looking starts one row further on. Passing -1
// therefore includes row 0, and passing each hit back in walks through 0, 2 and 4 and then gives
// -1.
TEST(Naplo, SearchGoesForwardWithoutRegardToCaseAndNeverWraps) {
  const std::vector<std::string> lines = {"ab eleje", "semmi", "xAby", "ÁRVÍZTŰRŐ", "még egy AB", "vége"};
  EXPECT_EQ(kv::NaploFind(lines, -1, "ab"), 0);
  EXPECT_EQ(kv::NaploFind(lines, 0, "ab"), 2);      // starts after the current line
  EXPECT_EQ(kv::NaploFind(lines, 2, "aB"), 4);
  EXPECT_EQ(kv::NaploFind(lines, 4, "ab"), -1);     // earlier hits are not found again
  EXPECT_EQ(kv::NaploFind(lines, -1, "árvíztűrő"), 3);  // accented letters fold too
  EXPECT_EQ(kv::NaploFind(lines, -1, "nincs"), -1);
  EXPECT_EQ(kv::NaploFind({}, -1, "a"), -1);
}

// A page against a vector of strings under random appends, inserts, removals, clears and moves,
// with copies taken along the way (and appended to themselves): every copy keeps the lines it was
// taken with, and what removals leave behind never outweighs the live text.
TEST(NaploLines, EditsMatchAVectorAndCopiesKeepTheirLines) {
  // A fixed seed makes a failure repeatable, and the step number in the assertions tells where it
  // happened. Taking the remainder instead of a library distribution keeps the sequence the same
  // with every standard library; the argument must not be 0.
  std::mt19937 rng(20261216);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  // The length is in bytes, and the two-byte letters may carry the result one byte past it. A
  // letter is never split, and length 0 gives an empty string.
  auto text = [&](size_t len) {
    static const char* const kPieces[] = {"a", "Z", " ", "7", "á", "ő", "-"};
    std::string t;
    while (t.size() < len) t += kPieces[pick(7)];
    return t;
  };
  auto someLine = [&] { return text(pick(20) == 0 ? 9000 : pick(100)); };  // now and then beyond a block
  kv::TNaploLines page;
  std::vector<std::string> model;
  // A copy is stored with the model of the same moment, so later edits to the page can be told
  // from changes that leaked into the copy.
  std::vector<std::pair<kv::TNaploLines, std::vector<std::string>>> copies;
  for (int step = 0; step < 4000; ++step) {
    // Ten equal draws: three append a line, one appends a batch, one inserts, two remove, one
    // copies, one moves. The last one clears the page one time in 40, roughly once in 400 steps,
    // so the page has time to grow between clears.
    switch (pick(10)) {
      case 0:
      case 1:
      case 2: {
        model.push_back(someLine());
        page.push_back(model.back());
        break;
      }
      case 3: {  // many lines in one buffer, empty ones among them
        std::string all;
        std::vector<uint32_t> lengths;
        for (size_t k = 1 + pick(60); k > 0; --k) {
          const std::string l = pick(4) == 0 ? "" : someLine();
          all += l;
          // Lengths count bytes; their sum must equal the size of the buffer, as the next test
          // shows.
          lengths.push_back(static_cast<uint32_t>(l.size()));
          model.push_back(l);
        }
        page.Append(all, lengths);
        break;
      }
      case 4: {
        // The row may equal the size, which inserts behind the last line.
        const size_t row = pick(model.size() + 1);
        std::vector<std::string> lines;
        for (size_t k = 1 + pick(3); k > 0; --k) lines.push_back(someLine());
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(row), lines.begin(), lines.end());
        page.Insert(row, lines);
        break;
      }
      case 5:
      case 6: {  // a few rows, or most of the page
        const bool most = pick(3) == 0;
        std::vector<int> rows;
        // Builds the rows in ascending order without repeats. The model then erases from the
        // highest row down, so the rows still to be erased keep their numbers.
        for (size_t i = 0; i < model.size(); ++i)
          if (most ? pick(10) != 0 : pick(20) == 0) rows.push_back(static_cast<int>(i));
        for (size_t k = rows.size(); k-- > 0;) model.erase(model.begin() + rows[k]);
        page.Remove(rows);
        break;
      }
      case 7: {
        // Keeps at most six copies and drops the oldest, so copies also go away while the page and
        // the other copies live on.
        if (copies.size() == 6) copies.erase(copies.begin());
        copies.emplace_back(page, model);
        if (pick(2)) {  // the copy's own lines must not land where the page writes next
          copies.back().first.push_back("a másolat sora");
          copies.back().second.push_back("a másolat sora");
        }
        break;
      }
      case 8: {  // moved away and back
        // The page is used again after having been moved from, so assigning to it must restore it
        // fully.
        kv::TNaploLines away = std::move(page);
        page = std::move(away);
        break;
      }
      default:
        if (pick(40) == 0) {
          page.clear();
          model.clear();
        }
    }
    ASSERT_EQ(page.size(), model.size()) << "step " << step;
    // Stored bytes less live bytes is the text that removals left behind: a page with 1000 live
    // bytes may store 2000 at most. After a clear both must be 0. The subtraction is unsigned, so
    // storing less than the live text would wrap and fail as well.
    ASSERT_LE(page.StoredBytes() - page.TextBytes(), page.TextBytes()) << "step " << step;
    if (step % 50 == 0) {
      ASSERT_EQ(page, model) << "step " << step;
    }
  }
  EXPECT_EQ(page, model);
  EXPECT_EQ(page.Strings(), model);
  size_t bytes = 0;
  for (const std::string& l : model) bytes += l.size();
  EXPECT_EQ(page.TextBytes(), bytes);
  for (const auto& [copy, lines] : copies) EXPECT_EQ(copy, lines);
}

// Covers the vector habits other code may lean on: iterator difference and indexing, std::find,
// bounds-checked at, and comparison with vectors, where a missing or an extra line makes the two
// unequal.
TEST(NaploLines, ReadsLikeAVector) {
  const kv::TNaploLines page = {"első", "", "harmadik"};
  EXPECT_EQ(page.front(), "első");
  EXPECT_EQ(page.back(), "harmadik");
  EXPECT_EQ(page.at(1), "");
  EXPECT_THROW(page.at(3), std::out_of_range);
  EXPECT_EQ(page.end() - page.begin(), 3);
  EXPECT_EQ(page.begin()[2], "harmadik");
  EXPECT_EQ(std::find(page.begin(), page.end(), "") - page.begin(), 1);
  EXPECT_EQ(page, kv::TNaploLines(std::vector<std::string>{"első", "", "harmadik"}));
  EXPECT_FALSE(page == (std::vector<std::string>{"első", ""}));
  EXPECT_FALSE(page == (std::vector<std::string>{"első", "", "harmadik", ""}));
  // The page prints as a list of its lines, which is what a failed comparison shows.
  EXPECT_EQ(::testing::PrintToString(page), "{ \"első\", \"\", \"harmadik\" }");
  kv::TNaploLines other;
  // Lengths 1 + 1 cover two of three bytes. The call must refuse before adding anything, so the
  // page is still empty afterwards.
  EXPECT_THROW(other.Append("abc", std::vector<uint32_t>{1, 1}), std::invalid_argument);
  EXPECT_TRUE(other.empty());
}

// The background save's snapshot read on another thread while the page is appended to, edited and
// cleared on this one: the copy is taken here, then handed over.
TEST(NaploLines, ASnapshotReadOnAnotherThreadStaysWhole) {
  kv::TNaploLines page;
  std::vector<std::string> model;
  for (int i = 0; i < 20000; ++i) {
    model.push_back("sor " + std::to_string(i) + std::string(static_cast<size_t>(i % 70), '.'));
    page.push_back(model.back());
  }
  kv::TNaploLines snapshot = page;
  bool whole = false;
  // The thread owns its snapshot but reads model and writes whole by reference. This thread must
  // therefore leave both alone until the join, which also makes the result visible here. No ASSERT
  // may stand between start and join: its early return would destroy a running thread object, and
  // that ends the program.
  std::thread reader([&whole, &model, snap = std::move(snapshot)] {
    for (int pass = 0; pass < 20; ++pass) whole = snap == model;
  });
  for (int i = 0; i < 20000; ++i) page.push_back("közben " + std::to_string(i));
  std::vector<int> rows(15000);
  // The even rows 0 to 29998, out of 40000 present by now. Taking them out one here and one there
  // makes the page rearrange its text while the snapshot is being read.
  for (int i = 0; i < 15000; ++i) rows[static_cast<size_t>(i)] = 2 * i;
  page.Remove(rows);  // compacts
  page.Insert(3, {"be"});
  page.clear();
  page.push_back("új");
  reader.join();
  EXPECT_TRUE(whole);
}

// The lengths 3, 0 and 5 cut the eight letters into "egy", an empty line and "ketto". They land
// behind the existing row 0, so the notices are {3, 1, 3} for the range and {3, 3} for the last
// row.
TEST(Naplo, ManyLinesFromOneBufferAreOneNotice) {
  Notices rec;
  kv::TNaplo n;
  n.SetListener(&rec);
  n.AddTrf("előtte");
  const std::vector<uint32_t> lengths = {3, 0, 5};
  n.AddLines(kv::npTrf, "egyketto", lengths);
  n.AddLines(3, "rossz", std::vector<uint32_t>{5});
  n.AddLines(kv::npTrf, "", std::vector<uint32_t>{});
  EXPECT_EQ(n.Lines(3), (std::vector<std::string>{"előtte", "egy", "", "ketto"}));
  EXPECT_EQ(rec.notices, (std::vector<std::vector<int>>{{3, 0, 1}, {3, 0}, {3, 1, 3}, {3, 3}}));
}

// Long pages through the file content: ASCII and accented lines of every length, more text than
// the first blocks hold (accented letters take two bytes in memory, one in the file).
TEST(Naplo, LongPagesComeBackFromTheirContent) {
  kv::NaploPages pages;
  // Page 0 runs through the lengths 0 to 90. A line on page 1 has 30 "É" and 60 "ő", that is 90
  // characters and 180 bytes, so it fits the record only after conversion. Pages 2 and 3 stay
  // empty and must come back so.
  for (int i = 0; i < 3000; ++i) {
    pages[0].push_back(std::string(static_cast<size_t>(i % 91), char('a' + i % 26)));
    std::string accented;
    for (int k = 0; k < 90; ++k) accented += k % 3 ? "ő" : "É";
    pages[1].push_back(accented);
    pages[4].push_back(i % 2 ? "Terület " + std::to_string(i) : "ÁRVÍZTŰRŐ " + std::to_string(i));
  }
  const kv::NaploPages back = kv::ParseNaploContent(kv::NaploContent(pages));
  for (int p = 0; p < kv::kNaploPages; ++p) EXPECT_EQ(back[p], pages[p]) << p;
}

// Saving ends the last line with CR LF too, and loading must not turn that into an extra empty
// line. Loading also accepts a bare LF and a last line without an end; a missing file is an
// exception, not an empty list.
TEST(TextLines, Cp1250WithCrLfAndBack) {
  const fs::path dir = TestDir("textlines");
  kv::SaveTextLines(dir / "a.txt", {"Álláspont", "", "ő"});
  EXPECT_EQ(kv::ReadFileBytes(dir / "a.txt"), "\xC1ll\xE1spont\r\n\r\n\xF5\r\n");
  EXPECT_EQ(kv::LoadTextLines(dir / "a.txt"), (std::vector<std::string>{"Álláspont", "", "ő"}));
  kv::WriteFileAtomic(dir / "b.txt", "a\nb\r\nc");
  EXPECT_EQ(kv::LoadTextLines(dir / "b.txt"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_THROW(kv::LoadTextLines(dir / "nincs.txt"), kv::FileError);
}

TEST(InfoList, ProposedFileNameAndPrintHeader) {
  EXPECT_EQ(kv::InfoListFileName("Vizsgálati jegyzőkönyv"), "Vizsgálati jegyzőkönyv.txt");
  // The slash and the tab cannot stay in a file name and become one underscore apiece, while
  // accented letters and spaces are kept.
  EXPECT_EQ(kv::InfoListFileName("Tájékozás 1/2\tx"), "Tájékozás 1_2_x.txt");
  EXPECT_EQ(kv::InfoListFileName(""), ".txt");

  std::vector<std::string> lines = {"Psz   Y   X", kv::DashLine(), "1 2 3"};
  // The first line counts as a header when the second is a dash line of exactly 80; both are then
  // taken out of the list. With 79 or 81 dashes, or fewer than two lines, the list must stay
  // untouched.
  EXPECT_EQ(kv::TakeListHeader(lines), "Psz   Y   X");
  EXPECT_EQ(lines, (std::vector<std::string>{"1 2 3"}));

  for (std::vector<std::string> whole : {std::vector<std::string>{},
                                         {"csak egy"},
                                         {"fej", std::string(79, '-')},
                                         {"fej", std::string(81, '-'), "x"}}) {
    const auto before = whole;
    EXPECT_EQ(kv::TakeListHeader(whole), "");
    EXPECT_EQ(whole, before);
  }
}

TEST(InfoList, GoesThroughThePort) {
  kv::ScriptedUiPort port;
  kv::UiPortScope scope(port);
  kv::InfoListRequest seen;
  // The handler is found by the dialog's key and gets the request as std::any. The cast needs the
  // exact type and throws otherwise, so this also fixes which type ShowInfoList sends.
  port.dialogHandlers[kv::kDlgInfoList] = [&](const std::any& r) {
    seen = std::any_cast<kv::InfoListRequest>(r);
    return std::any();
  };
  kv::ShowInfoList({"a", "b"}, "Cím", "Fejléc", "Infó");
  EXPECT_EQ(seen.lines, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(seen.caption, "Cím");
  EXPECT_EQ(seen.header, "Fejléc");
  EXPECT_EQ(seen.info, "Infó");
}

// The input functions: what the box shows and what OK and Cancel give back.
class InputBoxTest : public ::testing::Test {
 protected:
  // The handler records the request and returns the answer as it stands at the time of the call,
  // so a test sets Ok or Cancel before it calls an input function.
  void SetUp() override {
    port.dialogHandlers[kv::kDlgInputBox] = [this](const std::any& r) {
      shown = std::any_cast<kv::InputBoxRequest>(r);
      return std::any(answer);
    };
  }
  // The port is declared before the scope that refers to it: members are built in this order and
  // destroyed in reverse, so the port outlives the scope.
  kv::ScriptedUiPort port;
  kv::UiPortScope scope{port};
  kv::InputBoxRequest shown;
  kv::InputBoxAnswer answer;
  void Ok(const std::string& text) { answer = {true, text}; }
  void Cancel() { answer = {false, ""}; }
};

// Reading stops at the first character that is no digit, so "42x" gives 42. Cancel gives 0 and not
// the proposed value; the InputIntOk form tells Cancel from an entered 0 by its return value, and
// it sets the variable to 0 as well.
TEST_F(InputBoxTest, IntegersOkAndCancel) {
  Ok("1");
  EXPECT_EQ(kv::InputInt("Ugrás a megadott sorra", "Sor száma:", 1), 1);
  EXPECT_EQ(shown.caption, "Ugrás a megadott sorra");
  EXPECT_EQ(shown.prompt, "Sor száma:");
  EXPECT_EQ(shown.text, "1");
  Ok("42x");
  EXPECT_EQ(kv::InputInt("c", "p", 1), 42);
  Cancel();
  EXPECT_EQ(kv::InputInt("c", "p", 7), 0);

  int32_t v = -5;
  Ok("12");
  EXPECT_TRUE(kv::InputIntOk("c", "p", v));
  EXPECT_EQ(shown.text, "-5");
  EXPECT_EQ(v, 12);
  Cancel();
  EXPECT_FALSE(kv::InputIntOk("c", "p", v));
  EXPECT_EQ(v, 0);
}

// Surrounding blanks and exponents are accepted, and empty text counts as 0. Other text that is
// not wholly a finite number with a decimal point throws; unlike for integers, "1.2.3" is not cut
// down to its readable start.
TEST_F(InputBoxTest, RealsOkCancelAndBadText) {
  Ok("12.5");
  EXPECT_DOUBLE_EQ(kv::InputFloat("c", "p", 0.1), 12.5);
  EXPECT_EQ(shown.text, "0.1");
  Ok(" -3e2 ");
  EXPECT_DOUBLE_EQ(kv::InputFloat("c", "p", 0), -300);
  Ok("");
  EXPECT_EQ(kv::InputFloat("c", "p", 5), 0.0);
  Cancel();
  EXPECT_EQ(kv::InputFloat("c", "p", 5), 0.0);
  for (const char* bad : {"abc", "12,5", "1.2.3", "inf", "nan", "1e", "--1"}) {
    Ok(bad);
    EXPECT_THROW(kv::InputFloat("c", "p", 0), kv::FormatError) << bad;
  }
}

// InputString proposes its separate default, while InputStringOk proposes the variable's present
// value. On Cancel both empty the variable, so a caller who needs the old text must keep it.
TEST_F(InputBoxTest, TextsOkAndCancel) {
  std::string v = "régi";
  Ok("új");
  kv::InputString("Számítási jegyzőkönyv", "Alcím:", "", v);
  EXPECT_EQ(v, "új");
  Cancel();
  kv::InputString("c", "p", "alap", v);
  EXPECT_EQ(shown.text, "alap");
  EXPECT_EQ(v, "");
  v = "előző";
  Ok("más");
  EXPECT_TRUE(kv::InputStringOk("c", "p", v));
  EXPECT_EQ(v, "más");
  Cancel();
  EXPECT_FALSE(kv::InputStringOk("c", "p", v));
  EXPECT_EQ(shown.text, "más");
  EXPECT_EQ(v, "");
}

// The fewest digits that still name the value: 0.1 without a tail of binary rounding digits, and
// whole numbers without a decimal point.
TEST(InputBox, ShortestRealText) {
  EXPECT_EQ(kv::ShortestRealText(12.5), "12.5");
  EXPECT_EQ(kv::ShortestRealText(0.1), "0.1");
  EXPECT_EQ(kv::ShortestRealText(0), "0");
  EXPECT_EQ(kv::ShortestRealText(-2), "-2");
}

}  // namespace
