#include "ui/main/list_style.h"

#include <QPainter>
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

OleColor FadedTickColor(const RowColors& colors) {
    return CalcMiddleColor(colors.tick, colors.background, 50);
}

const ListFonts& Fonts() {
    static const ListFonts fonts{ThemeFont(QStringLiteral("Tahoma"), 10, true),
                                 ThemeFont(QStringLiteral("Tahoma"), 8),
                                 ThemeFont(QStringLiteral("Marlett"), 16)};
    return fonts;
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
}

}  // namespace skav::ui
