// Fresh memory costs one fault per page when it is first written; for the tens of megabytes of a
// long array those faults, not the code that fills it, can set the time. An array reserved ahead
// of a long fill is therefore marked for huge pages before it is written, so a 2 MiB page takes
// one fault. A hint only: where the kernel does not take it nothing changes.
#pragma once

#include <cstddef>

namespace kv {

// Marks the whole pages within [p, p + bytes) for huge pages; nothing for less than 4 MiB.
void HintHugePages(const void* p, size_t bytes);

// Has the kernel fault in the whole pages within [p, p + bytes) for writing, as a first write
// would, without touching the contents. False when the kernel refuses (no such call, or the range
// is not writable memory); the caller's own writes then fault the pages in as usual.
bool FaultInForWrite(const void* p, size_t bytes);

}  // namespace kv
