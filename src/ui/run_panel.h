// 実行の分析: after each run, what the tool says of the same press on
// stderr: OUT/IN with its 95 % interval, the BIG and REG rates with theirs,
// for take-overs the spread of 差枚 and the take-over value in 円 at the
// exchange chosen here. A dock beside the main window, hidden until asked
// for, so the window's own layout stays as it is.
#pragma once

#include <QDockWidget>

#include <optional>

#include "analysis/analysis.h"

class QLabel;
class QPlainTextEdit;

namespace varnok {

class MoneyInputs;

class RunPanel : public QDockWidget {
  Q_OBJECT

 public:
  explicit RunPanel(QWidget* parent = nullptr);

  // The figures of the press just played.
  void Show(const PressFigures& f);
  QString text() const;

 private:
  void Refresh();
  MoneyInputs* money_;
  QLabel* title_;
  QPlainTextEdit* text_;
  std::optional<PressFigures> figures_;
};

}  // namespace varnok
