/*
 * Checks line edits at two levels. EditText is called directly with text, pattern and mode, which
 * pins down matching and line breaks; the block tests then run AddLine, RemoveLine and ReplaceLine
 * scripts on a real file, where each argument line is an edit of its own that works on the result
 * of the one before. The remaining tests cover status and error texts, the rewriting of the file
 * and the lookup with ExistsInFile.
 */
#include "core/script/line_edit.h"

#include <gtest/gtest.h>

#include "core/platform/codepage.h"
#include "core/script/engine_fixture.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// An expected value of nullopt means the edit failed, which differs from an edit that leaves empty
// text.
struct EditCase {
    const char* name;
    std::string content;  // ends with CR LF, as ModifyLine hands it over
    std::string pattern;
    std::string text;
    EditMode mode;
    std::optional<std::string> expected;
};

class EditTextTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditTextTest, Edits) {
    const EditCase& c = GetParam();
    EXPECT_EQ(EditText(c.content, c.pattern, c.text, c.mode), c.expected);
}

// Only the first matching line is edited, and the pattern must cover the whole line. Add without a
// match still succeeds and appends the text with no break after it, while Remove and Replace fail.
// A lone CR ends a line but a lone LF does not: "a\nb" is one line, so the pattern "b" does not
// match it.
const EditCase kEdits[] = {
    {"AddAfterMatch", "a\r\nb\r\nc\r\n", "b", "new", EditMode::Add, "a\r\nb\r\nnew\r\nc\r\n"},
    {"AddAfterLastLine", "a\r\nb\r\n", "b", "new", EditMode::Add, "a\r\nb\r\nnew\r\n"},
    {"AddWithoutMatchAppendsBare", "a\r\n", "zzz", "new", EditMode::Add, "a\r\nnew"},
    {"AddWithEmptyPatternAppends", "a\r\n", "", "new", EditMode::Add, "a\r\nnew"},
    {"AddUsesFirstMatchOnly", "x\r\nx\r\n", "x", "n", EditMode::Add, "x\r\nn\r\nx\r\n"},
    {"PatternIgnoresCase", "Hello\r\n", "HELLO", "n", EditMode::Add, "Hello\r\nn\r\n"},
    {"StarMatchesPrefix", "car 1\r\ncar 2\r\n", "car*", "n", EditMode::Add,
     "car 1\r\nn\r\ncar 2\r\n"},
    {"TrailingSpaceCounts", "a \r\na\r\n", "a", "n", EditMode::Add, "a \r\na\r\nn\r\n"},
    {"RemoveFirstMatch", "a\r\nb\r\nb\r\n", "b", "", EditMode::Remove, "a\r\nb\r\n"},
    {"RemoveFirstLine", "a\r\nb\r\n", "a", "", EditMode::Remove, "b\r\n"},
    {"RemoveWithoutMatchFails", "a\r\n", "b", "", EditMode::Remove, std::nullopt},
    {"RemoveWithEmptyPatternFails", "a\r\n", "", "", EditMode::Remove, std::nullopt},
    {"ReplaceKeepsLineBreak", "a\r\nb\r\nc\r\n", "b", "B2", EditMode::Replace, "a\r\nB2\r\nc\r\n"},
    {"ReplaceWithoutMatchFails", "a\r\n", "q", "x", EditMode::Replace, std::nullopt},
    {"LoneCrEndsALine", "a\rb\r\n", "b", "", EditMode::Remove, "a\r"},
    {"LoneLfIsPartOfTheLine", "a\nb\r\n", "b", "", EditMode::Remove, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Rules, EditTextTest, ::testing::ValuesIn(kEdits),
                         [](const auto& info) { return std::string(info.param.name); });

// The pattern is not checked in advance. Empty content has no line to test it on, so the bad
// pattern goes unnoticed and the text is appended after a line break.
TEST(EditText, UnclosedBracketIsAnErrorOnlyWhenALineIsTested) {
    EXPECT_THROW(EditText("[a\r\n", "[a", "x", EditMode::Add), InputError);
    EXPECT_EQ(EditText("", "[a", "x", EditMode::Add), "\r\nx");
}

class LineEditTest : public test::EngineTest {};

struct BlockCase {
    const char* name;
    std::string before;
    std::vector<std::string> block;  // the lines after the file line
    std::string after;
    std::size_t failures;
};

class LineBlockTest : public LineEditTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(LineBlockTest, Edits) {
    const BlockCase& c = GetParam();
    WriteFile(Game("data/f.txt"), c.before);
    // The first block entry is the opener; the file line goes in right after it, and the remaining
    // entries follow as pattern and edit lines.
    std::vector<std::string> lines{c.block.front(), G("data\\f.txt")};
    lines.insert(lines.end(), c.block.begin() + 1, c.block.end());
    lines.push_back("}");
    const ScriptResult r = Run(lines);
    EXPECT_EQ(ReadFile(Game("data/f.txt")), c.after);
    // A failed edit is counted but never stops the script.
    EXPECT_FALSE(r.Stopped());
    EXPECT_EQ(r.Errors.size(), c.failures);
    EXPECT_EQ(host.errors.size(), c.failures);
}

// After each AddLine edit the added text becomes the next anchor, which keeps script order. It is
// again read as a pattern: once "b*" has been added after "a", it matches "bx" first, so "c" lands
// there. RemoveLine and ReplaceLine keep their pattern, and each further line takes the next
// match; the "-" of a removal only asks for one more. A missing final break is added before the
// edit and stays even if the edit fails, so "a" becomes "a\r\n".
const BlockCase kBlocks[] = {
    {"AddTwoLinesKeepsScriptOrder",
     "a\r\nb\r\n",
     {"AddLine {", "a", "n1", "n2"},
     "a\r\nn1\r\nn2\r\nb\r\n",
     0},
    {"AddWithoutMatchThenNextEditAddsCrLf",
     "a\r\n",
     {"AddLine {", "none", "n1", "n2"},
     "a\r\nn1\r\nn2\r\n",
     0},
    {"InsertedWildcardLineMatchesMore",
     "bx\r\na\r\n",
     {"AddLine {", "a", "b*", "c"},
     "bx\r\nc\r\na\r\nb*\r\n",
     0},
    {"RemoveTwoOfThree", "x\r\nk\r\nx\r\nx\r\n", {"RemoveLine {", "x", "-", "-"}, "k\r\nx\r\n", 0},
    {"SecondRemovalFailsQuietly", "x\r\nk\r\n", {"RemoveLine {", "x", "-", "-"}, "k\r\n", 1},
    {"RemoveFromFileWithoutFinalBreak", "a\r\nb\r\nc", {"RemoveLine {", "b", "-"}, "a\r\nc\r\n", 0},
    {"FailedRemoveKeepsAddedBreak", "a", {"RemoveLine {", "b", "-"}, "a\r\n", 1},
    {"ReplaceTwo", "x1\r\nx2\r\n", {"ReplaceLine {", "x*", "r1", "r2"}, "r1\r\nr2\r\n", 0},
    {"BadPatternFailsEachLine", "a\r\n", {"ReplaceLine {", "[a", "r1", "r2"}, "a\r\n", 2},
    {"EmptyFileGetsBreakThenText", "", {"AddLine {", "x", "n"}, "\r\nn", 0},
};

INSTANTIATE_TEST_SUITE_P(Blocks, LineBlockTest, ::testing::ValuesIn(kBlocks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineEditTest, StatusTextsAndErrorHook) {
    WriteFile(Game("data/Handling.cfg"), "a\r\n");
    const ScriptResult r = Run({"AddLine {", G("data\\handling.cfg"), "a", "b", "}",  //
                                "RemoveLine {", G("data\\handling.cfg"), "zzz", "-", "}",
                                "AddLine {", G("data\\missing.cfg"), "a", "b", "}"});
    // Status texts use one byte for each umlaut, unlike the UTF-8 error messages.
    EXPECT_TRUE(host.SawStatus("F\xFCge Zeile hinzu...Handling.cfg"));
    EXPECT_TRUE(host.SawStatus("L\xF6sche Zeile...Handling.cfg"));
    EXPECT_TRUE(host.SawStatus("F\xFCge Zeile hinzu..."));  // no such file: no name
    // Each failed edit is reported at its own line, as it happens.
    const std::vector<ScriptError> failed{
        {ScriptErrorGrade::EditFailed, 9, ScriptCommand::RemoveLine,
         "keine passende Zeile in " + Game("data/Handling.cfg").string() + ": zzz"},
        {ScriptErrorGrade::EditFailed, 14, ScriptCommand::AddLine,
         "Datei nicht gefunden: " + Game("data/missing.cfg").string()},
    };
    EXPECT_EQ(r.Errors, failed);
    EXPECT_EQ(host.errors, failed);
    EXPECT_FALSE(r.Stopped());
    EXPECT_EQ(ReadFile(Game("data/Handling.cfg")), "a\r\nb\r\n");
}

TEST_F(LineEditTest, RewriteKeepsPermissionsAndLeavesNoTemporaryFiles) {
    WriteFile(Game("data/f.txt"), "a\r\n");
    // Set explicitly, so that a rewritten file with merely default permissions would be noticed.
    fs::permissions(Game("data/f.txt"), fs::perms::owner_read | fs::perms::owner_write);
    Run({"AddLine {", G("data\\f.txt"), "a", "b", "}"});
    // The snapshot covers the whole folder, so a temporary file left next to f.txt would show up
    // here.
    EXPECT_EQ(test::Snapshot(Game("data")), (test::Tree{{"f.txt", "a\r\nb\r\n"}}));
    EXPECT_EQ(fs::status(Game("data/f.txt")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(LineEditTest, ExistsInFile) {
    // Three lines with different endings: "One" ends with a lone CR, "Two" with CR LF and "three"
    // with nothing, and the last one must still be tested.
    WriteFile(Game("f.txt"), "One\rTwo\r\nthree");
    EXPECT_TRUE(ExistsInFile(Game("f.txt"), "two", files));
    EXPECT_TRUE(ExistsInFile(Game("f.txt"), "t*e", files));
    // "On" is only the start of a line, and without a star the whole line has to match.
    EXPECT_FALSE(ExistsInFile(Game("f.txt"), "On", files));
    EXPECT_THROW(ExistsInFile(Game("f.txt"), "[x", files), InputError);
    // A missing file is an error, not a plain "no".
    EXPECT_THROW(ExistsInFile(Game("none.txt"), "x", files), Error);
}

}  // namespace
}  // namespace skav
