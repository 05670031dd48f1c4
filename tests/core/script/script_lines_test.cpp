/*
 * Checks how script text is split up, from a single line to a whole script. ClassifyLine is tested
 * on lone lines, the index functions on the argument numbering of some commands, and ReadScript on
 * a script that brings both together. Line numbers count from 1, which leaves 0 free to mean that
 * a block was never closed.
 */
#include "core/script/script_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace skav {
namespace {

using Kind = ScriptLine::Kind;

TEST(ScriptLines, ClassifiesEachLineAsTheInterpreterReadsIt) {
    struct Row {
        std::string line;
        Kind kind;
        ScriptCommand command;
        std::string argument;
    };
    // Openers are recognised in any case, but only at the start of the line and with the blank
    // before the brace. Spaces around an argument are dropped before it is judged, so "  # note"
    // is a comment. A leading tab is removed too, but only after that decision: "\t# text", "\t}"
    // and "\t\t" all remain arguments, the last one empty.
    const Row rows[] = {
        {"AddLine {", Kind::Opener, ScriptCommand::AddLine, ""},
        {"addimg {", Kind::Opener, ScriptCommand::AddIMG, ""},
        {" Copy {", Kind::Argument, ScriptCommand::None, "Copy {"},  // spaces go, still no opener
        {"Copy{", Kind::Argument, ScriptCommand::None, "Copy{"},
        {"}", Kind::Close, ScriptCommand::None, ""},
        {"\t}", Kind::Argument, ScriptCommand::None, "}"},
        {"", Kind::Comment, ScriptCommand::None, ""},
        {"   ", Kind::Comment, ScriptCommand::None, ""},
        {"  # note", Kind::Comment, ScriptCommand::None, ""},
        {"; note", Kind::Comment, ScriptCommand::None, ""},
        {"\t# text", Kind::Argument, ScriptCommand::None, "# text"},
        {"\t\t", Kind::Argument, ScriptCommand::None, ""},
        {"  data\\gta.dat  ", Kind::Argument, ScriptCommand::None, "data\\gta.dat"},
    };
    for (const Row& r : rows) {
        const ScriptLine l = ClassifyLine(r.line);
        EXPECT_EQ(l.What, r.kind) << r.line;
        EXPECT_EQ(l.Command, r.command) << r.line;
        EXPECT_EQ(l.Argument, r.argument) << r.line;
    }
}

TEST(ScriptLines, CommandNamesAndArgumentIndices) {
    EXPECT_EQ(CommandName(ScriptCommand::AddIMG), "AddIMG");
    EXPECT_EQ(CommandName(ScriptCommand::IfExistGoto), "IfExistGoto");
    EXPECT_EQ(CommandName(ScriptCommand::None), "");
    // Argument numbers are not simple counts. Copy goes 0, 2, 3 and leaves out 1, Delete starts at
    // 2, and AddLine goes from 0 to 1. Code that looks arguments up by Index depends on these
    // gaps.
    EXPECT_EQ(FirstArgumentIndex(ScriptCommand::Delete), 2);
    EXPECT_EQ(NextArgumentIndex(ScriptCommand::Copy, 0), 2);
    EXPECT_EQ(NextArgumentIndex(ScriptCommand::AddLine, 0), 1);
    EXPECT_EQ(NextArgumentIndex(ScriptCommand::Copy, 2), 3);
}

TEST(ScriptLines, ReadScriptGivesBlocksLabelsAndUnknownCommandsWithTheirLines) {
    const std::string script =
        "Copy {\r\n"         // 1
        "data\r\n"           // 2
        "; a comment\r\n"    // 3
        "a.txt\r\n"          // 4
        "}\r\n"              // 5
        ":weiter\r\n"        // 6
        "AddLin {\r\n"       // 7: unknown, its body follows
        "data\\gta.dat\r\n"  // 8
        "}\r\n"              // 9
        "Kopie\r\n"          // 10: unknown
        "Delete {\r\n"       // 11
        "x.txt\r\n"          // 12
        "RemoveLine {\r\n"   // 13: abandons the Delete block
        "data\\f.txt\r\n";   // 14, then an empty line 15
    const ScriptOutline o = ReadScript(script);
    // Only known commands form blocks: Copy, Delete and RemoveLine. The body after "AddLin {"
    // belongs to none of them.
    ASSERT_EQ(o.Blocks.size(), 3u);
    EXPECT_EQ(o.Blocks[0].Command, ScriptCommand::Copy);
    EXPECT_EQ(o.Blocks[0].OpenerLine, 1u);
    EXPECT_EQ(o.Blocks[0].CloseLine, 5u);
    ASSERT_EQ(o.Blocks[0].Arguments.size(), 2u);
    EXPECT_EQ(o.Blocks[0].Arguments[1].Line, 4u);
    EXPECT_EQ(o.Blocks[0].Arguments[1].Index, 2);  // Copy skips argument 1
    EXPECT_EQ(o.Blocks[0].Arguments[1].Text, "a.txt");
    EXPECT_EQ(o.Blocks[1].Command, ScriptCommand::Delete);
    EXPECT_EQ(o.Blocks[1].CloseLine, 0u);
    EXPECT_EQ(o.Blocks[1].Arguments.at(0).Index, 2);
    EXPECT_EQ(o.Blocks[2].OpenerLine, 13u);
    ASSERT_EQ(o.Labels.size(), 1u);
    EXPECT_EQ(o.Labels[0].Line, 6u);
    EXPECT_EQ(o.Labels[0].Text, ":weiter");
    ASSERT_EQ(o.Unknown.size(), 2u);
    EXPECT_EQ(o.Unknown[0].Line, 7u);
    EXPECT_EQ(o.Unknown[0].Text, "AddLin {");
    EXPECT_EQ(o.Unknown[1].Line, 10u);
    EXPECT_EQ(o.Unknown[1].Text, "Kopie");
}

}  // namespace
}  // namespace skav
