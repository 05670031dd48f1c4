/*
 * Passes the install engine's calls on to the window: status text and progress go straight into
 * the install panel's widgets, the other calls through optional hooks. An empty hook makes its
 * step do nothing, and without a program confirmation hook the answer is a refusal. Progress is
 * pushed by observers on the two models, and script errors and other problems end in the same
 * error hook.
 */
#include "ui/main/window_host.h"

#include <QLabel>
#include <QString>

#include "core/platform/codepage.h"
#include "ui/controls/progress_bar.h"
#include "ui/main/panels.h"

namespace skav::ui {

namespace {

// Copies the model's values into the bar, each only when it differs (the
// bar's Max resets its Value, as the model's does).
void Mirror(const ProgressModel& m, ProgressBar* bar) {
    if (bar->Min() != m.Min()) {
        bar->SetMin(m.Min());
    }
    if (bar->Max() != m.Max()) {
        bar->SetMax(m.Max());
    }
    // Value comes last because a new Max has just reset it: with the bar at 40 of 100 and the
    // model at 40 of 200, SetMax loses the 40 and this step puts it back. A model value below the
    // bar's Min is skipped, and the bar keeps what it has.
    if (bar->Value() != m.Value() && m.Value() >= bar->Min()) {
        bar->SetValue(m.Value());
    }
}

}  // namespace

WindowHost::WindowHost(InstallPanel* panel, Hooks hooks) : panel_(panel), hooks_(std::move(hooks)) {
    // The observers capture `this` and reach the bars through panel_, so the panel must still
    // exist whenever a model changes.
    Overall().SetObserver([this](const ProgressModel& m) { Mirror(m, panel_->pBarFortschritt); });
    ModProgress().SetObserver(
        [this](const ProgressModel& m) { Mirror(m, panel_->pBarFortschrittMod); });
    // Brings the bars to the models' present values without waiting for a first change.
    Mirror(Overall(), panel_->pBarFortschritt);
    Mirror(ModProgress(), panel_->pBarFortschrittMod);
}

void WindowHost::ProcessEvents() {
    if (hooks_.processEvents) {
        hooks_.processEvents();
    }
}

void WindowHost::Repaint() {
    if (hooks_.repaintPanel) {
        hooks_.repaintPanel();
    }
}

void WindowHost::SetInstalling(bool installing) {
    if (hooks_.installing) {
        hooks_.installing(installing);
    }
}

void WindowHost::ShowInstallPanel() {
    if (hooks_.showPanel) {
        hooks_.showPanel();
    }
}

void WindowHost::HideInstallPanel() {
    if (hooks_.hidePanel) {
        hooks_.hidePanel();
    }
}

void WindowHost::ShowCompletion(std::string_view cp1252Text) {
    if (hooks_.completion) {
        hooks_.completion(cp1252Text);
    }
}

bool WindowHost::ConfirmProgram(const ShellTarget& target) {
    return hooks_.confirmProgram && hooks_.confirmProgram(target);
}

void WindowHost::OpenTarget(const ShellTarget& target) {
    if (hooks_.open) {
        hooks_.open(target);
    }
}

void WindowHost::StatusChanged(const std::string& cp1252Text) {
    panel_->lblStatus->setText(QString::fromStdString(Cp1252ToUtf8(cp1252Text)));
}

void WindowHost::ErrorReported(const ScriptError& error) {
    ProblemReported(ErrorText(error));
}

void WindowHost::ProblemReported(std::string_view message) {
    if (hooks_.error) {
        hooks_.error(message);
    }
}

QString ProgramQuestion(const ShellTarget& target) {
    // Without a native path the script's own text is shown, converted from Windows-1252 so that
    // umlauts stay readable.
    const QString shown = target.Native ? QString::fromStdString(target.Native->string())
                                        : QString::fromStdString(Cp1252ToUtf8(target.Text));
    return QString::fromUtf8("Das Installationsskript möchte ein Programm starten:\n") + shown +
           QString::fromUtf8("\n\nNur starten, wenn du dem Modpack vertraust. Programm starten?");
}

}  // namespace skav::ui
