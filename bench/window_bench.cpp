// Benchmark of the main window, each figure beside its yardstick:
//
//  - start to first paint: the context, the window, its load step on the demo
//    pack and the show, until the window's first paint; beside it a bare
//    window of the same size shown to its first paint on the same display;
//  - the whole program (build/skav) from its start to its exit right after
//    the first paint, beside a bare Qt program that does the same;
//  - a Page Down over a 1,000-mod list, from the key to the list repainted on
//    screen, with the sound on (PlayMusic=1, SDL's dummy output), with no sound
//    device (SDL finds no output) and silent (no sound output at all, the
//    yardstick), each in a process of its own, since SDL reads its driver once.
//
//   window_bench [ROUNDS]
//
// Runs on the display it is given: under Xvfb as `xvfb-run -a build/window_bench`,
// offscreen when there is no display.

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
#include <filesystem>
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
    bool painted = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor(0x9F, 0xA5, 0xB5));
        painted = true;
    }
};

void StartFigures(int rounds) {
    const fs::path root = MakeAppFolder(TempRoot("start"), false);
    const skav::Environment env{{"HOME", root.string()},
                                {"XDG_DATA_HOME", (root / "share").string()}};
    std::vector<double> starts;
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
            bool painted = false;
            QObject::connect(&window, &skav::ui::MainWindow::firstPainted,
                             [&painted] { painted = true; });
            window.Load();
            window.show();
            WaitFor(painted);
            starts.push_back(Ms(clock));
            window.close();
        }
        clock.restart();
        {
            BareWindow window;
            window.resize(675, 591);
            window.show();
            WaitFor(window.painted);
            bare.push_back(Ms(clock));
        }
        QCoreApplication::processEvents();
    }
    std::printf(
        "start to first paint (demo pack): median %.1f ms, 90%% %.1f ms | bare window: median "
        "%.1f ms, 90%% %.1f ms (%d starts)\n",
        Percentile(starts, 0.5), Percentile(starts, 0.9), Percentile(bare, 0.5),
        Percentile(bare, 0.9), rounds);
    std::error_code ec;
    fs::remove_all(root, ec);
}

// Runs `program args` until it ends; its wall time in ms, or -1.
double RunMs(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess child;
    child.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    child.start(program, args);
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        return -1;
    }
    return Ms(clock);
}

// The whole program from its start to its exit right after the first paint
// (its own test hook), beside a bare Qt program doing the same: this bench
// showing a bare window and leaving at its first paint.
void ProcessFigures(const char* self, int rounds) {
    const fs::path root = MakeAppFolder(TempRoot("process"), false);
    fs::copy_file(SKAV_PROGRAM, root / "skav", fs::copy_options::overwrite_existing);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(root.string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((root / "share").string()));
    env.insert("SKAV_TEST_QUIT_MS", "0");
    env.insert("SDL_AUDIODRIVER", "dummy");
    std::vector<double> program;
    std::vector<double> bare;
    for (int round = 0; round < rounds; ++round) {
        program.push_back(RunMs(QString::fromStdString((root / "skav").string()), {}, env));
        bare.push_back(RunMs(QString::fromLocal8Bit(self), {QStringLiteral("--bare")}, env));
    }
    std::printf(
        "program start to exit after its first paint: median %.1f ms, 90%% %.1f ms | bare Qt "
        "program: median %.1f ms, 90%% %.1f ms (%d runs)\n",
        Percentile(program, 0.5), Percentile(program, 0.9), Percentile(bare, 0.5),
        Percentile(bare, 0.9), rounds);
    std::error_code ec;
    fs::remove_all(root, ec);
}

int BareChild() {
    BareWindow window;
    window.resize(675, 591);
    window.show();
    WaitFor(window.painted);
    return 0;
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
    window.Load();
    window.show();
    WaitFor(painted);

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
    if (argc == 2 && std::strcmp(argv[1], "--bare") == 0) {
        return BareChild();
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    StartFigures(rounds);
    ProcessFigures(argv[0], rounds);
    PageDownFigures(argv[0], 30);
    return 0;
}
