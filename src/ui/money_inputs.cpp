/*
 * Edits the lending rate, exchange rate and cash choice, and turns them into command-line words.
 * The constructor fills the controls from QSettings; each later edit is saved, then announced with
 * changed(). Rates() runs the words from Arguments() through the tool's parser, which is where the
 * free-text exchange rate gets interpreted.
 */
#include "ui/money_inputs.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSettings>

#include "jobs/command_flags.h"
#include "ui/tool_args.h"

namespace varnok {

namespace {
const char* const kLend = "money/lend";
const char* const kExchange = "money/exchange";
const char* const kCash = "money/cash";
}  // namespace

MoneyInputs::MoneyInputs(const QString& prefix, QWidget* parent) : QWidget(parent) {
  const QSettings settings;
  lend_ = new QDoubleSpinBox(this);
  lend_->setObjectName(prefix + "Lend");
  lend_->setRange(1, 1000);
  lend_->setDecimals(1);
  lend_->setSuffix(QStringLiteral(" 枚/1000円"));
  // Range and decimals are set first, so a stored value outside 1 to 1000 is clamped to the nearer
  // end.
  lend_->setValue(settings.value(kLend, MoneyRates::kDefaultLend).toDouble());
  exchange_ = new QLineEdit(settings.value(kExchange).toString(), this);
  exchange_->setObjectName(prefix + "Exchange");
  exchange_->setPlaceholderText(QStringLiteral("空欄: 等価"));
  exchange_->setToolTip(QStringLiteral("100 円で何枚の交換か（5.6 は 5.6枚交換）。空欄は貸しと同じ（等価）"));
  cash_ = new QCheckBox(QStringLiteral("現金投資（払い出しを超える分は貸しで買う）"), this);
  cash_->setObjectName(prefix + "Cash");
  cash_->setChecked(settings.value(kCash, false).toBool());
  auto* form = new QFormLayout(this);
  form->setContentsMargins(0, 0, 0, 0);
  form->addRow(QStringLiteral("貸し"), lend_);
  form->addRow(QStringLiteral("交換率（枚/100円）"), exchange_);
  form->addRow(cash_);
  // Connected below only once the stored values are in, so filling the controls neither writes
  // settings nor emits changed().
  const auto edited = [this] {
    Save();
    emit changed();
  };
  connect(lend_, &QDoubleSpinBox::valueChanged, this, edited);
  // Fires on Enter or loss of focus, so typing 5.6 does not announce 5 on the way.
  connect(exchange_, &QLineEdit::editingFinished, this, edited);
  connect(cash_, &QCheckBox::toggled, this, edited);
}

void MoneyInputs::Save() const {
  QSettings settings;
  settings.setValue(kLend, lend_->value());
  settings.setValue(kExchange, exchange_->text().trimmed());
  settings.setValue(kCash, cash_->isChecked());
}

std::vector<std::string> MoneyInputs::Arguments() const {
  // Locale-independent, without trailing zeros: 50.0 gives "50", 46.5 gives "46.5".
  std::vector<std::string> words = {"--lend", QString::number(lend_->value(), 'g', 6).toStdString()};
  const QString exchange = exchange_->text().trimmed();
  // A blank box sends no flag, leaving the exchange rate to the parser.
  if (!exchange.isEmpty()) words.insert(words.end(), {"--exchange", exchange.toStdString()});
  if (cash_->isChecked()) words.push_back("--cash");
  return words;
}

MoneyRates MoneyInputs::Rates() const {
  // Read by the tool's own flags, so the rates mean what they mean there.
  std::vector<std::string> words = Arguments();
  words.insert(words.begin(), "ev");
  return ParseWords(words, ParseEvArgs).money;
}

}  // namespace varnok
