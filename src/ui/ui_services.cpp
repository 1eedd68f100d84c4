#include "ui/ui_services.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>

// The icon (":/icon.svg") sits in this static library; registering it here,
// in a file every window program links, keeps it from being dropped.
static int InitVarnokResources() {
  Q_INIT_RESOURCE(resources);
  return 0;
}
[[maybe_unused]] static const int kVarnokResources = InitVarnokResources();

namespace varnok {

namespace {

class BoxPrompter : public Prompter {
 public:
  bool AskYesNo(QWidget* parent, const QString& text, const QString& title) override {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
  }
  bool AskWarning(QWidget* parent, const QString& text, const QString& title) override {
    return QMessageBox::warning(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
  }
  void ShowStop(QWidget* parent, const QString& text, const QString& title) override {
    QMessageBox::critical(parent, title, text, QMessageBox::Ok);
  }
};

class ShellOpener : public DesktopOpener {
 public:
  bool Open(const QUrl& url) override {
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) return false;
    return QDesktopServices::openUrl(url);
  }
};

}  // namespace

Prompter& DefaultPrompter() {
  static BoxPrompter p;
  return p;
}

DesktopOpener& DefaultOpener() {
  static ShellOpener o;
  return o;
}

}  // namespace varnok
