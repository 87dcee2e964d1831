/*
 * Routes measurement-book files to the reader or writer that handles them. Three static tables
 * drive it: one ties each open-dialog filter to a reader, one ties content detectors to format
 * names, and one ties detectors to readers. Import by filter index picks a row directly, and its
 * first row leads to the content-based import, which runs detectors in order until one matches.
 * Both imports clear the caller's record before doing anything else with it, and export goes by a
 * small kind number.
 */
#include "kvmx/kvmx_main.h"

#include <filesystem>

#include "common/errors.h"
#include "common/gama_debug.h"
#include "common/importnote.h"
#include "kvmx/kvmx_utils.h"

using kv::TApIDList;
using kv::TJkv;

namespace {

// Loading the library empties the trace of the previous run and reads the detail-point condition
// once for the life of the process.
struct LibraryLoad {
  LibraryLoad() {
    kv::DebugInit();
    // Works during static initialisation because the settings holder is a function-local static,
    // built on first use. LoadRptFelt turns a std::exception from the settings file into defaults.
    kv::LoadRptFelt();
  }
} libraryLoad;

// The readers of the open dialog's filter table, by filter index (1-based). Readers that take no
// Flag are wrapped.
using Reader = bool (*)(const std::string&, TJkv&, bool);

bool ReadKvjk(const std::string& f, TJkv& r, bool) { return import_kovandor_kvjk(f, r); }
bool ReadGsi(const std::string& f, TJkv& r, bool) { return import_gsi_mjk(f, r); }
bool ReadGts(const std::string& f, TJkv& r, bool) { return import_gts_mjk(f, r); }

struct FilterEntry {
  const char* description;
  const char* masks;
  Reader reader;
};

// Row order is a contract: row n-1 serves filter index n, both in the dialog text and in
// import_mjk_by_type. The Leica 1610 reader is reached only by choosing its filter, while Gama XML
// has no row of its own and is reached through the first.
const FilterEntry kFilters[] = {
    {"Ismert mérési jegyzőkönyv formátumok",
     "*.mjk;*.scr;*.sdr;*.srx;*.set;*.s2r;*.s3r;*job;*.gsi;*.raw;*.gre;*.wld;*.gts7;*.700;*.asc;*.kvjk;*.geo;*.mj;"
     "*.idx;*.rw5;*.gkf;*.txt",
     import_mjk_auto},
    {"GeoProfi Mérési Jegyzőkönyv (*.mjk)", "*.mjk", import_geoprofi_mjk},
    {"Sokkia SCR SDR SET (*.scr;*.sdr;*.srx;*.set;*.s2r;*.s3r)", "*.scr;*.sdr;*.srx;*.set;*.s2r;*.s3r", import_sdr_mjk},
    {"Geodimeter (*.job;*.raw)", "*.job;*.raw", import_job_mjk},
    {"Leica/Wild (*.gsi;*.gre;*.wld)", "*.gsi;*.gre;*.wld", ReadGsi},
    {"Topcon GTS7 (*.gts7;*.700;*.asc)", "*.gts7;*.700;*.asc", ReadGts},
    {"Kovandor ASCII (*.kvjk)", "*.kvjk", ReadKvjk},
    {"GeoEasy (*.geo)", "*.geo", import_geo_mjk},
    {"AutoGEO (*.mj)", "*.mj", import_autogeo_mj},
    {"Leica 1610 (*.gsi)", "*.gsi", kv::ImportLeica1610Mjk},
    {"Leica IDEX(*.idx)", "*.idx", import_idex_mjk},
    {"Carlson SurvCE RW5 (*.rw5)", "*.rw5", import_rw5_mjk},
    {"Tripod Data Systems RAW (*.raw)", "*.raw", import_surveypro_mjk},
    {"Ruide SurveyStar (*.txt)", "*.txt", import_surveystar_mjk},
};
constexpr int32_t kFilterCount = sizeof(kFilters) / sizeof(kFilters[0]);

// GetMjkType's detectors and names, in its order.
struct TypeEntry {
  bool (*detect)(const std::string&);
  const char* name;
};

// The first match names the file, so order matters: IsTdsRawFile demands everything IsRw5File does
// plus a TR, SS or OB line, and would never be reached if placed after it.
const TypeEntry kTypes[] = {
    {kv::IsGeoProfiMjkFile, "GeoProfi MJK"},
    {kv::IsSdr20File, "Sokkia SDR 20"},
    {kv::IsSdr33File, "Sokkia SDR 33"},
    {kv::IsSrx30File, "Sokkia SRX 30"},
    {kv::IsScrFile, "Sokkia SCR"},
    {kv::IsGsiFile, "Leica/Wild GSI"},
    {kv::IsJobFile, "Geodimeter JOB"},
    {kv::IsGtsFile, "Topcon GTS"},
    {kv::IsKvjkFile, "Kovandor KVJK"},
    {kv::IsGeoEasyFile, "GeoEasy GEO"},
    {kv::IsGamaXmlFile, "GaMa GKF"},
    {kv::IsAutoGeoFile, "AutoGEO MJ"},
    {kv::IsIdexFile, "Leica IDEX"},
    {kv::IsTdsRawFile, "Tripod Data Systems RAW"},
    {kv::IsRw5File, "Carlson SurvCE RW5"},
    {kv::IsSurveyStarFile, "Ruide SurveyStar"},
};

// The automatic import's chain: it differs from GetMjkType's order (the Sokkia detectors as one,
// JOB before GSI, AutoGEO before Gama XML, RW5 before TDS RAW, so TDS RAW files go to the RW5
// reader).
struct AutoEntry {
  bool (*detect)(const std::string&);
  Reader reader;
};

const AutoEntry kAuto[] = {
    {kv::IsGeoProfiMjkFile, import_geoprofi_mjk},
    {kv::IsSokkiaFile, import_sdr_mjk},
    {kv::IsJobFile, import_job_mjk},
    {kv::IsGsiFile, ReadGsi},
    {kv::IsGtsFile, ReadGts},
    {kv::IsKvjkFile, ReadKvjk},
    {kv::IsGeoEasyFile, import_geo_mjk},
    {kv::IsAutoGeoFile, import_autogeo_mj},
    {kv::IsGamaXmlFile, kv::ImportGamaXmlMjk},
    {kv::IsIdexFile, import_idex_mjk},
    {kv::IsRw5File, import_rw5_mjk},
    {kv::IsTdsRawFile, import_surveypro_mjk},
    {kv::IsSurveyStarFile, import_surveystar_mjk},
};

}  // namespace

extern "C" {

// Every description and mask list is closed by "|", the last one included.
void GetMjkFilter(std::string& Filter) {
  Filter.clear();
  std::string f;
  for (const FilterEntry& e : kFilters) {
    f += e.description;
    f += "|";
    f += e.masks;
    f += "|";
  }
  Filter = f;
}

int32_t GetMjkFilterIndex() { return 1; }

// The four pairs stand in the order of the Kind values 1 to 4 in export_mjk_by_type; keep the two
// in step.
void GetMjkExportFilter(std::string& Filter) {
  Filter.clear();
  Filter =
      "GeoProfi mérési jegyzőkönyv (*.mjk)|*.mjk|Geodimeter (*.job)|*.job|Sokkia (*.sdr)|*.sdr|"
      "Kovandor ASCII (*.kvjk)|*.kvjk";
}

// Name stays empty when no detector matches.
void GetMjkType(std::string& Name, const std::string& FileName) {
  Name.clear();
  for (const TypeEntry& t : kTypes) {
    if (t.detect(FileName)) {
      Name = t.name;
      return;
    }
  }
}

void export_mjk_by_type(const TJkv& Rec, const TApIDList& Stations, const std::string& FileName, int32_t Kind) {
  switch (Kind) {
    case 1: export_geoprofi_mjk(Rec, Stations, FileName); break;
    case 2: export_job_mjk(Rec, Stations, FileName); break;
    case 3: export_sdr33_mjk(Rec, Stations, FileName, "Kovandor"); break;
    case 4: export_kovandor_kvjk(Rec, Stations, FileName); break;
    default: break;  // an unknown kind writes nothing
  }
}

bool import_mjk_auto(const std::string& FileName, TJkv& Rec, bool Flag) {
  kv::ImportNoteScope note;
  kv::DebugLog("import_mjk_auto.begin");
  Rec.Clear();
  bool result = false;
  // Kept apart from result so that a recognised file whose reader fails keeps that reader's own
  // reason. No other reader is tried after such a failure.
  bool known = false;
  for (const AutoEntry& a : kAuto) {
    if (a.detect(FileName)) {
      known = true;
      result = a.reader(FileName, Rec, Flag);
      break;
    }
  }
  if (!known)
    kv::SetImportFailure("Ismeretlen formátumú mérési jegyzőkönyv (egyik ismert formátumnak sem felel meg): " +
                         FileName);
  kv::DebugLog("import_mjk_by_type.end");
  return result;
}

bool import_mjk_by_type(const std::string& FileName, TJkv& Rec, bool Flag, int32_t FilterIndex) {
  kv::ImportNoteScope note;
  kv::DebugLog("import_mjk_by_type.begin");
  kv::DebugLogFmt("filterindex=%d", FilterIndex);
  Rec.Clear();
  bool result = false;
  // Index 4 runs kFilters[3], the Geodimeter reader; with 14 rows, 0 or 15 runs nothing and
  // returns false with the record already cleared.
  if (FilterIndex >= 1 && FilterIndex <= kFilterCount) result = kFilters[FilterIndex - 1].reader(FileName, Rec, Flag);
  kv::DebugLog("import_mjk_by_type.end");
  return result;
}

}  // extern "C"

namespace kv {

// One slot more than the stations, so 1-based ids index directly and slot 0 stays false. With
// apCount 3, the list {3, 1, 3, 9} marks slots 1 and 3; 9 is ignored.
TStationSelection::TStationSelection(const TApIDList& stations, int32_t apCount)
    : chosen_(static_cast<size_t>(apCount > 0 ? apCount : 0) + 1, false) {
  for (int32_t id : stations)
    if (id >= 1 && id <= apCount) chosen_[static_cast<size_t>(id)] = true;
}

// ext must bring its own dot: "book" with ".mjk" gives "book.mjk", while "book.job" is returned
// unchanged.
std::string WithDefaultExtension(const std::string& file, const std::string& ext) {
  if (std::filesystem::path(file).has_extension()) return file;
  return file + ext;
}

}  // namespace kv
