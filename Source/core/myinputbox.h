// The input box: one value asked from the user. The box itself is a window of the Qt program,
// reached through the user-interface port under kDlgInputBox; the conversions live here.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace kv {

extern const char* const kDlgInputBox;  // "InputBox"

// Request and answer of the kDlgInputBox dialog.
// What the edit must hold for OK to take it; the box refuses anything else, naming the prompt.
enum class InputBoxKind : uint8_t { Text, Whole, Real };
struct InputBoxRequest {
  std::string caption;
  std::string prompt;
  std::string text;  // shown in the edit, wholly selected
  InputBoxKind kind = InputBoxKind::Text;
  // The range of a number asked for; OK refuses a number outside it, naming the range.
  double min = std::numeric_limits<double>::lowest();
  double max = std::numeric_limits<double>::max();
};
struct InputBoxAnswer {
  bool ok = false;
  std::string text;  // the edit's text after OK, empty after Cancel
};

InputBoxAnswer RunInputBox(const std::string& caption, const std::string& prompt, const std::string& text,
                           InputBoxKind kind = InputBoxKind::Text);
InputBoxAnswer RunInputBox(const InputBoxRequest& request);

// OK: the text as an integer; Cancel: 0. The box takes only a whole number from min to max.
int32_t InputInt(const std::string& caption, const std::string& prompt, int32_t def,
                 int32_t min = std::numeric_limits<int32_t>::min(), int32_t max = std::numeric_limits<int32_t>::max());
// OK: true and value := the text as an integer; Cancel: false and value := 0.
bool InputIntOk(const std::string& caption, const std::string& prompt, int32_t& value);
// OK: the text as a real number (FormatError when it is none); Cancel: 0.
double InputFloat(const std::string& caption, const std::string& prompt, double def);
// OK: value := the text; Cancel: value := empty.
void InputString(const std::string& caption, const std::string& prompt, const std::string& def, std::string& value);
// OK: true and value := the text; Cancel: false and value := empty.
bool InputStringOk(const std::string& caption, const std::string& prompt, std::string& value);

// The shortest decimal text that reads back as value ("12.5", "0.1", "1e+20").
std::string ShortestRealText(double value);
// A real number with "." as the decimal point; blanks around it are allowed. An empty text is 0;
// anything else that is not wholly a number throws FormatError.
double StrictTextToReal(std::string_view text);

}  // namespace kv
