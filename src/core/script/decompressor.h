#pragma once
// The decompression component of the install engine (`zLib`): inflates one
// file holding a zlib stream (RFC 1950) into another.
//
// The input may carry any bytes after the end of the stream (a pack entry's
// sector padding); they are ignored. The output holds exactly the inflated
// bytes, or does not exist: whenever Decompress fails, a partly written
// output is removed. Failures are status values, never exceptions. An item
// already at the output's name is replaced, not written through: a link
// there is not followed.
//
// Inflating stops when the output would pass `OutputLimit` or the space that
// was free on the output's file system when it started, so a hostile stream
// cannot fill the disk.

#include <cstdint>
#include <filesystem>
#include <functional>

namespace skav {

inline constexpr std::uint64_t kDefaultUnpackLimit = std::uint64_t{2} << 30;  // 2 GiB

class Decompressor {
public:
    enum Status : int {
        kOk = 0,
        kCannotOpen = -2,  // the input or the output cannot be opened
        kAborted = -7,     // limit, free space or a write failure
        // any other value: the zlib code (Z_DATA_ERROR, Z_MEM_ERROR, and
        // Z_BUF_ERROR for a stream that ends too early)
    };

    std::filesystem::path InputFileName;
    std::filesystem::path OutputFileName;
    std::uint64_t OutputLimit = kDefaultUnpackLimit;
    // Whole percent of the input consumed, reported when it changes, ending
    // with 100 on success.
    std::function<void(int percent)> Progress;

    int Decompress();
};

}  // namespace skav
