// skav: the window program. `skav [PACK]` opens the pack named on the command
// line, else the first pack beside the program or in the app folder, else the
// settings panel.
//
// The window is shown first and paints its frame; what the start does beyond
// that (the support files, the pack, the lists, the file type) follows its
// first paint.
//
// Test hooks (environment): SKAV_TEST_QUIT_MS closes the window that many
// milliseconds after the start has filled it, through the normal exit step;
// with SKAV_TEST_SCREENSHOT set, the screen's pixels under the window are saved
// to that PNG file just before. SKAV_TEST_STAMPS names a file that gets the
// lines "first-paint NS" and "started NS", the CLOCK_MONOTONIC times of the
// window's first paint and of the end of its start, for the benchmark.

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "audio/audio_player.h"
#include "core/app/app_context.h"
#include "core/app/environment.h"
#include "core/app/support_files.h"
#include "core/config/settings.h"
#include "ui/controls/german_ui.h"
#include "ui/controls/ui_theme.h"
#include "ui/forms/forms_host.h"
#include "ui/main/main_window.h"

namespace {

void WriteStamp(const char* file, const char* what) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (std::FILE* f = std::fopen(file, "ab")) {
        std::fprintf(f, "%s %lld\n", what,
                     static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fclose(f);
    }
}

void InstallTestHooks(skav::ui::MainWindow& window) {
    if (const char* stamps = std::getenv("SKAV_TEST_STAMPS")) {
        QObject::connect(&window, &skav::ui::MainWindow::firstPainted, &window,
                         [stamps] { WriteStamp(stamps, "first-paint"); });
        QObject::connect(&window, &skav::ui::MainWindow::started, &window,
                         [stamps] { WriteStamp(stamps, "started"); });
    }
    const char* quit = std::getenv("SKAV_TEST_QUIT_MS");
    if (quit == nullptr) {
        return;
    }
    const int ms = std::atoi(quit);
    QObject::connect(&window, &skav::ui::MainWindow::started, &window, [&window, ms] {
        QTimer::singleShot(ms, &window, [&window] {
            if (const char* shot = std::getenv("SKAV_TEST_SCREENSHOT")) {
                QScreen* screen = window.screen();
                const QRect r = window.frameGeometry();
                const QPixmap pixels = screen->grabWindow(0, r.x(), r.y(), r.width(), r.height());
                pixels.save(QString::fromLocal8Bit(shot), "PNG");
            }
            window.close();
        });
    });
}

// `skav --version` and `skav --help` answer on standard output without
// opening a window; any other arguments name the pack.
bool AnswerInfoOption(int argc, char** argv) {
    if (argc != 2) {
        return false;
    }
    const std::string arg = argv[1];
    if (arg == "--version") {
        std::printf("skav %s\n", SKAV_VERSION);
        return true;
    }
    if (arg == "--help") {
        std::printf(
            "Usage: skav [PACK]\n"
            "The SKAV window: installs GTA San Andreas mod packs (.vexa) into the game folder.\n"
            "PACK (all arguments joined by blanks, double quotes removed) is opened; without it\n"
            "the first *.vexa beside the program or in the app folder, else the settings.\n"
            "  --help     print this text\n"
            "  --version  print the version\n"
            "See skav(1) and skav-cli(1).\n");
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (AnswerInfoOption(argc, argv)) {
        return 0;
    }
    QApplication app(argc, argv);
    skav::ui::LoadQtGermanTranslations();  // before any dialog exists
    skav::ui::LoadThemeFonts();

    // The splash, About and help windows of the forms library: About opens
    // the window's site address, Help the chat server of its settings.
    skav::ui::FormsHost formsHost;
    skav::ui::FormHooks forms;
    forms.showSplash = [&formsHost](QWidget* owner) { formsHost.ShowSplash(owner); };
    forms.closeSplash = [&formsHost] { formsHost.CloseSplash(); };
    forms.openAbout = [&formsHost, argv](QWidget* owner) {
        const auto* window = qobject_cast<skav::ui::MainWindow*>(owner);
        const std::string url =
            window != nullptr
                ? window->SiteUrl()
                : skav::ui::DefaultSiteUrl(skav::RunningProgramFile(argv[0]).parent_path());
        formsHost.OpenAbout(owner, QString::fromStdString(url));
    };
    forms.openHelp = [&formsHost](QWidget* owner) {
        auto* window = qobject_cast<skav::ui::MainWindow*>(owner);
        if (window != nullptr) {
            const skav::Settings settings(window->Context().SettingsFile());
            formsHost.OpenHelp(owner, skav::chat::ChatServerFromSettings(settings));
        }
    };
    // Main: the context and its folders, the window's load step and the
    // window on the screen; after its first paint the support files, Init
    // (with the splash while the pack is read), then the file type.
    const skav::Environment env = skav::Environment::FromProcess();
    skav::AppContext ctx(skav::RunningProgramFile(argv[0]), env);
    skav::AudioPlayer audio(ctx.MusicFile());

    skav::ui::WindowServices services;
    services.ctx = &ctx;
    services.env = env;
    services.args.assign(argv + 1, argv + argc);
    services.audio = &audio;
    services.forms = forms;
    services.beforeInit = [&ctx] { skav::WriteSupportFiles(ctx.AppFolder); };
    skav::ui::MainWindow window(std::move(services));
    // It may run the desktop's database tools: after the lists are shown.
    QObject::connect(&window, &skav::ui::MainWindow::started, &window,
                     [&ctx, &env] { skav::InstallVEXAExtension(ctx, env); });
    audio.SetUnavailableHandler(
        [&window](const std::string& reason) { window.SoundUnavailable(reason); });
    audio.SetDriverMessageHandler(
        [&window](const std::string& message) { window.SoundDriverMessage(message); });
    InstallTestHooks(window);
    window.Load();
    window.show();
    return app.exec();
}
