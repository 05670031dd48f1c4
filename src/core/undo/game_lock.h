#pragma once
// One writer per game folder. Every run that changes a game folder or its
// journals (an install, a script run, an undo, a prune) holds an exclusive
// flock(2) on the game folder itself for as long as it works; a plan holds a
// shared one, so that it never reads a change half made. The folder's own
// descriptor carries the lock: nothing is written to take it, the system
// drops it when the process dies, and two names of one folder (a link to it)
// lock the same thing.
//
// The holder of a lock is found in /proc/locks (its process id) and
// /proc/PID/cmdline (its command line), for the message that names it.

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "core/error.h"
#include "core/platform/posix_file.h"

namespace skav::undo {

enum class LockMode { Shared, Exclusive };
enum class LockWait { No, Yes };

struct LockHolder {
    long Pid = 0;
    std::string Command;  // its arguments joined by blanks; bytes as the system has them
};

// Another process holds the game folder's lock.
class GameFolderBusy : public Error {
public:
    GameFolderBusy(std::string message, std::filesystem::path folder,
                   std::optional<LockHolder> holder)
        : Error(std::move(message)), Folder(std::move(folder)), Holder(std::move(holder)) {}
    std::filesystem::path Folder;
    std::optional<LockHolder> Holder;  // unknown when /proc does not tell
};

// The window's text for a busy game folder (UTF-8: the holder's command line as
// the system has it).
std::string BusyMessageGerman(const GameFolderBusy& busy);

// A process holding a lock on `folder`: another one than this, when one does.
std::optional<LockHolder> FindLockHolder(const std::filesystem::path& folder);

// How to take the lock when another process holds it.
struct LockRequest {
    LockWait Wait = LockWait::No;
    // Told the holder before waiting.
    std::function<void(const GameFolderBusy&)> Waiting;
    // Ends a wait: Take then throws LockWaitStopped.
    std::stop_token Stop;
};

class LockWaitStopped : public Error {
public:
    using Error::Error;
};

class GameFolderLock {
public:
    // Holds nothing.
    GameFolderLock() = default;
    GameFolderLock(GameFolderLock&&) noexcept = default;
    GameFolderLock& operator=(GameFolderLock&&) noexcept = default;

    // Takes the lock of `gameFolder`. When another process holds it, throws
    // GameFolderBusy, or with LockWait::Yes tells `Waiting` and waits until
    // the lock is free (or `Stop` is requested). A folder that cannot be
    // opened throws Error; one whose file system has no locks is taken as
    // free.
    static GameFolderLock Take(const std::filesystem::path& gameFolder, LockMode mode,
                               const LockRequest& request);

    bool Held() const { return folder_.IsOpen(); }

private:
    PosixFile folder_;
};

}  // namespace skav::undo
