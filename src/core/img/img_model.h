#pragma once
// The archive edits as models: what a listed edit (adds and removals) and a
// rebuild do to an archive, computed from its directory and first bytes
// without touching a file. The real edit (ImgArchive) writes what the model
// says; a plan (core/plan) keeps it in its scratch area. So both lay out,
// check and refuse exactly alike.
//
// A listed edit is modelled in two pure steps, with the reading in between
// left to the caller:
//   1. LayOutImgEdit plays the items through on the directory: every check,
//      the new directory, the data writes (all past the old end of the file)
//      and how far the directory area reaches (HeadEnd);
//   2. FinishImgEdit takes the file's first HeadEnd bytes as the data writes
//      leave them (ImgEditBase reads them through an ImgEditBytes) and gives
//      the directory area after the edit as the ordered durable steps, and
//      what a journal must save first.
// ModelImgEdit does all three.
//
// The layout of a new entry: its data goes after the furthest end that any
// entry claims (never inside a claim that runs past the end of the file; the
// gap is zero-filled), or after the directory's new slot when that reaches
// further, on a sector boundary. The blocks standing where the new slot goes
// are moved to the end first.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/img/img_change_listener.h"
#include "core/img/img_directory.h"

namespace skav {

// The origin of bytes that were in the archive before the edit (not an item).
inline constexpr std::size_t kImgOldArchive = static_cast<std::size_t>(-1);

// The largest entry an archive holds: its size field has 16 bits of sectors.
inline constexpr std::uint64_t kImgMaxEntrySectors = 0xFFFF;

// One item of a listed edit as the model takes it.
struct ImgModelItem {
    enum class Kind { kAdd, kRemove };
    Kind What = Kind::kAdd;
    // An add: the new entry's name; a removal: the name looked for (case
    // ignored). cp1252.
    std::string Name;
    std::uint64_t Length = 0;  // an add's source, in bytes
    // An add whose source cannot be read (missing, no regular file): thrown
    // when its turn comes, ending the list there.
    std::exception_ptr Refused;
};

// One data write, in the order they are made. `From` is where the bytes are
// read when the write is made: the archive as the writes before it left it
// (kFromArchive), or the item's source (kFromSource). `Origin` and
// `OriginFrom` say where they come from in the end: the archive before the
// edit (kImgOldArchive) or an item's source, zeros past its end.
struct ImgDataWrite {
    enum class Kind { kZeros, kFromArchive, kFromSource };
    Kind What = Kind::kZeros;
    std::size_t Source = 0;  // the item, for kFromSource
    std::uint64_t From = 0;
    std::uint64_t To = 0;
    std::uint64_t Length = 0;
    std::size_t Origin = kImgOldArchive;
    std::uint64_t OriginFrom = 0;
    bool operator==(const ImgDataWrite&) const = default;
};

// Bytes written at an offset.
struct ImgPatch {
    std::uint64_t Offset = 0;
    std::string Bytes;
    bool operator==(const ImgPatch&) const = default;
};

// What a journal saves before an edit is written. A single removal is told as
// its shifts (ImgChangeListener::BeforeShift): its counted slots closing up
// over the removed one, then the rest of the area, then the count; any other
// edit as one record.
struct ImgEditNotice {
    bool Shifts = false;
    std::uint64_t SlotsFrom = 0;
    std::uint64_t SlotsLength = 0;
    std::uint64_t RestFrom = 0;
    std::uint64_t RestLength = 0;
    ImgEditRecord Record;
};

// A listed edit as modelled.
struct ImgEdit {
    std::filesystem::path Path;  // named in the errors
    std::uint64_t OldLength = 0;
    std::size_t OldCount = 0;

    // From LayOutImgEdit.
    bool Changed = false;           // anything to write
    std::exception_ptr Failure;     // of the item that ended the list
    std::vector<ImgEntry> Entries;  // the directory after the edit
    // Per entry: its slot in the old directory, kImgOldArchive for an added
    // one; and the item that added it, kImgOldArchive for an old one.
    std::vector<std::size_t> OldSlots;
    std::vector<std::size_t> AddedBy;
    // Per item played before the one that failed: the entry it added or
    // removed; nothing for a removal that found no entry.
    std::vector<std::optional<ImgEntry>> Made;
    std::vector<ImgDataWrite> Writes;  // the first durable step
    // The new offsets of the old entries that moved and stay, in their old
    // slots: the second durable step.
    std::vector<ImgPatch> MovedOffsets;
    std::uint64_t NewLength = 0;
    std::uint64_t HeadEnd = 0;  // the directory edit reads and writes [0, HeadEnd)

    // From FinishImgEdit: the durable steps after the data, each flushed
    // before the next, empty ones left out:
    //   MovedOffsets;
    //   the slots below both the old and the new count;
    //   the slots from the old count up to the new one;
    //   the count;
    //   the rest of the directory area past the new count.
    std::vector<std::vector<ImgPatch>> Steps;
    std::string Head;  // [0, HeadEnd) after the edit
    ImgEditNotice Notice;

    // What the layout left for FinishImgEdit: the changes of the directory
    // area in order (a patch, or a removal's shift of [Offset, End)).
    struct AreaChange {
        ImgPatch Patch;
        std::uint64_t ShiftEnd = 0;  // a shift when not 0
    };
    std::vector<AreaChange> AreaChanges;
    std::size_t Applied = 0;      // items that changed something (an add counts 2)
    std::uint64_t ShiftFrom = 0;  // the removed slot of a single removal; 0: none
};

// Step 1: the items played through on `entries`, the directory of the
// archive at `path` of `length` bytes (checked for overlaps by the caller).
// A failing item ends the list: the items before it are laid out, its error
// is kept in Failure.
ImgEdit LayOutImgEdit(const std::vector<ImgEntry>& entries, std::uint64_t length,
                      const std::vector<ImgModelItem>& items, const std::filesystem::path& path);

// The bytes that the data writes come from, for ImgEditBase.
class ImgEditBytes {
public:
    virtual ~ImgEditBytes() = default;
    // `length` bytes at `offset` of the archive before the edit (origin
    // kImgOldArchive) or of item `origin`'s source; only asked for bytes
    // inside them. Throws when they cannot be read.
    virtual std::string Read(std::size_t origin, std::uint64_t offset,
                             std::uint64_t length) const = 0;
};

// The file's bytes [0, HeadEnd) as the data writes leave them.
std::string ImgEditBase(const ImgEdit& edit, const std::vector<ImgModelItem>& items,
                        const ImgEditBytes& bytes);

// Step 2: `base` from ImgEditBase gives Head, Steps and Notice.
void FinishImgEdit(ImgEdit& edit, std::string base);

// All of it.
ImgEdit ModelImgEdit(const std::vector<ImgEntry>& entries, std::uint64_t length,
                     const std::vector<ImgModelItem>& items, const std::filesystem::path& path,
                     const ImgEditBytes& bytes);

// Tells the listener what FinishImgEdit found to save.
void AnnounceImgEdit(const ImgEdit& edit, ImgChangeListener& listener);

// A rebuild: every entry's block in directory order right after the
// directory (its room rounded up to a sector). ImgError when an entry passes
// the end of the file or a new offset does not fit its field. Unreferenced is
// left empty.
ImgRebuildLayout LayOutRebuild(const std::vector<ImgEntry>& entries, std::uint64_t length,
                               const std::filesystem::path& path);
// The ranges of a file of `length` bytes that no entry references.
std::vector<ImgByteRange> UnreferencedRanges(const std::vector<ImgEntry>& entries,
                                             std::uint64_t length);
// The header and directory of the rebuilt archive: the slots of `dir` as
// read with the new offsets, zero-padded up to the first block.
std::string RebuiltHead(const ImgDirectory& dir, const ImgRebuildLayout& plan);

}  // namespace skav
