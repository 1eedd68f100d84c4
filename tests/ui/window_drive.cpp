// window_drive DIR [--games N] [--fast] [--seed S] [--log OUT.txt] [--shot OUT.png]
// Starts the window in DIR, presses the start button once (a normal run of N
// games, or the state file's own run), prints how long the run took and how
// large the log box became, and can write the log box's text (UTF-8, CR LF)
// and save a picture of the window. Used for
// the README's screenshot and figures; nothing is saved in DIR.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

#include "ui/mainwindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fputs("usage: window_drive DIR [--games N] [--fast] [--seed S] [--log OUT.txt] [--shot OUT.png]\n",
               stderr);
    return 2;
  }
  long long games = -1;
  bool fast = false;
  QString shot, log;
  long long seed = -1;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--games") && i + 1 < argc) {
      games = std::atoll(argv[++i]);
    } else if (!std::strcmp(argv[i], "--fast")) {
      fast = true;
    } else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) {
      seed = std::atoll(argv[++i]);
    } else if (!std::strcmp(argv[i], "--log") && i + 1 < argc) {
      log = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[++i]));
    } else if (!std::strcmp(argv[i], "--shot") && i + 1 < argc) {
      shot = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[++i]));
    }
  }
  if (!QDir::setCurrent(QString::fromLocal8Bit(argv[1]))) return 1;
  varnok::Form1 form;
  if (seed >= 0) {
    form.Form_Load(static_cast<std::uint32_t>(seed));
  } else {
    form.Form_Load();
  }
  auto& cfg = form.engine().lngCfg;
  if (games >= 0) {
    cfg[varnok::cfgRunKind] = 0;
    cfg[varnok::cfgNormalGames] = games;
    cfg[varnok::cfgNormalFast] = fast ? -1 : 0;
  }
  form.show();
  int status = 0;
  QTimer::singleShot(200, &form, [&] {
    QElapsedTimer clock;
    clock.start();
    form.findChild<QPushButton*>("Command1")->click();
    const double secs = clock.nsecsElapsed() / 1e9;
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("run %.3f s, %lld games, log box %zu bytes, peak memory %ld MiB\n", secs,
                static_cast<long long>(cfg[varnok::cfgGames]), form.LogText().size(), ru.ru_maxrss / 1024);
    if (!log.isEmpty()) {
      QFile f(log);
      const std::string text = form.LogText();
      if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), text.size()) != static_cast<qint64>(text.size())) {
        status = 1;
      }
    }
    if (shot.isEmpty()) {
      app.exit(status);
      return;
    }
    QTimer::singleShot(500, &form, [&] {
      status = form.screen()->grabWindow(form.winId()).save(shot) ? 0 : 1;
      app.exit(status);
    });
  });
  const int rc = app.exec();
  // Leave the directory as it was: no close sequence.
  std::fflush(stdout);
  std::_Exit(rc);
}
