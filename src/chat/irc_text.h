#pragma once
// Pure functions on IRC protocol lines (no socket in sight). A line is the text
// between two line ends; inside the chat it is UTF-8.
//
// A server line looks like
//   :nick!ident@host COMMAND param1 param2 :trailing text
// Word 0 is the prefix, word 1 the command or three-digit reply, word 2 the
// first parameter. Words are split at every single space, so two spaces in a
// row give an empty word; a "tail" keeps the spaces of the rest of the line.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skav::chat {

std::vector<std::string> SplitWords(std::string_view line);

// The line after its first `spaces` spaces (which the tail does not hold);
// nothing when the line has fewer spaces.
std::optional<std::string> TailAfterSpace(std::string_view line, int spaces);

// The text without one leading colon. Servers may put a colon in front of the
// last parameter of any line, so every value taken from a line goes through
// this.
std::string DropColon(std::string_view text);

// Parts of a prefix word ":nick!ident@host"; a missing part is empty. For a
// server's prefix (":irc.example.net") the nick is the server name.
std::string PrefixNick(std::string_view word);
std::string PrefixIdent(std::string_view word);
std::string PrefixHost(std::string_view word);

// Lower case as IRC servers fold nicks and channel names (ASCII letters).
std::string LowerIrc(std::string_view text);
// Nicks and channel names compare without regard to case on IRC.
bool SameIrcName(std::string_view a, std::string_view b);

// The wildcard match of a ban mask: "*" any run, "?" any one character, "#"
// one digit, "[...]" one character of the list (ranges with "-", a leading "!"
// negates). A mask with an unclosed "[" counts as matching. Case sensitive;
// callers lower both sides.
bool MaskMatches(std::string_view text, std::string_view mask);

// Removes CR, LF and NUL: inside a parameter they would end the protocol line
// and start another.
std::string StripLineBreaks(std::string_view text);

// Cuts UTF-8 text into pieces of at most `maxBytes` bytes, never inside a
// character. Empty text gives one empty piece.
std::vector<std::string> SplitUtf8(std::string_view text, std::size_t maxBytes);

// Server bytes of one line as UTF-8: kept when they are UTF-8, else read as
// cp1252 (what older clients send).
std::string DecodeLine(std::string_view bytes);

// Cuts a byte stream into lines. Reads end anywhere, also inside a line: the
// unfinished piece waits for the next arrival. CR LF, lone LF and lone CR end a
// line; empty lines are skipped. A piece that grows past kMaxPiece without a
// line end is dropped up to the next line end (a line is at most 512 bytes, a
// tagged one 8 KiB), so a misbehaving server cannot fill the memory.
class LineFramer {
public:
    static constexpr std::size_t kMaxPiece = 16 * 1024;

    std::vector<std::string> Feed(std::string_view bytes);
    void Reset();
    const std::string& Pending() const { return piece_; }

private:
    std::string piece_;
    bool discarding_ = false;
};

}  // namespace skav::chat
