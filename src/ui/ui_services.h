// Message boxes and the desktop opener behind one small interface each, so
// tests can answer the questions and see the failures without a desktop.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QUrl>

#include <memory>

class QAbstractButton;
class QButtonGroup;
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
  // The same while a run goes on: the box must not hold the run.
  virtual void ShowStopNoWait(QWidget* parent, const QString& text, const QString& title) {
    ShowStop(parent, text, title);
  }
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

// Japanese for Qt's own texts (message-box buttons, the text boxes' context
// menus): the system's Qt translations where installed, and underneath them
// a small built-in table so that no English shows without them. Call once,
// after the application object exists.
void InstallJapaneseTranslations();

// Enter and the keypad's Enter press `button` while it has the focus, as
// Space does.
void PressOnEnter(QAbstractButton* button);

// Tab stops at a group's checked button only; the others keep their click.
void TabToCheckedOnly(const QButtonGroup* group);

// A text file shown read-only in a window of the program's own, for when
// the desktop has no program to open it: `cp932` decodes it as the log file
// is written. The window deletes itself on closing; nullptr when the file
// cannot be read.
QWidget* ShowTextViewer(QWidget* parent, const QString& path, bool cp932, const QString& title,
                        const QString& objectName);

// The real ones: QMessageBox and QDesktopServices.
Prompter& DefaultPrompter();
DesktopOpener& DefaultOpener();

}  // namespace varnok
