// The change listener sees enough, before anything is written, to put every
// edited archive back byte for byte; and throwing from it stops the edit.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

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

// A minimal undo journal in memory.
class Journal : public ImgChangeListener {
public:
    void BeforeAppend(const std::filesystem::path&, std::uint64_t oldLength) override {
        oldLength_ = oldLength;
    }
    void BeforeOverwrite(const std::filesystem::path& archive, std::uint64_t offset,
                         std::uint64_t length) override {
        // The call comes before the write, so the file still holds the old bytes of this range.
        saved_.emplace_back(offset, ReadFile(archive).substr(offset, length));
    }
    void BeforeRebuild(const std::filesystem::path& archive,
                       const ImgRebuildLayout& plan) override {
        plan_ = plan;
        const std::string bytes = ReadFile(archive);
        EXPECT_EQ(bytes.size(), plan.OldLength);
        // The block moves don't carry these ranges into the new layout, so Undo can only get them
        // from here.
        for (const ImgByteRange& r : plan.Unreferenced) {
            saved_.emplace_back(r.Offset, bytes.substr(r.Offset, r.Length));
        }
    }

    // Works in three stages whose order matters: blocks go back to their old offsets, saved ranges
    // are laid over them, and the length is cut last.
    void Undo(const std::filesystem::path& archive) const {
        const std::string now = ReadFile(archive);
        std::string old = now;
        if (plan_) {
            EXPECT_EQ(now.size(), plan_->NewLength);
            // Starting from zeros makes a nonzero byte that neither a block move nor a saved range
            // covers show up as a difference.
            old.assign(plan_->OldLength, '\0');
            for (const ImgBlockMove& b : plan_->Blocks) {
                old.replace(b.OldOffset, b.Length, now.substr(b.NewOffset, b.Length));
            }
        }
        // Newest first: where two saved ranges overlap, the one saved earlier holds the older
        // bytes and must be written last.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            old.replace(it->first, it->second.size(), it->second);
        }
        if (oldLength_) {
            old.resize(*oldLength_);
        }
        WriteFile(archive, old);
    }

private:
    std::optional<std::uint64_t> oldLength_;
    std::vector<std::pair<std::uint64_t, std::string>> saved_;
    std::optional<ImgRebuildLayout> plan_;
};

// Refuses all three notifications, so an edit ends at whichever it sends first.
class Refuse : public ImgChangeListener {
public:
    void BeforeAppend(const std::filesystem::path&, std::uint64_t) override { throw Error("no"); }
    void BeforeOverwrite(const std::filesystem::path&, std::uint64_t, std::uint64_t) override {
        throw Error("no");
    }
    void BeforeRebuild(const std::filesystem::path&, const ImgRebuildLayout&) override {
        throw Error("no");
    }
};

// Fills a one-sector directory: 8 header bytes and 63 slots of 32 bytes take 2024 of 2048 bytes. A
// 64th slot would end at 2056, in the sector where the first block lies.
std::string FullDirectory() {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 63; ++i) {
        files.emplace_back("f" + std::to_string(i), Pattern(100 + i * 50, i));
    }
    return PackArchive(files);
}

std::string Scattered() {
    // Out of order, a gap, an empty entry and a tail.
    RawImg raw(14 * 2048 + 100, 4);
    // The blocks take sectors 8-9, 2 and 3, so sectors 1, 4-7 and 10-13 belong to no entry.
    raw.Slot(0, 8, 2, "late").Slot(1, 2, 1, "early").Slot(2, 3, 1, "next").Slot(3, 5, 0, "none");
    raw.Data(2048, Pattern(13 * 2048 + 100, 5));
    // This is slot 4, the first free one, at byte 136. An add writes its slot over the text, and
    // the undo has to bring the text back.
    raw.Data(8 + 32 * 4, "stale slot bytes");
    return raw.bytes;
}

std::string CrowdedFull() {
    // A full directory whose first data sector is also where two empty entries
    // start.
    RawImg raw(70 * 2048, 63);
    for (std::uint32_t i = 0; i < 63; ++i) {
        // Entry 0 has sector 1, entries 1 and 2 start there with no length, and entries 3 to 62
        // take one sector each, from 5 to 64.
        raw.Slot(i, i < 3 ? 1 : i + 2, i == 0 ? 1 : i < 3 ? 0 : 1, "e" + std::to_string(i));
    }
    raw.Data(2048, Pattern(69 * 2048, 6));
    return raw.bytes;
}

struct EditCase {
    const char* label;
    std::string archive;
    std::function<void(ImgArchive&, const std::filesystem::path& source)> edit;
};

void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.label;
}

class ImgListener : public ::testing::TestWithParam<EditCase> {
protected:
    // Declared before the two paths because they are built from it, and members are initialised in
    // declaration order.
    test::TempDir dir;
    std::filesystem::path archive = dir / "test.img";
    std::filesystem::path source = dir / "new.dat";
    ImgArchive img;

    void SetUp() override {
        WriteFile(source, Pattern(3000, 9));
        WriteFile(archive, GetParam().archive);
        ASSERT_NO_THROW(img.Load(archive));
    }
};

TEST_P(ImgListener, JournalRestoresTheArchiveExactly) {
    Journal journal;
    img.SetChangeListener(&journal);
    GetParam().edit(img, source);
    // An edit that changed nothing would let the undo check below pass without testing anything.
    ASSERT_NE(ReadFile(archive), GetParam().archive);
    journal.Undo(archive);
    EXPECT_EQ(ReadFile(archive), GetParam().archive);
}

TEST_P(ImgListener, ThrowingListenerStopsTheEditBeforeAnyWrite) {
    Refuse refuse;
    img.SetChangeListener(&refuse);
    EXPECT_THROW(GetParam().edit(img, source), Error);
    EXPECT_EQ(ReadFile(archive), GetParam().archive);
}

const auto add = [](ImgArchive& img, const std::filesystem::path& source) { img.AddFile(source); };
const auto removeSecond = [](ImgArchive& img, const std::filesystem::path&) {
    img.RemoveFile(img.Entries()[1].Name);
};
const auto rebuild = [](ImgArchive& img, const std::filesystem::path&) { img.RebuildIMG(); };
// Replacements with a removal between them, as one edit: removals open the
// area over removed blocks that the adds then fill.
const auto replaceMixed = [](ImgArchive& img, const std::filesystem::path& source) {
    using Item = ImgArchive::ImgEditItem;
    const std::string name = source.filename().string();
    // Names are read while the list is built, so they are those of the archive before the edit. No
    // case starts with an entry called new.dat, so the fourth item removes what the second added.
    // From 63 entries the count goes 62, 63, 62, 61, 62, 63.
    img.Edit({{Item::kRemove, {}, img.Entries()[0].Name},
              {Item::kAdd, source, {}},
              {Item::kRemove, {}, img.Entries()[2].Name},
              {Item::kRemove, {}, name},
              {Item::kAdd, source, {}},
              {Item::kAdd, source, {}}});
};

// The label becomes part of the test name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Edits, ImgListener,
    ::testing::Values(EditCase{"Add", PackArchive({{"a", "1"}, {"b", "2"}}), add},
                      EditCase{"AddWithMove", FullDirectory(), add},
                      EditCase{"AddToUnaligned", PackArchive({{"a", "1"}}) + "xyz", add},
                      EditCase{"AddToScattered", Scattered(), add},
                      EditCase{"AddWithMovesPastEmptyBlocks", CrowdedFull(), add},
                      EditCase{"Remove", FullDirectory(), removeSecond},
                      EditCase{"MixedList", FullDirectory(), replaceMixed},
                      EditCase{"MixedListOnScattered", Scattered(), replaceMixed},
                      EditCase{"MixedListPastEmptyBlocks", CrowdedFull(), replaceMixed},
                      EditCase{"Rebuild", Scattered(), rebuild},
                      EditCase{"RebuildEmpty", RawImg(3 * 2048).bytes + "x", rebuild}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace skav
