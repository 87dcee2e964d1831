// The open and save dialogs that core commands ask through the port (core/filedialog.h).
#pragma once

#include <QString>

#include <string>

namespace kv {

class QtUiPort;

// "Leírás (*.a)|*.a|Más (*.b;*.c)|*.b;*.c" as Qt's filter text "Leírás (*.a);;Más (*.b *.c)".
QString QtFileFilter(const std::string& filter);

void RegisterFileDialogs(QtUiPort& port);

}  // namespace kv
