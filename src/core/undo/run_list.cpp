/*
 * Lists the undo runs kept in a game folder and looks after them: it finds an interrupted run,
 * marks one as kept and removes old or empty ones. ListRuns is the base of it all, turning each
 * run folder into a RunInfo from its manifest and undo log. Keeping and pruning on request first
 * take the exclusive game folder lock, then check that the journal root is a real folder, and only
 * then write or delete.
 */
#include "core/undo/run_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"
#include "core/undo/content_hash.h"
#include "core/undo/journal_format.h"
#include "core/undo/undo_journal.h"

namespace skav::undo {
namespace fs = std::filesystem;

namespace {

bool IsRunId(const std::string& name) {
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsLeftover(const std::string& name) {
    return name.starts_with(kNewRunPrefix) || name.starts_with(kPrunedRunPrefix);
}

// A run whose journal holds no whole line never got its header to the disk.
bool NoWholeLine(const std::string& bytes) {
    return bytes.find('\n') == std::string::npos;
}

RunInfo InfoOf(const fs::path& folder) {
    RunInfo info;
    info.Folder = folder;
    info.Id = folder.filename().string();
    const fs::path manifestFile = folder / std::string(kManifestName);
    std::error_code linkEc;
    // Tested before anything inside is opened, so that no journal is read through a link.
    if (fs::is_symlink(fs::symlink_status(folder, linkEc))) {
        info.Problem = "the run folder " + folder.string() + " is a link, not a folder";
        return info;
    }
    try {
        // Asked before the bytes are read: if the run finishes in between, the manifest says
        // complete and Running is cleared below. The other order could show a finished run as
        // neither running nor complete.
        info.Running = InUse(manifestFile);
        const std::string bytes = ReadOrEmpty(manifestFile);
        if (NoWholeLine(bytes)) {
            // A run in use without a whole line is just starting. It must not count as empty, or
            // RemoveEmptyRuns would delete its folder.
            info.Empty = !info.Running;
            return info;
        }
        const Manifest m = ParseManifest(bytes, manifestFile);
        info.Time = m.Time;
        info.Pack = m.Pack;
        info.Mods = m.Mods;
        info.Changes = m.Records.size();
        info.Complete = m.Complete;
        info.Failed = m.Failed;
        info.Kept = m.Kept;
        const UndoProgress p = ParseUndoLog(ReadOrEmpty(folder / std::string(kUndoLogName)));
        info.UndoStarted = p.Started;
        info.Undone = p.Undone;
        info.Running = !m.Complete && info.Running;
        info.Touched = TouchedPaths(m);
        // Every change waits for its record: a run killed before its first
        // record changed nothing.
        info.Empty = !m.Complete && !m.Kept && !info.Running && m.Records.empty();
    } catch (const std::exception& e) {
        // One bad journal must not stop the listing of the others, so the error becomes part of
        // the entry. LaterDependents and PruneRuns both look at Problem.
        info.Problem = e.what();
    }
    return info;
}

}  // namespace

std::string ReadOrEmpty(const fs::path& file) {
    // A missing file reads as empty text, which is the normal case for the undo log of a run
    // nobody has undone.
    std::error_code ec;
    return fs::exists(file, ec) ? ReadFileBytes(file) : std::string();
}

// The lock belongs to the returned log, so the caller must hold on to it for as long as it reads
// and appends.
std::unique_ptr<DurableLog> OpenExclusive(const fs::path& file) {
    auto log = std::make_unique<DurableLog>(file);
    if (!log->TryLock()) {
        throw Error("the run of " + file.parent_path().string() + " is still in progress");
    }
    return log;
}

// Collects only the ends that lie in the game folder: both for a rename inside it, just Target
// when coming from outside, just Path when leaving. The set drops duplicates and sorts.
std::vector<std::string> TouchedPaths(const Manifest& m) {
    std::set<std::string> paths;
    for (const Record& r : m.Records) {
        if (r.Kind != RecordKind::Rename || r.Where != RenameWhere::FromOutside) {
            paths.insert(r.Path);
        }
        if (r.Kind == RecordKind::Rename && r.Where != RenameWhere::ToOutside) {
            paths.insert(r.Target);
        }
    }
    return {paths.begin(), paths.end()};
}

// Resolving links gives one root for different spellings of the same folder. weakly_canonical also
// accepts a path whose last parts do not exist yet; if it fails, the absolute path serves.
fs::path GameRoot(const fs::path& gameFolder) {
    std::error_code ec;
    const fs::path abs = fs::absolute(gameFolder, ec).lexically_normal();
    const fs::path c = fs::weakly_canonical(abs, ec);
    return ec ? abs : c;
}

bool IsRealFolder(const fs::path& p) {
    struct stat st {};
    // lstat does not follow links, so a link to a folder gives false.
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void CheckJournalRoot(const fs::path& gameFolder) {
    const fs::path root = JournalRoot(GameRoot(gameFolder));
    struct stat st {};
    if (::lstat(root.c_str(), &st) != 0) {
        return;  // no journal yet
    }
    if (!S_ISDIR(st.st_mode)) {
        throw Error("the undo journal " + root.string() +
                    " is not a folder of the game folder (a link or a file); journals are kept "
                    "only inside the game folder: move it away");
    }
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (IsRunId(name) && it->is_symlink(ec)) {
            throw Error("the run folder " + it->path().string() +
                        " of the undo journal is a link, not a folder; journals are kept only "
                        "inside the game folder: move it away");
        }
    }
}

void RemoveRunFolder(const fs::path& folder) {
    const fs::path root = folder.parent_path();
    // Under another name first, in one step: a removal cut short leaves a
    // leftover that no listing takes for a run, never a run missing part of
    // its saved bytes.
    const fs::path gone = root / (std::string(kPrunedRunPrefix) + folder.filename().string());
    std::error_code ec;
    // Clears what an earlier removal of the same run may have left, because a rename onto a folder
    // that is not empty fails. An error here is ignored, as the rename would then report it.
    fs::remove_all(gone, ec);
    if (::rename(folder.c_str(), gone.c_str()) != 0) {
        FailErrno("cannot remove", folder);
    }
    // The new name must be on the disk before the contents go. Otherwise a crash could bring back
    // the run's own name with some of its files missing.
    SyncDirectory(root);
    fs::remove_all(gone, ec);
    if (ec) {
        throw Error("cannot remove " + gone.string() + ": " + ec.message());
    }
    SyncDirectory(root);
}

void RemoveEmptyRuns(const fs::path& gameFolder) {
    const fs::path root = JournalRoot(GameRoot(gameFolder));
    if (!IsRealFolder(root)) {
        return;
    }
    // Gathered first and deleted afterwards, since changing a folder while iterating over it may
    // or may not show in the iteration.
    std::vector<fs::path> leftovers;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (IsLeftover(it->path().filename().string()) && !it->is_symlink(ec)) {
            leftovers.push_back(it->path());
        }
    }
    bool removed = false;
    for (const fs::path& p : leftovers) {
        fs::remove_all(p, ec);
        removed = true;
    }
    // RemoveRunFolder syncs the root itself; the sync at the end is for the leftovers deleted
    // above.
    for (const RunInfo& r : ListRuns(gameFolder)) {
        if (r.Empty) {
            RemoveRunFolder(r.Folder);
        }
    }
    if (removed) {
        SyncDirectory(root);
    }
}

std::vector<RunInfo> ListRuns(const fs::path& gameFolder) {
    const fs::path root = JournalRoot(GameRoot(gameFolder));
    std::vector<std::pair<unsigned long long, fs::path>> found;
    if (!IsRealFolder(root)) {
        return {};  // never read through a link (CheckJournalRoot refuses one)
    }
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeEc;
        const fs::file_status st = it->symlink_status(typeEc);
        // Links are let through on purpose: InfoOf gives them a Problem, so they show up in the
        // list instead of silently missing from it.
        if (IsRunId(name) && (fs::is_directory(st) || fs::is_symlink(st))) {
            found.emplace_back(std::strtoull(name.c_str(), nullptr, 10), it->path());
        }
    }
    // Sorted by number, as text order would put "10" before "9". Names with the same number, such
    // as "3" and "03", fall back to path order. Callers rely on oldest first.
    std::sort(found.begin(), found.end());
    std::vector<RunInfo> runs;
    for (const auto& [n, folder] : found) {
        runs.push_back(InfoOf(folder));
    }
    return runs;
}

std::optional<RunInfo> FindInterruptedRun(const fs::path& gameFolder) {
    const std::vector<RunInfo> runs = ListRuns(gameFolder);
    // Walks backwards, so with several interrupted runs the newest is returned.
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        if (it->Interrupted() && !it->Kept && !it->Undone) {
            return *it;
        }
    }
    return std::nullopt;
}

namespace {

void KeepLocked(const RunInfo& run, const fs::path& gameFolder) {
    const fs::path game = GameRoot(gameFolder);
    const fs::path file = run.Folder / std::string(kManifestName);
    const auto log = OpenExclusive(file);  // also cuts a torn last record
    // Read again under the lock, because run was filled in earlier and the journal may have
    // changed since. For the same reason Complete and Kept are tested once more.
    const Manifest m = ParseManifest(ReadFileBytes(file), file);
    if (m.Complete || m.Kept) {
        return;
    }
    std::string text;
    for (const std::string& rel : TouchedPaths(m)) {
        text += StateLine(StateOf(game / rel, rel));
    }
    // "kept" goes last, in the same append as the states. If the write is cut short, that line is
    // missing or torn and the run does not pass for kept with only some of its states.
    text += "kept\n";
    log->Append(text);
}

}  // namespace

void KeepInterruptedRun(const RunInfo& run, const fs::path& gameFolder, const LockRequest& lock) {
    // Must stay a named variable: the lock has to last until KeepLocked is done.
    const GameFolderLock held = GameFolderLock::Take(gameFolder, LockMode::Exclusive, lock);
    CheckJournalRoot(gameFolder);
    KeepLocked(run, gameFolder);
}

// Takes no game folder lock itself and calls KeepLocked directly, unlike KeepInterruptedRun.
void CheckBeforeRun(const fs::path& gameFolder, bool keepInterrupted) {
    const std::optional<RunInfo> run = FindInterruptedRun(gameFolder);
    if (!run) {
        return;
    }
    if (keepInterrupted) {
        KeepLocked(*run, gameFolder);
        return;
    }
    // The error carries the run, so whoever catches it can offer to undo or keep it without
    // searching again.
    throw InterruptedRunError("the installation of run " + run->Id + " (" +
                                  Cp1252ToUtf8(run->Pack) + ", " + run->Time +
                                  ") was not completed; undo it or keep its changes",
                              *run);
}

std::vector<std::string> PruneRuns(const fs::path& gameFolder, std::size_t keep,
                                   const LockRequest& lock) {
    const GameFolderLock held = GameFolderLock::Take(gameFolder, LockMode::Exclusive, lock);
    CheckJournalRoot(gameFolder);
    RemoveEmptyRuns(gameFolder);
    // Only journals that can be read count and go: one that cannot is left
    // for people to look at, and never makes a good one go in its stead.
    std::vector<RunInfo> runs = ListRuns(gameFolder);
    std::erase_if(runs, [](const RunInfo& r) { return !r.Problem.empty() || r.Empty; });
    std::vector<std::string> removed;
    // Also guards the subtraction below, which is unsigned and would wrap round with fewer runs
    // than keep.
    if (runs.size() <= keep) {
        return removed;
    }
    // Removes from the old end: with 5 runs and keep 2, indexes 0 to 2 go. A running one among
    // them is passed over and no newer run goes instead, so more than keep may remain.
    for (std::size_t i = 0; i < runs.size() - keep; ++i) {
        if (runs[i].Running) {
            continue;
        }
        RemoveRunFolder(runs[i].Folder);
        removed.push_back(runs[i].Id);
    }
    return removed;
}

}  // namespace skav::undo
