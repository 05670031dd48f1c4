#include "core/platform/name_index.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace skav {
namespace {
namespace fs = std::filesystem;

void Touch(const fs::path& p) {
    std::ofstream(p) << "x";
}

// The lookups that the index answers after the first listing see every
// change made to the folder since, by whoever made it.
TEST(NameIndex, FollowsChangesBetweenLookups) {
    test::TempDir dir;
    const fs::path folder = dir / "temp";
    fs::create_directory(folder);
    Touch(folder / "keep.txt");
    using Name = std::optional<std::string>;
    EXPECT_EQ(FindNameOnDisk(folder, "Model.DFF"), Name());
    EXPECT_EQ(FindNameOnDisk(folder, "KEEP.TXT"), Name("keep.txt"));

    Touch(folder / "model.dff");
    EXPECT_EQ(FindNameOnDisk(folder, "Model.DFF"), Name("model.dff"));
    Touch(folder / "MODEL.dff");  // the first in byte order wins
    EXPECT_EQ(FindNameOnDisk(folder, "Model.DFF"), Name("MODEL.dff"));
    EXPECT_EQ(FindNameOnDisk(folder, "model.dff"), Name("model.dff"));  // exact first
    fs::remove(folder / "MODEL.dff");
    EXPECT_EQ(FindNameOnDisk(folder, "Model.DFF"), Name("model.dff"));
    fs::rename(folder / "model.dff", folder / "Moved.dff");
    EXPECT_EQ(FindNameOnDisk(folder, "Model.DFF"), Name());
    EXPECT_EQ(FindNameOnDisk(folder, "moved.DFF"), Name("Moved.dff"));
    fs::create_directory(folder / "Sub");
    EXPECT_EQ(FindNameOnDisk(folder, "SUB"), Name("Sub"));

    // Another folder put at the path: its own names.
    fs::rename(folder, dir / "old");
    fs::create_directory(folder);
    EXPECT_EQ(FindNameOnDisk(folder, "moved.DFF"), Name());
    Touch(folder / "NEW.txt");
    EXPECT_EQ(FindNameOnDisk(folder, "new.TXT"), Name("NEW.txt"));
    fs::remove_all(folder);
    EXPECT_EQ(FindNameOnDisk(folder, "new.TXT"), Name());
    EXPECT_EQ(FindNameOnDisk(dir / "old", "MOVED.dff"), Name("Moved.dff"));
}

}  // namespace
}  // namespace skav
