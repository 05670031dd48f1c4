/*
 * Pins down the conversion between cp1252 bytes and UTF-8, the case mapping built on cp1252 and
 * the test for control bytes. Single bytes are checked over the full range 0 to 255, and tables
 * cover the special cases. Text that is not valid UTF-8 is taken as cp1252 already and kept byte
 * for byte.
 */
#include "core/platform/codepage.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace skav {
namespace {

TEST(Codepage, EveryByteRoundTripsThroughUtf8) {
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        const std::string utf8 = Cp1252ToUtf8(one);
        EXPECT_TRUE(IsValidUtf8(utf8)) << b;
        EXPECT_EQ(Utf8ToCp1252(utf8), one) << b;
    }
}

TEST(Codepage, KnownCharacters) {
    struct Row {
        unsigned char byte;
        const char* utf8;
    };
    // cp1252 assigns no character to 0x81, 0x8D, 0x8F, 0x90 and 0x9D. They map to the code point
    // of the same number, without which the round trip over all 256 bytes would lose them.
    const Row rows[] = {
        {0x41, "A"},      {0x80, "\u20AC"}, {0x81, "\u0081"}, {0x8D, "\u008D"},
        {0x8F, "\u008F"}, {0x90, "\u0090"}, {0x9D, "\u009D"}, {0x9F, "\u0178"},
        {0xA7, "\u00A7"}, {0xE4, "\u00E4"}, {0xFC, "\u00FC"}, {0x96, "\u2013"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Cp1252ToUtf8(std::string(1, static_cast<char>(r.byte))), r.utf8) << int(r.byte);
    }
}

TEST(Codepage, UnmappableBecomesQuestionMarkAndBadUtf8PassesThrough) {
    EXPECT_EQ(Utf8ToCp1252("a\u0416b"), "a?b");  // Cyrillic Zhe
    EXPECT_EQ(Utf8ToCp1252("\xE4x"), "\xE4x");   // already cp1252
    EXPECT_FALSE(IsValidUtf8("\xE4x"));
}

TEST(Codepage, FirstCharacterOutsideCp1252) {
    const std::pair<const char*, std::optional<char32_t>> cases[] = {
        {"Trelvo\u00A7Schl\u00FCssel \u20AC\u2013", std::nullopt},  // all in cp1252
        {"\xE4x", std::nullopt},                                    // bad UTF-8 kept as bytes
        {"a\u0416b\u4E2D", U'\u0416'},                              // the first one counts
        {"\u00FF\u0178\u0100", U'\u0100'},                          // Ÿ is 0x9F, Ā is none
        {"x\U0001F600", U'\U0001F600'},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(FirstCharacterOutsideCp1252(text), expected) << text;
    }
}

TEST(Codepage, CaseMappingAsWindows) {
    // A fixed offset would not do: 0xC4 to 0xE4 adds 0x20, 0x8A to 0x9A adds 0x10 and 0x9F goes to
    // 0xFF. 0xD7 is the multiplication sign and must stay.
    EXPECT_EQ(LowerCp1252("ABC\xC4\xD6\xDC\x8A\x9F\xD7"), "abc\xE4\xF6\xFC\x9A\xFF\xD7");
    EXPECT_EQ(UpperCp1252("abc\xE4\xFF\xF7\xDF"), "ABC\xC4\x9F\xF7\xDF");
    EXPECT_TRUE(EqualsNoCaseCp1252("Data\\GTA.DAT", "data\\gta.dat"));
    // Only letters that cp1252 has are folded, so the Cyrillic capital stays a capital.
    EXPECT_EQ(FoldCaseUtf8("\u00C4RGER \u0416"), "\u00E4rger \u0416");
}

}  // namespace
}  // namespace skav

TEST(Codepage, ControlBytesAreTheC0ControlsAndDel) {
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(skav::IsControlByte(static_cast<unsigned char>(b)), b < 0x20 || b == 0x7F) << b;
    }
    // The explicit length 4 keeps the NUL in the last text; built from the bare literal, the view
    // would end before it.
    const std::pair<std::string_view, bool> cases[] = {
        {"", false},       {"plain name.txt", false}, {"tab\there", true},
        {"del\x7F", true}, {"\x81\x9D\xFF", false},   {std::string_view("nul\0", 4), true},
    };
    for (const auto& [text, has] : cases) {
        EXPECT_EQ(skav::HasControlBytes(text), has) << text;
    }
}
