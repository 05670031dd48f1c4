/*
 * Checks how catalogue text becomes a ModPack: the Info values, the numbered Mod and Typ sections,
 * the mod count of each category and the stop at a bad value. Tests build the text with Ini and
 * pass it to ReadText, which runs ReadCatalogue with hooks that collect warnings and count
 * breaths. Info is read first, then the mods, then the categories, so what is in the pack shows
 * how far the reading came. A missing TypeID ends a list normally, while an unusable number stops
 * the whole reading.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "core/modpack/mod_pack.h"

namespace skav {

// Stands outside the unnamed namespace because GoogleTest looks for it in the namespace of
// ModEntry. It prints three of the fields, so two entries that differ elsewhere, say in Readme,
// look the same in a failure message.
void PrintTo(const ModEntry& m, std::ostream* os) {
    *os << "Mod{" << m.TypeID << ", \"" << m.Name << "\", selected " << m.Selected << "}";
}
void PrintTo(const ModCategory& c, std::ostream* os) {
    *os << "Typ{" << c.TypeID << ", \"" << c.Name << "\", \"" << c.Description << "\", count "
        << c.ModCount << "}";
}

namespace {

// Catalogue text from lines, CR LF after each.
std::string Ini(std::initializer_list<std::string_view> lines) {
    // The last line gets its CR LF too, so two results can be joined, as in kTwoMods + Ini(...).
    std::string text;
    for (std::string_view line : lines) {
        text.append(line);
        text += "\r\n";
    }
    return text;
}

struct Read {
    ModPack pack;
    PackOpenResult result;
    std::vector<std::string> warnings;
    int breaths = 0;
};

// The hooks refer to the local r, which is sound because they are used during the ReadCatalogue
// call and are gone when this function returns.
Read ReadText(std::string text) {
    Read r;
    OpenPackHooks hooks;
    hooks.Warning = [&](const std::string& w) { r.warnings.push_back(w); };
    hooks.Breathe = [&] { ++r.breaths; };
    r.result = ReadCatalogue(std::move(text), r.pack, hooks);
    return r;
}

std::vector<std::string> ModNames(const ModPack& pack) {
    std::vector<std::string> names;
    for (const ModEntry& m : pack.Mods) {
        names.push_back(m.Name);
    }
    return names;
}

TEST(Catalogue, ReadsEveryFieldWithDefaultsAndLineMarkers) {
    const Read r = ReadText(Ini({
        "[Info]",
        "Title=Demo",
        "EndScript=Goto {<nl>end<nl>}",
        "HTML=<p>a</p><nl><p>b</p>",
        "HTMLHeight=120",
        "[Mod1]",
        "TypeID=1",
        "Name=Car",
        "Description=fast",
        "Picture=car.png",
        "InstallScript=Copy {<nl>data<nl>car.dff<nl>}",
        "Readme=line 1<nl>line 2",
        "Files=car.dff",
        "[Typ1]",
        "TypeID=1",
        "Picture=cars.png",
    }));
    EXPECT_EQ(r.result, PackOpenResult::kOpened);
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.pack.Title, "Demo");
    EXPECT_EQ(r.pack.EndScript, "Goto {\r\nend\r\n}");
    EXPECT_EQ(r.pack.HTML, "<p>a</p>\r\n<p>b</p>");
    EXPECT_EQ(r.pack.HTMLHeight, 120);
    ASSERT_EQ(r.pack.Mods.size(), 1u);
    // The true is Selected: no key in the text sets it, a mod starts out selected. Each <nl> has
    // become CR LF.
    EXPECT_EQ(r.pack.Mod(1),
              (ModEntry{1, "Car", "fast", "car.png", "Copy {\r\ndata\r\ncar.dff\r\n}", true,
                        "line 1\r\nline 2", "car.dff"}));
    // A category's Name and Description default to the text zero.
    EXPECT_EQ(r.pack.Category(1), (ModCategory{1, "0", "cars.png", "0", 1, 1}));
    EXPECT_EQ(r.breaths, 2);  // one per section read
    // Mod and Category count from 1 like the section names, so 2 is past the single mod and 0 is
    // below the first category.
    EXPECT_THROW(r.pack.Mod(2), Error);
    EXPECT_THROW(r.pack.Category(0), Error);
}

// The marker is matched by exact case, and other spellings stay in the text as they are.
TEST(Catalogue, LineMarkerInCapitalsIsKept) {
    const Read r = ReadText(Ini({"[Mod1]", "TypeID=0", "Readme=a<NL>b<Nl>c<nl>d"}));
    EXPECT_EQ(r.pack.Mod(1).Readme, "a<NL>b<Nl>c\r\nd");
}

// A height counts only together with HTML, and then even a negative one is kept. The number is
// checked all the same: the HtmlHeightTooLarge case below has no HTML and still stops the reading.
TEST(Catalogue, HtmlHeightWithoutHtmlIsZero) {
    EXPECT_EQ(ReadText(Ini({"[Info]", "HTMLHeight=300"})).pack.HTMLHeight, 0);
    EXPECT_EQ(ReadText(Ini({"[Info]", "HTML=x", "HTMLHeight=-5"})).pack.HTMLHeight, -5);
    EXPECT_EQ(ReadText(Ini({"[Info]", "HTML=x"})).pack.HTMLHeight, 0);
}

TEST(Catalogue, SequencesEndAtTheFirstSectionWithoutTypeId) {
    // A gap: Mod4 is never read. A section with other keys but no TypeID ends
    // the list too, and so does an empty TypeID.
    EXPECT_EQ(ModNames(ReadText(Ini({"[Mod1]", "TypeID=1", "Name=a", "[Mod2]", "TypeID=1", "Name=b",
                                     "[Mod4]", "TypeID=1", "Name=d"}))
                           .pack),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ModNames(ReadText(Ini({"[Mod1]", "TypeID=1", "Name=a", "[Mod2]", "Name=b", "[Mod3]",
                                     "TypeID=1", "Name=c"}))
                           .pack),
              (std::vector<std::string>{"a"}));
    // An empty TypeID counts as missing, so it ends the list; a text such as "abc" is a bad value
    // and stops the reading.
    EXPECT_TRUE(ReadText(Ini({"[Mod1]", "TypeID=", "Name=a"})).pack.Mods.empty());
    const Read typ = ReadText(Ini({"[Typ1]", "TypeID=1", "[Typ3]", "TypeID=2"}));
    EXPECT_EQ(typ.pack.Categories.size(), 1u);
    // A gap in the numbering is an ordinary end of the list and not an error, so the pack still
    // counts as opened.
    EXPECT_EQ(typ.result, PackOpenResult::kOpened);
}

TEST(Catalogue, ModCountsFollowTypeIds) {
    const Read r = ReadText(Ini({
        "[Mod1]",
        "TypeID=2",  //
        "[Mod2]",
        "TypeID=7",  // no category has 7: counted, still selected
        "[Mod3]",
        "TypeID=2",  //
        "[Typ1]",
        "TypeID=2",
        "Name=A",
        "[Typ2]",
        "TypeID=2",
        "Name=B",  // the same TypeID: the same mods
        "[Typ3]",
        "TypeID=40",  // beyond every mod's TypeID
        "[Typ4]",
        "TypeID=0",
    }));
    ASSERT_EQ(r.pack.Categories.size(), 4u);
    // The mods have the TypeIDs 2, 7 and 2. Both categories with TypeID 2 count both of these
    // mods, so the counts add up to 4 for three mods.
    EXPECT_EQ(r.pack.Category(1).ModCount, 2);
    EXPECT_EQ(r.pack.Category(2).ModCount, 2);
    EXPECT_EQ(r.pack.Category(3).ModCount, 0);
    EXPECT_EQ(r.pack.Category(4).ModCount, 0);
    for (const ModEntry& m : r.pack.Mods) {
        EXPECT_TRUE(m.Selected);
    }
    // SelState is 1 even for the two categories that have no mods.
    for (const ModCategory& c : r.pack.Categories) {
        EXPECT_EQ(c.SelState, 1);
    }
}

struct BadValue {
    const char* name;
    std::string catalogue;
    // How many mods were complete before the bad value; these must stay in the pack.
    std::size_t modsRead;
    std::size_t categoriesRead;
};

class CatalogueBadValues : public ::testing::TestWithParam<BadValue> {};

TEST_P(CatalogueBadValues, StopTheReadingKeepWhatCameBeforeAndAreReported) {
    const BadValue& c = GetParam();
    const Read r = ReadText(c.catalogue);
    EXPECT_EQ(r.result, PackOpenResult::kStopped);
    EXPECT_EQ(r.pack.Mods.size(), c.modsRead);
    EXPECT_EQ(r.pack.Categories.size(), c.categoriesRead);
    // The reading ends at the first bad value, so there is exactly one warning to expect.
    ASSERT_EQ(r.warnings.size(), 1u);
}

// Two valid mods to surround the bad value: placed before it they must survive, placed after a bad
// Info value they must never be read.
const std::string kTwoMods = Ini({"[Mod1]", "TypeID=1", "[Mod2]", "TypeID=1"});

// A TypeID must be a whole number from 0 to 32767: -1, 32768 and 1.5 are all refused, and the
// fraction is not rounded. In CategoryTypeId both mods and the first category are kept, since only
// the second category fails. The two height cases keep nothing, because Info comes before the
// lists.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogueBadValues,
    ::testing::Values(
        BadValue{"ModTypeIdText", kTwoMods + Ini({"[Mod3]", "TypeID=abc"}), 2, 0},
        BadValue{"ModTypeIdNegative", kTwoMods + Ini({"[Mod3]", "TypeID=-1"}), 2, 0},
        BadValue{"ModTypeIdTooLarge", kTwoMods + Ini({"[Mod3]", "TypeID=32768"}), 2, 0},
        BadValue{"ModTypeIdFraction", kTwoMods + Ini({"[Mod3]", "TypeID=1.5"}), 2, 0},
        BadValue{"CategoryTypeId", kTwoMods + Ini({"[Typ1]", "TypeID=1", "[Typ2]", "TypeID=x"}), 2,
                 1},
        BadValue{"HtmlHeightTooLarge", Ini({"[Info]", "HTMLHeight=32768"}) + kTwoMods, 0, 0},
        BadValue{"HtmlHeightText", Ini({"[Info]", "HTML=x", "HTMLHeight=high"}) + kTwoMods, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Tests both ends of the range. The 0 is in quotes, which the reader takes off before it reads the
// number.
TEST(Catalogue, TypeIdLimitsAreAccepted) {
    const Read r = ReadText(
        Ini({"[Mod1]", "TypeID=32767", "[Mod2]", "TypeID=\"0\"", "[Typ1]", "TypeID=32767"}));
    EXPECT_EQ(r.result, PackOpenResult::kOpened);
    EXPECT_EQ(r.pack.Mods.size(), 2u);
    EXPECT_EQ(r.pack.Category(1).ModCount, 1);
}

TEST(Catalogue, ReadingReplacesThePreviousPack) {
    Read first = ReadText(Ini({"[Info]", "Title=One", "HTML=x", "HTMLHeight=9", "[Mod1]",
                               "TypeID=1", "[Typ1]", "TypeID=1", "[Typ2]", "TypeID=2"}));
    ModPack pack = first.pack;
    // Makes the old pack differ from a freshly read one, so that a leftover selection would show
    // as well.
    pack.Mods[0].Selected = false;
    // A catalogue that stops at its first value leaves nothing of the first pack.
    EXPECT_EQ(ReadCatalogue(Ini({"[Info]", "HTMLHeight=x"}), pack), PackOpenResult::kStopped);
    // The old content is cleared before the first value is read, so even a reading that stops at
    // once leaves a default pack and not a mixture.
    EXPECT_EQ(pack, ModPack{});
    EXPECT_EQ(ReadCatalogue(Ini({"[Typ1]", "TypeID=3"}), pack), PackOpenResult::kOpened);
    EXPECT_EQ(pack.Categories.size(), 1u);
    EXPECT_TRUE(pack.Mods.empty());
}

TEST(Catalogue, PaddingAfterTheLastLineBreakIsIgnored) {
    std::string text = Ini({"[Mod1]", "TypeID=1", "Files=a"});
    // The length of 12 is needed because the text contains a zero byte, at which a C string would
    // end. The tail has no line break and ends in an opening bracket, yet it must neither start a
    // section nor change Files.
    text += std::string("\x9A\x12garbage\x00\x01[", 12);
    const Read r = ReadText(text);
    EXPECT_EQ(r.pack.Mod(1).Files, "a");
}

}  // namespace
}  // namespace skav
