// The array engine the transformations talk to. It speaks a small part of the J language: the
// sentences that the plane and WGS84-EOV transformations send (nouns shaped with $, the mean verb
// "+/ %#", the rank-1 row operations -"1 and +"1, the matrix product +/ .*, least squares %., the
// arithmetic - + * % with scalars, parentheses, "name=. ..."). Anything else is refused with a
// non-zero code, so a caller that tests its codes knows that nothing was computed.
//
// The engine is one per process, as a running server is: names that one connection defines stay
// defined for every other connection until someone sends Quit.
//
// A sentence is read once: the engine keeps the words of the sentences it has run, by their text
// (a bounded number of them), and runs a sentence it has seen from its words. A sentence that names
// nothing has the same value every time, so that value is kept with its words. Numbers that
// change from call to call are best set apart with Set, so that the sentences that use them keep
// one text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace jengine {

// Result codes of Do and Get.
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kSyntaxError = 1;   // a sentence form the engine does not speak
inline constexpr int32_t kValueError = 2;    // a name that holds nothing
inline constexpr int32_t kDomainError = 3;   // e.g. %. on a singular (rank-deficient) matrix
inline constexpr int32_t kLengthError = 9;   // shapes that do not agree
inline constexpr int32_t kNotConnected = 21;

// A value read back with Get: a scalar (rank 0), a vector (rank 1, index from 0) or a matrix
// (rank 2, row by row).
struct JValue {
  std::vector<size_t> Shape;
  std::vector<double> Data;
  size_t Rank() const { return Shape.size(); }
  double At(size_t i) const { return Data.at(i); }
  double At(size_t row, size_t col) const;
};

// The engine's failure, thrown by the checked helpers below.
class JError : public std::runtime_error {
 public:
  JError(const std::string& what, int32_t code) : std::runtime_error(what), code_(code) {}
  int32_t Code() const { return code_; }

 private:
  int32_t code_;
};

// The connection: attach to the running engine (the process's one), else start it.
// The kept sentences: on by default; off, every sentence is read from its text again (and the kept
// ones are dropped). For comparing the two ways and for measuring.
void SetSentenceCache(bool on);
size_t SentenceCacheSize();
inline constexpr size_t kSentenceCacheMax = 256;     // sentences kept at most
inline constexpr size_t kSentenceCacheMaxText = 4096;  // longer sentences are read every time

class TJDLLServer {
 public:
  TJDLLServer() = default;
  ~TJDLLServer();  // quits the engine when AutoQuit is on and the connection is open
  TJDLLServer(const TJDLLServer&) = delete;
  TJDLLServer& operator=(const TJDLLServer&) = delete;

  bool AutoConnect = false;
  bool AutoQuit = false;

  void Connect();
  void Disconnect();
  bool Connected() const { return connected_; }

  // Runs one sentence. The assigned name holds nothing after a failed sentence.
  int32_t Do(std::wstring_view sentence);
  int32_t Do(std::string_view sentence);
  int32_t Get(std::wstring_view name, JValue& value);
  // value's storage is reused: a caller that reads the same shape again allocates nothing.
  int32_t Get(std::string_view name, JValue& value);
  // Sets the noun name to the given shape and elements (row by row) as "name=. shape $ elements"
  // would with the elements written out exactly: nothing is formatted or read. A name that is no
  // name, a count of elements other than the shape's and a NaN element are refused (the name then
  // holds nothing, as after a failed sentence).
  int32_t Set(std::string_view name, std::span<const size_t> shape, std::span<const double> data);
  // Forgets every name.
  int32_t Quit();

  // Do and Get that throw JError for a non-zero code (with the sentence or the name in the text).
  void DoChecked(std::string_view sentence);
  JValue GetChecked(std::string_view name);

 private:
  void EnsureConnected();
  bool connected_ = false;
};

}  // namespace jengine
