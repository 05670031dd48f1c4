#pragma once
// A FIFO for tests of readers that must never open one: while the watch runs,
// a thread keeps trying to open the FIFO's writing end without blocking,
// which succeeds only while someone holds its reading end. Such a reader is
// let go at once (it reads end of file), so a faulty reader ends instead of
// hanging, and Opened() tells that it happened.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace skav::test {

class FifoWatch {
public:
    explicit FifoWatch(const std::filesystem::path& fifo) : fifo_(fifo) {
        if (::mkfifo(fifo.c_str(), 0600) != 0) {
            throw std::runtime_error("cannot make the FIFO " + fifo.string());
        }
        thread_ = std::thread([this] {
            while (!stop_) {
                const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    opened_ = true;
                    ::close(fd);
                }
                std::this_thread::yield();
            }
        });
    }
    ~FifoWatch() { Stop(); }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    // Ends the watch; true when some reader opened the FIFO meanwhile.
    bool Stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        return opened_;
    }

private:
    std::filesystem::path fifo_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

}  // namespace skav::test
