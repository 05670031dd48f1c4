#pragma once
// FlatButton: the flat push button. A coloured face with a caption over a drop
// shadow, in three looks (normal, mouse over, pressed), each with its own
// face, frame, shadow and caption colours, frame width, fill and frame style
// and caption font. The pressed look moves the face onto its shadow.
//
// Units: Top, Left, Width, Height and the X, Y of the mouse events are twips
// (15 per pixel); ShadowDistance and FocusRectDistance are pixels. Colours are
// &H00BBGGRR values (negative: system colours). Button values 1 left, 2 right,
// 4 middle; key codes are Windows virtual-key codes.
//
// With AutoDrawButton False the handlers leave the look alone, so a window can
// hold a look it set itself through MouseDown and Normal.

#include <QFont>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>
#include <functional>

#include "ui/controls/ui_theme.h"

class QShortcut;

namespace skav::ui {

// Outline of face and shadow.
enum KiteShape {
    kShapeRectangle = 0,
    kShapeSquare = 1,
    kShapeOval = 2,
    kShapeCircle = 3,
    kShapeRoundedRectangle = 4,
    kShapeRoundedSquare = 5,
};
// Fill style: 0 transparent, any other value opaque. Line style: 0
// transparent, 1 solid, 2 dash, 3 dot, 4 dash-dot, 5 dash-dot-dot, 6 inside
// solid; frames wider than one pixel are always solid.
enum KiteLineStyle {
    kLineTransparent = 0,
    kLineSolid = 1,
    kLineDash = 2,
    kLineDot = 3,
    kLineDashDot = 4,
    kLineDashDotDot = 5,
    kLineInsideSolid = 6,
};

class FlatButton : public QWidget {
    Q_OBJECT

public:
    explicit FlatButton(QWidget* parent = nullptr);
    ~FlatButton() override;

    // Persistent properties.
    bool RaiseClickByKeyEvent() const { return raiseClickByKey_; }
    void SetRaiseClickByKeyEvent(bool on) { raiseClickByKey_ = on; }
    bool AutoDrawButton() const { return autoDraw_; }
    void SetAutoDrawButton(bool on) { autoDraw_ = on; }
    bool DrawFocusRect() const { return drawFocusRect_; }
    void SetDrawFocusRect(bool on);
    int FocusRectDistance() const { return focusRectDistance_; }
    void SetFocusRectDistance(int pixels);

    QFont FontMouseDown() const { return looks_[kDown].font; }
    void SetFontMouseDown(const QFont& font);
    QFont FontMouseMove() const { return looks_[kOver].font; }
    void SetFontMouseMove(const QFont& font);
    QFont FontNormal() const { return looks_[kNormal].font; }
    void SetFontNormal(const QFont& font);

    int FrameWidthMouseDown() const { return looks_[kDown].frameWidth; }
    void SetFrameWidthMouseDown(int w) { looks_[kDown].frameWidth = w; }
    int FrameWidthMouseOver() const { return looks_[kOver].frameWidth; }
    void SetFrameWidthMouseOver(int w) { looks_[kOver].frameWidth = w; }
    int FrameWidthNormal() const { return looks_[kNormal].frameWidth; }
    void SetFrameWidthNormal(int w) { looks_[kNormal].frameWidth = w; }

    OleColor ShadowColorMouseDown() const { return looks_[kDown].shadow; }
    void SetShadowColorMouseDown(OleColor c) { looks_[kDown].shadow = c; }
    OleColor ShadowColorMouseMove() const { return looks_[kOver].shadow; }
    void SetShadowColorMouseMove(OleColor c) { looks_[kOver].shadow = c; }
    OleColor ShadowColorNormal() const { return looks_[kNormal].shadow; }
    void SetShadowColorNormal(OleColor c);

    OleColor FrameColorMouseDown() const { return looks_[kDown].frame; }
    void SetFrameColorMouseDown(OleColor c) { looks_[kDown].frame = c; }
    OleColor FrameColorMouseMove() const { return looks_[kOver].frame; }
    void SetFrameColorMouseMove(OleColor c) { looks_[kOver].frame = c; }
    OleColor FrameColorNormal() const { return looks_[kNormal].frame; }
    void SetFrameColorNormal(OleColor c);

    OleColor BackColorMouseDown() const { return looks_[kDown].back; }
    void SetBackColorMouseDown(OleColor c) { looks_[kDown].back = c; }
    OleColor BackColorMouseMove() const { return looks_[kOver].back; }
    void SetBackColorMouseMove(OleColor c) { looks_[kOver].back = c; }
    OleColor BackColorNormal() const { return looks_[kNormal].back; }
    void SetBackColorNormal(OleColor c);

    OleColor BackColor() const { return backColor_; }
    void SetBackColor(OleColor c);
    OleColor FocusColor() const { return focusColor_; }
    void SetFocusColor(OleColor c) { focusColor_ = c; }
    int FocusBorderStyle() const { return focusBorderStyle_; }
    void SetFocusBorderStyle(int style);
    int FocusBorderWidth() const { return focusBorderWidth_; }
    void SetFocusBorderWidth(int width);
    int BlinkFrequency() const { return blinkFrequency_; }
    void SetBlinkFrequency(int ms) { blinkFrequency_ = ms; }

    int BackStyleNormal() const { return looks_[kNormal].backStyle; }
    void SetBackStyleNormal(int s) { looks_[kNormal].backStyle = s; }
    int BackStyleMouseMove() const { return looks_[kOver].backStyle; }
    void SetBackStyleMouseMove(int s) { looks_[kOver].backStyle = s; }
    int BackStyleMouseDown() const { return looks_[kDown].backStyle; }
    void SetBackStyleMouseDown(int s) { looks_[kDown].backStyle = s; }
    int BorderStyleNormal() const { return looks_[kNormal].borderStyle; }
    void SetBorderStyleNormal(int s);
    int BorderStyleMouseMove() const { return looks_[kOver].borderStyle; }
    void SetBorderStyleMouseMove(int s) { looks_[kOver].borderStyle = s; }
    int BorderStyleMouseDown() const { return looks_[kDown].borderStyle; }
    void SetBorderStyleMouseDown(int s) { looks_[kDown].borderStyle = s; }

    int Shape() const { return shape_; }
    void SetShape(int shape);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    bool ShadowVisible() const { return shadowVisible_; }
    void SetShadowVisible(bool on);
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool on);
    // Negative values become 0. The layout never lets the shadow take more
    // than a third of the control's height.
    int ShadowDistance() const { return shadowDistanceTwips_ / kTwipsPerPixel; }
    void SetShadowDistance(int pixels);

    OleColor ForeColorMouseDown() const { return looks_[kDown].fore; }
    void SetForeColorMouseDown(OleColor c);
    OleColor ForeColorMouseMove() const { return looks_[kOver].fore; }
    void SetForeColorMouseMove(OleColor c) { looks_[kOver].fore = c; }
    OleColor ForeColorNormal() const { return looks_[kNormal].fore; }
    void SetForeColorNormal(OleColor c);

    // Stored controls: every key is written. A missing key reads as 0 or
    // False, except ShadowVisible, Enabled, RaiseClickByKeyEvent,
    // AutoDrawButton and DrawFocusRect (True), FocusRectDistance 2,
    // BlinkFrequency 75, BackStyleMouseDown and BorderStyleMouseDown 5, the
    // fonts (the caption's current font) and BackColor (the current one).
    // Reading lays the control out and draws the normal look.
    void readProperties(const QVariantMap& bag);
    QVariantMap writeProperties() const;

    // Not persistent: position and size in twips; the control's window.
    int Top() const { return PixelsToTwips(y()); }
    void SetTop(int twips);
    int Left() const { return PixelsToTwips(x()); }
    void SetLeft(int twips);
    int Height() const { return PixelsToTwips(height()); }
    void SetHeight(int twips);
    int Width() const { return PixelsToTwips(width()); }
    void SetWidth(int twips);
    QWidget* hWnd() { return this; }
    bool Visible() const { return isVisible(); }
    // Shows the window without activating it, or hides it.
    void SetVisible(bool on);

    // Which look is shown; exactly one is true once a look has been drawn.
    bool IsNormal() const { return shown_ == kNormal; }
    bool IsMouseOver() const { return shown_ == kOver; }
    bool IsMouseDown() const { return shown_ == kDown; }
    bool HasFocus() const { return hasFocus_; }
    bool MouseInside() const { return mouseInside_; }
    bool SpaceDown() const { return spaceDown_; }
    int LastButton() const { return lastButton_; }

    // The layout, in pixels of the control.
    QRect FaceRect() const { return faceRect_; }
    QRect ShadowRect() const { return shadowRect_; }
    QPointF CaptionPos() const { return captionPos_; }

    // The public drawing methods. A look that is already shown is applied
    // again only with bForce.
    void Resize();
    void MouseDown(bool bForce = false);
    void Normal(bool FromKey = false, bool bForce = false);
    void MouseMove(bool bForce = false);
    // Pressed look at once, the normal look 2 x BlinkFrequency ms later while
    // the event loop runs on; nothing when BlinkFrequency is 0. The looks are
    // left to the blink until it ends.
    void BlinkButton();

    QSize sizeHint() const override { return QSize(75, 23); }

signals:
    void Click();
    void MousMove(int Button, int shift, float X, float Y);
    void MousDown(int Button, int shift, float X, float Y);
    void MousUp(int Button, int shift, float X, float Y);
    void KeyDown(int KeyCode, int shift);
    void KeyUp(int KeyCode, int shift);
    void KeyPress(int KeyAscii);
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
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    enum LookId { kNormal = 0, kOver = 1, kDown = 2, kNone = 3 };
    struct Look {
        QFont font;
        int frameWidth = 1;
        OleColor shadow = 0;
        OleColor frame = 0;
        OleColor back = 0;
        OleColor fore = 0;
        int backStyle = 1;
        int borderStyle = 1;
    };

    struct LookField;
    struct FlagField {
        const char* key;
        bool FlatButton::*member;
        bool missing;
    };
    struct IntField {
        const char* key;
        int FlatButton::*member;
        int missing;
    };
    static const LookField kLookFields[];
    static const char* const kFontKeys[3];
    static const FlagField kFlagFields[];
    static const IntField kIntFields[];

    void ApplyLook(LookId id);
    void CentreCaption();
    void RedrawShownLook();
    void FocusRectRefresh();
    int EffectiveShadowDistance() const;

    void PressRoutine(int button, int shift, float x, float y);
    void MoveRoutine(int button, int shift, float x, float y);
    void ReleaseRoutine(int button, int shift, float x, float y);
    void ClickRoutine();
    void LeaveTick();
    void UpdateAccessKey();
    // A blink that runs `then` once the normal look is back (at once when
    // BlinkFrequency is 0).
    void Blink(std::function<void()> then);
    void EndBlink();

    bool raiseClickByKey_ = true;
    bool autoDraw_ = true;
    bool drawFocusRect_ = false;
    int focusRectDistance_ = 2;
    Look looks_[3];
    OleColor backColor_ = SysColorValue(kColorButtonFace);
    OleColor focusColor_ = kButtonFocusColor;
    int focusBorderStyle_ = 1;
    int focusBorderWidth_ = 1;
    int blinkFrequency_ = 75;
    int shape_ = kShapeRectangle;
    QString caption_ = QStringLiteral("kiteBtn");
    bool shadowVisible_ = true;
    int shadowDistanceTwips_ = 2 * kTwipsPerPixel;

    // What is on screen: the look last applied, with the values it applied.
    LookId shown_ = kNone;
    Look applied_;
    QRect faceRect_;
    QRect shadowRect_;
    QPointF captionPos_;
    QSizeF captionSize_;

    bool hasFocus_ = false;
    bool mouseInside_ = false;
    bool spaceDown_ = false;
    bool keyClickArmed_ = false;
    bool doubleClicked_ = false;
    int lastButton_ = 0;
    QTimer leaveTimer_;
    QTimer blinkTimer_;
    bool autoDrawBeforeBlink_ = true;
    std::function<void()> afterBlink_;
    QShortcut* accessKey_ = nullptr;
};

}  // namespace skav::ui
