#pragma once
// Helpers for driving controls off screen: a shown host window, pointer
// moves that also move the cursor (the controls ask the window system what
// is under the pointer), button and key events sent straight to a widget,
// and pixels of a rendered widget.

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <memory>

#include "support/qt_wait.h"
#include "ui/controls/ui_theme.h"

namespace skav::test {

class HostWindow {
public:
    explicit HostWindow(QSize size = QSize(320, 200)) : window_(std::make_unique<QWidget>()) {
        window_->setGeometry(QRect(QPoint(100, 100), size));
    }
    QWidget* get() const { return window_.get(); }
    void Show() {
        window_->show();
        (void)QTest::qWaitForWindowExposed(window_.get());
    }

private:
    std::unique_ptr<QWidget> window_;
};

// The cursor goes somewhere no window of the test lies.
inline void ParkCursor() {
    QCursor::setPos(QPoint(5, 5));
}

inline void SendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button,
                      Qt::MouseButtons held, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QPointF global = w->mapToGlobal(QPointF(local));
    QCursor::setPos(global.toPoint());
    QMouseEvent event(type, QPointF(local), global, button, held, mods);
    QApplication::sendEvent(w, &event);
}

inline void MoveTo(QWidget* w, QPoint local, Qt::MouseButtons held = Qt::NoButton) {
    SendMouse(w, QEvent::MouseMove, local, Qt::NoButton, held);
}
inline void Press(QWidget* w, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
    SendMouse(w, QEvent::MouseButtonPress, local, button, button);
}
inline void Release(QWidget* w, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
    SendMouse(w, QEvent::MouseButtonRelease, local, button, Qt::NoButton);
}

inline void SendKey(QWidget* w, QEvent::Type type, int key, const QString& text = {}) {
    QKeyEvent event(type, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &event);
}

inline QImage Render(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A pixel as a &H00BBGGRR value, so expectations read like the colours the
// controls are given.
inline ui::OleColor PixelAt(const QImage& image, int x, int y) {
    return ui::ToOleColor(image.pixelColor(x, y));
}

}  // namespace skav::test
