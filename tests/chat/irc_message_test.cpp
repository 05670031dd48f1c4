/*
 * Checks how ParseIrcMessage takes a server line apart into prefix, command and parameters, and
 * how the resulting IrcMessage gives back the rest of the line from a chosen parameter on. The
 * table compares the parsed fields for whole lines, among them empty and incomplete ones. The last
 * test covers the accessors, which differ in whether they keep the colon and whether they stop at
 * the next space.
 */
#include "chat/irc_message.h"

#include <gtest/gtest.h>

namespace skav::chat {
namespace {

using Params = std::vector<std::string>;

// One expected value per parsed field. A part that the line lacks is written as "", since the
// parser leaves it empty instead of reporting an error.
struct Row {
    const char* line;
    bool hasPrefix;
    const char* nick;
    const char* ident;
    const char* host;
    const char* command;
    Params params;
    bool hasTrailing;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.line;
}

class ParseIrcMessageTest : public ::testing::TestWithParam<Row> {};

TEST_P(ParseIrcMessageTest, SplitsPrefixCommandAndParameters) {
    const Row& r = GetParam();
    const IrcMessage m = ParseIrcMessage(r.line);
    EXPECT_EQ(m.line, r.line);
    EXPECT_EQ(m.hasPrefix, r.hasPrefix);
    EXPECT_EQ(m.nick, r.nick);
    EXPECT_EQ(m.ident, r.ident);
    EXPECT_EQ(m.host, r.host);
    EXPECT_EQ(m.command, r.command);
    EXPECT_EQ(m.params, r.params);
    EXPECT_EQ(m.hasTrailing, r.hasTrailing);
    // There has to be one offset per parameter, empty parameters included, or the two lists could
    // not be used with the same index.
    ASSERT_EQ(m.paramOffsets.size(), m.params.size());
}

// A prefix without an exclamation mark is a server name and lands in nick, with ident and host
// empty. hasTrailing separates "PING :irc.example" from "PING token", whose parameters look alike,
// and is also true for a lone colon, which gives an empty last parameter. Two spaces after the
// prefix leave the command empty and push "MODE" into the parameters.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseIrcMessageTest,
    ::testing::Values(Row{":nick!id@host PRIVMSG #c :hello  world",
                          true,
                          "nick",
                          "id",
                          "host",
                          "PRIVMSG",
                          {"#c", "hello  world"},
                          true},
                      Row{"PING :irc.example", false, "", "", "", "PING", {"irc.example"}, true},
                      Row{"PING token", false, "", "", "", "PING", {"token"}, false},
                      Row{":irc.example 005 me NICKLEN=30 PREFIX=(ov)@+ :are supported",
                          true,
                          "irc.example",
                          "",
                          "",
                          "005",
                          {"me", "NICKLEN=30", "PREFIX=(ov)@+", "are supported"},
                          true},
                      // Commands are read in upper case; parameters keep theirs.
                      Row{":bob!b@h join #Chan", true, "bob", "b", "h", "JOIN", {"#Chan"}, false},
                      // Only the first colon word starts the trailing parameter.
                      Row{":s 001 me :Welcome :to the net",
                          true,
                          "s",
                          "",
                          "",
                          "001",
                          {"me", "Welcome :to the net"},
                          true},
                      Row{":bob!b@h KICK #c :", true, "bob", "b", "h", "KICK", {"#c", ""}, true},
                      Row{":bob!b@h QUIT", true, "bob", "b", "h", "QUIT", {}, false},
                      // Every single space splits: two in a row give an empty parameter.
                      Row{":op!o@h MODE #c +o  bob",
                          true,
                          "op",
                          "o",
                          "h",
                          "MODE",
                          {"#c", "+o", "", "bob"},
                          false},
                      Row{":op!o@h  MODE #c", true, "op", "o", "h", "", {"MODE", "#c"}, false},
                      Row{":irc.example", true, "irc.example", "", "", "", {}, false},
                      Row{"", false, "", "", "", "", {}, false}));

TEST(IrcMessage, TextFromKeepsTheRestOfTheLine) {
    // Parameters count from 0 after the command: "#c", "-o+v", "x", "SKAV_USER42". RawFrom keeps
    // the colon of the last one and TextFrom drops it.
    const IrcMessage mode = ParseIrcMessage(":bob!b@h MODE #c -o+v x :SKAV_USER42");
    EXPECT_EQ(mode.RawFrom(2), "x :SKAV_USER42");
    EXPECT_EQ(mode.RawFrom(3), ":SKAV_USER42");
    EXPECT_EQ(mode.TextFrom(3), "SKAV_USER42");
    // An index past the end gives an empty string, so callers need not check the count first.
    EXPECT_EQ(mode.RawFrom(4), "");
    EXPECT_EQ(mode.Param(4), "");

    // A reason without its colon is still read whole.
    const IrcMessage kick = ParseIrcMessage(":op!o@h KICK #c alice go away");
    EXPECT_EQ(kick.Param(2), "go");
    EXPECT_EQ(kick.TextFrom(2), "go away");
    // Only the colon that opens the parameter goes; the one inside "Quit: bye" stays.
    EXPECT_EQ(ParseIrcMessage(":bob!b@h QUIT :Quit: bye").TextFrom(0), "Quit: bye");
}

}  // namespace
}  // namespace skav::chat
