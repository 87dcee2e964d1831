/*
 * Checks that program settings and the workspace record survive their trip through ini files, the
 * per-user value store and the environment. Files are written by hand as code page 1250 bytes and
 * then loaded, or saved by one options object and loaded by a second, so nothing can pass merely
 * because it was still in memory. Loading also fills global tables of point codes and coordinate
 * sources, and the current workspace is a global as well, so the fixture resets these before a
 * test. Workspace settings go into a separate .mkt file, shared with the keys of the workspace
 * record.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/atomicfile.h"
#include "common/datetime.h"
#include "common/inifile.h"
#include "common/registry.h"
#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/munkater.h"
#include "core/options.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// Upper-case hex of raw bytes, the form of stream values.
std::string Hex(const std::string& bytes) {
  // The loop variable is unsigned on purpose: a signed char of 0xCD would be widened to a negative
  // int and print as FFFFFFCD. The buffer holds two digits and the terminating zero.
  std::string out;
  char buf[3];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    out += buf;
  }
  return out;
}

// Binary mode keeps the CR LF pairs and the code page bytes as given. The stream closes on return,
// so the file is complete when the caller loads it.
void WriteBytes(const fs::path& f, const std::string& bytes) {
  std::ofstream o(f, std::ios::binary);
  o << bytes;
}

// Gives a test its own folder, named by process and test so that parallel runs do not meet, and
// clears the globals that another test may have filled.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("opt-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "proj");
    Munkater.Clear();
    PontjelTabla.clear();
    UserKrdSrcNames.fill("");
    // Emptying the array is not enough: this call carries the names over to KrdSrcNames, the table
    // the tests read.
    SetUserKrdSrcNames(UserKrdSrcNames);
  }
  void TearDown() override {
    Munkater.Clear();
    fs::remove_all(dir_);
  }
  fs::path Ini() const { return dir_ / "Kovandor.ini"; }
  fs::path dir_;
};

// Layer sections in code page 1250 ("Fólia i", keys with accents).
std::string Layer(int i, const std::string& body) {
  // An empty body still writes the section heading, and that is enough for the layer to count as
  // present.
  return "[F\xF3lia " + std::to_string(i) + "]\r\n" + body;
}

// Key names match without regard to case, including the accented letter in SEBESSÉG, and values
// that are absent or odd fall back as the checks below show.
TEST_F(SettingsTest, ReadsAHandWrittenFileWithKeysInAnyCase) {
  const std::string codes = "KB=KER\xCDT\xC9S\r\nF=FA\r\n";  // KERÍTÉS
  const std::string sources = "1.=GPS\r\n3.=R\xE9gi\r\n";     // Régi
  // Some literals are split after an escape, as in \xE1 followed by "ci": the compiler takes as
  // many hex digits as it finds, so the c would otherwise become part of the number.
  WriteBytes(Ini(), "[Kommunik\xE1" "ci\xF3]\r\nPort=3\r\nSEBESS\xC9G=19200\r\n"
                    "[Pontjel]\r\nLista=" + Hex(codes) + "\r\nMjkKodPontjel=0\r\n"
                    "[Main]\r\nMaxTiz=2\r\nmaxang=1\r\nMunkater=K1\r\nProjects=/x/y\r\n"
                    "UserKrdSrc=" + Hex(sources) + "\r\n"
                    "[TajPol]\r\nRefCf=0.13\r\nUseRefCf=5\r\n" +
                    Layer(1, "Sz\xEDn=255\r\n") + Layer(2, "N\xE9v=R\xE9szlet\r\nBe=0\r\n") +
                    Layer(4, "Bet\xFBm\xE9ret=9\r\n") + Layer(5, ""));
  ScriptedUiPort ui;
  UiPortScope scope(ui);
  TOptions o(Ini());
  // Set before loading, to tell a layer that keeps its value from one that is reset; the file has
  // no section for layer 3.
  o.Foliak[2].Szin = 77;
  o.LoadFromIni();
  EXPECT_EQ(o.Port, 3);
  EXPECT_EQ(o.Sebesseg, 19200);
  EXPECT_EQ(o.Maxtiz, 2);
  EXPECT_EQ(o.Maxang, 1);
  EXPECT_EQ(o.LastMunkater, "K1");
  EXPECT_EQ(o.Projects, "/x/y");
  EXPECT_FALSE(o.MjkKodPontjel);
  EXPECT_DOUBLE_EQ(o.RefCf, 0.13);
  EXPECT_TRUE(o.UseRefCf);  // non-zero is true
  EXPECT_EQ(o.PontjelLista, (std::vector<std::string>{"KERÍTÉS", "FA"}));
  ASSERT_EQ(PontjelTabla.size(), 2u);
  EXPECT_EQ(PontjelTabla[0].Kod, "KB");
  // The user's source names fill places 15 to 19, so number n goes to 14 + n: "1." to 15 and "3."
  // to 17. Numbers the file does not give show as "?".
  EXPECT_EQ(KrdSrcNames[15], "GPS");
  EXPECT_EQ(KrdSrcNames[16], "?");
  EXPECT_EQ(KrdSrcNames[17], "Régi");
  EXPECT_EQ(KrdSrcNames[19], "?");
  EXPECT_EQ(o.Foliak[0].Nev, "Fólia 1");  // no Név: the section's own name
  EXPECT_EQ(o.Foliak[0].Szin, 255);
  EXPECT_EQ(o.Foliak[1].Nev, "Részlet");
  EXPECT_FALSE(o.Foliak[1].Be);
  EXPECT_EQ(o.Foliak[3].Betumeret, 9);
  EXPECT_EQ(o.Foliak[2].Szin, 77);  // missing section: the layer keeps its values
  // Only layer 3 is reported. Layer 5 has an empty section, which is no error.
  EXPECT_EQ(ui.Texts(MsgKind::Plain), (std::vector<std::string>{"Hiba: Fólia 3"}));
  // Untouched keys keep their defaults.
  EXPECT_EQ(o.DistLimit, "10*SQRT({T}/1000)/100");
  EXPECT_EQ(o.TszVetDst, 400);
  EXPECT_EQ(o.Halo, 12632256);
}

// A first start has no file at all and must be quiet: the missing layer sections, which are
// reported one by one when the file exists, give no message here.
TEST_F(SettingsTest, MissingFileGivesDefaultsWithoutMessages) {
  ScriptedUiPort ui;
  UiPortScope scope(ui);
  TOptions o(Ini());
  o.LoadFromIni();
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_EQ(o.Port, 1);
  EXPECT_EQ(o.PageLen, 57);
  EXPECT_EQ(o.LastMunkater, "*");
  EXPECT_EQ(o.Theme, "Default");
  EXPECT_EQ(o.Foliak[4].Betutipus, "Arial");
  EXPECT_EQ(o.Foliak[4].Nev, "Fólia 5");
  EXPECT_TRUE(o.PontjelLista.empty());
  EXPECT_EQ(KrdSrcNames[15], "?");
  EXPECT_EQ(fs::path(o.Projects).filename(), "Munkater");
}

// The default workspaces folder follows the desktop's documents folder, as xdg-user-dirs-update
// writes it, and never lies beside the program; a folder the user chose survives a restart.
TEST_F(SettingsTest, WorkspacesFolderDefaultsToTheDocumentsFolderAndAChoiceStays) {
  // The values are copied into strings because a later setenv may invalidate what getenv returned.
  // After that savedConfig serves merely to tell an unset variable from an empty one, so the end
  // of the test can unset it again.
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string savedConfigValue = savedConfig ? savedConfig : "";
  const fs::path home = dir_ / "otthon";
  fs::create_directories(home / ".config");
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  // Holds what a parser could trip over: comment lines that contain sample assignments, and other
  // folders ahead of the documents folder, one with accented letters.
  const std::string header =
      "# This file is written by xdg-user-dirs-update\n"
      "# If you want to change or add directories, just edit the line you're\n"
      "# interested in. All local changes will be retained on the next run.\n"
      "# Format is XDG_xxx_DIR=\"$HOME/yyy\", where yyy is a shell-escaped\n"
      "# homedir-relative path, or XDG_xxx_DIR=\"/yyy\", where /yyy is an\n"
      "# absolute path. No other format is supported.\n"
      "# \n"
      "XDG_DESKTOP_DIR=\"$HOME/Asztal\"\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/Letöltések\"\n";
  struct Case {
    // The case without the entry and the case without the file are kept apart, yet both must fall
    // back to a folder directly under the home folder.
    const char* name;
    const char* file;  // nullptr: no user-dirs.dirs
    fs::path want;
  } cases[] = {
      {"home-relative", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumentumok\"\n", home / "Dokumentumok/Kovandor/Munkater"},
      {"absolute", "XDG_DOCUMENTS_DIR=\"/srv/iratok\"\n", "/srv/iratok/Kovandor/Munkater"},
      {"not set", "", home / "Kovandor/Munkater"},
      {"no file", nullptr, home / "Kovandor/Munkater"},
  };
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are removed in every round, so neither the previous documents folder nor saved
    // settings can supply the answer.
    fs::remove(home / ".config/user-dirs.dirs");
    if (c.file) WriteBytes(home / ".config/user-dirs.dirs", header + c.file);
    fs::remove(Ini());
    TOptions fresh(Ini());
    fresh.LoadFromIni();
    EXPECT_EQ(fs::path(fresh.Projects), c.want);
    // Two levels up from Kovandor/Munkater lies the base folder, which must not be the folder of
    // the running program.
    EXPECT_NE(fs::path(fresh.Projects).parent_path().parent_path(), program);
  }
  // The desktop's own config folder is honoured too.
  ::setenv("XDG_CONFIG_HOME", (dir_ / "cfg").c_str(), 1);
  fs::create_directories(dir_ / "cfg");
  // The copy under .config was removed in the last round, so the answer can come from this file
  // alone. $HOME still stands for the home folder and not for the config folder.
  WriteBytes(dir_ / "cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Iratok\"\n");
  EXPECT_EQ(fs::path(DefaultProjects()), home / "Iratok/Kovandor/Munkater");

  {
    ScriptedUiPort ui;
    UiPortScope scope(ui);
    // Plays a first session in which the user picks a folder. The object is gone before the next
    // one loads, so the choice can come back only from what was saved.
    TOptions chosen(Ini());
    chosen.LoadFromIni();
    chosen.Projects = (dir_ / "proj").string();
    chosen.SaveToIni();
  }
  TOptions restarted(Ini());
  restarted.LoadFromIni();
  EXPECT_EQ(restarted.Projects, (dir_ / "proj").string());

  ::setenv("HOME", savedHome.c_str(), 1);
  if (savedConfig)
    ::setenv("XDG_CONFIG_HOME", savedConfigValue.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

// Many values are chosen to differ from the defaults, for example Port 4 against 1 and PageLen 60
// against 57, so a key that is not written or not read shows up as a difference. A new setting
// needs a value here and a SAME entry below.
TEST_F(SettingsTest, SaveAndLoadRoundTrip) {
  ScriptedUiPort ui;
  UiPortScope scope(ui);
  TOptions a(Ini());
  a.Port = 4;
  a.Sebesseg = 4800;
  a.Adatbitek = 8;
  a.Paritas = 0;
  a.Idotullepes = 250;
  a.Eszkoz = 2;
  a.Hatter = 1;
  a.Halo = 2;
  a.Kijeloles = 3;
  // In order: name, switched on, colour, line width, font and font size.
  a.Foliak[2] = Tlayer{"Teruletszamitas", false, 123, 3, "DejaVu Sans", 12};
  a.Projects = (dir_ / "proj").string();
  a.Maxtiz = 4;
  a.Maxang = 2;
  a.GWF = false;
  a.RptPszMin = "100";
  a.RptPszMax = "ÁÉ9";
  a.RptKodMin = "A";
  a.RptKodMax = "Z";
  a.RptFelt = 1;
  a.RptFeltTip = 0;
  a.RefCf = 0.13;
  a.UseRefCf = true;
  a.DoTszVet = true;
  a.TszVetDst = 250.5;
  a.UjHalozat = false;
  a.MjkKodPontjel = false;
  a.CloseNotify = false;
  a.SulyTav = false;
  a.LogoFilename = "/képek/logó.png";
  a.LogoUse = true;
  a.ErrShowMessage = false;
  a.ErrDistGraph = false;
  a.ErrDistLimit = 2.5;
  a.DistLimit = "5*{T}";
  a.TavGraphMode = 2;
  a.PageLen = 60;
  a.AutoSave = true;
  a.AutoSaveTime = 3;
  a.ShowPointCode = true;
  a.Tips = false;
  a.CalcRptZ = false;
  a.Drawing = false;
  a.Theme = "Sötét";
  a.LogRed = true;
  a.AutoUpdate = false;
  PontjelTabla = {{"KB", "KERÍTÉS"}, {"FA", "FA"}};
  // Empty names in between check that a name keeps its number: the fifth must come back in place
  // 19 and not move up.
  UserKrdSrcNames = {"GPS", "", "Régi", "", "Ötödik"};
  a.SaveToIni();
  // The status text is shown and then emptied, leaving two entries in the history.
  EXPECT_EQ(ui.statusHistory, (std::vector<std::string>{"Beállítások mentése...", ""}));

  // Without a workspace: "*" and no .mkt file.
  TIniFile written(Ini());
  // No workspace is open, since the fixture cleared the global, so a star stands for its name and
  // no workspace file may be created.
  EXPECT_EQ(written.ReadString("Main", "Munkater", ""), "*");
  EXPECT_TRUE(fs::is_empty(dir_ / "proj"));
  EXPECT_EQ(ReadRegString("projdir"), a.Projects);

  // Spoils the globals that saving read from; otherwise the checks at the end would find the old
  // contents even if loading did nothing.
  PontjelTabla.clear();
  UserKrdSrcNames.fill("x");
  TOptions b(Ini());
  b.LoadFromIni();
// The field's name is added to the message, since the line number alone does not tell which of
// several entries on a line failed.
#define SAME(f) EXPECT_EQ(b.f, a.f) << #f
  SAME(Port); SAME(Sebesseg); SAME(Adatbitek); SAME(Paritas); SAME(Idotullepes); SAME(Eszkoz);
  SAME(Hatter); SAME(Halo); SAME(Kijeloles); SAME(Projects); SAME(Maxtiz); SAME(Maxang); SAME(GWF);
  SAME(RptPszMin); SAME(RptPszMax); SAME(RptKodMin); SAME(RptKodMax); SAME(RptFelt); SAME(RptFeltTip);
  SAME(RefCf); SAME(UseRefCf); SAME(DoTszVet); SAME(TszVetDst); SAME(UjHalozat); SAME(MjkKodPontjel);
  SAME(CloseNotify); SAME(SulyTav); SAME(LogoFilename); SAME(LogoUse); SAME(ErrShowMessage);
  SAME(ErrDistGraph); SAME(ErrDistLimit); SAME(DistLimit); SAME(TavGraphMode); SAME(PageLen);
  SAME(AutoSave); SAME(AutoSaveTime); SAME(ShowPointCode); SAME(Tips); SAME(CalcRptZ); SAME(Drawing);
  SAME(Theme); SAME(LogRed); SAME(AutoUpdate);
#undef SAME
  EXPECT_EQ(b.LastMunkater, "*");
  EXPECT_EQ(b.Foliak[2].Nev, "Teruletszamitas");
  EXPECT_EQ(b.Foliak[2].Betutipus, "DejaVu Sans");
  EXPECT_EQ(b.Foliak[2].Betumeret, 12);
  EXPECT_EQ(b.Foliak[2].Vonalvastagsag, 3);
  EXPECT_FALSE(b.Foliak[2].Be);
  EXPECT_EQ(b.PontjelLista, (std::vector<std::string>{"KERÍTÉS", "FA"}));
  EXPECT_EQ(KrdSrcNames[15], "GPS");
  EXPECT_EQ(KrdSrcNames[16], "?");
  EXPECT_EQ(KrdSrcNames[19], "Ötödik");
}

// Two writers share one .mkt file: the workspace record goes in first, then the options. Neither
// may drop the other's keys, so the job number is read again after the options were saved.
TEST_F(SettingsTest, WorkspacePartGoesIntoTheMktFileBesideItsOwnKeys) {
  ScriptedUiPort ui;
  UiPortScope scope(ui);
  TOptions a(Ini());
  a.Projects = (dir_ / "proj").string();
  Munkater.Nev = "K1";
  Munkater.Munkaszam = "17/2024";
  Munkater.Datum = EncodeDate(2024, 5, 6);
  {
    // The block makes sure this ini object is gone before the options write to the same file, so
    // no second copy of its contents is around.
    TIniFile mkt(a.MktFileName());
    Munkater.WriteMkt(mkt);
    mkt.UpdateFile();
  }
  a.WorkspaceDir = (dir_ / "proj" / "K1").string() + "/";
  a.StartPsz = "K100";
  a.PszInc = 5;
  a.UjPontJel = "CÖVEK";
  a.PointStore = 0;
  a.PointStoreZ = 2;
  a.PointStoreDist = 0.25;
  a.PointStoreAsk = false;
  a.GraphScale = 0.25;
  a.SvSzam = 7;
  a.SvR1 = 1;
  a.SvR2 = 2;
  a.SaveToIni();
  EXPECT_EQ(TIniFile(Ini()).ReadString("Main", "Munkater", ""), "K1");

  TOptions b(Ini());
  // The second object gets the same folders before it loads, while the workspace name comes from
  // the global, which still says K1.
  b.Projects = a.Projects;
  b.WorkspaceDir = a.WorkspaceDir;
  b.LoadFromIni();
  EXPECT_EQ(b.StartPsz, "K100");
  EXPECT_EQ(b.PszInc, 5);
  EXPECT_EQ(b.UjPontJel, "CÖVEK");
  EXPECT_EQ(b.PointStore, 0);
  EXPECT_EQ(b.PointStoreZ, 2);
  EXPECT_EQ(b.PointStoreDist, 0.25);
  EXPECT_FALSE(b.PointStoreAsk);
  EXPECT_EQ(b.GraphScale, 0.25);
  EXPECT_EQ(b.SvSzam, 7);
  EXPECT_EQ(b.SvR2, 2);
  TIniFile mkt(a.MktFileName());
  Tmunkater m;
  m.ReadMkt(mkt);
  EXPECT_EQ(m.Munkaszam, "17/2024");

  // A missing .mkt file gives the defaults of the workspace part.
  Munkater.Nev = "NINCS";
  b.LoadFromIni();
  EXPECT_EQ(b.StartPsz, "2001");
  EXPECT_EQ(b.PointStore, 3);
  EXPECT_EQ(b.PointStoreZ, 3);
  EXPECT_TRUE(b.PointStoreAsk);
  EXPECT_EQ(b.PointStoreDist, 0.1);
}

// The next number is the start text read as an integer plus the step. Text that is no number
// counts as 0, so "K100" with step 1 gives "1", and empty text with step 10 gives "10". The sum is
// 32 bits wide and wraps from 2147483647 to -2147483648.
TEST(Settings, PointNumbersAndReductionLines) {
  struct Adv {
    const char* start;
    int32_t inc;
    const char* want;
  } adv[] = {{"2001", 1, "2002"}, {"K100", 1, "1"}, {"", 10, "10"}, {"-5", 3, "-2"}, {"2147483647", 1, "-2147483648"}};
  for (const Adv& c : adv) {
    // No load or save is called on this object, so a path that does not exist is enough.
    TOptions o(fs::path("/nonexistent/Kovandor.ini"));
    o.StartPsz = c.start;
    o.PszInc = c.inc;
    o.AdvancePointNumber();
    std::string psz;
    o.GetNextPointNumber(psz);
    EXPECT_EQ(psz, c.want) << c.start;
  }

  TOptions o(fs::path("/nonexistent/Kovandor.ini"));
  std::vector<std::string> lines{"keep"};
  EXPECT_FALSE(o.GetReductionLines(lines));  // LogRed off: the list is left alone
  EXPECT_EQ(lines, std::vector<std::string>{"keep"});
  o.LogRed = true;
  // The return value says whether there is something to print. With logging on the list is
  // replaced, not extended, so "keep" disappears even though nothing applies.
  EXPECT_FALSE(o.GetReductionLines(lines));  // both off: cleared
  EXPECT_TRUE(lines.empty());
  o.DoTszVet = true;
  o.TszVetDst = 400;
  o.UseRefCf = true;
  o.RefCf = 0.13;
  EXPECT_TRUE(o.GetReductionLines(lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"Alkalmazott redukciók:",
                                               " Redukció a vetületi síkra, ha T > 400 m",
                                               " Földgörbületi és refrakciós javítás: 0.130", ""}));
  o.DoTszVet = false;
  EXPECT_TRUE(o.GetReductionLines(lines));
  // The heading, the line on curvature and refraction, and the closing blank line; the line on the
  // projection plane has gone with its switch.
  EXPECT_EQ(lines.size(), 3u);
  o.UjPontJel = "KŐ";
  std::string jel;
  o.GetNewPointCode(jel);
  EXPECT_EQ(jel, "KŐ");
}

// ---------------------------------------------------------------------------------------------
// The workspace record in the .mkt file.

TEST_F(SettingsTest, WorkspaceRecordReadFromAccentedKeys) {
  const std::string desc = "Els\xF5 sor\r\nM\xE1sodik\r\n";  // Első sor / Második
  const fs::path f = dir_ / "K1.mkt";
  // The name inside the file differs from the file's own name on purpose, and StartPsz stands for
  // a key that does not belong to the record.
  WriteBytes(f, "[Munkater]\r\nN\xE9v=M\xE1sik\r\nMunkasz\xE1m=2024/17\r\nVet\xFClet=0\r\n"
                "Alapszint=Balti\r\nD\xE1tum=2005.03.15.\r\nLe\xEDr\xE1s=" + Hex(desc) + "\r\nStartPsz=5\r\n");
  TIniFile mkt(f);
  Tmunkater m;
  // False means that reading changed nothing in the ini object; the next test shows the true case,
  // where a missing date is filled in.
  EXPECT_FALSE(m.ReadMkt(mkt));
  EXPECT_EQ(m.Nev, "K1");  // named by the file, not by the value inside
  EXPECT_EQ(m.Munkaszam, "2024/17");
  EXPECT_EQ(m.Vetulet, 0);
  EXPECT_EQ(m.Alapszint, "Balti");
  EXPECT_EQ(m.Datum, EncodeDate(2005, 3, 15));
  EXPECT_EQ(m.Leiras, (std::vector<std::string>{"Első sor", "Második"}));

  // Written back: the same keys, the date in its one fixed form.
  m.Munkaszam = "X";
  m.WriteMkt(mkt);
  mkt.UpdateFile();
  TIniFile again(f);
  // The date was read in this same form, year first with a closing dot, so a write after a read
  // leaves the text as it was.
  EXPECT_EQ(again.ReadString("Munkater", "Dátum", ""), "2005.03.15.");
  EXPECT_EQ(again.ReadString("Munkater", "Név", ""), "K1");
  EXPECT_EQ(again.ReadString("Munkater", "StartPsz", ""), "5");  // other keys stay
  Tmunkater m2;
  m2.ReadMkt(again);
  EXPECT_EQ(m2.Munkaszam, "X");
  EXPECT_EQ(m2.Leiras, m.Leiras);
}

// A missing date and an unreadable one both give today in the record, but they differ in the file:
// the first is filled in and reported by true, the second is left alone.
TEST_F(SettingsTest, WorkspaceDateMissingOrUnreadable) {
  const fs::path f = dir_ / "K2.mkt";
  WriteBytes(f, "[Munkater]\r\nMunkasz\xE1m=1\r\n");
  {
    TIniFile mkt(f);
    Tmunkater m;
    EXPECT_TRUE(m.ReadMkt(mkt));  // today's date written
    EXPECT_EQ(m.Datum, Today());
    EXPECT_EQ(m.Vetulet, 1);  // no projection: HDR
    EXPECT_TRUE(m.Leiras.empty());
    mkt.UpdateFile();
  }
  EXPECT_EQ(TIniFile(f).ReadString("Munkater", "Dátum", ""), FormatShortDate(Today()));

  WriteBytes(f, "[Munkater]\r\nD\xE1tum=tegnap\r\n");
  TIniFile mkt(f);
  Tmunkater m;
  // Old text in the record must not survive a file that has no description.
  m.Leiras = {"régi"};
  EXPECT_FALSE(m.ReadMkt(mkt));
  EXPECT_EQ(m.Datum, Today());
  EXPECT_FALSE(mkt.Modified());  // the text stays as the user wrote it
  EXPECT_TRUE(m.Leiras.empty());

  double dt = 0;
  // The closing dot may be missing, but the day must exist: 29 February is accepted for 2024 and
  // refused for 2023, which is no leap year.
  EXPECT_TRUE(ParseMktDate("2024.02.29", dt));
  EXPECT_EQ(dt, EncodeDate(2024, 2, 29));
  EXPECT_FALSE(ParseMktDate("2023.02.29.", dt));
  // The fraction is the time of day, here 18:00. It is dropped and not rounded, or the date would
  // become 1 January 2000.
  EXPECT_EQ(FormatMktDate(EncodeDate(1999, 12, 31) + 0.75), "1999.12.31.");
}

}  // namespace

namespace {

// Every path the settings hold reads back byte for byte, whatever letters it has: those code
// page 1250 holds are written as before (so an older file reads the same), the others in the
// UTF-8-marked form.
TEST_F(SettingsTest, PathsWithAnyLettersReadBackByteForByte) {
  // Remembers the variable, so that the redirection into the test's folder can be undone at the
  // end, including the case where it was not set.
  const char* savedData = std::getenv("XDG_DATA_HOME");
  const std::string savedDataValue = savedData ? savedData : "";
  ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  fs::create_directories(dir_ / "data/Kovandor");
  // Text that fits code page 1250 is written plainly; the rest gets the mark EF BB BF and UTF-8,
  // with %, trailing blanks and line ends written as %25, %20 and %0A. Bytes that are no UTF-8
  // follow the mark unchanged. The last case fits the code page, but its first three letters are
  // there the bytes EF BB BF, so written plainly it would be taken for the mark.
  struct Case {
    const char* name;
    std::string path;
    std::string disk;  // the bytes after "Projects=" in Kovandor.ini
  } cases[] = {
      {"Hungarian letters stay code page 1250", "/home/Árvíztűrő/Munkák", "/home/\xC1rv\xEDzt\xFBr\xF5/Munk\xE1k"},
      {"a letter code page 1250 lacks", "/home/Peña/Kovandor/Munkater", "\xEF\xBB\xBF/home/Pe\xC3\xB1" "a/Kovandor/Munkater"},
      {"Cyrillic documents folder", "/home/ivan/Документы/Kovandor", "\xEF\xBB\xBF/home/ivan/Документы/Kovandor"},
      {"bytes that are no UTF-8", "/home/x\xE9y/M", "\xEF\xBB\xBF/home/x\xE9y/M"},
      {"percent beside a foreign letter", "/srv/100%/Peña", "\xEF\xBB\xBF/srv/100%25/Pe\xC3\xB1" "a"},
      {"trailing blanks", "/srv/mappa  ", "\xEF\xBB\xBF/srv/mappa%20%20"},
      {"a line end", "/srv/a\nb", "\xEF\xBB\xBF/srv/a%0Ab"},
      {"the mark's own letters in code page 1250", "ď»żx", "\xEF\xBB\xBF\xC4\x8F\xC2\xBB\xC5\xBCx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Saving has to create the file anew, so no line from the previous path can satisfy the search
    // below.
    fs::remove(Ini());
    {
      ScriptedUiPort ui;
      UiPortScope scope(ui);
      TOptions o(Ini());
      o.Projects = c.path;
      o.LogoFilename = c.path + "/logo.png";
      o.SaveToIni();
    }
    const std::string text = ReadFileBytes(Ini());
    // The line ends on both sides make this a match of the whole line, so an extra or a lost
    // character at the end of the path would be noticed.
    EXPECT_NE(text.find("\r\nProjects=" + c.disk + "\r\n"), std::string::npos);
    TOptions back(Ini());
    back.LoadFromIni();
    EXPECT_EQ(back.Projects, c.path);
    EXPECT_EQ(back.LogoFilename, c.path + "/logo.png");
    EXPECT_EQ(ReadRegString("projdir"), c.path);
  }
  // A file of an older version: code page 1250 as it always was, a "%" left alone.
  WriteBytes(Ini(), "[Main]\r\nProjects=/srv/Munk\xE1k/100%\r\n[Logo]\r\nFilename=%41.png\r\n");
  TOptions old(Ini());
  old.LoadFromIni();
  EXPECT_EQ(old.Projects, "/srv/Munkák/100%");
  EXPECT_EQ(old.LogoFilename, "%41.png");
  // Unsets the variable if it was unset before, since an empty value is not the same as none.
  if (savedData)
    ::setenv("XDG_DATA_HOME", savedDataValue.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
