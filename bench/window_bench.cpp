// Benchmark of the main window: from the start (context, window, load step,
// show) to the first painted window with the demo pack, and one resize laid
// out and repainted. Prints its figures; the sound stays silent.
//
//   window_bench [ROUNDS]   (QT_QPA_PLATFORM=offscreen unless a display is wanted)

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app/app_context.h"
#include "core/app/environment.h"
#include "ui/controls/ui_theme.h"
#include "ui/main/main_window.h"

namespace fs = std::filesystem;

namespace {

// The value below which `share` of the samples lie.
double Percentile(std::vector<double> v, double share) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[static_cast<std::size_t>(share * static_cast<double>(v.size() - 1))];
}

// A program folder with the demo pack beside it and the demo game folder set.
fs::path MakeAppFolder(const fs::path& root) {
    const fs::path demo = SKAV_DEMO_DIR;
    fs::create_directories(root);
    fs::copy_file(demo / "demo.vexa", root / "demo.vexa", fs::copy_options::overwrite_existing);
    fs::copy(demo / "game", root / "game",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const std::string ini =
        "[Settings]\r\nSA_InstallDir=" + (root / "game").string() + "\r\nPlayMusic=0\r\n";
    std::FILE* f = std::fopen((root / "skav.ini").c_str(), "wb");
    std::fwrite(ini.data(), 1, ini.size(), f);
    std::fclose(f);
    return root;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const fs::path root =
        fs::temp_directory_path() / ("skav-window-bench-" + std::to_string(::getpid()));
    MakeAppFolder(root);
    skav::Environment env{{"HOME", root.string()}, {"XDG_DATA_HOME", (root / "share").string()}};

    std::vector<double> starts;
    std::vector<double> resizes;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        skav::AppContext ctx(root / "skav", env);
        skav::ui::WindowServices services;
        services.ctx = &ctx;
        services.env = env;
        skav::ui::frmMain window(std::move(services));
        bool painted = false;
        QObject::connect(&window, &skav::ui::frmMain::firstPainted, [&painted] { painted = true; });
        window.Form_Load();
        window.show();
        while (!painted) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        starts.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);

        for (int i = 0; i < 10; ++i) {
            const int w = 700 + (i % 5) * 40;
            const int h = 600 + (i % 3) * 30;
            clock.restart();
            window.resize(w, h);
            window.repaint();
            resizes.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
        window.close();
    }
    std::printf(
        "window start to first paint (demo pack): median %.1f ms, 90%% %.1f ms (%d starts)\n",
        Percentile(starts, 0.5), Percentile(starts, 0.9), rounds);
    std::printf("resize, layout and repaint: median %.2f ms, 90%% %.2f ms, worst %.2f ms (%zu)\n",
                Percentile(resizes, 0.5), Percentile(resizes, 0.9), Percentile(resizes, 1.0),
                resizes.size());
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
