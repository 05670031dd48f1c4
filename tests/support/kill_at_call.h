#pragma once
// Kills a command with SIGKILL as it enters one chosen system call.
//
// Trace runs the command once under strace and lists the calls of its main
// thread in order. KillAt runs it again under strace's fault injection
// (`inject=NAME:signal=SIGKILL:when=N`), which raises SIGKILL as the thread
// enters its N-th call of NAME. A fatal signal pending at the syscall-entry
// stop makes the kernel skip the call, so the files hold exactly what the
// calls before it did: no clean-up, no destructor runs.
//
// strace counts the calls of each thread apart, and a worker thread could
// reach its own N-th call of that name first: KillAt reads the log of the
// kill run and says where the kill really came, so that a run that went
// another way than the traced one fails instead of passing untested.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace skav::test::kill_at_call {

// True when strace can trace a child and inject signals here.
bool Available();

struct Call {
    std::string name;       // "openat"
    std::size_t nth = 0;    // which call of that name in the main thread, from 1
    std::string line;       // as strace -y shows it, descriptors with their paths
    std::string signature;  // the line without its result, addresses and descriptor numbers
};

// Runs `argv` (its output thrown away) under strace, the log in `log`, and
// returns its exit status; the main thread's calls go to `calls`.
int Trace(const std::vector<std::string>& argv, const std::filesystem::path& log,
          std::vector<Call>& calls);

// Runs `argv` and kills it as its main thread enters `call`. "" when it was
// killed there; else what happened instead.
std::string KillAt(const std::vector<std::string>& argv, const Call& call,
                   const std::filesystem::path& log);

// True for calls that change no file and no folder (reads, stats, listings,
// memory and signal bookkeeping, opens that create nothing and truncate
// nothing): a kill as one of them is entered leaves the same files as a kill
// at the next call.
bool ChangesNoFile(const Call& call);

}  // namespace skav::test::kill_at_call
