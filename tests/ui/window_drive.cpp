// window_drive DIR [--games N] [--fast] [--seed S] [--log OUT.txt] [--shot OUT.png] [--close]
// window_drive DIR --guess G,B,R,F,C,M [--history H] [--prior NAME] --shot OUT.png
//                  [--shot-at MS] [--find TEXT] [--confirm]
// Starts the window in DIR, presses the start button once (a normal run of N
// games, or the state file's own run), prints how long the run took and how
// large the log box became, and can write the log box's text (UTF-8, CR LF)
// and save a picture of the window. Used for the screenshots of docs/ and the
// figures; nothing is saved in DIR, except with --close, which closes the
// window as the user would (saving the state and the log in DIR) and prints
// how long that took, with the log save's steps timed one by one before.
// --shot-at takes the picture MS into the run (its progress bar) instead;
// --find opens the find bar on TEXT after the run, --confirm the reset
// question (the picture is then of the screen, box and all). --abort-delay
// presses 中止 five times from 3 s into the run (the state file's own run),
// 0.4 s apart as the window system queues clicks, answers いいえ and then
// はい, and prints how long each question took to show after its click.
// --panel takes the picture of the run panel after the run instead; --ev and
// --days that of ハイエナ表 or 一日の結果 played to its end on the seed
// given. --hyena N makes the run a fast one of N take-overs.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QToolButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/resource.h>

#include "state/atomicfile.h"
#include "state/logfile.h"
#include "ui/days_window.h"
#include "ui/ev_window.h"
#include "ui/guess_window.h"
#include "ui/mainwindow.h"
#include "ui/run_panel.h"
#include "ui/ui_services.h"

namespace {

double Seconds(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e9; }

// The log save's steps one by one, then the whole close sequence.
int TimeClose(varnok::Form1& form) {
  QElapsedTimer t;
  t.start();
  const QString text = form.findChild<QPlainTextEdit*>("Text1")->document()->toRawText();
  const double take = Seconds(t);
  t.restart();
  std::string cp932 =
      varnok::Utf16ToCp932(std::u16string_view(QStringView(text).utf16(), static_cast<std::size_t>(text.size())), u'\u2029');
  cp932 += "\r\n";
  const double convert = Seconds(t);
  t.restart();
  varnok::WriteFileAtomically(varnok::kLogFileName, cp932);
  const double write = Seconds(t);
  std::printf("log save steps: take text %.3f s, line ends + CP932 %.3f s, write %.3f s (%zu bytes)\n", take,
              convert, write, cp932.size());
  t.restart();
  const bool closed = form.close();
  std::printf("close %.3f s\n", Seconds(t));
  return closed ? 0 : 1;
}

// The delays of the abort question after each click on 中止.
class AbortDelays : public QObject {
 public:
  explicit AbortDelays(QWidget* stop) : stop_(stop) { qApp->installEventFilter(this); }
  void Press() {
    const QPointF at = QPointF(stop_->rect().center());
    const QPointF global = QPointF(stop_->mapToGlobal(stop_->rect().center()));
    clock_.start();
    waiting_ = true;
    QCoreApplication::postEvent(stop_, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                       Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(stop_, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                       Qt::NoButton, Qt::NoModifier));
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    auto* box = qobject_cast<QMessageBox*>(o);
    if (!box || e->type() != QEvent::Show || !waiting_) return false;
    waiting_ = false;
    delays_.push_back(Seconds(clock_));
    const bool last = delays_.size() == kPresses;
    QTimer::singleShot(0, box, [box, last] { box->done(last ? QMessageBox::Yes : QMessageBox::No); });
    if (!last) QTimer::singleShot(400, this, [this] { Press(); });
    return false;
  }
  void Print() const {
    double worst = 0;
    std::printf("abort asked after");
    for (double d : delays_) {
      std::printf(" %.3f", d);
      worst = std::max(worst, d);
    }
    std::printf(" s; worst %.3f s\n", worst);
  }

 private:
  static constexpr std::size_t kPresses = 5;
  QWidget* stop_;
  QElapsedTimer clock_;
  bool waiting_ = false;
  std::vector<double> delays_;
};
// The 設定判別 form with the counts typed, once its model is read or made.
int ShotOfGuess(QApplication& app, varnok::Form1& form, const QStringList& counts, const QString& history,
                const QString& prior, const QString& shot) {
  form.findChild<QAction*>("mnuGuess")->trigger();
  auto* guess = form.findChild<varnok::GuessWindow*>("frmGuess");
  const char* boxes[] = {"txtGames", "txtBig", "txtReg", "txtFullMiss", "txtCherry", "txtMatsu"};
  for (int i = 0; i < counts.size() && i < 6; ++i) guess->findChild<QLineEdit*>(boxes[i])->setText(counts[i]);
  guess->findChild<QLineEdit*>("txtHistory")->setText(history);
  if (!prior.isEmpty()) {
    auto* box = guess->findChild<QComboBox*>("cboPrior");
    box->setCurrentIndex(box->findText(prior));
  }
  guess->resize(1000, 560);
  int status = 1;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &form, [&] {
    if (!guess->modelReady()) return;
    poll.stop();
    QTimer::singleShot(500, &form, [&] {
      status = guess->screen()->grabWindow(guess->winId()).save(shot) ? 0 : 1;
      app.exit(status);
    });
  });
  poll.start(100);
  const int rc = app.exec();
  std::fflush(stdout);
  std::_Exit(rc);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  varnok::InstallJapaneseTranslations();
  QApplication::setWindowIcon(QIcon(":/icon.svg"));
  if (argc < 2) {
    std::fputs("usage: window_drive DIR [--games N] [--fast] [--seed S] [--log OUT.txt] [--shot OUT.png] [--close]\n",
               stderr);
    return 2;
  }
  long long games = -1, hyena = -1;
  bool fast = false;
  QString shot, log;
  long long seed = -1;
  bool timeClose = false;
  int shotAt = -1;
  QString find;
  bool confirm = false;
  bool abortDelay = false;
  QStringList guess;  // the 設定判別 form's counts, when its picture is taken instead
  QString history, prior;
  QString analysis;  // "panel", "ev" or "days"
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--games") && i + 1 < argc) {
      games = std::atoll(argv[++i]);
    } else if (!std::strcmp(argv[i], "--hyena") && i + 1 < argc) {
      hyena = std::atoll(argv[++i]);
    } else if (!std::strcmp(argv[i], "--fast")) {
      fast = true;
    } else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) {
      seed = std::atoll(argv[++i]);
    } else if (!std::strcmp(argv[i], "--log") && i + 1 < argc) {
      log = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[++i]));
    } else if (!std::strcmp(argv[i], "--shot-at") && i + 1 < argc) {
      shotAt = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--find") && i + 1 < argc) {
      find = QString::fromLocal8Bit(argv[++i]);
    } else if (!std::strcmp(argv[i], "--abort-delay")) {
      abortDelay = true;
    } else if (!std::strcmp(argv[i], "--panel") || !std::strcmp(argv[i], "--ev") || !std::strcmp(argv[i], "--days")) {
      analysis = QString::fromLatin1(argv[i] + 2);
    } else if (!std::strcmp(argv[i], "--confirm")) {
      confirm = true;
    } else if (!std::strcmp(argv[i], "--close")) {
      timeClose = true;
    } else if (!std::strcmp(argv[i], "--guess") && i + 1 < argc) {
      guess = QString::fromLocal8Bit(argv[++i]).split(',');
    } else if (!std::strcmp(argv[i], "--history") && i + 1 < argc) {
      history = QString::fromLocal8Bit(argv[++i]);
    } else if (!std::strcmp(argv[i], "--prior") && i + 1 < argc) {
      prior = QString::fromLocal8Bit(argv[++i]);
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
  if (hyena > 0) {
    cfg[varnok::cfgRunKind] = 1;
    cfg[varnok::cfgHyenaSims] = hyena;
    cfg[varnok::cfgHyenaFast] = -1;
  }
  form.show();
  int status = 0;
  AbortDelays aborts(form.findChild<QPushButton*>("Command2"));
  if (abortDelay) QTimer::singleShot(3200, &form, [&] { aborts.Press(); });
  if (!guess.isEmpty()) return ShotOfGuess(app, form, guess, history, prior, shot);
  QTimer::singleShot(200, &form, [&] {
    if (shotAt >= 0 && !shot.isEmpty()) {
      QTimer::singleShot(shotAt, &form, [&] {
        status = form.screen()->grabWindow(form.winId()).save(shot) ? 0 : 1;
        shot.clear();
      });
    }
    QElapsedTimer clock;
    clock.start();
    form.findChild<QPushButton*>("Command1")->click();
    const double secs = clock.nsecsElapsed() / 1e9;
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("run %.3f s, %lld games, log box %zu bytes, peak memory %ld MiB\n", secs,
                static_cast<long long>(cfg[varnok::cfgGames]), form.LogText().size(), ru.ru_maxrss / 1024);
    if (abortDelay) aborts.Print();
    if (!log.isEmpty()) {
      QFile f(log);
      const std::string text = form.LogText();
      if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), text.size()) != static_cast<qint64>(text.size())) {
        status = 1;
      }
    }
    if (shot.isEmpty()) {
      if (timeClose && status == 0) status = TimeClose(form);
      app.exit(status);
      return;
    }
    if (!find.isEmpty()) {
      form.findChild<QAction*>("mnuFind")->trigger();
      form.findChild<QLineEdit*>("findText")->setText(find);
      form.findChild<QToolButton*>("findNext")->click();
    }
    if (analysis == "panel") {
      auto* panel = form.runPanel();
      panel->show();
      panel->resize(960, 300);
      QTimer::singleShot(500, &form, [&, panel] {
        status = panel->grab().save(shot) ? 0 : 1;
        app.exit(status);
      });
      return;
    }
    if (analysis == "ev" || analysis == "days") {
      form.findChild<QAction*>(analysis == "ev" ? "mnuEvTable" : "mnuDays")->trigger();
      varnok::JobWindow* w = analysis == "ev" ? static_cast<varnok::JobWindow*>(form.findChild<varnok::EvWindow*>())
                                              : form.findChild<varnok::DaysWindow*>();
      const QString prefix = analysis;
      if (seed >= 0) w->findChild<QLineEdit*>(prefix + "Seed")->setText(QString::number(seed));
      if (analysis == "ev") {
        w->findChild<QSpinBox*>("evSims")->setValue(2000);
      } else {
        w->findChild<QLineEdit*>("daysSettings")->setText("1,6");
        w->findChild<QSpinBox*>("daysDays")->setValue(2000);
      }
      QObject::connect(w, &varnok::JobWindow::finished, &form, [&, w] {
        QTimer::singleShot(500, &form, [&, w] {
          status = w->grab().save(shot) ? 0 : 1;
          app.exit(status);
        });
      });
      w->Start();
      return;
    }
    if (confirm) {
      QTimer::singleShot(500, &form, [&] {
        const QRect r = form.frameGeometry();
        status = form.screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).save(shot) ? 0 : 1;
        app.exit(status);
      });
      form.findChild<QAction*>("mnuReset")->trigger();
      return;
    }
    QTimer::singleShot(500, &form, [&] {
      status = form.screen()->grabWindow(form.winId()).save(shot) ? 0 : 1;
      if (timeClose && status == 0) status = TimeClose(form);
      app.exit(status);
    });
  });
  const int rc = app.exec();
  // Leave the directory as it was: no close sequence.
  std::fflush(stdout);
  std::_Exit(rc);
}
