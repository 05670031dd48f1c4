#pragma once
// What the archive benchmarks share: a generated gta3.img of entries with
// varied bytes, written directly (no archive code under test involved), and
// a stopwatch and a script host that shows nothing.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/img/img_tool.h"
#include "core/script/change_recorder.h"
#include "core/script/script_host.h"
#include "core/undo/undo_journal.h"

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

// Forwards every call to the journal and adds up the time spent there.
class TimedJournal : public skav::ChangeRecorder, public skav::ImgChangeListener {
public:
    explicit TimedJournal(skav::undo::UndoJournal& j) : j_(j) {}
    double seconds = 0;

    void BeforeWriteFile(const std::filesystem::path& f) override {
        Time([&] { j_.BeforeWriteFile(f); });
    }
    void BeforeDelete(const std::filesystem::path& f) override {
        Time([&] { j_.BeforeDelete(f); });
    }
    void BeforeRename(const std::filesystem::path& a, const std::filesystem::path& b) override {
        Time([&] { j_.BeforeRename(a, b); });
    }
    void BeforeCreateFolder(const std::filesystem::path& f) override {
        Time([&] { j_.BeforeCreateFolder(f); });
    }
    void BeforeRemoveFolder(const std::filesystem::path& f) override {
        Time([&] { j_.BeforeRemoveFolder(f); });
    }
    void BeforeArchiveEdit(const std::filesystem::path& f) override {
        Time([&] { j_.BeforeArchiveEdit(f); });
    }
    ImgChangeListener* ArchiveListener() override { return this; }
    void BeforeAppend(const std::filesystem::path& a, std::uint64_t n) override {
        Time([&] { j_.BeforeAppend(a, n); });
    }
    void BeforeOverwrite(const std::filesystem::path& a, std::uint64_t o,
                         std::uint64_t n) override {
        Time([&] { j_.BeforeOverwrite(a, o, n); });
    }
    void BeforeShift(const std::filesystem::path& a, std::uint64_t o, std::uint64_t n,
                     std::uint64_t by) override {
        Time([&] { j_.BeforeShift(a, o, n, by); });
    }
    void BeforeEdit(const std::filesystem::path& a, const skav::ImgEditRecord& r) override {
        Time([&] { j_.BeforeEdit(a, r); });
    }
    void BeforeRebuild(const std::filesystem::path& a, const skav::ImgRebuildLayout& p) override {
        Time([&] { j_.BeforeRebuild(a, p); });
    }
    void Finish() {
        Time([&] { j_.Finish(); });
    }

private:
    template <typename F>
    void Time(F f) {
        const auto t = Clock::now();
        f();
        seconds += Seconds(t);
    }
    skav::undo::UndoJournal& j_;
};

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
