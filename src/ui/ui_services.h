// Message boxes and the desktop opener behind one small interface each, so
// tests can answer the questions and see the failures without a desktop.
#pragma once

#include <QString>
#include <QUrl>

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

// The real ones: QMessageBox and QDesktopServices.
Prompter& DefaultPrompter();
DesktopOpener& DefaultOpener();

}  // namespace varnok
