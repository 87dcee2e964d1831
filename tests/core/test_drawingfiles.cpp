// The workspace drawing file (.kvdr), its comma texts, the older traverse and area files, the
// sheet drawing (.kvsc) and the measurement-line file (.kvmv).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/atomicfile.h"
#include "common/binio.h"
#include "common/cp1250.h"
#include "common/errors.h"
#include "common/inifile.h"
#include "common/uiport.h"
#include "common/zstream.h"
#include "common/commatext.h"
#include "core/kvdr.h"
#include "core/kvsc.h"
#include "core/mvonal.h"

namespace fs = std::filesystem;
using namespace kv;

namespace {

// Empties what an earlier run left, since tests count files and expect some to be missing. A
// second call with the same name wipes the first folder, so each use needs its own name.
fs::path TempDir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("drw_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A text file as the old program wrote it: code page 1250, CR LF.
void WriteText(const fs::path& file, const std::string& utf8) {
  std::string out;
  // The conversion comes first and the line ends after it. The input must use bare line feeds,
  // because a CR already present would be doubled.
  for (char c : Utf8ToCp1250(utf8)) {
    if (c == '\n') out += '\r';
    out += c;
  }
  // Binary mode writes the bytes as built, and the temporary stream closes at the end of this
  // statement, so the file is complete when a reader opens it.
  std::ofstream(file, std::ios::binary) << out;
}

using Items = std::vector<std::string>;

}  // namespace

TEST(CommaText, SplitOddCases) {
  const struct {
    const char* text;
    Items items;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"0,1,0,101,102,103", {"0", "1", "0", "101", "102", "103"}},
      {"a b  c", {"a", "b", "c"}},              // blanks separate outside quotes
      {"a, b ,c", {"a", "b", "c"}},             // blanks around a comma are no items
      {"a,,b", {"a", "", "b"}},                 // an empty item between two commas
      {"a,", {"a", ""}},                        // a trailing comma closes an empty item
      {"\"K 1\",2", {"K 1", "2"}},              // quoted blank
      {"\"a,b\"", {"a,b"}},                     // quoted comma
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},   // doubled inner quotes
      {"\"\"", {""}},                           // an empty quoted item
      {"\"open", {"open"}},                     // an unclosed quote runs to the end
      {"\"a\"b", {"a", "b"}},                   // text after a closing quote starts an item
      {"Árok,Ő 2", {"Árok", "Ő", "2"}},
  };
  // The brackets make empty and all-blank inputs visible in a failure message.
  for (const auto& c : cases) EXPECT_EQ(SplitCommaText(c.text), c.items) << "[" << c.text << "]";
}

TEST(CommaText, MakeQuotesOnlyWhatNeedsItAndRoundTrips) {
  EXPECT_EQ(MakeCommaText({"0", "1", "0", "101", "102", "103"}), "0,1,0,101,102,103");
  // An inner quote is doubled and its item quoted, so q"x is written as "q""x".
  EXPECT_EQ(MakeCommaText({"K 1", "a,b", "q\"x"}), "\"K 1\",\"a,b\",\"q\"\"x\"");
  // Each of the first five items would be lost or split without quotes: an empty text, a blank, a
  // comma, a quote and a tab. The letter Ű checks that text beyond ASCII passes unchanged.
  const Items odd{"", "K 1", "a,b", "\"", "tab\there", "Ű"};
  EXPECT_EQ(SplitCommaText(MakeCommaText(odd)), odd);
}

TEST(Kvdr, TraverseAndAreaWrittenOverwrittenAndReadBack) {
  const fs::path dir = TempDir("kvdr");
  const fs::path file = dir / "proba.kvdr";
  // The three numbers are stored in front of the points in one comma text, so a reader has to take
  // the first three items off before it reaches point 101.
  SaveTraverseTo(file, "12", 0, 1, 0, {"101", "102", "103"});
  SaveAreaTo(file, "T1", {"K 1", "2", "3"});
  {
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("Sokszögvonal", "12", ""), "0,1,0,101,102,103");
    EXPECT_EQ(ini.ReadString("Terület", "T1", ""), "\"K 1\",2,3");
  }
  // The same key again replaces the value; other keys and sections stay.
  SaveTraverseTo(file, "13", 3, 2, 1, {"7", "8"});
  // Traverse 12 is written again after 13 was added, yet it stays first below: a replaced value
  // keeps its place in the section.
  SaveTraverseTo(file, "12", 1, 0, 1, {"201", "202"});
  const TKvdrContent c = ReadKvdr(file);
  ASSERT_EQ(c.Traverses.size(), 2u);
  EXPECT_EQ(c.Traverses[0].Name, "12");
  EXPECT_EQ(c.Traverses[0].Items, (Items{"1", "0", "1", "201", "202"}));
  EXPECT_EQ(c.Traverses[1].Name, "13");
  ASSERT_EQ(c.Areas.size(), 1u);
  EXPECT_EQ(c.Areas[0].Items, (Items{"K 1", "2", "3"}));

  // Reading a missing file gives empty content, while writing into a missing folder throws and
  // does not create it.
  EXPECT_TRUE(ReadKvdr(dir / "missing.kvdr").Traverses.empty());
  EXPECT_THROW(SaveAreaTo(dir / "nofolder" / "x.kvdr", "A", {"1"}), std::exception);
}

TEST(Kvdr, TraverseTableTakesWholeNewEntriesOnly) {
  const fs::path dir = TempDir("kvdrtable");
  const fs::path file = dir / "proba.kvdr";
  // The entry "short" has just one point after its three numbers and is left out of the table;
  // "12" and "K2" are whole.
  WriteText(file,
            "[Sokszögvonal]\n12=0,1,0,101,102,103\nshort=0,0,0,101\nK2=1,2,1,\"K 1\",9\n[Terület]\nT=1,2,3\n");
  std::vector<TKvdrTraverse> table;
  // The table already has a K2 with values unlike the file's, so an overwrite would show.
  table.push_back({"K2", 9, 9, 9, {"old"}});
  LoadKvdrTraverses(file, table);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].Pontok, Items{"old"});  // present already: kept
  EXPECT_EQ(table[1].Name, "12");
  EXPECT_EQ(table[1].Tipus, 0);
  EXPECT_EQ(table[1].Rend1, 1);
  EXPECT_EQ(table[1].Pontok, (Items{"101", "102", "103"}));
  // A second load finds both names present and adds nothing, so loading may be repeated.
  LoadKvdrTraverses(file, table);
  EXPECT_EQ(table.size(), 2u);
}

TEST(Kvdr, OlderTraverseFilesConvertedAndDeletedOnYes) {
  const fs::path dir = TempDir("kvsv");
  fs::create_directories(dir / "sub");
  const fs::path kvdr = dir / "proba.kvdr";
  WriteText(dir / "a.kvsv",
            "[Kovandor Sokszögvonal]\nVonal száma=5\nVonal típusa=2\nRendűség1=1\nRendűség2=0\nPontok=1,2,3\n");
  // This file repeats number 5 on purpose and has an upper-case extension, so it shows both the
  // subfolder search and the extension match regardless of case.
  WriteText(dir / "sub" / "b.KVSV",
            "[Kovandor Sokszögvonal]\nVonal száma=5\nVonal típusa=3\nRendűség1=0\nRendűség2=1\nPontok=\"K 1\",9\n");
  // A file without the traverse section stores nothing but still counts among the files handled,
  // which is why the result below is 3.
  WriteText(dir / "c.kvsv", "[Egyéb]\nx=1\n");
  // A link to a traverse file elsewhere is neither read nor deleted.
  const fs::path outside = TempDir("kvsv_outside") / "o.kvsv";
  WriteText(outside, "[Kovandor Sokszögvonal]\nVonal száma=99\nPontok=1,2\n");
  // The link sits in the searched folder with a matching extension, so only its being a link keeps
  // number 99 out.
  fs::create_symlink(outside, dir / "link.kvsv");

  ScriptedUiPort port;
  UiPortScope scope(port);
  // Answering no keeps the older files, so the same folder can be converted a second time below.
  port.answers = {false};
  EXPECT_EQ(ImportKvsvFilesInto(dir, kvdr), 3);
  ASSERT_EQ(port.shown.size(), 1u);
  // rfind with position 0 tests whether the text starts with this sentence; whatever follows it is
  // not compared.
  EXPECT_EQ(port.shown[0].text.rfind("3 db KVSV formátumú sokszögvonal importálva. Kívánja törölni ezeket a *.kvsv "
                                     "fájlokat?",
                                     0),
            0u);
  TKvdrContent c = ReadKvdr(kvdr);
  ASSERT_EQ(c.Traverses.size(), 1u);  // the file without the section has no number to store
  // Looking entries up by name keeps the check independent of their order in the file.
  std::map<std::string, Items> byName;
  for (auto& e : c.Traverses) byName[e.Name] = e.Items;
  // The subfolder is converted after the folder, so its file holds the key.
  EXPECT_EQ(byName["5"], (Items{"3", "0", "1", "K 1", "9"}));
  EXPECT_FALSE(byName.count("99"));
  EXPECT_TRUE(fs::exists(dir / "a.kvsv"));

  port.answers = {true};
  // The second conversion writes the same key again and counts the same three files, this time
  // deleting them.
  EXPECT_EQ(ImportKvsvFilesInto(dir, kvdr), 3);
  EXPECT_FALSE(fs::exists(dir / "a.kvsv"));
  EXPECT_FALSE(fs::exists(dir / "sub" / "b.KVSV"));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::is_symlink(dir / "link.kvsv"));
  port.shown.clear();
  // The count of 0 shows that c.kvsv went as well, although it had nothing to store. With no file
  // found, no question is asked.
  EXPECT_EQ(ImportKvsvFilesInto(dir, kvdr), 0);
  EXPECT_TRUE(port.shown.empty());
}

TEST(Kvdr, OlderAreaFileConverted) {
  const fs::path dir = TempDir("ter");
  const fs::path kvdr = dir / "proba.kvdr";
  const fs::path ter = dir / "proba.ter";
  // Each section is one shape. Its values become the points in file order, and the keys 1, 2, 3
  // are not kept.
  WriteText(ter, "[Kert]\n1=101\n2=102\n3=K 1\n[Ház]\na=7\nb=\n");
  ScriptedUiPort port;
  UiPortScope scope(port);
  port.answers = {true};
  EXPECT_EQ(ImportTerFileInto(ter, kvdr), 2);
  ASSERT_EQ(port.shown.size(), 1u);
  EXPECT_EQ(port.shown[0].text.rfind("2 db alakzat importálása megtörtént.", 0), 0u);
  EXPECT_FALSE(fs::exists(ter));
  const TKvdrContent c = ReadKvdr(kvdr);
  ASSERT_EQ(c.Areas.size(), 2u);
  EXPECT_EQ(c.Areas[0].Name, "Kert");
  EXPECT_EQ(c.Areas[0].Items, (Items{"101", "102", "K 1"}));
  EXPECT_EQ(c.Areas[1].Name, "Ház");

  // The question comes even for a file without shapes; no file, no question.
  WriteText(ter, "");
  port.shown.clear();
  port.answers = {false};
  // Three outcomes are told apart: the number of shapes, 0 for a file without any, and -1 when
  // there is no file. After the last one the count of messages stays at 1.
  EXPECT_EQ(ImportTerFileInto(ter, kvdr), 0);
  EXPECT_EQ(port.shown.size(), 1u);
  EXPECT_TRUE(fs::exists(ter));
  fs::remove(ter);
  EXPECT_EQ(ImportTerFileInto(ter, kvdr), -1);
  EXPECT_EQ(port.shown.size(), 1u);
}

TEST(Kvsc, RecordsReadByKindAndPosition) {
  const fs::path dir = TempDir("kvsc");
  const fs::path file = dir / "proba.kvsc";
  // Only the first three lines are records. The rest are an unknown kind X, an L with too few
  // numbers, a B with layer 300 and an empty line; each is skipped without ending the read.
  WriteText(file,
            "B orker 650000.000 240000.000 0.000 7\n"
            "T 55-123-4 650100.500 240200.250 7.000 7\n"
            "L 650000.000 240000.000 652000.000 240000.000 7\n"
            "X 1 2 3 4 5\n"
            "L 1 2 3\n"
            "B orker 1 2 0 300\n"
            "\n");
  const auto r = ReadKvsc(file);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].Kind, 'B');
  EXPECT_EQ(r[0].Text, "orker");
  // The first coordinate of a line goes to Y1 and the second to X1; an L line carries Y2 and X2
  // after them.
  EXPECT_DOUBLE_EQ(r[0].Y1, 650000);
  EXPECT_DOUBLE_EQ(r[0].X1, 240000);
  EXPECT_EQ(r[0].Layer, 7);
  EXPECT_EQ(r[1].Text, "55-123-4");
  EXPECT_DOUBLE_EQ(r[1].Y1, 650100.5);
  EXPECT_DOUBLE_EQ(r[2].Y2, 652000);
  // The writer's lines read back the same.
  const fs::path out = dir / "out.kvsc";
  AppendKvsc(out, r);
  // Appending to the existing file adds to its three records, which gives the four read back
  // below.
  AppendKvsc(out, {r[0]});
  // The 44 bytes are 37 of the first record, its CR LF, and the first five of the next, so line
  // end and number format are both checked.
  EXPECT_EQ(ReadFileBytes(out).substr(0, 44), "B orker 650000.000 240000.000 0.000 7\r\nT 55-");
  const auto back = ReadKvsc(out);
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(back[1].Text, r[1].Text);
  EXPECT_DOUBLE_EQ(back[2].X2, r[2].X2);
  EXPECT_TRUE(ReadKvsc(dir / "none.kvsc").empty());
}

TEST(Mvonal, FileLayoutRoundTrip) {
  // An empty list is the magic and the count -1.
  const std::string empty = MvonalakToBytes({});
  // The stored count is the highest index, so no lines gives -1, four 0xff bytes.
  EXPECT_EQ(empty, std::string("QMV1\xff\xff\xff\xff", 8));

  TMvonal l;
  l.Kezdo = "101";
  l.Veg = "Ő2";
  l.Hossz = 99.9;
  l.Szamitva = true;
  l.Pontok = {{"1", "KERÍTÉS", 50, 10, 1, 2}, {"2", "", -3, -4, 0, 0}};
  const std::string bytes = MvonalakToBytes({l, TMvonal{"A", "B", 5, {}, false}});
  // Both lines have a head but only the first has points, hence two heads and two point records
  // after the 8 bytes of magic and count.
  ASSERT_EQ(bytes.size(), 8 + 2 * kMvonalHeadSize + 2 * kMvPontSize);
  // The first point record: number at 0, code at 21, filler, then a at 48 of the record.
  const size_t rec = 8 + kMvonalHeadSize;
  // A text is stored as a length byte followed by its characters.
  EXPECT_EQ(bytes[rec], 1);
  EXPECT_EQ(bytes.substr(rec + 1, 1), "1");
  // KERÍTÉS has length 7, although it takes 9 bytes in UTF-8: the file keeps one byte per letter.
  EXPECT_EQ(static_cast<unsigned char>(bytes[rec + 21]), 7u);
  const std::string a = bytes.substr(rec + 48, 8);
  BinReader r(a);
  EXPECT_DOUBLE_EQ(r.Double(), 50.0);

  const fs::path dir = TempDir("kvmv");
  SaveMvonalakTo(dir / "p.kvmv", {l});
  std::vector<TMvonal> back;
  LoadMvonalakFrom(dir / "p.kvmv", back);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0], l);
}

TEST(Mvonal, DamagedOrForeignFileSetAsideOnceWithOneMessage) {
  const fs::path dir = TempDir("kvmvbad");
  ScriptedUiPort port;
  UiPortScope scope(port);
  // The list starts filled, so the first case also proves that a failed load clears it.
  std::vector<TMvonal> lines{TMvonal{"x", "y", 1, {}, false}};

  // A count far beyond what the stream holds.
  std::string bytes("QMV1", 4);
  // The explicit length keeps the final zero byte, which a plain literal would drop. Read low byte
  // first this is 1000000, with no line data behind it.
  bytes += std::string("\x40\x42\x0f\x00", 4);
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"count.kvmv", ZCompress(bytes)},
      {"foreign.kvmv", ZCompress("QKJ3xxxxxxxxxxxx")},
      {"notzlib.kvmv", "plain text"},
      {"truncated.kvmv", ZCompress(MvonalakToBytes({TMvonal{"a", "b", 1, {{}}, false}})).substr(0, 20)},
  };
  for (const auto& c : cases) {
    const fs::path f = dir / c.name;
    WriteFileAtomic(f, c.content);
    port.shown.clear();
    LoadMvonalakFrom(f, lines);
    EXPECT_TRUE(lines.empty()) << c.name;
    EXPECT_EQ(port.shown.size(), 1u) << c.name;
    EXPECT_FALSE(fs::exists(f)) << c.name;
    // The damaged file has been moved away, so this load meets a missing file. Without the move
    // every redraw would repeat the message.
    LoadMvonalakFrom(f, lines);  // the next redraw reads nothing and says nothing
    EXPECT_EQ(port.shown.size(), 1u) << c.name;
  }
  size_t aside = 0;
  // The comparison adds 1 for each renamed file, so four cases must leave four files set aside
  // under their own names.
  for (auto& e : fs::directory_iterator(dir)) aside += e.path().filename().string().find(".serult-") != std::string::npos;
  EXPECT_EQ(aside, 4u);
}

TEST(Mvonal, TheLargestCountsAreRefusedWithTheirTrueValue) {
  // The file keeps the highest index (count - 1); 0x7fffffff + 1 must not wrap (UBSan watches).
  const std::string line = MvonalakToBytes({TMvonal{"A", "B", 5, {}, false}}).substr(8);
  // The bytes ff ff ff 7f are 2147483647, so the true count is 2147483648, one more than 32 bits
  // with a sign can hold. 00 00 00 80 is -2147483648 and gives -2147483647.
  const struct {
    const char* what;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"lines", std::string("QMV1\xff\xff\xff\x7f", 8), "a vonalak száma (2147483648) nem lehet ennyi"},
      {"lines, negative", std::string("QMV1\x00\x00\x00\x80", 8), "a vonalak száma (-2147483647) nem lehet ennyi"},
      {"points", std::string("QMV1\x00\x00\x00\x00", 8) + line.substr(0, line.size() - 4) + "\xff\xff\xff\x7f",
       "a pontok száma (2147483648) nem lehet ennyi"},
  };
  for (const auto& c : cases) {
    std::vector<TMvonal> lines;
    try {
      MvonalakFromBytes(c.bytes, lines);
      // Records the failure without leaving the loop, so the remaining cases still run. An
      // exception other than FormatError is not caught here and fails the test.
      ADD_FAILURE() << c.what << ": read";
    } catch (const FormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.what << ": " << e.what();
    }
    EXPECT_TRUE(lines.empty()) << c.what;
  }
}
