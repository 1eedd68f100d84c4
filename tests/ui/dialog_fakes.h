// Scripted message boxes and desktop opener for the window tests.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include "ui/ui_services.h"

namespace varnok::testing {

// The parent is a bare pointer, kept for comparing; it does not keep the widget alive.
struct Shown {
  QWidget* parent;
  QString text;
  QString title;
};

// Each call is recorded and returns at once, so no test waits on a real box. Set the answer before
// the action that asks; left alone, it declines.
class FakePrompter : public Prompter {
 public:
  bool answer = false;  // the answer to every question
  QList<Shown> questions, warnings, stops;

  bool AskYesNo(QWidget* parent, const QString& text, const QString& title) override {
    questions.append({parent, text, title});
    return answer;
  }
  bool AskWarning(QWidget* parent, const QString& text, const QString& title) override {
    warnings.append({parent, text, title});
    return answer;
  }
  void ShowStop(QWidget* parent, const QString& text, const QString& title) override {
    stops.append({parent, text, title});
  }
};

class FakeOpener : public DesktopOpener {
 public:
  bool result = true;
  QList<QUrl> opened;

  bool Open(const QUrl& url) override {
    // Recorded before the result is returned, so a refused open still leaves its address here.
    opened.append(url);
    return result;
  }
};

}  // namespace varnok::testing
