// What the coordinate-list targets check on every file's bytes beside "no crash": the load (the
// bytes read a piece at a time, as from the file, into the storage the last load left) decides as
// the decode of the bytes (or of the image they inflate to, when the target has it) does and
// gives the same records; the list's index finds the first record of every number and
// projection; and a list read, written as its image and read back, loses nothing. All in memory
// and on one thread, and with no deflater (whose set-up costs more than the check of a small
// list), so a target runs thousands of inputs a second: the file itself, the compressors and the
// storage helpers have tests of their own.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "common/zstream.h"
#include "core/kvkj.h"
#include "core/kvkjfile.h"

namespace kvfuzz {

[[noreturn]] inline void KvkjFail(const char* what) {
  std::fprintf(stderr, "kvkj: %s\n", what);
  std::abort();
}

// Field by field, numbers bit for bit (a NaN read is a NaN written). The number is left out
// where a file of the oldest layout had none: each read generates another.
inline bool SameRecord(const kv::TKoord& a, const kv::TKoord& b, bool numbers = true) {
  auto bits = [](double d) { return std::bit_cast<uint64_t>(d); };
  return (!numbers || a.Psz == b.Psz) && bits(a.Y) == bits(b.Y) && bits(a.X) == bits(b.X) &&
         bits(a.Z) == bits(b.Z) && a.Apt == b.Apt && a.Jel == b.Jel && a.Vetulet == b.Vetulet &&
         bits(a.Datum) == bits(b.Datum) && a.Forras == b.Forras && a.Mjk == b.Mjk && a.Szjk == b.Szjk &&
         a.ErPsz == b.ErPsz;
}

template <class A, class B>
bool SameRecords(const A& a, const B& b, bool numbers = true) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!SameRecord(a[i], b[i], numbers)) return false;
  return true;
}

// A zlib stream of stored blocks holding data, built by hand: what ZCompress(data, 0) holds,
// without the deflater's state to set up for every input.
inline std::string StoredZlib(std::string_view data) {
  std::string out("\x78\x01", 2);
  out.reserve(data.size() + data.size() / 65535 * 5 + 16);
  const uint32_t adler = kv::Adler32(data.data(), data.size());
  for (bool last = false; !last;) {
    const size_t n = std::min<size_t>(data.size(), 65535);
    last = n == data.size();
    const char block[5] = {char(last), char(n & 0xFF), char(n >> 8), char(~n & 0xFF), char((~n >> 8) & 0xFF)};
    out.append(block, 5);
    out.append(data.substr(0, n));
    data.remove_prefix(n);
  }
  const char trailer[4] = {char(adler >> 24), char(adler >> 16), char(adler >> 8), char(adler)};
  return out.append(trailer, 4);
}

// bytes: the file; image: what its stream inflates to, when the caller has it (decoded then as
// it is, the load still reads the file).
inline void CheckKvkjBytes(std::string_view bytes, const std::string_view* image = nullptr) {
  kv::TKoords items;
  bool decoded = false;
  try {
    items = image ? kv::DecodeKvkjImage(*image, "in.kvkj") : kv::DecodeKvkj(bytes, "in.kvkj");
    decoded = true;
  } catch (const std::exception&) {
    // a damaged file is refused with an error: that is the expected end
  }

  // One list for every input, so each load refills the storage the one before left; no helper
  // thread of its storage runs.
  static kv::TKoordList list = [] {
    kv::SetKoordHelperThreads(false);
    return kv::TKoordList();
  }();
  // The bytes come the way a file's do, a piece at a time; the first pieces are small, so the
  // header and the first records are split across them.
  size_t at = 0, piece = 1;
  const auto source = [&](char* buf, size_t n) {
    const size_t k = std::min({n, piece, bytes.size() - at});
    std::memcpy(buf, bytes.data() + at, k);
    at += k;
    piece = std::min<size_t>(piece * 3, 1 << 20);
    return k;
  };
  list.Clear();
  bool loaded = false;
  try {
    list.Assign(kv::ReadKvkjFrom(source, bytes.size(), "in.kvkj", nullptr, list.TakeStorage()));
    loaded = true;
  } catch (const std::exception&) {
    list.Clear();
  }
  if (loaded != decoded) KvkjFail("the load and the bytes' decode disagree");
  if (!decoded) {
    if (!list.Empty()) KvkjFail("a refused file left records in the list");
    return;
  }
  // The oldest layout ("Kovandor100") generates the numbers it lacks, anew on every read.
  char magic[3] = {};
  const bool numbers = image ? image->starts_with("QKJ")
                             : kv::ZInflater(bytes).Read(magic, 3) == 3 && std::string_view(magic, 3) == "QKJ";
  if (!SameRecords(list.Items(), items, numbers)) KvkjFail("the load gives other records");

  std::map<std::pair<std::string, int32_t>, int32_t> first;
  for (int32_t i = 0; i < list.Count(); ++i) first.emplace(std::pair(list[i].Psz.str(), list[i].Vetulet), i);
  for (const auto& [key, index] : first)
    if (list.IndexOfPoint(key.first, key.second) != index)
      KvkjFail("the index misses the first record of a number");

  // Written and read back: nothing lost.
  const kv::TKoords again = kv::DecodeKvkjImage(kv::EncodeKvkjImage(list.Items()), "again.kvkj");
  if (!SameRecords(again, list.Items())) KvkjFail("a list written and read back differs");
}

}  // namespace kvfuzz
