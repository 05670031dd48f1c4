#pragma once
// The install run: the ticked mods of a pack, in catalogue order, then the
// pack's end script, reported through the script host.
//
// For each mod number i (1-based) the overall bar moves to i and the status
// reads "Installiere Mod: " + name, ticked or not; a ticked mod's install
// script then runs. The end script always runs last. A script that stops on
// an error does not stop the run.
//
// The run remembers each script that met an error (a stop, a failed text
// edit, an unknown command skipped) with the error that stopped it, else its
// first error. The completion
// message is "Installation der Modifikationen abgeschlossen." for a clean run,
// else "Installation abgeschlossen, aber bei N Mod(s) traten Fehler auf:" and
// one line "name: Zeile N (Befehl): error" per mod (the end script
// counts as a mod named "Abschlussskript"). Texts are cp1252, lines separated
// by LF.
//
// A stop request ends the run at the next safe point between two script
// lines (RunInstallScript); the later mods and the end script do not run, and
// the completion message is "Installation abgebrochen.".
//
// The progress handlers of the archive rebuild and of the decompression are
// ScriptHost::RebuildProgress and ScriptHost::DecompressProgress.

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/modpack/mod_pack.h"
#include "core/script/interpreter.h"

namespace skav {

inline constexpr std::string_view kInstallStatusPrefix = "Installiere Mod: ";
inline constexpr std::string_view kInstallDoneMessage =
    "Installation der Modifikationen abgeschlossen.";
inline constexpr std::string_view kInstallStoppedMessage = "Installation abgebrochen.";
inline constexpr std::string_view kEndScriptName = "Abschlussskript";

struct ModFailure {
    std::string Name;      // cp1252
    ScriptError Error;     // the error that stopped its script, else the first one
    bool Stopped = false;  // the script was abandoned (not just a failed edit)
    bool operator==(const ModFailure&) const = default;
};

struct InstallOutcome {
    std::vector<ModFailure> Failures;  // in run order
    std::string Message;               // the completion message shown
    bool Cancelled = false;            // a stop request ended the run early
    bool AnyStopped() const;
};

// Runs the install of `pack`'s ticked mods and its end script into `env`.
// Ticks are not changed.
// `beforeScript`, when set, is told the index of each ticked mod before its
// script runs, and pack.Mods.size() before the end script.
InstallOutcome RunInstall(const ModPack& pack, ScriptEnvironment& env, std::stop_token stop,
                          const std::function<void(std::size_t)>& beforeScript = {});

// The completion message for these failures (see above).
std::string CompletionMessage(const std::vector<ModFailure>& failures);

}  // namespace skav
