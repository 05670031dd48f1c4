/*
 * Checks what the music switch does, and in which order, when its value is set or it is clicked.
 * Recorder acts as both sound output and host and puts all calls into one list, so the order
 * between the two can be compared. Tests drive the switch, then call Take to fetch and empty that
 * list.
 */
#include "core/app/music_switch.h"

#include <gtest/gtest.h>

#include <utility>

namespace skav {
namespace {

// Records what the switch asks of the sound output and of its host, in order.
class Recorder : public AudioOutput {
public:
    void PlayMOD() override { events.push_back("play"); }
    void StopMOD() override { events.push_back("stop"); }
    void PlayResWave(std::string_view name) override {
        events.push_back("wave " + std::string(name));
    }

    // The hooks capture `this`, so the Recorder must outlive the switch; the tests declare it
    // first.
    MusicSwitch::Hooks Hooks() {
        return {[this] { return visible; },
                [this](std::string_view v) { events.push_back("store " + std::string(v)); },
                [this](std::string_view c) { events.push_back("caption " + std::string(c)); }};
    }
    std::vector<std::string> Take() { return std::exchange(events, {}); }

    bool visible = false;
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

TEST(MusicSwitchTest, StartsOffAndStartUpRunsOnlyOnAChange) {
    Recorder r;
    MusicSwitch sw(r, r.Hooks());
    EXPECT_EQ(sw.Value(), 0);
    EXPECT_EQ(sw.Caption(), "Nein");
    sw.SetValue(0);
    EXPECT_TRUE(r.Take().empty());
    sw.SetValue(1);  // window not shown yet: no click
    EXPECT_EQ(r.Take(), (Events{"store 1", "caption Ja", "play"}));
    sw.SetValue(1);
    EXPECT_TRUE(r.Take().empty());
}

TEST(MusicSwitchTest, UntickingIsSilentAndTickingClicksFirst) {
    Recorder r;
    MusicSwitch sw(r, r.Hooks());
    sw.SetValue(1);
    r.visible = true;
    // Drops the events of the set-up so that the next check sees the click alone.
    r.Take();
    sw.Click();
    EXPECT_EQ(r.Take(), (Events{"store 0", "caption Nein", "stop"}));
    sw.Click();
    EXPECT_EQ(r.Take(), (Events{"wave CLICK", "store 1", "caption Ja", "play"}));
}

TEST(MusicSwitchTest, GreyedValueCountsAsOn) {
    Recorder r;
    MusicSwitch sw(r, r.Hooks());
    // The 2 is stored as it is, not turned into 1.
    sw.SetValue(2);
    EXPECT_EQ(r.Take(), (Events{"store 2", "caption Ja", "play"}));
    r.visible = true;
    // The name reaches the output in upper case.
    sw.PlayResWave("click");
    EXPECT_EQ(r.Take(), Events{"wave CLICK"});
    sw.Click();
    EXPECT_EQ(sw.Value(), 0);
}

TEST(MusicSwitchTest, ClicksNeedTheWindowAndTheSwitch) {
    Recorder r;
    MusicSwitch sw(r, r.Hooks());
    r.visible = true;
    sw.PlayResWave("CLICK");  // switch off
    sw.SetValue(1);
    r.Take();
    r.visible = false;
    // The switch is on here, so only the hidden window can keep it quiet.
    sw.PlayResWave("CLICK");  // window hidden
    EXPECT_TRUE(r.Take().empty());
}

TEST(MusicSwitchTest, OutOfRangeValueIsTakenAsOn) {
    Recorder r;
    // With empty hooks the switch must still work and reach the output.
    MusicSwitch sw(r, {});
    sw.SetValue(7);
    EXPECT_EQ(sw.Value(), 1);
    EXPECT_EQ(r.Take(), Events{"play"});
}

}  // namespace
}  // namespace skav
