#include "core/platform/confine.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace skav
