#include "core/platform/lookup_folders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace skav {
namespace {
namespace fs = std::filesystem;

// The folders read on the way to `base` itself, then `base` / each of `rel`.
std::vector<fs::path> Expected(const fs::path& base, const std::vector<std::string>& rel) {
    std::vector<fs::path> folders;
    fs::path cur = "/";
    for (const fs::path& part : base.relative_path()) {
        folders.push_back(cur);
        cur /= part;
    }
    for (const std::string& r : rel) {
        folders.push_back(r.empty() ? base : base / r);
    }
    return folders;
}

// Every folder in which a name is looked up, links followed wherever they
// lead (a hop through another folder counts, a final link too); nothing
// for a walk that cannot end.
TEST(LookupFolders, NamesEveryFolderTheWalkReads) {
    test::TempDir dir;
    const fs::path b = fs::canonical(dir.path());
    fs::create_directories(b / "game/models");
    fs::create_directories(b / "game/real");
    fs::create_directories(b / "temp");
    fs::create_symlink("models/gta3.img", b / "game/l.img");
    fs::create_directory_symlink(b / "temp/hop", b / "game/a");
    fs::create_directory_symlink("../game/real", b / "temp/hop");
    fs::create_directory_symlink("../game/real/..", b / "temp/up");
    fs::create_symlink("loop", b / "game/loop");
    struct Row {
        fs::path path;
        std::optional<std::vector<fs::path>> folders;
    };
    const Row rows[] = {
        {b / "game/models/gta3.img", Expected(b, {"", "game", "game/models"})},
        {b / "game/./models/../models/gta3.img", Expected(b, {"", "game", "game/models"})},
        {b / "game/l.img", Expected(b, {"", "game", "game", "game/models"})},
        // game/a leads to temp/hop, which leads back into the game folder.
        {b / "game/a/x.img",
         [&] {
             std::vector<fs::path> f = Expected(b, {"", "game"});
             for (const fs::path& p : Expected(b, {"", "temp", "", "game", "game/real"})) {
                 f.push_back(p);
             }
             return f;
         }()},
        // ".." in a link goes up from where the link led.
        {b / "temp/up/models/x", Expected(b, {"", "temp", "", "game", "game", "game/models"})},
        {b / "game/none/x", Expected(b, {"", "game", "game/none"})},
        {b / "game/loop", std::nullopt},
        {b / std::string("game\0/x", 7), std::nullopt},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(LookupFolders(r.path, RealFileView()), r.folders) << r.path;
    }
}

}  // namespace
}  // namespace skav
