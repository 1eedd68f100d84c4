// Message boxes and the desktop opener behind one small interface each, so
// tests can answer the questions and see the failures without a desktop.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QUrl>

#include <memory>

class QWidget;

namespace varnok {

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Yes and No, question icon, No the default. True for Yes.
  virtual bool AskYesNo(QWidget* parent, const QString& text, const QString& title) = 0;
  // Yes and No, warning icon, No the default (the abort question). True for Yes.
  virtual bool AskWarning(QWidget* parent, const QString& text, const QString& title) = 0;
  // OK only, stop icon.
  virtual void ShowStop(QWidget* parent, const QString& text, const QString& title) = 0;
};

class DesktopOpener {
 public:
  virtual ~DesktopOpener() = default;
  // Opens a local file or a web address with the desktop's program. False on
  // failure; a local file that does not exist counts as a failure, since the
  // desktop's opener does not report it.
  virtual bool Open(const QUrl& url) = 0;
};

// A message box as the prompter shows it: at least as wide as its title
// needs, since a box only as wide as its text would cut a longer title.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                            const QString& title, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton);

// The width a window's title bar needs for `title`: the text in a bold
// face, the icon, the close box and their margins.
int TitleBarWidth(const QWidget* window, const QString& title);

// The real ones: QMessageBox and QDesktopServices.
Prompter& DefaultPrompter();
DesktopOpener& DefaultOpener();

}  // namespace varnok
