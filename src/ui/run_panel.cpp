/*
 * Shows a text report of one press in a dock, worked out from stored figures and the exchange
 * rates typed below it. Show stores the figures and a change in the money inputs leaves them
 * alone; both end in Refresh, which rebuilds the title and the text from the two together.
 */
#include "ui/run_panel.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <stdexcept>

#include "ui/money_inputs.h"

namespace varnok {

RunPanel::RunPanel(QWidget* parent) : QDockWidget(QStringLiteral("実行の分析"), parent) {
  setObjectName("runPanel");
  auto* body = new QWidget(this);
  title_ = new QLabel(QStringLiteral("開始ボタンで打つと、ここにその実行の区間と分布が出ます。"), body);
  title_->setObjectName("runPanelTitle");
  title_->setWordWrap(true);
  text_ = new QPlainTextEdit(body);
  text_->setObjectName("runPanelText");
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  money_ = new MoneyInputs("panel", body);
  auto* layout = new QVBoxLayout(body);
  layout->addWidget(title_);
  layout->addWidget(text_, 1);
  layout->addWidget(money_);
  setWidget(body);
  connect(money_, &MoneyInputs::changed, this, [this] { Refresh(); });
}

void RunPanel::Show(const PressFigures& f) {
  figures_ = f;
  Refresh();
}

QString RunPanel::text() const { return text_->toPlainText(); }

void RunPanel::Refresh() {
  // The money inputs can change before a press has been shown; the opening hint then stays.
  if (!figures_) return;
  const PressFigures& f = *figures_;
  title_->setText(f.hyena ? QStringLiteral("エナモード %1 回（%2 G）").arg(f.simulations).arg(f.games)
                          : QStringLiteral("通常モード %1 G").arg(f.games));
  try {
    text_->setPlainText(QString::fromStdString(PressReportText(f, money_->Rates())));
  } catch (const std::invalid_argument& ex) {
    // Unusable input puts the exception's message in the report's place; the title above is
    // already set.
    text_->setPlainText(QString::fromStdString(ex.what()));
  }
}

}  // namespace varnok
