#pragma once
// What an archive edit tells before it writes: the listener that an undo
// journal implements, and the descriptions of an edit and a rebuild it gets.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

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

// What one listed edit will overwrite: the file's length before it when it
// appends, and the ranges of old bytes (offset, length) it writes over.
struct ImgEditRecord {
    std::optional<std::uint64_t> OldLength;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> Overwritten;
};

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

}  // namespace skav
