// Exceptions of the core. Their text is shown to the user as it stands ("Kovandor - Hiba").
#pragma once

#include <stdexcept>
#include <string>

namespace kv {

// A file whose content is damaged or not of the expected kind.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that cannot be opened, read or written.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reason of a failed system call (an errno value) in Hungarian, for the messages the user
// reads ("hozzáférés megtagadva", not the system's English "Permission denied").
std::string ErrnoText(int err);

}  // namespace kv
