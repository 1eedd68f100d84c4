/*
 * Builds fonts from the design's family names, after registering substitutes for desktops without
 * them.
 */
#include "ui/design_font.h"

#include <QString>
#include <QStringList>

namespace varnok {

QFont DesignFont(const char* family, double points) {
  // A static initialiser runs once, even with several threads calling, so later calls add no
  // repeated substitutes.
  static const bool installed = [] {
    QFont::insertSubstitution(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"));
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitutions(QStringLiteral("MS UI Gothic"),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                                QStringLiteral("Noto Sans CJK JP")});
    return true;
  }();
  (void)installed;
  QFont f(QString::fromUtf8(family));
  f.setPointSizeF(points);
  return f;
}

}  // namespace varnok
