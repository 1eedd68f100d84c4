// frmGuess driven by name: typed counts and histories give the tool's
// figures to the last printed digit, and a bad history shows where it is bad.
#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "jobs/guess_run.h"
#include "machine/engine.h"
#include "runs/workdir.h"
#include "support/files.h"
#include "support/process.h"
#include "support/workdir.h"
#include "ui/guess_window.h"

using namespace varnok;
using namespace varnok::testsupport;

namespace {

constexpr std::int64_t kSample = 1000000;  // the tool's smallest table, as its tests use

// The lines of `text` that start with `head`, split into words.
std::vector<std::vector<std::string>> RowsOf(const std::string& text, const std::string& head) {
  std::vector<std::vector<std::string>> rows;
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.rfind(head, 0) == 0) rows.push_back(Words(line));
  }
  return rows;
}

}  // namespace

class TestGuessWindow : public QObject {
  Q_OBJECT

  std::unique_ptr<FixtureDir> dir_;
  std::unique_ptr<GuessWindow> form_;

  template <class T>
  T* Find(const char* name) {
    T* w = form_->findChild<T*>(name);
    if (!w) qFatal("no %s", name);
    return w;
  }
  void Type(const char* name, const std::string& text) {
    QLineEdit* e = Find<QLineEdit>(name);
    e->clear();
    QTest::keyClicks(e, QString::fromStdString(text));
  }

 private slots:
  void initTestCase() {
    dir_ = std::make_unique<FixtureDir>(Layout{FixtureSet("measured")}, "varnok-guesswin");
    QVERIFY(WriteFile(dir_->path() / "halls.txt", "# mine\nhigh 1,1,1,3,3,3\n"));
    Engine e;
    {
      WorkDir wd(e);
      wd.Open(dir_->path().string(), 1, Access::ReadOnly);
    }
    form_ = std::make_unique<GuessWindow>(e.tables, dir_->path().string(), GuessModelPlan{kGuessDefaultSeed, kSample, 4});
    form_->show();
    QTRY_VERIFY_WITH_TIMEOUT(form_->modelReady(), 120000);
    QVERIFY(QFile::exists(QString::fromStdString((dir_->path() / kGuessCacheName).string())));
  }

  void typedCountsGiveTheToolsFigures_data() {
    QTest::addColumn<QString>("games");
    QTest::addColumn<QString>("big");
    QTest::addColumn<QString>("reg");
    QTest::addColumn<QString>("fullmiss");
    QTest::addColumn<QString>("cherry");
    QTest::addColumn<QString>("matsu");
    QTest::addColumn<QString>("history");
    QTest::addColumn<QString>("prior");
    QTest::addColumn<QString>("tool");  // the same question to varnoksim-cli guess
    QTest::newRow("counts, default prior") << "8000" << "17" << "11" << "5" << "" << "" << "" << "uniform"
                                           << "--games 8000 --big 17 --reg 11 --fullmiss 5";
    QTest::newRow("every count, hall") << "3000" << "12" << "8" << "2" << "97" << "90" << "" << "hall"
                                       << "--games 3000 --big 12 --reg 8 --fullmiss 2 --cherry 97 --matsu 90 "
                                          "--prior-preset hall";
    QTest::newRow("history and counts") << "3000" << "10" << "6" << "" << "" << "" << "152B,34R,901B,1B,400R"
                                        << "uniform" << "--games 3000 --big 10 --reg 6 --history 152B,34R,901B,1B,400R";
    QTest::newRow("the user's preset") << "8000" << "40" << "25" << "" << "" << "" << "" << "high"
                                       << "--games 8000 --big 40 --reg 25 --prior-preset high --prior-file PRESETS";
    QTest::newRow("history alone, halves") << "" << "" << "" << "" << "" << "" << "300B,1B,200R" << "halves"
                                           << "--history 300B,1B,200R --prior-preset halves";
  }
  void typedCountsGiveTheToolsFigures() {
    QFETCH(QString, games);
    QFETCH(QString, big);
    QFETCH(QString, reg);
    QFETCH(QString, fullmiss);
    QFETCH(QString, cherry);
    QFETCH(QString, matsu);
    QFETCH(QString, history);
    QFETCH(QString, prior);
    QFETCH(QString, tool);
    const std::string presets = (dir_->path() / "halls.txt").string();
    tool.replace("PRESETS", QString::fromStdString(presets));
    if (tool.contains("--prior-file")) {
      Type("txtPriorFile", presets);
      QTest::keyClick(Find<QLineEdit>("txtPriorFile"), Qt::Key_Return);
    }
    QVERIFY2(Find<QComboBox>("cboPrior")->findText(prior) >= 0, qPrintable(prior));
    Find<QComboBox>("cboPrior")->setCurrentIndex(Find<QComboBox>("cboPrior")->findText(prior));
    Type("txtGames", games.toStdString());
    Type("txtBig", big.toStdString());
    Type("txtReg", reg.toStdString());
    Type("txtFullMiss", fullmiss.toStdString());
    Type("txtCherry", cherry.toStdString());
    Type("txtMatsu", matsu.toStdString());
    Type("txtHistory", history.toStdString());
    QCOMPARE(Find<QLabel>("lblError")->text(), QString());

    const Result r = RunProgram(ToolIn(dir_->path(), Words("guess --sample " + std::to_string(kSample) + " " +
                                                           tool.toStdString())));
    QVERIFY2(r.status == 0, r.err.c_str());
    // The tool's rows: 設定N prior posterior [counts only] ratio strongest…
    const auto rows = RowsOf(r.out, "設定");
    const bool withHistory = !history.isEmpty();
    QTableWidget* table = Find<QTableWidget>("tblPosterior");
    int checked = 0;
    for (const auto& row : rows) {
      if (row.size() < 5 || row[1].back() != '%') continue;  // the summary and the ratio tables
      const int s = std::stoi(row[0].substr(std::string("設定").size())) - 1;
      const auto cell = [&](int c) { return table->item(s, c)->text().toStdString(); };
      QCOMPARE(cell(0), row[1]);
      QCOMPARE(cell(1), row[2]);
      if (withHistory) QCOMPARE(cell(2), row[3]);
      const std::size_t ratio = withHistory ? 4 : 3;
      QCOMPARE(cell(3), row[ratio]);
      std::string why;
      for (std::size_t i = ratio + 1; i < row.size(); ++i) why += (why.empty() ? "" : " ") + row[i];
      QCOMPARE(cell(4), why);
      ++checked;
    }
    QCOMPARE(checked, 6);
    // 平均設定, the halves, 期待機械割 and the named prior, as the tool prints them.
    const std::string summary = Find<QLabel>("lblSummary")->text().toStdString();
    for (const char* head : {"事前確率: ", "平均設定 ", "期待機械割 ", "事前確率で結果は変わります"}) {
      const auto lines = RowsOf(r.out, head);
      if (lines.empty()) {
        QVERIFY2(summary.find(head) == std::string::npos, head);
        continue;
      }
      const std::size_t at = r.out.find(head);
      const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
      QVERIFY2(summary.find(line) != std::string::npos, (line + "\n" + summary).c_str());
    }
  }

  void malformedHistoryNamesThePlace_data() {
    QTest::addColumn<QString>("history");
    QTest::addColumn<QString>("says");
    QTest::newRow("kind") << "152B,34" << "2 番目 \"34\"";
    QTest::newRow("empty item") << "152B,,34R" << "2 番目";
    QTest::newRow("longer than any table") << "10B,999999R" << "999999";
  }
  void malformedHistoryNamesThePlace() {
    QFETCH(QString, history);
    QFETCH(QString, says);
    Type("txtGames", "3000");
    Type("txtHistory", history.toStdString());
    QVERIFY2(Find<QLabel>("lblError")->text().contains(says), qPrintable(Find<QLabel>("lblError")->text()));
    Type("txtHistory", "");
    QCOMPARE(Find<QLabel>("lblError")->text(), QString());
  }

  void cleanupTestCase() {
    form_.reset();
    // The form reads the tables and the cache; it never writes the state or the log.
    QCOMPARE(QString::fromStdString(dir_->state()), QString::fromStdString(InitialState()));
    QVERIFY(!dir_->hasLog());
  }
};

QTEST_MAIN(TestGuessWindow)
#include "test_guess_window.moc"
