// The RTF reader of the tips over arbitrary bytes, and the writer over what it read: neither
// crashes nor hangs.
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdlib>

#include "fuzz_driver.h"
#include "report/rtftext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The text document wants a GUI application for its fonts; it lives as long as the process.
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "fuzz_rtf";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
  QTextDocument doc;
  kv::RtfToDocument(std::string_view(reinterpret_cast<const char*>(data), size), doc);
  QTextDocument again;
  kv::RtfToDocument(kv::DocumentToRtf(doc), again);
  return 0;
}
