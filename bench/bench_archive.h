#pragma once
// What the archive benchmarks share: a generated gta3.img of entries with
// varied bytes, written directly (no archive code under test involved), and
// a stopwatch and a script host that shows nothing.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/script/script_host.h"

namespace skav::bench {

using Clock = std::chrono::steady_clock;

// Shows nothing, opens nothing, agrees to nothing.
class QuietHost : public skav::ScriptHost {
public:
    void ShowCompletion(std::string_view) override {}
    bool ConfirmProgram(const skav::ShellTarget&) override { return false; }
    void OpenTarget(const skav::ShellTarget&) override {}
};

inline double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Varied bytes, so that neither the file system nor zlib finds them trivial.
std::string Filler(std::uint64_t size, std::uint32_t seed);

// "model<i>.dff"
std::string EntryName(int i);

// A VER2 archive of `count` entries of `entrySize` bytes (a whole number of
// sectors) in directory order, entry i filled with Filler(entrySize, i % 64).
// Exits the program when the file cannot be written.
void WriteArchive(const std::filesystem::path& file, int count, std::uint64_t entrySize);

// The install benchmarks: kReplaced entries of kEntrySize bytes replaced in
// models\gta3.img, then one rebuild.
inline constexpr std::uint64_t kEntrySize = 256 * 1024;
inline constexpr int kReplaced = 200;
inline constexpr std::string_view kRebuildScript = "RebuildIMG {\r\nmodels\\gta3.img\r\n}\r\n";

// Writes the pack `packFile`: new versions (zlib-packed) of kReplaced entries
// spread over an archive of `count` entries, staged in `staging` (removed
// afterwards). Returns the ReplaceIMG block that puts them into the archive.
std::string WriteReplacementPack(const std::filesystem::path& packFile,
                                 const std::filesystem::path& staging, int count);

}  // namespace skav::bench
