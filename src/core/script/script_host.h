#pragma once
// What the install engine needs from the program around it. The window is one
// host, skav-cli another; tests use a host that records everything.
//
// The host holds the state the engine shows: the status text, the status
// prefix that the progress handlers put in front of a percentage or behind
// the rebuild text, and the two progress models: the whole run (Overall) and
// the lines of the running script or the entries of a running rebuild
// (ModProgress). Every status text set also goes to the status log when one
// is attached and on. All texts are cp1252.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/script/progress_model.h"
#include "core/script/script_error.h"

namespace skav {

class StatusLog;

// A target the script asks the desktop shell to open.
struct ShellTarget {
    std::string Text;  // cp1252, as the script resolved it
    // The local item; nothing for a web address.
    std::optional<std::filesystem::path> Native;
    // The folder a program starts in: the target's own folder when the text
    // begins with a drive ("X:\"), otherwise nothing.
    std::optional<std::filesystem::path> WorkingFolder;
    bool IsWebAddress = false;  // http, https or mailto: handed over unchanged
    bool IsProgram = false;     // opened only after ConfirmProgram said yes
};

class ScriptHost {
public:
    virtual ~ScriptHost() = default;

    // Stores the text, writes it to the status log, then calls StatusChanged.
    void SetStatus(std::string cp1252Text);
    const std::string& Status() const { return status_; }

    // The status prefix (see above).
    void SetStatusPrefix(std::string cp1252Text) { prefix_ = std::move(cp1252Text); }
    const std::string& StatusPrefix() const { return prefix_; }

    ProgressModel& Overall() { return overall_; }
    ProgressModel& ModProgress() { return mod_; }
    const ProgressModel& Overall() const { return overall_; }
    const ProgressModel& ModProgress() const { return mod_; }

    // The status log (skav.log); may stay unset. Not owned.
    void SetStatusLog(StatusLog* log) { log_ = log; }
    StatusLog* Log() const { return log_; }

    // The error hook of the script engine: the error goes to the status log
    // when it is on ("Fehler: " + ErrorText), then to ErrorReported.
    void ReportError(const ScriptError& error);
    // A failure of the host's own work around a run (UTF-8): to the status log
    // ("Fehler: " + message), then to ProblemReported.
    void ReportProblem(std::string_view message);

    // Progress of a game archive rebuild: the first report with a new prefix
    // shows "Baue Archiv neu auf..." + prefix and sets the bar's maximum to
    // `count`; every report moves the bar to `position`.
    void RebuildProgress(double position, double count);
    // Progress of a decompression: shows prefix + percent + "%" and repaints.
    void DecompressProgress(int percent);

    // Let the user interface process its pending messages; the engine calls
    // this after every script line and every entry a rebuild copies.
    virtual void ProcessEvents() {}
    // Repaint the panel at once, while the thread is still busy.
    virtual void Repaint() {}
    // The install run is going on; the window asks before quitting while it
    // is.
    virtual void SetInstalling(bool /*installing*/) {}
    // A ticked mod's script is about to run: the window raises its install
    // panel (once it is up, further calls change nothing).
    virtual void ShowInstallPanel() {}
    // The run has ended and its message was closed: the panel goes down.
    virtual void HideInstallPanel() {}
    // The message at the end of an install run; returns once it was seen.
    virtual void ShowCompletion(std::string_view cp1252Text) = 0;
    // Asked before a program is started; the window asks with No as the
    // default, the command line never agrees.
    virtual bool ConfirmProgram(const ShellTarget& target) = 0;
    // Hands a document, folder, web address or confirmed program to the
    // desktop opener. Must not wait for it.
    virtual void OpenTarget(const ShellTarget& target) = 0;

protected:
    virtual void StatusChanged(const std::string& /*cp1252Text*/) {}
    virtual void ErrorReported(const ScriptError& /*error*/) {}
    virtual void ProblemReported(std::string_view /*message*/) {}

private:
    std::string status_;
    std::string prefix_;
    ProgressModel overall_;
    ProgressModel mod_;
    StatusLog* log_ = nullptr;
};

}  // namespace skav
