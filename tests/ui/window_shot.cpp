// window_shot DIR OUT.png [GAMES]: starts the window in DIR, plays one normal
// run of GAMES games (default: the state file's own), and saves a picture of
// the window as the screen shows it. Used for the README's screenshot, under
// xvfb-run.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "ui/mainwindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fputs("usage: window_shot DIR OUT.png [GAMES]\n", stderr);
    return 2;
  }
  const QString out = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[2]));
  if (!QDir::setCurrent(QString::fromLocal8Bit(argv[1]))) return 1;
  varnok::Form1 form;
  form.Form_Load();
  if (argc > 3) form.engine().lngCfg[varnok::cfgNormalGames] = std::atoll(argv[3]);
  form.show();
  QTimer::singleShot(200, &form, [&] {
    form.findChild<QPushButton*>("Command1")->click();
    QTimer::singleShot(500, &form, [&] {
      const QPixmap shot = form.screen()->grabWindow(form.winId());
      app.exit(shot.save(out) ? 0 : 1);
    });
  });
  return app.exec();
}
