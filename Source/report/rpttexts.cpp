#include "report/rpttexts.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <array>

namespace kv {

namespace {

// Keys the language library is asked for, in the order of RptTextId.
constexpr std::array<const char*, size_t(RptTextId::Count)> kKeys = {
    "SearchCaption", "SearchPrompt", "SearchNotFound", "PageOfPages", "Printing", "PrintFailed"};
constexpr std::array<const char*, size_t(RptTextId::Count)> kBuiltIn = {
    "Find", "Text to find:", "Text not found: %1", "Page %1 of %2", "Printing...", "The printer could not be started."};

using TextFn = const char* (*)(const char*);

struct Resources {
  void* handle = nullptr;
  TextFn fn = nullptr;
  std::array<QString, size_t(RptTextId::Count)> texts;
};

Resources& Res() {
  static Resources r;
  return r;
}

// The folder of this library: the language library is installed beside it (lib/kovandor, or bin/
// in the build tree). Asked of the loader, because a dlopen by bare name searches the caller's
// RUNPATH, and a sanitizer's interceptor in between makes the caller someone else.
QString OwnFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&LoadPrintResources), &info) || !info.dli_fname) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

}  // namespace

bool LoadPrintResources() {
  Resources& r = Res();
  if (!r.handle) {
    // By name, beside this library first (where it is installed), then beside the program, then
    // the library path.
    const QString dirs[] = {OwnFolder(),
                            QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString()};
    for (const QString& dir : dirs) {
      const QString beside = dir + QStringLiteral("/libkvprintres.so");
      if (!r.handle && !dir.isEmpty() && QFile::exists(beside))
        r.handle = dlopen(beside.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!r.handle) r.handle = dlopen("libkvprintres.so", RTLD_NOW | RTLD_LOCAL);
    if (!r.handle) return false;
  }
  auto fn = reinterpret_cast<TextFn>(dlsym(r.handle, "kvprintres_text"));
  if (!fn) return false;
  r.fn = fn;
  for (size_t i = 0; i < kKeys.size(); ++i) {
    const char* t = fn(kKeys[i]);
    r.texts[i] = t ? QString::fromUtf8(t) : QString();
  }
  return true;
}

void FreePrintResources() {
  Resources& r = Res();
  for (QString& t : r.texts) t.clear();
  r.fn = nullptr;
  if (r.handle) dlclose(r.handle);
  r.handle = nullptr;
}

QString RptText(RptTextId id) {
  const auto i = size_t(id);
  if (i >= kKeys.size()) return {};
  const QString& t = Res().texts[i];
  return t.isEmpty() ? QString::fromUtf8(kBuiltIn[i]) : t;
}

}  // namespace kv

namespace kv {

QString PrintResText(const char* key, const char* builtIn) {
  if (const TextFn fn = Res().fn) {
    const char* t = fn(key);
    if (t && *t) return QString::fromUtf8(t);
  }
  return QString::fromUtf8(builtIn);
}

}  // namespace kv
