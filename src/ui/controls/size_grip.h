#pragma once
// SizeGrip: the grip in the bottom-right corner of a window. It keeps itself
// flush in its parent's corner, takes the size of the style's scroll-bar
// extent, and hands the resizing to the window system (a left press starts
// the system's own resize from the bottom-right corner; where the system
// refuses, the grip resizes the window by the mouse itself). Without a parent
// it only reports the press.

#include <QImage>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include "ui/controls/window_drag.h"

namespace skav::ui {

class SizeGrip : public QWidget {
    Q_OBJECT

public:
    explicit SizeGrip(QWidget* parent = nullptr);

    // Send the grip behind its siblings at every layout.
    bool AutoZOrder() const { return autoZOrder_; }
    void SetAutoZOrder(bool on);
    // The scroll-bar extents last read from the style, in pixels.
    int VScrollWidth() const { return vScrollWidth_; }
    int HScrollHeight() const { return hScrollHeight_; }

    // Starts the system's interactive resize of `window`'s top-level window
    // from its bottom-right corner; false where the window system has none.
    bool DoSize(QWidget* window);

    void readProperties(const QVariantMap& bag);
    QVariantMap writeProperties() const;

    // The 16 x 16 grip: background &HB5A59F with three diagonals of light
    // pixels (&HE6DFDD) where x + y is 23, 26 or 29 and x, y >= 8.
    static const QImage& GripBitmap();

signals:
    void MouseDown(int Button, int Shift, float X, float Y);
    void MouseMove(int Button, int Shift, float X, float Y);
    void MouseUp(int Button, int Shift, float X, float Y);
    void ScrollbarSizeChanged(int VScrollWidth, int HScrollHeight);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Layout();
    void Attach();

    bool autoZOrder_ = true;
    int vScrollWidth_ = 0;
    int hScrollHeight_ = 0;
    QPointer<QWidget> form_;
    bool inLayout_ = false;
    WindowDrag drag_;
};

}  // namespace skav::ui
