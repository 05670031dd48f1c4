/*
 * Draws a push button in three looks and turns mouse, keyboard and focus events into its signals.
 * Mouse buttons and the Space key share the press and release routines, which pick a look and then
 * emit. Look changes go through ApplyLook, which copies the chosen look into applied_, lays out
 * face, shadow and caption and asks for a repaint; paintEvent draws from that copy. autoDraw_
 * gates the look changes made by the event handlers, and a blink switches it off to hold the
 * pressed look. A polling timer restores the normal look once the pointer has left.
 */
#include "ui/controls/flat_button.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <algorithm>
#include <string>
#include <utility>

#include "core/platform/codepage.h"
#include "ui/controls/key_codes.h"
#include "ui/controls/win_input.h"

namespace skav::ui {

namespace {

// 120 twips at 15 per pixel, so 8 pixels.
constexpr int kMinSizePixels = 120 / kTwipsPerPixel;

// The outline of a face or shadow in its rectangle. Squares and circles take
// the shorter side and sit centred, as a drawn shape does.
QPainterPath ShapePath(int shape, const QRectF& bounds) {
    QRectF r = bounds;
    if (shape == kShapeSquare || shape == kShapeCircle || shape == kShapeRoundedSquare) {
        const double side = std::min(r.width(), r.height());
        // A 73 x 21 face gives a side of 21 starting 26 pixels in, since 36.5 - 10.5 = 26.
        r = QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    }
    QPainterPath path;
    switch (shape) {
        case kShapeOval:
        case kShapeCircle:
            path.addEllipse(r);
            break;
        case kShapeRoundedRectangle:
        case kShapeRoundedSquare: {
            const double radius = std::min(r.width(), r.height()) / 8;
            path.addRoundedRect(r, radius, radius);
            break;
        }
        default:
            path.addRect(r);
            break;
    }
    return path;
}

// Solid, inside solid and unknown values all end as SolidLine, which DrawShape paints as a filled
// ring instead of stroking with a pen.
Qt::PenStyle DashOf(int lineStyle) {
    switch (lineStyle) {
        case kLineDash:
            return Qt::DashLine;
        case kLineDot:
            return Qt::DotLine;
        case kLineDashDot:
            return Qt::DashDotLine;
        case kLineDashDotDot:
            return Qt::DashDotDotLine;
        default:
            return Qt::SolidLine;
    }
}

// One shape: the fill (any non-zero fill style is opaque), then the frame
// inside the bounds. Frames wider than a pixel are solid whatever the style.
void DrawShape(QPainter& p, int shape, const QRect& bounds, int fillStyle, OleColor fill,
               int lineStyle, int lineWidth, OleColor line) {
    if (bounds.isEmpty()) {
        return;
    }
    const QPainterPath outer = ShapePath(shape, bounds);
    if (fillStyle != 0) {
        p.fillPath(outer, ToQColor(fill));
    }
    if (lineStyle == kLineTransparent || lineWidth <= 0) {
        return;
    }
    const Qt::PenStyle dash = lineWidth == 1 ? DashOf(lineStyle) : Qt::SolidLine;
    if (dash == Qt::SolidLine) {
        const QRect inner = bounds.adjusted(lineWidth, lineWidth, -lineWidth, -lineWidth);
        // The frame is the outer shape minus the same shape shrunk by lineWidth on each side. When
        // nothing is left inside, as with width 4 on an 8 x 8 face, the whole shape takes the line
        // colour.
        QPainterPath ring = outer;
        if (!inner.isEmpty()) {
            ring = outer.subtracted(ShapePath(shape, inner));
        }
        p.fillPath(ring, ToQColor(line));
        return;
    }
    QPen pen(ToQColor(line), 0, dash);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The pen marks the pixel to the right of and below the path, so the outline is drawn one
    // pixel short on those sides to stay within the bounds.
    p.drawPath(ShapePath(shape, QRectF(bounds).adjusted(0, 0, -1, -1)));
}

float Twips(double pixels) {
    return static_cast<float>(pixels * kTwipsPerPixel);
}

// Returns 0 when the key has no text or its first character yields no byte, and keyPressEvent then
// raises no KeyPress. The unsigned cast keeps codes above 127 from turning negative.
int KeyAsciiOf(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.isEmpty()) {
        return 0;
    }
    const std::string cp1252 = Utf8ToCp1252(text.left(1).toStdString());
    return cp1252.empty() ? 0 : static_cast<unsigned char>(cp1252[0]);
}

}  // namespace

FlatButton::FlatButton(QWidget* parent) : QWidget(parent) {
    const QFont design = ThemeFont("Tahoma", 8.25);
    for (Look& look : looks_) {
        look.font = design;
    }
    // The order must match LookId, because the loop below uses the id as index into both arrays.
    const ButtonLookColors* colors[] = {&kButtonNormalColors, &kButtonOverColors,
                                        &kButtonDownColors};
    for (int id = kNormal; id <= kDown; ++id) {
        looks_[id].back = colors[id]->back;
        looks_[id].frame = colors[id]->frame;
        looks_[id].fore = colors[id]->fore;
    }
    applied_ = looks_[kNormal];
    if (parent != nullptr) {
        backColor_ = ToOleColor(parent->palette().color(parent->backgroundRole()));
    }

    // Qt no longer clears the background with this set, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves with no button held would not arrive and the mouse-over look would
    // not follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(kMinSizePixels, kMinSizePixels);
    setFont(design);
    resize(sizeHint());

    blinkTimer_.setSingleShot(true);
    connect(&blinkTimer_, &QTimer::timeout, this, &FlatButton::EndBlink);
    leaveTimer_.setInterval(1);
    connect(&leaveTimer_, &QTimer::timeout, this, &FlatButton::LeaveTick);
    UpdateAccessKey();
    Resize();
    // shown_ is still kNone here, so this passes the early return in Normal without bForce.
    Normal();
}

FlatButton::~FlatButton() = default;

// ---- layout and looks ----------------------------------------------------------

int FlatButton::EffectiveShadowDistance() const {
    // The default 30 twips give 2 pixels. At height 23 the cap is 7, and at the minimum height of
    // 8 it is 2.
    return std::min(shadowDistanceTwips_ / kTwipsPerPixel, height() / 3);
}

void FlatButton::Resize() {
    if (width() < kMinSizePixels || height() < kMinSizePixels) {
        // On a visible widget this re-enters Resize through resizeEvent. The nested call finds the
        // size large enough, so it does not recurse again.
        resize(std::max(width(), kMinSizePixels), std::max(height(), kMinSizePixels));
    }
    const int d = EffectiveShadowDistance();
    // Without any frame the face is one pixel larger each way, so the fill
    // reaches where the frame would have been.
    const int grow = (looks_[kNormal].borderStyle == 0 && looks_[kOver].borderStyle == 0 &&
                      looks_[kDown].borderStyle == 0)
                         ? 1
                         : 0;
    // With a shadow distance of 2, a 75 x 23 control gets a 73 x 21 face, or 74 x 22 when no look
    // has a frame.
    const QSize face(width() - d + grow, height() - d + grow);
    shadowRect_ = QRect(QPoint(d, d), face);
    faceRect_ = QRect(shown_ == kDown ? QPoint(d, d) : QPoint(0, 0), face);
    CentreCaption();
}

void FlatButton::CentreCaption() {
    captionSize_ = TextSize(applied_.font, caption_, true);
    // Pressed: centred on the shadow's rectangle; otherwise on the face.
    const QRect& on = shown_ == kDown ? shadowRect_ : faceRect_;
    captionPos_ = QPointF(on.left() + (on.width() - captionSize_.width()) / 2,
                          on.top() + (on.height() - captionSize_.height()) / 2);
    update();
}

void FlatButton::ApplyLook(LookId id) {
    // Must be set before Resize, which reads shown_ to place the face and the caption.
    shown_ = id;
    // This is a copy, so a value later changed in looks_ is painted only after the look is applied
    // again.
    applied_ = looks_[id];
    if (id == kOver) {
        setFont(looks_[kOver].font);
    }
    Resize();
    FocusRectRefresh();
}

void FlatButton::Normal(bool /*FromKey*/, bool bForce) {
    if (shown_ == kNormal && !bForce) {
        return;
    }
    ApplyLook(kNormal);
}

void FlatButton::MouseMove(bool bForce) {
    if (shown_ == kOver && !bForce) {
        return;
    }
    ApplyLook(kOver);
    // Skipped by the early return above when the look is already shown, which is why MoveRoutine
    // and showEvent start the timer themselves.
    leaveTimer_.start();
}

void FlatButton::MouseDown(bool bForce) {
    if (shown_ == kDown && !bForce) {
        return;
    }
    ApplyLook(kDown);
}

// Forces the current look through ApplyLook again, so values changed in looks_ since then take
// effect. Before any look has been shown it falls to the normal one.
void FlatButton::RedrawShownLook() {
    switch (shown_) {
        case kOver:
            MouseMove(true);
            break;
        case kDown:
            MouseDown(true);
            break;
        default:
            Normal(false, true);
            break;
    }
}

void FlatButton::FocusRectRefresh() {
    // The focus rectangle is part of every paint while it is due, so a
    // repaint draws or removes it.
    update();
}

void FlatButton::BlinkButton() {
    Blink({});
}

void FlatButton::Blink(std::function<void()> then) {
    if (blinkTimer_.isActive()) {
        EndBlink();  // a blink still showing ends before the next begins
    }
    if (blinkFrequency_ == 0) {
        if (then) {
            then();
        }
        return;
    }
    autoDrawBeforeBlink_ = autoDraw_;
    // Keeps mouse and Space handling from changing the look during the blink. It also hides the
    // focus rectangle, which paintEvent draws only while autoDraw_ is true.
    autoDraw_ = false;
    MouseDown();
    repaint();
    afterBlink_ = std::move(then);
    // The default frequency of 75 holds the pressed look for 150 ms.
    blinkTimer_.start(2 * blinkFrequency_);
}

void FlatButton::EndBlink() {
    blinkTimer_.stop();
    Normal();
    repaint();
    autoDraw_ = autoDrawBeforeBlink_;
    FocusRectRefresh();
    // The callback is moved out and the member cleared before the call, so a callback that starts
    // another blink can store its own without it being wiped afterwards.
    const std::function<void()> then = std::move(afterBlink_);
    afterBlink_ = nullptr;
    if (then) {
        then();
    }
}

void FlatButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(backColor_));
    const Look& look = applied_;
    if (shadowVisible_) {
        // The shadow is drawn before the face so that the face covers it, and its frame uses the
        // shadow colour so both outlines have the same extent.
        DrawShape(p, shape_, shadowRect_, look.backStyle, look.shadow, look.borderStyle,
                  look.frameWidth, look.shadow);
    }
    DrawShape(p, shape_, faceRect_, look.backStyle, look.back, look.borderStyle, look.frameWidth,
              look.frame);
    const QColor fore = isEnabled() ? ToQColor(look.fore) : SysColor(kColorGrayText);
    DrawText(p, captionPos_, caption_, look.font, fore, true);
    if (hasFocus_ && drawFocusRect_ && autoDraw_ && isEnabled()) {
        const int r = focusRectDistance_;
        // With distance 2 on a 75 x 23 control this spans (2, 2) to (72, 20), two pixels in from
        // every edge.
        DrawDottedFocusRect(p, QRect(QPoint(r, r), QPoint(width() - r - 1, height() - r - 1)));
    }
}

void FlatButton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Resize();
}

void FlatButton::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (autoDraw_) {
        MouseMove();  // the leave timer brings the normal look unless the pointer is here
        leaveTimer_.start();
    }
}

// ---- mouse --------------------------------------------------------------------

void FlatButton::PressRoutine(int button, int shift, float x, float y) {
    // keyPressEvent sets spaceDown_ only after its own call, so the first Space press gets through
    // while its auto-repeats and mouse presses during the hold stop here.
    if (spaceDown_) {
        return;
    }
    if (button == 1 && autoDraw_) {
        MouseDown();
    }
    emit MousDown(button, shift, x, y);
}

void FlatButton::MoveRoutine(int button, int shift, float x, float y) {
    if (!mouseInside_) {
        emit MouseEnter();
        mouseInside_ = true;
    }
    if (spaceDown_) {
        return;
    }
    if (button == 1 || button == 2 || button == 4) {
        // Moves keep arriving from outside the control while a button is held, so the position is
        // tested. A width of 75 pixels accepts x from 0 to 1125 twips.
        const bool inside = x >= 0 && x <= Twips(width()) && y >= 0 && y <= Twips(height());
        if (autoDraw_) {
            if (!inside) {
                Normal();
            } else if (button == 1) {
                MouseDown();
            } else {
                MouseMove();
            }
        }
    } else if (button == 0 && autoDraw_) {
        MouseMove();
    }
    leaveTimer_.start();
    emit MousMove(button, shift, x, y);
}

void FlatButton::ReleaseRoutine(int button, int shift, float x, float y) {
    // The keyboard's own release passes -1 as shift, so it gets past this test although spaceDown_
    // is still set.
    if (spaceDown_ && shift == 0) {
        return;
    }
    if (autoDraw_) {
        if (WidgetUnderMouse() == this) {
            MouseMove();
        } else {
            Normal();
        }
    }
    update();
    lastButton_ = button;
    if (shift != -1) {  // -1 marks the keyboard's release
        emit MousUp(button, shift, x, y);
    }
    FocusRectRefresh();
}

void FlatButton::ClickRoutine() {
    if (lastButton_ == 1) {
        emit Click();
    }
}

// Runs every millisecond while the timer is active. Once the pointer is elsewhere it stops itself
// and clears mouseInside_, so the next move raises MouseEnter again.
void FlatButton::LeaveTick() {
    if (WidgetUnderMouse() == this) {
        return;
    }
    if (autoDraw_) {
        Normal();
    }
    leaveTimer_.stop();
    mouseInside_ = false;
    emit MouseLeave();
}

void FlatButton::mousePressEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    PressRoutine(ButtonValue(event->button()), ShiftValue(event->modifiers()), Twips(pos.x()),
                 Twips(pos.y()));
}

void FlatButton::mouseDoubleClickEvent(QMouseEvent* /*event*/) {
    // The second press of a double click is no press of its own: its release
    // raises MousUp but no second Click.
    doubleClicked_ = true;
}

void FlatButton::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    MoveRoutine(ButtonsValue(event->buttons()), ShiftValue(event->modifiers()), Twips(pos.x()),
                Twips(pos.y()));
}

void FlatButton::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    // Has to come before ClickRoutine, which reads the lastButton_ stored here and clicks only for
    // the left button.
    ReleaseRoutine(ButtonValue(event->button()), ShiftValue(event->modifiers()), Twips(pos.x()),
                   Twips(pos.y()));
    // A click counts only when the button comes up over the control.
    if (rect().contains(pos.toPoint()) && !doubleClicked_) {
        ClickRoutine();
    }
    doubleClicked_ = false;
}

// ---- keyboard and focus ----------------------------------------------------------

void FlatButton::keyPressEvent(QKeyEvent* event) {
    const int key = VirtualKey(*event);
    if (key == kKeySpace) {
        PressRoutine(1, 0, 0, 0);
        spaceDown_ = true;
        // Arms the blinking click that keyReleaseEvent completes; losing focus in between disarms
        // it.
        keyClickArmed_ = raiseClickByKey_;
    }
    if (const int ascii = KeyAsciiOf(*event); ascii != 0) {
        emit KeyPress(ascii);
    }
    // Enter clicks on the press itself, without a blink.
    if (key == kKeyEnter && raiseClickByKey_) {
        emit Click();
    }
    // Arrow keys move the focus only when keys do not raise clicks: Left and Up go back, Right and
    // Down go forward.
    if (!raiseClickByKey_) {
        if (key == kKeyLeft || key == kKeyUp) {
            focusNextPrevChild(false);
        } else if (key == kKeyRight || key == kKeyDown) {
            focusNextPrevChild(true);
        }
    }
    event->accept();
}

void FlatButton::keyReleaseEvent(QKeyEvent* event) {
    // Auto-repeat can send releases while the key is still held; only the real one may end the
    // press.
    if (event->isAutoRepeat()) {
        return;
    }
    const int key = VirtualKey(*event);
    if (key == kKeySpace) {
        ReleaseRoutine(0, -1, 0, 0);
        // Here Space clicks at once. With raiseClickByKey_ set, the click waits for the blink
        // below instead.
        if (!raiseClickByKey_) {
            emit Click();
        }
    }
    spaceDown_ = false;
    emit KeyUp(key, ShiftValue(event->modifiers()));
    // A Space that went down and up on the control clicks it like a push
    // button: the blink, then Enter's key code, then the click.
    if (key == kKeySpace && keyClickArmed_ && raiseClickByKey_) {
        keyClickArmed_ = false;
        // Capturing this is sound because the callback is stored in the button and run by its own
        // timer, so it cannot outlive the button.
        Blink([this] {
            emit KeyDown(kKeyEnter, 0);
            emit Click();
        });
    }
    event->accept();
}

void FlatButton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    hasFocus_ = true;
    if (!isEnabled()) {
        // A disabled button hands the focus on to the next widget instead of keeping it.
        focusNextPrevChild(true);
        return;
    }
    RedrawShownLook();
}

void FlatButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    hasFocus_ = false;
    keyClickArmed_ = false;
    if (isEnabled()) {
        RedrawShownLook();
    }
}

void FlatButton::UpdateAccessKey() {
    // A caption such as "&Save" yields Alt+S; one without a marked letter yields an empty
    // sequence, and any earlier shortcut is deleted.
    const QKeySequence key = QKeySequence::mnemonic(caption_);
    if (key.isEmpty()) {
        delete accessKey_;
        accessKey_ = nullptr;
        return;
    }
    if (accessKey_ == nullptr) {
        // Created once and owned by the button. Later captions only change its key, so the
        // connection is made a single time.
        accessKey_ = new QShortcut(this);
        connect(accessKey_, &QShortcut::activated, this, [this] {
            if (isEnabled()) {
                emit Click();
            }
        });
    }
    accessKey_->setKey(key);
}

}  // namespace skav::ui
