/*
 * Runs the install scripts of a pack's selected mods one after the other, then its end script, and
 * turns the results into one closing message. RunInstall drives the host's progress, status and
 * panel around the scripts, while Remember keeps at most one error for each script.
 * CompletionMessage builds its text from that list unless the run was cancelled. The same stop
 * token is checked between scripts and passed into each of them.
 */
#include "core/modpack/install_run.h"

#include "core/platform/codepage.h"
#include "core/script/script_host.h"

namespace skav {

namespace {

void Remember(std::vector<ModFailure>& failures, const std::string& name,
              const ScriptResult& result) {
    // A script that stopped is shown with the error that stopped it.
    if (result.StopError) {
        failures.push_back({name, *result.StopError, true});
    } else if (const auto first = result.FirstError()) {
        failures.push_back({name, *first, false});
    }
}

}  // namespace

bool InstallOutcome::AnyStopped() const {
    for (const ModFailure& f : Failures) {
        if (f.Stopped) {
            return true;
        }
    }
    return false;
}

std::string CompletionMessage(const std::vector<ModFailure>& failures) {
    if (failures.empty()) {
        return std::string(kInstallDoneMessage);
    }
    // The number counts scripts, not errors: one script with five failed edits adds 1.
    std::string text = "Installation abgeschlossen, aber bei " + std::to_string(failures.size()) +
                       " Mod(s) traten Fehler auf:";
    for (const ModFailure& f : failures) {
        text += "\n" + f.Name + ": " + Utf8ToCp1252(ErrorText(f.Error));
    }
    return text;
}

InstallOutcome RunInstall(const ModPack& pack, ScriptEnvironment& env, std::stop_token stop,
                          const std::function<void(std::size_t)>& beforeScript) {
    ScriptHost& host = *env.Host;
    InstallOutcome outcome;
    host.SetInstalling(true);
    ProgressModel& overall = host.Overall();
    overall.SetMin(0);
    overall.SetMax(static_cast<std::int64_t>(pack.Mods.size()));
    const auto run = [&](const std::string& name, const std::string& script) {
        const ScriptResult result = RunInstallScript(script, env, stop);
        Remember(outcome.Failures, name, result);
        outcome.Cancelled = result.Cancelled;
    };
    // With three mods of which only the second is ticked, the bar goes to 1, 2 and 3, and
    // beforeScript gets index 1, then 3 for the end script.
    for (std::size_t i = 0; i < pack.Mods.size() && !stop.stop_requested(); ++i) {
        const ModEntry& mod = pack.Mods[i];
        overall.SetValue(static_cast<std::int64_t>(i + 1));
        host.SetStatus(std::string(kInstallStatusPrefix) + mod.Name);
        if (mod.Selected) {
            host.ShowInstallPanel();
            if (beforeScript) {
                beforeScript(i);
            }
            run(mod.Name, mod.InstallScript);
        }
    }
    if (!stop.stop_requested()) {
        if (beforeScript) {
            beforeScript(pack.Mods.size());
        }
        run(std::string(kEndScriptName), pack.EndScript);
    }
    // A stop that arrives between two scripts shows up in no script's result, so the token is
    // asked once more.
    outcome.Cancelled = outcome.Cancelled || stop.stop_requested();
    host.SetInstalling(false);
    outcome.Message = outcome.Cancelled ? std::string(kInstallStoppedMessage)
                                        : CompletionMessage(outcome.Failures);
    host.ShowCompletion(outcome.Message);
    host.HideInstallPanel();
    return outcome;
}

}  // namespace skav
