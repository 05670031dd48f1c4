/*
 * Saves and restores files for undo so that a finished call survives a crash: the bytes are
 * flushed first, then the folder entry that names them. SaveTree and the fallback of SaveLink both
 * end in SaveCopy, which copies a link as a link and hands everything else to CopyContent. PutBack
 * goes the other way and uses a copy only when a rename cannot cross file systems. DurableLog cuts
 * its file back to whole lines before it appends, and InUse probes the lock that TryLock takes.
 */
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
#include "core/platform/posix_file.h"

namespace skav::undo {
namespace fs = std::filesystem;

namespace {

void CopyContent(const fs::path& from, const fs::path& to) {
    // Only a regular file has bytes to save: a FIFO or a device is refused
    // before it is opened (its open or its reads could block for ever), and
    // O_NONBLOCK guards against one put there in between.
    struct stat named {};
    // A failing stat is passed over here, because the open below then reports the error.
    if (::stat(from.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
        Fail("cannot save " + from.string() + ": not a regular file");
    }
    const PosixFile in = PosixFile::Open(from, O_RDONLY | O_NONBLOCK, 0, "cannot read");
    const struct stat st = in.Stat();
    // Asked of the open descriptor, so the answer holds for the very file that is read, whatever
    // the name points to by now.
    if (!S_ISREG(st.st_mode)) {
        Fail("cannot save " + from.string() + ": not a regular file");
    }
    const mode_t mode = st.st_mode & 07777;
    // The umask trims the mode given to open, and a file that already exists keeps its old one, so
    // fchmod sets it again after the copy.
    PosixFile out = PosixFile::Open(to, O_WRONLY | O_CREAT | O_TRUNC, mode, "cannot create");
    CopyRange(in, 0, out, 0, kToEnd);
    ::fchmod(out.fd(), mode);
    out.Flush();
    out.Close();
}

}  // namespace

DurableLog::DurableLog(const fs::path& file)
    : file_(PosixFile::Open(file, O_RDWR | O_CREAT, 0644)) {
    // Cut a torn last line: its writer died before the line reached the disk,
    // so nothing it announced was started.
    const std::uint64_t size = file_.Size();
    // Walks back to just behind the last LF. With "a\nbc" (4 bytes) keep goes 4, 3, 2 and stops
    // there, since byte 1 is the LF; a file without an LF is cut to nothing.
    std::uint64_t keep = size;
    char c = 0;
    while (keep > 0 && file_.ReadAt(&c, 1, keep - 1) == 1 && c != '\n') {
        --keep;
    }
    if (keep != size && ::ftruncate(file_.fd(), static_cast<off_t>(keep)) != 0) {
        FailErrno("cannot repair", file);
    }
    // The file is not opened with O_APPEND, so the position must be set after the cut for Append
    // to continue at the new end.
    if (::lseek(file_.fd(), 0, SEEK_END) < 0) {
        FailErrno("cannot append to", file);
    }
    // An empty file may have just been created, and then its name must reach the disk too.
    if (size == 0) {
        SyncDirectory(FolderOf(file));
    }
}

DurableLog::~DurableLog() = default;

// The caller supplies the closing LF; text without one would be cut as a torn line at the next
// open.
void DurableLog::Append(std::string_view lines) {
    file_.Write(lines);
    file_.FlushData();
}

bool DurableLog::TryLock() {
    return ::flock(file_.fd(), LOCK_EX | LOCK_NB) == 0;
}

// Tries a shared lock on a descriptor of its own, which the exclusive lock of TryLock refuses. A
// file that cannot be opened counts as not in use, and so does a failure other than EWOULDBLOCK.
bool InUse(const fs::path& file) {
    const PosixFile f(file, O_RDONLY);
    if (!f.IsOpen()) {
        return false;
    }
    return ::flock(f.fd(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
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

// A hard link shares its bytes with `from`, so it preserves them only if `from` is later replaced
// or deleted, not written in place. Any failure of link(2) leads to the copy.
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
    // The status does not follow links, so a link to a folder is copied as a link and cannot lead
    // the recursion in circles.
    if (!fs::is_directory(st)) {
        SaveCopy(from, to);
        return;
    }
    // create_directory returns false without an error when the folder exists; that is refused as
    // well, so two trees never mix.
    if (!fs::create_directory(to, ec) || ec) {
        Fail("cannot create " + to.string() + (ec ? ": " + ec.message() : std::string()));
    }
    // increment(ec) reports a read error through ec instead of throwing; the check after the loop
    // turns it into a failure.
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
            // copy_symlink does not replace an existing name, so the target has to go first.
            fs::remove(target, ec);
            SaveCopy(saved, target);
        } else {
            // The copy goes beside the target and replaces it in one rename.
            AtomicFile out(target);
            const PosixFile in = PosixFile::Open(saved, O_RDONLY, 0, "cannot read");
            CopyRange(in, 0, out.File(), 0, kToEnd);
            out.Commit();
        }
        // The saved item goes only after the target is in place; a failure to remove it is
        // ignored.
        fs::remove_all(saved, ec);
    }
    SyncDirectory(FolderOf(target));
}

std::string ReadRange(const fs::path& file, std::uint64_t offset, std::uint64_t length) {
    return PosixFile::Open(file, O_RDONLY, 0, "cannot read").ReadStringAt(length, offset);
}

void SaveRanges(const fs::path& from,
                const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges,
                const fs::path& to) {
    const PosixFile in = PosixFile::Open(from, O_RDONLY, 0, "cannot read");
    PosixFile out = PosixFile::Open(to, O_WRONLY | O_CREAT | O_TRUNC, 0600, "cannot create");
    std::uint64_t at = 0;
    for (const auto& [offset, length] : ranges) {
        // Ranges are packed without gaps: (100, 20) and (500, 30) land at 0 and 20. A short copy
        // must fail, or the later ranges would no longer lie where the sum of the lengths puts
        // them.
        const std::uint64_t copied = CopyRange(in, offset, out, at, length);
        if (copied < length) {
            Fail("cannot save " + from.string() + ": the file ends at byte " +
                 std::to_string(offset + copied));
        }
        at += length;
    }
    out.Flush();
    out.Close();
    SyncDirectory(FolderOf(to));
}

void WriteDurable(const fs::path& file, std::string_view bytes) {
    PosixFile out = PosixFile::Open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644, "cannot create");
    out.WriteAt(bytes, 0);
    out.Flush();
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
    // The whole value must be a number: "3" kills at the call with count 3, "3x" never does.
    if (*end == '\0' && wanted == count) {
        std::raise(SIGKILL);
    }
}

}  // namespace skav::undo
