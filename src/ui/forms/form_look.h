#pragma once
// What the small windows share: their frames (drawn by the windows
// themselves, since they have no caption and so no window-manager frame),
// placing a window on the screen or over its owner, the dialogs' column of
// parts, and the look of their flat buttons.

#include <QPainter>
#include <QRect>
#include <QWidget>

class QVBoxLayout;

#include "ui/controls/ui_theme.h"

namespace skav::ui {

class FlatButton;

// A colour value from red, green and blue.
constexpr OleColor Rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}

// Frame widths in pixels: the thin border of the splash and the fixed dialog
// border of the About and help windows. Client coordinates start inside them.
inline constexpr int kThinFrame = 1;
inline constexpr int kDialogFrame = 3;

// The window kinds: top-level, no caption, not in the task bar. An owner keeps
// the window above it and takes it along when it closes.
inline constexpr Qt::WindowFlags kSplashFlags = Qt::SplashScreen | Qt::FramelessWindowHint;
inline constexpr Qt::WindowFlags kToolFlags = Qt::Tool | Qt::FramelessWindowHint;

// The raised 3D borders, drawn inside `outer` with the system colours.
void DrawThinFrame(QPainter& painter, const QRect& outer);
void DrawDialogFrame(QPainter& painter, const QRect& outer);

// Moves `window` to the middle of the screen it is on (the primary screen
// before it is shown), or of `owner`'s frame; whole pixels, halves down.
void CentreOnScreen(QWidget& window);
void CentreOnOwner(QWidget& window, const QWidget& owner);

// The history and preview dialogs, which a window manager may frame: the
// available area of `owner`'s screen (the primary one without an owner),
// and the place of a `window` already sized, over the owner's middle (the
// area's without an owner) and inside the area with room for a window
// manager's frame (kFrameAllowance), its top left corner first.
inline constexpr int kFrameAllowance = 40;
QRect DialogArea(const QWidget* owner);
void PlaceInArea(QWidget& window, const QWidget* owner, const QRect& area);
// The column of those dialogs' parts: inside the dialog frame, 8 px from
// the sides and the foot, 6 px from the top, 6 px apart.
QVBoxLayout* MakeDialogColumn(QWidget* dialog);

// The flat buttons of the help and About windows: light blue-grey faces, a
// yellow frame under the pointer, dark pressed faces with white text, no
// shadow and no focus rectangle, Tahoma 8.25 pt.
void ApplyFormButtonLook(FlatButton& button);
// A dialog button of that look named `name`: focusable, drawing its focus
// frame, wide enough for its caption (at least 96 px), 21 px high.
FlatButton* MakeFormButton(QWidget* parent, const QString& caption, const char* name);

}  // namespace skav::ui
