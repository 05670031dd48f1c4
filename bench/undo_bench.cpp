// Undo journal figures on the big-archive install: a script that replaces 200
// entries of a generated gta3.img (1 GiB by default), then one that rebuilds
// it, run with and without the journal, alternating (three rounds each by
// default). Prints the medians of the runs, the time spent inside the
// journal's calls (the figure the disk's noise touches least), the journal's
// size against 5% of the archive plus the replaced entries' old data, and the
// time of undoing the run against the run itself; checks that undo gives back
// the archive byte for byte.
//
//   undo_bench [ARCHIVE_MIB] [WORK_FOLDER] [ROUNDS]
// The work folder (default: the system temp folder) needs about four times
// the archive size free.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench_archive.h"
#include "core/img/img_tool.h"
#include "core/script/interpreter.h"
#include "core/script/journalled_files.h"
#include "core/script/script_host.h"
#include "core/undo/journal_format.h"
#include "core/undo/undo_journal.h"
#include "core/undo/undo_run.h"

namespace {
namespace fs = std::filesystem;
using skav::bench::Clock;
using skav::bench::QuietHost;
using skav::bench::Seconds;
using skav::bench::TimedJournal;

using skav::bench::kEntrySize;
using skav::bench::kReplaced;

// Ends the program through std::exit, which does not unwind main: its locals are not destroyed and
// the remove_all at its end is not reached, so the work folder stays on disk after a failure.
[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "undo_bench: %s\n", why.c_str());
    std::exit(1);
}

// The sync is part of the copy so that the archive's unwritten pages reach the disk before the
// clock starts; otherwise their writing would be charged to the run that follows. A failure of
// either command ends the benchmark.
void CopyFileSynced(const fs::path& from, const fs::path& to) {
    const std::string cmd = "cp '" + from.string() + "' '" + to.string() + "' && sync";
    if (std::system(cmd.c_str()) != 0) {
        Die("cp failed");
    }
}

// Adds up file lengths, not disk blocks. Through the error code a missing folder gives 0 instead
// of an exception.
std::uint64_t FolderBytes(const fs::path& folder) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file()) {
            total += it->file_size();
        }
    }
    return total;
}

// Figures of one journaled pass: times in seconds, the journal's size in bytes. inJournal is a
// share of run, not an addition to it.
struct Round {
    double run = 0;
    double inJournal = 0;
    double undo = 0;
    std::uint64_t journal = 0;
};

// Sorts its own copy, so the caller's order stays. An even count averages the two middle values:
// 4, 1, 3, 2 gives 2.5. The list must not be empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    // At least one round, even for text that atoi reads as 0: the medians and journaled.back()
    // below need a sample.
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    std::string pattern = (base / "skav-undo-bench-XXXXXX").string();
    // mkdtemp writes the name it made over the X's, so pattern holds the real folder from here on.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    const int count = static_cast<int>(mib * 1024 * 1024 / kEntrySize);
    const fs::path game = work / "game";
    const fs::path temp = work / "inst_temp";
    fs::create_directories(game / "models");
    fs::create_directories(temp);
    const fs::path original = work / "original.img";
    const fs::path img = game / "models/gta3.img";
    std::printf("generating the archive: %d entries, %llu MiB\n", count,
                static_cast<unsigned long long>(mib));
    skav::bench::WriteArchive(original, count, kEntrySize);
    // Taken once from the untouched copy; every undo is held against it.
    const std::uint64_t originalHash = skav::undo::StateOf(original, "").Hash;

    // The pack: 200 new versions of entries spread over the archive.
    const fs::path packFile = work / "bench.vexa";
    const std::string script = skav::bench::WriteReplacementPack(packFile, work / "staging", count);
    const std::string rebuild(skav::bench::kRebuildScript);
    skav::ImgArchive pack;
    pack.Load(packFile);

    QuietHost host;
    skav::RealScriptFiles files;
    skav::ScriptEnvironment env(files);
    skav::SetScriptFolders(env, game, temp);
    env.Host = &host;
    env.PackArchive = &pack;

    std::vector<double> plain;
    std::vector<Round> journaled;
    // Two passes per round, even ones plain and odd ones journaled: with three rounds 0, 2, 4 run
    // without and 1, 3, 5 with the journal. Taking turns lets slow changes in the disk's speed
    // touch both sides alike.
    for (int round = 0; round < 2 * rounds; ++round) {
        const bool withJournal = round % 2 == 1;
        // Each pass starts from the same state: a journal folder left by an earlier pass would
        // count in this one's size, and the scripts change the archive in place of the copy.
        fs::remove_all(game / std::string(skav::undo::kJournalFolderName));
        CopyFileSynced(original, img);
        // Three layers, each built on the one before it; they stay empty in a plain pass.
        std::optional<skav::undo::UndoJournal> journal;
        std::optional<TimedJournal> timed;
        std::optional<skav::JournalledFiles> journalled;
        if (withJournal) {
            journal.emplace(game, skav::undo::RunDescription{"Benchmark", {"200 models"}});
            timed.emplace(*journal);
            journalled.emplace(*timed, env.GameFolderNative, env.TempFolderNative);
            env.UseFiles(*journalled);
        } else {
            env.UseFiles(files);
        }
        Round r;
        const auto t = Clock::now();
        // Both scripts count as one run under one clock.
        for (const std::string* text : std::vector<const std::string*>{&script, &rebuild}) {
            const skav::ScriptResult result = skav::RunInstallScript(*text, env, {});
            if (!result.Clean()) {
                Die("the script failed: " + result.FirstError()->Message);
            }
        }
        // Finished before the clock is read, so that closing the journal is part of the run's
        // cost.
        if (timed) {
            timed->Finish();
        }
        r.run = Seconds(t);
        if (!withJournal) {
            plain.push_back(r.run);
            std::printf("round %d, no journal: run %.2f s\n", round + 1, r.run);
            continue;
        }
        // The environment goes back to the plain files before the layer it used is destroyed. The
        // layers then go outermost first, and the time is read while timed still exists.
        env.UseFiles(files);
        journalled.reset();
        r.inJournal = timed->seconds;
        timed.reset();
        journal.reset();
        // Measured before the undo, so it is the size the run left behind.
        r.journal = FolderBytes(game / std::string(skav::undo::kJournalFolderName));
        const auto u = Clock::now();
        if (!skav::undo::UndoLastRun(game)) {
            Die("nothing to undo");
        }
        r.undo = Seconds(u);
        // Checked after the undo's time is taken, so hashing the archive does not count in it.
        if (skav::undo::StateOf(img, "").Hash != originalHash) {
            Die("undo did not give back the original archive");
        }
        journaled.push_back(r);
        std::printf("round %d, journal:    run %.2f s (%.2f s in the journal), undo %.2f s\n",
                    round + 1, r.run, r.inJournal, r.undo);
    }

    // Picks one field of every journaled round by member pointer and takes its median.
    auto median = [&](double Round::*field) {
        std::vector<double> v;
        for (const Round& r : journaled) {
            v.push_back(r.*field);
        }
        return Median(v);
    };
    const double plainRun = Median(plain);
    const double journalRun = median(&Round::run);
    const double inJournal = median(&Round::inJournal);
    const double undoTime = median(&Round::undo);
    const std::uint64_t archiveBytes = fs::file_size(original);
    // Widened before multiplying, so the product is computed in 64 bits.
    const std::uint64_t replacedOld = static_cast<std::uint64_t>(kReplaced) * kEntrySize;
    // For an archive of 1024 MiB the first part is 51.2 MiB.
    const double limit =
        0.05 * static_cast<double>(archiveBytes) + static_cast<double>(replacedOld);
    // The last journaled round's size, not a median.
    const std::uint64_t journalBytes = journaled.back().journal;
    std::printf("200 x ReplaceIMG + RebuildIMG, medians of %d rounds:\n", rounds);
    std::printf("  without journal %.2f s, with journal %.2f s (%+.1f%%)\n", plainRun, journalRun,
                (journalRun / plainRun - 1) * 100);
    std::printf(
        "  time inside the journal's calls: %.2f s = %.1f%% of the run without it "
        "(target <= 10%%)\n",
        inJournal, 100 * inJournal / plainRun);
    std::printf(
        "journal size: %.1f MiB = %.0f%% of the limit %.1f MiB "
        "(5%% of %.0f MiB + %.1f MiB old entry data)\n",
        static_cast<double>(journalBytes) / 1048576.0,
        100.0 * static_cast<double>(journalBytes) / limit, limit / 1048576.0,
        static_cast<double>(archiveBytes) / 1048576.0,
        static_cast<double>(replacedOld) / 1048576.0);
    // A ratio of two medians, not the median of each round's ratio.
    std::printf(
        "undo: %.2f s = %.2f x the journaled run (target <= 1.5 x); archive restored "
        "byte for byte\n",
        undoTime, undoTime / journalRun);
    fs::remove_all(work);
    return 0;
}
