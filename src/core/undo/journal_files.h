#pragma once
// File work shared by the journal writer and undo: appending durable lines,
// saving copies that have reached the disk, moving saved files back, and the
// abort points the crash tests use.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/platform/posix_file.h"

namespace skav::undo {

// An append-only text file; every Append is flushed to the disk before it
// returns. A torn last line left by an interrupted writer is cut off on open.
class DurableLog {
public:
    DurableLog() = default;
    explicit DurableLog(const std::filesystem::path& file);
    ~DurableLog();
    DurableLog(const DurableLog&) = delete;
    DurableLog& operator=(const DurableLog&) = delete;

    bool IsOpen() const { return file_.IsOpen(); }
    void Append(std::string_view lines);
    // An exclusive lock held while this object lives (released by the system
    // when the process dies); false when another process holds it.
    bool TryLock();

private:
    PosixFile file_;
};

// True while some process holds the lock of a DurableLog on `file`.
bool InUse(const std::filesystem::path& file);

// Copies the regular file (or the symlink itself) `from` to the new file `to`
// with its permissions, flushed to the disk together with its folder entry.
void SaveCopy(const std::filesystem::path& from, const std::filesystem::path& to);
// A second name for `from` at `to` (a hard link), or a copy where links do not
// work (another file system). Flushed like SaveCopy.
void SaveLink(const std::filesystem::path& from, const std::filesystem::path& to);
// Copies a file or a whole folder tree, flushed like SaveCopy.
void SaveTree(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves the saved item `saved` to `target`, replacing a file there: a rename,
// or a copy and removal across file systems. The target's folder entry is
// flushed.
void PutBack(const std::filesystem::path& saved, const std::filesystem::path& target);

// Reads `length` bytes at `offset` (fewer at the end of the file).
std::string ReadRange(const std::filesystem::path& file, std::uint64_t offset,
                      std::uint64_t length);

// The bytes of `ranges` (offset, length) of `from`, one after the other, into
// the new file `to`, flushed like SaveCopy.
void SaveRanges(const std::filesystem::path& from,
                const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges,
                const std::filesystem::path& to);

// The bytes of a small file, flushed to the disk with its folder entry.
void WriteDurable(const std::filesystem::path& file, std::string_view bytes);

// Crash-test seam: when the environment variable `variable` holds the number
// `count`, the process kills itself with SIGKILL (no clean-up runs). Used with
// SKAV_UNDO_ABORT_BEFORE and SKAV_UNDO_ABORT_AT (before / after the record of
// the n-th journaled change) and SKAV_UNDO_ABORT_UNDO (after the n-th undo
// step, before it is marked done).
void AbortPoint(const char* variable, std::uint64_t count);

}  // namespace skav::undo
