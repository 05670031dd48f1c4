/*
 * Reads the directory at the start of a VER2 archive, answers questions about its entries and
 * encodes directory bytes for writing. Read opens the file, checks the magic and hands the bytes
 * to Parse, which keeps them in head_ and decodes each slot into entries_. Entries count in bytes
 * and slots in sectors, so the two directions multiply and divide by the sector size. Lookups work
 * on entries_, while SlotBytes and WithOffsets use head_, so bytes that decoding ignores survive.
 * Nothing here writes to the file.
 */
#include "core/img/img_directory.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "core/platform/codepage.h"
#include "core/platform/posix_file.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMaxSectorField = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kMaxSizeField = std::numeric_limits<std::uint16_t>::max();
constexpr std::string_view kMagic = "VER2";

// The size field: the streaming size, the first 16-bit word after the
// offset, as the game reads it. The second word (the size in the archive, 0
// in every stock archive, the size again by some tools) is never read.
std::uint64_t SectorsOfSlot(const char* slot) {
    // Low byte first: bytes 34 12 (hex) are 0x1234, or 4660 sectors. Going through unsigned char
    // keeps bytes from 0x80 on from sign-extending.
    const auto* p = reinterpret_cast<const unsigned char*>(slot + 4);
    return std::uint64_t{p[0]} | std::uint64_t{p[1]} << 8;
}

// The size field of a new slot: the streaming size, then 0.
std::string SizeField(std::uint64_t sectors) {
    return std::string{static_cast<char>(sectors & 0xFF), static_cast<char>(sectors >> 8 & 0xFF),
                       '\0', '\0'};
}

std::string NameOfSlot(const char* slot) {
    const char* name = slot + 8;
    // A name that fills the field has no terminator, so the search is bounded by the field and its
    // full width is then taken.
    const void* zero = std::memchr(name, 0, kImgNameSize);
    return std::string(name, zero ? static_cast<const char*>(zero) - name : kImgNameSize);
}

// The end of the directory the header announces, checked against the file
// before anything is sized from the count.
std::uint64_t DirectoryEnd(std::string_view header, std::uint64_t fileLength,
                           const fs::path& path) {
    // The magic is checked before the length, so a short file of another kind is reported as no
    // archive rather than as a cut header.
    if (header.size() < 4 || header.substr(0, 4) != kMagic) {
        FailImg(path, "not a VER2 archive");
    }
    if (fileLength < kImgHeaderSize || header.size() < kImgHeaderSize) {
        FailImg(path, "the file ends inside the header", std::nullopt,
                std::min<std::uint64_t>(fileLength, header.size()));
    }
    const std::uint64_t count = GetLe32(header.data() + 4);
    const std::uint64_t end = ImgDirectory::SlotPos(count);
    if (end > fileLength) {
        FailImg(path,
                "the directory of " + std::to_string(count) +
                    " entries passes the end of the file (" + std::to_string(fileLength) +
                    " bytes)",
                std::nullopt, kImgHeaderSize);
    }
    return end;
}

}  // namespace

void FailImg(const fs::path& file, std::string_view what, std::optional<std::string_view> entry,
             std::optional<std::uint64_t> offset) {
    std::string message = "IMG archive " + file.string() + ": " + std::string(what);
    if (entry) {
        message += ", entry \"" + Cp1252ToUtf8(*entry) + "\"";
    }
    if (offset) {
        message += ", at byte offset " + std::to_string(*offset);
    }
    throw ImgError(message);
}

std::uint64_t RoundUpToSector(std::uint64_t bytes) {
    // With 2048-byte sectors, 1 gives 2048, 2048 stays 2048 and 2049 gives 4096; 0 stays 0.
    return (bytes + kImgSectorSize - 1) / kImgSectorSize * kImgSectorSize;
}

namespace {

// Only a regular file is an archive: a FIFO or a device is never opened (its
// open or its reads could block for ever), and O_NONBLOCK guards against one
// put there in between. Nothing for a missing file or anything but a regular
// one.
std::optional<PosixFile> OpenRegular(const fs::path& path) {
    struct stat named {};
    if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
        return std::nullopt;
    }
    PosixFile file(path, O_RDONLY | O_NONBLOCK);
    if (!file.IsOpen()) {
        // errno must still hold the open's failure here, so no call that could change it may go
        // between the constructor and this test.
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        FailErrno("cannot open", path);
    }
    if (!S_ISREG(file.Stat().st_mode)) {
        return std::nullopt;
    }
    return file;
}

}  // namespace

std::optional<ImgDirectory> ImgDirectory::Read(const fs::path& path) {
    const std::optional<PosixFile> opened = OpenRegular(path);
    if (!opened) {
        return std::nullopt;
    }
    const PosixFile& file = *opened;
    const struct stat st = file.Stat();
    const auto fileLength = static_cast<std::uint64_t>(st.st_size);
    const std::string header = file.ReadStringAt(kImgHeaderSize, 0);
    // Without the magic the file is simply no archive and the caller gets nothing; from here on a
    // defect throws, so a damaged archive is told apart from another kind of file.
    if (header.size() < 4 || std::string_view(header).substr(0, 4) != kMagic) {
        return std::nullopt;
    }
    const std::uint64_t end = DirectoryEnd(header, fileLength, path);
    const std::string head = file.ReadStringAt(end, 0);
    if (head.size() < end) {
        FailImg(path, "the file ends early", std::nullopt, head.size());
    }
    return Parse(head, fileLength, path);
}

bool ImgDirectory::IsArchive(const fs::path& path) {
    // Only the magic is looked at, so true does not promise that Read succeeds.
    const std::optional<PosixFile> file = OpenRegular(path);
    return file && file->ReadStringAt(4, 0) == kMagic;
}

ImgDirectory ImgDirectory::Parse(std::string_view bytes, std::uint64_t fileLength,
                                 const fs::path& path) {
    const std::uint64_t end = DirectoryEnd(bytes.substr(0, kImgHeaderSize), fileLength, path);
    if (end > bytes.size()) {
        FailImg(path, "the directory is cut short", std::nullopt, bytes.size());
    }
    ImgDirectory dir;
    dir.names_ = std::make_shared<NameIndex>();
    dir.path_ = path;
    dir.fileLength_ = fileLength;
    dir.head_ = std::string(bytes.substr(0, static_cast<std::size_t>(end)));
    dir.entries_.resize(static_cast<std::size_t>((end - kImgHeaderSize) / kImgSlotSize));
    for (std::size_t i = 0; i < dir.entries_.size(); ++i) {
        const char* slot = dir.head_.data() + SlotPos(i);
        ImgEntry& e = dir.entries_[i];
        e.Offset = std::uint64_t{GetLe32(slot)} * kImgSectorSize;
        e.Size = SectorsOfSlot(slot) * kImgSectorSize;
        e.Name = NameOfSlot(slot);
    }
    // The scan starts from the file length, and firstDataOffset_ stays there when no entry starts
    // at or before it; the entry position is then 0.
    const std::optional<std::size_t> owner =
        FirstBlockOwner(dir.entries_, fileLength, dir.firstDataOffset_);
    dir.firstDataEntryPos_ = owner ? SlotPos(*owner) : 0;
    return dir;
}

namespace {

// Lookups of one directory that scan it before the index is built: a
// directory read for one or two lookups (most of the game's archives) is not
// worth indexing.
constexpr unsigned kScannedLookups = 8;

}  // namespace

struct ImgDirectory::NameIndex {
    std::atomic<unsigned> Lookups{0};
    std::once_flag Built;
    std::unordered_map<std::string, std::size_t> First;
};

std::optional<std::size_t> ImgDirectory::FindExact(std::string_view name) const {
    // fetch_add returns the old count, so lookups 1 to 8 scan and the ninth builds the index.
    // Relaxed order is enough, because the count only picks the route and call_once orders the
    // build. Without a names_ object every lookup scans.
    if (!names_ || names_->Lookups.fetch_add(1, std::memory_order_relaxed) < kScannedLookups) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].Name == name) {
                return i;
            }
        }
        return std::nullopt;
    }
    NameIndex& index = *names_;
    std::call_once(index.Built, [&] {
        index.First.reserve(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            // emplace leaves an existing key alone, so of duplicate names the first entry wins,
            // just as in the scan.
            index.First.emplace(entries_[i].Name, i);
        }
    });
    const auto it = index.First.find(std::string(name));
    if (it == index.First.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<std::size_t> ImgDirectory::FindIgnoringCase(const std::vector<ImgEntry>& entries,
                                                          std::string_view name) {
    const std::string wanted = LowerCp1252(name);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& n = entries[i].Name;
        // A name that fills the whole field, and so has no terminator, never matches here, while
        // FindExact does find it.
        if (n.size() < kImgNameSize && LowerCp1252(n) == wanted) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::pair<std::size_t, std::size_t>> ImgDirectory::FindOverlap() const {
    std::vector<std::size_t> order;
    order.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].Size > 0) {
            order.push_back(i);
        }
    }
    // Equal offsets are ordered by index, so the reported pair does not depend on how std::sort,
    // which is not stable, treats ties.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return entries_[a].Offset < entries_[b].Offset ||
               (entries_[a].Offset == entries_[b].Offset && a < b);
    });
    // The entry reaching furthest so far: any later start below its end overlaps.
    std::optional<std::size_t> reach;
    for (const std::size_t i : order) {
        // Strictly below: a block over bytes 0 to 4095 and one starting at 4096 only touch, while
        // one starting at 2048 is reported.
        if (reach && entries_[i].Offset < entries_[*reach].Offset + entries_[*reach].Size) {
            return std::make_pair(*reach, i);
        }
        if (!reach || entries_[i].Offset + entries_[i].Size >
                          entries_[*reach].Offset + entries_[*reach].Size) {
            reach = i;
        }
    }
    return std::nullopt;
}

void ImgDirectory::CheckNoOverlap() const {
    if (const auto pair = FindOverlap()) {
        const ImgEntry& a = entries_[pair->first];
        const ImgEntry& b = entries_[pair->second];
        FailImg(path_,
                "overlapping entries: the data of \"" + Cp1252ToUtf8(a.Name) + "\" and \"" +
                    Cp1252ToUtf8(b.Name) + "\" share bytes",
                std::nullopt, b.Offset);
    }
}

void ImgDirectory::CheckInsideFile(std::size_t index) const {
    CheckInsideFile(entries_[index], fileLength_, path_);
}

void ImgDirectory::CheckInsideFile(const ImgEntry& e, std::uint64_t fileLength,
                                   const fs::path& path) {
    // Subtracting instead of adding Offset and Size avoids overflow, and the first test keeps the
    // subtraction from wrapping. In a file of 4096 bytes, offset 2048 with size 2048 passes and
    // size 4096 fails.
    if (e.Offset > fileLength || e.Size > fileLength - e.Offset) {
        FailImg(path,
                "the data of " + std::to_string(e.Size) + " bytes passes the end of the file (" +
                    std::to_string(fileLength) + " bytes)",
                e.Name, e.Offset);
    }
}

std::string_view ImgDirectory::SlotBytes(std::size_t index) const {
    return std::string_view(head_).substr(static_cast<std::size_t>(SlotPos(index)), kImgSlotSize);
}

std::string ImgDirectory::WithOffsets(const std::vector<std::uint64_t>& newOffsets) const {
    std::string head = head_;
    // A list shorter than the directory leaves the later slots at their old offsets; only the four
    // offset bytes of a slot change.
    for (std::size_t i = 0; i < entries_.size() && i < newOffsets.size(); ++i) {
        PutLe32(head.data() + SlotPos(i),
                SectorField(newOffsets[i], path_, "the new offset", entries_[i].Name));
    }
    return head;
}

std::optional<std::size_t> ImgDirectory::FirstBlockOwner(const std::vector<ImgEntry>& entries,
                                                         std::uint64_t limit,
                                                         std::uint64_t& first) {
    first = limit;
    std::optional<std::size_t> owner;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Ties go to the later entry: with limit 10000 and offsets 4096, 2048 and 2048, first ends
        // as 2048 and the owner is index 2. Entries that start past the limit are passed over.
        if (entries[i].Offset <= first) {
            first = entries[i].Offset;
            owner = i;
        }
    }
    return owner;
}

std::uint32_t ImgDirectory::SectorField(std::uint64_t bytes, const fs::path& path,
                                        std::string_view what, std::string_view entry) {
    const std::uint64_t sectors = bytes / kImgSectorSize;
    if (sectors > kMaxSectorField) {
        FailImg(path, std::string(what) + " does not fit the 32-bit sector field", entry, bytes);
    }
    return static_cast<std::uint32_t>(sectors);
}

std::string ImgDirectory::OffsetField(std::uint64_t offset) {
    // Nothing is checked here; an offset past the 32-bit field would lose its high bits, so it
    // must already be within SectorField's limit.
    return Le32Bytes(static_cast<std::uint32_t>(offset / kImgSectorSize));
}

std::string ImgDirectory::CountField(std::uint64_t count) {
    return Le32Bytes(static_cast<std::uint32_t>(count));
}

std::string ImgDirectory::NewSlot(const ImgEntry& e, const fs::path& path) {
    const std::uint64_t sectors = e.Size / kImgSectorSize;
    if (sectors > kMaxSizeField) {
        FailImg(path, "the data length does not fit the 16-bit sector field", e.Name, e.Size);
    }
    std::string slot = Le32Bytes(SectorField(e.Offset, path, "the data offset", e.Name)) +
                       SizeField(sectors) + e.Name;
    if (e.Name.size() < kImgNameSize) {
        // The result is not padded to a full slot: a 5-character name gives 4 + 4 + 5 + 1 = 14
        // bytes, and the terminator ends the name whatever follows it. A name longer than the
        // field is not cut, so its length must be checked before.
        slot.push_back('\0');
    }
    return slot;
}

std::string ImgDirectory::Encode(const std::vector<ImgEntry>& entries, std::uint64_t length) {
    // Zero filling supplies the name terminators, the padding and any room up to length; a length
    // too small for the entries is raised to fit them.
    std::string head(static_cast<std::size_t>(std::max(length, SlotPos(entries.size()))), '\0');
    head.replace(0, 4, kMagic);
    PutLe32(head.data() + 4, static_cast<std::uint32_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        char* slot = head.data() + SlotPos(i);
        // Unlike NewSlot this checks no range: offsets and sizes past their fields lose high bits,
        // so the entries must already fit.
        PutLe32(slot, static_cast<std::uint32_t>(entries[i].Offset / kImgSectorSize));
        const std::string size = SizeField(entries[i].Size / kImgSectorSize);
        std::memcpy(slot + 4, size.data(), size.size());
        std::memcpy(slot + 8, entries[i].Name.data(),
                    std::min(entries[i].Name.size(), kImgNameSize));
    }
    return head;
}

}  // namespace skav
