#include "ui/about_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QUrl>

#include "ui/dialog_look.h"

#ifndef VARNOK_WEB_ADDRESS
#define VARNOK_WEB_ADDRESS ""
#endif

namespace varnok {

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

constexpr const char* kIconPath = ":/icon.svg";

}  // namespace

void LinkLabel::mouseReleaseEvent(QMouseEvent* e) {
  QLabel::mouseReleaseEvent(e);
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}

bool IsRealWebAddress(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
    return false;
  }
  QString host = url.host().toLower();
  if (host.endsWith(QLatin1Char('.'))) host.chop(1);
  if (host.isEmpty() || !host.contains(QLatin1Char('.'))) return false;
  for (const char* reserved : {"example.org", "example.com", "example.net"}) {
    const QString name = QLatin1String(reserved);
    if (host == name || host.endsWith(QLatin1Char('.') + name)) return false;
  }
  const QString top = host.section(QLatin1Char('.'), -1);
  for (const char* reserved : {"example", "invalid", "test", "localhost"}) {
    if (top == QLatin1String(reserved)) return false;
  }
  return true;
}

QString BuildWebAddress() { return U(VARNOK_WEB_ADDRESS); }

FrmAbout::FrmAbout(QWidget* parent, DesktopOpener& opener, Prompter& prompter, const QString& webAddress)
    : QDialog(parent, dialog::kFixedDialogFlags),
      opener_(opener),
      prompter_(prompter),
      opensWeb_(IsRealWebAddress(webAddress)) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(U("VarnokSIM - バージョン情報"));
  setModal(true);
  setFont(dialog::DesignFont());

  picIcon = new QLabel(this);
  picIcon->setObjectName(QStringLiteral("picIcon"));
  picIcon->setGeometry(dialog::PxRect(this, 240, 240, 480, 480));
  // The icon comes from the program's resources; a build without them
  // falls back to the application's icon or leaves the picture empty.
  QIcon icon = QFile::exists(QLatin1String(kIconPath)) ? QIcon(QLatin1String(kIconPath)) : QGuiApplication::windowIcon();
  if (!icon.isNull()) picIcon->setPixmap(icon.pixmap(picIcon->size()));

  const int pos[5][2] = {{1080, 240}, {1080, 600}, {1080, 840}, {240, 1080}, {360, 1080}};
  for (int i = 0; i < 5; ++i) {
    Label1[i] = new QLabel(this);
    Label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
    Label1[i]->move(dialog::Px(this, pos[i][0]), dialog::Px(this, pos[i][1], true));
  }
  Label1[0]->setText(U("- VarnokSIM -"));

  // The two-part logo: a red "V" and a white-on-black "SIM".
  QFont bold = font();
  bold.setBold(true);
  const auto logo = [&bold](QLabel* l, const char* text, Qt::GlobalColor back, Qt::GlobalColor fore) {
    l->setText(U(text));
    l->setFont(bold);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, back);
    p.setColor(QPalette::WindowText, fore);
    l->setPalette(p);
  };
  logo(Label1[3], "V", Qt::red, Qt::white);
  logo(Label1[4], "SIM", Qt::black, Qt::white);

  // A build without a real web address links to the installed user guide.
  Label2 = new LinkLabel(opensWeb_ ? webAddress : QStringLiteral("readme.txt"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setToolTip(opensWeb_ ? webAddress
                               : QDir::current().absoluteFilePath(QStringLiteral("readme.txt")));
  Label2->move(dialog::Px(this, 840), dialog::Px(this, 1080, true));
  QFont link = font();
  link.setUnderline(true);
  Label2->setFont(link);
  QPalette p = Label2->palette();
  p.setColor(QPalette::WindowText, Qt::blue);
  Label2->setPalette(p);
  Label2->setCursor(Qt::PointingHandCursor);
  connect(Label2, &LinkLabel::clicked, this, &FrmAbout::Label2_Click);

  Form_Load();
  for (QLabel* l : Label1) l->adjustSize();
  Label2->adjustSize();
  // The second logo part overlaps the first where the fonts are wider.
  Label1[4]->raise();

  // The client area at its place from the screen's top-left corner.
  const QScreen* screen = dialog::ScreenFor(parent);
  const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
  const QRect client = dialog::PxRect(this, 2340, 1935, 4215, 1440);
  setFixedSize(client.size());
  setGeometry(QRect(origin + client.topLeft(), client.size()));
}

void FrmAbout::keyPressEvent(QKeyEvent* e) {
  // Esc closes the box, as its close box does.
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    e->accept();
    close();
    return;
  }
  QDialog::keyPressEvent(e);
}

void FrmAbout::Form_Load() {
  Label1[1]->setText(U("Version ") + U(kVersionText));
  Label1[2]->setText(U("制作: VarnokSIM 開発チーム"));
}

void FrmAbout::Label2_Click() {
  if (!opensWeb_) {
    OpenReadme(this, opener_, prompter_);
  } else if (!opener_.Open(QUrl(Label2->text()))) {
    prompter_.ShowStop(this, U("ブラウザを開けませんでした。"), U("VarnokSIM"));
  }
}

void OpenReadme(QWidget* parent, DesktopOpener& opener, Prompter& prompter, bool running) {
  const QString path = QDir::current().absoluteFilePath(QStringLiteral("readme.txt"));
  // The desktop's opener may start a program and report success even for a
  // file that is not there.
  const bool exists = QFileInfo::exists(path);
  if (exists && opener.Open(QUrl::fromLocalFile(path))) return;
  // No desktop program took it: the program's own viewer shows it.
  if (exists && ShowTextViewer(nullptr, path, false, U("VarnokSIM - readme.txt"), QStringLiteral("readmeViewer"))) return;
  const QString text = U("readme.txtを開けませんでした。"), title = U("VarnokSIM - readme.txtを開く");
  if (running) {
    prompter.ShowStopNoWait(parent, text, title);
  } else {
    prompter.ShowStop(parent, text, title);
  }
}

}  // namespace varnok
