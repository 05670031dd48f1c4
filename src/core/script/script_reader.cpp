/*
 * Sorts the lines of a script into a ScriptOutline. ReadScript cuts the text, asks OpenerOf and
 * then ArgumentTextOf what a line is, and files it under the open block, the labels or the lines
 * outside, moving the argument index on as it goes. A second, looser test, OpenerWord, also
 * accepts spellings that OpenerOf refuses; the unknown openers, UnknownCommands and
 * ProbableCommand rest on it. Lines, words and argument texts are views into the caller's script,
 * which must outlive them, while the outline holds copies.
 */
#include "core/script/script_reader.h"

#include <algorithm>
#include <array>

#include "core/platform/codepage.h"

namespace skav {
namespace {

struct Opener {
    std::string_view name;
    ScriptCommand command;
};

// Read in both directions: OpenerOf goes from name to command, CommandName back. The order matters
// to ProbableCommand, where the earlier of two equally near names wins.
constexpr std::array<Opener, 16> kOpeners{{
    {"AddLine", ScriptCommand::AddLine},
    {"RemoveLine", ScriptCommand::RemoveLine},
    {"ReplaceLine", ScriptCommand::ReplaceLine},
    {"AddIMG", ScriptCommand::AddIMG},
    {"RemoveIMG", ScriptCommand::RemoveIMG},
    {"ReplaceIMG", ScriptCommand::ReplaceIMG},
    {"RebuildIMG", ScriptCommand::RebuildIMG},
    {"Copy", ScriptCommand::Copy},
    {"Move", ScriptCommand::Move},
    {"Delete", ScriptCommand::Delete},
    {"Rename", ScriptCommand::Rename},
    {"CreateFolder", ScriptCommand::CreateFolder},
    {"RemoveFolder", ScriptCommand::RemoveFolder},
    {"ShellExecute", ScriptCommand::ShellExecute},
    {"IfExistGoto", ScriptCommand::IfExistGoto},
    {"Goto", ScriptCommand::Goto},
}};

// German words authors reach for, lower case (cp1252).
constexpr std::array<Opener, 12> kGermanWords{{
    {"kopie", ScriptCommand::Copy},
    {"kopiere", ScriptCommand::Copy},
    {"kopieren", ScriptCommand::Copy},
    {"verschiebe", ScriptCommand::Move},
    {"verschieben", ScriptCommand::Move},
    {"l\xF6sche", ScriptCommand::Delete},
    {"l\xF6schen", ScriptCommand::Delete},
    {"loeschen", ScriptCommand::Delete},
    {"umbenennen", ScriptCommand::Rename},
    {"gehezu", ScriptCommand::Goto},
    {"ordnererstellen", ScriptCommand::CreateFolder},
    {"ordnerl\xF6schen", ScriptCommand::RemoveFolder},
}};

std::string_view Trimmed(std::string_view text, std::string_view blanks) {
    const std::size_t a = text.find_first_not_of(blanks);
    if (a == std::string_view::npos) {
        return {};
    }
    // A non-blank was found, so the last one exists too: for "  ab " a is 2, the last is 3 and the
    // length 2.
    return text.substr(a, text.find_last_not_of(blanks) + 1 - a);
}

// The word before "{" of a line that looks like an opener, or nothing.
std::optional<std::string_view> OpenerWord(std::string_view line) {
    const std::string_view t = Trimmed(line, " \t");
    if (t.size() < 2 || t.back() != '{') {
        return std::nullopt;
    }
    const std::string_view word = Trimmed(t.substr(0, t.size() - 1), " \t");
    if (word.empty()) {
        return std::nullopt;
    }
    for (const char c : word) {
        // Plain char may be signed; without the cast a byte such as 0xF6 would be negative and
        // fail the 0xC0 test that lets cp1252 umlauts through. A blank inside the word fails as
        // well, so "Add Line {" has no opener word.
        const auto u = static_cast<unsigned char>(c);
        const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0xC0;
        if (!letter && c != '_') {
            return std::nullopt;
        }
    }
    return word;
}

// Levenshtein distance of two short words, both lower case.
std::size_t Distance(std::string_view a, std::string_view b) {
    // One row of the usual table is enough: after round i, row[j] is the distance between the
    // first i letters of a and the first j of b. `diagonal` saves the upper left value, which the
    // row has already overwritten.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The cheapest of dropping a letter of a, inserting one of b, or replacing one, which
            // is free when they match. "addlin" to "addline" gives 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::vector<std::string_view> SplitScriptLines(std::string_view script) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        // A lone CR or LF is no line end and stays in the line's text.
        const std::size_t crlf = script.find("\r\n", start);
        if (crlf == std::string_view::npos) {
            lines.push_back(script.substr(start));
            return lines;
        }
        lines.push_back(script.substr(start, crlf - start));
        start = crlf + 2;
    }
}

ScriptCommand OpenerOf(std::string_view line) {
    // Exactly one space and the brace must end the line. The size test comes first because on a
    // shorter line size() - 2 would wrap around and substr would throw.
    if (line.size() < 3 || line.substr(line.size() - 2) != " {") {
        return ScriptCommand::None;
    }
    const std::string_view word = line.substr(0, line.size() - 2);
    for (const Opener& o : kOpeners) {
        if (EqualsNoCaseCp1252(word, o.name)) {
            return o.command;
        }
    }
    return ScriptCommand::None;
}

std::string_view CommandName(ScriptCommand command) {
    for (const Opener& o : kOpeners) {
        if (o.command == command) {
            return o.name;
        }
    }
    return {};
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
        default:
            return false;
    }
}

std::int64_t FirstArgumentIndex(ScriptCommand command) {
    return command == ScriptCommand::Delete ? 2 : 0;
}

std::int64_t NextArgumentIndex(ScriptCommand command, std::int64_t index) {
    // Copy counts 0, 2, 3, 4; AddLine 0, 1, 2; Delete, which starts at 2, goes on with 3.
    return index + ((index == 0 && SkipsArgumentOne(command)) ? 2 : 1);
}

std::optional<std::string_view> ArgumentTextOf(std::string_view line) {
    const std::size_t begin = line.find_first_not_of(' ');
    if (begin == std::string_view::npos || line[begin] == '#' || line[begin] == ';') {
        return std::nullopt;
    }
    std::string_view arg = line.substr(begin, line.find_last_not_of(' ') + 1 - begin);
    // Spaces were cut before tabs, so a space behind a leading tab stays, and a tab before "#"
    // makes the line an argument instead of a comment. With tabs alone the search gives npos; min
    // turns that into the full length, and the result is an empty argument, not nothing.
    arg.remove_prefix(std::min(arg.find_first_not_of('\t'), arg.size()));
    return arg;
}

ScriptOutline ReadScript(std::string_view script) {
    ScriptOutline outline;
    const std::vector<std::string_view> lines = SplitScriptLines(script);
    outline.LineCount = lines.size();
    ScriptBlock* open = nullptr;
    std::int64_t index = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t number = i + 1;
        if (line == "}") {
            if (open != nullptr) {
                open->CloseLine = number;
            }
            open = nullptr;
            index = 0;
            continue;
        }
        if (const ScriptCommand command = OpenerOf(line); command != ScriptCommand::None) {
            outline.Blocks.push_back(ScriptBlock{command, number, 0, {}, {}});
            // Taken anew after each push_back, which may move the blocks and leave an older
            // pointer dangling.
            open = &outline.Blocks.back();
            index = FirstArgumentIndex(command);
            continue;
        }
        // No continue here: the line is noted and then still filed as an argument or as a line
        // outside, so it can stand in two lists.
        if (OpenerWord(line)) {
            outline.UnknownOpeners.push_back({number, std::string(line)});
        }
        const std::optional<std::string_view> text = ArgumentTextOf(line);
        if (!text) {
            const std::string_view t = Trimmed(line, " ");
            if (open != nullptr && !t.empty()) {
                open->Comments.push_back({number, std::string(line)});
            }
            continue;
        }
        // There is a text, so the line is not empty and front() is valid. The colon counts only in
        // the first column and outside a block: " :x" goes to Outside, and ":x" in a block is an
        // argument.
        if (open != nullptr) {
            open->Arguments.push_back({number, index, std::string(*text)});
            index = NextArgumentIndex(open->Command, index);
        } else if (line.front() == ':') {
            outline.Labels.push_back({number, std::string(line.substr(1))});
        } else {
            outline.Outside.push_back({number, std::string(line)});
        }
    }
    return outline;
}

bool LooksLikeOpener(std::string_view line) {
    return OpenerWord(line).has_value();
}

bool UnknownCommands::IsUnknown(std::string_view line, ScriptCommand opened,
                                const std::optional<std::string_view>& argument, bool blockOpen) {
    if (line == "}" || opened != ScriptCommand::None) {
        inBody_ = false;
        return false;
    }
    // inBody_ outlives these lines. "Kopie {" is reported and sets it, "a.txt" after it is passed
    // over, "}" clears it, and a following "foo" is reported again. The argument test must stay
    // before front(), which needs a line that is not empty.
    if (blockOpen || inBody_ || !argument || line.front() == ':') {
        return false;
    }
    inBody_ = LooksLikeOpener(line);
    return true;
}

ScriptCommand ProbableCommand(std::string_view line) {
    const std::optional<std::string_view> word = OpenerWord(line);
    if (!word) {
        return ScriptCommand::None;
    }
    const std::string lower = LowerCp1252(*word);
    // Whole words only, and before the distance search: "kopie" is 3 edits from "copy", too far
    // for the loop below.
    for (const Opener& o : kGermanWords) {
        if (lower == o.name) {
            return o.command;
        }
    }
    ScriptCommand best = ScriptCommand::None;
    // With the strict comparison a start of 3 admits distances 0 to 2. "cove {" is 2 from Copy and
    // 1 from Move, so Move replaces Copy.
    std::size_t bestDistance = 3;
    for (const Opener& o : kOpeners) {
        const std::size_t d = Distance(lower, LowerCp1252(o.name));
        if (d < bestDistance) {
            best = o.command;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace skav
