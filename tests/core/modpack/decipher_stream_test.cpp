#include "core/modpack/decipher_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/img/img_tool.h"
#include "support/temp_dir.h"

namespace skav {
namespace {
namespace fs = std::filesystem;

const std::string kPassword = "Trelvo\xA7Modpack-Schl\xFCssel/2007#Z";

class DecipherStreamTest : public ::testing::Test {
protected:
    // An archive with one entry "cat" of `size` random bytes (a whole number
    // of sectors); returns them.
    std::string MakeArchive(std::size_t size) {
        std::mt19937 gen(3);
        std::string bytes(size, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(gen() & 0xFF);
        }
        test::WriteFile(dir / "cat", bytes);
        ImgArchive::CreateEmpty(archive);
        ImgArchive img;
        EXPECT_NO_THROW(img.Load(archive));
        img.AddFile(dir / "cat");
        return bytes;
    }

    std::unique_ptr<ImgBlockReader> Block() {
        EXPECT_NO_THROW(img.Load(archive));
        return img.OpenBlock("cat");
    }

    test::TempDir dir;
    fs::path archive = dir / "pack.vexa";
    ImgArchive img;
};

TEST_F(DecipherStreamTest, BytesAreFinalPieceByPieceAsOnePassOfTheCipherGivesThem) {
    // Pieces end inside the text; the keystream must run on across them.
    std::string expected = MakeArchive(3 * DecipherStream::kPiece + 2048);
    PackCipher(kPassword).Apply(expected);
    DecipherStream stream(Block(), PackCipher(kPassword));
    stream.Start();
    std::size_t ready = 0;
    while (ready < expected.size()) {
        const std::size_t now = stream.WaitBeyond(ready);
        ASSERT_GT(now, ready);
        ASSERT_EQ(stream.Text()->compare(0, now, expected, 0, now), 0) << "at " << now;
        ready = now;
    }
    EXPECT_EQ(stream.Finish(), std::nullopt);
    EXPECT_EQ(*stream.Text(), expected);
}

TEST_F(DecipherStreamTest, FailedReadIsReportedAndEndsTheWaiting) {
    MakeArchive(2 * DecipherStream::kPiece);
    std::unique_ptr<ImgBlockReader> block = Block();
    fs::resize_file(archive, 2048 + DecipherStream::kPiece / 2);
    DecipherStream stream(std::move(block), PackCipher(kPassword));
    stream.Start();
    EXPECT_EQ(stream.WaitBeyond(DecipherStream::kPiece), stream.Text()->size());
    const std::optional<std::string> error = stream.Finish();
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("ends early"), std::string::npos) << *error;
}

TEST_F(DecipherStreamTest, StreamLeftUnreadStopsWhenDestroyed) {
    // Destroyed with most of the block still to come: the thread stops and is
    // joined, and the text handed out keeps what was final before.
    std::string expected = MakeArchive(64 * DecipherStream::kPiece);
    PackCipher(kPassword).Apply(expected);
    std::shared_ptr<const std::string> text;
    std::size_t ready = 0;
    {
        DecipherStream stream(Block(), PackCipher(kPassword));
        stream.Start();
        ready = stream.WaitBeyond(0);
        text = stream.Text();
    }
    ASSERT_GT(ready, 0u);
    ASSERT_EQ(text->size(), expected.size());
    EXPECT_EQ(text->compare(0, ready, expected, 0, ready), 0);
}

}  // namespace
}  // namespace skav
