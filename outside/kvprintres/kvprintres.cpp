// Hungarian texts of the report layer's own user interface, asked for by key.
#include <cstring>

namespace {

struct Entry {
  const char* key;
  const char* text;
};

constexpr Entry kTexts[] = {
    {"SearchCaption", "Keresés"},
    {"SearchPrompt", "Keresett szöveg:"},
    {"SearchNotFound", "A keresett szöveg nem található: %1"},
    {"PageOfPages", "%1. oldal / %2"},
    {"Printing", "Nyomtatás..."},
    {"PrintFailed", "A nyomtató nem indítható."},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* kvprintres_text(const char* key) {
  if (!key) return nullptr;
  for (const Entry& e : kTexts)
    if (std::strcmp(e.key, key) == 0) return e.text;
  return nullptr;
}
