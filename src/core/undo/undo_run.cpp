#include "core/undo/undo_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "core/img/img_tool.h"
#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"
#include "core/platform/confine.h"
#include "core/platform/posix_file.h"
#include "core/undo/content_hash.h"
#include "core/undo/journal_files.h"
#include "core/undo/journal_format.h"
#include "core/undo/rebuild_layout.h"
#include "core/undo/run_dependencies.h"
#include "core/undo/run_list.h"
#include "core/undo/undo_journal.h"

namespace skav::undo {
namespace fs = std::filesystem;

namespace {

bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

// Archives are written in place only as the files themselves: a link put in
// their stead since the run is not followed.
void WriteAt(const fs::path& file, std::uint64_t offset, std::string_view bytes) {
    const PosixFile f = PosixFile::Open(file, O_WRONLY | O_NOFOLLOW);
    f.WriteAt(bytes, offset);
    f.Flush();
}

void TruncateTo(const fs::path& file, std::uint64_t length) {
    const PosixFile f = PosixFile::Open(file, O_WRONLY | O_NOFOLLOW);
    if (f.Size() > length) {
        f.Truncate(length);
        f.Flush();
    }
}

// Copies exactly `length` bytes of a rebuilt archive (or of its saved gaps)
// back to where they stood.
void CopyBack(const PosixFile& in, std::uint64_t from, const PosixFile& out, std::uint64_t to,
              std::uint64_t length) {
    if (CopyRange(in, from, out, to, length) < length) {
        Fail("cannot undo the rebuild of " + in.path().string() + ": the archive ends early");
    }
}

class Undoer {
public:
    Undoer(fs::path game, const RunInfo& run, const UndoOptions& options)
        : game_(std::move(game)), folder_(run.Folder), options_(options) {
        manifestFile_ = folder_ / std::string(kManifestName);
        lock_ = OpenExclusive(manifestFile_);
        manifest_ = ParseManifest(ReadFileBytes(manifestFile_), manifestFile_);
        progress_ = ParseUndoLog(ReadOrEmpty(folder_ / std::string(kUndoLogName)));
        report_.Run = run;
    }

    // What Run checks before its first step, with the paths of `after` in
    // the states that the undo of later runs will leave (nothing for a state
    // that cannot be told before). `refusal` starts the message of a refusal.
    void Check(const std::map<std::string, std::optional<PathState>>& after,
               const std::string& refusal) {
        for (const Record& r : manifest_.Records) {
            CheckContained(r);
        }
        if (!progress_.Started) {
            CheckBeforeStart(&after, refusal);
        }
    }

    UndoReport Run() {
        Check({}, "run " + manifest_.Id + " was not undone");
        log_ = std::make_unique<DurableLog>(folder_ / std::string(kUndoLogName));
        if (!progress_.Started) {
            log_->Append("started\n");
        }
        const std::size_t total = manifest_.Records.size();
        std::size_t undone = 0;
        std::uint64_t steps = 0;
        for (auto it = manifest_.Records.rbegin(); it != manifest_.Records.rend(); ++it) {
            if (!progress_.IsDone(it->Seq)) {
                UndoRecord(*it);
                AbortPoint("SKAV_UNDO_ABORT_UNDO", ++steps);
                log_->Append("done\t" + std::to_string(it->Seq) + "\n");
            }
            if (options_.Progress) {
                options_.Progress(++undone, total);
            }
        }
        if (!manifest_.Complete) {
            RemoveStrayTemporaries();
        }
        log_->Append("undone\n");
        RemoveSavedBytes();
        report_.Run.UndoStarted = true;
        report_.Run.Undone = true;
        return report_;
    }

    fs::path Native(const std::string& rel) const { return game_ / rel; }
    fs::path Saved(const std::string& name) const { return folder_ / name; }

    // The state each path the run touched had before it, where its journal
    // tells: a file written or deleted first by the run was saved whole (or
    // did not exist).
    std::map<std::string, std::optional<PathState>> StatesBefore() const {
        std::map<std::string, std::optional<PathState>> before;
        for (const Record& r : manifest_.Records) {
            Manifest one;
            one.Records = {r};
            for (const std::string& p : TouchedPaths(one)) {
                if (before.count(p)) {
                    continue;
                }
                std::optional<PathState> s;
                if (r.Kind == RecordKind::Write && r.Backup.empty() && p == r.Path) {
                    s = PathState{p, StateKind::Absent, 0, 0};
                } else if ((r.Kind == RecordKind::Write || r.Kind == RecordKind::Delete) &&
                           p == r.Path && Exists(Saved(r.Backup))) {
                    s = StateOf(Saved(r.Backup), p);
                }
                before.emplace(p, s);
            }
        }
        return before;
    }

    const std::string& Id() const { return manifest_.Id; }

private:
    void CheckBeforeStart(const std::map<std::string, std::optional<PathState>>* after,
                          const std::string& refusal) {
        std::vector<std::string> changed;
        for (const PathState& want : manifest_.States) {
            PathState now;
            if (const auto it = after->find(want.Path); it != after->end()) {
                if (!it->second) {
                    continue;  // told when this run's own undo starts
                }
                now = *it->second;
            } else {
                now = StateOf(Native(want.Path), want.Path);
            }
            // A link counts by where it leads; older journals recorded one as
            // "other", which any link matches.
            const bool digested = want.Kind == StateKind::File || want.Kind == StateKind::Link;
            const bool same = (now.Kind == want.Kind &&
                               (!digested || (now.Size == want.Size && now.Hash == want.Hash))) ||
                              (want.Kind == StateKind::Other && now.Kind == StateKind::Link);
            if (!same) {
                changed.push_back(want.Path);
            }
        }
        if (!changed.empty() && !options_.Force) {
            std::string list;
            for (const std::string& p : changed) {
                list += (list.empty() ? "" : ", ") + p;
            }
            throw UndoRefused(refusal + ": changed since run " + manifest_.Id + ": " + list +
                                  " (force restores them anyway)",
                              changed);
        }
        for (const Record& r : manifest_.Records) {
            std::vector<std::string> needed;
            if (!r.Backup.empty() && r.Kind != RecordKind::Rename) {
                needed.push_back(r.Backup);
            }
            if (r.Kind == RecordKind::Rename && r.Where == RenameWhere::ToOutside) {
                needed.push_back(r.Backup);
            }
            if (r.Kind == RecordKind::Rebuild) {
                needed.push_back(r.Backup + ".gaps");
                needed.push_back(r.Backup + ".head");
            }
            for (const std::string& name : needed) {
                if (!Exists(Saved(name))) {
                    throw Error("run " + manifest_.Id +
                                " cannot be undone: " + Saved(name).string() + " is missing");
                }
            }
        }
    }

    void Note(std::string text) { report_.Notes.push_back(std::move(text)); }

    // A folder above a path to restore was removed after the run: only a
    // forced undo makes it again.
    void NeedFolderOf(const fs::path& p) {
        const fs::path dir = FolderOf(p);
        std::error_code ec;
        if (fs::is_directory(dir, ec)) {
            return;
        }
        if (!options_.Force) {
            throw Error("cannot restore " + p.string() + ": its folder is gone");
        }
        fs::create_directories(dir, ec);
    }

    void PutSavedBack(const std::string& name, const fs::path& target) {
        const fs::path saved = Saved(name);
        if (!Exists(saved)) {
            return;  // put back by an undo that was interrupted
        }
        NeedFolderOf(target);
        PutBack(saved, target);
    }

    // The folders above each game path a record names must still lie in the
    // game folder (a folder may have been replaced by a link since the run);
    // the last component is never followed, so it is not resolved.
    void CheckContained(const Record& r) const {
        std::vector<const std::string*> paths;
        if (r.Kind != RecordKind::Rename || r.Where != RenameWhere::FromOutside) {
            paths.push_back(&r.Path);
        }
        if (r.Kind == RecordKind::Rename && r.Where != RenameWhere::ToOutside) {
            paths.push_back(&r.Target);
        }
        for (const std::string* rel : paths) {
            std::error_code ec;
            const fs::path folder = fs::weakly_canonical(FolderOf(Native(*rel)), ec);
            if (ec || !IsInside(folder, game_)) {
                throw Error("run " + manifest_.Id + " cannot be undone: " + Native(*rel).string() +
                            " lies outside the game folder");
            }
        }
    }

    // The archive a record names. Runs journal an archive at the path they
    // changed, but older runs journalled one named through a link as the
    // link: such a path is undone at the link's target, by the rule the runs
    // follow (ResolveForChange), as long as every link on the way stays in
    // the game folder. The last component of the result is no link, and the
    // writes below do not follow one put there since.
    fs::path ArchiveAt(const std::string& rel) const {
        const auto at = ResolveForChange(Native(rel), {game_}, ChangeOf::Content, RealFileView());
        if (!at) {
            throw Error("run " + manifest_.Id + " cannot be undone: " + Native(rel).string() +
                        " leads outside the game folder");
        }
        return *at;
    }

    void UndoRecord(const Record& r) {
        CheckContained(r);
        const fs::path p = Native(r.Path);
        std::error_code ec;
        switch (r.Kind) {
            case RecordKind::Write:
                if (!r.Backup.empty()) {
                    PutSavedBack(r.Backup, p);
                    return;
                }
                {
                    const fs::file_status st = fs::symlink_status(p, ec);
                    if (fs::is_regular_file(st) || fs::is_symlink(st)) {
                        fs::remove(p, ec);
                        SyncDirectory(FolderOf(p));
                    } else if (st.type() != fs::file_type::not_found) {
                        Note("left alone (not a file now): " + r.Path);
                    }
                }
                return;
            case RecordKind::Delete:
                PutSavedBack(r.Backup, p);
                return;
            case RecordKind::Rename:
                UndoRename(r);
                return;
            case RecordKind::MakeFolder: {
                if (!fs::is_directory(fs::symlink_status(p, ec))) {
                    return;
                }
                if (!fs::is_empty(p, ec)) {
                    Note("folder left in place (it holds other files): " + r.Path);
                    return;
                }
                fs::remove(p, ec);
                SyncDirectory(FolderOf(p));
                return;
            }
            case RecordKind::RemoveFolder:
                if (!Exists(p)) {
                    NeedFolderOf(p);
                    fs::create_directory(p, ec);
                    if (ec) {
                        throw Error("cannot make the folder " + p.string() +
                                    " again: " + ec.message());
                    }
                    SyncDirectory(FolderOf(p));
                }
                return;
            case RecordKind::Append:
                TruncateTo(ArchiveAt(r.Path), r.Offset);
                return;
            case RecordKind::Overwrite:
                WriteAt(ArchiveAt(r.Path), r.Offset,
                        r.Backup.empty() ? r.Bytes : ReadFileBytes(Saved(r.Backup)));
                return;
            case RecordKind::Shift:
                UndoShift(r);
                return;
            case RecordKind::Rebuild:
                UndoRebuild(r);
                return;
        }
    }

    void UndoRename(const Record& r) {
        std::error_code ec;
        switch (r.Where) {
            case RenameWhere::Inside: {
                const fs::path from = Native(r.Path);
                const fs::path to = Native(r.Target);
                if (!Exists(to)) {
                    return;  // not renamed, or renamed back already
                }
                if (Exists(from)) {
                    Note("not renamed back (the old name is taken): " + r.Target + " -> " + r.Path);
                    return;
                }
                NeedFolderOf(from);
                if (::rename(to.c_str(), from.c_str()) != 0) {
                    FailErrno("cannot rename back", to);
                }
                SyncDirectory(FolderOf(from));
                SyncDirectory(FolderOf(to));
                return;
            }
            case RenameWhere::FromOutside: {
                const fs::path to = Native(r.Target);
                if (Exists(to)) {
                    fs::remove_all(to, ec);
                    if (ec) {
                        throw Error("cannot remove " + to.string() + ": " + ec.message());
                    }
                    SyncDirectory(FolderOf(to));
                }
                return;
            }
            case RenameWhere::ToOutside: {
                const fs::path from = Native(r.Path);
                if (!Exists(from)) {
                    PutSavedBack(r.Backup, from);
                }
                return;
            }
        }
    }

    // Before the move the range held the saved bytes followed by what now
    // stands at its start; the digest tells whether the move happened (an
    // interrupted run, or an undo repeated after this step). The old bytes are
    // put together in a file of their own before the range is written, so
    // that a repeated step writes the same.
    void UndoShift(const Record& r) {
        const fs::path archive = ArchiveAt(r.Path);
        const fs::path old = Saved(std::to_string(r.Seq) + ".old");
        if (!progress_.IsExpanded(r.Seq)) {
            const std::string now = ReadRange(archive, r.Offset, r.Length);
            if (now.size() == r.Length && DigestBytes(now) == r.Hash) {
                return;  // the old bytes are in place
            }
            std::string bytes = r.Bytes;
            bytes.append(now, 0, static_cast<std::size_t>(r.Length - r.By));
            if (bytes.size() != r.Length || DigestBytes(bytes) != r.Hash) {
                Fail("cannot undo a directory change of " + archive.string() +
                     ": its bytes are not those the run left");
            }
            WriteDurable(old, bytes);
            log_->Append("expanded\t" + std::to_string(r.Seq) + "\n");
            progress_.Expanded.push_back(r.Seq);
        }
        WriteAt(archive, r.Offset, ReadFileBytes(old));
    }

    // The archive now is either the rebuilt one (its directory is the old one
    // with the new offsets, and it has the new length) or, when the rebuild
    // never happened or an earlier undo finished it, the old one.
    void UndoRebuild(const Record& r) {
        const fs::path archive = ArchiveAt(r.Path);
        const ImgRebuildLayout plan = ReadLayout(Saved(r.Backup));
        const std::string oldHead = ReadFileBytes(Saved(r.Backup + ".head"));
        if (oldHead.size() != ImgDirectory::SlotPos(plan.Blocks.size())) {
            Fail("undo journal " + Saved(r.Backup).string() + ": the saved directory is short");
        }
        const ImgDirectory old =
            ImgDirectory::Parse(oldHead, oldHead.size(), Saved(r.Backup + ".head"));
        std::vector<std::uint64_t> offsets;
        offsets.reserve(plan.Blocks.size());
        for (const ImgBlockMove& b : plan.Blocks) {
            offsets.push_back(b.NewOffset);
        }
        const std::string newHead = old.WithOffsets(offsets);
        std::error_code ec;
        const std::uint64_t size = fs::file_size(archive, ec);
        if (ec) {
            throw Error("cannot undo the rebuild of " + archive.string() + ": " + ec.message());
        }
        const std::string head = ReadRange(archive, 0, oldHead.size());
        const bool rebuilt = size == r.NewLength && head == newHead;
        if (!rebuilt) {
            if (size == r.Offset && head == oldHead) {
                return;
            }
            throw Error("cannot undo the rebuild of " + archive.string() +
                        ": the archive is neither the rebuilt nor the old one");
        }

        const fs::path staging = Saved(r.Backup + ".restore");
        const PosixFile in = PosixFile::Open(archive, O_RDONLY | O_NOFOLLOW, 0, "cannot read");
        const mode_t mode = in.Stat().st_mode & 07777;
        PosixFile out =
            PosixFile::Open(staging, O_WRONLY | O_CREAT | O_TRUNC, mode, "cannot create");
        const fs::path gapsFile = Saved(r.Backup + ".gaps");
        const PosixFile gaps = PosixFile::Open(gapsFile, O_RDONLY, 0, "cannot read");
        out.Truncate(r.Offset);
        // As the rebuild does: the written bytes start on their way to the
        // disk while the next are copied, so the flush at the end only waits
        // for the last of them. The flush alone makes them durable.
        constexpr std::uint64_t kWritebackStretch = 8ull << 20;
        std::uint64_t unsent = 0;
        for (const ImgBlockMove& b : plan.Blocks) {
            if (b.Length > 0) {
                CopyBack(in, b.NewOffset, out, b.OldOffset, b.Length);
                unsent += b.Length;
                if (unsent >= kWritebackStretch) {
                    ::sync_file_range(out.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
                    unsent = 0;
                }
            }
        }
        std::uint64_t at = 0;
        for (const ImgByteRange& g : plan.Unreferenced) {
            CopyBack(gaps, at, out, g.Offset, g.Length);
            at += g.Length;
        }
        ::fchmod(out.fd(), mode);
        out.Flush();
        out.Close();
        PutBack(staging, archive);
    }

    // An atomic write killed part-way leaves its temporary file beside the
    // target: "." + name + ".skav-" and six characters.
    void RemoveStrayTemporaries() {
        for (const std::string& rel : TouchedPaths(manifest_)) {
            const fs::path p = Native(rel);
            const std::string prefix = "." + p.filename().string() + ".skav-";
            std::error_code ec;
            for (fs::directory_iterator it(FolderOf(p), ec), end; !ec && it != end;
                 it.increment(ec)) {
                const std::string name = it->path().filename().string();
                if (name.size() == prefix.size() + 6 &&
                    name.compare(0, prefix.size(), prefix) == 0 && it->is_regular_file()) {
                    std::error_code rmEc;
                    fs::remove(it->path(), rmEc);
                }
            }
        }
    }

    void RemoveSavedBytes() {
        std::error_code ec;
        for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name != kManifestName && name != kUndoLogName) {
                std::error_code rmEc;
                fs::remove_all(it->path(), rmEc);
            }
        }
        SyncDirectory(folder_);
    }

    fs::path game_;
    fs::path folder_;
    const UndoOptions& options_;
    fs::path manifestFile_;
    std::unique_ptr<DurableLog> lock_;
    std::unique_ptr<DurableLog> log_;
    Manifest manifest_;
    UndoProgress progress_;
    UndoReport report_;
};

}  // namespace

std::optional<UndoReport> UndoLastRun(const fs::path& gameFolder, const UndoOptions& options) {
    const fs::path game = GameRoot(gameFolder);
    const GameFolderLock held = GameFolderLock::Take(game, LockMode::Exclusive, options.Lock);
    CheckJournalRoot(game);
    RemoveEmptyRuns(game);
    const std::vector<RunInfo> runs = ListRuns(game);
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        if (it->Undone) {
            continue;
        }
        if (!it->Problem.empty()) {
            throw Error("run " + it->Id + " cannot be undone: " + it->Problem);
        }
        if (it->Running) {
            throw Error("run " + it->Id + " is still in progress");
        }
        return Undoer(game, *it, options).Run();
    }
    return std::nullopt;
}

std::vector<UndoReport> UndoRun(const fs::path& gameFolder, std::string_view id, bool withLater,
                                const UndoOptions& options) {
    const fs::path game = GameRoot(gameFolder);
    const GameFolderLock held = GameFolderLock::Take(game, LockMode::Exclusive, options.Lock);
    CheckJournalRoot(game);
    RemoveEmptyRuns(game);
    const std::vector<RunInfo> runs = ListRuns(game);
    const std::size_t at = FindRun(runs, id);
    if (at == runs.size()) {
        throw InputError("no run " + std::string(id) + " in " + game.string());
    }
    const RunInfo& run = runs[at];
    if (run.Undone) {
        throw Error("run " + run.Id + " is undone already");
    }
    std::vector<std::size_t> order = AllLaterDependents(runs, at);
    if (!order.empty() && !withLater) {
        std::vector<std::string> later;
        std::string list;
        for (std::size_t i : LaterDependents(runs, at)) {
            later.push_back(runs[i].Id);
            list += (list.empty() ? "" : ", ") + runs[i].Id;
        }
        throw UndoBlocked("run " + run.Id + " was not undone: later runs changed the same files: " +
                              list + " (undo them first, or undo them with it)",
                          later);
    }
    std::reverse(order.begin(), order.end());
    order.push_back(at);
    // Every run of the chain is checked before the first is undone.
    std::string refusal = "run " + run.Id;
    if (order.size() > 1) {
        refusal += " and the later runs";
        for (std::size_t k = 0; k + 1 < order.size(); ++k) {
            refusal += (k == 0 ? " " : ", ") + runs[order[k]].Id;
        }
        refusal += " were not undone (none of them)";
    } else {
        refusal += " was not undone";
    }
    // A chain names the run that refuses; a single run is that run.
    const auto refuse = [&](std::size_t i, const std::string& why) {
        std::string text = order.size() > 1 ? refusal + ": run " : std::string("run ");
        text += runs[i].Id;
        text += ' ';
        text += why;
        throw Error(text);
    };
    std::vector<std::unique_ptr<Undoer>> undoers;
    for (std::size_t i : order) {
        if (!runs[i].Problem.empty()) {
            refuse(i, "cannot be undone: " + runs[i].Problem);
        }
        if (runs[i].Running) {
            refuse(i, "is still in progress");
        }
        undoers.push_back(std::make_unique<Undoer>(game, runs[i], options));
    }
    std::map<std::string, std::optional<PathState>> after;
    for (const auto& u : undoers) {
        u->Check(after, refusal);
        for (auto& [path, state] : u->StatesBefore()) {
            after[path] = std::move(state);
        }
    }
    std::vector<UndoReport> reports;
    for (const auto& u : undoers) {
        reports.push_back(u->Run());
    }
    return reports;
}

}  // namespace skav::undo
