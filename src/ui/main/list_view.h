#pragma once
// ListView: the owner-painted picture box under both lists. It paints into a
// back buffer that paintEvent only presents, carries its vertical scroll bar
// at the right edge over the rows, and turns Qt's input into the handlers'
// Windows-style values (button 1 left, 2 right, 4 middle; shift 1 Shift, 2
// Ctrl, 4 Alt; virtual-key codes).
//
// Hover follows the pointer with mouse tracking and the leave event: while
// the pointer is not over the list itself (outside it, or over its scroll
// bar) the list reports the move as outside.

#include <QImage>
#include <QWidget>

#include "ui/controls/ui_theme.h"
#include "ui/main/scroll_model.h"

namespace skav::ui {

class ListView : public QWidget {
    Q_OBJECT

public:
    explicit ListView(QWidget* parent = nullptr);

    ListScrollBar* ScrollBar() const { return scrollBar_; }

    // The back buffer, always of the list's size. Painting goes here.
    QImage& Canvas();
    const QImage& Buffer() const { return buffer_; }
    // Clears the buffer to the background colour and the background picture.
    void Clear();
    // Shows the buffer on screen.
    void Present() { update(); }

    void SetBackgroundPicture(const QImage& picture) { background_ = picture; }
    const QImage& BackgroundPicture() const { return background_; }

    int InnerWidth() const { return width(); }
    int InnerHeight() const { return height(); }

    // Makes the scroll bar move the rows: its value is the rows' `offset` (a
    // field of the lists' state), and each move paints the list again.
    void ScrollRows(int& offset);
    // Scrolls so that row `pos` (1-based) of the rows at `offset` is fully
    // visible; nothing for no row.
    void ScrollRowIntoView(int pos, int offset);

    // True when a point of the list is over the list itself, not its bar.
    bool IsOverList(const QPoint& pos) const;

    // Paints the whole list into the buffer and presents it.
    virtual void Draw() = 0;
    // The x of a row's conflict mark: left of the scroll bar's place.
    int MarkLeft() const;
    // The tooltip at a point of the list (a conflict mark's text); none by
    // default.
    virtual QString ToolTipAt(QPoint pos) const;

    // The handlers, in the list's own pixel coordinates. Public so that a
    // window (and a test) can send simulated presses and keys.
    virtual void OnMouseDown(int button, int shift, int x, int y) = 0;
    virtual void OnClick() = 0;
    virtual void OnKeyDown(int keyCode, int shift) = 0;
    // `over` is false when the pointer is not over this list.
    virtual void OnMouseMove(int button, int shift, int x, int y, bool over) = 0;
    virtual void OnGotFocus() = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void PlaceScrollBar();

    ListScrollBar* scrollBar_;
    QImage buffer_;
    QImage background_;
    bool leftPressed_ = false;
};

}  // namespace skav::ui
