#include "core/mvonal.h"

#include <set>
#include <system_error>

#include "common/atomicfile.h"
#include "common/binio.h"
#include "common/errors.h"
#include "common/uiport.h"
#include "common/zstream.h"
#include "core/kvdr.h"
#include "core/mjk.h"

namespace kv {

namespace fs = std::filesystem;

std::vector<TMvonal> Mvonalak;

namespace {
constexpr const char* kMagic = "QMV1";
// A measurement-line file is small; a stream that inflates beyond this is not one.
constexpr size_t kMaxMvBytes = size_t(256) << 20;
}  // namespace

int32_t AddMvonal(const TMvonal& line) {
  Mvonalak.push_back(line);
  return static_cast<int32_t>(Mvonalak.size());
}

void DeleteMvonal(int32_t index) {
  if (index >= 0 && index < static_cast<int32_t>(Mvonalak.size())) Mvonalak.erase(Mvonalak.begin() + index);
}

void DeleteMvPont(int32_t lineIndex, int32_t pointIndex) {
  if (lineIndex < 0 || lineIndex >= static_cast<int32_t>(Mvonalak.size())) return;
  auto& pts = Mvonalak[static_cast<size_t>(lineIndex)].Pontok;
  if (pointIndex >= 0 && pointIndex < static_cast<int32_t>(pts.size())) pts.erase(pts.begin() + pointIndex);
}

std::string MvonalakToBytes(const std::vector<TMvonal>& lines) {
  BinWriter w;
  w.Bytes(kMagic);
  w.Int32(static_cast<int32_t>(lines.size()) - 1);
  for (const TMvonal& l : lines) {
    w.ShortString(l.Kezdo, 20);
    w.ShortString(l.Veg, 20);
    w.Double(l.Hossz);
    w.Byte(l.Szamitva ? 1 : 0);
    w.Int32(static_cast<int32_t>(l.Pontok.size()) - 1);
    for (const TMvPont& p : l.Pontok) {
      w.ShortString(p.Psz, 20);
      w.ShortString(p.Jel, 20);
      w.Zeros(6);
      w.Double(p.A);
      w.Double(p.B);
      w.Double(p.Y);
      w.Double(p.X);
    }
  }
  return w.Take();
}

bool MvonalakFromBytes(const std::string& bytes, std::vector<TMvonal>& lines) {
  lines.clear();
  BinReader r(bytes, "mérési vonalak");
  if (bytes.size() < 4 || r.Bytes(4) != kMagic) return false;
  const int32_t n = r.Int32() + 1;
  if (n < 0 || static_cast<size_t>(n) > r.Remaining() / kMvonalHeadSize)
    throw FormatError("Hibás mérési vonal fájl: a vonalak száma (" + std::to_string(n) + ") nem lehet ennyi.");
  std::vector<TMvonal> out(static_cast<size_t>(n));
  for (TMvonal& l : out) {
    l.Kezdo = r.ShortString(20);
    l.Veg = r.ShortString(20);
    l.Hossz = r.Double();
    l.Szamitva = r.Byte() != 0;
    const int32_t m = r.Int32() + 1;
    if (m < 0 || static_cast<size_t>(m) > r.Remaining() / kMvPontSize)
      throw FormatError("Hibás mérési vonal fájl: a pontok száma (" + std::to_string(m) + ") nem lehet ennyi.");
    l.Pontok.resize(static_cast<size_t>(m));
    for (TMvPont& p : l.Pontok) {
      p.Psz = r.ShortString(20);
      p.Jel = r.ShortString(20);
      r.Skip(6);
      p.A = r.Double();
      p.B = r.Double();
      p.Y = r.Double();
      p.X = r.Double();
    }
  }
  lines = std::move(out);
  return true;
}

fs::path MvonalFileName() { return WorkspaceFileName(".kvmv"); }

void SaveMvonalakTo(const fs::path& file, const std::vector<TMvonal>& lines) {
  WriteFileAtomic(file, ZCompress(MvonalakToBytes(lines), 9));
}

void LoadMvonalakFrom(const fs::path& file, std::vector<TMvonal>& lines) {
  lines.clear();
  std::error_code ec;
  if (!fs::exists(file, ec)) return;
  std::string reason;
  try {
    if (MvonalakFromBytes(ZDecompress(ReadFileBytes(file), kMaxMvBytes), lines)) return;
    reason = "A fájl nem Kovandor mérési vonal fájl (ismeretlen formátum).";
  } catch (const std::exception& e) {
    reason = e.what();
  }
  lines.clear();
  // Set aside, so the next save does not overwrite it and the next load does not ask again.
  const fs::path aside = JkvSetAsideName(file);
  fs::rename(file, aside, ec);
  std::string text = "A(z) \"" + file.filename().string() + "\" mérési vonal fájl nem olvasható be.\n" + reason + "\n\n";
  if (ec) {
    // It stays where it is: tell once, not at every redraw.
    static std::set<fs::path> told;
    if (!told.insert(file).second) return;
    text += "A fájlt nem sikerült félretenni (" + ec.message() + ").";
  } else {
    text += "A program a fájlt \"" + aside.filename().string() + "\" néven félretette.";
  }
  MsgError(text);
}

void SaveMvonalak() { SaveMvonalakTo(MvonalFileName(), Mvonalak); }
void LoadMvonalak() { LoadMvonalakFrom(MvonalFileName(), Mvonalak); }

}  // namespace kv
