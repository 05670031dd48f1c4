/*
 * Checks the script language's line matching from both ends: the one-off LineMatches call and the
 * prepared LinePattern. The valid cases are rows of line, pattern and expected result that feed
 * one parameterised test, grouped into equality, wildcards and whole-line behaviour. Rows are
 * printed through Shown, so bytes outside ASCII and very long lines stay readable. Malformed
 * patterns have a test of their own, because they must throw instead of giving a result.
 */
#include "core/script/line_matches.h"

#include <gtest/gtest.h>

#include <string>

#include "core/error.h"

namespace skav {
namespace {

struct MatchCase {
    std::string line;
    std::string pattern;
    bool matches;
};

// Short, ASCII-only names: the parameter text becomes the test's name.
std::string Shown(const std::string& text) {
    // The cut counts input bytes, not output characters, so escapes can make the result longer
    // than 24. The 201-byte line of 200 a's and a b shows as 24 a's followed by "...(201)".
    std::string out;
    for (const char ch : text.substr(0, 24)) {
        // Without the cast a byte such as 0xC4 may be a negative char, and the shift would index
        // before the hex table. As unsigned it gives hex[12] and hex[4], so "\xC4" is printed.
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x20 && b < 0x7F) {
            out += ch;
        } else {
            static const char hex[] = "0123456789ABCDEF";
            out += std::string("\\x") + hex[b >> 4] + hex[b & 15];
        }
    }
    return text.size() > 24 ? out + "...(" + std::to_string(text.size()) + ")" : out;
}

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MatchCase.
void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << '"' << Shown(c.line) << "\" ~ \"" << Shown(c.pattern) << '"';
}

class LineMatchesTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(LineMatchesTest, Matches) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(LineMatches(c.line, c.pattern), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Equality, LineMatchesTest,
    ::testing::Values(MatchCase{"abc", "abc", true}, MatchCase{"ABC", "abc", true},
                      MatchCase{"abc", "AbC", true},
                      MatchCase{"\xC4pfel \xD6L", "\xE4PFEL \xF6l", true},  // Ä/ä, Ö/ö
                      MatchCase{"", "", true}, MatchCase{"a", "", false},
                      MatchCase{"", "a", false}));

// Stars may stand for nothing, so "a**c" takes "ac", and empty brackets consume no character, so
// "a[]c" takes it too. A hyphen first or last in brackets is a plain character. Ranges follow
// Unicode order, not byte order: [\xFF-\x80] is valid because U+00FF comes before U+20AC.
INSTANTIATE_TEST_SUITE_P(
    Wildcards, LineMatchesTest,
    ::testing::Values(MatchCase{"abc", "a?c", true}, MatchCase{"ac", "a?c", false},
                      MatchCase{"abc", "*", true}, MatchCase{"", "*", true},
                      MatchCase{"abc", "a*", true}, MatchCase{"abc", "*c", true},
                      MatchCase{"abc", "*b", false}, MatchCase{"abc", "a*b*c", true},
                      MatchCase{"ac", "a**c", true}, MatchCase{"a1c", "a#c", true},
                      MatchCase{"abc", "a#c", false}, MatchCase{"abc", "a[xbz]c", true},
                      MatchCase{"abc", "a[xyz]c", false}, MatchCase{"acc", "a[b-d]c", true},
                      MatchCase{"aec", "a[b-d]c", false}, MatchCase{"aec", "a[!b-d]c", true},
                      MatchCase{"abc", "a[!b-d]c", false},
                      MatchCase{"Q", "[A-Z]", true},  // lowered on both sides
                      MatchCase{"a-c", "a[-x]c", true}, MatchCase{"a-c", "a[x-]c", true},
                      MatchCase{"a-c", "a[!-]c", false}, MatchCase{"a*c", "a[*]c", true},
                      MatchCase{"abc", "a[*]c", false}, MatchCase{"a?c", "a[?]c", true},
                      MatchCase{"a#c", "a[#]c", true}, MatchCase{"a[c", "a[[]c", true},
                      MatchCase{"ac", "a[]c", true}, MatchCase{"x]", "x]", true},
                      MatchCase{"x!", "x!", true},
                      MatchCase{"\xC4", "[\xE4]", true},       // Ä against [ä]
                      MatchCase{"\xE9", "[\xE0-\xFF]", true},  // é in à-ÿ
                      MatchCase{"\x80", "[a-z]", false},       // €
                      MatchCase{"\x80", "[\xFF-\x80]", true}   // ÿ (U+00FF) to € (U+20AC)
                      ));

// The pattern must cover the line from end to end, spaces included. The long rows guard running
// time: a matcher that retried every split for every star would practically never finish on the
// row that fails at its last character.
INSTANTIATE_TEST_SUITE_P(
    WholeLine, LineMatchesTest,
    ::testing::Values(MatchCase{"abc ", "abc", false}, MatchCase{" abc", "abc", false},
                      MatchCase{"abc ", "abc*", true}, MatchCase{"  abc", "*abc", true},
                      MatchCase{"xabcx", "abc", false}, MatchCase{"cars.img 1 2", "*.img #*", true},
                      MatchCase{std::string(200, 'a') + "b", "*a*a*a*a*a*a*a*a*a*a*a*a*c", false},
                      MatchCase{std::string(200, 'a'), "*a*a*a*a*a*a*a*a*a*a*a*a*", true}));

struct InvalidCase {
    const char* line;
    const char* pattern;
};

TEST(LineMatchesTest, InvalidPatternThrowsEvenOnAnEqualLine) {
    // The pairs whose line equals the pattern catch a shortcut that compares the texts before it
    // checks the pattern. "[z-a]" is closed but its range runs backwards.
    const InvalidCase cases[] = {
        {"abc", "a[bc"}, {"a[bc", "a[bc"}, {"", "["}, {"abc", "[z-a]"}, {"[!", "[!"},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(LineMatches(c.line, c.pattern), InputError) << c.pattern;
        const LinePattern prepared(c.pattern);  // preparing alone is no error
        EXPECT_FALSE(prepared.Valid()) << c.pattern;
        EXPECT_THROW(prepared.Matches(c.line), InputError) << c.pattern;
    }
}

TEST(LineMatchesTest, PreparedPatternTestsManyLines) {
    // The star takes an empty field in "WEAPON,,0", while the final # needs a digit, which x is
    // not.
    const LinePattern p("Weapon,*,#");
    EXPECT_TRUE(p.Valid());
    EXPECT_TRUE(p.Matches("weapon,colt,5"));
    EXPECT_TRUE(p.Matches("WEAPON,,0"));
    EXPECT_FALSE(p.Matches("weapon,colt,x"));
}

}  // namespace
}  // namespace skav
