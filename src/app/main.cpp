// varnoksim: the window program. It works on the files of its current
// directory, as one copy at a time.
#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <cstdlib>

#include "runs/workdir.h"
#include "ui/mainwindow.h"
#include "ui/ui_services.h"

namespace {

QString InstanceLockPath() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  return QDir(dir).absoluteFilePath("varnoksim.lock");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("VarnokSIM");

  // A second copy ends at once and silently. The lock never goes stale by
  // age (a run can take hours); a crashed holder is detected by its pid.
  QLockFile instance(InstanceLockPath());
  instance.setStaleLockTime(0);
  if (!instance.tryLock(0)) return 0;

  varnok::Form1 form;
  try {
    form.Form_Load();
  } catch (const varnok::DirectoryBusy&) {
    // The command-line tool may be working on the same files.
    varnok::DefaultPrompter().ShowStop(
        nullptr, QString::fromUtf8("作業ディレクトリ %1 は別の VarnokSIM が使用中です。").arg(QDir::currentPath()),
        "VarnokSIM");
    return 3;
  } catch (const varnok::DirectoryError& ex) {
    varnok::DefaultPrompter().ShowStop(
        nullptr,
        QString::fromUtf8("作業ディレクトリ %1 を開けません（%2）。").arg(QDir::currentPath(), QString::fromUtf8(ex.what())),
        "VarnokSIM");
    return 1;
  } catch (const varnok::DataFileError& ex) {
    varnok::DefaultPrompter().ShowStop(nullptr, QString::fromUtf8(ex.what()), "VarnokSIM");
    return 1;
  }
  form.show();

  // Unattended check of the real program (the smoke test): press the start
  // button once, then close the window as the user would.
  if (const char* autorun = std::getenv("VARNOKSIM_AUTORUN"); autorun && *autorun == '1') {
    QTimer::singleShot(0, &form, [&form] {
      form.findChild<QPushButton*>("Command1")->click();
      form.close();
    });
  }
  return app.exec();
}
