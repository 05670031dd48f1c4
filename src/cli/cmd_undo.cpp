// skav-cli undo / history: takes back install runs from their journals in the
// game folder (.skav-undo) and lists them.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/terminal.h"
#include "core/error.h"
#include "core/undo/undo_run.h"

namespace {

namespace fs = std::filesystem;
using skav::cli::Out;
using skav::cli::Shown;

struct UndoArgs {
    std::string game;
    bool force = false;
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
        return "complete";
    }
    return r.Kept ? "interrupted (kept)" : "interrupted";
}

std::string UndoText(const skav::undo::RunInfo& r) {
    if (r.Undone) {
        return "undone";
    }
    return r.UndoStarted ? "undo interrupted" : "-";
}

int Undo(const UndoArgs& a) {
    RequireFolder(a.game);
    skav::cli::ProgressLine bar("Undo");
    skav::undo::UndoOptions options;
    options.Force = a.force;
    options.Progress = [&bar](std::size_t done, std::size_t total) {
        bar.Show(static_cast<long long>(done), static_cast<long long>(total));
    };
    std::optional<skav::undo::UndoReport> report;
    try {
        report = skav::undo::UndoLastRun(a.game, options);
    } catch (...) {
        bar.Done();
        throw;
    }
    bar.Done();
    if (!report) {
        Out("Nothing to undo.\n");
        return skav::cli::kOk;
    }
    const skav::undo::RunInfo& r = report->Run;
    Out("Undone: run " + r.Id + " (" + Shown(r.Pack) + ", " + Shown(r.Time) + "), " +
        std::to_string(r.Changes) + " changes\n");
    for (const std::string& note : report->Notes) {
        Out("Note: " + Shown(note) + "\n");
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
    for (const skav::undo::RunInfo& r : skav::undo::ListRuns(a.game)) {
        std::string mods;
        for (const std::string& m : r.Mods) {
            mods += (mods.empty() ? "" : ", ") + Shown(m);
        }
        Out(r.Id + "\t" + Shown(r.Time) + "\t" + Shown(r.Pack) + "\t" + mods + "\t" + StateText(r) +
            "\t" + UndoText(r) + "\n");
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
    skav::cli::SetAction(undo, [undoArgs] { return Undo(*undoArgs); });

    auto historyArgs = std::make_shared<UndoArgs>();
    auto* history = app.add_subcommand("history",
                                       "List the install runs of a game folder: ID, TIME, PACK, "
                                       "MODS, STATE, UNDO (tab-separated)");
    history->add_option("--game", historyArgs->game, "The game folder")->required();
    history->add_option("--prune", historyArgs->prune, "Keep only the newest N journals")
        ->check(CLI::NonNegativeNumber);
    skav::cli::SetAction(history, [historyArgs] { return History(*historyArgs); });
});

}  // namespace
