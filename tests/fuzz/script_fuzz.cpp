// Fuzz entry for the install script interpreter: arbitrary bytes as a script,
// run against a small scratch game folder and a pack, with the confinement
// rules live. A run may fail in any way but must change nothing outside the
// game folder and the temp folder.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/img/img_tool.h"
#include "core/modpack/pack_writer.h"
#include "core/platform/atomic_file.h"
#include "core/script/interpreter.h"
#include "core/script/script_env.h"
#include "core/script/script_host.h"
#include "fuzz_support.h"

namespace fs = std::filesystem;
using skav::fuzz::Check;
using skav::fuzz::WorkDir;

namespace {

// Answers every prompt without a user: a program is refused, and completions and targets to open
// are dropped, so a script can neither wait for input nor start anything through the host.
class QuietHost : public skav::ScriptHost {
public:
    void ShowCompletion(std::string_view) override {}
    bool ConfirmProgram(const skav::ShellTarget&) override { return false; }
    void OpenTarget(const skav::ShellTarget&) override {}
};

// Relative path -> bytes, folders as "<dir>".
using Tree = std::map<std::string, std::string>;

// Two equal trees mean the same names with the same bytes. A missing root gives an empty tree, and
// an error during the walk ends it with what was gathered so far.
Tree Snapshot(const fs::path& root) {
    Tree tree;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string rel = fs::relative(it->path(), root).generic_string();
        // symlink_status does not follow links, so a link becomes "<other>" and the file it points
        // to is not read.
        const fs::file_status st = it->symlink_status();
        tree[rel] = fs::is_regular_file(st) ? skav::ReadFileBytes(it->path())
                    : fs::is_directory(st)  ? "<dir>"
                                            : "<other>";
    }
    return tree;
}

void MakeArchive(const fs::path& file,
                 const std::vector<std::pair<std::string, std::string>>& entries) {
    skav::ImgArchive::CreateEmpty(file);
    skav::ImgArchive archive;
    archive.Load(file);
    for (const auto& [name, bytes] : entries) {
        // AddFile names the entry after the file it reads, so the bytes are staged under the
        // entry's own name.
        const fs::path staging = file.parent_path() / "staging" / name;
        skav::fuzz::WriteScratch(staging, bytes);
        archive.AddFile(staging);
        // The staging folder sits beside the archive, directly in WorkDir, where the listing after
        // a run would count a leftover as a stray.
        fs::remove_all(staging.parent_path());
    }
}

// Built once per process and shared by all inputs. Reset renews the game and temp folders, while
// the pack and the outside folder stay as the constructor left them, with outsideBefore as the
// baseline.
struct Setup {
    fs::path game = WorkDir() / "game";
    fs::path temp = WorkDir() / "inst_temp";
    fs::path outside = WorkDir() / "outside";
    fs::path packFile = WorkDir() / "pack.vexa";
    Tree gameFiles;
    Tree outsideBefore;
    skav::ImgArchive pack;

    Setup() {
        // Three entries hold zlib streams and the last holds plain text, so a script can reach
        // both a working and a failing unpack.
        MakeArchive(packFile, {{"a.dff", skav::CompressZlib("packed a")},
                               {"notiz.txt", skav::CompressZlib("Notiz\r\n")},
                               {"gta.dat", skav::CompressZlib("IDE DATA\\SKAV.IDE\r\n")},
                               {"kaputt.txd", "not a zlib stream"}});
        pack.Load(packFile);
        const fs::path archive = WorkDir() / "template.img";
        MakeArchive(archive, {{"a.dff", "A"}, {"b.txd", std::string(3000, 'b')}});
        // The archive is kept as bytes, so Reset writes gta3.img like any other file instead of
        // building it again for each input.
        gameFiles = {{"gta_sa.exe", "the game"},
                     {"data/gta.dat", "IDE DATA\\DEFAULT.IDE\r\n"},
                     {"data/default.ide", "cars\r\n1001, car1\r\nend\r\n"},
                     {"models/gta3.img", skav::ReadFileBytes(archive)},
                     {"readme/old.txt", "old\r\n"}};
        fs::remove(archive);
        skav::fuzz::WriteScratch(outside / "victim.txt", "keep");
        outsideBefore = Snapshot(outside);
    }

    // Must run before each script, since the previous one may have changed or removed either
    // folder.
    void Reset() {
        std::error_code ec;
        fs::remove_all(game, ec);
        fs::remove_all(temp, ec);
        for (const auto& [rel, bytes] : gameFiles) {
            skav::fuzz::WriteScratch(game / rel, bytes);
        }
        // gameFiles lists only files, so a folder without any has to be made separately.
        fs::create_directories(game / "empty");
        fs::create_directories(temp);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    setup.Reset();
    QuietHost host;
    skav::RealScriptFiles files;
    skav::ScriptEnvironment env(files);
    skav::SetScriptFolders(env, setup.game, setup.temp);
    env.Host = &host;
    env.PackArchive = &setup.pack;
    env.UnpackLimit = 1 << 20;
    skav::RunInstallScript(skav::fuzz::Bytes(data, size), env, {});

    // Nothing outside the two folders changed. (An empty temp folder may be
    // removed itself: it counts as inside.)
    std::vector<std::string> top;
    for (const auto& entry : fs::directory_iterator(WorkDir())) {
        top.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted to match the two lists below, which
    // must stay in sorted order themselves.
    std::sort(top.begin(), top.end());
    const std::vector<std::string> all{"game", "inst_temp", "outside", "pack.vexa"};
    const std::vector<std::string> withoutTemp{"game", "outside", "pack.vexa"};
    // A script that creates WorkDir/x.txt makes five names, which match neither list, and the
    // check aborts.
    Check(top == all || top == withoutTemp);
    // The listing above sees only top-level names; this catches a file added, removed or altered
    // within the outside folder.
    Check(Snapshot(setup.outside) == setup.outsideBefore);
    return 0;
}
