#pragma once
// The main window on a program folder of its own: a fresh copy of the demo
// game folder, the demo pack beside the program or not, dialogs answered by
// the test, the desktop opener and the end of the program recorded.

#include <gtest/gtest.h>

#include <QString>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/app_context.h"
#include "core/plan/plan_report.h"
#include "support/temp_dir.h"
#include "ui/main/command_strip.h"
#include "ui/main/main_window.h"

namespace skav::test {

struct Box {
    ui::BoxIcon icon;
    QString title;
    QString text;
    bool question = false;
    bool defaultYes = false;
};

struct PreviewShown {
    PlanReport report;
    ui::PreviewUse use;
};

// What the window asked; answers to the questions and the previews are taken
// from the front of `answers` (No when it runs empty).
struct DialogLog {
    std::vector<Box> boxes;
    std::vector<PreviewShown> previews;
    std::deque<bool> answers;
    QString folderAnswer;
    QString fileAnswer;
    std::vector<QString> pickerTitles;
    std::vector<QString> fileFilters;
    std::vector<QString> fileTitles;
};

// With SKAV_SCREENSHOTS naming a folder, saves a picture of `widget` there
// as NAME.png (the README's pictures come from these).
void SaveScreenshot(QWidget& widget, const char* name);

class FakeDialogs : public ui::WindowDialogs {
public:
    explicit FakeDialogs(DialogLog& log) : log_(log) {}
    void Message(QWidget*, ui::BoxIcon icon, const QString& title, const QString& text) override;
    bool Ask(QWidget*, ui::BoxIcon icon, const QString& title, const QString& text,
             bool defaultYes) override;
    QString PickFolder(QWidget*, const QString& title, const QString& initial) override;
    QString OpenFile(QWidget*, const QString& title, const QString& filter) override;
    bool Preview(QWidget*, const PlanReport& report, const PathMapper& paths,
                 ui::PreviewUse use) override;

private:
    DialogLog& log_;
};

struct StartOptions {
    bool packBeside = true;   // demo.vexa beside the program
    bool gameSetting = true;  // "SA_InstallDir" names the game copy
    std::vector<std::string> args;
    std::string extraIni;  // more lines of section "Settings"
    bool music = false;    // "PlayMusic"
    ui::FormHooks forms;
    AudioOutput* audio = nullptr;

    StartOptions& NoPack() {
        packBeside = false;
        return *this;
    }
    StartOptions& NoGame() {
        gameSetting = false;
        return *this;
    }
    StartOptions& Args(std::vector<std::string> a) {
        args = std::move(a);
        return *this;
    }
    StartOptions& Ini(std::string lines) {
        extraIni = std::move(lines);
        return *this;
    }
};

class WindowTest : public ::testing::Test {
protected:
    WindowTest();
    ~WindowTest() override;

    // Makes the context and the window, runs the load step, shows it and
    // waits for the start to have filled it.
    void Start(const StartOptions& options = {});
    // The program folder and the window of Start, without its load step.
    void MakeWindow(const StartOptions& options = {});
    ui::MainWindow& W() { return *window; }
    std::string Setting(const std::string& key);
    // Lets the slide timers run until the container is up / down again.
    bool WaitPanelUp();
    bool WaitPanelDown();

    static std::filesystem::path DemoDir() { return SKAV_DEMO_DIR; }

    TempDir dir;
    std::filesystem::path app;
    std::filesystem::path game;
    DialogLog dialogs;
    std::vector<std::string> opened;
    int ended = 0;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<ui::MainWindow> window;
};

}  // namespace skav::test
