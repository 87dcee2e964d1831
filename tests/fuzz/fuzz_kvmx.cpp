// One field-book reader over arbitrary bytes; the program's name says which ("fuzz_gsi": gsi), so
// one object serves every reader's target.
#include <errno.h>

#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/errors.h"
#include "fuzz_driver.h"
#include "kvmx/kvmj.h"
#include "kvmx/kvmx_main.h"

namespace {

using Reader = bool (*)(const std::string&, kv::TJkv&, bool);

bool Gsi(const std::string& f, kv::TJkv& r, bool) { return import_gsi_mjk(f, r); }
bool Gts(const std::string& f, kv::TJkv& r, bool) { return import_gts_mjk(f, r); }
bool Kvjk(const std::string& f, kv::TJkv& r, bool) { return import_kovandor_kvjk(f, r); }
bool Kvmj(const std::string& f, kv::TJkv& r, bool) { return import_kovandor_kvmj(f, r); }

struct Entry {
  const char* name;
  const char* file;  // the input's file name: some detectors look at the extension
  Reader reader;
};

const Entry kReaders[] = {
    {"auto", "in.mjk", import_mjk_auto},
    {"geoprofi", "in.mjk", import_geoprofi_mjk},
    {"sdr", "in.sdr", import_sdr_mjk},
    {"scr", "in.scr", import_scr_mjk},
    {"job", "in.job", import_job_mjk},
    {"gsi", "in.gsi", Gsi},
    {"leica1610", "in.gsi", kv::ImportLeica1610Mjk},
    {"gts", "in.gts7", Gts},
    {"kvjk", "in.kvjk", Kvjk},
    {"geoeasy", "in.geo", import_geo_mjk},
    {"autogeo", "in.mj", import_autogeo_mj},
    {"gama", "in.gkf", kv::ImportGamaXmlMjk},
    {"idex", "in.idx", import_idex_mjk},
    {"rw5", "in.rw5", import_rw5_mjk},
    {"tdsraw", "in.raw", import_surveypro_mjk},
    {"surveystar", "in.txt", import_surveystar_mjk},
    {"kvmj", "in.kvmj", Kvmj},
};

const Entry& Chosen() { return kvfuzz::ChosenByProgramName(kReaders); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Entry& entry = Chosen();
  static std::unique_ptr<kv::TJkv> rec = std::make_unique<kv::TJkv>();
  const std::string file = kvfuzz::WriteInput(entry.file, data, size);
  rec->Clear();
  try {
    entry.reader(file, *rec, false);
  } catch (const kv::FileError&) {
    // the only error a reader lets out: the file cannot be read
  }
  return 0;
}
