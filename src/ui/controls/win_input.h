#pragma once
// Mouse and key values as the windows' handlers expect them: buttons 1 left,
// 2 right, 4 middle; shift state 1 Shift, 2 Ctrl, 4 Alt; key codes are the
// Windows virtual-key codes (key_codes.h).

#include <QCursor>
#include <QPixmap>
#include <Qt>

class QKeyEvent;
class QWidget;

namespace skav::ui {

// The widget under the mouse pointer (the cursor position, then the widget at
// that point); null over no window of this program.
QWidget* WidgetUnderMouse();

int ButtonValue(Qt::MouseButton button);
int ButtonsValue(Qt::MouseButtons buttons);
int ShiftValue(Qt::KeyboardModifiers modifiers);
// 0 for keys without a virtual-key code.
int VirtualKey(const QKeyEvent& event);

// The pointer of a MousePointer value (0 default, 1 arrow, 2 cross, 3 I-beam,
// 5 or 15 size all, 6 NE-SW, 7 N-S, 8 NW-SE, 9 W-E, 10 up arrow, 11 hourglass,
// 12 no drop, 13 arrow and hourglass, 14 arrow and question mark, 99 the
// custom icon).
QCursor PointerCursor(int mousePointer, const QPixmap& icon);

}  // namespace skav::ui
