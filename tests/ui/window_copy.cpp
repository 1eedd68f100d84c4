// The window program as shipped, started by test_window_program and told
// what to report on its standard output once the window shows:
//   window_copy boxes        the message box the start showed ("box: TITLE|TEXT"
//                            or "box: none"), then ends without saving
//   window_copy raise        minimises the window, says "ready", and says
//                            "raised" and ends when another copy raised it
//   window_copy geometry [X Y W H]
//                            says "geometry X Y W H" of the window, moves it
//                            there when given, and closes it as the user does
#include <QApplication>
#include <QEvent>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/window_program.h"

namespace {

void Say(const QString& line) {
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

// Ends at once: nothing is saved and no box is waited for.
[[noreturn]] void End() {
  std::fflush(stdout);
  std::_Exit(0);
}

class Raised : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::WindowStateChange && !static_cast<QWidget*>(o)->isMinimized()) {
      Say(QStringLiteral("raised"));
      End();
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* mode = argv[1];
  int given[4] = {};
  const bool place = argc == 6;
  for (int i = 0; place && i < 4; ++i) given[i] = std::atoi(argv[2 + i]);
  int qtArgc = 1;
  return varnok::RunWindowProgram(qtArgc, argv, [&](varnok::Form1& form) {
    if (!std::strcmp(mode, "boxes")) {
      // A box the start showed runs its own loop, in which this is called.
      QString seen = QStringLiteral("none");
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
          seen = box->windowTitle() + QLatin1Char('|') + box->text();
        }
      }
      Say(QStringLiteral("box: ") + seen);
      End();
    }
    if (!std::strcmp(mode, "raise")) {
      form.installEventFilter(new Raised(&form));
      form.showMinimized();
      Say(QStringLiteral("ready"));
      return;
    }
    const QRect r = form.geometry();
    Say(QStringLiteral("geometry %1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
    if (place) form.setGeometry(given[0], given[1], given[2], given[3]);
    form.close();
  });
}
