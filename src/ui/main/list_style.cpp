/*
 * Turns the look of a row into colours and paints that row for the category or mod list. A RowLook
 * becomes RowColors through the function for the list's kind, and PaintRow takes those together
 * with a RowContent. The background fill comes first because it covers the full row; the texts,
 * the tick and the conflict mark go on top of it.
 */
#include "ui/main/list_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRect>

namespace skav::ui {

RowColors TypeRowColors(RowLook look) {
    switch (look) {
        case RowLook::kSelected:
            return {kSelectedBackground, kWhite, kWhite, kWhite};
        case RowLook::kHovered:
            return {kHoverBackground, kHoverTitle, kMutedText, kMutedText};
        case RowLook::kSelectedHovered:
            return {kSelectedHoverBackground, kWhite, kWhite, kWhite};
        // The normal look leaves the switch for the return below it, which also serves a value
        // outside the enum.
        case RowLook::kNormal:
            break;
    }
    return {kListBackground, kDarkText, kMutedText, kDarkText};
}

RowColors ModRowColors(RowLook look) {
    switch (look) {
        case RowLook::kSelected:
            return {kSelectedBackground, kWhite, kWhite, kWhite};
        case RowLook::kHovered:
            return {kHoverBackground, kHoverTitle, kDarkText, kDarkText};
        case RowLook::kSelectedHovered:
            return {kSelectedHoverBackground, kWhite, kWhite, kWhite};
        case RowLook::kNormal:
            break;
    }
    return {kListBackground, kDarkText, kDarkText, kDarkText};
}

// Mixed from the row's own two colours, so the faded mark follows the selected and hovered looks.
OleColor FadedTickColor(const RowColors& colors) {
    return CalcMiddleColor(colors.tick, colors.background, 50);
}

const ListFonts& Fonts() {
    // Built on the first call and then kept: a QFont needs the application object, which does not
    // exist yet while globals are initialised.
    static const ListFonts fonts{ThemeFont(QStringLiteral("Tahoma"), 10, true),
                                 ThemeFont(QStringLiteral("Tahoma"), 8),
                                 ThemeFont(QStringLiteral("Marlett"), 16)};
    return fonts;
}

void PaintConflictMark(QPainter& painter, QPointF topLeft) {
    // With a size of 14 the tip lies at (7, 0) and the base runs along y = 14. The bar of the "!"
    // covers x 6 to 8 from y 4.62 to 9.66, and its dot starts at 10.64.
    const double s = kMarkSize;
    QPainterPath triangle;
    triangle.moveTo(topLeft + QPointF(s / 2, 0));
    triangle.lineTo(topLeft + QPointF(s, s));
    triangle.lineTo(topLeft + QPointF(0, s));
    triangle.closeSubpath();
    // Saved and restored so that antialiasing and the pen do not carry over to what the caller
    // paints next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(triangle, QColor(0xF0, 0xA0, 0x20));
    painter.setPen(QPen(QColor(0x5C, 0x3A, 0x00), 1));
    painter.drawPath(triangle);
    painter.fillRect(QRectF(topLeft + QPointF(s / 2 - 1, s * 0.33), QSizeF(2, s * 0.36)),
                     QColor(0x2E, 0x24, 0x29));
    painter.fillRect(QRectF(topLeft + QPointF(s / 2 - 1, s * 0.76), QSizeF(2, 2)),
                     QColor(0x2E, 0x24, 0x29));
    painter.restore();
}

void PaintRow(QPainter& painter, int top, int width, const RowColors& colors,
              const RowContent& content) {
    const ListFonts& fonts = Fonts();
    painter.fillRect(QRect(0, top, width, kRowHeight), ToQColor(colors.background));
    DrawText(painter, QPointF(kTextLeft, top + content.titleTop), content.title, fonts.title,
             ToQColor(colors.title));
    DrawText(painter, QPointF(kTextLeft, top + kSecondLineTop), content.secondLine,
             fonts.secondLine, ToQColor(colors.secondLine));
    if (content.tick != TickMark::kNone) {
        const OleColor tick =
            content.tick == TickMark::kFull ? colors.tick : FadedTickColor(colors);
        DrawText(painter, QPointF(kTickLeft, top + kTickTop), QStringLiteral("a"), fonts.tick,
                 ToQColor(tick));
    }
    if (content.mark) {
        // The mark is centred in the row: (30 - 14) / 2 puts it 8 pixels below the top.
        PaintConflictMark(painter, QPointF(content.markLeft, top + (kRowHeight - kMarkSize) / 2));
    }
}

}  // namespace skav::ui
