#pragma once
// A 64-bit content hash for noticing that a file changed after a run (not a
// defence against tampering).
//
// A file is cut into 16 MiB chunks; each chunk is hashed on its own, in
// parallel, and the file's digest is the hash of its size and the chunk
// digests in order. The result does not depend on the number of threads.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace skav::undo {

class ContentHasher {
public:
    void Update(std::string_view bytes);
    std::uint64_t Digest() const;

private:
    void Block(const unsigned char* p);
    std::uint64_t lanes_[4] = {0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL, 0xA4093822299F31D0ULL,
                               0x082EFA98EC4E6C89ULL};
    unsigned char tail_[64] = {};
    std::size_t tailSize_ = 0;
    std::uint64_t total_ = 0;
};

inline constexpr std::uint64_t kHashChunk = 16 << 20;

struct FileDigest {
    std::uint64_t Size = 0;
    std::uint64_t Hash = 0;
};

// Throws Error when the file cannot be read.
FileDigest DigestFile(const std::filesystem::path& file);

// The same digest for bytes in memory.
std::uint64_t DigestBytes(std::string_view bytes);

}  // namespace skav::undo
