// The 分析 menu driven by object names: the run panel, ハイエナ表 and 一日の
// 結果 against the command-line tool for the same seed and arguments.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "state/record.h"
#include "state/statefile.h"
#include "support/process.h"
#include "support/workdir.h"
#include "ui/days_window.h"
#include "ui/dialog_fakes.h"
#include "ui/ev_window.h"
#include "ui/mainwindow.h"
#include "ui/run_panel.h"

using namespace varnok;
using varnok::testsupport::FixtureDir;
using varnok::testsupport::FixtureSet;
using varnok::testsupport::Layout;
using varnok::testsupport::operator+;
namespace fs = std::filesystem;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

QtMessageHandler g_previousHandler = nullptr;
void DropPlatformNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("propagateSizeHints"))) return;
  if (g_previousHandler) g_previousHandler(type, context, message);
}

QJsonObject ReadJson(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", path.c_str());
  return QJsonDocument::fromJson(f.readAll()).object();
}

// A job of the analysis windows may take this long on a loaded machine.
constexpr int kJobWait = 240000;

}  // namespace

class TestAnalysisWindows : public QObject {
  Q_OBJECT

  std::unique_ptr<FixtureDir> dir_;
  std::unique_ptr<FixtureDir> toolDir_;
  QString oldCwd_;
  testing::FakePrompter prompter_;
  testing::FakeOpener opener_;
  std::unique_ptr<Form1> form_;

  // The window on a scratch directory holding `cfg`, and a copy of it for
  // the tool (the window holds its own directory's lock).
  Form1& Start(const Record& cfg, std::uint32_t seed = 12345) {
    dir_ = std::make_unique<FixtureDir>(Layout{FixtureSet("window"), FormatState(cfg)}, "varnok-analysis");
    toolDir_ = std::make_unique<FixtureDir>(Layout{FixtureSet("window"), FormatState(cfg)}, "varnok-analysis-tool");
    if (!QDir::setCurrent(QString::fromStdString(dir_->path().string()))) qFatal("no scratch directory");
    form_ = std::make_unique<Form1>(prompter_, opener_);
    form_->Form_Load(seed);
    form_->show();
    return *form_;
  }

  template <class T>
  T* Child(QObject* in, const char* name) {
    T* w = in->findChild<T*>(name);
    if (!w) qFatal("no control %s", name);
    return w;
  }

  testsupport::Result RunTool(std::vector<std::string> args) {
    auto r = testsupport::RunProgram(testsupport::ToolIn(toolDir_->path(), std::move(args)), std::chrono::minutes(4));
    if (r.status != 0) qWarning("%s", r.err.c_str());
    return r;
  }

  // Opens a window from the 分析 menu and plays its job to the end.
  template <class W>
  W* Played(const char* menu, const char* prefix, const std::function<void(W*)>& fill) {
    Child<QAction>(form_.get(), menu)->trigger();
    W* w = form_->findChild<W*>();
    if (!w) qFatal("no window for %s", menu);
    fill(w);
    QSignalSpy done(w, &JobWindow::finished);
    Child<QPushButton>(w, (std::string(prefix) + "Start").c_str())->click();
    if (!w->running()) {
      qFatal("%s did not start: %s", prefix,
             qPrintable(Child<QLabel>(w, (std::string(prefix) + "Status").c_str())->text()));
    }
    if (!done.wait(kJobWait)) qFatal("%s did not finish", prefix);
    return w;
  }

 private slots:
  void initTestCase() {
    g_previousHandler = qInstallMessageHandler(DropPlatformNoise);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("varnok-tests");
    QCoreApplication::setApplicationName("test_analysis_windows");
  }
  void init() {
    oldCwd_ = QDir::currentPath();
    QSettings().clear();
  }
  void cleanup() {
    form_.reset();
    QDir::setCurrent(oldCwd_);
    dir_.reset();
    toolDir_.reset();
  }

  // The menu comes after the design's menus, which keep their order.
  void analysisMenuFollowsTheDesignsMenus() {
    Start(InitialisedRecord());
    QStringList names;
    for (QAction* a : form_->menuBar()->actions()) names << a->objectName();
    QCOMPARE(names, (QStringList{"mnuFile", "mnuEdit", "mnuConfig", "mnuHelp", "mnuAnalysis"}));
    QVERIFY(form_->runPanel()->isHidden());
    Child<QAction>(form_.get(), "mnuRunPanel")->trigger();
    QVERIFY(form_->runPanel()->isVisible());
    QVERIFY(form_->runPanel()->isFloating());
  }

  // After a run the panel says what the tool says on stderr of the same
  // press, at the exchange chosen in the panel; the log box stays the
  // tool's report, byte for byte.
  void runPanelShowsTheToolsFigures_data() {
    QTest::addColumn<int>("runKind");
    QTest::addColumn<bool>("fast");
    QTest::addColumn<QString>("exchange");
    QTest::addColumn<bool>("cash");
    QTest::newRow("normal fast") << 0 << true << QString() << false;
    QTest::newRow("normal logging") << 0 << false << QString() << false;
    QTest::newRow("hyena fast, 等価") << 1 << true << QString() << false;
    QTest::newRow("hyena fast, 5.6枚交換 cash") << 1 << true << QString("5.6") << true;
    QTest::newRow("hyena logging") << 1 << false << QString("6") << false;
  }
  void runPanelShowsTheToolsFigures() {
    QFETCH(int, runKind);
    QFETCH(bool, fast);
    QFETCH(QString, exchange);
    QFETCH(bool, cash);
    Record cfg = InitialisedRecord();
    cfg[cfgRunKind] = runKind;
    cfg[cfgNormalGames] = 200000;
    cfg[cfgHyenaSims] = 3000;
    cfg[cfgNormalFast] = fast ? -1 : 0;
    cfg[cfgHyenaFast] = fast ? -1 : 0;
    Form1& f = Start(cfg);
    Child<QPushButton>(&f, "Command1")->click();
    RunPanel* panel = f.runPanel();
    auto* exchangeBox = Child<QLineEdit>(panel, "panelExchange");
    exchangeBox->setText(exchange);
    emit exchangeBox->editingFinished();
    Child<QCheckBox>(panel, "panelCash")->setChecked(cash);

    std::vector<std::string> args = {"--seed", "12345", "--no-save"};
    if (!exchange.isEmpty()) args.insert(args.end(), {"--exchange", exchange.toStdString()});
    if (cash) args.push_back("--cash");
    const auto tool = RunTool(args);
    QCOMPARE(tool.status, 0);
    const QString shown = panel->text();
    QVERIFY(shown.startsWith(U("OUT/IN（この実行の ")));
    QVERIFY2(QString::fromStdString(tool.err).contains(shown), qPrintable(shown));
    if (runKind == 1) QVERIFY(shown.contains(U("円")));
    QCOMPARE(QByteArray::fromStdString(f.LogText()).replace("\r\n", "\n"), QByteArray::fromStdString(tool.out));
    // The exchange is remembered for the next session, not in the state file.
    QCOMPARE(QSettings().value("money/exchange").toString(), exchange);
  }

  // ハイエナ表 plays the tool's ev: its text is the tool's to the last digit,
  // its table one row a point, its picture and table saved.
  void evTableIsTheTools() {
    Start(InitialisedRecord());
    EvWindow* w = Played<EvWindow>("mnuEvTable", "ev", [this](EvWindow* w) {
      Child<QLineEdit>(w, "evSettings")->setText("1,6");
      Child<QSpinBox>(w, "evStartFrom")->setValue(0);
      Child<QSpinBox>(w, "evStartTo")->setValue(300);
      Child<QSpinBox>(w, "evStartStep")->setValue(100);
      Child<QSpinBox>(w, "evWindowGames")->setValue(150);
      Child<QSpinBox>(w, "evSims")->setValue(300);
      Child<QLineEdit>(w, "evSeed")->setText("7");
      Child<QLineEdit>(w, "evExchange")->setText("5.6");
    });
    const auto tool = RunTool(testsupport::Words("ev --settings 1,6 --starts 0:300:100 --window 150 --sims 300 "
                                                 "--seed 7 --exchange 5.6"));
    QCOMPARE(tool.status, 0);
    QCOMPARE(Child<QPlainTextEdit>(w, "evText")->toPlainText(), QString::fromStdString(tool.out));
    QCOMPARE(Child<QTableWidget>(w, "evTable")->rowCount(), 8);
    // The chart's points are those of the tool's sweep in 円 on the same grid.
    const fs::path toolJson = toolDir_->path().parent_path() / "varnok-ev-tool";
    const auto sweep = RunTool(testsupport::Words("sweep --settings 1,6 --starts 0:300:100 --window 150 --sims 300 "
                                                  "--seed 7 --exchange 5.6 --metric yen --no-chart") +
                               std::vector<std::string>{"--out", toolJson.string()});
    QCOMPARE(sweep.status, 0);
    QCOMPARE(w->document().value("points"), ReadJson(toolJson.string() + ".json").value("points"));
    fs::remove(toolJson.string() + ".json");
    fs::remove(toolJson.string() + ".csv");
    QVERIFY(w->findChild<QWidget*>("evChart0"));

    const QString png = QDir::current().filePath("ev.png"), svg = QDir::current().filePath("ev.svg"),
                  csv = QDir::current().filePath("ev.csv");
    QCOMPARE(w->SavePicture(png), QString());
    QCOMPARE(w->SavePicture(svg), QString());
    QCOMPARE(w->SaveTable(csv), QString());
    QVERIFY(!QImage(png).isNull());
    QFile svgFile(svg), csvFile(csv);
    QVERIFY(svgFile.open(QIODevice::ReadOnly) && svgFile.readAll().contains("<svg"));
    QVERIFY(csvFile.open(QIODevice::ReadOnly));
    QCOMPARE(csvFile.readAll().count('\n'), 9);  // the header and a row a point
  }

  // A long ハイエナ表 stopped part-way keeps and shows the points it
  // finished; meanwhile the main window answers its menus and plays a run.
  void evTableStopsKeepingFinishedPoints() {
    Record cfg = InitialisedRecord();
    cfg[cfgNormalGames] = 200000;
    cfg[cfgNormalFast] = -1;
    Form1& f = Start(cfg);
    Child<QAction>(&f, "mnuEvTable")->trigger();
    auto* w = f.findChild<EvWindow*>();
    QVERIFY(w);
    Child<QLineEdit>(w, "evSettings")->setText("6");
    Child<QSpinBox>(w, "evSims")->setValue(4000);
    Child<QLineEdit>(w, "evSeed")->setText("3");
    QSignalSpy done(w, &JobWindow::finished);
    Child<QPushButton>(w, "evStart")->click();
    QVERIFY(w->running());

    Child<QPushButton>(&f, "Command1")->click();
    QVERIFY2(f.LogText().find("200000G") != std::string::npos, f.LogText().c_str());
    f.InsertLog("kept\r\n");
    Child<QAction>(&f, "mnuLogErase")->trigger();
    QVERIFY(f.LogText().empty());

    auto* progress = Child<QProgressBar>(w, "evProgress");
    QTRY_VERIFY_WITH_TIMEOUT(progress->value() >= 200 || !w->running(), kJobWait);
    QVERIFY2(w->running(), "the table ended before it could be stopped");
    Child<QPushButton>(w, "evStop")->click();
    QVERIFY(done.wait(kJobWait));
    auto* table = Child<QTableWidget>(w, "evTable");
    const int rows = table->rowCount();
    QVERIFY2(rows > 0 && rows < 37, qPrintable(QString::number(rows)));
    QVERIFY(Child<QLabel>(w, "evStatus")->text().startsWith(U("中止しました")));
    QVERIFY(Child<QPushButton>(w, "evStart")->isEnabled());
    // Every kept point is whole: its figures are those of the tool's ev
    // played to its end from the same machine and seed (the 狙い目 aside: a
    // range needs its neighbours).
    const auto tool = RunTool(testsupport::Words("ev --settings 6 --sims 4000 --seed 3 --threads 8"));
    QCOMPARE(tool.status, 0);
    QMap<QString, QStringList> toolRows;  // by start game
    for (const QString& line : QString::fromStdString(tool.out).split('\n')) {
      const QStringList f = line.split(' ', Qt::SkipEmptyParts);
      if (f.size() == 11 && f[0].toInt() % 50 == 0 && f[0] != "開始G") {
        toolRows.insert(f[0], {f[2], f[3], f[4], f[5], f[10]});
      }
    }
    QCOMPARE(toolRows.size(), 37);
    for (int r = 0; r < rows; ++r) {
      const QString start = table->item(r, 1)->text();
      QStringList mine;
      for (int c = 2; c < 7; ++c) mine << table->item(r, c)->text();
      QCOMPARE(mine, toolRows.value(start));
    }
  }

  // 一日の結果 plays the tool's days: the same summary text and the same
  // per-day CSV, byte for byte; the fan drawn one panel a setting.
  void daysAreTheTools() {
    Start(InitialisedRecord());
    DaysWindow* w = Played<DaysWindow>("mnuDays", "days", [this](DaysWindow* w) {
      Child<QLineEdit>(w, "daysSettings")->setText("1,6");
      Child<QSpinBox>(w, "daysDays")->setValue(40);
      Child<QSpinBox>(w, "daysGames")->setValue(3000);
      Child<QLineEdit>(w, "daysLoss")->setText("1000");
      Child<QLineEdit>(w, "daysSeed")->setText("5");
      Child<QCheckBox>(w, "daysCash")->setChecked(true);
    });
    const std::string toolCsv = (toolDir_->path().parent_path() / "varnok-days-tool.csv").string();
    const std::string toolJson = (toolDir_->path().parent_path() / "varnok-days-tool.json").string();
    const auto tool = RunTool(testsupport::Words("days --settings 1,6 --days 40 --games 3000 --loss 1000 --seed 5 --cash") +
                              std::vector<std::string>{"--csv", toolCsv, "--json", toolJson});
    QCOMPARE(tool.status, 0);
    QCOMPARE(Child<QPlainTextEdit>(w, "daysText")->toPlainText(), QString::fromStdString(tool.out));
    QCOMPARE(Child<QTableWidget>(w, "daysTable")->rowCount(), 2);
    QCOMPARE(w->document().value("settings"), ReadJson(toolJson).value("settings"));
    fs::remove(toolJson);
    QVERIFY(w->findChild<QWidget*>("daysChart1"));
    const QString csv = QDir::current().filePath("days.csv");
    QCOMPARE(w->SaveTable(csv), QString());
    QFile mine(csv), theirs(QString::fromStdString(toolCsv));
    QVERIFY(mine.open(QIODevice::ReadOnly) && theirs.open(QIODevice::ReadOnly));
    QCOMPARE(mine.readAll(), theirs.readAll());
    theirs.remove();
  }
};

QTEST_MAIN(TestAnalysisWindows)
#include "test_analysis_windows.moc"
