/*
 * Checks how kv::TIniFile reads, edits and saves INI files, down to the exact bytes on disk.
 * Except for the hex helpers, each test takes a new folder from Scratch, puts raw bytes there or
 * starts without a file, and compares the values read or the bytes left after UpdateFile. Edits
 * live in the object until UpdateFile is called, so that call has to come before the file is read
 * or opened again to see them. Names and values pass as UTF-8 here, while the file holds code page
 * 1250.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "common/atomicfile.h"
#include "common/errors.h"
#include "common/fileutils.h"
#include "common/inifile.h"

namespace fs = std::filesystem;

namespace {

// mkdtemp replaces the six X in place, so the pattern has to be a writable string, which then
// holds the real folder name. Each call makes a new folder, so files of the same name in different
// tests never meet.
fs::path Scratch() {
  std::string pattern = kv::GetTempFolder() + "iniXXXXXX";
  EXPECT_NE(mkdtemp(pattern.data()), nullptr);
  return pattern;
}

// A settings file as the program writes it: code page 1250, CR LF, comments and blank lines.
const std::string kSettings =
    "; Kovandor be\xE1ll\xEDt\xE1sok\r\n"
    "\r\n"
    "[Main]\r\n"
    "MaxTiz=3\r\n"
    "Projects = /home/geodeta/Munkater \r\n"
    "; a Main v\xE9ge\r\n"
    "\r\n"
    "[Kommunik\xE1" "ci\xF3]\r\n"
    "Port=1\r\n"
    "Sebess\xE9g=9600\r\n"
    "\r\n"
    "[F\xF3lia 1]\r\n"
    "N\xE9v=Alappontok\r\n"
    "D\xE1tum=2005.03.15.\r\n";

TEST(IniFile, UntouchedLinesSurviveAWriteByteForByte) {
  const fs::path file = Scratch() / "Kovandor.ini";
  kv::WriteFileAtomic(file, kSettings);
  {
    kv::TIniFile ini(file);
    EXPECT_FALSE(ini.Modified());
    ini.WriteInteger("main", "maxtiz", 4);                   // in place, the key keeps its spelling
    // Goes after the closing comment of [Main] but before the blank line that parts it from the
    // next section.
    ini.WriteString("Main", "Új kulcs", "érték");             // end of its section
    ini.WriteString("Kommunikáció", "Eszköz", "0");
    ini.WriteString("Új szakasz", "Kulcs", "ő");              // a new section at the end
    EXPECT_TRUE(ini.Modified());
    ini.UpdateFile();
    EXPECT_FALSE(ini.Modified());
  }
  // Of the old lines only MaxTiz is built anew; Projects keeps its blanks around the = and at its
  // end, which a rewrite from the parsed values would lose.
  const std::string expected =
      "; Kovandor be\xE1ll\xEDt\xE1sok\r\n"
      "\r\n"
      "[Main]\r\n"
      "MaxTiz=4\r\n"
      "Projects = /home/geodeta/Munkater \r\n"
      "; a Main v\xE9ge\r\n"
      "\xDAj kulcs=\xE9rt\xE9k\r\n"
      "\r\n"
      "[Kommunik\xE1" "ci\xF3]\r\n"
      "Port=1\r\n"
      "Sebess\xE9g=9600\r\n"
      "Eszk\xF6z=0\r\n"
      "\r\n"
      "[F\xF3lia 1]\r\n"
      "N\xE9v=Alappontok\r\n"
      "D\xE1tum=2005.03.15.\r\n"
      "[\xDAj szakasz]\r\n"
      "Kulcs=\xF5\r\n";
  EXPECT_EQ(kv::ReadFileBytes(file), expected);

  // Reading and writing the same values again changes nothing and writes nothing.
  kv::TIniFile again(file);
  // 4 is what the file already holds, so the write is no change, whatever the spelling of the
  // names.
  again.WriteInteger("MAIN", "MAXTIZ", 4);
  EXPECT_FALSE(again.Modified());
}

// Case folding has to cover accented letters too: KOMMUNIKÁCIÓ finds [Kommunikáció], which a plain
// ASCII comparison would miss.
TEST(IniFile, SectionsAndKeysMatchWithoutRegardToCase) {
  const fs::path file = Scratch() / "Kovandor.ini";
  kv::WriteFileAtomic(file, kSettings);
  kv::TIniFile ini(file);
  EXPECT_EQ(ini.ReadInteger("Main", "Maxtiz", 0), 3);
  EXPECT_EQ(ini.ReadInteger("KOMMUNIKÁCIÓ", "port", 0), 1);
  EXPECT_EQ(ini.ReadInteger("kommunikáció", "SEBESSÉG", 0), 9600);
  EXPECT_EQ(ini.ReadString("FÓLIA 1", "DÁTUM", ""), "2005.03.15.");
  EXPECT_EQ(ini.ReadString("fólia 1", "név", ""), "Alappontok");
  EXPECT_EQ(ini.ReadString("Main", "Projects", ""), "/home/geodeta/Munkater");  // blanks trimmed
  EXPECT_EQ(ini.ReadString("Main", "Nincs", "alap"), "alap");
  EXPECT_EQ(ini.ReadString("Nincs", "MaxTiz", "alap"), "alap");
  EXPECT_TRUE(ini.SectionExists("FÓLIA 1"));
  EXPECT_TRUE(ini.ValueExists("fólia 1", "dátum"));
  EXPECT_FALSE(ini.ValueExists("Main", "a Main vége"));  // a comment is no key

  // The lists below show the new value before UpdateFile, with the file's own order and spelling,
  // not the spelling used for the write.
  ini.WriteString("FÓLIA 1", "DÁTUM", "2024.01.02.");
  EXPECT_EQ(ini.ReadSectionValues("Fólia 1"), (std::vector<std::string>{"Név=Alappontok", "Dátum=2024.01.02."}));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Main", "Kommunikáció", "Fólia 1"}));
  EXPECT_EQ(ini.ReadSection("main"), (std::vector<std::string>{"MaxTiz", "Projects"}));
}

TEST(IniFile, LfOnlyFilesAreReadAndWrittenBackWithCrLf) {
  const fs::path file = Scratch() / "unix.ini";
  kv::WriteFileAtomic(file, "[A]\nx=1\n\n[B]\ny=2");
  kv::TIniFile ini(file);
  EXPECT_EQ(ini.ReadInteger("a", "X", 0), 1);
  EXPECT_EQ(ini.ReadInteger("b", "Y", 0), 2);
  ini.WriteInteger("B", "y", 3);
  ini.UpdateFile();
  // The last line had no line end and gains one; the empty line between the sections is kept.
  EXPECT_EQ(kv::ReadFileBytes(file), "[A]\r\nx=1\r\n\r\n[B]\r\ny=3\r\n");
}

// A .mkt written with CR alone (an old editor's), LF, CR LF, or CR LF with one lone CR in it:
// every key is read, none merges with the next, and a write gives CR LF throughout.
TEST(IniFile, EveryLineEndEndsALine) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"CR", "[Munkater]\rStartPsz=3001\rPszInc=2\r\r[Egyeb]\rx=1"},
      {"LF", "[Munkater]\nStartPsz=3001\nPszInc=2\n\n[Egyeb]\nx=1\n"},
      {"CR LF", "[Munkater]\r\nStartPsz=3001\r\nPszInc=2\r\n\r\n[Egyeb]\r\nx=1\r\n"},
      {"lone CR in CR LF", "[Munkater]\r\nStartPsz=3001\rPszInc=2\r\n\r\n[Egyeb]\r\nx=1\r\n"},
  };
  for (const auto& c : cases) {
    const fs::path file = Scratch() / "W.mkt";
    kv::WriteFileAtomic(file, c.text);
    kv::TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("Munkater", "StartPsz", "-"), "3001") << c.name;
    EXPECT_EQ(ini.ReadInteger("Munkater", "PszInc", 0), 2) << c.name;
    EXPECT_EQ(ini.ReadSection("Munkater"), (std::vector<std::string>{"StartPsz", "PszInc"})) << c.name;
    EXPECT_EQ(ini.ReadInteger("Egyeb", "x", 0), 1) << c.name;
    // UpdateFile writes nothing without a change, so x has to get a new value before the line ends
    // can become CR LF.
    ini.WriteInteger("Egyeb", "x", 5);
    ini.UpdateFile();
    EXPECT_EQ(kv::ReadFileBytes(file), "[Munkater]\r\nStartPsz=3001\r\nPszInc=2\r\n\r\n[Egyeb]\r\nx=5\r\n")
        << c.name;
  }
}

TEST(IniFile, LongValuesAndTextThatCouldBreakTheFile) {
  const fs::path file = Scratch() / "long.ini";
  std::string longValue;
  for (int i = 0; i < 20000; ++i) longValue += "Árvíztűrő ";
  // Reading trims blanks at the ends of a value, so the last one is dropped to let the texts
  // compare equal. What stays is 20000 * 14 - 1 = 279999 bytes of UTF-8.
  longValue.pop_back();
  {
    kv::TIniFile ini(file);
    ini.WriteString("S", "Hosszú", longValue);
    ini.WriteString("S", "Sortörés", "egy\r\nBetort=1");
    ini.UpdateFile();
  }
  kv::TIniFile ini(file);
  EXPECT_EQ(ini.ReadString("S", "hosszú", ""), longValue);
  // A line break inside a value does not turn its tail into a key of its own.
  EXPECT_FALSE(ini.ValueExists("S", "Betort"));
  // CR and LF turn into one blank each, hence the two; the = after Betort stays in the value
  // because the first = of the line ends the key.
  EXPECT_EQ(ini.ReadString("S", "Sortörés", ""), "egy  Betort=1");
}

TEST(IniFile, IntegersBooleansAndReals) {
  const fs::path file = Scratch() / "types.ini";
  kv::WriteFileAtomic(file,
                      "[T]\r\nszoveg=abc\r\nhex=$FF\r\nhex2=0x10\r\nures=\r\nblank= 12 \r\nketto=2\r\n"
                      "nulla=0\r\nigen=igen\r\nvesszo=1,5\r\nexp=-2.5E-7\r\ntul=99999999999\r\n");
  kv::TIniFile ini(file);
  const struct {
    const char* key;
    int32_t value;
  } ints[] = {{"szoveg", -7}, {"hex", 255}, {"hex2", 16}, {"ures", -7}, {"blank", 12}, {"nincs", -7}, {"tul", -7}};
  // -7 stands nowhere in the file, so getting it proves the default was used: for text, an empty
  // value, a missing key, and 99999999999, which does not fit 32 bits and is not clipped. $FF and
  // 0x10 are both read as hexadecimal, 255 and 16.
  for (const auto& c : ints) EXPECT_EQ(ini.ReadInteger("T", c.key, -7), c.value) << c.key;
  EXPECT_TRUE(ini.ReadBool("T", "ketto", false));
  EXPECT_FALSE(ini.ReadBool("T", "nulla", true));
  EXPECT_TRUE(ini.ReadBool("T", "igen", true));  // not a number: the default
  EXPECT_FALSE(ini.ReadBool("T", "igen", false));
  // A decimal comma makes the whole value unreadable: the result is the default 9.0, not 1 from
  // the digits before it.
  EXPECT_EQ(ini.ReadFloat("T", "vesszo", 9.0), 9.0);
  EXPECT_EQ(ini.ReadFloat("T", "exp", 0.0), -2.5e-7);
  EXPECT_EQ(ini.ReadFloat("T", "blank", 0.0), 12.0);

  ini.WriteBool("W", "Be", true);
  ini.WriteBool("W", "Ki", false);
  ini.WriteFloat("W", "Tized", 0.1);
  ini.WriteFloat("W", "Egesz", 400.0);
  ini.WriteFloat("W", "Harmad", 1.0 / 3.0);
  ini.WriteFloat("W", "Negativ", -12345.678);
  ini.WriteInteger("W", "Min", INT32_MIN);
  ini.UpdateFile();
  const std::string text = kv::ReadFileBytes(file);
  // One search over four lines also fixes their order and that nothing stands between them; 0.1
  // and 400 are written without padding digits.
  EXPECT_NE(text.find("[W]\r\nBe=1\r\nKi=0\r\nTized=0.1\r\nEgesz=400\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Negativ=-12345.678\r\n"), std::string::npos);
  kv::TIniFile back(file);
  EXPECT_EQ(back.ReadFloat("W", "Harmad", 0), 1.0 / 3.0);  // exactly
  EXPECT_EQ(back.ReadInteger("W", "Min", 0), INT32_MIN);
  EXPECT_TRUE(back.ReadBool("W", "Be", false));
}

TEST(IniFile, StreamValuesAndLists) {
  const fs::path file = Scratch() / "stream.ini";
  {
    kv::TIniFile ini(file);
    ini.WriteBinaryStream("S", "Nyers", std::string("\x00\xFF\x0A", 3));
    ini.WriteStreamLines("Pontjel", "Lista", {"A=ő", "Kő=Ű"});
    ini.WriteStreamLines("Pontjel", "Ures", {});
    ini.UpdateFile();
  }
  const std::string text = kv::ReadFileBytes(file);
  EXPECT_NE(text.find("Nyers=00FF0A\r\n"), std::string::npos) << text;
  // "A=ő" CR LF "Kő=Ű" CR LF in code page 1250.
  EXPECT_NE(text.find("Lista=413DF50D0A4BF53DDB0D0A\r\n"), std::string::npos) << text;

  kv::TIniFile ini(file);
  // Filled beforehand, so the comparison shows that a read replaces the old content instead of
  // adding to it.
  std::string bytes = "előtte";
  ASSERT_TRUE(ini.ReadBinaryStream("s", "nyers", bytes));
  EXPECT_EQ(bytes, std::string("\x00\xFF\x0A", 3));
  EXPECT_EQ(ini.ReadStreamLines("PONTJEL", "lista"), (std::vector<std::string>{"A=ő", "Kő=Ű"}));
  EXPECT_TRUE(ini.ReadStreamLines("Pontjel", "Ures").empty());
  EXPECT_TRUE(ini.ReadStreamLines("Pontjel", "Nincs").empty());

  // Lone CR or LF also ends a line; lower-case digits are read too; damaged text is refused.
  kv::TIniFile other(file);
  other.WriteString("S", "Vegyes", "610d620a63");
  other.WriteString("S", "Hibas", "4G");
  other.WriteString("S", "Paratlan", "414");
  EXPECT_EQ(other.ReadStreamLines("S", "Vegyes"), (std::vector<std::string>{"a", "b", "c"}));
  bytes = "marad";
  EXPECT_FALSE(other.ReadBinaryStream("S", "Hibas", bytes));
  EXPECT_FALSE(other.ReadBinaryStream("S", "Paratlan", bytes));
  EXPECT_FALSE(other.ReadBinaryStream("S", "Nincs", bytes));
  EXPECT_EQ(bytes, "marad");
}

TEST(IniFile, EraseAndDelete) {
  const fs::path file = Scratch() / "Kovandor.ini";
  kv::WriteFileAtomic(file, kSettings + "[main]\r\nMasodik=1\r\n");
  kv::TIniFile ini(file);
  ini.DeleteKey("KOMMUNIKÁCIÓ", "port");
  ini.DeleteKey("Kommunikáció", "nincs");
  ini.EraseSection("MAIN");  // both sections of that name go
  EXPECT_FALSE(ini.SectionExists("Main"));
  EXPECT_FALSE(ini.ValueExists("Kommunikáció", "Port"));
  ini.UpdateFile();
  // The comment and blank line inside [Main] go with it, while the comment above the first section
  // belongs to none and stays.
  EXPECT_EQ(kv::ReadFileBytes(file),
            "; Kovandor be\xE1ll\xEDt\xE1sok\r\n"
            "\r\n"
            "[Kommunik\xE1" "ci\xF3]\r\n"
            "Sebess\xE9g=9600\r\n"
            "\r\n"
            "[F\xF3lia 1]\r\n"
            "N\xE9v=Alappontok\r\n"
            "D\xE1tum=2005.03.15.\r\n");
}

TEST(IniFile, RepeatedKeysFirstOneCounts) {
  const fs::path file = Scratch() / "dup.ini";
  kv::WriteFileAtomic(file, "[S]\r\nk=1\r\nK=2\r\n");
  kv::TIniFile ini(file);
  EXPECT_EQ(ini.ReadInteger("S", "k", 0), 1);
  EXPECT_EQ(ini.ReadSection("S"), std::vector<std::string>{"k"});
  // Takes out only the first k, so the K=2 line behind it, hidden until now, becomes the one that
  // is read.
  ini.DeleteKey("S", "k");
  EXPECT_EQ(ini.ReadInteger("S", "k", 0), 2);
}

TEST(IniFile, MissingUnreadableAndUnwritableFiles) {
  const fs::path root = Scratch();
  {
    kv::TIniFile ini(root / "nincs.ini");  // a missing file is an empty one
    EXPECT_EQ(ini.ReadString("A", "b", "alap"), "alap");
    ini.UpdateFile();  // nothing changed: nothing is written
    EXPECT_FALSE(fs::exists(root / "nincs.ini"));
  }
  {
    // A folder in place of the file is no error on opening; it comes out when UpdateFile cannot
    // write, and the folder must outlive the attempt.
    fs::create_directory(root / "mappa.ini");
    kv::TIniFile ini(root / "mappa.ini");
    ini.WriteString("A", "b", "c");
    EXPECT_THROW(ini.UpdateFile(), kv::FileError);
    EXPECT_TRUE(fs::is_directory(root / "mappa.ini"));
  }
  {
    kv::TIniFile ini(root / "nincs" / "x.ini");
    ini.WriteString("A", "b", "c");
    EXPECT_THROW(ini.UpdateFile(), kv::FileError);
  }
}

TEST(IniFile, HexHelpers) {
  EXPECT_EQ(kv::BytesToHex(""), "");
  EXPECT_EQ(kv::BytesToHex(std::string("\x00\x7F\x80\xFF", 4)), "007F80FF");
  std::string bytes;
  EXPECT_TRUE(kv::HexToBytes("007f80FF", bytes));
  EXPECT_EQ(bytes, std::string("\x00\x7F\x80\xFF", 4));
  // An odd number of digits, a letter past F, a leading blank and a minus sign are refused, and
  // the check below shows that the last good bytes are kept.
  for (const char* bad : {"0", "0G", " 00", "00-1"}) EXPECT_FALSE(kv::HexToBytes(bad, bytes)) << bad;
  EXPECT_EQ(bytes, std::string("\x00\x7F\x80\xFF", 4));
}

}  // namespace
