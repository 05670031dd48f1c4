#include "ui/main/install_flow.h"

#include <algorithm>

#include "core/modpack/install_run.h"
#include "core/plan/plan_run.h"
#include "core/platform/codepage.h"
#include "core/script/script_env.h"
#include "core/script/script_files.h"
#include "core/session/install_session.h"
#include "core/undo/game_lock.h"

namespace skav::ui {

namespace {

bool AnyTicked(const ModPack& pack) {
    return std::any_of(pack.Mods.begin(), pack.Mods.end(),
                       [](const ModEntry& m) { return m.Selected; });
}

}  // namespace

bool HasFindings(const PlanReport& report) {
    return report.Stopped || !report.Conflicts.empty() || !report.EarlierRuns.empty();
}

InstallFlow::InstallFlow(AppContext& ctx, ImgArchive& packArchive, WindowHost& host, Hooks hooks)
    : ctx_(ctx), packArchive_(packArchive), host_(host), hooks_(std::move(hooks)) {}

InstallFlow::~InstallFlow() = default;

void InstallFlow::Start(const ModPack& pack) {
    if (Busy()) {
        return;
    }
    const std::optional<PlanReport> report = MakePlan(pack);
    if (CancelRequested()) {
        host_.SetStatus(std::string(kPlanCancelledStatus));
        Finish();
        return;
    }
    if (report && HasFindings(*report)) {
        phase_ = Phase::kPreview;
        if (!hooks_.preview(*report, FolderPaths())) {
            Finish();
            return;
        }
    }
    Install(pack);
}

std::optional<PlanReport> InstallFlow::PlanOnly(const ModPack& pack) {
    if (Busy()) {
        return std::nullopt;
    }
    std::optional<PlanReport> report = MakePlan(pack);
    if (CancelRequested()) {
        host_.SetStatus(std::string(kPlanCancelledStatus));
        report.reset();
    }
    phase_ = Phase::kIdle;  // the caller puts its panels back
    return report;
}

std::optional<PlanReport> InstallFlow::MakePlan(const ModPack& pack) {
    stop_ = std::stop_source();
    phase_ = Phase::kPlanning;
    // The plan is shown on the install panel when a mod is ticked (the run
    // raises it then anyway).
    if (AnyTicked(pack)) {
        hooks_.showPanel();
    }
    host_.SetStatus(std::string(kPlanStatus));
    host_.Repaint();
    hooks_.cancellable(true);
    std::optional<PlanReport> report;
    try {
        // The session's scratch folder goes with it, a cancelled plan's too.
        PlanSession plan(ctx_.ForRun(&packArchive_));
        plan.SetProcessEvents([this] { host_.ProcessEvents(); });
        plan.ShowProgressOn(host_);
        const Plan made = plan.Install(pack, stop_.get_token());
        if (!made.Cancelled) {
            report = Summarize(made);
        }
    } catch (const std::exception& e) {
        // A plan that cannot be made does not keep the install from running.
        host_.ReportProblem(e.what());
    }
    hooks_.cancellable(false);
    return report;
}

void InstallFlow::Install(const ModPack& pack) {
    if (phase_ == Phase::kInstalling) {
        return;
    }
    stop_ = std::stop_source();
    phase_ = Phase::kInstalling;
    runCancelled_ = false;
    changedNothing_ = false;
    hooks_.cancellable(true);
    try {
        // The user was asked about an interrupted run just before; one that
        // appeared since (another program's) is kept rather than blocking.
        session_ = std::make_unique<InstallSession>(ctx_.ForRun(&packArchive_), host_,
                                                    DescribeRun(pack), true);
        runPaths_ = &session_->Environment().Paths;
        runCancelled_ = session_->Install(pack, stop_.get_token()).Cancelled;
        changedNothing_ = session_->Journal().RunId().empty();
    } catch (const undo::GameFolderBusy& busy) {
        hooks_.message(BoxIcon::kStop, QString::fromUtf8(undo::BusyMessageGerman(busy).c_str()));
    } catch (const std::exception& e) {
        hooks_.message(BoxIcon::kStop, QString::fromUtf8(e.what()));
    }
    hooks_.cancellable(false);
    runPaths_ = nullptr;
    session_.reset();
    phase_ = Phase::kIdle;
    if (runCancelled_) {
        host_.SetStatus(std::string(kInstallStoppedMessage));
        if (changedNothing_) {
            hooks_.message(BoxIcon::kInformation, QString::fromUtf8(kCancelledBeforeAnyChange));
        } else {
            // The journal is complete: what the run did so far can be undone.
            hooks_.offerUndo();
        }
    }
}

void InstallFlow::Finish() {
    phase_ = Phase::kIdle;
    hooks_.hidePanel();
}

void InstallFlow::Cancel() {
    if (phase_ == Phase::kPlanning || phase_ == Phase::kInstalling) {
        stop_.request_stop();
    }
}

void InstallFlow::RunEnded() {
    if (session_ == nullptr) {
        return;
    }
    // Complete on disk before the completion box, which may stay up long.
    try {
        session_->Finish();
    } catch (const std::exception& e) {
        host_.ReportProblem(e.what());
    }
}

void InstallFlow::Completion(std::string_view cp1252Text) {
    if (CancelRequested() && cp1252Text == kInstallStoppedMessage) {
        return;  // the question about the undo follows the run instead
    }
    const bool clean = cp1252Text == kInstallDoneMessage;
    // The scripts name files as Wine sees them; the user knows them natively.
    const std::string text =
        runPaths_ != nullptr ? NativePathsInText(cp1252Text, *runPaths_) : std::string(cp1252Text);
    hooks_.message(clean ? BoxIcon::kInformation : BoxIcon::kWarning,
                   QString::fromStdString(Cp1252ToUtf8(text)));
}

PathMapper InstallFlow::FolderPaths() const {
    RealScriptFiles files;  // only the folders are used
    ScriptEnvironment env(files);
    SetScriptFolders(env, ctx_.GameFolder, ctx_.TempFolder);
    return env.Paths;
}

}  // namespace skav::ui
