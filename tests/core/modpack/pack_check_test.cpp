#include "core/modpack/pack_check.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/platform/codepage.h"

namespace skav {
namespace {

// A catalogue of one category and one mod with `script` (lines joined by <nl>).
std::string Catalogue(const std::vector<std::string>& script, const std::string& more = "") {
    // The separator goes before each line but the first, so {"Copy {", "data"} becomes "Copy
    // {<nl>data". The place in the vector plus one is therefore the line number a finding reports.
    std::string joined;
    for (const std::string& line : script) {
        joined += (joined.empty() ? "" : "<nl>") + line;
    }
    // The mod and the category share TypeID 1, which keeps the finding about a mod without a
    // category out of the script tests.
    return "[Info]\r\nTitle=T\r\n[Mod1]\r\nTypeID=1\r\nName=Erster\r\nInstallScript=" + joined +
           "\r\n" + more + "[Typ1]\r\nTypeID=1\r\nName=K\r\n";
}

// By default the pack holds car.dff as a packed file and pic.png as a stored one, so a script can
// name a file of the right kind or the wrong kind. Tests about missing files or odd sizes pass
// their own list.
PackContents Pack(std::string catalogue,
                  std::vector<PackEntryInfo> entries = {{"car.dff", true, 100, false},
                                                        {"pic.png", false, 100, false}}) {
    return PackContents{std::move(catalogue), std::move(entries), true};
}

// The part of a finding the tables fix. The wording of the text is left out, so messages can be
// reworded without touching the tables; the tests that care about it search for a piece of it.
struct Found {
    std::string code;
    FindingSeverity severity;
    std::size_t line;
    // Needed for EXPECT_EQ on whole vectors; all three fields must agree.
    bool operator==(const Found&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// Found. Without it a failed comparison would print raw bytes.
void PrintTo(const Found& f, std::ostream* os) {
    *os << f.code << "/" << SeverityName(f.severity) << "@" << f.line;
}

// The findings but the notes about files no script names, which most
// fixtures below have.
std::vector<Found> Codes(const std::vector<PackFinding>& findings) {
    std::vector<Found> out;
    for (const PackFinding& f : findings) {
        if (f.Code != "file-unused") {
            out.push_back({f.Code, f.Severity, f.Line});
        }
    }
    return out;
}

using E = FindingSeverity;

struct ScriptCase {
    const char* name;
    std::vector<std::string> script;
    // In the order the check reports them; an empty list means that the script must pass without a
    // finding.
    std::vector<Found> expected;
};

class ScriptTraps : public ::testing::TestWithParam<ScriptCase> {};

// No game is passed, so a pattern is judged by its form and by the other lines of the script, not
// by whether a file contains it.
TEST_P(ScriptTraps, AreNamedWithTheirLine) {
    const ScriptCase& c = GetParam();
    EXPECT_EQ(Codes(CheckPackContents(Pack(Catalogue(c.script)))), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptTraps,
    ::testing::Values(
        ScriptCase{"Clean",
                   {"Copy {", "data", "car.dff", "}", "AddLine {", "data\\gta.dat", "IDE *",
                    "IDE DATA\\NEU.IDE", "}"},
                   {}},
        ScriptCase{"MisspeltCommandOutsideABlock",
                   {"AddLin {", "data\\gta.dat", "x", "y", "}"},
                   {{"unknown-command", E::Error, 1}}},
        ScriptCase{"TextOutsideABlockIsSkippedLikeACommand",
                   {"Kopiere die Datei", "Copy {", "data", "car.dff", "}"},
                   {{"unknown-command", E::Warning, 1}}},
        ScriptCase{"GermanCommandInsideABlock",
                   {"Copy {", "data", "Kopie {", "}"},
                   {{"unknown-command", E::Warning, 3}, {"packed-file-missing", E::Error, 3}}},
        ScriptCase{"BlockWithoutClosingBrace",
                   {"Goto {", "ende", ":ende"},
                   // The label line is an argument of the open block.
                   {{"block-unclosed", E::Warning, 1},
                    {"argument-surplus", E::Warning, 3},
                    {"label-missing", E::Error, 2}}},
        ScriptCase{"RemoveLineWithoutTrigger",
                   {"RemoveLine {", "data\\x.ide", "1001, *", "}"},
                   {{"removeline-no-trigger", E::Error, 1}}},
        ScriptCase{"AddLineWithoutText",
                   {"AddLine {", "data\\x.ide", "objs", "}"},
                   {{"argument-count", E::Error, 1}}},
        ScriptCase{"RenameWithTwoNames",
                   {"Rename {", "a", "b", "c", "}"},
                   {{"argument-count", E::Error, 1}}},
        ScriptCase{"IfExistGotoWithoutTheSecondLabel",
                   {"IfExistGoto {", "file", "data\\x", "ja", "}", ":ja"},
                   {{"argument-count", E::Error, 1}}},
        ScriptCase{"GotoWithALineItIgnores",
                   {"Goto {", "ende", "nochwas", "}", ":ende"},
                   {{"argument-surplus", E::Warning, 3}}},
        ScriptCase{"CommentWhereTextWasMeant",
                   {"AddLine {", "data\\gta.dat", "IDE *", "# Neu", "IDE DATA\\NEU.IDE", "}"},
                   {{"comment-argument", E::Warning, 4}}},
        ScriptCase{"HashBesideLiteralText",
                   // The tab keeps the lines from being comments.
                   {"ReplaceLine {", "data\\gta.dat", "\t# Ende*", "\t# Ende neu", "}"},
                   {{"hash-in-pattern", E::Warning, 3}}},
        ScriptCase{
            "HashAsDigitIsFine", {"ReplaceLine {", "data\\x.ide", "10##, *", "1000, neu", "}"}, {}},
        ScriptCase{"AddedLinesJumpBack",
                   {"AddLine {", "data\\x.ide", "objs", "end", "cars", "410, neu", "}"},
                   {}},
        ScriptCase{"AddedLineMatchingTheAnchor",
                   {"AddLine {", "data\\x.ide", "end", "1, a", "end", "cars", "}"},
                   {{"anchor-jumps-back", E::Warning, 6}}},
        ScriptCase{"InvalidPattern",
                   {"RemoveLine {", "data\\x.ide", "[abc", "weg", "}"},
                   {{"invalid-pattern", E::Error, 3}}},
        ScriptCase{"LabelAboveTheJump",
                   {":oben", "Goto {", "oben", "}"},
                   {{"label-missing", E::Error, 3}}},
        ScriptCase{"LabelWithBlanks",
                   {"Goto {", "ende", "}", " :ende", ":ende"},
                   {{"label-with-blanks", E::Warning, 4}}},
        ScriptCase{"ArchiveEntryMissingFromThePack",
                   {"AddIMG {", "models\\gta3.img", "Car.dff", "truck.dff", "}"},
                   {{"packed-file-missing", E::Error, 3}, {"packed-file-missing", E::Error, 4}}},
        ScriptCase{"StoredFileNamedByAScript",
                   {"Copy {", "data", "pic.png", "}"},
                   {{"packed-file-stored", E::Error, 3}}},
        ScriptCase{"BraceWithBlanks",
                   {"Delete {", "x.tmp", "  }"},
                   {{"block-unclosed", E::Warning, 1}, {"brace-as-argument", E::Warning, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PackCheck, NotesAPackedFileNoScriptNames) {
    // Looks at the raw findings, since Codes would drop the very note being tested. The script is
    // empty, so nothing names car.dff; pic.png is stored rather than packed and draws no note.
    const std::vector<PackFinding> f = CheckPackContents(Pack(Catalogue({})));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].Code, "file-unused");
    EXPECT_NE(f[0].Text.find("car.dff"), std::string::npos);
}

TEST(PackCheck, FindingsNameTheModAndItsScript) {
    // The empty entry list rules out a note about unused files. Just one finding is expected
    // although the pack lacks car.dff, because the lines under an unknown command are not taken as
    // file names. Its text must suggest the command that was probably meant.
    const std::vector<PackFinding> f =
        CheckPackContents(Pack(Catalogue({"Kopie {", "data", "car.dff", "}"}), {}));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].Section, "Mod1");
    EXPECT_EQ(f[0].Mod, 1);
    EXPECT_EQ(f[0].ModName, "Erster");
    EXPECT_EQ(f[0].Key, "InstallScript");
    EXPECT_NE(f[0].Text.find("Copy {"), std::string::npos) << f[0].Text;
}

// Unlike a script case, this one gives the whole catalogue and the entries, because the traps lie
// in section numbers, names, sizes and how a file is stored.
struct CatalogueCase {
    const char* name;
    std::string catalogue;
    std::vector<PackEntryInfo> entries;
    std::vector<Found> expected;
};

class CatalogueTraps : public ::testing::TestWithParam<CatalogueCase> {};

TEST_P(CatalogueTraps, AreNamed) {
    const CatalogueCase& c = GetParam();
    EXPECT_EQ(Codes(CheckPackContents(Pack(c.catalogue, c.entries))), c.expected);
}

// The same two files as Pack's default, named so that With can extend them.
const std::vector<PackEntryInfo> kEntries = {{"car.dff", true, 100, false},
                                             {"pic.png", false, 100, false}};
// Names car.dff, the packed file, so a case that includes it adds no script findings of its own.
const std::string kCopy = "Copy {<nl>data<nl>car.dff<nl>}";

// Works on a copy, so the shared list stays the same for other cases. The extra entry goes last,
// which makes a repeated name the second of its kind.
std::vector<PackEntryInfo> With(PackEntryInfo extra) {
    std::vector<PackEntryInfo> entries = kEntries;
    entries.push_back(std::move(extra));
    return entries;
}

// The two long names are 25 and 24 bytes with their extension: the first is an error, the second a
// warning. A file of exactly kLargeFileSize already counts as too large. Mod names "A" and "a"
// clash, so case doesn't tell them apart. In NumberingAndCategories the gap after Mod1 means Mod3
// is never read, Typ2 ends the list for want of a TypeID, and Mod1 asks for category 4, which
// doesn't exist. An extra modpack.ini counts as a double because the catalogue itself takes that
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogueTraps,
    ::testing::Values(
        CatalogueCase{"Utf8Catalogue",
                      "[Info]\r\nTitle=F\xC3\xBCgt\r\n[Mod1]\r\nTypeID=1\r\nPicture=pic.png\r\n"
                      "InstallScript=" +
                          kCopy + "\r\n[Typ1]\r\nTypeID=1\r\n",
                      kEntries,
                      {{"catalogue-utf8", E::Warning, 0}}},
        CatalogueCase{"Cp1252IsFine",
                      "[Info]\r\nTitle=F\xFCgt\r\n[Mod1]\r\nTypeID=1\r\nPicture=pic.png\r\n"
                      "InstallScript=" +
                          kCopy + "\r\n[Typ1]\r\nTypeID=1\r\n",
                      kEntries,
                      {}},
        CatalogueCase{
            "DuplicateNames",
            "[Mod1]\r\nTypeID=1\r\nName=A\r\nInstallScript=" + kCopy +
                "\r\nPicture=pic.png\r\n[Mod2]\r\nTypeID=1\r\nName=a\r\n[Typ1]\r\n"
                "TypeID=1\r\nName=K\r\n[Typ2]\r\nTypeID=1\r\nName=K\r\n",
            kEntries,
            {{"duplicate-mod-name", E::Warning, 0}, {"duplicate-category-name", E::Warning, 0}}},
        CatalogueCase{"LongAndFullNamesAndLargeFiles",
                      "[Mod1]\r\nTypeID=1\r\nInstallScript=" + kCopy +
                          "<nl>Copy {<nl>data<nl>a-name-of-25-bytes-xx.dff<nl>"
                          "a-name-of-24-bytes-x.dff<nl>big.dff<nl>}\r\nPicture=pic.png\r\n"
                          "[Typ1]\r\nTypeID=1\r\n",
                      std::vector<PackEntryInfo>{kEntries[0],
                                                 kEntries[1],
                                                 {"a-name-of-25-bytes-xx.dff", true, 1, false},
                                                 {"a-name-of-24-bytes-x.dff", true, 1, false},
                                                 {"big.dff", true, kLargeFileSize, false}},
                      {{"name-too-long", E::Error, 0},
                       {"name-24-bytes", E::Warning, 0},
                       {"file-too-large", E::Warning, 0}}},
        CatalogueCase{"PicturesMissingOrPacked",
                      "[Mod1]\r\nTypeID=1\r\nInstallScript=" + kCopy +
                          "\r\nPicture=gone.png\r\n[Typ1]\r\nTypeID=1\r\nPicture=car.dff\r\n",
                      kEntries,
                      {{"picture-missing", E::Warning, 0}, {"picture-packed", E::Warning, 0}}},
        CatalogueCase{"NumberingAndCategories",
                      "[Mod1]\r\nTypeID=4\r\nPicture=pic.png\r\nInstallScript=" + kCopy +
                          "\r\n[Mod3]\r\nTypeID=1\r\n[Typ1]\r\nTypeID=1\r\n[Typ2]\r\nName=x\r\n",
                      kEntries,
                      {{"section-never-read", E::Warning, 0},
                       {"section-ends-list", E::Warning, 0},
                       {"mod-without-category", E::Warning, 0}}},
        CatalogueCase{"BadTypeIdStopsTheReading",
                      "[Mod1]\r\nTypeID=1\r\nPicture=pic.png\r\nInstallScript=" + kCopy +
                          "\r\n[Mod2]\r\nTypeID=x\r\n[Typ1]\r\nTypeID=1\r\n",
                      kEntries,
                      // Nothing after [Mod2] is read, so nothing else is checked.
                      {{"catalogue-stopped", E::Error, 0}}},
        CatalogueCase{"CatalogueNameTaken",
                      "[Mod1]\r\nTypeID=1\r\nPicture=pic.png\r\nInstallScript=" + kCopy +
                          "\r\n[Typ1]\r\nTypeID=1\r\n",
                      With({"modpack.ini", false, 5, false}),
                      {{"entry-twice", E::Warning, 0}}},
        CatalogueCase{"UnusedAndTwiceStored",
                      "[Mod1]\r\nTypeID=1\r\nPicture=pic.png\r\nInstallScript=" + kCopy +
                          "\r\n[Typ1]\r\nTypeID=1\r\n",
                      With({"car.dff", true, 5, false}),
                      {{"entry-twice", E::Warning, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A game folder in memory: text files and archives by lower-case path.
class FakeGame : public GameFolderView {
public:
    // Keys must be lower case: a lookup lowers the path it is given but not the key, so a key with
    // capitals would not be found.
    std::map<std::string, std::string> Files;
    std::map<std::string, std::vector<std::string>> Archives;
    // Compared exactly as written, without lowering the path, unlike the two maps above.
    std::vector<std::string> Folders;

    // A missing file gives nullopt, which differs from a file that exists and is empty.
    std::optional<std::string> ReadFile(std::string_view path) const override {
        const auto it = Files.find(LowerCp1252(path));
        return it == Files.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    bool IsFolder(std::string_view path) const override {
        for (const std::string& f : Folders) {
            if (f == path) {
                return true;
            }
        }
        return false;
    }
    // Gives nullopt when there is no such archive, so the check can tell that from an archive
    // without the wanted entry.
    std::optional<std::vector<std::string>> ArchiveEntries(std::string_view path) const override {
        const auto it = Archives.find(LowerCp1252(path));
        return it == Archives.end() ? std::nullopt
                                    : std::optional<std::vector<std::string>>(it->second);
    }
};

// Cases whose outcome depends on what the game folder holds, so most of their patterns are well
// formed and fail or succeed on the file's text.
struct GameCase {
    const char* name;
    std::vector<std::string> script;
    std::vector<Found> expected;
    std::string reason;  // a piece of the first finding's text
};

class GameChecks : public ::testing::TestWithParam<GameCase> {};

TEST_P(GameChecks, MatchTheInstall) {
    FakeGame game;
    // Each file serves a different trap. default.ide has two sections and thus two "end" lines,
    // blank.cfg a blank before its line end, unix.dat bare LF line ends, and hash.dat a line
    // starting with a literal hash.
    game.Files["data\\default.ide"] =
        "objs\r\n1000, kiste, kiste, 100, 0\r\nend\r\ncars\r\n"
        "410, vexcar, vexcar\r\nend\r\n";
    game.Files["data\\blank.cfg"] = "VEXCAR 1450.0 \r\n";
    game.Files["data\\unix.dat"] = "IDE DATA\\DEFAULT.IDE\nIPL DATA\\X.IPL\n";
    game.Files["data\\hash.dat"] = "# Ende\r\n";
    game.Folders = {"data"};
    game.Archives["models\\gta3.img"] = {"vexcar.dff", "altfass.dff"};
    const GameCase& c = GetParam();
    const std::vector<PackFinding> f = CheckPackContents(Pack(Catalogue(c.script)), &game);
    EXPECT_EQ(Codes(f), c.expected);
    // Looks at the first finding alone; an empty `reason` skips the check, as in cases that expect
    // nothing.
    if (!c.reason.empty() && !f.empty()) {
        EXPECT_NE(f[0].Text.find(c.reason), std::string::npos) << f[0].Text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GameChecks,
    ::testing::Values(
        GameCase{"EditsThatLandRight",
                 {"AddLine {", "data\\DEFAULT.IDE", "1000, *", "1001, neu, neu, 100, 0", "}",
                  "RemoveIMG {", "models\\gta3.img", "ALTFASS.DFF", "}"},
                 {},
                 ""},
        GameCase{"EndThenMoreLinesJumpsBack",
                 {"AddLine {", "data\\default.ide", "410, *", "end", "trains", "}"},
                 {{"anchor-jumps-back", E::Warning, 5}},
                 "Zeile 3"},
        GameCase{"TrailingBlankInTheFile",
                 {"ReplaceLine {", "data\\blank.cfg", "VEXCAR 1450.0", "VEXCAR 1500.0", "}"},
                 {{"pattern-no-match", E::Error, 4}},
                 "Leerzeichen"},
        GameCase{"LfLineEnds",
                 {"AddLine {", "data\\unix.dat", "IDE DATA\\DEFAULT.IDE", "IDE DATA\\NEU.IDE", "}"},
                 {{"pattern-no-match", E::Warning, 3}},
                 "LF"},
        GameCase{"HashAsADigit",
                 {"AddLine {", "data\\hash.dat", "\t# E*", "neu", "}"},
                 {{"hash-in-pattern", E::Warning, 3}, {"pattern-no-match", E::Warning, 3}},
                 ""},
        GameCase{"SecondRemovalFindsNothing",
                 {"RemoveLine {", "data\\default.ide", "1000, *", "weg", "weg", "}"},
                 {{"pattern-no-match", E::Error, 5}},
                 ""},
        GameCase{"MissingFileFolderAndArchive",
                 {"AddLine {", "data\\gone.ide", "x", "y", "}", "Copy {", "maps", "car.dff", "}",
                  "AddIMG {", "models\\gta_int.img", "car.dff", "}"},
                 {{"game-file-missing", E::Error, 2},
                  {"game-folder-missing", E::Error, 7},
                  {"game-archive-missing", E::Error, 11}},
                 ""},
        GameCase{"FileTheScriptCopiesFirst",
                 {"Copy {", "data", "car.dff", "}", "AddLine {", "data\\car.dff", "x", "y", "}"},
                 {},
                 ""},
        GameCase{"EntriesTheArchiveLacks",
                 {"RemoveIMG {", "models\\gta3.img", "nichtda.dff", "}"},
                 {{"entry-not-in-archive", E::Note, 3}},
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace skav
