/*
 * Supplies the window programs with message boxes, Qt's own texts in Japanese, keyboard helpers
 * for buttons, and a plain text viewer. The prompter's questions and stop messages go through
 * MakeMessageBox, which sets the button texts and widens the box to its title; the blocking ones
 * wait in exec, while the other is handed over to Qt and deletes itself. The default prompter and
 * opener are single objects made at first use and shared by the callers.
 */
#include "ui/ui_services.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QFileInfo>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QSpacerItem>
#include <QStyle>
#include <QTranslator>
#include <QGuiApplication>

#include <cerrno>
#include <cstring>
#include <string>

#include <iconv.h>

#include "ui/design_font.h"

// The icon (":/icon.svg") sits in this static library; registering it here,
// in a file every window program links, keeps it from being dropped.
static int InitVarnokResources() {
  // The macro declares a function in the scope it is used in, so this helper has to stay outside
  // the namespace; inside it the program would not link.
  Q_INIT_RESOURCE(resources);
  return 0;
}
[[maybe_unused]] static const int kVarnokResources = InitVarnokResources();

namespace varnok {

int TitleBarWidth(const QWidget* window, const QString& title) {
  // The window manager draws the title; its font is usually a bold face of
  // about the application's size, and the icon and the buttons are about as
  // wide as the bar is high.
  QFont bold = window->font();
  bold.setBold(true);
  const int bar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
  // With a bar 30 pixels high and a title 200 wide this asks for 320.
  return QFontMetrics(bold).horizontalAdvance(title) + 4 * bar;
}

namespace {

// The texts Qt itself shows in this program's boxes and menus. Its keys are
// the English source texts; a context not listed falls through to Qt's.
class BuiltInJapanese : public QTranslator {
 public:
  using QTranslator::QTranslator;
  // No catalogue is loaded here, so the base class would answer true, and Qt announces no language
  // change for an empty translator.
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
    Q_UNUSED(disambiguation);
    Q_UNUSED(n);
    // A null string tells Qt that this translator has no text, and the search goes on to the next
    // one.
    if (!context || !source) return {};
    static constexpr const char* kContexts[] = {"QWidgetTextControl", "QLineEdit", "QPlatformTheme",
                                                "QMessageBox", "QDialogButtonBox", "QFileDialog"};
    bool known = false;
    for (const char* c : kContexts) known = known || std::strcmp(context, c) == 0;
    if (!known) return {};
    struct Pair {
      const char* en;
      const char* ja;
    };
    static constexpr Pair kTexts[] = {
        {"&Undo", "元に戻す(&U)"},     {"&Redo", "やり直す(&R)"},       {"Cu&t", "切り取り(&T)"},
        {"&Copy", "コピー(&C)"},       {"Copy &Link Location", "リンクの場所をコピー(&L)"},
        {"&Paste", "貼り付け(&P)"},    {"Delete", "削除"},              {"Select All", "すべて選択"},
        {"&Yes", "はい(&Y)"},          {"&No", "いいえ(&N)"},           {"OK", "OK"},
        {"&OK", "OK"},                 {"Cancel", "キャンセル"},        {"&Cancel", "キャンセル"},
        {"Save", "保存"},              {"&Save", "保存(&S)"},           {"Open", "開く"},
        {"&Open", "開く(&O)"},         {"Close", "閉じる"},             {"&Close", "閉じる(&C)"},
        {"Show Details...", "詳細を表示..."}, {"Hide Details...", "詳細を隠す..."},
        {"Look in:", "場所:"},         {"File &name:", "ファイル名(&N):"}, {"Files of type:", "ファイルの種類:"},
    };
    // The whole source text must match, the mnemonic's ampersand included: "&Save" and "Save" are
    // separate entries.
    for (const Pair& p : kTexts) {
      if (std::strcmp(source, p.en) == 0) return QString::fromUtf8(p.ja);
    }
    return {};
  }
};

}  // namespace

void InstallJapaneseTranslations() {
  auto* app = QCoreApplication::instance();
  if (!app) return;
  // Searched last-installed first: the system's full translation wins, the
  // built-in table fills what it lacks.
  app->installTranslator(new BuiltInJapanese(app));
  auto* qt = new QTranslator(app);
  if (qt->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qt"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    app->installTranslator(qt);
  } else {
    // Without a loaded catalogue the object would only linger as a child of the application.
    delete qt;
  }
}

namespace {

// An event filter that turns a plain Enter into a click on the watched button. It keeps no state,
// so one object can serve many buttons. Events it returns false for go on to the button as usual.
class EnterPresses : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    // The keypad's Enter arrives with the keypad modifier set, so that one is allowed; Ctrl, Shift
    // or Alt with Enter is left to others.
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !button->isEnabled()) return false;
    button->click();
    // The key is used up here; passed on, it could reach the dialog and press its default button
    // as well.
    return true;
  }
};

}  // namespace

void PressOnEnter(QAbstractButton* button) {
  // Qt moves a filter that is installed twice on the same object instead of doubling it, so a
  // repeated call still gives one click per key press.
  static EnterPresses* const filter = new EnterPresses(QCoreApplication::instance());
  button->installEventFilter(filter);
}

// Sets the focus policy of the group's buttons now and again at each toggle. With no button
// checked, none of them is a tab stop. A button added to the group later gets its policy at the
// next toggle.
void TabToCheckedOnly(const QButtonGroup* group) {
  const auto update = [group] {
    for (QAbstractButton* b : group->buttons()) b->setFocusPolicy(b->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
  };
  update();
  // The group is also the connection's context, so the connection ends with it and the captured
  // pointer is not used afterwards.
  QObject::connect(group, &QButtonGroup::buttonToggled, group, update);
}

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                            const QString& title, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton) {
  auto box = std::make_unique<QMessageBox>(icon, title, text, buttons, parent);
  box->setDefaultButton(defaultButton);
  // Japanese whatever translations the system has.
  const std::pair<QMessageBox::StandardButton, const char*> kButtonTexts[] = {
      {QMessageBox::Yes, "はい(&Y)"}, {QMessageBox::No, "いいえ(&N)"}, {QMessageBox::Ok, "OK"}};
  for (const auto& [which, label] : kButtonTexts) {
    // button() gives null for a button the caller did not ask for, so the table may name more than
    // the box has.
    if (QAbstractButton* b = box->button(which)) b->setText(QString::fromUtf8(label));
  }
  if (!QGuiApplication::windowIcon().isNull()) box->setWindowIcon(QGuiApplication::windowIcon());
  // QMessageBox sizes itself from its contents and ignores a minimum width;
  // a spacer across its grid widens it.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    // The spacer takes a new last row with no height and spans all columns, so only the width
    // grows. Were the layout not a grid, the box would keep its own width.
    grid->addItem(new QSpacerItem(TitleBarWidth(box.get(), title), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  return box;
}

namespace {

class BoxPrompter : public Prompter {
 public:
  bool AskYesNo(QWidget* parent, const QString& text, const QString& title) override {
    return Ask(parent, QMessageBox::Question, text, title);
  }
  bool AskWarning(QWidget* parent, const QString& text, const QString& title) override {
    return Ask(parent, QMessageBox::Warning, text, title);
  }
  void ShowStop(QWidget* parent, const QString& text, const QString& title) override {
    MakeMessageBox(parent, QMessageBox::Critical, text, title, QMessageBox::Ok, QMessageBox::Ok)->exec();
  }
  void ShowStopNoWait(QWidget* parent, const QString& text, const QString& title) override {
    auto box = MakeMessageBox(parent, QMessageBox::Critical, text, title, QMessageBox::Ok, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // Ownership passes to the box itself, which is deleted on closing. Left in the unique_ptr, it
    // would be destroyed as this function returns, before anyone could read it.
    box.release()->show();
  }

 private:
  static bool Ask(QWidget* parent, QMessageBox::Icon icon, const QString& text, const QString& title) {
    auto box = MakeMessageBox(parent, icon, text, title, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Only a click on Yes gives true; Esc and the close box count as No.
    return box->exec() == QMessageBox::Yes;
  }
};

class ShellOpener : public DesktopOpener {
 public:
  bool Open(const QUrl& url) override {
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) return false;
    return QDesktopServices::openUrl(url);
  }
};

}  // namespace

namespace {

// Decodes CP932 bytes through iconv into a growing UTF-8 buffer. Bad bytes do not stop the
// conversion: each pass of the loop finishes, enlarges the buffer or skips one byte.
QString FromCp932(const QByteArray& bytes) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  // An iconv that does not know CP932 leaves the system's own encoding as the fallback.
  if (cd == reinterpret_cast<iconv_t>(-1)) return QString::fromLocal8Bit(bytes);
  // A two-byte character becomes three bytes in UTF-8, hence 3/2: 1000 bytes reserve 1516.
  // Half-width katakana grow from one byte to three, so a text full of them still needs the
  // enlargement below.
  std::string out(static_cast<std::size_t>(bytes.size()) * 3 / 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.constData());
  std::size_t inLeft = static_cast<std::size_t>(bytes.size());
  char* dst = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    // iconv moves both pointers and both counts past what it has converted, so the next call
    // resumes there. A character cut off at the end of the input fails too and is skipped like a
    // bad byte.
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      const std::size_t used = static_cast<std::size_t>(dst - out.data());
      out.resize(out.size() * 2);
      // resize may move the buffer, so the write position is rebuilt from its offset.
      dst = out.data() + used;
      outLeft = out.size() - used;
    } else {
      // A byte CP932 does not know shows as the replacement character.
      ++in;
      --inLeft;
      if (outLeft < 3) continue;
      std::memcpy(dst, "\xEF\xBF\xBD", 3);
      dst += 3;
      outLeft -= 3;
    }
  }
  iconv_close(cd);
  // Only the part up to dst was written; the rest of the buffer is filler.
  return QString::fromUtf8(out.data(), dst - out.data());
}

}  // namespace

// Reads the whole file once, so the window shows it as it was on opening and does not follow later
// changes. The file is opened before any widget is made, so a failure leaves nothing to clean up.
QWidget* ShowTextViewer(QWidget* parent, const QString& path, bool cp932, const QString& title,
                        const QString& objectName) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  const QByteArray bytes = file.readAll();
  auto* viewer = new QDialog(parent, Qt::Window);
  viewer->setObjectName(objectName);
  viewer->setAttribute(Qt::WA_DeleteOnClose);
  viewer->setWindowTitle(title);
  auto* text = new QPlainTextEdit(viewer);
  text->setObjectName(QStringLiteral("viewerText"));
  text->setReadOnly(true);
  text->setUndoRedoEnabled(false);
  text->setFont(DesignFont("ＭＳ ゴシック", 9.75));
  QString content = cp932 ? FromCp932(bytes) : QString::fromUtf8(bytes);
  content.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text->setPlainText(content);
  auto* layout = new QVBoxLayout(viewer);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text);
  viewer->resize(640, 480);
  viewer->show();
  return viewer;
}

Prompter& DefaultPrompter() {
  static BoxPrompter p;
  return p;
}

DesktopOpener& DefaultOpener() {
  static ShellOpener o;
  return o;
}

}  // namespace varnok
