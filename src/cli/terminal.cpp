/*
 * Converts between the terminal's UTF-8 and the core's cp1252, strips control characters from text
 * to be shown, and draws a progress line. Out and Err convert but strip nothing, so text from
 * outside must go through Shown or ShownLines first. ProgressLine remembers the last percentage
 * drawn, which lets Show skip needless redraws.
 */
#include "cli/terminal.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "core/error.h"
#include "core/platform/codepage.h"

namespace skav::cli {

std::string Arg(std::string_view utf8) {
    return Utf8ToCp1252(utf8);
}

std::string PasswordArg(std::string_view utf8) {
    if (const auto c = FirstCharacterOutsideCp1252(utf8)) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*c));
        std::string shown;
        AppendUtf8(shown, *c);
        throw InputError("--password: the character \"" + shown + "\" (" + code +
                         ") is not in Windows-1252; choose a password without it");
    }
    return Utf8ToCp1252(utf8);
}

void Out(std::string_view cp1252) {
    const std::string text = Cp1252ToUtf8(cp1252);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // stdout may be buffered; flushing keeps its text in order with what goes to stderr.
    std::fflush(stdout);
}

void Err(std::string_view cp1252) {
    const std::string text = Cp1252ToUtf8(cp1252);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

std::string Shown(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size());
    for (const char c : cp1252) {
        const auto u = static_cast<unsigned char>(c);
        // The five bytes cp1252 leaves undefined map to C1 controls.
        const bool control =
            IsControlByte(u) || u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D;
        if (!control) {
            out += c;
        }
    }
    return out;
}

std::string ShownLines(std::string_view cp1252) {
    std::string out;
    std::size_t pos = 0;
    while (pos <= cp1252.size()) {
        // min turns "not found" into the text's size, so the last line needs no break. In "a\r\nb"
        // the first line ends at 1 and the next starts at 3, past both bytes.
        const std::size_t end = std::min(cp1252.find_first_of("\r\n", pos), cp1252.size());
        out += Shown(cp1252.substr(pos, end - pos));
        if (end == cp1252.size()) {
            break;
        }
        out += '\n';
        pos = end + (cp1252.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return out;
}

std::string ShownUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto u = static_cast<unsigned char>(utf8[i]);
        if (IsControlByte(u)) {
            continue;
        }
        // A C1 control is two bytes here, C2 and then 80 to 9F, and both must go. The second byte
        // cannot be judged alone: the euro sign, E2 82 AC, holds an 82 that has to stay.
        if (u == 0xC2 && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {  // U+0080..U+009F
                ++i;
                continue;
            }
        }
        out += utf8[i];
    }
    return out;
}

bool StderrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

bool StdoutIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

void ProgressLine::Show(long long value, long long max) {
    if (!StderrIsTerminal() || max <= 0) {
        return;
    }
    // Whole percents only: 1 and 2 of 300 both give 0, so the second is not drawn. Expects value
    // between 0 and max, which keeps the bar within its width.
    const int percent = static_cast<int>(value * 100 / max);
    if (percent == lastPercent_) {
        return;
    }
    lastPercent_ = percent;
    constexpr int kWidth = 30;
    // At 42 percent this is 12, giving 12 marks and 18 spaces; the leading "\r" draws over the
    // previous bar.
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", label_.c_str(), filled,
                 "##############################", kWidth - filled, "", percent);
    std::fflush(stderr);
    drawn_ = true;
}

// A second call prints no further newline, and the reset to -1 lets the same object draw again
// from 0.
void ProgressLine::Done() {
    if (drawn_) {
        std::fputc('\n', stderr);
        drawn_ = false;
    }
    lastPercent_ = -1;
}

}  // namespace skav::cli
