// The slide timers driven tick by tick.

#include <gtest/gtest.h>

#include <QWidget>
#include <vector>

#include "ui/main/panel_slider.h"

namespace skav::ui {
namespace {

class PanelSliderTest : public ::testing::Test {
protected:
    PanelSliderTest()
        : container(*new QWidget(&window)),
          slider(&container, [this](bool on) { calls.push_back(on); }) {
        container.setGeometry(10, 500, 330, 90);
        container.setVisible(false);
    }

    QWidget window;
    QWidget& container;
    std::vector<bool> calls;
    PanelSlider slider;
};

TEST_F(PanelSliderTest, SlideUpMovesFourteenTicksSlowingDown) {
    SlideTimer& up = slider.tmrPanelUp();
    up.SetEnabled(true);
    EXPECT_TRUE(up.Running());
    int y = 500;
    for (int tick = 0; tick < 14; ++tick) {
        EXPECT_EQ(up.Interval(), 15 + tick);  // the spacing of the next tick
        slider.UpTick();
        y -= 14 - tick;
        EXPECT_EQ(container.y(), y) << tick;
        EXPECT_FALSE(container.isHidden());
        EXPECT_EQ(calls.empty(), tick < 13);
    }
    EXPECT_EQ(container.y(), 500 - 105);
    // Up: its own interval left at 0 and off, the other ready at 15.
    EXPECT_EQ(up.Interval(), 0);
    EXPECT_FALSE(up.Enabled());
    EXPECT_EQ(slider.tmrPanelDown().Interval(), 15);
    EXPECT_EQ(calls, std::vector<bool>{false});
    // Asking again while up moves nothing: an interval of 0 never ticks.
    up.SetEnabled(true);
    EXPECT_FALSE(up.Running());
}

TEST_F(PanelSliderTest, SlideDownEnablesFirstAndHidesAtTheEnd) {
    SlideTimer& up = slider.tmrPanelUp();
    SlideTimer& down = slider.tmrPanelDown();
    up.SetEnabled(true);
    for (int i = 0; i < 14; ++i) {
        slider.UpTick();
    }
    calls.clear();
    down.SetEnabled(true);
    EXPECT_TRUE(down.Running());
    int y = container.y();
    for (int tick = 0; tick < 14; ++tick) {
        slider.DownTick();
        y += 14 - tick;
        EXPECT_EQ(container.y(), y);
        EXPECT_EQ(container.isHidden(), tick == 13);
    }
    EXPECT_EQ(container.y(), 500);
    EXPECT_EQ(calls, std::vector<bool>(14, true));
    EXPECT_EQ(down.Interval(), 0);
    EXPECT_FALSE(down.Enabled());
    EXPECT_EQ(up.Interval(), 15);
    // The up timer was left enabled = false; enabling it starts a new rise.
    up.SetEnabled(true);
    EXPECT_TRUE(up.Running());
}

TEST(SlideTimer, RunsOnlyWhenEnabledWithAnInterval) {
    SlideTimer t;
    EXPECT_EQ(t.Interval(), 15);
    EXPECT_FALSE(t.Running());
    t.SetInterval(0);
    t.SetEnabled(true);
    EXPECT_FALSE(t.Running());
    t.SetInterval(20);
    EXPECT_TRUE(t.Running());
    t.SetEnabled(false);
    EXPECT_FALSE(t.Running());
}

}  // namespace
}  // namespace skav::ui
