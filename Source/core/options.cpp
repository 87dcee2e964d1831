/*
 * Loads the program settings from an ini file into the global Options object and writes them back,
 * together with two global tables: the point codes and the five user-defined source names. The
 * constructor only prepares paths and layer names; LoadFromIni reads the stored values, and
 * SaveToIni writes the current ones over those in the file. While WorkspaceDir is set, both also
 * handle a second, per-workspace .mkt file whose path depends on Projects and the workspace's
 * name. Point numbering and the reduction lines then work from the values held in the object.
 */
#include "core/options.h"

#include <cstdlib>
#include <sstream>
#include <system_error>

#include "common/atomicfile.h"
#include "common/errors.h"
#include "common/fileutils.h"
#include "common/inifile.h"
#include "common/registry.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvkj.h"
#include "core/munkater.h"

namespace kv {

// LoadFromIni fills this table together with Options.PontjelLista, but SaveToIni writes from the
// table alone, so a change made only to the list is not stored.
std::vector<TPontjelRow> PontjelTabla;
std::array<std::string, 5> UserKrdSrcNames;

// As a global it is constructed during static initialisation, so the environment is consulted
// then, while the ini file is not read before LoadFromIni is called.
TOptions Options;

namespace {

// These section names are part of the file format. Loading and saving share them, so changing a
// text here would leave the values stored under the old name unread and bring back the defaults.
const char* const kKomm = "Kommunikáció";
const char* const kPontjel = "Pontjel";
const char* const kGrafika = "Grafika";
const char* const kMain = "Main";
const char* const kRptFelt = "RptFelt";
const char* const kTajPol = "TajPol";
const char* const kLogo = "Logo";
const char* const kHiba = "Hibakezelés";
const char* const kNaplo = "Naplo";

// Takes the layer number 1 to 5, while Foliak is indexed from 0: layer 1 is Foliak[0] and its
// section is "Fólia 1". The same text serves as the layer's default name.
std::string LayerSection(int i) { return "Fólia " + std::to_string(i); }

// A key=value line split at its first "=".
void SplitKeyValue(const std::string& line, std::string& key, std::string& value) {
  // Only the first "=" separates, so "A=b=c" gives key "A" and value "b=c". A line without "="
  // becomes a key with an empty value.
  const size_t eq = line.find('=');
  if (eq == std::string::npos) {
    key = line;
    value.clear();
  } else {
    key = line.substr(0, eq);
    value = line.substr(eq + 1);
  }
}

// The four keys are written together or not at all, so the file does not end up with a mix of an
// old and a new position.
void WritePlacement(TIniFile& ini, const char* section, const TOptions::TPlacement& p) {
  // A window that has not told its place (none was made, or it has not been shown) leaves the
  // one in the file: an empty placement would bring it back as a sliver in the corner.
  if (p.Width <= 0 || p.Height <= 0) return;
  ini.WriteInteger(section, "Top", p.Top);
  ini.WriteInteger(section, "Left", p.Left);
  ini.WriteInteger(section, "Height", p.Height);
  ini.WriteInteger(section, "Width", p.Width);
}

// An unset HOME and an empty one give the same result, so callers need only test for an empty
// string.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : std::string();
}

}  // namespace

std::string UserDocumentsFolder() {
  const std::string home = HomeFolder();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME counts only when it is an absolute path; a relative or empty value falls back
  // to .config under the home folder, as the XDG base directory rules ask.
  const fs::path dirs =
      (config && *config == '/' ? fs::path(config) : fs::path(home) / ".config") / "user-dirs.dirs";
  std::error_code ec;
  // The error_code overload does not throw, so a folder that cannot be examined is treated like
  // one without the setting.
  if (!fs::is_regular_file(dirs, ec)) return {};
  // Lines of the form XDG_DOCUMENTS_DIR="$HOME/Dokumentumok" (or an absolute path); the file is
  // UTF-8, as the desktop writes it.
  std::string text;
  try {
    text = ReadFileBytes(dirs);
  } catch (const std::exception&) {
    return {};
  }
  std::string found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t start = line.find_first_not_of(" \t");
    // 18 is the length of "XDG_DOCUMENTS_DIR=" and must change with it. Lines commented out with
    // "#" fail the comparison, because only blanks and tabs are skipped before it.
    if (start == std::string::npos || line.compare(start, 18, "XDG_DOCUMENTS_DIR=") != 0) continue;
    std::string v = line.substr(start + 18);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.pop_back();
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // Only a leading $HOME is expanded: with HOME=/home/u, "$HOME/Dokumentumok" becomes
    // /home/u/Dokumentumok. Without a home folder the "$" stays in place and the next test drops
    // the value.
    if (v.rfind("$HOME", 0) == 0 && !home.empty()) v = home + v.substr(5);
    // A later line that is relative or unresolved does not replace an absolute path found earlier.
    if (!v.empty() && v.front() == '/') found = v;  // the last setting counts
  }
  return found;
}

std::string DefaultProjects() {
  std::string base = UserDocumentsFolder();
  if (base.empty()) base = HomeFolder();
  // With neither a documents nor a home folder the path becomes relative to the current directory,
  // so the result is never empty.
  if (base.empty()) base = ".";
  return (fs::path(base) / "Kovandor" / "Munkater").string();
}

TOptions::TOptions(std::filesystem::path iniFile) {
  IniFile = iniFile.empty() ? (SettingsFolder() / "Kovandor.ini").string() : iniFile.string();
  // Gives each layer a name before any load; a layer whose section is absent from the file keeps
  // it, because LoadFromIni skips that layer.
  for (int i = 0; i < 5; ++i) Foliak[static_cast<size_t>(i)].Nev = LayerSection(i + 1);
  Projects = DefaultProjects();
}

std::filesystem::path TOptions::MktFileName() const {
  // The extension is appended to the name as text, so a workspace called "a.b" gives "a.b.mkt" and
  // keeps its own dot.
  return fs::path(AddBackslash(Projects)) / (Munkater.Nev + ".mkt");
}

void TOptions::LoadFromIni() {
  // Tells a first start without a settings file from a file that lacks some layer sections; only
  // the latter is reported in the layer loop below.
  const bool exists = fs::exists(fs::path(IniFile));
  TIniFile ini{fs::path(IniFile)};

  Port = static_cast<uint8_t>(ini.ReadInteger(kKomm, "port", 1));
  Sebesseg = ini.ReadInteger(kKomm, "sebesség", 9600);
  Adatbitek = static_cast<uint8_t>(ini.ReadInteger(kKomm, "adatbitek", 7));
  Paritas = static_cast<uint8_t>(ini.ReadInteger(kKomm, "paritás", 2));
  Idotullepes = ini.ReadInteger(kKomm, "időtúllépés", 1000);
  Eszkoz = static_cast<uint8_t>(ini.ReadInteger(kKomm, "eszköz", 0));

  // Both containers are emptied first, so a repeated load replaces the rows instead of adding to
  // them.
  PontjelTabla.clear();
  PontjelLista.clear();
  for (const std::string& line : ini.ReadStreamLines(kPontjel, "lista")) {
    if (line.empty()) continue;
    TPontjelRow row;
    SplitKeyValue(line, row.Kod, row.Pontjel);
    // The sign must be copied into the list before the row is moved into the table, since the move
    // may leave the row's strings empty. The two stay parallel: entry i of the list belongs to row
    // i of the table.
    PontjelLista.push_back(row.Pontjel);
    PontjelTabla.push_back(std::move(row));
  }
  MjkKodPontjel = ini.ReadBool(kPontjel, "MjkKodPontjel", true);

  Hatter = ini.ReadInteger(kGrafika, "Háttér", 0);
  Halo = ini.ReadInteger(kGrafika, "Háló", 12632256);
  Kijeloles = ini.ReadInteger(kGrafika, "Kijelölés", 255);
  TavGraphMode = ini.ReadInteger(kGrafika, "TavGraphMode", 0);
  ShowPointCode = ini.ReadBool(kGrafika, "ShowPointCode", false);
  Drawing = ini.ReadBool(kGrafika, "Drawing", true);

  for (int i = 1; i <= 5; ++i) {
    const std::string sec = LayerSection(i);
    Tlayer& l = Foliak[static_cast<size_t>(i - 1)];
    if (!ini.SectionExists(sec)) {
      // Without any settings file every value is a default; the message is for a damaged one.
      if (exists) ShowMessage("Hiba: " + sec);
      continue;
    }
    l.Nev = ini.ReadString(sec, "Név", sec);
    l.Be = ini.ReadBool(sec, "Be", true);
    l.Szin = ini.ReadInteger(sec, "Szín", 16777215);
    l.Vonalvastagsag = static_cast<uint8_t>(ini.ReadInteger(sec, "Vonalvastagság", 1));
    l.Betutipus = ini.ReadString(sec, "Betűtípus", "Arial");
    l.Betumeret = static_cast<uint8_t>(ini.ReadInteger(sec, "Betűméret", 4));
  }

  Projects = ini.ReadPath(kMain, "Projects", DefaultProjects());
  Maxtiz = static_cast<uint8_t>(ini.ReadInteger(kMain, "Maxtiz", 3));
  Maxang = static_cast<uint8_t>(ini.ReadInteger(kMain, "Maxang", 0));
  GWF = ini.ReadBool(kMain, "GWF", true);
  CloseNotify = ini.ReadBool(kMain, "CloseNotify", true);
  LastMunkater = ini.ReadPath(kMain, "Munkater", "*");
  PageLen = ini.ReadInteger(kMain, "PageLen", 57);
  Tips = ini.ReadBool(kMain, "Tips", true);
  CalcRptZ = ini.ReadBool(kMain, "CalcRptZ", true);
  Theme = ini.ReadString(kMain, "Theme", "Default");

  // These four limits are cut with the same length on loading and on saving, so a longer text
  // assigned in between does not reach the file.
  RptPszMin = Utf8Left(ini.ReadString(kRptFelt, "PszMin", "0"), 20);
  RptPszMax = Utf8Left(ini.ReadString(kRptFelt, "PszMax", "0"), 20);
  RptKodMin = Utf8Left(ini.ReadString(kRptFelt, "KodMin", "0"), 20);
  RptKodMax = Utf8Left(ini.ReadString(kRptFelt, "KodMax", "0"), 20);
  RptFelt = static_cast<uint8_t>(ini.ReadInteger(kRptFelt, "Felt", 0));
  RptFeltTip = static_cast<uint8_t>(ini.ReadInteger(kRptFelt, "FeltTip", 1));

  RefCf = ini.ReadFloat(kTajPol, "RefCf", 0);
  UseRefCf = ini.ReadBool(kTajPol, "UseRefCf", false);
  DoTszVet = ini.ReadBool(kTajPol, "DoTszVet", false);
  TszVetDst = ini.ReadFloat(kTajPol, "TszVetDst", 400);
  LogRed = ini.ReadBool(kTajPol, "LogRed", false);
  UjHalozat = ini.ReadBool(kTajPol, "UjHalozat", true);
  SulyTav = ini.ReadBool(kTajPol, "SulyTav", true);

  // When the key is absent the names already held stay as they are. When it is present all five
  // are cleared first, so a number not listed ends up empty.
  if (ini.ValueExists(kMain, "UserKrdSrc")) {
    UserKrdSrcNames.fill(std::string());
    for (const std::string& line : ini.ReadStreamLines(kMain, "UserKrdSrc")) {
      std::string key, value;
      SplitKeyValue(line, key, value);
      // Lines are matched by their number and not by their order: "3.=GPS" sets
      // UserKrdSrcNames[2], and a key outside "1." to "5." matches nothing.
      for (size_t i = 0; i < UserKrdSrcNames.size(); ++i)
        if (key == std::to_string(i + 1) + ".") UserKrdSrcNames[i] = value;
    }
  }
  SetUserKrdSrcNames(UserKrdSrcNames);

  LogoFilename = ini.ReadPath(kLogo, "Filename", "");
  LogoUse = ini.ReadBool(kLogo, "Use", false);
  ErrDistLimit = ini.ReadFloat(kHiba, "ErrDistLimit", 10);
  ErrDistGraph = ini.ReadBool(kHiba, "ErrDistGraph", true);
  ErrShowMessage = ini.ReadBool(kHiba, "ErrShowMessage", true);
  DistLimit = ini.ReadString(kHiba, "DistLimit", "10*SQRT({T}/1000)/100");
  AutoSave = ini.ReadBool(kMain, "AutoSave", false);
  AutoSaveTime = ini.ReadInteger(kMain, "AutoSaveTime", 10);
  AutoUpdate = ini.ReadBool(kMain, "AutoUpdate", true);
  // Only read: older files lack these keys and the defaults serve.
  KmlIconServer = ini.ReadString(kMain, "KmlIconServer", kDefaultKmlIconServer);
  ProductManufacturer = ini.ReadString("ProductIdentity", "Manufacturer", kDefaultManufacturer);
  ProductUrl = ini.ReadString("ProductIdentity", "URL", kDefaultManufacturerUrl);

  // Must come after Projects has been read, because MktFileName builds the path from it. With no
  // workspace open, the members that LoadMktPart fills keep their current values.
  if (!WorkspaceDir.empty()) {
    TIniFile mkt(MktFileName());
    LoadMktPart(mkt);
  }
}

// A key absent from the file sets its member to the default given here, so nothing carries over
// from a workspace opened earlier. Keep these defaults equal to the initialisers in the class.
void TOptions::LoadMktPart(const TIniFile& mkt) {
  GraphScale = mkt.ReadFloat(kMktSection, "GraphScale", 1.0);
  StartPsz = mkt.ReadString(kMktSection, "StartPsz", "2001");
  PszInc = mkt.ReadInteger(kMktSection, "PszInc", 1);
  UjPontJel = mkt.ReadString(kMktSection, "UjPontJel", "");
  PointStore = mkt.ReadInteger(kMktSection, "PointStore", 3);
  PointStoreZ = mkt.ReadInteger(kMktSection, "PointStoreZ", 3);
  PointStoreDist = mkt.ReadFloat(kMktSection, "PointStoreDist", 0.1);
  PointStoreAsk = mkt.ReadBool(kMktSection, "PointStoreAsk", true);
  SvSzam = mkt.ReadInteger(kMktSection, "SvSzam", 0);
  SvR1 = mkt.ReadInteger(kMktSection, "SvR1", 0);
  SvR2 = mkt.ReadInteger(kMktSection, "SvR2", 0);
}

// Writes the same eleven keys that LoadMktPart reads; a new workspace setting has to be added to
// both. The caller must call UpdateFile afterwards, as SaveToIni does.
void TOptions::SaveMktPart(TIniFile& mkt) const {
  mkt.WriteFloat(kMktSection, "GraphScale", GraphScale);
  mkt.WriteString(kMktSection, "StartPsz", StartPsz);
  mkt.WriteInteger(kMktSection, "PszInc", PszInc);
  mkt.WriteString(kMktSection, "UjPontJel", UjPontJel);
  mkt.WriteInteger(kMktSection, "PointStore", PointStore);
  mkt.WriteInteger(kMktSection, "PointStoreZ", PointStoreZ);
  mkt.WriteFloat(kMktSection, "PointStoreDist", PointStoreDist);
  mkt.WriteBool(kMktSection, "PointStoreAsk", PointStoreAsk);
  mkt.WriteInteger(kMktSection, "SvSzam", SvSzam);
  mkt.WriteInteger(kMktSection, "SvR1", SvR1);
  mkt.WriteInteger(kMktSection, "SvR2", SvR2);
}

void TOptions::SaveToIni() {
  Ui().SetStatusText("Beállítások mentése...");
  // The destructor clears the status text on every way out of SaveToIni, including an exception
  // from one of the writes.
  struct ClearStatus {
    ~ClearStatus() { Ui().SetStatusText(""); }
  } clearStatus;

  // Opened on the existing file, so keys that are not written below, such as KmlIconServer, stay
  // as the user set them.
  TIniFile ini{fs::path(IniFile)};
  WritePlacement(ini, kMain, MainPlacement);
  ini.WriteString(kMain, "Theme", Theme);
  // Follows the rule of WritePlacement: a window that has not told its size leaves its stored
  // state alone as well.
  if (MainPlacement.Width > 0 && MainPlacement.Height > 0) ini.WriteInteger(kMain, "WindowState", MainWindowState);
  WritePlacement(ini, kNaplo, NaploPlacement);

  ini.WriteInteger(kKomm, "Port", Port);
  ini.WriteInteger(kKomm, "Sebesség", Sebesseg);
  ini.WriteInteger(kKomm, "Adatbitek", Adatbitek);
  ini.WriteInteger(kKomm, "Paritás", Paritas);
  ini.WriteInteger(kKomm, "Időtúllépés", Idotullepes);
  ini.WriteInteger(kKomm, "Eszköz", Eszkoz);
  // Erasing first removes what is left of a longer, older table. MjkKodPontjel lives in the same
  // section, so it has to be written after this.
  ini.EraseSection(kPontjel);
  std::vector<std::string> rows;
  rows.reserve(PontjelTabla.size());
  for (const TPontjelRow& r : PontjelTabla) rows.push_back(r.Kod + "=" + r.Pontjel);
  ini.WriteStreamLines(kPontjel, "Lista", rows);
  ini.WriteBool(kPontjel, "MjkKodPontjel", MjkKodPontjel);

  ini.WriteInteger(kGrafika, "Háttér", Hatter);
  ini.WriteInteger(kGrafika, "Háló", Halo);
  ini.WriteInteger(kGrafika, "Kijelölés", Kijeloles);
  WritePlacement(ini, kGrafika, GrafikaPlacement);
  ini.WriteInteger(kGrafika, "TavGraphMode", TavGraphMode);
  ini.WriteBool(kGrafika, "ShowPointCode", ShowPointCode);
  ini.WriteBool(kGrafika, "Drawing", Drawing);
  for (int i = 1; i <= 5; ++i) {
    const std::string sec = LayerSection(i);
    const Tlayer& l = Foliak[static_cast<size_t>(i - 1)];
    ini.WriteString(sec, "Név", l.Nev);
    ini.WriteBool(sec, "Be", l.Be);
    ini.WriteInteger(sec, "Szín", l.Szin);
    ini.WriteInteger(sec, "Vonalvastagság", l.Vonalvastagsag);
    ini.WriteString(sec, "Betűtípus", l.Betutipus);
    ini.WriteInteger(sec, "Betűméret", l.Betumeret);
  }

  // "*" stands for no open workspace and is also the default on loading. The member is updated
  // too, so it matches the file after a save.
  LastMunkater = Munkater.IsOpen() ? Munkater.Nev : "*";
  ini.WriteInteger(kMain, "MaxTiz", Maxtiz);
  ini.WriteInteger(kMain, "MaxAng", Maxang);
  ini.WriteBool(kMain, "GWF", GWF);
  ini.WriteBool(kMain, "CloseNotify", CloseNotify);
  ini.WritePath(kMain, "Munkater", LastMunkater);
  ini.WritePath(kMain, "Projects", Projects);
  ini.WriteInteger(kMain, "PageLen", PageLen);
  ini.WriteBool(kMain, "Tips", Tips);
  ini.WriteBool(kMain, "CalcRptZ", CalcRptZ);
  ini.WriteString(kRptFelt, "PszMin", Utf8Left(RptPszMin, 20));
  ini.WriteString(kRptFelt, "PszMax", Utf8Left(RptPszMax, 20));
  ini.WriteString(kRptFelt, "KodMin", Utf8Left(RptKodMin, 20));
  ini.WriteString(kRptFelt, "KodMax", Utf8Left(RptKodMax, 20));
  ini.WriteInteger(kRptFelt, "Felt", RptFelt);
  ini.WriteInteger(kRptFelt, "FeltTip", RptFeltTip);
  ini.WriteFloat(kTajPol, "RefCf", RefCf);
  ini.WriteBool(kTajPol, "UseRefCf", UseRefCf);
  ini.WriteBool(kTajPol, "DoTszVet", DoTszVet);
  ini.WriteFloat(kTajPol, "TszVetDst", TszVetDst);
  ini.WriteBool(kTajPol, "LogRed", LogRed);
  ini.WriteBool(kTajPol, "UjHalozat", UjHalozat);
  ini.WriteBool(kTajPol, "SulyTav", SulyTav);
  std::vector<std::string> src;
  // All five entries are written, numbered from 1; an unnamed source is stored as "?", for example
  // "2.=?".
  for (size_t i = 0; i < UserKrdSrcNames.size(); ++i)
    src.push_back(std::to_string(i + 1) + ".=" + (UserKrdSrcNames[i].empty() ? "?" : UserKrdSrcNames[i]));
  ini.WriteStreamLines(kMain, "UserKrdSrc", src);
  ini.WritePath(kLogo, "Filename", LogoFilename);
  ini.WriteBool(kLogo, "Use", LogoUse);
  ini.WriteFloat(kHiba, "ErrDistLimit", ErrDistLimit);
  ini.WriteBool(kHiba, "ErrDistGraph", ErrDistGraph);
  ini.WriteBool(kHiba, "ErrShowMessage", ErrShowMessage);
  ini.WriteString(kHiba, "DistLimit", DistLimit);
  ini.WriteBool(kMain, "AutoSave", AutoSave);
  ini.WriteInteger(kMain, "AutoSaveTime", AutoSaveTime);
  ini.WriteBool(kMain, "AutoUpdate", AutoUpdate);

  // WorkspaceDir only tells whether a workspace is open; the file itself is found through Projects
  // and Munkater.Nev.
  if (!WorkspaceDir.empty()) {
    TIniFile mkt(MktFileName());
    SaveMktPart(mkt);
    mkt.UpdateFile();
  }
  ini.UpdateFile();

  WriteRegString("projdir", Projects);  // a registry that cannot be written is skipped
}

// Only reads the number: repeated calls return the same one until AdvancePointNumber is called.
void TOptions::GetNextPointNumber(std::string& psz) const { psz = StartPsz; }

void TOptions::AdvancePointNumber() {
  // The sum is formed in 64 bits, so adding cannot overflow a signed 32-bit integer, and is then
  // narrowed. StartPsz "2001" with PszInc 1 becomes "2002", which SaveMktPart later stores.
  StartPsz = IntToText(static_cast<int32_t>(static_cast<int64_t>(TextToInt(StartPsz)) + PszInc));
}

void TOptions::GetNewPointCode(std::string& jel) const { jel = UjPontJel; }

bool TOptions::GetReductionLines(std::vector<std::string>& list) const {
  if (!LogRed) return false;
  list.clear();
  // With LogRed on but neither correction in use, the list is left empty and the result is false.
  // Otherwise a heading, one line per active correction and a closing blank line are added.
  if (DoTszVet || UseRefCf) {
    list.push_back("Alkalmazott redukciók:");
    if (DoTszVet) list.push_back(" Redukció a vetületi síkra, ha T > " + RealToText(0, 0, TszVetDst) + " m");
    if (UseRefCf) list.push_back(" Földgörbületi és refrakciós javítás: " + RealToText(0, 3, RefCf));
    list.push_back("");
  }
  return !list.empty();
}

}  // namespace kv
