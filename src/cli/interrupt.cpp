/*
 * Turns SIGINT and SIGTERM into a stop token by way of a pipe. The handler only writes the
 * signal's number; a watcher thread reads it and does what a handler must not, such as printing
 * and requesting the stop. The pipe's write end is shared through one global, so only one
 * StopOnSignals may live at a time.
 */
#include "cli/interrupt.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace skav::cli {

namespace {

int g_wakeFd = -1;

// Async-signal-safe: only hands the signal's number to the watcher thread.
void OnSignal(int sig) {
    // write may change errno, which the interrupted code could be about to test.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_wakeFd, &byte, 1);
    errno = saved;
}

}  // namespace

StopOnSignals::StopOnSignals() {
    if (::pipe2(pipe_, O_CLOEXEC) != 0) {
        return;  // no stop requests; the signals keep their default
    }
    // Descriptor and watcher are ready before the handlers are installed, so no signal finds the
    // pipe unset.
    g_wakeFd = pipe_[1];
    watcher_ = std::thread([this] {
        unsigned char byte = 0;
        while (true) {
            const ssize_t n = ::read(pipe_[0], &byte, 1);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n != 1 || byte == 0) {
                return;  // the object goes
            }
            if (signal_.load() == 0) {
                signal_.store(byte);
                std::fputs("skav-cli: stopping at the next safe point (again to quit at once)\n",
                           stderr);
                stop_.request_stop();
            } else {
                // With the default action back, raise ends the whole process, though it runs on
                // the watcher thread.
                std::signal(byte, SIG_DFL);
                std::raise(byte);
            }
        }
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

StopOnSignals::~StopOnSignals() {
    if (pipe_[1] < 0) {
        return;
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // No signal has the number 0, so this byte can only mean that the watcher should return.
    const unsigned char quit = 0;
    [[maybe_unused]] const ssize_t n = ::write(pipe_[1], &quit, 1);
    watcher_.join();
    g_wakeFd = -1;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void GuardStandardStreams() {
    // Goes upwards because open takes the lowest free number, which is then normally fd itself.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) {
                ::dup2(opened, fd);
                ::close(opened);
            }
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace skav::cli
