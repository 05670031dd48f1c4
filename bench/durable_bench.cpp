// Archive figures against durable yardsticks, side by side in one run, on a
// generated gta3.img (1 GiB by default, entries of 256 KiB):
//  1. an install of four mods that each ReplaceIMG 50 entries, then an end
//     script that rebuilds the archive, journaled as every install is, against
//     a durable copy of the archive (cp, then an fsync of the copy);
//  2. the same run without the journal: what the journal costs;
//  3. undo of the journaled run against the run (the archive is checked to be
//     restored byte for byte);
//  4. AddFiles of 50 files of 256 KiB (what `img add` runs) against the same
//     bytes appended to the archive with one fsync, five times a round.
// The rounds take turns at every measurement; the medians are printed.
//
//   durable_bench [ARCHIVE_MIB] [WORK_FOLDER] [ROUNDS]
// The work folder (default: the system temp folder) needs about four times
// the archive size free.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench_archive.h"
#include "core/img/img_tool.h"
#include "core/script/interpreter.h"
#include "core/script/journalled_files.h"
#include "core/undo/journal_format.h"
#include "core/undo/undo_journal.h"
#include "core/undo/undo_run.h"

namespace {
namespace fs = std::filesystem;
using skav::bench::Clock;
using skav::bench::QuietHost;
using skav::bench::Seconds;
using skav::bench::TimedJournal;

constexpr int kMods = 4;
constexpr int kAdded = 50;
constexpr std::uint64_t kAddedSize = 256 * 1024;
// The adds are short next to the disk's noise: each round takes turns at them
// this many times.
constexpr int kTakes = 5;

[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "durable_bench: %s\n", why.c_str());
    std::exit(1);
}

void Fsync(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        Die("cannot flush " + file.string());
    }
    ::close(fd);
}

// The yardstick: `cp`, then an fsync of the copy.
double DurableCopy(const fs::path& from, const fs::path& to) {
    const std::string cmd = "cp '" + from.string() + "' '" + to.string() + "'";
    const auto t = Clock::now();
    if (std::system(cmd.c_str()) != 0) {
        Die("cp failed");
    }
    Fsync(to);
    return Seconds(t);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The one ReplaceIMG block of the pack cut into kMods blocks, one per mod.
std::vector<std::string> ModScripts(const std::string& block) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < block.size();) {
        const std::size_t end = block.find("\r\n", at);
        lines.push_back(block.substr(at, end - at));
        at = end + 2;
    }
    // "ReplaceIMG {", the archive, the names, "}"
    const std::vector<std::string> names(lines.begin() + 2, lines.end() - 1);
    std::vector<std::string> scripts;
    const std::size_t per = names.size() / kMods;
    for (int m = 0; m < kMods; ++m) {
        std::string s = lines[0] + "\r\n" + lines[1] + "\r\n";
        for (std::size_t i = m * per; i < (m + 1) * per; ++i) {
            s += names[i] + "\r\n";
        }
        scripts.push_back(s + "}\r\n");
    }
    return scripts;
}

// Appends the files as `img add` stores them (each padded to whole sectors)
// with one flush at the end.
double AppendWithOneFsync(const fs::path& img, const std::vector<fs::path>& files) {
    const auto t = Clock::now();
    const int fd = ::open(img.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        Die("cannot open " + img.string());
    }
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        bytes.resize((bytes.size() + 2047) / 2048 * 2048, '\0');
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            Die("cannot append to " + img.string());
        }
    }
    if (::fdatasync(fd) != 0) {
        Die("cannot flush " + img.string());
    }
    ::close(fd);
    return Seconds(t);
}

// Gives `img` the length and the first 4 MiB of `original`.
void PutBack(const fs::path& img, const fs::path& original) {
    std::ifstream in(original, std::ios::binary);
    std::string head(4u << 20, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    const int fd = ::open(img.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::pwrite(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()) ||
        ::ftruncate(fd, static_cast<off_t>(fs::file_size(original))) != 0 || ::fsync(fd) != 0) {
        Die("cannot put back " + img.string());
    }
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2;
    std::string pattern = (base / "skav-durable-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    const int count = static_cast<int>(mib * 1024 * 1024 / skav::bench::kEntrySize);
    const fs::path game = work / "game";
    const fs::path temp = work / "inst_temp";
    fs::create_directories(game / "models");
    fs::create_directories(temp);
    const fs::path original = work / "original.img";
    const fs::path img = game / "models/gta3.img";
    const fs::path copy = work / "copy.img";
    std::printf("generating the archive: %d entries, %llu MiB\n", count,
                static_cast<unsigned long long>(mib));
    skav::bench::WriteArchive(original, count, skav::bench::kEntrySize);
    const std::uint64_t originalHash = skav::undo::StateOf(original, "").Hash;

    const fs::path packFile = work / "bench.vexa";
    const std::vector<std::string> mods =
        ModScripts(skav::bench::WriteReplacementPack(packFile, work / "staging", count));
    const std::string rebuild(skav::bench::kRebuildScript);
    skav::ImgArchive pack;
    pack.Load(packFile);

    std::vector<fs::path> added;
    for (int i = 0; i < kAdded; ++i) {
        added.push_back(work / "add" / ("added" + std::to_string(i) + ".dff"));
        fs::create_directories(added.back().parent_path());
        std::ofstream(added.back(), std::ios::binary)
            << skav::bench::Filler(kAddedSize, static_cast<std::uint32_t>(200 + i));
    }

    QuietHost host;
    skav::RealScriptFiles files;
    skav::ScriptEnvironment env(files);
    skav::SetScriptFolders(env, game, temp);
    env.Host = &host;
    env.PackArchive = &pack;
    auto install = [&](skav::ChangeRecorder* recorder) {
        std::optional<skav::JournalledFiles> journalled;
        if (recorder != nullptr) {
            journalled.emplace(*recorder, env.GameFolderNative, env.TempFolderNative);
            env.UseFiles(*journalled);
        }
        const auto t = Clock::now();
        for (const std::string& text : mods) {
            if (!skav::RunInstallScript(text, env, {}).Clean()) {
                Die("a mod's script failed");
            }
        }
        if (!skav::RunInstallScript(rebuild, env, {}).Clean()) {
            Die("the end script failed");
        }
        env.UseFiles(files);
        return Seconds(t);
    };
    auto restore = [&] {
        fs::remove_all(game / std::string(skav::undo::kJournalFolderName));
        fs::remove(img);
        DurableCopy(original, img);
    };

    std::vector<double> copies, plain, journaled, inJournal, undos, adds, appends;
    for (int round = 1; round <= rounds; ++round) {
        copies.push_back(DurableCopy(original, copy));
        fs::remove(copy);

        restore();
        plain.push_back(install(nullptr));

        restore();
        double run = 0;
        {
            skav::undo::UndoJournal journal(game, {"Benchmark", {"1", "2", "3", "4"}});
            TimedJournal timed(journal);
            run = install(&timed);
            const auto t = Clock::now();
            timed.Finish();
            run += Seconds(t);
            journaled.push_back(run);
            inJournal.push_back(timed.seconds);
        }
        const auto u = Clock::now();
        if (!skav::undo::UndoLastRun(game)) {
            Die("nothing to undo");
        }
        undos.push_back(Seconds(u));
        if (skav::undo::StateOf(img, "").Hash != originalHash) {
            Die("undo did not give back the original archive");
        }

        // Adding touches only the archive's start (the directory and the
        // block moved out of its way) and its end, so putting back its first
        // bytes and its length restores it between the takes.
        restore();
        for (int take = 0; take < kTakes; ++take) {
            appends.push_back(AppendWithOneFsync(img, added));
            PutBack(img, original);
            skav::ImgArchive tool;
            tool.Load(img);
            const auto a = Clock::now();
            tool.AddFiles(added);
            adds.push_back(Seconds(a));
            PutBack(img, original);
        }
        if (skav::undo::StateOf(img, "").Hash != originalHash) {
            Die("the archive was not put back after the adds");
        }
        std::printf(
            "round %d: durable copy %.2f s, install %.2f s (journal %.2f s, inside it %.2f s), "
            "undo %.2f s; add %.3f s, append %.3f s (medians of %d takes)\n",
            round, copies.back(), plain.back(), run, inJournal.back(), undos.back(),
            Median({adds.end() - kTakes, adds.end()}),
            Median({appends.end() - kTakes, appends.end()}), kTakes);
    }

    // Ratios are taken pair by pair (same round, same take), so that a drift
    // of the shared disk's speed between rounds cancels out.
    const auto ratio = [](const std::vector<double>& a, const std::vector<double>& b) {
        std::vector<double> r;
        for (std::size_t i = 0; i < a.size(); ++i) {
            r.push_back(a[i] / b[i]);
        }
        return Median(r);
    };
    std::printf("medians of %d rounds (ratios pair by pair), %llu MiB archive:\n", rounds,
                static_cast<unsigned long long>(mib));
    std::printf("  durable copy of the archive (cp + fsync)   %7.2f s\n", Median(copies));
    std::printf(
        "  install, 4 x 50 ReplaceIMG + RebuildIMG    %7.2f s = %.2f x the durable copy"
        " (goal <= 1.3)\n",
        Median(journaled), ratio(journaled, copies));
    std::vector<double> inShare;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        inShare.push_back(inJournal[i] / plain[i]);
    }
    std::printf(
        "  the same without the journal               %7.2f s: journal %+.1f %%, inside"
        " its calls %.2f s = %.1f %% (goal <= 10 %%)\n",
        Median(plain), (ratio(journaled, plain) - 1) * 100, Median(inJournal),
        100 * Median(inShare));
    std::printf(
        "  undo of the install                        %7.2f s = %.2f x the install"
        " (goal <= 1.0)\n",
        Median(undos), ratio(undos, journaled));
    std::printf(
        "  img add of %d files of %llu KiB            %7.3f s = %.2f x the same bytes"
        " appended with one fsync, %.3f s (goal <= 1.2)\n",
        kAdded, static_cast<unsigned long long>(kAddedSize / 1024), Median(adds),
        ratio(adds, appends), Median(appends));
    fs::remove_all(work);
    return 0;
}
