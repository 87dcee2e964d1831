// The file open and save dialogs that core commands ask through the user-interface port.
#pragma once

#include <string>

namespace kv {

extern const char* const kDlgFileOpen;  // "FileOpen"
extern const char* const kDlgFileSave;  // "FileSave"

struct FileDialogRequest {
  std::string title;
  std::string filter;      // "Leírás (*.kit)|*.kit", pairs separated by "|"
  std::string defaultExt;  // ".kit": added to a name typed without it
  std::string folder;      // initial folder
  std::string fileName;    // proposed name
  bool overwritePrompt = false;  // the save dialog asks before choosing an existing file
  int filterIndex = 0;           // 1-based filter shown first; 0 the first one
};

struct FileDialogAnswer {
  bool ok = false;
  std::string fileName;  // full name when ok
  int filterIndex = 0;   // 1-based filter the user left chosen (0 when unknown)
};

// Asks the dialog; false (name untouched) when cancelled.
bool RunFileOpenDialog(const FileDialogRequest& request, std::string& fileName);
bool RunFileSaveDialog(const FileDialogRequest& request, std::string& fileName);

}  // namespace kv
