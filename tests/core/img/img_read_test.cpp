/*
 * Checks how sector-based archives are read: loading the directory, looking names up, exporting
 * blocks and refusing damaged files. Typically a test writes an archive to the fixture's path,
 * with RawImg where the slots must be exact and PackArchive where names and data are enough, then
 * loads it into the shared ImgArchive and queries that. Load has to come first, since lookups
 * answer from the directory it read, while the data itself is fetched from the file later. Loading
 * and reading can therefore fail separately, and both are covered.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "core/img/img_tool.h"
#include "img_fixture.h"
#include "support/temp_dir.h"

namespace skav {
namespace {

using test::PackArchive;
using test::Pattern;
using test::RawImg;
using test::ReadFile;
using test::WriteFile;

class ImgRead : public ::testing::Test {
protected:
    test::TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialized in the order of
    // declaration.
    std::filesystem::path archive = dir / "test.img";
    ImgArchive img;
};

// The next slot would go at 8, right after the magic and the count. With no block to take a lowest
// offset from, the first data offset falls back to the file length.
TEST_F(ImgRead, EmptyArchiveHasNoEntriesAndFirstDataAtFileLength) {
    ImgArchive::CreateEmpty(archive);
    EXPECT_EQ(ReadFile(archive), RawImg(2048).bytes);
    ASSERT_NO_THROW(img.Load(archive));
    EXPECT_EQ(img.EntryCount(), 0u);
    EXPECT_EQ(img.FirstDataOffset(), 2048u);
    EXPECT_EQ(img.NextEntryPos(), 8u);
}

TEST_F(ImgRead, ReadsEntriesAndBookkeeping) {
    // Out of data order; a 24-byte name has no terminator; two entries share
    // the lowest offset, and the later one owns the first block.
    RawImg raw(5 * 2048, 4);
    // Slot takes the index, start sector, sector count and name. The directory reports bytes, so
    // sector 3 with 2 sectors becomes offset 6144 and size 4096.
    raw.Slot(0, 3, 2, "b.dff").Slot(1, 1, 1, "abcdefghijklmnopqrstuvwx").Slot(2, 1, 0, "zero");
    // Sector 9 is byte 18432, past the 10240 bytes of the file. Load still lists the entry; its
    // range matters once the data is asked for.
    raw.Slot(3, 9, 1, "beyond.end");
    WriteFile(archive, raw.bytes);
    ASSERT_NO_THROW(img.Load(archive));
    const std::vector<ImgEntry> expected{{"b.dff", 6144, 4096},
                                         {"abcdefghijklmnopqrstuvwx", 2048, 2048},
                                         {"zero", 2048, 0},
                                         {"beyond.end", 9 * 2048, 2048}};
    EXPECT_EQ(img.Entries(), expected);
    EXPECT_EQ(img.EntryCount(), 4u);
    EXPECT_EQ(img.NextEntryPos(), 8u + 4 * 32);
    EXPECT_EQ(img.FirstDataOffset(), 2048u);
    // 72 is the slot of "zero", which wins over the slot before it although it holds no data.
    EXPECT_EQ(img.FirstDataEntryPos(), 8u + 2 * 32);
    EXPECT_TRUE(img.ExistsInIMG("abcdefghijklmnopqrstuvwx"));
}

// Case matters, and a name that is not found makes Export return false without creating the target
// file.
TEST_F(ImgRead, LookupsAreExactAndTakeTheFirstOfEqualNames) {
    WriteFile(archive, PackArchive({{"player.txd", "first"}, {"player.txd", "second"}}));
    ASSERT_NO_THROW(img.Load(archive));
    EXPECT_TRUE(img.ExistsInIMG("player.txd"));
    EXPECT_FALSE(img.ExistsInIMG("Player.txd"));
    EXPECT_FALSE(img.Export("Player.txd", dir / "out"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    ASSERT_TRUE(img.Export("player.txd", dir / "out"));
    EXPECT_EQ(ReadFile(dir / "out"), test::Padded("first"));
}

// Past the first few lookups of a directory an index answers them: it must
// answer as the scan does, and belong to the directory last loaded.
TEST_F(ImgRead, RepeatedLookupsAnswerAsTheFirstDo) {
    const std::string full = "abcdefghijklmnopqrstuvwx";  // 24 bytes, no terminator
    WriteFile(
        archive,
        PackArchive(
            {{"player.txd", "first"}, {"b.dff", "b"}, {"player.txd", "second"}, {full, "full"}}));
    ASSERT_NO_THROW(img.Load(archive));
    const std::vector<ImgEntry> entries = img.Entries();
    const std::filesystem::path other = dir / "other.img";
    WriteFile(other, PackArchive({{"c.dff", "c"}, {"player.txd", "third"}}));
    // Twenty rounds put the same questions to both ways of answering. The duplicate name must stay
    // on slot 0 and not move to slot 2, the 24-byte name must be found whole, and "player" must
    // not match as a prefix.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NE(img.FindExact("player.txd"), nullptr);
        EXPECT_EQ(*img.FindExact("player.txd"), entries[0]);
        ASSERT_NE(img.FindExact("b.dff"), nullptr);
        EXPECT_EQ(*img.FindExact("b.dff"), entries[1]);
        ASSERT_NE(img.FindExact(full), nullptr);
        EXPECT_EQ(*img.FindExact(full), entries[3]);
        EXPECT_EQ(img.FindExact("Player.txd"), nullptr);
        EXPECT_EQ(img.FindExact("player"), nullptr);
        EXPECT_EQ(img.FindExact("c.dff"), nullptr);
    }
    // In the new archive player.txd sits in slot 1. An index left over from the first loop would
    // still point at slot 0, now c.dff, and would still find b.dff.
    ASSERT_NO_THROW(img.Load(other));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NE(img.FindExact("player.txd"), nullptr);
        EXPECT_EQ(*img.FindExact("player.txd"), img.Entries()[1]);
        EXPECT_NE(img.FindExact("c.dff"), nullptr);
        EXPECT_EQ(img.FindExact("b.dff"), nullptr);
    }
    ASSERT_TRUE(img.Export("player.txd", dir / "out"));
    EXPECT_EQ(ReadFile(dir / "out"), test::Padded("third"));
}

// Sizes are kept in whole sectors, so 3000 bytes come back as 4096, the last 1096 of them padding.
TEST_F(ImgRead, ExportCopiesWholeSectors) {
    const std::string data = Pattern(3000, 1);
    WriteFile(archive, PackArchive({{"a.dat", data}}));
    ASSERT_NO_THROW(img.Load(archive));
    ASSERT_TRUE(img.Export("a.dat", dir / "out"));
    const std::string out = ReadFile(dir / "out");
    ASSERT_EQ(out.size(), 4096u);
    EXPECT_EQ(out, test::Padded(data));
}

TEST_F(ImgRead, BlockReadsInPiecesAndStopsAtItsEnd) {
    const std::string data = Pattern(3000, 2);
    WriteFile(archive, PackArchive({{"a.dat", "other"}, {"b.dat", data}}));
    ASSERT_NO_THROW(img.Load(archive));
    EXPECT_EQ(img.OpenBlock("B.dat"), nullptr);
    const std::unique_ptr<ImgBlockReader> block = img.OpenBlock("b.dat");
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->Size(), 4096u);
    std::string read(4096, '\0');
    // The reader keeps its place between calls: 1000 and 3096 bytes make up the whole block. One
    // byte more must throw instead of running on past the block.
    block->Read(read.data(), 1000);
    block->Read(read.data() + 1000, 3096);
    EXPECT_EQ(read, test::Padded(data));
    char more = 0;
    EXPECT_THROW(block->Read(&more, 1), ImgError);
}

TEST_F(ImgRead, BlockOfAnArchiveCutShortAfterOpeningFailsToRead) {
    WriteFile(archive, PackArchive({{"a.dat", Pattern(5000, 3)}}));
    ASSERT_NO_THROW(img.Load(archive));
    const std::unique_ptr<ImgBlockReader> block = img.OpenBlock("a.dat");
    ASSERT_NE(block, nullptr);
    // 5000 bytes take three sectors, 6144 bytes, which is more than the whole file has left. The
    // size was fixed when the block was opened, so the shortage shows up in Read.
    std::filesystem::resize_file(archive, 4096);
    std::string read(static_cast<std::size_t>(block->Size()), '\0');
    EXPECT_THROW(block->Read(read.data(), read.size()), ImgError);
}

// Before any Load the directory is empty, so lookups answer false. Load without an argument reuses
// the stored path and throws because there is none.
TEST_F(ImgRead, ObjectWithoutPathFindsNothing) {
    EXPECT_FALSE(img.ExistsInIMG(""));
    EXPECT_FALSE(img.Export("x", dir / "out"));
    EXPECT_THROW(img.Load(), ImgError);
}

// Files that are not archives, and archives that are cut short or point
// outside themselves, fail to load. Neither ever allocates from the count.
struct BadFile {
    const char* label;
    std::string bytes;
    bool archive;  // IsArchive says so: a damaged archive rather than none
};

// GoogleTest finds this overload through the namespace of BadFile, and failure messages then show
// the label instead of the raw object.
void PrintTo(const BadFile& c, std::ostream* os) {
    *os << c.label;
}

// The count is written as given, whether or not that many slots fit into the length.
std::string WithCount(std::uint64_t length, std::uint32_t count) {
    return RawImg(length, count).bytes;
}

// ImgRead already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class ImgBadFile : public ImgRead, public ::testing::WithParamInterface<BadFile> {};

TEST_P(ImgBadFile, LoadFailsAndKeepsThePreviousDirectory) {
    const auto good = dir / "good.img";
    WriteFile(good, PackArchive({{"keep.me", "x"}}));
    ASSERT_NO_THROW(img.Load(good));
    WriteFile(archive, GetParam().bytes);
    EXPECT_EQ(ImgArchive::IsArchive(archive), GetParam().archive);
    EXPECT_THROW(img.Load(archive), ImgError);
    // The failed Load has moved the path to the new file, while the entries are still those of
    // good.img. Export and the edits must therefore throw, or they would use old offsets on a file
    // they do not describe.
    EXPECT_EQ(img.IMGFile(), archive);
    EXPECT_TRUE(img.ExistsInIMG("keep.me"));
    // Nothing of the earlier archive is applied to the new file.
    EXPECT_THROW(img.Export("keep.me", dir / "out"), ImgError);
    EXPECT_THROW(img.AddFile(good), ImgError);
    EXPECT_THROW(img.RemoveFile("keep.me"), ImgError);
    EXPECT_THROW(img.RebuildIMG(), ImgError);
    EXPECT_EQ(ReadFile(archive), GetParam().bytes);
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

// IsArchive is content with the four magic bytes, so "VER2" alone counts as a damaged archive.
// CutInCount holds two of the four count bytes, and its explicit length keeps the trailing zero
// byte. 64 slots need 8 + 64 * 32 = 2056 bytes, 8 more than DirectoryPastEnd has.
INSTANTIATE_TEST_SUITE_P(
    Files, ImgBadFile,
    ::testing::Values(BadFile{"Empty", "", false}, BadFile{"LowerCaseMagic", "ver2\0\0\0\0", false},
                      BadFile{"OtherMagic", std::string("VER3\0\0\0\0", 8), false},
                      BadFile{"MagicOnly", "VER2", true},
                      BadFile{"CutInCount", std::string("VER2\1\0", 6), true},
                      BadFile{"DirectoryPastEnd", WithCount(2048, 64), true},
                      BadFile{"HugeCount", WithCount(2048, 0xFFFFFFFFu), true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ImgRead, MissingFileIsNotAnArchive) {
    EXPECT_FALSE(ImgArchive::IsArchive(dir / "missing.img"));
    EXPECT_THROW(img.Load(dir / "missing.img"), ImgError);
}

TEST_F(ImgRead, DataPastTheEndIsAnErrorWhenAskedFor) {
    RawImg raw(4096, 2);
    raw.Slot(0, 1, 1, "ok").Slot(1, 1, 2, "long");  // 2 sectors from 2048 pass 4096
    WriteFile(archive, raw.bytes);
    ASSERT_NO_THROW(img.Load(archive));
    EXPECT_TRUE(img.Export("ok", dir / "ok"));
    // A damaged entry throws; the result false is left for names that are not found. The message
    // must give the archive, the quoted entry name and the offset.
    try {
        img.Export("long", dir / "out");
        FAIL() << "no error";
    } catch (const ImgError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("test.img"), std::string::npos) << what;
        EXPECT_NE(what.find("\"long\""), std::string::npos) << what;
        EXPECT_NE(what.find("2048"), std::string::npos) << what;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    EXPECT_THROW(img.OpenBlock("long"), ImgError);
    // One unreadable block is enough to stop a rebuild, and the archive must keep its bytes when
    // that happens.
    EXPECT_THROW(img.RebuildIMG(), ImgError);
    EXPECT_EQ(ReadFile(archive), raw.bytes);
}

TEST_F(ImgRead, CountsEntriesBeyondSixteenBits) {
    const std::uint32_t n = 40000;
    // Rounds the directory up to whole sectors: 8 + 32 * 40000 = 1280008 bytes become 626 sectors.
    // The count passes 32767, the largest signed 16-bit value.
    RawImg raw((8 + 32 * n + 2047) / 2048 * 2048, n);
    for (std::uint32_t i = 0; i < n; ++i) {
        raw.Slot(i, 0, 0, "e" + std::to_string(i));
    }
    WriteFile(archive, raw.bytes);
    ASSERT_NO_THROW(img.Load(archive));
    EXPECT_EQ(img.EntryCount(), n);
    EXPECT_TRUE(img.ExistsInIMG("e39999"));
    EXPECT_TRUE(img.Export("e39999", dir / "out"));
}

TEST_F(ImgRead, OffsetsPastFourGibibytesAreExact) {
    // A sparse file: the entry's block lies just past 4 GiB.
    const std::uint64_t sector = (1ull << 32) / 2048 + 1;
    RawImg raw(2048, 1);
    // Sector 2097153 is byte 4294969344. Cut to 32 bits that would be 2048, so the product has to
    // be formed in 64 bits.
    raw.Slot(0, static_cast<std::uint32_t>(sector), 1, "far.dat");
    WriteFile(archive, raw.bytes);
    {
        // Opening with both in and out keeps the header already written. The inner scope closes
        // the stream, so the three bytes are in the file before it is resized.
        std::fstream f(archive, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(sector * 2048));
        f.write("FAR", 3);
    }
    // The write ended 3 bytes into the sector; this extends the file with zeros so that the block
    // is complete.
    std::filesystem::resize_file(archive, (sector + 1) * 2048);
    ASSERT_NO_THROW(img.Load(archive));
    EXPECT_EQ(img.Entries()[0].Offset, sector * 2048);
    ASSERT_TRUE(img.Export("far.dat", dir / "out"));
    EXPECT_EQ(ReadFile(dir / "out"), test::Padded("FAR"));
}

}  // namespace
}  // namespace skav
