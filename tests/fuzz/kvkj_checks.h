// What the coordinate-list targets check on every file's bytes beside "no crash": the load (the
// bytes read a piece at a time, as from the file, into the storage the last load left) decides as
// the decode of the bytes does and gives the same records; the list's index finds the first record
// of every number and projection; and a list read is written and read back without losing
// anything. All in memory and on one thread, so a target runs thousands of inputs a second: the
// file itself and the threaded compressor and storage helpers have tests of their own.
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

inline void CheckKvkjBytes(std::string_view bytes) {
  kv::TKoords items;
  bool decoded = false;
  try {
    items = kv::DecodeKvkj(bytes, "in.kvkj");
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
  const bool numbers = kv::ZInflater(bytes).Read(magic, 3) == 3 && std::string_view(magic, 3) == "QKJ";
  if (!SameRecords(list.Items(), items, numbers)) KvkjFail("the load gives other records");

  std::map<std::pair<std::string, int32_t>, int32_t> first;
  for (int32_t i = 0; i < list.Count(); ++i) first.emplace(std::pair(list[i].Psz.str(), list[i].Vetulet), i);
  for (const auto& [key, index] : first)
    if (list.IndexOfPoint(key.first, key.second) != index)
      KvkjFail("the index misses the first record of a number");

  // Written and read back: nothing lost.
  const kv::TKoords again = kv::DecodeKvkj(kv::EncodeKvkj(list.Items(), 1), "again.kvkj");
  if (!SameRecords(again, list.Items())) KvkjFail("a list written and read back differs");
}

}  // namespace kvfuzz
