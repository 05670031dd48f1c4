#pragma once
// Pieces the fuzz entries share: a scratch folder for the whole run and a
// check that aborts (a finding for libFuzzer, a failure for the replay test).

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace skav::fuzz {

// A scratch folder for the whole run, removed at exit (the path is never
// destroyed, so the exit handler can still use it).
inline const std::filesystem::path& WorkDir() {
    static const std::filesystem::path* dir = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "skav-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        auto* path = new std::filesystem::path(pattern);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(WorkDir(), ec);
        });
        return path;
    }();
    return *dir;
}

inline void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Writes the bytes straight (no flush to the disk: scratch files only).
inline void WriteScratch(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace skav::fuzz
