// KVBKManager: the backup manager; the first argument, a backup file, is opened.
#include <QApplication>

#include <clocale>

#include "KVBKManager/kvbkmanmain.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName("KVBK Manager");
  kv::TfrmKVBKManager w;
  w.show();
  w.FormCreate(QApplication::arguments().mid(1));
  return app.exec();
}
