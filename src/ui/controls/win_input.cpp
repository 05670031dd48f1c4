/*
 * Translates Qt's mouse, keyboard and cursor values into the numbers the window handlers work
 * with, and looks up the widget under the pointer. The functions keep no state and can be called
 * in any order. Input without a counterpart is not an error: it gives 0, kKeyNone or the arrow
 * cursor.
 */
#include "ui/controls/win_input.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "ui/controls/key_codes.h"

namespace skav::ui {

QWidget* WidgetUnderMouse() {
    return QApplication::widgetAt(QCursor::pos());
}

// The button converts to a set of one, so both functions share one mapping; a button other than
// left, right or middle gives 0.
int ButtonValue(Qt::MouseButton button) {
    return ButtonsValue(button);
}

// One bit per button: left and right held together give 1 | 2 = 3.
int ButtonsValue(Qt::MouseButtons buttons) {
    return (buttons.testFlag(Qt::LeftButton) ? 1 : 0) |
           (buttons.testFlag(Qt::RightButton) ? 2 : 0) |
           (buttons.testFlag(Qt::MiddleButton) ? 4 : 0);
}

// Ctrl with Alt gives 2 | 4 = 6; other modifiers, such as Meta, are dropped.
int ShiftValue(Qt::KeyboardModifiers modifiers) {
    return (modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0) |
           (modifiers.testFlag(Qt::ControlModifier) ? 2 : 0) |
           (modifiers.testFlag(Qt::AltModifier) ? 4 : 0);
}

int VirtualKey(const QKeyEvent& event) {
    const int key = event.key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        return key;  // Qt uses the ASCII codes of the capital letters and digits, as Windows does
    }
    // Relies on the function keys being consecutive in both numberings: F5 gives kKeyF1 + 4.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        return kKeyF1 + (key - Qt::Key_F1);
    }
    switch (key) {
        case Qt::Key_Backspace:
            return kKeyBackspace;
        case Qt::Key_Tab:
        // Qt reports Shift+Tab as a key of its own; here it is Tab again, and the Shift shows only
        // in ShiftValue.
        case Qt::Key_Backtab:
            return kKeyTab;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return kKeyEnter;
        case Qt::Key_Shift:
            return kKeyShift;
        case Qt::Key_Control:
            return kKeyControl;
        case Qt::Key_Alt:
            return kKeyAlt;
        case Qt::Key_Pause:
            return kKeyPause;
        case Qt::Key_CapsLock:
            return kKeyCapsLock;
        case Qt::Key_Escape:
            return kKeyEscape;
        case Qt::Key_Space:
            return kKeySpace;
        case Qt::Key_PageUp:
            return kKeyPageUp;
        case Qt::Key_PageDown:
            return kKeyPageDown;
        case Qt::Key_End:
            return kKeyEnd;
        case Qt::Key_Home:
            return kKeyHome;
        case Qt::Key_Left:
            return kKeyLeft;
        case Qt::Key_Up:
            return kKeyUp;
        case Qt::Key_Right:
            return kKeyRight;
        case Qt::Key_Down:
            return kKeyDown;
        case Qt::Key_Insert:
            return kKeyInsert;
        case Qt::Key_Delete:
            return kKeyDelete;
        default:
            return kKeyNone;
    }
}

QCursor PointerCursor(int mousePointer, const QPixmap& icon) {
    switch (mousePointer) {
        case 1:
            return Qt::ArrowCursor;
        case 2:
            return Qt::CrossCursor;
        case 3:
            return Qt::IBeamCursor;
        case 5:
        case 15:
            return Qt::SizeAllCursor;
        case 6:
            return Qt::SizeBDiagCursor;
        case 7:
            return Qt::SizeVerCursor;
        case 8:
            return Qt::SizeFDiagCursor;
        case 9:
            return Qt::SizeHorCursor;
        case 10:
            return Qt::UpArrowCursor;
        case 11:
            return Qt::WaitCursor;
        case 12:
            return Qt::ForbiddenCursor;
        case 13:
            return Qt::BusyCursor;
        case 14:
            return Qt::WhatsThisCursor;
        case 99:
            // Without an icon the arrow stands in. No hot spot is given, so Qt puts it at the
            // icon's centre.
            return icon.isNull() ? QCursor(Qt::ArrowCursor) : QCursor(icon);
        // Takes in 0, the unassigned 4 and values out of range.
        default:
            return Qt::ArrowCursor;
    }
}

}  // namespace skav::ui
