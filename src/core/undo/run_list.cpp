#include "core/undo/run_list.h"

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

RunInfo InfoOf(const fs::path& folder) {
    RunInfo info;
    info.Folder = folder;
    info.Id = folder.filename().string();
    const fs::path manifestFile = folder / std::string(kManifestName);
    try {
        const Manifest m = ParseManifest(ReadFileBytes(manifestFile), manifestFile);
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
        info.Running = !m.Complete && InUse(manifestFile);
        info.Touched = TouchedPaths(m);
    } catch (const std::exception& e) {
        info.Problem = e.what();
    }
    return info;
}

}  // namespace

std::string ReadOrEmpty(const fs::path& file) {
    std::error_code ec;
    return fs::exists(file, ec) ? ReadFileBytes(file) : std::string();
}

std::unique_ptr<DurableLog> OpenExclusive(const fs::path& file) {
    auto log = std::make_unique<DurableLog>(file);
    if (!log->TryLock()) {
        throw Error("the run of " + file.parent_path().string() + " is still in progress");
    }
    return log;
}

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

fs::path GameRoot(const fs::path& gameFolder) {
    std::error_code ec;
    const fs::path abs = fs::absolute(gameFolder, ec).lexically_normal();
    const fs::path c = fs::weakly_canonical(abs, ec);
    return ec ? abs : c;
}

std::vector<RunInfo> ListRuns(const fs::path& gameFolder) {
    const fs::path root = JournalRoot(GameRoot(gameFolder));
    std::vector<std::pair<unsigned long long, fs::path>> found;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (IsRunId(name) && it->is_directory()) {
            found.emplace_back(std::strtoull(name.c_str(), nullptr, 10), it->path());
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<RunInfo> runs;
    for (const auto& [n, folder] : found) {
        runs.push_back(InfoOf(folder));
    }
    return runs;
}

std::optional<RunInfo> FindInterruptedRun(const fs::path& gameFolder) {
    const std::vector<RunInfo> runs = ListRuns(gameFolder);
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        if (it->Interrupted() && !it->Kept && !it->Undone) {
            return *it;
        }
    }
    return std::nullopt;
}

void KeepInterruptedRun(const RunInfo& run, const fs::path& gameFolder) {
    const fs::path game = GameRoot(gameFolder);
    const fs::path file = run.Folder / std::string(kManifestName);
    const auto log = OpenExclusive(file);  // also cuts a torn last record
    const Manifest m = ParseManifest(ReadFileBytes(file), file);
    if (m.Complete || m.Kept) {
        return;
    }
    std::string text;
    for (const std::string& rel : TouchedPaths(m)) {
        text += StateLine(StateOf(game / rel, rel));
    }
    text += "kept\n";
    log->Append(text);
}

void CheckBeforeRun(const fs::path& gameFolder, bool keepInterrupted) {
    const std::optional<RunInfo> run = FindInterruptedRun(gameFolder);
    if (!run) {
        return;
    }
    if (keepInterrupted) {
        KeepInterruptedRun(*run, gameFolder);
        return;
    }
    throw InterruptedRunError("the installation of run " + run->Id + " (" +
                                  Cp1252ToUtf8(run->Pack) + ", " + run->Time +
                                  ") was not completed; undo it or keep its changes",
                              *run);
}

std::vector<std::string> PruneRuns(const fs::path& gameFolder, std::size_t keep) {
    const std::vector<RunInfo> runs = ListRuns(gameFolder);
    std::vector<std::string> removed;
    if (runs.size() <= keep) {
        return removed;
    }
    for (std::size_t i = 0; i < runs.size() - keep; ++i) {
        if (runs[i].Running) {
            continue;
        }
        std::error_code ec;
        fs::remove_all(runs[i].Folder, ec);
        if (ec) {
            throw Error("cannot remove " + runs[i].Folder.string() + ": " + ec.message());
        }
        removed.push_back(runs[i].Id);
    }
    SyncDirectory(JournalRoot(GameRoot(gameFolder)));
    return removed;
}

}  // namespace skav::undo
