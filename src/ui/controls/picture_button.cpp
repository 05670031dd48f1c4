/*
 * Draws a button from one of six looks and moves between them as the pointer, the mouse buttons
 * and the value change. state_ selects the look and says whether the button is on; the mouse
 * handlers, SetValue and OverTick change it and then call DrawButton, which prepares the caption's
 * place and requests the repaint that paintEvent carries out. A timer started by mouse moves
 * notices when the pointer has gone. Two tables describe the stored looks and switches, so that
 * reading and writing the property bag use the same keys and defaults.
 */
#include "ui/controls/picture_button.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include "ui/controls/win_input.h"

namespace skav::ui {

namespace {

// Property-name suffixes of the six states, in state order 1..6.
#define SKAV_PICTURE_BUTTON_LOOK_NAME(state, name) #name,
// Built from the shared list of looks, so entry i belongs to looks_[i], which is state i + 1.
constexpr const char* kStateNames[] = {SKAV_PICTURE_BUTTON_LOOKS(SKAV_PICTURE_BUTTON_LOOK_NAME)};
#undef SKAV_PICTURE_BUTTON_LOOK_NAME

QFont DefaultFont() {
    return ThemeFont("Tahoma", 8.25);
}

}  // namespace

// The stored properties of one look: the key prefix, how the value is read
// from and written to the look, and the default a bag leaves out.
struct PictureButton::LookColumn {
    const char* prefix;
    QVariant (*get)(const Look&);
    void (*set)(Look&, const QVariant&);
    bool (*isDefault)(const Look&);
};

// A key is the prefix plus a state name. Reading passes an invalid QVariant for a missing key, and
// each setter turns that into the value its isDefault accepts; the two must agree, or a property
// left out on writing would come back changed.
const PictureButton::LookColumn PictureButton::kLookColumns[] = {
    {"Pic", [](const Look& l) { return QVariant(l.picture); },
     [](Look& l, const QVariant& v) { l.picture = v.value<QPixmap>(); },
     [](const Look& l) { return l.picture.isNull(); }},
    {"Font", [](const Look& l) { return QVariant(l.font); },
     [](Look& l, const QVariant& v) { l.font = v.isValid() ? v.value<QFont>() : DefaultFont(); },
     [](const Look& l) { return l.font == DefaultFont(); }},
    {"ForeColor", [](const Look& l) { return QVariant(l.fore); },
     [](Look& l, const QVariant& v) { l.fore = v.isValid() ? v.toInt() : 0; },
     [](const Look& l) { return l.fore == 0; }},
};

// The stored switches, with the value a missing key reads as.
const PictureButton::FlagProperty PictureButton::kFlags[] = {
    {"HasCaptionOff", &PictureButton::hasCaptionOff_, true},
    {"HasCaptionOn", &PictureButton::hasCaptionOn_, true},
    {"Extended", &PictureButton::extended_, false},
    {"HasFocusRect", &PictureButton::hasFocusRect_, false},
};

PictureButton::PictureButton(QWidget* parent) : QWidget(parent) {
    for (Look& look : looks_) {
        look.font = DefaultFont();
    }
    // Tells Qt not to clear the background first, so paintEvent has to fill the whole widget
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is held and the hover looks would never
    // appear.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    overTimer_.setInterval(15);
    connect(&overTimer_, &QTimer::timeout, this, &PictureButton::OverTick);
    DrawButton();
}

// States count from 1 and looks_ from 0, hence the minus one here and wherever a look is fetched
// by state.
void PictureButton::SetPicture(State state, const QPixmap& picture) {
    looks_[state - 1].picture = picture;
    DrawButton();
}

void PictureButton::SetFont(State state, const QFont& font) {
    looks_[state - 1].font = font;
    DrawButton();
}

void PictureButton::SetForeColor(State state, OleColor color) {
    looks_[state - 1].fore = color;
    DrawButton();
}

void PictureButton::SetFocusDistance(int pixels) {
    focusDistance_ = pixels;
    DrawButton();
}

void PictureButton::SetHasCaptionOff(bool on) {
    hasCaptionOff_ = on;
    DrawButton();
}

void PictureButton::SetHasCaptionOn(bool on) {
    hasCaptionOn_ = on;
    DrawButton();
}

void PictureButton::SetExtended(bool on) {
    extended_ = on;
    DrawButton();
}

void PictureButton::SetCaption(const QString& caption) {
    caption_ = caption;
    // Distinguishes a caption that was set, even to an empty text, from one that never was.
    captionSet_ = true;
    DrawButton();
}

void PictureButton::SetHasFocusRect(bool on) {
    hasFocusRect_ = on;
    DrawButton();
}

// Only the resting states switch at once. While the button is hovered or pressed, its look stays
// as it is and just value_ changes.
void PictureButton::SetValue(bool on) {
    value_ = on;
    if (!on && state_ == UpOn) {
        state_ = UpOff;
    } else if (on && state_ == UpOff) {
        state_ = UpOn;
    }
    DrawButton();
}

void PictureButton::SetMouseIcon(const QPixmap& icon) {
    mouseIcon_ = icon;
    setCursor(PointerCursor(mousePointer_, mouseIcon_));
}

void PictureButton::SetMousePointer(int pointer) {
    mousePointer_ = pointer;
    if (pointer == 0) {
        // Pointer 0 drops the button's own cursor, so the parent's shows again.
        unsetCursor();
    } else {
        setCursor(PointerCursor(mousePointer_, mouseIcon_));
    }
}

void PictureButton::SetEnabled(bool on) {
    setEnabled(on);
    DrawButton();
}

void PictureButton::readProperties(const QVariantMap& bag) {
    focusDistance_ = bag.value("FocusDistance", 2).toInt();
    for (int i = 0; i < 6; ++i) {
        const QString name = QString::fromLatin1(kStateNames[i]);
        for (const LookColumn& column : kLookColumns) {
            column.set(looks_[i], bag.value(QString::fromLatin1(column.prefix) + name));
        }
    }
    for (const FlagProperty& flag : kFlags) {
        this->*flag.member = bag.value(flag.key, flag.missing).toBool();
    }
    captionSet_ = bag.contains("Caption");
    caption_ = bag.value("Caption").toString();
    SetValue(bag.value("Value", false).toBool());
    // Assigned before SetMousePointer, which builds the cursor from this icon.
    mouseIcon_ = bag.value("MouseIcon").value<QPixmap>();
    SetMousePointer(bag.value("MousePointer", 0).toInt());
    SetEnabled(bag.value("Enabled", true).toBool());
}

// Stores only what differs from the defaults, so each default here has to match the one in
// readProperties. A changed default would also change what existing bags mean.
QVariantMap PictureButton::writeProperties() const {
    QVariantMap bag;
    const auto put = [&bag](const QString& key, const QVariant& value, bool isDefault) {
        if (!isDefault) {
            bag.insert(key, value);
        }
    };
    put("FocusDistance", focusDistance_, focusDistance_ == 2);
    for (int i = 0; i < 6; ++i) {
        const QString name = QString::fromLatin1(kStateNames[i]);
        for (const LookColumn& column : kLookColumns) {
            put(QString::fromLatin1(column.prefix) + name, column.get(looks_[i]),
                column.isDefault(looks_[i]));
        }
    }
    for (const FlagProperty& flag : kFlags) {
        put(flag.key, this->*flag.member, this->*flag.member == flag.missing);
    }
    // A caption equal to the object name is left out of the bag.
    put("Caption", Caption(), Caption() == objectName());
    put("Value", value_, !value_);
    put("MouseIcon", mouseIcon_, mouseIcon_.isNull());
    put("MousePointer", mousePointer_, mousePointer_ == 0);
    put("Enabled", isEnabled(), isEnabled());
    return bag;
}

// ---- drawing ------------------------------------------------------------------

void PictureButton::DrawButton() {
    const Look& look = looks_[state_ - 1];
    captionVisible_ = IsOn(state_) ? hasCaptionOn_ : hasCaptionOff_;
    // The caption is as high as "#p" in the state's font, full width,
    // centred vertically.
    const double height = QFontMetricsF(look.font).height();
    // In a button 40 pixels high with a font height of 14, the caption starts at (40 - 14) / 2 =
    // 13.
    captionRect_ = QRectF(0, (this->height() - height) / 2, width(), height);
    update();
}

void PictureButton::paintEvent(QPaintEvent* /*event*/) {
    const Look& look = looks_[state_ - 1];
    QPainter p(this);
    p.fillRect(rect(), SysColor(kColorButtonFace));
    if (!look.picture.isNull()) {
        p.drawPixmap(0, 0, look.picture);  // at its own size, not scaled
    }
    if (captionVisible_) {
        const QString text = Caption();
        const QSizeF size = TextSize(look.font, text);
        const QColor color = isEnabled() ? ToQColor(look.fore) : SysColor(kColorGrayText);
        DrawText(p, QPointF((width() - size.width()) / 2, captionRect_.top()), text, look.font,
                 color);
    }
    if (hasFocus_ && hasFocusRect_) {
        const int d = focusDistance_;
        // Both corners are inclusive, hence the extra minus one: at width 100 and distance 2 the
        // rectangle runs from 2 to 97, leaving two pixels free on either side.
        DrawDottedFocusRect(p, QRect(QPoint(d, d), QPoint(width() - d - 1, height() - d - 1)));
    }
}

void PictureButton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    DrawButton();
}

void PictureButton::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    DrawButton();
}

// ---- mouse ----------------------------------------------------------------------

bool PictureButton::UnderPointer() {
    // Asks for the widget really under the pointer, since Qt keeps sending moves and the release
    // to the pressed widget even when the pointer is outside it.
    return WidgetUnderMouse() == this;
}

void PictureButton::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    const int button = ButtonsValue(event->buttons());
    const int shift = ShiftValue(event->modifiers());
    // Set until OverTick clears it, so MouseEnter goes out once per visit.
    if (!mouseInside_) {
        mouseInside_ = true;
        emit MouseEnter();
    }
    if (state_ == UpOn || state_ == UpOff) {
        if (!UnderPointer()) {
            return;
        }
        const bool on = state_ == UpOn;
        // Dragging back in with the left button held goes straight to the pressed look, because
        // OverTick put the button to rest when the pointer left.
        if (event->buttons().testFlag(Qt::LeftButton)) {
            state_ = on ? DownOn : DownOff;
        } else {
            state_ = on ? OverOn : OverOff;
        }
        overTimer_.start();
        DrawButton();
    }
    emit MouseMove(button, shift, static_cast<float>(pos.x()), static_cast<float>(pos.y()));
}

void PictureButton::mousePressEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    const int button = ButtonValue(event->button());
    if (button == 1) {
        if (state_ == OverOn) {
            state_ = DownOn;
        } else if (state_ == OverOff) {
            state_ = DownOff;
        }
        DrawButton();
    }
    // Kept for mouseDoubleClickEvent, which uses the first press to decide whether to react.
    lastButton_ = button;
    emit MouseDown(button, ShiftValue(event->modifiers()), static_cast<float>(pos.x()),
                   static_cast<float>(pos.y()));
}

// Qt delivers this in place of a second press. The base class would pass it on to mousePressEvent
// and so emit MouseDown; this override only restores the pressed look.
void PictureButton::mouseDoubleClickEvent(QMouseEvent* /*event*/) {
    // The second press of a double click: back to pressing, without events.
    if (lastButton_ != 1) {
        return;
    }
    if (state_ == OverOn || state_ == DownOn) {
        state_ = DownOn;
    } else if (state_ == OverOff || state_ == DownOff) {
        state_ = DownOff;
    }
    DrawButton();
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    const int button = ButtonValue(event->button());
    // Read once before any signal goes out, so a MouseUp handler that moves or hides widgets can't
    // affect whether Click follows.
    const bool over = UnderPointer();
    if (!extended_) {
        if (state_ == DownOn) {
            state_ = over ? OverOn : UpOn;
        } else if (state_ == DownOff) {
            state_ = over ? OverOff : UpOff;
        }
    } else {
        // In extended mode a release over the button toggles it: DownOn becomes OverOff, DownOff
        // becomes OverOn. A release elsewhere returns to rest with the on state unchanged.
        if (over) {
            switch (state_) {
                case DownOn:
                    state_ = OverOff;
                    break;
                case DownOff:
                    state_ = OverOn;
                    break;
                case UpOn:
                    state_ = UpOff;
                    break;
                case UpOff:
                    state_ = UpOn;
                    break;
                default:
                    break;
            }
        } else if (state_ == DownOn) {
            state_ = UpOn;
        } else if (state_ == DownOff) {
            state_ = UpOff;
        }
        // Updated before MouseUp and Click, so their handlers already see the new value. Without
        // extended mode a click leaves value_ alone.
        value_ = IsOn(state_);
    }
    DrawButton();
    emit MouseUp(button, ShiftValue(event->modifiers()), static_cast<float>(pos.x()),
                 static_cast<float>(pos.y()));
    if (over && button == 1) {
        emit Click();
    }
}

// Polled every 15 ms while the timer runs. Once the pointer is gone, the button returns to rest in
// its on or off state, the timer stops until the next move starts it, and clearing mouseInside_
// lets the next visit emit MouseEnter again.
void PictureButton::OverTick() {
    if (UnderPointer()) {
        return;
    }
    if (state_ == OverOn || state_ == DownOn) {
        state_ = UpOn;
    } else if (state_ == OverOff || state_ == DownOff) {
        state_ = UpOff;
    }
    DrawButton();
    overTimer_.stop();
    mouseInside_ = false;
    emit MouseLeave();
}

void PictureButton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Kept for paintEvent, which draws the dotted rectangle only if hasFocusRect_ is on as well.
    hasFocus_ = true;
    DrawButton();
}

void PictureButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    hasFocus_ = false;
    DrawButton();
}

}  // namespace skav::ui
