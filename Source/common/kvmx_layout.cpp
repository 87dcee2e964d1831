/*
 * Turns measurement records into packed bytes and back. One field list per record kind serves both
 * writing and reading, so the two directions keep the same order. The whole-record functions place
 * stations and observations in fixed slots behind the headers and the counts. Packing checks the
 * counts first and zero-fills unused slots, so each block begins at its fixed offset; unpacking
 * fetches and checks both counts before it goes back for the stations.
 */
#include "common/kvmx_layout.h"

#include "common/usablevalues.h"

#include <cstring>
#include <initializer_list>

#include "common/binfields.h"
#include "common/errors.h"

namespace kv {

namespace {

// Both records begin with a number (the station's own or its station's), a point number and a code.
template <class Io, class Number, class Str>
void PointHead(Io& io, Number& number, Str& psz, Str& jel) {
  io.Int(number);
  io.Text(psz, kJkvPszLen);
  io.Text(jel, kJkvJelLen);
}

// A station and an observation, field by field in file order.
struct ApLayout {
  // The widths must add up to kJkvApBytes: 4 + 21 + 21 for the head, 3 × 8 for the numbers, 5 × 41
  // for the texts and 2 single bytes make 277. A text takes one byte more than its limit, for its
  // length.
  template <class Io, class Ap>
  static void Fields(Io& io, Ap& ap) {
    PointHead(io, ap.Id, ap.Psz, ap.Jel);
    for (auto* v : {&ap.Zk, &ap.H, &ap.Datum}) io.Real(*v);
    for (auto* t : {&ap.Mjk, &ap.Fn, &ap.Ar, &ap.Instr, &ap.Info}) io.Text(*t, kJkvApTextLen);
    io.Byte(ap.Tag);
    io.Byte(ap.RpCalc);
  }
};

struct MpLayout {
  // Here the sum is 46 for the head, 1 for Apt, 12 × 8 and 2 × 4, which makes 151.
  template <class Io, class Mp>
  static void Fields(Io& io, Mp& mp) {
    PointHead(io, mp.Ap, mp.Psz, mp.Jel);
    io.Byte(mp.Apt);
    for (auto* v : {&mp.L1, &mp.L2, &mp.L, &mp.Z1, &mp.Z2, &mp.Z, &mp.T1, &mp.T2, &mp.T, &mp.Suly, &mp.Tir, &mp.Jm})
      io.Real(*v);
    io.Int(mp.Elt);
    io.Int(mp.EltCm);
  }
};

}  // namespace

void WriteJkvAp(BinWriter& w, const TJkvAp& ap) { WriteRecord<ApLayout>(w, ap); }

TJkvAp ReadJkvAp(BinReader& r) { return ReadRecord<ApLayout, TJkvAp>(r, kJkvApBytes); }

void WriteJkvMp(BinWriter& w, const TJkvMp& mp) { WriteRecord<MpLayout>(w, mp); }

TJkvMp ReadJkvMp(BinReader& r) { return ReadRecord<MpLayout, TJkvMp>(r, kJkvMpBytes); }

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
  // With 2 stations this adds 1998 × 277 = 553446 zeros, so the observation count lands at offset
  // 554328, where UnpackJkv seeks it.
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
  // The checked counts keep head within kJkvBytes, so this difference cannot wrap below zero.
  std::memset(dest + head.size(), 0, kJkvBytes - head.size());
}

void UnpackJkv(std::string_view data, TJkv& rec) {
  BinReader r(data, "mérési jegyzőkönyv");
  r.Need(kJkvBytes);
  TJkv out;
  for (std::string& h : out.Header) h = r.ShortString(kJkvHeaderLen);
  out.ApCount = r.Int32();
  // The observation count lies behind all 2000 station slots, so it is fetched by offset; both
  // counts must pass the check before they size storage or drive a loop.
  r.Seek(kJkvMpCountOffset);
  out.MpCount = r.Int32();
  CheckJkvCounts(out.ApCount, out.MpCount);
  r.Seek(kJkvApOffset);
  out.Ap.Reserve(out.ApCount);
  for (int32_t i = 1; i <= out.ApCount; ++i) out.Ap[i] = ReadJkvAp(r);
  r.Seek(kJkvMpOffset);
  out.Mp.Reserve(out.MpCount);
  for (int32_t j = 1; j <= out.MpCount; ++j) out.Mp[j] = ReadJkvMp(r);
  // The copy comes from another program: what no computation can use becomes "no value".
  ClearUnusableJkvValues(out, 1, 1, {});
  rec = std::move(out);
}

}  // namespace kv
