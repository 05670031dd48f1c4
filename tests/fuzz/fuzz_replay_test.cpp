// Replays a checked-in fuzz corpus through its fuzz entry on every test run
// (one test program per entry; SKAV_FUZZ_CORPUS names the corpus folder,
// SKAV_FUZZ_SUITE the test suite).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "support/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(SKAV_FUZZ_SUITE, EveryInputRunsCleanly) {
    std::size_t inputs = 0;
    for (const auto& file : std::filesystem::directory_iterator(SKAV_FUZZ_CORPUS)) {
        const std::string bytes = skav::test::ReadFile(file.path());
        SCOPED_TRACE(file.path().filename().string());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                         bytes.size()),
                  0);
        ++inputs;
    }
    EXPECT_GT(inputs, 0u);
}
