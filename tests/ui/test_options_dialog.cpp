// frmOptions driven through its widgets by name.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QtTest>

#include <memory>

#include "dialog_fakes.h"
#include "state/record.h"
#include "ui/options_dialog.h"

using namespace varnok;
using varnok::testing::FakePrompter;

namespace {

// Drives the options dialog as a user would, finding its controls by object name, clicking and
// typing, then comparing the record it was given and the messages it raised. init() puts a played
// record in cfg_ and a fresh fake in prompter_ before each test row. The test then adjusts slots
// of cfg_ and calls Open(), in that order, because the dialog shows the record as it stood when
// opened. What OK, Cancel, Esc or the reset button did is read back from cfg_, from dlg_'s result
// and visibility, and from the calls prompter_ recorded.
const char* kErrorTitle = "VarnokSIM - オプション設定エラー";

// A record that has played: every statistics slot and the machine's place non-zero.
Record PlayedRecord() {
  Record r = InitialisedRecord();
  // The loop starts at 0, not kStatisticsFirst, so the slots below the statistics are non-zero too
  // and clearing() can tell that they survive. The value depends on the slot (slot 5 holds 1005),
  // so a value written to the wrong slot shows up as well.
  for (int s = 0; s <= kStatisticsLast; ++s) r[s] = 1000 + s;
  return r;
}

// Looks at the statistics range alone; slots outside it that must outlive a clear are compared
// separately in clearing().
bool StatisticsCleared(const Record& r) {
  for (int s = kStatisticsFirst; s <= kStatisticsLast; ++s) {
    if (r[s] != 0) return false;
  }
  return true;
}

// Compares with a freshly built PlayedRecord(), so it holds only in tests that leave the
// statistics slots as init() set them.
bool StatisticsKept(const Record& r) {
  const Record p = PlayedRecord();
  for (int s = kStatisticsFirst; s <= kStatisticsLast; ++s) {
    if (r[s] != p[s]) return false;
  }
  return true;
}

}  // namespace

// Members are destroyed in reverse order, so dlg_ stays last: it works on cfg_ and prompter_ and
// must go before them. Qt Test runs init() and cleanup() around every test function, and around
// every row of a data-driven one, so no row sees the record or messages of another.
class TestOptionsDialog : public QObject {
  Q_OBJECT

  Record cfg_{};
  FakePrompter prompter_;
  std::unique_ptr<FrmOptions> dlg_;

  // May be called again within a test. The new dialog is built from the current cfg_ before the
  // assignment destroys the previous one.
  void Open() {
    dlg_ = std::make_unique<FrmOptions>(cfg_, nullptr, prompter_);
    dlg_->show();
  }
  template <class W>
  W* Child(const QString& name) {
    // The search is recursive, so boxes inside Frame1 and Frame2 are found from the dialog itself.
    // A wrong name or type ends the whole run through qFatal, which names the control, instead of
    // a null pointer reaching the caller.
    W* w = dlg_->findChild<W*>(name);
    if (!w) qFatal("no control %s", qPrintable(name));
    return w;
  }
  // Boxes 0 to 15 are eight start/end pairs: row p has its start in box 2p and its end in box
  // 2p+1. Box 16 is the simulation count, 17 the reset rate and 18 the normal-mode games. Box k is
  // stored in slot kOptionsFirst + k.
  QLineEdit* Box(int k) { return Child<QLineEdit>(QStringLiteral("Text1_%1").arg(k)); }
  QRadioButton* Opt1(int k) { return Child<QRadioButton>(QStringLiteral("Option1_%1").arg(k)); }
  QRadioButton* Opt2(int k) { return Child<QRadioButton>(QStringLiteral("Option2_%1").arg(k)); }
  QLabel* Lbl(int k) { return Child<QLabel>(QStringLiteral("Label1_%1").arg(k)); }
  void Click(const char* name) { QTest::mouseClick(Child<QPushButton>(QLatin1String(name)), Qt::LeftButton); }
  // A twip is 1/1440 inch, so the pixel count follows the screen's logical DPI. At 96 DPI, 5895
  // twips give 5895 * 96 / 1440 = 393 pixels. Needs an open dialog, since the DPI is read from
  // dlg_.
  int Px(int twips) const { return qRound(twips * dlg_->logicalDpiX() / 1440.0); }
  int PxY(int twips) const { return qRound(twips * dlg_->logicalDpiY() / 1440.0); }

 private slots:
  // The dialog's design font resolves as the main window's labels do.
  void designFontIsTheWindowsLabelFont() {
    cfg_ = InitialisedRecord();
    Open();
    // QFontInfo reports the font actually resolved, not the one asked for, so this passes only
    // where IPAPGothic is installed.
    QCOMPARE(QFontInfo(dlg_->font()).family(), QStringLiteral("IPAPGothic"));
    QCOMPARE(dlg_->font().pointSizeF(), 9.0);
  }

  // cleanup() has already dropped the last dialog, so replacing the record and the prompter here
  // cannot disturb an open one. The new FakePrompter also empties the lists of recorded messages.
  void init() {
    cfg_ = PlayedRecord();
    prompter_ = FakePrompter();
  }
  void cleanup() { dlg_.reset(); }

  void loadsTheRecord() {
    // Start slot 3 must appear in box 6, the start box of row 3.
    cfg_[HyenaStartSlot(3)] = 777;
    cfg_[cfgHyenaPreset] = 3;
    cfg_[cfgRunKind] = 1;
    cfg_[cfgHyenaFast] = 1;
    Open();
    QCOMPARE(dlg_->objectName(), QStringLiteral("frmOptions"));
    QCOMPARE(dlg_->windowTitle(), QStringLiteral("VarnokSIM - オプション"));
    QCOMPARE(Box(6)->text(), QStringLiteral("777"));
    // PlayedRecord() writes nothing above kStatisticsLast, so this is the default from
    // InitialisedRecord().
    QCOMPARE(Box(18)->text(), QStringLiteral("1000000"));
    QVERIFY(Opt1(3)->isChecked());
    QVERIFY(Opt2(1)->isChecked());
    QVERIFY(Child<QCheckBox>("Check2")->isChecked());
    QVERIFY(!Child<QCheckBox>("Check3")->isChecked());
    QCOMPARE(Box(0)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QVERIFY(!Box(0)->testAttribute(Qt::WA_InputMethodEnabled));
    // Command3 is the cancel button, so a freshly opened dialog has its focus on the choice that
    // stores nothing.
    QCOMPARE(dlg_->focusWidget(), Child<QPushButton>("Command3"));
  }

  void layout() {
    Open();
    QCOMPARE(dlg_->size(), QSize(Px(5895), PxY(3795)));
    QVERIFY(!(dlg_->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    const QRect f2 = Child<QFrame>("Frame2")->geometry();
    const QRect f1 = Child<QFrame>("Frame1")->geometry();
    QCOMPARE(f2.topLeft(), QPoint(0, PxY(120)));
    QCOMPARE(f1.topLeft(), QPoint(Px(1440), PxY(120)));
    // Each run-kind button straddles its frame's top edge and is drawn over it.
    for (const auto& [button, frame] : {std::pair{Opt2(0), f2}, std::pair{Opt2(1), f1}}) {
      const QRect b = button->geometry();
      QVERIFY(b.top() < frame.top() && b.bottom() > frame.top());
      QVERIFY(frame.left() <= b.left() && b.right() <= frame.right());
      // childAt() returns the topmost widget at a point. If the button were stacked below its
      // frame, the frame would come back instead.
      QCOMPARE(dlg_->childAt(b.center()), button);
      // Without its own background the frame's top line would show through the button's caption.
      QVERIFY(button->autoFillBackground());
    }
    QCOMPARE(Box(18)->parentWidget()->objectName(), QStringLiteral("Frame2"));
    QCOMPARE(Box(18)->pos(), QPoint(Px(120), PxY(240)));
    QCOMPARE(Box(15)->parentWidget()->objectName(), QStringLiteral("Frame1"));
    // Rows are 360 twips apart, so the last row, index 7, is at 240 + 2520 = 2760 twips, or 184
    // pixels at 96 DPI. Positions are relative to the parent frame, which is why the parent is
    // checked first.
    QCOMPARE(Box(15)->pos(), QPoint(Px(1320), PxY(240 + 360 * 7)));
    QCOMPARE(Opt1(7)->pos(), QPoint(Px(120), PxY(300 + 360 * 7)));
    QCOMPARE(Lbl(8)->text(), QStringLiteral("～"));
    QCOMPARE(Lbl(8)->pos(), QPoint(Px(1080), PxY(300 + 360 * 7)));
    QCOMPARE(Lbl(7)->text(), QStringLiteral("シミュ回数:"));
    QCOMPARE(Lbl(9)->text(), QStringLiteral("朝一リセット率:"));
    QCOMPARE(Lbl(19)->text(), QStringLiteral("%"));
    QCOMPARE(Lbl(20)->text(), QStringLiteral("G"));
    QCOMPARE(Child<QPushButton>("Command1")->text(), QStringLiteral("初期化(&I)..."));
    QCOMPARE(Child<QPushButton>("Command2")->text(), QStringLiteral("OK(&O)"));
    QCOMPARE(Child<QPushButton>("Command3")->text(), QStringLiteral("キャンセル(&C)"));
    QCOMPARE(Child<QPushButton>("Command2")->pos(), QPoint(Px(2040), PxY(3360)));
    // No control runs past the client area.
    for (QWidget* w : dlg_->findChildren<QWidget*>()) {
      if (!w->isWindow() && w->isVisible()) {
        // Controls inside frames have frame-relative positions, so each is mapped to dialog
        // coordinates before the comparison.
        const QRect r(w->mapTo(dlg_.get(), QPoint(0, 0)), w->size());
        QVERIFY2(dlg_->rect().contains(r), qPrintable(w->objectName()));
      }
    }
  }

  // No caption is covered by a box: every label of the dialog, its text
  // included, stays clear of every box.
  void captionsClearOfBoxes() {
    Open();
    for (int i = 0; i <= 20; ++i) {
      QLabel* l = Lbl(i);
      // The overlap test below uses the label's rectangle, which stands for the caption only if
      // the text fits in it.
      QVERIFY(l->width() >= l->fontMetrics().horizontalAdvance(l->text()));
      const QRect caption(l->mapTo(dlg_.get(), QPoint(0, 0)), l->size());
      for (int k = 0; k < kOptionBoxes; ++k) {
        const QRect box(Box(k)->mapTo(dlg_.get(), QPoint(0, 0)), Box(k)->size());
        QVERIFY2(!caption.intersects(box), qPrintable(l->text() + QStringLiteral(" under Text1_%1").arg(k)));
      }
    }
  }

  // Every allowed value shows whole: with the whole text selected, both its
  // ends (the anchor at the first digit, the cursor after the last) lie in
  // the box's text area, so nothing is scrolled out of sight.
  void allowedValuesShowWhole_data() {
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("value");
    QTest::newRow("normal games 300000000") << 18 << "300000000";
    QTest::newRow("normal games 700000000") << 18 << "700000000";
    // An empty value asks the test to build the text itself from the font's widest digit, since
    // which digit that is depends on the font.
    QTest::newRow("normal games, widest digits") << 18 << "";
    QTest::newRow("simulations 100000000") << 16 << "100000000";
    QTest::newRow("simulations, widest digits") << 16 << "";
    QTest::newRow("reset rate 100") << 17 << "100";
    QTest::newRow("start 1920") << 14 << "1920";
    QTest::newRow("end 1921") << 15 << "1921";
    QTest::newRow("end, widest digits") << 1 << "";
  }
  void allowedValuesShowWhole() {
    QFETCH(int, box);
    QFETCH(QString, value);
    Open();
    // The check reads positions from the painted box, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
    QLineEdit* b = Box(box);
    const QFontMetrics fm = b->fontMetrics();
    if (value.isEmpty()) {
      // As many of the font's widest digit as the box's limit has digits.
      QChar widest = QLatin1Char('0');
      for (char d = '1'; d <= '9'; ++d) {
        if (fm.horizontalAdvance(QLatin1Char(d)) > fm.horizontalAdvance(widest)) widest = QLatin1Char(d);
      }
      // Digits by box: 3 for the reset rate (100), 9 for boxes 16 and 18 (100000000 and
      // 700000000), 4 for the start and end boxes (1921). The result may exceed the allowed value;
      // only its width matters here.
      value = QString(box == 17 ? 3 : box >= 16 ? 9 : 4, widest);
    }
    // The default run kind is normal, which leaves boxes 0 to 17 disabled.
    b->setEnabled(true);
    b->setText(value);
    // Puts the anchor at 0 and the cursor after the last digit, the two positions measured below.
    b->setSelection(0, value.size());
    // Paints at once instead of queuing, so the positions read next belong to the new text.
    b->repaint();
    // Measured in the font the box fitted to its value.
    const QFontMetrics fitted = b->fontMetrics();
    // The two marks are drawn centred on their positions.
    const auto x = [b](Qt::InputMethodQuery q) {
      const QRect r = b->inputMethodQuery(q).toRect();
      // QRect::right() is left + width - 1, so this is left + width / 2. For left 10 and width 4,
      // right is 13 and the result is (10 + 13 + 1) / 2 = 12.
      return (r.left() + r.right() + 1) / 2;
    };
    const int first = x(Qt::ImAnchorRectangle), last = x(Qt::ImCursorRectangle);
    const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    const QByteArray what = (value + QStringLiteral(" in Text1_%1: %2..%3 of %4").arg(box).arg(first).arg(last).arg(b->width())).toLatin1();
    QVERIFY2(first >= frame, what);
    QVERIFY2(last < b->width() - frame, what);
    // The marks must be exactly the text's width apart, which rules out a mark that merely stopped
    // at the box's edge.
    QCOMPARE(last - first, fitted.horizontalAdvance(value));
    QCOMPARE(b->font().pointSizeF(), 9.0);  // narrower at most, never lower
  }

  void enableRule_data() {
    QTest::addColumn<int>("kindAtOpen");
    QTest::addColumn<int>("clickKind");  // -1: no click
    QTest::addColumn<bool>("hyena");
    QTest::newRow("opens normal") << 0 << -1 << false;
    QTest::newRow("opens hyena") << 1 << -1 << true;
    QTest::newRow("normal then hyena") << 0 << 1 << true;
    QTest::newRow("hyena then normal") << 1 << 0 << false;
  }
  // The run kind splits the controls into two groups, exactly one of which is enabled: presets,
  // boxes 0 to 17, labels 0 to 19 and Check2 for hyena; box 18, its label 20 and Check3 for
  // normal. The two run-kind buttons stay enabled, or there would be no way back. The rows check
  // the rule both at opening and after a click.
  void enableRule() {
    QFETCH(int, kindAtOpen);
    QFETCH(int, clickKind);
    QFETCH(bool, hyena);
    cfg_[cfgRunKind] = kindAtOpen;
    Open();
    // The click changes the state without OK, so the enabling has to follow the button and not the
    // stored record.
    if (clickKind >= 0) QTest::mouseClick(Opt2(clickKind), Qt::LeftButton);
    for (int k = 0; k < kPresetCount; ++k) QCOMPARE(Opt1(k)->isEnabled(), hyena);
    for (int k = 0; k <= 17; ++k) QCOMPARE(Box(k)->isEnabled(), hyena);
    for (int k = 0; k <= 19; ++k) QCOMPARE(Lbl(k)->isEnabled(), hyena);
    QCOMPARE(Child<QCheckBox>("Check2")->isEnabled(), hyena);
    QCOMPARE(Lbl(20)->isEnabled(), !hyena);
    QCOMPARE(Box(18)->isEnabled(), !hyena);
    QCOMPARE(Child<QCheckBox>("Check3")->isEnabled(), !hyena);
    QVERIFY(Opt2(0)->isEnabled() && Opt2(1)->isEnabled());
  }

  // Each row sets some boxes and presses OK; an empty message means stored.
  void checks_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("counted");
    QTest::addColumn<QList<int>>("boxes");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("message");
    const QString none;
    QTest::newRow("empty start is 0") << 1 << qint64(0) << QList<int>{4} << QStringList{""} << none;
    // An empty box reads as 0. No start is below 0, and the expected message is the start/end one,
    // not the 1 to 1921 range one, so the order of the pair is judged before the range of its end.
    QTest::newRow("empty end") << 1 << qint64(0) << QList<int>{5} << QStringList{""}
                               << "開始Gは終了Gより小さくしてください。";
    QTest::newRow("end above 1921") << 1 << qint64(0) << QList<int>{15} << QStringList{"1922"}
                                    << "終了Gは1～1921を入力してください。";
    QTest::newRow("1920 to 1921") << 1 << qint64(0) << QList<int>{14, 15} << QStringList{"1920", "1921"} << none;
    QTest::newRow("start equals end") << 1 << qint64(0) << QList<int>{2, 3} << QStringList{"500", "500"}
                                      << "開始Gは終了Gより小さくしてください。";
    QTest::newRow("reset rate 101") << 1 << qint64(0) << QList<int>{17} << QStringList{"101"}
                                    << "リセットの可能性は0～100%です。";
    QTest::newRow("empty sims") << 1 << qint64(0) << QList<int>{16} << QStringList{""}
                                << "シミュ回数は1～1億回です。";
    // Both boxes are wrong here: 2000 is above any end that passes. Only the simulation message is
    // expected, which pins that check ahead of the rows.
    QTest::newRow("start 2000 and empty sims") << 1 << qint64(0) << QList<int>{4, 16} << QStringList{"2000", ""}
                                               << "シミュ回数は1～1億回です。";
    QTest::newRow("sims above 1e8") << 1 << qint64(0) << QList<int>{16} << QStringList{"100000001"}
                                    << "シミュ回数は1～1億回です。";
    QTest::newRow("empty normal games") << 0 << qint64(0) << QList<int>{18} << QStringList{""}
                                        << "通常モードは1～7億Gです。";
    // Exactly at the limit: 0 games counted plus 700000000 is still accepted.
    QTest::newRow("normal games 7e8") << 0 << qint64(0) << QList<int>{18} << QStringList{"700000000"} << none;
    // The box alone is within 1 to 700000000, but 699000000 already counted plus 2000000 makes
    // 701000000.
    QTest::newRow("total above 7e8") << 0 << qint64(699000000) << QList<int>{18} << QStringList{"2000000"}
                                     << "通常モードの総GAME数を7億Gまでにしてください。";
    // The total is checked in hyena mode too, although box 18 is disabled there.
    QTest::newRow("total above 7e8, hyena kind") << 1 << qint64(699000000) << QList<int>{18}
                                                 << QStringList{"2000000"}
                                                 << "通常モードの総GAME数を7億Gまでにしてください。";
    // Thirty nines do not fit in 64 bits. Expecting the total message shows that the number must
    // count as too large, not wrap round to a small or negative one.
    QTest::newRow("30 digits") << 0 << qint64(0) << QList<int>{18} << QStringList{QString(30, '9')}
                               << "通常モードの総GAME数を7億Gまでにしてください。";
  }
  void checks() {
    QFETCH(int, kind);
    QFETCH(qint64, counted);
    QFETCH(QList<int>, boxes);
    QFETCH(QStringList, texts);
    QFETCH(QString, message);
    cfg_[cfgRunKind] = kind;
    cfg_[cfgGames] = counted;
    // Taken after the row's kind and game count are set, so it is the record exactly as the dialog
    // receives it.
    const Record before = cfg_;
    Open();
    // Boxes of the disabled group cannot be typed into, so the text is set directly.
    for (int i = 0; i < boxes.size(); ++i) Box(boxes[i])->setText(texts[i]);
    Click("Command2");
    if (message.isEmpty()) {
      QVERIFY(prompter_.stops.isEmpty());
      QCOMPARE(dlg_->result(), int(QDialog::Accepted));
      QVERIFY(!dlg_->isVisible());
      // toLongLong() gives 0 for an empty string, which matches the slot value expected in the
      // "empty start is 0" row.
      for (int i = 0; i < boxes.size(); ++i) QCOMPARE(cfg_[kOptionsFirst + boxes[i]], texts[i].toLongLong());
    } else {
      // Exactly one message, even when several boxes are wrong: checking stops at the first
      // failure.
      QCOMPARE(prompter_.stops.size(), 1);
      QCOMPARE(prompter_.stops[0].text, message);
      QCOMPARE(prompter_.stops[0].title, QString::fromUtf8(kErrorTitle));
      QCOMPARE(prompter_.stops[0].parent, dlg_.get());
      QVERIFY(dlg_->isVisible());
      // The whole record is compared, so a refused OK may neither store part of the options nor
      // clear the statistics, even in the hyena kind.
      QVERIFY(cfg_ == before);
    }
  }

  void clearing_data() {
    QTest::addColumn<int>("kindAtOpen");
    QTest::addColumn<int>("kindChosen");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("normal to normal keeps") << 0 << 0 << false;
    QTest::newRow("normal to hyena clears") << 0 << 1 << true;
    QTest::newRow("hyena to hyena clears") << 1 << 1 << true;
    QTest::newRow("hyena to normal clears") << 1 << 0 << true;
  }
  // OK keeps the statistics only when the kind is normal both at opening and at OK; hyena at
  // either end clears them. The setting and the two stock slots must survive in every row.
  void clearing() {
    QFETCH(int, kindAtOpen);
    QFETCH(int, kindChosen);
    QFETCH(bool, cleared);
    cfg_[cfgRunKind] = kindAtOpen;
    Open();
    // In the rows that keep the kind this clicks the button already checked, which leaves it
    // checked.
    QTest::mouseClick(Opt2(kindChosen), Qt::LeftButton);
    Click("Command2");
    QVERIFY(prompter_.stops.isEmpty());
    QCOMPARE(cfg_[cfgRunKind], qint64(kindChosen));
    QCOMPARE(cfg_[cfgSetting], PlayedRecord()[cfgSetting]);
    QCOMPARE(cfg_[cfgBigStock], PlayedRecord()[cfgBigStock]);
    QCOMPARE(cfg_[cfgRegStock], PlayedRecord()[cfgRegStock]);
    QVERIFY(cleared ? StatisticsCleared(cfg_) : StatisticsKept(cfg_));
  }

  // A second OK in hyena mode clears again: the kind at open is read afresh.
  void hyenaClearsEveryTime() {
    cfg_[cfgRunKind] = 1;
    Open();
    Click("Command2");
    QVERIFY(StatisticsCleared(cfg_));
    // Makes one statistics slot non-zero again after the first clear, so the second OK has
    // something to remove.
    cfg_[cfgCoinsIn] = 50;
    Open();
    Click("Command2");
    QCOMPARE(cfg_[cfgCoinsIn], qint64(0));
  }

  void storesSelections() {
    cfg_[cfgRunKind] = 1;
    Open();
    QTest::mouseClick(Opt1(5), Qt::LeftButton);
    QTest::mouseClick(Child<QCheckBox>("Check2"), Qt::LeftButton);
    // Emptied first so that the typed digits form the whole value. The digits go through key
    // events, unlike the direct setText() in checks().
    Box(10)->clear();
    QTest::keyClicks(Box(10), "1200");
    Click("Command2");
    QVERIFY(prompter_.stops.isEmpty());
    QCOMPARE(cfg_[cfgHyenaPreset], qint64(5));
    QCOMPARE(cfg_[cfgHyenaFast], qint64(1));
    // Check2 and Check3 have separate slots; ticking the hyena one must leave the normal one at 0.
    QCOMPARE(cfg_[cfgNormalFast], qint64(0));
    // Box 10 is the start box of row 5.
    QCOMPARE(cfg_[HyenaStartSlot(5)], qint64(1200));
  }

  // Damaged selection slots are shown as the start button reads them, and
  // OK writes that reading back.
  void damagedSlots_data() {
    QTest::addColumn<qint64>("preset");
    QTest::addColumn<qint64>("kind");
    QTest::addColumn<int>("wantPreset");
    QTest::addColumn<int>("wantKind");
    QTest::newRow("preset 8, kind 2") << qint64(8) << qint64(2) << 0 << 1;
    QTest::newRow("preset -1, kind -1") << qint64(-1) << qint64(-1) << 0 << 1;
    QTest::newRow("valid") << qint64(6) << qint64(0) << 6 << 0;
  }
  // A preset outside 0 to 7 reads as 0, a kind other than 0 reads as 1, and a non-zero flag reads
  // as ticked. So preset 8, kind 2 and flag 9 are shown as 0, 1 and ticked, and OK stores 0, 1 and
  // 1.
  void damagedSlots() {
    QFETCH(qint64, preset);
    QFETCH(qint64, kind);
    QFETCH(int, wantPreset);
    QFETCH(int, wantKind);
    cfg_[cfgHyenaPreset] = preset;
    cfg_[cfgRunKind] = kind;
    cfg_[cfgHyenaFast] = 9;
    Open();
    QVERIFY(Opt1(wantPreset)->isChecked());
    QVERIFY(Opt2(wantKind)->isChecked());
    QVERIFY(Child<QCheckBox>("Check2")->isChecked());
    Click("Command2");
    QCOMPARE(cfg_[cfgHyenaPreset], qint64(wantPreset));
    QCOMPARE(cfg_[cfgRunKind], qint64(wantKind));
    QCOMPARE(cfg_[cfgHyenaFast], qint64(1));
  }

  // One box is edited step by step, so each comparison depends on the text the step before left
  // behind.
  void keyFilter() {
    Open();
    QLineEdit* box = Box(18);
    box->clear();
    // Of the nine characters only the four digits get through.
    QTest::keyClicks(box, "1a2-3. 4+");
    QCOMPARE(box->text(), QStringLiteral("1234"));
    // Characters beyond ASCII, as a keyboard layout may type them.
    for (const char* s : {"５", "あ", "½"}) {
      // The full-width five counts as a digit in Unicode, so a filter built on QChar::isDigit()
      // would let it in; only ASCII 0 to 9 may pass.
      QKeyEvent ev(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(s));
      QApplication::sendEvent(box, &ev);
    }
    QCOMPARE(box->text(), QStringLiteral("1234"));
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text(), QStringLiteral("123"));
    QTest::keyClick(box, Qt::Key_Home);
    // With the cursor moved to the start, Delete removes the 1 and leaves 23.
    QTest::keyClick(box, Qt::Key_Delete);
    QCOMPARE(box->text(), QStringLiteral("23"));
    // A modifier does not let a character through: AltGr (Ctrl+Alt) and
    // Super still type the character of the key.
    const struct {
      Qt::KeyboardModifiers mods;
      Qt::Key key;
      const char* text;
    } typed[] = {{Qt::MetaModifier, Qt::Key_A, "a"},
                 {Qt::ControlModifier | Qt::AltModifier, Qt::Key_Minus, "-"},
                 {Qt::ControlModifier | Qt::AltModifier, Qt::Key_Period, "."},
                 {Qt::AltModifier, Qt::Key_X, "x"},
                 {Qt::ShiftModifier, Qt::Key_Exclam, "!"}};
    for (const auto& k : typed) {
      QKeyEvent ev(QEvent::KeyPress, k.key, k.mods, QString::fromLatin1(k.text));
      QApplication::sendEvent(box, &ev);
    }
    QCOMPARE(box->text(), QStringLiteral("23"));
    // The editing shortcuts still work.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    // Typing replaces the selection, so a lone 7 shows that Ctrl+A selected 23; otherwise the 7
    // would have joined the old digits.
    QTest::keyClicks(box, "7");
    QCOMPARE(box->text(), QStringLiteral("7"));
  }

  // Esc is Cancel, from a box as from the dialog: closed, nothing stored.
  void escapeIsCancel() {
    const Record before = cfg_;
    Open();
    Box(18)->setFocus();
    // Changes the box first, so that a store on Esc would show in the record.
    QTest::keyClicks(Box(18), "5");
    QTest::keyClick(Box(18), Qt::Key_Escape);
    QVERIFY(!dlg_->isVisible());
    QCOMPARE(dlg_->result(), int(QDialog::Rejected));
    QVERIFY(cfg_ == before);
  }

  void paste_data() {
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("after");
    QTest::newRow("leading digits") << "45abc6" << "1245";
    QTest::newRow("trailing newline") << "300\n" << "12300";
    QTest::newRow("no leading digit") << "x99" << "12";
    QTest::newRow("negative") << "-5" << "12";
    QTest::newRow("full-width digits") << "３４" << "12";
  }
  // Only the run of ASCII digits at the front of the clipboard is inserted, at the cursor.
  // "45abc6" adds 45 to 12 and gives 1245; the later 6 is dropped. With no digit in front the box
  // keeps its text.
  void paste() {
    QFETCH(QString, clip);
    QFETCH(QString, after);
    Open();
    QLineEdit* box = Box(18);
    box->setText("12");
    box->setCursorPosition(2);
    QGuiApplication::clipboard()->setText(clip);
    QTest::keySequence(box, QKeySequence::Paste);
    QCOMPARE(box->text(), after);
    // The context menu's paste goes the same way.
    box->setText("12");
    box->setCursorPosition(2);
    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(2, 2), box->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(box, &ev);
    // The menu is looked up as a child of the box, so it has to be found and used before it is
    // closed.
    QMenu* menu = box->findChild<QMenu*>();
    QVERIFY(menu);
    QAction* pasteAction = nullptr;
    for (QAction* a : menu->actions()) {
      // Matches the start only, since Qt may append the shortcut to the action's text. It expects
      // Qt's untranslated English wording.
      if (a->text().startsWith(QLatin1String("&Paste"))) pasteAction = a;
    }
    QVERIFY(pasteAction);
    pasteAction->trigger();
    menu->close();
    QCOMPARE(box->text(), after);
  }

  // A pasted number too large for any check is refused, never stored.
  void pastedHugeNumber() {
    Open();
    QLineEdit* box = Box(18);
    // The paste then replaces the loaded number instead of joining it.
    box->selectAll();
    QGuiApplication::clipboard()->setText(QString(30, '7') + " games");
    QTest::keySequence(box, QKeySequence::Paste);
    // All thirty digits stay in the box: the paste is not cut to a length, and the refusal comes
    // from OK.
    QCOMPARE(box->text(), QString(30, '7'));
    const Record before = cfg_;
    Click("Command2");
    QCOMPARE(prompter_.stops.size(), 1);
    QVERIFY(cfg_ == before);
  }

  void defaultsThenCancel() {
    // Three differs from the defaults checked below, so the test can tell a reset slot from an
    // untouched one.
    for (int s = kOptionsFirst; s <= kOptionsLast; ++s) cfg_[s] = 3;
    cfg_[cfgRunKind] = 1;
    Open();
    // The fake's reply to the next question. A refusal must leave both the record and the shown
    // controls alone.
    prompter_.answer = false;
    Click("Command1");
    QCOMPARE(prompter_.questions.size(), 1);
    QCOMPARE(prompter_.questions[0].text, QStringLiteral("オプションを初期化します。"));
    QCOMPARE(prompter_.questions[0].title, QStringLiteral("オプション - 初期化"));
    QCOMPARE(cfg_[cfgNormalGames], qint64(3));
    QVERIFY(Opt2(1)->isChecked());

    prompter_.answer = true;
    Click("Command1");
    const Record init = InitialisedRecord();
    // The record holds the defaults as soon as the question is accepted, with no OK pressed.
    for (int s = kOptionsFirst; s <= kOptionsLast; ++s) QCOMPARE(cfg_[s], init[s]);
    QCOMPARE(Box(1)->text(), QStringLiteral("193"));
    QCOMPARE(Box(18)->text(), QStringLiteral("1000000"));
    QVERIFY(Opt1(0)->isChecked());
    QVERIFY(Opt2(0)->isChecked());
    QVERIFY(!Child<QCheckBox>("Check2")->isChecked());
    QVERIFY(!Child<QCheckBox>("Check3")->isChecked());
    // The controls are reloaded along with the record, so the enabled group follows the default
    // normal kind.
    QVERIFY(Box(18)->isEnabled() && !Box(0)->isEnabled());

    Click("Command3");
    QCOMPARE(dlg_->result(), int(QDialog::Rejected));
    // Cancel drops unsaved edits but does not undo a confirmed reset.
    for (int s = kOptionsFirst; s <= kOptionsLast; ++s) QCOMPARE(cfg_[s], init[s]);
    // Resetting the options leaves the statistics alone, even though the dialog was opened in the
    // hyena kind, where OK would clear them.
    QVERIFY(StatisticsKept(cfg_));
  }

  void cancelAndCloseBoxStoreNothing_data() {
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Cancel") << false;
    QTest::newRow("close box") << true;
  }
  void cancelAndCloseBoxStoreNothing() {
    QFETCH(bool, closeBox);
    const Record before = cfg_;
    Open();
    // Changes both a number and the run kind, so a store of either, or a clearing of the
    // statistics, would make the records differ.
    Box(18)->setText("5");
    QTest::mouseClick(Opt2(1), Qt::LeftButton);
    if (closeBox) {
      // Closing a visible QDialog this way goes through reject(), hence the same result as the
      // cancel button.
      dlg_->close();
    } else {
      Click("Command3");
    }
    QVERIFY(!dlg_->isVisible());
    QCOMPARE(dlg_->result(), int(QDialog::Rejected));
    QVERIFY(cfg_ == before);
    QVERIFY(prompter_.stops.isEmpty());
  }
};

// Supplies main() with a QApplication, which widgets need. The .moc include must follow the class,
// because the class is declared in this .cpp and its generated code needs the full definition.
QTEST_MAIN(TestOptionsDialog)
#include "test_options_dialog.moc"
