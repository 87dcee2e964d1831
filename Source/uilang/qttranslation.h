// Qt's own texts (file dialogs, standard buttons, its messages) in Hungarian, the same way in
// every program of the suite.
#pragma once

#include <QString>

class QTranslator;

namespace kv {

// Installs Qt's Hungarian base translation from folder (Qt's translations folder when empty)
// into the application and makes Hungarian the widgets' locale for dates, month and day names;
// the number boxes keep the decimal point (InstallNumberBoxRule).
// Gives the installed translator (owned by the application), or null when none was found: a
// missing file leaves Qt's English texts and is no error.
QTranslator* LoadQtTranslation(const QString& folder = QString());

}  // namespace kv
