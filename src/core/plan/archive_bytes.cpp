/*
 * Describes an archive's future bytes as a map from start position to piece, where a piece is a
 * range of a file or, with an empty path, a run of zeros. Pieces never overlap and leave no gap
 * below `length_`. Write only rearranges this map; file contents are first read when Feed walks
 * the pieces that Slice cuts out, so the source files must stay unchanged until then.
 */
#include "core/plan/archive_bytes.h"

#include <fcntl.h>

#include <algorithm>

#include "core/error.h"
#include "core/platform/posix_file.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kPart = 1 << 20;

}  // namespace

ArchiveBytes::ArchiveBytes(const fs::path& file, std::uint64_t length) : length_(length) {
    // No piece of length 0 may enter the map: it would occupy its key, and a later `emplace` at
    // that position would do nothing.
    if (length > 0) {
        pieces_.emplace(0, Piece{file, 0, length});
    }
}

std::vector<ArchiveBytes::Piece> ArchiveBytes::Slice(std::uint64_t at, std::uint64_t length) const {
    std::vector<Piece> out;
    const std::uint64_t end = at + length;
    // The piece before `upper_bound` is the last one starting at or before `at`, so the only
    // earlier one that can reach into the range.
    auto it = pieces_.upper_bound(at);
    if (it != pieces_.begin()) {
        --it;
    }
    for (; it != pieces_.end() && it->first < end; ++it) {
        const std::uint64_t start = it->first;
        const Piece& p = it->second;
        const std::uint64_t from = std::max(at, start);
        const std::uint64_t to = std::min(end, start + p.Length);
        // Also drops a piece that ends at or before `at`. A range running past the end yields
        // fewer bytes than asked for, without an error.
        if (from < to) {
            out.push_back({p.File, p.File.empty() ? 0 : p.Offset + (from - start), to - from});
        }
    }
    return out;
}

void ArchiveBytes::Write(std::uint64_t at, const std::vector<Piece>& pieces) {
    std::uint64_t length = 0;
    for (const Piece& p : pieces) {
        length += p.Length;
    }
    // Writing past the end first fills the gap with zeros: with length 100 and `at` 150, a zero
    // piece covers 100 to 150. The inner call starts at the old end, so it does not recurse again.
    if (at > length_) {
        const std::uint64_t gap = at - length_;
        const std::uint64_t start = length_;
        length_ = at;
        Write(start, {Piece{{}, 0, gap}});
    }
    const std::uint64_t end = at + length;
    // The pieces standing over [at, end) are cut back to what lies outside.
    auto it = pieces_.upper_bound(at);
    if (it != pieces_.begin()) {
        --it;
    }
    // Remainders wait here until the old pieces are erased, since the left one reuses its piece's
    // key. Writing 10 bytes at 40 into a piece of 100 from offset 0 keeps 0 to 40, and 50 to 100
    // with offset 50.
    std::vector<std::pair<std::uint64_t, Piece>> kept;
    while (it != pieces_.end() && it->first < end) {
        const std::uint64_t start = it->first;
        const Piece p = it->second;
        if (start + p.Length <= at) {
            ++it;
            continue;
        }
        if (start < at) {
            kept.emplace_back(start, Piece{p.File, p.Offset, at - start});
        }
        if (start + p.Length > end) {
            const std::uint64_t skip = end - start;
            kept.emplace_back(end,
                              Piece{p.File, p.File.empty() ? 0 : p.Offset + skip, p.Length - skip});
        }
        it = pieces_.erase(it);
    }
    for (auto& [start, p] : kept) {
        pieces_.emplace(start, std::move(p));
    }
    std::uint64_t next = at;
    for (const Piece& p : pieces) {
        // An empty piece would not advance `next`, and the following piece would then be lost to
        // the same key.
        if (p.Length > 0) {
            pieces_.emplace(next, p);
            next += p.Length;
        }
    }
    length_ = std::max(length_, end);
}

// Hands the range to `take` in order, in parts of at most 1 MiB. Each part is valid only during
// the call, so `take` must copy what it wants to keep.
void ArchiveBytes::Feed(std::uint64_t at, std::uint64_t length,
                        const std::function<void(std::string_view)>& take) const {
    for (const Piece& p : Slice(at, length)) {
        if (p.File.empty()) {
            const std::string zeros(static_cast<std::size_t>(std::min(p.Length, kPart)), '\0');
            for (std::uint64_t done = 0; done < p.Length; done += zeros.size()) {
                take(std::string_view(zeros).substr(0, std::min(p.Length - done, kPart)));
            }
            continue;
        }
        const PosixFile in = PosixFile::Open(p.File, O_RDONLY);
        for (std::uint64_t done = 0; done < p.Length;) {
            const std::uint64_t n = std::min(p.Length - done, kPart);
            const std::string bytes = in.ReadStringAt(n, p.Offset + done);
            // The piece lengths were never compared with the file, so a file that is too short
            // shows up here, after earlier parts may already have been handed out.
            if (bytes.size() < n) {
                Fail("cannot read " + p.File.string() + ": the file ends early");
            }
            take(bytes);
            done += n;
        }
    }
}

std::string ArchiveBytes::Read(std::uint64_t at, std::uint64_t length) const {
    std::string out;
    out.reserve(static_cast<std::size_t>(length));
    Feed(at, length, [&out](std::string_view part) { out.append(part); });
    return out;
}

}  // namespace skav
