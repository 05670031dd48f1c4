/*
 * Turns script errors into German UTF-8 text for people and into fixed grade names for
 * machine-readable output.
 */
#include "core/script/script_error.h"

#include "core/platform/codepage.h"
#include "core/script/script_reader.h"

namespace skav {

std::string ErrorText(const ScriptError& e) {
    if (e.Line == 0) {
        return e.Message;
    }
    std::string text = "Zeile " + std::to_string(e.Line);
    if (e.Command != ScriptCommand::None) {
        text += " (" + std::string(CommandName(e.Command)) + ")";
    }
    return text + ": " + e.Message;
}

std::string_view GradeName(ScriptErrorGrade grade) {
    switch (grade) {
        case ScriptErrorGrade::EditFailed:
            return "editFailed";
        case ScriptErrorGrade::Skipped:
            return "skipped";
        case ScriptErrorGrade::Stopped:
            return "stopped";
        case ScriptErrorGrade::Refused:
            return "refused";
    }
    // Reached only by a value outside the four enumerators, which is then named as a stop.
    return "stopped";
}

// The text is masked while still cp1252, then converted. The last literal is split because the
// \xBC escape would otherwise take the following "be" as further hex digits.
std::string UnknownCommandMessage(std::string_view text) {
    // Control bytes of the line are not shown.
    return "unbekannter Befehl \xE2\x80\x9E" + Cp1252ToUtf8(ControlBytesMasked(text)) +
           "\xE2\x80\x9C, die Zeile wird \xC3\xBC"
           "bersprungen";
}

}  // namespace skav
