#include "common/gama_debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

#include "common/cp1250.h"
#include "common/fileutils.h"

namespace kv {

namespace {

std::mutex& TraceMutex() {
  static std::mutex m;
  return m;
}

std::string TraceFile() { return (SettingsFolder() / "debug.txt").string(); }

std::string TraceLine(std::string_view text) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char time[16];
  std::snprintf(time, sizeof time, "%d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string line = ">>>KVDEBUG ";
  line += time;
  line += " >>> ";
  line += text;
  line += " <<<";
  return line;
}

// The debugger's output of the trace: a developer asks for it with KOVANDOR_TRACE=1; a desktop
// program otherwise prints no trace, so stderr carries only real errors.
bool TraceToStderr() {
  const char* v = std::getenv("KOVANDOR_TRACE");
  return v != nullptr && std::string_view(v) == "1";
}

void ToStderr(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

// A trace that cannot be written is dropped here: the settings folder may be missing, and
// nothing in the program depends on the trace.
void DebugInit() {
  std::lock_guard lock(TraceMutex());
  if (std::FILE* f = std::fopen(TraceFile().c_str(), "wb")) std::fclose(f);
}

void DebugLog(std::string_view text) {
  const std::string line = TraceLine(text);
  std::lock_guard lock(TraceMutex());
  if (TraceToStderr()) ToStderr(line);
  if (std::FILE* f = std::fopen(TraceFile().c_str(), "ab")) {
    const std::string bytes = Utf8ToCp1250(line) + "\n";
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

void DebugLogFmt(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, args);
    text.resize(static_cast<size_t>(n));
  }
  va_end(args);
  DebugLog(text);
}

void DebugLogStderr(std::string_view text) {
  const std::string line = TraceLine(text);
  std::lock_guard lock(TraceMutex());
  ToStderr(line);
}

}  // namespace kv
