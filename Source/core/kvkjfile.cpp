#include "core/kvkjfile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <system_error>

#include "common/atomicfile.h"
#include "common/binio.h"
#include "common/cp1250.h"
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

// The UTF-8 of each byte of code page 1250 (Cp1250ToUtf8 converts byte by byte): at most three
// bytes.
struct TUtf8Of {
  uint8_t len;
  char bytes[3];
};
const std::array<TUtf8Of, 256>& Utf8Table() {
  static const std::array<TUtf8Of, 256> table = [] {
    std::array<TUtf8Of, 256> t{};
    for (int b = 0; b < 256; ++b) {
      const std::string u = Cp1250ToUtf8(std::string(1, static_cast<char>(b)));
      t[static_cast<size_t>(b)].len = static_cast<uint8_t>(u.size());
      std::memcpy(t[static_cast<size_t>(b)].bytes, u.data(), std::min<size_t>(u.size(), 3));
    }
    return t;
  }();
  return table;
}

// The records of a current-layout file straight from their bytes, a whole record at a time, for
// the load of a large list: the same fields as ReadKoordRecord with none of its per-field bounds
// checks, which the batch's full length makes needless. Each text is converted into a buffer on
// the stack and goes into the point's field in one step.
class TRecordDecoder {
 public:
  // p: a point as default-constructed (its texts empty).
  void Read(const char* r, TKoord& p) const {
    Text(r, kPszLen, p.Psz);
    p.Y = Double(r);
    p.X = Double(r);
    p.Z = Double(r);
    p.Apt = static_cast<uint8_t>(*r++);
    Text(r, kJelLen, p.Jel);
    p.Vetulet = static_cast<int32_t>(LE<uint32_t>(r));
    p.Datum = Double(r);
    p.Forras = static_cast<uint8_t>(*r++);
    Text(r, kKoordTextLen, p.Mjk);
    Text(r, kKoordTextLen, p.Szjk);
    Text(r, kKoordTextLen, p.ErPsz);
  }

 private:
  template <class U>
  static U LE(const char*& r) {
    U v = 0;
    for (size_t i = 0; i < sizeof(U); ++i) v |= U(static_cast<uint8_t>(r[i])) << (8 * i);
    r += sizeof(U);
    return v;
  }
  static double Double(const char*& r) { return std::bit_cast<double>(LE<uint64_t>(r)); }
  // A short string of n characters: its length byte (cut to n), then the field. A text that fits
  // in the field's own storage (nearly every one) is converted straight into it; its bytes are
  // written once, where they stay.
  void Text(const char*& r, size_t n, TKoordText& out) const {
    const size_t len = std::min<size_t>(static_cast<uint8_t>(*r), n);
    const auto* s = reinterpret_cast<const uint8_t*>(r + 1);
    r += 1 + n;
    // Most pages and codes are empty.
    if (len == 0) return;
    size_t k = 0;
    for (size_t i = 0; i < len; ++i) k += utf8_[s[i]].len;
    // Each character's bytes; a multi-byte one copies three, which the room after it holds.
    auto convert = [&](char* to) {
      for (size_t i = 0; i < len; ++i) {
        if (s[i] < 0x80) {
          *to++ = static_cast<char>(s[i]);
        } else {
          const TUtf8Of& u = utf8_[s[i]];
          std::memcpy(to, u.bytes, 3);
          to += u.len;
        }
      }
    };
    if (k <= TKoordText::kInline) {
      // Past the text's kInline bytes is its size byte, set after: a last character of two
      // bytes, copied as three, writes no further than that.
      out.AssignInline(k, convert);
      return;
    }
    char buf[3 * kPszLen + 1];
    convert(buf);
    out.assign(std::string_view(buf, k));
  }
  const std::array<TUtf8Of, 256>& utf8_ = Utf8Table();
};

// Records go through the compressor a batch at a time, so the uncompressed image of a large list
// (107 bytes a point) is never held whole beside the list and its stream.
constexpr size_t kBatchRecords = 8192;
}  // namespace

namespace {
// The uncompressed image, a batch at a time.
template <class Sink>
void ForEachImageBatch(const TKoords& items, Sink&& sink) {
  BinWriter head;
  head.Bytes("QKJ3");
  head.Int32(static_cast<int32_t>(items.size()));
  sink(head.Data());
  for (size_t i = 0; i < items.size(); i += kBatchRecords) {
    BinWriter w;
    const size_t end = std::min(items.size(), i + kBatchRecords);
    for (size_t j = i; j < end; ++j) WriteKoordRecord(w, items[j]);
    sink(w.Data());
  }
}
}  // namespace

namespace {
// The hash of an image's bytes, however they are cut into pieces: four lanes of 64 bits take a
// word each of every 32 bytes (eight bytes a cycle, where a CRC-32 took as long as the
// inflater's own Adler-32), and the lanes, the length and the last few bytes are mixed at the end.
class TImageHash {
 public:
  void Add(std::string_view bytes) {
    length_ += bytes.size();
    const char* p = bytes.data();
    size_t n = bytes.size();
    if (fill_ > 0) {
      const size_t k = std::min(n, kBlock - fill_);
      std::memcpy(block_ + fill_, p, k);
      fill_ += k;
      p += k;
      n -= k;
      if (fill_ < kBlock) return;
      Blocks(block_, 1);
      fill_ = 0;
    }
    const size_t whole = n / kBlock;
    Blocks(p, whole);
    p += whole * kBlock;
    n -= whole * kBlock;
    std::memcpy(block_, p, n);
    fill_ = n;
  }
  uint64_t Digest() const {
    uint64_t h = std::rotl(v_[0], 1) + std::rotl(v_[1], 7) + std::rotl(v_[2], 12) + std::rotl(v_[3], 18);
    for (const uint64_t v : v_) h = (h ^ Round(0, v)) * kP1 + kP4;
    h += length_;
    size_t i = 0;
    for (; i + 8 <= fill_; i += 8) h = std::rotl(h ^ Round(0, Word(block_ + i)), 27) * kP1 + kP4;
    for (; i < fill_; ++i) h = std::rotl(h ^ static_cast<uint8_t>(block_[i]) * kP5, 11) * kP1;
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    return h ^ (h >> 32);
  }
  uint64_t Length() const { return length_; }

 private:
  static constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull, kP2 = 0xC2B2AE3D27D4EB4Full, kP3 = 0x165667B19E3779F9ull,
                            kP4 = 0x85EBCA77C2B2AE63ull, kP5 = 0x27D4EB2F165667C5ull;
  static constexpr size_t kBlock = 32;
  static uint64_t Round(uint64_t acc, uint64_t w) { return std::rotl(acc + w * kP2, 31) * kP1; }
  // A lane's step: the word's multiple is off the lane's chain of dependences, so the lanes go at
  // the pace of the multiplier, a word a cycle. Each step is one to one in the lane's value for
  // a given word and in the word for a given value: a change of any one word changes its lane.
  static uint64_t Step(uint64_t acc, uint64_t w) { return std::rotl(acc + w * kP2, 31); }
  static uint64_t Word(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  void Blocks(const char* p, size_t n) {
    uint64_t a = v_[0], b = v_[1], c = v_[2], d = v_[3];
    for (const char* e = p + n * kBlock; p < e; p += kBlock) {
      a = Step(a, Word(p));
      b = Step(b, Word(p + 8));
      c = Step(c, Word(p + 16));
      d = Step(d, Word(p + 24));
    }
    v_[0] = a, v_[1] = b, v_[2] = c, v_[3] = d;
  }
  uint64_t v_[4] = {kP1 + kP2, kP2, 0, 0 - kP1};
  char block_[kBlock];
  size_t fill_ = 0;
  uint64_t length_ = 0;
};

TKvkjImageSum SumOf(const TImageHash& h, uint32_t adler) { return {h.Digest(), adler, h.Length()}; }
}  // namespace

TKvkjImageSum KvkjImageSum(const TKoords& items) {
  TImageHash hash;
  uint32_t adler = 1;
  ForEachImageBatch(items, [&](std::string_view bytes) {
    hash.Add(bytes);
    adler = Adler32(bytes.data(), bytes.size(), adler);
  });
  return SumOf(hash, adler);
}

namespace {
// Level 9 on every core: a large list is deflated in pieces side by side, still one zlib stream.
// The image's Adler-32 is the one the compressor makes for the stream's end.
void Compress(const TKoords& items, unsigned threads, TKvkjImageSum* sum,
              std::function<void(std::string_view)> sink) {
  ZParallelDeflater z(9, std::move(sink), threads);
  TImageHash hash;
  ForEachImageBatch(items, [&](std::string_view bytes) {
    if (sum) hash.Add(bytes);
    z.Write(bytes);
  });
  z.Finish();
  if (sum) *sum = SumOf(hash, z.Adler());
}

// The stream goes to the file as it is made: nothing of it is held whole, and the disk works
// while the compressor does.
void WriteKvkj(const fs::path& file, const TKoords& items, unsigned threads, TKvkjImageSum* sum) {
  AtomicFileWriter w(file);
  Compress(items, threads, sum, [&w](std::string_view bytes) { w.Write(bytes); });
  w.Commit();
}
}  // namespace

std::string EncodeKvkj(const TKoords& items, unsigned threads) {
  std::string out;
  Compress(items, threads, nullptr, [&out](std::string_view bytes) { out.append(bytes); });
  return out;
}

TKoords DecodeKvkj(std::string_view fileBytes, const std::string& what) {
  return DecodeKvkj(fileBytes, what, nullptr);
}

namespace {

// An uncompressed image read the way the inflater gives a stream's content, with the Adler-32
// of what was read, so the decoder reads it as it reads a file.
class TImageBytes {
 public:
  explicit TImageBytes(std::string_view image) : image_(image) {}
  size_t Read(char* buf, size_t n) {
    const size_t k = std::min(n, image_.size() - at_);
    if (k == 0) return 0;
    std::memcpy(buf, image_.data() + at_, k);
    adler_ = Adler32(buf, k, adler_);
    at_ += k;
    return k;
  }
  bool AtEnd() const { return at_ == image_.size(); }
  uint32_t Adler() const { return adler_; }

 private:
  std::string_view image_;
  size_t at_ = 0;
  uint32_t adler_ = 1;
};

// Read a batch at a time, straight into the records, from z: the inflater of a file or an image.
// likely: the bytes the content is likely to have at most, for the room taken ahead. storage: a
// vector whose memory the records may take (its content is dropped).
// A record as the list takes it: false for one left out (named in refused).
bool Mended(TKoord& p, TLeftOut* refused);
inline bool Usable(TKoord& p, TLeftOut* refused) {
  // The common case costs a comparison a field.
  return (UsableValue(p.Y) && UsableValue(p.X) && UsableValue(p.Z) && std::isfinite(p.Datum)) || Mended(p, refused);
}
// Usable for a record with a value out of bounds: mended or left out.
bool Mended(TKoord& p, TLeftOut* refused) {
  std::string why;
  const bool keep = TakeUsableKoord(p, &why);
  if (refused && !why.empty()) refused->Add(why);
  if (refused && !keep) ++refused->Points;
  return keep;
}

template <class Bytes>
TKoords Decode(Bytes& z, uint64_t likely, const std::string& what, TKvkjImageSum* image, TKoords storage = {},
               TLeftOut* refused = nullptr, std::vector<uint32_t>* keyHashes = nullptr) {
  TImageHash sum;
  // A damaged stream is reported as such even when its beginning already shows another fault,
  // so the whole stream is read before any fault of the content is thrown.
  auto drain = [&z] {
    char sink[65536];
    while (!z.AtEnd()) z.Read(sink, sizeof sink);
  };
  std::string head(4, '\0');
  head.resize(z.Read(head.data(), 4));
  sum.Add(head);
  size_t recSize = kKoordRecordSize;
  int layout = 3;
  if (head == "QKJ2") {
    recSize = kOld2Size;
    layout = 2;
  } else if (head != "QKJ3") {
    std::string more(7, '\0');
    more.resize(z.Read(more.data(), 7));
    sum.Add(more);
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
  sum.Add(count);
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

  // Room is taken ahead for the count only as far as the file's size makes it likely: a count the
  // bytes cannot back takes no memory before the records are there.
  const size_t records = static_cast<size_t>(n);
  const uint64_t likelyRecords = likely / recSize + 1;
  const size_t expected = static_cast<size_t>(std::min<uint64_t>(records, likelyRecords));
  TKoords items = std::move(storage);
  items.clear();
  // Storage far beyond this list's needs is not kept for it.
  if (items.capacity() / 4 > expected + 4096) TKoords().swap(items);
  std::optional<TFillAhead> ahead(ReserveKoordsAhead(items, expected));
  if (keyHashes) {
    keyHashes->clear();
    keyHashes->reserve(expected);
  }
  const double today = Today();
  TRecordDecoder decoder;
  std::string buf;
  // The batches start small and double up to kBatchRecords: a short file never clears a large
  // buffer for the count it claims, a long one soon reads in full batches.
  size_t most = 64;
  for (size_t done = 0; done < records;) {
    const size_t batch = std::min({most, kBatchRecords, records - done});
    most = std::min(2 * most, kBatchRecords);
    buf.resize(batch * recSize);
    if (z.Read(buf.data(), buf.size()) < buf.size()) tooMany();
    sum.Add(buf);
    if (items.size() + batch > items.capacity()) {
      // Past the room taken the array moves: the helper must be done with the storage it had.
      ahead.reset();
      // More records than the size made likely: room for four times as many, within the count.
      ahead.emplace(ReserveKoordsAhead(items, std::min(records, std::max(4 * items.capacity(), items.size() + batch))));
    }
    if (layout == 3) {
      // Each record is put together on the stack and moved into the list with plain stores.
      for (size_t k = 0; k < batch; ++k) {
        TKoord p;
        decoder.Read(buf.data() + k * recSize, p);
        if (!Usable(p, refused)) continue;
        // The index's hash of the number while the record is at hand.
        if (keyHashes) keyHashes->push_back(TKoordList::NumberHash(p));
        items.push_back(std::move(p));
      }
    } else {
      BinReader r(buf, what);
      for (size_t k = 0; k < batch; ++k) {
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
        if (!Usable(p, refused)) continue;
        if (keyHashes) keyHashes->push_back(TKoordList::NumberHash(p));
        items.push_back(std::move(p));
      }
    }
    done += batch;
  }
  // Bytes past the records are part of the image: a file that holds them is not what a save
  // would write.
  while (!z.AtEnd()) {
    char rest[65536];
    sum.Add(std::string_view(rest, z.Read(rest, sizeof rest)));
  }
  // The Adler-32 of the image is the stream's own, which the inflater has just checked.
  if (image) *image = SumOf(sum, z.Adler());
  return items;
}

}  // namespace

namespace {
// What a file's stream of records likely inflates to: a list's image is a few times the size of
// its stream, and sixteen times covers that with room to spare. (A stream can inflate to about
// 1032 times its size, but room taken for that on the word of a damaged count is wasted.)
uint64_t LikelyInflated(uint64_t fileSize) { return fileSize * 16; }
}  // namespace

TKoords DecodeKvkj(std::string_view fileBytes, const std::string& what, TKvkjImageSum* image, TLeftOut* refused) {
  ZInflater z(fileBytes);
  return Decode(z, LikelyInflated(fileBytes.size()), what, image, {}, refused);
}

TKoords DecodeKvkjImage(std::string_view image, const std::string& what) {
  TImageBytes z(image);
  return Decode(z, image.size(), what, nullptr);
}

std::string EncodeKvkjImage(const TKoords& items) {
  std::string out;
  out.reserve(8 + items.size() * kKoordRecordSize);
  ForEachImageBatch(items, [&out](std::string_view bytes) { out.append(bytes); });
  return out;
}

namespace {
// ReadKvkjFile that also gives the index's hash of each record read (keyHashes, when given).
TKoords ReadFile(const fs::path& file, TKvkjImageSum* image, TKoords storage, TLeftOut* refused,
                 const TKvkjProgress& progress, std::vector<uint32_t>* keyHashes) {
  // Read a piece at a time into the inflater: the compressed file is never held whole either.
  FileReader in(file);
  const uint64_t size = in.Size();
  uint64_t done = 0;
  ZInflater z([&](char* buf, size_t n) {
    const size_t got = in.Read(buf, n);
    done += got;
    if (progress) progress(done, size);
    return got;
  });
  return Decode(z, LikelyInflated(size), file.string(), image, std::move(storage), refused, keyHashes);
}
}  // namespace

TKoords ReadKvkjFile(const fs::path& file, TKvkjImageSum* image, TKoords storage, TLeftOut* refused,
                     const TKvkjProgress& progress) {
  return ReadFile(file, image, std::move(storage), refused, progress, nullptr);
}

TKoords ReadKvkjFrom(const std::function<size_t(char* buf, size_t n)>& source, uint64_t size, const std::string& what,
                     TKvkjImageSum* image, TKoords storage, TLeftOut* refused) {
  ZInflater z(source);
  return Decode(z, LikelyInflated(size), what, image, std::move(storage), refused);
}

namespace {

// What a list file held when this process last read or wrote it: the image's fingerprint, and
// the file's size and time then. A save whose image is the same, onto the file as it was left,
// writes nothing; every change of the list (edits, imports, deletions, renumbering, a merge, or
// what the load itself mended) changes the image.
struct TKnownFile {
  TKvkjImageSum image;
  std::uintmax_t size = 0;
  fs::file_time_type time;
};
std::map<std::string, TKnownFile>& KnownFiles() {
  static std::map<std::string, TKnownFile> files;
  return files;
}
std::string FileKey(const fs::path& file) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(file, ec);
  return (ec ? file : p).string();
}
void Remember(const fs::path& file, const TKvkjImageSum& image) {
  std::error_code ec, ec2;
  TKnownFile k{image, fs::file_size(file, ec), fs::last_write_time(file, ec2)};
  if (ec || ec2) {
    KnownFiles().erase(FileKey(file));
    return;
  }
  KnownFiles()[FileKey(file)] = k;
}
// What this run last read or wrote to the file, when the file is still as it was left then;
// nullptr for a file that changed on disk since, went away, or was never read or written.
const TKnownFile* AsLeft(const fs::path& file) {
  const auto it = KnownFiles().find(FileKey(file));
  if (it == KnownFiles().end()) return nullptr;
  std::error_code ec, ec2;
  const std::uintmax_t size = fs::file_size(file, ec);
  const fs::file_time_type time = fs::last_write_time(file, ec2);
  return !ec && !ec2 && size == it->second.size && time == it->second.time ? &it->second : nullptr;
}

}  // namespace

void SaveKoordListTo(const fs::path& file, TKoordList& list, unsigned threads) {
  std::error_code ec;
  if (!g_blocked.empty() && fs::equivalent(g_blocked, file, ec)) {
    throw FileError("A koordináta jegyzék nem menthető, mert a hibás állomány nem tehető félre: " +
                    file.string());
  }
  // Normalise first, then write one snapshot: whatever runs meanwhile cannot change the file.
  list.Normalize();
  // Only a file as this run left it can hold the list already; the fingerprint for any other is
  // taken on the way into the compressor.
  TKvkjImageSum image;
  if (const TKnownFile* known = AsLeft(file)) {
    image = KvkjImageSum(list.Items());
    if (image == known->image) return;
    WriteKvkj(file, list.Items(), threads, nullptr);
  } else {
    WriteKvkj(file, list.Items(), threads, &image);
  }
  Remember(file, image);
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

KvkjLoad LoadKoordListFrom(const fs::path& file, TKoordList& list, fs::path* asideName, std::string* why,
                           TLeftOut* refused, const TKvkjProgress& progress) {
  list.Clear();
  if (asideName) asideName->clear();
  std::error_code ec;
  if (!fs::exists(file, ec)) return KvkjLoad::Missing;
  try {
    TKvkjImageSum image;
    // The list's own storage is filled again: a reload of a large list takes no fresh memory.
    TLeftOut left;
    // The numbers' hashes are taken as the records come: the index is built from them at once.
    std::vector<uint32_t> keyHashes;
    list.Assign(ReadFile(file, &image, list.TakeStorage(), &left, progress, &keyHashes), keyHashes);
    if (refused) *refused = std::move(left);
    Remember(file, image);
    if (!g_blocked.empty() && fs::equivalent(g_blocked, file, ec)) g_blocked.clear();
    return KvkjLoad::Loaded;
  } catch (const std::exception& e) {
    if (why) *why = e.what();
  }
  list.Clear();
  KnownFiles().erase(FileKey(file));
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

void LoadKoordList(const TKvkjProgress& progress) {
  if (!Munkater.IsOpen()) {
    KoordList.Clear();
    return;
  }
  Ui().SetStatusText("Betöltés: Koordináta jegyzék");
  ClearStatusAtEnd clear;
  const fs::path file = KoordListFileName();
  fs::path aside;
  std::string why;
  TLeftOut refused;
  const KvkjLoad got = LoadKoordListFrom(file, KoordList, &aside, &why, &refused, progress);
  if (got == KvkjLoad::Loaded && !refused.Empty())
    MsgWarning("A koordináta jegyzék (" + file.string() + ") " + std::to_string(refused.Count) +
               " hibás értéke kimaradt:\n" + refused.Text());
  if (got != KvkjLoad::Unreadable) return;
  std::string text = why == kKvkjBadFormat ? std::string(kKvkjBadFormat)
                                           : "Sérült koordináta jegyzék: " + file.string() + "\n" + why;
  if (!aside.empty())
    text += "\n\nAz eredeti állomány megmaradt ezen a néven:\n" + aside.string();
  else
    text += "\n\nAz állományt nem sikerült félretenni, ezért nem lesz felülírva: " + file.string();
  ShowMessage(text);
}

}  // namespace kv
