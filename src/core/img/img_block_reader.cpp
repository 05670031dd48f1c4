/*
 * Hands out one block front to back: offset_ and left_ move together, so Read and the copies can
 * be mixed and each starts where the last one stopped.
 */
#include "core/img/img_block_reader.h"

#include <fcntl.h>

#include <system_error>
#include <utility>

#include "core/img/archive_file.h"

namespace skav {
namespace fs = std::filesystem;

ImgBlockReader::ImgBlockReader(PosixFile file, std::uint64_t offset, std::uint64_t size)
    : file_(std::move(file)), offset_(offset), size_(size), left_(size) {}

ImgBlockReader::~ImgBlockReader() = default;

void ImgBlockReader::CopyTo(const PosixFile& out, std::uint64_t outOffset) {
    img_detail::Copy(file_, offset_, out, outOffset, left_);
    // Moved only after the copy succeeded; a later call then copies 0 bytes.
    offset_ += left_;
    left_ = 0;
}

// A scratch file is written straight and unflushed; a failed copy leaves no file.
void ImgBlockReader::CopyToScratch(const fs::path& destination) {
    const PosixFile out =
        PosixFile::Open(destination, O_WRONLY | O_CREAT | O_TRUNC, 0666, "cannot create");
    try {
        CopyTo(out, 0);
    } catch (...) {
        std::error_code ec;
        // The error_code overload does not throw, so the original exception is the one that
        // leaves.
        fs::remove(destination, ec);
        throw;
    }
}

void ImgBlockReader::Read(char* out, std::size_t length) {
    // Checked before reading, because bytes behind the block may belong to another entry and would
    // be returned without an error.
    if (length > left_) {
        FailImg(file_.path(), "a read passes the end of the entry's data", std::nullopt, offset_);
    }
    if (file_.ReadAt(out, length, offset_) < length) {
        FailImg(file_.path(), "the file ends early", std::nullopt, offset_);
    }
    offset_ += length;
    left_ -= length;
}

}  // namespace skav
