// Where the lines of a text end. LF, CR LF and a lone CR each end a line, in any mix (instruments
// write CR alone, editors LF, the programs of the suite CR LF). Every reader of line-oriented
// files splits through these, so that every line end reads alike and in one pass over the bytes.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace kv {

// The ends of the lines of a text, asked in order. Each line end is searched for once: a search
// for LF or CR that ran past the line it was asked for keeps its result for the lines after, so
// a text of CR-only lines (no LF anywhere) is not searched to its end for each line again.
class TLineEnds {
 public:
  // from: where the first line asked for begins.
  explicit TLineEnds(std::string_view bytes, size_t from = 0)
      : s_(bytes), lf_(Find('\n', from)), cr_(Find('\r', from)) {}

  // The end of the line that begins at pos (its first CR or LF, or the size of the text). pos
  // grows from call to call and is at most the size.
  size_t EndOf(size_t pos) {
    if (lf_ < pos) lf_ = Find('\n', pos);
    if (cr_ < pos) cr_ = Find('\r', pos);
    return lf_ < cr_ ? lf_ : cr_;
  }

  // Where the next line begins after a line that ends at end (a CR LF is one line end); one past
  // the size when the line ends with the text.
  size_t NextStart(size_t end) const {
    if (end >= s_.size()) return s_.size() + 1;
    return s_[end] == '\r' && end + 1 < s_.size() && s_[end + 1] == '\n' ? end + 2 : end + 1;
  }

 private:
  size_t Find(char c, size_t from) const {
    if (from >= s_.size()) return s_.size();
    const void* p = std::memchr(s_.data() + from, c, s_.size() - from);
    return p ? static_cast<size_t>(static_cast<const char*>(p) - s_.data()) : s_.size();
  }

  std::string_view s_;
  size_t lf_, cr_;
};

// Calls f(line) for each line of the bytes (line ends removed, views of the bytes) until f
// returns false. A last line without line end counts; an end at the very end opens no further line.
template <typename F>
void ForEachLine(std::string_view bytes, F f) {
  TLineEnds ends(bytes);
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t end = ends.EndOf(pos);
    if (!f(bytes.substr(pos, end - pos))) return;
    pos = ends.NextStart(end);
  }
}

}  // namespace kv
