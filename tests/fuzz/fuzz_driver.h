// What every fuzz target shares: the input written to a file of a private folder (the readers
// take file names), and, for builds without libFuzzer, a main that runs each input given on the
// command line once (files, or folders of them), so the seed corpus and the reproducers run as
// ordinary tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace kvfuzz {

// The path of the input file with the given name (extension included) in the private folder of
// the run, holding data.
std::string WriteInput(const std::string& name, const uint8_t* data, size_t size);

}  // namespace kvfuzz
