// KVBKManager: the backup manager; the first argument, a backup file, is opened.
#include <QApplication>

#include <clocale>

#include "uilang/qttranslation.h"
#include "KVBKManager/kvbkmanmain.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Qt's own dialogs and buttons in Hungarian, as in the main program.
  kv::LoadQtTranslation();
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName("KVBK Manager");
  kv::TfrmKVBKManager w;
  w.show();
  w.FormCreate(QApplication::arguments().mid(1));
  return app.exec();
}
