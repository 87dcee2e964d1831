/*
 * Asks for one value through the dialog port and turns the answer into the type wanted. The typed
 * functions turn the starting value into text, send it through RunInputBox with the fitting kind,
 * and convert what comes back only after OK. Real numbers go out through ShortestRealText and come
 * back through StrictTextToReal, both of which use a decimal point whatever the locale.
 */
#include "core/myinputbox.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "common/errors.h"
#include "common/uiport.h"
#include "common/vsstring.h"

namespace kv {

const char* const kDlgInputBox = "InputBox";

InputBoxAnswer RunInputBox(const std::string& caption, const std::string& prompt, const std::string& text,
                           InputBoxKind kind) {
  return RunInputBox(InputBoxRequest{caption, prompt, text, kind});
}

InputBoxAnswer RunInputBox(const InputBoxRequest& request) {
  // The dialog's answer must hold exactly an InputBoxAnswer; any_cast throws std::bad_any_cast for
  // another type.
  return std::any_cast<InputBoxAnswer>(Ui().RunDialog(kDlgInputBox, request));
}

int32_t InputInt(const std::string& caption, const std::string& prompt, int32_t def, int32_t min, int32_t max) {
  InputBoxRequest r{caption, prompt, IntToText(def), InputBoxKind::Whole};
  r.min = min;
  r.max = max;
  const InputBoxAnswer a = RunInputBox(r);
  // Cancel gives 0, not def, even when 0 lies outside min to max.
  return a.ok ? TextToInt(a.text) : 0;
}

bool InputIntOk(const std::string& caption, const std::string& prompt, int32_t& value) {
  const InputBoxAnswer a = RunInputBox(caption, prompt, IntToText(value), InputBoxKind::Whole);
  value = a.ok ? TextToInt(a.text) : 0;
  return a.ok;
}

double InputFloat(const std::string& caption, const std::string& prompt, double def) {
  const InputBoxAnswer a = RunInputBox(caption, prompt, ShortestRealText(def), InputBoxKind::Real);
  return a.ok ? StrictTextToReal(a.text) : 0.0;
}

void InputString(const std::string& caption, const std::string& prompt, const std::string& def, std::string& value) {
  const InputBoxAnswer a = RunInputBox(caption, prompt, def);
  value = a.ok ? a.text : std::string();
}

bool InputStringOk(const std::string& caption, const std::string& prompt, std::string& value) {
  const InputBoxAnswer a = RunInputBox(caption, prompt, value);
  value = a.ok ? a.text : std::string();
  return a.ok;
}

std::string ShortestRealText(double value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  // to_chars writes no terminating zero, so r.ptr marks the end: 12.5 gives four characters.
  return std::string(buf, r.ptr);
}

double StrictTextToReal(std::string_view text) {
  std::string_view t = text;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  if (t.empty()) return 0.0;
  std::string_view digits = t;
  // from_chars takes a leading minus but no plus, so "+3.5" is read as "3.5".
  if (digits.front() == '+') digits.remove_prefix(1);
  // Only digits, a point, a sign and an exponent: from_chars would also take "inf" and "nan".
  bool ok = !digits.empty() && (std::isdigit(static_cast<unsigned char>(digits.front())) ||
                                digits.front() == '.' || digits.front() == '-');
  double v = 0;
  if (ok) {
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v, std::chars_format::general);
    // from_chars stops quietly at the first character it cannot use: "12,5" gives 12 with r.ptr at
    // the comma, and the end test rejects it.
    ok = r.ec == std::errc() && r.ptr == digits.data() + digits.size() && std::isfinite(v);
  }
  if (!ok) throw FormatError("'" + std::string(text) + "' nem érvényes szám");
  return v;
}

}  // namespace kv
