// The program settings: one object, `Options`, read from Kovandor.ini and, while a workspace is
// open, from the workspace's .mkt file (section Munkater).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kv {

class TIniFile;

// One drawing layer.
struct Tlayer {
  std::string Nev;              // layer name
  bool Be = true;               // shown
  int32_t Szin = 16777215;      // colour
  uint8_t Vonalvastagsag = 1;   // line width 1-5
  std::string Betutipus = "Arial";  // font name
  uint8_t Betumeret = 4;        // text size 1-25
};

// One row of the point-code table: a short code and the point sign it stands for.
struct TPontjelRow {
  std::string Kod;      // at most 6 characters, upper case
  std::string Pontjel;  // at most 20 characters, upper case
};

// Tables the settings file stores directly and the settings dialog edits.
// The point-code table, in row order.
extern std::vector<TPontjelRow> PontjelTabla;
// The names of the five user-defined coordinate sources (15-19); empty = not named ("?").
extern std::array<std::string, 5> UserKrdSrcNames;

// The user's documents folder as the desktop's user-dirs setting names it (XDG_DOCUMENTS_DIR in
// $XDG_CONFIG_HOME/user-dirs.dirs); empty when none is set.
std::string UserDocumentsFolder();
// The default workspaces folder: <documents>/Kovandor/Munkater, <home>/Kovandor/Munkater where no
// documents folder is set. User data never lands beside the program or in its build folder.
std::string DefaultProjects();
// Defaults of the settings that name outside addresses (Kovandor.ini may set them).
inline constexpr const char* kDefaultKmlIconServer = "http://maps.google.com";
inline constexpr const char* kDefaultManufacturer = "Kovandor";
inline constexpr const char* kDefaultManufacturerUrl = "http://www.kovandor.hu";

class TOptions {
 public:
  // iniFile: the settings file; empty = Kovandor.ini in the settings folder.
  explicit TOptions(std::filesystem::path iniFile = {});

  std::vector<std::string> PontjelLista;  // the point signs of the point-code table, in order
  uint8_t Port = 1;
  int32_t Sebesseg = 9600;
  uint8_t Adatbitek = 7;
  uint8_t Paritas = 2;
  int32_t Idotullepes = 1000;
  uint8_t Eszkoz = 0;
  std::string IniFile;  // full name of Kovandor.ini
  int32_t Hatter = 0;
  int32_t Halo = 12632256;
  int32_t Kijeloles = 255;
  std::array<Tlayer, 5> Foliak;  // layers 1..5 at [0..4]
  std::string Projects;          // the workspaces folder
  std::string WorkspaceDir;      // the open workspace's folder with a trailing "/", empty when none
  uint8_t Maxtiz = 3;
  uint8_t Maxang = 0;
  bool GWF = true;
  std::string LastMunkater = "*";
  std::string RptPszMin = "0", RptPszMax = "0", RptKodMin = "0", RptKodMax = "0";
  uint8_t RptFelt = 0;
  uint8_t RptFeltTip = 1;
  double RefCf = 0;
  bool UseRefCf = false;
  bool DoTszVet = false;
  double TszVetDst = 400;
  bool UjHalozat = true;
  bool MjkKodPontjel = true;
  bool CloseNotify = true;
  bool SulyTav = true;
  std::string LogoFilename;
  bool LogoUse = false;
  bool ErrShowMessage = true;
  bool ErrDistGraph = true;
  double ErrDistLimit = 10;
  std::string DistLimit = "10*SQRT({T}/1000)/100";
  int32_t TavGraphMode = 0;
  double GraphScale = 1.0;
  std::string StartPsz = "2001";
  int32_t PszInc = 1;
  std::string UjPontJel;
  int32_t PageLen = 57;
  int32_t PointStore = 3;
  int32_t PointStoreZ = 3;
  double PointStoreDist = 0.1;
  bool PointStoreAsk = true;
  int32_t SvSzam = 0, SvR1 = 0, SvR2 = 0;
  bool AutoSave = false;
  int32_t AutoSaveTime = 10;
  bool ShowPointCode = false;
  bool Tips = true;
  bool CalcRptZ = true;
  bool Drawing = true;
  std::string Theme = "Default";
  bool LogRed = false;
  bool AutoUpdate = true;
  // The KML icons' server and the maker named in LandXML files (read from Kovandor.ini only).
  std::string KmlIconServer = kDefaultKmlIconServer;
  std::string ProductManufacturer = kDefaultManufacturer;
  std::string ProductUrl = kDefaultManufacturerUrl;

  // Window placements written by SaveToIni; the windows themselves read them back.
  struct TPlacement {
    int32_t Top = 0, Left = 0, Height = 0, Width = 0;
  };
  TPlacement MainPlacement, NaploPlacement, GrafikaPlacement;
  int32_t MainWindowState = 0;  // 0 normal, 1 minimised, 2 maximised

  void LoadFromIni();
  void SaveToIni();
  // The .mkt part alone (section Munkater of an open ini file).
  void LoadMktPart(const TIniFile& mkt);
  void SaveMktPart(TIniFile& mkt) const;
  // <Projects>/<Munkater.Nev>.mkt
  std::filesystem::path MktFileName() const;

  void GetNextPointNumber(std::string& psz) const;
  void AdvancePointNumber();
  void GetNewPointCode(std::string& jel) const;
  // False (list untouched) when LogRed is off; else the lines of the applied reductions.
  bool GetReductionLines(std::vector<std::string>& list) const;
};

extern TOptions Options;

}  // namespace kv
