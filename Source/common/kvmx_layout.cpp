#include "common/kvmx_layout.h"

#include <cstring>

#include "common/errors.h"

namespace kv {

void WriteJkvAp(BinWriter& w, const TJkvAp& ap) {
  w.Int32(ap.Id);
  w.ShortString(ap.Psz, kJkvPszLen);
  w.ShortString(ap.Jel, kJkvJelLen);
  w.Double(ap.Zk);
  w.Double(ap.H);
  w.DateTime(ap.Datum);
  w.ShortString(ap.Mjk, kJkvApTextLen);
  w.ShortString(ap.Fn, kJkvApTextLen);
  w.ShortString(ap.Ar, kJkvApTextLen);
  w.ShortString(ap.Instr, kJkvApTextLen);
  w.ShortString(ap.Info, kJkvApTextLen);
  w.Byte(ap.Tag);
  w.Byte(ap.RpCalc);
}

TJkvAp ReadJkvAp(BinReader& r) {
  r.Need(kJkvApBytes);
  TJkvAp ap;
  ap.Id = r.Int32();
  ap.Psz = r.ShortString(kJkvPszLen);
  ap.Jel = r.ShortString(kJkvJelLen);
  ap.Zk = r.Double();
  ap.H = r.Double();
  ap.Datum = r.DateTime();
  ap.Mjk = r.ShortString(kJkvApTextLen);
  ap.Fn = r.ShortString(kJkvApTextLen);
  ap.Ar = r.ShortString(kJkvApTextLen);
  ap.Instr = r.ShortString(kJkvApTextLen);
  ap.Info = r.ShortString(kJkvApTextLen);
  ap.Tag = r.Byte();
  ap.RpCalc = r.Byte();
  return ap;
}

void WriteJkvMp(BinWriter& w, const TJkvMp& mp) {
  w.Int32(mp.Ap);
  w.ShortString(mp.Psz, kJkvPszLen);
  w.ShortString(mp.Jel, kJkvJelLen);
  w.Byte(mp.Apt);
  for (double v : {mp.L1, mp.L2, mp.L, mp.Z1, mp.Z2, mp.Z, mp.T1, mp.T2, mp.T, mp.Suly, mp.Tir, mp.Jm})
    w.Double(v);
  w.Int32(mp.Elt);
  w.Int32(mp.EltCm);
}

TJkvMp ReadJkvMp(BinReader& r) {
  r.Need(kJkvMpBytes);
  TJkvMp mp;
  mp.Ap = r.Int32();
  mp.Psz = r.ShortString(kJkvPszLen);
  mp.Jel = r.ShortString(kJkvJelLen);
  mp.Apt = r.Byte();
  for (double* v : {&mp.L1, &mp.L2, &mp.L, &mp.Z1, &mp.Z2, &mp.Z, &mp.T1, &mp.T2, &mp.T, &mp.Suly,
                    &mp.Tir, &mp.Jm})
    *v = r.Double();
  mp.Elt = r.Int32();
  mp.EltCm = r.Int32();
  return mp;
}

void CheckJkvCounts(int32_t apCount, int32_t mpCount) {
  if (apCount < 0 || apCount > kJkvMaxAp)
    throw FormatError("Hibás mérési jegyzőkönyv: az álláspontok száma (" + std::to_string(apCount) +
                      ") kívül esik a megengedett 0.." + std::to_string(kJkvMaxAp) + " tartományon.");
  if (mpCount < 0 || mpCount > kJkvMaxMp)
    throw FormatError("Hibás mérési jegyzőkönyv: a mérések száma (" + std::to_string(mpCount) +
                      ") kívül esik a megengedett 0.." + std::to_string(kJkvMaxMp) + " tartományon.");
}

namespace {

// The packed record without the empty tail of the observation slots.
std::string PackJkvHead(const TJkv& rec) {
  CheckJkvCounts(rec.ApCount, rec.MpCount);
  BinWriter w;
  for (const std::string& h : rec.Header) w.ShortString(h, kJkvHeaderLen);
  w.Int32(rec.ApCount);
  for (int32_t i = 1; i <= rec.ApCount; ++i) WriteJkvAp(w, rec.Ap[i]);
  w.Zeros(size_t(kJkvMaxAp - rec.ApCount) * kJkvApBytes);
  w.Int32(rec.MpCount);
  for (int32_t j = 1; j <= rec.MpCount; ++j) WriteJkvMp(w, rec.Mp[j]);
  return w.Take();
}

}  // namespace

std::string PackJkv(const TJkv& rec) {
  std::string out = PackJkvHead(rec);
  out.resize(kJkvBytes, '\0');
  return out;
}

void PackJkvInto(const TJkv& rec, unsigned char* dest) {
  const std::string head = PackJkvHead(rec);
  std::memcpy(dest, head.data(), head.size());
  std::memset(dest + head.size(), 0, kJkvBytes - head.size());
}

void UnpackJkv(std::string_view data, TJkv& rec) {
  BinReader r(data, "mérési jegyzőkönyv");
  r.Need(kJkvBytes);
  TJkv out;
  for (std::string& h : out.Header) h = r.ShortString(kJkvHeaderLen);
  out.ApCount = r.Int32();
  r.Seek(kJkvMpCountOffset);
  out.MpCount = r.Int32();
  CheckJkvCounts(out.ApCount, out.MpCount);
  r.Seek(kJkvApOffset);
  out.Ap.Reserve(out.ApCount);
  for (int32_t i = 1; i <= out.ApCount; ++i) out.Ap[i] = ReadJkvAp(r);
  r.Seek(kJkvMpOffset);
  out.Mp.Reserve(out.MpCount);
  for (int32_t j = 1; j <= out.MpCount; ++j) out.Mp[j] = ReadJkvMp(r);
  rec = std::move(out);
}

}  // namespace kv
