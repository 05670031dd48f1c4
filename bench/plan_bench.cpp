// Plan figures, each beside its yardstick, the real run of the same thing:
//  1. A pack of four mods that ReplaceIMG 200 entries (50 each) of a
//     generated gta3.img (900 MiB of 16,316 entries by default) and an end
//     script that rebuilds it: the plan's wall time, the disk it uses
//     (its scratch folder) and its peak memory, against the install with
//     its undo journal.
//  2. A 2,000-line AddLine block on a 1 MiB text file: plan against run.
//
//   plan_bench [ARCHIVE_MIB] [ENTRIES] [WORK_FOLDER]
// The work folder (default: the system temp folder) needs about twice the
// archive size free, plus the journal.

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_archive.h"
#include "core/img/img_tool.h"
#include "core/modpack/install_run.h"
#include "core/modpack/mod_pack.h"
#include "core/plan/plan_run.h"
#include "core/script/interpreter.h"
#include "core/script/journalled_files.h"
#include "core/undo/undo_journal.h"

namespace {
namespace fs = std::filesystem;
using skav::bench::Clock;
using skav::bench::QuietHost;
using skav::bench::Seconds;

std::uint64_t FolderBytes(const fs::path& folder) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) {
            total += it->file_size(ec);
        }
    }
    return total;
}

double MiB(std::uint64_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The ReplaceIMG block's entry lines split over four mods.
skav::ModPack FourMods(const std::string& block) {
    std::vector<std::string> names;
    std::size_t pos = 0;
    int line = 0;
    while (pos < block.size()) {
        const std::size_t end = block.find("\r\n", pos);
        const std::string text = block.substr(pos, end - pos);
        pos = end + 2;
        if (line++ >= 2 && text != "}") {
            names.push_back(text);
        }
    }
    skav::ModPack pack;
    pack.Title = "Bench";
    for (int m = 0; m < 4; ++m) {
        skav::ModEntry mod;
        mod.TypeID = 1;
        mod.Name = "Mod " + std::to_string(m + 1);
        mod.Selected = true;
        mod.InstallScript = "ReplaceIMG {\r\nmodels\\gta3.img\r\n";
        for (std::size_t i = static_cast<std::size_t>(m); i < names.size(); i += 4) {
            mod.InstallScript += names[i] + "\r\n";
        }
        mod.InstallScript += "}\r\n";
        pack.Mods.push_back(std::move(mod));
    }
    pack.EndScript = std::string(skav::bench::kRebuildScript);
    return pack;
}

struct Measured {
    double seconds = 0;
    std::uint64_t disk = 0;
    long peakKiB = 0;
};

// Runs `plan` in a child process, so that its peak memory is its own.
template <typename F>
Measured InChild(F plan) {
    int fds[2];
    if (::pipe(fds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const Measured m = plan();
        if (::write(fds[1], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    Measured m;
    if (::read(fds[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) {
        std::fprintf(stderr, "the plan failed\n");
        std::exit(1);
    }
    ::close(fds[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    m.peakKiB = usage.ru_maxrss;
    return m;
}

skav::ScriptEnvironment Environment(const fs::path& game, const fs::path& temp, QuietHost& host,
                                    skav::ScriptFiles& files, skav::ImgArchive* pack) {
    skav::ScriptEnvironment env(files);
    skav::SetScriptFolders(env, game, temp);
    env.Host = &host;
    env.PackArchive = pack;
    return env;
}

void ArchiveBenchmark(const fs::path& work, std::uint64_t mib, int count) {
    const fs::path game = work / "game";
    const fs::path temp = work / "inst_temp";
    fs::create_directories(game / "models");
    fs::create_directories(temp);
    const fs::path img = game / "models/gta3.img";
    const std::uint64_t entrySize = std::max<std::uint64_t>(
        2048, mib * 1024 * 1024 / static_cast<std::uint64_t>(count) / 2048 * 2048);
    std::printf("generating %s: %d entries of %llu bytes\n", img.c_str(), count,
                static_cast<unsigned long long>(entrySize));
    skav::bench::WriteArchive(img, count, entrySize);
    const fs::path packFile = work / "bench.vexa";
    const skav::ModPack pack =
        FourMods(skav::bench::WriteReplacementPack(packFile, work / "staging", count));
    skav::ImgArchive packImg;
    packImg.Load(packFile);
    // The fresh archive on the disk first: the install flushes the archive
    // and would otherwise also pay for writing back what was just made.
    ::sync();

    const Measured plan = InChild([&] {
        QuietHost host;
        skav::RealScriptFiles gameFiles;
        const skav::ScriptEnvironment env = Environment(game, temp, host, gameFiles, &packImg);
        Measured m;
        const auto t = Clock::now();
        skav::PlanSession session(env);
        const skav::Plan p = session.Install(pack, {});
        m.seconds = Seconds(t);
        m.disk = FolderBytes(temp);
        if (p.AnyStopped()) {
            std::fprintf(stderr, "the plan stopped\n");
            ::_exit(1);
        }
        return m;
    });

    QuietHost host;
    skav::RealScriptFiles gameFiles;
    skav::ScriptEnvironment env = Environment(game, temp, host, gameFiles, &packImg);
    const auto t = Clock::now();
    double install = 0;
    {
        skav::undo::UndoJournal journal(game, {"Bench", {}});
        skav::JournalledFiles journalled(journal, env.GameFolderNative, env.TempFolderNative);
        env.UseFiles(journalled);
        const skav::InstallOutcome out = skav::RunInstall(pack, env, {});
        journal.Finish();
        install = Seconds(t);
        env.UseFiles(gameFiles);
        if (out.AnyStopped()) {
            std::fprintf(stderr, "the install stopped: %s\n", out.Message.c_str());
            std::exit(1);
        }
    }
    // The new entries' bytes, as the install appends them.
    const std::uint64_t replacedData =
        static_cast<std::uint64_t>(skav::bench::kReplaced) * skav::bench::kEntrySize;
    std::printf("install (4 mods, 200 x ReplaceIMG, RebuildIMG, journal): %.2f s\n", install);
    std::printf("plan of the same:                                      %.2f s = %.3f x install\n",
                plan.seconds, plan.seconds / install);
    std::printf("plan's extra disk: %.1f MiB (replaced data %.1f MiB + 16 MiB = %.1f MiB)\n",
                MiB(plan.disk), MiB(replacedData), MiB(replacedData) + 16);
    std::printf("plan's peak memory: %.1f MiB (limit 128 MiB)\n", plan.peakKiB / 1024.0);
    fs::remove_all(game);
    fs::remove(packFile);
}

void AddLineBenchmark(const fs::path& work) {
    const fs::path game = work / "game";
    const fs::path temp = work / "inst_temp";
    fs::create_directories(game / "data");
    fs::create_directories(temp);
    const fs::path file = game / "data/handling.cfg";
    std::string text;
    int lines = 0;
    while (text.size() < 1024 * 1024) {
        text += "CAR" + std::to_string(lines++) + "  1450.0  3200.0  2.1  0.0  0.0  -0.10  70\r\n";
    }
    std::ofstream(file, std::ios::binary) << text;
    std::string script = "AddLine {\r\ndata\\handling.cfg\r\nCAR" + std::to_string(lines / 2) +
                         "  1450.0  3200.0  2.1  0.0  0.0  -0.10  70\r\n";
    for (int i = 0; i < 2000; ++i) {
        script += "NEW" + std::to_string(i) + "  1380.0  3900.0  1.8  0.0  0.0  -0.15  80\r\n";
    }
    script += "}\r\n";

    QuietHost host;
    skav::RealScriptFiles files;
    const skav::ScriptEnvironment env = Environment(game, temp, host, files, nullptr);
    // Each plan and each run in a child process of its own, so that both
    // start from the same heap (the 1 MiB copies per line make the time
    // depend on how the heap grows and shrinks); three rounds taking turns,
    // medians counted.
    auto fresh = [&] { std::ofstream(file, std::ios::binary | std::ios::trunc) << text; };
    bool clean = true;
    std::vector<double> plans;
    std::vector<double> runs;
    for (int round = 0; round < 3; ++round) {
        plans.push_back(InChild([&] {
                            Measured m;
                            const auto t = Clock::now();
                            skav::PlanSession session(env);
                            session.RunScript(script, "bench", {});
                            m.seconds = Seconds(t);
                            return m;
                        }).seconds);
        const Measured r = InChild([&] {
            Measured m;
            skav::ScriptEnvironment real = env;
            const auto t = Clock::now();
            const bool ok = skav::RunInstallScript(script, real, {}).Clean();
            m.seconds = Seconds(t);
            m.disk = ok ? 1 : 0;
            return m;
        });
        runs.push_back(r.seconds);
        clean = clean && r.disk == 1;
        fresh();
    }
    std::sort(plans.begin(), plans.end());
    std::sort(runs.begin(), runs.end());
    const double plan = plans[1];
    const double run = runs[1];
    std::printf(
        "2,000-line AddLine block on a %zu-byte file: run %.3f s (%s), plan %.3f s = %.2f x run\n",
        text.size(), run, clean ? "clean" : "FAILED", plan, plan / run);
    fs::remove_all(game);
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 900;
    const int count = argc > 2 ? std::atoi(argv[2]) : 16316;
    const fs::path base = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path();
    std::string pattern = (base / "skav-plan-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    AddLineBenchmark(work);
    ArchiveBenchmark(work, mib, count);
    fs::remove_all(work);
    return 0;
}
