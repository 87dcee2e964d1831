#include "core/kvkjfile.h"

#include <algorithm>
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

namespace {
// Records go through the compressor a batch at a time, so the uncompressed image of a large list
// (107 bytes a point) is never held whole beside the list and its stream.
constexpr size_t kBatchRecords = 8192;
}  // namespace

std::string EncodeKvkj(const TKoords& items) {
  ZDeflater z(9, 8 + items.size() * kKoordRecordSize);
  BinWriter head;
  head.Bytes("QKJ3");
  head.Int32(static_cast<int32_t>(items.size()));
  z.Write(head.Data());
  for (size_t i = 0; i < items.size(); i += kBatchRecords) {
    BinWriter w;
    const size_t end = std::min(items.size(), i + kBatchRecords);
    for (size_t j = i; j < end; ++j) WriteKoordRecord(w, items[j]);
    z.Write(w.Data());
  }
  return z.Finish();
}

TKoords DecodeKvkj(std::string_view fileBytes, const std::string& what) {
  // Inflated a batch at a time, straight into the records.
  ZInflater z(fileBytes);
  // A damaged stream is reported as such even when its beginning already shows another fault,
  // so the whole stream is read before any fault of the content is thrown.
  auto drain = [&z] {
    char sink[65536];
    while (!z.AtEnd()) z.Read(sink, sizeof sink);
  };
  std::string head(4, '\0');
  head.resize(z.Read(head.data(), 4));
  size_t recSize = kKoordRecordSize;
  int layout = 3;
  if (head == "QKJ2") {
    recSize = kOld2Size;
    layout = 2;
  } else if (head != "QKJ3") {
    std::string more(7, '\0');
    more.resize(z.Read(more.data(), 7));
    head += more;
    if (head != "Kovandor100") {
      drain();
      throw FormatError(kKvkjBadFormat);
    }
    recSize = kOld1Size;
    layout = 1;
  }
  const size_t magic = head.size();
  std::string count(4, '\0');
  count.resize(z.Read(count.data(), 4));
  head += count;
  BinReader hr(head, what);
  hr.Skip(magic);
  if (count.size() < 4) drain();
  const int32_t n = hr.Int32();
  const auto tooMany = [&] {
    drain();
    hr.Fail("a pontok száma (" + std::to_string(n) + ") nem fér el az állományban");
  };
  if (n < 0) tooMany();

  TKoords items;
  // No stream inflates to more than about 1032 times its size: a count beyond that is damage,
  // and no room is taken for it in advance.
  const uint64_t possible = static_cast<uint64_t>(fileBytes.size()) * 1032 / recSize + 1;
  ReserveKoords(items, static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(n), possible)));
  const double today = Today();
  std::string buf;
  for (size_t done = 0; done < static_cast<size_t>(n);) {
    const size_t batch = std::min(kBatchRecords, static_cast<size_t>(n) - done);
    buf.resize(batch * recSize);
    if (z.Read(buf.data(), buf.size()) < buf.size()) tooMany();
    BinReader r(buf, what);
    for (size_t k = 0; k < batch; ++k) {
      if (layout == 3) {
        items.push_back(ReadKoordRecord(r));
        continue;
      }
      TKoord p;
      ReadBase(r, p);
      if (layout == 2) {
        p.Datum = r.DateTime();
        p.Forras = r.Byte();
      } else {
        p.Datum = today;
        p.Forras = 0;
        if (p.Psz.empty()) p.Psz = GeneratePsz();
      }
      items.push_back(std::move(p));
    }
    done += batch;
  }
  drain();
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
