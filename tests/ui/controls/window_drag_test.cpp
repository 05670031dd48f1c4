/*
 * Checks moving and resizing a window by the mouse where the system will not do it itself. Resized
 * is tested alone as plain arithmetic on a rectangle. The other tests send mouse events at global
 * points, first a press, then moves, then a release, and compare the window's geometry after each
 * step. One starts the drag directly, the other goes through a size grip on the form.
 */
#include "ui/controls/window_drag.h"

#include <gtest/gtest.h>

#include "control_harness.h"
#include "ui/controls/size_grip.h"

namespace skav::ui {
namespace {

// A mouse event at a global point; the local point follows from where the
// widget is now, as the window system would report it.
void SendAt(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButton button,
            Qt::MouseButtons held) {
    // The local point is worked out anew for each event. Once the window has moved, the same
    // global point has another local one, so a drag measured in local points would drift.
    QMouseEvent event(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}
void DragTo(QWidget* w, QPoint global) {
    // In a move no button changes, so the button is NoButton and the left one appears only among
    // those held.
    SendAt(w, QEvent::MouseMove, global, Qt::NoButton, Qt::LeftButton);
}

// The delta is counted from the point of the press; the expected rectangle is x, y, width, height.
struct ResizeCase {
    const char* what;
    Qt::Edges edges;
    QPoint delta;
    QRect expected;
};

// An edge not dragged stays put, even at a limit. The start rectangle ends at x 400 and y 300.
// Dragging the left edge by 250 would leave 50 pixels, so the width stops at 120 and x becomes 400
// - 120 = 280. Dragging the top by -100 would give a height of 300, which stops at 260, so y
// becomes 300 - 260 = 40. A delta across the dragged edge has no effect.
TEST(WindowDragResize, DraggedEdgesFollowWithinTheLimits) {
    const QRect start(100, 100, 300, 200);
    const QSize minimum(120, 80);
    const QSize maximum(500, 260);
    const ResizeCase cases[] = {
        {"right, wider", Qt::RightEdge, {30, 5}, {100, 100, 330, 200}},
        {"bottom, taller", Qt::BottomEdge, {5, 40}, {100, 100, 300, 240}},
        {"left, narrower", Qt::LeftEdge, {50, 0}, {150, 100, 250, 200}},
        {"top, taller", Qt::TopEdge, {0, -20}, {100, 80, 300, 220}},
        {"corner", Qt::BottomEdge | Qt::RightEdge, {-10, -10}, {100, 100, 290, 190}},
        {"left, past the minimum", Qt::LeftEdge, {250, 0}, {280, 100, 120, 200}},
        {"top, past the maximum", Qt::TopEdge, {0, -100}, {100, 40, 300, 260}},
        {"bottom, past the minimum", Qt::BottomEdge, {0, -500}, {100, 100, 300, 80}},
    };
    for (const ResizeCase& c : cases) {
        EXPECT_EQ(WindowDrag::Resized(start, c.edges, c.delta, minimum, maximum), c.expected)
            << c.what;
    }
}

class WindowDragTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The grip test relies on this minimum when it drags the form far too small.
        form.get()->setMinimumSize(120, 80);
        form.Show();
    }
    test::HostWindow form{QSize(300, 200)};
};

// The offscreen platform, like X without a window manager, refuses the
// system's move and resize.
TEST_F(WindowDragTest, RefusedSystemMoveFollowsTheMouseUntilRelease) {
    QWidget* w = form.get();
    const QPoint start = w->pos();
    const QPoint pressed = w->mapToGlobal(QPoint(50, 10));
    SendAt(w, QEvent::MouseButtonPress, pressed, Qt::LeftButton, Qt::LeftButton);
    WindowDrag drag;
    // No edges means a move, not a resize. The call still returns true after the system's refusal,
    // because drag then follows the mouse itself.
    ASSERT_TRUE(StartWindowDrag(w, Qt::Edges(), QPointF(pressed), drag));
    ASSERT_TRUE(drag.Active());
    DragTo(w, pressed + QPoint(40, 25));
    EXPECT_EQ(w->pos(), start + QPoint(40, 25));
    // Both moves are measured from the press, not from the previous point: after (40, 25) the
    // window goes to start + (-15, 5), not to the sum of the two.
    DragTo(w, pressed + QPoint(-15, 5));
    EXPECT_EQ(w->pos(), start + QPoint(-15, 5));
    EXPECT_EQ(w->size(), QSize(300, 200));

    SendAt(w, QEvent::MouseButtonRelease, pressed + QPoint(-15, 5), Qt::LeftButton, Qt::NoButton);
    // The release sent to the window ends the drag without any call on drag, and the move after it
    // must change nothing.
    EXPECT_FALSE(drag.Active());
    DragTo(w, pressed + QPoint(100, 100));
    EXPECT_EQ(w->pos(), start + QPoint(-15, 5));
}

TEST_F(WindowDragTest, SizeGripResizesTheFormByTheMouseWhenTheSystemRefuses) {
    // The form is the parent and deletes the grip.
    auto* grip = new SizeGrip(form.get());
    grip->show();
    QWidget* w = form.get();
    const QRect start = w->geometry();
    const QPoint pressed = grip->mapToGlobal(QPoint(8, 8));
    SendAt(grip, QEvent::MouseButtonPress, pressed, Qt::LeftButton, Qt::LeftButton);
    // The grip travels with the corner while it is dragged, so the size can follow only from the
    // global points.
    DragTo(grip, pressed + QPoint(60, 30));
    EXPECT_EQ(w->geometry(), QRect(start.topLeft(), start.size() + QSize(60, 30)));
    DragTo(grip, pressed - QPoint(400, 400));  // down to the minimum size
    // 300 - 400 and 200 - 400 are negative, so the size stops at the minimum while the upper left
    // corner stays in place.
    EXPECT_EQ(w->geometry(), QRect(start.topLeft(), QSize(120, 80)));
    SendAt(grip, QEvent::MouseButtonRelease, pressed, Qt::LeftButton, Qt::NoButton);
    DragTo(grip, pressed + QPoint(60, 30));
    EXPECT_EQ(w->size(), QSize(120, 80));
}

}  // namespace
}  // namespace skav::ui
