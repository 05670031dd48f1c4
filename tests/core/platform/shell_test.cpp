/*
 * Starts real programs, mostly small shell scripts written to a temporary folder, and checks what
 * they were given or what they returned. ShellOpen does not hand back the program's output, so the
 * fixture's opener leaves its findings in a file that the test waits for. RunAndWait is checked
 * directly by its return value.
 */
#include "core/platform/shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/temp_dir.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Waits (without a deadline that a slow machine could miss by much) for a file
// that a detached program writes.
std::string WaitForFile(const fs::path& file) {
    // At most 500 waits of 20 ms, about ten seconds. After that the result is an empty string, so
    // a program that never ran fails the comparison instead of hanging the test.
    for (int i = 0; i < 500 && !fs::exists(file); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return fs::exists(file) ? ReadFile(file) : "";
}

// The script writes to out.tmp and then renames it to out, so once out exists its content is
// complete.
class ShellOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An opener that records how many arguments it got and the first one.
        WriteFile(opener, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" +
                              (dir / "out.tmp").string() + "\"\nmv \"" +
                              (dir / "out.tmp").string() + "\" \"" + (dir / "out").string() +
                              "\"\n");
        fs::permissions(opener, fs::perms::owner_all);
    }
    TempDir dir;
    // Initialised from dir, so it must be declared after it.
    fs::path opener = dir / "opener";
};

// The part before the bar is the argument count: 1 shows that blanks did not split the target. A
// leading dash gets ./ in front, so the opener cannot take the target for an option.
TEST_F(ShellOpenTest, TargetIsOneArgumentAndNeverShellText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/games/Read Me.txt", "1|/games/Read Me.txt"},
        {"/x/$(touch pwned); `touch pwned2`", "1|/x/$(touch pwned); `touch pwned2`"},
        {"-h", "1|./-h"},
        {"https://example.org/?a=1&b=2", "1|https://example.org/?a=1&b=2"},
    };
    for (const auto& [target, seen] : cases) {
        // The last round's file would otherwise end the wait at once and be compared with the
        // wrong target.
        fs::remove(dir / "out");
        ASSERT_TRUE(ShellOpen(target, opener.string())) << target;
        EXPECT_EQ(WaitForFile(dir / "out"), seen);
    }
    // Relative names, as in the target: a shell that ran the text in this working directory would
    // have created them here.
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists("pwned2"));
}

TEST_F(ShellOpenTest, ReportsWhenNothingStarted) {
    EXPECT_FALSE(ShellOpen("/x", (dir / "missing").string()));
    EXPECT_FALSE(ShellOpen("", opener.string()));
    EXPECT_FALSE(StartDetached({}));
}

TEST(FindProgramTest, SearchesTheGivenPathForExecutables) {
    TempDir dir;
    WriteFile(dir / "a" / "tool", "#!/bin/sh\n");
    WriteFile(dir / "b" / "tool", "#!/bin/sh\n");
    fs::permissions(dir / "b" / "tool", fs::perms::owner_all);
    const std::string path = (dir / "a").string() + ":" + (dir / "b").string();
    EXPECT_EQ(FindProgram("tool", path), dir / "b" / "tool");  // a/tool is not executable
    EXPECT_FALSE(FindProgram("other", path));
    // A name that already contains a folder is found without a search path.
    EXPECT_EQ(FindProgram((dir / "b" / "tool").string()), dir / "b" / "tool");
}

// Exit statuses lie between 0 and 255, so -1 for a program that cannot be started is never
// mistaken for one.
TEST(RunAndWaitTest, GivesTheExitStatus) {
    EXPECT_EQ(RunAndWait({"sh", "-c", "exit 3"}), 3);
    EXPECT_EQ(RunAndWait({"true"}), 0);
    EXPECT_EQ(RunAndWait({"/no/such/program"}), -1);
}

}  // namespace
}  // namespace skav
