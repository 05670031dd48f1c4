#pragma once
// Shared pieces of the install engine tests: a host that records everything,
// a game folder and temp folder in a fresh directory, packs built in code,
// and whole-tree snapshots for comparisons.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/img/img_tool.h"
#include "core/modpack/install_run.h"
#include "core/plan/plan_run.h"
#include "core/script/interpreter.h"
#include "core/script/script_host.h"
#include "support/temp_dir.h"

namespace skav {
void PrintTo(const ScriptError& e, std::ostream* os);
}  // namespace skav

namespace skav::test {

class RecordingHost : public ScriptHost {
public:
    std::vector<std::string> statuses;  // every status text set, in order
    std::vector<ScriptError> errors;    // every error reported, in order
    std::vector<ShellTarget> opened;
    std::vector<ShellTarget> asked;  // programs the host was asked about
    std::vector<std::string> completions;
    bool confirmPrograms = false;
    int processed = 0;
    std::function<void(int)> onProcess;  // told the count after each call

    void ProcessEvents() override {
        ++processed;
        if (onProcess) {
            onProcess(processed);
        }
    }
    void ShowCompletion(std::string_view text) override { completions.emplace_back(text); }
    bool ConfirmProgram(const ShellTarget& t) override {
        asked.push_back(t);
        return confirmPrograms;
    }
    void OpenTarget(const ShellTarget& t) override { opened.push_back(t); }

    bool SawStatus(std::string_view text) const;

protected:
    void StatusChanged(const std::string& text) override { statuses.push_back(text); }
    void ErrorReported(const ScriptError& error) override { errors.push_back(error); }
};

// Relative path (generic form) -> content; folders map to "<dir>".
using Tree = std::map<std::string, std::string>;
Tree Snapshot(const std::filesystem::path& root);

// A VER2 archive at `file` holding `entries` in order, each stored as given.
void MakeArchive(const std::filesystem::path& file,
                 const std::vector<std::pair<std::string, std::string>>& entries);
// The same with each entry's bytes as a zlib stream (a pack's packed files).
void MakePack(const std::filesystem::path& file,
              const std::vector<std::pair<std::string, std::string>>& files);

// (name, size in bytes) of each entry, in directory order.
std::vector<std::pair<std::string, std::uint64_t>> Directory(const std::filesystem::path& img);

class EngineTest : public ::testing::Test {
protected:
    EngineTest();

    std::filesystem::path Game(const std::filesystem::path& rel = {}) const;
    std::filesystem::path Temp() const { return env.TempFolderNative; }
    // The game folder as script text, with "\" + rel appended when given.
    std::string G(std::string_view rel = {}) const;

    // Builds the pack from (name, plain bytes) and makes it the pack of the run.
    void UsePack(const std::vector<std::pair<std::string, std::string>>& files);

    // Runs lines joined with CR LF.
    ScriptResult Run(const std::vector<std::string>& lines);
    // RunInstall of the pack, its plan made first and checked against it;
    // the plan is handed out when asked for.
    InstallOutcome Install(const ModPack& pack, Plan* plan = nullptr);

    // Run() checks the plan of each script against its run; off for tests
    // whose outcome the file system decides beyond what a plan sees
    // (permissions, a full disk, hooks that stop a write).
    bool checkPlan = true;

    TempDir dir;
    RecordingHost host;
    ImgArchive pack;
    RealScriptFiles files;  // the real files, without a journal
    ScriptEnvironment env{files};
};

std::string Lines(const std::vector<std::string>& lines);  // joined with CR LF

// Fails naming each path where the plan's predicted final state differs from
// the real one.
void ExpectSameState(const GameState& predicted, const GameState& real);

// The first error of a run, for failure messages.
std::string Why(const ScriptResult& r);

}  // namespace skav::test
