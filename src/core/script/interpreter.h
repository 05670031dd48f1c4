#pragma once
// The install script interpreter, RunInstallScript.
//
// A script is cp1252 text whose lines end at CR LF. It is a flat sequence of
// blocks: an opener line ("AddLine {", "Copy {", ... compared with the whole
// line, ignoring case), argument lines and a closing "}". Argument lines lose
// their leading and trailing spaces; an empty one, or one starting with "#"
// or ";", is a comment; then leading tabs go and the rest is the argument
// text, handed to the open block with its index. `Goto` and `IfExistGoto` set
// up a forward jump: while no block is open, lines are skipped until one reads
// ":" + label (ignoring case).
//
// The first run-time error abandons the rest of the script; a failed text
// edit, or an unknown command skipped, does not. Each error is a ScriptError
// with the line it belongs to (the opener line for what a block makes when it
// ends) and is handed to the host's error hook (ScriptHost::ReportError) as it
// happens.
//
// A stop request is honoured before each line: the edits of the open block
// are made as when the script stops on an error (each one whole, with its
// journal records), and the rest of the script is left out.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/script/script_env.h"
#include "core/script/script_reader.h"
#include "core/script/script_state.h"

namespace skav {

struct ScriptResult {
    // The error that abandoned the rest of the script, if one did.
    std::optional<ScriptError> StopError;
    // The errors the script went on after (failed text edits, skipped
    // lines), in order.
    std::vector<ScriptError> Errors;
    // A stop request ended the script before its end.
    bool Cancelled = false;

    bool Stopped() const { return StopError.has_value(); }
    bool Clean() const { return !StopError && Errors.empty(); }
    // The first error the script met, or nothing for a clean run.
    std::optional<ScriptError> FirstError() const;
};

// Runs `script` against `env` until its end or until `stop` is requested.
// Never throws for what happens inside.
ScriptResult RunInstallScript(std::string_view script, ScriptEnvironment& env,
                              std::stop_token stop);

}  // namespace skav
