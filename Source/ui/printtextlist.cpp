#include "ui/printtextlist.h"

namespace kv {

namespace {
TextListPrinter& Printer() {
  static TextListPrinter p;
  return p;
}
}  // namespace

void SetTextListPrinter(TextListPrinter printer) { Printer() = std::move(printer); }
const TextListPrinter& GetTextListPrinter() { return Printer(); }

}  // namespace kv
