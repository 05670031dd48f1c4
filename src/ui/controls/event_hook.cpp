/*
 * Turns the events of one hooked widget into a message number with two packed integers, lets a
 * signal handler cancel them, and holds a minimum size on one window at a time. After
 * StartSubclass, eventFilter passes each event of the widget through MessageOf and ParamsOf and
 * emits the result. A cancelled event stops there; a vertical wheel event whose values the handler
 * changed is rebuilt and sent in its place. The minimum size functions are separate from the hook
 * and share g_minSize.
 */
#include "ui/controls/event_hook.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

#include "ui/controls/win_input.h"

namespace skav::ui {

namespace {

int MessageOf(const QEvent& event) {
    switch (event.type()) {
        case QEvent::Wheel: {
            const auto& wheel = static_cast<const QWheelEvent&>(event);
            // Horizontal needs a zero y and a nonzero x, so a diagonal turn counts as vertical, in
            // step with ParamsOf, which takes y first.
            const bool horizontal = wheel.angleDelta().y() == 0 && wheel.angleDelta().x() != 0;
            return horizontal ? kWmMouseHWheel : kWmMouseWheel;
        }
        case QEvent::MouseMove:
            return 0x0200;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto& mouse = static_cast<const QMouseEvent&>(event);
            // A double click is the press number of the same button plus 2: left goes from 0x0201
            // to 0x0203.
            const int dbl = event.type() == QEvent::MouseButtonDblClick ? 2 : 0;
            switch (mouse.button()) {
                case Qt::RightButton:
                    return 0x0204 + dbl;
                case Qt::MiddleButton:
                    return 0x0207 + dbl;
                default:
                    return 0x0201 + dbl;
            }
        }
        case QEvent::MouseButtonRelease: {
            const auto& mouse = static_cast<const QMouseEvent&>(event);
            switch (mouse.button()) {
                case Qt::RightButton:
                    return 0x0205;
                case Qt::MiddleButton:
                    return 0x0208;
                default:
                    return 0x0202;
            }
        }
        case QEvent::KeyPress:
            return 0x0100;
        case QEvent::KeyRelease:
            return 0x0101;
        case QEvent::Paint:
            return 0x000F;
        case QEvent::Resize:
            return 0x0005;
        case QEvent::Move:
            return 0x0003;
        case QEvent::FocusIn:
            return 0x0007;
        case QEvent::FocusOut:
            return 0x0008;
        case QEvent::Close:
            return 0x0010;
        case QEvent::Show:
        case QEvent::Hide:
            return 0x0018;
        default:
            // Adding the event type keeps unlisted events apart from one another.
            return kOtherMessage + static_cast<int>(event.type());
    }
}

int KeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    return (buttons.testFlag(Qt::LeftButton) ? 0x01 : 0) |
           (buttons.testFlag(Qt::RightButton) ? 0x02 : 0) |
           (modifiers.testFlag(Qt::ShiftModifier) ? 0x04 : 0) |
           (modifiers.testFlag(Qt::ControlModifier) ? 0x08 : 0) |
           (buttons.testFlag(Qt::MiddleButton) ? 0x10 : 0);
}

int PackPoint(int x, int y) {
    // x is masked because a negative value would otherwise set the upper half and spoil y: (-1, 2)
    // packs to 0x0002FFFF.
    return static_cast<int>((static_cast<std::uint32_t>(y) << 16) |
                            (static_cast<std::uint32_t>(x) & 0xFFFFu));
}

void ParamsOf(const QEvent& event, int& wParam, int& lParam) {
    wParam = 0;
    lParam = 0;
    switch (event.type()) {
        case QEvent::Wheel: {
            const auto& wheel = static_cast<const QWheelEvent&>(event);
            const QPoint angle = wheel.angleDelta();
            // The clamp keeps the delta within the signed 16 bits it gets in wParam. A delta of
            // -120 with Ctrl held packs to 0xFF880008.
            const int delta = std::clamp(angle.y() != 0 ? angle.y() : angle.x(), -32768, 32767);
            wParam = static_cast<int>(
                (static_cast<std::uint32_t>(delta) << 16) |
                static_cast<std::uint32_t>(KeyState(wheel.buttons(), wheel.modifiers())));
            const QPoint global = wheel.globalPosition().toPoint();
            lParam = PackPoint(global.x(), global.y());
            break;
        }
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            const auto& mouse = static_cast<const QMouseEvent&>(event);
            wParam = KeyState(mouse.buttons(), mouse.modifiers());
            const QPoint local = mouse.position().toPoint();
            lParam = PackPoint(local.x(), local.y());
            break;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            wParam = VirtualKey(static_cast<const QKeyEvent&>(event));
            break;
        default:
            break;
    }
}

// The wheel event the handler's values describe.
QWheelEvent RebuiltWheel(const QWheelEvent& original, int wParam, int lParam) {
    // The cast to a signed 16-bit type brings the sign back: 0xFF88 becomes -120, not 65416.
    const auto delta = static_cast<std::int16_t>(static_cast<std::uint32_t>(wParam) >> 16);
    const int keys = wParam & 0xFFFF;
    Qt::MouseButtons buttons;
    buttons.setFlag(Qt::LeftButton, (keys & 0x01) != 0);
    buttons.setFlag(Qt::RightButton, (keys & 0x02) != 0);
    buttons.setFlag(Qt::MiddleButton, (keys & 0x10) != 0);
    Qt::KeyboardModifiers modifiers;
    modifiers.setFlag(Qt::ShiftModifier, (keys & 0x04) != 0);
    modifiers.setFlag(Qt::ControlModifier, (keys & 0x08) != 0);
    const QPointF global(static_cast<std::int16_t>(lParam & 0xFFFF),
                         static_cast<std::int16_t>(static_cast<std::uint32_t>(lParam) >> 16));
    // The local position moves by as much as the handler moved the global one, so the two stay
    // consistent without asking the widget.
    const QPointF local = original.position() + (global - original.globalPosition());
    return QWheelEvent(local, global, QPoint(), QPoint(0, delta), buttons, modifiers,
                       original.phase(), original.inverted(), original.source());
}

struct MinSizeHook {
    QPointer<QWidget> window;
    QSize previousMinimum;
};

MinSizeHook g_minSize;

}  // namespace

EventHook::EventHook(QObject* parent) : QObject(parent) {}

EventHook::~EventHook() {
    StopSubClass();
}

bool EventHook::StartSubclass(QWidget* widget) {
    // One hook serves one widget; a second start fails until StopSubClass has run.
    if (hooked_ || widget == nullptr) {
        return false;
    }
    widget->installEventFilter(this);
    widget_ = widget;
    hooked_ = true;
    return true;
}

bool EventHook::StopSubClass() {
    if (hooked_) {
        if (widget_ != nullptr) {
            widget_->removeEventFilter(this);
        }
        widget_ = nullptr;
        hooked_ = false;
    }
    return true;
}

bool EventHook::eventFilter(QObject* watched, QEvent* event) {
    // The rebuilt wheel event comes through this filter too. Letting it pass here keeps it from
    // being reported to the handler a second time.
    if (!hooked_ || watched != widget_ || event == forwarding_) {
        return QObject::eventFilter(watched, event);
    }
    int uMsg = MessageOf(*event);
    int wParam = 0;
    int lParam = 0;
    ParamsOf(*event, wParam, lParam);
    // Copies of the values before the signal, to tell afterwards whether the handler changed them.
    const int origMsg = uMsg;
    const int origW = wParam;
    const int origL = lParam;
    bool cancel = false;
    // The handler may destroy the widget; the QPointer then turns null and nothing is forwarded to
    // it.
    QPointer<QWidget> target = widget_;
    emit MessageCatched(target, uMsg, wParam, lParam, cancel);
    if (cancel) {
        return true;
    }
    // Changed values count for the vertical wheel alone, and just while the message number is left
    // as it was; for other events they are dropped and the original goes on.
    if (event->type() == QEvent::Wheel && uMsg == kWmMouseWheel && uMsg == origMsg &&
        (wParam != origW || lParam != origL) && target != nullptr) {
        QWheelEvent changed = RebuiltWheel(static_cast<const QWheelEvent&>(*event), wParam, lParam);
        forwarding_ = &changed;
        QApplication::sendEvent(target, &changed);
        forwarding_ = nullptr;
        // The original takes over the outcome of its replacement, then is filtered out so the
        // widget doesn't handle the turn twice.
        event->setAccepted(changed.isAccepted());
        return true;
    }
    return false;
}

void SetMinSize(QWidget* form, int width, int height) {
    if (form == nullptr) {
        return;
    }
    QWidget* window = form->window();
    if (g_minSize.window != window) {
        // Moving to another window first gives the earlier one its old minimum back. For the same
        // window this block is skipped, so a repeated call doesn't save our own limit as the
        // previous minimum.
        RemoveMinSize(g_minSize.window);
        g_minSize.window = window;
        g_minSize.previousMinimum = window->minimumSize();
    }
    // The limit is on the outer size; Qt's is on the inner one.
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    // With a frame 16 wide, a limit of 800 gives an inner minimum of 784; a limit smaller than the
    // frame gives 0.
    window->setMinimumSize(std::max(width - frame.width(), 0),
                           std::max(height - frame.height(), 0));
}

void RemoveMinSize(QWidget* form) {
    // Any widget inside the limited window will do as the form, while one from another window
    // changes nothing.
    if (form == nullptr || g_minSize.window == nullptr || g_minSize.window != form->window()) {
        return;
    }
    g_minSize.window->setMinimumSize(g_minSize.previousMinimum);
    // Forgetting the window makes a second call harmless and lets the next SetMinSize save the
    // minimum afresh.
    g_minSize.window = nullptr;
}

}  // namespace skav::ui
