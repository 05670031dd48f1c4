#pragma once
// Power-cut crash states of one command.
//
// The command runs under strace, which logs every file-system call it makes,
// its threads' and glibc's own included, with the bytes of each write. The log
// is replayed against a model of a POSIX file system that says what a power
// cut may keep:
//   - a file holds every write made before its last completed fsync or
//     fdatasync, plus any subset of the writes made after it (a file never
//     flushed may lose all of them);
//   - a creation, rename, unlink, mkdir or rmdir is durable once the folder
//     holding it was flushed (both folders, for a rename between two), and may
//     be lost before; a later one never survives an earlier one's loss in the
//     same folder;
//   - sync_file_range guarantees nothing.
// A crash may come at any moment, so the states are those just before each
// barrier (a flush of a file or a folder) and after the command's end: for
// each, every subset of a file's pending writes when there are at most 8, else
// their prefixes and 64 random subsets (fixed seed), and every cut of a
// folder's pending changes. States that lay out the same bytes are checked
// once.
//
// strace rather than an LD_PRELOAD shim: it sees the calls glibc makes inside
// itself (mkstemp's open, the C++ streams' writes), which a shim cannot wrap,
// and the command under test runs unchanged. Calls the model does not know
// that touch the watched folder (links, writev of a mapped file, ...) fail the
// replay rather than being skipped.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace skav::test::power_cut {

// True when strace can trace a child here (it is installed and ptrace is allowed).
bool RecorderAvailable();

// Absolute path -> file bytes, or nullopt for a folder.
using Image = std::map<std::string, std::optional<std::string>>;

// Everything under `root` (which must be canonical), folders included.
Image ImageOf(const std::filesystem::path& root);

// Runs `argv` under strace (paths in the arguments absolute) and returns its
// exit status; the log goes to `log`.
int Record(const std::vector<std::string>& argv, const std::filesystem::path& log);

struct Counts {
    std::size_t barriers = 0;  // crash points: barriers of the run, plus its end
    std::size_t states = 0;    // distinct crash states handed to the check
    // The checked files after the command once everything it did not flush is
    // lost: what a command that reported success must have made durable.
    Image durable;
};

// Replays `log` from the files under `watched` as `before` holds them, and
// calls `check` with each distinct crash state of the files under `checked`
// (`watched` or a folder inside it; the image holds only those, and only their
// pending changes make states). `check` returns "" when the state is good,
// else what is wrong with it; the replay goes on. Returns the counts and the
// failures (the first few, with the barrier they belong to) in `failures`.
Counts ForEachCrashState(const std::filesystem::path& log, const std::filesystem::path& watched,
                         const std::filesystem::path& checked, const Image& before,
                         const std::function<std::string(const Image&)>& check,
                         std::vector<std::string>& failures);

// Replaces everything under `root` by the part of `image` under it.
void LayOut(const Image& image, const std::filesystem::path& root);

}  // namespace skav::test::power_cut
