/*
 * Checks the text of a log line first, then how StatusLog puts such lines into a file. The file
 * tests inject a fixed clock, so the expected line can be built from the same instant with
 * FormatLogLine and compared byte for byte.
 */
#include "core/config/status_log.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace skav {
namespace {

std::tm MakeTm(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving time applies.
    tm.tm_isdst = -1;
    return tm;
}

TEST(StatusLogTest, LineIsDateBlankTimeTabTextCrLf) {
    const std::tm tm = MakeTm(2024, 3, 5, 14, 7, 9);
    EXPECT_EQ(FormatLogStamp(tm, "C"), "03/05/24 14:07:09");
    EXPECT_EQ(FormatLogLine(tm, "Kopiere: m\xFCll.txt", "C"),
              "03/05/24 14:07:09\tKopiere: m\xFCll.txt\r\n");
    // A locale that does not exist gives the "C" formats.
    EXPECT_EQ(FormatLogStamp(tm, "xx_NOWHERE.UTF-8"), "03/05/24 14:07:09");
}

class StatusLogFileTest : public ::testing::Test {
protected:
    StatusLogFileTest() {
        std::tm tm = MakeTm(2024, 12, 24, 18, 30, 0);
        when_ = std::chrono::system_clock::from_time_t(std::mktime(&tm));
        // Copied after mktime, which normalises its argument and fills in the weekday and daylight
        // saving flag.
        local_ = tm;
    }
    StatusLog::Clock Fixed() const {
        return [t = when_] { return t; };
    }
    std::string Line(std::string_view text) const { return FormatLogLine(local_, text); }

    test::TempDir dir_;
    std::chrono::system_clock::time_point when_;
    std::tm local_{};
};

TEST_F(StatusLogFileTest, WritesOnlyWhileEnabledAndAppends) {
    const auto file = dir_ / "skav.log";
    // The old line must survive, which shows that the log appends rather than truncates.
    test::WriteFile(file, "old\r\n");
    StatusLog log(file, Fixed());
    EXPECT_FALSE(log.Enabled());
    log.Write("ignored");
    EXPECT_EQ(test::ReadFile(file), "old\r\n");

    log.SetEnabled(true);
    log.Write("Installiere Mod 1...");
    log.Write("Fertig.");
    EXPECT_EQ(test::ReadFile(file), "old\r\n" + Line("Installiere Mod 1...") + Line("Fertig."));
}

TEST_F(StatusLogFileTest, FailedLineIsDroppedAndTheNextTriesAgain) {
    const auto folder = dir_ / "later";
    StatusLog log(folder / "skav.log", Fixed());
    log.SetEnabled(true);
    // The parent folder is missing, so the file cannot be opened; Write must neither throw nor
    // create the folder.
    EXPECT_NO_THROW(log.Write("lost"));
    EXPECT_FALSE(std::filesystem::exists(folder));

    std::filesystem::create_directory(folder);
    // The same log object, still enabled, must recover without being set up again.
    log.Write("kept");
    EXPECT_EQ(test::ReadFile(folder / "skav.log"), Line("kept"));
}

}  // namespace
}  // namespace skav
