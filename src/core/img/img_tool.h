#pragma once
// Reading and editing "VER2" IMG archives: the game's own archives (gta3.img)
// and the mod packs (.vexa), which are the same format.
//
// The layout and its parsing are in img_directory.h; what an edit and a
// rebuild do is modelled in img_model.h (the plan runs the same model); what
// an edit tells before it writes is in img_change_listener.h, and the reading
// of one entry's data in img_block_reader.h. This class is the archive on the
// disk.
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
#include "core/img/img_block_reader.h"
#include "core/img/img_change_listener.h"
#include "core/img/img_directory.h"
#include "core/img/img_model.h"
#include "core/platform/posix_file.h"

namespace skav {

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
    // The first entry of the last loaded directory of exactly this name; null
    // when none or no path is set.
    const ImgEntry* FindExact(std::string_view name) const;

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

    std::filesystem::path imgFile_;
    std::optional<ImgDirectory> dir_;  // the last directory read
    bool loaded_ = false;
    RebuildProgressHandler progress_;
    ImgChangeListener* listener_ = nullptr;
};

// The items of a listed edit as the model takes them: a removal's name; an
// add's entry name (its source's file name in cp1252) and its source's
// length, which `source(i)` gives for item i or throws for when the source
// cannot be added. That refusal ends the list at its turn, so the adds after
// it are not looked at.
std::vector<ImgModelItem> ModelItems(const std::vector<ImgArchive::ImgEditItem>& items,
                                     const std::function<std::uint64_t(std::size_t)>& source);

// The rebuilt copy stands beside the archive until it replaces it, so the
// disk must hold it: ImgError "the rebuilt copy needs N bytes, the disk has M
// free" when `needed` bytes do not fit the free space of the archive's folder
// less `taken` bytes (that a plan's earlier edits would have used by then).
// Nothing when the free space cannot be asked.
void CheckRebuildSpace(const std::filesystem::path& path, std::uint64_t needed,
                       std::uint64_t taken);

namespace img_testing {
// Test seam: called before every write to an archive or a rebuild copy, so a
// test can stop the process part-way. Empty for none.
void SetWriteHook(std::function<void()> hook);
}  // namespace img_testing

}  // namespace skav
