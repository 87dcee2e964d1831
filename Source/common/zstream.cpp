#include "common/zstream.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "common/errors.h"

namespace kv {

namespace {

// zlib counts in 32-bit units; longer inputs are fed in pieces.
constexpr size_t kPiece = size_t(1) << 30;

void Feed(z_stream& zs, std::string_view data, size_t& fed) {
  if (zs.avail_in == 0 && fed < data.size()) {
    const size_t n = std::min(kPiece, data.size() - fed);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + fed));
    zs.avail_in = uInt(n);
    fed += n;
  }
}

}  // namespace

struct ZDeflater::Stream {
  z_stream zs{};
};

ZDeflater::ZDeflater(int level, size_t expectedInput) : s_(std::make_unique<Stream>()) {
  if (level < -1 || level > 9) throw std::invalid_argument("ZCompress: level must be -1..9");
  if (deflateInit(&s_->zs, level) != Z_OK) throw std::bad_alloc();
  // Reserved, not written: the pages the stream does not reach are never touched. Only a hint;
  // without the room the stream grows as it goes.
  if (expectedInput > 0 && expectedInput <= uLong(-1)) {
    try {
      out_.reserve(deflateBound(&s_->zs, uLong(expectedInput)));
    } catch (const std::exception&) {
    }
  }
}

ZDeflater::ZDeflater(int level, std::function<void(std::string_view)> sink) : ZDeflater(level, 0) {
  sink_ = std::move(sink);
}

ZDeflater::~ZDeflater() { deflateEnd(&s_->zs); }

uint32_t ZDeflater::Adler() const { return uint32_t(s_->zs.adler); }

void ZDeflater::Run(std::string_view data, bool finish) {
  z_stream& zs = s_->zs;
  char block[65536];
  size_t fed = 0;
  for (;;) {
    Feed(zs, data, fed);
    const bool all = fed == data.size();
    if (!finish && all && zs.avail_in == 0) return;
    zs.next_out = reinterpret_cast<Bytef*>(block);
    zs.avail_out = sizeof block;
    const int rc = deflate(&zs, finish && all ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_STREAM_ERROR) throw std::runtime_error("ZCompress: deflate failed");
    const std::string_view made(block, sizeof block - zs.avail_out);
    if (sink_) {
      if (!made.empty()) sink_(made);
    } else {
      out_.append(made);
    }
    if (rc == Z_STREAM_END) return;
  }
}

void ZDeflater::Write(std::string_view data) { Run(data, false); }

std::string ZDeflater::Finish(std::string_view last) {
  Run(last, true);
  return std::move(out_);
}

std::string ZCompress(std::string_view data, int level) { return ZDeflater(level, data.size()).Finish(data); }

namespace {

// Deflate's window: the most a match reaches back, so the dictionary a piece needs.
constexpr size_t kWindow = size_t(32) << 10;

// One piece of a parallel stream: its data and the window before it in, raw deflate out.
struct TPiece {
  std::string in, window, out;
  bool last = false;
  bool done = false;
  uint32_t adler = 1;
  uLong length = 0;
  std::exception_ptr error;
};

// Raw deflate of one piece, ended on a byte boundary (or, the last, as the final block).
void DeflatePiece(z_stream& zs, TPiece& p) {
  if (deflateReset(&zs) != Z_OK) throw std::runtime_error("ZCompress: deflate failed");
  if (!p.window.empty() &&
      deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(p.window.data()), uInt(p.window.size())) != Z_OK)
    throw std::runtime_error("ZCompress: deflate failed");
  const int flush = p.last ? Z_FINISH : Z_SYNC_FLUSH;
  p.out.resize(deflateBound(&zs, uLong(p.in.size())) + 16);
  zs.next_in = reinterpret_cast<Bytef*>(p.in.data());
  zs.avail_in = uInt(p.in.size());
  size_t made = 0;
  for (;;) {
    if (made == p.out.size()) p.out.resize(p.out.size() * 2);
    zs.next_out = reinterpret_cast<Bytef*>(p.out.data() + made);
    zs.avail_out = uInt(p.out.size() - made);
    const int rc = deflate(&zs, flush);
    if (rc == Z_STREAM_ERROR) throw std::runtime_error("ZCompress: deflate failed");
    made = p.out.size() - zs.avail_out;
    // A sync flush is complete once deflate leaves room unused; Z_FINISH once the stream ends.
    if (p.last ? rc == Z_STREAM_END : zs.avail_out > 0) break;
  }
  p.out.resize(made);
  p.length = uLong(p.in.size());
  p.adler = uint32_t(adler32_z(1, reinterpret_cast<const Bytef*>(p.in.data()), p.in.size()));
  std::string().swap(p.in);
  std::string().swap(p.window);
}

// The two bytes zlib puts in front of a stream of this level (32 KB window, no dictionary).
std::string ZlibHeader(int level) {
  if (level == -1) level = 6;
  const unsigned flags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned header = ((Z_DEFLATED + (7 << 4)) << 8) | (flags << 6);
  header += 31 - header % 31;
  return {static_cast<char>(header >> 8), static_cast<char>(header & 0xFF)};
}

}  // namespace

// The threads and the pieces in work, oldest first. The threads start as pieces come, up to the
// count asked for, so a stream of two pieces starts two.
struct ZParallelDeflater::Pool {
  int level;
  unsigned most;
  std::mutex m;
  std::condition_variable work, finished;
  std::deque<std::unique_ptr<TPiece>> pieces;  // in stream order
  std::deque<TPiece*> queue;                   // not taken by a thread yet
  std::vector<std::thread> threads;
  unsigned idle = 0;
  bool stop = false;

  ~Pool() {
    {
      std::lock_guard lock(m);
      stop = true;
    }
    work.notify_all();
    for (std::thread& t : threads) t.join();
  }

  void Add(std::unique_ptr<TPiece> p) {
    std::unique_lock lock(m);
    queue.push_back(p.get());
    pieces.push_back(std::move(p));
    const bool start = idle == 0 && threads.size() < most;
    lock.unlock();
    if (start) {
      try {
        threads.emplace_back([this] { Run(); });
        return;
      } catch (const std::system_error&) {
        // No thread to be had: the ones running take the piece; with none, the stream fails.
        if (threads.empty()) throw;
      }
    }
    work.notify_one();
  }

  void Run() {
    z_stream zs{};
    const bool ready = deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    std::unique_lock lock(m);
    for (;;) {
      ++idle;
      work.wait(lock, [this] { return stop || !queue.empty(); });
      --idle;
      if (stop) break;
      TPiece* p = queue.front();
      queue.pop_front();
      lock.unlock();
      try {
        if (!ready) throw std::bad_alloc();
        DeflatePiece(zs, *p);
      } catch (...) {
        p->error = std::current_exception();
      }
      lock.lock();
      p->done = true;
      finished.notify_all();
    }
    lock.unlock();
    if (ready) deflateEnd(&zs);
  }
};

unsigned ZParallelDeflater::DefaultThreads() {
  // Past eight threads the save gains little and the machine's other work loses.
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

ZParallelDeflater::ZParallelDeflater(int level, std::function<void(std::string_view)> sink, unsigned threads,
                                     size_t piece)
    : level_(level),
      sink_(std::move(sink)),
      threads_(threads == 0 ? DefaultThreads() : threads),
      piece_(std::max<size_t>(piece, 1)) {
  if (level < -1 || level > 9) throw std::invalid_argument("ZCompress: level must be -1..9");
  if (threads_ == 1) single_ = std::make_unique<ZDeflater>(level, sink_);
}

ZParallelDeflater::~ZParallelDeflater() = default;

void ZParallelDeflater::Write(std::string_view data) {
  if (single_) {
    single_->Write(data);
    return;
  }
  while (!data.empty()) {
    // A full piece goes only once more data shows it is not the last.
    if (pending_.size() == piece_) Dispatch(false);
    if (pending_.capacity() < piece_) pending_.reserve(piece_);
    const size_t n = std::min(piece_ - pending_.size(), data.size());
    pending_.append(data.substr(0, n));
    data.remove_prefix(n);
  }
}

void ZParallelDeflater::Dispatch(bool last) {
  if (!pool_) {
    sink_(ZlibHeader(level_));
    pool_ = std::make_unique<Pool>();
    pool_->level = level_;
    pool_->most = threads_;
  }
  auto p = std::make_unique<TPiece>();
  p->last = last;
  p->window = window_;
  if (pending_.size() >= kWindow) {
    window_.assign(pending_, pending_.size() - kWindow, kWindow);
  } else {
    window_ += pending_;
    if (window_.size() > kWindow) window_.erase(0, window_.size() - kWindow);
  }
  p->in = std::move(pending_);
  pending_.clear();
  pool_->Add(std::move(p));
  // Two pieces a thread keep every thread busy while the oldest is written.
  while (pool_->pieces.size() > 2 * size_t(threads_)) EmitOldest();
}

void ZParallelDeflater::EmitOldest() {
  std::unique_ptr<TPiece> p;
  {
    std::unique_lock lock(pool_->m);
    pool_->finished.wait(lock, [this] { return pool_->pieces.front()->done; });
    p = std::move(pool_->pieces.front());
    pool_->pieces.pop_front();
  }
  if (p->error) std::rethrow_exception(p->error);
  sink_(p->out);
  adler_ = uint32_t(adler32_combine(adler_, p->adler, z_off_t(p->length)));
}

void ZParallelDeflater::Finish() {
  if (single_) {
    single_->Finish();
    adler_ = single_->Adler();
    return;
  }
  if (!pool_) {
    // Nothing was cut off: one piece's data is one plain stream.
    ZDeflater z(level_, sink_);
    z.Finish(pending_);
    adler_ = z.Adler();
    std::string().swap(pending_);
    return;
  }
  Dispatch(true);
  while (!pool_->pieces.empty()) EmitOldest();
  pool_.reset();
  const char trailer[4] = {static_cast<char>(adler_ >> 24), static_cast<char>(adler_ >> 16),
                           static_cast<char>(adler_ >> 8), static_cast<char>(adler_)};
  sink_(std::string_view(trailer, 4));
  std::string().swap(window_);
}

struct ZInflater::Stream {
  z_stream zs{};
};

ZInflater::ZInflater(std::string_view data, size_t max_size)
    : s_(std::make_unique<Stream>()), data_(data), max_(max_size) {
  if (inflateInit(&s_->zs) != Z_OK) throw std::bad_alloc();
}

ZInflater::ZInflater(Source source, size_t max_size) : ZInflater(std::string_view{}, max_size) {
  source_ = std::move(source);
}

ZInflater::~ZInflater() { inflateEnd(&s_->zs); }

uint32_t ZInflater::Adler() const { return total_ == 0 ? 1u : uint32_t(s_->zs.adler); }

bool ZInflater::MoreInput() {
  z_stream& zs = s_->zs;
  if (zs.avail_in > 0) return true;
  if (!source_) {
    Feed(zs, data_, fed_);
    return zs.avail_in > 0;
  }
  if (sourceDone_) return false;
  // The buffer starts small and doubles while the source fills it, up to kLargest: a small
  // stream never pays for a large buffer, a large one soon reads in large pieces, and the buffer
  // is never cleared or shrunk between pieces.
  constexpr size_t kFirst = size_t(4) << 10, kLargest = size_t(256) << 10;
  if (pieceCap_ == 0 || (pieceLen_ == pieceCap_ && pieceCap_ < kLargest)) {
    pieceCap_ = pieceCap_ == 0 ? kFirst : 2 * pieceCap_;
    piece_.reset(new char[pieceCap_]);
  }
  pieceLen_ = source_(piece_.get(), pieceCap_);
  if (pieceLen_ == 0) {
    sourceDone_ = true;
    return false;
  }
  zs.next_in = reinterpret_cast<Bytef*>(piece_.get());
  zs.avail_in = uInt(pieceLen_);
  return true;
}

size_t ZInflater::Read(char* buf, size_t n) {
  z_stream& zs = s_->zs;
  size_t done = 0;
  while (done < n && !ended_) {
    const bool more = MoreInput();
    const uInt room = uInt(std::min(n - done, kPiece));
    zs.next_out = reinterpret_cast<Bytef*>(buf + done);
    zs.avail_out = room;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const size_t got = room - zs.avail_out;
    const bool stuck = got == 0 && zs.avail_in == 0 && !more;
    if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR || rc == Z_MEM_ERROR)
      throw FormatError("Sérült tömörített adat.");
    if (got > max_ - total_) throw FormatError("A kitömörített adat nagyobb a megengedettnél.");
    total_ += got;
    done += got;
    if (rc == Z_STREAM_END)
      ended_ = true;
    else if (stuck)
      throw FormatError("Csonka tömörített adat.");
  }
  return done;
}

std::string ZDecompress(std::string_view data, size_t max_size) {
  ZInflater z(data, max_size);
  std::string out;
  char block[65536];
  while (!z.AtEnd()) out.append(block, z.Read(block, sizeof block));
  return out;
}

uint32_t Crc32(const void* data, size_t length, uint32_t crc) {
  return uint32_t(crc32_z(crc, static_cast<const Bytef*>(data), length));
}

uint32_t Adler32(const void* data, size_t length, uint32_t adler) {
  return uint32_t(adler32_z(adler, static_cast<const Bytef*>(data), length));
}

}  // namespace kv
