#include "core/undo/game_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "core/platform/posix_file.h"

namespace skav::undo {
namespace fs = std::filesystem;

namespace {

// A file of /proc whole; empty when it cannot be read (a process that has
// just ended).
std::string ProcText(const std::string& path) {
    try {
        const PosixFile file = PosixFile::Open(path, O_RDONLY);
        return file.IsOpen() ? file.ReadToEnd() : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

// A line of /proc/locks: "1: FLOCK  ADVISORY  WRITE 4242 fe:00:10953315 0 EOF"
// (blocked waiters carry "->" after the number). The device is
// "major:minor" in hex, the inode decimal.
std::optional<long> HolderPid(const std::string& line, const std::string& key) {
    std::istringstream in(line);
    std::string number;
    std::string kind;
    in >> number >> kind;
    if (kind == "->" || kind != "FLOCK") {
        return std::nullopt;
    }
    std::string advisory;
    std::string access;
    long pid = 0;
    std::string id;
    if (!(in >> advisory >> access >> pid >> id) || id != key || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

std::string CommandOf(long pid) {
    std::string bytes = ProcText("/proc/" + std::to_string(pid) + "/cmdline");
    while (!bytes.empty() && bytes.back() == '\0') {
        bytes.pop_back();
    }
    for (char& c : bytes) {
        if (c == '\0') {
            c = ' ';
        }
    }
    constexpr std::size_t kLongest = 300;
    if (bytes.size() > kLongest) {
        bytes.resize(kLongest);
        bytes += "...";
    }
    return bytes;
}

std::string Describe(const std::optional<LockHolder>& holder) {
    if (!holder) {
        return "another process";
    }
    return "process " + std::to_string(holder->Pid) +
           (holder->Command.empty() ? std::string() : " (" + holder->Command + ")");
}

}  // namespace

std::optional<LockHolder> FindLockHolder(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        return std::nullopt;
    }
    char key[64];
    std::snprintf(key, sizeof key, "%02x:%02x:%llu", ::major(st.st_dev), ::minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::istringstream locks(ProcText("/proc/locks"));
    std::string line;
    const long self = static_cast<long>(::getpid());
    std::optional<LockHolder> found;
    while (std::getline(locks, line)) {
        if (const auto pid = HolderPid(line, key)) {
            LockHolder h{*pid, CommandOf(*pid)};
            if (*pid != self) {
                return h;
            }
            found = std::move(h);
        }
    }
    return found;
}

std::string BusyMessageGerman(const GameFolderBusy& busy) {
    std::string who;
    if (busy.Holder) {
        who = " (Prozess " + std::to_string(busy.Holder->Pid) +
              (busy.Holder->Command.empty() ? std::string() : ": " + busy.Holder->Command) + ")";
    }
    return "In diesen Spielordner installiert gerade ein anderes Programm" + who +
           ". Bitte warten Sie, bis es fertig ist, und versuchen Sie es dann noch einmal.";
}

GameFolderLock GameFolderLock::Take(const fs::path& gameFolder, LockMode mode,
                                    const LockRequest& request) {
    GameFolderLock lock;
    lock.folder_ = PosixFile(gameFolder, O_RDONLY | O_DIRECTORY);
    if (!lock.folder_.IsOpen()) {
        FailErrno("cannot open the game folder", gameFolder);
    }
    const int how = mode == LockMode::Shared ? LOCK_SH : LOCK_EX;
    // The holder is looked up after the refusal; one that ended in between
    // leaves no line in /proc/locks, and then the lock is tried again, so a
    // refusal always names a process that held the folder.
    constexpr int kTries = 20;
    std::optional<LockHolder> holder;
    for (int attempt = 0; attempt < kTries && !holder; ++attempt) {
        if (::flock(lock.folder_.fd(), how | LOCK_NB) == 0) {
            return lock;
        }
        if (errno != EWOULDBLOCK) {
            // A file system without locks (some network shares): nothing to
            // hold, and nothing another program could hold either.
            return lock;
        }
        holder = FindLockHolder(gameFolder);
        if (!holder) {
            ::usleep(1000);
        }
    }
    const GameFolderBusy busy(
        "the game folder " + gameFolder.string() + " is in use by " + Describe(holder), gameFolder,
        holder);
    if (request.Wait == LockWait::No) {
        throw busy;
    }
    if (request.Waiting) {
        request.Waiting(busy);
    }
    // Polled, so that a stop request ends the wait.
    while (::flock(lock.folder_.fd(), how | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            FailErrno("cannot lock the game folder", gameFolder);
        }
        if (request.Stop.stop_requested()) {
            throw LockWaitStopped("stopped while waiting for the game folder " +
                                  gameFolder.string());
        }
        ::usleep(50 * 1000);
    }
    return lock;
}

}  // namespace skav::undo
