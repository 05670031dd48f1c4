#pragma once
// A plan: the install run (or one script) made through the very same
// interpreter against an overlay of the game folder (see overlay_files.h).
// The game folder is only read; no journal is written; the overlay's scratch
// folder lies in the temp folder and goes when the session does.
//
// Everything the run would do is collected per step (each ticked mod, then
// the end script; a single script is one step): the changes, the errors
// reported, the targets it would open. A program that the real run would ask
// about is never opened and counts as refused, as on the command line.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/modpack/mod_pack.h"
#include "core/plan/overlay_files.h"
#include "core/script/interpreter.h"
#include "core/script/run_input.h"
#include "core/script/script_host.h"
#include "core/undo/game_lock.h"

namespace skav {

struct PlanOpen {
    std::string Target;    // UTF-8: the local path, or the web address
    bool Program = false;  // would be asked about; not started
};

struct PlanStep {
    std::string Name;  // cp1252; "Abschlussskript" for the end script
    int Number = 0;    // catalogue number of the mod; 0 for the end script or a script
    bool Stopped = false;
    std::vector<ScriptError> Errors;  // every error reported, in order
    std::vector<PlanOpen> Opens;
};

struct Plan {
    std::string Pack;                  // cp1252 title, or the script's file name
    std::filesystem::path GameFolder;  // as the changes' paths name it (links resolved)
    std::vector<PlanStep> Steps;
    std::vector<PlanChange> Changes;  // PlanChange::Step indexes Steps
    // What each step did to each text file it rewrote, in step order, then
    // the whole plan's (Step -1); see OverlayFiles::FinishTexts.
    std::vector<TextChange> Texts;
    // A stop request ended the plan early: it is incomplete and says nothing
    // about the whole run.
    bool Cancelled = false;
    bool AnyStopped() const;
    bool AnyError() const;  // a stop, a failed text edit or a skipped line
};

// An item of the final state of a game folder, by path relative to it
// ('/' separated): a folder, a link (its target), a file (size and digest), or
// an archive (its entries).
struct StateItem {
    enum class Kind { Folder, Link, File, Archive, Other };  // Other: a FIFO, a device
    Kind What = Kind::File;
    std::uint64_t Size = 0;
    std::uint64_t Hash = 0;
    std::string Target;
    std::vector<EntryDigest> Entries;
    bool operator==(const StateItem&) const = default;
};
using GameState = std::map<std::string, StateItem>;

// The state of a real game folder (its undo journal left out).
GameState RealState(const std::filesystem::path& gameFolder);

class PlanSession {
public:
    // The run's folders and pack. The session holds the game folder's lock
    // shared (game_lock.h): no run changes the folder while it is read.
    explicit PlanSession(const RunInput& setup, const undo::LockRequest& lock = {});
    // The folders, path rules, pack and unpack limit of an environment made
    // for a real run (its files and host are not used).
    explicit PlanSession(const ScriptEnvironment& like, const undo::LockRequest& lock = {});
    ~PlanSession();
    PlanSession(const PlanSession&) = delete;
    PlanSession& operator=(const PlanSession&) = delete;

    // The ticked mods of `pack` and its end script, until `stop` is
    // requested (checked between script lines).
    Plan Install(const ModPack& pack, std::stop_token stop);
    // One script, named `name` in the plan; stopped as Install is.
    Plan RunScript(std::string_view script, const std::string& name, std::stop_token stop);

    // The game folder as the plan leaves it.
    GameState PredictedState() const;

    // Whether the plan keeps each step's unified diffs of its text files
    // (the default), or only their line counts.
    void KeepDiffs(bool keep);

    // Called after each script line while the plan runs (a window keeps
    // painting); none by default.
    void SetProcessEvents(std::function<void()> f);
    // The plan's progress (the whole run's bar and the script's) shown on
    // `host`'s bars as well; its status texts are not. Not owned.
    void ShowProgressOn(ScriptHost& host);

private:
    class Host;
    undo::GameFolderLock lock_;
    std::filesystem::path scratch_;
    std::unique_ptr<OverlayFiles> files_;
    std::unique_ptr<Host> host_;
    ScriptEnvironment env_;
};

}  // namespace skav
