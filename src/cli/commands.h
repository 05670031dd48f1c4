#pragma once
// Command groups of skav-cli register themselves at start-up:
//
//   static const skav::cli::Registrar reg(20, [](CLI::App& app) {
//       auto* sub = app.add_subcommand("img", "...");
//       ...
//       skav::cli::SetAction(leaf, [=] { return DoSomething(); });
//   });
//
// An action returns the exit code. Exceptions map to codes in main:
// skav::InputError and CLI11 parse errors give 2, any other exception 1.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <functional>
#include <string>

namespace skav::cli {

// Exit codes shared by every command.
// kScriptErrors: a script stopped on an error; kCompletedWithErrors: every
// script ran to its end, but a text edit failed or an unknown command was
// skipped.
enum ExitCode : int {
    kOk = 0,
    kFailed = 1,
    kUsage = 2,
    kScriptErrors = 3,
    kCompletedWithErrors = 4,
};

using Action = std::function<int()>;
using AddCommands = std::function<void(CLI::App&)>;

struct Registrar {
    // Lower `order` comes first in --help.
    Registrar(int order, AddCommands add);
};

void AddAllCommands(CLI::App& app);

// Runs `action` when `sub` is the command given on the command line.
void SetAction(CLI::App* sub, Action action);

// The action of the command that was parsed, if any.
const Action* ChosenAction();

// --app-folder DIR, with the same text on every command that reads a setting.
void AddAppFolderOption(CLI::App* sub, std::string& folder);

// The folder of that option; when it was not given, the program's own
// (beside skav-cli when that folder is writable, else $XDG_DATA_HOME/skav).
std::filesystem::path AppFolder(const std::string& option);

}  // namespace skav::cli
