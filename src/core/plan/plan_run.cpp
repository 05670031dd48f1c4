/*
 * Runs a mod pack or a single script against an overlay of the game folder and returns a Plan of
 * what the run would do. A PlanSession locks the folder, makes a scratch folder and hands the
 * install code an environment whose files are the overlay and whose host only records. During a
 * run the host's current step and the overlay's step number advance together, so opens, errors and
 * file changes land on the same step. RealState and PredictedState use one walk, which makes their
 * results comparable.
 */
#include "core/plan/plan_run.h"

#include <fcntl.h>
#include <stdlib.h>

#include <functional>

#include "core/error.h"
#include "core/img/img_tool.h"
#include "core/modpack/install_run.h"
#include "core/platform/codepage.h"
#include "core/platform/posix_file.h"
#include "core/undo/content_hash.h"
#include "core/undo/journal_format.h"
#include "core/undo/undo_run.h"

namespace skav {
namespace fs = std::filesystem;

bool Plan::AnyStopped() const {
    for (const PlanStep& s : Steps) {
        if (s.Stopped) {
            return true;
        }
    }
    return false;
}

// Wider than AnyStopped: an error that lets its script run on counts here too.
bool Plan::AnyError() const {
    for (const PlanStep& s : Steps) {
        if (!s.Errors.empty()) {
            return true;
        }
    }
    return false;
}

// Collects what the run reports; never opens anything, never agrees to start
// a program.
class PlanSession::Host : public ScriptHost {
public:
    // Points into the Plan of the run under way and is null between runs, when reports are
    // dropped.
    std::vector<PlanStep>* Steps = nullptr;
    std::function<void()> Events;

    // The step begun last is the running one. It is looked up on each call, since adding a step
    // may move the vector's elements.
    PlanStep* Current() { return Steps && !Steps->empty() ? &Steps->back() : nullptr; }

    void ShowCompletion(std::string_view) override {}
    bool ConfirmProgram(const ShellTarget& t) override {
        if (PlanStep* s = Current()) {
            s->Opens.push_back({Shown(t), true});
        }
        // The answer no keeps the program from starting, while the flag recorded above lets the
        // report say that the run would ask.
        return false;
    }
    void OpenTarget(const ShellTarget& t) override {
        if (PlanStep* s = Current()) {
            s->Opens.push_back({Shown(t), false});
        }
    }
    void ProcessEvents() override {
        if (Events) {
            Events();
        }
    }

protected:
    void ErrorReported(const ScriptError& error) override {
        if (PlanStep* s = Current()) {
            s->Errors.push_back(error);
            // Once set it stays set: a later error that does not stop the script must not clear
            // it.
            s->Stopped = s->Stopped || error.StopsScript();
        }
    }

private:
    static std::string Shown(const ShellTarget& t) {
        return t.Native ? t.Native->string() : Cp1252ToUtf8(t.Text);
    }
};

namespace {

fs::path MakeScratch(const fs::path& temp) {
    // mkdtemp creates the folder and writes the chosen name over the six X, so the pattern must be
    // writable and holds the final path afterwards.
    std::string pattern = (temp / ".plan-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        FailErrno("cannot create a scratch folder in", temp);
    }
    return pattern;
}

std::vector<EntryDigest> DigestEntries(const fs::path& file, const ImgDirectory& dir) {
    std::vector<EntryDigest> out;
    const PosixFile in = PosixFile::Open(file, O_RDONLY);
    for (const ImgEntry& e : dir.Entries()) {
        undo::ContentHasher h;
        std::uint64_t done = 0;
        // Reads at most 1 MiB at a time, so a big entry is not held whole, and goes on from `done`
        // after a short read.
        while (done < e.Size) {
            const std::string piece =
                in.ReadStringAt(std::min<std::uint64_t>(e.Size - done, 1 << 20), e.Offset + done);
            if (piece.empty()) {
                break;
            }
            h.Update(piece);
            done += piece.size();
        }
        if (done < e.Size) {
            // The file ended before the entry did, and the rest counts as zeros so that the digest
            // covers e.Size bytes: 4000 bytes present of a 4096-byte entry get 96 zeros.
            h.Update(std::string(static_cast<std::size_t>(e.Size - done), '\0'));
        }
        out.push_back({e.Name, e.Size, h.Digest()});
    }
    return out;
}

using EntriesOf = std::function<std::optional<std::vector<EntryDigest>>(const fs::path&)>;

void Walk(const FileView& view, const fs::path& root, const fs::path& folder,
          const EntriesOf& entries, GameState& state) {
    for (const fs::path& item : view.List(folder)) {
        const std::string rel = item.lexically_relative(root).generic_string();
        // The whole relative path is compared, so the journal folder is skipped at the root.
        if (rel == undo::kJournalFolderName) {
            continue;
        }
        const fs::file_status st = view.SymlinkStatus(item);
        StateItem s;
        // Tested first, so a link is recorded by its target and never followed, even where it
        // points to a folder. A target that cannot be read is left empty.
        if (fs::is_symlink(st)) {
            s.What = StateItem::Kind::Link;
            std::error_code ec;
            s.Target = fs::read_symlink(view.Backing(item), ec).string();
        } else if (fs::is_directory(st)) {
            s.What = StateItem::Kind::Folder;
            Walk(view, root, item, entries, state);
        } else if (!fs::is_regular_file(st)) {
            s.What = StateItem::Kind::Other;  // never opened
        } else if (auto e = entries(item)) {
            s.What = StateItem::Kind::Archive;
            s.Entries = std::move(*e);
        } else {
            const undo::FileDigest d = undo::DigestFile(view.Backing(item));
            s.Size = d.Size;
            s.Hash = d.Hash;
        }
        state[rel] = std::move(s);
    }
}

// The shared lock of a plan of the game folder, taken after the checks of
// its journal folder that would refuse the run (a journal that is a link or
// a file): a plan of a run that could not start refuses the same way.
undo::GameFolderLock LockForPlan(const fs::path& gameFolder, const undo::LockRequest& lock) {
    undo::GameFolderLock held =
        undo::GameFolderLock::Take(gameFolder, undo::LockMode::Shared, lock);
    undo::CheckJournalRoot(gameFolder);
    return held;
}

}  // namespace

// Tries each regular file as an archive; one that fails with an Error or has no directory is
// digested as a plain file.
GameState RealState(const fs::path& gameFolder) {
    GameState state;
    Walk(
        RealFileView(), gameFolder, gameFolder,
        [](const fs::path& p) -> std::optional<std::vector<EntryDigest>> {
            std::optional<ImgDirectory> dir;
            try {
                dir = ImgDirectory::Read(p);
            } catch (const Error&) {
                return std::nullopt;
            }
            if (!dir) {
                return std::nullopt;
            }
            return DigestEntries(p, *dir);
        },
        state);
    return state;
}

// The overlay is built on scratch_ and env_ on the overlay, so the members have to be declared in
// that order.
PlanSession::PlanSession(const RunInput& setup, const undo::LockRequest& lock)
    : lock_(LockForPlan(setup.GameFolder, lock)),
      scratch_(MakeScratch(setup.TempFolder)),
      files_(std::make_unique<OverlayFiles>(scratch_, setup.GameFolder)),
      host_(std::make_unique<Host>()),
      env_(*files_) {
    SetScriptFolders(env_, setup.GameFolder, setup.TempFolder);
    env_.PackArchive = setup.Pack;
    env_.Host = host_.get();
}

PlanSession::PlanSession(const ScriptEnvironment& like, const undo::LockRequest& lock)
    : lock_(LockForPlan(like.GameFolderNative, lock)),
      scratch_(MakeScratch(like.TempFolderNative)),
      files_(std::make_unique<OverlayFiles>(scratch_, like.GameFolderNative)),
      host_(std::make_unique<Host>()),
      env_(like, *files_) {
    // Set after env_ is built from `like`, so that reports go to this session's host and not to
    // the one `like` uses.
    env_.Host = host_.get();
}

PlanSession::~PlanSession() {
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(scratch_, ec);
}

void PlanSession::KeepDiffs(bool keep) {
    files_->KeepDiffs(keep);
}

void PlanSession::SetProcessEvents(std::function<void()> f) {
    host_->Events = std::move(f);
}

void PlanSession::ShowProgressOn(ScriptHost& host) {
    const auto mirror = [](ProgressModel& to) {
        // Captures the target model by reference, so the host given to ShowProgressOn must outlive
        // the runs it shows.
        return [&to](const ProgressModel& from) {
            to.SetMin(from.Min());
            to.SetMax(from.Max());
            to.SetValue(from.Value());
        };
    };
    host_->Overall().SetObserver(mirror(host.Overall()));
    host_->ModProgress().SetObserver(mirror(host.ModProgress()));
}

Plan PlanSession::Install(const ModPack& pack, std::stop_token stop) {
    Plan plan;
    plan.Pack = pack.Title;
    // Reports make the changed paths relative to this folder by text alone, so it takes the
    // overlay's own spelling.
    plan.GameFolder = files_->GameKey();
    host_->Steps = &plan.Steps;
    plan.Cancelled = RunInstall(pack, env_, stop, [&](std::size_t i) {
                         PlanStep step;
                         if (i < pack.Mods.size()) {
                             step.Name = pack.Mods[i].Name;
                             step.Number = static_cast<int>(i + 1);
                         } else {
                             step.Name = std::string(kEndScriptName);
                         }
                         // The step is added before the overlay learns its index, and both happen
                         // before the step's script reports anything. Mod 0 becomes number 1; an
                         // index past the mods is the end script.
                         plan.Steps.push_back(std::move(step));
                         files_->SetStep(static_cast<int>(plan.Steps.size() - 1));
                     }).Cancelled;
    // The plan is about to leave this function, and a pointer kept to its steps could dangle.
    host_->Steps = nullptr;
    plan.Texts = files_->FinishTexts();
    plan.Changes = files_->TakeChanges();
    return plan;
}

Plan PlanSession::RunScript(std::string_view script, const std::string& name,
                            std::stop_token stop) {
    Plan plan;
    plan.Pack = name;
    plan.GameFolder = files_->GameKey();
    plan.Steps.push_back({name, 0, false, {}, {}});
    host_->Steps = &plan.Steps;
    files_->SetStep(0);
    plan.Cancelled = RunInstallScript(script, env_, stop).Cancelled;
    host_->Steps = nullptr;
    plan.Texts = files_->FinishTexts();
    plan.Changes = files_->TakeChanges();
    return plan;
}

// Walks the overlay as RealState walks the disk, asking the overlay for archive entries, so it
// gives the folder as the planned run would leave it.
GameState PlanSession::PredictedState() const {
    GameState state;
    const fs::path root = files_->GameKey();
    Walk(
        *files_, root, root, [this](const fs::path& p) { return files_->ArchiveEntries(p); },
        state);
    return state;
}

}  // namespace skav
