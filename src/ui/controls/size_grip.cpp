/*
 * Keeps a small grip in its parent's bottom-right corner and turns a press on it into a window
 * resize. Attach puts an event filter on the parent, whose resizes then run Layout; parent, style
 * and show events run it too. Layout reads the scroll-bar extent, places the grip and reports a
 * changed extent. A press first asks the system to resize and falls back to the grip's own drag.
 */
#include "ui/controls/size_grip.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QWindow>

#include "ui/controls/ui_theme.h"
#include "ui/controls/win_input.h"

namespace skav::ui {

const QImage& SizeGrip::GripBitmap() {
    static const QImage bitmap = [] {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(ToQColor(kGripBackColor));
        for (int y = 8; y < 16; ++y) {
            for (int x = 8; x < 16; ++x) {
                // Within the lower right 8 x 8 pixels the three sums give diagonals of 8, 5 and 2
                // pixels, shortest nearest the corner.
                if (x + y == 23 || x + y == 26 || x + y == 29) {
                    image.setPixelColor(x, y, ToQColor(kGripRidgeColor));
                }
            }
        }
        return image;
    }();
    return bitmap;
}

// The base constructor sets the parent before this class's event() can see a ParentChange, so both
// steps are called here. Nobody can be connected yet to hear the first ScrollbarSizeChanged.
SizeGrip::SizeGrip(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::SizeFDiagCursor);
    Attach();
    Layout();
}

void SizeGrip::Attach() {
    // form_ is a QPointer and reads null once the old parent is destroyed, so the filter is
    // removed only from a living widget.
    if (form_ != nullptr) {
        form_->removeEventFilter(this);
    }
    form_ = parentWidget();
    if (form_ != nullptr) {
        form_->installEventFilter(this);
    }
}

void SizeGrip::SetAutoZOrder(bool on) {
    autoZOrder_ = on;
    Layout();
}

void SizeGrip::readProperties(const QVariantMap& bag) {
    autoZOrder_ = bag.value("AutoZOrder", true).toBool();
    Attach();
    Layout();
}

QVariantMap SizeGrip::writeProperties() const {
    QVariantMap bag;
    if (!autoZOrder_) {
        bag.insert("AutoZOrder", false);
    }
    return bag;
}

void SizeGrip::Layout() {
    // Setting the geometry below can raise resizeEvent, which calls Layout again; the flag ends
    // that recursion.
    if (inLayout_) {
        return;
    }
    inLayout_ = true;
    if (autoZOrder_) {
        lower();
    }
    const int v = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int h = v;  // Qt has one extent for both orientations
    const bool changed = v != vScrollWidth_ || h != hScrollHeight_;
    vScrollWidth_ = v;
    hScrollHeight_ = h;
    if (form_ == nullptr) {
        resize(vScrollWidth_, hScrollHeight_);
    } else {
        // A 300 x 200 parent and an extent of 16 put the grip at 284, 184.
        setGeometry(form_->width() - vScrollWidth_, form_->height() - hScrollHeight_, vScrollWidth_,
                    hScrollHeight_);
    }
    update();
    if (changed) {
        emit ScrollbarSizeChanged(vScrollWidth_, hScrollHeight_);
    }
    inLayout_ = false;
}

// The parent already has its new size when the filter sees the event, and the event still goes on
// to the parent.
bool SizeGrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == form_ && event->type() == QEvent::Resize) {
        Layout();
    }
    return QWidget::eventFilter(watched, event);
}

bool SizeGrip::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::ParentChange:
            Attach();
            Layout();
            break;
        case QEvent::StyleChange:
        case QEvent::Show:
            Layout();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

// A size set from outside does not last: Layout puts the style's extent back.
void SizeGrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void SizeGrip::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(kGripBackColor));
    p.drawImage(0, 0, GripBitmap());
}

bool SizeGrip::DoSize(QWidget* window) {
    if (window == nullptr) {
        return false;
    }
    // The handle is null until the top-level window has a native window; the caller then gets
    // false.
    QWindow* handle = window->window()->windowHandle();
    return handle != nullptr && handle->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
}

// With a parent, a press emits no MouseDown, though moves and releases are still reported.
void SizeGrip::mousePressEvent(QMouseEvent* event) {
    const int button = ButtonValue(event->button());
    if (form_ == nullptr) {
        const QPointF pos = event->position();
        emit MouseDown(button, ShiftValue(event->modifiers()), static_cast<float>(pos.x()),
                       static_cast<float>(pos.y()));
        return;
    }
    // Without a window manager the system refuses; the grip then resizes the
    // window by the mouse itself.
    if (button == 1 && !DoSize(form_)) {
        drag_.Begin(this, Qt::BottomEdge | Qt::RightEdge, event->globalPosition());
    }
}

void SizeGrip::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    emit MouseMove(ButtonsValue(event->buttons()), ShiftValue(event->modifiers()),
                   static_cast<float>(pos.x()), static_cast<float>(pos.y()));
}

void SizeGrip::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    emit MouseUp(ButtonValue(event->button()), ShiftValue(event->modifiers()),
                 static_cast<float>(pos.x()), static_cast<float>(pos.y()));
}

}  // namespace skav::ui
