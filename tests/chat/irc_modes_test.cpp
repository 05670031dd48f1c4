/*
 * Checks how a MODE flag string is split into one item per letter, and how it is decided which
 * letters take an argument. SplitFlags walks the flags and asks a ModeArguments object about each
 * letter, so a wrong answer there would shift the arguments of the letters that follow.
 * ModeArguments starts with usual defaults and is adjusted by the tokens of a 005 line.
 */
#include "chat/irc_modes.h"

#include <gtest/gtest.h>

namespace skav::chat {
namespace {

using Items = std::vector<std::string>;

struct SplitRow {
    const char* flags;
    const char* nicks;
    const char* filter;
    Items items;
};

class SplitFlagsTest : public ::testing::TestWithParam<SplitRow> {};

TEST_P(SplitFlagsTest, GivesOneItemPerLetter) {
    const SplitRow& r = GetParam();
    EXPECT_EQ(SplitFlags(r.flags, r.nicks, r.filter, ModeArguments()), r.items);
}

// An item is the argument, a space, the sign and the letter. Without an argument the space
// remains, as in " +n", also when the arguments have run out. An argument equal to the filter,
// ignoring case, leaves "+o" without the space, so the two cases can be told apart.
INSTANTIATE_TEST_SUITE_P(
    ChannelModes, SplitFlagsTest,
    ::testing::Values(SplitRow{"+ov", "a b", "", {"a +o", "b +v"}},
                      SplitRow{"+nt", "", "", {" +n", " +t"}},
                      // Only letters that take an argument consume one.
                      SplitRow{"+mv", "nick", "", {" +m", "nick +v"}},
                      SplitRow{"+o-v+b", "a b *!*@h", "", {"a +o", "b -v", "*!*@h +b"}},
                      SplitRow{"+l", "10", "", {"10 +l"}}, SplitRow{"-l", "", "", {" -l"}},
                      SplitRow{"+k-k", "key key", "", {"key +k", "key -k"}},
                      SplitRow{"+o", ":nick", "", {"nick +o"}},
                      SplitRow{":+o", "nick", "", {"nick +o"}},
                      SplitRow{"+oo", "Me other", "me", {"+o", "other +o"}},
                      SplitRow{"+oo", "a", "", {"a +o", " +o"}}));

TEST(ModeArguments, ServerTokensDecideWhichLettersTakeOne) {
    ModeArguments m;
    // The first two CHANMODES groups take an argument with either sign, the third only with plus,
    // the fourth never. Letters in PREFIX take one too.
    m.ReadISupport({"NICKLEN=30", "CHANMODES=beI,kX,lY,imnpst", "PREFIX=(qov)~@+"});
    EXPECT_TRUE(m.TakesArgument('+', 'q'));
    EXPECT_FALSE(m.TakesArgument('+', 'h'));  // not in this server's PREFIX
    EXPECT_TRUE(m.TakesArgument('-', 'X'));
    EXPECT_TRUE(m.TakesArgument('+', 'Y'));
    EXPECT_FALSE(m.TakesArgument('-', 'Y'));
    EXPECT_FALSE(m.TakesArgument('+', 'm'));
    EXPECT_EQ(SplitFlags("+mqY", "a 5", "", m), (Items{" +m", "a +q", "5 +Y"}));

    // Tokens spread over two 005 lines: the second keeps the first's PREFIX.
    ModeArguments split;
    split.ReadISupport({"PREFIX=(qaohv)~&@%+"});
    split.ReadISupport({"CHANMODES=beI,k,l,imnpst"});
    EXPECT_TRUE(split.TakesArgument('+', 'q'));
    EXPECT_TRUE(split.TakesArgument('-', 'a'));
    EXPECT_TRUE(split.TakesArgument('+', 'l'));

    ModeArguments usual;
    // Neither token is present, so the defaults stay and h still takes an argument.
    usual.ReadISupport({"AWAYLEN=200"});
    EXPECT_TRUE(usual.TakesArgument('+', 'h'));
    EXPECT_FALSE(ModeArguments::UserModes().TakesArgument('+', 'o'));
}

}  // namespace
}  // namespace skav::chat
