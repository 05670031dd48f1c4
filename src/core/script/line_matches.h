#pragma once
// Line tests of install scripts: a text line matches a pattern when both, in
// lower case (cp1252, as Windows lowers it), are equal, or when the whole line
// matches the pattern read as a wildcard pattern:
//   ?        any one character
//   *        any run of characters, also none
//   #        one digit 0-9
//   [list]   one character of the list; "a-z" in a list is a range (in the
//            order of the characters' Unicode values), a "-" first or last in
//            the list stands for itself
//   [!list]  one character not in the list
//   []       nothing (matches the empty text)
// Every other character stands for itself. Leading and trailing spaces of the
// line count. A "[" that is never closed, or a range whose ends are in
// descending order, makes the pattern invalid: testing any line against it
// throws skav::InputError, even a line equal to the pattern.
//
// Matching takes time proportional to line length times pattern length at
// worst, whatever the number of "*".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skav {

bool LineMatches(std::string_view line, std::string_view pattern);

// A pattern prepared once for testing many lines (ExistsInFile and the line
// edit commands). Construction never throws; Matches throws InputError for an
// invalid pattern, so a file without lines is no error.
class LinePattern {
public:
    explicit LinePattern(std::string_view pattern);

    bool Valid() const { return error_.empty(); }
    // Throws InputError when the pattern is invalid.
    bool Matches(std::string_view line) const;

private:
    enum class Kind : std::uint8_t { Literal, Any, Digit, Set, Star };
    struct Token {
        Kind kind;
        char literal = 0;          // Literal
        bool negated = false;      // Set
        std::size_t setIndex = 0;  // Set: index into sets_
    };
    struct Range {
        std::uint32_t lo;
        std::uint32_t hi;
    };

    bool SetHas(const Token& t, char c) const;
    bool TokenMatches(const Token& t, char c) const;

    std::string lowered_;  // the pattern in lower case, for the equality test
    std::vector<Token> tokens_;
    std::vector<std::vector<Range>> sets_;
    std::string error_;
};

}  // namespace skav
