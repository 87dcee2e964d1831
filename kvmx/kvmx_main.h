// The entry points of libkvmx: the filters of the main program's open and save dialogs, the
// format name of a file, the import dispatch by filter index and by content, the export dispatch
// by kind, and every reader and writer of the instrument formats.
//
// Records are passed by reference and owned by the caller; texts are UTF-8 std::string; station
// lists are TApIDList. A reader returns true when the record then holds at least one station and
// one observation. A reader never throws for bad content: it returns false and leaves the reason
// (file and line) in the import note (common/importnote.h); a file that cannot be opened throws
// kv::FileError. Flag is the caller's point-code mapping option; the settings file decides.
// The kvmj record-file entry points live in kvmx/kvmj.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/kvmx_types.h"

extern "C" {

// Dialog filters and format names.
void GetMjkFilter(std::string& Filter);
int32_t GetMjkFilterIndex();
void GetMjkExportFilter(std::string& Filter);
void GetMjkType(std::string& Name, const std::string& FileName);

// Dispatch.
void export_mjk_by_type(const kv::TJkv& Rec, const kv::TApIDList& Stations, const std::string& FileName,
                        int32_t Kind);
bool import_mjk_auto(const std::string& FileName, kv::TJkv& Rec, bool Flag);
bool import_mjk_by_type(const std::string& FileName, kv::TJkv& Rec, bool Flag, int32_t FilterIndex);

// Readers and writers.
bool import_surveystar_mjk(const std::string& FileName, kv::TJkv& Rec, bool Flag);
bool import_autogeo_mj(const std::string& FileName, kv::TJkv& Rec, bool Flag);
void export_kovandor_kvjk(const kv::TJkv& Rec, const kv::TApIDList& Stations, const std::string& FileName);
bool import_kovandor_kvjk(const std::string& FileName, kv::TJkv& Rec);
void export_geo_mjk(const kv::TJkv& Rec, const kv::TApIDList& Stations, const std::string& FileName);
bool import_geo_mjk(const std::string& FileName, kv::TJkv& Rec, bool Flag);
bool import_gts_mjk(const std::string& FileName, kv::TJkv& Rec);
bool import_surveypro_mjk(const std::string& FileName, kv::TJkv& Rec, bool Flag);
bool import_rw5_mjk(const std::string& FileName, kv::TJkv& Rec, bool Flag);
bool import_idex_mjk(const std::string& FileName, kv::TJkv& Rec, bool Flag);
bool import_gsi_mjk(const std::string& FileName, kv::TJkv& Rec);
void export_job_mjk(const kv::TJkv& Rec, const kv::TApIDList& Stations, const std::string& FileName);
bool import_job_mjk(const std::string& FileName, kv::TJkv& Rec, bool Flag);
void export_scr_mjk(const kv::TJkv& Rec, const kv::TApIDList& Stations, const std::string& FileName,
                    const std::string& JobName);
bool import_scr_mjk(const std::string& FileName, kv::TJkv& Rec, bool Flag);
void export_sdr33_mjk(const kv::TJkv& Rec, const kv::TApIDList& Stations, const std::string& FileName,
                      const std::string& JobName);
void export_sdr20_mjk(const kv::TJkv& Rec, const std::string& FileName, const std::string& JobName);
bool import_sdr33_mjk(const std::string& FileName, kv::TJkv& Rec, bool Flag);
bool import_sdr20_mjk(const std::string& FileName, kv::TJkv& Rec, bool Flag);
bool import_sdr_mjk(const std::string& FileName, kv::TJkv& Rec, bool Flag);
void export_geoprofi_mjk(const kv::TJkv& Rec, const kv::TApIDList& Stations, const std::string& FileName);
bool import_geoprofi_mjk(const std::string& FileName, kv::TJkv& Rec, bool Flag);

}  // extern "C"

namespace kv {

// The two readers without an entry point of their own, reached through the dispatchers.
bool ImportLeica1610Mjk(const std::string& FileName, TJkv& Rec, bool Flag);
bool ImportGamaXmlMjk(const std::string& FileName, TJkv& Rec, bool Flag);

// True when position i (1-based) of the record is listed in Stations (a writer emits station i
// then, in record order, whatever the order or repetitions of the list).
class TStationSelection {
 public:
  TStationSelection(const TApIDList& stations, int32_t apCount);
  bool operator()(int32_t i) const { return i >= 1 && static_cast<size_t>(i) < chosen_.size() && chosen_[i]; }

 private:
  std::vector<bool> chosen_;
};

// A writer takes the observations of the chosen stations through ObservationsByStation(rec, chosen)
// (common/kvmx_types.h), so that it goes through the record once.

// A file name with ext (".mjk") appended when it has no extension.
std::string WithDefaultExtension(const std::string& file, const std::string& ext);

}  // namespace kv
