/*
 * Checks that GermanDateTime gives day.month.year hours:minutes, from a QDateTime as well as from
 * a journal's text, and hands back text it cannot read unchanged.
 */
#include "ui/controls/german_ui.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace skav::ui {
namespace {

TEST(GermanDateTimeTest, DayMonthYearHoursMinutes) {
    EXPECT_EQ(GermanDateTime(QDateTime(QDate(2026, 12, 19), QTime(3, 0, 36))),
              QStringLiteral("19.12.2026 03:00"));
    // Seconds are cut, not rounded: 23:59:59 stays 23:59 instead of rolling into the next day.
    EXPECT_EQ(GermanDateTime(QDateTime(QDate(2027, 1, 2), QTime(23, 59, 59))),
              QStringLiteral("02.01.2027 23:59"));
}

TEST(GermanDateTimeTest, JournalTimeTexts) {
    const struct {
        const char* journal;
        const char* shown;
    } kCases[] = {
        {"2026-12-19 03:00:36", "19.12.2026 03:00"},
        {"2026-02-01 14:05", "01.02.2026 14:05"},
        {"", ""},
        {"gestern", "gestern"},  // not a journal time: as it is
        {"2026-13-40 03:00:36", "2026-13-40 03:00:36"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(GermanDateTime(std::string_view(c.journal)), QString::fromUtf8(c.shown))
            << c.journal;
    }
}

}  // namespace
}  // namespace skav::ui
