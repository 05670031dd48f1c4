#pragma once
// A byte string held in chunks of about the square root of its length, so
// that taking a few bytes out at one place and putting a few in at another
// costs about that square root, not the whole length. A listed edit of an
// archive closes up its directory area once per removed entry; on a string
// each of those is a copy of the whole area, which made a block of N
// replacements cost N times the area.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skav {

class ChunkedBytes {
public:
    explicit ChunkedBytes(std::string_view bytes);

    std::uint64_t Size() const { return size_; }

    // Takes out `length` bytes at `at`; the range must lie inside.
    void Erase(std::uint64_t at, std::uint64_t length);
    // Puts `bytes` in before the byte at `at` (at most Size()).
    void Insert(std::uint64_t at, std::string_view bytes);
    // Writes `bytes` over the bytes from `at` (at most Size()) on; what
    // reaches past the end is appended.
    void Overwrite(std::uint64_t at, std::string_view bytes);

    // The bytes, each chunk freed once copied; the string is left empty.
    std::string Take();

private:
    // The chunk holding the byte at `at` and the offset inside it; the last
    // chunk and its size for the end.
    std::pair<std::size_t, std::uint64_t> Find(std::uint64_t at) const;

    std::vector<std::string> chunks_;  // never empty; only a lone chunk may be empty
    std::uint64_t size_ = 0;
    std::size_t chunk_ = 0;  // the size a chunk is made with; one of twice that is split
};

}  // namespace skav
