#pragma once
// What the command-line tool shows a person: core text is cp1252, the terminal
// speaks UTF-8.

#include <string>
#include <string_view>

namespace skav::cli {

// Arguments arrive as UTF-8; the core wants cp1252.
std::string Arg(std::string_view utf8);

// A --password argument in cp1252. A character that cp1252 lacks is a usage
// error (skav::InputError naming it): replacing it would let two different
// passwords give the same key.
std::string PasswordArg(std::string_view utf8);

// Writes cp1252 text as UTF-8 (no newline added).
void Out(std::string_view cp1252);
void Err(std::string_view cp1252);

// Text that came from a pack, a script or a journal, for the terminal: control
// characters (C0, DEL and C1, which start escape sequences that could retitle
// the window or clear the screen) are dropped, so the text cannot steer it.
// Shown takes and gives cp1252, ShownUtf8 UTF-8.
std::string Shown(std::string_view cp1252);
std::string ShownUtf8(std::string_view utf8);
// Shown, line by line: each line break (CR LF, LF or CR) becomes one "\n", so
// a text of several lines (the failed mods of an install) stays several lines.
std::string ShownLines(std::string_view cp1252);

// True when standard error is a terminal (progress bars are drawn only then).
bool StderrIsTerminal();
// True when standard output is a terminal.
bool StdoutIsTerminal();

// Draws "label [#####     ] 42%" on stderr when it is a terminal; Done() ends the line.
class ProgressLine {
public:
    explicit ProgressLine(std::string label) : label_(std::move(label)) {}
    void Show(long long value, long long max);
    void Done();

private:
    std::string label_;
    int lastPercent_ = -1;
    bool drawn_ = false;
};

}  // namespace skav::cli
