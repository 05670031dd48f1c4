/*
 * Splits an install script into lines, decides what each line is by itself, and groups the lines
 * into blocks, labels and unknown commands. Classification looks at one line without context;
 * ReadScript adds the context by tracking the open block, the next argument index and whether an
 * unknown command's body is running. The results hold views, not copies, so the script text must
 * outlive them.
 */
#include "core/script/script_lines.h"

#include <algorithm>
#include <array>

#include "core/platform/codepage.h"

namespace skav {
namespace {

struct Opener {
    std::string_view line;
    ScriptCommand command;
};

// Read in both directions: OpenerOf goes from line to command, CommandName from command to name. A
// new command needs a row here, and each row must end in " {", since CommandName cuts off two
// characters.
constexpr std::array<Opener, 16> kOpeners{{
    {"AddLine {", ScriptCommand::AddLine},
    {"RemoveLine {", ScriptCommand::RemoveLine},
    {"ReplaceLine {", ScriptCommand::ReplaceLine},
    {"AddIMG {", ScriptCommand::AddIMG},
    {"RemoveIMG {", ScriptCommand::RemoveIMG},
    {"ReplaceIMG {", ScriptCommand::ReplaceIMG},
    {"RebuildIMG {", ScriptCommand::RebuildIMG},
    {"Copy {", ScriptCommand::Copy},
    {"Move {", ScriptCommand::Move},
    {"Delete {", ScriptCommand::Delete},
    {"Rename {", ScriptCommand::Rename},
    {"CreateFolder {", ScriptCommand::CreateFolder},
    {"RemoveFolder {", ScriptCommand::RemoveFolder},
    {"ShellExecute {", ScriptCommand::ShellExecute},
    {"IfExistGoto {", ScriptCommand::IfExistGoto},
    {"Goto {", ScriptCommand::Goto},
}};

}  // namespace

std::string_view CommandName(ScriptCommand command) {
    for (const Opener& o : kOpeners) {
        if (o.command == command) {
            // "AddIMG {" has 8 characters, so the first 6 are kept. The view points into a string
            // literal and stays valid.
            return o.line.substr(0, o.line.size() - 2);  // without " {"
        }
    }
    return {};
}

ScriptCommand OpenerOf(std::string_view line) {
    for (const Opener& o : kOpeners) {
        if (EqualsNoCaseCp1252(line, o.line)) {
            return o.command;
        }
    }
    return ScriptCommand::None;
}

bool SkipsArgumentOne(ScriptCommand c) {
    switch (c) {
        case ScriptCommand::AddIMG:
        case ScriptCommand::RemoveIMG:
        case ScriptCommand::ReplaceIMG:
        case ScriptCommand::RebuildIMG:
        case ScriptCommand::Copy:
        case ScriptCommand::Move:
        case ScriptCommand::Rename:
        case ScriptCommand::CreateFolder:
        case ScriptCommand::RemoveFolder:
        case ScriptCommand::ShellExecute:
            return true;
        // A command added to the enum lands here unless it is listed above, and its arguments then
        // count 0, 1, 2.
        default:
            return false;
    }
}

std::int64_t FirstArgumentIndex(ScriptCommand command) {
    return command == ScriptCommand::Delete ? 2 : 0;
}

// Copy arguments get 0, 2, 3; AddLine arguments 0, 1, 2; Delete arguments, which start at 2, get
// 2, 3, 4.
std::int64_t NextArgumentIndex(ScriptCommand command, std::int64_t index) {
    return index + ((index == 0 && SkipsArgumentOne(command)) ? 2 : 1);
}

std::vector<std::string_view> SplitScriptLines(std::string_view script) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        // Only the pair CR LF splits; a lone LF stays inside its line. For "a\r\n" the second
        // search starts at 3, the length of the text, where substr is still valid and gives the
        // empty last line.
        const std::size_t crlf = script.find("\r\n", start);
        if (crlf == std::string_view::npos) {
            lines.push_back(script.substr(start));
            return lines;
        }
        lines.push_back(script.substr(start, crlf - start));
        start = crlf + 2;
    }
}

ScriptLine ClassifyLine(std::string_view line) {
    // Closing and opening lines are matched before any trimming, so " }" or "Copy { " with a
    // trailing space falls through and becomes an argument line.
    if (line == "}") {
        return {ScriptLine::Kind::Close, ScriptCommand::None, {}};
    }
    if (const ScriptCommand opened = OpenerOf(line); opened != ScriptCommand::None) {
        return {ScriptLine::Kind::Opener, opened, {}};
    }
    const std::size_t begin = line.find_first_not_of(' ');
    // Tested before tabs are removed: a tab followed by "# x" is therefore no comment but the
    // argument "# x".
    if (begin == std::string_view::npos || line[begin] == '#' || line[begin] == ';') {
        return {};  // a comment
    }
    const std::size_t end = line.find_last_not_of(' ');
    std::string_view arg = line.substr(begin, end + 1 - begin);
    // For a line of nothing but tabs the search gives npos; min limits that to the length, because
    // remove_prefix must not go past the end. The argument is then empty.
    arg.remove_prefix(std::min(arg.find_first_not_of('\t'), arg.size()));
    return {ScriptLine::Kind::Argument, ScriptCommand::None, arg};
}

bool UnknownCommands::IsUnknown(const ScriptLine& line, bool blockOpen) {
    if (line.What == ScriptLine::Kind::Opener || line.What == ScriptLine::Kind::Close) {
        inBody_ = false;
        return false;
    }
    // Lines in the body of an unknown command are not reported again. A label is never unknown and
    // does not start a body, even if it ends in "{".
    if (blockOpen || inBody_ || line.What != ScriptLine::Kind::Argument ||
        line.Argument.starts_with(':')) {
        return false;
    }
    inBody_ = line.Argument.ends_with('{');
    return true;
}

ScriptOutline ReadScript(std::string_view script) {
    ScriptOutline out;
    UnknownCommands unknown;
    ScriptBlock* open = nullptr;
    std::int64_t index = 0;
    std::size_t number = 0;
    for (std::string_view text : SplitScriptLines(script)) {
        ++number;
        const ScriptLine line = ClassifyLine(text);
        // Called for each line, not just loose ones, because openers and "}" end an unknown
        // command's body. It has to run before the switch, which changes open.
        const bool isUnknown = unknown.IsUnknown(line, open != nullptr);
        switch (line.What) {
            case ScriptLine::Kind::Opener:
                out.Blocks.push_back({line.Command, number, 0, {}});
                // The push may move the vector's elements, so open is set anew right after it. A
                // block still open at this point is abandoned and keeps CloseLine 0.
                open = &out.Blocks.back();
                index = FirstArgumentIndex(line.Command);
                break;
            case ScriptLine::Kind::Close:
                if (open != nullptr) {
                    open->CloseLine = number;
                }
                open = nullptr;
                break;
            case ScriptLine::Kind::Comment:
                break;
            case ScriptLine::Kind::Argument:
                if (open != nullptr) {
                    open->Arguments.push_back({number, index, line.Argument});
                    index = NextArgumentIndex(open->Command, index);
                } else if (isUnknown) {
                    out.Unknown.push_back({number, line.Argument, false});
                } else if (line.Argument.starts_with(':')) {
                    out.Labels.push_back({number, line.Argument, true});
                }
                break;
        }
    }
    return out;
}

}  // namespace skav
