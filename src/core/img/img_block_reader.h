#pragma once
// Reading one entry's data block piece by piece.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "core/platform/posix_file.h"

namespace skav {

// The data block of one entry, open for reading piece by piece. It has a
// descriptor of its own, so it may be read on another thread than the
// archive's, and it keeps reading the file it opened.
class ImgBlockReader {
public:
    ~ImgBlockReader();
    ImgBlockReader(const ImgBlockReader&) = delete;
    ImgBlockReader& operator=(const ImgBlockReader&) = delete;

    std::uint64_t Size() const { return size_; }
    // Reads the next `length` bytes of the block. ImgError when they pass the
    // end of the block or the file ends early, Error when it cannot be read.
    void Read(char* out, std::size_t length);
    // Copies the rest of the block to `destination` as Export's kScratch mode
    // does.
    void CopyToScratch(const std::filesystem::path& destination);
    // Copies the rest of the block into `out` at `outOffset`.
    void CopyTo(const PosixFile& out, std::uint64_t outOffset);

private:
    friend class ImgArchive;
    ImgBlockReader(PosixFile file, std::uint64_t offset, std::uint64_t size);

    PosixFile file_;
    std::uint64_t offset_;  // of the next byte to read
    std::uint64_t size_;
    std::uint64_t left_;
};

}  // namespace skav
