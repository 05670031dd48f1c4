/*
 * Checks the text helpers on which line handling rests: splitting and tails, prefix parts, name
 * and mask comparison, cleaning, cutting and decoding, and the LineFramer that turns arriving
 * bytes into lines. The helpers are tested as plain functions of their input. LineFramer keeps the
 * unfinished piece between calls, so its tests depend on the order of the Feed calls.
 */
#include "chat/irc_text.h"

#include <gtest/gtest.h>

namespace skav::chat {
namespace {

using Words = std::vector<std::string>;

TEST(IrcText, SplitWordsAtEverySingleSpace) {
    EXPECT_EQ(SplitWords(":a!b@c PRIVMSG #c :hi there"),
              (Words{":a!b@c", "PRIVMSG", "#c", ":hi", "there"}));
    EXPECT_EQ(SplitWords("a  b"), (Words{"a", "", "b"}));
    EXPECT_EQ(SplitWords("PING"), (Words{"PING"}));
    // A space at the end opens one more word, which is empty.
    EXPECT_EQ(SplitWords("a "), (Words{"a", ""}));
}

TEST(IrcText, TailsKeepTheRestOfTheLine) {
    const std::string line = ":a!b@c PRIVMSG #c :hi  there";
    EXPECT_EQ(TailAfterSpace(line, 0), line);
    EXPECT_EQ(TailAfterSpace(line, 3), ":hi  there");
    // The number says how many spaces to skip. The double space counts as two, so 5 reaches
    // "there", and 6 finds no further space and gives nullopt, which differs from an empty tail.
    EXPECT_EQ(TailAfterSpace(line, 5), "there");
    EXPECT_EQ(TailAfterSpace(line, 6), std::nullopt);
    EXPECT_EQ(DropColon(":x:y"), "x:y");
    EXPECT_EQ(DropColon("x"), "x");
}

TEST(IrcText, PrefixParts) {
    struct Row {
        const char* word;
        const char* nick;
        const char* ident;
        const char* host;
    };
    // The nick ends at the first exclamation mark, so "nick@host" stays whole although its host is
    // found. The ident ends at the next "!" or "@", and the host at a second "@".
    const Row rows[] = {
        {":nick!ident@host", "nick", "ident", "host"},
        {":irc.example.net", "irc.example.net", "", ""},
        {":nick!~id@a.b@c", "nick", "~id", "a.b"},
        {":nick!id!x@h", "nick", "id", "h"},
        {":nick@host", "nick@host", "", "host"},
        {"", "", "", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(PrefixNick(r.word), r.nick) << r.word;
        EXPECT_EQ(PrefixIdent(r.word), r.ident) << r.word;
        EXPECT_EQ(PrefixHost(r.word), r.host) << r.word;
    }
}

TEST(IrcText, NamesCompareWithoutCase) {
    EXPECT_TRUE(SameIrcName("#ZEV-Azaruzadu", "#zev-azaruzadu"));
    EXPECT_FALSE(SameIrcName("#zev", "#zev-azaruzadu"));
    EXPECT_EQ(LowerIrc("SKAV_User42"), "skav_user42");
}

TEST(IrcText, BanMasks) {
    struct Row {
        const char* text;
        const char* mask;
        bool matches;
    };
    // A star stands for any run of characters, even none, a question mark for exactly one and "#"
    // for one digit. Brackets hold a set or range, which a leading "!" turns round. "*a*a*a*"
    // needs three a's, so "aab" fails.
    const Row rows[] = {
        {"nick!user@host", "*!*@*", true},
        {"nick!user@host", "*!*@host", true},
        {"nick!user@host", "*!*@other", false},
        {"nick!user@host", "nick!*", true},
        {"nick!user@host", "ni?k!*@*", true},
        {"nick42!u@h", "nick##!*@*", true},
        {"nickab!u@h", "nick##!*@*", false},
        {"nick!u@h", "[a-n]ick!*@*", true},
        {"nick!u@h", "[!a-m]ick!*@*", true},
        {"nick!u@h", "[!n]ick!*@*", false},
        {"nick!u@h", "[nick", true},  // unclosed bracket counts as a match
        {"", "*", true},
        {"", "?", false},
        {"aaa", "*a*a*a*", true},
        {"aab", "*a*a*a*", false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(MaskMatches(r.text, r.mask), r.matches) << r.text << " ~ " << r.mask;
    }
}

TEST(IrcText, LineBreaksAndNulAreRemoved) {
    // The length 8 keeps the NUL and what follows it in the input.
    EXPECT_EQ(StripLineBreaks(std::string("a\r\nb\0c\rd", 8)), "abcd");
}

TEST(IrcText, SplitUtf8NeverCutsACharacter) {
    const std::string text = "ab\xC3\xA4\xC3\xB6";  // "abäö"
    EXPECT_EQ(SplitUtf8(text, 4), (Words{"ab\xC3\xA4", "\xC3\xB6"}));
    // A limit of 5 cuts where 4 does, as the next character needs two bytes and would make six.
    EXPECT_EQ(SplitUtf8(text, 5), (Words{"ab\xC3\xA4", "\xC3\xB6"}));
    // Empty text gives one empty piece, not an empty list.
    EXPECT_EQ(SplitUtf8("", 10), (Words{""}));
    EXPECT_EQ(SplitUtf8("abcdefghij", 5), (Words{"abcde", "fghij"}));
}

TEST(IrcText, DecodeKeepsUtf8AndReadsOtherBytesAsCp1252) {
    EXPECT_EQ(DecodeLine("gr\xC3\xBC\xC3\x9F"), "gr\xC3\xBC\xC3\x9F");
    // The bytes are not valid UTF-8, so they are read as CP1252, where 80 is the euro sign.
    EXPECT_EQ(DecodeLine("gr\xFC\xDF \x80"), "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC");
}

TEST(LineFramer, KeepsTheUnfinishedPieceForTheNextArrival) {
    LineFramer framer;
    EXPECT_EQ(framer.Feed(":srv 001 me :Wel"), Words{});
    EXPECT_EQ(framer.Pending(), ":srv 001 me :Wel");
    // CR ends the line at once. The LF that opens the next arrival belongs to it and must not
    // produce an empty line; other empty lines are dropped as well.
    EXPECT_EQ(framer.Feed("come\r"), (Words{":srv 001 me :Welcome"}));
    EXPECT_EQ(framer.Feed("\nPING :1\n\nA\rB\r\n\r\n"), (Words{"PING :1", "A", "B"}));
    EXPECT_EQ(framer.Pending(), "");
    framer.Feed("half");
    // Without the reset the next line would be "halfx".
    framer.Reset();
    EXPECT_EQ(framer.Feed("x\n"), (Words{"x"}));
}

TEST(LineFramer, DropsAPieceThatNeverEnds) {
    LineFramer framer;
    EXPECT_EQ(framer.Feed(std::string(LineFramer::kMaxPiece + 10, 'x')), Words{});
    // After the oversized piece is dropped, the rest of that line is skipped too, up to its line
    // end, so its tail is not taken for a line.
    EXPECT_EQ(framer.Feed("tail of the junk\nnext\n"), (Words{"next"}));
}

}  // namespace
}  // namespace skav::chat
