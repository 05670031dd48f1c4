#include "support/kill_at_call.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string_view>

namespace skav::test::kill_at_call {
namespace fs = std::filesystem;

namespace {

// Runs `args` with standard output and error thrown away; the exit status,
// or 128 + the signal that ended it.
int Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& s : args) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // LeakSanitizer cannot work under ptrace and fails the traced program
        // at its exit; the other sanitizers stay on in a sanitizer build.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan != nullptr ? asan : "") +
                                    (asan != nullptr ? ":" : "") + "detect_leaks=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One line of a log of `strace -f`: "PID  name(args) = result", a first half
// "PID  name(args <unfinished ...>", a second half "PID  <... name
// resumed>args) = result", or a note ("PID  +++ killed by SIGKILL +++").
struct LogLine {
    long pid = 0;
    std::string rest;  // after the pid and its padding
};

bool ParseLogLine(const std::string& line, LogLine& out) {
    char* end = nullptr;
    out.pid = std::strtol(line.c_str(), &end, 10);
    if (end == line.c_str()) {
        return false;
    }
    std::size_t at = static_cast<std::size_t>(end - line.c_str());
    while (at < line.size() && line[at] == ' ') {
        ++at;
    }
    out.rest = line.substr(at);
    return true;
}

constexpr std::string_view kUnfinished = " <unfinished ...>";

// The name of a call that starts on this line, or "".
std::string StartedCall(const std::string& rest) {
    const std::size_t paren = rest.find('(');
    if (paren == std::string::npos || paren == 0) {
        return "";
    }
    for (std::size_t i = 0; i < paren; ++i) {
        const char c = rest[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
            return "";
        }
    }
    return rest.substr(0, paren);
}

// The arguments split at the commas outside brackets and strings.
std::vector<std::string> SplitArgs(std::string_view s) {
    std::vector<std::string> args;
    std::string cur;
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quoted) {
            cur += c;
            if (c == '\\' && i + 1 < s.size()) {
                cur += s[++i];
            } else if (c == '"') {
                quoted = false;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '(' || c == '[' || c == '{' || c == '<') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}' || c == '>') {
            --depth;
        } else if (c == ',' && depth == 0) {
            args.push_back(cur);
            cur.clear();
            if (i + 1 < s.size() && s[i + 1] == ' ') {
                ++i;
            }
            continue;
        }
        cur += c;
    }
    if (!cur.empty()) {
        args.push_back(cur);
    }
    return args;
}

// What stays the same from run to run: the call's name and its first
// arguments (for a write only the descriptor: the bytes may hold the time),
// without descriptor numbers (threads open files in any order), addresses,
// pipe numbers and the random part of a mkdtemp name.
std::string Signature(const std::string& name, const std::string& whole) {
    std::string args = whole.substr(name.size() + 1);
    // A call killed as it is entered may show as "ioctl(1, TCGETS <unfinished ...>) = ?".
    if (const std::size_t cut = args.find(kUnfinished); cut != std::string::npos) {
        args.resize(cut);
    } else if (const std::size_t eq = args.rfind(" = "); eq != std::string::npos) {
        args.resize(eq);
        while (!args.empty() && args.back() == ' ') {
            args.pop_back();
        }
        if (!args.empty() && args.back() == ')') {
            args.pop_back();
        }
    }
    const std::vector<std::string> split = SplitArgs(args);
    const bool write = name == "write" || name == "pwrite64" || name == "writev" ||
                       name == "pwritev" || name == "pwritev2";
    const std::size_t keep = write ? 1 : 2;
    std::string kept;
    for (std::size_t i = 0; i < split.size() && i < keep; ++i) {
        kept += (i == 0 ? "" : ", ") + split[i];
    }
    std::string sig = name + "(";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const char c = kept[i];
        const bool argStart = i == 0 || kept[i - 1] == ' ' || kept[i - 1] == '[';
        if (argStart && c >= '0' && c <= '9') {
            std::size_t j = i;
            while (j < kept.size() && kept[j] >= '0' && kept[j] <= '9') {
                ++j;
            }
            if (j < kept.size() && kept[j] == '<') {
                i = j - 1;  // a descriptor number
                continue;
            }
        }
        if (c == '0' && i + 1 < kept.size() && kept[i + 1] == 'x') {
            sig += "0x";
            i += 2;
            while (i < kept.size() && std::isxdigit(static_cast<unsigned char>(kept[i]))) {
                ++i;
            }
            --i;
            continue;
        }
        if (c == ':' && kept.compare(i + 1, 1, "[") == 0) {
            sig += ":[]";  // a pipe's or a socket's inode number
            i = kept.find(']', i);
            if (i == std::string::npos) {
                break;
            }
            continue;
        }
        sig += c;
        if (kept.compare(i + 1, 5, ".new-") == 0) {
            sig += ".new-XXXXXX";
            i += 5 + 6;
        }
    }
    return sig;
}

// The calls of the log's first process (the program strace started), each
// whole: a call cut in two by another thread's is joined again.
std::vector<Call> MainCalls(const fs::path& log, bool& killed) {
    std::ifstream in(log);
    std::vector<Call> calls;
    std::map<std::string, std::size_t> counts;
    long main = 0;
    killed = false;
    for (std::string line; std::getline(in, line);) {
        LogLine l;
        if (!ParseLogLine(line, l)) {
            continue;
        }
        if (main == 0) {
            main = l.pid;
        }
        if (l.rest.rfind("+++ killed by SIGKILL", 0) == 0) {
            killed = true;
        }
        if (l.pid != main) {
            continue;
        }
        if (l.rest.rfind("<... ", 0) == 0) {
            const std::size_t resumed = l.rest.find(" resumed>");
            if (resumed != std::string::npos && !calls.empty() &&
                calls.back().line.ends_with(kUnfinished)) {
                Call& c = calls.back();
                c.line.resize(c.line.size() - kUnfinished.size());
                c.line += l.rest.substr(resumed + 9);
            }
            continue;
        }
        const std::string name = StartedCall(l.rest);
        if (name.empty()) {
            continue;
        }
        Call c;
        c.name = name;
        c.nth = ++counts[name];
        c.line = l.rest;
        calls.push_back(std::move(c));
    }
    for (Call& c : calls) {
        c.signature = Signature(c.name, c.line);
    }
    return calls;
}

std::vector<std::string> WithStrace(std::vector<std::string> options,
                                    const std::vector<std::string>& argv) {
    options.insert(options.begin(), "strace");
    options.emplace_back("--");
    options.insert(options.end(), argv.begin(), argv.end());
    return options;
}

}  // namespace

bool Available() {
    return Run({"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=openat", "-e",
                "inject=openat:signal=SIGKILL:when=1", "true"}) == 128 + SIGKILL;
}

int Trace(const std::vector<std::string>& argv, const fs::path& log, std::vector<Call>& calls) {
    const int status = Run(WithStrace({"-f", "-qq", "-y", "-o", log.string()}, argv));
    bool killed = false;
    calls = MainCalls(log, killed);
    return status;
}

std::string KillAt(const std::vector<std::string>& argv, const Call& call, const fs::path& log) {
    // strace keeps the count in 16 bits.
    if (call.nth > 65535) {
        return "strace cannot count to call " + std::to_string(call.nth) + " of " + call.name;
    }
    const int status = Run(
        WithStrace({"-f", "-qq", "-y", "-o", log.string(), "-e", "trace=execve," + call.name, "-e",
                    "inject=" + call.name + ":signal=SIGKILL:when=" + std::to_string(call.nth)},
                   argv));
    bool killed = false;
    const std::vector<Call> calls = MainCalls(log, killed);
    const Call* last = nullptr;
    for (const Call& c : calls) {
        if (c.name == call.name) {
            last = &c;
        }
    }
    if (!killed || status != 128 + SIGKILL) {
        return "not killed (exit status " + std::to_string(status) + ")";
    }
    if (last == nullptr || last->nth != call.nth) {
        return "killed elsewhere: the main thread made " +
               std::to_string(last == nullptr ? 0 : last->nth) + " calls of " + call.name;
    }
    if (!last->line.ends_with(kUnfinished) && !last->line.ends_with(" = ?")) {
        return "killed elsewhere: the main thread's call ended: " + last->line;
    }
    if (last->signature != call.signature) {
        return "killed at another call: " + last->line;
    }
    return "";
}

bool ChangesNoFile(const Call& call) {
    // Reads, stats and listings; memory, signals, clocks and threads. The
    // exit too: a kill there leaves what the finished command leaves.
    static constexpr std::string_view kNone =
        ",read,pread64,readv,preadv,preadv2,lseek,newfstatat,fstat,stat,lstat,statx,statfs,"
        "fstatfs,getdents64,readlink,readlinkat,access,faccessat,faccessat2,getcwd,fcntl,"
        "fadvise64,poll,ppoll,wait4,dup,dup2,dup3,pipe2,"
        "futex,mmap,munmap,mremap,brk,mprotect,madvise,rt_sigprocmask,rt_sigaction,sigaltstack,"
        "clock_gettime,clock_nanosleep,nanosleep,gettimeofday,getrandom,sched_yield,"
        "sched_getaffinity,uname,prlimit64,sysinfo,getrusage,times,prctl,capget,"
        "getpid,gettid,getppid,getuid,geteuid,getgid,getegid,set_robust_list,rseq,"
        "set_tid_address,arch_prctl,clone,clone3,exit,exit_group,";
    if (kNone.find("," + call.name + ",") != std::string_view::npos) {
        return true;
    }
    if (call.name == "openat" || call.name == "open") {
        return call.line.find("O_CREAT") == std::string::npos &&
               call.line.find("O_TRUNC") == std::string::npos;
    }
    return false;
}

}  // namespace skav::test::kill_at_call
