// The main window's plain procedures: the resize arithmetic in twips, the
// twip/pixel conversion; the machine commands are in runs/machine_commands.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runs/machine_commands.h"

namespace varnok {

inline constexpr int kTwipsPerInch = 1440;

// Twips to pixels and back at a logical DPI, rounded to the nearest unit.
int TwipsToPixels(int twips, double dpi);
int PixelsToTwips(int pixels, double dpi);

// The window's outer size is its client area plus the border, title bar and
// menu bar of the design (6615 x 6285 inside, 6735 x 6975 outside).
inline constexpr int kChromeWidth = 120;
inline constexpr int kChromeHeight = 690;
inline constexpr int kMinOuterWidth = 6735;
inline constexpr int kMinOuterHeight = 3600;
inline constexpr int kDesignClientWidth = 6615;
inline constexpr int kDesignClientHeight = 6285;
inline constexpr int kButtonWidth = 855;
inline constexpr int kButtonHeight = 255;

struct TwipRect {
  int left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const TwipRect&, const TwipRect&) = default;
};

struct MainLayout {
  int outerWidth = 0;  // after the snap to the minimum
  int outerHeight = 0;
  TwipRect text1, label17, command1, command2;
};

// Form_Resize for an outer size W x H in twips; nothing when minimised.
std::optional<MainLayout> FormResize(int outerWidth, int outerHeight, bool minimised);

// A value label's span along its row, in pixels, [left, right).
struct ValueSpan {
  int left = 0, right = 0;
  bool narrow = false;  // the text is wider than the span: drawn narrower to fit
  friend bool operator==(const ValueSpan&, const ValueSpan&) = default;
};

// Where a value label goes: its design box [designLeft, designRight), the
// room its row leaves it [roomLeft, roomRight) (after its caption, before the
// next caption or the frame's edge), and the width its text needs. The value
// stays right-aligned at the design's right edge as long as it fits between
// its caption and that edge; then it takes the free space to its right, as
// far as the room goes; only a text wider than the whole room is narrowed.
ValueSpan PlaceValue(int designLeft, int designRight, int roomLeft, int roomRight, int textWidth);

}  // namespace varnok
