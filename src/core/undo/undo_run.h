#pragma once
// Taking runs back: the list of a game folder's journals, the check every
// install makes for an interrupted run, and undo itself.
//
// Undo takes the newest run not yet undone and replays its records backwards.
// Each undone record is noted in the run's undo.txt, and every step can be
// repeated, so an undo that was killed part-way finishes when run again. The
// last record of an interrupted run may or may not have been carried out;
// each step finds out which from the files themselves (a saved file not put
// back yet, an archive still in its old layout, ...).
//
// Before the first step, every path the run touched is compared with the
// state recorded at its end; a file changed since makes undo refuse without
// changing anything, unless forced. An interrupted run has no end states.
// After the undo only the run's manifest and undo.txt stay, so history still
// lists it; saved bytes are removed.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/undo/game_lock.h"

namespace skav::undo {

// The question the window asks when FindInterruptedRun finds a run (cp1252).
inline constexpr std::string_view kInterruptedRunQuestion =
    "Die letzte Installation wurde nicht abgeschlossen. \xC4nderungen r\xFC"
    "ckg\xE4ngig machen?";

struct RunInfo {
    std::string Id;
    std::string Time;
    std::string Pack;               // cp1252
    std::vector<std::string> Mods;  // cp1252
    std::size_t Changes = 0;        // records
    bool Complete = false;
    bool Failed = false;       // complete, but its last step failed
    bool Kept = false;         // interrupted, and the user went on without undoing it
    bool Running = false;      // its journal is still open in a process
    bool UndoStarted = false;  // an undo began (and may have been interrupted)
    bool Undone = false;
    // Its journal never got a whole header to the disk, or the run was killed
    // before its first record: it changed nothing.
    bool Empty = false;
    std::string Problem;  // the manifest cannot be read: why (UTF-8)
    std::filesystem::path Folder;
    // The paths the run changed, relative to the game folder, sorted.
    std::vector<std::string> Touched;

    bool Interrupted() const { return !Complete && !Running && !Empty && Problem.empty(); }
};

// Every journal of the game folder, oldest first. Links are never followed:
// a journal folder that is no real folder lists nothing, a run folder that is
// a link is listed with a Problem.
std::vector<RunInfo> ListRuns(const std::filesystem::path& gameFolder);

// Throws Error when the game folder's journal folder is not a real folder
// (a link, a file) or holds a run folder that is a link: a run must not
// journal into, undo from or prune what lies elsewhere.
void CheckJournalRoot(const std::filesystem::path& gameFolder);

// Removes the runs that changed nothing (RunInfo::Empty) and what a killed
// run or prune left in the journal folder. The caller holds the game
// folder's lock.
void RemoveEmptyRuns(const std::filesystem::path& gameFolder);

// The newest run that was interrupted and is neither undone nor kept.
std::optional<RunInfo> FindInterruptedRun(const std::filesystem::path& gameFolder);

// Marks an interrupted run as kept: its current states are recorded (so a
// later undo can tell changed files) and later runs stop asking about it.
// Takes the game folder's lock.
void KeepInterruptedRun(const RunInfo& run, const std::filesystem::path& gameFolder,
                        const LockRequest& lock = {});

class InterruptedRunError : public Error {
public:
    InterruptedRunError(std::string message, RunInfo run)
        : Error(std::move(message)), Run(std::move(run)) {}
    RunInfo Run;
};

// What install and run-script call before they start: an interrupted run
// refuses the new run (InterruptedRunError), unless `keepInterrupted`, which
// keeps it. The caller holds the game folder's lock, so a run still in
// progress elsewhere cannot be mistaken for an interrupted one.
void CheckBeforeRun(const std::filesystem::path& gameFolder, bool keepInterrupted);

// Undo would restore over files changed since the run.
class UndoRefused : public Error {
public:
    UndoRefused(std::string message, std::vector<std::string> changed)
        : Error(std::move(message)), Changed(std::move(changed)) {}
    std::vector<std::string> Changed;  // paths relative to the game folder
};

struct UndoOptions {
    bool Force = false;  // restore even over files changed since the run
    LockRequest Lock;    // how to take the game folder's lock
    // (records undone, records of the run), after each step.
    std::function<void(std::size_t, std::size_t)> Progress;
};

struct UndoReport {
    RunInfo Run;
    // Things left alone, for people: a folder the run made that now holds
    // other files, a name taken since.
    std::vector<std::string> Notes;
};

// Undoes the newest run not yet undone; nothing when there is none. Throws
// UndoRefused (nothing changed) or Error. Takes the game folder's lock.
std::optional<UndoReport> UndoLastRun(const std::filesystem::path& gameFolder,
                                      const UndoOptions& options = {});

// A run cannot be undone on its own: later runs (not undone) touched the same
// paths. Nothing was changed.
class UndoBlocked : public Error {
public:
    UndoBlocked(std::string message, std::vector<std::string> later)
        : Error(std::move(message)), Later(std::move(later)) {}
    std::vector<std::string> Later;  // their ids, oldest first
};

// Undoes the run with this id ("000002" or "2") while the runs after it stay.
// When later runs touched a path it touched, throws UndoBlocked, unless
// `withLater`: then those runs (and the runs that stand on them) are undone
// first, newest first, once every run of the chain was checked (its journal,
// its saved bytes, the files changed since): a refusal undoes none of them.
// The reports come in the order of the undos; the last
// is the run asked for. Throws InputError for an unknown id, Error for a run
// already undone, UndoRefused as UndoLastRun does.
std::vector<UndoReport> UndoRun(const std::filesystem::path& gameFolder, std::string_view id,
                                bool withLater, const UndoOptions& options = {});

// Removes all but the newest `keep` journals that can be read (never one
// still open, never one that cannot be read), each whole or not at all, and
// the runs that changed nothing; returns the removed ids (of runs that
// changed something). Takes the game folder's lock.
std::vector<std::string> PruneRuns(const std::filesystem::path& gameFolder, std::size_t keep,
                                   const LockRequest& lock = {});

}  // namespace skav::undo
