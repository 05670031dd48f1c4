/*
 * Tests inflating a zlib stream taken from a file, from a range of a file, or handed to a sink,
 * and the failures that must leave no output file. The fixture's Inflate writes its input to a
 * temporary file, sets up a Decompressor and passes it to Failure, which turns a thrown
 * DecompressError into its kind and keeps the text for later checks. Tests that need other
 * settings build their own Decompressor and call Failure directly. Streams come from CompressZlib,
 * so the output can be compared with the plain bytes the test began with.
 */
#include "core/script/decompressor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "core/modpack/pack_writer.h"
#include "support/temp_dir.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

class DecompressorTest : public ::testing::Test {
protected:
    // The kind of failure, or nothing on success; the message is kept.
    std::optional<DecompressError::Kind> Inflate(const std::string& input,
                                                 std::uint64_t limit = kDefaultUnpackLimit) {
        WriteFile(dir / "in.tmp", input);
        Decompressor z;
        z.InputFileName = dir / "in.tmp";
        z.OutputFileName = dir / "out";
        z.OutputLimit = limit;
        z.Name = "car.dff";
        // Appends without clearing, so a test that runs several times and looks at percents must
        // clear it between the runs.
        z.Progress = [this](int p) { percents.push_back(p); };
        return Failure(z);
    }
    // Only DecompressError is caught; another exception escapes and fails the test. On success
    // message keeps its old text, so it means something only after a result that holds a kind.
    std::optional<DecompressError::Kind> Failure(Decompressor& z) {
        try {
            z.Decompress();
            return std::nullopt;
        } catch (const DecompressError& e) {
            message = e.what();
            // What, with a capital, is the kind of failure; what() above is its text.
            return e.What;
        }
    }
    std::string message;
    test::TempDir dir;
    std::vector<int> percents;
};

TEST_F(DecompressorTest, OutputHoldsExactlyTheInflatedBytes) {
    std::string plain;
    // The fixed seed gives the same bytes on every run. The unsigned product wraps at 32 bits, and
    // the top byte is used because the low bits of such a generator repeat after short periods.
    std::uint32_t x = 1;
    for (int i = 0; i < 300000; ++i) {
        x = x * 1103515245u + 12345u;  // incompressible enough to need many reads
        plain += static_cast<char>(x >> 24);
    }
    // Zero bytes and junk follow the stream: inflating must stop where the stream ends and write
    // none of them.
    const std::string padded = CompressZlib(plain) + std::string(1500, '\0') + "junk";
    EXPECT_EQ(Inflate(padded), std::nullopt);
    EXPECT_EQ(ReadFile(dir / "out"), plain);
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}

// Streams that inflate to many times their size: the whole input is read at
// once, and inflating must go on while the output fills buffer after buffer
// (the bit buffer can hold the stream's last bytes while output is pending).
TEST_F(DecompressorTest, SmallStreamsOfLargeOutput) {
    // The sizes are 65536, 786432, 327681 and 5000000 bytes, each plus the three of "end". That
    // tail differs from the fill, so losing the last bytes would show.
    for (const std::size_t size : {std::size_t{1} << 16, (std::size_t{1} << 18) * 3,
                                   (std::size_t{1} << 16) * 5 + 1, std::size_t{5'000'000}}) {
        for (const char fill : {'\0', 'x'}) {
            const std::string plain = std::string(size, fill) + "end";
            ASSERT_EQ(Inflate(CompressZlib(plain)), std::nullopt) << size << ": " << message;
            EXPECT_EQ(ReadFile(dir / "out"), plain) << size;
        }
    }
}

// With a sink the bytes go to it and no file is made; the limit holds, and
// the free space of SpaceOf when it is set.
TEST_F(DecompressorTest, SinkTakesTheBytesWithoutAFile) {
    const std::string plain(300000, 's');
    WriteFile(dir / "in.tmp", CompressZlib(plain));
    std::string got;
    Decompressor z;
    z.InputFileName = dir / "in.tmp";
    z.OutputFileName = dir / "out";
    // Appending in call order rebuilds the content however many parts it comes in.
    z.Sink = [&got](std::string_view part) { got.append(part); };
    EXPECT_EQ(Failure(z), std::nullopt) << message;
    EXPECT_EQ(got, plain);
    EXPECT_FALSE(fs::exists(dir / "out"));
    // The same object runs a second time, now one byte short: 300000 bytes against a limit of
    // 299999.
    z.OutputLimit = plain.size() - 1;
    z.Name = "car.dff";
    // The message expected below names the limit, so the limit and not the free space has to be
    // what ends this run.
    z.SpaceOf = dir.path();
    EXPECT_EQ(Failure(z), DecompressError::Kind::TooLarge);
    EXPECT_NE(message.find("Grenze von 299999 Bytes"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// One inflater per thread is reused from file to file; one that starts
// from another's progress report, and one after a failure, start clean.
TEST_F(DecompressorTest, InflatingFromAProgressReportAndAfterAFailure) {
    const std::string outer(400000, 'o');
    const std::string inner = "inner bytes";
    WriteFile(dir / "outer.z", CompressZlib(outer));
    WriteFile(dir / "inner.z", CompressZlib(inner));
    Decompressor z;
    z.InputFileName = dir / "outer.z";
    z.OutputFileName = dir / "outer";
    bool nested = false;
    z.Progress = [&](int) {
        if (!nested) {
            // Set before the inner run, so that only the first report starts one, in the middle of
            // the outer call and on the same thread.
            nested = true;
            Decompressor n;
            n.InputFileName = dir / "inner.z";
            n.OutputFileName = dir / "inner";
            n.Decompress();
        }
    };
    EXPECT_EQ(Failure(z), std::nullopt) << message;
    EXPECT_EQ(ReadFile(dir / "outer"), outer);
    EXPECT_EQ(ReadFile(dir / "inner"), inner);
    const std::string stream = CompressZlib(outer);
    // Half a stream stops the inflater midway; the next call must begin a new stream instead of
    // going on from there.
    EXPECT_EQ(Inflate(stream.substr(0, stream.size() / 2)), DecompressError::Kind::Damaged);
    EXPECT_EQ(Inflate(CompressZlib(inner)), std::nullopt) << message;
    EXPECT_EQ(ReadFile(dir / "out"), inner);
}

// Compressing nothing still gives a complete stream, which succeeds with an empty file. An input
// of no bytes is Damaged instead, as the EmptyInput row below shows.
TEST_F(DecompressorTest, EmptyContent) {
    EXPECT_EQ(Inflate(CompressZlib("")), std::nullopt);
    EXPECT_EQ(ReadFile(dir / "out"), "");
}

TEST_F(DecompressorTest, FailuresLeaveNoOutput) {
    const std::string stream = CompressZlib(std::string(100000, 'a') + "tail");
    using K = DecompressError::Kind;
    struct Row {
        const char* name;
        std::string input;
        std::uint64_t limit;
        K kind;
        const char* says;
    };
    // Umlauts are spelled as UTF-8 bytes, and the literals are split after them because a
    // following d or e would be read as one more hex digit of the escape. The plain text is 100000
    // + 4 bytes long, so a limit of 99999 fails and 100004 just fits.
    const Row rows[] = {
        {"Garbage", "this is not zlib", kDefaultUnpackLimit, K::Damaged,
         "Entpacken von car.dff fehlgeschlagen: die gepackten Daten sind besch\xC3\xA4"
         "digt"},
        {"Truncated", stream.substr(0, stream.size() / 2), kDefaultUnpackLimit, K::Damaged,
         "Entpacken von car.dff fehlgeschlagen: die gepackten Daten enden vorzeitig"},
        {"EmptyInput", "", kDefaultUnpackLimit, K::Damaged, "enden vorzeitig"},
        {"PastTheLimit", stream, 99999, K::TooLarge,
         "Entpacken von car.dff abgebrochen: die Datei wird gr\xC3\xB6\xC3\x9F"
         "er als die Grenze von 99999 Bytes"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Inflate(r.input, r.limit), r.kind) << r.name;
        EXPECT_NE(message.find(r.says), std::string::npos) << r.name << ": " << message;
        EXPECT_FALSE(fs::exists(dir / "out")) << r.name;
    }
    EXPECT_EQ(Inflate(stream, 100004), std::nullopt);  // exactly at the limit
}

// A packed file read straight out of the pack: the stream's range of a
// bigger file, bytes before and after it never read.
TEST_F(DecompressorTest, InflatesARangeOfTheInput) {
    const std::string plain(50000, 'p');
    const std::string stream = CompressZlib(plain);
    WriteFile(dir / "pack", "VER2 and other entries" + stream + std::string(300, '\0') + "next");
    // The length of the text written before the stream; the two must change together.
    const std::uint64_t at = 22;
    struct Row {
        const char* name;
        std::uint64_t length;
        std::optional<DecompressError::Kind> kind;
    };
    // CutShort ends one byte early while that byte lies next in the file, so reading past
    // InputLength would wrongly succeed. Empty shows that a length of 0 is not taken to mean the
    // rest of the file.
    const Row rows[] = {
        {"WithItsPadding", stream.size() + 300, std::nullopt},
        {"Exactly", stream.size(), std::nullopt},
        {"CutShort", stream.size() - 1, DecompressError::Kind::Damaged},
        {"Empty", 0, DecompressError::Kind::Damaged},
    };
    for (const Row& r : rows) {
        Decompressor z;
        z.InputFileName = dir / "pack";
        z.InputOffset = at;
        z.InputLength = r.length;
        z.OutputFileName = dir / "out";
        percents.clear();
        z.Progress = [this](int p) { percents.push_back(p); };
        EXPECT_EQ(Failure(z), r.kind) << r.name;
        if (r.kind) {
            EXPECT_NE(message.find("enden vorzeitig"), std::string::npos) << r.name << message;
            // The successful rows before left an output file here, so a failing run must also see
            // to it that the old one is gone.
            EXPECT_FALSE(fs::exists(dir / "out")) << r.name;
        } else {
            EXPECT_EQ(ReadFile(dir / "out"), plain) << r.name;
            EXPECT_EQ(percents.back(), 100) << r.name;
        }
    }
}

// Name is left unset, and the message then uses the output's file name, out. The second half has a
// good input and fails on the output's missing folder, with the same kind.
TEST_F(DecompressorTest, MissingFiles) {
    Decompressor z;
    z.InputFileName = dir / "none";
    z.OutputFileName = dir / "out";
    EXPECT_EQ(Failure(z), DecompressError::Kind::CannotOpen);
    EXPECT_NE(message.find("Entpacken von out fehlgeschlagen: die gepackten Daten sind nicht "
                           "lesbar: No such file or directory"),
              std::string::npos)
        << message;
    WriteFile(dir / "in", CompressZlib("x"));
    z.InputFileName = dir / "in";
    z.OutputFileName = dir / "no/such/folder/out";
    EXPECT_EQ(Failure(z), DecompressError::Kind::CannotOpen);
}

}  // namespace
}  // namespace skav
