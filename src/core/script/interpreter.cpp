/*
 * Drives a script line by line: RunInstallScript splits the text and passes lines that no jump
 * skips to RunLine, which opens or ends a block or hands an argument to Dispatch. ScriptState
 * carries what the lines share: the open command, the argument index, kept arguments, the jump and
 * edits not yet written. Handlers only set up a jump; SkipForJump carries it out once the block
 * has closed. Edits still held when a block ends are made by FinishBlock, or by the catch in
 * RunInstallScript after an error.
 */
#include "core/script/interpreter.h"

#include <exception>

#include "core/img/img_tool.h"
#include "core/platform/codepage.h"
#include "core/script/commands.h"
#include "core/script/line_edit.h"
#include "core/script/script_host.h"
#include "core/script/script_reader.h"

namespace skav {
namespace {

// JumpCondition is set because SkipForJump picks the label by it; a false left by an earlier
// IfExistGoto would otherwise select LabelIfFalse.
void HandleGoto(ScriptState& s, std::int64_t index, const std::string& text) {
    if (index == 0) {
        s.LabelIfTrue = text;
        s.JumpCondition = true;
        s.JumpPending = true;
    }
}

// Argument 0 is the kind (kept in FirstArg, lower case), 1 the path (in
// SecondArg); from 2 on the test and the labels, by kind.
void HandleIfExistGoto(ScriptState& s, ScriptEnvironment& env, std::int64_t index,
                       const std::string& text) {
    if (index == 0) {
        s.JumpCondition = false;
        s.FirstArg = LowerCp1252(text);
        return;
    }
    const std::string& kind = s.FirstArg;
    if (kind == "file") {
        // The jump is pending from here on, yet the false label at index 3 still counts, because
        // no line is skipped while the block is open.
        if (index == 2) {
            s.SecondArg = env.ResolveGamePath(s.SecondArg);
            s.JumpCondition = env.ExistsAsWritten(s.SecondArg);
            s.LabelIfTrue = text;
            s.JumpPending = true;
        } else if (index == 3) {
            s.LabelIfFalse = text;
        }
    } else if (kind == "img" || kind == "line") {
        // The text to look for takes index 2, so both labels move one place on. The arguments
        // "line", "a.txt", "x", "yes", "no" jump to "yes" if a.txt has a line matching x, else to
        // "no".
        if (index == 2) {
            const std::string path = env.ResolveGamePath(s.SecondArg);
            if (kind == "img") {
                s.JumpCondition = ArchiveHasEntry(env, path, text);
            } else {
                const auto native = env.Native(path);
                // Unlike the kind "file", a path that is not found is an error here and not a
                // false test.
                if (!native) {
                    Fail("Datei nicht gefunden: " + env.Shown(path));
                }
                s.JumpCondition = ExistsInFile(*native, text, env.Fs());
            }
        } else if (index == 3) {
            s.LabelIfTrue = text;
            s.JumpPending = true;
        } else if (index == 4) {
            s.LabelIfFalse = text;
        }
    }
}

void Dispatch(ScriptState& s, ScriptEnvironment& env, const std::string& text) {
    const std::int64_t index = s.ArgIndex;
    // Argument 1 is kept for handlers that need it once a later argument arrives. For Delete and
    // the commands named by SkipsArgumentOne it goes to the handler like the other arguments.
    if (index == 1 && !SkipsArgumentOne(s.Command) && s.Command != ScriptCommand::Delete) {
        s.SecondArg = text;
        return;
    }
    switch (s.Command) {
        case ScriptCommand::None:
            return;
        case ScriptCommand::AddLine:
        case ScriptCommand::RemoveLine:
        case ScriptCommand::ReplaceLine:
            HandleLineEdit(s, env, index, text);
            return;
        case ScriptCommand::AddIMG:
        case ScriptCommand::RemoveIMG:
        case ScriptCommand::ReplaceIMG:
        case ScriptCommand::RebuildIMG:
            HandleArchiveCommand(s, env, index, text);
            return;
        case ScriptCommand::IfExistGoto:
            HandleIfExistGoto(s, env, index, text);
            return;
        case ScriptCommand::Goto:
            HandleGoto(s, index, text);
            return;
        default:
            HandleFileCommand(s, env, index, text);
            return;
    }
}

// Label search while a jump is pending and no block is open. True when the
// line is to be skipped.
bool SkipForJump(ScriptState& s, std::string_view line) {
    // An empty true label drops the jump, whatever JumpCondition says, and the line runs as usual.
    if (s.LabelIfTrue.empty()) {
        s.JumpPending = false;
        return false;
    }
    const std::string& target = s.JumpCondition ? s.LabelIfTrue : s.LabelIfFalse;
    // The label line is skipped too, so it does not reach RunLine as a command. With a false
    // condition and no false label, target is empty and only a line ":" ends the search.
    if (EqualsNoCaseCp1252(line, ":" + target)) {
        s.JumpPending = false;
        s.LabelIfTrue.clear();
        s.LabelIfFalse.clear();
    }
    return true;
}

// Where an error met now belongs.
struct Place {
    std::size_t Line = 0;
    ScriptCommand Command = ScriptCommand::None;
};

// Writes back the text file of a line edit block that ends; a failure
// belongs to the block's opener line.
void FinishTextEdits(ScriptState& s, ScriptEnvironment& env) {
    if (s.PendingEdit) {
        if (auto failed = FlushPendingText(env, s.PendingEdit)) {
            ReportContinuing(s, env,
                             {ScriptErrorGrade::EditFailed, s.BlockLine, s.Command, *failed});
        }
    }
}

// The edits a block made in memory, made when it ends. What fails here
// belongs to the block's opener line.
void FinishBlock(ScriptState& s, ScriptEnvironment& env, Place& at) {
    // Set before the edits are made, so that an exception out of FinishArchiveEdits is charged to
    // the opener line and not to the line being read.
    at = {s.BlockLine, s.Command};
    FinishTextEdits(s, env);
    FinishArchiveEdits(s, env);
}

void RunLine(ScriptState& s, ScriptEnvironment& env, std::string_view line, Place& at) {
    const ScriptCommand opened = OpenerOf(line);
    const std::optional<std::string_view> arg =
        line == "}" || opened != ScriptCommand::None ? std::nullopt : ArgumentTextOf(line);
    // A yes from IsUnknown requires argument text, as *arg is read right after. The line then
    // leaves the open block and its argument index as they were.
    if (s.Unknown.IsUnknown(line, opened, arg, s.Command != ScriptCommand::None)) {
        ReportContinuing(
            s, env,
            {ScriptErrorGrade::Skipped, s.Line, ScriptCommand::None, UnknownCommandMessage(*arg)});
        return;
    }
    // An opener also ends the block before it, so a missing "}" does not lose edits. This must
    // come before s.Command and s.BlockLine change, since finishing reads the old values.
    if (line == "}" || opened != ScriptCommand::None) {
        FinishBlock(s, env, at);
    }
    at = {s.Line, s.Command};
    if (line == "}") {
        s.Command = ScriptCommand::None;
        s.ArgIndex = 0;
        return;
    }
    if (opened != ScriptCommand::None) {
        s.Command = opened;
        s.ArgIndex = FirstArgumentIndex(opened);
        s.BlockLine = s.Line;
        return;
    }
    if (!arg) {
        return;  // a comment
    }
    const std::string text(*arg);
    const ScriptCommand command = s.Command;
    Dispatch(s, env, text);
    // Comment lines return earlier and so do not shift the index of the arguments after them.
    s.ArgIndex = NextArgumentIndex(command, s.ArgIndex);
}

}  // namespace

// The host is told before the error is moved into Errors, as its message may be gone afterwards.
void ReportContinuing(ScriptState& s, ScriptEnvironment& env, ScriptError error) {
    env.Host->ReportError(error);
    s.Errors.push_back(std::move(error));
}

std::optional<ScriptError> ScriptResult::FirstError() const {
    if (!Errors.empty()) {
        return Errors.front();
    }
    return StopError;
}

ScriptResult RunInstallScript(std::string_view script, ScriptEnvironment& env,
                              std::stop_token stop) {
    ScriptState state;
    ScriptResult result;
    ScriptHost& host = *env.Host;
    Place at;
    try {
        const std::vector<std::string_view> lines = SplitScriptLines(script);
        ProgressModel& bar = host.ModProgress();
        // The cast comes before the subtraction, so a count of zero would give -1 and not a
        // wrapped size_t.
        bar.SetMax(static_cast<std::int64_t>(lines.size()) - 1);
        bar.SetValue(0);
        for (std::string_view line : lines) {
            if (stop.stop_requested()) {
                result.Cancelled = true;
                break;
            }
            // Skipped lines count as well, so an error names the line of the script text.
            ++state.Line;
            state.Unpacked = false;
            if (state.Command == ScriptCommand::None && state.JumpPending &&
                SkipForJump(state, line)) {
                continue;
            }
            RunLine(state, env, line, at);
            host.ProcessEvents();
            bar.SetValue(bar.Value() + 1);
        }
        // Reached at the end of the script and after a stop request, for a block without its "}".
        // Inside the try, a failure here still becomes StopError.
        FinishBlock(state, env, at);
    } catch (const std::exception& e) {
        const bool refused = dynamic_cast<const AccessDenied*>(&e) != nullptr;
        // FinishBlock is not used here: it would overwrite `at`, which still names the line that
        // failed.
        FinishTextEdits(state, env);
        // The lines of the open block before the one that failed are made,
        // as they were before it; the first error is the one reported.
        try {
            FinishArchiveEdits(state, env);
        } catch (const std::exception&) {
        }
        result.StopError =
            ScriptError{refused ? ScriptErrorGrade::Refused : ScriptErrorGrade::Stopped, at.Line,
                        at.Command, e.what()};
        // Comes after the last edits, so the notice follows what the script changed.
        env.Fs().ScriptStopped();
        host.ReportError(*result.StopError);
    }
    result.Errors = std::move(state.Errors);
    return result;
}

}  // namespace skav
