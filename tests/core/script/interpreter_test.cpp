/*
 * Checks how a script's text is split into lines, how openers, arguments, labels and jumps are
 * told apart, and what is reported when a line fails or the run is cancelled. Most tests run a
 * short script against a game folder and then read data/t.txt, where AddLine blocks leave a
 * visible trace of what was executed. Probe uses this to show the argument texts a block received,
 * and Expand turns "mark X" into such a block for the jump table. Error tests compare both the
 * returned result and the list kept by host, which must agree.
 */
#include "core/script/interpreter.h"

#include <gtest/gtest.h>

#include "core/script/engine_fixture.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// Splitting yields one part more than there are CR LF pairs, so empty text still gives one empty
// line and a final break gives an empty last line. A lone CR or LF stays inside its line.
TEST(ScriptLines, SplitOnlyAtCrLf) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(SplitScriptLines(""), V{""});
    EXPECT_EQ(SplitScriptLines("a\r\nb"), (V{"a", "b"}));
    EXPECT_EQ(SplitScriptLines("a\r\n"), (V{"a", ""}));
    EXPECT_EQ(SplitScriptLines("a\nb\rc\r\n\r\n"), (V{"a\nb\rc", "", ""}));
}

// An opener must fill the line exactly, with one space before the brace; only letter case is free.
// One blank or tab too many turns it into an ordinary line.
TEST(ScriptOpeners, WholeLineIgnoringCase) {
    struct Row {
        const char* line;
        ScriptCommand command;
    };
    const Row rows[] = {
        {"AddLine {", ScriptCommand::AddLine},
        {"addline {", ScriptCommand::AddLine},
        {"REPLACEIMG {", ScriptCommand::ReplaceIMG},
        {"Delete {", ScriptCommand::Delete},
        {"IfExistGoto {", ScriptCommand::IfExistGoto},
        {"goto {", ScriptCommand::Goto},
        {" AddLine {", ScriptCommand::None},
        {"AddLine{", ScriptCommand::None},
        {"AddLine { ", ScriptCommand::None},
        {"AddLine {\t", ScriptCommand::None},
        {"\tCopy {", ScriptCommand::None},
        {"AddLine  {", ScriptCommand::None},
        {"}", ScriptCommand::None},
        {"Unknown {", ScriptCommand::None},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(OpenerOf(r.line), r.command) << r.line;
    }
}

class InterpreterTest : public test::EngineTest {
protected:
    // An AddLine block on data\t.txt whose anchor matches nothing: the first
    // action line is appended, each further one goes after the one before, so
    // the file shows the argument texts the block received, in order.
    std::string Probe(const std::vector<std::string>& argumentLines) {
        // Rewriting the file on each call keeps table rows independent of each other.
        WriteFile(Game("data/t.txt"), "x\r\n");
        std::vector<std::string> lines{"AddLine {", G("data\\t.txt"), "no such line"};
        lines.insert(lines.end(), argumentLines.begin(), argumentLines.end());
        lines.push_back("}");
        Run(lines);
        return ReadFile(Game("data/t.txt"));
    }
};

// The order of the checks matters: a line is tested for being a comment or a closing brace before
// its leading tabs are removed. A tab in front therefore lets a script pass "#" or "}" as plain
// text.
TEST_F(InterpreterTest, ArgumentLinesCommentsAndTabs) {
    struct Row {
        std::vector<std::string> args;
        std::string file;
    };
    // With one argument the file ends bare, as in "x\r\na". A second edit first completes that
    // line and then inserts after it, so two arguments end with CR LF.
    const Row rows[] = {
        {{"a"}, "x\r\na"},
        {{"a", "b"}, "x\r\na\r\nb\r\n"},
        {{"  a  "}, "x\r\na"},             // spaces trimmed
        {{"\t\ta\t"}, "x\r\na\t"},         // leading tabs only
        {{"  # comment", "a"}, "x\r\na"},  // comment after spaces
        {{"; comment", "a"}, "x\r\na"},    // ";" comment
        {{"", "   ", "a"}, "x\r\na"},      // empty lines are comments
        {{"\t#not a comment"}, "x\r\n#not a comment"},
        {{"\t}", "a"}, "x\r\n}\r\na\r\n"},                 // a tabbed brace is an argument
        {{" AddLine {", "a"}, "x\r\nAddLine {\r\na\r\n"},  // not an opener
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Probe(r.args), r.file) << ::testing::PrintToString(r.args);
    }
}

TEST_F(InterpreterTest, TabsOnlyLineIsAnEmptyArgument) {
    // As the anchor: the empty pattern matches nothing, so "n" is appended.
    WriteFile(Game("data/t.txt"), "x\r\n");
    // The tabs must use up the anchor's place. Were that line skipped like an empty one, "n" would
    // become the anchor and the file would stay "x\r\n".
    Run({"AddLine {", G("data\\t.txt"), "\t\t", "n", "}"});
    EXPECT_EQ(ReadFile(Game("data/t.txt")), "x\r\nn");
}

TEST_F(InterpreterTest, ClosedBlockIgnoresLaterArguments) {
    WriteFile(Game("data/t.txt"), "x\r\n");
    // After the brace, "b" has no block to go to, and "AddLine{" lacks its space and opens none,
    // so "c" is not an argument either.
    Run({"AddLine {", G("data\\t.txt"), "none", "a", "}", "b", "AddLine{", "c"});
    EXPECT_EQ(ReadFile(Game("data/t.txt")), "x\r\na");
}

TEST_F(InterpreterTest, OpenerInsideBlockAbandonsIt) {
    WriteFile(Game("data/t.txt"), "x\r\n");
    WriteFile(Game("data/u.txt"), "y\r\n");
    // The second opener arrives where the first block expects a new line. It must start a block of
    // its own and not be added to t.txt as text; the first block has made no edit by then, so
    // t.txt is unchanged.
    Run({"AddLine {", G("data\\t.txt"), "none", "AddLine {", G("data\\u.txt"), "none", "a", "}"});
    EXPECT_EQ(ReadFile(Game("data/t.txt")), "x\r\n");
    EXPECT_EQ(ReadFile(Game("data/u.txt")), "y\r\na");
}

struct JumpCase {
    const char* name;
    std::vector<std::string> lines;  // "$G" stands for the game folder text
    std::string expected;            // data/t.txt afterwards
};

// Inherits the engine fixture and adds the table parameter, so each jump case runs in a fixture of
// its own.
class JumpTest : public InterpreterTest, public ::testing::WithParamInterface<JumpCase> {};

// Each case appends marks to data/t.txt through AddLine blocks "mark X".
std::vector<std::string> Expand(const std::vector<std::string>& lines, const std::string& game) {
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        // One mark becomes a five-line block whose anchor matches nothing. Marks are therefore
        // appended, and their order in the file is the order in which they ran.
        if (l.rfind("mark ", 0) == 0) {
            for (const std::string& m :
                 {std::string("AddLine {"), game + "\\data\\t.txt", std::string("no such line"),
                  l.substr(5), std::string("}")}) {
                out.push_back(m);
            }
        } else {
            std::string s = l;
            // Only the first "$G" in a line is replaced.
            if (const auto at = s.find("$G"); at != std::string::npos) {
                s.replace(at, 2, game);
            }
            out.push_back(s);
        }
    }
    return out;
}

TEST_P(JumpTest, LandsWhereExpected) {
    const JumpCase& c = GetParam();
    WriteFile(Game("data/t.txt"), "");
    // These two files are what the IfExistGoto rows look for: a text file with the line "here" and
    // an archive with the entry car.dff.
    WriteFile(Game("exists.txt"), "here\r\n");
    test::MakeArchive(Game("models/gta3.img"), {{"car.dff", "x"}});
    Run(Expand(c.lines, G()));
    std::string got = ReadFile(Game("data/t.txt"));
    // The marks were appended one by one; compare them without the separators.
    std::string marks;
    // The starting file is empty, so even the first mark is preceded by a line break; "\r\nB\r\nC"
    // is compared as "BC".
    for (char ch : got) {
        if (ch != '\r' && ch != '\n') {
            marks += ch;
        }
    }
    EXPECT_EQ(marks, c.expected);
}

// Labels are searched for below the jump only, and a label that is not found skips the rest of the
// script. Landing on a label does not end anything: a jump to ":no" runs on through ":yes", hence
// "BC" and "NY". For "file" the labels are the third and fourth arguments; "img" and "line" take
// one more value, which moves them to the fourth and fifth. An empty Goto label means no jump,
// while a missing false label in IfExistGoto looks for a bare ":".
const JumpCase kJumps[] = {
    {"GotoForward", {"Goto {", "end", "}", "mark A", ":end", "mark B"}, "B"},
    {"GotoLabelAboveSkipsRest", {":up", "mark A", "Goto {", "up", "}", "mark B"}, "A"},
    {"GotoMissingLabel", {"Goto {", "nowhere", "}", "mark A", "mark B"}, ""},
    {"LabelIgnoresCase", {"Goto {", "end", "}", "mark A", ":END", "mark B"}, "B"},
    {"LabelWithSpacesNotFound", {"Goto {", "end", "}", "mark A", "  :end", "mark B"}, ""},
    {"GotoFurtherArgumentsIgnored", {"Goto {", "end", "other", "x", "}", "mark A", ":end"}, ""},
    {"LabelWithoutJumpIsHarmless", {":free", "mark A"}, "A"},
    {"EmptyLabelNoJump", {"Goto {", "\t", "}", "mark A"}, "A"},
    {"FileExistsTakesThirdArgument",
     {"IfExistGoto {", "file", "exists.txt", "yes", "no", "}", "mark A", ":no", "mark B", ":yes",
      "mark C"},
     "C"},
    {"FileMissingTakesFourth",
     {"IfExistGoto {", "FILE", "missing.txt", "yes", "no", "}", "mark A", ":no", "mark B", ":yes",
      "mark C"},
     "BC"},
    {"FolderCountsAsExisting", {"IfExistGoto {", "file", "data", "yes", "}", "mark A", ":yes"}, ""},
    {"FalseWithoutLabelSeeksBareColon",
     {"IfExistGoto {", "file", "missing.txt", "yes", "}", "mark A", ":", "mark B"},
     "B"},
    {"FalseWithoutLabelNoColonSkipsRest",
     {"IfExistGoto {", "file", "missing.txt", "yes", "}", "mark A", ":yes", "mark B"},
     ""},
    {"ImgEntryExists",
     {"IfExistGoto {", "img", "models\\gta3.img", "car.dff", "yes", "no", "}", ":no", "mark N",
      ":yes", "mark Y"},
     "Y"},
    {"ImgNameIsCaseSensitive",
     {"IfExistGoto {", "img", "models\\gta3.img", "CAR.DFF", "yes", "no", "}", ":no", "mark N",
      ":yes", "mark Y"},
     "NY"},
    {"LineExists",
     {"IfExistGoto {", "line", "exists.txt", "HE*", "yes", "no", "}", ":no", "mark N", ":yes",
      "mark Y"},
     "Y"},
    {"LineMissing",
     {"IfExistGoto {", "line", "exists.txt", "gone", "yes", "no", "}", ":no", "mark N", ":yes",
      "mark Y"},
     "NY"},
    {"UnknownKindDoesNothing", {"IfExistGoto {", "disk", "x", "yes", "no", "}", "mark A"}, "A"},
    {"SecondJumpAfterFirstLanded",
     {"Goto {", "end", "}", "mark A", ":end", "Goto {", "end2", "}", "mark B", ":end2", "mark C"},
     "C"},
};

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Jumps, JumpTest, ::testing::ValuesIn(kJumps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterpreterTest, ProgressCountsProcessedLines) {
    // Five lines, so Max 4; the skipped lines do not count.
    Run({"Goto {", "x", "}", "skipped", "skipped"});
    EXPECT_EQ(host.ModProgress().Max(), 4);
    EXPECT_EQ(host.ModProgress().Value(), 3);
    EXPECT_EQ(host.processed, 3);

    // The range is the line count less one, so a script of one line has the range 0 and its value
    // stays there.
    Run({"only line"});
    EXPECT_EQ(host.ModProgress().Max(), 0);
    EXPECT_EQ(host.ModProgress().Value(), 0);
}

TEST_F(InterpreterTest, ErrorInThirdBlockKeepsTheFirstTwo) {
    WriteFile(Game("a.txt"), "a");
    WriteFile(Game("b.txt"), "b");
    const ScriptResult r = Run({"Copy {", G("data"), G("a.txt"), "}",  //
                                "Copy {", G("data"), G("b.txt"), "}",  //
                                "Delete {", G("gone.txt"), "}",        //
                                "Copy {", G("data"), G("a.txt"), G("b.txt"), "}"});
    EXPECT_EQ(test::Snapshot(Game("data")), (test::Tree{{"a.txt", "a"}, {"b.txt", "b"}}));
    ASSERT_TRUE(r.Stopped());
    // The message is taken from the result itself, so this compares grade, line and command only;
    // the wording is checked separately below.
    EXPECT_EQ(*r.StopError, (ScriptError{ScriptErrorGrade::Stopped, 10, ScriptCommand::Delete,
                                         r.StopError->Message}));
    EXPECT_NE(r.StopError->Message.find("gone.txt"), std::string::npos);
    EXPECT_EQ(host.errors, std::vector<ScriptError>{*r.StopError});
}

// A line outside any block that is no label is an unknown command: skipped,
// as always, but reported with its line. The lines of an unknown block are
// its body, and lines a jump passes over are not run at all.
TEST_F(InterpreterTest, UnknownCommandsAreReportedWithTheirLineAndSkipped) {
    WriteFile(Game("data/t.txt"), "x\r\n");
    const ScriptResult r = Run({"AddLin {", "data\\t.txt", "x", "}",           // 1-4
                                ":frei", "Kopie",                              // 5, 6
                                "AddLine {", G("data\\t.txt"), "x", "a", "}",  // 7-11
                                "Goto {", "ende", "}", "Vertippt", ":ende"});  // 12-16
    // The valid block between the unknown lines still ran, so a skipped line does not end the
    // script.
    EXPECT_EQ(ReadFile(Game("data/t.txt")), "x\r\na\r\n");
    EXPECT_FALSE(r.Stopped());
    // The quotation marks and the umlaut are UTF-8 bytes. The literals are broken after an escape
    // where the next character is a hex digit, such as A or b, because the escape would otherwise
    // swallow it.
    const std::vector<ScriptError> skipped{
        {ScriptErrorGrade::Skipped, 1, ScriptCommand::None,
         "unbekannter Befehl \xE2\x80\x9E"
         "AddLin {\xE2\x80\x9C, die Zeile wird \xC3\xBC"
         "bersprungen"},
        {ScriptErrorGrade::Skipped, 6, ScriptCommand::None,
         "unbekannter Befehl \xE2\x80\x9EKopie\xE2\x80\x9C, die Zeile wird \xC3\xBC"
         "bersprungen"},
    };
    EXPECT_EQ(r.Errors, skipped);
    EXPECT_EQ(host.errors, skipped);
    // With no command to name, the text goes straight from the line number to the message, without
    // the bracketed part seen in "Zeile 2 (Delete)".
    EXPECT_EQ(ErrorText(r.Errors[1]),
              "Zeile 6: unbekannter Befehl \xE2\x80\x9EKopie\xE2\x80\x9C, die Zeile wird \xC3\xBC"
              "bersprungen");
}

// Each error names its line and command.
TEST_F(InterpreterTest, ErrorsCarryTheirGradeLineAndCommand) {
    WriteFile(Game("a.txt"), "a");
    struct Row {
        const char* name;
        std::vector<std::string> lines;
        ScriptErrorGrade grade;
        std::size_t line;
        ScriptCommand command;
    };
    const Row rows[] = {
        {"Stop",
         {"; Kommentar", "Delete {", G("weg.txt"), "}"},
         ScriptErrorGrade::Stopped,
         3,
         ScriptCommand::Delete},
        {"Guard",
         {"Copy {", "C:\\anderswo", G("a.txt"), "}"},
         ScriptErrorGrade::Refused,
         3,
         ScriptCommand::Copy},
    };
    for (const Row& row : rows) {
        // host keeps errors from earlier runs; without this the second row would also see the
        // first row's error.
        host.errors.clear();
        const ScriptResult r = Run(row.lines);
        ASSERT_TRUE(r.Stopped()) << row.name;
        EXPECT_EQ(r.StopError->Grade, row.grade) << row.name;
        EXPECT_EQ(r.StopError->Line, row.line) << row.name;
        EXPECT_EQ(r.StopError->Command, row.command) << row.name;
        EXPECT_EQ(host.errors, std::vector<ScriptError>{*r.StopError}) << row.name;
    }
}

TEST_F(InterpreterTest, StopRequestEndsTheScriptBetweenLinesWithTheOpenBlockMade) {
    WriteFile(Game("data/t.txt"), "x\r\n");
    WriteFile(Game("a.txt"), "a");
    // Shared by both runs below, so the second one starts with the stop already requested.
    std::stop_source stop;
    // Four lines run: the opener, the file, the anchor and the first new line.
    host.onProcess = [&](int n) {
        if (n == 4) {
            stop.request_stop();
        }
    };
    const ScriptResult r =
        RunInstallScript(test::Lines({"AddLine {", G("data\\t.txt"), "x", "1", "2", "}", "Copy {",
                                      G("data"), G("a.txt"), "}"}),
                         env, stop.get_token());
    // Cancelling is kept apart from stopping on an error: Cancelled is set and there is no
    // StopError.
    EXPECT_TRUE(r.Cancelled);
    EXPECT_FALSE(r.Stopped());
    EXPECT_EQ(host.processed, 4);
    // Edits are made as each argument line is read, so "1" is already in the file although the
    // block never reached its brace; "2" and the Copy are not run.
    EXPECT_EQ(ReadFile(Game("data/t.txt")), "x\r\n1\r\n");
    EXPECT_FALSE(fs::exists(Game("data/a.txt")));

    // A stop asked for before the start runs nothing.
    const ScriptResult none = RunInstallScript(test::Lines({"Copy {", G("data"), G("a.txt"), "}"}),
                                               env, stop.get_token());
    EXPECT_TRUE(none.Cancelled);
    EXPECT_FALSE(fs::exists(Game("data/a.txt")));
}

TEST_F(InterpreterTest, ScriptsPastTheOldLineLimitRun) {
    // The filler lines are comments, but they count as script lines: 40000 plus the five of the
    // block give 40005, and so a range of 40004.
    std::vector<std::string> lines(40000, "; filler");
    WriteFile(Game("data/t.txt"), "x\r\n");
    for (const std::string& l : {std::string("AddLine {"), G("data\\t.txt"), std::string("x"),
                                 std::string("y"), std::string("}")}) {
        lines.push_back(l);
    }
    const ScriptResult r = Run(lines);
    // An anchor that matches is needed here, so that "y" lands as a complete line after "x" and
    // the run has no errors.
    EXPECT_TRUE(r.Clean()) << test::Why(r);
    EXPECT_EQ(ReadFile(Game("data/t.txt")), "x\r\ny\r\n");
    EXPECT_EQ(host.ModProgress().Max(), 40004);
    EXPECT_EQ(host.ModProgress().Value(), 40004);
}

}  // namespace
}  // namespace skav
