/*
 * Checks the two halves of writing a pack: the compressed stream has a valid zlib header and
 * unpacks with zlib itself, and a pack that cannot be written leaves the folder as it was. The
 * second test keeps an old file at the target path, so a write begun too early would show.
 */
#include "core/modpack/pack_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "support/temp_dir.h"

namespace skav {
namespace {
namespace fs = std::filesystem;

using test::TempDir;
using test::WriteFile;

TEST(CompressZlib, GivesAnRfc1950Stream) {
    const std::string data(10000, 'z');
    const std::string stream = CompressZlib(data);
    ASSERT_GE(stream.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(stream[0]) & 0x0F, 8);  // deflate
    // The first two bytes, read as a big-endian number, must be a multiple of 31: 78 9C, for
    // example, is 30876 = 31 * 996.
    EXPECT_EQ(
        ((static_cast<unsigned char>(stream[0]) << 8) | static_cast<unsigned char>(stream[1])) % 31,
        0);
    std::string out(data.size(), '\0');
    uLongf size = static_cast<uLongf>(out.size());
    // uncompress takes the room in the buffer through `size` and gives back the length written.
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                         reinterpret_cast<const Bytef*>(stream.data()),
                         static_cast<uLong>(stream.size())),
              Z_OK);
    EXPECT_EQ(out, data);
}

TEST(WritePack, RefusesUnusableInputAndLeavesTheTargetAlone) {
    TempDir dir;
    WriteFile(dir / "a-name-of-more-than-24-bytes.dat", "x");
    WriteFile(dir / "pack.vexa", "old");
    const std::vector<std::vector<PackFile>> bad = {
        {{dir / "a-name-of-more-than-24-bytes.dat", true}},
        {{dir / "missing.dat", true}},
        {{dir / "missing.png", false}},
    };
    for (const auto& files : bad) {
        EXPECT_THROW(WritePack(dir / "pack.vexa", "[Info]\r\n", "pw", files), InputError);
        EXPECT_EQ(test::ReadFile(dir / "pack.vexa"), "old");
    }
    EXPECT_THROW(WritePack(dir / "pack.vexa", "[Info]\r\n", "", {}), InputError);
    // Nothing is left beside the target.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) {
        ++entries;
    }
    // The two entries are the source file and the old pack written at the start.
    EXPECT_EQ(entries, 2u);
}

}  // namespace
}  // namespace skav
