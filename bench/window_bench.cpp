// Benchmark of the main window, each figure beside its yardstick:
//
//  - the program (build/skav, demo pack beside it) from its process start to
//    its window's first paint, beside a bare Qt program (build/bare_window:
//    linked against Qt alone, one plain window of the same size) from its
//    start to its first paint, the two in turn on the same display; and the
//    program's start to its filled lists (the end of its start). Both write
//    the CLOCK_MONOTONIC time of their first paint to SKAV_TEST_STAMPS; the
//    start is the moment just before the bench starts the process. Once
//    with the program's files present (a later start), once on a fresh app
//    folder (a first start: support files, desktop files);
//  - in the process, from the window's construction to its first paint and
//    to its filled lists, beside a bare window from its construction to its
//    first paint (QApplication exists for both);
//  - a Page Down over a 1,000-mod list, from the key to the list repainted on
//    screen, with the sound on (PlayMusic=1, SDL's dummy output), with no sound
//    device (SDL finds no output) and silent (no sound output at all, the
//    yardstick), each in a process of its own, since SDL reads its driver once.
//
//   window_bench [ROUNDS]
//
// Runs on the display it is given (scripts/window-bench.sh runs it under Xvfb
// with and without a window manager), offscreen when there is no display.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_player.h"
#include "core/app/app_context.h"
#include "core/app/environment.h"
#include "core/app/support_files.h"
#include "core/modpack/mod_pack.h"
#include "ui/main/main_lists.h"
#include "ui/main/main_window.h"
#include "ui/main/mod_list.h"

namespace fs = std::filesystem;

namespace {

// The value below which `share` of the samples lie.
double Percentile(std::vector<double> v, double share) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[static_cast<std::size_t>(share * static_cast<double>(v.size() - 1))];
}

double Ms(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void WriteText(const fs::path& file, const std::string& text) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (f != nullptr) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

// A program folder with the demo pack beside it and the demo game folder set.
fs::path MakeAppFolder(const fs::path& root, bool music) {
    const fs::path demo = SKAV_DEMO_DIR;
    fs::create_directories(root);
    fs::copy_file(demo / "demo.vexa", root / "demo.vexa", fs::copy_options::overwrite_existing);
    fs::copy(demo / "game", root / "game",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    WriteText(root / "skav.ini", "[Settings]\r\nSA_InstallDir=" + (root / "game").string() +
                                     "\r\nPlayMusic=" + (music ? "1" : "0") + "\r\n");
    return root;
}

fs::path TempRoot(const char* what) {
    return fs::temp_directory_path() /
           ("skav-window-bench-" + std::string(what) + "-" + std::to_string(::getpid()));
}

void WaitFor(const bool& flag) {
    while (!flag) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

class BareWindow : public QWidget {
public:
    explicit BareWindow(const QElapsedTimer* clock) : clock_(clock) {}
    bool painted = false;
    double paintedMs = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor(0x9F, 0xA5, 0xB5));
        if (!painted) {
            painted = true;
            paintedMs = Ms(*clock_);
        }
    }

private:
    const QElapsedTimer* clock_;
};

void StartFigures(int rounds) {
    const fs::path root = MakeAppFolder(TempRoot("start"), false);
    const skav::Environment env{{"HOME", root.string()},
                                {"XDG_DATA_HOME", (root / "share").string()}};
    std::vector<double> starts;
    std::vector<double> filled;
    std::vector<double> bare;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        {
            skav::AppContext ctx(root / "skav", env);
            skav::ui::WindowServices services;
            services.ctx = &ctx;
            services.env = env;
            skav::ui::MainWindow window(std::move(services));
            // Read when they happen: one processEvents may run both.
            bool started = false;
            QObject::connect(&window, &skav::ui::MainWindow::firstPainted,
                             [&] { starts.push_back(Ms(clock)); });
            QObject::connect(&window, &skav::ui::MainWindow::started, [&] {
                filled.push_back(Ms(clock));
                started = true;
            });
            window.Load();
            window.show();
            WaitFor(started);
            window.close();
        }
        clock.restart();
        {
            BareWindow window(&clock);
            window.resize(675, 591);
            window.show();
            WaitFor(window.painted);
            bare.push_back(window.paintedMs);
        }
        QCoreApplication::processEvents();
    }
    std::printf(
        "in the process, window to first paint (demo pack): median %.1f ms, 90%% %.1f ms | bare "
        "window: median %.1f ms, 90%% %.1f ms (%d starts); to the filled lists median %.1f ms, "
        "90%% %.1f ms\n",
        Percentile(starts, 0.5), Percentile(starts, 0.9), Percentile(bare, 0.5),
        Percentile(bare, 0.9), rounds, Percentile(filled, 0.5), Percentile(filled, 0.9));
    std::error_code ec;
    fs::remove_all(root, ec);
}

double MonotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Milliseconds from a process start to its first paint and to the end of its
// start (-1 where the program wrote no stamp).
struct Stamps {
    double paint = -1;
    double started = -1;
};

// Runs `program` until it ends; its stamps, or none when it failed.
Stamps RunStamped(const fs::path& program, QProcessEnvironment env, const fs::path& stampFile) {
    std::error_code ec;
    fs::remove(stampFile, ec);
    env.insert("SKAV_TEST_STAMPS", QString::fromStdString(stampFile.string()));
    QProcess child;
    child.setProcessEnvironment(env);
    const double start = MonotonicMs();
    child.start(QString::fromStdString(program.string()), {});
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        return {};
    }
    Stamps stamps;
    std::ifstream in(stampFile);
    std::string what;
    long long ns = 0;
    while (in >> what >> ns) {
        const double ms = static_cast<double>(ns) / 1e6 - start;
        if (what == "first-paint" && stamps.paint < 0) {
            stamps.paint = ms;
        } else if (what == "started" && stamps.started < 0) {
            stamps.started = ms;
        }
    }
    return stamps;
}

// What a first start finds missing: the support files and the desktop files.
void ForgetFirstStart(const fs::path& root) {
    std::error_code ec;
    fs::remove(root / "music.mod", ec);
    fs::remove_all(root / "share", ec);
}

// The program from its start to its first paint (and to its filled lists),
// each run beside the bare Qt program's start to its first paint.
void ProcessFigures(int rounds, bool firstStart) {
    const fs::path root = MakeAppFolder(TempRoot(firstStart ? "first" : "process"), false);
    fs::copy_file(SKAV_PROGRAM, root / "skav", fs::copy_options::overwrite_existing);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(root.string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((root / "share").string()));
    env.insert("SKAV_TEST_QUIT_MS", "0");
    env.insert("SDL_AUDIODRIVER", "dummy");
    std::vector<double> paint;
    std::vector<double> started;
    std::vector<double> bare;
    std::vector<double> ratio;
    int failed = 0;
    // One start of each before the counted ones: the files come into the
    // page cache.
    RunStamped(root / "skav", env, root / "stamps");
    RunStamped(BARE_WINDOW_PROGRAM, env, root / "stamps");
    for (int round = 0; round < rounds; ++round) {
        if (firstStart) {
            ForgetFirstStart(root);
        }
        const Stamps program = RunStamped(root / "skav", env, root / "stamps");
        const Stamps yardstick = RunStamped(BARE_WINDOW_PROGRAM, env, root / "stamps");
        if (program.paint < 0 || program.started < 0 || yardstick.paint < 0) {
            ++failed;
            continue;
        }
        paint.push_back(program.paint);
        started.push_back(program.started);
        bare.push_back(yardstick.paint);
        ratio.push_back(program.paint / yardstick.paint);
    }
    std::printf(
        "%s: program start to first paint median %.1f ms, 90%% %.1f ms | bare Qt program: "
        "median %.1f ms, 90%% %.1f ms | ratio median %.2f (%zu runs%s); program start to the "
        "filled lists median %.1f ms, 90%% %.1f ms\n",
        firstStart ? "first start" : "later start", Percentile(paint, 0.5), Percentile(paint, 0.9),
        Percentile(bare, 0.5), Percentile(bare, 0.9), Percentile(ratio, 0.5), paint.size(),
        failed > 0 ? ", some failed" : "", Percentile(started, 0.5), Percentile(started, 0.9));
    std::error_code ec;
    fs::remove_all(root, ec);
}

// One category of 1,000 mods.
void FillThousandMods(skav::ModPack& pack) {
    pack.Categories.clear();
    pack.Mods.clear();
    skav::ModCategory category;
    category.TypeID = 1;
    category.Name = "Alle Mods";
    category.ModCount = 1000;
    pack.Categories.push_back(category);
    for (int i = 1; i <= 1000; ++i) {
        skav::ModEntry mod;
        mod.TypeID = 1;
        mod.Name = "Mod " + std::to_string(i);
        mod.Description = "Eine Zeile Beschreibung zu Mod " + std::to_string(i);
        mod.Selected = i % 3 == 0;
        pack.Mods.push_back(mod);
    }
}

// Page Down in the mod list, `presses` times from the top; prints the median,
// 90 % and worst time of one press until the list is repainted.
int PageDownChild(const char* mode, int presses) {
    const bool sound = std::strcmp(mode, "silent") != 0;
    const fs::path root = MakeAppFolder(TempRoot(mode), sound);
    const skav::Environment env{{"HOME", root.string()},
                                {"XDG_DATA_HOME", (root / "share").string()}};
    skav::AppContext ctx(root / "skav", env);
    skav::WriteSupportFiles(ctx.AppFolder);
    std::unique_ptr<skav::AudioPlayer> audio;
    skav::ui::WindowServices services;
    services.ctx = &ctx;
    services.env = env;
    if (sound) {
        audio = std::make_unique<skav::AudioPlayer>(ctx.MusicFile());
        services.audio = audio.get();
    }
    skav::ui::MainWindow window(std::move(services));
    bool painted = false;
    QObject::connect(&window, &skav::ui::MainWindow::firstPainted, [&painted] { painted = true; });
    bool started = false;
    QObject::connect(&window, &skav::ui::MainWindow::started, [&started] { started = true; });
    window.Load();
    window.show();
    WaitFor(painted);
    WaitFor(started);

    FillThousandMods(window.Pack());
    skav::ui::MainLists& lists = *window.Lists();
    lists.RedrawLists(true);
    lists.picTypeList()->OnMouseDown(1, 0, 31, 1);
    skav::ui::ModList& mods = *lists.picModList();
    mods.OnMouseDown(1, 0, 40, 1);  // the first mod selected
    mods.setFocus();
    QCoreApplication::processEvents();

    std::vector<double> times;
    for (int i = 0; i < presses; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QElapsedTimer clock;
        clock.start();
        QCoreApplication::sendEvent(&mods, &press);
        mods.repaint();
        times.push_back(Ms(clock));
        QCoreApplication::processEvents();
    }
    std::printf("%.2f %.2f %.2f\n", Percentile(times, 0.5), Percentile(times, 0.9),
                Percentile(times, 1.0));
    window.close();
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}

void PageDownFigures(const char* self, int presses) {
    struct Mode {
        const char* name;
        const char* label;
        const char* driver;  // SDL_AUDIODRIVER, null: as given
    };
    // ALSA on a machine without a sound card is the player's case without a
    // device: every attempt to open one fails after ALSA has looked for it.
    const Mode modes[] = {{"sound", "sound on", "dummy"},
                          {"nodevice", "no sound device", "alsa"},
                          {"silent", "silent (yardstick)", nullptr}};
    std::printf("Page Down over 1,000 mods, key to repainted list (%d presses):\n", presses);
    for (const Mode& m : modes) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (m.driver != nullptr) {
            env.insert("SDL_AUDIODRIVER", QString::fromLatin1(m.driver));
        }
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(
            QString::fromLocal8Bit(self),
            {QStringLiteral("--page-down"), QString::fromLatin1(m.name), QString::number(presses)});
        child.waitForFinished(-1);
        const QStringList f =
            QString::fromLatin1(child.readAllStandardOutput()).trimmed().split(' ');
        if (child.exitCode() != 0 || f.size() != 3) {
            std::printf("  %-20s failed\n", m.label);
            continue;
        }
        std::printf("  %-20s median %6s ms, 90%% %6s ms, worst %6s ms\n", m.label, qPrintable(f[0]),
                    qPrintable(f[1]), qPrintable(f[2]));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--page-down") == 0) {
        return PageDownChild(argv[2], std::max(1, std::atoi(argv[3])));
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    ProcessFigures(rounds, false);
    ProcessFigures(rounds, true);
    StartFigures(rounds);
    PageDownFigures(argv[0], 30);
    return 0;
}
