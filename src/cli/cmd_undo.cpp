// skav-cli undo / history: takes back install runs from their journals in the
// game folder (.skav-undo) and lists them. Without --game they work in the
// folder `install` would use, printed first.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/game_choice.h"
#include "cli/terminal.h"
#include "core/app/environment.h"
#include "core/app/game_folder.h"
#include "core/config/settings.h"
#include "core/error.h"
#include "core/platform/codepage.h"
#include "core/undo/game_lock.h"
#include "core/undo/run_dependencies.h"
#include "core/undo/undo_run.h"

namespace {

namespace fs = std::filesystem;
using skav::cli::Out;
using skav::cli::Shown;

struct UndoArgs {
    std::string game;
    std::string appFolder;
    bool force = false;
    std::string run;
    bool withLater = false;
    std::optional<std::size_t> prune;
    bool wait = false;
    bool noGameCheck = false;
    bool json = false;
    bool quiet = false;
};

skav::undo::LockRequest Lock(const UndoArgs& a) {
    skav::undo::LockRequest r;
    r.Wait = a.wait ? skav::undo::LockWait::Yes : skav::undo::LockWait::No;
    r.Waiting = [](const skav::undo::GameFolderBusy& e) {
        std::fprintf(stderr, "skav-cli: waiting: %s\n", skav::cli::ShownUtf8(e.what()).c_str());
    };
    return r;
}

// Another program's run in the game folder: said with the way out.
[[noreturn]] void Busy(const skav::undo::GameFolderBusy& e) {
    throw skav::Error(std::string(e.what()) + "; try again when it has ended, or pass --wait");
}

// --game, else the folder `install` would use, printed first (to stderr when
// standard output holds a JSON document).
fs::path GameFolder(const UndoArgs& a) {
    return skav::cli::ChooseGameFolder(
        a.game, skav::cli::AppFolder(a.appFolder) / std::string(skav::kSettingsFileName),
        skav::Environment::FromProcess(),
        a.quiet  ? nullptr
        : a.json ? stderr
                 : stdout);
}

std::string StateText(const skav::undo::RunInfo& r) {
    if (!r.Problem.empty()) {
        return "unreadable";
    }
    if (r.Empty) {
        return "empty";
    }
    if (r.Running) {
        return "running";
    }
    if (r.Complete) {
        return r.Failed ? "failed" : "complete";
    }
    return r.Kept ? "interrupted (kept)" : "interrupted";
}

std::string UndoText(const skav::undo::RunInfo& r) {
    if (r.Undone) {
        return "undone";
    }
    return r.UndoStarted ? "undo interrupted" : "-";
}

void PrintUndone(const skav::undo::UndoReport& report) {
    const skav::undo::RunInfo& r = report.Run;
    Out("Undone: run " + r.Id + " (" + Shown(r.Pack) + ", " + Shown(r.Time) + "), " +
        std::to_string(r.Changes) + (r.Changes == 1 ? " change\n" : " changes\n"));
    for (const std::string& note : report.Notes) {
        Out("Note: " + Shown(note) + "\n");
    }
}

int Undo(const UndoArgs& a) {
    if (a.withLater && a.run.empty()) {
        throw skav::InputError("--with-later needs --run");
    }
    const fs::path game = GameFolder(a);
    if (!a.noGameCheck && !skav::IsGameFolder(game)) {
        throw skav::InputError(game.string() +
                               " holds no gta_sa.exe (pass --no-game-check to use it anyway)");
    }
    skav::cli::ProgressLine bar("Undo");
    skav::undo::UndoOptions options;
    options.Force = a.force;
    options.Lock = Lock(a);
    options.Progress = [&bar, &a](std::size_t done, std::size_t total) {
        if (!a.quiet) {
            bar.Show(static_cast<long long>(done), static_cast<long long>(total));
        }
    };
    std::vector<skav::undo::UndoReport> reports;
    try {
        if (!a.run.empty()) {
            reports = skav::undo::UndoRun(game, a.run, a.withLater, options);
        } else if (auto report = skav::undo::UndoLastRun(game, options)) {
            reports.push_back(std::move(*report));
        }
    } catch (const skav::undo::GameFolderBusy& e) {
        bar.Done();
        Busy(e);
    } catch (...) {
        bar.Done();
        throw;
    }
    bar.Done();
    if (a.quiet) {
        return skav::cli::kOk;
    }
    if (reports.empty()) {
        Out("Nothing to undo.\n");
        return skav::cli::kOk;
    }
    for (const skav::undo::UndoReport& report : reports) {
        PrintUndone(report);
    }
    return skav::cli::kOk;
}

// The later runs, not undone, that changed the same paths as run `i`.
std::vector<std::string> LaterRuns(const std::vector<skav::undo::RunInfo>& runs, std::size_t i) {
    std::vector<std::string> ids;
    if (!runs[i].Undone) {
        for (std::size_t d : skav::undo::LaterDependents(runs, i)) {
            ids.push_back(runs[d].Id);
        }
    }
    return ids;
}

// history --json (schema/history.schema.json); texts from the journal in UTF-8.
std::string HistoryJson(const fs::path& game, const std::vector<std::string>& pruned,
                        const std::vector<skav::undo::RunInfo>& runs) {
    using nlohmann::json;
    json list = json::array();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const skav::undo::RunInfo& r = runs[i];
        json mods = json::array();
        for (const std::string& m : r.Mods) {
            mods.push_back(skav::Cp1252ToUtf8(m));
        }
        list.push_back({{"id", r.Id},
                        {"time", skav::Cp1252ToUtf8(r.Time)},
                        {"pack", skav::Cp1252ToUtf8(r.Pack)},
                        {"mods", std::move(mods)},
                        {"changes", r.Changes},
                        {"state", StateText(r)},
                        {"undo", r.Undone        ? "undone"
                                 : r.UndoStarted ? "undo interrupted"
                                                 : "none"},
                        {"laterRuns", LaterRuns(runs, i)},
                        {"problem", r.Problem.empty() ? json(nullptr) : json(r.Problem)}});
    }
    const json doc = {{"gameFolder", game.string()}, {"pruned", pruned}, {"runs", std::move(list)}};
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

int History(const UndoArgs& a) {
    const fs::path game = GameFolder(a);
    skav::undo::CheckJournalRoot(game);
    std::vector<std::string> pruned;
    if (a.prune) {
        try {
            pruned = skav::undo::PruneRuns(game, *a.prune, Lock(a));
        } catch (const skav::undo::GameFolderBusy& e) {
            Busy(e);
        }
    }
    const std::vector<skav::undo::RunInfo> runs = skav::undo::ListRuns(game);
    if (a.json) {
        const std::string doc = HistoryJson(game, pruned, runs);
        std::fwrite(doc.data(), 1, doc.size(), stdout);
        return skav::cli::kOk;
    }
    for (const std::string& id : pruned) {
        Out("Pruned run " + id + "\n");
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const skav::undo::RunInfo& r = runs[i];
        std::string mods;
        for (const std::string& m : r.Mods) {
            mods += (mods.empty() ? "" : ", ") + Shown(m);
        }
        std::string later;
        for (const std::string& id : LaterRuns(runs, i)) {
            later += (later.empty() ? "\t" : ",") + id;
        }
        Out(r.Id + "\t" + Shown(r.Time) + "\t" + Shown(r.Pack) + "\t" + mods + "\t" + StateText(r) +
            "\t" + UndoText(r) + later + "\n");
    }
    return skav::cli::kOk;
}

const skav::cli::Registrar reg(55, [](CLI::App& app) {
    auto undoArgs = std::make_shared<UndoArgs>();
    auto* undo = app.add_subcommand(
        "undo", "Undo the newest install run not yet undone (repeat to go further back)");
    undo->add_option("--game", undoArgs->game,
                     "The game folder (default: the one install would use, printed first)");
    skav::cli::AddAppFolderOption(undo, undoArgs->appFolder);
    undo->add_flag("-q,--quiet", undoArgs->quiet, "Print nothing but errors");
    undo->add_flag("--force", undoArgs->force,
                   "Restore even files that were changed after the run");
    undo->add_option("--run", undoArgs->run,
                     "Undo this run (ID from history) while later runs stay; refused when a later "
                     "run changed the same files");
    undo->add_flag("--with-later", undoArgs->withLater,
                   "With --run: first undo the later runs that changed the same files, newest "
                   "first");
    undo->add_flag("--wait", undoArgs->wait,
                   "When another program is changing the game folder, wait for it to end "
                   "(default: exit 1 at once)");
    undo->add_flag("--no-game-check", undoArgs->noGameCheck,
                   "Take the folder of --game even when it holds no gta_sa.exe");
    skav::cli::SetAction(undo, [undoArgs] { return Undo(*undoArgs); });

    auto historyArgs = std::make_shared<UndoArgs>();
    auto* history = app.add_subcommand("history",
                                       "List the install runs of a game folder: ID, TIME, PACK, "
                                       "MODS, STATE, UNDO and, when later runs changed the same "
                                       "files, their IDs (tab-separated)");
    history->add_option("--game", historyArgs->game,
                        "The game folder (default: the one install would use, printed first)");
    skav::cli::AddAppFolderOption(history, historyArgs->appFolder);
    history->add_flag("--json", historyArgs->json,
                      "Print the runs as one JSON document (schema: "
                      "/usr/share/doc/skav/schema/history.schema.json)");
    history->add_option("--prune", historyArgs->prune, "Keep only the newest N journals")
        ->check(CLI::Validator(CLI::NonNegativeNumber).description(""));
    history->add_flag("--wait", historyArgs->wait,
                      "With --prune: when another program is changing the game folder, wait for "
                      "it to end (default: exit 1 at once)");
    skav::cli::SetAction(history, [historyArgs] { return History(*historyArgs); });
});

}  // namespace
