#pragma once
// The window's install, step by step: the plan of the ticked mods ("Prüfe
// ..."), the preview when the plan found something the user should see first,
// the journalled run, and its finish. The window only shows what the flow asks
// for (the install panel, the preview, the boxes) through hooks, and drives it
// by Start and Cancel.
//
// The plan and the run are made on the window's thread: the engine keeps the
// window painting through the host's ProcessEvents, so Start returns only when
// the whole flow has ended. Cancel, called from a click during it, stops the
// plan at its next line (nothing was written, its scratch folder goes with
// it) and the run at its next step, with the journal complete.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/app/app_context.h"
#include "core/img/img_tool.h"
#include "core/modpack/mod_pack.h"
#include "core/plan/plan_report.h"
#include "core/platform/winpath.h"
#include "ui/main/window_dialogs.h"
#include "ui/main/window_host.h"

namespace skav {
class InstallSession;
}

namespace skav::ui {

inline constexpr std::string_view kPlanStatus =
    "Pr\xFC"
    "fe ...";
inline constexpr std::string_view kPlanCancelledStatus =
    "Pr\xFC"
    "fung abgebrochen.";
// Asked when the window is closed during a plan (UTF-8); No is the default.
inline constexpr const char* kCancelPlanQuestion = "Prüfung abbrechen?";
// Said after a run stopped by Cancel before it changed anything (UTF-8).
inline constexpr const char* kCancelledBeforeAnyChange =
    "Die Installation wurde abgebrochen, bevor etwas geändert wurde.";
// Asked after a run stopped by Cancel (UTF-8); Yes is the default.
inline constexpr const char* kUndoCancelledRunQuestion =
    "Die Installation wurde abgebrochen. Bis dahin wurden Dateien im Spielordner "
    "geändert.\n\nDiese Änderungen jetzt rückgängig machen?";

// True when the plan found what the preview shows before a run: conflicts
// between the ticked mods, earlier runs that changed the same places, or mods
// whose scripts would stop.
bool HasFindings(const PlanReport& report);

class InstallFlow {
public:
    enum class Phase { kIdle, kPlanning, kPreview, kInstalling };

    struct Hooks {
        std::function<void()> showPanel;  // the install panel, for a plan of ticked mods
        std::function<void()> hidePanel;
        // The plan's findings before the run; true to install anyway.
        std::function<bool(const PlanReport& report, const PathMapper& paths)> preview;
        std::function<void(BoxIcon icon, const QString& text)> message;
        // Cancel can be used (a plan or a run is under way) or not.
        std::function<void(bool on)> cancellable;
        // A run stopped by Cancel: asks whether to undo what it did, and does.
        std::function<void()> offerUndo;
        std::function<void(std::string_view message)> error;  // UTF-8
    };

    // `packArchive` is the window's, into which each opened pack is loaded.
    InstallFlow(AppContext& ctx, ImgArchive& packArchive, WindowHost& host, Hooks hooks);
    ~InstallFlow();
    InstallFlow(const InstallFlow&) = delete;
    InstallFlow& operator=(const InstallFlow&) = delete;

    // Plans the install of `pack`'s ticked mods, shows the preview when the
    // plan has findings, then installs; returns when it has all ended.
    void Start(const ModPack& pack);
    // Only the plan, for the preview on demand: nothing when it was
    // cancelled or could not be made (reported through the error hook).
    std::optional<PlanReport> PlanOnly(const ModPack& pack);
    // The install without a plan first (after a preview on demand).
    void Install(const ModPack& pack);

    // "Abbrechen": stops the plan at once, the run at its next step.
    void Cancel();
    bool CancelRequested() const { return stop_.stop_requested(); }

    Phase Current() const { return phase_; }
    bool Busy() const { return phase_ != Phase::kIdle; }

    // The host's steps during the run: its end (the journal is completed
    // before the completion box) and the completion box itself.
    void RunEnded();
    void Completion(std::string_view cp1252Text);

    // The path mapping of the context's folders, to show native paths.
    PathMapper FolderPaths() const;

private:
    std::optional<PlanReport> MakePlan(const ModPack& pack);
    void Finish();

    AppContext& ctx_;
    ImgArchive& packArchive_;
    WindowHost& host_;
    Hooks hooks_;
    Phase phase_ = Phase::kIdle;
    std::stop_source stop_;
    std::unique_ptr<InstallSession> session_;
    const PathMapper* runPaths_ = nullptr;  // the running install's, for its summary
    bool runCancelled_ = false;             // the run ended on Cancel
    bool changedNothing_ = false;           // ... before its first change
};

}  // namespace skav::ui
