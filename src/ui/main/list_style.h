#pragma once
// Geometry, colours and fonts of the category and mod lists, and the painting
// of one row.
//
// A row is 30 pixels high and covers the list's full width: row k (1-based)
// runs from y = (k - 1) * 30 + offset to k * 30 + offset. Texts start at
// x = 30; the tick mark (the check mark "a" of the Marlett font) sits at
// (5, top + 5), and a press left of x = 30 falls in the tick column.

#include <QFont>
#include <QPointF>
#include <QString>

#include "ui/controls/ui_theme.h"

class QPainter;

namespace skav::ui {

inline constexpr int kRowHeight = 30;
inline constexpr int kTickColumnWidth = 30;
inline constexpr int kTextLeft = 30;
inline constexpr int kSecondLineTop = 15;
inline constexpr int kTickLeft = 5;
inline constexpr int kTickTop = 5;

// Colours (&H00BBGGRR).
inline constexpr OleColor kListBackground = 0xC5B8B3;
inline constexpr OleColor kSelectedBackground = 0x5C5248;
inline constexpr OleColor kHoverBackground = 0xE2DCD9;  // middle of list background and white
inline constexpr OleColor kSelectedHoverBackground = 0x6E6158;  // 25 % from &HA48F88 to &H5C5248
inline constexpr OleColor kDarkText = 0x2E2924;                 // middle of &H5C5248 and black
inline constexpr OleColor kMutedText = 0x5C5248;
inline constexpr OleColor kHoverTitle = 0x0000FF;
inline constexpr OleColor kWhite = 0xFFFFFF;

// Top of row k (1-based) and the row under y, for a list's offset.
constexpr int RowTop(int k, int offset) {
    return (k - 1) * kRowHeight + offset;
}
constexpr int RowAt(int y, int offset) {
    const int d = y - offset;
    return (d >= 0 ? d / kRowHeight : -((-d + kRowHeight - 1) / kRowHeight)) + 1;
}
// The scroll bar's Max for `rows` rows in a list `height` pixels high: 0 when
// they fit, else height - rows * 30.
constexpr int ListMax(int rows, int height) {
    return rows * kRowHeight > height ? height - rows * kRowHeight : 0;
}

enum class RowLook { kNormal, kSelected, kHovered, kSelectedHovered };

// Selected and hovered beats selected, which beats hovered.
constexpr RowLook PickRowLook(int k, int selected, int hovered) {
    if (k == selected) {
        return k == hovered ? RowLook::kSelectedHovered : RowLook::kSelected;
    }
    return k == hovered ? RowLook::kHovered : RowLook::kNormal;
}

struct RowColors {
    OleColor background;
    OleColor title;
    OleColor secondLine;
    OleColor tick;
};

// The category list mutes the normal second line; the mod list keeps it dark.
RowColors TypeRowColors(RowLook look);
RowColors ModRowColors(RowLook look);

enum class TickMark { kNone, kFull, kFaded };

// The faded mark of a partly ticked category: halfway between the tick colour
// and the row's background.
OleColor FadedTickColor(const RowColors& colors);

struct ListFonts {
    QFont title;       // Tahoma 10 point bold
    QFont secondLine;  // Tahoma 8 point
    QFont tick;        // Marlett 16 point
};
const ListFonts& Fonts();

struct RowContent {
    QString title;
    QString secondLine;
    int titleTop = 0;  // below the row's top: 0 in the category list, 2 in the mod list
    TickMark tick = TickMark::kNone;
    int markLeft = 0;   // x of the conflict mark
    bool mark = false;  // a conflict mark: an amber triangle with "!"
};

// The conflict mark's size; it sits at the row's vertical middle.
inline constexpr int kMarkSize = 14;

// The conflict mark with its top left corner at `topLeft`.
void PaintConflictMark(QPainter& painter, QPointF topLeft);

// Fills the row over the full width and prints its texts and tick mark.
void PaintRow(QPainter& painter, int top, int width, const RowColors& colors,
              const RowContent& content);

}  // namespace skav::ui
