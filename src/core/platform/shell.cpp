#include "core/platform/shell.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace skav {
namespace fs = std::filesystem;

namespace {

bool IsExecutableFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0;
}

// What the child of fork may do is limited to async-signal-safe calls, so
// everything is prepared before it.
struct Prepared {
    std::string program;
    std::vector<std::string> args;
    std::vector<char*> argv;
};

std::optional<Prepared> Prepare(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        return std::nullopt;
    }
    const auto program = FindProgram(argv[0]);
    if (!program) {
        return std::nullopt;
    }
    Prepared p{program->string(), argv, {}};
    for (std::string& a : p.args) {
        p.argv.push_back(a.data());
    }
    p.argv.push_back(nullptr);
    return p;
}

// In the child: standard streams to /dev/null, then exec. Reports errno on
// `errorFd` when exec fails. Between fork and exec only async-signal-safe
// calls may run, so the descriptors here are raw rather than PosixFile.
[[noreturn]] void ExecChild(const Prepared& p, int errorFd) {
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0) {
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
        if (devNull > 2) {
            close(devNull);
        }
    }
    execv(p.program.c_str(), p.argv.data());
    const int err = errno;
    [[maybe_unused]] const auto n = write(errorFd, &err, sizeof err);
    _exit(127);
}

// True when the exec behind `readFd` worked: the pipe closes (close-on-exec)
// without a byte.
bool ExecWorked(int readFd) {
    int err = 0;
    ssize_t n;
    do {
        n = read(readFd, &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    close(readFd);
    return n == 0;
}

pid_t WaitFor(pid_t pid, int* status) {
    pid_t r;
    do {
        r = waitpid(pid, status, 0);
    } while (r < 0 && errno == EINTR);
    return r;
}

}  // namespace

std::optional<fs::path> FindProgram(std::string_view name, std::string_view searchPath) {
    if (name.empty()) {
        return std::nullopt;
    }
    if (name.find('/') != std::string_view::npos) {
        fs::path p{std::string(name)};
        return IsExecutableFile(p) ? std::optional<fs::path>(p) : std::nullopt;
    }
    std::string path(searchPath);
    if (path.empty()) {
        const char* env = std::getenv("PATH");
        path = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t colon = path.find(':', start);
        if (colon == std::string::npos) {
            colon = path.size();
        }
        const std::string dir = path.substr(start, colon - start);
        if (!dir.empty()) {  // an empty entry would mean the working folder: never used
            fs::path candidate = fs::path(dir) / std::string(name);
            if (IsExecutableFile(candidate)) {
                return candidate;
            }
        }
        start = colon + 1;
    }
    return std::nullopt;
}

bool StartDetached(const std::vector<std::string>& argv) {
    const auto p = Prepare(argv);
    if (!p) {
        return false;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    // Double fork: the middle child starts a session and exits at once, so the
    // program is adopted by init and this process has nothing left to reap.
    const pid_t middle = fork();
    if (middle < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (middle == 0) {
        close(fds[0]);
        setsid();
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            ExecChild(*p, fds[1]);
        }
        if (grandchild < 0) {
            const int err = errno;
            [[maybe_unused]] const auto n = write(fds[1], &err, sizeof err);
        }
        _exit(0);
    }
    close(fds[1]);
    int status = 0;
    WaitFor(middle, &status);
    return ExecWorked(fds[0]);
}

int RunAndWait(const std::vector<std::string>& argv) {
    const auto p = Prepare(argv);
    if (!p) {
        return -1;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (child == 0) {
        close(fds[0]);
        ExecChild(*p, fds[1]);
    }
    close(fds[1]);
    const bool started = ExecWorked(fds[0]);
    int status = 0;
    if (WaitFor(child, &status) != child || !started || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

bool ShellOpen(std::string_view target, std::string_view opener) {
    if (target.empty()) {
        return false;
    }
    std::string arg(target);
    if (arg.front() == '-') {
        arg = "./" + arg;
    }
    return StartDetached({std::string(opener), arg});
}

}  // namespace skav
