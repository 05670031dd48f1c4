/*
 * Keeps a long byte string as a list of shorter ones, so an edit moves bytes only inside the
 * chunks it touches. Each edit first turns a position into a chunk and an offset with Find, then
 * changes chunks from there on and keeps size_ equal to their total.
 */
#include "core/img/chunked_bytes.h"

#include <algorithm>
#include <cmath>

namespace skav {

namespace {

constexpr std::size_t kMinChunk = 4096;

}  // namespace

ChunkedBytes::ChunkedBytes(std::string_view bytes) : size_(bytes.size()) {
    // The square root passes the 4096 minimum only above 16 MiB (4096 x 4096).
    chunk_ = std::max(kMinChunk, static_cast<std::size_t>(std::sqrt(static_cast<double>(size_))));
    for (std::size_t at = 0; at < bytes.size(); at += chunk_) {
        chunks_.emplace_back(bytes.substr(at, chunk_));
    }
    if (chunks_.empty()) {
        chunks_.emplace_back();
    }
}

std::pair<std::size_t, std::uint64_t> ChunkedBytes::Find(std::uint64_t at) const {
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
        if (at < chunks_[i].size()) {
            return {i, at};
        }
        at -= chunks_[i].size();
    }
    return {chunks_.size() - 1, chunks_.back().size()};
}

void ChunkedBytes::Erase(std::uint64_t at, std::uint64_t length) {
    auto [i, off] = Find(at);
    size_ -= length;
    while (length > 0) {
        std::string& c = chunks_[i];
        const std::uint64_t n = std::min<std::uint64_t>(length, c.size() - off);
        c.erase(off, n);
        length -= n;
        // Removing the emptied chunk moves the next one to index i, so i advances only when the
        // chunk stays.
        if (c.empty() && chunks_.size() > 1) {
            chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
        off = 0;
    }
}

void ChunkedBytes::Insert(std::uint64_t at, std::string_view bytes) {
    const auto [i, off] = Find(at);
    std::string& c = chunks_[i];
    if (c.size() + bytes.size() > c.capacity()) {
        // Grown by an eighth of a chunk, not doubled: the chunks hold a whole
        // directory area, and a few bytes come in at a time.
        c.reserve(c.size() + std::max(bytes.size(), chunk_ / 8));
    }
    c.insert(off, bytes);
    size_ += bytes.size();
    // With chunk_ at 4096, a chunk reaching 8192 bytes becomes two of 4096. It is halved once per
    // insert, however long the insert.
    if (c.size() >= 2 * chunk_) {
        std::string tail = c.substr(c.size() / 2);
        c.resize(c.size() / 2);
        chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
    }
}

void ChunkedBytes::Overwrite(std::uint64_t at, std::string_view bytes) {
    auto [i, off] = Find(at);
    while (!bytes.empty()) {
        // When writing starts at Size(), Find gives the last chunk and its size, so the first pass
        // replaces nothing and the next one appends here.
        if (i == chunks_.size()) {
            // Past the end: the rest is appended, as std::string::replace does.
            chunks_.back() += bytes;
            size_ += bytes.size();
            return;
        }
        std::string& c = chunks_[i++];
        const std::size_t n = std::min<std::size_t>(bytes.size(), c.size() - off);
        c.replace(off, n, bytes.substr(0, n));
        bytes.remove_prefix(n);
        off = 0;
    }
}

std::string ChunkedBytes::Take() {
    std::string out;
    out.reserve(size_);
    for (std::string& c : chunks_) {
        out += c;
        // Swapping with a temporary gives the memory back; clear() would keep the capacity.
        std::string().swap(c);
    }
    chunks_.assign(1, std::string());
    size_ = 0;
    return out;
}

}  // namespace skav
