/*
 * Fills a buffer with deciphered bytes on a worker thread while readers follow close behind. The
 * buffer gets its full size in the constructor and never grows, so pointers into it stay valid.
 * Run advances done_ after each piece, and WaitBeyond sleeps on that counter.
 */
#include "core/modpack/decipher_stream.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/error.h"

namespace skav {

DecipherStream::DecipherStream(std::unique_ptr<ImgBlockReader> block, PackCipher cipher)
    : block_(std::move(block)), cipher_(std::move(cipher)) {
    const std::uint64_t size = block_->Size();
    if (size > std::string().max_size()) {
        Fail("the catalogue is too large to be read");
    }
    buffer_ = std::make_shared<std::string>(static_cast<std::size_t>(size), '\0');
}

DecipherStream::~DecipherStream() {
    stop_.store(true, std::memory_order_relaxed);
    if (worker_.joinable()) {
        worker_.join();
    }
}

void DecipherStream::Start() {
    try {
        worker_ = std::thread(&DecipherStream::Run, this);
    } catch (const std::system_error&) {
        Run();
    }
}

std::size_t DecipherStream::WaitBeyond(std::size_t have) const {
    const std::size_t size = buffer_->size();
    std::size_t done = done_.load(std::memory_order_acquire);
    while (done <= have && done < size) {
        done_.wait(done, std::memory_order_acquire);
        done = done_.load(std::memory_order_acquire);
    }
    return done;
}

std::optional<std::string> DecipherStream::Finish() {
    // No count exceeds the size, so this wait ends only when done_ reaches the end; an empty block
    // returns at once.
    WaitBeyond(buffer_->size());
    if (worker_.joinable()) {
        worker_.join();
    }
    return error_;
}

void DecipherStream::Run() {
    char* const data = buffer_->data();
    const std::size_t size = buffer_->size();
    std::size_t done = 0;
    try {
        while (done < size && !stop_.load(std::memory_order_relaxed)) {
            // A block of 150,000 bytes is read as 65,536, 65,536 and 18,928 bytes.
            const std::size_t n = std::min(kPiece, size - done);
            block_->Read(data + done, n);
            cipher_.Apply(data + done, n);
            done += n;
            // The release store pairs with the acquire load in WaitBeyond: whoever sees the new
            // count also sees the bytes below it, and error_ once the end is reached.
            done_.store(done, std::memory_order_release);
            done_.notify_all();
        }
    } catch (const std::exception& e) {
        error_ = e.what();
    }
    if (done < size) {
        // Stopped or failed: nothing more comes, so nobody waits for it.
        done_.store(size, std::memory_order_release);
        done_.notify_all();
    }
}

}  // namespace skav
