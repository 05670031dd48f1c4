#pragma once
// The structure of an install script, read line by line as the interpreter
// reads it but without running anything: its blocks with their argument
// lines and the indices the interpreter hands them, the labels, and the lines
// that do nothing. Checks of a pack (and a plan's list of what a script can
// never do) work on this instead of on the raw text.
//
// Line numbers are 1-based and count every CR LF (SplitScriptLines), so the
// line of a catalogue value's script is its "<nl>" count plus 1.
//
// The rules, shared with the interpreter (interpreter.cpp uses the functions
// below): an opener is one of the 16 lines "AddLine {" ... "Goto {" compared
// with the whole line ignoring case; "}" (exactly) ends a block; an opener
// inside an open block abandons it. Any other line is an argument line: its
// leading and trailing spaces go; empty, or starting with "#" or ";", it is a
// comment; else its leading tabs go and the rest is the argument text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/script/script_command.h"

namespace skav {

// The lines of a script: split at every CR LF (a final CR LF leaves an empty
// last line; an empty script is one empty line).
std::vector<std::string_view> SplitScriptLines(std::string_view script);

// The command a line opens, ScriptCommand::None for any other line ("}" too).
ScriptCommand OpenerOf(std::string_view line);

// "AddLine" ... "Goto"; empty for None.
std::string_view CommandName(ScriptCommand command);

// True for the commands that go from argument 0 straight to argument 2
// (archive, file and folder commands, ShellExecute).
bool SkipsArgumentOne(ScriptCommand command);

// The argument index of the first line of a block: 2 for Delete, else 0.
std::int64_t FirstArgumentIndex(ScriptCommand command);

// The index after an argument line with index `index` of a `command` block.
std::int64_t NextArgumentIndex(ScriptCommand command, std::int64_t index);

// The argument text of a line that is neither an opener nor "}", or nothing
// when the line is a comment.
std::optional<std::string_view> ArgumentTextOf(std::string_view line);

struct ScriptArgument {
    std::size_t Line = 0;
    std::int64_t Index = 0;  // as the interpreter hands it to the command
    std::string Text;
    bool operator==(const ScriptArgument&) const = default;
};

// A line of the script as written (cp1252), with its number.
struct ScriptLineRef {
    std::size_t Line = 0;
    std::string Text;
    bool operator==(const ScriptLineRef&) const = default;
};

struct ScriptBlock {
    ScriptCommand Command = ScriptCommand::None;
    std::size_t OpenLine = 0;
    // The "}" line; 0 when the block ended at another opener or at the end of
    // the script.
    std::size_t CloseLine = 0;
    std::vector<ScriptArgument> Arguments;
    // Comment lines inside the block that hold text (start with "#" or ";"
    // after spaces): argument lines an author may have meant.
    std::vector<ScriptLineRef> Comments;
    bool operator==(const ScriptBlock&) const = default;
};

struct ScriptOutline {
    std::vector<ScriptBlock> Blocks;
    // ":name" lines outside any block (the name is what follows the colon).
    std::vector<ScriptLineRef> Labels;
    // Other argument lines outside any block: they do nothing.
    std::vector<ScriptLineRef> Outside;
    // Lines, anywhere, that look like an opener but are none: a word and "{"
    // ("AddLin {", "Kopie {", " AddLine {", "AddLine{"). Outside a block the
    // interpreter passes over them and over the lines up to the next "}";
    // inside one they are argument lines of that block.
    std::vector<ScriptLineRef> UnknownOpeners;
    std::size_t LineCount = 0;
    bool operator==(const ScriptOutline&) const = default;
};

ScriptOutline ReadScript(std::string_view script);

// True for a line that looks like an opener but may be none: a word and "{"
// (every line of UnknownOpeners is one).
bool LooksLikeOpener(std::string_view line);

// Tells, while a script runs, the lines that are unknown commands: argument
// lines outside any block that are no label (they start with ":"), except the
// lines after an unknown command that looks like an opener, up to the next
// "}" or opener (its body). The interpreter skips them, as it always did, and
// reports them. Feed it every line that is run, in order.
class UnknownCommands {
public:
    // `opened`: the command `line` opens; `argument`: its argument text
    // (nothing for "}", an opener or a comment); `blockOpen`: a block is open.
    bool IsUnknown(std::string_view line, ScriptCommand opened,
                   const std::optional<std::string_view>& argument, bool blockOpen);

private:
    bool inBody_ = false;
};

// For a line of UnknownOpeners: the command probably meant (the same name
// ignoring case and blanks, a name one or two letters off, or a German word
// for it), or None.
ScriptCommand ProbableCommand(std::string_view line);

}  // namespace skav
