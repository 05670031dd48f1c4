/*
 * Turns a wildcard pattern into a flat list of tokens once, then runs that list over lines with
 * one backtrack point. The constructor lower-cases the pattern and Matches lower-cases each line
 * the same way, so the steps between compare plain bytes or, for sets, Unicode values. A malformed
 * pattern only leaves a message in error_ while parsing; Matches turns it into an exception before
 * it looks at the line. Set tokens hold an index into sets_, so both vectors must stay in step.
 */
#include "core/script/line_matches.h"

#include <array>

#include "core/error.h"
#include "core/platform/codepage.h"

namespace skav {
namespace {

// Unicode value of each cp1252 byte: ranges in a list compare these.
const std::array<std::uint32_t, 256>& CodePoints() {
    // Built on the first call and kept. Each byte goes through its UTF-8 form, which has at most
    // three bytes for cp1252: the euro sign, byte 0x80, becomes E2 82 AC and decodes to 0x2000 +
    // 0x80 + 0x2C = 0x20AC, so it sorts above every Latin-1 letter.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const std::string u = Cp1252ToUtf8(std::string(1, static_cast<char>(b)));
            const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(u[i]); };
            std::uint32_t cp = byte(0);
            if (u.size() == 2) {
                cp = ((cp & 0x1F) << 6) | (byte(1) & 0x3F);
            } else if (u.size() == 3) {
                cp = ((cp & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
            }
            t[static_cast<std::size_t>(b)] = cp;
        }
        return t;
    }();
    return table;
}

std::uint32_t CodePoint(char c) {
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    return CodePoints()[static_cast<unsigned char>(c)];
}

}  // namespace

LinePattern::LinePattern(std::string_view pattern) : lowered_(LowerCp1252(pattern)) {
    const std::string_view p = lowered_;
    std::size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        if (c == '*') {
            // Runs of "*" are one "*"; that keeps the matcher's backtracking small.
            if (tokens_.empty() || tokens_.back().kind != Kind::Star) {
                tokens_.push_back(Token{Kind::Star});
            }
            ++i;
        } else if (c == '?') {
            tokens_.push_back(Token{Kind::Any});
            ++i;
        } else if (c == '#') {
            tokens_.push_back(Token{Kind::Digit});
            ++i;
        } else if (c == '[') {
            // The first "]" after the "[" ends the list, so a list can't hold "]" itself: "[]a]"
            // reads as the empty list followed by the literals "a" and "]".
            const std::size_t close = p.find(']', i + 1);
            if (close == std::string_view::npos) {
                error_ = "invalid pattern (\"[\" never closed): " + Cp1252ToUtf8(pattern);
                tokens_.clear();
                return;
            }
            std::string_view list = p.substr(i + 1, close - i - 1);
            i = close + 1;
            if (list.empty()) {
                continue;  // "[]" stands for the empty text
            }
            Token t{Kind::Set};
            // Only a leading "!" negates. "[!]" leaves no ranges, so the set contains nothing and
            // its negation takes any one character.
            if (list.front() == '!') {
                t.negated = true;
                list.remove_prefix(1);
            }
            std::vector<Range> ranges;
            std::size_t j = 0;
            while (j < list.size()) {
                const std::uint32_t lo = CodePoint(list[j]);
                // A "-" makes a range only with a character on both sides. In "a-c-e" the first
                // three characters form a range, then "-" and "e" are taken singly.
                if (j + 2 < list.size() && list[j + 1] == '-') {
                    const std::uint32_t hi = CodePoint(list[j + 2]);
                    // The ends are compared after lower-casing: "[Z-a]" has become "z-a", 0x7A
                    // down to 0x61, and is rejected although it ascends as written.
                    if (hi < lo) {
                        error_ =
                            "invalid pattern (range in descending order): " + Cp1252ToUtf8(pattern);
                        tokens_.clear();
                        return;
                    }
                    ranges.push_back(Range{lo, hi});
                    j += 3;
                } else {
                    ranges.push_back(Range{lo, lo});
                    ++j;
                }
            }
            t.setIndex = sets_.size();
            sets_.push_back(std::move(ranges));
            tokens_.push_back(t);
        } else {
            Token t{Kind::Literal};
            t.literal = c;
            tokens_.push_back(t);
            ++i;
        }
    }
}

bool LinePattern::SetHas(const Token& t, char c) const {
    const std::uint32_t cp = CodePoint(c);
    for (const Range& r : sets_[t.setIndex]) {
        if (cp >= r.lo && cp <= r.hi) {
            return true;
        }
    }
    return false;
}

bool LinePattern::TokenMatches(const Token& t, char c) const {
    switch (t.kind) {
        case Kind::Literal:
            return c == t.literal;
        case Kind::Any:
            return true;
        case Kind::Digit:
            return c >= '0' && c <= '9';
        case Kind::Set:
            return SetHas(t, c) != t.negated;
        case Kind::Star:
            break;
    }
    return false;
}

bool LinePattern::Matches(std::string_view line) const {
    if (!error_.empty()) {
        throw InputError(error_);
    }
    const std::string text = LowerCp1252(line);
    // The equality test is needed besides the wildcards: the line "a[1]" equals the pattern
    // "a[1]", while the tokens alone would accept only "a1".
    if (text == lowered_) {
        return true;
    }
    // Every token but "*" takes exactly one character, so the classic
    // two-pointer match with a return to the last "*" is exact: a later "*"
    // can absorb whatever an earlier one could, so only the last needs
    // revisiting. Worst case text length times token count.
    std::size_t ti = 0;
    std::size_t pi = 0;
    std::size_t starPi = std::string::npos;
    std::size_t starTi = 0;
    while (ti < text.size()) {
        if (pi < tokens_.size() && tokens_[pi].kind == Kind::Star) {
            starPi = pi++;
            starTi = ti;
        } else if (pi < tokens_.size() && TokenMatches(tokens_[pi], text[ti])) {
            ++pi;
            ++ti;
        } else if (starPi != std::string::npos) {
            // Let the last "*" take one more character and retry what follows it. For "*ab" on
            // "aab", the "b" fails at the second "a"; starTi moves from 0 to 1 and "ab" then fits.
            pi = starPi + 1;
            ti = ++starTi;
        } else {
            return false;
        }
    }
    // With the line used up, only "*" can still match, as it may take nothing; any other token
    // left over means the line was too short.
    while (pi < tokens_.size() && tokens_[pi].kind == Kind::Star) {
        ++pi;
    }
    return pi == tokens_.size();
}

bool LineMatches(std::string_view line, std::string_view pattern) {
    // Parses the pattern on every call; loops over many lines should keep one LinePattern instead.
    return LinePattern(pattern).Matches(line);
}

}  // namespace skav
