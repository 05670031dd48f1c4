#pragma once
// The decompression component of the install engine (`zLib`): inflates one
// file holding a zlib stream (RFC 1950) into another.
//
// The input may carry any bytes after the end of the stream (a pack entry's
// sector padding); they are ignored. The output holds exactly the inflated
// bytes, or does not exist: whenever Decompress fails, a partly written
// output is removed. Failures throw DecompressError. An item already at the
// output's name is replaced, not written through: a link there is not
// followed.
//
// Inflating stops when the output would pass `OutputLimit` or the space that
// was free on the output's file system when it started, so a hostile stream
// cannot fill the disk.
//
// With a Sink, no file is made: the inflated bytes go to the sink as they
// come, and the free space bounds them only when SpaceOf names a folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace skav {

inline constexpr std::uint64_t kDefaultUnpackLimit = std::uint64_t{2} << 30;  // 2 GiB

// Why inflating failed; the message (German, UTF-8) names the output's file
// name, the file concerned and the reason.
class DecompressError : public Error {
public:
    enum class Kind {
        CannotOpen,   // the input cannot be read, or the output not created
        TooLarge,     // past the limit or the free space
        Damaged,      // no valid stream, or one that ends too early
        WriteFailed,  // writing the output failed
        NoMemory,
    };
    DecompressError(Kind kind, const std::string& message) : Error(message), What(kind) {}
    Kind What;
};

class Decompressor {
public:
    std::filesystem::path InputFileName;
    // The stream's bytes in the input: the whole file, or InputLength bytes
    // from InputOffset on (a packed file read straight out of the pack).
    std::uint64_t InputOffset = 0;
    std::optional<std::uint64_t> InputLength;
    std::filesystem::path OutputFileName;
    // Takes the bytes instead of an output file (OutputFileName unused).
    std::function<void(std::string_view)> Sink;
    // The folder whose free space bounds a sink's bytes; none when empty.
    std::filesystem::path SpaceOf;
    std::uint64_t OutputLimit = kDefaultUnpackLimit;
    // The file's name in messages (UTF-8); the output's file name when empty.
    std::string Name;
    // Whole percent of the input consumed, reported when it changes, ending
    // with 100 on success.
    std::function<void(int percent)> Progress;

    // Throws DecompressError.
    void Decompress();
};

}  // namespace skav
