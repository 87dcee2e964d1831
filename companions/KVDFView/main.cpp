// KVDF Viewer: the print preview as a program of its own. The first argument, when it names an
// existing file, is opened at start; several copies may run side by side.
#include <QApplication>
#include <QMessageBox>

#include "uilang/messagebox.h"
#include "uilang/qttranslation.h"
#include "common/uiport.h"
#include "report/frpnyomtat.h"
#include "report/rpttexts.h"

namespace {

// The viewer's messages are plain boxes over its window.
class ViewerPort : public kv::UiPort {
 public:
  void Message(kv::MsgKind kind, const std::string& text, const std::string& caption) override {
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
  int rc = 0;
  {
    kv::TfrmFrpPrint w;
    kv::StartKvdfViewer(w, QApplication::arguments());
    w.setWindowState(w.windowState() | Qt::WindowMaximized);
    w.show();
    QObject::connect(&w, &QDialog::finished, &app, &QApplication::quit);
    rc = app.exec();
  }
  kv::FreePrintResources();
  kv::SetUiPort(nullptr);
  return rc;
}
