// Fresh memory costs one fault per page when it is first written; for the tens of megabytes of a
// long array those faults, not the code that fills it, can set the time. An array reserved ahead
// of a long fill is therefore marked for huge pages before it is written, so a 2 MiB page takes
// one fault. A hint only: where the kernel does not take it nothing changes.
#pragma once

#include <cstddef>

namespace kv {

// Marks the whole pages within [p, p + bytes) for huge pages; nothing for less than 4 MiB.
void HintHugePages(const void* p, size_t bytes);

}  // namespace kv
