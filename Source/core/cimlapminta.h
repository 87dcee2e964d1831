// Title-page samples: the maker's reusable texts of the title page, one ini section per sample in
// Kovandor.kvtp of the settings folder. The file is opened and closed for every read and write.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kv {

struct TCimlapMinta {
  std::string Comp1, Comp2, WorkDesc, Sign1, Sign2, Sign3, Logo, Instr, Ar;
  bool InstrON = false, ArON = false;
};

// SettingsFolder() / "Kovandor.kvtp".
std::filesystem::path CimlapMintaFile();

// The sample names (section names) in file order; none when the file is missing.
std::vector<std::string> ListCimlapMinta(const std::filesystem::path& file);
// A missing key reads as an empty text (off for the two flags).
TCimlapMinta ReadCimlapMinta(const std::filesystem::path& file, const std::string& name);
// Writes the eleven keys under name; a sample of that name (in any case) is overwritten key by
// key. Creates the file, not its folder. Throws FileError.
void WriteCimlapMinta(const std::filesystem::path& file, const std::string& name, const TCimlapMinta& m);
void DeleteCimlapMinta(const std::filesystem::path& file, const std::string& name);

// A name is a section name in the file: one holding "[", "]", a line break or another control
// character, or starting with ";", would break it. Empty when name can be used, else the message.
std::string CimlapMintaNameError(const std::string& name);

}  // namespace kv
