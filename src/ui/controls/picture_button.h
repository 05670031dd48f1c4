#pragma once
// PictureButton: the picture button. It shows one of six pictures, by whether the
// pointer is away, over it or pressing it and whether the button is on or off;
// each of the six looks has its own caption font and colour, and one flag per
// side decides whether the caption shows. Plain buttons stay off and raise
// Click; in toggle mode (Extended) each click switches the side and Value
// follows. Mouse coordinates are pixels; colours &H00BBGGRR values.

#include <QFont>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include "ui/controls/ui_theme.h"

// The six looks in state order: the state and the name its properties end
// with ("Pic" + name, "Font" + name, "ForeColor" + name).
#define SKAV_PICTURE_BUTTON_LOOKS(X) \
    X(UpOn, MouseUpOn)               \
    X(OverOn, MouseOverOn)           \
    X(DownOn, MouseDownOn)           \
    X(UpOff, MouseUpOff)             \
    X(OverOff, MouseOverOff)         \
    X(DownOff, MouseDownOff)

namespace skav::ui {

class PictureButton : public QWidget {
    Q_OBJECT

public:
    enum State { UpOn = 1, OverOn = 2, DownOn = 3, UpOff = 4, OverOff = 5, DownOff = 6 };

    explicit PictureButton(QWidget* parent = nullptr);

    // The look of a state (1..6).
    QPixmap Picture(State state) const { return looks_[state - 1].picture; }
    void SetPicture(State state, const QPixmap& picture);
    QFont Font(State state) const { return looks_[state - 1].font; }
    void SetFont(State state, const QFont& font);
    OleColor ForeColor(State state) const { return looks_[state - 1].fore; }
    void SetForeColor(State state, OleColor color);

    int FocusDistance() const { return focusDistance_; }
    void SetFocusDistance(int pixels);
    // The per-look properties by name, PicMouseUpOn .. ForeColorMouseDownOff:
    // one accessor pair per look and property, from the table of looks.
#define SKAV_PICTURE_BUTTON_LOOK_ACCESSORS(state, name) \
    QPixmap Pic##name() const {                         \
        return Picture(state);                          \
    }                                                   \
    void SetPic##name(const QPixmap& picture) {         \
        SetPicture(state, picture);                     \
    }                                                   \
    QFont Font##name() const {                          \
        return Font(state);                             \
    }                                                   \
    void SetFont##name(const QFont& font) {             \
        SetFont(state, font);                           \
    }                                                   \
    OleColor ForeColor##name() const {                  \
        return ForeColor(state);                        \
    }                                                   \
    void SetForeColor##name(OleColor color) {           \
        SetForeColor(state, color);                     \
    }
    SKAV_PICTURE_BUTTON_LOOKS(SKAV_PICTURE_BUTTON_LOOK_ACCESSORS)
#undef SKAV_PICTURE_BUTTON_LOOK_ACCESSORS

    bool HasCaptionOff() const {
        return hasCaptionOff_;
    }
    void SetHasCaptionOff(bool on);
    bool HasCaptionOn() const {
        return hasCaptionOn_;
    }
    void SetHasCaptionOn(bool on);
    bool Extended() const {
        return extended_;
    }
    void SetExtended(bool on);
    // Until set, the name the window gave the control (its object name).
    QString Caption() const {
        return captionSet_ ? caption_ : objectName();
    }
    void SetCaption(const QString& caption);
    bool HasFocusRect() const {
        return hasFocusRect_;
    }
    void SetHasFocusRect(bool on);
    // Off to on turns UpOff into UpOn and back; the other states keep their
    // look until the pointer leaves.
    bool Value() const {
        return value_;
    }
    void SetValue(bool on);
    QPixmap MouseIcon() const {
        return mouseIcon_;
    }
    void SetMouseIcon(const QPixmap& icon);
    int MousePointer() const {
        return mousePointer_;
    }
    void SetMousePointer(int pointer);
    bool Enabled() const {
        return isEnabled();
    }
    void SetEnabled(bool on);

    QWidget* hWnd() {
        return this;
    }
    void Refresh() {
        repaint();
    }

    // Stored controls: values equal to their default are left out, missing
    // keys read as the default.
    void readProperties(const QVariantMap& bag);
    QVariantMap writeProperties() const;

    State ButtonState() const {
        return state_;
    }
    bool HasFocus() const {
        return hasFocus_;
    }
    bool MouseInside() const {
        return mouseInside_;
    }
    int LastButton() const {
        return lastButton_;
    }
    // Where the caption sits (empty while it is hidden).
    QRectF CaptionRect() const {
        return captionVisible_ ? captionRect_ : QRectF();
    }

signals:
    void Click();
    void MouseDown(int Button, int shift, float X, float Y);
    void MouseMove(int Button, int shift, float X, float Y);
    void MouseUp(int Button, int shift, float X, float Y);
    void MouseEnter();
    void MouseLeave();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Look {
        QPixmap picture;
        QFont font;
        OleColor fore = 0;
    };
    struct LookColumn;
    struct FlagProperty {
        const char* key;
        bool PictureButton::*member;
        bool missing;
    };
    static const LookColumn kLookColumns[];
    static const FlagProperty kFlags[];

    static bool IsOn(State s) {
        return s <= DownOn;
    }
    void DrawButton();
    void OverTick();
    bool UnderPointer();

    Look looks_[6];
    int focusDistance_ = 2;
    bool hasCaptionOff_ = true;
    bool hasCaptionOn_ = true;
    bool extended_ = false;
    QString caption_;
    bool captionSet_ = false;
    bool hasFocusRect_ = false;
    bool value_ = false;
    QPixmap mouseIcon_;
    int mousePointer_ = 0;

    State state_ = UpOff;
    bool hasFocus_ = false;
    bool mouseInside_ = false;
    int lastButton_ = 0;
    QTimer overTimer_;

    // Worked out by DrawButton, drawn by paintEvent.
    bool captionVisible_ = false;
    QRectF captionRect_;
};

}  // namespace skav::ui
