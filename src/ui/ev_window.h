// ハイエナ表: the tool's `ev` in a window: the take-over value in 円 against
// the start game, one curve a setting with its 狙い目, and the table.
#pragma once

#include "analysis/sweep.h"
#include "jobs/sweep_run.h"
#include "ui/job_window.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace varnok {

class MoneyInputs;

class EvWindow : public JobWindow {
  Q_OBJECT

 public:
  EvWindow(MachineSource machine, QWidget* parent = nullptr);

 protected:
  std::vector<std::string> Arguments() const override;
  void Parse(const std::vector<std::string>& words) override;
  std::string Play(const JobWatch& watch) override;
  void Present() override;
  QList<QChart*> Charts(const QJsonObject& doc, int* columns) const override;
  QString Render(const QJsonObject& doc, const QString& png, const QString& svg) const override;

 private:
  QLineEdit* settings_;
  QSpinBox *from_, *to_, *step_, *window_, *sims_, *minYen_;
  QLineEdit* seed_;
  MoneyInputs* money_;
  SweepOptions options_;
  PlayedGrid grid_;
  std::int64_t threads_ = 1;
};

}  // namespace varnok
