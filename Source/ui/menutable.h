// The main window's menu: every item in one table (caption, shortcut, place, visibility rules).
// The main window builds its menu bar and toolbars from it; a command is bound to an item by name
// (TfrmKovandor::SetCommand), and an item without a command stays disabled.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

enum TMenuFlags : unsigned {
  mfSubmenu = 1u << 0,     // opens a submenu (its items name it as parent)
  mfMaintainer = 1u << 1,  // shown only in maintainer mode
  mfNeverShown = 1u << 2,  // held by the menu, never shown, on no toolbar
  mfSeparator = 1u << 3,   // a separator line goes before it
  mfWorkspace = 1u << 4,   // a top menu shown only while a workspace is open (with its toolbar)
  mfNoToolbar = 1u << 5,   // not put on the menu's toolbar
  mfDisabled = 1u << 6,    // disabled even when it has a command
  mfChecked = 1u << 7,     // a toggle
};

struct TMenuItemDef {
  const char* name;      // object name of the action or submenu
  const char* parent;    // the menu it belongs to; "" for a top menu of the menu bar
  const char* caption;   // "&" marks the access key
  const char* shortcut;  // key sequence in portable text, "" for none
  unsigned flags;
  const char* glyph;     // a short text drawn as the toolbar picture when there is no stock one
  const char* hint;      // status-bar hint, "" for none
};

// Top menus first, then every item in menu order: the table menutable.tsv, built into the program.
const std::vector<TMenuItemDef>& MainMenuItems();
// Reads a table in the form of menutable.tsv; the items' texts point into store, which must stay
// as it is while they are used. A malformed row (an unknown flag, more than seven fields, no
// name) stops the program naming its line: the table is built in, so that is our fault.
std::vector<TMenuItemDef> ParseMenuTable(std::string_view text, std::string& store);
// The text of menutable.tsv.
extern const char kMenuTableText[];

// The toolbars: object name, caption and the top menu whose items they show.
struct TToolbarDef {
  const char* name;
  const char* caption;
  const char* menu;
  bool workspace;  // shown only while a workspace is open
};
const std::vector<TToolbarDef>& MainToolbars();

}  // namespace kv
