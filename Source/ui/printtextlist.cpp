/*
 * Keeps the one replaceable function that prints text lists, with Preview as its default.
 */
#include "ui/printtextlist.h"

#include "report/frpnyomtat.h"

namespace kv {

namespace {

void Preview(const TextListPrint& p) {
  PrintTextList(p.lines, p.info, p.listHeader, p.title, p.subtitle, p.startPage, p.jobNumber);
}

TextListPrinter& Printer() {
  static TextListPrinter printer = Preview;
  return printer;
}

}  // namespace

// An empty function puts Preview back, so the stored printer can be called without a test.
void SetTextListPrinter(TextListPrinter printer) { Printer() = printer ? std::move(printer) : Preview; }
const TextListPrinter& GetTextListPrinter() { return Printer(); }

}  // namespace kv
