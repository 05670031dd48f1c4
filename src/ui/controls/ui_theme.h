#pragma once
// Colours and fonts of the windows, in one place.
//
// Colours travel as Windows colour values &H00BBGGRR (red in the low byte). A
// value with the top bit set names a system colour: its low bits are the index
// (sys_colors.h), answered from the application palette at the moment of use.
//
// Fonts are named as the windows name them ("Tahoma", "Marlett", "Lucida
// Console"). Wine's free Tahoma and Marlett are loaded from the fonts-wine
// package once; without them Tahoma falls back to DejaVu Sans, Lucida Console
// to DejaVu Sans Mono, and the three Marlett symbols the windows use ("a"
// check mark, "r" cross, "0" minimise bar) are drawn as paths. Sizes are points
// at 96 dots per inch, so a font's pixel size does not depend on the screen.

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <cstdint>

#include "ui/controls/sys_colors.h"

class QPainter;

namespace skav::ui {

inline constexpr int kTwipsPerPixel = 15;
constexpr int PixelsToTwips(int pixels) {
    return pixels * kTwipsPerPixel;
}
constexpr int TwipsToPixels(int twips) {
    return twips / kTwipsPerPixel;
}

// The skin: the colours the controls start with before a window styles them.
// A flat button's three looks (face, frame, caption) and its focus colour.
struct ButtonLookColors {
    OleColor back;
    OleColor frame;
    OleColor fore;
};
inline constexpr ButtonLookColors kButtonNormalColors{0x00422C17, 0x00422C17, 0x00C0C0C0};
inline constexpr ButtonLookColors kButtonOverColors{0x007B532B, 0x0037CCFF, 0x0037CCFF};
inline constexpr ButtonLookColors kButtonDownColors{0x00684624, 0x00FFFFFF, 0x0037CCFF};
inline constexpr OleColor kButtonFocusColor = 0x00FF0000;
// The size grip's face and its three light ridges.
inline constexpr OleColor kGripBackColor = 0x00B5A59F;
inline constexpr OleColor kGripRidgeColor = 0x00E6DFDD;

// The colour of a system colour index from the application palette; black for
// an index the system does not know.
QColor SysColor(int index);

// A colour value as a plain &H00BBGGRR value (system colours resolved).
OleColor ResolveColor(OleColor color);
QColor ToQColor(OleColor color);
OleColor ToOleColor(const QColor& color);

// Per channel from the smaller towards the larger value of the two colours:
// lo + (hi - lo) * percent / 100, rounded to the nearest integer, halves to
// even. Negative arguments are system colours.
OleColor CalcMiddleColor(OleColor color1, OleColor color2, double percent);

// Nearest integer, halves to the even neighbour (the rounding the window
// layouts and colour mixing use throughout).
int RoundHalfEven(double x);

// Loads the bundled Windows fonts and registers the fallbacks; cheap after the
// first call.
void LoadThemeFonts();
bool HasMarlett();

// A font by its Windows name and point size (96 dpi).
QFont ThemeFont(const QString& family, double points, bool bold = false);
// A bold font drawn from a face whose own outlines are bold: the family's
// bold face when it has one (a real Tahoma's), else the first of the
// fallbacks (DejaVu Sans Bold) that does; emboldening the regular outlines,
// as ThemeFont(..., true) does without such a face, only as the last resort.
QFont BoldThemeFont(const QString& family, double points);
// Whether the family has a bold face whose outlines are heavier than its
// regular ones (Wine's "tahomabd.ttf" is not: it spaces the regular outlines).
bool HasBoldOutlines(const QString& family);
// Points of a font made by ThemeFont (or any pixel-sized font).
double FontPoints(const QFont& font);

bool IsMarlett(const QFont& font);
// The outline of a Marlett symbol in a cell of the font's em size; empty for
// characters other than "a", "r" and "0".
QPainterPath MarlettSymbolPath(QChar symbol, const QRectF& cell);

// Size of a one-line text in a font (Marlett measured by its cell when the
// font is missing); `mnemonic` leaves out the "&" of an access key.
QSizeF TextSize(const QFont& font, const QString& text, bool mnemonic = false);
// Prints one line with its top-left corner at `topLeft`, as the windows place
// text; `mnemonic` underlines the access key after "&".
void DrawText(QPainter& painter, const QPointF& topLeft, const QString& text, const QFont& font,
              const QColor& color, bool mnemonic = false);

// The system's dotted focus rectangle over `r` (corners included): every
// other pixel of the outline inverted, so drawing it twice removes it.
void DrawDottedFocusRect(QPainter& painter, const QRect& r);

}  // namespace skav::ui
