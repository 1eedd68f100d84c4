/*
 * Shows, as the player types, how likely each setting is under the counts and hit history in the
 * form. Two inputs meet in Recompute: the form, read afresh on each call, and model_, which a
 * worker thread obtains once per window and hands over through a queued call to ModelDone. Until
 * the model arrives, Recompute still checks the input and shows what is wrong with it. The
 * constructor's order matters, as LoadPresets and StartModel use widgets that BuildForm makes. The
 * worker reaches the widgets only through queued calls, and the destructor joins it.
 */
#include "ui/guess_window.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <stdexcept>
#include <vector>

#include "analysis/guess.h"
#include "analysis/guess_history.h"
#include "jobs/flags.h"
#include "jobs/guess_figures.h"
#include "jobs/guess_run.h"
#include "machine/engine.h"

namespace varnok {

namespace {

QString U(const std::string& s) { return QString::fromStdString(s); }
QString U(const char* s) { return QString::fromUtf8(s); }

// The tool's own limit on a count.
constexpr std::int64_t kMaxTyped = 1000000000;

}  // namespace

// Kept for the window's life. The worker is passed loaded, dir and plan, which the constructor
// sets before StartModel; user changes later, on the interface thread, whenever LoadPresets runs.
struct GuessWindow::Held {
  Engine loaded;  // the tables; the record is not played
  std::string dir;
  GuessModelPlan plan;
  std::vector<NamedPrior> user;  // the preset file's
};

GuessWindow::GuessWindow(const ReleaseTables& tables, const std::string& dir, const GuessModelPlan& plan,
                         QWidget* parent)
    : QWidget(parent, Qt::Window), held_(std::make_unique<Held>()) {
  held_->loaded.tables = tables;
  held_->dir = dir;
  held_->plan = plan;
  setObjectName("frmGuess");
  setWindowTitle(U("VarnokSIM - 設定判別"));
  BuildForm();
  LoadPresets();
  StartModel();
  Recompute();
}

// The worker uses this window and held_, so it must end before the members go; destroying a
// std::thread that is still joinable would also end the process. ModelDone does not join it, so
// the join happens here even when the model came long ago.
GuessWindow::~GuessWindow() {
  // The model's play has no stop; the window waits for it, its answer dropped.
  if (worker_.joinable()) worker_.join();
}

void GuessWindow::BuildForm() {
  const auto box = [this](const char* name, const char* tip) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setToolTip(U(tip));
    connect(e, &QLineEdit::textChanged, this, [this] { Recompute(); });
    return e;
  };
  txtGames_ = box("txtGames", "打ったゲーム数（1G連のゲームを含み、ボーナス中のゲームは含まない）");
  txtBig_ = box("txtBig", "払い出された BIG の回数（空欄: 数えていない）");
  txtReg_ = box("txtReg", "払い出された REG の回数（空欄: 数えていない）");
  txtFullMiss_ = box("txtFullMiss", "完全ハズレの回数（空欄: 数えていない）");
  txtCherry_ = box("txtCherry", "通常ゲームのチェリーの回数（空欄: 数えていない）");
  txtMatsu_ = box("txtMatsu", "通常ゲームの松の回数（空欄: 数えていない）");
  txtHistory_ = box("txtHistory", "当たり履歴: 古い順に当たりまでのゲーム数と B/R（例 152B,34R,901B。1G連は 1B）");
  chkSinceOpening_ = new QCheckBox(U("最初のゲーム数は開店から"), this);
  chkSinceOpening_->setObjectName("chkSinceOpening");
  connect(chkSinceOpening_, &QCheckBox::toggled, this, [this] { Recompute(); });
  cboPrior_ = new QComboBox(this);
  cboPrior_->setObjectName("cboPrior");
  cboPrior_->setToolTip(U("ホールの設定配分（事前確率）"));
  connect(cboPrior_, &QComboBox::currentIndexChanged, this, [this] { Recompute(); });
  txtPriorFile_ = new QLineEdit(this);
  txtPriorFile_->setObjectName("txtPriorFile");
  txtPriorFile_->setToolTip(U("自分の設定配分のファイル: 1 行に「名前 w1,w2,w3,w4,w5,w6」"));
  // Waits for the end of editing, so a half-typed path is not opened at each key.
  connect(txtPriorFile_, &QLineEdit::editingFinished, this, [this] { LoadPresets(); });
  cmdPriorFile_ = new QPushButton(U("参照..."), this);
  cmdPriorFile_->setObjectName("cmdPriorFile");
  connect(cmdPriorFile_, &QPushButton::clicked, this, [this] {
    const QString f = QFileDialog::getOpenFileName(this, U("設定配分のファイル"));
    if (f.isEmpty()) return;
    // setText does not emit editingFinished, so the presets are loaded by hand.
    txtPriorFile_->setText(f);
    LoadPresets();
  });

  auto* form = new QFormLayout;
  form->addRow(U("ゲーム数"), txtGames_);
  form->addRow(U("BIG"), txtBig_);
  form->addRow(U("REG"), txtReg_);
  form->addRow(U("完全ハズレ"), txtFullMiss_);
  form->addRow(U("チェリー"), txtCherry_);
  form->addRow(U("松"), txtMatsu_);
  form->addRow(U("当たり履歴"), txtHistory_);
  form->addRow(QString(), chkSinceOpening_);
  form->addRow(U("設定配分"), cboPrior_);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(txtPriorFile_);
  fileRow->addWidget(cmdPriorFile_);
  form->addRow(U("配分ファイル"), fileRow);

  bars_ = new QBarSet(U("事後確率"), this);
  for (int s = 0; s < kGuessSettings; ++s) bars_->append(0);
  auto* series = new QBarSeries;
  series->append(bars_);
  auto* chart = new QChart;
  chart->addSeries(series);
  chart->legend()->hide();
  chart->setTitle(U("事後確率（%）"));
  auto* axisX = new QBarCategoryAxis;
  for (int s = 1; s <= kGuessSettings; ++s) axisX->append(U("設定") + QString::number(s));
  auto* axisY = new QValueAxis;
  axisY->setRange(0, 100);
  axisY->setLabelFormat("%.0f");
  // The axes join the chart before the series attaches to them; attachAxis fails for an axis the
  // chart does not hold.
  chart->addAxis(axisX, Qt::AlignBottom);
  chart->addAxis(axisY, Qt::AlignLeft);
  series->attachAxis(axisX);
  series->attachAxis(axisY);
  auto* view = new QChartView(chart, this);
  view->setObjectName("chtPosterior");
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumSize(360, 240);

  tblPosterior_ = new QTableWidget(kGuessSettings, 5, this);
  tblPosterior_->setObjectName("tblPosterior");
  tblPosterior_->setHorizontalHeaderLabels(
      {U("事前確率"), U("事後確率"), U("回数だけ"), U("尤度比(対設定1)"), U("最も効いた観測")});
  QStringList rows;
  for (int s = 1; s <= kGuessSettings; ++s) rows << U("設定") + QString::number(s);
  tblPosterior_->setVerticalHeaderLabels(rows);
  tblPosterior_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Each cell gets its item once. Recompute then writes through item(s, c), which is null for a
  // cell without one.
  for (int r = 0; r < kGuessSettings; ++r) {
    for (int c = 0; c < 5; ++c) {
      auto* item = new QTableWidgetItem;
      item->setTextAlignment(c < 4 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
      tblPosterior_->setItem(r, c, item);
    }
  }
  tblPosterior_->horizontalHeader()->setStretchLastSection(true);
  tblPosterior_->setMinimumWidth(560);
  // All six rows in sight, never a scroll bar.
  tblPosterior_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Header, rows and both frame edges: a header of 24 pixels, six rows of 30 and a frame of 1 make
  // 24 + 180 + 2 = 206.
  tblPosterior_->setFixedHeight(tblPosterior_->horizontalHeader()->sizeHint().height() +
                                kGuessSettings * tblPosterior_->verticalHeader()->defaultSectionSize() +
                                2 * tblPosterior_->frameWidth());

  lblSummary_ = new QLabel(this);
  lblSummary_->setObjectName("lblSummary");
  lblSummary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblError_ = new QLabel(this);
  lblError_->setObjectName("lblError");
  lblError_->setWordWrap(true);
  lblError_->setStyleSheet("color: #b00000");
  lblStatus_ = new QLabel(this);
  lblStatus_->setObjectName("lblStatus");
  lblStatus_->setWordWrap(true);
  prgModel_ = new QProgressBar(this);
  prgModel_->setObjectName("prgModel");
  prgModel_->setRange(0, 1000);
  prgModel_->hide();

  auto* left = new QVBoxLayout;
  left->addLayout(form);
  left->addStretch();
  auto* right = new QVBoxLayout;
  right->addWidget(view, 1);
  right->addWidget(tblPosterior_);
  right->addWidget(lblSummary_);
  right->addWidget(lblError_);
  auto* top = new QHBoxLayout;
  top->addLayout(left);
  top->addLayout(right, 1);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top, 1);
  all->addWidget(prgModel_);
  all->addWidget(lblStatus_);
}

// Called once, from the constructor: assigning to worker_ while it is still joinable would end the
// process.
void GuessWindow::StartModel() {
  prgModel_->setValue(0);
  prgModel_->show();
  lblStatus_->setText(U("表を読んでいます…"));
  worker_ = std::thread([this] {
    QString notes;
    GuessModelEvents events;
    // notes lives on the worker's stack and gathers the lines for ModelDone. The label gets its
    // own copy of the line, since the queued call runs later on the interface thread.
    events.note = [&](const std::string& line) {
      notes += U(line) + '\n';
      const QString shown = U(line);
      QMetaObject::invokeMethod(this, [this, shown] { lblStatus_->setText(shown); }, Qt::QueuedConnection);
    };
    events.progress = [this](double done) {
      QMetaObject::invokeMethod(
          this, [this, done] { prgModel_->setValue(static_cast<int>(done * 1000)); }, Qt::QueuedConnection);
    };
    // An exception leaving a thread's function would end the process, so a std::exception becomes
    // a null model with its text in notes.
    std::shared_ptr<const GuessModel> model;
    try {
      model = std::make_shared<const GuessModel>(CachedGuessModelHeld(held_->loaded, held_->dir, held_->plan, events));
    } catch (const std::exception& ex) {
      notes += U(ex.what());
    }
    // Posted last. Qt delivers calls queued to one object in order, so ModelDone hides the bar
    // after the last progress, and no earlier note overwrites its text.
    QMetaObject::invokeMethod(this, [this, model, notes] { ModelDone(model, notes); }, Qt::QueuedConnection);
  });
}

void GuessWindow::ModelDone(std::shared_ptr<const GuessModel> model, const QString& notes) {
  prgModel_->hide();
  model_ = std::move(model);
  // The cache's notes stay shown (made, or why it was not saved).
  lblStatus_->setText(model_ ? notes.trimmed() : U("表を作れませんでした: ") + notes);
  Recompute();
}

// Rebuilds the list as the built-in presets followed by the file's, keeping the selection by name
// where that name is still there and taking the first otherwise. When the read throws, the
// built-in ones stand alone, since user was emptied beforehand.
void GuessWindow::LoadPresets() {
  const std::string file = txtPriorFile_->text().trimmed().toStdString();
  const QString was = cboPrior_->currentText();
  held_->user.clear();
  QString error;
  if (!file.empty()) {
    try {
      held_->user = ReadPriorFile(file);
    } catch (const std::invalid_argument& ex) {
      error = U(ex.what());
    }
  }
  // Clearing and refilling moves the current index, and such a move would run Recompute on a
  // half-filled list. The one call after the refill takes its place.
  cboPrior_->blockSignals(true);
  cboPrior_->clear();
  for (const NamedPrior& p : BuiltInPriors()) cboPrior_->addItem(U(p.name));
  for (const NamedPrior& p : held_->user) cboPrior_->addItem(U(p.name));
  const int at = cboPrior_->findText(was);
  cboPrior_->setCurrentIndex(at >= 0 ? at : 0);
  cboPrior_->blockSignals(false);
  Recompute();
  // Recompute starts by clearing the error label, so the file's error has to be shown after it.
  if (!error.isEmpty()) ShowError(error);
}

void GuessWindow::ShowError(const QString& text) { lblError_->setText(text); }

// Can end early at three points: bad input reaches the one catch below as std::invalid_argument, a
// form with neither games nor history asks for the games, and a missing model puts a waiting text
// in the summary.
void GuessWindow::Recompute() {
  lblError_->clear();
  GuessObservation o;
  std::optional<HitHistory> history;
  try {
    // Blank means not counted and stays without a value, while a typed 0 is a real count of none
    // seen; the two must not be merged.
    const auto count = [](QLineEdit* e, const char* name) -> std::optional<std::int64_t> {
      const std::string t = e->text().trimmed().toStdString();
      if (t.empty()) return std::nullopt;
      return ParseWholeNumber(name, t, 0, kMaxTyped);
    };
    o.big = count(txtBig_, "BIG");
    o.reg = count(txtReg_, "REG");
    o.fullMiss = count(txtFullMiss_, "完全ハズレ");
    o.cherry = count(txtCherry_, "チェリー");
    o.matsu = count(txtMatsu_, "松");
    const std::string h = txtHistory_->text().trimmed().toStdString();
    if (!h.empty()) {
      history = ParseHistory(h);
      history->sinceOpening = chkSinceOpening_->isChecked();
      if (const auto bad = CheckHistory(*history, held_->loaded.tables)) throw std::invalid_argument(*bad);
    }
    // A typed game count wins over the history. Without one, 152B,34R,901B gives 152 + 34 + 901 =
    // 1087 games.
    if (const auto games = count(txtGames_, "ゲーム数")) {
      o.games = *games;
    } else if (history) {
      // The history alone: the games are those it spans, as the tool takes them.
      for (const HistoryHit& hit : history->hits) o.games += hit.gap;
    } else {
      lblSummary_->setText(U("ゲーム数を入れてください"));
      return;
    }
    if (const auto bad = CheckObservation(o)) throw std::invalid_argument(*bad);
  } catch (const std::invalid_argument& ex) {
    lblSummary_->clear();
    ShowError(U(ex.what()));
    return;
  }
  // Tested after the input, so typing mistakes show while the model is still being made.
  if (!model_) {
    lblSummary_->setText(U("表ができたら表示します"));
    return;
  }
  const int chosen = std::max(0, cboPrior_->currentIndex());
  const NamedPrior prior = FindPrior(cboPrior_->currentText().toStdString(), held_->user);
  // The first preset is the tool's default, which its output compares with a hall's.
  const GuessAnswer a = AnswerGuess(*model_, o, history, prior.weights, chosen == 0);
  const GuessResult& r = a.counts;
  for (int s = 0; s < kGuessSettings; ++s) {
    const auto su = static_cast<std::size_t>(s);
    // The third column stays with the counts alone, for comparison with the full answer beside it.
    // The ratio comes from the history's part when there is one, else from the counts.
    const QString cells[] = {U(GuessPercent(r.prior[su])), U(GuessPercent(a.posterior[su])),
                             U(GuessPercent(r.posterior[su])),
                             U(RatioText(a.history ? a.history->logRatio[su] : r.logRatio[su])),
                             U(StrongestText(a, s, history))};
    for (int c = 0; c < 5; ++c) tblPosterior_->item(s, c)->setText(cells[c]);
    // The axis runs from 0 to 100, so a probability of 0.25 is drawn as 25.
    bars_->replace(s, 100 * a.posterior[su]);
  }
  std::string summary = PriorLine(prior.name, r.prior) + GuessSummaryText(a);
  if (a.far) summary += "警告: " + *a.far + "\n";
  while (!summary.empty() && summary.back() == '\n') summary.pop_back();
  lblSummary_->setText(U(summary));
}

}  // namespace varnok
