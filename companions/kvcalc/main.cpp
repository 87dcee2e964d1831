// kvcalc: the calculator that the main program starts with "-Kovandor" and closes when it ends.
#include <QApplication>

#include <clocale>

#include "uilang/qttranslation.h"
#include "kvcalc/calculator.h"
#include "shared/companionserver.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Qt's own dialogs and buttons in Hungarian, as in the main program.
  kv::LoadQtTranslation();
  std::setlocale(LC_NUMERIC, "C");
  if (!kv::StartedByKovandor(argc, argv)) return 0;
  QApplication::setApplicationName("KVCalc");
  kv::TfrmKovandorCalc w;
  new kv::CompanionServer(&w, "TfrmKovandorCalc");  // a child of the window
  w.show();
  return app.exec();
}
