#pragma once
// Reads the data block of a pack entry and deciphers it on a thread of its
// own, piece by piece, so that the caller can work on the text from its start
// while the rest is still coming.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/img/img_tool.h"
#include "core/modpack/catalogue_cipher.h"

namespace skav {

class DecipherStream {
public:
    // Throws Error when the block is too large to be held in memory.
    DecipherStream(std::unique_ptr<ImgBlockReader> block, PackCipher cipher);
    // A stream still running stops early.
    ~DecipherStream();
    DecipherStream(const DecipherStream&) = delete;
    DecipherStream& operator=(const DecipherStream&) = delete;

    // The whole text, as long as the block, from the start; only the bytes
    // WaitBeyond has called final hold their final value.
    std::shared_ptr<const std::string> Text() const { return buffer_; }

    // Starts reading and deciphering; without a thread to be had, all of it
    // is done at once.
    void Start();
    // Blocks until more than `have` bytes are final, or all are; how many are.
    std::size_t WaitBeyond(std::size_t have) const;
    // Waits until all bytes are final; what went wrong reading the block, if
    // anything (the text is then not the entry's).
    std::optional<std::string> Finish();

    // The piece read and deciphered at a time.
    static constexpr std::size_t kPiece = 64 * 1024;

private:
    void Run();

    std::unique_ptr<ImgBlockReader> block_;
    PackCipher cipher_;
    std::shared_ptr<std::string> buffer_;
    std::atomic<std::size_t> done_{0};
    std::atomic<bool> stop_{false};
    std::optional<std::string> error_;  // set before done_ reaches the end
    std::thread worker_;
};

}  // namespace skav
