#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/img/img_tool.h"
#include "img_fixture.h"
#include "support/temp_dir.h"

namespace skav {
namespace {

using test::GetU32;
using test::PackArchive;
using test::Padded;
using test::Pattern;
using test::RawImg;
using test::ReadFile;
using test::WriteFile;

class ImgEdit : public ::testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path archive = dir / "test.img";
    ImgArchive img;

    void Open(const std::string& bytes) {
        WriteFile(archive, bytes);
        ASSERT_NO_THROW(img.Load(archive));
    }
    std::filesystem::path Source(const std::string& name, const std::string& data) {
        const auto path = dir / "src" / name;
        WriteFile(path, data);
        return path;
    }
    std::string Block(const ImgEntry& e) { return ReadFile(archive).substr(e.Offset, e.Size); }
};

TEST_F(ImgEdit, AddAppendsPaddedDataAndWritesTheSlot) {
    RawImg raw(2 * 2048, 1);
    raw.Slot(0, 1, 1, "old.dat").Data(2048, "old");
    raw.Data(8 + 32 + 8, std::string(24, 'S'));  // stale name bytes in the next slot
    Open(raw.bytes);
    const std::string data = Pattern(3000, 7);
    img.AddFile(Source("new.dat", data));

    RawImg want(4 * 2048, 2);
    want.bytes.replace(0, 2 * 2048, raw.bytes);
    want.Count(2).Slot(1, 2, 2, std::string("new.dat") + '\0').Data(2 * 2048, data);
    EXPECT_EQ(ReadFile(archive), want.bytes);  // name, zero, then the old field bytes
    EXPECT_EQ(img.EntryCount(), 2u);
    EXPECT_EQ(img.NextEntryPos(), 8u + 64);
    EXPECT_EQ(img.FirstDataOffset(), 2048u);
    EXPECT_TRUE(img.ExistsInIMG("new.dat"));
}

TEST_F(ImgEdit, AddEmptyFileRecordsZeroSectorsAndAppendsNothing) {
    Open(PackArchive({{"a", "1"}}));
    img.AddFile(Source("empty.txd", ""));
    const std::string bytes = ReadFile(archive);
    EXPECT_EQ(bytes.size(), 2u * 2048);
    EXPECT_EQ(GetU32(bytes, 8 + 32), 2u);  // offset: the old length in sectors
    EXPECT_EQ(GetU32(bytes, 8 + 32 + 4), 0u);
}

TEST_F(ImgEdit, AddTwoFilesListsThemAtTheEndInOrder) {
    Open(PackArchive({{"a", "1"}}));
    img.AddFile(Source("x.dff", "xx"));
    img.AddFile(Source("y.txd", Pattern(5000, 2)));
    ASSERT_NO_THROW(img.Load());
    ASSERT_EQ(img.EntryCount(), 3u);
    EXPECT_EQ(img.Entries()[1], (ImgEntry{"x.dff", 2 * 2048, 2048}));
    EXPECT_EQ(img.Entries()[2], (ImgEntry{"y.txd", 3 * 2048, 3 * 2048}));
    EXPECT_EQ(Block(img.Entries()[2]), Padded(Pattern(5000, 2)));
}

TEST_F(ImgEdit, AddToFullDirectoryMovesTheFirstBlockToTheEnd) {
    // 63 slots fill the first sector (8 + 63 * 32 = 2024; one more would reach 2056).
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 63; ++i) {
        files.emplace_back("f" + std::to_string(i), Pattern(100, i));
    }
    const std::string before = PackArchive(files);
    Open(before);
    ASSERT_EQ(img.FirstDataEntryPos(), 8u);
    img.AddFile(Source("new", "N"));

    // The owner of sector 1 keeps its name and count, its slot shows the new
    // offset (the old end), and the new file follows it.
    const std::uint64_t oldEnd = before.size();
    RawImg want(oldEnd + 2 * 2048, 64);
    want.bytes.replace(0, before.size(), before);
    want.Count(64).Slot(0, oldEnd / 2048, 1, "f0").Data(oldEnd, Pattern(100, 0));
    want.Slot(63, oldEnd / 2048 + 1, 1, std::string("new") + '\0').Data(oldEnd + 2048, "N");
    EXPECT_EQ(ReadFile(archive), want.bytes);
    EXPECT_EQ(img.FirstDataOffset(), 2u * 2048);
    EXPECT_EQ(img.FirstDataEntryPos(), 8u + 32);
}

// A moved block of no sectors frees nothing, and of entries sharing the lowest
// offset only the owner would move: the new slot must still never land on data
// that an entry references.
struct CrowdedStart {
    const char* label;
    std::vector<std::uint32_t> sectors;  // of the entries at the first data sector
};

void PrintTo(const CrowdedStart& c, std::ostream* os) {
    *os << c.label;
}

class ImgCrowdedStart : public ImgEdit, public ::testing::WithParamInterface<CrowdedStart> {};

TEST_P(ImgCrowdedStart, AddNeverWritesOverReferencedData) {
    const auto& s = GetParam().sectors;
    // Slots 0..62 fill the directory sector; the listed ones start at sector 1,
    // the rest follow.
    RawImg raw(2048 * (2 + 63 + 8), 63);
    std::uint32_t next = 1 + 8;
    for (std::size_t i = 0; i < 63; ++i) {
        const bool crowd = i < s.size();
        const std::uint32_t at = crowd ? 1 : next++;
        raw.Slot(i, at, crowd ? s[i] : 1, "e" + std::to_string(i));
    }
    raw.Data(2048, Pattern(8 * 2048, 99));
    Open(raw.bytes);
    std::vector<std::string> blocks;
    for (const ImgEntry& e : img.Entries()) {
        blocks.push_back(Block(e));
    }
    img.AddFile(Source("new", "N"));
    ASSERT_NO_THROW(img.Load());
    ASSERT_EQ(img.EntryCount(), 64u);
    for (std::size_t i = 0; i < 63; ++i) {
        EXPECT_EQ(img.Entries()[i].Name, "e" + std::to_string(i));
        EXPECT_EQ(Block(img.Entries()[i]), blocks[i]) << "entry " << i;
        EXPECT_GE(img.Entries()[i].Offset, img.NextEntryPos());
    }
    EXPECT_EQ(Block(img.Entries()[63]), Padded("N"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ImgCrowdedStart,
                         ::testing::Values(CrowdedStart{"EmptyFirstBlock", {0}},
                                           CrowdedStart{"EmptyBlocksBeforeData", {0, 0, 1}},
                                           CrowdedStart{"SharedOffsetEmptyLast", {2, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.label); });

// Entries that share bytes would have those bytes copied once per entry by a
// rebuild (a small archive whose entries all point at one block grows without
// bound) and moved apart by an add: the edits refuse such an archive and write
// nothing, while reading it still works.
struct Overlap {
    const char* label;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks;  // (sector, sectors)
};

void PrintTo(const Overlap& c, std::ostream* os) {
    *os << c.label;
}

class ImgOverlap : public ImgEdit, public ::testing::WithParamInterface<Overlap> {};

TEST_P(ImgOverlap, EditsRefuseAndReadingWorks) {
    const auto& blocks = GetParam().blocks;
    RawImg raw(2048 * 8, static_cast<std::uint32_t>(blocks.size()));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        raw.Slot(i, blocks[i].first, blocks[i].second, "e" + std::to_string(i));
    }
    raw.Data(2048, Pattern(7 * 2048, 3));
    Open(raw.bytes);
    EXPECT_TRUE(img.Export("e1", dir / "e1.out"));
    EXPECT_EQ(ReadFile(dir / "e1.out").size(), blocks[1].second * 2048u);
    const std::filesystem::path source = Source("new", "N");
    const std::vector<std::function<void()>> edits = {
        [&] { img.AddFile(source); }, [&] { img.RemoveFile("e0"); }, [&] { img.RebuildIMG(); }};
    for (const auto& edit : edits) {
        try {
            edit();
            ADD_FAILURE() << "an edit went ahead";
        } catch (const ImgError& e) {
            EXPECT_NE(std::string(e.what()).find("overlapping entries"), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(ReadFile(archive), raw.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ImgOverlap,
                         ::testing::Values(Overlap{"SameBlock", {{1, 1}, {1, 1}}},
                                           Overlap{"PartOfTheNext", {{1, 2}, {2, 2}, {5, 1}}},
                                           Overlap{"Inside", {{1, 4}, {6, 1}, {2, 1}}},
                                           Overlap{"BehindAnEmptyOne", {{3, 0}, {1, 3}, {2, 1}}}),
                         [](const auto& info) { return std::string(info.param.label); });

// A rebuild whose copy cannot fit the disk says so before it writes anything:
// a sparse archive whose one entry is larger than the free space.
TEST_F(ImgEdit, RebuildRefusesACopyLargerThanTheFreeSpace) {
    // Entries of the largest size, one after the other, 1 GiB more than is
    // free in all (a sparse file).
    const std::uint64_t free = std::filesystem::space(dir.path()).available;
    const std::uint64_t sectors = free / 2048 + (1u << 19);
    ASSERT_LT(sectors, 0xFFFFFFFFull) << "the disk is too large for this test";
    const std::uint64_t count = (sectors + 0xFFFE) / 0xFFFF;
    const std::uint64_t first = ImgDirectory::DataStart(count) / 2048;
    RawImg raw(first * 2048, static_cast<std::uint32_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        raw.Slot(i, static_cast<std::uint32_t>(first + i * 0xFFFF), 0xFFFF,
                 "huge" + std::to_string(i));
    }
    Open(raw.bytes);
    const std::uint64_t length = (first + count * 0xFFFF) * 2048;
    std::filesystem::resize_file(archive, length);
    ASSERT_NO_THROW(img.Load());
    img_testing::SetWriteHook([] { throw std::runtime_error("the rebuild started writing"); });
    try {
        img.RebuildIMG();
        ADD_FAILURE() << "the rebuild went ahead";
    } catch (const ImgError& e) {
        EXPECT_NE(std::string(e.what()).find("free"), std::string::npos) << e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    img_testing::SetWriteHook(nullptr);
    EXPECT_EQ(std::filesystem::file_size(archive), length);
}

// A full disk (here: the file size limit) stops an add part-way through its
// data; the archive is cut back to its old length and reads as before.
TEST_F(ImgEdit, FailedAddLeavesTheArchiveAtItsOldLength) {
    const std::string before = PackArchive({{"a", "1"}, {"b", Pattern(3000, 1)}});
    Open(before);
    const std::filesystem::path source = Source("big.dat", Pattern(64 * 1024, 2));
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit low = old;
    low.rlim_cur = before.size() + 8192;
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
    EXPECT_THROW(img.AddFile(source), Error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ReadFile(archive), before);
}

TEST_F(ImgEdit, FirstEntryOfAnEmptyArchiveOwnsTheFirstBlock) {
    ImgArchive::CreateEmpty(archive);
    ASSERT_NO_THROW(img.Load(archive));
    img.AddFile(Source("a.dff", "a"));
    EXPECT_EQ(img.FirstDataOffset(), 2048u);
    EXPECT_EQ(img.FirstDataEntryPos(), 8u);
}

TEST_F(ImgEdit, AddToUnalignedArchivePadsItFirst) {
    std::string bytes = PackArchive({{"a", "1"}});
    bytes += "tail";  // 4100 bytes
    Open(bytes);
    img.AddFile(Source("b", "data of b"));
    const std::string after = ReadFile(archive);
    EXPECT_EQ(after.size(), 4u * 2048);
    EXPECT_EQ(after.substr(4096, 2048), std::string("tail") + std::string(2044, '\0'));
    EXPECT_EQ(img.Entries()[1].Offset, 3u * 2048);
    EXPECT_EQ(Block(img.Entries()[1]), Padded("data of b"));
}

TEST_F(ImgEdit, AddToHeaderOnlyArchiveGrowsItToHoldTheSlot) {
    Open(RawImg(8).bytes);
    img.AddFile(Source("a", "A"));
    EXPECT_EQ(ReadFile(archive).size(), 2u * 2048);
    EXPECT_EQ(img.Entries()[0], (ImgEntry{"a", 2048, 2048}));
    EXPECT_EQ(Block(img.Entries()[0]), Padded("A"));
}

struct NameCase {
    std::size_t length;
    bool accepted;
};

class ImgNames : public ImgEdit, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ImgNames, NamesUpTo24BytesAreStoredAndReadBack) {
    RawImg raw(2048);
    raw.Data(8, std::string(32, 'S'));
    Open(raw.bytes);
    const std::string name = std::string(GetParam().length - 4, 'n') + ".dat";
    const auto source = Source(name, "x");
    if (!GetParam().accepted) {
        EXPECT_THROW(img.AddFile(source), ImgError);
        EXPECT_EQ(ReadFile(archive), raw.bytes);
        return;
    }
    img.AddFile(source);
    ASSERT_NO_THROW(img.Load());
    EXPECT_EQ(img.Entries()[0].Name, name);
    const std::string field = ReadFile(archive).substr(16, 24);
    EXPECT_EQ(field.substr(0, name.size()), name);
    if (name.size() < 24) {
        EXPECT_EQ(field[name.size()], '\0');
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, ImgNames,
                         ::testing::Values(NameCase{5, true}, NameCase{23, true},
                                           NameCase{24, true}, NameCase{25, false},
                                           NameCase{40, false}));

// An entry may claim more sectors than the file holds (a cut download, a
// tool's mistake): the new entry goes after the furthest end any entry
// claims, the gap filled with zeros, never inside that claim, so the archive
// stays free of overlaps and the next edit goes ahead.
TEST_F(ImgEdit, AddGoesAfterAClaimThatRunsPastTheEndOfTheFile) {
    RawImg raw(2 * 2048, 1);
    raw.Slot(0, 1, 4, "cut.dff").Data(2048, "abc");
    Open(raw.bytes);
    img.AddFile(Source("x.txt", "X"));

    RawImg want(6 * 2048, 2);
    want.bytes.replace(0, raw.bytes.size(), raw.bytes);
    want.Count(2).Slot(1, 5, 1, std::string("x.txt") + '\0').Data(5 * 2048, "X");
    EXPECT_EQ(ReadFile(archive), want.bytes);
    ASSERT_NO_THROW(img.AddFile(Source("y.txt", "Y")));
    EXPECT_EQ(img.Entries()[2], (ImgEntry{"y.txt", 6 * 2048, 2048}));
    ASSERT_NO_THROW(img.RemoveFile("x.txt"));
}

// An entry that starts far past the end (a damaged slot) would have the add
// write that much padding: refused, nothing written.
TEST_F(ImgEdit, AddRefusesAClaimFarPastTheEndOfTheFile) {
    RawImg raw(2 * 2048, 2);
    raw.Slot(0, 1, 1, "a.dff").Slot(1, 100000, 1, "far.dff").Data(2048, "abc");
    Open(raw.bytes);
    try {
        img.AddFile(Source("x.txt", "X"));
        ADD_FAILURE() << "the add went ahead";
    } catch (const ImgError& e) {
        EXPECT_NE(std::string(e.what()).find("lies far past the end of the file (4096 bytes); "
                                             "remove the entry first, entry \"far.dff\""),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(ReadFile(archive), raw.bytes);
    ASSERT_NO_THROW(img.RemoveFile("far.dff"));
    ASSERT_NO_THROW(img.AddFile(Source("x.txt", "X")));
    EXPECT_EQ(img.Entries()[1], (ImgEntry{"x.txt", 2 * 2048, 2048}));
}

// The size field as the game reads it: the first 16-bit word is the length in
// sectors, the second (the size in the archive, 0 in the stock archives, the
// length again by some tools) is never read, kept as it is when a slot is
// moved or shifted, and 0 in a new slot.
TEST_F(ImgEdit, TheSizeIsTheFirstWordAndTheSecondIsKept) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 63; ++i) {
        files.emplace_back("f" + std::to_string(i), Pattern(100, i));
    }
    std::string before = PackArchive(files);
    for (int i = 0; i < 63; ++i) {
        before[ImgDirectory::SlotPos(i) + 6] = 1;  // both words say one sector
    }
    Open(before);
    EXPECT_EQ(img.Entries()[0], (ImgEntry{"f0", 2048, 2048}));
    img.AddFile(Source("new", "N"));  // moves f0 to the end
    const std::uint64_t oldEnd = before.size();
    RawImg want(oldEnd + 2 * 2048, 64);
    want.bytes.replace(0, before.size(), before);
    want.Count(64).Data(ImgDirectory::SlotPos(0), Le32Bytes(oldEnd / 2048));
    want.Data(oldEnd, Pattern(100, 0));
    want.Slot(63, oldEnd / 2048 + 1, 1, std::string("new") + '\0').Data(oldEnd + 2048, "N");
    EXPECT_EQ(ReadFile(archive), want.bytes);

    img.RemoveFile("f1");  // the later slots shift up with both words
    const std::string after = ReadFile(archive);
    EXPECT_EQ(after.substr(ImgDirectory::SlotPos(1), 62 * 32),
              want.bytes.substr(ImgDirectory::SlotPos(2), 62 * 32));
    EXPECT_EQ(GetU32(after, ImgDirectory::SlotPos(1) + 4), 0x10001u);
    EXPECT_EQ(GetU32(after, ImgDirectory::SlotPos(62) + 4), 1u);
    ASSERT_NO_THROW(img.RebuildIMG());
    ASSERT_NO_THROW(img.Load());
    EXPECT_EQ(GetU32(ReadFile(archive), ImgDirectory::SlotPos(1) + 4), 0x10001u);
    EXPECT_EQ(img.Entries()[1].Size, 2048u);
}

// An entry holds at most 65,535 sectors: a file of 65,536 (128 MiB) or more
// is refused before anything is written, the items before it are made.
TEST_F(ImgEdit, AddRefusesAFileOf65536SectorsOrMore) {
    const std::string bytes = PackArchive({{"a", "1"}});
    Open(bytes);
    const std::filesystem::path big = Source("big.dat", "");
    std::filesystem::resize_file(big, 0xFFFFull * 2048 + 1);  // sparse
    try {
        img.AddFiles({Source("b", "2"), big, Source("c", "3")});
        ADD_FAILURE() << "the big file was added";
    } catch (const ImgError& e) {
        EXPECT_NE(std::string(e.what()).find("big.dat\""), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("too large for an entry (its size field holds at "
                                             "most 65535 sectors, 134215680 bytes)"),
                  std::string::npos)
            << e.what();
    }
    ASSERT_EQ(img.EntryCount(), 2u);
    EXPECT_EQ(img.Entries()[1].Name, "b");
}

TEST_F(ImgEdit, AddMissingSourceWritesNothing) {
    const std::string bytes = PackArchive({{"a", "1"}});
    Open(bytes);
    EXPECT_THROW(img.AddFile(dir / "nope.dat"), Error);
    EXPECT_EQ(ReadFile(archive), bytes);
}

TEST_F(ImgEdit, AddRefusesAnOffsetPastTheSectorField) {
    // A sparse archive of exactly 2^32 sectors: the next offset does not fit.
    Open(RawImg(2048).bytes);
    std::error_code ec;
    std::filesystem::resize_file(archive, 2048ull << 32, ec);
    if (ec) {
        GTEST_SKIP() << "no sparse file of 8 TiB here: " << ec.message();
    }
    EXPECT_THROW(img.AddFile(Source("a", "A")), ImgError);
    EXPECT_EQ(std::filesystem::file_size(archive), 2048ull << 32);
    std::string head(8, '\0');
    std::ifstream(archive, std::ios::binary).read(head.data(), 8);
    EXPECT_EQ(head, RawImg(8).bytes);
}

TEST_F(ImgEdit, RemoveShiftsLaterSlotsUp) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 1; i <= 5; ++i) {
        files.emplace_back("e" + std::to_string(i) + ".dat", Pattern(10, i));
    }
    std::string before = PackArchive(files);
    before[8 + 32 * 5] = 'Z';  // free space after the directory moves up with it
    Open(before);
    img.RemoveFile("E3.DAT");

    std::string want = before;
    want.replace(8 + 64, 2040 - 64, before.substr(8 + 96, 2040 - 96) + std::string(32, '\0'));
    test::PutU32(want, 4, 4);
    EXPECT_EQ(ReadFile(archive), want);
    ASSERT_EQ(img.EntryCount(), 4u);
    EXPECT_EQ(img.Entries()[2].Name, "e4.dat");
    EXPECT_EQ(img.Entries()[3].Name, "e5.dat");
}

TEST_F(ImgEdit, RemoveMatchesCaseInsensitivelyTheFirstEntry) {
    Open(PackArchive({{"player.txd", "1"}, {"PLAYER.TXD", "2"}}));
    img.RemoveFile("Player.TXD");
    ASSERT_EQ(img.EntryCount(), 1u);
    EXPECT_EQ(img.Entries()[0].Name, "PLAYER.TXD");
}

// Names that never match: absent, a prefix, a full 24-byte name (no
// terminator), and a stale slot after the counted ones.
class ImgRemoveNoMatch : public ImgEdit, public ::testing::WithParamInterface<const char*> {};

TEST_P(ImgRemoveNoMatch, LeavesTheFileUnchanged) {
    RawImg raw(4 * 2048, 2);
    raw.Slot(0, 1, 1, "abcdefghijklmnopqrstuvwx").Slot(1, 2, 1, "b.dat");
    raw.Slot(2, 3, 1, "stale.dat");
    Open(raw.bytes);
    img.RemoveFile(GetParam());
    EXPECT_EQ(ReadFile(archive), raw.bytes);
    EXPECT_EQ(img.EntryCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Names, ImgRemoveNoMatch,
                         ::testing::Values("absent.dat", "b.da", "abcdefghijklmnopqrstuvwx",
                                           "stale.dat"));

TEST_F(ImgEdit, RebuildLaysBlocksOutInDirectoryOrder) {
    RawImg raw(12 * 2048, 3);
    raw.Slot(0, 9, 2, "c").Slot(1, 2, 1, "a").Slot(2, 5, 1, "b");
    raw.Data(9 * 2048, Pattern(4096, 1)).Data(2 * 2048, Pattern(2048, 2));
    raw.Data(5 * 2048, Pattern(2048, 3));
    Open(raw.bytes);
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    img.SetRebuildProgress([&](std::size_t i, std::size_t n) { progress.emplace_back(i, n); });
    img.RebuildIMG();

    RawImg want(5 * 2048, 3);
    want.Slot(0, 1, 2, "c").Slot(1, 3, 1, "a").Slot(2, 4, 1, "b");
    want.Data(2048, Pattern(4096, 1)).Data(3 * 2048, Pattern(2048, 2));
    want.Data(4 * 2048, Pattern(2048, 3));
    EXPECT_EQ(ReadFile(archive), want.bytes);
    const std::vector<std::pair<std::size_t, std::size_t>> expected{{1, 3}, {2, 3}, {3, 3}};
    EXPECT_EQ(progress, expected);
    EXPECT_EQ(img.FirstDataOffset(), 2048u);
}

TEST_F(ImgEdit, RebuildOfEmptyArchiveIsOneSector) {
    RawImg raw(3 * 2048);
    raw.Data(4000, "junk");
    Open(raw.bytes);
    img.RebuildIMG();
    EXPECT_EQ(ReadFile(archive), RawImg(2048).bytes);
}

TEST_F(ImgEdit, RebuildStoppedPartWayLeavesTheArchiveAlone) {
    const std::string before = PackArchive({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    Open(before);
    img.SetRebuildProgress([](std::size_t i, std::size_t) {
        if (i == 2) {
            throw std::runtime_error("stop");
        }
    });
    EXPECT_THROW(img.RebuildIMG(), std::runtime_error);
    EXPECT_EQ(ReadFile(archive), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace skav
