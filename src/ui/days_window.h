// 一日の結果: the tool's `days` in a window: the fan of 差枚 against the
// games played, one panel a setting, and the days' summary table.
#pragma once

#include "analysis/days.h"
#include "jobs/days_run.h"
#include "ui/job_window.h"

class QLineEdit;
class QSpinBox;

namespace varnok {

class MoneyInputs;

class DaysWindow : public JobWindow {
  Q_OBJECT

 public:
  DaysWindow(MachineSource machine, QWidget* parent = nullptr);

 protected:
  std::vector<std::string> Arguments() const override;
  void Parse(const std::vector<std::string>& words) override;
  std::string Play(const JobWatch& watch) override;
  void Present() override;
  QList<QChart*> Charts(const QJsonObject& doc, int* columns) const override;
  QString Render(const QJsonObject& doc, const QString& png, const QString& svg) const override;

 private:
  QLineEdit* settings_;
  QSpinBox *days_, *games_;
  QLineEdit *win_, *loss_, *maxGames_, *seed_;
  MoneyInputs* money_;
  DaysOptions options_;
  PlayedDays played_;
  std::int64_t threads_ = 1;
};

}  // namespace varnok
