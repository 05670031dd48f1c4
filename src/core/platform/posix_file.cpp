/*
 * Wraps a file descriptor in an owning object and builds whole reads, writes and copies from
 * system calls that may move fewer bytes than asked. The loops retry after EINTR, go on after a
 * short transfer, and report other failures through FailErrno, which reads errno. Work at an
 * offset leaves the descriptor's own position alone; only Write uses it. CopyRange starts with
 * copies in the kernel and goes over to ReadAt and WriteAt when those give out.
 */
#include "core/platform/posix_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "core/error.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

// Kernel copies go in pieces of this size (so a hook sees progress); the
// buffered fallback uses a buffer of kBufferSize.
constexpr std::uint64_t kCopyChunk = 16ull << 20;
constexpr std::size_t kBufferSize = 1u << 20;
// One read or write call moves at most this much.
constexpr std::uint64_t kMaxTransfer = 1ull << 30;

// The smaller value is taken while both are still 64 bits wide, so the cast loses nothing as long
// as the limit fits std::size_t.
std::size_t Piece(std::uint64_t length, std::uint64_t limit) {
    return static_cast<std::size_t>(std::min(length, limit));
}

}  // namespace

// To be called straight after the failed call, since anything in between may change errno.
void FailErrno(std::string_view operation, const fs::path& file) {
    Fail(std::string(operation) + " " + file.string() + ": " + std::strerror(errno));
}

// `path_` is declared before `fd_` and so is set first; open reads the name from it, as the
// parameter has been moved from.
PosixFile::PosixFile(fs::path path, int flags, mode_t mode)
    : path_(std::move(path)), fd_(::open(path_.c_str(), flags | O_CLOEXEC, mode)) {}

PosixFile::~PosixFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// The source is left with -1, so the descriptor has one owner and is closed once.
PosixFile::PosixFile(PosixFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

PosixFile& PosixFile::operator=(PosixFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

PosixFile PosixFile::Open(fs::path path, int flags, mode_t mode, std::string_view operation) {
    PosixFile file(std::move(path), flags, mode);
    if (!file.IsOpen()) {
        // Takes the name from the object, because `path` was moved into it.
        FailErrno(operation, file.path());
    }
    return file;
}

// mkostemp writes the chosen name into `pattern`, which becomes the path only on success. errno is
// kept aside because building the path may change it.
PosixFile PosixFile::CreateUnique(std::string pattern) {
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    const int err = errno;
    PosixFile file(fd, fd >= 0 ? fs::path(std::move(pattern)) : fs::path());
    errno = err;
    return file;
}

int PosixFile::Release() {
    return std::exchange(fd_, -1);
}

void PosixFile::Close() {
    // Gives up the descriptor before closing it: should close fail and the throw destroy the
    // object, the destructor must not close that number again, which may belong to another file by
    // then. A second Close does nothing.
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0) {
        FailErrno("cannot close", path_);
    }
}

struct stat PosixFile::Stat() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        FailErrno("cannot examine", path_);
    }
    return st;
}

// Asked for 100 bytes at offset 50 of a file of 120, the loop gets 70, then 0 at the end, and
// returns 70.
std::uint64_t PosixFile::ReadAt(char* out, std::uint64_t length, std::uint64_t offset) const {
    std::uint64_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd_, out + done, Piece(length - done, kMaxTransfer),
                                  static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            FailErrno("cannot read", path_);
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::uint64_t>(n);
    }
    return done;
}

// The whole length is allocated before reading, so it must be a real size, not kToEnd; the string
// is then cut to what was read.
std::string PosixFile::ReadStringAt(std::uint64_t length, std::uint64_t offset) const {
    std::string out(static_cast<std::size_t>(length), '\0');
    out.resize(static_cast<std::size_t>(ReadAt(out.data(), length, offset)));
    return out;
}

std::string PosixFile::ReadToEnd() const {
    std::string out;
    constexpr std::uint64_t kPiece = 64 * 1024;
    for (;;) {
        const std::size_t had = out.size();
        out.resize(had + kPiece);
        const std::uint64_t n = ReadAt(out.data() + had, kPiece, had);
        out.resize(had + static_cast<std::size_t>(n));
        // ReadAt falls short only at the end, so a short piece is the last. 150000 bytes come as
        // 65536, 65536 and 18928; a file of exactly 65536 takes a second read that gives 0.
        if (n < kPiece) {
            return out;
        }
    }
}

// When this throws, the pieces written before the failure stay in the file.
void PosixFile::WriteAt(std::string_view bytes, std::uint64_t offset) const {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd_, bytes.data(), Piece(bytes.size(), kMaxTransfer),
                                   static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            FailErrno("cannot write", path_);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
}

void PosixFile::WriteZerosAt(std::uint64_t offset, std::uint64_t length) const {
    // One block of zeros serves all rounds: 2.5 MiB go out as 1, 1 and 0.5 MiB.
    const std::string zeros(Piece(length, kBufferSize), '\0');
    while (length > 0) {
        const std::size_t n = Piece(length, zeros.size());
        WriteAt(std::string_view(zeros.data(), n), offset);
        offset += n;
        length -= n;
    }
}

void PosixFile::Write(std::string_view bytes) const {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), Piece(bytes.size(), kMaxTransfer));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            FailErrno("cannot write", path_);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PosixFile::Truncate(std::uint64_t length) const {
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
        FailErrno("cannot shorten", path_);
    }
}

void PosixFile::FlushData() const {
    if (::fdatasync(fd_) != 0) {
        FailErrno("cannot flush", path_);
    }
}

void PosixFile::Flush() const {
    if (::fsync(fd_) != 0) {
        FailErrno("cannot flush", path_);
    }
}

std::uint64_t CopyRange(const PosixFile& in, std::uint64_t inOffset, const PosixFile& out,
                        std::uint64_t outOffset, std::uint64_t length,
                        BeforeWriteHook beforeWrite) {
    bool kernel = true;
    std::string buffer;
    std::uint64_t done = 0;
    while (done < length) {
        // Runs on every turn of the loop, also one that is then retried or finds the end of the
        // input, so its calls may outnumber the pieces written.
        if (beforeWrite != nullptr) {
            beforeWrite();
        }
        if (kernel) {
            // The call gets copies of the offsets, worked out anew from `done`, and so does not
            // move the positions of the descriptors.
            loff_t from = static_cast<loff_t>(inOffset + done);
            loff_t to = static_cast<loff_t>(outOffset + done);
            const ssize_t n = ::copy_file_range(in.fd(), &from, out.fd(), &to,
                                                Piece(length - done, kCopyChunk), 0);
            if (n > 0) {
                done += static_cast<std::uint64_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // These errors mean that the kernel cannot copy between these two files; EBADF also
            // comes for an output opened for appending. If a descriptor is really bad, the plain
            // read or write below fails and reports it. `done` stays, so the fallback goes on
            // where the kernel stopped.
            if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS &&
                errno != EOPNOTSUPP && errno != EBADF) {
                FailErrno("cannot copy into", out.path());
            }
            // Not offered here, or at the end of the input (some file systems
            // report 0 early): the plain way decides.
            kernel = false;
            continue;
        }
        // Sized once, for what is left at that point, so a short copy takes a small buffer.
        if (buffer.empty()) {
            buffer.resize(Piece(length - done, kBufferSize));
        }
        const std::uint64_t n =
            in.ReadAt(buffer.data(), Piece(length - done, buffer.size()), inOffset + done);
        if (n == 0) {
            break;
        }
        out.WriteAt(std::string_view(buffer.data(), static_cast<std::size_t>(n)), outOffset + done);
        done += n;
    }
    return done;
}

void SyncDirectory(const fs::path& dir) {
    // Uses the constructor and not Open, which would throw for a folder that cannot be opened.
    const PosixFile folder(dir, O_RDONLY | O_DIRECTORY);
    if (folder.IsOpen()) {
        ::fsync(folder.fd());
    }
}

fs::path FolderOf(const fs::path& p) {
    const fs::path dir = p.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

std::uint32_t GetLe32(const char* p) {
    // Through plain char a byte of 0x80 or more could turn negative and fill the higher bits. The
    // bytes 78 56 34 12 give 0x12345678.
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

void PutLe32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

std::string Le32Bytes(std::uint32_t v) {
    std::string out(4, '\0');
    PutLe32(out.data(), v);
    return out;
}

}  // namespace skav
