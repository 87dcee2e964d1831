// The readers of a workspace's other files and of the transformation parameter files, one per
// target; the program's name says which ("fuzz_kvlg": the calculation log), so one source serves
// them all. Binary formats are tried both as the file holds them (a zlib stream) and with the
// input as the inflated content, so the parsers behind the inflater are reached as well.
#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "adjust/szelveny.h"
#include "adjust/trafo.h"
#include "adjust/wgseov.h"
#include "common/zstream.h"
#include "core/kvdr.h"
#include "core/mvonal.h"
#include "core/naplo.h"
#include "fuzz_driver.h"

namespace {

std::string Write(const char* name, std::string_view bytes) {
  return kvfuzz::WriteInput(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

template <class F>
void Try(F&& f) {
  try {
    f();
  } catch (const std::exception&) {
    // refused with an error: the expected end for a damaged file
  }
}

void Kvlg(std::string_view in) {
  Try([&] { kv::ParseNaploContent(in); });
  for (const std::string& bytes : {std::string(in), kv::ZCompress(in, 0)}) {
    const std::string file = Write("in.kvlg", bytes);
    Try([&] { kv::ParseNaploContent(kv::InflateNaplo(file)); });
  }
}

void Kvmv(std::string_view in) {
  std::vector<kv::TMvonal> lines;
  Try([&] { kv::MvonalakFromBytes(std::string(in), lines); });
  Try([&] { kv::MvonalakFromText(std::string(in), lines); });
  for (const std::string& bytes : {std::string(in), kv::ZCompress(in, 0)}) {
    const std::string file = Write("in.kvmv", bytes);
    Try([&] { kv::LoadMvonalakFrom(file, lines); });
    // A damaged file is set aside under a new name: those go, so they do not pile up.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename().string().starts_with("in.kvmv.")) std::filesystem::remove(it->path(), ec);
  }
}

void Kvdr(std::string_view in) {
  const std::string file = Write("in.kvdr", in);
  Try([&] { kv::ReadKvdr(file); });
  std::vector<kv::TKvdrTraverse> table;
  Try([&] { kv::LoadKvdrTraverses(file, table); });
}

void Kvtr(std::string_view in) {
  Try([&] { kv::DecodeTrafoPrm(in); });
  for (const std::string& bytes : {std::string(in), kv::ZCompress(in, 0)}) {
    const std::string file = Write("in.kvtr", bytes);
    kv::TTrafoPrm prm;
    Try([&] { kv::LoadKvtr(file, prm); });
  }
}

void Wep(std::string_view in) {
  kv::TWgsEovPrm prm;
  Try([&] { kv::DecodeWgsEovPrm(in, prm); });
  const std::string file = Write("in.wep", in);
  Try([&] { kv::LoadWep(prm, file); });
}

void Dat(std::string_view in) {
  const std::string file = Write("in.dat", in);
  kv::TPolygon poly;
  int skipped = 0;
  Try([&] { kv::LoadDatPolygon(file, poly, skipped); });
}

struct Entry {
  const char* name;
  void (*run)(std::string_view);
};
const Entry kReaders[] = {{"kvlg", Kvlg}, {"kvmv", Kvmv}, {"kvdr", Kvdr},
                          {"kvtr", Kvtr}, {"wep", Wep},   {"dat", Dat}};

const Entry& Chosen() { return kvfuzz::ChosenByProgramName(kReaders); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Entry& entry = Chosen();
  entry.run(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
