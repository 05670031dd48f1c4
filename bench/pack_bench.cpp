// Opening a mod pack whose catalogue lists 2,000 mods (about 1 MB) against
// reading and deciphering that catalogue alone. Prints the median times and
// their ratios.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/img/img_tool.h"
#include "core/modpack/catalogue_cipher.h"
#include "core/modpack/mod_pack.h"
#include "core/modpack/pack_writer.h"
#include "core/platform/atomic_file.h"

namespace fs = std::filesystem;

namespace {

const std::string kPassword = "Trelvo\xA7Modpack-Schl\xFCssel/2007#Z";

std::string Catalogue(int mods, int categories) {
    std::string text = "[Info]\r\nTitle=Benchmark\r\nHTML=<p>x</p>\r\nHTMLHeight=80\r\n";
    const std::string script =
        "AddIMG {<nl>models\\gta3.img<nl>file.dff<nl>file.txd<nl>}<nl>AddLine {<nl>"
        "data\\default.ide<nl>cars<nl>412, trelvo, trelvo, car, TRELVO, TRELVO, null<nl>}";
    const std::string readme(120, 'r');
    for (int n = 1; n <= mods; ++n) {
        const std::string id = std::to_string(n);
        text += "[Mod" + id + "]\r\nTypeID=" + std::to_string(n % categories + 1) +
                "\r\nName=Mod number " + id + "\r\nDescription=A mod of the benchmark, number " +
                id + "\r\nPicture=pic" + id + ".png\r\nInstallScript=" + script +
                "\r\nReadme=" + readme + "<nl>" + readme + "\r\nFiles=file.dff file.txd\r\n";
    }
    for (int n = 1; n <= categories; ++n) {
        const std::string id = std::to_string(n);
        text += "[Typ" + id + "]\r\nTypeID=" + id + "\r\nName=Category " + id +
                "\r\nDescription=Category of the benchmark\r\nPicture=typ" + id + ".png\r\n";
    }
    return text;
}

struct Times {
    double median = 0;
    double best = 0;
};

// Runs the jobs in turn, `runs` rounds, so that a load on the machine falls on
// all of them alike.
std::vector<Times> Measure(int runs, const std::vector<std::function<void()>>& jobs) {
    std::vector<std::vector<double>> times(jobs.size());
    for (int i = 0; i < runs; ++i) {
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            const auto start = std::chrono::steady_clock::now();
            jobs[j]();
            times[j].push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
    }
    std::vector<Times> result;
    for (auto& t : times) {
        std::sort(t.begin(), t.end());
        result.push_back({t[t.size() / 2], t.front()});
    }
    return result;
}

}  // namespace

int main() {
    // Keep freed memory in the process: otherwise whichever job follows one
    // that freed a lot pays for fresh pages, and the figures depend on the
    // order of the jobs rather than on their work.
    ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
    const fs::path dir = fs::temp_directory_path() / "skav-pack-bench";
    fs::remove_all(dir);
    fs::create_directories(dir / "inst_temp");

    const std::string catalogue = Catalogue(2000, 20);
    skav::WritePack(dir / "bench.vexa", catalogue, kPassword, {});
    std::string enciphered = catalogue;
    skav::PackCipher(kPassword).Apply(enciphered);
    skav::ReplaceFileAtomically(dir / "catalogue.enc", enciphered);

    constexpr int kRuns = 101;
    const auto open = [&] {
        skav::ImgArchive archive;
        skav::ModPack pack;
        if (skav::OpenSKAVFile(dir / "bench.vexa", archive, pack, dir / "inst_temp", kPassword) !=
                skav::PackOpenResult::kOpened ||
            pack.Mods.size() != 2000) {
            std::fprintf(stderr, "the benchmark pack did not open\n");
            std::exit(1);
        }
    };
    const auto readDecipher = [&] {
        std::string bytes = skav::ReadFileBytes(dir / "catalogue.enc");
        skav::PackCipher(kPassword).Apply(bytes);
        if (bytes.size() != catalogue.size()) {
            std::exit(1);
        }
    };
    const std::vector<Times> t = Measure(kRuns, {open, readDecipher});

    std::printf("catalogue: %zu bytes, 2000 mods, 20 categories; %d rounds\n", catalogue.size(),
                kRuns);
    // Ratios of the medians and of the best times: on a busy machine the two
    // differ, the best times being the least disturbed.
    std::printf("%-38s %9s %9s %14s %12s\n", "", "median ms", "best ms", "median ratio",
                "best ratio");
    std::printf("%-38s %9.2f %9.2f\n", "open pack (OpenSKAVFile)", t[0].median, t[0].best);
    std::printf("%-38s %9.2f %9.2f %14.2f %12.2f\n", "read + decipher catalogue (memory)",
                t[1].median, t[1].best, t[0].median / t[1].median, t[0].best / t[1].best);
    fs::remove_all(dir);
    return 0;
}
