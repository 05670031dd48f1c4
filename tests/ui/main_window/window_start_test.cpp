// The start: the window paints its frame first, with its body covered; the
// pack, the title and the lists follow right after that first paint, and a
// close at any moment of the start leaves nothing behind.

#include <QCursor>
#include <QImage>
#include <QTest>
#include <string>
#include <vector>

#include "support/qt_wait.h"
#include "ui/main/html_header.h"
#include "ui/main/list_state.h"
#include "ui/main/main_lists.h"
#include "ui/main/type_list.h"
#include "ui/main/window_layout.h"
#include "ui/main/window_style.h"
#include "window_fixture.h"

namespace fs = std::filesystem;

namespace skav::test {
namespace {

class RecordedAudio : public AudioOutput {
public:
    void PlayMOD() override { calls.emplace_back("PlayMOD"); }
    void StopMOD() override { calls.emplace_back("StopMOD"); }
    void PlayResWave(std::string_view name) override { calls.emplace_back(name); }
    std::vector<std::string> calls;
};

TEST_F(WindowTest, FillsTheWindowRightAfterItsFirstPaint) {
    MakeWindow();
    struct {
        bool painted = false;
        bool started = false;
        std::size_t mods = 0;
        QString title;
        QImage frame;
    } atPaint;
    bool startedAfterPaint = false;
    QObject::connect(&W(), &ui::MainWindow::firstPainted, &W(), [&] {
        atPaint.painted = true;
        atPaint.started = W().Started();
        atPaint.mods = W().Pack().Mods.size();
        atPaint.title = W().lblTitel()->text();
    });
    // Right after the first frame, before the start goes on: what it showed.
    QObject::connect(
        &W(), &ui::MainWindow::firstPainted, &W(), [&] { atPaint.frame = W().grab().toImage(); },
        Qt::QueuedConnection);
    QObject::connect(&W(), &ui::MainWindow::started, &W(),
                     [&] { startedAfterPaint = atPaint.painted; });
    W().Load();
    W().show();
    ASSERT_TRUE(WaitUntil([this] { return W().Started(); }));

    EXPECT_FALSE(atPaint.started);
    EXPECT_EQ(atPaint.mods, 0u);
    EXPECT_TRUE(atPaint.title.isEmpty());
    EXPECT_TRUE(startedAfterPaint);
    // Then the pack is read and shown: title, header, the lists filled with
    // the first category selected.
    EXPECT_EQ(W().lblTitel()->text(), "SKAV-Demo-Modpack");
    EXPECT_EQ(W().Pack().Categories.size(), 3u);
    EXPECT_FALSE(W().Html()->isHidden());
    EXPECT_TRUE(W().Lists()->State().drawLists);
    EXPECT_EQ(W().Lists()->State().selectedType, 1);
    // The first frame showed the window's background where the lists are
    // now, not empty lists in a place they leave when the header comes.
    const QRect types = W().Lists()->picTypeList()->geometry();
    ASSERT_FALSE(atPaint.frame.isNull());
    EXPECT_EQ(atPaint.frame.pixel(types.center()), ui::ToQColor(ui::kWindowBackground).rgb());
    EXPECT_NE(W().grab().toImage().pixel(types.center()),
              ui::ToQColor(ui::kWindowBackground).rgb());
}

TEST_F(WindowTest, AClosingRightAfterTheFirstPaintEndsTheStartCleanly) {
    MakeWindow();
    QObject::connect(
        &W(), &ui::MainWindow::firstPainted, &W(), [this] { W().close(); }, Qt::QueuedConnection);
    W().Load();
    W().show();
    ASSERT_TRUE(WaitUntil([this] { return !W().isVisible(); }));
    // Longer than the start's wait for a paint that never comes.
    WaitUntil([] { return false; }, 1300);
    EXPECT_FALSE(W().Started());
    EXPECT_TRUE(W().Pack().Mods.empty());
    EXPECT_FALSE(fs::exists(app / "inst_temp"));
    EXPECT_NE(Setting("Position"), "<none>");
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(WindowTest, AClosingWhileThePackIsReadWaitsForTheStart) {
    StartOptions options;
    // The splash shows while the pack is read, with events let through.
    options.forms.showSplash = [this](QWidget*) { W().close(); };
    MakeWindow(options);
    W().Load();
    W().show();
    ASSERT_TRUE(WaitUntil([this] { return W().Started() && !W().isVisible(); }));
    EXPECT_EQ(W().Pack().Categories.size(), 3u);
    EXPECT_FALSE(fs::exists(app / "inst_temp"));
    EXPECT_NE(Setting("Position"), "<none>");
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(WindowTest, AClickOnTheBodyDuringTheStartIsDeliveredOnceItIsShown) {
    MakeWindow();
    // "Optionen", the second button of the command strip, where the strip
    // lies below the demo pack's header.
    ui::LayoutInput in;
    in.width = 675;
    in.height = 591;
    in.htmlHeight = 90;
    const QRect strip = ui::ToPixels(ui::ComputeLayout(in).buttons);
    const QPoint options = strip.topLeft() + QPoint(5 + 90 + 43, 17);
    QObject::connect(
        &W(), &ui::MainWindow::firstPainted, &W(),
        [&] {
            QCursor::setPos(W().mapToGlobal(options));
            QTest::mouseClick(W().windowHandle(), Qt::LeftButton, {}, options);
        },
        Qt::QueuedConnection);
    W().Load();
    W().show();
    ASSERT_TRUE(WaitUntil([this] { return W().Started(); }));
    ASSERT_EQ(W().childAt(options), W().Strip()->cmdOptions);
    EXPECT_TRUE(WaitPanelUp()) << "the click opened the settings panel";
}

TEST_F(WindowTest, TheStartPlaysTheMusicWithoutAClick) {
    RecordedAudio audio;
    StartOptions options;
    options.audio = &audio;
    options.music = true;
    Start(options);
    EXPECT_EQ(audio.calls, std::vector<std::string>{"PlayMOD"});
    W().PlayClick();
    EXPECT_EQ(audio.calls.back(), "CLICK");
}

}  // namespace
}  // namespace skav::test
