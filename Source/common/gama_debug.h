// The developers' trace: one line ">>>KVDEBUG <time> >>> <text> <<<" to stderr and to debug.txt
// in the settings folder. A trace that cannot be written is dropped: nothing depends on it.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// Empties debug.txt, so that it holds the trace of the current run. The library never calls it
// itself: the main program calls it first thing at start, and kvmx when it is loaded.
void DebugInit();
void DebugLog(std::string_view text);
void DebugLogFmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The calculator's older trace: stderr only.
void DebugLogStderr(std::string_view text);

}  // namespace kv
