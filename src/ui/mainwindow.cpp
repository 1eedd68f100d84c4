/*
 * Builds the main window in code and joins it to the simulated machine. Positions come from tables
 * in twips, and Form_Resize lays out the client area again on each resize. A run is started from
 * Command1_Click on the interface thread; its game loop comes back through Yield, which lets
 * timers and clicks in, so a handler can be entered while a run is still on the stack and asks
 * Running() first where that matters. The engine gathers log text in e_.strTextBuff, and the timer
 * ticks move it into Text1, whose document is the source for saving, finding and undoing an erase.
 * LockCommands and UnlockCommands bracket a run, and closing goes through Form_Unload, which may
 * refuse.
 */
#include "ui/mainwindow.h"
#include "ui/guess_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QProgressBar>
#include <QShortcut>
#include <QTemporaryFile>
#include <QToolButton>
#include <QGroupBox>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <vector>

#include "jobs/guess_run.h"
#include "machine/seed.h"
#include "state/atomicfile.h"
#include "runs/runs.h"
#include "state/logtext.h"
#include "state/statefile.h"
#include "state/tables.h"
#include "state/logfile.h"
#include "ui/about_dialog.h"
#include "ui/days_window.h"
#include "ui/design_font.h"
#include "ui/ev_window.h"
#include "ui/options_dialog.h"
#include "ui/run_panel.h"
#include "ui/status_logic.h"
#include "ui/text_fit.h"
#include "ui/window_logic.h"

namespace varnok {

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

// The log is saved straight from the document's text, whose blocks stand
// apart by U+2029, to CP932: a long run's log is tens of megabytes.
constexpr char16_t kLogBoxLineBreak = u'\u2029';
// The result points into `raw` and copies nothing, so the caller must keep the string in a named
// variable until the writer is done with the view.
std::u16string_view LogBoxText(const QString& raw) {
  const QStringView view(raw);
  return {view.utf16(), static_cast<std::size_t>(view.size())};
}

// One row of a frame: a caption label and the value label beside it.
struct CaptionRow {
  int frame;  // 0..2
  const char* captionName;
  // Positions and widths are in twips, relative to the frame. `designText` is what the value shows
  // until SetLabel first changes it.
  int captionLeft, top;
  const char* captionText;
  const char* valueName;
  int valueLeft, valueWidth;
  const char* designText;
};

// Rows of one frame with the same `top` share a line: Label18 and Label24 both sit at 240 in frame
// 1, so the value Label11 between them may grow only as far as Label24's caption. BuildControls
// works that out from the caption positions, so moving a caption here also moves the limits of its
// neighbours.
constexpr CaptionRow kRows[] = {
    {0, "Label7", 120, 240, "GAME:", "Label8", 720, 855, "0"},
    {0, "Label1", 120, 480, "IN:", "Label4", 480, 1095, "0"},
    {0, "Label2", 120, 720, "OUT:", "Label5", 600, 975, "0"},
    {0, "Label3", 120, 960, "差枚:", "Label6", 600, 975, "0"},
    {1, "Label18", 120, 240, "BIG:", "Label11", 480, 735, "0"},
    {1, "Label21", 120, 480, "REG:", "Label13", 480, 735, "0"},
    {1, "Label22", 120, 720, "俵:", "Label19", 360, 855, "0"},
    {1, "Label23", 120, 960, "松:", "Label20", 360, 855, "0"},
    {1, "Label24", 1440, 240, "チェリー:", "Label27", 2160, 855, "0"},
    {1, "Label25", 1440, 480, "リプレイ:", "Label29", 2160, 855, "0"},
    {1, "Label26", 1440, 720, "完全ハズレ:", "Label28", 2400, 615, "0"},
    {1, "Label32", 1440, 960, "特殊制御:", "Label33", 2280, 735, "0"},
    {2, "Label10", 120, 240, "モード:", "Label12", 1080, 375, "1"},
    {2, "Label9", 120, 480, "RT:", "Label14", 600, 855, "0/0"},
    {2, "Label15", 120, 720, "BIGストック:", "Label16", 1080, 375, "0"},
    {2, "Label30", 120, 960, "REGストック:", "Label31", 1080, 375, "0"},
};

struct FrameSpec {
  const char* name;
  int left, top, width, height;
};
// In twips within the client area. The order matters: CaptionRow::frame is an index into this
// table.
constexpr FrameSpec kFrames[] = {
    {"Frame1", 0, 0, 1695, 1335},
    {"Frame2", 1800, 0, 3135, 1335},
    {"Frame3", 5040, 0, 1575, 1335},
};

constexpr int kValueLabelHeight = 255;
// Between a value and its caption, the next caption or the frame's edge.
constexpr int kValueGap = 45;

}  // namespace

// BuildControls has to run before BuildMenus, which ends by making the find bar as a child of
// client_. Form_Resize comes last because it places the log box, the status label, the buttons,
// the find bar and the progress bar, and needs all of them to exist.
Form1::Form1(Prompter& prompter, DesktopOpener& opener, QWidget* parent)
    : QMainWindow(parent), prompter_(prompter), opener_(opener) {
  setObjectName("Form1");
  setWindowTitle(U("VarnokSIM - 設定 1"));
  setWindowIcon(QIcon(":/icon.svg"));
  setFont(DesignFont("MS UI Gothic", 9));
  BuildControls();
  BuildMenus();

  const int clientW = TwipsToPixels(kDesignClientWidth, logicalDpiX());
  const int clientH = TwipsToPixels(kDesignClientHeight, logicalDpiY());
  // The minimum is set on the client area, so the chrome is taken off the outer minimum first; the
  // menu bar then adds its own height on top.
  client_->setMinimumSize(TwipsToPixels(kMinOuterWidth - kChromeWidth, logicalDpiX()),
                          TwipsToPixels(kMinOuterHeight - kChromeHeight, logicalDpiY()));
  // resize() sets the size of the whole window content, menu bar included, so the bar's height is
  // added to keep the client area at its design height.
  resize(clientW, clientH + menuBar()->sizeHint().height());
  Form_Resize();
}

Form1::~Form1() = default;

// Each axis uses its own dpi. A twip is 1/1440 inch, so at 96 dpi 15 of them make a pixel: Frame1,
// 1695 by 1335 twips, becomes 113 by 89 pixels.
QRect Form1::Pixels(int left, int top, int width, int height) const {
  const double dx = logicalDpiX(), dy = logicalDpiY();
  return QRect(TwipsToPixels(left, dx), TwipsToPixels(top, dy), TwipsToPixels(width, dx),
               TwipsToPixels(height, dy));
}

void Form1::BuildControls() {
  client_ = new QWidget(this);
  client_->setObjectName("client");
  setCentralWidget(client_);
  // The layout follows the client area's resizes, not the window's: eventFilter passes them on to
  // Form_Resize.
  client_->installEventFilter(this);

  Text1 = new QPlainTextEdit(client_);
  Text1->setObjectName("Text1");
  Text1->setReadOnly(true);
  // The log box is the only copy of the log and can grow large: no undo
  // history, no block limit.
  Text1->setUndoRedoEnabled(false);
  Text1->setMaximumBlockCount(0);
  Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text1->setFont(DesignFont("ＭＳ ゴシック", 9.75));
  Text1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

  std::array<QGroupBox*, 3> frames{};
  for (int i = 0; i < 3; ++i) {
    const FrameSpec& f = kFrames[i];
    frames[i] = new QGroupBox(client_);
    frames[i]->setObjectName(f.name);
    frames[i]->setGeometry(Pixels(f.left, f.top, f.width, f.height));
  }
  // Set before the value labels are made, since FitValue measures with it.
  valueFont_ = DesignFont("ＭＳ Ｐゴシック", 9);
  // All captions are made and sized in a first pass, because a value's room can end at a caption
  // that stands later in kRows, as Label24 does for Label11.
  std::array<std::vector<QLabel*>, 3> captions;
  for (const CaptionRow& r : kRows) {
    auto* caption = new QLabel(U(r.captionText), frames[r.frame]);
    caption->setObjectName(r.captionName);
    caption->move(Pixels(r.captionLeft, r.top, 0, 0).topLeft());
    caption->adjustSize();
    captions[r.frame].push_back(caption);
  }
  // The room of a value: from just after its caption to just before the
  // next caption of its row, or the frame's inner edge.
  const int gap = TwipsToPixels(kValueGap, logicalDpiX());
  for (const CaptionRow& r : kRows) {
    QGroupBox* frame = frames[r.frame];
    auto* value = new QLabel(U(r.designText), frame);
    value->setObjectName(r.valueName);
    value->setFont(valueFont_);
    value->setAlignment(Qt::AlignRight | Qt::AlignTop);
    const QRect design = Pixels(r.valueLeft, r.top, r.valueWidth, kValueLabelHeight);
    value->setGeometry(design);
    // At least one pixel is kept for the edge, even where the style reports a frame width of zero.
    const int edge = std::max(1, frame->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, frame));
    // Starts with room from 0 to the frame's inner edge; the loop below narrows it on both sides.
    ValueLabel v{value, design, 0, frame->width() - edge - gap, {}};
    for (const QLabel* c : captions[r.frame]) {
      // Two labels share a row when their vertical extents overlap, so captions and values of
      // different heights still match.
      const bool sameRow = c->y() < design.bottom() && c->geometry().bottom() > design.top();
      if (!sameRow) continue;
      // The value's own caption gives the left limit, and a caption starting further right than
      // the value gives the right one. At 96 dpi Label24 stands at x = 96 and the gap is 3 pixels,
      // so Label11 may reach to 93.
      if (c->objectName() == QLatin1String(r.captionName)) {
        v.roomLeft = c->geometry().right() + 1 + gap;
      } else if (c->x() > design.left()) {
        v.roomRight = std::min(v.roomRight, c->x() - gap);
      }
    }
    // The colon is dropped because this text is read out and shown in tool tips together with the
    // figure: "GAME:" becomes "GAME".
    v.caption = U(r.captionText).remove(QLatin1Char(':'));
    valueLabels_[r.valueName] = v;
    FitValue(v);
  }

  Label17 = new QLabel(U("Ready!"), client_);
  Label17->setObjectName("Label17");
  Label17->setAccessibleName(U("状態"));
  Label17->setFrameStyle(QFrame::Box | QFrame::Plain);
  // Without this the label would not paint the Window colour set in its palette just below.
  Label17->setAutoFillBackground(true);
  QPalette pal = Label17->palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Midlight));
  Label17->setPalette(pal);
  // The progress sits in the label's right end, so the label keeps its
  // place, its width and its texts.
  progress_ = new QProgressBar(Label17);
  progress_->setObjectName("progressBar");
  // In thousandths, matching the permille that UpdateProgress sets.
  progress_->setRange(0, 1000);
  progress_->setTextVisible(true);
  progress_->hide();
  progressTimer_ = new QTimer(this);
  progressTimer_->setObjectName("progressTimer");
  progressTimer_->setInterval(250);
  connect(progressTimer_, &QTimer::timeout, this, [this] { UpdateProgress(); });

  Command1 = new QPushButton(U("開始(&K)"), client_);
  Command1->setObjectName("Command1");
  Command1->setToolTip(U("オプションで選んだシミュレーションを始めます"));
  Command2 = new QPushButton(U("中止(&T)"), client_);
  Command2->setObjectName("Command2");
  Command2->setToolTip(U("実行中のシミュレーションを中止します"));
  // Must start disabled: Running() reads this button's enabled state, so an enabled button would
  // count as a run in progress.
  Command2->setEnabled(false);
  PressOnEnter(Command1);
  PressOnEnter(Command2);
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  setTabOrder(Text1, Command1);
  setTabOrder(Command1, Command2);
  Text1->setFocus();

  const char* timerNames[] = {"Timer1", "Timer2", "Timer3"};
  // The index is the numeric value of RunTimer, by which StartTimer and StopTimer pick a timer.
  // They are created stopped.
  for (int i = 0; i < 3; ++i) {
    timers_[i] = new QTimer(this);
    timers_[i]->setObjectName(timerNames[i]);
    timers_[i]->setInterval(100);
  }
  // The tick goes to Timer1_Tick, which feeds the log in pieces and serves the window in between.
  // Timer1_Timer does the same work in one go and does not yield.
  connect(timers_[0], &QTimer::timeout, this, [this] { Timer1_Tick(); });
  connect(timers_[1], &QTimer::timeout, this, [this] { Timer2_Timer(); });
  connect(timers_[2], &QTimer::timeout, this, [this] { Timer3_Timer(); });
}

QAction* Form1::AddItem(QMenu* menu, const char* name, const char* caption, const char* shortcut) {
  QAction* a = menu->addAction(U(caption));
  a->setObjectName(name);
  // A null `shortcut` leaves the item without a key of its own.
  if (shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
  return a;
}

void Form1::BuildMenus() {
  auto topMenu = [this](const char* name, const char* caption) {
    QMenu* m = menuBar()->addMenu(U(caption));
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    return m;
  };
  auto separator = [](QMenu* m, const char* name) { m->addSeparator()->setObjectName(name); };

  QMenu* mnuFile = topMenu("mnuFile", "ファイル(&F)");
  QAction* mnuLogDisplay = AddItem(mnuFile, "mnuLogDisplay", "ログを開く(&L)...", "Ctrl+L");
  QAction* mnuLogSave = AddItem(mnuFile, "mnuLogSave", "ログを保存(&S)", "Ctrl+S");
  mnuLogSaveAs_ = AddItem(mnuFile, "mnuLogSaveAs", "ログを名前を付けて保存(&A)...", "Ctrl+Shift+S");
  separator(mnuFile, "mnuLine2");
  QAction* mnuExit = AddItem(mnuFile, "mnuExit", "終了(&X)");

  QMenu* mnuEdit = topMenu("mnuEdit", "編集(&E)");
  QAction* mnuLogErase = AddItem(mnuEdit, "mnuLogErase", "画面ログ消去(&G)", "Ctrl+G");
  mnuUndoErase_ = AddItem(mnuEdit, "mnuUndoErase", "消去したログを元に戻す(&U)", "Ctrl+Z");
  // Nothing has been cleared yet. From here on the item follows clearedLog_ and is held off during
  // a run.
  mnuUndoErase_->setEnabled(false);
  mnuEdit->addSeparator();
  mnuFind_ = AddItem(mnuEdit, "mnuFind", "ログを検索(&F)...", "Ctrl+F");

  QMenu* mnuConfig = topMenu("mnuConfig", "設定(&C)");
  QMenu* mnuSettei = mnuConfig->addMenu(U("設定変更(&H)"));
  mnuSettei->setObjectName("mnuSettei");
  mnuSettei->menuAction()->setObjectName("mnuSettei");
  for (int n = 1; n <= 6; ++n) {
    const std::string name = "mnuSettei" + std::to_string(n);
    const std::string caption = " (&" + std::to_string(n) + ")";
    QAction* a = AddItem(mnuSettei, name.c_str(), caption.c_str());
    a->setCheckable(true);
    // `n` is captured by value, so each item keeps its own setting number 1 to 6; the action
    // itself is stored at n - 1.
    connect(a, &QAction::triggered, this, [this, n] { mnuSettei_Click(n); });
    mnuSettei_[n - 1] = a;
  }
  QAction* mnuReset = AddItem(mnuConfig, "mnuReset", "リセット(&R)...");
  QAction* mnuStock = AddItem(mnuConfig, "mnuStock", "ストック消し(&K)...");
  separator(mnuConfig, "mnuLine0");
  QAction* mnuInit = AddItem(mnuConfig, "mnuInit", "初期化(&I)...");
  separator(mnuConfig, "mnuLine1");
  QAction* mnuOption = AddItem(mnuConfig, "mnuOption", "オプション(&O)...", "Ctrl+O");

  QMenu* mnuHelp = topMenu("mnuHelp", "ヘルプ(&H)");
  QAction* mnuReadme = AddItem(mnuHelp, "mnuReadme", "readme.txtを開く(&R)...");
  separator(mnuHelp, "mnuLine3");
  QAction* mnuVer = AddItem(mnuHelp, "mnuVer", "バージョン情報(&A)...");

  // Beyond the specified menus, after them: the analysis windows, the
  // tool's jobs.
  QMenu* mnuAnalysis = topMenu("mnuAnalysis", "分析(&A)");
  mnuAnalysis->setToolTipsVisible(true);
  QAction* mnuGuess = AddItem(mnuAnalysis, "mnuGuess", "設定判別(&G)...");
  mnuGuess->setToolTip(U("数えた回数と当たり履歴から設定1～6の確率を出します"));
  connect(mnuGuess, &QAction::triggered, this, [this] { mnuGuess_Click(); });
  mnuAnalysis->addSeparator();
  // A floating dock, hidden until asked for: the window's layout stays.
  runPanel_ = new RunPanel(this);
  addDockWidget(Qt::RightDockWidgetArea, runPanel_);
  runPanel_->setFloating(true);
  runPanel_->hide();
  // The dock supplies its own show and hide action, which stays in step when the user closes the
  // panel by its own button. Only its name and text are replaced.
  QAction* mnuRunPanel = runPanel_->toggleViewAction();
  mnuRunPanel->setObjectName("mnuRunPanel");
  mnuRunPanel->setText(U("実行の分析(&R)"));
  mnuAnalysis->addAction(mnuRunPanel);
  QAction* mnuEvTable = AddItem(mnuAnalysis, "mnuEvTable", "ハイエナ表(&E)...");
  QAction* mnuDays = AddItem(mnuAnalysis, "mnuDays", "一日の結果(&D)...");
  connect(mnuEvTable, &QAction::triggered, this, [this] { mnuEvTable_Click(); });
  connect(mnuDays, &QAction::triggered, this, [this] { mnuDays_Click(); });

  connect(mnuLogDisplay, &QAction::triggered, this, [this] { mnuLogDisplay_Click(); });
  connect(mnuLogSave, &QAction::triggered, this, [this] { mnuLogSave_Click(); });
  connect(mnuExit, &QAction::triggered, this, [this] { mnuExit_Click(); });
  connect(mnuLogErase, &QAction::triggered, this, [this] { mnuLogErase_Click(); });
  connect(mnuReset, &QAction::triggered, this, [this] { mnuReset_Click(); });
  connect(mnuStock, &QAction::triggered, this, [this] { mnuStock_Click(); });
  connect(mnuInit, &QAction::triggered, this, [this] { mnuInit_Click(); });
  connect(mnuOption, &QAction::triggered, this, [this] { mnuOption_Click(); });
  connect(mnuReadme, &QAction::triggered, this, [this] { mnuReadme_Click(); });
  connect(mnuVer, &QAction::triggered, this, [this] { mnuVer_Click(); });
  connect(mnuLogSaveAs_, &QAction::triggered, this, [this] { mnuLogSaveAs_Click(); });
  connect(mnuUndoErase_, &QAction::triggered, this, [this] { mnuUndoErase_Click(); });
  connect(mnuFind_, &QAction::triggered, this, [this] { mnuFind_Click(); });

  const std::pair<QAction*, const char*> tips[] = {
      {mnuLogDisplay, "保存したログ varnoklog.txt を開きます"},
      {mnuLogSave, "画面のログを varnoklog.txt に保存します"},
      {mnuLogSaveAs_, "画面のログを別の名前で保存します（CP932 または UTF-8）"},
      {mnuExit, "状態とログを保存して終了します"},
      {mnuLogErase, "画面のログを消します（元に戻せます）"},
      {mnuUndoErase_, "最後に消したログを元に戻します（次の開始まで）"},
      {mnuFind_, "画面のログから文字列を探します"},
      {mnuReset, "台をリセットします（ストックは残ります）"},
      {mnuStock, "BIG・REGのストックを消します"},
      {mnuInit, "すべての状態と設定を初期状態に戻します"},
      {mnuOption, "シミュレーションの種類とゲーム数を設定します"},
      {mnuReadme, "説明書 readme.txt を開きます"},
      {mnuVer, "バージョン情報を表示します"},
      {mnuRunPanel, "最後の実行の機械割・BIG/REG確率の 95%信頼区間と差枚の分布を表示します"},
      {mnuEvTable, "開始Gごとの取り切りの期待値（円）と狙い目を全コアで計算します"},
      {mnuDays, "1 日打ったときの差枚の分布（スランプグラフ）と勝率・必要資金を計算します"},
  };
  for (const auto& [a, tip] : tips) a->setToolTip(U(tip));
  for (QMenu* m : {mnuFile, mnuEdit, mnuConfig, mnuHelp, mnuSettei, mnuAnalysis}) m->setToolTipsVisible(true);
  // Needs client_ and must be done before the first Form_Resize, which places the find bar.
  BuildFindBar();

  // What a run switches off and its end switches on again. Save as, undo and find are handled
  // apart in LockCommands and UnlockCommands, since undo comes back only if a cleared log is held.
  // Items in neither place, such as the readme, the version box and opening the log, stay usable
  // during a run, so what they open must not hold the run up.
  locked_ = {mnuLogSave, mnuExit,  mnuLogErase, mnuSettei->menuAction(),
             mnuReset,   mnuStock, mnuInit,     mnuOption};
}

// ---- startup -------------------------------------------------------------

void Form1::Form_Load() { Form_Load(TimeOfDaySeed()); }

// Opens the working directory before anything is read from e_ for the labels, the title and the
// checked setting. The seed is kept as well, because each run's recorder is started with it.
void Form1::Form_Load(std::uint32_t seed) {
  workDir_.Open(".", seed);
  seed_ = seed;
  Timer1_Timer();
  SetCaption(SettingTitle(e_.lngCfg[cfgSetting]));
  CheckSettingMenu(SettingMenuNumber(e_.lngCfg[cfgSetting]));
  // Said now rather than at the first save or at the close.
  QTemporaryFile probe(QDir::current().filePath(QStringLiteral(".varnok-write-XXXXXX")));
  // Creating a temporary file is the test itself; it is removed again when `probe` goes out of
  // scope.
  if (!probe.open()) {
    // A zero timer puts the box off until the event loop is served, so loading finishes first and
    // the message does not block it.
    QTimer::singleShot(0, this, [this] {
      prompter_.ShowStop(this,
                         U("作業ディレクトリ %1 には書き込めません。\n"
                           "このままでは終了時に状態（varnokcfg.txt）とログ（varnoklog.txt）を保存できません。\n"
                           "ログは「ファイル」→「ログを名前を付けて保存」で別の場所に保存できます。")
                             .arg(QDir::toNativeSeparators(QDir::currentPath())),
                         U("VarnokSIM - 作業ディレクトリ"));
    });
  }
}

// ---- layout --------------------------------------------------------------

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed: it still goes on to the base class and to the widget.
  if (watched == client_ && event->type() == QEvent::Resize) Form_Resize();
  return QMainWindow::eventFilter(watched, event);
}

// Works on the outer size in twips: the client area is converted and the chrome added, FormResize
// computes the places from that, and the results are turned back into pixels. It can be entered
// again through the resize() below, as that changes the client area too.
void Form1::Form_Resize() {
  const double dx = logicalDpiX(), dy = logicalDpiY();
  const int w = PixelsToTwips(client_->width(), dx) + kChromeWidth;
  const int h = PixelsToTwips(client_->height(), dy) + kChromeHeight;
  const auto layout = FormResize(w, h, isMinimized());
  // No layout means nothing is to be moved, and every widget keeps its present place.
  if (!layout) return;
  if (layout->outerWidth != w || layout->outerHeight != h) {
    // Normally the minimum size keeps the window this large already.
    resize(width() + TwipsToPixels(layout->outerWidth - w, dx),
           height() + TwipsToPixels(layout->outerHeight - h, dy));
  }
  auto place = [this](QWidget* widget, const TwipRect& r) {
    widget->setGeometry(Pixels(r.left, r.top, r.width, r.height));
  };
  place(Text1, layout->text1);
  place(Label17, layout->label17);
  place(Command1, layout->command1);
  place(Command2, layout->command2);
  PlaceFindBar();
  // At most half the status label, and no more than 2700 twips, which is 180 pixels at 96 dpi: a
  // label 300 wide gets a bar of 150, one 600 wide a bar of 180. The remaining part stays free for
  // the status text.
  const int barWidth = std::min(Label17->width() / 2, TwipsToPixels(2700, dx));
  // One pixel is left at the top, right and bottom so that the label's box frame stays visible
  // around the bar.
  progress_->setGeometry(Label17->width() - barWidth - 1, 1, barWidth, Label17->height() - 2);
}

// ---- status display and log box ----------------------------------------

void Form1::FitValue(const ValueLabel& v) {
  QLabel* label = v.label;
  const QString t = label->text();
  // PlaceValue gets the design span, the room around it and the width of the drawn digits, and
  // decides where the label goes and whether its font must be narrowed. QRect::right() is the last
  // pixel inside, hence the + 1 to pass an exclusive end, which the span it returns uses as well.
  const ValueSpan span = PlaceValue(v.design.left(), v.design.right() + 1, v.roomLeft, v.roomRight,
                                    InkOf(QFontMetrics(valueFont_), t).width());
  const QFont font = span.narrow ? NarrowedToFit(valueFont_, t, span.right - span.left) : valueFont_;
  // Font, margin and geometry are each set only on a change, as this runs whenever a figure
  // changes and every set costs a new layout or repaint.
  if (font != label->font()) label->setFont(font);
  // The label is right-aligned, so the margin pushes the text left by the overhang and keeps the
  // last digit's ink from being cut off.
  const int overhang = InkOf(QFontMetrics(font), t).right;
  if (label->contentsMargins().right() != overhang) label->setContentsMargins(0, 0, overhang, 0);
  const QRect r(span.left, v.design.top(), span.right - span.left, v.design.height());
  if (r != label->geometry()) label->setGeometry(r);
  // A narrowed figure shows its exact digits on hover; a screen reader reads
  // the caption with the figure ("GAME 1000000").
  label->setToolTip(font.stretch() != 0 && font.stretch() != 100 ? v.caption + QLatin1Char(' ') + t : QString());
  label->setAccessibleName(v.caption + QLatin1Char(' ') + t);
}

// A name without a value label is ignored. An unchanged text returns early, which keeps the ticks
// cheap. The text must be set before FitValue, which reads it back from the label.
void Form1::SetLabel(const char* name, const std::string& text) {
  const auto it = valueLabels_.find(name);
  if (it == valueLabels_.end()) return;
  const QString t = U(text);
  if (it->second.label->text() == t) return;
  it->second.label->setText(t);
  FitValue(it->second);
}

// Shows the figures and moves the whole text buffer into the log box at once, without serving
// events. Used where no run is going, such as after loading and after the options dialog.
void Form1::Timer1_Timer() {
  for (const LabelText& l : StatusLabelTexts(e_.lngCfg)) SetLabel(l.name, l.text);
  if (!e_.strTextBuff.empty()) {
    InsertLog(e_.strTextBuff);
    e_.strTextBuff.clear();
  }
}

void Form1::Timer1_Tick() {
  // A logging hyena run writes megabytes between ticks, and the log box
  // takes a second or more for them: the text goes in in pieces, with the
  // window served between them, and an abort leaves the rest for the next
  // tick, so 中止 is asked at once rather than after the whole piece of log.
  if (flushing_) return;  // a tick served between the pieces
  // Held until the end of the flush. Yield below can deliver this same timer's next tick, which
  // would otherwise insert the same piece again from the start of the buffer.
  flushing_ = true;
  for (const LabelText& l : StatusLabelTexts(e_.lngCfg)) SetLabel(l.name, l.text);
  std::size_t done = 0;
  // A reference, so the size is read afresh on each turn, after the events served by Yield.
  const std::string& buff = e_.strTextBuff;
  while (done < buff.size() && !e_.blnAbort) {
    // Takes up to kFlushPiece bytes; `end` is one past the last byte taken.
    std::size_t end = std::min(buff.size(), done + kFlushPiece);
    if (end < buff.size()) {
      // A piece ends after a line end, so neither a CR LF nor a character
      // is split.
      const std::size_t nl = buff.rfind('\n', end - 1);
      // Cuts just after the last line end in the piece: with `end` at 100 and a line end at 90,
      // the piece stops at 91 and the next starts there. The test against `done` rejects a line
      // end that belongs to an earlier piece. If the piece has none, all the rest goes in at once.
      end = (nl != std::string::npos && nl >= done) ? nl + 1 : buff.size();
    }
    InsertLog(buff.substr(done, end - done));
    done = end;
    if (done < buff.size()) {
      // Zeroing the time of the last pump makes the next Yield serve events whatever kPumpInterval
      // says.
      lastPump_ = {};
      Yield();
    }
  }
  // Removes only what was inserted. After a full flush that empties the buffer; after an abort the
  // remainder stays in order for the next tick.
  e_.strTextBuff.erase(0, done);
  flushing_ = false;
}

// The log is cleared in the way that can be undone; the labels are not part of that undo.
void Form1::ClearDisplay() {
  ClearLogKeepingUndo();
  for (const LabelText& l : ClearedLabelTexts()) SetLabel(l.name, l.text);
}

void Form1::InsertLogText(const QString& text) {
  if (text.isEmpty()) return;
  // textCursor() hands out a copy, so the moved cursor has to be set back before the view can
  // scroll to it. Text goes in at the cursor, not by force at the end.
  QTextCursor c = Text1->textCursor();
  c.insertText(text);
  Text1->setTextCursor(c);
  Text1->ensureCursorVisible();
}

void Form1::InsertLog(const std::string& text) {
  QString t = U(text);
  // The engine's lines end in CR LF; reduced to LF, each line end gives one block of the document.
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  InsertLogText(t);
}

std::string Form1::LogText() const {
  // A long run's log is tens of megabytes: one copy of the document's text
  // (blocks apart by U+2029), one bulk conversion to UTF-8, and one pass that
  // turns each separator (E2 80 A9) into CR LF.
  const QByteArray utf8 = Text1->document()->toRawText().toUtf8();
  std::string out;
  // The UTF-8 size is always enough: a separator of three bytes becomes two, and everything else
  // is copied byte for byte.
  out.resize(static_cast<std::size_t>(utf8.size()));
  const char* p = utf8.constData();
  const char* const end = p + utf8.size();
  char* dst = out.data();
  while (p < end) {
    // Jumps to the next E2 byte and copies the run before it in bulk. With none left, the rest of
    // the text is copied and the loop ends.
    const char* hit = static_cast<const char*>(std::memchr(p, '\xE2', static_cast<std::size_t>(end - p)));
    if (!hit) hit = end;
    std::memcpy(dst, p, static_cast<std::size_t>(hit - p));
    dst += hit - p;
    p = hit;
    if (p == end) break;
    // E2 also begins many other characters, among them ○ (E2 97 8B), so all three bytes are
    // checked. On a mismatch only the E2 is copied and the search goes on behind it; its following
    // bytes are then copied as plain data.
    if (end - p >= 3 && p[1] == '\x80' && p[2] == '\xA9') {
      *dst++ = '\r';
      *dst++ = '\n';
      p += 3;
    } else {
      *dst++ = *p++;
    }
  }
  // Cuts off the bytes saved, one for each separator.
  out.resize(static_cast<std::size_t>(dst - out.data()));
  return out;
}

// ---- run control -------------------------------------------------------

void Form1::ClearLog() {
  // A run's start: what was cleared before can no longer come back.
  DropClearedLog();
  Text1->clear();
}

// Swaps in an empty document and holds the old one in clearedLog_, so erasing costs the same
// however long the log is. Only one erase can be undone: a second one with text in the box deletes
// the log kept before.
void Form1::ClearLogKeepingUndo() {
  QTextDocument* old = Text1->document();
  if (old->isEmpty()) return;  // an earlier clearing stays the one undone
  DropClearedLog();
  // The document itself is kept aside, not a copy: a long run's log is tens
  // of megabytes.
  auto* fresh = new QTextDocument(Text1);
  // A plain text editor accepts only a document with this layout, and a new QTextDocument does not
  // have it.
  fresh->setDocumentLayout(new QPlainTextDocumentLayout(fresh));
  // The new document starts with the application's font, so the log's fixed-pitch one is carried
  // over; the undo history is switched off as it was in BuildControls.
  fresh->setDefaultFont(old->defaultFont());
  fresh->setUndoRedoEnabled(false);
  // Must come before the swap: the editor deletes a document of its own when another is set, and
  // the kept log would go with it.
  old->setParent(this);
  clearedLog_ = old;
  Text1->setDocument(fresh);
  // During a run the item stays off; UnlockCommands turns it on afterwards if a cleared log is
  // still held.
  mnuUndoErase_->setEnabled(!Running());
  // The count otherwise changes only with the search text, so it has to be redone whenever the
  // document is replaced.
  UpdateFindCount();
}

void Form1::DropClearedLog() {
  // Does nothing to a null pointer, so this may be called whether or not a log is held.
  delete clearedLog_;
  clearedLog_ = nullptr;
  mnuUndoErase_->setEnabled(false);
}

void Form1::mnuUndoErase_Click() {
  if (!clearedLog_ || Running()) return;
  QTextDocument* now = Text1->document();
  // Hands the document back to Text1, the reverse of what ClearLogKeepingUndo did.
  clearedLog_->setParent(Text1);
  Text1->setDocument(clearedLog_);
  clearedLog_ = nullptr;
  // While a cleared log is held, the document on show is one that ClearLogKeepingUndo made as a
  // child of Text1. It is of no more use here, and text logged into it since the erase goes with
  // it.
  if (now->parent() == Text1) delete now;
  mnuUndoErase_->setEnabled(false);
  QTextCursor c = Text1->textCursor();
  // A restored document may have its cursor elsewhere; at the end, the next log text is appended
  // after the old.
  c.movePosition(QTextCursor::End);
  Text1->setTextCursor(c);
  Text1->ensureCursorVisible();
  UpdateFindCount();
}
void Form1::SetLogEnabled(bool enabled) { Text1->setEnabled(enabled); }
void Form1::SetCaption(const std::string& text) {
  setWindowTitle(U(text));
  // The icon text contains the title, so it is renewed after every change of title.
  ShowRunInIconText();
}

// The caption stays as it is; the icon text opens with the run's size, which
// the caption carries at its end.
void Form1::ShowRunInIconText() {
  setWindowIconText(Running() ? U(RunSizeText(runHyena_, runTotal_)) + QStringLiteral("  ") + windowTitle()
                              : windowTitle());
}
void Form1::SetStatus(const std::string& text) { Label17->setText(U(text)); }

// Puts the window into its running state. Enabling Command2 is what makes Running() true, so it
// has to happen before ShowRunInIconText, which asks for it, and the run's kind and total must be
// set by then too.
void Form1::LockCommands() {
  for (QAction* a : locked_) a->setEnabled(false);
  Command1->setEnabled(false);
  Command2->setEnabled(true);
  for (QAction* a : {mnuLogSaveAs_, mnuUndoErase_, mnuFind_}) a->setEnabled(false);
  findBar_->hide();
  // An answer left from an earlier run must not count for this one.
  abortAnswered_ = false;
  // Run kind 1 is measured in simulations, any other kind in games. Kind and total are copied
  // here, so the progress keeps its scale for the whole run.
  runHyena_ = e_.lngCfg[cfgRunKind] == 1;
  runTotal_ = e_.lngCfg[runHyena_ ? cfgHyenaSims : cfgNormalGames];
  runStart_ = runClock_();
  pace_.Start();
  progress_->setValue(0);
  progress_->setFormat(U(ProgressOf(0, 0, 1).text));
  // -1 stands for no estimate until UpdateProgress sets one.
  progress_->setProperty("secondsLeft", -1.0);
  progress_->show();
  progressTimer_->start();
  ShowRunInIconText();
  // The first yield of a run pumps at once, so the window answers from the
  // start.
  lastPump_ = {};
}

// The reverse of LockCommands. Command2 is disabled before the icon text is renewed, so Running()
// is already false and the run's size drops out of it.
void Form1::UnlockCommands() {
  for (QAction* a : locked_) a->setEnabled(true);
  Command1->setEnabled(true);
  Command2->setEnabled(false);
  mnuLogSaveAs_->setEnabled(true);
  mnuFind_->setEnabled(true);
  // A run's start through ClearLog drops the kept log, so undo comes back only if something is
  // held by now.
  mnuUndoErase_->setEnabled(clearedLog_ != nullptr);
  abortAnswered_ = false;
  progressTimer_->stop();
  progress_->hide();
  ShowRunInIconText();
}

// There is no separate flag: the enabled state of 中止 is the run's state. Qt also reports a widget
// as disabled when a parent is, so disabling client_ during a run would make this false.
bool Form1::Running() const { return Command2->isEnabled(); }

void Form1::UpdateProgress() {
  const double secs = std::chrono::duration<double>(runClock_() - runStart_).count();
  const double total = static_cast<double>(runTotal_);
  // The games left count down within one game-loop call; a normal run that
  // goes on after a No calls the loop again with what was left.
  const double left = static_cast<double>(runHyena_ ? e_.lngSimsLeft : e_.lngGamesLeft);
  // The engine counts down, so what is done is the total less what is left: with 10000 games and
  // 7500 left, pace_ gets 2500 and the seconds since the start.
  pace_.Add(secs, total - left);
  const RunProgress p = pace_.Progress(total);
  progress_->setValue(p.permille);
  progress_->setFormat(U(p.text));
  progress_->setProperty("secondsLeft", p.secondsLeft);
}

// The cast relies on RunTimer's values following the order in which BuildControls filled timers_.
void Form1::StartTimer(RunTimer timer) { timers_[static_cast<int>(timer)]->start(); }
void Form1::StopTimer(RunTimer timer) { timers_[static_cast<int>(timer)]->stop(); }

// Returns whether the run is to be given up. If the user has already said yes while trying to
// close the window, that answer is used once and no second question is shown.
bool Form1::AskAbort() {
  if (abortAnswered_) {
    abortAnswered_ = false;
    return true;
  }
  return prompter_.AskWarning(this, U("処理を中止しますか？"), U("VarnokSIM"));
}

// Called from within the game loop. The recorder sees every call, while events are served at most
// once per kPumpInterval to keep the loop fast. Anything may arrive in processEvents: ticks, 中止,
// even a close request, so code calling this must expect e_.blnAbort and the window to have
// changed.
void Form1::Yield() {
  if (recording_) recorder_.OnYield(e_);
  const auto now = std::chrono::steady_clock::now();
  if (now - lastPump_ < kPumpInterval) return;
  lastPump_ = now;
  QCoreApplication::processEvents();
}

void Form1::Command1_Click() {
  // Money is counted for take-overs, as the tool counts it: there it costs
  // nothing measurable, in a normal run a quarter of the fast loop.
  e_.countMoney = e_.lngCfg[cfgRunKind] != 0;
  // The recorder brackets the run: started before it with the seed, fed by Yield while recording_
  // is set, and ended after it for the analysis panel.
  recorder_.Begin(e_, seed_);
  recording_ = true;
  // The qualified name is needed: without it the member function of the same name would be found.
  // The call returns when the run is over, whether finished or stopped.
  varnok::Command1_Click(e_, *this, &recorder_);
  recording_ = false;
  runPanel_->Show(recorder_.End(e_));
}

void Form1::mnuEvTable_Click() {
  // Made at first use and kept for the next. The window gets its machine through the function,
  // which gives null while a run is changing e_, so a job cannot start from a half-played state.
  if (!evWindow_) evWindow_ = new EvWindow([this] { return Running() ? nullptr : &e_; }, this);
  evWindow_->show();
  evWindow_->raise();
  evWindow_->activateWindow();
}

void Form1::mnuDays_Click() {
  // The same arrangement as in mnuEvTable_Click, with null for the machine during a run.
  if (!daysWindow_) daysWindow_ = new DaysWindow([this] { return Running() ? nullptr : &e_; }, this);
  daysWindow_->show();
  daysWindow_->raise();
  daysWindow_->activateWindow();
}
// Only raises the flag and returns. The run sees it on its own side, and Timer1_Tick stops feeding
// the log.
void Form1::Command2_Click() { e_.blnAbort = true; }
void Form1::Timer2_Timer() { SetStatus(Timer2Text(e_)); }
void Form1::Timer3_Timer() { SetStatus(Timer3Text(e_)); }

// ---- log menus and the close sequence ------------------------------------

namespace {

// While the log (and at the close the state) is saved, the status label says
// so and the cursor is busy: a long run's log takes a moment to write. Both
// come back before any message.
class SavingShown {
 public:
  // Remembers the present status text, which End puts back. Override cursors are stacked, so each
  // one set here must be taken off exactly once.
  explicit SavingShown(QLabel* status) : status_(status), before_(status->text()) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    status_->setText(U("保存中..."));
    // Painted now: the save holds the event loop until it is done.
    status_->repaint();
  }
  ~SavingShown() { End(); }
  // May be called twice: the error paths call it before their message and the destructor calls it
  // again, when it does nothing.
  void End() {
    if (!active_) return;
    active_ = false;
    QApplication::restoreOverrideCursor();
    status_->setText(before_);
  }

 private:
  QLabel* status_;
  QString before_;
  bool active_ = true;
};

}  // namespace

void Form1::mnuLogSave_Click() {
  SavingShown saving(Label17);
  try {
    const QString text = Text1->document()->toRawText();
    WriteLogFile(LogBoxText(text), kLogBoxLineBreak);
  } catch (const SaveError& ex) {
    saving.End();
    prompter_.ShowStop(this, U(ex.what()), U("VarnokSIM - ログを保存"));
  }
}

void Form1::mnuLogDisplay_Click() {
  const QUrl url = QUrl::fromLocalFile(QDir::current().absoluteFilePath(U(kLogFileName)));
  if (opener_.Open(url)) return;
  // No desktop program took it: the program's own viewer shows what is there.
  if (ShowTextViewer(nullptr, url.toLocalFile(), true, U("VarnokSIM - ") + U(kLogFileName), "logViewer")) return;
  const QString text = U("ログを開けませんでした。"), title = U("VarnokSIM - ログを開く");
  // During a run this handler is inside the run's yield, so the message must not wait for an
  // answer there.
  if (Running()) {
    prompter_.ShowStopNoWait(this, text, title);
  } else {
    prompter_.ShowStop(this, text, title);
  }
}

void Form1::mnuLogErase_Click() { ClearLogKeepingUndo(); }

// Goes through closeEvent like the window's own close button, so the run check and the saving
// apply here too.
void Form1::mnuExit_Click() { close(); }


bool Form1::Form_Unload() {
  // True lets the window close. During a run the answer is false either way: a yes only asks the
  // run to stop, and the window must be closed again once it has ended.
  if (Running()) {
    // Refused, but not without a word: the user may stop the run here.
    if (prompter_.AskWarning(this, U("シミュレーションの実行中は終了できません。中止してから終了してください。\n\n処理を中止しますか？"),
                             U("VarnokSIM - 終了"))) {
      e_.blnAbort = true;
      // Spares the user the same question from AskAbort when the run acts on the flag.
      abortAnswered_ = true;
    }
    return false;
  }
  SavingShown saving(Label17);
  // A save that fails must not silently lose the session: the user decides,
  // and No keeps the window (and everything in it) open.
  try {
    const QString text = Text1->document()->toRawText();
    workDir_.Close(LogBoxText(text), kLogBoxLineBreak);
  } catch (const LogSaveError& ex) {
    saving.End();
    // The answer is the result: yes closes without the log, no keeps the window. No record is
    // written on this path and quitUnsaved_ is left alone, unlike the one below.
    return prompter_.AskWarning(this, U(ex.what()) + U("\n\nログを保存せずに終了しますか？"),
                                U("VarnokSIM - 終了"));
  } catch (const SaveError& ex) {
    saving.End();
    if (!prompter_.AskWarning(this, U(ex.what()) + U("\n\n保存せずに終了しますか？"), U("VarnokSIM - 終了"))) {
      return false;
    }
    // Quitting without saving still keeps the session's record, and the
    // last box says where.
    const std::string kept = KeepUnsavedRecord(e_.lngCfg);
    // An empty `kept` means that the record could not be written anywhere, and the box then says
    // so in place of a path.
    prompter_.ShowStop(this,
                       kept.empty() ? U("保存できなかった状態を書き出す場所もありませんでした。varnokcfg.txt は前回のまま残っています。")
                                    : U("保存できなかった状態を %1 に書き出しました。varnokcfg.txt は前回のまま残っています。")
                                          .arg(U(kept)),
                       U("VarnokSIM - 終了"));
    quitUnsaved_ = true;
  }
  return true;
}

void Form1::closeEvent(QCloseEvent* event) {
  // An ignored event keeps the window open.
  if (Form_Unload()) {
    event->accept();
  } else {
    event->ignore();
  }
}

// ---- machine commands ----------------------------------------------------

void Form1::UncheckSettingMenus() {
  for (QAction* a : mnuSettei_) a->setChecked(false);
}

// `n` runs from 1 to 6. The six items are not an exclusive group, so the others must be unchecked
// here by hand.
void Form1::CheckSettingMenu(int n) {
  UncheckSettingMenus();
  mnuSettei_[n - 1]->setChecked(true);
}

void Form1::mnuSettei_Click(int n) { SettingChange(e_, *this, n); }

void Form1::mnuReset_Click() {
  // A no leaves the machine untouched; ストック消し and 初期化 ask in the same way.
  if (!prompter_.AskYesNo(this, U("リセットします。"), U("VarnokSIM - リセット"))) return;
  ResetCommand(e_, *this);
}

void Form1::mnuStock_Click() {
  if (!prompter_.AskYesNo(this, U("ストックを消します。"), U("VarnokSIM - ストック消し"))) return;
  StockErase(e_, *this);
}

void Form1::mnuInit_Click() {
  if (!prompter_.AskYesNo(this, U("VarnokSIMを初期化します。"), U("VarnokSIM - 初期化"))) return;
  InitialiseCommand(e_, *this);
}

void Form1::mnuOption_Click() {
  {
    // The inner block ends the dialog's life before the display is renewed. The dialog's result is
    // not looked at: the labels are simply read again from e_.
    FrmOptions dialog(e_.lngCfg, nullptr, prompter_);
    dialog.exec();
  }
  Timer1_Timer();
}

void Form1::mnuReadme_Click() { OpenReadme(this, opener_, prompter_, Running()); }

void Form1::ShowBoxDuringRun(QWidget* box) {
  // A modal loop here would run inside the run's yield and hold the run
  // until the box closed; shown without one, the run goes on behind it.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
}

void Form1::mnuVer_Click() {
  if (Running()) {
    ShowBoxDuringRun(new FrmAbout(nullptr, opener_, prompter_));
    return;
  }
  FrmAbout about(nullptr, opener_, prompter_);
  about.exec();
}

void Form1::mnuLogSaveAs_Click() {
  // The item is disabled during a run; this also covers a call by another way, as the dialog's own
  // loop would hold the run.
  if (Running()) return;
  QFileDialog dialog(this, U("VarnokSIM - ログを名前を付けて保存"));
  dialog.setObjectName("saveLogDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  const QStringList filters = {U("CP932（varnoklog.txt と同じ） (*.txt)"), U("UTF-8 (*.txt)")};
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  dialog.selectFile(U(kLogFileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().front();
  // Made only after the dialog has closed, so the busy cursor covers the writing and not the
  // choice of a name.
  SavingShown saving(Label17);
  try {
    // The encoding follows from the chosen filter by comparing its text, so the list shown and the
    // entry compared must stay the same strings.
    SaveLogAs(path, dialog.selectedNameFilter() == filters[1]);
  } catch (const SaveError& ex) {
    saving.End();
    prompter_.ShowStop(this, U(ex.what()), U("VarnokSIM - ログを名前を付けて保存"));
  }
}

void Form1::SaveLogAs(const QString& path, bool utf8) const {
  // The name is turned into the file system's own encoding, as the writers take a plain byte
  // string.
  const std::string file = QFile::encodeName(path).toStdString();
  if (!utf8) {
    const QString text = Text1->document()->toRawText();
    WriteLogFile(LogBoxText(text), kLogBoxLineBreak, file);
    return;
  }
  // LogText puts CR LF between blocks but none after the last, so the final line end is added
  // here.
  WriteFileAtomically(file, LogText() + "\r\n");
}

// ---- find in the log ------------------------------------------------------

void Form1::BuildFindBar() {
  // A child of client_ outside any layout: it lies over the log box, and PlaceFindBar sets its
  // geometry.
  findBar_ = new QWidget(client_);
  findBar_->setObjectName("findBar");
  findBar_->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(findBar_);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(4);
  auto* caption = new QLabel(U("検索:"), findBar_);
  findEdit_ = new QLineEdit(findBar_);
  findEdit_->setObjectName("findText");
  findEdit_->setAccessibleName(U("検索する文字列"));
  caption->setBuddy(findEdit_);
  findCount_ = new QLabel(findBar_);
  findCount_->setObjectName("findCount");
  // Adds the button to the row as it is made, so the order of the calls is the order on screen,
  // and they must follow the caption, the input and the count.
  const auto button = [this, row](const char* name, const char* text, const char* tip) {
    auto* b = new QToolButton(findBar_);
    b->setObjectName(name);
    b->setText(U(text));
    b->setToolTip(U(tip));
    row->addWidget(b);
    return b;
  };
  row->addWidget(caption);
  row->addWidget(findEdit_, 1);
  row->addWidget(findCount_);
  QToolButton* prev = button("findPrevious", "前へ", "前の一致へ (Shift+Enter, Shift+F3)");
  QToolButton* next = button("findNext", "次へ", "次の一致へ (Enter, F3)");
  QToolButton* close = button("findClose", "×", "検索を閉じる (Esc)");
  connect(prev, &QToolButton::clicked, this, [this] { FindNext(true); });
  connect(next, &QToolButton::clicked, this, [this] { FindNext(false); });
  connect(close, &QToolButton::clicked, findBar_, &QWidget::hide);
  connect(findEdit_, &QLineEdit::textChanged, this, [this] { UpdateFindCount(); });
  connect(findEdit_, &QLineEdit::returnPressed, this, [this] {
    // Return and Shift+Return give the same signal, so the direction is read from the keyboard's
    // modifiers.
    FindNext(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
  });
  // Limited to the bar and its children, so Esc pressed elsewhere in the window is not taken.
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), findBar_, findBar_, &QWidget::hide,
                            Qt::WidgetWithChildrenShortcut);
  esc->setObjectName("findEscape");
  // These belong to the whole window and work with the bar hidden as well, using the text last
  // typed; with no text FindNext does nothing.
  auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), this, [this] { FindNext(false); });
  auto* shiftF3 = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this, [this] { FindNext(true); });
  f3->setObjectName("findNextKey");
  shiftF3->setObjectName("findPreviousKey");
  findBar_->hide();
}

void Form1::PlaceFindBar() {
  // Over the top right of the log box, clear of its scroll bar.
  const QRect log = Text1->geometry();
  const int scroll = Text1->verticalScrollBar() ? Text1->verticalScrollBar()->sizeHint().width() : 0;
  // Three fifths of the log box, widened to what the bar needs and capped at the width beside the
  // scroll bar. For a log 1000 wide, a scroll bar of 20 and a need of 300, the bar is 600 wide and
  // starts 380 from the log's left edge.
  const int w = std::min(log.width() - scroll, std::max(findBar_->sizeHint().width(), log.width() * 3 / 5));
  findBar_->setGeometry(log.right() + 1 - scroll - w, log.top(), w, findBar_->sizeHint().height());
}

void Form1::mnuFind_Click() {
  if (Running()) return;
  PlaceFindBar();
  findBar_->show();
  findBar_->raise();
  findEdit_->setFocus();
  findEdit_->selectAll();
  // The log may have grown or been replaced since the bar was last open, while the search text
  // stayed the same and so raised no signal.
  UpdateFindCount();
}

void Form1::UpdateFindCount() {
  // Until the find bar is built there is nothing to show. findEdit_ is made before findCount_, so
  // it exists once this test passes.
  if (!findCount_) return;
  const QString needle = findEdit_->text();
  if (needle.isEmpty()) {
    findCount_->clear();
    return;
  }
  // One pass over the raw text: the document's own find walks blocks and is
  // slow over millions of lines. Block separators never match a needle typed
  // on one line.
  const qsizetype n = Text1->document()->toRawText().count(needle, Qt::CaseInsensitive);
  findCount_->setText(n == 0 ? U("見つかりません") : U("%1 件").arg(n));
}

bool Form1::FindNext(bool backward) {
  const QString needle = findEdit_->text();
  if (needle.isEmpty()) return false;
  QTextDocument::FindFlags flags;
  if (backward) flags |= QTextDocument::FindBackward;
  // Searches from the cursor or the present selection, and on success selects the match and
  // scrolls to it.
  if (Text1->find(needle, flags)) return true;
  // Round from the other end.
  QTextCursor c = Text1->textCursor();
  // Moves to the far end for one more try, so the search wraps round. If that fails too, the text
  // is nowhere in the log; false is returned and the cursor stays at that end.
  c.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
  Text1->setTextCursor(c);
  return Text1->find(needle, flags);
}

void Form1::mnuGuess_Click() {
  // One form, hidden when closed, so that a table in the making goes on.
  auto* form = findChild<GuessWindow*>("frmGuess");
  // The form is looked up among this window's children by its object name, so it must bear the
  // name frmGuess and have this window as its parent; otherwise each click would make another.
  if (!form) {
    form = new GuessWindow(e_.tables, workDir_.dir(),
                           {kGuessDefaultSeed, kGuessDefaultSample, GuessThreads(0)}, this);
  }
  form->show();
  form->raise();
  form->activateWindow();
}

}  // namespace varnok
