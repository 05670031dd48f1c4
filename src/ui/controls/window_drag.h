#pragma once
// Moving and resizing a top-level window when the window system will not.
// The windows hand a drag to the system first (QWindow::startSystemMove or
// startSystemResize); without a window manager that is refused, and a
// WindowDrag then follows the mouse itself: from the press on, every move of
// the pressed widget's mouse moves the window, or resizes it from the given
// edges, by the pointer's distance from the press, until the button comes up.
// A resize keeps within the window's minimum and maximum size, the opposite
// edges staying where they were.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <Qt>

class QWidget;

namespace skav::ui {

class WindowDrag : public QObject {
    Q_OBJECT

public:
    explicit WindowDrag(QObject* parent = nullptr) : QObject(parent) {}

    // Follows the mouse of `source` (the widget that took the press, and so
    // the mouse grab) from the global point `pressedAt`: a move of `source`'s
    // top-level window when `edges` is empty, a resize from `edges` otherwise.
    void Begin(QWidget* source, Qt::Edges edges, QPointF pressedAt);
    bool Active() const { return !source_.isNull(); }
    void End();

    // The window geometry a drag by `delta` from `start` gives; exposed for
    // the layout tests.
    static QRect Resized(const QRect& start, Qt::Edges edges, QPoint delta, QSize minimum,
                         QSize maximum);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> source_;
    QPointer<QWidget> window_;
    Qt::Edges edges_;
    QPointF pressedAt_;
    QRect startGeometry_;  // the window's geometry at the press (a move: its frame position)
};

// Hands a drag on `source`'s top-level window to the window system (a move
// when `edges` is empty, else a resize from `edges`); where the system refuses
// (no window manager), `fallback` follows the mouse from `pressedAt` instead.
// True when either took the drag.
bool StartWindowDrag(QWidget* source, Qt::Edges edges, QPointF pressedAt, WindowDrag& fallback);

}  // namespace skav::ui
