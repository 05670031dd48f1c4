#include "core/undo/journal_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "core/error.h"
#include "core/platform/atomic_file.h"

namespace skav::undo {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void FailErrno(const std::string& what, const fs::path& path) {
    Fail(what + " " + path.string() + ": " + std::strerror(errno));
}

class Fd {
public:
    Fd(const fs::path& path, int flags, mode_t mode = 0600)
        : path_(path), fd_(::open(path.c_str(), flags | O_CLOEXEC, mode)) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    void Close() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            FailErrno("cannot close", path_);
        }
    }

private:
    fs::path path_;
    int fd_;
};

void WriteAll(int fd, std::string_view bytes, std::uint64_t offset, const fs::path& file) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::pwrite(fd, p, left, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            FailErrno("cannot write", file);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
}

fs::path FolderOf(const fs::path& p) {
    const fs::path dir = p.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

void CopyContent(const fs::path& from, const fs::path& to) {
    // Only a regular file has bytes to save: a FIFO or a device is refused
    // before it is opened (its open or its reads could block for ever), and
    // O_NONBLOCK guards against one put there in between.
    struct stat st {};
    if (::stat(from.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        Fail("cannot save " + from.string() + ": not a regular file");
    }
    Fd in(from, O_RDONLY | O_NONBLOCK);
    if (!in.ok()) {
        FailErrno("cannot read", from);
    }
    if (::fstat(in.get(), &st) != 0) {
        FailErrno("cannot read", from);
    }
    if (!S_ISREG(st.st_mode)) {
        Fail("cannot save " + from.string() + ": not a regular file");
    }
    Fd out(to, O_WRONLY | O_CREAT | O_TRUNC, st.st_mode & 07777);
    if (!out.ok()) {
        FailErrno("cannot create", to);
    }
    std::string buf(1 << 20, '\0');
    std::uint64_t at = 0;
    while (true) {
        const ssize_t n = ::read(in.get(), buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            FailErrno("cannot read", from);
        }
        if (n == 0) {
            break;
        }
        WriteAll(out.get(), std::string_view(buf.data(), static_cast<std::size_t>(n)), at, to);
        at += static_cast<std::uint64_t>(n);
    }
    ::fchmod(out.get(), st.st_mode & 07777);
    SyncFd(out.get(), to);
    out.Close();
}

}  // namespace

DurableLog::DurableLog(const fs::path& file) : file_(file) {
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        FailErrno("cannot open", file);
    }
    // Cut a torn last line: its writer died before the line reached the disk,
    // so nothing it announced was started.
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        FailErrno("cannot read", file);
    }
    off_t keep = st.st_size;
    char c = 0;
    while (keep > 0 && ::pread(fd_, &c, 1, keep - 1) == 1 && c != '\n') {
        --keep;
    }
    if (keep != st.st_size && ::ftruncate(fd_, keep) != 0) {
        FailErrno("cannot repair", file);
    }
    if (::lseek(fd_, 0, SEEK_END) < 0) {
        FailErrno("cannot append to", file);
    }
    if (st.st_size == 0) {
        SyncDirectory(FolderOf(file));
    }
}

DurableLog::~DurableLog() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void DurableLog::Append(std::string_view lines) {
    const char* p = lines.data();
    std::size_t left = lines.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            FailErrno("cannot write", file_);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fdatasync(fd_) != 0) {
        FailErrno("cannot flush", file_);
    }
}

bool DurableLog::TryLock() {
    return ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

bool InUse(const fs::path& file) {
    Fd f(file, O_RDONLY);
    if (!f.ok()) {
        return false;
    }
    return ::flock(f.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

void SaveCopy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(from, ec))) {
        fs::copy_symlink(from, to, ec);
        if (ec) {
            Fail("cannot save " + from.string() + ": " + ec.message());
        }
    } else {
        CopyContent(from, to);
    }
    SyncDirectory(FolderOf(to));
}

void SaveLink(const fs::path& from, const fs::path& to) {
    if (::link(from.c_str(), to.c_str()) == 0) {
        SyncDirectory(FolderOf(to));
        return;
    }
    SaveCopy(from, to);
}

void SaveTree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(from, ec);
    if (!fs::is_directory(st)) {
        SaveCopy(from, to);
        return;
    }
    if (!fs::create_directory(to, ec) || ec) {
        Fail("cannot create " + to.string() + (ec ? ": " + ec.message() : std::string()));
    }
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        SaveTree(it->path(), to / it->path().filename());
    }
    if (ec) {
        Fail("cannot read " + from.string() + ": " + ec.message());
    }
    SyncDirectory(to);
    SyncDirectory(FolderOf(to));
}

void PutBack(const fs::path& saved, const fs::path& target) {
    if (::rename(saved.c_str(), target.c_str()) != 0) {
        if (errno != EXDEV) {
            FailErrno("cannot put back", target);
        }
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(saved, ec))) {
            SaveTree(saved, target);
        } else if (fs::is_symlink(fs::symlink_status(saved, ec))) {
            fs::remove(target, ec);
            SaveCopy(saved, target);
        } else {
            // The copy goes beside the target and replaces it in one rename.
            AtomicFile out(target);
            Fd in(saved, O_RDONLY);
            if (!in.ok()) {
                FailErrno("cannot read", saved);
            }
            std::string buf(1 << 20, '\0');
            while (true) {
                const ssize_t n = ::read(in.get(), buf.data(), buf.size());
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n < 0) {
                    FailErrno("cannot read", saved);
                }
                if (n == 0) {
                    break;
                }
                out.Write(std::string_view(buf.data(), static_cast<std::size_t>(n)));
            }
            out.Commit();
        }
        fs::remove_all(saved, ec);
    }
    SyncDirectory(FolderOf(target));
}

std::string ReadRange(const fs::path& file, std::uint64_t offset, std::uint64_t length) {
    Fd in(file, O_RDONLY);
    if (!in.ok()) {
        FailErrno("cannot read", file);
    }
    std::string out(static_cast<std::size_t>(length), '\0');
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n =
            ::pread(in.get(), out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            FailErrno("cannot read", file);
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
}

void SaveRanges(const fs::path& from,
                const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges,
                const fs::path& to) {
    Fd in(from, O_RDONLY);
    if (!in.ok()) {
        FailErrno("cannot read", from);
    }
    Fd out(to, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!out.ok()) {
        FailErrno("cannot create", to);
    }
    std::string buf(1 << 20, '\0');
    std::uint64_t at = 0;
    bool kernelCopy = true;
    for (const auto& [offset, length] : ranges) {
        std::uint64_t done = 0;
        while (done < length) {
            if (kernelCopy) {
                // The kernel copies without passing the bytes through here.
                off_t inAt = static_cast<off_t>(offset + done);
                off_t outAt = static_cast<off_t>(at);
                const ssize_t n = ::copy_file_range(in.get(), &inAt, out.get(), &outAt,
                                                    static_cast<std::size_t>(length - done), 0);
                if (n > 0) {
                    at += static_cast<std::uint64_t>(n);
                    done += static_cast<std::uint64_t>(n);
                    continue;
                }
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                kernelCopy = false;  // not offered here, or at the end: the plain way decides
            }
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), length - done));
            const ssize_t n =
                ::pread(in.get(), buf.data(), want, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                FailErrno("cannot read", from);
            }
            if (n == 0) {
                Fail("cannot save " + from.string() + ": the file ends at byte " +
                     std::to_string(offset + done));
            }
            WriteAll(out.get(), std::string_view(buf.data(), static_cast<std::size_t>(n)), at, to);
            at += static_cast<std::uint64_t>(n);
            done += static_cast<std::uint64_t>(n);
        }
    }
    SyncFd(out.get(), to);
    out.Close();
    SyncDirectory(FolderOf(to));
}

void WriteDurable(const fs::path& file, std::string_view bytes) {
    Fd out(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!out.ok()) {
        FailErrno("cannot create", file);
    }
    WriteAll(out.get(), bytes, 0, file);
    SyncFd(out.get(), file);
    out.Close();
    SyncDirectory(FolderOf(file));
}

void AbortPoint(const char* variable, std::uint64_t count) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') {
        return;
    }
    char* end = nullptr;
    const unsigned long long wanted = std::strtoull(value, &end, 10);
    if (*end == '\0' && wanted == count) {
        std::raise(SIGKILL);
    }
}

}  // namespace skav::undo
