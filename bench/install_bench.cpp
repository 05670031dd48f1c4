// Install engine figures:
//  1. An install script that replaces 200 entries of a generated gta3.img
//     (1 GiB by default) and then rebuilds it once, timed against `cp` of the
//     same archive, measured side by side.
//  2. A 2,000-line AddLine block against a 1 MiB text file: time, and the
//     number of file reads and rewrites.
//
//   install_bench [ARCHIVE_MIB] [WORK_FOLDER]
// The work folder (default: the system temp folder) needs about three times
// the archive size free.

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_archive.h"
#include "core/img/img_tool.h"
#include "core/script/interpreter.h"
#include "core/script/journalled_files.h"
#include "core/script/script_host.h"

namespace {
namespace fs = std::filesystem;
using skav::bench::Clock;
using skav::bench::QuietHost;
using skav::bench::Seconds;

using skav::bench::kEntrySize;
using skav::bench::kReplaced;

// Counts the announced file writes instead of journaling them. JournalledFiles reports to it in
// AddLineBenchmark, which prints the total as the number of rewrites.
class CountingRecorder : public skav::ChangeRecorder {
public:
    int writes = 0;
    void BeforeWriteFile(const fs::path&) override { ++writes; }
};

// Times the replacing script and the rebuilding script separately, and sets their sum against
// plain copies of the same archive taken before and after them. A failed copy or script ends the
// program, so figures are printed only for a complete run.
void ArchiveBenchmark(const fs::path& work, std::uint64_t mib) {
    // Entries are 256 KiB, so each MiB holds four: 1024 MiB gives 4096 entries.
    const int count = static_cast<int>(mib * 1024 * 1024 / kEntrySize);
    const fs::path game = work / "game";
    const fs::path temp = work / "inst_temp";
    fs::create_directories(game / "models");
    fs::create_directories(temp);
    const fs::path img = game / "models/gta3.img";
    std::printf("generating %s: %d entries, %llu MiB\n", img.c_str(), count,
                static_cast<unsigned long long>(mib));
    skav::bench::WriteArchive(img, count, kEntrySize);

    // The pack: 200 new versions of entries spread over the archive.
    const fs::path packFile = work / "bench.vexa";
    // This needs the same count as WriteArchive, so that the names in the script exist in the
    // archive.
    const std::string script = skav::bench::WriteReplacementPack(packFile, work / "staging", count);
    const std::string rebuild(skav::bench::kRebuildScript);
    skav::ImgArchive pack;
    pack.Load(packFile);

    // The copy lands in the work folder beside the game folder.
    const std::string cp = "cp '" + img.string() + "' '" + (work / "copy.img").string() + "'";
    auto timeCp = [&] {
        const auto t = Clock::now();
        if (std::system(cp.c_str()) != 0) {
            std::fprintf(stderr, "cp failed\n");
            std::exit(1);
        }
        const double s = Seconds(t);
        // The time is already taken, so the deletion is not counted, and the space is free again
        // before the scripts run.
        fs::remove(work / "copy.img");
        return s;
    };
    const double cpBefore = timeCp();
    // The && runs sync only after a successful cp, and a failure of either gives the non-zero
    // status checked below.
    const std::string cpSync = cp + " && sync '" + (work / "copy.img").string() + "'";
    auto timeCpSync = [&] {
        const auto t = Clock::now();
        if (std::system(cpSync.c_str()) != 0) {
            std::fprintf(stderr, "cp failed\n");
            std::exit(1);
        }
        const double s = Seconds(t);
        fs::remove(work / "copy.img");
        return s;
    };
    const double cpSynced = timeCpSync();

    QuietHost host;
    // The plain file layer goes straight into the environment with no recorder around it, so the
    // install figure holds no journal cost.
    skav::RealScriptFiles files;
    skav::ScriptEnvironment env(files);
    skav::SetScriptFolders(env, game, temp);
    env.Host = &host;
    // The environment keeps a pointer to this local, so pack has to outlive both script runs.
    env.PackArchive = &pack;
    // The mod's script, then the end script that rebuilds.
    auto run = [&](const std::string& text) {
        const auto t = Clock::now();
        const skav::ScriptResult r = skav::RunInstallScript(text, env, {});
        if (!r.Clean()) {
            std::fprintf(stderr, "the script failed: %s\n", r.FirstError()->Message.c_str());
            std::exit(1);
        }
        return Seconds(t);
    };
    // Replacing comes first, so that the rebuild works on the archive with its new entries in
    // place.
    const double replaced = run(script);
    const double rebuilt = run(rebuild);
    const double install = replaced + rebuilt;
    const double cpAfter = timeCp();
    // Averaging the copies on both sides of the install evens out a steady drift in disk speed:
    // 2.0 s before and 3.0 s after give 2.5 s.
    const double cpTime = (cpBefore + cpAfter) / 2;
    std::printf("cp of the archive:              %.2f s (before %.2f s, after %.2f s)\n", cpTime,
                cpBefore, cpAfter);
    std::printf("cp + sync of the copy:          %.2f s\n", cpSynced);
    std::printf(
        "200 x ReplaceIMG + 1 RebuildIMG: %.2f s = %.2f x cp (replacing %.2f s, rebuild %.2f s)\n",
        install, install / cpTime, replaced, rebuilt);
    fs::remove_all(game);
    fs::remove(packFile);
}

// Runs one script with a 2,000-line block on a generated text file and reports the time and the
// write count. Unlike the archive benchmark, a failed script does not end the program; the printed
// line says FAILED instead.
void AddLineBenchmark(const fs::path& work) {
    const fs::path game = work / "game";
    fs::create_directories(game / "data");
    fs::create_directories(work / "inst_temp");
    const fs::path file = game / "data/handling.cfg";
    std::string text;
    int lines = 0;
    // Whole lines are added until the size reaches 1 MiB, so the text ends slightly above it:
    // 20,379 lines, 1,048,598 bytes.
    while (text.size() < 1024 * 1024) {
        text += "CAR" + std::to_string(lines++) + "  1450.0  3200.0  2.1  0.0  0.0  -0.10  70\r\n";
    }
    std::ofstream(file, std::ios::binary) << text;
    // The first line of the block repeats an existing line from the middle of the file, here
    // CAR10189. Its text has to stay identical to what the loop above generates.
    std::string script = "AddLine {\r\ndata\\handling.cfg\r\nCAR" + std::to_string(lines / 2) +
                         "  1450.0  3200.0  2.1  0.0  0.0  -0.10  70\r\n";
    for (int i = 0; i < 2000; ++i) {
        script += "NEW" + std::to_string(i) + "  1380.0  3900.0  1.8  0.0  0.0  -0.15  80\r\n";
    }
    script += "}\r\n";

    QuietHost host;
    CountingRecorder recorder;
    // The wrapper reports to the recorder, which is declared first and so outlives it.
    skav::JournalledFiles files(recorder, skav::ScriptFolder(game),
                                skav::ScriptFolder(work / "inst_temp"));
    skav::ScriptEnvironment env(files);
    skav::SetScriptFolders(env, game, work / "inst_temp");
    env.Host = &host;
    const auto t = Clock::now();
    const skav::ScriptResult r = skav::RunInstallScript(script, env, {});
    const double s = Seconds(t);
    std::printf("2,000-line AddLine block on a %zu-byte text file: %.2f s, %d rewrites (%s)\n",
                text.size(), s, recorder.writes, r.Clean() ? "clean" : "FAILED");
    // ArchiveBenchmark uses the same game folder next and should start without these files.
    fs::remove_all(game);
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    std::string pattern = (base / "skav-install-bench-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so pattern holds the real folder name
    // afterwards. The folder is new, so the final remove_all deletes only what this run put there.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    AddLineBenchmark(work);
    ArchiveBenchmark(work, mib);
    fs::remove_all(work);
    return 0;
}
