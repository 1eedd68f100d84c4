// The fonts of the design, for the main window and the dialogs alike: the
// design's font names, which this desktop resolves to the IPA fonts (fixed
// pitch for "ＭＳ ゴシック", so the log box's padded report columns line up;
// proportional for "ＭＳ Ｐゴシック" and "MS UI Gothic").
#pragma once

#include <QFont>

namespace varnok {

// The font `family` at `points`; the first call installs the substitutes.
QFont DesignFont(const char* family, double points);

}  // namespace varnok
