// kvkiolvas: the PSION/GeoCode read-out, started by the main program with "-Kovandor" and the
// workspace folder, where its save dialog opens.
#include <QApplication>

#include <clocale>

#include "uilang/qttranslation.h"
#include "kvkiolvas/ukiolvas.h"
#include "shared/companionserver.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Qt's own dialogs and buttons in Hungarian, as in the main program.
  kv::LoadQtTranslation();
  std::setlocale(LC_NUMERIC, "C");
  if (!kv::StartedByKovandor(argc, argv)) return 0;
  QApplication::setApplicationName("Kovandor - PSION/GeoCode kiolvasó");
  kv::TfrmKVKiolvas w(argc > 2 ? argv[2] : "");
  new kv::CompanionServer(&w, "TfrmKVKiolvas");  // a child of the window
  w.show();
  return app.exec();
}
