// kovandor: the main program. Start-up in order: splash, the write test of the settings folder,
// the default settings files, the long-lived windows, the tips window and the workspace chooser;
// the window's close saves the workspace and the settings. SIGTERM, SIGHUP and SIGINT close the
// window the same way; the program then ends with the signal's status.
//
// Maintainer options: -KARBANTARTO (any case) shows the developer items; --screenshot <file>
// saves a picture of the main window once it is up and ends the program (no tips, no chooser);
// --workspace <name> opens that workspace in place of the chooser.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPainter>
#include <QScreen>
#include <QSplashScreen>
#include <QThread>
#include <QTimer>

#include <clocale>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/fileutils.h"
#include "common/gama_debug.h"
#include "common/inifile.h"
#include "common/uiport.h"
#include "core/hibahatar.h"
#include "core/options.h"
#include "companions/kvrt/kvrt.h"
#include "ui/closesignals.h"
#include "ui/mainwindows.h"
#include "ui/qtuiport.h"
#include "ui/startup.h"
#include "ui/tfrmkovandor.h"
#include "ui/tfrmsurface.h"
#include "ui/version.h"

namespace fs = std::filesystem;

namespace {

// Every exception that reaches the event loop is shown; the program goes on.
class KvApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* e) override {
    try {
      return QApplication::notify(receiver, e);
    } catch (const std::exception& ex) {
      kv::MsgError(ex.what());
    } catch (...) {
      kv::MsgError("Váratlan hiba történt.");
    }
    return false;
  }
};

QPixmap SplashPicture() {
  QPixmap pm(480, 338);
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(160, 160, 160), 2));
  p.drawRect(QRectF(1, 1, 478, 336));
  // A survey mark: a triangle over a cross-hair.
  p.setPen(QPen(QColor(59, 110, 165), 4));
  p.drawPolygon(QPolygonF({QPointF(60, 230), QPointF(130, 100), QPointF(200, 230)}));
  p.drawEllipse(QPointF(130, 185), 18, 18);
  p.drawLine(130, 150, 130, 220);
  p.drawLine(95, 185, 165, 185);
  QFont f("Arial");
  f.setPixelSize(27);
  f.setBold(true);
  f.setItalic(true);
  p.setFont(f);
  p.setPen(QColor(192, 192, 192));
  p.drawText(QPoint(242, 152), kv::kAppTitle);
  p.setPen(Qt::black);
  p.drawText(QPoint(240, 150), kv::kAppTitle);
  uint16_t a = 0, b = 0, c = 0, d = 0;
  QString version = "### verzió ###";
  if (kv::GetFileVersionNumbers(a, b, c, d)) version = QString("v%1.%2.%3").arg(a).arg(b).arg(c);
  version += " ";
  QFont small("Arial");
  small.setPixelSize(14);
  p.setFont(small);
  p.drawText(QPoint(242, 178), version);
  return pm;
}

void Pause(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
}

}  // namespace

int main(int argc, char** argv) {
  kv::DebugInit();
  KvApplication app(argc, argv);
  // Numbers are written and read with "." whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  // Qt's own dialogs and messages in Hungarian where Qt's translations are installed.
  kv::LoadQtTranslation();

  std::vector<std::string> args;
  std::string screenshot, workspace, template_;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--screenshot" && i + 1 < argc) {
      screenshot = argv[++i];
      continue;
    }
    if (std::string(argv[i]) == "--workspace" && i + 1 < argc) {
      workspace = argv[++i];
      continue;
    }
    // A title-page template named on the command line (a file manager's "open with") opens in
    // the template designer once the main window is up.
    if (const std::string a = argv[i]; template_.empty() && a.size() > 5 && a[0] != '-' &&
                                       QString::fromStdString(a.substr(a.size() - 5)).toLower() == ".kvrt") {
      template_ = a;
      continue;
    }
    args.emplace_back(argv[i]);
  }
  kv::SetMaintainerMode(kv::HasMaintainerSwitch(args));

  kv::QtUiPort port;
  kv::SetUiPort(&port);
  kv::RegisterProgramDialogs(port);

  // 1-2. splash
  auto* splash = new QSplashScreen(SplashPicture());
  splash->setWindowOpacity(192.0 / 255.0);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  splash->show();
  QApplication::processEvents();
  Pause(screenshot.empty() ? 2000 : 0);

  // 3. the settings folder must be writable. The installation provides it: a package cannot make
  // a folder in every home, so the installer of the default settings files makes it at the first
  // start of each user, and runs here already when the folder is missing altogether.
  const fs::path settings = kv::SettingsFolder();
  const std::string folder = kv::ProgramFolder();
  const std::string installer = kv::HelperFolderOf(folder) + kv::kInstallerName;
  const std::string password = kv::InstallerPassword();
  kv::InstallStep installed = kv::InstallStep::NotNeeded;
  std::error_code gone;
  if (!fs::exists(fs::symlink_status(settings, gone))) installed = kv::InstallDefaultSettings(settings, installer, password);
  if (installed != kv::InstallStep::CannotStart && !kv::SettingsFolderWritable(settings)) {
    QApplication::restoreOverrideCursor();
    splash->hide();
    kv::MsgError(kv::SettingsFolderMessage(settings));
    delete splash;
    return 0;
  }
  // 4. the decimal separator: this system keeps no regional key; numbers always use ".".
  // 5. default settings files
  if (installed != kv::InstallStep::CannotStart) installed = kv::InstallDefaultSettings(settings, installer, password);
  if (installed == kv::InstallStep::CannotStart) {
    QApplication::restoreOverrideCursor();
    splash->hide();
    kv::MsgErrorCaption("Váratlan hiba történt. Kérem telepítse újra az alkalmazást!", "Kovandor - HIBA");
    delete splash;
    return 1;
  }
  kv::Hibahatar = kv::THibahatar(settings / "hibahatarok.ini");
  // 6.
  QApplication::setApplicationName(kv::kAppTitle);
  QApplication::setWindowIcon(kv::AppIcon());
  // No display name: Qt would append it to every title, and the titles name the program already.

  int rc = 0;
  std::unique_ptr<kv::TfrmSurface> surface;
  // The signal whose close ended the program (0: none, or the close was refused).
  int closedBySignal = 0;
  try {
    // 7. the long-lived windows, in their order
    QPointer<kv::TfrmKovandor> main = kv::CreateMainWindows(port, surface, [splash] { splash->hide(); });
    // Logout, shutdown or `kill`: the same close as "Kilépés", from the event loop. Dialogs left
    // open are cancelled so that the close can come.
    main->onCloseRefused = [&closedBySignal] { closedBySignal = 0; };
    kv::TCloseSignals closeSignals([&closedBySignal, &main](int sig) {
      closedBySignal = sig;
      if (main) main->RequestClose(true);
      else QCoreApplication::quit();
    });

    // 8.
    QApplication::restoreOverrideCursor();
    main->show();

    if (!workspace.empty()) main->OpenWorkspaceByName(workspace);
    if (!screenshot.empty()) {
      QTimer::singleShot(800, main, [main, screenshot] {
        main->grab().save(QString::fromStdString(screenshot));
        main->close();
      });
    } else if (!template_.empty()) {
      QTimer::singleShot(0, main, [main, template_] { kvrtedit(main, template_.c_str()); });
    } else if (workspace.empty()) {
      // 9. tips
      if (kv::TipsAtStart()) main->showTips();
      // 11. the workspace chooser
      main->mnuMegnyitMunkaterClick();
    }
    delete splash;
    splash = nullptr;
    // 13.
    rc = app.exec();
  } catch (const std::exception& e) {
    delete splash;
    kv::MsgError(e.what());
    rc = 1;
  }
  kv::SetUiPort(nullptr);
  if (closedBySignal) kv::ExitWithSignalStatus(closedBySignal);
  return rc;
}
