#pragma once
// Colours, fonts and the flat-button look of the main window, in one place.
// Colours are &H00BBGGRR values.

#include <QFont>

#include "ui/controls/ui_theme.h"

class QLabel;
class QWidget;

namespace skav::ui {

class FlatButton;

inline constexpr OleColor kWindowBackground = 0xB5A59F;
inline constexpr OleColor kPanelBackground = 0xA48F88;
inline constexpr OleColor kTitleShadowColor = 0x261A1A;
inline constexpr OleColor kMusicBoxBackground = 0x5C5248;
inline constexpr OleColor kAboutTextColor = 0xE0DCDA;
inline constexpr OleColor kTransparentKey = 0xFF00FF;  // magenta, keyed out of the logos

// "Tahoma" 8.25 points, the windows' text font.
QFont WindowFont(bool bold = false);

// A label in the window font and `color`, with a transparent background.
void StyleLabel(QLabel* label, OleColor color, bool underline = false, bool bold = false);

// The flat buttons of the window: dark face, white caption, one-pixel shadow.
void StyleFlatButton(FlatButton* button, const QString& caption, OleColor behind);

// Paints `widget`'s background in a solid colour.
void FillBackground(QWidget* widget, OleColor color);

}  // namespace skav::ui
