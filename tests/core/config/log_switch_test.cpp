#include "core/config/log_switch.h"

#include <gtest/gtest.h>

namespace skav {
namespace {

struct TypedCase {
    const char* typed;
    bool enabled;
    const char* buffer;  // what the buffer holds afterwards
};

TEST(LogSwitchTest, TypedWord) {
    const TypedCase cases[] = {
        {"enablelog", true, "enablelog"},
        {"enable", false, "enable"},
        // A stray character empties the buffer and is dropped with it.
        {"xenablelog", true, "enablelog"},
        // The second e empties the buffer; "nablelog" never starts a match.
        {"eenablelog", false, ""},
        // Typed twice: on after the first; the tenth character empties the buffer.
        {"enablelogenablelog", true, ""},
        {"enablelog"
         "e",
         true, ""},
        // Capitals pass the prefix test but are not the word.
        {"ENABLELOG", false, "ENABLELOG"},
        {"EnableLog", false, "EnableLog"},
        {"ENABLELOGenablelog", false, ""},
        {"ENABLELOGxenablelog", true, "enablelog"},
        // Control characters are characters too.
        {"enabl\bblelog", false, ""},
        {"enable\rlog", false, ""},
        // Once on it stays on.
        {"enablelogxyz", true, ""},
    };
    for (const auto& c : cases) {
        LogSwitch sw;
        bool last = false;
        for (const char* p = c.typed; *p != '\0'; ++p) {
            last = sw.Feed(*p);
        }
        EXPECT_EQ(sw.Enabled(), c.enabled) << c.typed;
        EXPECT_EQ(last, c.enabled) << c.typed;
        EXPECT_EQ(sw.Buffer(), c.buffer) << c.typed;
    }
}

}  // namespace
}  // namespace skav
