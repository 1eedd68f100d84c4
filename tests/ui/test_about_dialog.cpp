// frmAbout and the readme command, with the desktop opener replaced.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QtTest>

#include "dialog_fakes.h"
#include "ui/about_dialog.h"

using namespace varnok;
using varnok::testing::FakeOpener;
using varnok::testing::FakePrompter;

// The built-in readme viewer, if one is open.
QWidget* ReadmeViewer() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String("readmeViewer")) return w;
  }
  return nullptr;
}

class TestAboutDialog : public QObject {
  Q_OBJECT

  QLabel* Label(FrmAbout& dlg, const QString& name) {
    QLabel* l = dlg.findChild<QLabel*>(name);
    if (!l) qFatal("no label %s", qPrintable(name));
    return l;
  }
  static int Px(const QWidget& w, int twips) { return qRound(twips * w.logicalDpiX() / 1440.0); }
  static int PxY(const QWidget& w, int twips) { return qRound(twips * w.logicalDpiY() / 1440.0); }

 private slots:
  void texts() {
    FakeOpener opener;
    FakePrompter prompter;
    FrmAbout dlg(nullptr, opener, prompter);
    QCOMPARE(dlg.objectName(), QStringLiteral("frmAbout"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("VarnokSIM - バージョン情報"));
    QCOMPARE(Label(dlg, "Label1_0")->text(), QStringLiteral("- VarnokSIM -"));
    QCOMPARE(Label(dlg, "Label1_1")->text(), QStringLiteral("Version 1.002"));
    QVERIFY(!Label(dlg, "Label1_2")->text().isEmpty());
    for (const char* name : {"Label1_3", "Label1_4"}) {
      QLabel* l = Label(dlg, name);
      QVERIFY(!l->text().isEmpty());
      QVERIFY(l->font().bold());
      QVERIFY(l->autoFillBackground());
    }
    QCOMPARE(Label(dlg, "Label1_3")->palette().color(QPalette::Window), QColor(Qt::red));
    QCOMPARE(Label(dlg, "Label1_4")->palette().color(QPalette::Window), QColor(Qt::black));
    QCOMPARE(Label(dlg, "Label1_4")->palette().color(QPalette::WindowText), QColor(Qt::white));

    QLabel* link = Label(dlg, "Label2");
    // The build's default address is an example one: the link is the guide.
    QCOMPARE(link->text(), IsRealWebAddress(QStringLiteral(VARNOK_WEB_ADDRESS)) ? QStringLiteral(VARNOK_WEB_ADDRESS)
                                                                                : QStringLiteral("readme.txt"));
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QVERIFY(link->font().underline());
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(link->pos(), QPoint(Px(dlg, 840), PxY(dlg, 1080)));

    QLabel* icon = Label(dlg, "picIcon");
    QCOMPARE(icon->geometry(), QRect(Px(dlg, 240), PxY(dlg, 240), Px(dlg, 480), PxY(dlg, 480)));
    if (QFile::exists(":/icon.svg")) QVERIFY(!icon->pixmap().isNull());
  }

  void placement() {
    FakeOpener opener;
    FakePrompter prompter;
    FrmAbout dlg(nullptr, opener, prompter);
    const QPoint origin = QGuiApplication::primaryScreen()->geometry().topLeft();
    QCOMPARE(dlg.geometry(), QRect(origin + QPoint(Px(dlg, 2340), PxY(dlg, 1935)), QSize(Px(dlg, 4215), PxY(dlg, 1440))));
    QVERIFY(!(dlg.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(dlg.findChildren<QAbstractButton*>().isEmpty());
  }

  // It has no buttons; Esc closes it as its close box does.
  void escapeClosesIt() {
    FakeOpener opener;
    FakePrompter prompter;
    FrmAbout dlg(nullptr, opener, prompter);
    dlg.show();
    QVERIFY(dlg.isVisible());
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
  }

  // With a real web address the link opens it (a failure says the browser
  // did not open); without one it shows and opens the user guide as the
  // readme command does, with that command's message. The About box stays
  // open behind a failure.
  void link_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("failure");  // the message, its title
    const QString web = QStringLiteral("https://www.varnoksim.jp/"), guide = QStringLiteral("https://varnoksim.example.org/");
    QTest::newRow("web opens") << web << true << QString();
    QTest::newRow("web fails") << web << false << QStringLiteral("ブラウザを開けませんでした。|VarnokSIM");
    QTest::newRow("guide opens") << guide << true << QString();
    // The readme is there: the program's own viewer shows it instead.
    QTest::newRow("guide fails") << guide << false << QString();
  }
  void link() {
    QFETCH(QString, address);
    QFETCH(bool, opens);
    QFETCH(QString, failure);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QFile f("readme.txt");
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QString readme = QDir(dir.path()).absoluteFilePath("readme.txt");
    const bool web = IsRealWebAddress(address);
    FakeOpener opener;
    opener.result = opens;
    FakePrompter prompter;
    FrmAbout dlg(nullptr, opener, prompter, address);
    dlg.show();
    QLabel* link = Label(dlg, "Label2");
    QCOMPARE(link->text(), web ? address : QStringLiteral("readme.txt"));
    QCOMPARE(link->toolTip(), web ? address : readme);
    QTest::mouseClick(link, Qt::LeftButton);
    QDir::setCurrent(old);
    QCOMPARE(opener.opened, QList<QUrl>{web ? QUrl(address) : QUrl::fromLocalFile(readme)});
    QCOMPARE(prompter.stops.size(), failure.isEmpty() ? 0 : 1);
    // The guide the desktop could not open shows in the built-in viewer.
    QWidget* viewer = ReadmeViewer();
    QCOMPARE(viewer != nullptr, !web && !opens);
    delete viewer;
    if (!failure.isEmpty()) {
      QCOMPARE(prompter.stops[0].text + QLatin1Char('|') + prompter.stops[0].title, failure);
      QCOMPARE(prompter.stops[0].parent, &dlg);
    }
    QVERIFY(dlg.isVisible());
  }

  void realWebAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("real");
    QTest::newRow("build default") << "https://varnoksim.example.org/" << false;
    QTest::newRow("example.com") << "http://example.com/x" << false;
    QTest::newRow("under example.net") << "https://www.Example.NET./" << false;
    QTest::newRow(".invalid") << "https://varnoksim.invalid/" << false;
    QTest::newRow(".test") << "https://a.test" << false;
    QTest::newRow("no host") << "https://" << false;
    QTest::newRow("bare word") << "https://localhost/" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("not a web scheme") << "file:///usr/share/doc" << false;
    QTest::newRow("a real one") << "https://www.varnoksim.jp/" << true;
    QTest::newRow("http") << "http://varnok.example-sim.org/guide" << true;
  }
  void realWebAddress() {
    QFETCH(QString, address);
    QTEST(IsRealWebAddress(address), "real");
  }

  // A message box is at least as wide as its title bar needs, whatever its
  // text: a bold face of the title, with the icon and the close box.
  void messageBoxAsWideAsItsTitle_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::newRow("options error") << "シミュ回数は1～1億回です。" << "VarnokSIM - オプション設定エラー";
    QTest::newRow("readme") << "readme.txtを開けませんでした。" << "VarnokSIM - readme.txtを開く";
    QTest::newRow("reset") << "リセットします。" << "VarnokSIM - リセット";
    QTest::newRow("defaults") << "オプションを初期化します。" << "オプション - 初期化";
    QTest::newRow("stock") << "ストックを消します。" << "VarnokSIM - ストック消し";
  }
  void messageBoxAsWideAsItsTitle() {
    QFETCH(QString, text);
    QFETCH(QString, title);
    auto box = MakeMessageBox(nullptr, QMessageBox::Question, text, title, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QFont bold = box->font();
    bold.setBold(true);
    const int bar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box.get());
    QVERIFY2(box->width() >= QFontMetrics(bold).horizontalAdvance(title) + 2 * bar,
             qPrintable(QStringLiteral("%1 wide").arg(box->width())));
    QCOMPARE(box->windowTitle(), title);
    QCOMPARE(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
  }

  void readme_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("failure");
    QTest::newRow("opens") << true << true << false;
    // The program's own viewer shows it (below).
    QTest::newRow("desktop fails") << true << false << false;
    QTest::newRow("missing") << false << true << true;
  }
  void readme() {
    QFETCH(bool, present);
    QFETCH(bool, opens);
    QFETCH(bool, failure);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    if (present) {
      QFile f("readme.txt");
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("VarnokSIM の説明\r\n二行目\r\n");
    }
    FakeOpener opener;
    opener.result = opens;
    FakePrompter prompter;
    QWidget owner;
    OpenReadme(&owner, opener, prompter);
    QDir::setCurrent(old);
    // Only a readme the desktop could not open shows in the built-in viewer.
    QWidget* viewer = ReadmeViewer();
    QCOMPARE(viewer != nullptr, present && !opens);
    if (viewer) {
      auto* text = viewer->findChild<QPlainTextEdit*>("viewerText");
      QVERIFY(text && text->isReadOnly());
      QCOMPARE(text->toPlainText(), QStringLiteral("VarnokSIM の説明\n二行目\n"));
      delete viewer;
    }
    QCOMPARE(opener.opened.size(), present ? 1 : 0);
    if (present) {
      QVERIFY(opener.opened[0].isLocalFile());
      QCOMPARE(opener.opened[0].toLocalFile(), QDir(dir.path()).absoluteFilePath("readme.txt"));
    }
    QCOMPARE(prompter.stops.size(), failure ? 1 : 0);
    if (failure) {
      QCOMPARE(prompter.stops[0].text, QStringLiteral("readme.txtを開けませんでした。"));
      QCOMPARE(prompter.stops[0].title, QStringLiteral("VarnokSIM - readme.txtを開く"));
      QCOMPARE(prompter.stops[0].parent, &owner);
    }
  }

  // The real opener refuses a missing file before asking the desktop, so
  // the command shows its message and nothing else happens.
  void readmeMissingWithRealOpener() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    FakePrompter prompter;
    OpenReadme(nullptr, DefaultOpener(), prompter);
    QDir::setCurrent(old);
    QCOMPARE(prompter.stops.size(), 1);
    QCOMPARE(prompter.stops[0].text, QStringLiteral("readme.txtを開けませんでした。"));
    QVERIFY(prompter.questions.isEmpty() && prompter.warnings.isEmpty());
  }

  // The shipped readme is a UTF-8 Japanese guide with the dialog's words in it
  // and a word for every feature of the tool, so that none goes unexplained.
  void shippedReadme() {
    QFile f(QStringLiteral(VARNOK_DATA_DIR "/readme.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    QVERIFY(!utf8.hasError());
    QVERIFY(!text.startsWith(QChar(0xFEFF)));
    for (const char* word : {"通常モード", "エナモード", "varnokcfg.txt", "varnoklog.txt", "シミュ回数", "朝一リセット率",
                             "高速モード", "~/.local/share/VarnokSIM", "varnoksim-cli sweep", "varnoksim-cli guess",
                             "--copies", "--journal", "--until-halfwidth", "--json", "--csv", "varnoksim-mpi",
                             "95%信頼区間", "192 ゲーム"}) {
      QVERIFY2(text.contains(QString::fromUtf8(word)), word);
    }
  }
};

QTEST_MAIN(TestAboutDialog)
#include "test_about_dialog.moc"
