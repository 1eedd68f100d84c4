// frmOptions: the options dialog over slots 100..122 of the state record.
// The load, check and store rules are the option rules of state/options;
// this file only binds them to widgets.
//
// Object names of the indexed control arrays: "Text1_0" .. "Text1_18",
// "Option1_0" .. "Option1_7", "Option2_0", "Option2_1", "Label1_0" ..
// "Label1_20" (control array name, underscore, index). The others carry their
// plain name: "frmOptions", "Frame1", "Frame2", "Check2", "Check3",
// "Command1", "Command2", "Command3".
#pragma once

#include <QDialog>
#include <QLineEdit>

#include <array>

#include "state/record.h"
#include "state/options.h"
#include "ui/ui_services.h"

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

namespace varnok {

inline constexpr const char* kOptionErrorTitle = "VarnokSIM - オプション設定エラー";

// The key filter: digits and backspace pass.
constexpr bool KeyPasses(int keyAscii) { return (keyAscii >= '0' && keyAscii <= '9') || keyAscii == 8; }

// A Text1 box: typed characters other than digits and backspace are
// discarded; text that arrives another way (paste, middle-click selection,
// input method) is cut to its leading digits before it goes in. Dropping
// text is off.
class DigitBox : public QLineEdit {
  Q_OBJECT

 public:
  explicit DigitBox(QWidget* parent = nullptr);

  // Inserts text as a paste would: only its leading digits, replacing the selection.
  void InsertDigits(const QString& text);

  // Draws the box's digits as narrow as they must be to show whole (not
  // scrolled) in the box as it stands, and no narrower: a short value keeps
  // the font's own width. Refitted as the text changes.
  void FitDigits();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;

 private:
  int TextRoom() const;  // the width the box can show text in
};

class FrmOptions : public QDialog {
  Q_OBJECT

 public:
  explicit FrmOptions(Record& lngCfg, QWidget* parent = nullptr, Prompter& prompter = DefaultPrompter());

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void BuildControls();
  void FitBoxes();
  void Form_Load();
  void FillControls();
  void EnableControls();
  void Option1_Click(int index);
  void Option2_Click(int index);
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();
  OptionControls ReadControls() const;

  Record& lngCfg_;
  Prompter& prompter_;

  std::array<DigitBox*, kOptionBoxes> Text1{};
  std::array<QRadioButton*, kPresetCount> Option1{};
  std::array<QRadioButton*, 2> Option2{};
  std::array<QLabel*, 21> Label1{};
  QCheckBox* Check2 = nullptr;
  QCheckBox* Check3 = nullptr;
  QFrame* Frame1 = nullptr;
  QFrame* Frame2 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command3 = nullptr;

  int lngPreset = 0;
  int lngRunKind = 0;
  int lngRunKindAtOpen = 0;
};

}  // namespace varnok
