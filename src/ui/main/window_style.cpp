/*
 * Gives labels, flat buttons and plain widgets their fonts and colours. StyleLabel and
 * FillBackground copy the widget's palette, change one role and set the copy back, so the other
 * roles stay as they were.
 */
#include "ui/main/window_style.h"

#include <QLabel>
#include <QPalette>

#include "ui/controls/flat_button.h"

namespace skav::ui {

QFont WindowFont(bool bold) {
    return ThemeFont(QStringLiteral("Tahoma"), 8.25, bold);
}

void StyleLabel(QLabel* label, OleColor color, bool underline, bool bold) {
    QFont font = WindowFont(bold);
    font.setUnderline(underline);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ToQColor(color));
    label->setPalette(pal);
    label->setAutoFillBackground(false);
    label->setAttribute(Qt::WA_TranslucentBackground);
}

// All three mouse states get the same font, so hovering or pressing changes the colours but not
// the size of the caption.
void StyleFlatButton(FlatButton* button, const QString& caption, OleColor behind) {
    const QFont font = WindowFont();
    button->SetFontNormal(font);
    button->SetFontMouseMove(font);
    button->SetFontMouseDown(font);
    button->SetBackColor(behind);
    // With blue in the high byte, 0x5C5248 is red 0x48, green 0x52 and blue 0x5C.
    button->SetBackColorNormal(0x5C5248);
    button->SetBackColorMouseMove(0x6E6158);
    button->SetBackColorMouseDown(0x3E3832);
    button->SetForeColorNormal(0xFFFFFF);
    button->SetForeColorMouseMove(0xFFFFFF);
    button->SetForeColorMouseDown(0xE2DCD9);
    button->SetFrameColorNormal(0x2E2924);
    button->SetFrameColorMouseMove(0x2E2924);
    button->SetFrameColorMouseDown(0x2E2924);
    button->SetShadowColorNormal(0x6E6158);
    button->SetShadowColorMouseMove(0x6E6158);
    button->SetShadowColorMouseDown(0x6E6158);
    button->SetShadowDistance(1);
    button->SetCaption(caption);
}

void FillBackground(QWidget* widget, OleColor color) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, ToQColor(color));
    widget->setPalette(pal);
    // Without this flag Qt does not paint a plain child widget's Window colour, and the parent
    // would show through.
    widget->setAutoFillBackground(true);
}

}  // namespace skav::ui
