/*
 * Does the main window's arithmetic without touching a widget: unit conversion, the layout for an
 * outer size, and the place of a value in its row.
 */
#include "ui/window_logic.h"

#include <algorithm>
#include <cmath>

#include "state/logtext.h"
#include "state/record.h"

namespace varnok {

int TwipsToPixels(int twips, double dpi) {
  return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}

int PixelsToTwips(int pixels, double dpi) {
  return static_cast<int>(std::lround(pixels * kTwipsPerInch / dpi));
}

std::optional<MainLayout> FormResize(int w, int h, bool minimised) {
  if (minimised) return std::nullopt;
  MainLayout l;
  l.outerWidth = std::max(w, kMinOuterWidth);
  l.outerHeight = std::max(h, kMinOuterHeight);
  const int W = l.outerWidth;
  const int H = l.outerHeight;
  l.text1 = {0, 1440, W - 120, H - 2460};
  // At W = 6735 the label is 4825 wide, the buttons start at 4865 and 5760, and the second ends at
  // 6615, the design's client width.
  l.label17 = {0, H - 980, W - kButtonWidth - kButtonWidth - 200, 255};
  l.command1 = {l.label17.width + 40, l.label17.top, kButtonWidth, kButtonHeight};
  l.command2 = {l.command1.left + kButtonWidth + 40, l.label17.top, kButtonWidth, kButtonHeight};
  return l;
}

ValueSpan PlaceValue(int designLeft, int designRight, int roomLeft, int roomRight, int textWidth) {
  const int right = std::min(designRight, roomRight);
  // Design 100 to 150, room 80 to 200: a text of 60 gets 90 to 150.
  const int left = std::max(roomLeft, std::min(designLeft, right - textWidth));
  if (right - left >= textWidth) return {left, right, false};
  // In that room a text of 100 gets 80 to 180; one of 130 gets 80 to 200 and is narrowed.
  const int wider = std::max(right, std::min(roomRight, left + textWidth));
  return {left, wider, wider - left < textWidth};
}

}  // namespace varnok
