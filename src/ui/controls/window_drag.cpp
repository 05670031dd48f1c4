/*
 * Moves or resizes a top-level window by the mouse. StartWindowDrag asks the window system first
 * and turns to a WindowDrag when there is no native window yet or the request is refused. Begin
 * records the press and the starting geometry and installs the event filter. Each mouse move is
 * worked out from those records, not from the last position, so rounding and clamping do not add
 * up. End removes the filter and makes the object idle again.
 */
#include "ui/controls/window_drag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace skav::ui {

void WindowDrag::Begin(QWidget* source, Qt::Edges edges, QPointF pressedAt) {
    // Takes the filter off an earlier source first, so a null source still ends a running drag.
    End();
    if (source == nullptr) {
        return;
    }
    source_ = source;
    window_ = source->window();
    edges_ = edges;
    pressedAt_ = pressedAt;
    // move() places the frame but setGeometry() the area inside it, so each kind of drag starts
    // from the matching position; mixing them would make a framed window jump by its border.
    startGeometry_ =
        edges == Qt::Edges() ? QRect(window_->pos(), window_->size()) : window_->geometry();
    source->installEventFilter(this);
}

void WindowDrag::End() {
    if (source_ != nullptr) {
        source_->removeEventFilter(this);
    }
    source_ = nullptr;
    window_ = nullptr;
}

QRect WindowDrag::Resized(const QRect& start, Qt::Edges edges, QPoint delta, QSize minimum,
                          QSize maximum) {
    // Each dragged edge follows the pointer; the opposite one stays put, and
    // the span between them keeps within the limits.
    const auto span = [](int from, int to, int lo, int hi) {
        // std::clamp needs lo <= hi, so the minimum size must not exceed the maximum.
        return std::clamp(to - from, lo, hi);
    };
    int left = start.left();
    int top = start.top();
    int right = start.left() + start.width();  // one past the last column
    int bottom = start.top() + start.height();
    if (edges.testFlag(Qt::LeftEdge)) {
        // With left 100 and width 200, right is 300. A drag by +150 asks for 300 - 250 = 50; a
        // minimum of 100 makes that 100, and left becomes 200.
        left = right - span(left + delta.x(), right, minimum.width(), maximum.width());
    } else if (edges.testFlag(Qt::RightEdge)) {
        right = left + span(left, right + delta.x(), minimum.width(), maximum.width());
    }
    if (edges.testFlag(Qt::TopEdge)) {
        top = bottom - span(top + delta.y(), bottom, minimum.height(), maximum.height());
    } else if (edges.testFlag(Qt::BottomEdge)) {
        bottom = top + span(top, bottom + delta.y(), minimum.height(), maximum.height());
    }
    return QRect(left, top, right - left, bottom - top);
}

bool WindowDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched != source_ || window_ == nullptr) {
        return false;
    }
    switch (event->type()) {
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // The button came up without the filter seeing the release, so the drag ends instead
            // of following a free pointer.
            if (!mouse->buttons().testFlag(Qt::LeftButton)) {
                End();
                return false;
            }
            const QPoint delta = (mouse->globalPosition() - pressedAt_).toPoint();
            if (edges_ == Qt::Edges()) {
                window_->move(startGeometry_.topLeft() + delta);
            } else {
                window_->setGeometry(Resized(startGeometry_, edges_, delta, window_->minimumSize(),
                                             window_->maximumSize()));
            }
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                End();
            }
            // The release goes on to the source, which took the press and may need its end.
            return false;
        default:
            return false;
    }
}

bool StartWindowDrag(QWidget* source, Qt::Edges edges, QPointF pressedAt, WindowDrag& fallback) {
    if (source == nullptr) {
        return false;
    }
    QWindow* handle = source->window()->windowHandle();
    if (handle != nullptr) {
        const bool started =
            edges == Qt::Edges() ? handle->startSystemMove() : handle->startSystemResize(edges);
        if (started) {
            return true;
        }
    }
    fallback.Begin(source, edges, pressedAt);
    return true;
}

}  // namespace skav::ui
