/*
 * Checks that replacing a file is all or nothing and that reading refuses a missing file or a
 * FIFO. A finished replacement keeps the old permission bits, a writer dropped halfway leaves the
 * target as it was, and neither may leave a stray file in the folder.
 */
#include "core/platform/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/error.h"
#include "support/fifo_watch.h"
#include "support/temp_dir.h"

namespace skav {
namespace {
namespace fs = std::filesystem;

TEST(AtomicFile, ReplacesContentKeepsModeLeavesNoTemporary) {
    test::TempDir dir;
    const fs::path f = dir / "a.txt";
    test::WriteFile(f, "old");
    fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ReplaceFileAtomically(f, "new content");
    EXPECT_EQ(test::ReadFile(f), "new content");
    EXPECT_EQ(fs::status(f).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // One entry means only a.txt is left; a leftover temporary would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFile, AbandonedWriteLeavesTargetUntouched) {
    test::TempDir dir;
    const fs::path f = dir / "a.txt";
    test::WriteFile(f, "old");
    {
        AtomicFile file(f);
        file.Write("half");
    }
    EXPECT_EQ(test::ReadFile(f), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A program the install starts meanwhile must not inherit the half-written file.
TEST(AtomicFile, TemporaryFileIsClosedOnExec) {
    test::TempDir dir;
    AtomicFile file(dir / "a.txt");
    EXPECT_NE(::fcntl(file.File().fd(), F_GETFD) & FD_CLOEXEC, 0);
    // The temporary has to sit beside its target, since a rename is atomic only within one file
    // system.
    EXPECT_EQ(file.TempPath().parent_path(), dir.path());
}

TEST(AtomicFile, MissingFolderIsAnError) {
    test::TempDir dir;
    EXPECT_THROW(ReplaceFileAtomically(dir / "no/such/file", "x"), Error);
    EXPECT_THROW(ReadFileBytes(dir / "missing"), Error);
}

TEST(ReadFileBytes, RefusesAFifoWithoutOpeningIt) {
    test::TempDir dir;
    test::FifoWatch fifo(dir / "fifo");
    // Opening a FIFO for reading can block until a writer comes, so its type must be found out
    // before any open.
    EXPECT_THROW(ReadFileBytes(dir / "fifo"), Error);
    EXPECT_FALSE(fifo.Stop()) << "the FIFO was opened";
    test::WriteFile(dir / "f", std::string(70000, 'r'));
    EXPECT_EQ(ReadFileBytes(dir / "f"), std::string(70000, 'r'));
}

}  // namespace
}  // namespace skav
