#include "core/script/decompressor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/modpack/pack_writer.h"
#include "support/temp_dir.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

class DecompressorTest : public ::testing::Test {
protected:
    int Inflate(const std::string& input, std::uint64_t limit = kDefaultUnpackLimit) {
        WriteFile(dir / "in.tmp", input);
        Decompressor z;
        z.InputFileName = dir / "in.tmp";
        z.OutputFileName = dir / "out";
        z.OutputLimit = limit;
        z.Progress = [this](int p) { percents.push_back(p); };
        return z.Decompress();
    }
    test::TempDir dir;
    std::vector<int> percents;
};

TEST_F(DecompressorTest, OutputHoldsExactlyTheInflatedBytes) {
    std::string plain;
    std::uint32_t x = 1;
    for (int i = 0; i < 300000; ++i) {
        x = x * 1103515245u + 12345u;  // incompressible enough to need many reads
        plain += static_cast<char>(x >> 24);
    }
    const std::string padded = CompressZlib(plain) + std::string(1500, '\0') + "junk";
    EXPECT_EQ(Inflate(padded), Decompressor::kOk);
    EXPECT_EQ(ReadFile(dir / "out"), plain);
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}

TEST_F(DecompressorTest, EmptyContent) {
    EXPECT_EQ(Inflate(CompressZlib("")), Decompressor::kOk);
    EXPECT_EQ(ReadFile(dir / "out"), "");
}

TEST_F(DecompressorTest, FailuresLeaveNoOutput) {
    const std::string stream = CompressZlib(std::string(100000, 'a') + "tail");
    struct Row {
        const char* name;
        std::string input;
        std::uint64_t limit;
        int status;
    };
    const Row rows[] = {
        {"Garbage", "this is not zlib", kDefaultUnpackLimit, -3},
        {"Truncated", stream.substr(0, stream.size() / 2), kDefaultUnpackLimit, -5},
        {"EmptyInput", "", kDefaultUnpackLimit, -5},
        {"PastTheLimit", stream, 99999, Decompressor::kAborted},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Inflate(r.input, r.limit), r.status) << r.name;
        EXPECT_FALSE(fs::exists(dir / "out")) << r.name;
    }
    EXPECT_EQ(Inflate(stream, 100004), Decompressor::kOk);  // exactly at the limit
}

TEST_F(DecompressorTest, MissingFiles) {
    Decompressor z;
    z.InputFileName = dir / "none";
    z.OutputFileName = dir / "out";
    EXPECT_EQ(z.Decompress(), Decompressor::kCannotOpen);
    WriteFile(dir / "in", CompressZlib("x"));
    z.InputFileName = dir / "in";
    z.OutputFileName = dir / "no/such/folder/out";
    EXPECT_EQ(z.Decompress(), Decompressor::kCannotOpen);
}

}  // namespace
}  // namespace skav
