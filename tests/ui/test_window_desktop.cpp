// What a user of a desktop program expects of the main window beyond its
// design: Japanese on every button and menu, the keys, the run going on
// behind a box, progress, undo of a clearing, save-as, find, the built-in
// viewer and the refused close. Driven by the controls' names, in a scratch
// directory with the small fixture tables.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

#include "state/record.h"
#include "state/statefile.h"
#include "state/tables.h"
#include "state/logfile.h"
#include "ui/about_dialog.h"
#include "ui/mainwindow.h"
#include "ui/options_dialog.h"
#include "ui/startup_messages.h"
#include "ui/ui_services.h"
#include "support/workdir.h"

using namespace varnok;
using varnok::testsupport::FixtureDir;
using varnok::testsupport::FixtureSet;
using varnok::testsupport::Layout;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// Every question answered by `answer`; `onAsk` runs inside the question.
class Answering : public Prompter {
 public:
  bool answer = false;
  std::function<void()> onAsk;
  QStringList asked;  // "text|title"

  bool AskYesNo(QWidget*, const QString& text, const QString& title) override { return Ask(text, title); }
  bool AskWarning(QWidget*, const QString& text, const QString& title) override { return Ask(text, title); }
  void ShowStop(QWidget*, const QString& text, const QString& title) override { asked << text + '|' + title; }

 private:
  bool Ask(const QString& text, const QString& title) {
    asked << text + '|' + title;
    if (onAsk) onAsk();
    return answer;
  }
};

class NoDesktop : public DesktopOpener {
 public:
  bool Open(const QUrl&) override { return false; }
};

// English words a Japanese user should not meet; shortcut names after a tab
// ("Ctrl+C") and "OK" are what Japanese programs show too.
bool HasEnglish(QString label) {
  label = label.section(QLatin1Char('\t'), 0, 0);
  label.remove(QLatin1String("OK"));
  label.remove(QLatin1String("UTF-8"));
  label.remove(QLatin1String("CP932"));
  label.remove(QLatin1String("varnoklog.txt"));
  label.remove(QLatin1String("readme.txt"));
  return label.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}")));
}

QtMessageHandler g_previousHandler = nullptr;
void DropPlatformNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("propagateSizeHints")) || message.contains(QLatin1String("does not support")))
    return;
  if (g_previousHandler) g_previousHandler(type, context, message);
}

// A click as the window system delivers it: queued, served at the next
// pass of the event loop.
void PostClick(QWidget* w) {
  const QPointF at = QPointF(w->rect().center());
  const QPointF global = QPointF(w->mapToGlobal(w->rect().center()));
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                 Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                 Qt::NoButton, Qt::NoModifier));
}

template <class T>
T* TopLevel(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String(name) && w->isVisible()) return qobject_cast<T*>(w);
  }
  return nullptr;
}

}  // namespace

class TestWindowDesktop : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<FixtureDir> dir_;
  QString oldCwd_;
  Answering prompter_;
  NoDesktop opener_;
  std::unique_ptr<Form1> form_;

  Form1& Start(const Record& cfg, Prompter* prompter = nullptr,
               const std::filesystem::path& tables = FixtureSet("window")) {
    dir_ = std::make_unique<FixtureDir>(Layout{tables, FormatState(cfg)}, "varnok-window-desktop");
    QDir::setCurrent(QString::fromStdString(dir_->path().string()));
    form_ = std::make_unique<Form1>(prompter ? *prompter : prompter_, opener_);
    form_->Form_Load(12345);
    form_->show();
    QApplication::setActiveWindow(form_.get());
    if (!QTest::qWaitForWindowActive(form_.get())) qWarning("window not active");
    return *form_;
  }
  static Record Normal(std::int32_t games, bool fast) {
    Record cfg = InitialisedRecord();
    cfg[cfgNormalGames] = games;
    cfg[cfgNormalFast] = fast ? -1 : 0;
    return cfg;
  }
  template <class T>
  T* Child(const char* name) {
    T* w = form_->findChild<T*>(name);
    if (!w) qFatal("no control %s", name);
    return w;
  }
  QString Log() { return Child<QPlainTextEdit>("Text1")->toPlainText(); }
  void Trigger(const char* name) { Child<QAction>(name)->trigger(); }

 private slots:
  void initTestCase() {
    g_previousHandler = qInstallMessageHandler(DropPlatformNoise);
    InstallJapaneseTranslations();
  }
  void init() {
    oldCwd_ = QDir::currentPath();
    prompter_ = Answering();
  }
  void cleanup() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w != form_.get() && w->testAttribute(Qt::WA_DeleteOnClose)) w->close();
    }
    form_.reset();
    QDir::setCurrent(oldCwd_);
    dir_.reset();
  }

  // Every box the program shows and every context menu of its text boxes
  // speaks Japanese.
  void noEnglishLabel() {
    Start(Normal(1000, false));
    Child<QPushButton>("Command1")->click();  // some log to copy and select
    QStringList labels;
    const auto collect = [&labels] {
      QWidget* box = QApplication::activeModalWidget();
      QVERIFY(box);
      for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) labels << b->text();
      box->close();
    };
    QWidget* owner = form_.get();
    QTimer::singleShot(0, owner, collect);
    DefaultPrompter().AskYesNo(owner, U("リセットします。"), U("VarnokSIM - リセット"));
    QTimer::singleShot(0, owner, collect);
    DefaultPrompter().AskWarning(owner, U("処理を中止しますか？"), U("VarnokSIM"));
    QTimer::singleShot(0, owner, collect);
    DefaultPrompter().ShowStop(owner, U("ログを開けませんでした。"), U("VarnokSIM - ログを開く"));
    QVERIFY(labels.contains(U("はい(&Y)")));
    QVERIFY(labels.contains(U("いいえ(&N)")));
    QVERIFY(labels.contains(QStringLiteral("OK")));

    auto* log = Child<QPlainTextEdit>("Text1");
    log->selectAll();
    FrmOptions options(form_->engine().lngCfg, nullptr, prompter_);
    Trigger("mnuFind");
    const std::unique_ptr<QMenu> menus[] = {
        std::unique_ptr<QMenu>(log->createStandardContextMenu()),
        std::unique_ptr<QMenu>(options.findChild<QLineEdit*>("Text1_18")->createStandardContextMenu()),
        std::unique_ptr<QMenu>(Child<QLineEdit>("findText")->createStandardContextMenu()),
    };
    for (const auto& m : menus) {
      QVERIFY(!m->actions().isEmpty());
      for (QAction* a : m->actions()) {
        if (!a->isSeparator()) labels << a->text();
      }
    }
    for (QAction* a : form_->findChildren<QAction*>()) labels << a->text();
    for (const QString& l : labels) QVERIFY2(!HasEnglish(l), qPrintable(l));
  }

  // Enter presses the focused button of the main window and of the options
  // dialog; Esc is the dialog's Cancel; Tab stops at a group's checked radio.
  void enterPressesTheFocusedButton() {
    Form1& f = Start(Normal(1000, false));
    auto* start = Child<QPushButton>("Command1");
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Return);
    QCOMPARE(f.engine().lngCfg[cfgGames], 1000);

    Record& cfg = f.engine().lngCfg;
    for (const char* name : {"Command3", "Command2", "Command1"}) {
      prompter_.asked.clear();
      FrmOptions dialog(cfg, nullptr, prompter_);
      dialog.show();
      auto* b = dialog.findChild<QPushButton*>(name);
      b->setFocus();
      QTest::keyClick(b, Qt::Key_Enter, Qt::KeypadModifier);
      if (QLatin1String(name) == QLatin1String("Command1")) {
        // 初期化 asks first; the dialog stays.
        QCOMPARE(prompter_.asked, QStringList{U("オプションを初期化します。|オプション - 初期化")});
        QVERIFY(dialog.isVisible());
      } else {
        QVERIFY2(!dialog.isVisible(), name);
        QCOMPARE(dialog.result(), QLatin1String(name) == QLatin1String("Command2") ? int(QDialog::Accepted)
                                                                                   : int(QDialog::Rejected));
      }
    }
  }

  void tabStopsAtTheCheckedRadio() {
    Record cfg = InitialisedRecord();
    cfg[cfgRunKind] = 1;
    cfg[cfgHyenaPreset] = 3;
    Answering prompter;
    FrmOptions dialog(cfg, nullptr, prompter);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.findChild<QPushButton*>("Command3")->setFocus();
    QStringList radios;
    for (int i = 0; i < 40 && QApplication::focusWidget() != dialog.findChild<QWidget*>("Command2"); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      if (qobject_cast<QRadioButton*>(QApplication::focusWidget())) radios << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(radios, (QStringList{"Option2_1", "Option1_3"}));
    // Choosing another preset moves the stop with the check.
    dialog.findChild<QRadioButton*>("Option1_5")->click();
    QCOMPARE(dialog.findChild<QRadioButton*>("Option1_5")->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(dialog.findChild<QRadioButton*>("Option1_3")->focusPolicy(), Qt::ClickFocus);
  }

  // The About box opened during a logging run leaves the run playing (a
  // modal loop in the run's yield held it until the box closed).
  void runGoesOnBehindTheAboutBox() {
    Form1& f = Start(Normal(700000000, false));
    QString gamesEarly, gamesLate;
    bool aboutShown = false;
    // Each look is timed from the one before, so a slow first showing of the
    // box cannot bunch them together.
    QTimer::singleShot(100, &f, [&] {
      Trigger("mnuVer");
      QTimer::singleShot(300, &f, [&] {
        gamesEarly = QString::number(f.engine().lngCfg[cfgGames]);
        // Long enough to span a refresh that takes a large piece of log.
        QTimer::singleShot(1500, &f, [&] {
          gamesLate = QString::number(f.engine().lngCfg[cfgGames]);
          if (QWidget* about = TopLevel<QWidget>("frmAbout")) {
            aboutShown = true;
            about->close();
          }
          Child<QPushButton>("Command2")->click();
        });
      });
    });
    prompter_.answer = true;
    Child<QPushButton>("Command1")->click();
    QVERIFY(aboutShown);
    QVERIFY2(gamesLate.toLongLong() > gamesEarly.toLongLong(), qPrintable(gamesEarly + " " + gamesLate));
  }

  // With no desktop program the log opens in the program's viewer, decoded
  // from CP932; with no log file the design's message shows.
  void logOpensInTheBuiltInViewer() {
    Start(Normal(3000, false));
    Trigger("mnuLogDisplay");
    QCOMPARE(prompter_.asked, QStringList{U("ログを開けませんでした。|VarnokSIM - ログを開く")});
    QVERIFY(!TopLevel<QWidget>("logViewer"));
    Child<QPushButton>("Command1")->click();
    Trigger("mnuLogSave");
    Trigger("mnuLogDisplay");
    auto* viewer = TopLevel<QWidget>("logViewer");
    QVERIFY(viewer);
    auto* text = viewer->findChild<QPlainTextEdit*>("viewerText");
    QVERIFY(text->isReadOnly());
    QVERIFY(Log().contains(U("ゲーム")) || Log().contains(U("BIG")));
    QCOMPARE(text->toPlainText(), Log() + '\n');
    QCOMPARE(prompter_.asked.size(), 1);
  }

  // 画面ログ消去 and a setting change empty the log box at once; 編集 brings
  // the last cleared log back until the next run.
  void undoOfAClearing() {
    Form1& f = Start(Normal(3000, false));
    auto* undo = Child<QAction>("mnuUndoErase");
    QVERIFY(!undo->isEnabled());
    Child<QPushButton>("Command1")->click();
    const QString played = Log();
    const std::string playedFile = f.LogText();
    QVERIFY(!played.isEmpty());
    Trigger("mnuLogErase");
    QCOMPARE(Log(), QString());
    QVERIFY(undo->isEnabled());
    Trigger("mnuUndoErase");
    QCOMPARE(Log(), played);
    QCOMPARE(f.LogText(), playedFile);
    QVERIFY(!undo->isEnabled());

    f.mnuSettei_Click(2);
    QCOMPARE(Log(), U("設定1→設定2\n"));
    Trigger("mnuUndoErase");
    QCOMPARE(Log(), played);

    // A clearing before a run cannot be undone after it.
    Trigger("mnuLogErase");
    Child<QPushButton>("Command1")->click();
    QVERIFY(!undo->isEnabled());
    Trigger("mnuUndoErase");
    QVERIFY(Log() != played);
  }

  // Save-as through the file dialog: CP932 byte for byte the log file, or
  // UTF-8.
  void saveAsInBothEncodings_data() {
    QTest::addColumn<int>("filter");
    QTest::newRow("CP932") << 0;
    QTest::newRow("UTF-8") << 1;
  }
  void saveAsInBothEncodings() {
    QFETCH(int, filter);
    Form1& f = Start(Normal(3000, false));
    Child<QPushButton>("Command1")->click();
    Trigger("mnuLogSave");
    const QByteArray logFile = ReadAll(kLogFileName);
    QVERIFY(logFile.size() > 100);
    QTemporaryDir elsewhere;
    const QString path = elsewhere.filePath(U("別の名前.txt"));
    bool driven = false;
    QTimer::singleShot(0, &f, [&] {
      auto* dialog = TopLevel<QFileDialog>("saveLogDialog");
      QVERIFY(dialog);
      dialog->selectNameFilter(dialog->nameFilters().at(filter));
      dialog->selectFile(path);
      driven = true;
      QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    Trigger("mnuLogSaveAs");
    QVERIFY(driven);
    const QByteArray saved = ReadAll(path);
    if (filter == 0) {
      QCOMPARE(saved, logFile);
    } else {
      QCOMPARE(saved, QByteArray::fromStdString(f.LogText()) + "\r\n");
      QCOMPARE(QString::fromUtf8(saved).replace(QLatin1String("\r\n"), QLatin1String("\n")), Log() + '\n');
      QVERIFY(saved != logFile);
    }
    QVERIFY(prompter_.asked.isEmpty());
  }

  // The bar's time left at the run's recent pace, on a clock the test
  // drives: every game (or take-over) costs 10 microseconds after a slow
  // start of two seconds, so the true time left at any tick is what is
  // left times 10 microseconds, which the whole run's average overstates.
  // Normal runs count games, hyena runs take-overs.
  void progressTimeLeft_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("normal") << 0;
    QTest::newRow("hyena") << 1;
  }
  void progressTimeLeft() {
    QFETCH(int, kind);
    Record cfg = Normal(700000000, true);
    cfg[cfgRunKind] = kind;
    cfg[cfgHyenaSims] = 100000000;
    cfg[cfgHyenaFast] = -1;
    Form1& f = Start(cfg);
    const auto left = [&] { return static_cast<double>(kind == 1 ? f.engine().lngSimsLeft : f.engine().lngGamesLeft); };
    const double total = kind == 1 ? 100000000.0 : 700000000.0;
    // Clock seconds a unit: enough that the recent pace spans half a
    // second within two seconds of ticks also on a loaded machine (a
    // take-over costs far more than a game).
    const double perUnit = kind == 1 ? 1e-4 : 1e-5;
    const auto t0 = std::chrono::steady_clock::now();
    bool started = false;
    f.SetRunClock([&] {
      if (!started) {
        started = true;
        return t0;
      }
      return t0 + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(2.0 + (total - left()) * perUnit));
    });
    auto* bar = Child<QProgressBar>("progressBar");
    QVERIFY(!bar->isVisible());
    int shown = 0, checked = 0;
    QString failure;
    auto* ticks = Child<QTimer>("progressTimer");
    // Connected after the window's own slot: read just after each refresh.
    QObject::connect(ticks, &QTimer::timeout, &f, [&] {
      const double predicted = bar->property("secondsLeft").toDouble();
      // The first tick has no recent pace yet and shows the average so far.
      if (predicted < 0 || ++shown < 2 || checked >= 6) return;
      const double truth = left() * perUnit;
      if (std::abs(predicted - truth) > 1e-6 * truth && failure.isEmpty()) {
        failure = QStringLiteral("predicted %1 s, %2 s left").arg(predicted).arg(truth);
      }
      if (!bar->isVisible() || !Child<QLabel>("Label17")->text().startsWith(kind == 1 ? U("残りシミュ回数: ") : U("残りゲーム数: ")) ||
          !bar->format().contains(U("残り 約"))) {
        failure = Child<QLabel>("Label17")->text() + " | " + bar->format();
      }
      if (++checked == 6) {
        prompter_.answer = true;
        PostClick(Child<QPushButton>("Command2"));
      }
    });
    Child<QPushButton>("Command1")->click();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(checked, 6);
    QVERIFY(!bar->isVisible());
    QCOMPARE(Child<QLabel>("Label17")->text(), QStringLiteral("Ready!"));
  }

  // Closing during a run says why it is refused and offers the abort: Yes
  // stops the run without a second question, No lets it go on.
  void refusedCloseOffersTheAbort_data() {
    QTest::addColumn<bool>("stop");
    QTest::newRow("yes stops") << true;
    QTest::newRow("no goes on") << false;
  }
  void refusedCloseOffersTheAbort() {
    QFETCH(bool, stop);
    Form1& f = Start(Normal(20000000, false));
    bool closed = true;
    QTimer::singleShot(50, &f, [&] {
      prompter_.answer = stop;
      closed = f.close();
      prompter_.answer = false;
    });
    Child<QPushButton>("Command1")->click();
    QVERIFY(!closed);
    QVERIFY(f.isVisible());
    QCOMPARE(prompter_.asked.size(), 1);
    QCOMPARE(prompter_.asked[0], U("シミュレーションの実行中は終了できません。中止してから終了してください。\n\n"
                                    "処理を中止しますか？|VarnokSIM - 終了"));
    QCOMPARE(f.engine().lngCfg[cfgGames] < 20000000, stop);
    QVERIFY(f.close());
  }

  // 中止 is asked within 0.2 s of the click, also in a logging hyena run
  // whose log box takes megabytes a tick (the real tables, after a few
  // seconds of log). The click is queued as the window system queues it.
  void abortAskedAtOnce_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("normal logging") << 0;
    QTest::newRow("hyena logging") << 1;
  }
  void abortAskedAtOnce() {
    if (!qEnvironmentVariableIsSet("VARNOK_RUN_ALONE")) QSKIP("run alone by test_window_timing");
    QFETCH(int, kind);
    Record cfg = Normal(700000000, false);
    cfg[cfgRunKind] = kind;
    cfg[cfgHyenaSims] = 100000000;
    Form1& f = Start(cfg, nullptr, VARNOK_DATA_DIR);
    QElapsedTimer clock;
    double worst = 0;
    int asks = 0;
    const auto press = [&] {
      clock.restart();
      PostClick(Child<QPushButton>("Command2"));
    };
    prompter_.onAsk = [&] {
      worst = std::max(worst, clock.nsecsElapsed() / 1e9);
      if (++asks < 5) {
        QTimer::singleShot(400, &f, press);
      } else {
        prompter_.answer = true;
      }
    };
    QTimer::singleShot(3000, &f, press);
    Child<QPushButton>("Command1")->click();
    QCOMPARE(asks, 5);
    QVERIFY2(worst <= 0.2, qPrintable(QStringLiteral("asked %1 s after the click").arg(worst)));
  }

  // A screen reader reads each figure with its caption; the commands say
  // what they do on hover.
  void accessibleNamesAndTooltips() {
    Start(Normal(1000, false));
    Child<QPushButton>("Command1")->click();
    QCOMPARE(Child<QLabel>("Label8")->accessibleName(), QStringLiteral("GAME 1000"));
    QCOMPARE(Child<QLabel>("Label14")->accessibleName().section(' ', 0, 0), QStringLiteral("RT"));
    QCOMPARE(Child<QLabel>("Label6")->accessibleName(), U("差枚 ") + Child<QLabel>("Label6")->text());
    for (const char* name : {"Command1", "Command2", "mnuLogSave", "mnuLogSaveAs", "mnuFind", "mnuOption", "mnuVer"}) {
      QObject* o = form_->findChild<QObject*>(name);
      QVERIFY2(o && !o->property("toolTip").toString().isEmpty(), name);
    }
  }

  // A start-up error names the file and its place and says what to do, in
  // a player's words: no slot names, no 64-bit bounds.
  void startupMessages_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("remedy");
    QTest::newRow("state value out of range")
        << "varnokcfg.txt" << 7 << U("cfgGames の値 99999999999999999999 が -999999999999999999～999999999999999999 の外にあります")
        << U("初期状態から始まります");
    QTest::newRow("state value not a number") << "varnokcfg.txt" << 3 << U("「x」は整数ではありません")
                                              << U("初期状態から始まります");
    QTest::newRow("table missing") << "m3s1-6.txt" << 0 << U("ファイルを開けません（ファイルまたはディレクトリがありません）")
                                   << U("data フォルダから");
  }
  void startupMessages() {
    QFETCH(QString, file);
    QFETCH(int, field);
    QFETCH(QString, problem);
    QFETCH(QString, remedy);
    const QString text =
        DataFileMessage(DataFileError(file.toStdString(), field, problem.toStdString()), QStringLiteral("/home/p/slot"));
    QVERIFY2(text.contains(QStringLiteral("/home/p/slot/") + file), qPrintable(text));
    QVERIFY2(text.contains(remedy), qPrintable(text));
    QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("cfg[A-Z]"))), qPrintable(text));
    QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("[0-9]{12,}"))), qPrintable(text));
    if (field > 0) QVERIFY2(text.contains(U("%1 番目").arg(field)), qPrintable(text));
  }

  // A short value in a digit box keeps the font's own width; only a value
  // that would not fit is drawn narrower.
  void shortDigitsNeverCondensed() {
    Record cfg = InitialisedRecord();
    Answering prompter;
    FrmOptions dialog(cfg, nullptr, prompter);
    dialog.show();
    for (QLineEdit* box : dialog.findChildren<QLineEdit*>(QRegularExpression(QStringLiteral("^Text1_")))) {
      for (const char* value : {"1", "100"}) {
        box->setText(QLatin1String(value));
        const int stretch = box->font().stretch();
        QVERIFY2(stretch == 0 || stretch == 100, qPrintable(box->objectName() + ' ' + value));
      }
    }
  }

  // The find bar counts the matches and walks them both ways, round the ends.
  void findBar() {
    Start(Normal(1000, false));
    auto* log = Child<QPlainTextEdit>("Text1");
    log->setPlainText(U("BIG 1\nREG\nbig 2\nなし\nBIG 3\n"));
    QVERIFY(!Child<QWidget>("findBar")->isVisible());
    QTest::keyClick(form_.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(Child<QWidget>("findBar")->isVisible());
    QTest::keyClicks(Child<QLineEdit>("findText"), "big");
    QCOMPARE(Child<QLabel>("findCount")->text(), U("3 件"));
    QStringList lines;
    for (int i = 0; i < 4; ++i) {
      Child<QToolButton>("findNext")->click();
      lines << log->textCursor().block().text();
    }
    QCOMPARE(lines, (QStringList{"BIG 1", "big 2", "BIG 3", "BIG 1"}));
    Child<QToolButton>("findPrevious")->click();
    QCOMPARE(log->textCursor().block().text(), QStringLiteral("BIG 3"));
    Child<QLineEdit>("findText")->setText(U("ハズレ"));
    QCOMPARE(Child<QLabel>("findCount")->text(), U("見つかりません"));
    QTest::keyClick(Child<QLineEdit>("findText"), Qt::Key_Escape);
    QVERIFY(!Child<QWidget>("findBar")->isVisible());
  }
};

QTEST_MAIN(TestWindowDesktop)
#include "test_window_desktop.moc"
