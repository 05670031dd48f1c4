/*
 * Finds a name in a real folder without regard to case, mostly from listings held in memory. The
 * exact name is tried on disk first, then the index, and a plain listing serves where the index
 * cannot answer. The index applies the queued inotify events, then looks for the folder by device
 * and inode, so that all paths to one folder share a listing. A folder it does not hold is watched
 * and listed on the spot. One mutex covers the descriptor and the listings for the whole of a
 * lookup.
 */
#include "core/platform/name_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "core/platform/codepage.h"

namespace skav {
namespace fs = std::filesystem;
namespace {

// Past this number the folder unused for longest loses its watch and its listing.
constexpr std::size_t kMaxFolders = 16;
constexpr uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_UNMOUNT | IN_ONLYDIR;

// File systems whose every change reaches inotify: local ones, changed only
// through this kernel.
bool LocalFileSystem(int fd) {
    struct statfs sf {};
    if (::fstatfs(fd, &sf) != 0) {
        return false;
    }
    switch (static_cast<unsigned long>(sf.f_type)) {
        case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case F2FS_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

// The names of a folder, kept current by the events of its watch.
struct Folder {
    dev_t dev = 0;
    ino_t ino = 0;
    int wd = -1;
    // From the folded name to the exact names that share it, such as "DATA" and "data" side by
    // side. The set sorts by bytes, so its first item is the answer. No empty set may stay, as
    // Find reads the first item unchecked.
    std::map<std::string, std::set<std::string>> byFolded;

    void Add(const std::string& name) { byFolded[FoldCaseUtf8(name)].insert(name); }
    void Remove(const std::string& name) {
        const auto it = byFolded.find(FoldCaseUtf8(name));
        if (it != byFolded.end()) {
            it->second.erase(name);
            if (it->second.empty()) {
                byFolded.erase(it);
            }
        }
    }
};

class NameIndex {
public:
    ~NameIndex() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    // The folder's first name in byte order that folds to `folded`: the
    // outer nothing when the index cannot answer for the folder.
    std::optional<std::optional<std::string>> Find(const fs::path& folder,
                                                   const std::string& folded) {
        const std::lock_guard<std::mutex> lock(mutex_);
        // The descriptor is made at the first lookup. A failure is remembered and not tried again,
        // which leaves later lookups to the plain listing.
        if (fd_ < 0 && !broken_) {
            fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            broken_ = fd_ < 0;
        }
        if (broken_) {
            return std::nullopt;
        }
        // Must come before the search: changes made before this call are queued by now and have to
        // be in the listing that answers.
        Drain();
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return std::nullopt;
        }
        auto it = folders_.begin();
        while (it != folders_.end() && (it->dev != st.st_dev || it->ino != st.st_ino)) {
            ++it;
        }
        if (it == folders_.end()) {
            if (!Watch(folder)) {
                return std::nullopt;
            }
            it = folders_.begin();
            // Watch takes the key from the folder it opened, which differs from `st` when the path
            // was renamed or replaced in between. The new entry may stay, as it is right for its
            // own folder.
            if (it->dev != st.st_dev || it->ino != st.st_ino) {
                return std::nullopt;  // the path moved on meanwhile
            }
        } else {
            // Moves the entry to the front without copying it, which keeps the list in order of
            // use.
            folders_.splice(folders_.begin(), folders_, it);
            it = folders_.begin();
        }
        const auto found = it->byFolded.find(folded);
        if (found == it->byFolded.end()) {
            return std::optional<std::string>();
        }
        return std::optional<std::string>(*found->second.begin());
    }

private:
    // Watches the folder first, then lists it, so that no change is missed:
    // an event of a change the listing already holds, applied again, leaves
    // the same names (the last event of a name tells whether it is there).
    bool Watch(const fs::path& folder) {
        const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0) {
            return false;
        }
        struct stat st {};
        if (::fstat(dirFd, &st) != 0 || !LocalFileSystem(dirFd)) {
            ::close(dirFd);
            return false;
        }
        // Going through the open descriptor ties the watch to the very folder that is listed
        // below, even when its path names another one by now.
        const std::string self = "/proc/self/fd/" + std::to_string(dirFd);
        const int wd = ::inotify_add_watch(fd_, self.c_str(), kWatchMask);
        if (wd < 0) {
            ::close(dirFd);
            return false;
        }
        // The kernel gives the same watch number again for a folder already watched. Two entries
        // with one number must not stay, because Apply updates only the first it finds.
        for (auto it = folders_.begin(); it != folders_.end(); ++it) {
            if (it->wd == wd) {  // the same folder under another key: start anew
                folders_.erase(it);
                break;
            }
        }
        Folder entry;
        entry.dev = st.st_dev;
        entry.ino = st.st_ino;
        entry.wd = wd;
        // From here `dir` owns the descriptor and closedir closes it; only when this call fails is
        // it still ours to close.
        DIR* dir = ::fdopendir(dirFd);
        if (dir == nullptr) {
            ::close(dirFd);
            ::inotify_rm_watch(fd_, wd);
            return false;
        }
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared again after each name because Add may have set it.
        errno = 0;
        while (const dirent* d = ::readdir(dir)) {
            if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) {
                entry.Add(d->d_name);
            }
            errno = 0;
        }
        const bool failed = errno != 0;
        ::closedir(dir);
        // Half a listing would report names as absent that are there, so it is dropped with its
        // watch.
        if (failed) {
            ::inotify_rm_watch(fd_, wd);
            return false;
        }
        folders_.push_front(std::move(entry));
        while (folders_.size() > kMaxFolders) {
            ::inotify_rm_watch(fd_, folders_.back().wd);
            folders_.pop_back();
        }
        return true;
    }

    // Applies the events queued so far.
    void Drain() {
        // The events are read in place, hence the alignment.
        alignas(inotify_event) char buffer[16384];
        while (true) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                return;  // EAGAIN: nothing more queued
            }
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                // Each event is followed by `len` bytes of name, padding included, so the next one
                // starts after both.
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                Apply(*e);
            }
        }
    }

    void Apply(const inotify_event& e) {
        // Events were lost and nothing tells for which folders, so every listing goes. The next
        // lookup in a folder watches and lists it anew.
        if ((e.mask & IN_Q_OVERFLOW) != 0) {
            for (const Folder& f : folders_) {
                ::inotify_rm_watch(fd_, f.wd);
            }
            folders_.clear();
            return;
        }
        auto it = folders_.begin();
        while (it != folders_.end() && it->wd != e.wd) {
            ++it;
        }
        // Events of a watch already removed can still be in the queue.
        if (it == folders_.end()) {
            return;
        }
        // No further events will come for this folder, so its listing could no longer be kept
        // current.
        if ((e.mask & (IN_DELETE_SELF | IN_UNMOUNT | IN_IGNORED)) != 0) {
            folders_.erase(it);
            return;
        }
        if (e.len == 0) {
            return;
        }
        const std::string name(e.name);
        if ((e.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
            it->Add(name);
        } else if ((e.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
            it->Remove(name);
        }
    }

    std::mutex mutex_;
    int fd_ = -1;
    bool broken_ = false;
    std::list<Folder> folders_;  // the last used first
};

NameIndex& Index() {
    static NameIndex index;
    return index;
}

}  // namespace

std::optional<std::string> FindNameOnDisk(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    // The exact name wins even over one that sorts earlier: with "DATA" and "data" there, "data"
    // gives "data", while "Data" gives "DATA".
    if (fs::symlink_status(folder / name, ec).type() != fs::file_type::not_found && !ec) {
        return name;
    }
    const std::string folded = FoldCaseUtf8(name);
    // An answer that holds no name is final too: the folder is known to have none. Only the outer
    // nothing leads to the listing below.
    if (auto answer = Index().Find(folder, folded)) {
        return *answer;
    }
    std::optional<std::string> best;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string candidate = it->path().filename().string();
        if (FoldCaseUtf8(candidate) == folded && (!best || candidate < *best)) {
            best = std::move(candidate);
        }
    }
    return best;
}

}  // namespace skav
