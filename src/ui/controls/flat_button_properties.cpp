// FlatButton's properties: the setters with what each redraws, and the stored
// property bag.

#include "ui/controls/flat_button.h"

#include <algorithm>

namespace skav::ui {

// ---- properties -------------------------------------------------------------

void FlatButton::SetDrawFocusRect(bool on) {
    drawFocusRect_ = on;
    update();
}

void FlatButton::SetFocusRectDistance(int pixels) {
    focusRectDistance_ = pixels;
    update();
}

// The font is stored in the pressed look, and copied into applied_, the values on show, only while
// that look is showing. The caption is then centred anew because its extent depends on the font.
// With another look showing, nothing visible changes and no redraw is asked for.
void FlatButton::SetFontMouseDown(const QFont& font) {
    looks_[kDown].font = font;
    if (shown_ == kDown) {
        applied_.font = font;
        CentreCaption();
    }
}

void FlatButton::SetFontMouseMove(const QFont& font) {
    looks_[kOver].font = font;
    if (shown_ == kOver) {
        applied_.font = font;
        CentreCaption();
    }
}

void FlatButton::SetFontNormal(const QFont& font) {
    looks_[kNormal].font = font;
    if (shown_ == kNormal) {
        applied_.font = font;
        CentreCaption();
    }
}

// Unlike the frame and back colours below, which need just update(), a new shadow goes through
// Normal(false, true), the same call that ends readProperties.
void FlatButton::SetShadowColorNormal(OleColor c) {
    looks_[kNormal].shadow = c;
    if (shown_ == kNormal) {
        applied_.shadow = c;
        Normal(false, true);
    }
}

void FlatButton::SetFrameColorNormal(OleColor c) {
    looks_[kNormal].frame = c;
    if (shown_ == kNormal) {
        applied_.frame = c;
        update();
    }
}

void FlatButton::SetBackColorNormal(OleColor c) {
    looks_[kNormal].back = c;
    if (shown_ == kNormal) {
        applied_.back = c;
        update();
    }
}

// One colour for the whole button, apart from the back colour each look has, so no check of shown_
// is needed.
void FlatButton::SetBackColor(OleColor c) {
    backColor_ = c;
    update();
}

// Values below 1 become 1, so the 0 that readProperties passes for a missing key ends up as style
// 1. No repaint is requested here.
void FlatButton::SetFocusBorderStyle(int style) {
    focusBorderStyle_ = std::max(style, 1);
}

void FlatButton::SetFocusBorderWidth(int width) {
    focusBorderWidth_ = std::max(width, 1);
}

void FlatButton::SetBorderStyleNormal(int s) {
    looks_[kNormal].borderStyle = s;
    // Resize stays outside this test: the size of the face depends on the frames of the other
    // looks too, so it can change while another look is showing.
    if (shown_ == kNormal) {
        applied_.borderStyle = s;
    }
    Resize();  // the face grows by a pixel when no look has a frame
}

void FlatButton::SetShape(int shape) {
    shape_ = shape;
    update();
}

// The access key is refreshed from the new text before the caption is centred.
void FlatButton::SetCaption(const QString& caption) {
    caption_ = caption;
    UpdateAccessKey();
    CentreCaption();
}

void FlatButton::SetShadowVisible(bool on) {
    shadowVisible_ = on;
    update();
}

void FlatButton::SetEnabled(bool on) {
    // Qt's own setEnabled comes first, so Normal() already runs with the new state. update()
    // follows in either case, since with autoDraw_ off nothing else here asks for a repaint.
    setEnabled(on);
    if (autoDraw_) {
        Normal();
    }
    update();
}

// Takes pixels but stores twips: 4 is kept as 4 * kTwipsPerPixel, and a negative distance as 0.
void FlatButton::SetShadowDistance(int pixels) {
    shadowDistanceTwips_ = std::max(pixels, 0) * kTwipsPerPixel;
    Resize();
}

void FlatButton::SetForeColorMouseDown(OleColor c) {
    looks_[kDown].fore = c;
    Resize();
}

void FlatButton::SetForeColorNormal(OleColor c) {
    looks_[kNormal].fore = c;
    if (shown_ == kNormal) {
        applied_.fore = c;
        update();
    }
}

void FlatButton::SetTop(int twips) {
    move(x(), TwipsToPixels(twips));
}

void FlatButton::SetLeft(int twips) {
    move(TwipsToPixels(twips), y());
}

// The lower-case resize() is Qt's and works in pixels; Resize() is the button's own and must
// follow it, so that it sees the new size.
void FlatButton::SetHeight(int twips) {
    resize(width(), TwipsToPixels(twips));
    Resize();
}

void FlatButton::SetWidth(int twips) {
    resize(TwipsToPixels(twips), height());
    Resize();
}

void FlatButton::SetVisible(bool on) {
    // Set before setVisible because Qt looks at the attribute while showing the widget.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setVisible(on);
}

// ---- stored properties -------------------------------------------------------

// The stored per-look values: the key of each look (normal, over, down), the
// field and what a missing key reads as.
struct FlatButton::LookField {
    // Indexed by look id, so kNormal, kOver and kDown have to stay 0, 1 and 2 in that order.
    const char* keys[3];
    // A pointer to an int member lets one loop serve colours, widths and styles alike.
    int Look::*field;
    int missing[3];
};
// Drives both readProperties and writeProperties, so a new row is loaded and saved at once. A
// renamed key makes bags saved under the old one read as missing. Empty braces stand for three
// zeros; a missing "BackStyleMouseDown" reads as 5, the other two back styles as 0.
const FlatButton::LookField FlatButton::kLookFields[] = {
    {{"FrameWidthNormal", "FrameWidthMouseOver", "FrameWidthMouseDown"}, &Look::frameWidth, {}},
    {{"ShadowColorNormal", "ShadowColorMouseMove", "ShadowColorMouseDown"}, &Look::shadow, {}},
    {{"FrameColorNormal", "FrameColorMouseMove", "FrameColorMouseDown"}, &Look::frame, {}},
    {{"BackColorNormal", "BackColorMouseMove", "BackColorMouseDown"}, &Look::back, {}},
    {{"ForeColorNormal", "ForeColorMouseMove", "ForeColorMouseDown"}, &Look::fore, {}},
    {{"BackStyleNormal", "BackStyleMouseMove", "BackStyleMouseDown"}, &Look::backStyle, {0, 0, 5}},
    {{"BorderStyleNormal", "BorderStyleMouseMove", "BorderStyleMouseDown"},
     &Look::borderStyle,
     {0, 0, 5}},
};
// Fonts are kept out of kLookFields because that table holds int members only; the index is again
// the look id.
const char* const FlatButton::kFontKeys[3] = {"FontNormal", "FontMouseMove", "FontMouseDown"};

// The stored values kept as they are, with what a missing key reads as.
const FlatButton::FlagField FlatButton::kFlagFields[] = {
    {"RaiseClickByKeyEvent", &FlatButton::raiseClickByKey_, true},
    {"AutoDrawButton", &FlatButton::autoDraw_, true},
    {"DrawFocusRect", &FlatButton::drawFocusRect_, true},
    {"ShadowVisible", &FlatButton::shadowVisible_, true},
};
const FlatButton::IntField FlatButton::kIntFields[] = {
    {"FocusRectDistance", &FlatButton::focusRectDistance_, 2},
    {"FocusColor", &FlatButton::focusColor_, 0},
    {"BlinkFrequency", &FlatButton::blinkFrequency_, 75},
    {"Shape", &FlatButton::shape_, 0},
};

// Members are mostly written directly, without the setters' redraws, and the access key, layout
// and look are brought up to date once at the end.
void FlatButton::readProperties(const QVariantMap& bag) {
    // The default applies only to an absent key; a value that is present but not convertible reads
    // as 0.
    const auto intOf = [&bag](const char* key, int missing) {
        return bag.contains(key) ? bag.value(key).toInt() : missing;
    };
    for (const FlagField& f : kFlagFields) {
        this->*f.member = bag.contains(f.key) ? bag.value(f.key).toBool() : f.missing;
    }
    for (const IntField& f : kIntFields) {
        this->*f.member = intOf(f.key, f.missing);
    }
    for (int id = kNormal; id <= kDown; ++id) {
        for (const LookField& f : kLookFields) {
            looks_[id].*f.field = intOf(f.keys[id], f.missing[id]);
        }
        // A missing font is the caption's current one.
        const QVariant font = bag.value(kFontKeys[id]);
        // The loop leaves applied_ alone, so every look without a stored font falls back to the
        // same one.
        looks_[id].font =
            font.canConvert<QFont>() && font.isValid() ? font.value<QFont>() : applied_.font;
    }
    // A missing key keeps the present colour instead of resetting it to a fixed default.
    backColor_ = intOf("BackColor", backColor_);
    SetFocusBorderStyle(intOf("FocusBorderStyle", 0));
    SetFocusBorderWidth(intOf("FocusBorderWidth", 0));
    caption_ = bag.value("Caption").toString();
    setEnabled(bag.contains("Enabled") ? bag.value("Enabled").toBool() : true);
    shadowDistanceTwips_ = std::max(intOf("ShadowDistance", 0), 0) * kTwipsPerPixel;
    UpdateAccessKey();
    Resize();
    Normal(false, true);
}

// Writes every property, defaults included. ShadowDistance has to be in pixels here, since
// readProperties multiplies it by kTwipsPerPixel.
QVariantMap FlatButton::writeProperties() const {
    QVariantMap bag{
        {"BackColor", backColor_},
        {"FocusBorderStyle", focusBorderStyle_},
        {"FocusBorderWidth", focusBorderWidth_},
        {"Caption", caption_},
        {"Enabled", isEnabled()},
        {"ShadowDistance", ShadowDistance()},
    };
    for (const FlagField& f : kFlagFields) {
        bag.insert(f.key, this->*f.member);
    }
    for (const IntField& f : kIntFields) {
        bag.insert(f.key, this->*f.member);
    }
    for (int id = kNormal; id <= kDown; ++id) {
        for (const LookField& f : kLookFields) {
            bag.insert(f.keys[id], looks_[id].*f.field);
        }
        bag.insert(kFontKeys[id], looks_[id].font);
    }
    return bag;
}

}  // namespace skav::ui
