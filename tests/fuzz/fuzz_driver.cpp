/*
 * Puts fuzz inputs on disk for readers that take file names and, unless KV_LIBFUZZER is defined,
 * replays stored inputs from the command line. The replay loads each file into memory and passes
 * its bytes to LLVMFuzzerTestOneInput. A target calling WriteInput gets them back as a file in one
 * temporary folder, created on first use and kept for the whole process.
 */
#include "fuzz_driver.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace kvfuzz {

namespace {

const fs::path& Folder() {
  static const fs::path folder = [] {
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvfuzz-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // mkdtemp replaces the X's in place, hence the writable, null-terminated copy.
    if (!mkdtemp(buf.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    return fs::path(buf.data());
  }();
  return folder;
}

}  // namespace

std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  const fs::path file = Folder() / name;
  // Truncation leaves nothing of a longer earlier input under the same name.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return file.string();
}

}  // namespace kvfuzz

#ifndef KV_LIBFUZZER
namespace {

int RunFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    return 1;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int failures = 0, runs = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("-")) continue;  // libFuzzer's options mean nothing here
    std::error_code ec;
    // With ec, a missing path yields false instead of throwing, and RunFile then reports it.
    if (fs::is_directory(arg, ec)) {
      for (const auto& e : fs::recursive_directory_iterator(arg))
        if (e.is_regular_file()) {
          failures += RunFile(e.path());
          ++runs;
        }
    } else {
      failures += RunFile(arg);
      ++runs;
    }
  }
  std::printf("%d inputs run\n", runs);
  return failures ? 1 : 0;
}
#endif
