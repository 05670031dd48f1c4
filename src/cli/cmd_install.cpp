// skav-cli run-script / install: runs install scripts against a game folder.
// Every status text goes to stdout on its own line as it changes; the
// progress bar goes to stderr when that is a terminal; each script error goes
// to stderr as "skav-cli: Zeile N (Befehl): ..." when it happens. Exit 0 when
// every script ran to its end without an error, 3 when one or more stopped on
// an error, 4 when every one ran to its end but a text edit failed or an
// unknown command was skipped.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/game_choice.h"
#include "cli/inputs.h"
#include "cli/interrupt.h"
#include "cli/terminal.h"
#include "core/app/app_context.h"
#include "core/app/environment.h"
#include "core/app/game_folder.h"
#include "core/app/temp_claim.h"
#include "core/config/settings.h"
#include "core/config/status_log.h"
#include "core/error.h"
#include "core/img/img_tool.h"
#include "core/modpack/install_run.h"
#include "core/modpack/mod_pack.h"
#include "core/plan/plan_report.h"
#include "core/plan/plan_run.h"
#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"
#include "core/script/interpreter.h"
#include "core/script/script_host.h"
#include "core/session/install_session.h"
#include "core/undo/game_lock.h"
#include "core/undo/undo_journal.h"
#include "core/undo/undo_run.h"

namespace {

namespace fs = std::filesystem;
using skav::cli::Err;
using skav::cli::Out;

void PrintUtf8(std::FILE* to, const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), to);
    std::fflush(to);
}

// A one-line bar on stderr that steps aside for the status lines on stdout;
// behind it the running percentage of a decompression, if any.
class TerminalBar {
public:
    explicit TerminalBar(bool on) : on_(on && skav::cli::StderrIsTerminal()) {}
    void SetLabel(std::string utf8) { label_ = std::move(utf8); }
    void Show(long long value, long long max) {
        value_ = value;
        max_ = max;
        Draw();
    }
    void Clear() {
        if (drawn_) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            drawn_ = false;
        }
    }
    void Draw() {
        if (!on_ || max_ <= 0) {
            return;
        }
        const long long v = value_ < 0 ? 0 : (value_ > max_ ? max_ : value_);
        const int percent = static_cast<int>(v * 100 / max_);
        constexpr int kWidth = 30;
        const int filled = percent * kWidth / 100;
        std::fprintf(stderr, "\r[%.*s%*s] %3d%%%s%s\033[K", filled,
                     "##############################", kWidth - filled, "", percent,
                     label_.empty() ? "" : " ", label_.c_str());
        std::fflush(stderr);
        drawn_ = true;
    }

private:
    bool on_;
    std::string label_;
    bool drawn_ = false;
    long long value_ = 0;
    long long max_ = 0;
};

// A status text that is only the running percentage behind the status
// prefix ("Dekomprimieren: FILE..." + "42%").
bool IsPercentage(const std::string& text, const std::string& prefix) {
    if (prefix.empty() || text.size() < prefix.size() + 2 || text.rfind(prefix, 0) != 0 ||
        text.back() != '%') {
        return false;
    }
    const std::string_view digits =
        std::string_view(text).substr(prefix.size(), text.size() - prefix.size() - 1);
    return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// The command line as a script host: prints, never opens anything, never
// agrees to start a program. Status texts go to stdout one per line, but not
// the running percentages, which only the bar shows on a terminal; "Installiere
// Mod: NAME" only for a mod whose script runs. `quiet`: no status texts, no
// bar; errors and what a script opens still show.
class CliHost : public skav::ScriptHost {
public:
    CliHost(bool overallBar, bool quiet) : quiet_(quiet), bar_(!quiet) {
        skav::ProgressModel& shown = overallBar ? Overall() : ModProgress();
        shown.SetObserver([this](const skav::ProgressModel& m) { bar_.Show(m.Value(), m.Max()); });
    }
    ~CliHost() override { bar_.Clear(); }

    void ShowInstallPanel() override {
        if (!pendingMod_.empty()) {
            Line(pendingMod_);
            pendingMod_.clear();
        }
    }
    void ShowCompletion(std::string_view text) override {
        Line(skav::cli::ShownLines(text), false);
    }
    bool ConfirmProgram(const skav::ShellTarget&) override { return false; }
    void OpenTarget(const skav::ShellTarget& t) override {
        bar_.Clear();
        const std::string shown = t.Native ? t.Native->string() : skav::Cp1252ToUtf8(t.Text);
        PrintUtf8(stdout, "ShellExecute: " + skav::cli::ShownUtf8(shown) + "\n");
        bar_.Draw();
    }

protected:
    void StatusChanged(const std::string& text) override {
        if (text.rfind(skav::kInstallStatusPrefix, 0) == 0) {
            pendingMod_ = text;  // shown when its script runs
        } else if (IsPercentage(text, StatusPrefix())) {
            if (StatusPrefix() != progressPrefix_) {
                progressPrefix_ = StatusPrefix();
                Line(progressPrefix_);
            }
            bar_.SetLabel(skav::Cp1252ToUtf8(skav::cli::Shown(text)));
            bar_.Draw();
        } else {
            progressPrefix_.clear();
            Line(text);
        }
    }
    void ErrorReported(const skav::ScriptError& error) override {
        bar_.Clear();
        PrintUtf8(stderr, "skav-cli: " + skav::cli::ShownUtf8(skav::ErrorText(error)) + "\n");
        bar_.Draw();
    }

private:
    void Line(const std::string& cp1252, bool oneLine = true) {
        if (quiet_) {
            return;
        }
        bar_.Clear();
        bar_.SetLabel({});
        Out((oneLine ? skav::cli::Shown(cp1252) : cp1252) + "\n");
        bar_.Draw();
    }
    bool quiet_;
    TerminalBar bar_;
    std::string pendingMod_;      // the status of a mod not yet known to run
    std::string progressPrefix_;  // the prefix whose percentages are running
};

struct RunArgs {
    std::string file;  // the script, or the pack for install
    std::string game;
    std::string pack;
    std::string appFolder;
    std::optional<std::string> password;
    std::string mods;
    bool log = false;
    bool keepInterrupted = false;
    bool dryRun = false;  // a plan instead of the run
    bool json = false;
    bool diff = false;
    bool quiet = false;
    bool wait = false;         // wait for another program's run in the game folder
    bool noGameCheck = false;  // take --game even without gta_sa.exe
};

// The temp folder for one command: made when missing, removed again when it
// was made here.
class TempFolder {
public:
    explicit TempFolder(fs::path path) : path_(std::move(path)) {
        std::error_code ec;
        if (!fs::exists(path_, ec)) {
            fs::create_directories(path_, ec);
            if (ec) {
                throw skav::Error("cannot create " + path_.string() + ": " + ec.message());
            }
            made_ = true;
        }
        // Also removes what a killed run or a stopped plan left there.
        claim_ = skav::TempFolderClaim(path_);
    }
    ~TempFolder() {
        claim_ = {};
        if (made_ && skav::TempFolderUnused(path_)) {
            std::error_code ec;
            fs::remove_all(path_, ec);
        }
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
    bool made_ = false;
    skav::TempFolderClaim claim_;
};

// The folders, host and pack of one command, set up from the options. The
// folders follow the window's rule (AppContext) unless --app-folder names one.
struct RunSetup {
    explicit RunSetup(const RunArgs& a, bool overallBar)
        : env(skav::Environment::FromProcess()),
          ctx(skav::RunningProgramFile("skav-cli"), env),
          host(overallBar, a.quiet) {
        wait = a.wait;
        if (a.password) {
            skav::cli::PasswordArg(*a.password);  // a usage error before any file is looked at
        }
        skav::cli::RequireInputFile(a.file);
        if (!a.pack.empty()) {
            skav::cli::RequireInputFile(a.pack);
        }
        if (!a.appFolder.empty()) {
            ctx.AppFolder = a.appFolder;
            ctx.TempFolder = ctx.AppFolder / skav::kTempFolderName;
        }
        temp.emplace(ctx.TempFolder);
        // A JSON plan keeps standard output for its document.
        ctx.GameFolder = skav::cli::ChooseGameFolder(a.game, ctx.SettingsFile(), env,
                                                     a.quiet  ? nullptr
                                                     : a.json ? stderr
                                                              : stdout);
        if (!a.game.empty() && !a.noGameCheck && !skav::IsGameFolder(ctx.GameFolder)) {
            throw skav::InputError(a.game +
                                   " holds no gta_sa.exe (pass --no-game-check to use it anyway)");
        }
        log.emplace(ctx.LogFile());
        log->SetEnabled(a.log);
        host.SetStatusLog(&*log);
        password = a.password ? skav::cli::PasswordArg(*a.password)
                              : skav::PackPassword(ctx.SettingsFile());
    }

    // Opens the pack into `pack` and `packArchive`; a file that is
    // no archive is unusable input.
    skav::PackOpenResult OpenPack(const std::string& path) {
        skav::OpenPackHooks hooks;
        hooks.Warning = [](const std::string& text) {
            Err("skav-cli: " + skav::cli::Shown(text) + "\n");
        };
        hooks.CipherError = [](const std::string& title, const std::string& text) {
            Err("skav-cli: " + skav::cli::Shown(title) + ": " + skav::cli::Shown(text) + "\n");
        };
        if (!skav::ImgArchive::IsArchive(path)) {
            throw skav::InputError(path + ": not a mod pack (no VER2 archive)");
        }
        const auto result =
            skav::OpenSKAVFile(path, packArchive, pack, ctx.TempFolder, password, hooks);
        if (result == skav::PackOpenResult::kNotAnArchive) {
            throw skav::InputError(path + ": not a mod pack (no VER2 archive)");
        }
        return result;
    }

    // The run's session; refuses to start while another program changes the
    // game folder (unless --wait) and after an interrupted run (see
    // `skav-cli undo`). Null when Ctrl-C or SIGTERM ended the wait for the
    // folder: nothing was changed, and the command exits as a stopped run.
    std::unique_ptr<skav::InstallSession> Start(skav::undo::RunDescription run, bool usePack,
                                                bool keepInterrupted) {
        try {
            return std::make_unique<skav::InstallSession>(
                ctx.ForRun(usePack ? &packArchive : nullptr), host, std::move(run), keepInterrupted,
                Lock());
        } catch (const skav::undo::InterruptedRunError& e) {
            throw skav::Error(std::string(e.what()) + ": run `skav-cli undo --game " +
                              ctx.GameFolder.string() + "`, or pass --keep-interrupted");
        } catch (const skav::undo::GameFolderBusy& e) {
            throw skav::Error(std::string(e.what()) +
                              "; try again when it has ended, or pass --wait");
        } catch (const skav::undo::LockWaitStopped& e) {
            StoppedWaiting(e);
            return nullptr;
        }
    }

    // The plan's session, refused, waiting or null as Start is.
    std::unique_ptr<skav::PlanSession> Plan(bool usePack) {
        try {
            return std::make_unique<skav::PlanSession>(ctx.ForRun(usePack ? &packArchive : nullptr),
                                                       Lock());
        } catch (const skav::undo::GameFolderBusy& e) {
            throw skav::Error(std::string(e.what()) +
                              "; try again when it has ended, or pass --wait");
        } catch (const skav::undo::LockWaitStopped& e) {
            StoppedWaiting(e);
            return nullptr;
        }
    }

    static void StoppedWaiting(const skav::undo::LockWaitStopped& e) {
        PrintUtf8(stderr,
                  "skav-cli: " + skav::cli::ShownUtf8(e.what()) + "; nothing was changed\n");
    }

    skav::undo::LockRequest Lock() const {
        skav::undo::LockRequest r;
        r.Wait = wait ? skav::undo::LockWait::Yes : skav::undo::LockWait::No;
        r.Waiting = [](const skav::undo::GameFolderBusy& e) {
            PrintUtf8(stderr, "skav-cli: waiting: " + skav::cli::ShownUtf8(e.what()) + "\n");
        };
        r.Stop = signals.Token();
        return r;
    }

    // Ctrl-C and SIGTERM stop the run at its next safe point.
    skav::cli::StopOnSignals signals;
    bool wait = false;

    skav::Environment env;
    skav::AppContext ctx;
    CliHost host;
    std::optional<TempFolder> temp;
    std::optional<skav::StatusLog> log;
    std::string password;
    skav::ModPack pack;
    skav::ImgArchive packArchive;  // the opened pack's, which its scripts unpack from
};

// "1,3,4" -> the 1-based mod numbers; each must name a mod of the pack.
std::vector<int> ParseModNumbers(const std::string& text, std::size_t modCount) {
    std::vector<int> numbers;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        std::size_t used = 0;
        int n = 0;
        try {
            n = std::stoi(part, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != part.size() || n < 1 || static_cast<std::size_t>(n) > modCount) {
            throw skav::InputError("--mods: \"" + part + "\" is not a mod number from 1 to " +
                                   std::to_string(modCount));
        }
        numbers.push_back(n);
    }
    return numbers;
}

// The plan report as UTF-8, line by line as text from a pack is shown
// (control characters dropped), so that it cannot steer the terminal. Each
// line is written as it is made: the report of a big pack is not held twice.
void PrintReport(const std::string& utf8) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t end = std::min(utf8.find('\n', pos), utf8.size());
        const std::string line =
            skav::cli::ShownUtf8(std::string_view(utf8).substr(pos, end - pos)) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        pos = end + 1;
    }
    std::fflush(stdout);
}

int PrintPlan(skav::Plan plan, const RunArgs& a, const skav::cli::StopOnSignals& signals) {
    if (plan.Cancelled) {
        Err("skav-cli: the plan was stopped on request; nothing was changed\n");
        return signals.ExitCode();
    }
    const skav::PlanReport report = skav::Summarize(plan);
    const int code = plan.AnyStopped() ? skav::cli::kScriptErrors
                     : plan.AnyError() ? skav::cli::kCompletedWithErrors
                                       : skav::cli::kOk;
    // The report holds what is printed: the plan's records go before the
    // text is made (a pack of 32,767 mods has twice as many).
    plan = {};
    if (a.json) {
        PrintUtf8(stdout, skav::ReportJson(report, a.diff));
    } else {
        PrintReport(skav::ReportText(report, a.diff));
    }
    return code;
}

// Marks the mods of --mods as the ticked ones.
void ChooseMods(const RunArgs& a, skav::ModPack& pack) {
    if (a.mods.empty()) {
        return;
    }
    const std::vector<int> chosen = ParseModNumbers(a.mods, pack.Mods.size());
    for (std::size_t i = 0; i < pack.Mods.size(); ++i) {
        pack.Mods[i].Selected = false;
    }
    for (int n : chosen) {
        pack.Mod(n).Selected = true;
    }
}

int PlanInstall(const RunArgs& a) {
    RunSetup s(a, false);
    if (s.OpenPack(a.file) == skav::PackOpenResult::kNoCatalogue) {
        throw skav::Error(a.file + ": the pack has no readable catalogue; nothing to plan");
    }
    ChooseMods(a, s.pack);
    if (const auto interrupted = skav::undo::FindInterruptedRun(s.ctx.GameFolder)) {
        Err("skav-cli: note: run " + interrupted->Id +
            " was interrupted; install would refuse to start without --keep-interrupted\n");
    }
    const auto session = s.Plan(true);
    if (!session) {
        return s.signals.ExitCode();
    }
    session->KeepDiffs(a.diff);
    return PrintPlan(session->Install(s.pack, s.signals.Token()), a, s.signals);
}

int PlanScript(const RunArgs& a) {
    RunSetup s(a, false);
    if (!a.pack.empty()) {
        s.OpenPack(a.pack);
    }
    const std::string script = skav::ReadFileBytes(a.file);
    const auto session = s.Plan(!a.pack.empty());
    if (!session) {
        return s.signals.ExitCode();
    }
    session->KeepDiffs(a.diff);
    return PrintPlan(
        session->RunScript(script, skav::cli::Arg(fs::path(a.file).filename().string()),
                           s.signals.Token()),
        a, s.signals);
}

void AddPlanOptions(CLI::App* sub, RunArgs& a, CLI::Option* needs) {
    auto* json = sub->add_flag("--json", a.json,
                               "Print the plan as one JSON document (schema: "
                               "/usr/share/doc/skav/schema/plan.schema.json)");
    auto* diff = sub->add_flag(
        "--diff", a.diff, "Show the full unified diff of each text file, not only the line counts");
    if (needs != nullptr) {
        json->needs(needs);
        diff->needs(needs);
    }
}

// Options of every command that works on a game folder.
void AddFolderOptions(CLI::App* sub, RunArgs& a) {
    sub->add_flag("--wait", a.wait,
                  "When another program is changing the game folder, wait for it to end "
                  "(default: exit 1 at once)");
    sub->add_flag("--no-game-check", a.noGameCheck,
                  "Take the folder of --game even when it holds no gta_sa.exe");
}

void AddCommonOptions(CLI::App* sub, RunArgs& a) {
    sub->add_option("--game", a.game,
                    "The game folder (holds gta_sa.exe; default: the setting SA_InstallDir, "
                    "else the folder `game detect` finds, printed first)");
    skav::cli::AddAppFolderOption(sub, a.appFolder);
    sub->add_option("--password", a.password,
                    "Pack password (default: PackPassword in skav.ini, else the built-in one)");
    sub->add_flag("--log", a.log, "Append every status text to skav.log");
    sub->add_flag("--keep-interrupted", a.keepInterrupted,
                  "Run even though an earlier run was interrupted, keeping its changes");
    sub->add_flag("-q,--quiet", a.quiet,
                  "Print no status texts and no progress; errors and what a script opens still "
                  "show");
    AddFolderOptions(sub, a);
}

// A run stopped by Ctrl-C or SIGTERM: its journal is complete, so it can be
// undone as a whole.
int StoppedOnRequest(const RunSetup& s) {
    PrintUtf8(stderr,
              "skav-cli: stopped on request; the run's changes so far are journaled: undo "
              "them with `skav-cli undo --game " +
                  s.ctx.GameFolder.string() + "`\n");
    return s.signals.ExitCode();
}

int RunScript(const RunArgs& a) {
    if (a.dryRun) {
        return PlanScript(a);
    }
    RunSetup s(a, false);
    const std::unique_ptr<skav::InstallSession> session =
        s.Start({skav::cli::Arg(fs::path(a.file).filename().string()), {}}, !a.pack.empty(),
                a.keepInterrupted);
    if (!session) {
        return s.signals.ExitCode();
    }
    if (!a.pack.empty()) {
        s.OpenPack(a.pack);
    }
    const std::string script = skav::ReadFileBytes(a.file);
    const skav::ScriptResult r = session->RunScript(script, s.signals.Token());
    if (r.Cancelled) {
        return StoppedOnRequest(s);
    }
    if (r.Stopped()) {
        PrintUtf8(stderr, "skav-cli: the script stopped: " +
                              skav::cli::ShownUtf8(skav::ErrorText(*r.StopError)) + "\n");
        return skav::cli::kScriptErrors;
    }
    return r.Clean() ? skav::cli::kOk : skav::cli::kCompletedWithErrors;
}

int Install(const RunArgs& a) {
    if (a.dryRun) {
        return PlanInstall(a);
    }
    RunSetup s(a, true);
    if (s.OpenPack(a.file) == skav::PackOpenResult::kNoCatalogue) {
        // The warnings above said why.
        throw skav::Error(a.file + ": the pack has no readable catalogue; nothing installed");
    }
    ChooseMods(a, s.pack);
    const std::unique_ptr<skav::InstallSession> session =
        s.Start(skav::DescribeRun(s.pack), true, a.keepInterrupted);
    if (!session) {
        return s.signals.ExitCode();
    }
    const skav::InstallOutcome outcome = session->Install(s.pack, s.signals.Token());
    if (outcome.Cancelled) {
        return StoppedOnRequest(s);
    }
    if (outcome.Failures.empty()) {
        return skav::cli::kOk;
    }
    if (!outcome.AnyStopped()) {
        return skav::cli::kCompletedWithErrors;
    }
    for (const skav::ModFailure& f : outcome.Failures) {
        if (f.Stopped) {
            Err("skav-cli: stopped on an error: " + skav::cli::Shown(f.Name) + ": " +
                skav::cli::Shown(skav::Utf8ToCp1252(skav::ErrorText(f.Error))) + "\n");
        }
    }
    return skav::cli::kScriptErrors;
}

constexpr const char* kRunExitCodes =
    "Exit codes: 0 every script ran to its end without an error; 1 the operation failed; 2 a "
    "usage error or unusable input; 3 a script stopped on an error; 4 every script ran to its "
    "end, but a text edit failed or an unknown command was skipped (each error is named on "
    "stderr as \"Zeile N (COMMAND): ...\"); 130 (143) stopped by Ctrl-C (SIGTERM) at the next "
    "script line, the run's journal complete.";
constexpr const char* kPlanExitCodes =
    "Exit codes: 0 every script would run to its end without an error; 1 the operation failed; "
    "2 a usage error or unusable input; 3 a script would stop on an error; 4 every script would "
    "run to its end, but a text edit would fail or an unknown command would be skipped (the "
    "result: line says which); 130 (143) stopped by Ctrl-C (SIGTERM).";

const skav::cli::Registrar reg(50, [](CLI::App& app) {
    auto scriptArgs = std::make_shared<RunArgs>();
    auto* runScript = app.add_subcommand(
        "run-script", "Run one install script file (its bytes unchanged) against a game folder");
    runScript->add_option("FILE", scriptArgs->file, "The install script (cp1252, CR LF lines)")
        ->required();
    runScript->add_option("--pack", scriptArgs->pack, "Mod pack whose packed files it uses");
    AddCommonOptions(runScript, *scriptArgs);
    auto* scriptDry = runScript->add_flag(
        "--dry-run", scriptArgs->dryRun,
        "Change nothing: show the plan of what the script would do (as `plan` does)");
    AddPlanOptions(runScript, *scriptArgs, scriptDry);
    runScript->footer(kRunExitCodes);
    skav::cli::SetAction(runScript, [scriptArgs] { return RunScript(*scriptArgs); });

    auto installArgs = std::make_shared<RunArgs>();
    auto* install = app.add_subcommand(
        "install", "Install the mods of a pack (all, or those of --mods) and run its end script");
    install->add_option("PACK", installArgs->file, "The mod pack (.vexa)")->required();
    install->add_option("--mods", installArgs->mods,
                        "Catalogue numbers of the mods to install, e.g. 1,3 (default: all)");
    AddCommonOptions(install, *installArgs);
    auto* installDry = install->add_flag("--dry-run", installArgs->dryRun,
                                         "Change nothing: show the plan instead (as `plan` does)");
    AddPlanOptions(install, *installArgs, installDry);
    install->footer(kRunExitCodes);
    skav::cli::SetAction(install, [installArgs] { return Install(*installArgs); });

    auto planArgs = std::make_shared<RunArgs>();
    planArgs->dryRun = true;
    auto* plan = app.add_subcommand(
        "plan",
        "Show exactly what installing the pack would change, and the conflicts, changing nothing");
    plan->add_option("PACK", planArgs->file, "The mod pack (.vexa)")->required();
    plan->add_option("--mods", planArgs->mods,
                     "Catalogue numbers of the mods to plan, e.g. 1,3 (default: all)");
    plan->add_option("--game", planArgs->game,
                     "The game folder (holds gta_sa.exe; default: the setting SA_InstallDir, "
                     "else the folder `game detect` finds)");
    skav::cli::AddAppFolderOption(plan, planArgs->appFolder);
    plan->add_option("--password", planArgs->password,
                     "Pack password (default: PackPassword in skav.ini, else the built-in one)");
    AddPlanOptions(plan, *planArgs, nullptr);
    AddFolderOptions(plan, *planArgs);
    plan->footer(kPlanExitCodes);
    skav::cli::SetAction(plan, [planArgs] { return PlanInstall(*planArgs); });
});

}  // namespace
