#include "core/kvkjfile.h"

#include <system_error>

#include "common/atomicfile.h"
#include "common/binio.h"
#include "common/datetime.h"
#include "common/errors.h"
#include "common/fileutils.h"
#include "common/uiport.h"
#include "common/zstream.h"
#include "core/kvkj.h"
#include "core/munkater.h"
#include "core/options.h"

namespace kv {

const char* const kKvkjBadFormat = "Érvénytelen koordináta jegyzék formátum";

namespace {

constexpr size_t kOld2Size = 80;
constexpr size_t kOld1Size = 71;

// A path refused for writing: an unreadable list that could not be set aside.
fs::path g_blocked;

struct ClearStatusAtEnd {
  ~ClearStatusAtEnd() { Ui().SetStatusText(""); }
};

}  // namespace

void WriteKoordRecord(BinWriter& w, const TKoord& p) {
  w.ShortString(p.Psz, kPszLen);
  w.Double(p.Y);
  w.Double(p.X);
  w.Double(p.Z);
  w.Byte(p.Apt);
  w.ShortString(p.Jel, kJelLen);
  w.Int32(p.Vetulet);
  w.DateTime(p.Datum);
  w.Byte(p.Forras);
  w.ShortString(p.Mjk, kKoordTextLen);
  w.ShortString(p.Szjk, kKoordTextLen);
  w.ShortString(p.ErPsz, kKoordTextLen);
}

namespace {
// The first 71 bytes, common to every layout.
void ReadBase(BinReader& r, TKoord& p) {
  p.Psz = r.ShortString(kPszLen);
  p.Y = r.Double();
  p.X = r.Double();
  p.Z = r.Double();
  p.Apt = r.Byte();
  p.Jel = r.ShortString(kJelLen);
  p.Vetulet = r.Int32();
}
}  // namespace

TKoord ReadKoordRecord(BinReader& r) {
  TKoord p;
  ReadBase(r, p);
  p.Datum = r.DateTime();
  p.Forras = r.Byte();
  p.Mjk = r.ShortString(kKoordTextLen);
  p.Szjk = r.ShortString(kKoordTextLen);
  p.ErPsz = r.ShortString(kKoordTextLen);
  return p;
}

std::string EncodeKvkj(const TKoords& items) {
  BinWriter w;
  w.Bytes("QKJ3");
  w.Int32(static_cast<int32_t>(items.size()));
  for (const TKoord& p : items) WriteKoordRecord(w, p);
  return ZCompress(w.Data(), 9);
}

TKoords DecodeKvkj(std::string_view fileBytes, const std::string& what) {
  const std::string data = ZDecompress(fileBytes);
  BinReader r(data, what);
  size_t recSize = kKoordRecordSize;
  int layout = 3;
  if (data.size() >= 11 && data.compare(0, 11, "Kovandor100") == 0) {
    r.Skip(11);
    recSize = kOld1Size;
    layout = 1;
  } else if (data.size() >= 4 && data.compare(0, 4, "QKJ2") == 0) {
    r.Skip(4);
    recSize = kOld2Size;
    layout = 2;
  } else if (data.size() >= 4 && data.compare(0, 4, "QKJ3") == 0) {
    r.Skip(4);
  } else {
    throw FormatError(kKvkjBadFormat);
  }
  const int32_t n = r.Int32();
  if (n < 0 || static_cast<uint64_t>(n) * recSize > r.Remaining())
    r.Fail("a pontok száma (" + std::to_string(n) + ") nem fér el az állományban");
  TKoords items(static_cast<size_t>(n));
  const double today = Today();
  for (TKoord& p : items) {
    if (layout == 3) {
      p = ReadKoordRecord(r);
      continue;
    }
    ReadBase(r, p);
    if (layout == 2) {
      p.Datum = r.DateTime();
      p.Forras = r.Byte();
    } else {
      p.Datum = today;
      p.Forras = 0;
      if (p.Psz.empty()) p.Psz = GeneratePsz();
    }
  }
  return items;
}

void SaveKoordListTo(const fs::path& file, TKoordList& list) {
  std::error_code ec;
  if (!g_blocked.empty() && fs::equivalent(g_blocked, file, ec)) {
    throw FileError("A koordináta jegyzék nem menthető, mert a hibás állomány nem tehető félre: " +
                    file.string());
  }
  // Normalise first, then write one snapshot: whatever runs meanwhile cannot change the file.
  list.Normalize();
  WriteFileAtomic(file, EncodeKvkj(list.Items()));
}

namespace {
fs::path FreeAsideName(const fs::path& file) {
  fs::path aside = file;
  aside += ".hibas";
  std::error_code ec;
  for (int i = 1; fs::exists(aside, ec) && i < 1000; ++i) {
    aside = file;
    aside += ".hibas" + std::to_string(i);
  }
  return aside;
}
}  // namespace

KvkjLoad LoadKoordListFrom(const fs::path& file, TKoordList& list, fs::path* asideName, std::string* why) {
  list.Clear();
  if (asideName) asideName->clear();
  std::error_code ec;
  if (!fs::exists(file, ec)) return KvkjLoad::Missing;
  try {
    list.Assign(DecodeKvkj(ReadFileBytes(file), file.string()));
    if (!g_blocked.empty() && fs::equivalent(g_blocked, file, ec)) g_blocked.clear();
    return KvkjLoad::Loaded;
  } catch (const std::exception& e) {
    if (why) *why = e.what();
  }
  list.Clear();
  // Kept under a name that says so: the next save writes a fresh file beside it.
  const fs::path aside = FreeAsideName(file);
  fs::rename(file, aside, ec);
  if (ec) {
    g_blocked = file;
  } else if (asideName) {
    *asideName = aside;
  }
  return KvkjLoad::Unreadable;
}

fs::path KoordListFileName() { return fs::path(Options.WorkspaceDir) / (Munkater.Nev + ".kvkj"); }

void SaveKoordList() {
  if (!Munkater.IsOpen()) return;
  Ui().SetStatusText("Koordináta jegyzék mentése...");
  ClearStatusAtEnd clear;
  SaveKoordListTo(KoordListFileName(), KoordList);
}

void LoadKoordList() {
  if (!Munkater.IsOpen()) {
    KoordList.Clear();
    return;
  }
  Ui().SetStatusText("Betöltés: Koordináta jegyzék");
  ClearStatusAtEnd clear;
  const fs::path file = KoordListFileName();
  fs::path aside;
  std::string why;
  if (LoadKoordListFrom(file, KoordList, &aside, &why) != KvkjLoad::Unreadable) return;
  std::string text = why == kKvkjBadFormat ? std::string(kKvkjBadFormat)
                                           : "Sérült koordináta jegyzék: " + file.string() + "\n" + why;
  if (!aside.empty())
    text += "\n\nAz eredeti állomány megmaradt ezen a néven:\n" + aside.string();
  else
    text += "\n\nAz állományt nem sikerült félretenni, ezért nem lesz felülírva: " + file.string();
  ShowMessage(text);
}

}  // namespace kv
