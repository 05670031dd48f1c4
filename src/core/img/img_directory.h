#pragma once
// The directory of a "VER2" IMG archive: the game's own archives (gta3.img)
// and the mod packs (.vexa), which are the same format.
//
// File layout (little-endian, a sector is 2048 bytes):
//
//   0                "VER2"
//   4                entry count, u32
//   8                directory: count slots of 32 bytes, in directory order
//   8 + 32 * count   free directory space up to the first data block
//   n * 2048         data blocks, each starting on a sector boundary
//
//   slot:  0  u32  data offset in sectors
//          4  u16  data length in sectors (the "streaming size", which the
//                  game reads): so an entry holds at most 65,535 sectors
//          6  u16  size in the archive: 0 in every stock archive, the length
//                  again as some public tools write it; never read, kept as
//                  it is when a slot is rewritten, 0 in a new slot
//          8  24   name, cp1252, ends at the first zero byte; a name of 24
//                  bytes fills the field and has no terminator
//
// ImgDirectory parses the header and the slots with every check, finds entries
// by name, and encodes slots and directories; everything else that knows the
// byte layout asks it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"

namespace skav {

inline constexpr std::uint64_t kImgSectorSize = 2048;
inline constexpr std::uint64_t kImgHeaderSize = 8;
inline constexpr std::uint64_t kImgSlotSize = 32;
inline constexpr std::size_t kImgNameSize = 24;

// A damaged or unusable archive, or an edit that cannot be made. The message
// names the file, and where it applies the entry and the byte offset.
class ImgError : public Error {
public:
    using Error::Error;
};

// Throws ImgError "IMG archive <file>: <what>[, entry "<name>"][, at byte offset <n>]".
[[noreturn]] void FailImg(const std::filesystem::path& file, std::string_view what,
                          std::optional<std::string_view> entry = std::nullopt,
                          std::optional<std::uint64_t> offset = std::nullopt);

// One directory entry as held in memory. Offset and Size are bytes (whole
// sectors, padding included).
struct ImgEntry {
    std::string Name;  // cp1252, as read (up to 24 bytes, not trimmed)
    std::uint64_t Offset = 0;
    std::uint64_t Size = 0;

    bool operator==(const ImgEntry&) const = default;
};

std::uint64_t RoundUpToSector(std::uint64_t bytes);

class ImgDirectory {
public:
    // Reads the header and directory of the archive at `path`. nullopt when the
    // file does not exist, is a folder or does not start with "VER2" (case
    // matters); ImgError when it does but is truncated; Error when it cannot be
    // read.
    static std::optional<ImgDirectory> Read(const std::filesystem::path& path);
    // True when Read would find an archive there (it may still be damaged).
    static bool IsArchive(const std::filesystem::path& path);

    // Parses the first bytes of an archive of `fileLength` bytes: at least the
    // header and every slot. ImgError (naming `path`) when the magic is wrong,
    // the header is cut, or the directory passes `fileLength` or `bytes`.
    static ImgDirectory Parse(std::string_view bytes, std::uint64_t fileLength,
                              const std::filesystem::path& path);

    const std::filesystem::path& Path() const { return path_; }
    std::uint64_t FileLength() const { return fileLength_; }
    std::size_t Count() const { return entries_.size(); }
    const std::vector<ImgEntry>& Entries() const { return entries_; }

    // Where the next slot goes (8 + 32 * count); where the first data block
    // starts (the smallest entry offset, never above the file length), and the
    // slot of the entry that owns it (of several at the lowest offset, the last
    // in the directory; 0 when no entry starts inside the file).
    std::uint64_t NextSlotPos() const { return SlotPos(entries_.size()); }
    std::uint64_t FirstDataOffset() const { return firstDataOffset_; }
    std::uint64_t FirstDataEntryPos() const { return firstDataEntryPos_; }

    // The first entry of exactly this name. The first few lookups scan the
    // directory; later ones use an index of each name's first slot, built
    // once (a pack has each of its files unpacked by name). Safe to call
    // from several threads at once.
    std::optional<std::size_t> FindExact(std::string_view name) const;
    // The first counted entry of `entries` whose name equals `name` without
    // regard to case (the match of a removal); a name that fills all 24 bytes
    // has no terminator and is never matched.
    static std::optional<std::size_t> FindIgnoringCase(const std::vector<ImgEntry>& entries,
                                                       std::string_view name);

    // The first pair of entries (in the order of their data) whose data share
    // bytes; an empty entry shares none.
    std::optional<std::pair<std::size_t, std::size_t>> FindOverlap() const;
    // ImgError "overlapping entries" when two entries share bytes: an edit or
    // a rebuild would copy or move the shared bytes once per entry.
    void CheckNoOverlap() const;

    // ImgError when the entry's data passes the end of the file.
    void CheckInsideFile(std::size_t index) const;
    static void CheckInsideFile(const ImgEntry& e, std::uint64_t fileLength,
                                const std::filesystem::path& path);

    // The 32 raw bytes of slot `index`.
    std::string_view SlotBytes(std::size_t index) const;
    // The header and every slot as read, with the offset of entry i set to
    // newOffsets[i] (bytes); sector counts and name bytes stay as they are.
    std::string WithOffsets(const std::vector<std::uint64_t>& newOffsets) const;

    // Of `entries`, the one that owns the first data block starting at or below
    // `limit`, and that block's offset (`limit` when there is none).
    static std::optional<std::size_t> FirstBlockOwner(const std::vector<ImgEntry>& entries,
                                                      std::uint64_t limit, std::uint64_t& first);

    // Byte position of slot `index`, and of the first block of an archive
    // whose directory has room for `slotCount` slots (rounded up to a sector).
    static std::uint64_t SlotPos(std::uint64_t index) {
        return kImgHeaderSize + kImgSlotSize * index;
    }
    static std::uint64_t DataStart(std::uint64_t slotCount) {
        return RoundUpToSector(SlotPos(slotCount));
    }

    // A sector field for a byte value; ImgError when it does not fit 32 bits.
    static std::uint32_t SectorField(std::uint64_t bytes, const std::filesystem::path& path,
                                     std::string_view what, std::string_view entry);
    // The 4 bytes of an offset field (bytes, a whole number of sectors) and of
    // the count field.
    static std::string OffsetField(std::uint64_t offset);
    static std::string CountField(std::uint64_t count);
    // The slot for a new entry: offset, length, 0 for the size in the
    // archive, and the name with its terminator when shorter than 24 bytes
    // (the rest of the field keeps what the file holds there). ImgError when
    // a field does not fit.
    static std::string NewSlot(const ImgEntry& e, const std::filesystem::path& path);

    // A whole header and directory: "VER2", the count, one slot per entry
    // (as NewSlot writes it; the length cut to its 16 bits) with its name
    // zero-padded, then zeros up to `length` bytes (at least the
    // directory's own size).
    static std::string Encode(const std::vector<ImgEntry>& entries, std::uint64_t length = 0);

private:
    ImgDirectory() = default;

    // Shared by the copies of a directory: its entries never change.
    struct NameIndex;
    std::shared_ptr<NameIndex> names_;

    std::filesystem::path path_;
    std::uint64_t fileLength_ = 0;
    std::string head_;  // header and slots, raw
    std::vector<ImgEntry> entries_;
    std::uint64_t firstDataOffset_ = 0;
    std::uint64_t firstDataEntryPos_ = 0;
};

}  // namespace skav
