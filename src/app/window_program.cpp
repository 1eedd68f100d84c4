#include "app/window_program.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include "jobs/exit_status.h"
#include "runs/workdir.h"
#include "ui/mainwindow.h"
#include "ui/startup_messages.h"
#include "ui/ui_services.h"

namespace varnok {

namespace {

QString InstanceLockPath() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  return QDir(dir).absoluteFilePath("varnoksim.lock");
}

// The running copy listens here; a second copy knocks to have it raised.
QString InstanceServerName() { return InstanceLockPath() + QStringLiteral(".sock"); }

void RaiseRunningCopy() {
  QLocalSocket knock;
  knock.connectToServer(InstanceServerName());
  if (knock.waitForConnected(1000)) {
    knock.write("raise\n");
    knock.waitForBytesWritten(1000);
  }
}

}  // namespace

int RunWindowProgram(int argc, char** argv, const std::function<void(Form1&)>& started) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("VarnokSIM");
  // The Wayland app id, by which the desktop finds the menu entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral(VARNOK_APP_ID));
  QApplication::setOrganizationName("VarnokSIM");
  InstallJapaneseTranslations();
  QApplication::setWindowIcon(QIcon(":/icon.svg"));

  // A second copy ends at once and silently. The lock never goes stale by
  // age (a run can take hours); a crashed holder is detected by its pid.
  QLockFile instance(InstanceLockPath());
  instance.setStaleLockTime(0);
  // A second copy raises the running window and ends.
  if (!instance.tryLock(0)) {
    RaiseRunningCopy();
    return ExitCode(Exit::Ok);
  }

  Form1 form;
  try {
    form.Form_Load();
  } catch (const DirectoryBusy& ex) {
    DefaultPrompter().ShowStop(nullptr, DirectoryBusyMessage(ex, QDir::currentPath()), "VarnokSIM");
    return ExitCode(Exit::Locked);
  } catch (const DirectoryError& ex) {
    DefaultPrompter().ShowStop(nullptr, DirectoryErrorMessage(ex, QDir::currentPath()), "VarnokSIM");
    return ExitCode(Exit::DataError);
  } catch (const DataFileError& ex) {
    DefaultPrompter().ShowStop(nullptr, DataFileMessage(ex, QDir::currentPath()), "VarnokSIM");
    return ExitCode(Exit::DataError);
  }
  // The size and place the window had when it last closed.
  QSettings settings;
  form.restoreGeometry(settings.value(QStringLiteral("window/geometry")).toByteArray());
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &form, [&form] {
    QSettings().setValue(QStringLiteral("window/geometry"), form.saveGeometry());
  });
  form.show();
  QLocalServer knocks;
  QLocalServer::removeServer(InstanceServerName());  // left by a copy that crashed
  if (knocks.listen(InstanceServerName())) {
    QObject::connect(&knocks, &QLocalServer::newConnection, &form, [&knocks, &form] {
      while (QLocalSocket* s = knocks.nextPendingConnection()) {
        s->deleteLater();
        if (form.isMinimized()) form.showNormal();
        form.raise();
        form.activateWindow();
      }
    });
  }

  if (started) QTimer::singleShot(0, &form, [&form, &started] { started(form); });
  const int status = app.exec();
  // Quitting without the state saved is no success, as in the tool.
  return form.quitUnsaved() ? ExitCode(Exit::SaveFailed) : status;
}

}  // namespace varnok
