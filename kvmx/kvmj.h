// kvmj: the compressed file form of a whole measurement record, and its uncompressed stream form.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>

#include "common/kvmx_types.h"

extern "C" {

// Writes rec as a current-version (QMJ4) file, replacing an existing one atomically.
// An empty record (no stations, no observations) removes the file and writes none.
void kvmj_save(const kv::TJkv& Rec, const std::string& FileName);
// Reads a file of any version into rec (counts, stations, observations; the headers stay).
// A file of another kind leaves rec as it was. Throws FileError when the file cannot be read and
// FormatError when it is damaged; rec is then unchanged.
void kvmj_load(const std::string& FileName, kv::TJkv& Rec);
// The uncompressed current layout at the stream's position. A null stream throws std::logic_error.
void kvmj_savetostream(const kv::TJkv& Rec, std::ostream* Stream);
// Sets both counts to 0, then reads the uncompressed current layout when it is there; no
// upper-casing. Throws FormatError on a damaged or short stream; rec is then unchanged.
void kvmj_loadfromstream(std::istream* Stream, kv::TJkv& Rec);
// Copies station / observation Index (1-based) when it lies in 1..count; else false, output untouched.
bool kvmj_getap(const kv::TJkv& Rec, int32_t Index, kv::TJkvAp& Ap);
bool kvmj_getmp(const kv::TJkv& Rec, int32_t Index, kv::TJkvMp& Mp);
// kvmj_load, then true when the record has stations and observations. A damaged file or one of
// another kind gives false (rec unchanged); a file that cannot be opened still throws.
bool import_kovandor_kvmj(const std::string& FileName, kv::TJkv& Rec);

}  // extern "C"

namespace kv {

// Which layout a kvmj file held: 1..4, or 0 for a file of another kind (rec untouched).
// Throws like kvmj_load. A value no computation can use (NaN, infinity) is left out
// as "no value" and named through leftOut (without one, in the import note).
int KvmjLoadFile(const std::filesystem::path& file, TJkv& rec,
                 const std::function<void(const std::string&)>& leftOut = {});
// The uncompressed current layout of rec ("QMJ4", counts, stations, observations).
std::string KvmjLayout(const TJkv& rec);

}  // namespace kv
