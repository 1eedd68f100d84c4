/*
 * Turns the form into command words, has the tool's parser read them, plays the grid of start
 * games and shows it as table, chart and text. The base window drives the order: Arguments and
 * Parse on the interface thread, Play on a worker, then Present on the interface thread once the
 * worker is joined. options_ and threads_ carry the input from Parse to Play, and grid_ the result
 * from Play to Present, so Play need not touch a widget. SetResult, called by Present, asks Charts
 * for the chart of the new JSON.
 */
#include "ui/ev_window.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>

#include <algorithm>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "analysis/ev.h"
#include "analysis/money_report.h"
#include "chart/chart.h"
#include "jobs/command_flags.h"
#include "jobs/ev_run.h"
#include "ui/money_inputs.h"
#include "ui/tool_args.h"

namespace varnok {

namespace {

// The range goes in before the value: a new spin box stops at 99, so 1800 set first would be cut
// to 99.
QSpinBox* Spin(QWidget* parent, const QString& name, int lo, int hi, int value, const QString& suffix = {}) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  s->setRange(lo, hi);
  s->setValue(value);
  s->setSuffix(suffix);
  return s;
}

}  // namespace

EvWindow::EvWindow(MachineSource machine, QWidget* parent)
    : JobWindow("ev", QStringLiteral("ハイエナ表"), std::move(machine), parent) {
  settings_ = new QLineEdit(QStringLiteral("1-6"), this);
  settings_->setObjectName("evSettings");
  from_ = Spin(this, "evStartFrom", 0, 100000, 0, QStringLiteral(" G"));
  to_ = Spin(this, "evStartTo", 0, 100000, 1800, QStringLiteral(" G"));
  step_ = Spin(this, "evStartStep", 1, 100000, 50, QStringLiteral(" G"));
  window_ = Spin(this, "evWindowGames", 1, 100000, 100, QStringLiteral(" G"));
  sims_ = Spin(this, "evSims", 1, 100000000, 1000, QStringLiteral(" 回"));
  minYen_ = Spin(this, "evMinYen", 0, 10000000, 0, QStringLiteral(" 円"));
  seed_ = new QLineEdit(this);
  seed_->setObjectName("evSeed");
  seed_->setPlaceholderText(QStringLiteral("空欄: 時刻から"));
  money_ = new MoneyInputs("ev", this);
  // The three boxes sit in a widget, not a bare layout, so that JobWindow::SetRunning finds them
  // as one item of the form and disables them together.
  auto* starts = new QWidget(this);
  auto* row = new QHBoxLayout(starts);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(from_);
  row->addWidget(to_);
  row->addWidget(step_);
  QFormLayout* f = form();
  f->addRow(QStringLiteral("設定"), settings_);
  f->addRow(QStringLiteral("開始G（範囲・刻み）"), starts);
  f->addRow(QStringLiteral("1 回のゲーム数"), window_);
  f->addRow(QStringLiteral("1 点のシミュ回数"), sims_);
  f->addRow(QStringLiteral("狙い目の下限"), minYen_);
  f->addRow(QStringLiteral("種"), seed_);
  f->addRow(money_);
  table()->setColumnCount(8);
  table()->setHorizontalHeaderLabels({QStringLiteral("設定"), QStringLiteral("開始G"), QStringLiteral("期待値（円）"),
                                      QStringLiteral("95%下限"), QStringLiteral("95%上限"),
                                      QStringLiteral("期待差枚"), QStringLiteral("必要資金（円）"),
                                      QStringLiteral("狙い目")});
}

// JobWindow::Start calls this twice, for Parse and for the command in the status line, so it only
// reads the form. The untouched form gives ev --settings 1-6 --starts 0:1800:50 --window 100
// --sims 1000, then the money words.
std::vector<std::string> EvWindow::Arguments() const {
  std::vector<std::string> words = {"ev",
                                    "--settings",
                                    settings_->text().trimmed().toStdString(),
                                    "--starts",
                                    fmt::format("{}:{}:{}", from_->value(), to_->value(), step_->value()),
                                    "--window",
                                    std::to_string(window_->value()),
                                    "--sims",
                                    std::to_string(sims_->value())};
  // A limit of 0 and a blank seed add no words, so both fall to what the parser takes when the
  // flag is absent.
  if (minYen_->value() > 0) words.insert(words.end(), {"--min-yen", std::to_string(minYen_->value())});
  if (const QString seed = seed_->text().trimmed(); !seed.isEmpty()) {
    words.insert(words.end(), {"--seed", seed.toStdString()});
  }
  const std::vector<std::string> money = money_->Arguments();
  words.insert(words.end(), money.begin(), money.end());
  return words;
}

// A std::invalid_argument from the parser goes up to Start, which shows its text and plays
// nothing. The thread count is set after the parse because the assignment replaces the whole of
// options_; hardware_concurrency may answer 0 when it cannot tell, hence the floor of 1.
void EvWindow::Parse(const std::vector<std::string>& words) {
  options_ = ParseWords(words, ParseEvArgs);
  threads_ = std::max(1u, std::thread::hardware_concurrency());
  options_.threads = threads_;
}

// Runs on the worker thread. An empty return lets Finished call Present; any other text is shown
// in its place, and the former result stays on the screen.
std::string EvWindow::Play(const JobWatch& watch) {
  int rounds = 1;
  const Placement placement{"varnoksim", threads_};
  const auto player = [this](const TaskPlan&) { return OnThreads(static_cast<std::size_t>(threads_)); };
  if (PlayEv(options_, placement, player, "varnoksim ev", grid_, rounds, &watch)) {
    return "この表は大きすぎます（1 日を超えるかメモリが足りない見込みです）。点かシミュ回数を減らしてください。";
  }
  return {};
}

void EvWindow::Present() {
  // Cut down before points binds to the list and curves takes pointers into it; replacing the list
  // later would leave those pointers dangling.
  if (grid_.stopped) grid_.points = FinishedPoints(grid_.points);
  const std::vector<SweepPoint>& points = grid_.points;
  SweepOptions shown = options_;
  shown.metric = SweepOptions::Metric::Yen;
  const SweepMeta meta{grid_.seed,       threads_,     shown.sims,   grid_.resetRate,  grid_.elapsed, &shown,
                       "varnoksim ev", 0, &grid_.loaded.lngCfg, grid_.tables, !grid_.stopped};
  // Which starts are a setting's 狙い目, as the tool's table names them.
  std::map<int, std::vector<const SweepPoint*>> curves;
  for (const SweepPoint& p : points) curves[p.setting].push_back(&p);
  std::map<std::pair<int, std::int64_t>, bool> aimed;
  for (const auto& [setting, curve] : curves) {
    // Both ends of a range count: with starts 50 apart, a range of 600 to 700 marks 600, 650 and
    // 700.
    for (const StartRange& r : AimRanges(curve, shown.money, shown.minYen)) {
      for (const SweepPoint* p : curve) {
        if (p->start >= r.from && p->start <= r.to) aimed[{setting, p->start}] = true;
      }
    }
  }
  QTableWidget* t = table();
  t->setRowCount(static_cast<int>(points.size()));
  for (std::size_t i = 0; i < points.size(); ++i) {
    const SweepPoint& p = points[i];
    const Estimate yen = YenPerUnit(p.money, shown.money), coins = DiffPerUnit(p.money);
    const CashNeeded cash = CashNeededOf(p.money, shown.money);
    const std::string cells[] = {std::to_string(p.setting),
                                 std::to_string(p.start),
                                 Signed(yen.mean, 0),
                                 Signed(yen.low, 0),
                                 Signed(yen.high, 0),
                                 Signed(coins.mean, 1),
                                 cash.yenP95 ? fmt::format("{:.0f}", *cash.yenP95) : std::string("-"),
                                 aimed.count({p.setting, p.start}) ? "■" : ""};
    constexpr int kColumns = static_cast<int>(std::size(cells));
    for (int c = 0; c < kColumns; ++c) {
      auto* item = new QTableWidgetItem(QString::fromStdString(cells[c]));
      item->setTextAlignment(c == kColumns - 1 ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter);
      t->setItem(static_cast<int>(i), c, item);
    }
  }
  t->resizeColumnsToContents();
  SetResult(SweepJson(points, meta), EvTable(points, shown.money, shown.minYen, shown.versus), SweepCsv(points, meta),
            grid_.stopped);
}

// Without a chart the list is empty, and SetResult then disables the picture button.
QList<QChart*> EvWindow::Charts(const QJsonObject& doc, int* columns) const {
  *columns = 1;
  QString error;
  QChart* chart = SweepChart(doc, &error);
  return chart ? QList<QChart*>{chart} : QList<QChart*>{};
}

QString EvWindow::Render(const QJsonObject& doc, const QString& png, const QString& svg) const {
  return RenderSweepChart(doc, png, svg);
}

}  // namespace varnok
