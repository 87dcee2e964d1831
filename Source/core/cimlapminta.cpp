/*
 * Stores title-page samples as sections of an ini file, with the sample's name as the section
 * name. Each call builds its own TIniFile from the path, so no state is kept between calls.
 * Callers should pass a new name through CimlapMintaNameError first, because WriteCimlapMinta does
 * not check it.
 */
#include "core/cimlapminta.h"

#include "common/fileutils.h"
#include "common/inifile.h"

namespace kv {

std::filesystem::path CimlapMintaFile() { return SettingsFolder() / "Kovandor.kvtp"; }

std::vector<std::string> ListCimlapMinta(const std::filesystem::path& file) { return TIniFile(file).ReadSections(); }

TCimlapMinta ReadCimlapMinta(const std::filesystem::path& file, const std::string& name) {
  const TIniFile ini(file);
  TCimlapMinta m;
  m.Comp1 = ini.ReadString(name, "Comp1", "");
  m.Comp2 = ini.ReadString(name, "Comp2", "");
  m.WorkDesc = ini.ReadString(name, "WorkDesc", "");
  m.Sign1 = ini.ReadString(name, "Sign1", "");
  m.Sign2 = ini.ReadString(name, "Sign2", "");
  m.Sign3 = ini.ReadString(name, "Sign3", "");
  m.Logo = ini.ReadPath(name, "Logo", "");
  m.Instr = ini.ReadString(name, "Instr", "");
  m.InstrON = ini.ReadBool(name, "InstrON", false);
  m.Ar = ini.ReadString(name, "Ar", "");
  m.ArON = ini.ReadBool(name, "ArON", false);
  return m;
}

// The key names must stay the same as in ReadCimlapMinta, since a key that differs would read back
// as empty or off. Logo goes through the path functions on both sides.
void WriteCimlapMinta(const std::filesystem::path& file, const std::string& name, const TCimlapMinta& m) {
  TIniFile ini(file);
  ini.WriteString(name, "Comp1", m.Comp1);
  ini.WriteString(name, "Comp2", m.Comp2);
  ini.WriteString(name, "WorkDesc", m.WorkDesc);
  ini.WriteString(name, "Sign1", m.Sign1);
  ini.WriteString(name, "Sign2", m.Sign2);
  ini.WriteString(name, "Sign3", m.Sign3);
  ini.WritePath(name, "Logo", m.Logo);
  ini.WriteString(name, "Instr", m.Instr);
  ini.WriteBool(name, "InstrON", m.InstrON);
  ini.WriteString(name, "Ar", m.Ar);
  ini.WriteBool(name, "ArON", m.ArON);
  ini.UpdateFile();
}

void DeleteCimlapMinta(const std::filesystem::path& file, const std::string& name) {
  TIniFile ini(file);
  ini.EraseSection(name);
  ini.UpdateFile();
}

std::string CimlapMintaNameError(const std::string& name) {
  bool bad = !name.empty() && name.front() == ';';
  // The unsigned type matters: as signed char, the UTF-8 bytes of accented letters would be
  // negative, fall below 0x20 and be refused. A semicolon counts only at the front, so "a;b"
  // passes and ";a" does not.
  for (unsigned char c : name)
    if (c == '[' || c == ']' || c < 0x20 || c == 0x7F) bad = true;
  if (!bad) return {};
  return "A címlap minta neve nem tartalmazhat szögletes zárójelet, sortörést vagy vezérlőkaraktert, "
         "és nem kezdődhet pontosvesszővel!";
}

}  // namespace kv
