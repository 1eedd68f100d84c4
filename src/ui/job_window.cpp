/*
 * Runs a long job off the interface thread and shows its result, for derived windows that supply
 * the inputs, the job and the charts. Start reads and checks the form through Arguments and Parse,
 * then a worker runs Play, and a queued call brings Finished back to the interface thread, which
 * joins the worker and calls Present. Present hands its result to SetResult, and both save buttons
 * draw on what that stored. g_jobPlaying is taken before the worker starts and given back once it
 * is joined.
 */
#include "ui/job_window.h"

#include <QChartView>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

#include "analysis/analysis_host.h"
#include "state/atomicfile.h"
#include "ui/tool_args.h"

namespace varnok {

namespace {
// Requests to stop are counted for the whole process, so one job plays at a
// time.
std::atomic<bool> g_jobPlaying{false};
}  // namespace

// An empty word is quoted too, as it would otherwise vanish from the line: 1-6 stays bare, a b
// becomes 'a b' and an empty word becomes ''.
std::string CommandLine(const std::vector<std::string>& words) {
  std::string line = "varnoksim-cli";
  for (const std::string& w : words) {
    const bool plain = !w.empty() && w.find_first_of(" \t'\"\\$*?;&|<>()") == std::string::npos;
    line += plain ? " " + w : " '" + w + "'";
  }
  return line;
}

// A derived window adds its rows and columns after this has run. The name prefixes the object
// names and the suggested file names, so ev gives evWindow, evStart and ev.csv.
JobWindow::JobWindow(const QString& name, const QString& title, MachineSource machine, QWidget* parent)
    : QWidget(parent, Qt::Window), name_(name), machine_(std::move(machine)) {
  setObjectName(name + "Window");
  setWindowTitle(title + QStringLiteral(" - VarnokSIM"));
  const auto named = [&](QWidget* w, const char* what) {
    w->setObjectName(name + what);
    return w;
  };
  form_ = new QFormLayout;
  start_ = new QPushButton(QStringLiteral("開始(&S)"), this);
  stop_ = new QPushButton(QStringLiteral("中止(&T)"), this);
  savePicture_ = new QPushButton(QStringLiteral("画像を保存(&P)..."), this);
  saveTable_ = new QPushButton(QStringLiteral("表を CSV で保存(&C)..."), this);
  for (auto [w, what] : {std::pair<QWidget*, const char*>{start_, "Start"}, {stop_, "Stop"},
                         {savePicture_, "SavePicture"}, {saveTable_, "SaveTable"}}) {
    named(w, what);
  }
  stop_->setEnabled(false);
  savePicture_->setEnabled(false);
  saveTable_->setEnabled(false);
  progress_ = new QProgressBar(this);
  named(progress_, "Progress");
  progress_->setRange(0, 1000);
  progress_->setValue(0);
  progress_->setFormat(QStringLiteral("%p%"));
  status_ = new QLabel(this);
  named(status_, "Status");
  status_->setWordWrap(true);

  charts_ = new QWidget(this);
  named(charts_, "Charts");
  chartGrid_ = new QGridLayout(charts_);
  chartGrid_->setContentsMargins(0, 0, 0, 0);
  table_ = new QTableWidget(this);
  named(table_, "Table");
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->setVisible(false);
  text_ = new QPlainTextEdit(this);
  named(text_, "Text");
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* tabs = new QTabWidget(this);
  named(tabs, "Tabs");
  tabs->addTab(table_, QStringLiteral("表"));
  tabs->addTab(text_, QStringLiteral("コマンドの出力"));
  // The inputs in a column on the left, the chart above its table on the right.
  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(charts_);
  split->addWidget(tabs);
  split->setSizes({520, 260});

  auto* inputs = new QWidget(this);
  inputs->setMaximumWidth(420);
  auto* left = new QVBoxLayout(inputs);
  left->setContentsMargins(0, 0, 0, 0);
  left->addLayout(form_);
  auto* buttons = new QGridLayout;
  buttons->addWidget(start_, 0, 0);
  buttons->addWidget(stop_, 0, 1);
  buttons->addWidget(savePicture_, 1, 0);
  buttons->addWidget(saveTable_, 1, 1);
  left->addLayout(buttons);
  left->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(inputs);
  top->addWidget(split, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(progress_, 1);
  bottom->addWidget(status_, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(bottom);
  resize(1280, 820);

  ticker_ = new QTimer(this);
  ticker_->setInterval(100);
  connect(ticker_, &QTimer::timeout, this, [this] { ShowProgress(); });
  connect(start_, &QPushButton::clicked, this, [this] { Start(); });
  connect(stop_, &QPushButton::clicked, this, [this] { Stop(); });
  connect(savePicture_, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("画像を保存"), name_ + ".png",
                                                      QStringLiteral("PNG 画像 (*.png);;SVG 画像 (*.svg)"));
    if (path.isEmpty()) return;
    const QString error = SavePicture(path);
    status_->setText(error.isEmpty() ? path + QStringLiteral(" に保存しました") : error);
  });
  connect(saveTable_, &QPushButton::clicked, this, [this] {
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("表を保存"), name_ + ".csv", QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) return;
    const QString error = SaveTable(path);
    status_->setText(error.isEmpty() ? path + QStringLiteral(" に保存しました") : error);
  });
}

JobWindow::~JobWindow() {
  if (!running()) return;
  CountAbortRequest();
  worker_.join();
  // The queued Finished() does not run for a destroyed window, so the flag is given back here;
  // left set, it would bar later jobs in the whole process.
  g_jobPlaying = false;
}

void JobWindow::Start() {
  if (running()) return;
  const Engine* machine = machine_();
  if (!machine) {
    status_->setText(QStringLiteral("メイン画面で実行中です。その実行が終わってから開始してください。"));
    return;
  }
  try {
    // Parsed before the flag is taken, so bad input can return without having to give it back.
    Parse(Arguments());
  } catch (const std::invalid_argument& ex) {
    status_->setText(QString::fromStdString(ex.what()));
    return;
  }
  // Tests and sets the flag in one step; it changes only if no job held it.
  bool idle = false;
  if (!g_jobPlaying.compare_exchange_strong(idle, true)) {
    status_->setText(QStringLiteral("別の分析が実行中です。それが終わってから開始してください。"));
    return;
  }
  loaded_ = *machine;
  watch_.loaded = &loaded_;
  // Runs within Play, off the interface thread, so it stores numbers and leaves the widgets to
  // ShowProgress. -1 stands for no estimate.
  watch_.progress = [this](double done, std::optional<double> left) {
    done_ = done;
    secondsLeft_ = left ? *left : -1;
  };
  done_ = 0;
  secondsLeft_ = -1;
  // Must follow the taking of the flag: cleared earlier, this could wipe out a stop meant for
  // another window's job. Left out, an old request would still count against the new job.
  ClearAbortRequests();
  started_ = std::chrono::steady_clock::now();
  SetRunning(true);
  status_->setText(QString::fromStdString(CommandLine(Arguments())));
  // error_ is written before the call is queued and read after the join in Finished. Queuing moves
  // that join to the interface thread, since a thread cannot join itself.
  worker_ = std::thread([this] {
    error_ = Play(watch_);
    QMetaObject::invokeMethod(this, [this] { Finished(); }, Qt::QueuedConnection);
  });
}

// Only asks: the job ends in its own time, and Finished then resets the window. The button goes
// off so that further clicks add no requests.
void JobWindow::Stop() {
  if (!running()) return;
  CountAbortRequest();
  stop_->setEnabled(false);
  status_->setText(QStringLiteral("中止しています。打ち始めた分が終わるのを待っています..."));
}

// The flag is given back before finished() is emitted, so a listener that starts another job finds
// it clear. After an error Present is not called, and the former result stays shown.
void JobWindow::Finished() {
  worker_.join();
  g_jobPlaying = false;
  SetRunning(false);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  progress_->setFormat(QStringLiteral("%p%  経過 %1 秒").arg(secs, 0, 'f', 1));
  progress_->setProperty("secondsLeft", QVariant());
  if (!error_.empty()) {
    status_->setText(QString::fromStdString(error_));
  } else {
    Present();
  }
  emit finished();
}

void JobWindow::SetRunning(bool on) {
  start_->setEnabled(!on);
  stop_->setEnabled(on);
  // Labels are among the items and go grey too. A nested layout has no widget here and is passed
  // over, so controls placed in one need a container widget to be disabled.
  for (int i = 0; i < form_->count(); ++i) {
    if (QWidget* w = form_->itemAt(i)->widget()) w->setEnabled(!on);
  }
  if (on) {
    progress_->setValue(0);
    ticker_->start();
  } else {
    ticker_->stop();
  }
}

void JobWindow::ShowProgress() {
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  progress_->setValue(static_cast<int>(done_ * 1000));
  // Read once, so the text and the property agree even if the worker stores a new estimate in
  // between.
  const double left = secondsLeft_;
  QString text = QStringLiteral("経過 %1 秒").arg(secs, 0, 'f', 1);
  if (left >= 0) text += QStringLiteral("  残り 約 %1 秒").arg(left, 0, 'f', 0);
  progress_->setFormat(QStringLiteral("%p%  ") + text);
  progress_->setProperty("secondsLeft", left >= 0 ? QVariant(left) : QVariant());
}

void JobWindow::SetResult(const std::string& json, const std::string& text, const std::string& csv, bool stopped) {
  doc_ = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
  text_->setPlainText(QString::fromStdString(text));
  csv_ = csv;
  // Deleting a view deletes its chart as well, since a QChartView owns the chart it was given.
  while (QLayoutItem* item = chartGrid_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // Charts may change this. It is a divisor below, so it must be at least 1. With two columns the
  // fourth chart, i = 3, lands at row 1, column 1.
  int columns = 1;
  const QList<QChart*> charts = Charts(doc_, &columns);
  for (qsizetype i = 0; i < charts.size(); ++i) {
    auto* view = new QChartView(charts[i], charts_);
    view->setObjectName(name_ + QStringLiteral("Chart%1").arg(i));
    view->setRenderHint(QPainter::Antialiasing);
    chartGrid_->addWidget(view, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
  }
  // The grid keeps the columns of an earlier, wider result; a stretch of 0 stops the empty ones
  // from taking a share of the width.
  for (int c = 0; c < chartGrid_->columnCount(); ++c) chartGrid_->setColumnStretch(c, c < columns ? 1 : 0);
  savePicture_->setEnabled(!charts.isEmpty());
  saveTable_->setEnabled(true);
  if (!stopped) progress_->setValue(1000);
  status_->setText(stopped ? QStringLiteral("中止しました。終わった分だけを表示しています。")
                           : QStringLiteral("終わりました。"));
}

// Render gets one path and leaves the other empty: a name ending in .svg, in upper or lower case,
// means SVG, and any other name PNG. An empty return is taken as success.
QString JobWindow::SavePicture(const QString& path) const {
  if (doc_.isEmpty()) return QStringLiteral("まだ結果がありません");
  const bool svg = path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
  return Render(doc_, svg ? QString() : path, svg ? path : QString());
}

// Writes the table of the last result shown, which stays in csv_ until the next SetResult, even
// while another job plays.
QString JobWindow::SaveTable(const QString& path) const {
  if (csv_.empty()) return QStringLiteral("まだ結果がありません");
  try {
    WriteFileAtomically(path.toStdString(), csv_);
  } catch (const SaveError& ex) {
    return QString::fromStdString(ex.what());
  }
  return {};
}

void JobWindow::closeEvent(QCloseEvent* event) {
  // Closing stops the job; its finished part still shows when reopened.
  Stop();
  event->accept();
}

}  // namespace varnok
