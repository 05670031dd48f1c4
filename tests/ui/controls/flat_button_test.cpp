/*
 * Drives a button through direct calls, synthetic mouse and key events and rendered pixels, and
 * checks its look, geometry and the order of its signals. Property, drawing and layout tests use a
 * bare widget that is not shown, while the KiteBtnTest fixture puts the button in a shown window,
 * since focus and access keys need one. SignalLog keeps signals as short strings and PaintLog
 * keeps one letter for each paint, so an order can be compared as a plain sequence. Sent events
 * are handled before the call returns; effects of timers or the window system have to be waited
 * for.
 */
#include "ui/controls/flat_button.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <string>
#include <vector>

#include "control_harness.h"

namespace skav::ui {
namespace {

using test::HostWindow;
using test::PixelAt;
using test::Render;

// Records the button's signals in the order they came.
struct SignalLog {
    explicit SignalLog(FlatButton& b) {
        QObject::connect(&b, &FlatButton::Click, &context, [this] { events.push_back("Click"); });
        QObject::connect(&b, &FlatButton::MouseEnter, &context,
                         [this] { events.push_back("Enter"); });
        QObject::connect(&b, &FlatButton::MouseLeave, &context,
                         [this] { events.push_back("Leave"); });
        QObject::connect(&b, &FlatButton::MousDown, &context,
                         [this](int button, int, float, float) {
                             events.push_back("Down" + std::to_string(button));
                         });
        QObject::connect(&b, &FlatButton::MousUp, &context, [this](int button, int, float, float) {
            events.push_back("Up" + std::to_string(button));
        });
        QObject::connect(&b, &FlatButton::KeyDown, &context, [this](int key, int shift) {
            // The key and the shift state are joined by a comma, so Enter without modifiers reads
            // "KeyDown13,0".
            events.push_back("KeyDown" + std::to_string(key) + "," + std::to_string(shift));
        });
        QObject::connect(&b, &FlatButton::KeyUp, &context,
                         [this](int key, int) { events.push_back("KeyUp" + std::to_string(key)); });
    }
    int Count(const std::string& name) const {
        return static_cast<int>(std::count(events.begin(), events.end(), name));
    }
    std::vector<std::string> events;
    // Declared after events and therefore destroyed before it, which cuts the connections while
    // the vector they append to still exists.
    QObject context;  // the connections end with the log
};

class KiteBtnTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ParkCursor();
        button = new FlatButton(host.get());
        button->setGeometry(20, 20, 60, 24);
        // With the blink off, a click by key completes within the key release; tests that look at
        // the blink set their own value.
        button->SetBlinkFrequency(0);
        host.Show();
        // Showing draws the mouse-over look until the leave timer sees the
        // pointer elsewhere.
        ASSERT_TRUE(test::WaitUntil([this] { return button->IsNormal(); }));
    }

    HostWindow host;
    // A child of the host window, which deletes it; a test must not.
    FlatButton* button = nullptr;
};

TEST(KiteBtnProperties, NewControlDefaultsAndClamps) {
    FlatButton b;
    EXPECT_TRUE(b.RaiseClickByKeyEvent());
    EXPECT_TRUE(b.AutoDrawButton());
    EXPECT_FALSE(b.DrawFocusRect());
    EXPECT_EQ(b.FocusRectDistance(), 2);
    EXPECT_EQ(b.BackColorNormal(), 0x422C17);
    EXPECT_EQ(b.BackColorMouseMove(), 0x7B532B);
    EXPECT_EQ(b.BackColorMouseDown(), 0x684624);
    EXPECT_EQ(b.FrameColorMouseMove(), 0x37CCFF);
    EXPECT_EQ(b.ForeColorNormal(), 0xC0C0C0);
    EXPECT_EQ(b.FocusColor(), 0xFF0000);
    EXPECT_EQ(b.BlinkFrequency(), 75);
    EXPECT_EQ(b.ShadowDistance(), 2);
    EXPECT_EQ(b.Caption(), "kiteBtn");
    EXPECT_DOUBLE_EQ(FontPoints(b.FontNormal()), 8.25);
    EXPECT_TRUE(b.IsNormal());

    // Values out of range are clamped rather than refused: the border width 0 and the style -3
    // both become 1, and the shadow distance -4 becomes 0.
    b.SetFocusBorderWidth(0);
    b.SetFocusBorderStyle(-3);
    b.SetShadowDistance(-4);
    b.SetWidth(60);
    EXPECT_EQ(b.FocusBorderWidth(), 1);
    EXPECT_EQ(b.FocusBorderStyle(), 1);
    EXPECT_EQ(b.ShadowDistance(), 0);
    EXPECT_EQ(b.Width(), 120);  // 60 twips is raised to 120
}

TEST(KiteBtnProperties, StoredControlReadsItsOwnDefaultsForMissingKeys) {
    FlatButton b;
    // A bag with a single key makes every other property fall back to the stored default, which
    // can differ from that of a new control: the normal back colour is 0 here but 0x422C17 there,
    // and the shadow distance is 0 instead of 2.
    b.readProperties({{"Caption", "Bild"}});
    EXPECT_EQ(b.Caption(), "Bild");
    EXPECT_TRUE(b.ShadowVisible());
    EXPECT_TRUE(b.DrawFocusRect());  // unlike a new control
    EXPECT_EQ(b.BlinkFrequency(), 75);
    EXPECT_EQ(b.BackStyleMouseDown(), 5);
    EXPECT_EQ(b.BorderStyleMouseDown(), 5);
    EXPECT_EQ(b.BackStyleNormal(), 0);
    EXPECT_EQ(b.BackColorNormal(), 0);
    EXPECT_EQ(b.ShadowDistance(), 0);
    EXPECT_EQ(b.FocusBorderWidth(), 1);

    FlatButton configured;
    configured.SetBackColorMouseMove(0xE4DFDC);
    configured.SetShadowDistance(3);
    configured.SetCaption("Beschreibung");
    const QVariantMap bag = configured.writeProperties();
    EXPECT_EQ(bag.size(), 38);  // every property, always
    FlatButton restored;
    restored.readProperties(bag);
    // Comparing the two bags covers all the stored properties at once, so a property that is
    // written but not read back shows up here if its value differs from the default.
    EXPECT_EQ(restored.writeProperties(), bag);
}

struct LookCase {
    const char* name;
    // A plain function pointer is enough, because lambdas without captures convert to it.
    void (*apply)(FlatButton&);
    bool pressed;
};

class KiteBtnLookTest : public ::testing::TestWithParam<LookCase> {};

// Face, frame and shadow pixels of each look on a 40 x 20 button with the
// shadow two pixels off: the face covers 38 x 18; pressed, it sits on the
// shadow at (2, 2) and the top-left corner shows the background.
TEST_P(KiteBtnLookTest, DrawsFaceFrameAndShadow) {
    FlatButton b;
    b.resize(40, 20);
    b.SetBackColor(0x000080);
    b.SetCaption("");
    // Nine different colours, three for each look, so a pixel taken from the wrong look or the
    // wrong part cannot match by chance.
    b.SetBackColorNormal(0x111111);
    b.SetFrameColorNormal(0x222222);
    b.SetShadowColorNormal(0x333333);
    b.SetBackColorMouseMove(0x444444);
    b.SetFrameColorMouseMove(0x555555);
    b.SetShadowColorMouseMove(0x666666);
    b.SetBackColorMouseDown(0x777777);
    b.SetFrameColorMouseDown(0x888888);
    b.SetShadowColorMouseDown(0x999999);
    GetParam().apply(b);
    const QImage image = Render(&b);
    const bool pressed = GetParam().pressed;
    const OleColor back = b.IsNormal() ? 0x111111 : b.IsMouseOver() ? 0x444444 : 0x777777;
    const OleColor frame = b.IsNormal() ? 0x222222 : b.IsMouseOver() ? 0x555555 : 0x888888;
    const OleColor shadow = b.IsNormal() ? 0x333333 : b.IsMouseOver() ? 0x666666 : 0x999999;
    // The pressed face moves by the shadow distance, so all the probes on the face move with it.
    const int o = pressed ? 2 : 0;
    EXPECT_EQ(PixelAt(image, o, o), frame);
    // The face is 38 pixels wide and 18 high, so its last frame pixel is (37, 17), or (39, 19)
    // when pressed.
    EXPECT_EQ(PixelAt(image, o + 37, o + 17), frame);
    EXPECT_EQ(PixelAt(image, o + 10, o + 10), back);
    if (pressed) {
        EXPECT_EQ(PixelAt(image, 0, 0), 0x000080);
        EXPECT_EQ(PixelAt(image, 1, 10), 0x000080);
    } else {
        EXPECT_EQ(PixelAt(image, 39, 19), shadow);  // the shadow's corner
        // This pixel lies right of the face, which ends at x = 37, and above the shadow, which
        // starts at y = 2, so only the background is left.
        EXPECT_EQ(PixelAt(image, 39, 1), 0x000080);
    }
}

// The last argument names each case after its look, so a failure reads
// DrawsFaceFrameAndShadow/Pressed rather than a bare index.
INSTANTIATE_TEST_SUITE_P(
    Looks, KiteBtnLookTest,
    ::testing::Values(LookCase{"Normal", [](FlatButton& b) { b.Normal(false, true); }, false},
                      LookCase{"MouseOver", [](FlatButton& b) { b.MouseMove(); }, false},
                      LookCase{"Pressed", [](FlatButton& b) { b.MouseDown(); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KiteBtnLayout, WithoutAnyFrameTheFaceIsOnePixelLarger) {
    FlatButton b;
    b.resize(40, 20);
    b.Resize();  // a hidden widget gets its resize event only when shown
    // The shadow distance of 2 is taken off both sides: 40 - 2 = 38 and 20 - 2 = 18.
    EXPECT_EQ(b.FaceRect(), QRect(0, 0, 38, 18));
    b.SetBorderStyleMouseMove(0);
    b.SetBorderStyleMouseDown(0);
    b.SetBorderStyleNormal(0);
    // The extra pixel comes only once all three looks have no border, as the face has one size for
    // every look.
    EXPECT_EQ(b.FaceRect(), QRect(0, 0, 39, 19));
    // The shadow has the size of the face and starts at (2, 2), so here it reaches one pixel past
    // the 40 x 20 widget.
    EXPECT_EQ(b.ShadowRect(), QRect(2, 2, 39, 19));
}

TEST(KiteBtnLayout, PressedCaptionMovesWithTheFace) {
    FlatButton b;
    b.resize(60, 20);
    b.Resize();
    b.SetCaption("Bild");
    const QPointF normal = b.CaptionPos();
    b.MouseDown();
    // The shift equals the default shadow distance of 2, the same step the face makes when
    // pressed.
    EXPECT_EQ(b.CaptionPos(), normal + QPointF(2, 2));
}

TEST_F(KiteBtnTest, EnterOnceThenLeaveWithinATick) {
    SignalLog log(*button);
    test::MoveTo(button, {10, 10});
    // Further moves inside the button must not raise MouseEnter again.
    test::MoveTo(button, {12, 10});
    test::MoveTo(button, {14, 11});
    EXPECT_TRUE(button->IsMouseOver());
    EXPECT_EQ(log.Count("Enter"), 1);

    test::ParkCursor();
    // No leave event is sent here. The button finds out from its timer that the cursor has gone,
    // so the signal comes some time later.
    ASSERT_TRUE(test::WaitUntil([&] { return log.Count("Leave") == 1; }));
    EXPECT_TRUE(button->IsNormal());
    EXPECT_FALSE(button->MouseInside());
}

TEST_F(KiteBtnTest, DraggingOutAndReleasingOutsideGivesNoClick) {
    SignalLog log(*button);
    test::MoveTo(button, {10, 10});
    test::Press(button, {10, 10});
    EXPECT_TRUE(button->IsMouseDown());
    // The button is 60 pixels wide, so x = 200 is well outside. The held left button makes this a
    // drag, which shows the normal look outside and the pressed look again on return.
    test::MoveTo(button, {200, 10}, Qt::LeftButton);
    EXPECT_TRUE(button->IsNormal());
    test::MoveTo(button, {10, 10}, Qt::LeftButton);
    EXPECT_TRUE(button->IsMouseDown());
    test::MoveTo(button, {200, 10}, Qt::LeftButton);
    test::Release(button, {200, 10});
    EXPECT_TRUE(button->IsNormal());
    EXPECT_EQ(log.Count("Click"), 0);
    // The release is still reported outside the button; only the click is withheld.
    EXPECT_EQ(log.Count("Up1"), 1);
}

TEST_F(KiteBtnTest, LeftClickClicksRightClickDoesNot) {
    SignalLog log(*button);
    test::MoveTo(button, {10, 10});
    test::Press(button, {10, 10}, Qt::RightButton);
    EXPECT_FALSE(button->IsMouseDown());
    test::Release(button, {10, 10}, Qt::RightButton);
    EXPECT_EQ(log.Count("Click"), 0);
    test::Press(button, {10, 10});
    test::Release(button, {10, 10});
    EXPECT_TRUE(button->IsMouseOver());
    // The digit is the mouse button, 1 for left and 2 for right. A right press raises its down and
    // up signals without a click, and for the left button the click follows the up signal.
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"Enter", "Down2", "Up2", "Down1", "Up1", "Click"}));
}

TEST_F(KiteBtnTest, WithoutAutoDrawTheCallersLookStays) {
    button->SetAutoDrawButton(false);
    button->MouseDown();
    test::MoveTo(button, {10, 10});
    test::MoveTo(button, {200, 10}, Qt::LeftButton);
    test::Press(button, {10, 10});
    test::Release(button, {10, 10});
    test::ParkCursor();
    // Nothing is expected to change, so there is no condition to wait for; the pause lets the
    // event loop run so that a pending timer would have its chance to alter the look.
    QTest::qWait(20);
    EXPECT_TRUE(button->IsMouseDown());
}

// Which look each synchronous paint showed, to see the blink.
class PaintLog : public QObject {
public:
    explicit PaintLog(FlatButton& b) : button_(b) { b.installEventFilter(this); }
    // The filter runs before the button handles the paint event, so it notes the state about to be
    // drawn. Returning false lets the paint go on.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            // D stands for pressed, N for normal and O for the remaining look, mouse over.
            looks.push_back(button_.IsMouseDown() ? 'D' : button_.IsNormal() ? 'N' : 'O');
        }
        return false;
    }
    std::string looks;

private:
    FlatButton& button_;
};

TEST_F(KiteBtnTest, SpaceClicksOnReleaseWithTheBlinkUnlessItIsOff) {
    button->setFocus();
    // Both rounds must end with this sequence. The blink only delays its second half, from the
    // KeyDown signal for Enter to the click.
    const std::vector<std::string> clicked{"Down1", "KeyUp32", "KeyDown13,0", "Click"};
    for (int blink : {5, 0}) {
        button->SetBlinkFrequency(blink);
        SignalLog log(*button);
        test::SendKey(button, QEvent::KeyPress, Qt::Key_Space, " ");
        EXPECT_TRUE(button->IsMouseDown());
        EXPECT_TRUE(button->SpaceDown());
        // Installed after the key press, so that only paints from the release on are logged.
        PaintLog paints(*button);
        test::SendKey(button, QEvent::KeyRelease, Qt::Key_Space, " ");
        EXPECT_FALSE(button->SpaceDown());
        if (blink != 0) {
            // The pressed look is painted at once and the release returns
            // without waiting: the normal look and the click follow from the
            // event loop.
            EXPECT_EQ(paints.looks, "D");
            EXPECT_TRUE(button->IsMouseDown());
            EXPECT_EQ(log.events, (std::vector<std::string>{"Down1", "KeyUp32"}));
            ASSERT_TRUE(test::WaitUntil([&] { return log.Count("Click") == 1; }));
            // "DN" means that a normal paint came directly after a pressed one, which is the
            // visible blink.
            EXPECT_NE(paints.looks.find("DN"), std::string::npos) << paints.looks;
        } else {
            // Without the blink the look is already normal when the release returns, so no pressed
            // paint may be logged.
            EXPECT_EQ(paints.looks.find('D'), std::string::npos) << paints.looks;
        }
        EXPECT_TRUE(button->IsNormal());
        EXPECT_EQ(log.events, clicked);
    }
}

TEST_F(KiteBtnTest, DoubleClickRaisesOneClick) {
    SignalLog log(*button);
    test::MoveTo(button, {10, 10});
    test::Press(button, {10, 10});
    test::Release(button, {10, 10});
    // Qt delivers the second press of a double click as a double click event in place of a press.
    // Its release still raises MousUp, giving two up signals, but no second click.
    test::SendMouse(button, QEvent::MouseButtonDblClick, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    test::Release(button, {10, 10});
    EXPECT_EQ(log.Count("Click"), 1);
    EXPECT_EQ(log.Count("Up1"), 2);
}

TEST_F(KiteBtnTest, EnterClicksOnlyWhenRaiseClickByKeyEventIsSet) {
    SignalLog log(*button);
    test::SendKey(button, QEvent::KeyPress, Qt::Key_Return, "\r");
    // Enter clicks on the press itself; no release is sent.
    EXPECT_EQ(log.Count("Click"), 1);
    button->SetRaiseClickByKeyEvent(false);
    test::SendKey(button, QEvent::KeyPress, Qt::Key_Return, "\r");
    EXPECT_EQ(log.Count("Click"), 1);
}

TEST_F(KiteBtnTest, WithoutKeyClickSpaceClicksOnKeyUpAndArrowsMoveFocus) {
    auto* other = new FlatButton(host.get());
    other->setGeometry(100, 20, 60, 24);
    other->show();
    button->SetRaiseClickByKeyEvent(false);
    // A blink time is set on purpose, to show that this path ignores it.
    button->SetBlinkFrequency(50);
    host.get()->activateWindow();
    button->setFocus();
    // hasFocus holds only in the active window, and activation comes from the window system, so it
    // may take a while.
    ASSERT_TRUE(test::WaitUntil([&] { return button->hasFocus(); }));
    SignalLog log(*button);
    PaintLog paints(*button);
    test::SendKey(button, QEvent::KeyPress, Qt::Key_Space, " ");
    test::SendKey(button, QEvent::KeyRelease, Qt::Key_Space, " ");
    // In this mode the click comes before KeyUp and without the KeyDown signal for Enter, unlike
    // the sequence with RaiseClickByKeyEvent set.
    EXPECT_EQ(log.events, (std::vector<std::string>{"Down1", "Click", "KeyUp32"}));
    EXPECT_EQ(paints.looks.find("DN"), std::string::npos);  // no blink

    test::SendKey(button, QEvent::KeyPress, Qt::Key_Right);
    // The other button lies to the right, at x = 100, so the right arrow moves the focus there.
    EXPECT_TRUE(other->hasFocus());
}

TEST_F(KiteBtnTest, AccessKeyOfTheCaptionClicks) {
    button->SetCaption("&Bild");
    host.get()->activateWindow();
    // Qt matches shortcuts only in the active window, so the key must not be sent earlier.
    ASSERT_TRUE(test::WaitUntil([&] { return host.get()->isActiveWindow(); }));
    QSignalSpy clicks(button, &FlatButton::Click);
    // The key goes to the host window, not to the button, so only the access key taken from
    // "&Bild" can cause the click.
    QTest::keyClick(host.get(), Qt::Key_B, Qt::AltModifier);
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(KiteBtnTest, FocusRectangleDotsAppearOnlyWithFocus) {
    button->SetBackColorNormal(0x000000);
    button->SetFrameColorNormal(0x000000);
    // With black face and frame and no caption, a white pixel can only come from the focus
    // rectangle, which inverts what lies below it.
    button->SetCaption("");
    host.get()->activateWindow();
    button->setFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return button->HasFocus(); }));
    EXPECT_EQ(PixelAt(Render(button), 2, 2), 0x000000);  // DrawFocusRect is off
    button->SetDrawFocusRect(true);
    const QImage focused = Render(button);
    EXPECT_EQ(PixelAt(focused, 2, 2), 0xFFFFFF);  // inverted dot at (r, r)
    EXPECT_EQ(PixelAt(focused, 3, 2), 0x000000);  // the next one is a gap
    button->clearFocus();
    EXPECT_FALSE(button->HasFocus());
    EXPECT_EQ(PixelAt(Render(button), 2, 2), 0x000000);
}

}  // namespace
}  // namespace skav::ui
