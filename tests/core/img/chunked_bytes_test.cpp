// The chunked byte string against a plain one: the same random erases,
// inserts and overwrites, across chunk boundaries and at both ends, must
// leave the same bytes.

#include <gtest/gtest.h>

#include <random>

#include "core/img/chunked_bytes.h"

namespace skav {
namespace {

// Takes the low byte of each draw, so zero bytes turn up in the data too.
std::string Bytes(std::mt19937& rng, std::size_t n) {
    std::string s(n, '\0');
    for (char& c : s) {
        c = static_cast<char>(rng() & 0xFF);
    }
    return s;
}

class ChunkedBytesRandom : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ChunkedBytesRandom, MatchesAPlainString) {
    // The parameter is both the starting length and the seed, so each size has its own repeatable
    // run.
    std::mt19937 rng(static_cast<unsigned>(GetParam()));
    std::string plain = Bytes(rng, GetParam());
    ChunkedBytes chunked(plain);
    for (int step = 0; step < 3000; ++step) {
        // The + 1 lets a position fall on the end itself, where an insert appends.
        const std::size_t at = plain.empty() ? 0 : rng() % (plain.size() + 1);
        // About one step in eight may handle up to 19999 bytes, the others at most 39.
        const std::size_t n = rng() % (rng() % 8 == 0 ? 20000 : 40);
        switch (rng() % 3) {
            case 0: {
                // Keeps the erase inside the string; at the very end the length becomes 0.
                const std::size_t len = std::min(n, plain.size() - at);
                plain.erase(at, len);
                chunked.Erase(at, len);
                break;
            }
            case 1: {
                const std::string b = Bytes(rng, n);
                plain.insert(at, b);
                chunked.Insert(at, b);
                break;
            }
            default: {
                const std::string b = Bytes(rng, n);
                // With 10 bytes, writing 5 at position 8 replaces two and leaves 13; Overwrite
                // must grow the same way.
                plain.replace(at, b.size(), b);  // may reach past the end
                chunked.Overwrite(at, b);
                break;
            }
        }
        // Stops at the first step where the lengths differ; the bytes are compared only once,
        // after the last step.
        ASSERT_EQ(chunked.Size(), plain.size()) << "step " << step;
    }
    EXPECT_EQ(chunked.Take(), plain);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChunkedBytesRandom,
                         ::testing::Values(0, 1, 4095, 4096, 100000, 3000000));

TEST(ChunkedBytes, ErasingEverythingLeavesAnEmptyStringThatTakesInserts) {
    ChunkedBytes b(std::string(10000, 'x'));
    b.Erase(0, 10000);
    EXPECT_EQ(b.Size(), 0U);
    b.Insert(0, "ab");
    b.Overwrite(1, "cd");
    EXPECT_EQ(b.Take(), "acd");
}

}  // namespace
}  // namespace skav
