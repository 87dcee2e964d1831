// KVDF Viewer: the print preview as a program of its own. The first argument, when it names an
// existing file, is opened at start; several copies may run side by side.
//   KVDFView --screenshot <png> <document>   opens the document, saves a picture of the window
//   and ends: 0 when both were done, 1 when the document was refused (the reason on stderr; no
//   box waits for a click, since no one is there to give it).
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

#include "uilang/messagebox.h"
#include "uilang/qttranslation.h"
#include "common/uiport.h"
#include "report/frpnyomtat.h"
#include "report/rpttexts.h"

namespace {

// The viewer's messages are plain boxes over its window.
class ViewerPort : public kv::UiPort {
 public:
  bool unattended = false;
  void Message(kv::MsgKind kind, const std::string& text, const std::string& caption) override {
    if (unattended) {
      std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
      return;
    }
    const QString t = QString::fromStdString(text), c = QString::fromStdString(caption);
    QWidget* parent = QApplication::activeWindow();
    switch (kind) {
      case kv::MsgKind::Error: kv::ShowMessage(parent, QMessageBox::Critical, c, t); break;
      case kv::MsgKind::Warning: kv::ShowMessage(parent, QMessageBox::Warning, c, t); break;
      case kv::MsgKind::Info: kv::ShowMessage(parent, QMessageBox::Information, c, t); break;
      default: {
        QMessageBox box(QMessageBox::NoIcon, c, t, QMessageBox::Ok, parent);
        box.exec();
      }
    }
  }
  bool Question(const std::string& text, const std::string& caption) override {
    return QMessageBox::question(QApplication::activeWindow(), QString::fromStdString(caption),
                                 QString::fromStdString(text)) == QMessageBox::Yes;
  }
  void SetStatusText(const std::string& text) override { status_ = text; }
  std::string StatusText() const override { return status_; }
  bool PumpMessages() override {
    QApplication::processEvents();
    return false;
  }
  void ProgressBegin(const std::string&, int64_t) override {}
  bool ProgressStep(int64_t) override { return true; }
  void ProgressEnd() override {}
  std::any RunDialog(const std::string& name, const std::any&) override {
    throw std::runtime_error("A párbeszédablak nem érhető el a nézegetőben: " + name);
  }

 private:
  std::string status_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Qt's own dialogs and buttons in Hungarian, as in the main program.
  kv::LoadQtTranslation();
  QApplication::setApplicationName(QStringLiteral("KVDF Viewer"));
  QApplication::setApplicationDisplayName(QStringLiteral("KVDF Viewer"));
  ViewerPort port;
  kv::SetUiPort(&port);
  QStringList args = QApplication::arguments();
  QString screenshot;
  if (args.size() > 2 && args[1] == QLatin1String("--screenshot")) {
    screenshot = args[2];
    args.remove(1, 2);
    port.unattended = true;
  }
  int rc = 0;
  {
    kv::TfrmFrpPrint w;
    kv::StartKvdfViewer(w, args);
    w.setWindowState(w.windowState() | Qt::WindowMaximized);
    w.show();
    QObject::connect(&w, &QDialog::finished, &app, &QApplication::quit);
    if (!screenshot.isEmpty() && (args.size() < 2 || w.OpenedFile().isEmpty())) {
      std::fprintf(stderr, "KVDFView: %s\n", args.size() < 2 ? "no document to show" : "the document was not opened");
      rc = 1;
    } else {
      if (!screenshot.isEmpty()) {
        QTimer::singleShot(500, &w, [&w, &rc, screenshot] {
          if (!w.grab().save(screenshot)) rc = 1;
          w.close();
        });
      }
      const int loop = app.exec();
      if (rc == 0) rc = loop;
    }
  }
  kv::FreePrintResources();
  kv::SetUiPort(nullptr);
  return rc;
}
