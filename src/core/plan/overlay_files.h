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
// (mod) it belongs to.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/img/img_directory.h"
#include "core/img/img_model.h"
#include "core/plan/archive_bytes.h"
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
    std::filesystem::path Path;  // the item, the archive, the source of a move or rename
    std::filesystem::path To;    // the target of a move or rename
    bool Folder = false;         // a rename of a folder
    std::string Entry;           // archive entry name, cp1252
    std::uint64_t Size = 0;      // of the entry; of the archive after a rebuild
    std::uint64_t SizeBefore = 0;
    std::uint64_t Count = 0;  // entries of a rebuilt archive
    std::string Before;       // a text file's content before and after the edit
    std::string After;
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

    void SetStep(int step) { step_ = step; }
    const std::vector<PlanChange>& Changes() const { return changes_; }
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
    bool IsEmptyFolder(const std::filesystem::path& folder) const override {
        return List(folder).empty();
    }

    std::string ReadAll(const std::filesystem::path& file) const override;
    void ReplaceFile(const std::filesystem::path& file, std::string_view bytes) override;
    void CopyFile(const std::filesystem::path& source,
                  const std::filesystem::path& target) override;
    void Moved(const std::filesystem::path& source, const std::filesystem::path& target) override;
    void LineMatched(const std::filesystem::path& file, std::string_view line) override;
    void DeleteFile(const std::filesystem::path& file) override;
    void DiscardFile(const std::filesystem::path& file) override;
    std::filesystem::path WriteTarget(const std::filesystem::path& file) override;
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

    std::filesystem::path Key(const std::filesystem::path& p) const;
    void CheckBeside(const std::filesystem::path& target) const;
    void Guard(const std::filesystem::path& native, bool write = false);
    std::optional<std::filesystem::path> Resolve(const std::filesystem::path& key) const;
    void Set(const std::filesystem::path& key, Node node);
    void EraseBelow(const std::filesystem::path& key);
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
    std::map<std::filesystem::path, Node> nodes_;
    std::map<std::filesystem::path, Archive> archives_;
    std::set<std::filesystem::path> sources_;  // scratch files archive entries read
    std::filesystem::path kept_;               // the record of Keep, in the scratch folder
    std::uint64_t keptLength_ = 0;
    // Materialized's files: archive key -> (the archive's State, the file).
    mutable std::map<std::filesystem::path, std::pair<std::uint64_t, std::filesystem::path>>
        materialized_;
    mutable std::uint64_t materializedSerial_ = 0;
    std::set<std::filesystem::path> written_;  // game paths written so far
    mutable std::unordered_map<std::string, std::filesystem::path> keys_;  // Key's answers
    std::uint64_t serial_ = 0;
    int step_ = 0;
    std::vector<PlanChange> changes_;
};

}  // namespace skav
