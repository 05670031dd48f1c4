#include "core/platform/confine.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/temp_dir.h"

namespace skav {
namespace {
namespace fs = std::filesystem;

TEST(Confine, InsideAfterDotsAndSymlinks) {
    test::TempDir dir;
    fs::create_directories(dir / "game/data");
    fs::create_directories(dir / "outside");
    fs::create_directory_symlink(dir / "outside", dir / "game/escape");
    fs::create_symlink(dir / "outside/missing.exe", dir / "game/dangling");
    fs::create_symlink("../../outside/missing", dir / "game/data/up");
    fs::create_symlink("data/not-yet", dir / "game/ahead");
    fs::create_symlink("loop", dir / "game/loop");
    const fs::path root = dir / "game";
    struct Row {
        fs::path path;
        bool inside;
    };
    const Row rows[] = {
        {root, true},
        {root / "data/new/file.txt", true},
        {root / "data/../data/x", true},
        {root / "data/../../outside/x", false},
        {root / "new/../../outside", false},
        {root / "escape/x", false},  // a symlink out of the folder
        {root / "escape", false},
        {root / "dangling", false},  // a link to a missing file outside
        {root / "data/up", false},   // the same, relative
        {root / "ahead", true},      // a link to a missing file inside
        {root / "loop", false},
        {dir / "gamex", false},  // a sibling sharing the prefix
        {"/etc/passwd", false},
        {root / std::string("..\0/game/x", 10), false},  // the system sees root/..
    };
    for (const Row& r : rows) {
        EXPECT_EQ(IsInside(r.path, root), r.inside) << r.path;
    }
}

// One rule for the path a change acts on: links inside the roots are
// followed and must lead inside; a rewrite goes to a final link's target, a
// delete or rename to the link itself; links on the way to a root are not
// judged; a path without links inside comes back as given.
TEST(Confine, ResolveForChangeFollowsLinksInsideOnly) {
    test::TempDir dir;
    const fs::path game = dir / "game";
    const fs::path temp = dir / "temp";
    fs::create_directories(game / "models");
    fs::create_directories(game / "real/mods");
    fs::create_directories(temp);
    fs::create_directories(dir / "outside");
    fs::create_symlink("gta3.img", game / "models/l.img");
    fs::create_symlink("l.img", game / "models/ll.img");  // a chain
    fs::create_directory_symlink("real/mods", game / "mods");
    fs::create_directory_symlink(dir / "outside", game / "escape");
    fs::create_symlink(dir / "outside/x", game / "dangling");
    fs::create_symlink("loop", game / "loop");
    fs::create_symlink(temp / "t.dat", game / "scratch.dat");
    fs::create_directory_symlink(game, dir / "way");  // a way to the game folder
    fs::create_symlink(game / "models/gta3.img", dir / "outside/in.img");
    // Out of the game folder and back: the change lands inside.
    fs::create_directory_symlink(game / "real", dir / "outside/back");
    fs::create_directory_symlink(dir / "outside/back", game / "hop");
    struct Row {
        fs::path path;
        ChangeOf what;
        std::optional<fs::path> want;
    };
    const auto C = ChangeOf::Content;
    const auto I = ChangeOf::Item;
    const Row rows[] = {
        {game / "data/new.txt", C, game / "data/new.txt"},
        {game / "models/l.img", C, game / "models/gta3.img"},
        {game / "models/ll.img", C, game / "models/gta3.img"},
        {game / "models/l.img", I, game / "models/l.img"},
        {game / "mods/f.txt", C, game / "real/mods/f.txt"},
        {game / "mods/f.txt", I, game / "real/mods/f.txt"},
        {game / "mods", I, game / "mods"},
        {game / "mods", C, game / "real/mods"},
        {game / "scratch.dat", C, temp / "t.dat"},
        {game / "hop/mods/f.txt", C, game / "real/mods/f.txt"},
        {dir / "way/models/gta3.img", C, dir / "way/models/gta3.img"},
        {dir / "way/models/l.img", C, game / "models/gta3.img"},
        {game, I, game},
        // A link outside to a file inside: the file is changed, not the link.
        {dir / "outside/in.img", C, game / "models/gta3.img"},
        {dir / "outside/in.img", I, std::nullopt},
        {game / "escape/x", C, std::nullopt},
        {game / "escape/x", I, std::nullopt},
        {game / "escape", I, std::nullopt},  // a link out, even to be deleted
        {game / "dangling", C, std::nullopt},
        {game / "dangling", I, std::nullopt},
        {game / "loop", C, std::nullopt},
        {game / "../outside/x", C, std::nullopt},
        {dir / "outside/x", I, std::nullopt},
        {game / std::string("a\0b", 3), C, std::nullopt},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ResolveForChange(r.path, {game, temp}, r.what, RealFileView()), r.want)
            << r.path << (r.what == C ? " (content)" : " (item)");
    }
}

}  // namespace
}  // namespace skav
