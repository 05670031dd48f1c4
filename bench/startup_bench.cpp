// What a start of skav-cli costs: 100 runs one after the other of an empty
// C++ program (the yardstick: what starting any process costs here), of
// `skav-cli --version` and of `skav-cli plan` of a tiny pack (one mod adding
// one line to a small file), each skav-cli given on the command line (say the
// build's and an older copy, side by side). Three rounds taking turns; the
// figures are the medians of the rounds.
//
//   startup_bench EMPTY_PROGRAM SKAV_CLI... [--work DIR]

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/modpack/mod_pack.h"
#include "core/modpack/pack_writer.h"

namespace {
namespace fs = std::filesystem;

constexpr int kRuns = 100;
constexpr int kRounds = 3;

// Runs `args` with no input and its output thrown away; its exit status.
int RunOnce(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The wall time of kRuns runs of `args`, or a negative one when a run failed.
double TimeRuns(const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i) {
        if (RunOnce(args) != 0) {
            return -1;
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

struct Row {
    std::string what;
    std::vector<std::string> args;
    std::vector<double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> programs;
    fs::path base = fs::temp_directory_path();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--work" && i + 1 < argc) {
            base = argv[++i];
        } else {
            programs.push_back(fs::absolute(arg).string());
        }
    }
    if (programs.size() < 2) {
        std::fprintf(stderr, "usage: startup_bench EMPTY_PROGRAM SKAV_CLI... [--work DIR]\n");
        return 2;
    }
    std::string pattern = (base / "skav-startup-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    Write(work / "game/gta_sa.exe", "exe");
    Write(work / "game/data/liste.txt", "Kopf der Liste\r\n");
    skav::WritePack(work / "tiny.vexa",
                    "[Info]\r\nTitle=Klein\r\n\r\n[Mod1]\r\nTypeID=1\r\nName=Eine Zeile\r\n"
                    "InstallScript=AddLine {<nl>data\\liste.txt<nl>Kopf der Liste<nl>"
                    "Neue Zeile<nl>}\r\n\r\n[Typ1]\r\nTypeID=1\r\nName=Alles\r\n",
                    skav::kDefaultPackPassword, {});

    std::vector<Row> rows = {{"empty C++ program (yardstick)", {programs[0]}, {}}};
    for (std::size_t p = 1; p < programs.size(); ++p) {
        rows.push_back({programs[p] + " --version", {programs[p], "--version"}, {}});
        rows.push_back({programs[p] + " plan (tiny pack)",
                        {programs[p], "plan", (work / "tiny.vexa").string(), "--game",
                         (work / "game").string(), "--app-folder", (work / "app").string()},
                        {}});
    }
    for (int round = 0; round < kRounds; ++round) {
        for (Row& row : rows) {
            row.seconds.push_back(TimeRuns(row.args));
        }
    }
    fs::remove_all(work);

    std::printf("%d runs each, median of %d rounds\n", kRuns, kRounds);
    std::printf("%-60s %9s %9s %12s\n", "program", "total s", "ms/run", "ms over yard");
    double yardstick = 0;
    int status = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::vector<double> s = rows[r].seconds;
        std::sort(s.begin(), s.end());
        if (s.front() < 0) {
            std::printf("%-60s a run failed\n", rows[r].what.c_str());
            status = 1;
            continue;
        }
        const double median = s[s.size() / 2];
        const double perRun = 1000 * median / kRuns;
        if (r == 0) {
            yardstick = perRun;
        }
        std::printf("%-60s %9.3f %9.2f %12.2f\n", rows[r].what.c_str(), median, perRun,
                    perRun - yardstick);
    }
    return status;
}
