// IMG archive figures: RebuildIMG of a 1 GiB archive of 16,000 entries laid out
// out of directory order, against cp of the same file on the same disk, and
// AddFile/RemoveFile on a 1 GiB against a 10 MiB archive of the same entry count,
// and 50 files added as one list and one by one against the same bytes
// appended with one fdatasync.
//
//   img_bench [FOLDER]   (default: the system's temporary folder; needs ~3 GiB)

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/img/img_tool.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kEntries = 16000;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void SyncFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes an archive of kEntries entries whose sector counts are `sectors`; the
// blocks are stored in a random order. Returns the file length.
std::uint64_t Generate(const fs::path& path, const std::vector<std::uint32_t>& sectors,
                       unsigned seed) {
    std::mt19937_64 rng(seed);
    std::vector<std::uint32_t> order(sectors.size());
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);

    const std::uint64_t dirSectors = skav::ImgDirectory::DataStart(sectors.size()) / 2048;
    std::vector<skav::ImgEntry> entries(sectors.size());
    std::uint64_t at = dirSectors;
    for (std::uint32_t i : order) {
        entries[i] = {"entry" + std::to_string(i) + ".dff", at * 2048,
                      std::uint64_t{sectors[i]} * 2048};
        at += sectors[i];
    }
    const std::string head = skav::ImgDirectory::Encode(entries, dirSectors * 2048);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(head.data(), 1, head.size(), f);
    std::vector<std::uint64_t> chunk(1 << 19);  // 4 MiB of random data, written repeatedly
    for (auto& w : chunk) {
        w = rng();
    }
    std::uint64_t left = (at - dirSectors) * 2048;
    while (left > 0) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size() * 8));
        chunk[rng() % chunk.size()] = rng();
        std::fwrite(chunk.data(), 1, n, f);
        left -= n;
    }
    std::fclose(f);
    SyncFile(path);
    return at * 2048;
}

double TimeCp(const fs::path& from, const fs::path& to, double* withSync) {
    fs::remove(to);
    const auto start = Clock::now();
    pid_t pid = 0;
    const std::string a = from.string(), b = to.string();
    char* argv[] = {const_cast<char*>("cp"), const_cast<char*>(a.c_str()),
                    const_cast<char*>(b.c_str()), nullptr};
    if (::posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) {
        std::perror("cp");
        return 0;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double t = Seconds(start);
    SyncFile(to);
    *withSync = Seconds(start);
    fs::remove(to);
    return t;
}

double MiBs(std::uint64_t bytes, double seconds) {
    return static_cast<double>(bytes) / (1 << 20) / seconds;
}

// Average seconds of one AddFile and one RemoveFile on `archive`: small files
// added at the end of the directory, then removed from its start.
void TimeEdits(const fs::path& archive, const fs::path& work, double& add, double& remove) {
    constexpr int kOps = 20;
    std::vector<fs::path> sources;
    for (int i = 0; i < kOps; ++i) {
        sources.push_back(work / ("added" + std::to_string(i) + ".txd"));
        std::FILE* f = std::fopen(sources.back().c_str(), "wb");
        const std::string data(10000 + i, static_cast<char>('a' + i));
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    skav::ImgArchive img;
    img.Load(archive);
    auto start = Clock::now();
    for (const auto& s : sources) {
        img.AddFile(s);
    }
    add = Seconds(start) / kOps;
    start = Clock::now();
    for (int i = 0; i < kOps; ++i) {
        img.RemoveFile("entry" + std::to_string(i) + ".dff");
    }
    remove = Seconds(start) / kOps;
    for (const auto& s : sources) {
        fs::remove(s);
    }
}

// 50 files of 256 KiB added to `archive` as one list (AddFiles) and one by
// one (AddFile), against the same bytes appended to the archive with one
// fdatasync (then cut off again): the durable yardstick of an add.
void TimeAddList(const fs::path& archive, const fs::path& work) {
    constexpr int kFiles = 50;
    constexpr std::size_t kSize = 256 * 1024;
    std::vector<fs::path> first;
    std::vector<fs::path> second;
    std::string all;
    for (int i = 0; i < 2 * kFiles; ++i) {
        const fs::path file = work / ("list" + std::to_string(i) + ".dff");
        std::string data(kSize, '\0');
        std::mt19937_64 rng(1000 + i);
        for (char& c : data) {
            c = static_cast<char>(rng());
        }
        std::FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
        (i < kFiles ? first : second).push_back(file);
        if (i < kFiles) {
            all += data;
        }
    }
    const std::uint64_t length = fs::file_size(archive);
    auto start = Clock::now();
    {
        const int fd = ::open(archive.c_str(), O_WRONLY | O_APPEND);
        if (fd < 0 || ::write(fd, all.data(), all.size()) != static_cast<ssize_t>(all.size()) ||
            ::fdatasync(fd) != 0) {
            std::fprintf(stderr, "img_bench: cannot append to %s\n", archive.c_str());
        }
        ::close(fd);
    }
    const double append = Seconds(start);
    fs::resize_file(archive, length);
    SyncFile(archive);

    skav::ImgArchive img;
    img.Load(archive);
    start = Clock::now();
    img.AddFiles(first);
    const double list = Seconds(start);
    start = Clock::now();
    for (const fs::path& file : second) {
        img.AddFile(file);
    }
    const double single = Seconds(start);
    std::printf("append 50 x 256 KiB + fdatasync  %7.1f ms\n", append * 1e3);
    std::printf("AddFiles of 50 files              %7.1f ms (%.2f x the append)\n", list * 1e3,
                list / append);
    std::printf("AddFile one by one, 50 files      %7.1f ms (%.2f x the append)\n", single * 1e3,
                single / append);
    for (const fs::path& file : first) {
        fs::remove(file);
    }
    for (const fs::path& file : second) {
        fs::remove(file);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    const fs::path work = base / ("skav-img-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    try {
        std::mt19937 rng(42);
        // 16,000 blocks of 1..63 sectors, scaled so that they fill 1 GiB.
        std::vector<std::uint32_t> big(kEntries);
        std::uniform_int_distribution<std::uint32_t> d(1, 63);
        for (auto& s : big) {
            s = d(rng);
        }
        const double total = std::accumulate(big.begin(), big.end(), 0.0);
        const double want = (1ull << 30) / 2048.0 - 251;
        for (auto& s : big) {
            s = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(s * want / total));
        }
        // 10 MiB with the same entry count: 5,000 one-sector blocks, the rest empty.
        std::vector<std::uint32_t> small(kEntries, 0);
        for (std::size_t i = 0; i < small.size(); i += 3) {
            small[i] = 1;
        }

        const fs::path bigImg = work / "big.img";
        const fs::path smallImg = work / "small.img";
        std::printf("generating 1 GiB archive in %s ...\n", work.c_str());
        const std::uint64_t bigLength = Generate(bigImg, big, 1);
        const std::uint64_t smallLength = Generate(smallImg, small, 2);
        std::printf(
            "archives: %.1f MiB and %.1f MiB, %u entries each, blocks out of directory order\n",
            bigLength / 1048576.0, smallLength / 1048576.0, kEntries);

        double cpBest = 1e9, cpSyncBest = 1e9, rebuildBest = 1e9;
        for (int round = 0; round < 2; ++round) {
            double withSync = 0;
            cpBest = std::min(cpBest, TimeCp(bigImg, work / "copy.img", &withSync));
            cpSyncBest = std::min(cpSyncBest, withSync);
            skav::ImgArchive img;
            img.Load(bigImg);
            const auto start = Clock::now();
            img.RebuildIMG();  // includes the flush to disk before the rename
            rebuildBest = std::min(rebuildBest, Seconds(start));
            // Scatter again so the next round rebuilds an unordered archive.
            Generate(bigImg, big, 1 + round);
        }
        std::printf("cp            %7.3f s  %7.0f MiB/s\n", cpBest, MiBs(bigLength, cpBest));
        std::printf("cp + fsync    %7.3f s  %7.0f MiB/s\n", cpSyncBest,
                    MiBs(bigLength, cpSyncBest));
        std::printf("RebuildIMG    %7.3f s  %7.0f MiB/s  (%.2f x cp, %.2f x cp + fsync)\n",
                    rebuildBest, MiBs(bigLength, rebuildBest), cpBest / rebuildBest,
                    cpSyncBest / rebuildBest);

        double addBig = 0, removeBig = 0, addSmall = 0, removeSmall = 0;
        TimeEdits(smallImg, work, addSmall, removeSmall);
        TimeEdits(bigImg, work, addBig, removeBig);
        std::printf("AddFile       %7.2f ms on 10 MiB, %7.2f ms on 1 GiB (%.2f x)\n",
                    addSmall * 1e3, addBig * 1e3, addBig / addSmall);
        std::printf("RemoveFile    %7.2f ms on 10 MiB, %7.2f ms on 1 GiB (%.2f x)\n",
                    removeSmall * 1e3, removeBig * 1e3, removeBig / removeSmall);
        TimeAddList(bigImg, work);

        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        std::printf("peak resident memory of this program: %.1f MiB\n", usage.ru_maxrss / 1024.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "img_bench: %s\n", e.what());
        fs::remove_all(work);
        return 1;
    }
    fs::remove_all(work);
    return 0;
}
