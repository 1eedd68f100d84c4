// The main window driven by its controls' names, in a scratch directory with
// small fixture tables, with scripted answers to every question.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextCursor>
#include <QTimer>
#include <QtTest>

#include <deque>
#include <filesystem>
#include <map>
#include <functional>
#include <memory>

#include "machine/odds.h"
#include "state/datareader.h"
#include "state/record.h"
#include "state/statefile.h"
#include "state/logfile.h"
#include "support/process.h"
#include "support/workdir.h"
#include "ui/mainwindow.h"
#include "ui/ui_services.h"
#include "ui/window_logic.h"

using namespace varnok;
using varnok::testsupport::FixtureDir;
using varnok::testsupport::FixtureSet;
using varnok::testsupport::Layout;
namespace fs = std::filesystem;

namespace {

struct Question {
  QString kind;  // "yesno", "warning", "stop"
  QString text;
  QString title;
};

// Answers from a queue (No when it runs dry) and remembers every box.
class ScriptedPrompter : public Prompter {
 public:
  std::deque<bool> answers;
  std::function<void()> onAsk;  // runs inside the question, before the answer
  QList<Question> asked;

  bool AskYesNo(QWidget*, const QString& text, const QString& title) override {
    return Answer({"yesno", text, title});
  }
  bool AskWarning(QWidget*, const QString& text, const QString& title) override {
    return Answer({"warning", text, title});
  }
  void ShowStop(QWidget*, const QString& text, const QString& title) override {
    asked.push_back({"stop", text, title});
  }

 private:
  bool Answer(const Question& q) {
    asked.push_back(q);
    if (onAsk) onAsk();
    if (answers.empty()) return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
};

class FakeOpener : public DesktopOpener {
 public:
  bool result = true;
  QList<QUrl> opened;
  bool Open(const QUrl& url) override {
    opened.push_back(url);
    return result;
  }
};

QString U(const char* s) { return QString::fromUtf8(s); }

// The log box as the tool prints it: LF line ends (the log file keeps CR LF).
QByteArray AsPrinted(const std::string& logBox) { return QByteArray::fromStdString(logBox).replace("\r\n", "\n"); }

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

const char* const kLockedMenus[] = {"mnuLogSave", "mnuExit",  "mnuLogErase", "mnuSettei",
                                    "mnuReset",   "mnuStock", "mnuInit",     "mnuOption"};
const char* const kFreeMenus[] = {"mnuLogDisplay", "mnuReadme", "mnuVer"};

// The offscreen platform warns on every shown window that it cannot pass
// size hints on; that says nothing about the window under test.
QtMessageHandler g_previousHandler = nullptr;
void DropPlatformNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("propagateSizeHints"))) return;
  if (g_previousHandler) g_previousHandler(type, context, message);
}

}  // namespace

class TestMainWindow : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<FixtureDir> dir_;
  QString oldCwd_;
  ScriptedPrompter prompter_;
  FakeOpener opener_;
  std::unique_ptr<Form1> form_;

  // A scratch directory with the fixture tables and the given state file.
  // A machine in the middle of play: stocks, モード3, counters, a release
  // point chosen with RT 9 of 50.
  static Record MachineInPlay() {
    Record cfg = InitialisedRecord();
    cfg[cfgBigStock] = 3;
    cfg[cfgRegStock] = 1;
    cfg[cfgMode] = 2;
    cfg[cfgGames] = 77;
    cfg[cfgRt] = 9;
    cfg[cfgRtSelected] = 50;
    cfg[cfgRtChosen] = 1;
    return cfg;
  }

  void MakeDirectory(const Record& cfg) {
    dir_ = std::make_unique<FixtureDir>(Layout{FixtureSet("window"), FormatState(cfg)}, "varnok-window");
    QVERIFY(fs::is_directory(dir_->path()));
    for (const char* name : kTableFileNames) QVERIFY(fs::is_regular_file(*dir_ / name));
    QVERIFY(QDir::setCurrent(QString::fromStdString(dir_->path().string())));
  }

  Form1& Start(const Record& cfg, std::uint32_t seed = 12345) {
    MakeDirectory(cfg);
    form_ = std::make_unique<Form1>(prompter_, opener_);
    form_->Form_Load(seed);
    form_->show();
    return *form_;
  }

  template <class T>
  T* Child(const char* name) {
    T* w = form_->findChild<T*>(name);
    if (!w) qFatal("no control %s", name);
    return w;
  }
  QString LabelText(const char* name) { return Child<QLabel>(name)->text(); }
  QString Log() { return Child<QPlainTextEdit>("Text1")->toPlainText(); }
  void Trigger(const char* name) { Child<QAction>(name)->trigger(); }

 private slots:
  void initTestCase() { g_previousHandler = qInstallMessageHandler(DropPlatformNoise); }

  void init() {
    oldCwd_ = QDir::currentPath();
    prompter_.answers.clear();
    prompter_.onAsk = nullptr;
    prompter_.asked.clear();
    opener_.result = true;
    opener_.opened.clear();
  }
  void cleanup() {
    form_.reset();
    QDir::setCurrent(oldCwd_);
    dir_.reset();
  }

  // ---- plain procedures --------------------------------------------------

  void resizeRule_data() {
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("outerW");
    QTest::addColumn<int>("outerH");
    QTest::addColumn<QRect>("text1");
    QTest::addColumn<QRect>("label17");
    QTest::addColumn<QRect>("command1");
    QTest::addColumn<QRect>("command2");
    // The design size: the bottom row ends exactly at the client's right edge.
    QTest::newRow("design") << 6735 << 6975 << 6735 << 6975 << QRect(0, 1440, 6615, 4515)
                            << QRect(0, 5995, 4825, 255) << QRect(4865, 5995, 855, 255)
                            << QRect(5760, 5995, 855, 255);
    QTest::newRow("larger") << 9000 << 8000 << 9000 << 8000 << QRect(0, 1440, 8880, 5540)
                            << QRect(0, 7020, 7090, 255) << QRect(7130, 7020, 855, 255)
                            << QRect(8025, 7020, 855, 255);
    QTest::newRow("too small snaps back") << 5000 << 2000 << 6735 << 3600 << QRect(0, 1440, 6615, 1140)
                                          << QRect(0, 2620, 4825, 255) << QRect(4865, 2620, 855, 255)
                                          << QRect(5760, 2620, 855, 255);
    QTest::newRow("only narrow") << 6000 << 5000 << 6735 << 5000 << QRect(0, 1440, 6615, 2540)
                                 << QRect(0, 4020, 4825, 255) << QRect(4865, 4020, 855, 255)
                                 << QRect(5760, 4020, 855, 255);
  }
  void resizeRule() {
    QFETCH(int, w);
    QFETCH(int, h);
    const auto l = FormResize(w, h, false);
    QVERIFY(l.has_value());
    auto rect = [](const TwipRect& r) { return QRect(r.left, r.top, r.width, r.height); };
    QTEST(l->outerWidth, "outerW");
    QTEST(l->outerHeight, "outerH");
    QTEST(rect(l->text1), "text1");
    QTEST(rect(l->label17), "label17");
    QTEST(rect(l->command1), "command1");
    QTEST(rect(l->command2), "command2");
  }

  void valuePlacement_data() {
    QTest::addColumn<QList<int>>("args");  // design left, right, room left, right, text width
    QTest::addColumn<QList<int>>("span");  // left, right, narrow
    QTest::newRow("fits the design box") << QList<int>{100, 150, 80, 200, 30} << QList<int>{100, 150, 0};
    QTest::newRow("grows left to the caption") << QList<int>{100, 150, 80, 200, 65} << QList<int>{85, 150, 0};
    QTest::newRow("then right into the room") << QList<int>{100, 150, 80, 200, 90} << QList<int>{80, 170, 0};
    QTest::newRow("whole room, narrowed") << QList<int>{100, 150, 80, 200, 130} << QList<int>{80, 200, 1};
    QTest::newRow("caption over the design box") << QList<int>{100, 150, 110, 200, 20} << QList<int>{110, 150, 0};
    QTest::newRow("room ends inside the box") << QList<int>{100, 150, 80, 140, 20} << QList<int>{100, 140, 0};
  }
  void valuePlacement() {
    QFETCH(QList<int>, args);
    QFETCH(QList<int>, span);
    const ValueSpan got = PlaceValue(args[0], args[1], args[2], args[3], args[4]);
    QCOMPARE((QList<int>{got.left, got.right, got.narrow ? 1 : 0}), span);
  }

  void resizeIgnoredWhenMinimised() { QVERIFY(!FormResize(100, 100, true).has_value()); }

  void twipConversion_data() {
    QTest::addColumn<int>("twips");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<int>("pixels");
    QTest::newRow("inch at 96") << 1440 << 96.0 << 96;
    QTest::newRow("button at 96") << 855 << 96.0 << 57;
    QTest::newRow("button at 144") << 855 << 144.0 << 86;
    QTest::newRow("row at 120") << 255 << 120.0 << 21;
  }
  void twipConversion() {
    QFETCH(int, twips);
    QFETCH(double, dpi);
    QTEST(TwipsToPixels(twips, dpi), "pixels");
  }

  // ---- the window --------------------------------------------------------

  void windowSnapsToMinimumAndLaysOutBottomRow() {
    Form1& f = Start(InitialisedRecord());
    f.resize(50, 50);
    QCoreApplication::processEvents();
    auto* client = f.centralWidget();
    const double dx = f.logicalDpiX(), dy = f.logicalDpiY();
    QVERIFY(PixelsToTwips(client->width(), dx) + kChromeWidth >= kMinOuterWidth - 15);
    QVERIFY(PixelsToTwips(client->height(), dy) + kChromeHeight >= kMinOuterHeight - 15);
    // The bottom row fills the width: the abort button ends at the right edge.
    auto* c2 = Child<QPushButton>("Command2");
    QVERIFY(qAbs(c2->geometry().right() + 1 - client->width()) <= 2);
    QCOMPARE(Child<QPushButton>("Command1")->y(), Child<QLabel>("Label17")->y());
    QCOMPARE(Child<QPlainTextEdit>("Text1")->width(), client->width());
  }

  void controlsAtDesignState() {
    Start(InitialisedRecord());
    QCOMPARE(form_->objectName(), QString("Form1"));
    QCOMPARE(Child<QPushButton>("Command1")->text(), U("開始(&K)"));
    QCOMPARE(Child<QPushButton>("Command2")->text(), U("中止(&T)"));
    QVERIFY(Child<QPushButton>("Command1")->isEnabled());
    QVERIFY(!Child<QPushButton>("Command2")->isEnabled());
    QCOMPARE(LabelText("Label17"), QString("Ready!"));
    QVERIFY(Child<QPlainTextEdit>("Text1")->isReadOnly());
    for (const char* t : {"Timer1", "Timer2", "Timer3"}) {
      QCOMPARE(Child<QTimer>(t)->interval(), 100);
      QVERIFY(!Child<QTimer>(t)->isActive());
    }
    for (const char* fr : {"Frame1", "Frame2", "Frame3"}) QVERIFY(Child<QGroupBox>(fr)->title().isEmpty());
    QCOMPARE(LabelText("Label26"), U("完全ハズレ:"));
    QCOMPARE(LabelText("Label15"), U("BIGストック:"));
    QVERIFY(!form_->windowIcon().isNull());
    // The design's font names resolve to installed IPA fonts.
    QCOMPARE(QFontInfo(Child<QPlainTextEdit>("Text1")->font()).family(), QString("IPAGothic"));
    // Padded report columns line up: every half-width character is one
    // column wide and a full-width one two.
    const QFontMetricsF m(Child<QPlainTextEdit>("Text1")->font());
    QCOMPARE(m.horizontalAdvance('i'), m.horizontalAdvance('M'));
    QCOMPARE(m.horizontalAdvance(U("ア")), 2 * m.horizontalAdvance('M'));
    QCOMPARE(QFontInfo(Child<QLabel>("Label8")->font()).family(), QString("IPAPGothic"));
  }

  void menuItems_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("menu");
    auto row = [](const char* n, const char* c, const char* s, const char* m) {
      QTest::newRow(n) << QString(n) << U(c) << QString(s) << QString(m);
    };
    row("mnuFile", "ファイル(&F)", "", "");
    row("mnuLogDisplay", "ログを開く(&L)...", "Ctrl+L", "mnuFile");
    row("mnuLogSave", "ログを保存(&S)", "Ctrl+S", "mnuFile");
    row("mnuExit", "終了(&X)", "", "mnuFile");
    row("mnuEdit", "編集(&E)", "", "");
    row("mnuLogErase", "画面ログ消去(&G)", "Ctrl+G", "mnuEdit");
    row("mnuConfig", "設定(&C)", "", "");
    row("mnuSettei", "設定変更(&H)", "", "mnuConfig");
    row("mnuSettei1", " (&1)", "", "mnuSettei");
    row("mnuSettei6", " (&6)", "", "mnuSettei");
    row("mnuReset", "リセット(&R)...", "", "mnuConfig");
    row("mnuStock", "ストック消し(&K)...", "", "mnuConfig");
    row("mnuInit", "初期化(&I)...", "", "mnuConfig");
    row("mnuOption", "オプション(&O)...", "Ctrl+O", "mnuConfig");
    row("mnuHelp", "ヘルプ(&H)", "", "");
    row("mnuReadme", "readme.txtを開く(&R)...", "", "mnuHelp");
    row("mnuVer", "バージョン情報(&A)...", "", "mnuHelp");
    row("mnuAnalysis", "分析(&A)", "", "");
    row("mnuGuess", "設定判別(&G)...", "", "mnuAnalysis");
  }
  void menuItems() {
    QFETCH(QString, name);
    QFETCH(QString, menu);
    Start(InitialisedRecord());
    auto* a = form_->findChild<QAction*>(name);
    QVERIFY(a);
    QTEST(a->text(), "caption");
    QTEST(a->shortcut().toString(), "shortcut");
    if (!menu.isEmpty()) QVERIFY(Child<QMenu>(menu.toUtf8().constData())->actions().contains(a));
  }

  void menuOrderWithSeparators() {
    Start(InitialisedRecord());
    auto names = [this](const char* menu) {
      QStringList l;
      for (QAction* a : Child<QMenu>(menu)->actions()) l << (a->isSeparator() ? "-" : a->objectName());
      return l;
    };
    // The design's items in its order; the save-as, undo and find items
    // stand beside the commands they belong with.
    QCOMPARE(names("mnuFile"), QStringList({"mnuLogDisplay", "mnuLogSave", "mnuLogSaveAs", "-", "mnuExit"}));
    QCOMPARE(names("mnuEdit"), QStringList({"mnuLogErase", "mnuUndoErase", "-", "mnuFind"}));
    QCOMPARE(names("mnuConfig"),
             QStringList({"mnuSettei", "mnuReset", "mnuStock", "-", "mnuInit", "-", "mnuOption"}));
    QCOMPARE(names("mnuHelp"), QStringList({"mnuReadme", "-", "mnuVer"}));
    // The analysis menu comes after the design's menus.
    QStringList bar;
    for (QAction* a : form_->menuBar()->actions()) bar << a->objectName();
    QCOMPARE(bar, QStringList({"mnuFile", "mnuEdit", "mnuConfig", "mnuHelp", "mnuAnalysis"}));
  }

  void startupFromDamagedSetting() {
    Record cfg = InitialisedRecord();
    cfg[cfgSetting] = 7;
    Form1& f = Start(cfg);
    QCOMPARE(f.windowTitle(), U("VarnokSIM - 設定 8"));
    for (int n = 1; n <= 6; ++n) {
      QCOMPARE(Child<QAction>(("mnuSettei" + std::to_string(n)).c_str())->isChecked(), n == 6);
    }
    const SettingWeights w6 = WeightsForSetting(5);
    QCOMPARE(f.engine().lngBigWeight, w6.big);
    QCOMPARE(f.engine().lngRegWeight, w6.reg);
    QCOMPARE(f.engine().lngFullMissWeight, w6.fullMiss);
  }

  void labelsAfterRefresh() {
    Record cfg = InitialisedRecord();
    const std::pair<int, int> values[] = {{cfgCoinsIn, 517665}, {cfgCoinsOut, 536915}, {cfgCoinDiff, -123},
                                         {cfgGames, 700000000}, {cfgBigCount, 429},   {cfgMode, 2},
                                         {cfgRegCount, 262},   {cfgRt, 1344},         {cfgRtSelected, 1700},
                                         {cfgBigStock, 3},     {cfgTawaraCount, 18115}, {cfgMatsuCount, 2160},
                                         {cfgCherryCount, 2396}, {cfgFullMissCount, 68}, {cfgReplayCount, 27445},
                                         {cfgRegStock, 4},     {cfgSpecialCount, 684}};
    for (auto [slot, v] : values) cfg[slot] = v;
    Start(cfg);  // startup refreshes once
    const std::pair<const char*, const char*> expected[] = {
        {"Label4", "517665"}, {"Label5", "536915"}, {"Label6", "-123"},   {"Label8", "700000000"},
        {"Label11", "429"},   {"Label12", "3"},     {"Label13", "262"},   {"Label14", "1344/1700"},
        {"Label16", "3"},     {"Label19", "18115"}, {"Label20", "2160"},  {"Label27", "2396"},
        {"Label28", "68"},    {"Label29", "27445"}, {"Label31", "4"},     {"Label33", "684"}};
    for (auto [name, text] : expected) {
      QCOMPARE(LabelText(name), QString(text));
      // The whole value shows: no leading digit cut off by the label's box.
      auto* label = Child<QLabel>(name);
      QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()), name);
    }
  }

  // Every value the labels may show, up to 11 characters, lies whole inside
  // its label, each label inside its frame and clear of every caption and
  // other value; small values keep the design's places.
  void valuesShowWhole_data() {
    QTest::addColumn<qint64>("counter");  // every counter slot
    QTest::addColumn<qint64>("diff");     // 差枚
    QTest::addColumn<bool>("designPlaces");
    QTest::newRow("11 digits, 差枚 -2100000000") << qint64(10000000000) << qint64(-2100000000) << false;
    QTest::newRow("11 nines, 差枚 -9999999999") << qint64(99999999999) << qint64(-9999999999) << false;
    QTest::newRow("negative 11 characters") << qint64(-2100000000) << qint64(-2100000000) << false;
    QTest::newRow("small") << qint64(7) << qint64(-3) << true;
  }
  void valuesShowWhole() {
    QFETCH(qint64, counter);
    QFETCH(qint64, diff);
    QFETCH(bool, designPlaces);
    Record cfg = InitialisedRecord();
    for (int slot : {cfgCoinsIn, cfgCoinsOut, cfgGames, cfgBigCount, cfgRegCount, cfgTawaraCount, cfgMatsuCount,
                     cfgCherryCount, cfgFullMissCount, cfgReplayCount, cfgSpecialCount}) {
      cfg[slot] = counter;
    }
    cfg[cfgCoinDiff] = diff;
    // The machine state at the top of its range, or small.
    cfg[cfgMode] = 2;
    cfg[cfgRt] = cfg[cfgRtSelected] = designPlaces ? 5 : 1921;
    cfg[cfgBigStock] = cfg[cfgRegStock] = designPlaces ? 1 : 255;
    Form1& f = Start(cfg);
    // The design's value boxes in twips: left, top, width (all 255 high).
    const std::map<QString, QRect> design = {
        {"Label8", {720, 240, 855, 255}},   {"Label4", {480, 480, 1095, 255}},  {"Label5", {600, 720, 975, 255}},
        {"Label6", {600, 960, 975, 255}},   {"Label11", {480, 240, 735, 255}},  {"Label13", {480, 480, 735, 255}},
        {"Label19", {360, 720, 855, 255}},  {"Label20", {360, 960, 855, 255}},  {"Label27", {2160, 240, 855, 255}},
        {"Label29", {2160, 480, 855, 255}}, {"Label28", {2400, 720, 615, 255}}, {"Label33", {2280, 960, 735, 255}},
        {"Label12", {1080, 240, 375, 255}}, {"Label14", {600, 480, 855, 255}},  {"Label16", {1080, 720, 375, 255}},
        {"Label31", {1080, 960, 375, 255}}};
    for (const auto& [valueName, box] : design) {
      QLabel* v = Child<QLabel>(qPrintable(valueName));
      const QByteArray name = v->objectName().toLatin1();
      QWidget* frame = v->parentWidget();
      const int edge = std::max(1, frame->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, frame));
      QVERIFY2(frame->rect().adjusted(edge, edge, -edge, -edge).contains(v->geometry()), name);
      // The text as the label paints it: right-aligned in its contents.
      const QFontMetrics fm = v->fontMetrics();
      const QRect cr = v->contentsRect();
      const int advance = fm.horizontalAdvance(v->text());
      const QRect ink = fm.boundingRect(v->text()).translated(cr.right() + 1 - advance, cr.top() + fm.ascent());
      const QByteArray what = name + " " + v->text().toLatin1();
      QVERIFY2(cr.right() + 1 - advance >= 0, what);
      QVERIFY2(v->rect().contains(ink), what);
      QVERIFY2(fm.height() <= cr.height(), name);
      // Narrowed at most to half width, never lowered.
      QVERIFY2(v->font().stretch() == 0 || v->font().stretch() >= 50, name);
      QCOMPARE(v->font().pointSizeF(), 9.0);
      // Clear of its caption and the other labels of its row; the design's
      // boxes of two rows overlap by a twip row, which the text never reaches.
      const QRect inkInFrame =
          fm.tightBoundingRect(v->text()).translated(v->pos() + QPoint(cr.right() + 1 - advance, cr.top() + fm.ascent()));
      for (QLabel* other : frame->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other == v) continue;
        const QByteArray meets = name + " meets " + other->objectName().toLatin1();
        QVERIFY2(!other->geometry().intersects(inkInFrame), meets);
        if (other->y() == v->y()) QVERIFY2(!other->geometry().intersects(v->geometry()), meets);
      }
      // A short value keeps its design place: right-aligned at the design
      // box's right edge, inside the box (less what the caption takes).
      if (designPlaces) {
        const double dx = f.logicalDpiX(), dy = f.logicalDpiY();
        const QRect place(TwipsToPixels(box.left(), dx), TwipsToPixels(box.top(), dy),
                          TwipsToPixels(box.width(), dx), TwipsToPixels(box.height(), dy));
        QVERIFY2(place.contains(v->geometry()), name);
        QCOMPARE(v->geometry().right(), place.right());
      }
    }
  }

  void startupRefusesBadFiles_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");  // empty: the file is missing
    QTest::newRow("state missing") << QString(kStateFileName) << QByteArray();
    QTest::newRow("state short") << QString(kStateFileName) << QByteArray("0\r\n1\r\n");
    QTest::newRow("state not a number") << QString(kStateFileName) << QByteArray("x\r\n");
    QTest::newRow("table missing") << QString("m2s1-3.txt") << QByteArray();
    QTest::newRow("table weights") << QString("m3s1-6.txt") << QByteArray("1,1,1\r\n2,3,1\r\n4,5,1\r\n6,7,1\r\n8,9,1\r\n10,11,1\r\n");
  }
  void startupRefusesBadFiles() {
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    MakeDirectory(InitialisedRecord());
    if (content.isEmpty()) {
      QVERIFY(QFile::remove(file));
    } else {
      WriteAll(file, content);
    }
    const QStringList before = QDir().entryList(QDir::Files);
    const QByteArray stateBefore = ReadAll(kStateFileName);
    Form1 f(prompter_, opener_);
    try {
      f.Form_Load(1);
      QFAIL("the start went ahead");
    } catch (const DataFileError& ex) {
      QCOMPARE(QString::fromStdString(ex.file()), file);
      // The cause in Japanese, worded as the command-line tool words it.
      if (content.isEmpty()) QCOMPARE(U(ex.what()), file + U(": ファイルを開けません（ファイルまたはディレクトリがありません）"));
    }
    QCOMPARE(QDir().entryList(QDir::Files), before);
    QCOMPARE(ReadAll(kStateFileName), stateBefore);
  }

  // ---- machine commands ------------------------------------------------

  void settingChange_data() {
    QTest::addColumn<int>("oldSetting");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("line");
    QTest::newRow("6 to 2") << 5 << 2 << U("設定6→設定2\n");
    QTest::newRow("same setting") << 2 << 3 << U("設定3→設定3\n");
    QTest::newRow("1 to 6") << 0 << 6 << U("設定1→設定6\n");
    QTest::newRow("damaged 7 to 1") << 7 << 1 << U("設定8→設定1\n");
  }
  void settingChange() {
    QFETCH(int, oldSetting);
    QFETCH(int, n);
    Record cfg = InitialisedRecord();
    cfg[cfgSetting] = oldSetting;
    cfg[cfgBigStock] = 2;
    cfg[cfgRegStock] = 5;
    cfg[cfgGames] = 999;
    cfg[cfgMode] = 1;
    cfg[cfgRt] = 40;
    cfg[cfgRtSelected] = 100;
    cfg[cfgRtChosen] = 1;
    cfg[cfgModeMove + 4] = 7;
    Form1& f = Start(cfg);
    f.engine().strTextBuff = "pending";
    f.engine().lngRepeatPending = 1;
    f.engine().lngSpecialLeft = 3;
    f.InsertLog("old log\r\n");

    Trigger(("mnuSettei" + std::to_string(n)).c_str());

    QTEST(Log(), "line");
    const Record& c = f.engine().lngCfg;
    QCOMPARE(c[cfgSetting], n - 1);
    QCOMPARE(c[cfgGames], 0);
    QCOMPARE(c[cfgModeMove + 4], 0);
    QCOMPARE(c[cfgBigStock], 2);
    QCOMPARE(c[cfgRegStock], 5);
    QCOMPARE(c[cfgMode], 0);
    QCOMPARE(c[cfgRt], 1921);
    QCOMPARE(c[cfgRtSelected], 1921);
    QCOMPARE(c[cfgRtChosen], 0);
    QCOMPARE(f.engine().lngRepeatPending, 0);
    QCOMPARE(f.engine().lngSpecialLeft, 0);
    QCOMPARE(f.engine().strTextBuff, std::string("pending"));  // the clear leaves the buffer alone
    QCOMPARE(f.engine().lngBigWeight, WeightsForSetting(n - 1).big);
    QCOMPARE(f.windowTitle(), U("VarnokSIM - 設定 ") + QString::number(n));
    for (int k = 1; k <= 6; ++k) {
      QCOMPARE(Child<QAction>(("mnuSettei" + std::to_string(k)).c_str())->isChecked(), k == n);
    }
    QCOMPARE(LabelText("Label8"), QString("0"));
    QCOMPARE(LabelText("Label12"), QString("1"));
    QCOMPARE(LabelText("Label14"), QString("1921/1921"));
    QCOMPARE(LabelText("Label16"), QString("2"));
    QCOMPARE(LabelText("Label31"), QString("5"));
    QVERIFY(prompter_.asked.isEmpty());
  }

  void confirmations_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::newRow("reset") << "mnuReset" << U("リセットします。") << U("VarnokSIM - リセット");
    QTest::newRow("stock") << "mnuStock" << U("ストックを消します。") << U("VarnokSIM - ストック消し");
    QTest::newRow("init") << "mnuInit" << U("VarnokSIMを初期化します。") << U("VarnokSIM - 初期化");
  }
  // No leaves everything as it was; the question is the same either way.
  void confirmations() {
    QFETCH(QString, menu);
    Record cfg = MachineInPlay();
    cfg[cfgSetting] = 4;
    Form1& f = Start(cfg);
    f.InsertLog("kept\r\n");
    const QString title = f.windowTitle();
    prompter_.answers = {false};
    Trigger(menu.toUtf8().constData());
    QCOMPARE(prompter_.asked.size(), 1);
    QCOMPARE(prompter_.asked[0].kind, QString("yesno"));
    QTEST(prompter_.asked[0].text, "text");
    QTEST(prompter_.asked[0].title, "title");
    QVERIFY(f.engine().lngCfg == cfg);
    QCOMPARE(Log(), QString("kept\n"));
    QCOMPARE(f.windowTitle(), title);
    QCOMPARE(LabelText("Label14"), QString("9/50"));
  }

  void resetKeepsStocksAndWritesLine() {
    Record cfg = InitialisedRecord();
    cfg[cfgSetting] = 2;
    cfg[cfgBigStock] = 3;
    cfg[cfgGames] = 77;
    Form1& f = Start(cfg);
    prompter_.answers = {true};
    Trigger("mnuReset");
    QCOMPARE(Log(), U("設定3→設定3\n"));
    QCOMPARE(f.engine().lngCfg[cfgGames], 0);
    QCOMPARE(f.engine().lngCfg[cfgBigStock], 3);
    QCOMPARE(LabelText("Label14"), QString("1921/1921"));
  }

  void stockEraseKeepsModeAndCounters() {
    Record cfg = MachineInPlay();
    Form1& f = Start(cfg);
    f.InsertLog("kept\r\n");
    prompter_.answers = {true};
    Trigger("mnuStock");
    Record expected = cfg;
    expected[cfgBigStock] = expected[cfgRegStock] = expected[cfgRt] = expected[cfgRtSelected] = 0;
    QVERIFY(f.engine().lngCfg == expected);
    QCOMPARE(LabelText("Label14"), QString("0/0"));
    QCOMPARE(LabelText("Label16"), QString("0"));
    QCOMPARE(LabelText("Label31"), QString("0"));
    QCOMPARE(LabelText("Label12"), QString("3"));
    QCOMPARE(Log(), QString("kept\n"));
  }

  void initialiseFromSettingSix() {
    Record cfg = InitialisedRecord();
    cfg[cfgSetting] = 5;
    cfg[cfgRunKind] = 1;
    cfg[cfgNormalGames] = 5;
    cfg[cfgGames] = 77;
    cfg[cfgRt] = 9;
    Form1& f = Start(cfg);
    f.InsertLog("gone\r\n");
    prompter_.answers = {true};
    Trigger("mnuInit");
    QVERIFY(f.engine().lngCfg == InitialisedRecord());
    QCOMPARE(f.windowTitle(), U("VarnokSIM - 設定 1"));
    QVERIFY(Child<QAction>("mnuSettei1")->isChecked());
    QVERIFY(!Child<QAction>("mnuSettei6")->isChecked());
    QCOMPARE(f.engine().lngBigWeight, WeightsForSetting(0).big);
    QCOMPARE(LabelText("Label14"), QString("0/0"));
    QCOMPARE(LabelText("Label8"), QString("0"));
    QVERIFY(Log().isEmpty());
  }

  // The options dialog is modal with no owner; its closing refreshes the
  // labels and flushes an empty buffer, which keeps the log's selection.
  void optionsDialogThenRefresh() {
    Form1& f = Start(InitialisedRecord());
    f.InsertLog("abc\r\n");
    auto* text1 = Child<QPlainTextEdit>("Text1");
    QTextCursor c = text1->textCursor();
    c.setPosition(0);
    c.setPosition(2, QTextCursor::KeepAnchor);
    text1->setTextCursor(c);
    f.engine().lngCfg[cfgGames] = 5;
    bool shown = false;
    QTimer::singleShot(0, &f, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      shown = modal && modal->inherits("varnok::FrmOptions") && modal->parentWidget() == nullptr;
      if (modal) modal->close();
    });
    Trigger("mnuOption");
    QVERIFY(shown);
    QCOMPARE(LabelText("Label8"), QString("5"));
    QCOMPARE(text1->textCursor().selectedText(), QString("ab"));
    QCOMPARE(Log(), QString("abc\n"));
  }

  void helpMenu() {
    Start(InitialisedRecord());
    bool about = false;
    QTimer::singleShot(0, form_.get(), [&] {
      QWidget* modal = QApplication::activeModalWidget();
      about = modal && modal->inherits("varnok::FrmAbout");
      if (modal) modal->close();
    });
    Trigger("mnuVer");
    QVERIFY(about);

    opener_.result = false;
    Trigger("mnuReadme");  // no readme.txt in the scratch directory
    QCOMPARE(prompter_.asked.size(), 1);
    QCOMPARE(prompter_.asked[0].kind, QString("stop"));
    QCOMPARE(prompter_.asked[0].text, U("readme.txtを開けませんでした。"));
  }

  // ---- log box -----------------------------------------------------------

  void insertionReplacesSelection() {
    Form1& f = Start(InitialisedRecord());
    auto* text1 = Child<QPlainTextEdit>("Text1");
    f.InsertLog("abc\r\ndef\r\n");
    QTextCursor c = text1->textCursor();
    c.setPosition(1);
    c.setPosition(3, QTextCursor::KeepAnchor);  // "bc"
    text1->setTextCursor(c);

    // An empty flush leaves the selection.
    f.Timer1_Timer();
    QCOMPARE(text1->textCursor().selectedText(), QString("bc"));

    f.engine().strTextBuff = "XY\r\nZ";
    f.Timer1_Timer();
    QCOMPARE(Log(), QString("aXY\nZ\ndef\n"));
    QCOMPARE(text1->textCursor().position(), 5);  // just after the inserted text
    QVERIFY(f.engine().strTextBuff.empty());
    QCOMPARE(f.LogText(), std::string("aXY\r\nZ\r\ndef\r\n"));
  }

  void logMenus() {
    Form1& f = Start(InitialisedRecord());
    opener_.result = false;
    Trigger("mnuLogDisplay");
    QCOMPARE(prompter_.asked.size(), 1);
    QCOMPARE(prompter_.asked[0].kind, QString("stop"));
    QCOMPARE(prompter_.asked[0].text, U("ログを開けませんでした。"));
    QCOMPARE(prompter_.asked[0].title, U("VarnokSIM - ログを開く"));
    QCOMPARE(opener_.opened.at(0), QUrl::fromLocalFile(QDir::current().absoluteFilePath("varnoklog.txt")));

    f.InsertLog("設定1→設定2\r\n");
    Trigger("mnuLogSave");
    QCOMPARE(ReadAll("varnoklog.txt"), QByteArray::fromStdString(Utf8ToCp932("設定1→設定2\r\n\r\n")));
    Trigger("mnuLogErase");
    QVERIFY(Log().isEmpty());
    QCOMPARE(prompter_.asked.size(), 1);
  }

  void filesWrittenAtClose() {
    Record cfg = InitialisedRecord();
    cfg[cfgNormalGames] = 200000;
    Form1& f = Start(cfg);
    Child<QPushButton>("Command1")->click();
    QVERIFY(Log().contains(U("BIG/GAME")));
    const Record after = f.engine().lngCfg;
    QCOMPARE(after[cfgGames], 200000);
    const std::string log = f.LogText();
    QVERIFY(f.close());
    QCOMPARE(ReadAll(kStateFileName), QByteArray::fromStdString(FormatState(after)));
    QCOMPARE(ReadAll(kLogFileName), QByteArray::fromStdString(Utf8ToCp932(log + "\r\n")));
  }

  // While the close saves, the status label is painted with "保存中..." under
  // a busy cursor; a save that fails gives both back before it asks.
  void closeShowsItIsSaving_data() {
    QTest::addColumn<bool>("stateFails");
    QTest::addColumn<bool>("logCommand");  // ログを保存 instead of the close
    QTest::newRow("saved") << false << false;
    QTest::newRow("state save fails") << true << false;
    QTest::newRow("log save command") << false << true;
  }
  void closeShowsItIsSaving() {
    QFETCH(bool, stateFails);
    QFETCH(bool, logCommand);
    Form1& f = Start(InitialisedRecord());
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    if (stateFails) {
      QVERIFY(QFile::remove(kStateFileName));
      QVERIFY(QDir().mkdir(kStateFileName));
    }
    auto* status = Child<QLabel>("Label17");
    struct PaintSpy : QObject {
      QStringList painted;
      bool busy = false;
      bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
          painted << static_cast<QLabel*>(o)->text();
          const QCursor* c = QGuiApplication::overrideCursor();
          if (static_cast<QLabel*>(o)->text() == QString::fromUtf8("保存中...")) busy = c && c->shape() == Qt::WaitCursor;
        }
        return false;
      }
    } spy;
    status->installEventFilter(&spy);
    bool cursorAtQuestion = true;
    QString statusAtQuestion;
    prompter_.onAsk = [&] {
      cursorAtQuestion = QGuiApplication::overrideCursor() != nullptr;
      statusAtQuestion = status->text();
    };
    prompter_.answers = {false};
    if (logCommand) {
      Trigger("mnuLogSave");
      QVERIFY(QFile::exists(kLogFileName));
    } else {
      QCOMPARE(f.close(), !stateFails);
    }
    QVERIFY2(spy.painted.contains(U("保存中...")), qPrintable(spy.painted.join(',')));
    QVERIFY(spy.busy);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(status->text(), QString("Ready!"));
    if (stateFails) {
      QCOMPARE(prompter_.asked.size(), 1);
      QVERIFY(!cursorAtQuestion);
      QCOMPARE(statusAtQuestion, QString("Ready!"));
    }
    status->removeEventFilter(&spy);
  }

  // A hand-made state file (one line, commas, extra values) is read as its
  // first 128 values and written back in the saver's own form at the close.
  void handMadeStateFileRewrittenWhole() {
    MakeDirectory(InitialisedRecord());
    Record expected{};
    QByteArray text;
    for (int i = 0; i < 130; ++i) {
      if (i < kSlotCount) expected[i] = i % 7 == 0 ? -i : i;
      text += QByteArray::number(i < kSlotCount ? static_cast<qlonglong>(expected[i]) : 5) + (i < 129 ? ", " : "");
    }
    WriteAll(kStateFileName, text);
    form_ = std::make_unique<Form1>(prompter_, opener_);
    form_->Form_Load(1);
    QVERIFY(form_->engine().lngCfg == expected);
    QVERIFY(form_->close());
    const QByteArray saved = ReadAll(kStateFileName);
    QCOMPARE(saved, QByteArray::fromStdString(FormatState(expected)));
    QCOMPARE(saved.count("\r\n"), kSlotCount);
  }

  void erasedLogClosesToLineEnd() {
    Form1& f = Start(InitialisedRecord());
    f.InsertLog("x\r\n");
    Trigger("mnuLogErase");
    Trigger("mnuExit");
    QVERIFY(!f.isVisible());
    QCOMPARE(ReadAll(kLogFileName), QByteArray("\r\n"));
  }

  void stateSaveFailureAsks_data() {
    QTest::addColumn<bool>("quit");
    QTest::newRow("no keeps the window") << false;
    QTest::newRow("yes quits unsaved") << true;
  }
  void stateSaveFailureAsks() {
    QFETCH(bool, quit);
    Form1& f = Start(InitialisedRecord());
    // A directory in the state file's place makes the save fail even as root.
    QVERIFY(QFile::remove(kStateFileName));
    QVERIFY(QDir().mkdir(kStateFileName));
    prompter_.answers = {quit};
    QCOMPARE(f.close(), quit);
    QCOMPARE(f.isVisible(), !quit);
    // Quitting keeps the unsaved record in a file, and a last box says where.
    QCOMPARE(prompter_.asked.size(), quit ? 2 : 1);
    QCOMPARE(prompter_.asked[0].kind, QString("warning"));
    QVERIFY(prompter_.asked[0].text.contains(kStateFileName));
    // The system's cause in Japanese words.
    QVERIFY2(prompter_.asked[0].text.contains(U("ディレクトリです）")), qPrintable(prompter_.asked[0].text));
    QVERIFY(!QFile::exists(kLogFileName));  // the log waits for the state
    QCOMPARE(f.quitUnsaved(), quit);
    if (quit) {
      QCOMPARE(prompter_.asked[1].kind, QString("stop"));
      const QString box = prompter_.asked[1].text;
      const QString before = U("保存できなかった状態を "), after = U(" に書き出しました。");
      QVERIFY2(box.startsWith(before) && box.contains(after), qPrintable(box));
      const QString kept = box.mid(before.size(), box.indexOf(after) - before.size());
      QCOMPARE(ParseState(ReadAll(kept).toStdString()), f.engine().lngCfg);
      QFile::remove(kept);
    }
  }

  // ---- runs in the window ------------------------------------------------

  void runLocksCommandsAndRefusesClose() {
    Record cfg = InitialisedRecord();
    cfg[cfgNormalGames] = 200000;
    cfg[cfgNormalFast] = -1;
    Form1& f = Start(cfg);
    const QByteArray stateBefore = ReadAll(kStateFileName);
    bool ran = false;
    QTimer::singleShot(0, &f, [&] {
      ran = true;
      QVERIFY(!Child<QPushButton>("Command1")->isEnabled());
      QVERIFY(Child<QPushButton>("Command2")->isEnabled());
      for (const char* m : kLockedMenus) QVERIFY2(!Child<QAction>(m)->isEnabled(), m);
      for (const char* m : kFreeMenus) QVERIFY2(Child<QAction>(m)->isEnabled(), m);
      QVERIFY(!Child<QPlainTextEdit>("Text1")->isEnabled());
      QVERIFY(Child<QTimer>("Timer3")->isActive());
      QVERIFY(!Child<QTimer>("Timer1")->isActive());
      QVERIFY(f.windowTitle().contains(U("通常モード 200000G シミュレーション")));
      QVERIFY(!f.close());
      QVERIFY(f.isVisible());
    });
    Child<QPushButton>("Command1")->click();
    QVERIFY(ran);
    QCOMPARE(ReadAll(kStateFileName), stateBefore);
    QVERIFY(!QFile::exists(kLogFileName));
    for (const char* m : kLockedMenus) QVERIFY2(Child<QAction>(m)->isEnabled(), m);
    QVERIFY(Child<QPushButton>("Command1")->isEnabled());
    QVERIFY(!Child<QPushButton>("Command2")->isEnabled());
    QCOMPARE(LabelText("Label17"), QString("Ready!"));
    QCOMPARE(LabelText("Label8"), QString("200000"));
    QVERIFY(f.close());
  }

  // Abort, answer No (the run goes on), abort again, answer Yes (it stops).
  void abortAnsweredBothWays() {
    Record cfg = InitialisedRecord();
    cfg[cfgNormalGames] = 700000000;
    cfg[cfgNormalFast] = -1;
    Form1& f = Start(cfg);
    auto* abortButton = Child<QPushButton>("Command2");
    std::vector<std::int64_t> gamesAtQuestion;
    prompter_.answers = {false, true};
    prompter_.onAsk = [&] {
      gamesAtQuestion.push_back(f.engine().lngCfg[cfgGames]);
      QVERIFY(abortButton->isEnabled());
      if (gamesAtQuestion.size() == 1) QTimer::singleShot(0, abortButton, &QPushButton::click);
    };
    QTimer::singleShot(0, abortButton, &QPushButton::click);
    Child<QPushButton>("Command1")->click();

    QCOMPARE(prompter_.asked.size(), 2);
    for (const Question& q : prompter_.asked) {
      QCOMPARE(q.kind, QString("warning"));
      QCOMPARE(q.text, U("処理を中止しますか？"));
      QCOMPARE(q.title, QString("VarnokSIM"));
    }
    QVERIFY(gamesAtQuestion[1] > gamesAtQuestion[0]);
    const std::int64_t played = f.engine().lngCfg[cfgGames];
    QCOMPARE(played, gamesAtQuestion[1]);
    QVERIFY(played < 700000000);
    QCOMPARE(LabelText("Label8"), QString::number(played));
    QVERIFY(!Log().isEmpty());  // the report of what was played
    QVERIFY(!abortButton->isEnabled());
  }

  // While a long run goes on, the timers of its kind tick between games:
  // the logging run's refresh fills the labels and the log box, the fast
  // runs' timers put the remaining count into the status label.
  void progressDuringRun_data() {
    QTest::addColumn<int>("runKind");
    QTest::addColumn<bool>("fast");
    QTest::addColumn<QString>("status");  // what the status label starts with
    QTest::addColumn<bool>("refreshed");  // labels and log box brought up to date
    QTest::newRow("normal logging") << 0 << false << QString("Busy...") << true;
    QTest::newRow("normal fast") << 0 << true << U("残りゲーム数: ") << false;
    QTest::newRow("hyena fast") << 1 << true << U("残りシミュ回数: ") << false;
  }
  void progressDuringRun() {
    QFETCH(int, runKind);
    QFETCH(bool, fast);
    QFETCH(QString, status);
    QFETCH(bool, refreshed);
    Record cfg = InitialisedRecord();
    cfg[cfgRunKind] = runKind;
    cfg[cfgNormalGames] = 700000000;
    cfg[cfgHyenaSims] = 100000000;
    cfg[cfgNormalFast] = fast ? -1 : 0;
    cfg[cfgHyenaFast] = fast ? -1 : 0;
    Form1& f = Start(cfg);
    QString seenStatus, seenGames;
    bool seenLog = false;
    QTimer::singleShot(350, &f, [&] {
      seenStatus = LabelText("Label17");
      seenGames = LabelText("Label8");
      seenLog = !Log().isEmpty();
      Child<QPushButton>("Command2")->click();
    });
    prompter_.answers = {true};
    Child<QPushButton>("Command1")->click();
    QCOMPARE(prompter_.asked.size(), 1);
    QVERIFY2(seenStatus.startsWith(status), qPrintable(seenStatus));
    if (status != QString("Busy...")) QVERIFY(seenStatus.size() > status.size());
    QCOMPARE(seenGames != QString("0"), refreshed);
    QCOMPARE(seenLog, refreshed);
    QCOMPARE(LabelText("Label17"), QString("Ready!"));
    for (const char* t : {"Timer1", "Timer2", "Timer3"}) QVERIFY2(!Child<QTimer>(t)->isActive(), t);
  }

  // The window's log box after a logging run holds exactly what the
  // command-line tool prints for the same seed: no line lost or reordered.
  void logBoxKeepsEveryLine() {
    Record cfg = InitialisedRecord();
    cfg[cfgNormalGames] = 300000;
    Form1& f = Start(cfg);
    Child<QPushButton>("Command1")->click();
    const std::string windowLog = f.LogText();

    const FixtureDir cliDir(Layout{FixtureSet("window"), FormatState(cfg)}, "varnok-window-tool");
    for (const char* name : kTableFileNames) QVERIFY(fs::is_regular_file(cliDir / name));
    const auto cli = testsupport::RunProgram(testsupport::Tool({"--dir", cliDir.path().string(), "--seed", "12345", "--no-save"}));
    QVERIFY(cli.status != -1);  // ended within its time
    QCOMPARE(cli.status, 0);
    const QByteArray cliLog = QByteArray::fromStdString(cli.out);
    QVERIFY(cliLog.size() > 10000);
    QVERIFY(!cliLog.contains('\r'));
    QCOMPARE(AsPrinted(windowLog), cliLog);
  }

  // The tool's machine flags against the window's menu items (answered Yes)
  // from the same record and seed: the same record, the same log box, the
  // same saved log; with a run after them, the same report.
  void machineFlagsMatchTheMenus_data() {
    QTest::addColumn<QStringList>("menus");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<bool>("run");
    QTest::newRow("setting 3, then a run")
        << QStringList{"mnuSettei3"} << QStringList{"--setting", "3", "--normal", "1000000", "--fast"} << true;
    QTest::newRow("setting 3") << QStringList{"mnuSettei3"} << QStringList{"--setting", "3"} << false;
    QTest::newRow("reset") << QStringList{"mnuReset"} << QStringList{"--reset"} << false;
    QTest::newRow("erase stocks") << QStringList{"mnuStock"} << QStringList{"--erase-stocks"} << false;
    QTest::newRow("initialise") << QStringList{"mnuInit"} << QStringList{"--init"} << false;
    QTest::newRow("in the order given")
        << QStringList{"mnuStock", "mnuSettei6", "mnuReset"}
        << QStringList{"--erase-stocks", "--setting=6", "--reset"} << false;
    QTest::newRow("an erase after a setting change leaves RT 0/0")
        << QStringList{"mnuSettei2", "mnuStock"} << QStringList{"--setting", "2", "--erase-stocks"} << false;
  }
  void machineFlagsMatchTheMenus() {
    QFETCH(QStringList, menus);
    QFETCH(QStringList, flags);
    QFETCH(bool, run);
    Record cfg = MachineInPlay();
    cfg[cfgSetting] = 4;
    cfg[cfgNormalGames] = 1000000;
    cfg[cfgNormalFast] = 1;

    const FixtureDir cliDir(Layout{FixtureSet("window"), FormatState(cfg)}, "varnok-window-tool");
    for (const char* name : kTableFileNames) QVERIFY(fs::is_regular_file(cliDir / name));
    std::vector<std::string> args = {"--dir", cliDir.path().string(), "--seed", "1"};
    if (!run) args.insert(args.end(), {"--runs", "0"});
    for (const QString& flag : flags) args.push_back(flag.toStdString());
    const auto cli = testsupport::RunProgram(testsupport::Tool(args));
    QVERIFY(cli.status != -1);  // ended within its time
    QCOMPARE(cli.status, 0);
    const QByteArray cliOut = QByteArray::fromStdString(cli.out);

    Form1& f = Start(cfg, 1);
    for (const QString& menu : menus) {
      prompter_.answers = {true};
      Trigger(menu.toUtf8().constData());
    }
    if (run) Child<QPushButton>("Command1")->click();
    QVERIFY(!cliOut.contains('\r'));
    QCOMPARE(AsPrinted(f.LogText()), cliOut);
    QFile saved(QString::fromStdString((cliDir / kStateFileName).string()));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(ParseState(saved.readAll().toStdString()) == f.engine().lngCfg);
    QVERIFY(f.Form_Unload());
    QFile windowLog(kLogFileName), cliLog(QString::fromStdString((cliDir / kLogFileName).string()));
    QVERIFY(windowLog.open(QIODevice::ReadOnly));
    QVERIFY(cliLog.open(QIODevice::ReadOnly));
    QCOMPARE(cliLog.readAll(), windowLog.readAll());
    if (run) {
      QCOMPARE(f.engine().lngCfg[cfgSetting], 2);
      QVERIFY(cliOut.startsWith(U("\n----------------\n設定3 通常モード 1000000G シミュ結果\n").toUtf8()));
    }
  }
};

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
