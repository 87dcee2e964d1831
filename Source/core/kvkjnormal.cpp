// The stored form of the coordinate list's texts: numbers and codes normalised, the other texts
// cut to their fields, generated numbers for points without one.
#include "core/kvkjparts.h"

#include <array>
#include <chrono>
#include <random>

#include "common/cp1250.h"
#include "common/vsstring.h"

namespace kv {

using kjparts::AsStored;

std::string NormalizePsz(std::string_view text) {
  // Most numbers are plain ASCII: the same result without the three passes.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string s(text.substr(0, std::min(text.size(), kPszLen)));
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  }
  return Utf8Left(UpperCaseKv(SanitizeCp1250(text)), kPszLen);
}

namespace {

std::mt19937& Rng() {
  static std::mt19937 rng(static_cast<uint32_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count() ^ std::random_device{}()));
  return rng;
}

bool PlainAscii(std::string_view t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Texts in their stored form, remembered per save: a job holds a handful of codes with accents
// over its 10^6 points, and each is worked out once.
class TNormalCache {
 public:
  template <class F>
  const std::string& Get(std::string_view text, F normal) {
    std::string key(text);
    auto it = known_.find(key);
    if (it != known_.end()) return it->second;
    if (known_.size() >= 4096) known_.clear();
    std::string value = normal(text);
    return known_.emplace(std::move(key), std::move(value)).first->second;
  }

 private:
  std::unordered_map<std::string, std::string> known_;
};

}  // namespace

std::string GeneratePsz() {
  std::uniform_int_distribution<int32_t> dist(0, 2147483646);
  return "???" + std::to_string(dist(Rng())) + "???";
}

namespace kjparts {

TKoord Normalized(const TKoord& p, int32_t workspaceVetulet) {
  TKoord n = p;
  if (!AsStored(n.Psz)) n.Psz = NormalizePsz(n.Psz);
  if (!AsStored(n.Jel)) {
    // A job uses a handful of codes, point after point: the last few worked out are remembered.
    struct Memo {
      std::array<std::string, 8> code, normal;
      size_t next = 0;
    };
    thread_local Memo memo;
    size_t k = 0;
    while (k < memo.code.size() && !(n.Jel == memo.code[k] && !memo.normal[k].empty())) ++k;
    if (k == memo.code.size()) {
      k = memo.next++ % memo.code.size();
      memo.code[k] = n.Jel;
      memo.normal[k] = NormalizePsz(n.Jel);
    }
    n.Jel = memo.normal[k];
  }
  if (n.Vetulet < 0) n.Vetulet = workspaceVetulet;
  return n;
}

}  // namespace kjparts

void TKoordList::Normalize() {
  bool changed = false;
  std::vector<size_t> unnamed;
  TNormalCache codes, other;
  // A number or code: ASCII without lower case and short enough is already as stored. Numbers
  // are each their own, so only codes are remembered.
  auto store = [&](TKoordText& t, TNormalCache* cache) {
    if (AsStored(t)) return;
    std::string n = cache ? cache->Get(t, [](std::string_view x) { return NormalizePsz(x); }) : NormalizePsz(t);
    if (n != t) t = std::move(n), changed = true;
  };
  for (size_t i = 0; i < items_.size(); ++i) {
    TKoord& p = items_[i];
    store(p.Psz, nullptr);
    store(p.Jel, &codes);
    // The other texts as the file will hold them, so memory and file agree after the save.
    for (TKoordText* t : {&p.Mjk, &p.Szjk, &p.ErPsz}) {
      if (t->size() <= kKoordTextLen && PlainAscii(*t)) continue;
      const std::string& cut =
          other.Get(*t, [](std::string_view x) { return Utf8Left(SanitizeCp1250(x), kKoordTextLen); });
      if (cut != *t) *t = cut;
    }
    if (p.Psz.empty()) unnamed.push_back(i);
  }
  if (changed) Rebuild();
  // Generated numbers are drawn again until free in their projection, so two unnamed points
  // never end up sharing one number.
  for (size_t i : unnamed) {
    TKoord p = items_[i];
    do p.Psz = GeneratePsz();
    while (IndexOfPoint(p.Psz, p.Vetulet) >= 0);
    Set(static_cast<int32_t>(i), p);
  }
}

}  // namespace kv
