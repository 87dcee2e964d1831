/*
 * Turns the tab-separated menu text into item records whose strings are pointers into one buffer,
 * so no field is copied by itself. ParseMenuTable does the work on a given text and buffer;
 * MainMenuItems runs it once on the built-in table and keeps both for the life of the program. A
 * row that breaks the format ends the program through BadTable.
 */
#include "ui/menutable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <utility>

namespace kv {

namespace {

constexpr std::pair<std::string_view, unsigned> kFlagWords[] = {
    {"submenu", mfSubmenu},     {"maintainer", mfMaintainer}, {"never-shown", mfNeverShown},
    {"separator", mfSeparator}, {"workspace", mfWorkspace},   {"no-toolbar", mfNoToolbar},
    {"disabled", mfDisabled},   {"checked", mfChecked},
};

[[noreturn]] void BadTable(size_t line, std::string_view what) {
  // The table is built into the program: a fault in it is ours and must not pass unseen.
  std::fprintf(stderr, "menutable.tsv line %zu: %.*s\n", line, static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace

std::vector<TMenuItemDef> ParseMenuTable(std::string_view text, std::string& store) {
  // The fields point into store: the text with every tab and line end made a terminating zero.
  store.assign(text);
  // Characters are replaced one for one, so an offset in text is the same offset in store.
  for (char& c : store)
    if (c == '\t' || c == '\n' || c == '\r') c = '\0';
  std::vector<TMenuItemDef> items;
  size_t at = 0, line = 0;
  while (at < text.size()) {
    // Blank rows and rows starting with # are counted too, so a reported number matches the file.
    ++line;
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view row = text.substr(at, end - at);
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    const size_t first = at;
    at = end + 1;
    if (row.empty() || row.front() == '#') continue;
    // Up to seven fields; the ones missing at the end are empty.
    const char* field[7];
    size_t count = 0, from = 0;
    for (;;) {
      const size_t tab = row.find('\t', from);
      if (count == 7) BadTable(line, "more than seven fields");
      // For a row "a", tab, "b" at offset 10, the fields start at store + 10 and store + 12. Rows
      // are split by the tabs of text, since those in store are already zeros.
      field[count++] = store.data() + first + from;
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    // Missing fields point to a literal, which needs no room in store.
    for (size_t k = count; k < 7; ++k) field[k] = "";
    if (!*field[0]) BadTable(line, "an item without a name");
    unsigned flags = 0;
    std::string_view words = field[4];
    while (!words.empty()) {
      const size_t blank = words.find(' ');
      const std::string_view w = words.substr(0, blank);
      // Without a blank this was the last word, and emptying words ends the loop. Several blanks
      // in a row give empty words, which are skipped.
      words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
      if (w.empty()) continue;
      const auto f = std::find_if(std::begin(kFlagWords), std::end(kFlagWords), [&](const auto& e) { return e.first == w; });
      if (f == std::end(kFlagWords)) BadTable(line, w);
      // "submenu workspace" gives 1 | 16 = 17.
      flags |= f->second;
    }
    items.push_back({field[0], field[1], field[2], field[3], flags, field[5], field[6]});
  }
  return items;
}

const std::vector<TMenuItemDef>& MainMenuItems() {
  // The items point into store, so it must be static as well and stay unchanged after the parse.
  static std::string store;
  static const std::vector<TMenuItemDef> items = ParseMenuTable(kMenuTableText, store);
  return items;
}

const std::vector<TToolbarDef>& MainToolbars() {
  static const std::vector<TToolbarDef> bars = {
      {"TBMunkater", "Munkaterület", "mnuMunkater", false},
      {"TBTools", "Eszközök", "mnuEszkozok", false},
      {"TBSzamitasok", "Számítások", "mnuSzamitasok", true},
      {"TBKoord", "Koordináták", "mnuKoord", true},
      {"TBMjk", "Mérsési jegyzőkönyv", "mnuJkv", true},
      {"TBVizsgalatok", "Vizsgálatok", "mnuVizsg", true},
  };
  return bars;
}

}  // namespace kv
