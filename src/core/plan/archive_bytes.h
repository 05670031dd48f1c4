#pragma once
// The bytes of an archive that a plan has edited, without a copy of it: a
// list of pieces, each a range of a file that the plan never changes (the
// original archive, a file added to it, the plan's own record of the
// directory bytes it wrote) or zeros. Writing a range replaces the pieces
// under it; reading puts the pieces' bytes together.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace skav {

class ArchiveBytes {
public:
    // `Length` bytes of `File` from `Offset`; zeros when File is empty.
    struct Piece {
        std::filesystem::path File;
        std::uint64_t Offset = 0;
        std::uint64_t Length = 0;
    };

    ArchiveBytes() = default;
    // The whole of `file`, `length` bytes.
    ArchiveBytes(const std::filesystem::path& file, std::uint64_t length);

    std::uint64_t Length() const { return length_; }

    // The pieces of [at, at + length) (which must lie inside), in order.
    std::vector<Piece> Slice(std::uint64_t at, std::uint64_t length) const;
    // Puts `pieces` one after the other from `at` on, over what stands there;
    // the bytes grow when they reach past the end (a gap before `at` is
    // zeros).
    void Write(std::uint64_t at, const std::vector<Piece>& pieces);

    // The bytes of [at, at + length), which must lie inside; Error when a
    // piece's file cannot be read or ends early.
    std::string Read(std::uint64_t at, std::uint64_t length) const;
    // The same in parts of at most 1 MiB, in order.
    void Feed(std::uint64_t at, std::uint64_t length,
              const std::function<void(std::string_view)>& take) const;

private:
    std::map<std::uint64_t, Piece> pieces_;  // by start, covering [0, length_)
    std::uint64_t length_ = 0;
};

}  // namespace skav
