/*
 * Binds lock, journal, files and environment into one run. The members are built in the order the
 * class declares them, and each later one relies on the earlier: the journal on the held lock, the
 * files on the journal, the environment on the files. Reordering them in the class would break
 * this, whatever the initialiser list says.
 */
#include "core/session/install_session.h"

#include <utility>

#include "core/undo/undo_run.h"

namespace skav {

namespace {

// The journal folder's checks, before the journal of the new run exists.
const std::filesystem::path& Checked(const std::filesystem::path& gameFolder,
                                     bool keepInterrupted) {
    undo::CheckJournalRoot(gameFolder);
    undo::RemoveEmptyRuns(gameFolder);
    undo::CheckBeforeRun(gameFolder, keepInterrupted);
    return gameFolder;
}

}  // namespace

undo::RunDescription DescribeRun(const ModPack& pack) {
    undo::RunDescription run{pack.Title, {}};
    for (const ModEntry& m : pack.Mods) {
        if (m.Selected) {
            run.Mods.push_back(m.Name);
        }
    }
    return run;
}

// Checked runs while the journal's arguments are evaluated, so with the lock held and before a new
// journal exists. If it throws, the lock already taken is released again.
InstallSession::InstallSession(const RunInput& setup, ScriptHost& host, undo::RunDescription run,
                               bool keepInterrupted, const undo::LockRequest& lock)
    : lock_(undo::GameFolderLock::Take(setup.GameFolder, undo::LockMode::Exclusive, lock)),
      journal_(Checked(setup.GameFolder, keepInterrupted), std::move(run)),
      files_(journal_, ScriptFolder(setup.GameFolder), ScriptFolder(setup.TempFolder)),
      env_(files_) {
    SetScriptFolders(env_, setup.GameFolder, setup.TempFolder);
    env_.PackArchive = setup.Pack;
    env_.Host = &host;
}

InstallOutcome InstallSession::Install(const ModPack& pack, std::stop_token stop) {
    InstallOutcome outcome = RunInstall(pack, env_, stop);
    Finish();
    return outcome;
}

ScriptResult InstallSession::RunScript(std::string_view script, std::stop_token stop) {
    ScriptResult result = RunInstallScript(script, env_, stop);
    Finish();
    return result;
}

}  // namespace skav
