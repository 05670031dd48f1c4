#pragma once
// Runs a program through the shell, as a person or a script would, and
// collects what it printed and how it ended.

#include <string>
#include <vector>

namespace skav::test {

// `arg` in single quotes for sh.
std::string ShellQuote(const std::string& arg);

struct CommandResult {
    int code = -1;        // the exit code; -1 when it did not exit
    bool killed = false;  // ended by SIGKILL (or a shell reporting 128 + SIGKILL)
    std::string out;      // standard output
    std::string err;      // standard error
};

// `program` with `args`, each quoted, after `prefix` (say "env X=1"), given
// to sh as it is.
CommandResult RunCommand(const std::string& program, const std::vector<std::string>& args,
                         const std::string& prefix = {});

}  // namespace skav::test
