// kovandor-maketips <archive> <tip.rtf>...: writes the tips archive with one entry per document.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/atomicfile.h"
#include "common/zlbarchive.h"

// Exit codes are 0 for done, 1 for a failed read or write and 2 for wrong usage.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kovandor-maketips <archive> <tip.rtf>...\n");
    return 2;
  }
  try {
    std::error_code ec;
    // An archive from an earlier run goes first; with ec a missing one is no error.
    std::filesystem::remove(argv[1], ec);
    kv::TZLBArchive zlb;
    zlb.CreateArchive(argv[1]);
    for (int i = 2; i < argc; ++i) {
      const std::filesystem::path file(argv[i]);
      // Only the file name becomes the entry's name, without its folder.
      zlb.AddStream(file.filename().string(), kv::ReadFileBytes(file));
    }
    zlb.CloseArchive();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kovandor-maketips: %s\n", e.what());
    return 1;
  }
  return 0;
}
