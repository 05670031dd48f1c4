// An edit stopped at any write (the process dies there) leaves an archive that
// loads with its old entries and their data: a removal may have taken its
// entry out, and may list another one twice, but never lists anything else.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "core/img/img_tool.h"
#include "img_fixture.h"
#include "support/temp_dir.h"

namespace skav {
namespace {

using test::PackArchive;
using test::Pattern;
using test::ReadFile;
using test::WriteFile;

// Stopped means the hook ended the child, Finished that the edit returned before reaching that
// write, Failed that it threw or the child died in another way.
enum class Outcome { Stopped, Finished, Failed };

// Runs `edit` in a child process that exits just before its `stopAt`-th write.
Outcome RunUntilWrite(int stopAt, const std::function<void()>& edit) {
    // The hook and its counter live only in the child, so the parent is unaffected and every run
    // counts from zero.
    const pid_t pid = ::fork();
    if (pid == 0) {
        int writes = 0;
        img_testing::SetWriteHook([&] {
            // Stopping at write k leaves k - 1 writes done. _exit runs no destructors or exit
            // handlers, so nothing gets tidied up, as in a real crash.
            if (++writes == stopAt) {
                ::_exit(3);
            }
        });
        try {
            edit();
        } catch (...) {
            ::_exit(4);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) {
        return Outcome::Failed;
    }
    switch (WEXITSTATUS(status)) {
        case 0:
            return Outcome::Finished;
        case 3:
            return Outcome::Stopped;
        default:
            return Outcome::Failed;
    }
}

// Holds no offset, so an entry whose block was moved still equals its old self as long as name and
// bytes match.
struct Content {
    std::string name;
    std::string block;
    bool operator==(const Content&) const = default;
};

void PrintTo(const Content& c, std::ostream* os) {
    *os << c.name << " (" << c.block.size() << " bytes)";
}

std::vector<Content> ContentOf(const std::filesystem::path& archive) {
    ImgArchive img;
    EXPECT_NO_THROW(img.Load(archive));
    const std::string bytes = ReadFile(archive);
    std::vector<Content> out;
    for (const ImgEntry& e : img.Entries()) {
        // Checked separately because substr would silently shorten a block that runs past the end
        // of the file.
        EXPECT_LE(e.Offset + e.Size, bytes.size()) << e.Name;
        out.push_back({e.Name, bytes.substr(e.Offset, e.Size)});
    }
    return out;
}

struct CrashCase {
    const char* label;
    std::string archive;
    enum { Add, Remove, Rebuild } op;
    std::string removed = {};  // the entry a Remove takes out
    bool batch = false;        // with a second item (that changes nothing), as one edit
};

void PrintTo(const CrashCase& c, std::ostream* os) {
    *os << c.label;
}

// The 63 slots end at 8 + 63 * 32 = 2024, so a 64th would cross the 2048-byte sector and the add
// has to move the first block out of the way. Different pattern seeds let a mixed-up block show.
std::string FullDirectory() {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 63; ++i) {
        files.emplace_back("f" + std::to_string(i), Pattern(3000, i));
    }
    return PackArchive(files);
}

// The count says 3 but a fourth slot is filled in and points at real data. If a removal moved that
// slot up while the count was still 3, "stale" would be listed as an entry.
std::string StaleSlotAfterTheCount() {
    return test::RawImg(6 * 2048, 3)
        .Slot(0, 1, 1, "a")
        .Slot(1, 2, 1, "b")
        .Slot(2, 3, 1, "c")
        .Slot(3, 4, 2, "stale")
        .Data(2048, Pattern(2048, 1))
        .Data(2 * 2048, Pattern(2048, 2))
        .Data(3 * 2048, Pattern(2048, 3))
        .Data(4 * 2048, Pattern(4096, 4))
        .bytes;
}

class ImgCrash : public ::testing::TestWithParam<CrashCase> {};

TEST_P(ImgCrash, ArchiveLoadsWithItsOldEntriesWherever) {
    test::TempDir dir;
    const auto archive = dir / "test.img";
    const auto source = dir / "new.dat";
    WriteFile(source, Pattern(5000, 77));
    WriteFile(archive, GetParam().archive);
    const std::vector<Content> before = ContentOf(archive);
    // Runs in the child and loads the archive afresh, so no state carries over from one stop to
    // the next.
    const auto edit = [&] {
        ImgArchive img;
        img.Load(archive);
        if (GetParam().op == CrashCase::Add && GetParam().batch) {
            img.AddFiles({source, source});
        } else if (GetParam().op == CrashCase::Add) {
            img.AddFile(source);
        } else if (GetParam().op == CrashCase::Remove && GetParam().batch) {
            // The second name matches nothing, so the result must equal that of a single removal.
            img.RemoveFiles({GetParam().removed, "not there"});
        } else if (GetParam().op == CrashCase::Remove) {
            img.RemoveFile(GetParam().removed);
        } else {
            img.RebuildIMG();
        }
    };
    // What a finished removal must leave; the other edits are compared with the full list.
    std::vector<Content> kept = before;
    std::erase_if(kept, [&](const Content& c) { return c.name == GetParam().removed; });
    int stopAt = 1;
    // Has no upper bound: an edit of 4 writes is stopped before writes 1 to 4 and finishes when
    // stopAt is 5, which ends the loop.
    for (;; ++stopAt) {
        // Puts the original back, since the previous run may have left the archive half edited.
        WriteFile(archive, GetParam().archive);
        const Outcome outcome = RunUntilWrite(stopAt, edit);
        ASSERT_NE(outcome, Outcome::Failed) << "write " << stopAt;
        std::vector<Content> after = ContentOf(archive);
        if (outcome == Outcome::Finished) {
            if (GetParam().op == CrashCase::Add) {
                ASSERT_FALSE(after.empty());
                // Takes the new entries off the end, two for a batch, so that the rest can be
                // compared with the old list. The 5000 bytes are padded to three sectors, 6144
                // bytes.
                for (int i = GetParam().batch ? 2 : 1; i > 0; --i) {
                    ASSERT_FALSE(after.empty());
                    EXPECT_EQ(after.back(), (Content{"new.dat", test::Padded(Pattern(5000, 77))}));
                    after.pop_back();
                }
            }
            EXPECT_EQ(after, GetParam().op == CrashCase::Remove ? kept : before);
            break;
        }
        // While "a" is being removed from a, b, c, a listing such as b, b, c is allowed. So the
        // first loop rejects foreign entries and the second rejects lost ones, without comparing
        // order or number.
        if (GetParam().op == CrashCase::Remove) {
            for (const Content& c : after) {
                EXPECT_NE(std::find(before.begin(), before.end(), c), before.end())
                    << c.name << " listed after a stop before write " << stopAt;
            }
            for (const Content& c : kept) {
                EXPECT_NE(std::find(after.begin(), after.end(), c), after.end())
                    << c.name << " lost after a stop before write " << stopAt;
            }
            continue;
        }
        // An add therefore may show its new entries only with its last write, and a batch must
        // show both at once.
        EXPECT_EQ(after, before) << "stopped before write " << stopAt;
        if (GetParam().op == CrashCase::Rebuild) {
            // A rebuilt archive has the same names and blocks, so only the raw bytes show that the
            // original was left alone until the end.
            EXPECT_EQ(ReadFile(archive), GetParam().archive) << "stopped before write " << stopAt;
        }
    }
    // An edit with fewer than two writes, or a hook that is never called, would end the loop too
    // early to prove anything.
    EXPECT_GT(stopAt, 2);  // the edit was stopped part-way at least once
}

// The appended "x" makes the unaligned archive one byte longer than whole sectors. The rebuild
// case lists the later block first, so its layout has to change. Labels become part of the test
// names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Edits, ImgCrash,
    ::testing::Values(
        CrashCase{"AddWithMove", FullDirectory(), CrashCase::Add},
        CrashCase{"AddToUnaligned", PackArchive({{"a", "1"}, {"b", "2"}}) + "x", CrashCase::Add},
        // The free directory space holds a stale slot, as a removal leaves it.
        CrashCase{"RemoveFirst", StaleSlotAfterTheCount(), CrashCase::Remove, "a"},
        CrashCase{"RemoveLast", StaleSlotAfterTheCount(), CrashCase::Remove, "c"},
        CrashCase{"AddTwoWithMoves", FullDirectory(), CrashCase::Add, {}, true},
        CrashCase{"RemoveAsABatch", StaleSlotAfterTheCount(), CrashCase::Remove, "a", true},
        CrashCase{"Rebuild",
                  test::RawImg(8 * 2048, 2).Slot(0, 6, 2, "late").Slot(1, 2, 1, "early").bytes,
                  CrashCase::Rebuild}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace skav
