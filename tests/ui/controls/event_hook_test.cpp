/*
 * Checks the event hook with Qt events sent through QApplication::sendEvent, so a result can be
 * tested as soon as the call returns. A hook watches one widget at a time and offers its events to
 * a handler as a message number with integer arguments, which the handler may change or cancel
 * before the widget gets them. WheelTarget records what finally arrived, so a test can compare it
 * with what the handler saw. The last test covers the minimum size limit of a window.
 */
#include "ui/controls/event_hook.h"

#include <gtest/gtest.h>

#include <QWheelEvent>

#include "control_harness.h"

namespace skav::ui {
namespace {

// Remembers the wheel deltas it received.
class WheelTarget : public QWidget {
public:
    std::vector<int> deltas;

protected:
    void wheelEvent(QWheelEvent* event) override {
        deltas.push_back(event->angleDelta().y());
        event->accept();
    }
};

void Wheel(QWidget* w, int delta) {
    QWheelEvent event(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

TEST(ClsSubClass, StartsOnceAndStopsAlways) {
    EventHook hook;
    QWidget a;
    QWidget b;
    EXPECT_TRUE(hook.StopSubClass());  // nothing hooked: fine
    EXPECT_FALSE(hook.StartSubclass(nullptr));
    EXPECT_TRUE(hook.StartSubclass(&a));
    EXPECT_FALSE(hook.StartSubclass(&b));  // a second hook is refused
    EXPECT_EQ(hook.HookedWindow(), &a);
    EXPECT_TRUE(hook.StopSubClass());
    EXPECT_TRUE(hook.StartSubclass(&b));
}

TEST(ClsSubClass, HandlerSeesWheelFirstAndMaySwallowOrChangeIt) {
    EventHook hook;
    WheelTarget target;
    ASSERT_TRUE(hook.StartSubclass(&target));
    std::vector<int> seen;
    QObject::connect(&hook, &EventHook::MessageCatched,
                     [&](QWidget* w, int& msg, int& wParam, int&, bool& cancel) {
                         EXPECT_EQ(w, &target);
                         if (msg != kWmMouseWheel) {
                             return;
                         }
                         // The wheel delta sits in the high 16 bits of wParam. The cast to a
                         // signed 16-bit value restores its sign: 0xFF880000 shifts down to 0xFF88
                         // in the low word, which reads as -120.
                         const int delta = static_cast<std::int16_t>(wParam >> 16);
                         seen.push_back(delta);
                         if (delta == 240) {
                             cancel = true;
                         } else if (delta == 120) {
                             // The shift is done on an unsigned value, so the sign bits simply
                             // fall off the top and leave 0xFF880000.
                             wParam = static_cast<int>(static_cast<std::uint32_t>(-120) << 16);
                         }
                     });
    Wheel(&target, -120);  // toward the user: a negative wParam
    Wheel(&target, 240);
    Wheel(&target, 120);
    EXPECT_EQ(seen, (std::vector<int>{-120, 240, 120}));
    // The first delta passed unchanged, 240 was cancelled and 120 was rewritten to -120, so two
    // events arrive from three.
    EXPECT_EQ(target.deltas, (std::vector<int>{-120, -120}));

    hook.StopSubClass();
    Wheel(&target, 240);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(target.deltas.back(), 240);
}

TEST(ClsSubClass, DestroyingTheHookedWidgetOrTheHookIsSafe) {
    auto hook = std::make_unique<EventHook>();
    auto widget = std::make_unique<QWidget>();
    ASSERT_TRUE(hook->StartSubclass(widget.get()));
    widget.reset();
    EXPECT_TRUE(hook->StopSubClass());
    EXPECT_FALSE(hook->IsHooked());
    WheelTarget target;
    ASSERT_TRUE(hook->StartSubclass(&target));
    // The hook goes while the target is still hooked; the wheel event sent next must reach the
    // target unaltered.
    hook.reset();
    Wheel(&target, 120);
    EXPECT_EQ(target.deltas, (std::vector<int>{120}));
}

TEST(MinSize, LimitsTheWindowAndRemovingRestoresTheOldMinimum) {
    test::HostWindow form(QSize(700, 400));
    form.get()->setMinimumSize(50, 40);
    form.Show();
    auto* child = new QWidget(form.get());
    SetMinSize(child, 600, 370);  // any widget of the window will do
    form.get()->resize(100, 100);
    EXPECT_GE(form.get()->frameGeometry().width(), 600);
    EXPECT_GE(form.get()->frameGeometry().height(), 370);
    RemoveMinSize(form.get());
    EXPECT_EQ(form.get()->minimumSize(), QSize(50, 40));
    form.get()->resize(100, 100);
    EXPECT_EQ(form.get()->size(), QSize(100, 100));
}

}  // namespace
}  // namespace skav::ui
