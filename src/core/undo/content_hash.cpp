/*
 * Computes a 64-bit digest of a byte string or a file. Both are cut into pieces of kHashChunk
 * bytes, each piece gets a ContentHasher of its own, and Combine hashes the total size and the
 * piece digests in order. That lets DigestFile read pieces on several threads and still arrive at
 * the value DigestBytes gives for the same content. A change to the chunk size, the keys or the
 * mixing changes the digests, so earlier ones no longer match.
 */
#include "core/undo/content_hash.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/platform/posix_file.h"

namespace skav::undo {
namespace fs = std::filesystem;

namespace {

__extension__ typedef unsigned __int128 U128;

constexpr std::uint64_t kKeys[4] = {0xA0761D6478BD642FULL, 0xE7037ED1A0B428DBULL,
                                    0x8EBC6AF09C88C6E3ULL, 0x589965CC75374CC3ULL};

std::uint64_t Load64(const unsigned char* p) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, 8);
    return v;  // host byte order: the digest never leaves the machine it was made on
}

// One 64x64 -> 128-bit product folded to 64 bits: 16 bytes per multiply.
std::uint64_t Mum(std::uint64_t a, std::uint64_t b) {
    // One operand is widened before multiplying; otherwise the upper 64 bits of the product would
    // be lost.
    const U128 r = static_cast<U128>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

std::uint64_t Finalize(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return h;
}

std::uint64_t DigestChunk(const PosixFile& file, std::uint64_t offset, std::uint64_t length) {
    ContentHasher h;
    std::string buf(static_cast<std::size_t>(std::min<std::uint64_t>(length, 1 << 20)), '\0');
    std::uint64_t done = 0;
    while (done < length) {
        const std::uint64_t want = std::min<std::uint64_t>(buf.size(), length - done);
        const std::uint64_t n = file.ReadAt(buf.data(), want, offset + done);
        // A read of 0 bytes would otherwise leave `done` where it is and loop forever.
        if (n < want) {
            errno = EIO;  // shortened while being read
            FailErrno("cannot read", file.path());
        }
        h.Update(std::string_view(buf.data(), static_cast<std::size_t>(n)));
        done += n;
    }
    return h.Digest();
}

std::uint64_t Combine(std::uint64_t size, const std::vector<std::uint64_t>& chunks) {
    ContentHasher h;
    // The size goes in first. For empty content there are no chunks, and the second Update returns
    // at once, so just the size is hashed.
    h.Update(std::string_view(reinterpret_cast<const char*>(&size), sizeof size));
    h.Update(std::string_view(reinterpret_cast<const char*>(chunks.data()),
                              chunks.size() * sizeof(std::uint64_t)));
    return h.Digest();
}

}  // namespace

void ContentHasher::Block(const unsigned char* p) {
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t a = Load64(p + 16 * i);
        const std::uint64_t b = Load64(p + 16 * i + 8);
        // Adding the lane back keeps its history even when a product is zero.
        lanes_[i] += Mum(lanes_[i] ^ a, b ^ kKeys[i]);
    }
}

void ContentHasher::Update(std::string_view bytes) {
    if (bytes.empty()) {
        return;  // data() may be null, which memcpy must not get even for no bytes
    }
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    total_ += n;
    // Filling the old tail first makes the digest independent of how the bytes were split over
    // calls. After 40 bytes, a call with 100 uses 24 to complete a block, hashes 64 directly and
    // keeps 12.
    if (tailSize_ > 0) {
        const std::size_t take = std::min(n, sizeof(tail_) - tailSize_);
        std::memcpy(tail_ + tailSize_, p, take);
        tailSize_ += take;
        p += take;
        n -= take;
        if (tailSize_ < sizeof(tail_)) {
            return;
        }
        Block(tail_);
        tailSize_ = 0;
    }
    while (n >= sizeof(tail_)) {
        Block(p);
        p += sizeof(tail_);
        n -= sizeof(tail_);
    }
    std::memcpy(tail_, p, n);
    tailSize_ = n;
}

std::uint64_t ContentHasher::Digest() const {
    // Works on a copy, so the hasher can be fed further afterwards.
    ContentHasher last = *this;
    unsigned char block[64] = {};
    std::memcpy(block, tail_, tailSize_);
    last.Block(block);
    // The tail is padded with zeros, so "a" and "a" plus a zero byte fill the same block; starting
    // from the byte count tells them apart.
    std::uint64_t h = total_;
    for (const std::uint64_t lane : last.lanes_) {
        h = Mum(h ^ lane, kKeys[0] ^ (h >> 17)) + lane;
    }
    return Finalize(h);
}

std::uint64_t DigestBytes(std::string_view bytes) {
    std::vector<std::uint64_t> chunks;
    for (std::uint64_t at = 0; at < bytes.size(); at += kHashChunk) {
        ContentHasher h;
        h.Update(bytes.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(kHashChunk)));
        chunks.push_back(h.Digest());
    }
    return Combine(bytes.size(), chunks);
}

FileDigest DigestFile(const fs::path& file) {
    const PosixFile in = PosixFile::Open(file, O_RDONLY, 0, "cannot read");
    FileDigest d;
    d.Size = in.Size();
    // Rounds up: one byte more than a full chunk makes 2, an empty file 0.
    const std::size_t count = static_cast<std::size_t>((d.Size + kHashChunk - 1) / kHashChunk);
    std::vector<std::uint64_t> chunks(count);
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    auto work = [&] {
        try {
            // The atomic counter gives each index to one thread, so no two write the same slot of
            // `chunks`, and slots keep file order whoever finishes first.
            for (std::size_t i = next++; i < count && !failed; i = next++) {
                const std::uint64_t at = i * kHashChunk;
                chunks[i] = DigestChunk(in, at, std::min(kHashChunk, d.Size - at));
            }
        } catch (...) {
            // Only the first thread to fail gets false back and stores its exception; the others
            // stop before their next chunk.
            if (!failed.exchange(true)) {
                failure = std::current_exception();
            }
        }
    };
    // Reading a file from the page cache is bound by copying; a few threads
    // share the work of a big archive.
    const std::size_t threads = std::min<std::size_t>(
        count, std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8));
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works too: 3 chunks on 8 cores make 2 extra threads.
    for (std::size_t t = 1; t < threads; ++t) {
        pool.emplace_back(work);
    }
    work();
    // `failure` and `chunks` may be read only after the joins, when no worker can still write
    // them.
    for (std::thread& t : pool) {
        t.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    d.Hash = Combine(d.Size, chunks);
    return d;
}

}  // namespace skav::undo
