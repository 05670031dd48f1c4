#pragma once
// The file operations of a plan: the install commands run against an overlay
// of the file system. Reads see the real files plus the run's own earlier
// changes; every change lands in a private scratch folder, and nothing
// outside it is ever written, created, moved or deleted.
//
// The overlay is a map from item paths to what stands there now: nothing (a
// deleted item), or the file or folder that holds its bytes (its backing). A
// path without an entry of its own takes the backing of the nearest folder
// above it that has one, plus the rest of the path; without any, it is the
// real path. Backings are never changed once made: a file written in the plan
// is a new scratch file, a copy shares its source's backing, a created folder
// is a new empty scratch folder (its items are entries of their own), and a
// rename moves the entries below the old path to the new one.
//
// Archives are not copied: an archive edited in the plan is its directory in
// memory and its bytes as pieces of files that the plan never changes (the
// original archive, the scratch files that were added, the directory bytes
// the plan wrote, which it keeps in its scratch folder), laid out and
// written exactly as the real edit does it (the model of
// core/img/img_model.h). So every later read of the archive in the plan (its
// entries, an entry's bytes, the file read as text) sees the edited archive.
//
// Every change inside the game folder is recorded, in order, with the step
// (mod) it belongs to. A text file's rewrite is recorded as its changed lines
// only; what a step did to a text file, and what the whole plan did, is
// worked out from the texts before and after (kept as the scratch files they
// are, never as copies in memory) when the step ends.
//
// A file inflated straight out of the pack (an unpacked entry) is a scratch
// file that is written only when something reads it as a file; until then
// the plan knows its length and how to make it.
//
// Lookups are indexed: the items are kept by path, each folder knows the
// items below it that have entries of their own, and each scratch file how
// many entries (and text records) name it, so that no lookup walks what the
// plan has done so far.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/img/img_directory.h"
#include "core/img/img_model.h"
#include "core/plan/archive_bytes.h"
#include "core/plan/text_diff.h"
#include "core/script/script_files.h"

namespace skav {

struct PlanChange {
    enum class Kind {
        FileCreated,
        FileOverwritten,
        FileDeleted,
        FileMoved,
        Renamed,
        FolderCreated,
        FolderRemoved,
        TextEdited,
        LineMatched,  // a line edit matched the line `Entry` of the file
        EntryAdded,
        EntryReplaced,
        EntryRemoved,
        ArchiveRebuilt,
    };
    Kind What = Kind::FileCreated;
    int Step = 0;
    // The item, the archive, the source of a move or rename; and the target
    // of a move or rename. Native paths, as strings: a plan of a big pack
    // holds many.
    std::string Path;
    std::string To;
    bool Folder = false;     // a rename of a folder
    std::string Entry;       // archive entry name, cp1252; the matched line
    std::uint64_t Size = 0;  // of the entry; of the archive after a rebuild
    std::uint64_t SizeBefore = 0;
    // Entries of a rebuilt archive. For a matched line: 1 + the number of the
    // first line of that text in the file as its last recorded rewrite left
    // it (0: none, or no rewrite yet).
    std::uint64_t Count = 0;
    LineEdits Lines;  // a text file's rewrite: its changed lines
};

// What a step did to a text file (its text before the step's first rewrite
// against the text after its last), or, with Step -1, the whole plan.
struct TextChange {
    int Step = 0;
    std::string Path;
    TextDiff Diff;  // the whole plan's without its unified text
};

// One archive entry of a final state: name, length and content digest.
struct EntryDigest {
    std::string Name;
    std::uint64_t Size = 0;
    std::uint64_t Hash = 0;
    bool operator==(const EntryDigest&) const = default;
};

class OverlayFiles final : public ScriptFiles {
public:
    // `scratch` is an empty private folder that the overlay owns; `gameFolder`
    // the folder whose changes are recorded.
    OverlayFiles(std::filesystem::path scratch, const std::filesystem::path& gameFolder);

    // The step the following changes belong to; a step that ends has its
    // text changes worked out.
    void SetStep(int step);
    const std::vector<PlanChange>& Changes() const { return changes_; }
    // The changes handed out, when the plan is done.
    std::vector<PlanChange> TakeChanges() { return std::move(changes_); }
    // Ends the last step: the text changes of every step, in order, then the
    // whole plan's per file (Step -1), each in the order the files were first
    // rewritten.
    std::vector<TextChange> FinishTexts();
    // Whether the text changes of the steps keep their unified diffs (the
    // default); without, only the counts.
    void KeepDiffs(bool keep) { keepDiffs_ = keep; }
    // The game folder as the overlay keys it, and a key's path relative to it
    // ('/' separated); empty for a path outside.
    const std::filesystem::path& GameKey() const { return game_; }
    std::string GameRelative(const std::filesystem::path& p) const;

    // The entries of the archive at `p` as the plan leaves it; nothing when
    // it is no archive.
    std::optional<std::vector<EntryDigest>> ArchiveEntries(const std::filesystem::path& p) const;

    std::filesystem::file_status SymlinkStatus(const std::filesystem::path& p) const override;
    std::filesystem::file_status Status(const std::filesystem::path& p) const override;
    std::vector<std::filesystem::path> List(const std::filesystem::path& folder) const override;
    std::filesystem::path Backing(const std::filesystem::path& p) const override;
    std::optional<std::string> FindName(const std::filesystem::path& folder,
                                        const std::string& name) const override;
    bool IsEmptyFolder(const std::filesystem::path& folder) const override {
        return List(folder).empty();
    }
    // Of the real file system, which the plan never changes: asked once.
    std::filesystem::path Resolved(const std::filesystem::path& p) const override;

    std::string ReadAll(const std::filesystem::path& file) const override;
    void ReplaceFile(const std::filesystem::path& file, std::string_view bytes) override;
    void CopyFile(const std::filesystem::path& source,
                  const std::filesystem::path& target) override;
    void Moved(const std::filesystem::path& source, const std::filesystem::path& target) override;
    void LineMatched(const std::filesystem::path& file, std::string_view line) override;
    void DeleteFile(const std::filesystem::path& file) override;
    void DiscardFile(const std::filesystem::path& file) override;
    std::filesystem::path WriteTarget(const std::filesystem::path& file) override;
    void InflateFile(const std::filesystem::path& file, Decompressor& zLib) override;
    bool CopiesPackedFiles() const override { return false; }
    void Rename(const std::filesystem::path& from, const std::filesystem::path& to,
                std::error_code& ec) override;
    bool CreateFolder(const std::filesystem::path& folder, std::error_code& ec) override;
    bool RemoveFolder(const std::filesystem::path& folder, std::error_code& ec) override;

    void ScriptStopped() override {}

    bool IsArchive(const std::filesystem::path& archive) const override;
    std::vector<ImgEntry> ListArchive(const std::filesystem::path& archive) const override;
    std::optional<std::string> ReadArchiveEntry(const std::filesystem::path& archive,
                                                std::string_view name) const override;
    void EditArchive(const std::filesystem::path& archive,
                     const std::vector<ImgArchive::ImgEditItem>& items) override;
    void RebuildArchive(const std::filesystem::path& archive,
                        const ArchiveProgress& progress) override;

private:
    struct Node {
        bool Gone = false;
        std::filesystem::path Backing;
    };
    struct Archive {
        std::vector<ImgEntry> Entries;
        std::uint64_t Length = 0;
        std::uint64_t BaseLength = 0;        // of the file the plan took it up from
        ArchiveBytes Bytes;                  // the archive's bytes as the plan leaves them
        std::uint64_t State = 0;             // a new number at every change of Bytes
        std::optional<std::string> Overlap;  // why every edit is refused
    };

    // A text file rewritten in the plan: the backings (scratch files or the
    // real file; empty for no text) of its text before the plan's first
    // rewrite, before the step's first and after the last, and the digest of
    // each line after the last.
    struct TextFile {
        std::string First;
        std::string StepStart;
        int Step = -1;
        int StepRewrites = 0;
        TextDiff StepDiff;  // of the step's only rewrite
        int Rewrites = 0;
        TextDiff FirstDiff;  // of the plan's only rewrite
        std::string Last;
        std::vector<std::uint64_t> LineDigests;
    };

    // A scratch file inflated straight out of the pack and not written yet:
    // where its stream lies and how many bytes it inflates to.
    struct Inflated {
        std::filesystem::path Input;
        std::uint64_t Offset = 0;
        std::optional<std::uint64_t> InputLength;
        std::uint64_t Length = 0;
    };

    std::filesystem::path Key(const std::filesystem::path& p) const;
    std::filesystem::path FolderKey(const std::filesystem::path& folder) const;
    // A real link's target, asked once; empty when it cannot be read.
    const std::filesystem::path& RealLinkTarget(const std::filesystem::path& b) const;
    // The keys worked out so far are forgotten: the plan changed a link or
    // a folder that paths may lead through.
    void ForgetKeys();
    // The backing `b` as a file on disk: a scratch file not written yet is
    // written now. The same for the files of a range of an archive's bytes.
    const std::filesystem::path& OnDisk(const std::filesystem::path& b) const;
    void OnDisk(const ArchiveBytes& bytes, std::uint64_t at, std::uint64_t length) const;
    std::string ReadText(const std::string& backing) const;
    // The file system's answers for a backing. Those outside the scratch
    // folder are of the real file system, which the plan never changes, so
    // each is asked once; the scratch folder's are asked every time.
    std::filesystem::file_status RealSymlinkStatus(const std::filesystem::path& b) const;
    std::filesystem::file_status RealStatus(const std::filesystem::path& b) const;
    std::vector<std::filesystem::path> RealList(const std::filesystem::path& b) const;
    bool InScratch(const std::filesystem::path& b) const;
    // Whether `b` (outside the scratch folder) is known to be absent from a
    // listing of its folder: once a name is missing in a folder, the folder
    // is listed, and later names missing from that listing are answered
    // without asking the file system.
    bool ListedAsAbsent(const std::filesystem::path& b) const;
    void NoteAbsent(const std::filesystem::path& b) const;
    // The key of the item a read of `p` reaches, final links followed.
    std::filesystem::path ReadKey(const std::filesystem::path& p) const;
    void CheckBeside(const std::filesystem::path& target) const;
    void Guard(const std::filesystem::path& native, bool write = false);
    std::optional<std::filesystem::path> Resolve(const std::filesystem::path& key) const;
    void Set(const std::filesystem::path& key, Node node);
    void EraseBelow(const std::filesystem::path& key);
    // The index: an entry put in or taken out, and who names a scratch file.
    void Put(const std::string& key, Node node);
    void Erase(const std::string& key);
    // Every key below `key` that has an entry, found through the folders.
    std::vector<std::string> KeysBelow(const std::string& key) const;
    // An entry that stands for an item whose backing is there.
    bool Stands(const std::string& key) const;
    void Pin(const std::string& backing);
    void Unpin(const std::string& backing);
    // A text file's rewrite in the game folder, `before` its text until now
    // (at `beforeBacking`, empty for none): the changed lines for `change`
    // and the records of the step and the plan.
    void TrackText(const std::filesystem::path& key, const std::string& beforeBacking,
                   const std::string& before, std::string_view after, const std::string& backing,
                   PlanChange& change);
    void EndStep();
    // Marks the item deleted; its scratch file goes too when nothing else
    // names it.
    void Drop(const std::filesystem::path& key);
    std::filesystem::path NewScratch(const char* kind);
    bool InGame(const std::filesystem::path& key) const;
    void Record(PlanChange change);

    // The archive at `key` as the plan holds it, made from its backing the
    // first time; ImgError when it is no archive.
    Archive& Edit(const std::filesystem::path& key);
    static void CheckNoOverlap(const Archive& a);
    // The items of a listed edit of the archive at `path` as the model takes
    // them, with the files the adds' data comes from.
    std::vector<ImgModelItem> ArchiveItems(const std::vector<ImgArchive::ImgEditItem>& items,
                                           const std::filesystem::path& path,
                                           std::vector<std::filesystem::path>& backings) const;
    // Records an item of a listed edit of the archive at `key` that added or
    // removed `entry`.
    void RecordArchiveItem(const std::filesystem::path& key, const ImgModelItem& item,
                           const ImgEntry& entry, const std::filesystem::path& backing);
    // What the plan's archive edits have appended so far.
    std::uint64_t GrownSoFar() const;
    // The data writes and the directory steps of a modelled edit, made on
    // `a.Bytes`: the bytes they write are kept in the scratch folder.
    void ApplyEdit(Archive& a, const ImgEdit& edit, const std::vector<ImgModelItem>& items,
                   const std::vector<std::filesystem::path>& backings);
    // `bytes` kept in the scratch folder's record of written bytes.
    ArchiveBytes::Piece Keep(std::string_view bytes);
    // The edited archive at `key` as a file of its own in the scratch folder
    // (written once per state), for a reader that needs a file; nothing when
    // the plan has not edited it.
    std::optional<std::filesystem::path> Materialized(const std::filesystem::path& key) const;

    std::filesystem::path scratch_;
    std::filesystem::path game_;
    // A folder's items that have entries: their names, and by folded name.
    struct Folder {
        std::set<std::string> Names;
        std::multimap<std::string, std::string> Folded;
    };
    // Looked up by a part of a longer key, too, without a copy of it (the
    // standard library asks for this name).
    struct KeyHash {
        using is_transparent = void;  // NOLINT(readability-identifier-naming)
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };
    std::unordered_map<std::string, Node, KeyHash, std::equal_to<>> nodes_;  // by key
    std::unordered_map<std::string, Folder> children_;                       // by the folder's key
    std::unordered_map<std::string, int> refs_;  // scratch file -> entries and records naming it
    // Scratch files not written yet, by path: an unpacked file costs no
    // write unless something reads it as a file.
    mutable std::unordered_map<std::string, Inflated> inflated_;
    std::map<std::string, TextFile> texts_;
    std::vector<std::string> textOrder_;      // keys, first rewrite first
    std::vector<std::string> stepTextOrder_;  // of this step
    std::vector<TextChange> textChanges_;
    bool keepDiffs_ = true;
    std::map<std::filesystem::path, Archive> archives_;
    std::unordered_set<std::string> sources_;  // scratch files archive entries read
    std::filesystem::path kept_;               // the record of Keep, in the scratch folder
    std::uint64_t keptLength_ = 0;
    // Materialized's files: archive key -> (the archive's State, the file).
    mutable std::map<std::filesystem::path, std::pair<std::uint64_t, std::filesystem::path>>
        materialized_;
    mutable std::uint64_t materializedSerial_ = 0;
    std::unordered_set<std::string> written_;  // game paths written so far
    mutable std::unordered_map<std::string, std::filesystem::path> keys_;     // Key's answers
    mutable std::unordered_map<std::string, std::filesystem::path> folders_;  // a parent's key
    mutable std::unordered_map<std::string, std::filesystem::path> realTargets_;
    mutable std::unordered_map<std::string, std::filesystem::file_status> realLinkStatus_;
    mutable std::unordered_map<std::string, std::filesystem::file_status> realStatus_;
    mutable std::unordered_map<std::string, std::vector<std::filesystem::path>> realLists_;
    // Folder -> the names in it, for folders where a name was missing;
    // nothing when the folder could not be listed.
    mutable std::unordered_map<std::string, std::optional<std::unordered_set<std::string>>>
        missListings_;
    std::uint64_t serial_ = 0;
    int step_ = 0;
    std::vector<PlanChange> changes_;
};

}  // namespace skav
