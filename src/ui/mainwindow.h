// Form1: the main window. The machine lives in the Engine it owns; the runs
// reach the window only through RunHost.
#pragma once

#include <QFont>
#include <QMainWindow>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "analysis/analysis.h"
#include "machine/engine.h"
#include "runs/host.h"
#include "runs/machine_commands.h"
#include "runs/workdir.h"
#include "ui/status_logic.h"
#include "ui/ui_services.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTextDocument;
class QTimer;

namespace varnok {

class DaysWindow;
class EvWindow;
class RunPanel;

class Form1 : public QMainWindow, public RunHost, public MachineView {
  Q_OBJECT

 public:
  explicit Form1(Prompter& prompter = DefaultPrompter(), DesktopOpener& opener = DefaultOpener(),
                 QWidget* parent = nullptr);
  ~Form1() override;

  // The startup sequence after the single-copy check: the current directory
  // opened (lock, seed, state file, release tables, odds), then the status
  // refresh, title and check mark. Throws DirectoryBusy, DirectoryError or
  // DataFileError, leaving nothing written and nothing held.
  void Form_Load();
  void Form_Load(std::uint32_t seed);

  Engine& engine() { return e_; }
  const Engine& engine() const { return e_; }

  // The log box's text as the log file holds it (lines end in CR LF).
  std::string LogText() const;

  // RunHost
  void ClearLog() override;
  void SetLogEnabled(bool enabled) override;
  void SetCaption(const std::string& text) override;
  void SetStatus(const std::string& text) override;
  void LockCommands() override;
  void UnlockCommands() override;
  void StartTimer(RunTimer timer) override;
  void StopTimer(RunTimer timer) override;
  bool AskAbort() override;
  void Yield() override;
  void InsertLog(const std::string& text) override;
  void Timer1_Timer() override;

  // MachineView (SetCaption and InsertLog as above)
  void ClearDisplay() override;
  void SetLabel(const char* name, const std::string& text) override;
  void CheckSettingMenu(int n) override;

  // Event handlers, callable from tests as the menu or button would.
  void Command1_Click();
  void Command2_Click();
  void Timer2_Timer();
  void Timer3_Timer();
  void mnuLogDisplay_Click();
  void mnuLogSave_Click();
  void mnuExit_Click();
  void mnuLogErase_Click();
  void mnuSettei_Click(int n);  // mnuSettei1_Click .. mnuSettei6_Click
  void mnuReset_Click();
  void mnuStock_Click();
  void mnuInit_Click();
  void mnuOption_Click();
  void mnuReadme_Click();
  void mnuGuess_Click();  // 分析 → 設定判別: a window of its own (ui/guess_window.h)
  void mnuVer_Click();
  // Beyond the design's menus: save the log elsewhere, bring back the last
  // cleared log, find in the log.
  void mnuLogSaveAs_Click();
  void mnuUndoErase_Click();
  void mnuFind_Click();
  // The 分析 menu: the panel of the last run's figures, ハイエナ表 and 一日の結果.
  void mnuEvTable_Click();
  void mnuDays_Click();
  RunPanel* runPanel() const { return runPanel_; }
  // The log box's text to `path`, in CP932 as the log file or in UTF-8.
  // Throws SaveError.
  void SaveLogAs(const QString& path, bool utf8) const;
  // Selects the next (or previous) match of the find bar's text, wrapping
  // round; false when there is none.
  bool FindNext(bool backward = false);

  // The close sequence; false refuses the close.
  bool Form_Unload();
  // The user chose to quit although the state file could not be saved.
  bool quitUnsaved() const { return quitUnsaved_; }
  // Where the progress bar reads the time from; a test puts a clock of its
  // own here so that the time left it shows can be checked exactly.
  using RunClock = std::function<std::chrono::steady_clock::time_point()>;
  void SetRunClock(RunClock clock) { runClock_ = std::move(clock); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  void Form_Resize();
  void UncheckSettingMenus();
  void InsertLogText(const QString& text);
  QAction* AddItem(QMenu* menu, const char* name, const char* caption, const char* shortcut = nullptr);
  QRect Pixels(int left, int top, int width, int height) const;
  bool Running() const;
  void ClearLogKeepingUndo();
  void DropClearedLog();
  void BuildFindBar();
  void PlaceFindBar();
  void UpdateFindCount();
  void UpdateProgress();
  void ShowRunInIconText();
  void ShowBoxDuringRun(QWidget* box);
  // Timer1's tick: the status refresh with the log put in piece by piece.
  void Timer1_Tick();
  static constexpr std::size_t kFlushPiece = 128 * 1024;
  bool flushing_ = false;

  Engine e_;
  // The figures of each press, recorded as the tool records them, for the
  // run panel; the seed the machine was loaded with is theirs.
  PressRecorder recorder_;
  bool recording_ = false;
  std::uint32_t seed_ = 0;
  RunPanel* runPanel_ = nullptr;
  EvWindow* evWindow_ = nullptr;
  DaysWindow* daysWindow_ = nullptr;
  bool quitUnsaved_ = false;
  WorkDir workDir_{e_};
  Prompter& prompter_;
  DesktopOpener& opener_;

  QWidget* client_ = nullptr;
  QPlainTextEdit* Text1 = nullptr;
  QLabel* Label17 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  std::array<QTimer*, 3> timers_{};
  std::array<QAction*, 6> mnuSettei_{};
  std::array<QAction*, 8> locked_{};  // the menus a run disables
  QAction* mnuLogSaveAs_ = nullptr;
  QAction* mnuUndoErase_ = nullptr;
  QAction* mnuFind_ = nullptr;
  // The log as it was before its last clearing, until the next run.
  QTextDocument* clearedLog_ = nullptr;
  QWidget* findBar_ = nullptr;
  QLineEdit* findEdit_ = nullptr;
  QLabel* findCount_ = nullptr;
  // The run's progress: a bar inside the status label's right end, fed
  // from the remaining count every few ticks.
  QProgressBar* progress_ = nullptr;
  QTimer* progressTimer_ = nullptr;
  std::chrono::steady_clock::time_point runStart_{};
  RunClock runClock_ = [] { return std::chrono::steady_clock::now(); };
  RunPace pace_;
  bool runHyena_ = false;
  std::int64_t runTotal_ = 0;
  // The close refused during a run was answered Yes: the abort it asked
  // for needs no second question.
  bool abortAnswered_ = false;
  // A value label with its design box and the room its row leaves it.
  struct ValueLabel {
    QLabel* label = nullptr;
    QRect design;
    int roomLeft = 0, roomRight = 0;
    QString caption;  // its caption without the colon
  };
  void FitValue(const ValueLabel& v);
  std::map<std::string, ValueLabel, std::less<>> valueLabels_;
  QFont valueFont_;

  // The yield pumps the event loop only when this much time has passed since
  // the last pump, so a long run pays a clock read per YieldHook step.
  static constexpr std::chrono::milliseconds kPumpInterval{10};
  std::chrono::steady_clock::time_point lastPump_{};
};

}  // namespace varnok
