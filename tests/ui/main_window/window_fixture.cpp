/*
 * Builds the surroundings a main window test runs in and stands in for its user. The constructor
 * lays out a program folder and a game copy in a temporary directory; MakeWindow writes the
 * settings, creates the context and hands the window its services, and Start goes on to load and
 * show it. Dialogs write to the fixture's log and answer from it, so a test fills the log before
 * the action and reads it afterwards. Questions and previews draw on one queue of answers, in the
 * order they appear.
 */
#include "window_fixture.h"

#include <QPixmap>
#include <cstdlib>

#include "core/config/ini.h"
#include "support/qt_wait.h"
#include "ui/forms/preview_window.h"
#include "ui/main/panel_slider.h"
#include "ui/main/panels.h"
#include "ui/main/window_layout.h"

namespace fs = std::filesystem;

namespace skav::test {

void SaveScreenshot(QWidget& widget, const char* name) {
    const char* folder = std::getenv("SKAV_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0') {
        return;
    }
    // Lets pending layout and paint events through before the widget is grabbed.
    QCoreApplication::processEvents();
    widget.grab().save(QString::fromLocal8Bit(folder) + '/' + QString::fromLatin1(name) + ".png");
}

void FakeDialogs::Message(QWidget*, ui::BoxIcon icon, const QString& title, const QString& text) {
    log_.boxes.push_back({icon, title, text, false, false});
}

bool FakeDialogs::Ask(QWidget*, ui::BoxIcon icon, const QString& title, const QString& text,
                      bool defaultYes) {
    log_.boxes.push_back({icon, title, text, true, defaultYes});
    if (log_.answers.empty()) {
        return false;
    }
    const bool answer = log_.answers.front();
    log_.answers.pop_front();
    return answer;
}

bool FakeDialogs::Preview(QWidget* owner, const PlanReport& report, const PathMapper& paths,
                          ui::PreviewUse use) {
    log_.previews.push_back({report, use});
    {
        // The real preview window is built and shown even when no picture is wanted, but not
        // modally; it is destroyed before the answer is given.
        ui::PreviewWindow shown(report, paths,
                                use == ui::PreviewUse::kBeforeInstall
                                    ? ui::PreviewWindow::Use::kBeforeInstall
                                    : ui::PreviewWindow::Use::kOnDemand,
                                owner);
        shown.show();
        SaveScreenshot(shown, "preview");
    }
    if (log_.answers.empty()) {
        return false;
    }
    const bool answer = log_.answers.front();
    log_.answers.pop_front();
    return answer;
}

QString FakeDialogs::PickFolder(QWidget*, const QString& title, const QString&) {
    log_.pickerTitles.push_back(title);
    return log_.folderAnswer;
}

QString FakeDialogs::OpenFile(QWidget*, const QString& title, const QString& filter) {
    log_.fileTitles.push_back(title);
    log_.fileFilters.push_back(filter);
    return log_.fileAnswer;
}

WindowTest::WindowTest() : app(dir / "app"), game(dir / "game") {
    fs::create_directories(app);
    fs::copy(DemoDir() / "game", game, fs::copy_options::recursive);
}

// The window goes first, since its services hold a plain pointer to the context.
WindowTest::~WindowTest() {
    window.reset();
    ctx.reset();
}

void WindowTest::Start(const StartOptions& options) {
    MakeWindow(options);
    window->Load();
    window->show();
    // The start goes on after the first paint.
    EXPECT_TRUE(WaitUntil([this] { return window->Started(); }));
    QCoreApplication::processEvents();
}

void WindowTest::MakeWindow(const StartOptions& options) {
    if (options.packBeside) {
        fs::copy_file(DemoDir() / "demo.vexa", app / "demo.vexa");
    }
    // Written before the context and the window exist. With default options it reads [Settings],
    // PlayMusic=0 and SA_InstallDir with the game copy's path; extraIni follows in the same
    // section.
    std::string ini =
        std::string("[Settings]\r\nPlayMusic=") + (options.music ? "1" : "0") + "\r\n";
    if (options.gameSetting) {
        ini += "SA_InstallDir=" + game.string() + "\r\n";
    }
    WriteFile(app / "skav.ini", ini + options.extraIni);

    // Both point into the temporary directory, away from the home of whoever runs the tests.
    const Environment env{{"HOME", (dir / "home").string()},
                          {"XDG_DATA_HOME", (dir / "home/share").string()}};
    ctx = std::make_unique<AppContext>(app / "skav", env);
    ui::WindowServices services;
    services.ctx = ctx.get();
    services.env = env;
    services.args = options.args;
    services.dialogs = std::make_unique<FakeDialogs>(dialogs);
    services.shellOpen = [this](const std::string& target) { opened.push_back(target); };
    services.endProgram = [this] { ++ended; };
    services.forms = options.forms;
    services.audio = options.audio;
    window = std::make_unique<ui::MainWindow>(std::move(services));
}

// Reads the file on disk, so it shows what was saved and not what the window holds.
std::string WindowTest::Setting(const std::string& key) {
    return ReadIni(app / "skav.ini", "Settings", key, "<none>");
}

// Being visible is not enough, as the first of the 14 ticks already shows the container; the up
// timer's interval drops to 0 only at the last one.
bool WindowTest::WaitPanelUp() {
    return WaitUntil(
        [this] { return !W().Panel()->isHidden() && W().Slider()->tmrPanelUp().Interval() == 0; });
}

// Hiding is the last tick's work, so this one condition will do. It also holds before any rise has
// begun.
bool WindowTest::WaitPanelDown() {
    return WaitUntil([this] { return W().Panel()->isHidden(); });
}

}  // namespace skav::test
