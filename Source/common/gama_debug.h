// The developers' trace: one line ">>>KVDEBUG <time> >>> <text> <<<" to stderr and to debug.txt
// in the settings folder. A trace that cannot be written is dropped: nothing depends on it.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// Empties debug.txt; called once when the main program or kvmx is loaded.
void DebugInit();
void DebugLog(std::string_view text);
void DebugLogFmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The calculator's older trace: stderr only.
void DebugLogStderr(std::string_view text);

}  // namespace kv
