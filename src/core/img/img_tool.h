#pragma once
// Reading and editing "VER2" IMG archives: the game's own archives (gta3.img)
// and the mod packs (.vexa), which are the same format.
//
// The layout and its parsing are in img_directory.h.
//
// Edits are made in place: new data goes to the end of the file, new slots into
// the free directory space; when that is used up the blocks standing first are
// moved to the end. Space given up is reclaimed only by RebuildIMG, which writes
// a compacted copy and renames it over the archive.
//
// Every edit is ordered so that an interruption at any point, a power cut
// included, leaves an archive that loads with its old entries (or the edit
// done): data is appended and flushed before any directory slot or the count
// points at it, a moved entry's new offset is flushed before its old place is
// overwritten, slots are flushed before the count that takes them in, and a
// slot is never written over bytes that an entry references. An add that fails
// while writing its data cuts the file back to its old length. An archive
// whose entries share bytes is refused by every edit ("overlapping entries");
// it still loads and exports.
//
// Errors are exceptions (ImgError); nothing is trapped inside the class. The
// archive is opened and closed within each call.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/img/img_directory.h"
#include "core/platform/posix_file.h"

namespace skav {

struct ImgByteRange {
    std::uint64_t Offset = 0;
    std::uint64_t Length = 0;
    bool operator==(const ImgByteRange&) const = default;
};

// Where one entry's block goes in a rebuild.
struct ImgBlockMove {
    std::uint64_t OldOffset = 0;
    std::uint64_t NewOffset = 0;
    std::uint64_t Length = 0;
    bool operator==(const ImgBlockMove&) const = default;
};

// What a rebuild will do, handed to the listener before it starts. Every byte
// of the old archive lies in one of the Blocks (possibly several: entries may
// share bytes, and then those bytes are equal) or in one of the Unreferenced
// ranges. So the old archive is restored exactly by: a file of OldLength bytes;
// for each move, bytes [NewOffset, NewOffset + Length) of the rebuilt archive
// copied to OldOffset; then the saved Unreferenced bytes put back in place.
struct ImgRebuildLayout {
    std::uint64_t OldLength = 0;
    std::uint64_t NewLength = 0;
    std::vector<ImgBlockMove> Blocks;  // one per entry, in directory order
    // Ascending, disjoint; includes the old header and directory area.
    std::vector<ImgByteRange> Unreferenced;
};

// Lays out one entry added to `entries`, the directory of an archive of
// `length` bytes, exactly as AddFile does: the blocks in the way of the new
// slot get their new offsets in `entries`, and the new entry (named `name`,
// `sourceLength` bytes padded to whole sectors) is appended and returned.
// ImgError when the directory is full or a field does not fit (`path` is
// named). Entries that overlap are not looked for.
ImgEntry LayOutAddedEntry(std::vector<ImgEntry>& entries, std::uint64_t length,
                          const std::string& name, std::uint64_t sourceLength,
                          const std::filesystem::path& path);

// Told about every change before any byte of the archive is written, so an undo
// journal can save what is about to be lost. A listener may throw to abort the
// operation; the archive is then left untouched. While a call runs the archive
// still holds its old bytes and may be read.
//
// AddFile calls BeforeAppend once (the file is truncated back to oldLength to
// undo every append, sector padding included), then BeforeOverwrite for each
// range of old bytes it overwrites in place (the count field, the new slot, the
// offset field of each moved slot). RemoveFile calls BeforeShift for the
// counted slots from the removed one on (the last of them is left as it is
// by that shift), BeforeShift for the rest of the directory area from the last
// counted slot on, and BeforeOverwrite for the count.
// RebuildIMG calls BeforeRebuild once.
// What one listed edit will overwrite: the file's length before it when it
// appends, and the ranges of old bytes (offset, length) it writes over.
struct ImgEditRecord {
    std::optional<std::uint64_t> OldLength;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> Overwritten;
};

class ImgChangeListener {
public:
    virtual ~ImgChangeListener() = default;
    // Before the first write of an add or remove (of one item or a list). By
    // default one BeforeAppend and one BeforeOverwrite per range; a journal
    // records them as one set.
    virtual void BeforeEdit(const std::filesystem::path& archive, const ImgEditRecord& record) {
        if (record.OldLength) {
            BeforeAppend(archive, *record.OldLength);
        }
        for (const auto& [offset, length] : record.Overwritten) {
            BeforeOverwrite(archive, offset, length);
        }
    }
    virtual void BeforeAppend(const std::filesystem::path& archive, std::uint64_t oldLength) = 0;
    virtual void BeforeOverwrite(const std::filesystem::path& archive, std::uint64_t offset,
                                 std::uint64_t length) = 0;
    virtual void BeforeRebuild(const std::filesystem::path& archive,
                               const ImgRebuildLayout& plan) = 0;
    // The `length` bytes at `offset` are about to take the bytes that follow
    // them inside the range, moved `by` bytes towards the start; the last `by`
    // bytes of the range are then left as they are or covered by a following
    // BeforeOverwrite. By default an overwrite of the range.
    virtual void BeforeShift(const std::filesystem::path& archive, std::uint64_t offset,
                             std::uint64_t length, std::uint64_t /*by*/) {
        BeforeOverwrite(archive, offset, length);
    }
};

// The data block of one entry, open for reading piece by piece. It has a
// descriptor of its own, so it may be read on another thread than the
// archive's, and it keeps reading the file it opened.
class ImgBlockReader {
public:
    ~ImgBlockReader();
    ImgBlockReader(const ImgBlockReader&) = delete;
    ImgBlockReader& operator=(const ImgBlockReader&) = delete;

    std::uint64_t Size() const { return size_; }
    // Reads the next `length` bytes of the block. ImgError when they pass the
    // end of the block or the file ends early, Error when it cannot be read.
    void Read(char* out, std::size_t length);
    // Copies the rest of the block to `destination` as Export's kScratch mode
    // does.
    void CopyToScratch(const std::filesystem::path& destination);
    // Copies the rest of the block into `out` at `outOffset`.
    void CopyTo(const PosixFile& out, std::uint64_t outOffset);

private:
    friend class ImgArchive;
    ImgBlockReader(PosixFile file, std::uint64_t offset, std::uint64_t size);

    PosixFile file_;
    std::uint64_t offset_;  // of the next byte to read
    std::uint64_t size_;
    std::uint64_t left_;
};

class ImgArchive {
public:
    // (position, count): the 1-based number of the entry just copied and the
    // entry count of the archive. Called after every entry; may throw to abort
    // the rebuild, which then leaves the archive as it was.
    using RebuildProgressHandler = std::function<void(std::size_t, std::size_t)>;

    ImgArchive() = default;

    const std::filesystem::path& IMGFile() const { return imgFile_; }

    // Number of entries: the header count after Load, kept up to date by the edits.
    std::size_t EntryCount() const { return Entries().size(); }
    // The directory, in directory order (index 0 is the first slot).
    const std::vector<ImgEntry>& Entries() const;

    // True when `file` exists and starts with "VER2" (case matters): Load
    // reads it or finds it damaged. Error when it cannot be read.
    static bool IsArchive(const std::filesystem::path& file);

    // Reads the archive's directory; an empty path means IMGFile. Stores the
    // path. Throws ImgError when the file is missing, no archive or truncated
    // (no count, or a directory passing the end of the file), and Error when it
    // cannot be read; the previous directory is then kept, but Export and every
    // edit refuse to work until a Load succeeds.
    void Load(const std::filesystem::path& file = {});

    // True when an entry of the last loaded directory has exactly this name.
    bool ExistsInIMG(std::string_view name) const;

    // How Export writes its copy: kDurable replaces the destination atomically
    // and flushes it to disk (a user's file); kScratch writes it straight and
    // unflushed (a short-lived file in the temp folder), removing it again when
    // the copy fails.
    enum class ExportMode { kDurable, kScratch };

    // Copies the data block of the first entry of exactly this name (padding
    // included) to `destination`. False when no path is set or no entry has the
    // name; ImgError when the block passes the end of the file.
    bool Export(std::string_view name, const std::filesystem::path& destination,
                ExportMode mode = ExportMode::kDurable);
    // Opens the same data block for reading in pieces; null when Export would
    // return false, ImgError when the block passes the end of the file.
    std::unique_ptr<ImgBlockReader> OpenBlock(std::string_view name);

    // Adds the file as a new entry named after it (its file name in cp1252). A
    // name longer than 24 bytes is refused before anything is written.
    void AddFile(const std::filesystem::path& source);

    // Removes the first counted entry whose name equals `name` without regard to
    // case (an entry whose name fills all 24 bytes has no terminator and is never
    // matched). No match: nothing is written.
    void RemoveFile(std::string_view name);

    // AddFile of each source, and RemoveFile of each name, in order, with the
    // same final bytes, as one edit with a flush per ordering step rather than
    // per entry. A failing item ends the list: the items before it are made,
    // then its error is thrown.
    void AddFiles(const std::vector<std::filesystem::path>& sources);
    void RemoveFiles(const std::vector<std::string>& names);

    // One item of a listed edit: AddFile of Source, or RemoveFile of Name.
    struct ImgEditItem {
        enum Kind { kAdd, kRemove } Kind;
        std::filesystem::path Source;
        std::string Name;
    };
    // The items in order as one edit, as AddFiles and RemoveFiles (a long list
    // in parts of 256 adds).
    void Edit(const std::vector<ImgEditItem>& items);

    // Writes a compacted copy (every entry in its slot, blocks in directory order
    // right after the directory) and renames it over the archive; an empty path
    // means IMGFile. Then loads the archive. ImgError before anything is
    // written when the copy would not fit the free space of the folder.
    void RebuildIMG(const std::filesystem::path& file = {});

    void SetRebuildProgress(RebuildProgressHandler handler) { progress_ = std::move(handler); }
    // Not owned; nullptr for none.
    void SetChangeListener(ImgChangeListener* listener) { listener_ = listener; }

    // Bookkeeping of the directory space, as byte offsets:
    // where the next slot goes (8 + 32 * count), where the first data block
    // starts (the smallest entry offset, never above the file length), and the
    // slot of the entry that owns it (of several at the lowest offset, the last
    // in the directory; 0 when no entry starts inside the file).
    std::uint64_t NextEntryPos() const { return ImgDirectory::SlotPos(EntryCount()); }
    std::uint64_t FirstDataOffset() const { return dir_ ? dir_->FirstDataOffset() : 0; }
    std::uint64_t FirstDataEntryPos() const { return dir_ ? dir_->FirstDataEntryPos() : 0; }

    // Creates an empty archive: "VER2", count 0, zero-padded to one sector.
    // Replaces an existing file atomically.
    static void CreateEmpty(const std::filesystem::path& file);

private:
    const std::filesystem::path& EditablePath(const char* operation) const;
    // One part of Edit.
    void EditBatch(const std::vector<ImgEditItem>& items);
    // The first entry of exactly this name; null when none or no path is set.
    const ImgEntry* FindExact(std::string_view name) const;

    std::filesystem::path imgFile_;
    std::optional<ImgDirectory> dir_;  // the last directory read
    bool loaded_ = false;
    RebuildProgressHandler progress_;
    ImgChangeListener* listener_ = nullptr;
};

namespace img_testing {
// Test seam: called before every write to an archive or a rebuild copy, so a
// test can stop the process part-way. Empty for none.
void SetWriteHook(std::function<void()> hook);
}  // namespace img_testing

}  // namespace skav
