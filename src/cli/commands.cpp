#include "cli/commands.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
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

// The metavar of each option that takes a value: what is meant, not CLI11's
// type (TEXT, UINT). Positionals show their name alone; an option missing
// here is named after itself; a flag shows none (CLI11 gives flags a type
// size of 1 and expects no value).
void NameMetavars(CLI::App& app) {
    static const std::map<std::string, std::string> kMetavars = {
        {"game", "DIR"},    {"app-folder", "DIR"}, {"pack", "PACK"}, {"catalogue", "INI"},
        {"store", "FILE"},  {"password", "TEXT"},  {"mods", "LIST"}, {"run", "ID"},
        {"server", "HOST"}, {"port", "N"},         {"nick", "NICK"}, {"prune", "N"},
    };
    for (CLI::Option* option : app.get_options()) {
        if (option->get_expected_max() == 0) {
            continue;  // a flag
        }
        if (!option->nonpositional()) {
            option->type_name("");
            continue;
        }
        const std::string name = option->get_lnames().empty() ? "" : option->get_lnames().front();
        const auto known = kMetavars.find(name);
        std::string metavar = known != kMetavars.end() ? known->second : name;
        std::transform(metavar.begin(), metavar.end(), metavar.begin(), [](unsigned char c) {
            return c == '-' ? '_' : static_cast<char>(std::toupper(c));
        });
        option->type_name(metavar);
    }
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
        NameMetavars(*sub);
    }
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
    NameMetavars(app);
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
