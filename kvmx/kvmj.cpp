/*
 * Reads and writes measurement records in a binary layout that opens with a four-byte signature,
 * QMJ1 to QMJ4. Files are compressed and may be of any of the four versions; streams hold the bare
 * QMJ4 bytes, the one version that is written. Both loaders fill a scratch record, clear its
 * unusable values and only then move stations and observations into the caller's record, so a read
 * that throws halfway leaves that record as it was. The headers of the caller's record are not
 * touched.
 */
#include "kvmx/kvmj.h"

#include <istream>
#include <ostream>
#include <stdexcept>
#include <system_error>

#include "common/atomicfile.h"
#include "common/binio.h"
#include "common/cp1250.h"
#include "common/errors.h"
#include "common/gama_debug.h"
#include "common/importnote.h"
#include "common/kvmx_layout.h"
#include "common/usablevalues.h"
#include "common/vsstring.h"
#include "common/zstream.h"

namespace kv {

namespace {

// A valid file of any version decompresses to about 8 MB; anything far beyond is not a record.
constexpr size_t kMaxKvmjBytes = size_t(64) << 20;
// These sizes are used to check a count against the data left, so they must agree with what
// ReadOldAp and ReadV3Ap consume.
constexpr size_t kOldApBytes = 70;    // first six station fields (QMJ1, QMJ2)
// 206 bytes more than the old station: one for Tag and 205 for the five texts.
constexpr size_t kV3ApBytes = 276;    // every station field but RpCalc (QMJ3)

// Replaced only on an exact match of the whole header text.
const char kPsionOld[] = "PSION Org. -- Geo-Code programmal.";
const char kPsionNew[] = "PSION Org + GeoCode";

// The count is checked against the cap and then against the bytes it calls for, before a caller
// reserves memory by it. 100 old stations call for 100 * 70 = 7000 bytes. The product is formed in
// size_t so that it is not limited to 32 bits.
int32_t ReadCount(BinReader& r, int32_t cap, size_t itemBytes, const char* what) {
  const int32_t n = r.Int32();
  if (n < 0 || n > cap)
    r.Fail(std::string(what) + " száma (" + std::to_string(n) + ") kívül esik a megengedett 0.." +
           std::to_string(cap) + " tartományon");
  r.Need(size_t(n) * itemBytes);
  return n;
}

// Each read moves the reader on, so the order of these statements is the byte order of the file.
// Fields that the old layout lacks keep their defaults until ReadV12 fills them.
TJkvAp ReadOldAp(BinReader& r) {
  TJkvAp ap;
  ap.Id = r.Int32();
  ap.Psz = r.ShortString(kJkvPszLen);
  ap.Jel = r.ShortString(kJkvJelLen);
  ap.Zk = r.Double();
  ap.H = r.Double();
  ap.Datum = r.DateTime();
  return ap;
}

// The version 3 station begins with the old one, so a change to ReadOldAp changes this layout too.
// RpCalc is not stored and starts at 0.
TJkvAp ReadV3Ap(BinReader& r) {
  TJkvAp ap = ReadOldAp(r);
  ap.Mjk = r.ShortString(kJkvApTextLen);
  ap.Fn = r.ShortString(kJkvApTextLen);
  ap.Ar = r.ShortString(kJkvApTextLen);
  ap.Instr = r.ShortString(kJkvApTextLen);
  ap.Info = r.ShortString(kJkvApTextLen);
  ap.Tag = r.Byte();
  ap.RpCalc = 0;
  return ap;
}

// All four versions share this observation layout. Room is reserved before the elements, numbered
// from 1, are assigned.
void ReadObservations(BinReader& r, TJkv& out) {
  out.MpCount = ReadCount(r, kJkvMaxMp, kJkvMpBytes, "a mérések");
  out.Mp.Reserve(out.MpCount);
  for (int32_t j = 1; j <= out.MpCount; ++j) out.Mp[j] = ReadJkvMp(r);
}

// Versions 1 and 2 keep four header texts for the whole record instead of texts for each station.
// They are copied into every station, cut to the shorter station length, and do not reach the
// caller as headers.
void ReadV12(BinReader& r, int version, const std::filesystem::path& file, TJkv& out) {
  std::array<std::string, 4> header;
  for (std::string& h : header) h = r.ShortString(kJkvHeaderLen);
  // The stored first header still had to be read to move past its bytes; the file name without its
  // extension takes its place. This and the next replacement must come before the loop that copies
  // the headers.
  header[0] = Utf8Left(file.stem().string(), kJkvHeaderLen);
  if (header[2] == kPsionOld) header[2] = kPsionNew;

  out.ApCount = ReadCount(r, kJkvMaxAp, kOldApBytes, "az álláspontok");
  out.Ap.Reserve(out.ApCount);
  for (int32_t i = 1; i <= out.ApCount; ++i) {
    TJkvAp ap = ReadOldAp(r);
    ap.Psz = UpperCaseKv(ap.Psz);
    ap.Jel = UpperCaseKv(ap.Jel);
    ap.Mjk = Utf8Left(header[0], kJkvApTextLen);
    ap.Fn = Utf8Left(header[1], kJkvApTextLen);
    ap.Ar = Utf8Left(header[2], kJkvApTextLen);
    ap.Instr = Utf8Left(header[3], kJkvApTextLen);
    ap.Tag = 1;
    ap.RpCalc = 0;
    out.Ap[i] = std::move(ap);
  }
  ReadObservations(r, out);
  for (int32_t j = 1; j <= out.MpCount; ++j) {
    TJkvMp& mp = out.Mp[j];
    mp.Psz = UpperCaseKv(mp.Psz);
    mp.Jel = UpperCaseKv(mp.Jel);
    // In a version 2 file these numbers are not taken as markers and stay as stored.
    if (version == 1) {
      // The oldest files marked a missing face angle 999 and a missing face distance -999;
      // the means stay as stored.
      for (double* v : {&mp.L1, &mp.L2, &mp.Z1, &mp.Z2})
        if (*v == kJkvOldNoAngle) *v = kJkvNoValue;
      for (double* v : {&mp.T1, &mp.T2})
        if (*v == kJkvOldNoDist) *v = kJkvNoValue;
    }
  }
}

// There is no header block here: the station count follows the signature directly, and each
// station brings its own texts.
void ReadV3(BinReader& r, TJkv& out) {
  out.ApCount = ReadCount(r, kJkvMaxAp, kV3ApBytes, "az álláspontok");
  out.Ap.Reserve(out.ApCount);
  for (int32_t i = 1; i <= out.ApCount; ++i) {
    TJkvAp ap = ReadV3Ap(r);
    ap.Jel = UpperCaseKv(ap.Jel);
    out.Ap[i] = std::move(ap);
  }
  ReadObservations(r, out);
  for (int32_t j = 1; j <= out.MpCount; ++j) out.Mp[j].Jel = UpperCaseKv(out.Mp[j].Jel);
}

// The current layout after its signature; upper-cases when asked (files yes, streams no).
void ReadV4(BinReader& r, TJkv& out, bool upperCase) {
  out.ApCount = ReadCount(r, kJkvMaxAp, kJkvApBytes, "az álláspontok");
  out.Ap.Reserve(out.ApCount);
  for (int32_t i = 1; i <= out.ApCount; ++i) {
    TJkvAp ap = ReadJkvAp(r);
    if (upperCase) {
      ap.Psz = UpperCaseKv(ap.Psz);
      ap.Jel = UpperCaseKv(ap.Jel);
    }
    out.Ap[i] = std::move(ap);
  }
  ReadObservations(r, out);
  if (upperCase)
    for (int32_t j = 1; j <= out.MpCount; ++j) {
      out.Mp[j].Psz = UpperCaseKv(out.Mp[j].Psz);
      out.Mp[j].Jel = UpperCaseKv(out.Mp[j].Jel);
    }
}

// Counts, stations and observations of a loaded scratch record into the caller's; headers stay.
void TakeBody(TJkv& scratch, TJkv& rec) {
  // The scratch counts keep their numbers while its arrays are moved away, so scratch must not be
  // read after this call.
  rec.ApCount = scratch.ApCount;
  rec.Ap = std::move(scratch.Ap);
  rec.MpCount = scratch.MpCount;
  rec.Mp = std::move(scratch.Mp);
}

// Reads exactly n bytes of the caller's stream; a short stream is a damaged record.
std::string ReadExactly(std::istream& in, size_t n) {
  std::string buf(n, '\0');
  if (n > 0) in.read(buf.data(), static_cast<std::streamsize>(n));
  if (static_cast<size_t>(in.gcount()) != n)
    throw FormatError("Sérült mérési jegyzőkönyv: az adatfolyam rövidebb a benne jelzett adatoknál.");
  return buf;
}

// Unlike ReadCount it cannot check how many bytes are left, since the length of the stream is not
// known; a block that is too short shows up when it is read.
int32_t ReadStreamCount(std::istream& in, int32_t cap, const char* what) {
  const std::string raw = ReadExactly(in, 4);  // the reader only views its bytes
  BinReader r(raw, "mérési jegyzőkönyv");
  const int32_t n = r.Int32();
  if (n < 0 || n > cap)
    throw FormatError(std::string("Sérült mérési jegyzőkönyv: ") + what + " száma (" + std::to_string(n) +
                      ") kívül esik a megengedett 0.." + std::to_string(cap) + " tartományon.");
  return n;
}

}  // namespace

// The signature, the station count, the stations, the observation count and the observations, in
// the order ReadV4 and kvmj_loadfromstream expect. The counts are checked before a byte is
// produced. Headers are not part of the layout.
std::string KvmjLayout(const TJkv& rec) {
  CheckJkvCounts(rec.ApCount, rec.MpCount);
  BinWriter w;
  w.Bytes("QMJ4");
  w.Int32(rec.ApCount);
  for (int32_t i = 1; i <= rec.ApCount; ++i) WriteJkvAp(w, rec.Ap[i]);
  w.Int32(rec.MpCount);
  for (int32_t j = 1; j <= rec.MpCount; ++j) WriteJkvMp(w, rec.Mp[j]);
  return w.Take();
}

// Returns the version, 1 to 4, or 0 for an unknown signature, in which case rec is unchanged.
// Damaged data is reported by an exception. Messages about cleared values go to leftOut, or to the
// import notes under the file's name when leftOut is empty.
int KvmjLoadFile(const std::filesystem::path& file, TJkv& rec, const std::function<void(const std::string&)>& leftOut) {
  const std::string packed = ReadFileBytes(file);
  const std::string name = file.string();
  std::string data;
  try {
    data = ZDecompress(packed, kMaxKvmjBytes);
  } catch (const FormatError& e) {
    throw FormatError("Hibás fájl: " + name + " (" + e.what() + ")");
  }
  // The reader only views data, which must therefore outlive it.
  BinReader r(data, name);
  const std::string sig = r.Bytes(4);
  DebugLog("verzió: " + Cp1250ToUtf8(sig));

  int version = 0;
  if (sig == "QMJ1") version = 1;
  else if (sig == "QMJ2") version = 2;
  else if (sig == "QMJ3") version = 3;
  else if (sig == "QMJ4") version = 4;
  else return 0;

  TJkv scratch;
  DebugLog((version <= 2 ? "betöltés v2: " : version == 3 ? "betöltés v3: " : "betöltés v4: ") + name);
  if (version <= 2) ReadV12(r, version, file, scratch);
  else if (version == 3) ReadV3(r, scratch);
  else ReadV4(r, scratch, true);
  DebugLog(" kész");
  const std::string label = file.filename().string();
  std::function<void(const std::string&)> note = leftOut;
  if (!note) note = [&label](const std::string& why) { AddImportSkipped(label + ": " + why); };
  // Runs on the scratch record, so the caller never sees the values that are cleared here.
  ClearUnusableJkvValues(scratch, 1, 1, note);
  TakeBody(scratch, rec);
  return version;
}

}  // namespace kv

using namespace kv;

extern "C" {

void kvmj_save(const TJkv& Rec, const std::string& FileName) {
  const std::filesystem::path file(FileName);
  if (Rec.ApCount == 0 && Rec.MpCount == 0) {
    // An empty record leaves no record file. Observations whose stations were all deleted still
    // make a record worth keeping.
    std::error_code ec;
    // A file that does not exist is no error: remove then leaves ec clear.
    std::filesystem::remove(file, ec);
    if (ec) throw FileError("A(z) \"" + FileName + "\" fájl nem törölhető: " + ec.message());
    return;
  }
  // Layout and compression are finished before the writer is called, so a failure in either leaves
  // an existing file alone.
  WriteFileAtomic(file, ZCompress(KvmjLayout(Rec)));
}

// The version is dropped, so a caller that must tell a file of another kind needs KvmjLoadFile or
// import_kovandor_kvmj.
void kvmj_load(const std::string& FileName, TJkv& Rec) { KvmjLoadFile(FileName, Rec); }

void kvmj_savetostream(const TJkv& Rec, std::ostream* Stream) {
  if (Stream == nullptr) throw std::logic_error("Assertion failure (kvmx_kvmj): nincs adatfolyam");
  const std::string data = KvmjLayout(Rec);
  Stream->write(data.data(), static_cast<std::streamsize>(data.size()));
  // This also catches a stream that had already failed before the call.
  if (!*Stream) throw FileError("A mérési jegyzőkönyv nem írható az adatfolyamba.");
}

void kvmj_loadfromstream(std::istream* Stream, TJkv& Rec) {
  if (Stream == nullptr) throw std::logic_error("Assertion failure (kvmx_kvmj): nincs adatfolyam");
  std::istream& in = *Stream;
  char sig[4] = {};
  in.read(sig, 4);
  // Without the signature the record is emptied by its counts alone, and the bytes already read
  // are not put back into the stream.
  if (in.gcount() != 4 || std::string_view(sig, 4) != "QMJ4") {
    Rec.ApCount = 0;
    Rec.MpCount = 0;
    return;
  }
  TJkv scratch;
  scratch.ApCount = ReadStreamCount(in, kJkvMaxAp, "az álláspontok");
  {
    // The whole block is fetched by its computed size, so reading ends exactly where the stations
    // do. The block stays alive as long as the reader that views it.
    const std::string block = ReadExactly(in, size_t(scratch.ApCount) * kJkvApBytes);
    BinReader r(block, "mérési jegyzőkönyv");
    scratch.Ap.Reserve(scratch.ApCount);
    for (int32_t i = 1; i <= scratch.ApCount; ++i) scratch.Ap[i] = ReadJkvAp(r);
  }
  scratch.MpCount = ReadStreamCount(in, kJkvMaxMp, "a mérések");
  {
    const std::string block = ReadExactly(in, size_t(scratch.MpCount) * kJkvMpBytes);
    BinReader r(block, "mérési jegyzőkönyv");
    scratch.Mp.Reserve(scratch.MpCount);
    for (int32_t j = 1; j <= scratch.MpCount; ++j) scratch.Mp[j] = ReadJkvMp(r);
  }
  ClearUnusableJkvValues(scratch, 1, 1, [](const std::string& why) { AddImportSkipped(why); });
  TakeBody(scratch, Rec);
}

// Index counts from 1. On false Ap is left as it was; on true it receives a copy.
bool kvmj_getap(const TJkv& Rec, int32_t Index, TJkvAp& Ap) {
  if (Index < 1 || Index > Rec.ApCount || Index > kJkvMaxAp) return false;
  Ap = Rec.Ap[Index];
  return true;
}

bool kvmj_getmp(const TJkv& Rec, int32_t Index, TJkvMp& Mp) {
  if (Index < 1 || Index > Rec.MpCount || Index > kJkvMaxMp) return false;
  Mp = Rec.Mp[Index];
  return true;
}

bool import_kovandor_kvmj(const std::string& FileName, TJkv& Rec) {
  ImportNoteScope note;
  try {
    // A file of another kind loads nothing: that is no success, whatever Rec held before.
    if (KvmjLoadFile(FileName, Rec) == 0) {
      SetImportFailure(FileName + ": a fájl nem Kovandor mérési jegyzőkönyv (ismeretlen formátum).");
      return false;
    }
  } catch (const FormatError& e) {
    // Only FormatError becomes an import message here; exceptions of other types go on to the
    // caller.
    SetImportFailure(FileName + ": " + e.what());
    return false;
  }
  // True only with at least one station and one observation; on false Rec may still have been
  // replaced. The product is taken in 64 bits because 50,000 * 50,000 = 2,500,000,000 would
  // already overflow 32.
  return int64_t(Rec.ApCount) * int64_t(Rec.MpCount) > 0;
}

}  // extern "C"
