#include "uilang/qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "uilang/numberfield.h"

namespace kv {

QTranslator* LoadQtTranslation(const QString& folder) {
  const QString dir = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  const QLocale hu(QLocale::Hungarian, QLocale::Hungary);
  // Dates and names of days and months in Hungarian. Numbers keep the program's "." wherever the
  // program formats them itself, and the number boxes by their own rule.
  QLocale::setDefault(hu);
  InstallNumberBoxRule();
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(hu, "qtbase", "_", dir)) {
    delete translator;
    return nullptr;
  }
  QCoreApplication::installTranslator(translator);
  return translator;
}

}  // namespace kv
