// 設定判別: the counts and the hit history a player read at a machine, and
// at once the six settings' probabilities, by the tool's guess (the same
// model, the same cache, the same figures). The model is read from the
// cache, or played and saved there, off the interface thread; the window
// never writes the state file or the log.
//
// Object names: "frmGuess", "txtGames", "txtBig", "txtReg", "txtFullMiss",
// "txtCherry", "txtMatsu", "txtHistory", "chkSinceOpening", "cboPrior",
// "txtPriorFile", "cmdPriorFile", "chtPosterior", "tblPosterior",
// "lblSummary", "lblError" (what is wrong with the input, with the
// position in the history), "lblStatus" (the model), "prgModel".
#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <thread>

class QBarSet;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace varnok {

struct ReleaseTables;
struct GuessModel;
struct GuessModelPlan;
struct NamedPrior;

class GuessWindow : public QWidget {
  Q_OBJECT

 public:
  // `dir` is the working directory the calling process holds (the main
  // window's), `tables` its release tables; `plan` how a model is played
  // when the cache has none (the tool's defaults unless a test says less).
  GuessWindow(const ReleaseTables& tables, const std::string& dir, const GuessModelPlan& plan,
              QWidget* parent = nullptr);
  ~GuessWindow() override;

  bool modelReady() const { return model_ != nullptr; }

 private:
  void BuildForm();
  void StartModel();
  void ModelDone(std::shared_ptr<const GuessModel> model, const QString& notes);
  void LoadPresets();
  void Recompute();
  void ShowError(const QString& text);

  struct Held;
  std::unique_ptr<Held> held_;
  std::shared_ptr<const GuessModel> model_;
  std::thread worker_;

  QLineEdit *txtGames_, *txtBig_, *txtReg_, *txtFullMiss_, *txtCherry_, *txtMatsu_, *txtHistory_, *txtPriorFile_;
  QCheckBox* chkSinceOpening_;
  QComboBox* cboPrior_;
  QPushButton* cmdPriorFile_;
  QTableWidget* tblPosterior_;
  QBarSet* bars_;
  QLabel *lblSummary_, *lblError_, *lblStatus_;
  QProgressBar* prgModel_;
};

}  // namespace varnok
