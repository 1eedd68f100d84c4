// A window of its own for one of the tool's long jobs (ハイエナ表, 一日の
// 結果): its inputs read as the tool's flags, the job played on all cores
// off the interface thread with a progress bar and the time left,
// stoppable (what was finished is kept and shown), its charts drawn as the
// chart program draws them, its table beside them; the picture saved as
// PNG or SVG and the table as CSV. It plays from the machine the main
// window holds (which holds its directory's lock) and writes neither the
// state file nor the log.
#pragma once

#include <QJsonObject>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "jobs/job_watch.h"
#include "machine/engine.h"

class QChart;
class QFormLayout;
class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace varnok {

class JobWindow : public QWidget {
  Q_OBJECT

 public:
  // The main window's machine, or null while it plays a run of its own.
  using MachineSource = std::function<const Engine*()>;
  ~JobWindow() override;

  // 開始 and 中止, as the buttons press them.
  void Start();
  void Stop();
  bool running() const { return worker_.joinable(); }
  // Saves the picture (PNG or SVG by the name's suffix) or the table; an
  // error text, empty on success.
  QString SavePicture(const QString& path) const;
  QString SaveTable(const QString& path) const;
  // The figures as the tool's --json writes them, the chart's source; empty
  // before the first job ends.
  const QJsonObject& document() const { return doc_; }

 signals:
  // The job ended (stopped or not) and its figures are shown.
  void finished();

 protected:
  // `name` the object name's start ("ev" gives evStart, evProgress ...).
  JobWindow(const QString& name, const QString& title, MachineSource machine, QWidget* parent);
  QFormLayout* form() const { return form_; }
  QTableWidget* table() const { return table_; }
  void closeEvent(QCloseEvent* event) override;

  // The tool's command word and flags for the inputs.
  virtual std::vector<std::string> Arguments() const = 0;
  // Reads the flags (throws std::invalid_argument as the tool's parser).
  virtual void Parse(const std::vector<std::string>& words) = 0;
  // Plays the job on the worker thread from `watch.loaded`; an error text,
  // empty when it was played (stopped or not).
  virtual std::string Play(const JobWatch& watch) = 0;
  // On the interface thread once played: fills the table and sets the
  // chart document, the tool's text and the CSV.
  virtual void Present() = 0;
  // The charts of `doc` (made by the chart library), `columns` to a row.
  virtual QList<QChart*> Charts(const QJsonObject& doc, int* columns) const = 0;
  virtual QString Render(const QJsonObject& doc, const QString& png, const QString& svg) const = 0;

  void SetResult(const std::string& json, const std::string& text, const std::string& csv, bool stopped);

 private:
  void Finished();
  void ShowProgress();
  void SetRunning(bool on);

  QString name_;
  MachineSource machine_;
  Engine loaded_;
  JobWatch watch_;
  std::thread worker_;
  std::string error_;
  std::atomic<double> done_{0}, secondsLeft_{-1};
  std::chrono::steady_clock::time_point started_{};

  QFormLayout* form_;
  QPushButton* start_;
  QPushButton* stop_;
  QPushButton* savePicture_;
  QPushButton* saveTable_;
  QProgressBar* progress_;
  QLabel* status_;
  QWidget* charts_;
  QGridLayout* chartGrid_;
  QTableWidget* table_;
  QPlainTextEdit* text_;
  QTimer* ticker_;
  QJsonObject doc_;
  std::string csv_;
};

}  // namespace varnok
