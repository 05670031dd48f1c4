/*
 * Splits and compares the text of IRC lines, matches ban masks, and turns the bytes of a
 * connection into lines. LineFramer is the one part that keeps state between calls: it holds the
 * unfinished line until its end arrives. Mask matching runs in two steps, ParseMask building a
 * token list that MaskMatches then walks with TokenTakes. The rest works on its arguments alone
 * and returns new strings.
 */
#include "chat/irc_text.h"

#include "core/platform/codepage.h"

namespace skav::chat {

std::vector<std::string> SplitWords(std::string_view line) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (true) {
        const std::size_t space = line.find(' ', start);
        if (space == std::string_view::npos) {
            // Reached even for an empty line, so the result holds at least one word and callers
            // may use its first or last element unchecked.
            words.emplace_back(line.substr(start));
            return words;
        }
        words.emplace_back(line.substr(start, space - start));
        start = space + 1;
    }
}

// Walks past one space per round: "a b c" with 1 gives "b c", and with 0 the whole line comes
// back.
std::optional<std::string> TailAfterSpace(std::string_view line, int spaces) {
    std::size_t pos = 0;
    for (int i = 0; i < spaces; ++i) {
        const std::size_t space = line.find(' ', pos);
        if (space == std::string_view::npos) {
            return std::nullopt;
        }
        pos = space + 1;
    }
    return std::string(line.substr(pos));
}

std::string DropColon(std::string_view text) {
    if (!text.empty() && text.front() == ':') {
        text.remove_prefix(1);
    }
    return std::string(text);
}

std::string PrefixNick(std::string_view word) {
    // Without a "!" find returns npos, which substr takes as "up to the end", so a server name is
    // kept whole.
    return DropColon(word.substr(0, word.find('!')));
}

std::string PrefixIdent(std::string_view word) {
    // The part after "@" is cut off first, so a "!" in the host is not taken for the one that ends
    // the nick.
    const std::string_view beforeAt = word.substr(0, word.find('@'));
    const std::size_t bang = beforeAt.find('!');
    if (bang == std::string_view::npos) {
        return {};
    }
    const std::string_view rest = beforeAt.substr(bang + 1);
    return std::string(rest.substr(0, rest.find('!')));
}

std::string PrefixHost(std::string_view word) {
    const std::size_t at = word.find('@');
    if (at == std::string_view::npos) {
        return {};
    }
    const std::string_view rest = word.substr(at + 1);
    return std::string(rest.substr(0, rest.find('@')));
}

std::string LowerIrc(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool SameIrcName(std::string_view a, std::string_view b) {
    // Folding changes no length, so unequal sizes settle the answer without building two lowered
    // copies.
    return a.size() == b.size() && LowerIrc(a) == LowerIrc(b);
}

namespace {

// One element of a mask: a literal byte, "?", "#", "*" or a bracket list.
struct MaskToken {
    enum Kind { Literal, AnyOne, Digit, AnyRun, List };
    explicit MaskToken(Kind k, char c = 0) : kind(k), literal(c) {}
    Kind kind;
    char literal;
    bool negate = false;
    std::string set;  // pairs of (low, high) bytes
};

// Turns the mask into tokens, one per element. Returns false at an unclosed "[", with the tokens
// read so far left in the list.
bool ParseMask(std::string_view mask, std::vector<MaskToken>& tokens) {
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const char c = mask[i];
        if (c == '*') {
            tokens.emplace_back(MaskToken::AnyRun);
        } else if (c == '?') {
            tokens.emplace_back(MaskToken::AnyOne);
        } else if (c == '#') {
            tokens.emplace_back(MaskToken::Digit);
        } else if (c == '[') {
            const std::size_t close = mask.find(']', i + 1);
            if (close == std::string_view::npos) {
                return false;
            }
            MaskToken t(MaskToken::List);
            std::string_view body = mask.substr(i + 1, close - i - 1);
            if (!body.empty() && body.front() == '!') {
                t.negate = true;
                body.remove_prefix(1);
            }
            for (std::size_t k = 0; k < body.size(); ++k) {
                // A range needs a character on both sides of the "-"; at either end of the list it
                // stands for itself. "a-f0" is stored as the pairs (a,f) and (0,0).
                if (k + 2 < body.size() && body[k + 1] == '-') {
                    t.set += body[k];
                    t.set += body[k + 2];
                    k += 2;
                } else {
                    t.set += body[k];
                    t.set += body[k];
                }
            }
            tokens.push_back(std::move(t));
            // The loop's own increment then steps past the bracket.
            i = close;
        } else {
            tokens.emplace_back(MaskToken::Literal, c);
        }
    }
    return true;
}

bool TokenTakes(const MaskToken& t, char c) {
    switch (t.kind) {
        case MaskToken::Literal:
            return t.literal == c;
        case MaskToken::AnyOne:
            return true;
        case MaskToken::Digit:
            return c >= '0' && c <= '9';
        case MaskToken::List: {
            // Compared as unsigned bytes: where char is signed, bytes from 0x80 up would otherwise
            // sort below ASCII and fall out of their ranges.
            const auto u = static_cast<unsigned char>(c);
            bool in = false;
            for (std::size_t k = 0; k + 1 < t.set.size(); k += 2) {
                const auto lo = static_cast<unsigned char>(t.set[k]);
                const auto hi = static_cast<unsigned char>(t.set[k + 1]);
                if (u >= lo && u <= hi) {
                    in = true;
                    break;
                }
            }
            // An empty list "[]" therefore takes no character, and "[!]" takes any.
            return in != t.negate;
        }
        // A run has no fixed length, so MaskMatches deals with it before it asks here.
        case MaskToken::AnyRun:
            break;
    }
    return false;
}

}  // namespace

bool MaskMatches(std::string_view text, std::string_view mask) {
    std::vector<MaskToken> tokens;
    if (!ParseMask(mask, tokens)) {
        return true;
    }
    // Greedy match with one backtrack point per star: linear in practice,
    // never exponential.
    std::size_t t = 0;
    std::size_t p = 0;
    std::size_t starToken = std::string::npos;
    std::size_t starText = 0;
    while (t < text.size()) {
        if (p < tokens.size() && tokens[p].kind == MaskToken::AnyRun) {
            // The star first takes nothing. On a later mismatch it takes one more character and
            // matching restarts behind it: "abcbd" against "*bd" fails with the star ending at 0,
            // 1 and 2, and matches at 3, where "bd" is left.
            starToken = p++;
            starText = t;
        } else if (p < tokens.size() && TokenTakes(tokens[p], text[t])) {
            ++p;
            ++t;
        } else if (starToken != std::string::npos) {
            p = starToken + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    // The text is used up: stars left over match an empty run, while any other token left means no
    // match.
    while (p < tokens.size() && tokens[p].kind == MaskToken::AnyRun) {
        ++p;
    }
    return p == tokens.size();
}

std::string StripLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n' && c != '\0') {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> SplitUtf8(std::string_view text, std::size_t maxBytes) {
    std::vector<std::string> pieces;
    if (maxBytes < 4) {
        maxBytes = 4;  // room for the longest character
    }
    while (text.size() > maxBytes) {
        // The loop runs only while text is longer than maxBytes, so text[cut] exists; it is the
        // byte that would begin the next piece. With a limit of 4, "abcé" (5 bytes) has the second
        // byte of "é" there, so the cut moves back to 3.
        std::size_t cut = maxBytes;
        // Step back over continuation bytes (10xxxxxx) to a character start.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        if (cut == 0) {
            // This also keeps the loop going forward, as a cut of 0 would remove nothing.
            cut = maxBytes;  // not UTF-8 at all: cut anywhere
        }
        pieces.emplace_back(text.substr(0, cut));
        text.remove_prefix(cut);
    }
    pieces.emplace_back(text);
    return pieces;
}

// The line is judged as a whole: one invalid sequence makes all of it read as cp1252. Pass
// complete lines, since a read that ends inside a character would look invalid.
std::string DecodeLine(std::string_view bytes) {
    if (IsValidUtf8(bytes)) {
        return std::string(bytes);
    }
    return Cp1252ToUtf8(bytes);
}

std::vector<std::string> LineFramer::Feed(std::string_view bytes) {
    std::vector<std::string> lines;
    for (char c : bytes) {
        if (c == '\r' || c == '\n') {
            // In CR LF the CR delivers the line and the LF finds an empty piece, so no empty line
            // comes out.
            if (!piece_.empty() && !discarding_) {
                lines.push_back(std::move(piece_));
            }
            // A moved-from string has unspecified content, so it is cleared before the next line
            // is collected.
            piece_.clear();
            discarding_ = false;
        } else if (!discarding_) {
            piece_ += c;
            if (piece_.size() > kMaxPiece) {
                piece_.clear();
                // The rest of the overlong line is ignored until its end, so its tail cannot pass
                // for a line of its own.
                discarding_ = true;
            }
        }
    }
    return lines;
}

// Clears the discarding state as well, or the first line of a new stream would be lost after an
// overlong one.
void LineFramer::Reset() {
    piece_.clear();
    discarding_ = false;
}

}  // namespace skav::chat
