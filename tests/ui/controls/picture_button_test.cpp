/*
 * Drives a picture button with synthetic mouse input and checks the picture it shows, the signals
 * it raises and the properties it stores. The fixture gives each state its own flat grey, so one
 * rendered pixel identifies the state, and it records the signals as short strings in one log
 * whose order the tests compare. A test moves, presses and releases on the button, then reads the
 * state, the pixel or the log. The cursor has to be parked before the button is shown, and again
 * whenever a test wants the resting look back.
 */
#include "ui/controls/picture_button.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <string>
#include <vector>

#include "control_harness.h"

namespace skav::ui {
namespace {

using test::PixelAt;
using test::Render;
using State = PictureButton::State;

// One flat colour per state picture, so a pixel tells which is shown.
OleColor PictureColour(State s) {
    // The three channels are equal, so byte order cannot matter: state value 2 gives 0x202020, 3
    // gives 0x303030. The greys stay distinct as long as the state values are below 16.
    return 0x101010 * static_cast<int>(s);
}

class NgBtnTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ParkCursor();
        // The host is the button's parent and deletes it, so the fixture keeps a plain pointer.
        button = new PictureButton(host.get());
        button->setGeometry(20, 20, 80, 30);
        // Walks the enum by number, so the states from UpOn to DownOff must stay consecutive.
        for (int s = PictureButton::UpOn; s <= PictureButton::DownOff; ++s) {
            QPixmap picture(80, 30);
            picture.fill(ToQColor(PictureColour(static_cast<State>(s))));
            button->SetPicture(static_cast<State>(s), picture);
        }
        // Both caption flags are on by default. Text drawn over the flat colour could spoil the
        // sampled pixels, so the fixture turns them off.
        button->SetHasCaptionOff(false);
        button->SetHasCaptionOn(false);
        QObject::connect(button, &PictureButton::Click, [this] { log.push_back("Click"); });
        QObject::connect(button, &PictureButton::MouseEnter, [this] { log.push_back("Enter"); });
        QObject::connect(button, &PictureButton::MouseLeave, [this] { log.push_back("Leave"); });
        QObject::connect(button, &PictureButton::MouseDown, [this](int b, int, float, float) {
            log.push_back("Down" + std::to_string(b));
        });
        QObject::connect(button, &PictureButton::MouseUp, [this](int b, int, float, float) {
            log.push_back("Up" + std::to_string(b));
        });
        host.Show();
    }

    OleColor Shown() { return PixelAt(Render(button), 5, 5); }

    void ClickLeft() {
        // The move comes first, so the click ends with the cursor over the button and the look
        // afterwards is an Over picture, not an Up one.
        test::MoveTo(button, {10, 10});
        test::Press(button, {10, 10});
        test::Release(button, {10, 10});
    }

    test::HostWindow host;
    PictureButton* button = nullptr;
    std::vector<std::string> log;
};

TEST(NgBtnProperties, DefaultsAndStoredKeys) {
    PictureButton b;
    b.setObjectName("cmdInstall");
    EXPECT_EQ(b.ButtonState(), PictureButton::UpOff);
    EXPECT_EQ(b.FocusDistance(), 2);
    EXPECT_TRUE(b.HasCaptionOff());
    EXPECT_TRUE(b.HasCaptionOn());
    EXPECT_FALSE(b.Extended());
    EXPECT_FALSE(b.Value());
    EXPECT_FALSE(b.HasFocusRect());
    EXPECT_EQ(b.Caption(), "cmdInstall");
    EXPECT_TRUE(b.writeProperties().isEmpty());  // defaults are not written

    b.SetHasFocusRect(true);
    b.SetForeColorMouseOverOn(0x37CCFF);
    const QVariantMap bag = b.writeProperties();
    // Just the two changed properties are stored. QVariantMap keeps its keys sorted, so the
    // expected list is alphabetical, not in the order of the setters.
    EXPECT_EQ(bag.keys(), (QStringList{"ForeColorMouseOverOn", "HasFocusRect"}));
    PictureButton restored;
    restored.readProperties(bag);
    EXPECT_TRUE(restored.HasFocusRect());
    EXPECT_EQ(restored.ForeColorMouseOverOn(), 0x37CCFF);
    EXPECT_EQ(restored.FocusDistance(), 2);
}

TEST_F(NgBtnTest, HoverShowsOverPictureAndLeavingReturns) {
    EXPECT_EQ(Shown(), PictureColour(PictureButton::UpOff));
    test::MoveTo(button, {10, 10});
    EXPECT_EQ(Shown(), PictureColour(PictureButton::OverOff));
    test::ParkCursor();
    // Leaving is not noticed at once, so the test waits for the state before it looks at the pixel
    // and the log.
    ASSERT_TRUE(test::WaitUntil([&] { return button->ButtonState() == PictureButton::UpOff; }));
    EXPECT_EQ(Shown(), PictureColour(PictureButton::UpOff));
    EXPECT_EQ(log, (std::vector<std::string>{"Enter", "Leave"}));
}

TEST_F(NgBtnTest, PlainClickShowsPressingThenOver) {
    test::MoveTo(button, {10, 10});
    test::Press(button, {10, 10});
    EXPECT_EQ(Shown(), PictureColour(PictureButton::DownOff));
    test::Release(button, {10, 10});
    EXPECT_EQ(Shown(), PictureColour(PictureButton::OverOff));
    // Click comes last, after MouseUp; a handler of MouseUp therefore runs before the click is
    // reported.
    EXPECT_EQ(log, (std::vector<std::string>{"Enter", "Down1", "Up1", "Click"}));
    EXPECT_FALSE(button->Value());
}

TEST_F(NgBtnTest, DragOutOrRightButtonGivesNoClick) {
    test::MoveTo(button, {10, 10});
    test::Press(button, {10, 10}, Qt::RightButton);
    EXPECT_EQ(button->ButtonState(), PictureButton::OverOff);  // no pressing look
    test::Release(button, {10, 10}, Qt::RightButton);
    test::Press(button, {10, 10});
    // The button is 80 by 30, so (200, 100) is outside it. The held button keeps the mouse with
    // the widget: the release is still reported as Up1, but gives no Click.
    test::MoveTo(button, {200, 100}, Qt::LeftButton);
    test::Release(button, {200, 100});
    EXPECT_EQ(button->ButtonState(), PictureButton::UpOff);
    EXPECT_EQ(log, (std::vector<std::string>{"Enter", "Down2", "Up2", "Down1", "Up1"}));
}

TEST_F(NgBtnTest, ToggleModeSwitchesValueAndSide) {
    // With Extended set, a click flips Value, and the picture changes between the on and the off
    // side. Without it a click leaves Value false.
    button->SetExtended(true);
    ClickLeft();
    EXPECT_TRUE(button->Value());
    EXPECT_EQ(Shown(), PictureColour(PictureButton::OverOn));
    ClickLeft();
    EXPECT_FALSE(button->Value());
    EXPECT_EQ(Shown(), PictureColour(PictureButton::OverOff));
}

TEST_F(NgBtnTest, SettingValueSwitchesOnlyTheRestingLook) {
    button->SetValue(true);
    EXPECT_EQ(button->ButtonState(), PictureButton::UpOn);
    button->SetValue(false);
    test::MoveTo(button, {10, 10});
    button->SetValue(true);
    // A value set under the cursor leaves the look alone, and leaving then ends in UpOff, not
    // UpOn. Only a button at rest switches its picture with SetValue.
    EXPECT_EQ(button->ButtonState(), PictureButton::OverOff);
    test::ParkCursor();
    ASSERT_TRUE(test::WaitUntil([&] { return button->ButtonState() == PictureButton::UpOff; }));
}

TEST_F(NgBtnTest, CaptionShowsByTheFlagOfTheSide) {
    button->SetCaption("Installieren");
    // The caption has text, but the flag of the off side is still false, so its rectangle is
    // empty.
    EXPECT_TRUE(button->CaptionRect().isEmpty());
    const QImage bare = Render(button);
    // Row 15 is the middle of the 30-pixel height, where a centred caption would cross; the bare
    // button must show the plain picture along all of it.
    for (int x = 0; x < 80; ++x) {
        ASSERT_EQ(PixelAt(bare, x, 15), PictureColour(PictureButton::UpOff)) << x;
    }
    button->SetForeColorMouseUpOff(0xFFFFFF);
    button->SetHasCaptionOff(true);
    const QRectF caption = button->CaptionRect();
    EXPECT_DOUBLE_EQ(caption.width(), 80);
    EXPECT_NEAR(caption.center().y(), 15, 0.5);
    const QImage labelled = Render(button);
    int light = 0;
    for (int x = 0; x < 80; ++x) {
        // Counts pixels that differ from the picture instead of looking for pure white, because
        // smoothed text may hold in-between colours.
        light += PixelAt(labelled, x, 15) != PictureColour(PictureButton::UpOff) ? 1 : 0;
    }
    EXPECT_GT(light, 0);
    button->SetValue(true);  // the on side has its own flag, still off
    EXPECT_TRUE(button->CaptionRect().isEmpty());
}

}  // namespace
}  // namespace skav::ui
