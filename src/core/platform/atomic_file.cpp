/*
 * Puts new content into a dot-named sibling file and swaps it in by rename, so a reader of the
 * target meets the old bytes or the new ones. AtomicFile is used in the order construct, Write,
 * Commit; destroyed before its rename has succeeded, it removes the sibling. Scratch writing and
 * whole-file reading stand apart from that path.
 */
#include "core/platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/error.h"

namespace skav {
namespace fs = std::filesystem;

AtomicFile::AtomicFile(fs::path target) : target_(std::move(target)) {
    std::string pattern =
        (FolderOf(target_) / ("." + target_.filename().string() + ".skav-XXXXXX")).string();
    file_ = PosixFile::CreateUnique(std::move(pattern));
    if (!file_.IsOpen()) {
        FailErrno("cannot create a temporary file beside", target_);
    }
}

AtomicFile::~AtomicFile() {
    // Copied first, since file_ is replaced by an empty PosixFile before the removal.
    const fs::path temp = file_.path();
    file_ = PosixFile();
    if (!committed_) {
        std::error_code ec;
        fs::remove(temp, ec);
    }
}

void AtomicFile::Write(std::string_view bytes) {
    file_.Write(bytes);
}

void AtomicFile::Commit() {
    struct stat st {};
    mode_t mode = 0;
    if (::stat(target_.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
        // a new target 0666 & ~022 = 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(file_.fd(), mode) != 0) {
        FailErrno("cannot set the permissions of", file_.path());
    }
    // Must come before the rename, or a power cut could leave the target's name on incomplete
    // data.
    file_.Flush();
    file_.Close();
    if (::rename(file_.path().c_str(), target_.c_str()) != 0) {
        FailErrno("cannot replace", target_);
    }
    // Set as soon as the rename succeeds: the temporary name is gone, however the folder sync
    // ends.
    committed_ = true;
    SyncDirectory(FolderOf(target_));
}

void ReplaceFileAtomically(const fs::path& target, std::string_view bytes) {
    AtomicFile file(target);
    file.Write(bytes);
    file.Commit();
}

void WriteScratchFile(const fs::path& file, std::string_view bytes) {
    std::error_code ec;
    fs::remove(file, ec);  // a failure shows when creating
    PosixFile out = PosixFile::Open(file, O_WRONLY | O_CREAT | O_TRUNC, 0666, "cannot create");
    try {
        out.Write(bytes);
        out.Close();
    } catch (...) {
        // The error code overload keeps a failed removal from replacing the write's own error.
        fs::remove(file, ec);
        throw;
    }
}

std::string ReadFileBytes(const fs::path& path) {
    // A FIFO or a device is refused before it is opened (its open or its
    // reads could block for ever); O_NONBLOCK guards against one put there
    // in between.
    struct stat st {};
    // A failed stat passes here, so that the open below reports it.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        Fail("cannot read " + path.string() + ": not a regular file");
    }
    const PosixFile file(path, O_RDONLY | O_NONBLOCK);
    if (!file.IsOpen()) {
        Fail("cannot open " + path.string());
    }
    if (::fstat(file.fd(), &st) != 0) {
        Fail("cannot read " + path.string());
    }
    if (!S_ISREG(st.st_mode)) {
        Fail("cannot read " + path.string() + ": not a regular file");
    }
    std::string data;
    try {
        data = file.ReadStringAt(static_cast<std::uint64_t>(st.st_size), 0);
    } catch (const Error&) {
        Fail("cannot read " + path.string());
    }
    return data;
}

}  // namespace skav
