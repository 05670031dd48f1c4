#pragma once
// The main window as the install engine's host: the status text is lblStatus
// of the install panel (and, through the base class, a line of the status log
// when logging is on), the two progress models drive the panel's bars, and the
// window's own steps (the panel, the completion box, the program question,
// the desktop opener) come in as hooks.

#include <QString>
#include <functional>
#include <string>
#include <string_view>

#include "core/script/script_host.h"

namespace skav::ui {

class InstallPanel;

class WindowHost : public ScriptHost {
public:
    struct Hooks {
        std::function<void(bool installing)> installing;
        std::function<void()> showPanel;  // the first ticked mod starts
        std::function<void()> hidePanel;  // the run has ended
        std::function<void(std::string_view cp1252Text)> completion;
        std::function<bool(const ShellTarget& target)> confirmProgram;
        std::function<void(const ShellTarget& target)> open;
        std::function<void()> processEvents;
        std::function<void()> repaintPanel;                   // picPanel, at once
        std::function<void(std::string_view message)> error;  // UTF-8
    };

    WindowHost(InstallPanel* panel, Hooks hooks);

    void ProcessEvents() override;
    void Repaint() override;
    void SetInstalling(bool installing) override;
    void ShowInstallPanel() override;
    void HideInstallPanel() override;
    void ShowCompletion(std::string_view cp1252Text) override;
    bool ConfirmProgram(const ShellTarget& target) override;
    void OpenTarget(const ShellTarget& target) override;

protected:
    void StatusChanged(const std::string& cp1252Text) override;
    void ErrorReported(const ScriptError& error) override;
    void ProblemReported(std::string_view message) override;

private:
    InstallPanel* panel_;
    Hooks hooks_;
};

// The question asked before a script starts a program (UTF-8); No is the
// default answer.
QString ProgramQuestion(const ShellTarget& target);

}  // namespace skav::ui
