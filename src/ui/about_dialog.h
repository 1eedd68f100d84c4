// frmAbout, the About box, and the Help menu's readme command.
//
// Object names: "frmAbout", "picIcon", "Label1_0" .. "Label1_4", "Label2".
#pragma once

#include <QDialog>
#include <QLabel>

#include <array>

#include "ui/ui_services.h"

namespace varnok {

inline constexpr const char* kVersionText = VARNOK_VERSION;

// A label that reports a click (mouse button released over it).
class LinkLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
};

// True for an address a browser can reach: http or https with a host that
// is not one of the names kept for examples and tests (example.org, .com,
// .net and what lies under them; the .example, .invalid, .test and
// .localhost domains).
bool IsRealWebAddress(const QString& address);

// The build's web address (the About box's link).
QString BuildWebAddress();

class FrmAbout : public QDialog {
  Q_OBJECT

 public:
  // The link opens `webAddress` when it is a real one; otherwise it opens
  // the user guide readme.txt as the readme command does, and says so.
  explicit FrmAbout(QWidget* parent = nullptr, DesktopOpener& opener = DefaultOpener(),
                    Prompter& prompter = DefaultPrompter(), const QString& webAddress = BuildWebAddress());

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Form_Load();
  void Label2_Click();

  DesktopOpener& opener_;
  Prompter& prompter_;
  bool opensWeb_ = false;
  QLabel* picIcon = nullptr;
  std::array<QLabel*, 5> Label1{};
  LinkLabel* Label2 = nullptr;
};

// mnuReadme_Click: hands "readme.txt" of the current directory to the
// desktop's program; a stop message when that fails or the file is missing.
void OpenReadme(QWidget* parent, DesktopOpener& opener, Prompter& prompter, bool running = false);

}  // namespace varnok
