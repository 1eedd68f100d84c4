// Text that must show whole in a fixed place: the width it takes when
// drawn, and the font drawn narrower (horizontally condensed, same height)
// when the place is too small. The main window's values and the options
// dialog's boxes use it.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QString>

#include <algorithm>

namespace varnok {

// A text's advance and how far its ink stands out beyond it on the left and
// on the right.
struct Ink {
  int advance, left, right;
  int width() const { return advance + left + right; }
};

inline Ink InkOf(const QFontMetrics& fm, const QString& text) {
  const QRect ink = fm.boundingRect(text);
  const int advance = fm.horizontalAdvance(text);
  return {advance, std::max(0, -ink.left()), std::max(0, ink.right() + 1 - advance)};
}

// The font drawn as narrow as it must be for text to take at most width.
inline QFont NarrowedToFit(QFont font, const QString& text, int width) {
  const int full = InkOf(QFontMetrics(font), text).width();
  if (full <= width) return font;
  for (int stretch = std::clamp(100 * width / std::max(full, 1), 1, 99); stretch >= 1; --stretch) {
    font.setStretch(stretch);
    if (InkOf(QFontMetrics(font), text).width() <= width) break;
  }
  return font;
}

}  // namespace varnok
