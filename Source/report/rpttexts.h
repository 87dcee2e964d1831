// The report layer's own user-interface texts (search, page counter, printing). Built-in texts are
// English; the language library kvprintres, loaded by name when present, gives the Hungarian ones.
#pragma once

#include <QString>

namespace kv {

enum class RptTextId {
  SearchCaption,   // caption of the search box
  SearchPrompt,    // its prompt
  SearchNotFound,  // "%1" = the text searched for
  PageOfPages,     // "%1" = page, "%2" = page count
  Printing,        // status while printing
  PrintFailed,     // the printer could not be started
  Count
};

// Asks the language library for its texts; false (built-in texts kept) when it is missing.
// Safe to call again: each preview window asks when it is created.
bool LoadPrintResources();
// Forgets the library's texts and unloads it (program end).
void FreePrintResources();
QString RptText(RptTextId id);
// Any other text of the language library by its key (the designer's); builtIn when the library
// is missing or does not have it.
QString PrintResText(const char* key, const char* builtIn);

}  // namespace kv
