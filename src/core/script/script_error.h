#pragma once
// An error an install script met, as a value: how grave it is, where it
// stands and what happened.
//
// Shown to people as "Zeile 12 (AddIMG): " + message; without a command (an
// unknown command's line) as "Zeile 7: " + message, and without a line (the
// script as a whole) as the message alone.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/script/script_command.h"

namespace skav {

enum class ScriptErrorGrade : std::uint8_t {
    EditFailed,  // a text edit failed; the script goes on
    Skipped,     // a line the interpreter does not know was skipped; the script goes on
    Stopped,     // the rest of the script is abandoned
    Refused,     // the guard refused a change outside the allowed folders; the script stops
};

struct ScriptError {
    ScriptErrorGrade Grade = ScriptErrorGrade::Stopped;
    std::size_t Line = 0;  // 1-based script line; 0 when it belongs to no line
    ScriptCommand Command = ScriptCommand::None;
    std::string Message;  // German, UTF-8: names the file and the reason

    bool StopsScript() const {
        return Grade == ScriptErrorGrade::Stopped || Grade == ScriptErrorGrade::Refused;
    }
    bool operator==(const ScriptError&) const = default;
};

// "Zeile 12 (AddIMG): message" (see above). UTF-8.
std::string ErrorText(const ScriptError& error);

// The grade's name in machine-readable output: "editFailed", "skipped",
// "stopped", "refused".
std::string_view GradeName(ScriptErrorGrade grade);

// The message for an unknown command `text` (cp1252), which was skipped.
std::string UnknownCommandMessage(std::string_view text);

}  // namespace skav
