// What every fuzz target shares: the input written to a file of a private folder (the readers
// take file names), and, for builds without libFuzzer, a main that runs each input given on the
// command line once (files, or folders of them), so the seed corpus and the reproducers run as
// ordinary tests.
#pragma once

#include <errno.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace kvfuzz {

// The path of the input file with the given name (extension included) in the private folder of
// the run, holding data.
std::string WriteInput(const std::string& name, const uint8_t* data, size_t size);

// For a program that serves several targets: the entry of readers whose name is the program's
// name without its "fuzz_" (each target is the same program under its own name).
template <class Entry, size_t N>
const Entry& ChosenByProgramName(const Entry (&readers)[N]) {
  const char* name = program_invocation_short_name;
  if (std::strncmp(name, "fuzz_", 5) == 0) name += 5;
  for (const Entry& e : readers)
    if (std::strcmp(e.name, name) == 0) return e;
  std::fprintf(stderr, "no reader for the program name %s\n", program_invocation_short_name);
  std::abort();
}

}  // namespace kvfuzz
