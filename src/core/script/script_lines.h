#pragma once
// The lines of an install script as the interpreter reads them, without
// running anything: each line's kind, its command, its argument text and the
// index that argument gets. The interpreter classifies every line it runs
// with ClassifyLine; ReadScript gives the whole script's blocks at once, for
// checks that look at a script without running it.
//
// A script is cp1252 text whose lines end at CR LF, numbered from 1.
//  - An opener is one of the sixteen lines "AddLine {", "Copy {", ...,
//    compared with the whole line, ignoring case; "}" closes the open block.
//  - Any other line is an argument line: its leading and trailing spaces go
//    (tabs stay); an empty one, or one starting with "#" or ";", is a comment.
//    Then leading tabs go; the rest is the argument text.
//  - The first argument of a block has index 0, or 2 in a Delete block; the
//    commands that skip argument 1 go from 0 straight to 2.
//  - Outside any block, an argument line starting with ":" is a label (the
//    target of a jump). Any other is an unknown command (a misspelt opener,
//    say): the interpreter skips it. The lines after an unknown command that
//    ends in "{", up to the next "}" or opener, are its body and belong to it.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace skav {

enum class ScriptCommand : std::uint8_t {
    None,
    AddLine,
    RemoveLine,
    ReplaceLine,
    AddIMG,
    RemoveIMG,
    ReplaceIMG,
    RebuildIMG,
    Copy,
    Move,
    Delete,
    Rename,
    CreateFolder,
    RemoveFolder,
    ShellExecute,
    IfExistGoto,
    Goto,
};

// "AddLine", "Copy", ...; empty for ScriptCommand::None.
std::string_view CommandName(ScriptCommand command);

// The command a line opens, ScriptCommand::None for any other line. "}" is
// not an opener.
ScriptCommand OpenerOf(std::string_view line);

// True for the commands whose argument 0 is followed directly by argument 2.
bool SkipsArgumentOne(ScriptCommand command);
// The index of a block's first argument, and of the argument after `index`.
std::int64_t FirstArgumentIndex(ScriptCommand command);
std::int64_t NextArgumentIndex(ScriptCommand command, std::int64_t index);

// The lines of a script: split at every CR LF (a final CR LF leaves an empty
// last line; an empty script is one empty line).
std::vector<std::string_view> SplitScriptLines(std::string_view script);

struct ScriptLine {
    enum class Kind : std::uint8_t { Opener, Close, Comment, Argument };
    Kind What = Kind::Comment;
    ScriptCommand Command = ScriptCommand::None;  // the command an opener opens
    std::string_view Argument;                    // the argument text of an argument line
};

// What one line is, by itself (see above). `Argument` views into `line`.
ScriptLine ClassifyLine(std::string_view line);

// Tells the unknown commands among the lines run while no block is open
// (see above). Feed it every line that is run, in order.
class UnknownCommands {
public:
    // True when `line` is an unknown command. `blockOpen`: a known block is
    // open at that line.
    bool IsUnknown(const ScriptLine& line, bool blockOpen);

private:
    bool inBody_ = false;
};

struct ScriptArgument {
    std::size_t Line = 0;
    std::int64_t Index = 0;
    std::string_view Text;
};

struct ScriptBlock {
    ScriptCommand Command = ScriptCommand::None;
    std::size_t OpenerLine = 0;
    // The line of its "}"; 0 when the block is never closed (the next opener
    // or the end of the script abandons it).
    std::size_t CloseLine = 0;
    std::vector<ScriptArgument> Arguments;
};

// A line outside any block that is not a comment or a stray "}".
struct ScriptLooseLine {
    std::size_t Line = 0;
    std::string_view Text;  // the argument text
    bool Label = false;     // ":" + name
};

struct ScriptOutline {
    std::vector<ScriptBlock> Blocks;
    std::vector<ScriptLooseLine> Labels;
    // Unknown commands (without the lines of their bodies).
    std::vector<ScriptLooseLine> Unknown;
};

// The blocks, labels and unknown commands of `script` in the order they
// stand, read top to bottom (jumps are not followed). The views point into
// `script`.
ScriptOutline ReadScript(std::string_view script);

}  // namespace skav
