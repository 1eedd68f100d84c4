// The exchange a player's 円 are figured at: lending, exchange and cash or
// saved coins, as the tool's --lend, --exchange and --cash take them,
// remembered between sessions with QSettings (never in the state file).
#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "analysis/money.h"

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;

namespace varnok {

class MoneyInputs : public QWidget {
  Q_OBJECT

 public:
  // The children's object names start with `prefix` ("panelLend", ...).
  MoneyInputs(const QString& prefix, QWidget* parent = nullptr);

  // The tool's flags for what is chosen: "--lend 50" [--exchange R] [--cash].
  std::vector<std::string> Arguments() const;
  // The rates those flags give the tool; throws std::invalid_argument.
  MoneyRates Rates() const;

 signals:
  void changed();

 private:
  void Save() const;
  QDoubleSpinBox* lend_;
  QLineEdit* exchange_;
  QCheckBox* cash_;
};

}  // namespace varnok
