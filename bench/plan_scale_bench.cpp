// The plan beside the real install, each a `skav-cli` process of its own
// started by this program, on big packs: the wall time and the peak memory
// (ru_maxrss of the child) of `skav-cli plan` and of `skav-cli install` on
// the same game folder and pack, and the goals (plan peak <= 2 x the
// install's + 16 MiB; plan time <= 0.25 x the install's for the ReplaceIMG
// packs, the same time per entry at every size).
//
//   plan_scale_bench SKAV_CLI [WORK_FOLDER] [CASE...]
// Cases: lines (32,767 mods adding a line each to one file), edits10 (60
// line-edit blocks on a 10 MB file), add5 (40 AddLine blocks, one per mod,
// on a 5 MB file), img10, img100, img400, img800 (one ReplaceIMG block of that
// many entries; the 10 show the fixed part), mods3x400 (three mods of 400 replacements); all by
// default.

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_archive.h"
#include "core/img/img_tool.h"
#include "core/modpack/mod_pack.h"
#include "core/modpack/pack_writer.h"

namespace {
namespace fs = std::filesystem;

struct Child {
    double seconds = 0;
    double peakMiB = 0;
    int status = 0;
};

// Runs the program with `args`, its output to `log`; its time and peak memory.
Child Run(const std::vector<std::string>& args, const fs::path& log) {
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (std::freopen(log.c_str(), "w", stdout) == nullptr ||
            std::freopen(log.c_str(), "a", stderr) == nullptr) {
            ::_exit(127);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    Child c;
    c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    c.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return c;
}

void Write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// A text file of at least `bytes` bytes, CR LF lines "Zeile N ...".
std::string BigText(std::size_t bytes) {
    std::string text = "# Kopf\r\n";
    for (int n = 0; text.size() < bytes; ++n) {
        text += "Zeile " + std::to_string(n) + " 1450.0 3200.0 2.1 0.0 0.0 -0.10 70\r\n";
    }
    return text;
}

struct Mod {
    std::string name;
    std::string script;  // lines joined by <nl>
};

std::string Catalogue(const std::vector<Mod>& mods) {
    std::string c = "[Info]\r\nTitle=Bench\r\n\r\n";
    for (std::size_t i = 0; i < mods.size(); ++i) {
        c += "[Mod" + std::to_string(i + 1) + "]\r\nTypeID=1\r\nName=" + mods[i].name +
             "\r\nInstallScript=" + mods[i].script + "\r\n\r\n";
    }
    return c + "[Typ1]\r\nTypeID=1\r\nName=Alles\r\n";
}

std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) {
        s += (s.empty() ? "" : "<nl>") + l;
    }
    return s;
}

struct Case {
    std::string name;
    std::string what;
    bool archive = false;
    std::size_t entries = 0;  // replacements, for the time per entry
};

// Makes the game folder and pack of a case in `dir`.
void Make(const Case& c, const fs::path& dir) {
    const fs::path game = dir / "game";
    Write(game / "gta_sa.exe", "exe");
    std::vector<Mod> mods;
    std::vector<skav::PackFile> files;
    if (c.name == "lines") {
        Write(game / "data/liste.txt", "Kopf der Liste\r\n");
        for (int i = 0; i < 32767; ++i) {
            mods.push_back({"Mod " + std::to_string(i + 1),
                            Join({"AddLine {", "data\\liste.txt", "Kopf der Liste",
                                  "Eintrag " + std::to_string(i + 1) + " von SKAV", "}"})});
        }
    } else if (c.name == "edits10" || c.name == "add5") {
        const bool ten = c.name == "edits10";
        const std::string text = BigText(ten ? 10'000'000 : 5'000'000);
        Write(game / "data/gross.txt", text);
        const int blocks = ten ? 60 : 40;
        const int lines = static_cast<int>(text.size() / 50);
        std::vector<std::string> script;
        for (int b = 0; b < blocks; ++b) {
            const std::string anchor = "Zeile " + std::to_string(lines * b / blocks) + " *";
            const char* kinds[] = {"AddLine {", "ReplaceLine {", "RemoveLine {"};
            const char* kind = ten ? kinds[b % 3] : kinds[0];
            std::vector<std::string> block = {kind, "data\\gross.txt", anchor};
            block.push_back(std::string("neu ") + std::to_string(b));
            block.push_back("}");
            if (ten) {
                script.insert(script.end(), block.begin(), block.end());
            } else {
                mods.push_back({"Mod " + std::to_string(b + 1), Join(block)});
            }
        }
        if (ten) {
            mods.push_back({"Zeilen", Join(script)});
        }
    } else {
        const std::size_t n = c.entries / (c.name == "mods3x400" ? 3 : 1);
        std::vector<std::pair<std::string, std::string>> entries;
        std::vector<std::string> names;
        fs::create_directories(dir / "files");
        for (std::size_t i = 0; i < n; ++i) {
            const std::string name = "model" + std::to_string(i) + ".dff";
            names.push_back(name);
            Write(dir / "files" / name,
                  skav::bench::Filler(6000, static_cast<std::uint32_t>(1000 + i)));
            files.push_back({dir / "files" / name, true});
        }
        fs::create_directories(game / "models");
        skav::bench::WriteArchive(game / "models/gta3.img", static_cast<int>(n) + 200, 4096);
        // The archive's entries are "modelN.dff", the pack's files too: each
        // line replaces an entry (a removal and an add).
        for (int m = 0; m < (c.name == "mods3x400" ? 3 : 1); ++m) {
            std::vector<std::string> block = {"ReplaceIMG {", "models\\gta3.img"};
            block.insert(block.end(), names.begin(), names.end());
            block.push_back("}");
            mods.push_back({"Mod " + std::to_string(m + 1), Join(block)});
        }
    }
    skav::WritePack(dir / "bench.vexa", Catalogue(mods), skav::kDefaultPackPassword, files);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: plan_scale_bench SKAV_CLI [WORK_FOLDER] [CASE...]\n");
        return 2;
    }
    const std::string cli = fs::absolute(argv[1]).string();
    const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    std::vector<std::string> chosen(argv + std::min(argc, 3), argv + argc);
    const std::vector<Case> cases = {
        {"lines", "32,767 mods, each adding a line to one file", false, 0},
        {"edits10", "60 line-edit blocks on a 10 MB file (one mod)", false, 0},
        {"add5", "40 AddLine blocks on a 5 MB file (one per mod)", false, 0},
        {"img10", "one ReplaceIMG block of 10 entries", true, 10},
        {"img100", "one ReplaceIMG block of 100 entries", true, 100},
        {"img400", "one ReplaceIMG block of 400 entries", true, 400},
        {"img800", "one ReplaceIMG block of 800 entries", true, 800},
        {"mods3x400", "three mods of 400 replacements each", true, 1200},
    };
    std::string pattern = (base / "skav-plan-scale-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    std::printf("%-46s %10s %10s %10s %10s %8s %12s\n", "pack", "plan s", "plan MiB", "install s",
                "inst. MiB", "time x", "MiB goal");
    for (const Case& c : cases) {
        if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), c.name) == chosen.end()) {
            continue;
        }
        const fs::path dir = work / c.name;
        Make(c, dir);
        // What Make wrote goes to the disk before anything is timed: the
        // install flushes the archive it edits, and would otherwise also pay
        // for writing back the freshly made files, as much as the plan
        // before it left unwritten (the faster the plan, the slower the
        // install would look).
        ::sync();
        const std::vector<std::string> common = {"--game", (dir / "game").string(), "--app-folder",
                                                 (dir / "app").string()};
        std::vector<std::string> plan = {cli, "plan", (dir / "bench.vexa").string()};
        plan.insert(plan.end(), common.begin(), common.end());
        std::vector<std::string> install = {cli, "install", (dir / "bench.vexa").string()};
        install.insert(install.end(), common.begin(), common.end());
        const Child p = Run(plan, dir / "plan.log");
        // SKAV_BENCH_PLAN_ONLY: the plan alone (the install of the 32,767
        // mods takes minutes); the install figures then read 0.
        const Child r = std::getenv("SKAV_BENCH_PLAN_ONLY") != nullptr
                            ? Child{}
                            : Run(install, dir / "install.log");
        const double goal = 2 * r.peakMiB + 16;
        std::printf("%-46s %10.2f %10.1f %10.2f %10.1f %8.3f %7.1f %s\n", c.what.c_str(), p.seconds,
                    p.peakMiB, r.seconds, r.peakMiB, p.seconds / r.seconds, goal,
                    p.peakMiB <= goal ? "met" : "MISSED");
        if (c.archive) {
            std::printf("%-46s plan %.2f ms per entry, install %.2f ms per entry%s\n", "",
                        1000 * p.seconds / static_cast<double>(c.entries),
                        1000 * r.seconds / static_cast<double>(c.entries),
                        p.seconds <= 0.25 * r.seconds ? "" : "  (time goal 0.25 x MISSED)");
        }
        if (p.status > 1 || r.status != 0) {
            std::printf("%-46s exit codes: plan %d, install %d (see %s)\n", "", p.status, r.status,
                        dir.c_str());
            continue;
        }
        if (std::getenv("SKAV_BENCH_KEEP") == nullptr) {
            fs::remove_all(dir);
        }
    }
    if (std::getenv("SKAV_BENCH_KEEP") == nullptr) {
        fs::remove_all(work);
    }
    return 0;
}
