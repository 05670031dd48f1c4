// skav-cli undo / history: takes back install runs from their journals in the
// game folder (.skav-undo) and lists them.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/terminal.h"
#include "core/app/game_folder.h"
#include "core/error.h"
#include "core/undo/game_lock.h"
#include "core/undo/run_dependencies.h"
#include "core/undo/undo_run.h"

namespace {

namespace fs = std::filesystem;
using skav::cli::Out;
using skav::cli::Shown;

struct UndoArgs {
    std::string game;
    bool force = false;
    std::string run;
    bool withLater = false;
    std::optional<std::size_t> prune;
    bool wait = false;
    bool noGameCheck = false;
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

void RequireFolder(const std::string& game) {
    std::error_code ec;
    if (!fs::is_directory(game, ec)) {
        throw skav::InputError("game folder not found: " + game);
    }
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
        std::to_string(r.Changes) + " changes\n");
    for (const std::string& note : report.Notes) {
        Out("Note: " + Shown(note) + "\n");
    }
}

int Undo(const UndoArgs& a) {
    RequireFolder(a.game);
    if (!a.noGameCheck && !skav::IsGameFolder(a.game)) {
        throw skav::InputError(a.game +
                               " holds no gta_sa.exe (pass --no-game-check to use it anyway)");
    }
    if (a.withLater && a.run.empty()) {
        throw skav::InputError("--with-later needs --run");
    }
    skav::cli::ProgressLine bar("Undo");
    skav::undo::UndoOptions options;
    options.Force = a.force;
    options.Lock = Lock(a);
    options.Progress = [&bar](std::size_t done, std::size_t total) {
        bar.Show(static_cast<long long>(done), static_cast<long long>(total));
    };
    std::vector<skav::undo::UndoReport> reports;
    try {
        if (!a.run.empty()) {
            reports = skav::undo::UndoRun(a.game, a.run, a.withLater, options);
        } else if (auto report = skav::undo::UndoLastRun(a.game, options)) {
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
    if (reports.empty()) {
        Out("Nothing to undo.\n");
        return skav::cli::kOk;
    }
    for (const skav::undo::UndoReport& report : reports) {
        PrintUndone(report);
    }
    return skav::cli::kOk;
}

int History(const UndoArgs& a) {
    RequireFolder(a.game);
    skav::undo::CheckJournalRoot(a.game);
    if (a.prune) {
        std::vector<std::string> pruned;
        try {
            pruned = skav::undo::PruneRuns(a.game, *a.prune, Lock(a));
        } catch (const skav::undo::GameFolderBusy& e) {
            Busy(e);
        }
        for (const std::string& id : pruned) {
            Out("Pruned run " + id + "\n");
        }
    }
    const std::vector<skav::undo::RunInfo> runs = skav::undo::ListRuns(a.game);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const skav::undo::RunInfo& r = runs[i];
        std::string mods;
        for (const std::string& m : r.Mods) {
            mods += (mods.empty() ? "" : ", ") + Shown(m);
        }
        std::string later;
        if (!r.Undone) {
            for (std::size_t d : skav::undo::LaterDependents(runs, i)) {
                later += (later.empty() ? "\t" : ",") + runs[d].Id;
            }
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
    undo->add_option("--game", undoArgs->game, "The game folder")->required();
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
    history->add_option("--game", historyArgs->game, "The game folder")->required();
    history->add_option("--prune", historyArgs->prune, "Keep only the newest N journals")
        ->check(CLI::NonNegativeNumber);
    history->add_flag("--wait", historyArgs->wait,
                      "With --prune: when another program is changing the game folder, wait for "
                      "it to end (default: exit 1 at once)");
    skav::cli::SetAction(history, [historyArgs] { return History(*historyArgs); });
});

}  // namespace
