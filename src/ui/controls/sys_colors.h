#pragma once
// The system colour indices, numbered as the Windows API numbers them. A
// colour value with the top bit set names one of them (SysColorValue); the
// theme answers each from the application palette (SysColor).

#include <cstdint>

namespace skav::ui {

using OleColor = std::int32_t;

inline constexpr int kColorScrollBar = 0;
inline constexpr int kColorDesktop = 1;
inline constexpr int kColorActiveCaption = 2;
inline constexpr int kColorInactiveCaption = 3;
inline constexpr int kColorMenu = 4;
inline constexpr int kColorWindow = 5;
inline constexpr int kColorWindowFrame = 6;
inline constexpr int kColorMenuText = 7;
inline constexpr int kColorWindowText = 8;
inline constexpr int kColorCaptionText = 9;
inline constexpr int kColorActiveBorder = 10;
inline constexpr int kColorInactiveBorder = 11;
inline constexpr int kColorAppWorkspace = 12;
inline constexpr int kColorHighlight = 13;
inline constexpr int kColorHighlightText = 14;
inline constexpr int kColorButtonFace = 15;
inline constexpr int kColorButtonShadow = 16;
inline constexpr int kColorGrayText = 17;
inline constexpr int kColorButtonText = 18;
inline constexpr int kColorInactiveCaptionText = 19;
inline constexpr int kColorButtonHighlight = 20;
inline constexpr int kColor3dDarkShadow = 21;
inline constexpr int kColor3dLight = 22;
inline constexpr int kColorInfoText = 23;
inline constexpr int kColorInfoBackground = 24;
inline constexpr int kColorHotLight = 26;
inline constexpr int kColorGradientActiveCaption = 27;
inline constexpr int kColorGradientInactiveCaption = 28;
inline constexpr int kColorMenuHighlight = 29;
inline constexpr int kColorMenuBar = 30;

// A system colour value from its index (&H80000000 or index).
constexpr OleColor SysColorValue(int index) {
    return static_cast<OleColor>(0x80000000u | static_cast<std::uint32_t>(index));
}

}  // namespace skav::ui
