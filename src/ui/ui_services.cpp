#include "ui/ui_services.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QSpacerItem>
#include <QStyle>

// The icon (":/icon.svg") sits in this static library; registering it here,
// in a file every window program links, keeps it from being dropped.
static int InitVarnokResources() {
  Q_INIT_RESOURCE(resources);
  return 0;
}
[[maybe_unused]] static const int kVarnokResources = InitVarnokResources();

namespace varnok {

int TitleBarWidth(const QWidget* window, const QString& title) {
  // The window manager draws the title; its font is usually a bold face of
  // about the application's size, and the icon and the buttons are about as
  // wide as the bar is high.
  QFont bold = window->font();
  bold.setBold(true);
  const int bar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
  return QFontMetrics(bold).horizontalAdvance(title) + 4 * bar;
}

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                            const QString& title, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton) {
  auto box = std::make_unique<QMessageBox>(icon, title, text, buttons, parent);
  box->setDefaultButton(defaultButton);
  // QMessageBox sizes itself from its contents and ignores a minimum width;
  // a spacer across its grid widens it.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    grid->addItem(new QSpacerItem(TitleBarWidth(box.get(), title), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  return box;
}

namespace {

class BoxPrompter : public Prompter {
 public:
  bool AskYesNo(QWidget* parent, const QString& text, const QString& title) override {
    return Ask(parent, QMessageBox::Question, text, title);
  }
  bool AskWarning(QWidget* parent, const QString& text, const QString& title) override {
    return Ask(parent, QMessageBox::Warning, text, title);
  }
  void ShowStop(QWidget* parent, const QString& text, const QString& title) override {
    MakeMessageBox(parent, QMessageBox::Critical, text, title, QMessageBox::Ok, QMessageBox::Ok)->exec();
  }

 private:
  static bool Ask(QWidget* parent, QMessageBox::Icon icon, const QString& text, const QString& title) {
    auto box = MakeMessageBox(parent, icon, text, title, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return box->exec() == QMessageBox::Yes;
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
