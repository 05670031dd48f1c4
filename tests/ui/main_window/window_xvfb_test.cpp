// The program itself on a virtual X display: it starts on the demo pack,
// paints its lists, saves a screenshot through its test hook and exits
// through the normal exit step.

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include "core/app/ini.h"
#include "core/platform/shell.h"
#include "support/temp_dir.h"
#include "ui/main/list_style.h"
#include "ui/main/window_layout.h"
#include "ui/main/window_style.h"

namespace fs = std::filesystem;

namespace skav::test {
namespace {

QRgb Rgb(ui::OleColor c) {
    return ui::ToQColor(c).rgb();
}

int CountColor(const QImage& img, const QRect& area, ui::OleColor color) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += img.pixel(x, y) == Rgb(color) ? 1 : 0;
        }
    }
    return n;
}

TEST(MainWindowXvfb, ShowsThePaintedListsAndExitsCleanly) {
    if (!FindProgram("xvfb-run") || !FindProgram("Xvfb")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    TempDir dir;
    const fs::path app = dir / "app";
    const fs::path demo = SKAV_DEMO_DIR;
    fs::create_directories(app);
    // A copy of the program: its own files go beside it.
    fs::copy_file(SKAV_PROGRAM, app / "skav");
    fs::copy_file(demo / "demo.vexa", app / "demo.vexa");
    fs::copy(demo / "game", dir / "game", fs::copy_options::recursive);
    WriteFile(app / "skav.ini",
              "[Settings]\r\nPlayMusic=0\r\nSA_InstallDir=" + (dir / "game").string() + "\r\n");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString((dir / "home").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((dir / "home/share").string()));
    env.insert("SKAV_TEST_QUIT_MS", "800");
    env.insert("SKAV_TEST_SCREENSHOT", QString::fromStdString((dir / "shot.png").string()));
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("DISPLAY");
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start("xvfb-run", {"-a", "-s", "-screen 0 1024x768x24",
                           QString::fromStdString((app / "skav").string())});
    ASSERT_TRUE(run.waitForFinished(90000)) << run.readAll().toStdString();
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(run.exitCode(), 0) << run.readAll().toStdString();

    const QImage shot(QString::fromStdString((dir / "shot.png").string()));
    ASSERT_EQ(shot.size(), QSize(675, 591));
    ui::LayoutInput in;
    in.width = 675;
    in.height = 591;
    in.htmlHeight = 90;  // the demo pack's header
    const QRect types = ui::ToPixels(ui::ComputeLayout(in).typeList);
    // The first category is selected; the other two rows and the rest of the
    // list show the list's background.
    const QRect row1(types.x() + 40, types.y() + 2, 100, 26);
    const QRect rest(types.x() + 2, types.y() + 95, 150, types.height() - 100);
    EXPECT_GT(CountColor(shot, row1, ui::kSelectedBackground), 1000);
    EXPECT_GT(CountColor(shot, rest, ui::kListBackground), rest.width() * rest.height() / 2);
    // The window's own background between the list and the left edge.
    EXPECT_EQ(shot.pixel(6, types.y() + 50), Rgb(ui::kWindowBackground));

    // A clean exit: the place was saved and the temp folder removed.
    EXPECT_EQ(ReadIni(app / "skav.ini", "Settings", "Position", ""), "174,88,675,591")
        << "screen 1024 x 768, the designed window centred";
    EXPECT_FALSE(fs::exists(app / "inst_temp"));
}

}  // namespace
}  // namespace skav::test
