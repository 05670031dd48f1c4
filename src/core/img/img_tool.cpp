#include "core/img/img_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMaxSectorField = std::numeric_limits<std::uint32_t>::max();
// Large blocks are copied in pieces of this size; the read/write fallback uses
// a buffer of kBufferSize, so a rebuild never holds a whole block in memory.
constexpr std::uint64_t kCopyChunk = 16ull << 20;
constexpr std::size_t kBufferSize = 1u << 20;
// A rebuild starts the write-back of its copy in stretches of this size.
constexpr std::uint64_t kWritebackStretch = 8ull << 20;

std::function<void()>& WriteHook() {
    static std::function<void()> hook;
    return hook;
}

void BeforeWrite() {
    if (WriteHook()) {
        WriteHook()();
    }
}

// The one way this file reports a bad archive: names the file and, where it
// applies, the entry and the byte offset.
[[noreturn]] void FailImg(const fs::path& file, std::string_view what,
                          std::optional<std::string_view> entry = std::nullopt,
                          std::optional<std::uint64_t> offset = std::nullopt) {
    std::string message = "IMG archive " + file.string() + ": " + std::string(what);
    if (entry) {
        message += ", entry \"" + Cp1252ToUtf8(*entry) + "\"";
    }
    if (offset) {
        message += ", at byte offset " + std::to_string(*offset);
    }
    throw ImgError(message);
}

[[noreturn]] void FailErrno(std::string_view what, const fs::path& file) {
    Fail(std::string(what) + " " + file.string() + ": " + std::strerror(errno));
}

std::uint64_t RoundUpToSector(std::uint64_t n) {
    return (n + kImgSectorSize - 1) / kImgSectorSize * kImgSectorSize;
}

std::uint32_t GetU32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

std::string U32Bytes(std::uint32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    return out;
}

// A sector field for a byte value; a value that does not fit 32 bits cannot be
// stored in the format.
std::uint32_t SectorField(std::uint64_t bytes, const fs::path& file, std::string_view what,
                          std::string_view entry) {
    const std::uint64_t sectors = bytes / kImgSectorSize;
    if (sectors > kMaxSectorField) {
        FailImg(file, std::string(what) + " does not fit the 32-bit sector field", entry, bytes);
    }
    return static_cast<std::uint32_t>(sectors);
}

// Reads exactly `length` bytes at `offset`; a file that ends early is an error.
void ReadFullyAt(int fd, const fs::path& path, char* out, std::uint64_t length,
                 std::uint64_t offset) {
    while (length > 0) {
        const ssize_t n =
            ::pread(fd, out, static_cast<size_t>(std::min<std::uint64_t>(length, 1u << 30)),
                    static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            FailErrno("cannot read", path);
        }
        if (n == 0) {
            FailImg(path, "the file ends early", std::nullopt, offset);
        }
        out += n;
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::uint64_t>(n);
    }
}

class FileHandle {
public:
    FileHandle(const fs::path& path, int flags)
        : path_(path), fd_(::open(path.c_str(), flags, 0666)) {}
    ~FileHandle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Hands the descriptor to the caller, who closes it.
    int Release() { return std::exchange(fd_, -1); }

    bool IsOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const fs::path& path() const { return path_; }

    struct stat Stat() const {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            FailErrno("cannot examine", path_);
        }
        return st;
    }
    std::uint64_t Size() const { return static_cast<std::uint64_t>(Stat().st_size); }

    // Reads exactly `length` bytes; a file that ends early is an error.
    void ReadAt(char* out, std::uint64_t length, std::uint64_t offset) const {
        ReadFullyAt(fd_, path_, out, length, offset);
    }

    std::string ReadString(std::uint64_t length, std::uint64_t offset) const {
        std::string out(static_cast<size_t>(length), '\0');
        ReadAt(out.data(), length, offset);
        return out;
    }

    void WriteAt(std::string_view bytes, std::uint64_t offset) const {
        BeforeWrite();
        const char* p = bytes.data();
        size_t left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::pwrite(fd_, p, left, static_cast<off_t>(offset));
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                FailErrno("cannot write", path_);
            }
            p += n;
            offset += static_cast<std::uint64_t>(n);
            left -= static_cast<size_t>(n);
        }
    }

    void WriteZeros(std::uint64_t offset, std::uint64_t length) const {
        const std::string zeros(static_cast<size_t>(std::min<std::uint64_t>(length, kBufferSize)),
                                '\0');
        while (length > 0) {
            const std::uint64_t n = std::min<std::uint64_t>(length, zeros.size());
            WriteAt(std::string_view(zeros.data(), static_cast<size_t>(n)), offset);
            offset += n;
            length -= n;
        }
    }

    // Data only: the archive's own metadata (its length) is all that must
    // reach the disk with it.
    void Sync() const {
        if (::fdatasync(fd_) != 0) {
            FailErrno("cannot flush", path_);
        }
    }

private:
    fs::path path_;
    int fd_;
};

// Closing the last descriptor of a replaced archive frees its blocks and drops
// its cached pages: most of a second for 1 GiB. Nothing needs to wait for
// that, so a thread of its own does it.
void CloseInBackground(FileHandle& file) {
    const int fd = file.Release();
    if (fd < 0) {
        return;
    }
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error&) {
        ::close(fd);
    }
}

// Copies `length` bytes between two files (or two ranges of one file that do
// not overlap) without holding them in memory: in the kernel where it can,
// else through a small buffer.
void CopyRange(int inFd, const fs::path& inPath, std::uint64_t inOffset, int outFd,
               const fs::path& outPath, std::uint64_t outOffset, std::uint64_t length) {
    bool kernel = true;
    std::string buffer;
    while (length > 0) {
        BeforeWrite();
        if (kernel) {
            loff_t from = static_cast<loff_t>(inOffset);
            loff_t to = static_cast<loff_t>(outOffset);
            const ssize_t n = ::copy_file_range(
                inFd, &from, outFd, &to, static_cast<size_t>(std::min(length, kCopyChunk)), 0);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                    errno == EBADF) {
                    kernel = false;
                    continue;
                }
                FailErrno("cannot copy into", outPath);
            }
            if (n == 0) {
                FailImg(inPath, "the file ends early", std::nullopt, inOffset);
            }
            inOffset += static_cast<std::uint64_t>(n);
            outOffset += static_cast<std::uint64_t>(n);
            length -= static_cast<std::uint64_t>(n);
            continue;
        }
        if (buffer.empty()) {
            buffer.resize(kBufferSize);
        }
        const std::uint64_t n = std::min<std::uint64_t>(length, buffer.size());
        ReadFullyAt(inFd, inPath, buffer.data(), n, inOffset);
        const char* p = buffer.data();
        std::uint64_t left = n;
        std::uint64_t at = outOffset;
        while (left > 0) {
            const ssize_t w = ::pwrite(outFd, p, static_cast<size_t>(left), static_cast<off_t>(at));
            if (w < 0) {
                if (errno == EINTR) {
                    continue;
                }
                FailErrno("cannot write", outPath);
            }
            p += w;
            at += static_cast<std::uint64_t>(w);
            left -= static_cast<std::uint64_t>(w);
        }
        inOffset += n;
        outOffset += n;
        length -= n;
    }
}

void CopyRange(const FileHandle& in, std::uint64_t inOffset, int outFd, const fs::path& outPath,
               std::uint64_t outOffset, std::uint64_t length) {
    CopyRange(in.fd(), in.path(), inOffset, outFd, outPath, outOffset, length);
}

// Copies `length` bytes at `offset` of the input to a new scratch file, written
// straight and unflushed; a failed copy leaves no file.
void CopyIntoScratchFile(int inFd, const fs::path& inPath, std::uint64_t offset,
                         std::uint64_t length, const fs::path& destination) {
    FileHandle out(destination, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
    if (!out.IsOpen()) {
        FailErrno("cannot create", destination);
    }
    try {
        CopyRange(inFd, inPath, offset, out.fd(), destination, 0, length);
    } catch (...) {
        std::error_code ec;
        fs::remove(destination, ec);
        throw;
    }
}

// The directory exactly as the file holds it.
struct Directory {
    std::uint64_t fileLength = 0;
    std::string slots;  // 32 * count raw bytes
    std::vector<ImgEntry> entries;
    std::uint64_t firstDataOffset = 0;
    std::uint64_t firstDataEntryPos = 0;

    std::uint64_t NextEntryPos() const { return kImgHeaderSize + kImgSlotSize * entries.size(); }
};

std::string NameOfSlot(const char* slot) {
    const char* name = slot + 8;
    const void* zero = std::memchr(name, 0, kImgNameSize);
    return std::string(name, zero ? static_cast<const char*>(zero) - name : kImgNameSize);
}

// Of several entries at the lowest offset the last in the directory owns the
// first block; an entry starting past `limit` (the file length) never does.
void FindFirstBlock(const std::vector<ImgEntry>& entries, std::uint64_t limit,
                    std::uint64_t& firstDataOffset, std::optional<std::size_t>& owner) {
    firstDataOffset = limit;
    owner.reset();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].Offset <= firstDataOffset) {
            firstDataOffset = entries[i].Offset;
            owner = i;
        }
    }
}

// Reads header and directory. nullopt: missing file or no "VER2" magic.
std::optional<Directory> ReadDirectory(const fs::path& path) {
    FileHandle file(path, O_RDONLY | O_CLOEXEC);
    if (!file.IsOpen()) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        FailErrno("cannot open", path);
    }
    const struct stat st = file.Stat();
    if (S_ISDIR(st.st_mode)) {
        return std::nullopt;
    }
    Directory dir;
    dir.fileLength = static_cast<std::uint64_t>(st.st_size);
    if (dir.fileLength < 4 || file.ReadString(4, 0) != "VER2") {
        return std::nullopt;
    }
    if (dir.fileLength < kImgHeaderSize) {
        FailImg(path, "the file ends inside the header", std::nullopt, dir.fileLength);
    }
    const std::uint64_t count = GetU32(file.ReadString(4, 4).data());
    // Checked against the file before anything is sized from the count.
    if (kImgHeaderSize + kImgSlotSize * count > dir.fileLength) {
        FailImg(path,
                "the directory of " + std::to_string(count) +
                    " entries passes the end of the file (" + std::to_string(dir.fileLength) +
                    " bytes)",
                std::nullopt, kImgHeaderSize);
    }
    dir.slots = file.ReadString(kImgSlotSize * count, kImgHeaderSize);
    dir.entries.resize(static_cast<size_t>(count));
    for (std::size_t i = 0; i < dir.entries.size(); ++i) {
        const char* slot = dir.slots.data() + i * kImgSlotSize;
        ImgEntry& e = dir.entries[i];
        e.Offset = std::uint64_t{GetU32(slot)} * kImgSectorSize;
        e.Size = std::uint64_t{GetU32(slot + 4)} * kImgSectorSize;
        e.Name = NameOfSlot(slot);
    }
    std::optional<std::size_t> owner;
    FindFirstBlock(dir.entries, dir.fileLength, dir.firstDataOffset, owner);
    dir.firstDataEntryPos = owner ? kImgHeaderSize + kImgSlotSize * *owner : 0;
    return dir;
}

void CheckInsideFile(const Directory& dir, const ImgEntry& e, const fs::path& path) {
    if (e.Offset > dir.fileLength || e.Size > dir.fileLength - e.Offset) {
        FailImg(path,
                "the data of " + std::to_string(e.Size) + " bytes passes the end of the file (" +
                    std::to_string(dir.fileLength) + " bytes)",
                e.Name, e.Offset);
    }
}

void CheckInsideFile(const FileHandle& file, const ImgEntry& e) {
    Directory bounds;
    bounds.fileLength = file.Size();
    CheckInsideFile(bounds, e, file.path());
}

}  // namespace

ImgBlockReader::ImgBlockReader(int fd, fs::path path, std::uint64_t offset, std::uint64_t size)
    : fd_(fd), path_(std::move(path)), offset_(offset), size_(size), left_(size) {}

ImgBlockReader::~ImgBlockReader() {
    ::close(fd_);
}

void ImgBlockReader::CopyToScratch(const fs::path& destination) {
    CopyIntoScratchFile(fd_, path_, offset_, left_, destination);
    offset_ += left_;
    left_ = 0;
}

void ImgBlockReader::Read(char* out, std::size_t length) {
    if (length > left_) {
        FailImg(path_, "a read passes the end of the entry's data", std::nullopt, offset_);
    }
    ReadFullyAt(fd_, path_, out, length, offset_);
    offset_ += length;
    left_ -= length;
}

namespace img_testing {
void SetWriteHook(std::function<void()> hook) {
    WriteHook() = std::move(hook);
}
}  // namespace img_testing

void clsIMGtool::IMGFile(fs::path file) {
    imgFile_ = std::move(file);
    Load();
}

bool clsIMGtool::Load(const fs::path& file) {
    if (!file.empty()) {
        imgFile_ = file;
    }
    loaded_ = false;
    std::optional<Directory> dir = ReadDirectory(imgFile_);
    if (!dir) {
        return false;
    }
    entries_ = std::move(dir->entries);
    firstDataOffset_ = dir->firstDataOffset;
    firstDataEntryPos_ = dir->firstDataEntryPos;
    loaded_ = true;
    return true;
}

bool clsIMGtool::ExistsInIMG(std::string_view name) const {
    if (imgFile_.empty()) {
        return false;
    }
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const ImgEntry& e) { return e.Name == name; });
}

const fs::path& clsIMGtool::EditablePath(const char* operation) const {
    if (imgFile_.empty()) {
        throw ImgError(std::string("cannot ") + operation + " an IMG archive: no archive is set");
    }
    if (!loaded_) {
        FailImg(imgFile_, std::string("cannot ") + operation + ": the archive did not load");
    }
    return imgFile_;
}

const ImgEntry* clsIMGtool::FindExact(std::string_view name) const {
    if (imgFile_.empty()) {
        return nullptr;
    }
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const ImgEntry& e) { return e.Name == name; });
    return it == entries_.end() ? nullptr : &*it;
}

std::unique_ptr<ImgBlockReader> clsIMGtool::OpenBlock(std::string_view name) {
    const ImgEntry* it = FindExact(name);
    if (it == nullptr) {
        return nullptr;
    }
    const fs::path& path = EditablePath("export from");
    FileHandle in(path, O_RDONLY | O_CLOEXEC);
    if (!in.IsOpen()) {
        FailErrno("cannot open", path);
    }
    CheckInsideFile(in, *it);
    return std::unique_ptr<ImgBlockReader>(
        new ImgBlockReader(in.Release(), path, it->Offset, it->Size));
}

bool clsIMGtool::Export(std::string_view name, const fs::path& destination, ExportMode mode) {
    const std::unique_ptr<ImgBlockReader> block = OpenBlock(name);
    if (block == nullptr) {
        return false;
    }
    if (mode == ExportMode::kScratch) {
        block->CopyToScratch(destination);
        return true;
    }
    AtomicFile out(destination);
    CopyRange(block->fd_, block->path_, block->offset_, out.fd(), out.TempPath(), 0, block->left_);
    out.Commit();
    return true;
}

void clsIMGtool::AddFile(const fs::path& source) {
    const fs::path path = EditablePath("add a file to");

    FileHandle src(source, O_RDONLY | O_CLOEXEC);
    if (!src.IsOpen()) {
        FailErrno("cannot open", source);
    }
    const struct stat srcStat = src.Stat();
    if (!S_ISREG(srcStat.st_mode)) {
        Fail("cannot add " + source.string() + " to " + path.string() + ": not a regular file");
    }
    const std::uint64_t sourceLength = static_cast<std::uint64_t>(srcStat.st_size);
    const std::string name = Utf8ToCp1252(source.filename().string());
    if (name.empty() || name.size() > kImgNameSize) {
        FailImg(path, "the name is longer than " + std::to_string(kImgNameSize) + " bytes", name);
    }

    // Work from the directory the file holds now, not from what was loaded.
    std::optional<Directory> read = ReadDirectory(path);
    if (!read) {
        FailImg(path, "not a VER2 archive");
    }
    Directory& dir = *read;
    const std::uint64_t count = dir.entries.size();
    if (count >= kMaxSectorField) {
        FailImg(path, "the directory is full", name);
    }
    const std::uint64_t oldLength = dir.fileLength;
    const std::uint64_t slotPos = dir.NextEntryPos();

    // An unaligned archive is padded to the next sector boundary first, so a
    // sector offset points at the data written there. When the new slot would
    // pass the end of the file, the file grows so that the slot lies in front
    // of everything appended.
    std::uint64_t end = RoundUpToSector(oldLength);
    end = std::max(end, RoundUpToSector(slotPos + kImgSlotSize));
    const std::uint64_t padEnd = end;

    // Move the blocks standing first to the end until the new slot fits in front
    // of every entry's data. Moving one block is not always enough: it may be
    // empty, or share its offset with others.
    struct Move {
        std::size_t index;
        std::uint64_t from;
        std::uint64_t to;
        std::uint64_t length;
    };
    std::vector<Move> moves;
    std::vector<ImgEntry> model = dir.entries;
    for (;;) {
        std::uint64_t first = 0;
        std::optional<std::size_t> owner;
        FindFirstBlock(model, end, first, owner);
        if (slotPos + kImgSlotSize <= first) {
            break;
        }
        // first < slotPos + 32 <= end, so an owner exists, and it has not been
        // moved yet (moved blocks start at or after the old end of the file).
        ImgEntry& e = model[*owner];
        CheckInsideFile(dir, e, path);
        SectorField(end, path, "the new offset", e.Name);
        moves.push_back({*owner, e.Offset, end, e.Size});
        e.Offset = end;
        end += e.Size;
    }

    const std::uint64_t dataOffset = end;
    const std::uint64_t padded = RoundUpToSector(sourceLength);
    const std::uint32_t sectorOffset = SectorField(dataOffset, path, "the data offset", name);
    const std::uint32_t sectorCount = SectorField(padded, path, "the data length", name);
    const std::uint64_t newLength = dataOffset + padded;

    std::string slot = U32Bytes(sectorOffset) + U32Bytes(sectorCount) + name;
    if (name.size() < kImgNameSize) {
        slot.push_back('\0');  // the rest of the field keeps its old bytes
    }

    if (listener_ != nullptr) {
        if (newLength > oldLength) {
            listener_->BeforeAppend(path, oldLength);
        }
        const auto overwrite = [&](std::uint64_t offset, std::uint64_t length) {
            if (offset < oldLength) {
                listener_->BeforeOverwrite(path, offset, std::min(length, oldLength - offset));
            }
        };
        for (const Move& m : moves) {
            overwrite(kImgHeaderSize + kImgSlotSize * m.index, 4);
        }
        overwrite(slotPos, slot.size());
        overwrite(4, 4);
    }

    FileHandle img(path, O_RDWR | O_CLOEXEC);
    if (!img.IsOpen()) {
        FailErrno("cannot open", path);
    }
    // Data first, flushed: until the slots and the count point at it, the
    // archive reads exactly as before.
    if (padEnd > oldLength) {
        img.WriteZeros(oldLength, padEnd - oldLength);
    }
    for (const Move& m : moves) {
        CopyRange(img, m.from, img.fd(), path, m.to, m.length);
    }
    CopyRange(src, 0, img.fd(), path, dataOffset, sourceLength);
    if (padded > sourceLength) {
        img.WriteZeros(dataOffset + sourceLength, padded - sourceLength);
    }
    img.Sync();
    for (const Move& m : moves) {
        img.WriteAt(U32Bytes(static_cast<std::uint32_t>(m.to / kImgSectorSize)),
                    kImgHeaderSize + kImgSlotSize * m.index);
    }
    img.WriteAt(slot, slotPos);
    img.WriteAt(U32Bytes(static_cast<std::uint32_t>(count + 1)), 4);
    // No flush here: the order above is what keeps the archive valid, and a
    // directory write that a crash loses leaves the archive as it was.

    Load(path);
}

void clsIMGtool::RemoveFile(std::string_view name) {
    const fs::path path = EditablePath("remove an entry from");
    std::optional<Directory> read = ReadDirectory(path);
    if (!read) {
        FailImg(path, "not a VER2 archive");
    }
    const Directory& dir = *read;

    // Only the counted slots are candidates: a stale slot after them may still
    // carry a name. A name that fills its field has no terminator and is never
    // matched.
    const std::string wanted = LowerCp1252(name);
    std::optional<std::size_t> match;
    for (std::size_t i = 0; i < dir.entries.size(); ++i) {
        const std::string& n = dir.entries[i].Name;
        if (n.size() < kImgNameSize && LowerCp1252(n) == wanted) {
            match = i;
            break;
        }
    }
    if (!match) {
        return;
    }
    const std::uint64_t areaEnd = dir.firstDataOffset;
    if (dir.NextEntryPos() > areaEnd) {
        FailImg(path, "the directory reaches into the data of an entry; rebuild the archive first",
                dir.entries[*match].Name, areaEnd);
    }

    // The slots after the match, and the free space up to the first data block,
    // move up by one slot; 32 zero bytes come in at the end of the area.
    const std::uint64_t from = kImgHeaderSize + kImgSlotSize * *match;
    FileHandle img(path, O_RDWR | O_CLOEXEC);
    if (!img.IsOpen()) {
        FailErrno("cannot open", path);
    }
    std::string area = img.ReadString(areaEnd - from, from);
    area.erase(0, kImgSlotSize);
    area.append(kImgSlotSize, '\0');

    if (listener_ != nullptr) {
        listener_->BeforeShift(path, from, area.size(), kImgSlotSize);
        listener_->BeforeOverwrite(path, 4, 4);
    }
    // Slots before count: an interruption between the two leaves every real
    // entry in the directory.
    img.WriteAt(area, from);
    img.WriteAt(U32Bytes(static_cast<std::uint32_t>(dir.entries.size() - 1)), 4);

    Load(path);
}

void clsIMGtool::RebuildIMG(const fs::path& file) {
    EditablePath("rebuild");
    const fs::path path = file.empty() ? imgFile_ : file;
    std::optional<Directory> read = ReadDirectory(path);
    if (!read) {
        FailImg(path, "not a VER2 archive");
    }
    const Directory& dir = *read;
    const std::size_t n = dir.entries.size();

    ImgRebuildPlan plan;
    plan.OldLength = dir.fileLength;
    plan.Blocks.reserve(n);
    std::uint64_t next = RoundUpToSector(kImgHeaderSize + kImgSlotSize * n);
    const std::uint64_t dataStart = next;
    std::string head(static_cast<size_t>(dataStart), '\0');
    std::memcpy(head.data(), "VER2", 4);
    const std::string countBytes = U32Bytes(static_cast<std::uint32_t>(n));
    std::memcpy(head.data() + 4, countBytes.data(), 4);
    for (std::size_t i = 0; i < n; ++i) {
        const ImgEntry& e = dir.entries[i];
        CheckInsideFile(dir, e, path);
        char* slot = head.data() + kImgHeaderSize + kImgSlotSize * i;
        // Sector count and name bytes stay exactly as read; only the offset changes.
        std::memcpy(slot, dir.slots.data() + kImgSlotSize * i, kImgSlotSize);
        const std::string offset = U32Bytes(SectorField(next, path, "the new offset", e.Name));
        std::memcpy(slot, offset.data(), 4);
        plan.Blocks.push_back({e.Offset, next, e.Size});
        next += e.Size;
    }
    plan.NewLength = next;

    if (listener_ != nullptr) {
        std::vector<ImgByteRange> used;
        used.reserve(n);
        for (const ImgEntry& e : dir.entries) {
            if (e.Size > 0) {
                used.push_back({e.Offset, e.Size});
            }
        }
        std::sort(used.begin(), used.end(),
                  [](const ImgByteRange& a, const ImgByteRange& b) { return a.Offset < b.Offset; });
        std::uint64_t covered = 0;
        for (const ImgByteRange& r : used) {
            if (r.Offset > covered) {
                plan.Unreferenced.push_back({covered, r.Offset - covered});
            }
            covered = std::max(covered, r.Offset + r.Length);
        }
        if (covered < dir.fileLength) {
            plan.Unreferenced.push_back({covered, dir.fileLength - covered});
        }
        listener_->BeforeRebuild(path, plan);
    }

    FileHandle in(path, O_RDONLY | O_CLOEXEC);
    if (!in.IsOpen()) {
        FailErrno("cannot open", path);
    }
    // The archive stays untouched until the complete copy is flushed and
    // renamed over it.
    AtomicFile out(path);
    BeforeWrite();
    out.Write(head);
    // The copy must be on disk before it replaces the archive. Writing back
    // each finished stretch while the next is copied lets the disk work during
    // the copy, so the final flush only waits for the tail.
    std::uint64_t flushedTo = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const ImgBlockMove& b = plan.Blocks[i];
        CopyRange(in, b.OldOffset, out.fd(), out.TempPath(), b.NewOffset, b.Length);
        const std::uint64_t copiedTo = b.NewOffset + b.Length;
        if (copiedTo - flushedTo >= kWritebackStretch) {
            ::sync_file_range(out.fd(), static_cast<off64_t>(flushedTo),
                              static_cast<off64_t>(copiedTo - flushedTo), SYNC_FILE_RANGE_WRITE);
            flushedTo = copiedTo;
        }
        if (progress_) {
            progress_(i + 1, n);
        }
    }
    out.Commit();
    CloseInBackground(in);
    Load(path);
}

void clsIMGtool::CreateEmpty(const fs::path& file) {
    std::string bytes(kImgSectorSize, '\0');
    std::memcpy(bytes.data(), "VER2", 4);
    ReplaceFileAtomically(file, bytes);
}

}  // namespace skav
