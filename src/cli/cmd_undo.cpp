// skav-cli undo / history: takes back install runs from their journals in the
// game folder (.skav-undo) and lists them.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/terminal.h"
#include "core/error.h"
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
};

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
    if (a.withLater && a.run.empty()) {
        throw skav::InputError("--with-later needs --run");
    }
    skav::cli::ProgressLine bar("Undo");
    skav::undo::UndoOptions options;
    options.Force = a.force;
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
    if (a.prune) {
        for (const std::string& id : skav::undo::PruneRuns(a.game, *a.prune)) {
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
    skav::cli::SetAction(undo, [undoArgs] { return Undo(*undoArgs); });

    auto historyArgs = std::make_shared<UndoArgs>();
    auto* history = app.add_subcommand("history",
                                       "List the install runs of a game folder: ID, TIME, PACK, "
                                       "MODS, STATE, UNDO and, when later runs changed the same "
                                       "files, their IDs (tab-separated)");
    history->add_option("--game", historyArgs->game, "The game folder")->required();
    history->add_option("--prune", historyArgs->prune, "Keep only the newest N journals")
        ->check(CLI::NonNegativeNumber);
    skav::cli::SetAction(history, [historyArgs] { return History(*historyArgs); });
});

}  // namespace
