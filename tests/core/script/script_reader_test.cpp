/*
 * Checks the outline that ReadScript builds: blocks with numbered arguments and comments, labels,
 * lines outside any block, and openers that name no command. Scripts are written as lists of
 * lines, so the position in a list is the line number expected in the outline. ProbableCommand is
 * tested separately, as the guess at which command a misspelt opener meant.
 */
#include "core/script/script_reader.h"

#include <gtest/gtest.h>

namespace skav {
namespace {

// The last line gets a CR LF as well, so the text has one line more than the list: twelve entries
// give a LineCount of 13.
std::string Script(std::initializer_list<std::string_view> lines) {
    std::string s;
    for (std::string_view l : lines) {
        s += l;
        s += "\r\n";
    }
    return s;
}

TEST(ScriptReader, BlocksKeepTheInterpretersArgumentIndices) {
    const ScriptOutline o = ReadScript(Script({
        "AddLine {",      // 1
        "data\\a.txt",    // 2
        "  # a comment",  // 3
        "anchor",         // 4
        "\t#kept",        // 5
        "}",              // 6
        "Copy {",         // 7
        "data",           // 8
        "",               // 9
        "file.txt",       // 10
        "Delete {",       // 11: abandons the Copy block
        "x.tmp",          // 12
    }));
    ASSERT_EQ(o.Blocks.size(), 3u);
    const ScriptBlock& add = o.Blocks[0];
    EXPECT_EQ(add.Command, ScriptCommand::AddLine);
    EXPECT_EQ(add.OpenLine, 1u);
    EXPECT_EQ(add.CloseLine, 6u);
    EXPECT_EQ(add.Arguments, (std::vector<ScriptArgument>{
                                 {2, 0, "data\\a.txt"}, {4, 1, "anchor"}, {5, 2, "#kept"}}));
    EXPECT_EQ(add.Comments, (std::vector<ScriptLineRef>{{3, "  # a comment"}}));
    EXPECT_EQ(o.Blocks[1].Arguments,
              (std::vector<ScriptArgument>{{8, 0, "data"}, {10, 2, "file.txt"}}));
    EXPECT_EQ(o.Blocks[1].CloseLine, 0u);
    EXPECT_EQ(o.Blocks[2].Arguments, (std::vector<ScriptArgument>{{12, 2, "x.tmp"}}));
    EXPECT_EQ(o.LineCount, 13u);  // the final CR LF leaves an empty last line
}

TEST(ScriptReader, LabelsStrayLinesAndLookalikeOpeners) {
    const ScriptOutline o = ReadScript(Script({
        "Goto {",       // 1
        "ende",         // 2
        "}",            // 3
        "AddLin {",     // 4: no command; its lines do nothing
        "data\\a.txt",  // 5
        "}",            // 6
        ":ende",        // 7
        " :nicht",      // 8: a label only without blanks
        "Copy {",       // 9
        "\tKopie {",    // 10: inside a block an argument line
        "}",
    }));
    EXPECT_EQ(o.Labels, (std::vector<ScriptLineRef>{{7, "ende"}}));
    EXPECT_EQ(o.Outside,
              (std::vector<ScriptLineRef>{{4, "AddLin {"}, {5, "data\\a.txt"}, {8, " :nicht"}}));
    EXPECT_EQ(o.UnknownOpeners, (std::vector<ScriptLineRef>{{4, "AddLin {"}, {10, "\tKopie {"}}));
    ASSERT_EQ(o.Blocks.size(), 2u);
    EXPECT_EQ(o.Blocks[1].Arguments, (std::vector<ScriptArgument>{{10, 0, "Kopie {"}}));
}

TEST(ScriptReader, ProbableCommandOfALookalike) {
    struct Row {
        const char* line;
        ScriptCommand meant;
    };
    // A lookalike may have a leading blank, a missing blank before the brace, a typing error or a
    // German name. A line without a brace is no opener, so it gets no guess.
    const Row rows[] = {
        {"AddLin {", ScriptCommand::AddLine},  {" AddLine {", ScriptCommand::AddLine},
        {"AddLine{", ScriptCommand::AddLine},  {"replceimg {", ScriptCommand::ReplaceIMG},
        {"Kopie {", ScriptCommand::Copy},      {"L\xF6schen {", ScriptCommand::Delete},
        {"Frobnicate {", ScriptCommand::None}, {"not an opener", ScriptCommand::None},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ProbableCommand(r.line), r.meant) << r.line;
    }
}

}  // namespace
}  // namespace skav
