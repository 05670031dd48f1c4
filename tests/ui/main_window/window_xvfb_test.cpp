// The program itself on a virtual X display, at one and at two device pixels
// per pixel: it starts on the demo pack, paints its lists, saves a
// screenshot through its test hook and exits through the normal exit step.

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "core/config/ini.h"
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

// One run at a scale factor, on a screen of the same logical size.
struct Scale {
    int factor;
    const char* screen;
};

void PrintTo(const Scale& s, std::ostream* os) {
    *os << "scale " << s.factor;
}

class MainWindowXvfb : public ::testing::TestWithParam<Scale> {};

TEST_P(MainWindowXvfb, ShowsThePaintedListsAndExitsCleanly) {
    if (!FindProgram("xvfb-run") || !FindProgram("Xvfb")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    const int k = GetParam().factor;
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
    env.insert("SKAV_TEST_STAMPS", QString::fromStdString((dir / "stamps").string()));
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_SCALE_FACTOR", QString::number(k));
    env.remove("DISPLAY");
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(
        "xvfb-run",
        {"-a", "-s", QStringLiteral("-screen 0 %1").arg(QString::fromLatin1(GetParam().screen)),
         QString::fromStdString((app / "skav").string())});
    ASSERT_TRUE(run.waitForFinished(90000)) << run.readAll().toStdString();
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(run.exitCode(), 0) << run.readAll().toStdString();

    // The screenshot holds device pixels: k of them per logical pixel.
    const QImage shot(QString::fromStdString((dir / "shot.png").string()));
    ASSERT_EQ(shot.size(), QSize(675, 591) * k);
    ui::LayoutInput in;
    in.width = 675;
    in.height = 591;
    in.htmlHeight = 90;  // the demo pack's header
    const ui::WindowLayout layout = ui::ComputeLayout(in);
    const QRect types = ui::ToPixels(layout.typeList);
    const auto device = [k](const QRect& r) { return QRect(r.topLeft() * k, r.size() * k); };
    // The first category is selected; the other two rows and the rest of the
    // list show the list's background.
    const QRect row1(types.x() + 40, types.y() + 2, 100, 26);
    const QRect rest(types.x() + 2, types.y() + 95, 150, types.height() - 100);
    EXPECT_GT(CountColor(shot, device(row1), ui::kSelectedBackground), 1000 * k * k);
    EXPECT_GT(CountColor(shot, device(rest), ui::kListBackground),
              rest.width() * rest.height() * k * k / 2);
    // The window's own background between the list and the left edge.
    EXPECT_EQ(shot.pixel(6 * k, (types.y() + 50) * k), Rgb(ui::kWindowBackground));

    // The logo is drawn from its own pictures at this scale: at 2 its edges
    // step by single device pixels and it has its smoothed in-between
    // colours, where a doubled picture is all 2 x 2 blocks.
    const auto mixedBlocks = [&shot](const QRect& area) {
        int n = 0;
        for (int y = area.top(); y + 1 <= area.bottom(); y += 2) {
            for (int x = area.left(); x + 1 <= area.right(); x += 2) {
                const QRgb c = shot.pixel(x, y);
                n += shot.pixel(x + 1, y) != c || shot.pixel(x, y + 1) != c ||
                             shot.pixel(x + 1, y + 1) != c
                         ? 1
                         : 0;
            }
        }
        return n;
    };
    const QRect logo(layout.logo * k, QSize(375, 38) * k);
    if (k == 2) {
        EXPECT_GT(mixedBlocks(logo), 500) << "the logo is pixel-doubled";
        // The lists paint their back buffers at device resolution too.
        EXPECT_GT(mixedBlocks(device(row1)), 100) << "the selected row is pixel-doubled";
    }
    std::set<QRgb> colours;
    for (int y = logo.top(); y <= logo.bottom(); ++y) {
        for (int x = logo.left(); x <= logo.right(); ++x) {
            colours.insert(shot.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 40u) << "smoothed edges";

    // The frame was painted first, the start's work came after it.
    std::istringstream stamps(ReadFile(dir / "stamps"));
    std::string first;
    std::string second;
    long long paintNs = 0;
    long long startedNs = 0;
    stamps >> first >> paintNs >> second >> startedNs;
    EXPECT_EQ(first, "first-paint");
    EXPECT_EQ(second, "started");
    EXPECT_LT(paintNs, startedNs);

    // A clean exit: the place was saved, in logical pixels, and the temp
    // folder removed.
    EXPECT_EQ(ReadIni(app / "skav.ini", "Settings", "Position", ""), "174,88,675,591")
        << "screen 1024 x 768 logical pixels, the designed window centred";
    EXPECT_FALSE(fs::exists(app / "inst_temp"));
}

// The start place is fitted to the screen it opens on: the designed window is
// taller than 1600 x 1000 at scale 2 (800 x 500 logical), and a place saved on
// a larger screen lies outside this one. Both come back whole on the screen.
struct Fit {
    int factor;
    const char* screen;
    const char* stored;  // "Position" before the start, "" for none
    const char* saved;   // "Position" after the exit
};

void PrintTo(const Fit& f, std::ostream* os) {
    *os << "scale " << f.factor << " on " << f.screen << " from \"" << f.stored << "\"";
}

class MainWindowOnScreenXvfb : public ::testing::TestWithParam<Fit> {};

TEST_P(MainWindowOnScreenXvfb, OpensFittedToTheScreen) {
    if (!FindProgram("xvfb-run") || !FindProgram("Xvfb")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    const Fit& fit = GetParam();
    TempDir dir;
    const fs::path app = dir / "app";
    const fs::path demo = SKAV_DEMO_DIR;
    fs::create_directories(app);
    fs::copy_file(SKAV_PROGRAM, app / "skav");
    fs::copy_file(demo / "demo.vexa", app / "demo.vexa");
    fs::copy(demo / "game", dir / "game", fs::copy_options::recursive);
    std::string ini =
        "[Settings]\r\nPlayMusic=0\r\nSA_InstallDir=" + (dir / "game").string() + "\r\n";
    if (*fit.stored != '\0') {
        ini += std::string("Position=") + fit.stored + "\r\n";
    }
    WriteFile(app / "skav.ini", ini);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString((dir / "home").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((dir / "home/share").string()));
    env.insert("SKAV_TEST_QUIT_MS", "500");
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_SCALE_FACTOR", QString::number(fit.factor));
    env.remove("DISPLAY");
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start("xvfb-run",
              {"-a", "-s", QStringLiteral("-screen 0 %1").arg(QString::fromLatin1(fit.screen)),
               QString::fromStdString((app / "skav").string())});
    ASSERT_TRUE(run.waitForFinished(90000)) << run.readAll().toStdString();
    ASSERT_EQ(run.exitCode(), 0) << run.readAll().toStdString();
    EXPECT_EQ(ReadIni(app / "skav.ini", "Settings", "Position", ""), fit.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, MainWindowOnScreenXvfb,
    ::testing::Values(Fit{2, "1600x1000x24", "", "62,0,675,500"},
                      Fit{1, "1024x768x24", "2500,1500,900,700", "124,68,900,700"},
                      Fit{2, "1600x1000x24", "-300,-200,675,591", "0,0,675,500"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// With the sound on and an ALSA device that cannot be opened, libasound's
// complaints stay off stderr (they go to the status log).
TEST(MainWindowSoundXvfb, NoDriverMessagesOnStderr) {
    if (!FindProgram("xvfb-run") || !FindProgram("Xvfb")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    TempDir dir;
    const fs::path app = dir / "app";
    const fs::path demo = SKAV_DEMO_DIR;
    fs::create_directories(app);
    fs::copy_file(SKAV_PROGRAM, app / "skav");
    fs::copy_file(demo / "demo.vexa", app / "demo.vexa");
    fs::copy(demo / "game", dir / "game", fs::copy_options::recursive);
    WriteFile(app / "skav.ini",
              "[Settings]\r\nPlayMusic=1\r\nSA_InstallDir=" + (dir / "game").string() + "\r\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString((dir / "home").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((dir / "home/share").string()));
    env.insert("SKAV_TEST_QUIT_MS", "500");
    env.insert("SDL_AUDIODRIVER", "alsa");
    env.insert("AUDIODEV", "skav_no_such_pcm");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("DISPLAY");
    QProcess run;
    run.setProcessEnvironment(env);
    run.start("xvfb-run", {"-a", QString::fromStdString((app / "skav").string())});
    ASSERT_TRUE(run.waitForFinished(90000));
    ASSERT_EQ(run.exitCode(), 0);
    const QString errors = QString::fromUtf8(run.readAllStandardError());
    EXPECT_FALSE(errors.contains("ALSA lib")) << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Scales, MainWindowXvfb,
                         ::testing::Values(Scale{1, "1024x768x24"}, Scale{2, "2048x1536x24"}),
                         [](const auto& info) {
                             return "Scale" + std::to_string(info.param.factor);
                         });

}  // namespace
}  // namespace skav::test
