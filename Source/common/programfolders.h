// Where the running program is, and where it finds its resources: the same answer for every
// program of the suite, installed or run from the build tree.
#pragma once

#include <string>

namespace kv {

// The folder of the running program file with a trailing "/" ("./" when the system does not say).
std::string ProgramFolder();

// The folder of the resources (tips archive, national point tables, title-page template, the
// deployment settings) with a trailing "/". Installed, they are in share/kovandor beside the
// programs' bin/ folder; the build tree keeps them beside the programs. Nothing else is searched,
// so a moved installation finds its own files and never a build folder's.
std::string ResourceFolder();
// The same choice for the program folder programFolder (with or without a trailing "/").
std::string ResourceFolderOf(const std::string& programFolder);

}  // namespace kv
