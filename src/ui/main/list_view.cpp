/*
 * Presents a list's back buffer and passes Qt's input on to the virtual On... handlers of the
 * derived list. Draw, also left to the derived class, paints the rows into Canvas; paintEvent
 * merely copies that buffer, so a change shows up only after a new painting. The scroll bar takes
 * part through ScrollRows: each change writes the bound offset and calls Draw.
 */
#include "ui/main/list_view.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <exception>

#include "ui/controls/device_image.h"
#include "ui/controls/win_input.h"
#include "ui/main/list_style.h"

namespace skav::ui {

namespace {

// The handlers keep the state they reached when something fails; an
// exception never leaves an event handler.
template <typename F>
void Trapped(F&& handler) {
    try {
        handler();
    } catch (const std::exception&) {
    }
}

}  // namespace

ListView::ListView(QWidget* parent) : QWidget(parent), scrollBar_(new ListScrollBar(this)) {
    // Qt no longer erases the background before a paint, so paintEvent has to do the covering
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt reports moves only while a button is held, and rows would not react to
    // a hovering pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    scrollBar_->hide();
    scrollBar_->installEventFilter(this);
    PlaceScrollBar();
}

void ListView::ScrollRows(int& offset) {
    // The callback keeps a reference to the caller's variable, which must therefore outlive it. A
    // second call replaces the earlier binding.
    scrollBar_->Change = [this, &offset](int value) {
        offset = value;
        Draw();
    };
}

void ListView::ScrollRowIntoView(int pos, int offset) {
    if (pos < 1) {
        return;
    }
    // A row cut off at the top is aligned with the top edge, one cut off below with the bottom
    // edge. In a list 100 high at offset 0, row 4 ends at 120, so the value becomes 100 - 120 =
    // -20.
    if (RowTop(pos, offset) < 0) {
        scrollBar_->SetValue(-(pos - 1) * kRowHeight);
    } else if (pos * kRowHeight + offset > InnerHeight()) {
        scrollBar_->SetValue(InnerHeight() - pos * kRowHeight);
    }
}

QImage& ListView::Canvas() {
    // A replaced buffer loses its rows and starts in the background colour, so the list has to be
    // drawn again.
    if (!FitsDevice(buffer_, *this, size())) {
        buffer_ = DeviceImage(*this, size());
        buffer_.fill(ToQColor(kListBackground));
    }
    return buffer_;
}

void ListView::Clear() {
    QImage& canvas = Canvas();
    canvas.fill(ToQColor(kListBackground));
    // A QPainter cannot work on a null image, so the picture is skipped when there is no canvas.
    if (!background_.isNull() && !canvas.isNull()) {
        QPainter painter(&canvas);
        painter.drawImage(0, 0, background_);
    }
}

int ListView::MarkLeft() const {
    // Uses the bar's width whether or not it is shown, so marks keep their place when the bar
    // comes and goes.
    return width() - scrollBar_->sizeHint().width() - kMarkSize - 4;
}

QString ListView::ToolTipAt(QPoint) const {
    return {};
}

bool ListView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QString tip;
        // If the lookup throws, the tip stays empty and a tooltip still on screen is hidden.
        Trapped([&] { tip = IsOverList(help->pos()) ? ToolTipAt(help->pos()) : QString(); });
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
    }
    return QWidget::event(event);
}

bool ListView::IsOverList(const QPoint& pos) const {
    // While the bar is not shown, its strip counts as part of the rows.
    return rect().contains(pos) && !(scrollBar_->Shown() && scrollBar_->geometry().contains(pos));
}

void ListView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Nothing has asked for the canvas yet, so there is only the plain background to show.
    if (buffer_.isNull()) {
        painter.fillRect(rect(), ToQColor(kListBackground));
        return;
    }
    painter.drawImage(0, 0, buffer_);
}

void ListView::resizeEvent(QResizeEvent*) {
    PlaceScrollBar();
}

void ListView::PlaceScrollBar() {
    const int barWidth = scrollBar_->sizeHint().width();
    scrollBar_->setGeometry(width() - barWidth, 0, barWidth, height());
}

void ListView::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // Set before the handler runs, so a failing handler does not cost the click that follows
        // on release.
        leftPressed_ = true;
    }
    Trapped([&] {
        OnMouseDown(ButtonValue(event->button()), ShiftValue(event->modifiers()), pos.x(), pos.y());
    });
}

// A quick second press is a press like any other, so ticking rows in quick
// succession never loses a tick.
void ListView::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void ListView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !leftPressed_) {
        return;
    }
    // Cleared before the position is tested: a release outside the list ends the press without a
    // click.
    leftPressed_ = false;
    if (rect().contains(event->position().toPoint())) {
        Trapped([&] { OnClick(); });
    }
}

void ListView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    Trapped([&] {
        OnMouseMove(ButtonsValue(event->buttons()), ShiftValue(event->modifiers()), pos.x(),
                    pos.y(), IsOverList(pos));
    });
}

void ListView::leaveEvent(QEvent*) {
    Trapped([&] { OnMouseMove(0, 0, -1, -1, false); });
}

void ListView::keyPressEvent(QKeyEvent* event) {
    // The base handler is not called, so an unused key stays accepted and does not travel on to
    // the parent.
    Trapped([&] { OnKeyDown(VirtualKey(*event), ShiftValue(event->modifiers())); });
}

void ListView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    Trapped([&] { OnGotFocus(); });
}

bool ListView::eventFilter(QObject* watched, QEvent* event) {
    // Moving onto the bar leaves the rows: Qt sends the list no leave event
    // for its own child.
    if (watched == scrollBar_ && event->type() == QEvent::Enter) {
        Trapped([&] { OnMouseMove(0, 0, -1, -1, false); });
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace skav::ui
