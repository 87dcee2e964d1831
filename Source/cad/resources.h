// Resources built into the program (Res/kovandor.qrc): fonts of the plan view, block snippets.
#pragma once

#include <string>

namespace kv {

// Copies the resource resName of type resType ("fnt", "dxf"...) into stream; a resource that
// does not exist leaves stream empty. The resources live in the program itself, so moduleFile
// names nothing that is read.
void LoadResourceStream(const std::string& moduleFile, const std::string& resType, const std::string& resName,
                        std::string& stream);

}  // namespace kv
