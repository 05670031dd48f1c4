#pragma once
// One install run (or one run-script) as both programs make it: in the game
// and temp folders of its set-up, with the opened pack's archive, reported
// through a script host and recorded by an undo journal.
//
// Making a session takes the game folder's lock (game_lock.h), held until the
// session goes: another program's run is refused (undo::GameFolderBusy) or
// waited for. It refuses a journal folder that is no real folder, removes
// the runs that changed nothing, and checks the game folder for an
// interrupted run (see
// undo::CheckBeforeRun): it refuses with undo::InterruptedRunError, or keeps
// that run when told to. Every change of the run then goes through the
// journal (JournalledFiles), the archive's byte-level ones included. Install and RunScript finish
// the journal when the run ends; a host that needs the run complete on disk earlier (the window,
// before its completion box) calls Finish itself. A run that throws, or a process that dies during
// it, leaves the journal interrupted, to be undone.

#include <stop_token>
#include <string_view>

#include "core/modpack/install_run.h"
#include "core/modpack/mod_pack.h"
#include "core/script/interpreter.h"
#include "core/script/journalled_files.h"
#include "core/script/run_input.h"
#include "core/script/script_env.h"
#include "core/undo/game_lock.h"
#include "core/undo/undo_journal.h"

namespace skav {

class ScriptHost;

// The run as its journal names it: the pack's title and its ticked mods.
undo::RunDescription DescribeRun(const ModPack& pack);

class InstallSession {
public:
    // The run's folders and pack are `setup`'s; `lock` says whether to wait
    // for another program's run.
    InstallSession(const RunInput& setup, ScriptHost& host, undo::RunDescription run,
                   bool keepInterrupted, const undo::LockRequest& lock = {});
    InstallSession(const InstallSession&) = delete;
    InstallSession& operator=(const InstallSession&) = delete;

    // The ticked mods of `pack` and its end script (RunInstall), then Finish.
    // A stop request ends the run between two script lines; the journal is
    // finished all the same, so the run is complete and can be undone.
    InstallOutcome Install(const ModPack& pack, std::stop_token stop);
    // One script (RunInstallScript), then Finish; stopped as Install is.
    ScriptResult RunScript(std::string_view script, std::stop_token stop);

    // Records the end states and marks the run complete; once, later calls
    // do nothing (UndoJournal::Finish).
    void Finish() { journal_.Finish(); }

    ScriptEnvironment& Environment() { return env_; }
    const undo::UndoJournal& Journal() const { return journal_; }

private:
    undo::GameFolderLock lock_;  // first: taken before the journal is looked at
    undo::UndoJournal journal_;
    JournalledFiles files_;  // the real files, each change journalled first
    ScriptEnvironment env_;
};

}  // namespace skav
