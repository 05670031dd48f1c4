#include "cli/inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/error.h"

namespace skav::cli {
namespace {

[[noreturn]] void Refuse(const std::string& path, int error) {
    // The C library's English text, whatever the locale says.
    throw InputError(path + ": " + std::generic_category().message(error));
}

}  // namespace

void RequireInputFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        Refuse(path, errno);
    }
    if (S_ISDIR(st.st_mode)) {
        Refuse(path, EISDIR);
    }
    // Opened without waiting, so that a FIFO cannot block the check; the
    // command itself decides what it accepts beyond a readable file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        Refuse(path, errno);
    }
    ::close(fd);
}

void RequireInputFolder(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        Refuse(path, errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        Refuse(path, ENOTDIR);
    }
}

}  // namespace skav::cli
