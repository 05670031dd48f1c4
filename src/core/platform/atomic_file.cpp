#include "core/platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/error.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void FailErrno(const std::string& what, const fs::path& path) {
    Fail(what + " " + path.string() + ": " + std::strerror(errno));
}

}  // namespace

AtomicFile::AtomicFile(fs::path target) : target_(std::move(target)) {
    fs::path dir = target_.parent_path();
    if (dir.empty()) {
        dir = ".";
    }
    std::string pattern = (dir / ("." + target_.filename().string() + ".skav-XXXXXX")).string();
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) {
        FailErrno("cannot create a temporary file beside", target_);
    }
    temp_ = pattern;
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!committed_) {
        std::error_code ec;
        fs::remove(temp_, ec);
    }
}

void AtomicFile::Write(std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            FailErrno("cannot write", temp_);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void AtomicFile::Commit() {
    struct stat st {};
    mode_t mode = 0;
    if (::stat(target_.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd_, mode) != 0) {
        FailErrno("cannot set the permissions of", temp_);
    }
    SyncFd(fd_, temp_);
    if (::close(fd_) != 0) {
        fd_ = -1;
        FailErrno("cannot close", temp_);
    }
    fd_ = -1;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        FailErrno("cannot replace", target_);
    }
    committed_ = true;
    fs::path dir = target_.parent_path();
    SyncDirectory(dir.empty() ? fs::path(".") : dir);
}

void ReplaceFileAtomically(const fs::path& target, std::string_view bytes) {
    AtomicFile file(target);
    file.Write(bytes);
    file.Commit();
}

void WriteScratchFile(const fs::path& file, std::string_view bytes) {
    std::error_code ec;
    fs::remove(file, ec);  // a failure shows when creating
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        FailErrno("cannot create", file);
    }
    int error = 0;
    while (!bytes.empty() && error == 0) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (errno != EINTR) {
            error = errno;
        }
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        fs::remove(file, ec);
        errno = error;
        FailErrno("cannot write", file);
    }
}

std::string ReadFileBytes(const fs::path& path) {
    // A FIFO or a device is refused before it is opened (its open or its
    // reads could block for ever); O_NONBLOCK guards against one put there
    // in between.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        Fail("cannot read " + path.string() + ": not a regular file");
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        Fail("cannot open " + path.string());
    }
    std::string data;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        ::close(fd);
        Fail("cannot read " + path.string() + ": not a regular file");
    }
    if (ok) {
        data.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n =
                ::pread(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        data.resize(done);
    }
    ::close(fd);
    if (!ok) {
        Fail("cannot read " + path.string());
    }
    return data;
}

void SyncFd(int fd, const fs::path& forMessage) {
    if (::fsync(fd) != 0) {
        FailErrno("cannot flush", forMessage);
    }
}

void SyncDirectory(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        return;  // some file systems do not let a folder be opened; the rename stands
    }
    ::fsync(fd);
    ::close(fd);
}

}  // namespace skav
