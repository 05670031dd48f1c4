/*
 * Builds one sh command line from quoted parts, runs it with popen and reads standard output from
 * the pipe, while standard error goes to a scratch file that is read back once the child has
 * ended.
 */
#include "support/run_command.h"

#include <sys/wait.h>

#include <csignal>
#include <cstdio>

#include "support/temp_dir.h"

namespace skav::test {

std::string ShellQuote(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) {
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
        // escaped quote and opens a new string: a'b becomes 'a'\''b'.
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

CommandResult RunCommand(const std::string& program, const std::vector<std::string>& args,
                         const std::string& prefix) {
    const TempDir scratch;
    std::string cmd = prefix.empty() ? ShellQuote(program) : prefix + " " + ShellQuote(program);
    for (const std::string& a : args) {
        cmd += " " + ShellQuote(a);
    }
    cmd += " 2>" + ShellQuote((scratch / "stderr").string());
    CommandResult r;
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return r;
    }
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) {
        r.out.append(buf, n);
    }
    const int status = ::pclose(p);
    r.killed = (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
               (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = ReadFile(scratch / "stderr");
    return r;
}

}  // namespace skav::test
