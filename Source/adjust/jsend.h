// Numbers sent to the array engine apart from the sentences that use them. A transformation's
// sentences carry numbers written with JNum (fixed decimals, "_" for minus); setting the noun
// directly with the value the engine would read back from that text gives the same noun without
// formatting and reading the text for every point, and leaves the sentences that compute with the
// nouns one constant text each, which the engine reads once.
#pragma once

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adjust/trafo.h"
#include "jengine/jengine.h"

namespace kv {

// The noun "name" shaped as shape, of values each entering as JNum(value, decimals) reads. Where
// the engine would not take the noun so (no connection, a number that is not finite), sentence()
// is sent as it always was, so that the failure and its words are those of the sentence.
// Returns the engine's code.
template <class Sentence>
int32_t SendNumbers(jengine::TJDLLServer& j, std::string_view name, std::initializer_list<size_t> shape,
                    std::span<const double> values, int decimals, Sentence&& sentence) {
  thread_local std::vector<double> read;
  read.resize(values.size());
  bool finite = true;
  for (size_t i = 0; i < values.size(); ++i) {
    finite = finite && std::isfinite(values[i]);
    read[i] = JNumValue(values[i], decimals);
  }
  if (finite) {
    const int32_t code = j.Set(name, std::span<const size_t>(shape.begin(), shape.size()), read);
    if (code == jengine::kOk) return code;
  }
  return j.Do(std::string_view(sentence()));
}

// SendNumbers that throws jengine::JError as DoChecked does for the sentence (the failed
// sentence is sent once more, through DoChecked, for its error).
template <class Sentence>
void SendNumbersChecked(jengine::TJDLLServer& j, std::string_view name, std::initializer_list<size_t> shape,
                        std::span<const double> values, int decimals, Sentence&& sentence) {
  if (SendNumbers(j, name, shape, values, decimals, sentence) != jengine::kOk) j.DoChecked(sentence());
}

// The noun read back into a buffer that is reused from call to call; the error of GetChecked
// when there is none.
inline const jengine::JValue& GetReused(jengine::TJDLLServer& j, std::string_view name) {
  thread_local jengine::JValue v;
  if (j.Get(name, v) != jengine::kOk) v = j.GetChecked(name);
  return v;
}

}  // namespace kv
