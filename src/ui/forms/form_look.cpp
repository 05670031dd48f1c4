/*
 * Gives the forms their shared look and placement: raised borders, the skin of flat buttons,
 * window positions and the column layout of dialogs. The functions keep no state between calls.
 * Both frames are built from one ring routine, and both centring functions from one move.
 * DialogArea supplies a rectangle of the kind PlaceInArea fits a window into, and MakeFormButton
 * starts from ApplyFormButtonLook and then changes what differs.
 */
#include "ui/forms/form_look.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/controls/flat_button.h"

namespace skav::ui {

namespace {

// System colour indices for SysColor, used in the outermost ring of DrawDialogFrame.
inline constexpr int kColor3DDarkShadow = 21;
inline constexpr int kColor3DLight = 22;

// One ring of a raised border: light on the top and left, dark on the bottom
// and right (the corners bottom-left and top-right belong to the dark side).
void Ring(QPainter& painter, const QRect& r, const QColor& light, const QColor& dark) {
    // The light lines stop one pixel short: in a ring 10 wide the top covers columns 0 to 8, and
    // column 9 is left to the dark right side.
    painter.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), light);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), light);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), dark);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), dark);
}

// Uses the size with the window's frame. A window of 620 in an area of 800 starts (800 - 620) / 2
// = 90 in; one larger than the area sticks out on both sides, as nothing is clamped here.
void MoveCentredIn(QWidget& window, const QRect& area) {
    const QSize size = window.frameGeometry().size();
    window.move(area.left() + (area.width() - size.width()) / 2,
                area.top() + (area.height() - size.height()) / 2);
}

}  // namespace

void DrawThinFrame(QPainter& painter, const QRect& outer) {
    Ring(painter, outer, SysColor(kColorButtonHighlight), SysColor(kColorButtonShadow));
}

// Three rings, each one pixel further in, the last in the plain face colour. The inside is not
// painted, so contents must be inset by at least three pixels.
void DrawDialogFrame(QPainter& painter, const QRect& outer) {
    Ring(painter, outer, SysColor(kColor3DLight), SysColor(kColor3DDarkShadow));
    const QRect second = outer.adjusted(1, 1, -1, -1);
    Ring(painter, second, SysColor(kColorButtonHighlight), SysColor(kColorButtonShadow));
    const QColor face = SysColor(kColorButtonFace);
    Ring(painter, second.adjusted(1, 1, -1, -1), face, face);
}

void CentreOnScreen(QWidget& window) {
    QScreen* screen =
        window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        // The whole screen, task bar included, where DialogArea leaves such reserved parts out.
        MoveCentredIn(window, screen->geometry());
    }
}

void CentreOnOwner(QWidget& window, const QWidget& owner) {
    MoveCentredIn(window, owner.frameGeometry());
}

// Sets each of the button's three looks (normal, pointer over, pressed) in full, so it overwrites
// what was set before; a form's own changes have to come after this call.
void ApplyFormButtonLook(FlatButton& b) {
    const QFont font = ThemeFont(QStringLiteral("Tahoma"), 8.25);
    b.SetBackColorNormal(Rgb(0xB3, 0xB8, 0xC5));
    b.SetBackColorMouseMove(Rgb(0xDC, 0xDF, 0xE4));
    b.SetBackColorMouseDown(Rgb(0x48, 0x52, 0x5C));
    b.SetFrameColorNormal(Rgb(0x17, 0x2C, 0x42));
    b.SetFrameColorMouseMove(Rgb(0xFF, 0xCC, 0x37));
    b.SetFrameColorMouseDown(Rgb(0xFF, 0xFF, 0xFF));
    b.SetFrameWidthNormal(1);
    b.SetFrameWidthMouseOver(1);
    b.SetFrameWidthMouseDown(1);
    b.SetForeColorNormal(Rgb(0, 0, 0));
    b.SetForeColorMouseMove(Rgb(0, 0, 0));
    b.SetForeColorMouseDown(Rgb(0xFF, 0xFF, 0xFF));
    // The same font in all three looks keeps the caption from changing size as the pointer comes
    // and goes.
    b.SetFontNormal(font);
    b.SetFontMouseMove(font);
    b.SetFontMouseDown(font);
    b.SetBackStyleNormal(1);
    b.SetBackStyleMouseMove(1);
    b.SetBackStyleMouseDown(1);
    b.SetBorderStyleNormal(0);
    b.SetBorderStyleMouseMove(0);
    b.SetBorderStyleMouseDown(0);
    b.SetShape(kShapeRectangle);
    b.SetShadowDistance(0);
    b.SetBackColor(Rgb(0x1A, 0x1A, 0x26));
    b.SetFocusColor(Rgb(0x00, 0x00, 0xFF));
    b.SetFocusBorderStyle(1);
    b.SetFocusBorderWidth(1);
    b.SetDrawFocusRect(false);
    b.SetFocusRectDistance(2);
    b.SetBlinkFrequency(75);
    b.SetRaiseClickByKeyEvent(true);
    b.SetAutoDrawButton(true);
}

QRect DialogArea(const QWidget* owner) {
    QScreen* screen = owner != nullptr && owner->screen() != nullptr
                          ? owner->screen()
                          : QGuiApplication::primaryScreen();
    // The fixed rectangle serves when there is no screen at all, so callers get a usable area in
    // any case.
    return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

// Centres the window on its owner, or in the area without one, then pushes it inside. The size is
// taken without the frame, so kFrameAllowance leaves room for it: half above, a quarter each at
// the right and bottom.
void PlaceInArea(QWidget& window, const QWidget* owner, const QRect& area) {
    QRect place(QPoint(0, 0), window.size());
    place.moveCenter(owner != nullptr ? owner->frameGeometry().center() : area.center());
    place.moveRight(std::min(place.right(), area.right() - kFrameAllowance / 4));
    place.moveBottom(std::min(place.bottom(), area.bottom() - kFrameAllowance / 4));
    // Left and top come last so that they win when the window is too large: 900 wide in an area of
    // 800 from 0, the right-hand step puts left below 0 and this one brings it back to 0.
    place.moveLeft(std::max(place.left(), area.left()));
    place.moveTop(std::max(place.top(), area.top() + kFrameAllowance / 2));
    window.move(place.topLeft());
}

QVBoxLayout* MakeDialogColumn(QWidget* dialog) {
    auto* layout = new QVBoxLayout(dialog);
    // The layout covers the whole dialog, border included, so the margins add kDialogFrame to keep
    // children off the painted border. The dialog owns the layout and must not have another one
    // yet.
    layout->setContentsMargins(kDialogFrame + 8, kDialogFrame + 6, kDialogFrame + 8,
                               kDialogFrame + 8);
    layout->setSpacing(6);
    return layout;
}

FlatButton* MakeFormButton(QWidget* parent, const QString& caption, const char* name) {
    auto* b = new FlatButton(parent);
    ApplyFormButtonLook(*b);
    // Has to follow ApplyFormButtonLook, which switches the focus rectangle off.
    b->SetDrawFocusRect(true);
    b->SetCaption(caption);
    b->setObjectName(QString::fromLatin1(name));
    // Must be the font ApplyFormButtonLook sets, or the measured width would not fit the caption.
    const QFontMetrics fm(ThemeFont(QStringLiteral("Tahoma"), 8.25));
    // A caption 80 pixels wide gives 80 + 24 = 104; one of 60 would give 84 and is raised to 96.
    b->setFixedSize(std::max(96, fm.horizontalAdvance(caption) + 24), 21);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

}  // namespace skav::ui
