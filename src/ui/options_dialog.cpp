#include "ui/options_dialog.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>

#include "ui/dialog_look.h"
#include "ui/text_fit.h"

namespace varnok {

using dialog::Place;
using dialog::PlaceLabel;

// ---- DigitBox ----

DigitBox::DigitBox(QWidget* parent) : QLineEdit(parent) {
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setInputMethodHints(Qt::ImhDigitsOnly);
  // Drag and drop would be one more way in; the boxes do not need it.
  setAcceptDrops(false);
  setDragEnabled(false);
  connect(this, &QLineEdit::textChanged, this, [this] { FitDigits(); });
}

void DigitBox::InsertDigits(const QString& text) {
  const QString digits = QString::fromStdString(LeadingDigits(text.toStdString()));
  // Text without a leading digit changes nothing, as a refused keystroke does.
  if (!digits.isEmpty()) insert(digits);
}

void DigitBox::keyPressEvent(QKeyEvent* e) {
  if (e->matches(QKeySequence::Paste)) {
    InsertDigits(QGuiApplication::clipboard()->text());
    e->accept();
    return;
  }
  // Text1_KeyPress: a typed character passes only if it is a digit or
  // backspace, whatever modifiers typed it (AltGr and Super type characters
  // too). Keys that type nothing (arrows, Delete, Enter, Esc) and the editing
  // shortcuts, which cannot bring in anything but digits, go on as usual.
  const QString t = e->text();
  const bool editing = e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Cut) ||
                       e->matches(QKeySequence::SelectAll) || e->matches(QKeySequence::Undo) ||
                       e->matches(QKeySequence::Redo);
  if (!editing && !t.isEmpty() && t.at(0).isPrint()) {
    for (QChar ch : t) {
      if (ch.unicode() > 127 || !KeyPasses(ch.unicode())) {
        e->accept();
        return;
      }
    }
  }
  QLineEdit::keyPressEvent(e);
}

void DigitBox::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The standard menu's paste item carries no name; it is known by its text
  // or by the paste shortcut shown beside it.
  const QString pasteText = QLineEdit::tr("&Paste");
  const QString pasteKey = QLatin1Char('\t') + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
  for (QAction* a : menu->actions()) {
    if (a->text().startsWith(pasteText) || a->text().endsWith(pasteKey)) {
      disconnect(a, &QAction::triggered, nullptr, nullptr);
      connect(a, &QAction::triggered, this, [this] { InsertDigits(QGuiApplication::clipboard()->text()); });
    }
  }
  menu->popup(e->globalPos());
}

void DigitBox::mouseReleaseEvent(QMouseEvent* e) {
  // The X11 middle-button paste of the selection.
  if (e->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
    deselect();
    InsertDigits(QGuiApplication::clipboard()->text(QClipboard::Selection));
    e->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(e);
}

void DigitBox::inputMethodEvent(QInputMethodEvent* e) {
  // The input method is off; should a platform send a commit anyway, it is
  // treated as pasted text.
  if (!e->commitString().isEmpty()) InsertDigits(e->commitString());
  e->accept();
}

int DigitBox::TextRoom() const {
  // QLineEdit draws its text inside its contents, less its text margins, a
  // margin of its own on each side, the cursor and the font's overhangs.
  constexpr int kLineEditMargin = 2;
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
  const QFontMetrics fm = fontMetrics();
  return r.width() - 2 * kLineEditMargin - 1 - std::max(0, -fm.minLeftBearing()) - std::max(0, -fm.minRightBearing());
}

void DigitBox::FitDigits() {
  QFont f = font();
  f.setStretch(QFont::AnyStretch);
  const QFont fitted = NarrowedToFit(f, text(), TextRoom());
  if (fitted != font()) setFont(fitted);
}

// ---- FrmOptions ----

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Between a caption and the box after it.
constexpr int kCaptionGap = 45;

}  // namespace

FrmOptions::FrmOptions(Record& lngCfg, QWidget* parent, Prompter& prompter)
    : QDialog(parent, dialog::kFixedDialogFlags), lngCfg_(lngCfg), prompter_(prompter) {
  setObjectName(QStringLiteral("frmOptions"));
  setWindowTitle(U("VarnokSIM - オプション"));
  setModal(true);
  setFont(dialog::DesignFont());
  BuildControls();

  const QSize client(dialog::Px(this, 5895), dialog::Px(this, 3795, true));
  setFixedSize(client);
  if (const QScreen* screen = dialog::ScreenFor(parent)) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(client.width() / 2, client.height() / 2));
  }

  Form_Load();
}

void FrmOptions::BuildControls() {
  // Frames first, so the run-kind buttons can sit over their top edges.
  Frame2 = new QFrame(this);
  Frame2->setObjectName(QStringLiteral("Frame2"));
  Frame2->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Frame2->setGeometry(dialog::PxRect(this, 0, 120, 1335, 3135));
  Frame1 = new QFrame(this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Frame1->setGeometry(dialog::PxRect(this, 1440, 120, 4455, 3135));

  const auto label = [this](int index, QWidget* parent, const char* text, int left, int top) {
    auto* l = new QLabel(U(text), parent);
    l->setObjectName(QStringLiteral("Label1_%1").arg(index));
    PlaceLabel(l, left, top);
    Label1[index] = l;
  };
  const auto box = [this](int index, QWidget* parent, int left, int top, int width) {
    auto* t = new DigitBox(parent);
    t->setObjectName(QStringLiteral("Text1_%1").arg(index));
    Place(t, left, top, width, 270);
    Text1[index] = t;
  };

  auto* presets = new QButtonGroup(this);
  for (int k = 0; k < kPresetCount; ++k) {
    const int y = 360 * k;
    auto* o = new QRadioButton(Frame1);
    o->setObjectName(QStringLiteral("Option1_%1").arg(k));
    Place(o, 120, 300 + y, 195, 180);
    presets->addButton(o, k);
    Option1[k] = o;
    connect(o, &QRadioButton::toggled, this, [this, k](bool on) {
      if (on) Option1_Click(k);
    });
    box(2 * k, Frame1, 360, 240 + y, 615);
    label(k < 7 ? k : 8, Frame1, "～", 1080, 300 + y);
    box(2 * k + 1, Frame1, 1320, 240 + y, 615);
    label(10 + k, Frame1, "G", 1980, 300 + y);
  }
  label(7, Frame1, "シミュ回数:", 2280, 300);
  box(16, Frame1, 3120, 240, 975);
  label(18, Frame1, "回", 4160, 300);
  label(9, Frame1, "朝一リセット率:", 2280, 660);
  box(17, Frame1, 3480, 600, 615);
  label(19, Frame1, "%", 4160, 660);
  Check2 = new QCheckBox(U("高速モード"), Frame1);
  Check2->setObjectName(QStringLiteral("Check2"));
  Place(Check2, 2280, 960, 1575, 255);

  box(18, Frame2, 120, 240, 975);
  label(20, Frame2, "G", 1140, 300);
  Check3 = new QCheckBox(U("高速モード"), Frame2);
  Check3->setObjectName(QStringLiteral("Check3"));
  Place(Check3, 120, 960, 1160, 255);

  auto* kinds = new QButtonGroup(this);
  const char* kindText[2] = {"通常モード", "エナモード"};
  const int kindLeft[2] = {120, 1560};
  const int kindWidth[2] = {1095, 1000};
  for (int i = 0; i < 2; ++i) {
    auto* o = new QRadioButton(U(kindText[i]), this);
    o->setObjectName(QStringLiteral("Option2_%1").arg(i));
    Place(o, kindLeft[i], 90, kindWidth[i], 255);
    // An opaque heading that hides the frame's line behind it.
    o->setAutoFillBackground(true);
    o->raise();
    kinds->addButton(o, i);
    Option2[i] = o;
    connect(o, &QRadioButton::toggled, this, [this, i](bool on) {
      if (on) Option2_Click(i);
    });
  }

  const auto button = [this](const char* name, const char* text, int left) {
    auto* b = new QPushButton(U(text), this);
    b->setObjectName(QLatin1String(name));
    Place(b, left, 3360, 1215, 375);
    // No button answers Enter typed in a box; the focused one does.
    b->setAutoDefault(false);
    PressOnEnter(b);
    return b;
  };
  Command2 = button("Command2", "OK(&O)", 2040);
  Command3 = button("Command3", "キャンセル(&C)", 3360);
  Command1 = button("Command1", "初期化(&I)...", 4680);
  connect(Command1, &QPushButton::clicked, this, &FrmOptions::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &FrmOptions::Command2_Click);
  connect(Command3, &QPushButton::clicked, this, &FrmOptions::Command3_Click);

  // Cancel first, then the normal group, the hyena group and the other buttons.
  QWidget* order[] = {Command3, Option2[0], Text1[18], Check3, Option2[1]};
  QWidget* prev = nullptr;
  const auto chain = [&prev](QWidget* w) {
    if (prev) setTabOrder(prev, w);
    prev = w;
  };
  for (QWidget* w : order) chain(w);
  for (int k = 0; k < kPresetCount; ++k) {
    chain(Option1[k]);
    chain(Text1[2 * k]);
    chain(Text1[2 * k + 1]);
  }
  chain(Text1[16]);
  chain(Text1[17]);
  chain(Check2);
  chain(Command2);
  chain(Command1);
  TabToCheckedOnly(presets);
  TabToCheckedOnly(kinds);
  Command3->setFocus();

  FitBoxes();
}

void FrmOptions::FitBoxes() {
  // A caption before a box keeps its whole text: the box starts after it
  // (the IPA fonts are wider than the design's) and keeps its right edge.
  const int gap = dialog::Px(this, kCaptionGap);
  for (DigitBox* box : Text1) {
    QRect r = box->geometry();
    for (const QLabel* l : Label1) {
      const QRect c = l->geometry();
      const bool sameRow = l->parentWidget() == box->parentWidget() && c.top() <= r.bottom() && c.bottom() >= r.top();
      if (sameRow && c.left() < r.left() && c.right() + 1 + gap > r.left()) r.setLeft(c.right() + 1 + gap);
    }
    box->setGeometry(r);
  }
  for (DigitBox* box : Text1) box->FitDigits();
}

void FrmOptions::keyPressEvent(QKeyEvent* e) {
  // Esc is Cancel.
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    e->accept();
    Command3_Click();
    return;
  }
  QDialog::keyPressEvent(e);
}

void FrmOptions::Form_Load() {
  FillControls();
  const OptionControls c = varnok::FillControls(lngCfg_);
  lngPreset = c.preset;
  lngRunKind = c.runKind;
  lngRunKindAtOpen = RunKindAtOpen(lngCfg_);
}

void FrmOptions::FillControls() {
  const OptionControls c = varnok::FillControls(lngCfg_);
  for (int k = 0; k < kOptionBoxes; ++k) Text1[k]->setText(QString::fromStdString(c.text[k]));
  Option1[c.preset]->setChecked(true);
  Option2[c.runKind]->setChecked(true);
  Check2->setChecked(c.hyenaFast);
  Check3->setChecked(c.normalFast);
  EnableControls();
}

void FrmOptions::EnableControls() {
  const bool hyena = Option2[1]->isChecked();
  for (QRadioButton* o : Option1) o->setEnabled(hyena);
  for (int k = 0; k <= 17; ++k) Text1[k]->setEnabled(hyena);
  for (int k = 0; k <= 19; ++k) Label1[k]->setEnabled(hyena);
  Check2->setEnabled(hyena);
  Label1[20]->setEnabled(!hyena);
  Check3->setEnabled(!hyena);
  Text1[18]->setEnabled(!hyena);
}

void FrmOptions::Option1_Click(int index) { lngPreset = index; }

void FrmOptions::Option2_Click(int index) {
  lngRunKind = index;
  EnableControls();
}

OptionControls FrmOptions::ReadControls() const {
  OptionControls c;
  for (int k = 0; k < kOptionBoxes; ++k) c.text[k] = Text1[k]->text().toStdString();
  c.preset = lngPreset;
  c.runKind = lngRunKind;
  c.hyenaFast = Check2->isChecked();
  c.normalFast = Check3->isChecked();
  return c;
}

void FrmOptions::Command1_Click() {
  if (!prompter_.AskYesNo(this, U("オプションを初期化します。"), U("オプション - 初期化"))) return;
  ApplyOptionDefaults(lngCfg_);
  FillControls();
}

void FrmOptions::Command2_Click() {
  if (const auto error = StoreOptions(lngCfg_, ReadControls(), lngRunKindAtOpen)) {
    prompter_.ShowStop(this, U(OptionErrorMessage(*error)), U(kOptionErrorTitle));
    return;
  }
  accept();
}

void FrmOptions::Command3_Click() { reject(); }

}  // namespace varnok
