// skav-cli ini and match, run as a person or a script would run them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

skav::test::CommandResult RunCli(const std::vector<std::string>& args) {
    return skav::test::RunCommand(SKAV_CLI_PATH, args);
}

TEST(CliIniTest, SetThenGetWithCp1252Bytes) {
    skav::test::TempDir dir;
    const std::string file = (dir / "skav.ini").string();
    ASSERT_EQ(
        RunCli({"ini", "set", file, "Settings", "SA_InstallDir", "C:\\Spiele\\M\xC3\xBCll"}).code,
        0);  // "Müll" in UTF-8
    // The value arrives as UTF-8 and is stored as Windows-1252: the bytes C3 BC of "ü" become the
    // single byte FC.
    EXPECT_EQ(skav::test::ReadFile(file), "[Settings]\r\nSA_InstallDir=C:\\Spiele\\M\xFCll\r\n");

    // Section and key are found whatever their case.
    const skav::test::CommandResult got = RunCli({"ini", "get", file, "settings", "sa_installdir"});
    EXPECT_EQ(got.code, 0);
    EXPECT_EQ(got.out, "C:\\Spiele\\M\xFCll");  // raw bytes, no newline

    // For a missing key the last argument is the default, and its trailing blank is cut: "1 "
    // prints "1". Without a default the output is empty.
    EXPECT_EQ(RunCli({"ini", "get", file, "Settings", "PlayMusic", "1 "}).out, "1");
    EXPECT_EQ(RunCli({"ini", "get", file, "Settings", "PlayMusic"}).out, "");
}

TEST(CliIniTest, ExitCodes) {
    skav::test::TempDir dir;
    // Exit 1 is a failed write, here into a folder that does not exist; exit 2 is a call that
    // lacks arguments.
    EXPECT_EQ(RunCli({"ini", "set", (dir / "none" / "x.ini").string(), "S", "k", "v"}).code, 1);
    EXPECT_EQ(RunCli({"ini", "set", (dir / "x.ini").string(), "S", "k"}).code, 2);
    EXPECT_EQ(RunCli({"ini", "get"}).code, 2);
}

TEST(CliMatchTest, ExitCodes) {
    struct Case {
        const char* line;
        const char* pattern;
        int code;
    };
    // 0 is a match and 1 none. The open bracket makes the pattern itself invalid, so it gives 2
    // even though line and pattern are the same text.
    const Case cases[] = {
        {"Hallo Welt", "h*W?lt", 0},
        {"\xC3\x84pfel", "\xC3\xA4*", 0},  // Äpfel ~ ä*, given as UTF-8
        {"Hallo", "h*x", 1},
        {"a[b", "a[b", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunCli({"match", c.line, c.pattern}).code, c.code) << c.pattern;
    }
}

}  // namespace
