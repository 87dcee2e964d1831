// The text fields of a point (number, code, pages): a string of 15 bytes with alignment 1.
//
// A list holds millions of points with five texts each, nearly all of them a few characters
// long, and a std::string takes 32 bytes for each. TKoordText keeps up to kInline bytes in
// itself and only a longer text in a heap block of its own, so nothing is ever cut; with
// alignment 1 the fields pack between the numbers of the point without padding.
//
// It stands in for std::string where the fields are used: assignment from std::string,
// string_view and const char*, comparisons (byte for byte, as std::string's), empty(), size(),
// c_str(), conversion to std::string and std::string_view, + with texts, streaming and hashing
// (the same hash as std::string's of the same bytes).
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace kv {

class TKoordText {
 public:
  using value_type = char;
  using size_type = size_t;
  using const_iterator = const char*;
  using iterator = const char*;
  static constexpr size_t npos = std::string::npos;
  // Bytes held in place; a longer text goes to the heap.
  static constexpr size_t kInline = 14;

  TKoordText() noexcept { SetInlineSize(0); }
  TKoordText(std::string_view s) { Init(s); }
  TKoordText(const std::string& s) { Init(s); }
  TKoordText(const char* s) { Init(std::string_view(s)); }
  TKoordText(const char* s, size_t n) { Init(std::string_view(s, n)); }
  // An inline text is its bytes: copied as they stand (lists of 10^6 points are copied whole).
  TKoordText(const TKoordText& o) {
    if (o.Heap())
      Init(o.view());
    else
      std::memcpy(b_, o.b_, sizeof b_);
  }
  TKoordText(TKoordText&& o) noexcept {
    std::memcpy(b_, o.b_, sizeof b_);
    o.SetInlineSize(0);
  }
  ~TKoordText() { Free(); }

  TKoordText& operator=(const TKoordText& o) {
    if (this == &o) return *this;
    if (o.Heap()) return Assign(o.view());
    Free();
    std::memcpy(b_, o.b_, sizeof b_);
    return *this;
  }
  TKoordText& operator=(TKoordText&& o) noexcept {
    if (this != &o) {
      Free();
      std::memcpy(b_, o.b_, sizeof b_);
      o.SetInlineSize(0);
    }
    return *this;
  }
  TKoordText& operator=(std::string_view s) { return Assign(s); }
  TKoordText& operator=(const std::string& s) { return Assign(s); }
  TKoordText& operator=(const char* s) { return Assign(std::string_view(s)); }
  TKoordText& operator=(char c) { return Assign(std::string_view(&c, 1)); }

  // The same text in place of the old, which may overlap it (a part of itself).
  TKoordText& assign(std::string_view s) { return Assign(s); }
  TKoordText& assign(const char* s, size_t n) { return Assign(std::string_view(s, n)); }

  // A text of n bytes, at most kInline, in place of this one, written in place by write(char*
  // to): a decoder converts straight into the text's own storage.
  template <class Write>
  void AssignInline(size_t n, Write&& write) {
    Free();
    write(b_);
    SetInlineSize(n);
  }

  size_t size() const noexcept { return Heap() ? HeapSize() : kInline - static_cast<uint8_t>(b_[kInline]); }
  size_t length() const noexcept { return size(); }
  bool empty() const noexcept { return size() == 0; }
  // Always followed by a '\0'.
  const char* data() const noexcept { return Heap() ? HeapPtr() : b_; }
  const char* c_str() const noexcept { return data(); }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }
  char operator[](size_t i) const noexcept { return data()[i]; }
  char front() const noexcept { return data()[0]; }
  char back() const noexcept { return data()[size() - 1]; }

  std::string_view view() const noexcept { return std::string_view(data(), size()); }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const noexcept { return view(); }
  operator std::string() const { return str(); }

  std::string substr(size_t pos = 0, size_t n = npos) const { return std::string(view().substr(pos, n)); }
  size_t find(std::string_view s, size_t pos = 0) const noexcept { return view().find(s, pos); }
  size_t find(char c, size_t pos = 0) const noexcept { return view().find(c, pos); }
  size_t rfind(std::string_view s, size_t pos = npos) const noexcept { return view().rfind(s, pos); }
  size_t rfind(char c, size_t pos = npos) const noexcept { return view().rfind(c, pos); }
  size_t find_first_of(std::string_view s, size_t pos = 0) const noexcept { return view().find_first_of(s, pos); }
  size_t find_first_not_of(std::string_view s, size_t pos = 0) const noexcept {
    return view().find_first_not_of(s, pos);
  }
  size_t find_last_not_of(std::string_view s, size_t pos = npos) const noexcept {
    return view().find_last_not_of(s, pos);
  }
  bool starts_with(std::string_view s) const noexcept { return view().starts_with(s); }
  bool ends_with(std::string_view s) const noexcept { return view().ends_with(s); }
  int compare(std::string_view s) const noexcept { return view().compare(s); }

  void clear() noexcept {
    Free();
    SetInlineSize(0);
  }
  void pop_back() { Assign(view().substr(0, size() - 1)); }
  void push_back(char c) { *this += c; }
  void resize(size_t n, char c = '\0') {
    std::string s = str();
    s.resize(n, c);
    Assign(s);
  }
  TKoordText& operator+=(std::string_view s) {
    std::string t = str();
    t += s;
    return Assign(t);
  }
  TKoordText& operator+=(char c) { return *this += std::string_view(&c, 1); }

  void swap(TKoordText& o) noexcept {
    char t[sizeof b_];
    std::memcpy(t, b_, sizeof b_);
    std::memcpy(b_, o.b_, sizeof b_);
    std::memcpy(o.b_, t, sizeof b_);
  }

  friend bool operator==(const TKoordText& a, const TKoordText& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const TKoordText& a, std::string_view b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const TKoordText& a, const TKoordText& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const TKoordText& a, std::string_view b) noexcept { return a.view() <=> b; }
  // Exact forms for the other texts, which would otherwise convert both ways.
  friend bool operator==(const TKoordText& a, const std::string& b) noexcept { return a.view() == std::string_view(b); }
  friend bool operator==(const TKoordText& a, const char* b) noexcept { return a.view() == std::string_view(b); }
  friend std::strong_ordering operator<=>(const TKoordText& a, const std::string& b) noexcept {
    return a.view() <=> std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const TKoordText& a, const char* b) noexcept {
    return a.view() <=> std::string_view(b);
  }

  friend std::string operator+(const TKoordText& a, std::string_view b) { return Cat(a.view(), b); }
  friend std::string operator+(std::string_view a, const TKoordText& b) { return Cat(a, b.view()); }
  friend std::string operator+(const TKoordText& a, const TKoordText& b) { return Cat(a.view(), b.view()); }
  friend std::string operator+(const TKoordText& a, const std::string& b) { return Cat(a.view(), b); }
  friend std::string operator+(const std::string& a, const TKoordText& b) { return Cat(a, b.view()); }
  friend std::string operator+(const TKoordText& a, const char* b) { return Cat(a.view(), b); }
  friend std::string operator+(const char* a, const TKoordText& b) { return Cat(a, b.view()); }
  friend std::string operator+(const TKoordText& a, char b) { return Cat(a.view(), std::string_view(&b, 1)); }
  friend std::string operator+(char a, const TKoordText& b) { return Cat(std::string_view(&a, 1), b.view()); }
  friend std::string operator+(std::string&& a, const TKoordText& b) { return std::move(a.append(b.view())); }

  friend std::ostream& operator<<(std::ostream& os, const TKoordText& t) { return os << t.view(); }

 private:
  // Layout: in place, bytes 0..13 hold the text and byte 14 holds kInline - size, so a text of
  // exactly kInline bytes finds its terminating '\0' there. On the heap, byte 14 is kHeap and
  // bytes 0..7 hold the block's address, bytes 8..11 the size; the block holds the text and a '\0'.
  static constexpr uint8_t kHeap = 0x80;
  char b_[kInline + 1];

  static std::string Cat(std::string_view a, std::string_view b) {
    std::string s;
    s.reserve(a.size() + b.size());
    s.append(a).append(b);
    return s;
  }
  bool Heap() const noexcept { return static_cast<uint8_t>(b_[kInline]) == kHeap; }
  const char* HeapPtr() const noexcept {
    char* p;
    std::memcpy(&p, b_, sizeof p);
    return p;
  }
  size_t HeapSize() const noexcept {
    uint32_t n;
    std::memcpy(&n, b_ + sizeof(char*), sizeof n);
    return n;
  }
  void SetInlineSize(size_t n) noexcept {
    b_[n] = '\0';
    b_[kInline] = static_cast<char>(kInline - n);
  }
  void Free() noexcept {
    if (Heap()) std::free(const_cast<char*>(HeapPtr()));
  }
  // Fills a text that holds nothing to be freed.
  void Init(std::string_view s) {
    if (s.size() <= kInline) {
      std::memcpy(b_, s.data(), s.size());
      SetInlineSize(s.size());
      return;
    }
    if (s.size() > UINT32_MAX) throw std::length_error("TKoordText");
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (!p) throw std::bad_alloc();
    std::memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
    const uint32_t n = static_cast<uint32_t>(s.size());
    std::memcpy(b_, &p, sizeof p);
    std::memcpy(b_ + sizeof p, &n, sizeof n);
    b_[kInline] = static_cast<char>(kHeap);
  }
  TKoordText& Assign(std::string_view s) {
    // s may lie in this text's own block: the new content is made before the old goes.
    TKoordText t(s);
    Free();
    std::memcpy(b_, t.b_, sizeof b_);
    t.SetInlineSize(0);
    return *this;
  }
};

static_assert(sizeof(TKoordText) == 15 && alignof(TKoordText) == 1);

inline void swap(TKoordText& a, TKoordText& b) noexcept { a.swap(b); }

}  // namespace kv

template <>
struct std::hash<kv::TKoordText> {
  size_t operator()(const kv::TKoordText& t) const noexcept { return std::hash<std::string_view>{}(t.view()); }
};
