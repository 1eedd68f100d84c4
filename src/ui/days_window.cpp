/*
 * Puts the `days` command behind a form, so that the window and the command line share one
 * argument parser. The fields become command words, the words are parsed into options, the options
 * are played, and the results fill the table and the JSON, text and CSV forms. The steps hand data
 * on through members: Parse sets options_ and threads_, Play reads them and fills played_, and
 * Present reads all three. They must therefore run in that order, and the options must not change
 * between playing and presenting.
 */
#include "ui/days_window.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "chart/chart.h"
#include "jobs/command_flags.h"
#include "reports/format.h"
#include "ui/money_inputs.h"
#include "ui/tool_args.h"

namespace varnok {

namespace {

// The parent owns the field, as with the other widgets made here, so the window's raw pointers are
// never deleted by hand.
QLineEdit* Edit(QWidget* parent, const char* name, const QString& text, const QString& hint) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(name);
  e->setPlaceholderText(hint);
  return e;
}

}  // namespace

DaysWindow::DaysWindow(MachineSource machine, QWidget* parent)
    : JobWindow("days", QStringLiteral("一日の結果"), std::move(machine), parent) {
  settings_ = Edit(this, "daysSettings", {}, QStringLiteral("空欄: 台の設定（例 1-6, 1,6）"));
  days_ = new QSpinBox(this);
  days_->setObjectName("daysDays");
  // The spin box holds its value within this range, so the day count passed on is never zero or
  // negative.
  days_->setRange(1, 10000000);
  days_->setValue(1000);
  days_->setSuffix(QStringLiteral(" 日"));
  games_ = new QSpinBox(this);
  games_->setObjectName("daysGames");
  games_->setRange(1, 100000000);
  games_->setValue(8000);
  games_->setSuffix(QStringLiteral(" G"));
  win_ = Edit(this, "daysWin", {}, QStringLiteral("空欄: なし（差枚がこれに届いたらやめる）"));
  loss_ = Edit(this, "daysLoss", {}, QStringLiteral("空欄: なし（差枚が −これに届いたらやめる）"));
  maxGames_ = Edit(this, "daysMaxGames", {}, QStringLiteral("空欄: なし（ボーナス込みのゲーム数）"));
  seed_ = Edit(this, "daysSeed", {}, QStringLiteral("空欄: 時刻から"));
  money_ = new MoneyInputs("days", this);
  QFormLayout* f = form();
  f->addRow(QStringLiteral("設定"), settings_);
  f->addRow(QStringLiteral("日数"), days_);
  f->addRow(QStringLiteral("1 日のゲーム数"), games_);
  f->addRow(QStringLiteral("勝ち目標（枚）"), win_);
  f->addRow(QStringLiteral("負け限度（枚）"), loss_);
  f->addRow(QStringLiteral("最大ゲーム数"), maxGames_);
  f->addRow(QStringLiteral("種"), seed_);
  f->addRow(money_);
  // This count, the header labels and the cells built in Present must agree in number and order.
  table()->setColumnCount(8);
  table()->setHorizontalHeaderLabels({QStringLiteral("設定"), QStringLiteral("日数"), QStringLiteral("勝率（%）"),
                                      QStringLiteral("平均差枚"), QStringLiteral("差枚 中央値"),
                                      QStringLiteral("機械割（%）"), QStringLiteral("必要資金（円）"),
                                      QStringLiteral("購入枚数 95%点")});
}

// With the initial values and 500 as the loss limit, the words begin: days --days 1000 --games
// 8000 --loss 500. The money words come last.
std::vector<std::string> DaysWindow::Arguments() const {
  std::vector<std::string> words = {"days", "--days", std::to_string(days_->value()), "--games",
                                    std::to_string(games_->value())};
  const std::pair<QLineEdit*, const char*> optional[] = {
      {settings_, "--settings"}, {win_, "--win"}, {loss_, "--loss"}, {maxGames_, "--max-games"}, {seed_, "--seed"}};
  for (const auto& [edit, flag] : optional) {
    // A blank field, or one holding only spaces, adds neither flag nor value, so the parser sees
    // the option as not given. Other text goes on unchecked, and judging it is left to the parser.
    if (const QString v = edit->text().trimmed(); !v.isEmpty()) words.insert(words.end(), {flag, v.toStdString()});
  }
  const std::vector<std::string> money = money_->Arguments();
  words.insert(words.end(), money.begin(), money.end());
  return words;
}

void DaysWindow::Parse(const std::vector<std::string>& words) {
  options_ = ParseWords(words, ParseDaysArgs);
  // hardware_concurrency may return 0 when the number is not known; the maximum keeps at least one
  // thread.
  threads_ = std::max(1u, std::thread::hardware_concurrency());
  // Set after parsing, so it replaces whatever thread count the parser left in the options.
  options_.threads = threads_;
}

std::string DaysWindow::Play(const JobWatch& watch) {
  // Starts from an empty result, so nothing from an earlier run can mix with this one.
  played_ = PlayedDays{};
  const Placement placement{"varnoksim", threads_};
  // The plan is ignored: the player uses the thread count fixed in Parse, the same one the
  // placement carries.
  const auto player = [this](const TaskPlan&) { return OnThreads(static_cast<std::size_t>(threads_)); };
  // A true result means failure here and becomes the message; an empty string tells the caller
  // that the days were played.
  if (PlayDays(options_, placement, player, "varnoksim days", played_, &watch)) return "日を打てませんでした。";
  return {};
}

void DaysWindow::Present() {
  QTableWidget* t = table();
  const std::vector<DaySummary>& summaries = played_.summaries;
  t->setRowCount(static_cast<int>(summaries.size()));
  for (std::size_t i = 0; i < summaries.size(); ++i) {
    const DaySummary& m = summaries[i];
    const RatioInterval iv = IntervalOf(m.units);
    // A statistic without a value shows as "-". The format reaches fmt as a parameter, not a
    // compile-time constant, hence fmt::runtime. A mean of 12.34 under "{:+.1f}" shows as +12.3.
    const auto opt = [](const auto& v, const char* f) { return v ? fmt::format(fmt::runtime(f), *v) : std::string("-"); };
    const std::string cells[] = {std::to_string(m.setting),
                                 std::to_string(m.days),
                                 opt(m.diffs.ProfitPercent(), "{:.1f}"),
                                 opt(m.diffs.Mean(), "{:+.1f}"),
                                 opt(m.diffs.Percentile(50), "{}"),
                                 iv.percent ? FormatRatio(*iv.percent) : "-",
                                 opt(NeededYen(m, options_.money), "{:.0f}"),
                                 opt(m.money.boughtHistogram.Percentile(95), "{}")};
    for (int c = 0; c < 8; ++c) {
      auto* item = new QTableWidgetItem(QString::fromStdString(cells[c]));
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // The table takes ownership of the item and deletes the one it replaces, so presenting again
      // does not leak.
      t->setItem(static_cast<int>(i), c, item);
    }
  }
  t->resizeColumnsToContents();
  // The placement and the command name repeat those given to Play, so that the metadata describes
  // the run that was made.
  const DaysMeta meta = PlayedDaysMeta(played_, options_, Placement{"varnoksim", threads_}, "varnoksim days");
  // The stopped flag goes along with the results, so a run that was cut short is presented with
  // what it has.
  SetResult(DaysJson(summaries, played_.bySetting, meta), DaysText(summaries, options_), DaysCsv(played_.bySetting),
            played_.stopped);
}

QList<QChart*> DaysWindow::Charts(const QJsonObject& doc, int* columns) const { return DaysCharts(doc, columns); }

QString DaysWindow::Render(const QJsonObject& doc, const QString& png, const QString& svg) const {
  return RenderDaysChart(doc, png, svg);
}

}  // namespace varnok
