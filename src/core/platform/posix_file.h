#pragma once
// The one layer through which the core reads and writes files by descriptor:
// an owned descriptor, reads and writes at an offset that loop over EINTR and
// short transfers, range copies in the kernel with a buffered fallback, data
// and full flushes, and the little-endian 32-bit fields of the file formats.
// Every failure throws Error naming the operation and the file.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

namespace skav {

// Throws Error "<operation> <file>: <strerror(errno)>".
[[noreturn]] void FailErrno(std::string_view operation, const std::filesystem::path& file);

// An owned descriptor, closed when the object goes (errors of that close are
// lost; Close() reports them).
class PosixFile {
public:
    PosixFile() = default;
    // open(2) with `flags` | O_CLOEXEC; IsOpen() tells whether it worked, with
    // errno left as open set it.
    PosixFile(std::filesystem::path path, int flags, mode_t mode = 0666);
    // Takes over `fd`.
    PosixFile(int fd, std::filesystem::path path) : path_(std::move(path)), fd_(fd) {}
    ~PosixFile();
    PosixFile(PosixFile&& other) noexcept;
    PosixFile& operator=(PosixFile&& other) noexcept;
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    // The same, but a failed open throws "<operation> <path>: ...".
    static PosixFile Open(std::filesystem::path path, int flags, mode_t mode = 0666,
                          std::string_view operation = "cannot open");
    // A new file of a name no other has: `pattern` ends in "XXXXXX", which
    // mkostemp(3) fills in (mode 0600, O_CLOEXEC). IsOpen() tells whether it
    // worked, with errno left as mkostemp set it.
    static PosixFile CreateUnique(std::string pattern);

    bool IsOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    // Hands the descriptor over; the object then owns none.
    int Release();
    void Close();

    struct stat Stat() const;
    std::uint64_t Size() const { return static_cast<std::uint64_t>(Stat().st_size); }

    // Reads up to `length` bytes at `offset`: fewer only where the file ends.
    std::uint64_t ReadAt(char* out, std::uint64_t length, std::uint64_t offset) const;
    std::string ReadStringAt(std::uint64_t length, std::uint64_t offset) const;
    // Everything from the start to the end, for files whose size says
    // nothing (the kernel's /proc files report 0).
    std::string ReadToEnd() const;

    void WriteAt(std::string_view bytes, std::uint64_t offset) const;
    void WriteZerosAt(std::uint64_t offset, std::uint64_t length) const;
    // Writes at the descriptor's own position (a log opened for appending).
    void Write(std::string_view bytes) const;
    void Truncate(std::uint64_t length) const;

    // fdatasync: the data and what is needed to read it back (the length).
    void FlushData() const;
    // fsync: data and all metadata.
    void Flush() const;

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

// Called before each piece a copy writes (a crash-test seam); null for none.
using BeforeWriteHook = void (*)();

// Copies up to `length` bytes from `in` at `inOffset` to `out` at `outOffset`
// (two files, or two ranges of one file that do not overlap) without holding
// them in memory: in the kernel where it can, else through a small buffer.
// Returns the bytes copied, fewer only where `in` ends. Pass kToEnd as the
// length to copy everything up to the end of `in`.
inline constexpr std::uint64_t kToEnd = std::numeric_limits<std::uint64_t>::max();
std::uint64_t CopyRange(const PosixFile& in, std::uint64_t inOffset, const PosixFile& out,
                        std::uint64_t outOffset, std::uint64_t length,
                        BeforeWriteHook beforeWrite = nullptr);

// Flushes a folder's entries (a rename, creation or removal in it) to the disk.
// A folder that cannot be opened is passed over: some file systems do not allow
// it, and the change stands.
void SyncDirectory(const std::filesystem::path& dir);

// The folder holding `p` ("." for a bare name).
std::filesystem::path FolderOf(const std::filesystem::path& p);

// Little-endian unsigned 32-bit fields.
std::uint32_t GetLe32(const char* p);
void PutLe32(char* p, std::uint32_t v);
std::string Le32Bytes(std::uint32_t v);

}  // namespace skav
