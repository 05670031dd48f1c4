#pragma once
// Building VER2 archives byte by byte for the IMG tests.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/img/img_tool.h"
#include "core/platform/posix_file.h"

namespace skav {
inline void PrintTo(const ImgEntry& e, std::ostream* os) {
    *os << "{\"" << e.Name << "\", " << e.Offset << ", " << e.Size << "}";
}
}  // namespace skav

namespace skav::test {

inline void PutU32(std::string& bytes, std::uint64_t at, std::uint32_t v) {
    PutLe32(bytes.data() + at, v);
}

inline std::uint32_t GetU32(std::string_view bytes, std::uint64_t at) {
    return GetLe32(bytes.data() + at);
}

// An archive file of `length` zero bytes with "VER2" and a count, filled in
// with slots and data by the caller.
struct RawImg {
    std::string bytes;

    explicit RawImg(std::uint64_t length, std::uint32_t count = 0) : bytes(length, '\0') {
        bytes.replace(0, 4, "VER2");
        Count(count);
    }
    RawImg& Count(std::uint32_t count) {
        PutU32(bytes, 4, count);
        return *this;
    }
    // Slot i (0-based): the name is written as given (up to 24 bytes), the rest
    // of the field is left as it is.
    RawImg& Slot(std::size_t i, std::uint32_t sectorOffset, std::uint32_t sectors,
                 std::string_view name) {
        const std::uint64_t at = ImgDirectory::SlotPos(i);
        PutU32(bytes, at, sectorOffset);
        PutU32(bytes, at + 4, sectors);
        bytes.replace(at + 8, name.size(), name);
        return *this;
    }
    RawImg& Data(std::uint64_t offset, std::string_view data) {
        bytes.replace(offset, data.size(), data);
        return *this;
    }
};

// Data of `size` bytes that differs per seed, so a block in the wrong place shows.
inline std::string Pattern(std::size_t size, unsigned seed) {
    std::string s(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

inline std::uint64_t Sectors(std::uint64_t bytes) {
    return (bytes + 2047) / 2048;
}

// A well-formed archive: the directory (room for `capacity` slots, rounded up
// to sectors) and then each file's block in order.
inline std::string PackArchive(const std::vector<std::pair<std::string, std::string>>& files,
                               std::size_t capacity = 0) {
    std::uint64_t at = ImgDirectory::DataStart(std::max(capacity, files.size()));
    std::vector<ImgEntry> entries;
    std::string data;
    for (const auto& [name, bytes] : files) {
        entries.push_back({name, at, Sectors(bytes.size()) * 2048});
        data += bytes;
        data.resize(data.size() + entries.back().Size - bytes.size(), '\0');
        at += entries.back().Size;
    }
    return ImgDirectory::Encode(entries,
                                ImgDirectory::DataStart(std::max(capacity, files.size()))) +
           data;
}

// The bytes of a block as stored: the data and its zero padding.
inline std::string Padded(std::string data) {
    data.resize(Sectors(data.size()) * 2048, '\0');
    return data;
}

}  // namespace skav::test
