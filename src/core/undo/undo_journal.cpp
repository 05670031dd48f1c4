/*
 * Saves what undo needs before a run's changes to a game folder are made, and closes the run's
 * journal afterwards. A Before... call turns its path into one relative to game_, asks saved_ or
 * epochs_ whether the old state is already kept, writes any backup into folder_, and only then
 * lets Append add the record that names it. Open creates the run folder and manifest when they are
 * first needed. seq_ numbers both records and backup files, so a backup's name has to be taken
 * after Open and before its own Append. Callers must announce a change before making it, and call
 * Finish after the last one.
 */
#include "core/undo/undo_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "core/error.h"
#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"
#include "core/platform/posix_file.h"
#include "core/undo/content_hash.h"
#include "core/undo/rebuild_layout.h"
#include "core/undo/run_list.h"

namespace skav::undo {
namespace fs = std::filesystem;

namespace {

// Parts of the path that do not exist yet are no error: weakly_canonical resolves the part that
// exists and appends the rest. If resolving fails, the absolute path is returned with its links as
// they stand.
fs::path Canonical(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec).lexically_normal();
    fs::path c = fs::weakly_canonical(abs, ec);
    return ec ? abs : c;
}

std::string LocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

}  // namespace

fs::path JournalRoot(const fs::path& gameFolder) {
    return gameFolder / std::string(kJournalFolderName);
}

// game_ is resolved once here because Relative compares resolved paths against it. Nothing is
// written to the disk yet.
UndoJournal::UndoJournal(fs::path gameFolder, RunDescription run)
    : game_(Canonical(gameFolder)), run_(std::move(run)) {}

std::optional<std::string> UndoJournal::Relative(const fs::path& native) const {
    std::error_code ec;
    const fs::path abs = fs::absolute(native, ec).lexically_normal();
    // The last component stays as written: a symlink there is the item changed.
    const fs::path p =
        abs.has_filename() ? Canonical(abs.parent_path()) / abs.filename() : Canonical(abs);
    const fs::path rel = p.lexically_relative(game_);
    // With the game folder /g, the path /g/data/../a.txt gives a.txt, while /h/a.txt gives
    // ../h/a.txt and so counts as outside.
    if (rel.empty() || *rel.begin() == "..") {
        return std::nullopt;
    }
    if (rel == ".") {
        throw Error("the game folder itself cannot be changed by a script: " + native.string());
    }
    if (*rel.begin() == kJournalFolderName) {
        throw Error("the undo journal cannot be changed by a script: " + native.string());
    }
    // The journal reader refuses such names (journal_format.h), so a change
    // to one could never be undone.
    const std::string text = rel.generic_string();
    if (HasControlBytes(text)) {
        throw Error("cannot journal a change to a name with control characters: " +
                    EscapeField(text));
    }
    return text;
}

// For changes that are refused outside the game folder. Renames and the archive listener calls use
// Relative instead, since for them an outside path is a normal case.
std::string UndoJournal::MustBeRelative(const fs::path& native) const {
    const auto rel = Relative(native);
    if (!rel) {
        throw Error("cannot journal a change outside the game folder: " + native.string());
    }
    return *rel;
}

// Does nothing while the manifest is open, so callers may call it freely. After Finish it throws,
// which keeps records out of a run already marked complete.
void UndoJournal::Open() {
    if (manifest_) {
        return;
    }
    if (finished_) {
        throw Error("the undo journal of this run is closed");
    }
    const fs::path root = JournalRoot(game_);
    struct stat st {};
    // lstat does not follow a link, so a link standing in place of the journal folder fails the
    // S_ISDIR test below instead of leading the journal elsewhere.
    if (::lstat(root.c_str(), &st) != 0) {
        // EEXIST is accepted because another process may have made the folder since the lstat; the
        // second lstat then looks at what is really there.
        if (errno != ENOENT || (::mkdir(root.c_str(), 0755) != 0 && errno != EEXIST)) {
            FailErrno("cannot create the undo journal", root);
        }
        SyncDirectory(game_);
        if (::lstat(root.c_str(), &st) != 0) {
            FailErrno("cannot create the undo journal", root);
        }
    }
    if (!S_ISDIR(st.st_mode)) {
        throw Error("the undo journal " + root.string() +
                    " is not a folder of the game folder (a link or a file); journals are kept "
                    "only inside the game folder: move it away");
    }
    // The new run gets the highest number present plus one: with 000001 and 000007 in the folder
    // it becomes 000008, and gaps are not filled. Names starting with kNewRunPrefix or
    // kPrunedRunPrefix begin with a dot, so they do not count.
    unsigned long long next = 1;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) {
            next = std::max(next, std::strtoull(name.c_str(), nullptr, 10) + 1);
        }
    }
    char buf[24];
    std::snprintf(buf, sizeof buf, "%06llu", next);
    // The run folder is made whole under another name and then given its
    // run's name in one step: a kill leaves no run, or a run whose header is
    // on the disk, never a run folder without one.
    std::string pattern = (root / (std::string(kNewRunPrefix) + "XXXXXX")).string();
    // mkdtemp replaces the six X characters inside pattern itself, which is why the folder's name
    // is read from pattern afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        FailErrno("cannot create the undo journal in", root);
    }
    const fs::path fresh = pattern;
    auto manifest = std::make_unique<DurableLog>(fresh / std::string(kManifestName));
    manifest->TryLock();  // a new file: nobody else holds it
    Manifest m;
    m.Id = buf;
    m.Time = LocalTime();
    m.Pack = run_.Pack;
    m.Mods = run_.Mods;
    manifest->Append(HeaderLines(m));
    const fs::path folder = root / buf;
    // RENAME_NOREPLACE makes the rename fail if another run has taken this number meanwhile, where
    // a plain rename could replace an empty folder of that name.
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, folder.c_str(), RENAME_NOREPLACE) != 0) {
        // remove_all may change errno, and FailErrno has to report why the rename failed.
        const int saved = errno;
        fs::remove_all(fresh, ec);
        errno = saved;
        FailErrno("cannot create the undo journal", folder);
    }
    SyncDirectory(root);
    // The members are set only after every step has succeeded. A throw further up leaves manifest_
    // empty, so the next change starts again with a new folder.
    id_ = buf;
    folder_ = folder;
    manifest_ = std::move(manifest);
}

// Uses the number the next record will get: with seq_ at 4 and the suffix .bak the name is
// 000005.bak. Another Append between this call and the record's own would break that match.
std::string UndoJournal::BackupName(std::string_view suffix) const {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%06llu", static_cast<unsigned long long>(NextSeq()));
    return std::string(buf) + std::string(suffix);
}

// Numbers the record and writes its line, or adds it to batch_ while BeforeEdit collects a set.
// Backups the record names must exist by now, since undo refuses to start when one is missing.
void UndoJournal::Append(Record& r) {
    Open();
    r.Seq = NextSeq();
    AbortPoint("SKAV_UNDO_ABORT_BEFORE", r.Seq);
    if (batch_) {
        *batch_ += RecordLine(r);
    } else {
        manifest_->Append(RecordLine(r));
    }
    // Advanced only after the line was taken, so a failed append does not use up the number.
    seq_ = r.Seq;
    // A change recorded after ScriptStopped shows that the run went on, so that stop was not its
    // last step.
    lastStepFailed_ = false;
    AbortPoint("SKAV_UNDO_ABORT_AT", r.Seq);
}

// After a rename or a folder change the same path may name a different item, so what was noted for
// it no longer applies. Forgetting data also drops data/a.txt but not data2, because of the slash
// in the prefix. Records and backups already written stay.
void UndoJournal::Forget(const std::string& rel) {
    const std::string under = rel + "/";
    auto matches = [&](const std::string& p) {
        return p == rel || p.compare(0, under.size(), under) == 0;
    };
    std::erase_if(saved_, [&](const auto& kv) { return matches(kv.first); });
    std::erase_if(epochs_, [&](const auto& kv) { return matches(kv.first); });
}

// A delete is journalled before it happens, so the file may still be in place and share its inode
// with the backup. Writing to it in place would then change the saved bytes too.
void UndoJournal::Detach(const std::string& rel) {
    auto it = saved_.find(rel);
    if (it == saved_.end() || it->second.first != Saved::Link) {
        return;
    }
    const fs::path backup = folder_ / it->second.second;
    struct stat live {};
    struct stat kept {};
    if (::stat(Native(rel).c_str(), &live) == 0 && ::stat(backup.c_str(), &kept) == 0 &&
        live.st_dev == kept.st_dev && live.st_ino == kept.st_ino) {
        // The copy is completed under its own name and then renamed over the link, so the backup's
        // name never stands for a half-written file.
        const fs::path fresh = backup.string() + ".copy";
        SaveCopy(backup, fresh);
        if (::rename(fresh.c_str(), backup.c_str()) != 0) {
            throw Error("cannot save " + Native(rel).string() + " in the undo journal");
        }
        SyncDirectory(folder_);
    }
    it->second.first = Saved::Copy;
}

// True when the path's earlier state is kept whole, or it did not exist; range records are then
// unnecessary, because undo replaces or removes the whole file.
bool UndoJournal::ArchiveSaved(const std::string& rel) {
    if (!saved_.count(rel)) {
        return false;
    }
    Detach(rel);
    return true;
}

std::optional<std::string> UndoJournal::ArchiveToRecord(const fs::path& archive) {
    const auto rel = Relative(archive);
    if (!rel) {
        return std::nullopt;  // an archive in the temp folder
    }
    touched_.insert(*rel);
    Open();
    if (ArchiveSaved(*rel)) {
        return std::nullopt;
    }
    return rel;
}

void UndoJournal::BeforeWriteFile(const fs::path& file) {
    const std::string rel = MustBeRelative(file);
    touched_.insert(rel);
    // A second save would keep bytes the run itself has written; the first one is the state undo
    // must end with.
    if (saved_.count(rel)) {
        return;
    }
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(Native(rel), ec);
    if (fs::is_directory(st)) {
        return;  // the write will be refused; nothing changes
    }
    Open();
    Forget(rel);
    Record r;
    r.Kind = RecordKind::Write;
    r.Path = rel;
    if (st.type() == fs::file_type::not_found) {
        // The record goes out with an empty Backup, which undo reads as an instruction to remove
        // the file.
        saved_[rel] = {Saved::Absent, {}};
    } else {
        r.Backup = BackupName(".bak");
        SaveCopy(Native(rel), folder_ / r.Backup);
        saved_[rel] = {Saved::Copy, r.Backup};
    }
    Append(r);
}

void UndoJournal::BeforeDelete(const fs::path& file) {
    const std::string rel = MustBeRelative(file);
    touched_.insert(rel);
    if (saved_.count(rel)) {
        return;
    }
    std::error_code ec;
    if (fs::symlink_status(Native(rel), ec).type() == fs::file_type::not_found) {
        return;  // nothing to delete
    }
    Open();
    Forget(rel);
    Record r;
    r.Kind = RecordKind::Delete;
    r.Path = rel;
    r.Backup = BackupName(".bak");
    SaveLink(Native(rel), folder_ / r.Backup);
    saved_[rel] = {Saved::Link, r.Backup};
    Append(r);
}

void UndoJournal::BeforeRename(const fs::path& from, const fs::path& to) {
    const auto relFrom = Relative(from);
    const auto relTo = Relative(to);
    // With both names outside the game folder there is nothing for undo to restore.
    if (!relFrom && !relTo) {
        return;
    }
    Open();
    Record r;
    r.Kind = RecordKind::Rename;
    // A rename inside the game folder needs no backup, since undo can rename the item back. One
    // coming from outside is undone by removing the target, and one going outside by restoring a
    // copy, as undo does not touch the outside path.
    if (relFrom && relTo) {
        r.Path = *relFrom;
        r.Target = *relTo;
        r.Where = RenameWhere::Inside;
    } else if (relTo) {
        r.Path = fs::absolute(from).lexically_normal().string();
        r.Target = *relTo;
        r.Where = RenameWhere::FromOutside;
    } else {
        r.Path = *relFrom;
        r.Target = fs::absolute(to).lexically_normal().string();
        r.Where = RenameWhere::ToOutside;
        r.Backup = BackupName(".bak");
        SaveTree(Native(*relFrom), folder_ / r.Backup);
    }
    if (relFrom) {
        Forget(*relFrom);
        touched_.insert(*relFrom);
    }
    if (relTo) {
        Forget(*relTo);
        touched_.insert(*relTo);
        if (!relFrom) {
            // Undo takes the item away again: later changes to it need nothing.
            saved_[*relTo] = {Saved::Absent, {}};
        }
    }
    Append(r);
}

void UndoJournal::BeforeCreateFolder(const fs::path& folder) {
    RecordFolder(folder, RecordKind::MakeFolder);
}

void UndoJournal::BeforeRemoveFolder(const fs::path& folder) {
    RecordFolder(folder, RecordKind::RemoveFolder);
}

// Recorded each time, without asking saved_: a folder made, removed and made again needs all three
// steps taken back in reverse.
void UndoJournal::RecordFolder(const fs::path& folder, RecordKind kind) {
    const std::string rel = MustBeRelative(folder);
    touched_.insert(rel);
    Forget(rel);
    Record r;
    r.Kind = kind;
    r.Path = rel;
    Append(r);
}

void UndoJournal::BeforeArchiveEdit(const fs::path& archive) {
    // Only marks the path for the end states. The journal is not opened here, so an edit that
    // turns out to write nothing leaves no run behind.
    touched_.insert(MustBeRelative(archive));
}

void UndoJournal::BeforeAppend(const fs::path& archive, std::uint64_t oldLength) {
    const auto rel = ArchiveToRecord(archive);
    // If an archive of 4096 bytes grows to 6144 and then to 8192, only 4096 is recorded, and undo
    // truncates to that.
    if (!rel || epochs_[*rel].Appended) {
        return;
    }
    Record r;
    r.Kind = RecordKind::Append;
    r.Path = *rel;
    r.Offset = oldLength;
    Append(r);
    epochs_[*rel].Appended = true;
}

void UndoJournal::BeforeOverwrite(const fs::path& archive, std::uint64_t offset,
                                  std::uint64_t length) {
    const auto rel = ArchiveToRecord(archive);
    if (!rel) {
        return;
    }
    auto& saved = epochs_[*rel].Saved;
    for (const auto& [at, n] : saved) {
        // Only a single saved range that covers the whole request counts. With 0 to 64 saved, a
        // write to 32 to 96 is recorded again although part of it has already changed; undo runs
        // backwards, so the older bytes of 0 to 64 are written last.
        if (at <= offset && offset + length <= at + n) {
            return;
        }
    }
    // Slots and counts stay in the manifest; a directory area gets its own file.
    constexpr std::uint64_t kInlineLimit = 2048;
    Record r;
    r.Kind = RecordKind::Overwrite;
    r.Path = *rel;
    r.Offset = offset;
    if (length <= kInlineLimit) {
        r.Bytes = ReadRange(Native(*rel), offset, length);
    } else {
        r.Backup = BackupName(".bak");
        SaveRanges(Native(*rel), {{offset, length}}, folder_ / r.Backup);
    }
    Append(r);
    saved.emplace_back(offset, length);
}

void UndoJournal::BeforeShift(const fs::path& archive, std::uint64_t offset, std::uint64_t length,
                              std::uint64_t by) {
    const auto rel = ArchiveToRecord(archive);
    if (!rel) {
        return;
    }
    const std::string old = ReadRange(Native(*rel), offset, length);
    // A short read means the range runs past the end of the file. In these cases the old bytes are
    // saved as an ordinary overwrite.
    if (by == 0 || by > length || old.size() != length) {
        BeforeOverwrite(archive, offset, length);  // not a move this journal can describe
        return;
    }
    Record r;
    r.Kind = RecordKind::Shift;
    r.Path = *rel;
    r.Offset = offset;
    r.Length = length;
    r.By = by;
    // The move destroys only the first by bytes; the others survive nearer the start. For a length
    // of 96 and by of 32, undo joins these 32 bytes to the first 64 now in the range and checks
    // the 96 against Hash.
    r.Bytes = old.substr(0, static_cast<std::size_t>(by));
    r.Hash = DigestBytes(old);
    Append(r);
    // Undo reads the moved bytes back from the archive: whatever was saved
    // inside the range must be saved again when next overwritten.
    std::erase_if(epochs_[*rel].Saved, [&](const auto& range) {
        // Half-open ranges that merely touch do not overlap: a shift over 64 to 160 drops a saved
        // 128 to 160 but keeps 160 to 192.
        return range.first < offset + length && offset < range.first + range.second;
    });
}

void UndoJournal::BeforeEdit(const fs::path& archive, const ImgEditRecord& record) {
    // Every record of the set reaches the disk before the edit's first write:
    // written together, they need one flush. A set cut off by an error is
    // still written: its records describe bytes not yet changed.
    batch_.emplace();
    const auto write = [&] {
        const std::string lines = std::move(*batch_);
        // Cleared before the write, so that later records go straight to the manifest even if this
        // append throws.
        batch_.reset();
        // For an archive outside the game folder no record is made and manifest_ may still be
        // null, so the check is needed.
        if (!lines.empty()) {
            manifest_->Append(lines);
        }
    };
    try {
        ImgChangeListener::BeforeEdit(archive, record);
    } catch (...) {
        write();
        throw;
    }
    write();
}

void UndoJournal::BeforeRebuild(const fs::path& archive, const ImgRebuildLayout& plan) {
    const auto rel = ArchiveToRecord(archive);
    if (!rel) {
        return;
    }
    Record r;
    r.Kind = RecordKind::Rebuild;
    r.Path = *rel;
    r.Backup = BackupName(".plan");
    // For a rebuild, Offset carries the archive's old length; undo sizes the restored file by it.
    r.Offset = plan.OldLength;
    r.NewLength = plan.NewLength;
    const fs::path base = folder_ / r.Backup;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> gaps;
    gaps.reserve(plan.Unreferenced.size());
    for (const ImgByteRange& g : plan.Unreferenced) {
        gaps.emplace_back(g.Offset, g.Length);
    }
    // The gaps are stored back to back in the plan's order, without offsets. Undo walks the same
    // list with a running position, so the order must match.
    SaveRanges(Native(*rel), gaps, base.string() + ".gaps");
    SaveRanges(Native(*rel), {{0, ImgDirectory::SlotPos(plan.Blocks.size())}},
               base.string() + ".head");
    WriteDurable(base, LayoutText(plan));
    Append(r);
    // Ranges and the old length noted so far describe the layout before the rebuild. Later edits
    // must be recorded afresh, because undo has to bring back the exact rebuilt archive before it
    // can reverse the rebuild.
    epochs_.erase(*rel);
}

void UndoJournal::Finish() {
    if (finished_ || !manifest_) {
        finished_ = true;
        return;
    }
    // Set before the work, so a Finish that throws is not repeated; without its complete line the
    // run stays interrupted.
    finished_ = true;
    AbortPoint("SKAV_UNDO_ABORT_BEFORE", NextSeq());
    // The end states must not reach the disk before the states they describe:
    // every touched file, and the folder holding each touched name (a delete or
    // a rename lasts only once its folder is flushed), goes to the disk first.
    std::set<fs::path> folders;
    for (const std::string& rel : touched_) {
        const fs::path p = Native(rel);
        std::error_code ec;
        // The status is that of the path itself, so links and folders are not opened; their names
        // are covered by flushing the folder that holds them.
        if (fs::is_regular_file(fs::symlink_status(p, ec))) {
            const PosixFile f(p, O_RDONLY);
            if (f.IsOpen()) {
                f.Flush();
            }
        }
        folders.insert(FolderOf(p));
    }
    for (const fs::path& folder : folders) {
        SyncDirectory(folder);
    }
    std::string text;
    for (const std::string& rel : touched_) {
        text += StateLine(StateOf(Native(rel), rel));
    }
    if (lastStepFailed_) {
        text += "failed\n";
    }
    // Comes last in a single append, after the end states it vouches for.
    text += "complete\n";
    manifest_->Append(text);
    manifest_.reset();
}

}  // namespace skav::undo
