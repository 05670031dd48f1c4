#include "cli/commands.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

#include "core/app/app_context.h"
#include "core/app/environment.h"

namespace skav::cli {
namespace {

std::vector<std::pair<int, AddCommands>>& Groups() {
    static std::vector<std::pair<int, AddCommands>> groups;
    return groups;
}

const Action*& Chosen() {
    static const Action* chosen = nullptr;
    return chosen;
}

}  // namespace

Registrar::Registrar(int order, AddCommands add) {
    Groups().emplace_back(order, std::move(add));
}

void AddAllCommands(CLI::App& app) {
    auto& groups = Groups();
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [order, add] : groups) {
        add(app);
    }
}

void SetAction(CLI::App* sub, Action action) {
    // Kept for the whole run; a deque never moves what it holds.
    static std::deque<Action> actions;
    const Action* stored = &actions.emplace_back(std::move(action));
    sub->callback([stored] { Chosen() = stored; });
}

const Action* ChosenAction() {
    return Chosen();
}

void AddAppFolderOption(CLI::App* sub, std::string& folder) {
    sub->add_option("--app-folder", folder,
                    "Folder of skav.ini, skav.log and inst_temp (default: the program's folder "
                    "when writable, else $XDG_DATA_HOME/skav)");
}

std::filesystem::path AppFolder(const std::string& option) {
    return AppFolderFor(option, RunningProgramFile("skav-cli"), Environment::FromProcess());
}

}  // namespace skav::cli
