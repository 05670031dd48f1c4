#pragma once
// Line diffs of the text files a plan changes: Myers' algorithm after the
// common head and tail, printed as a unified diff. The common head and tail
// are found byte-wise first, so only the lines between them are split and
// compared: a small edit of a big file costs a compare of its bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skav {

// The lines of a text split at CR LF (a last line without one counts too),
// without their endings.
std::vector<std::string_view> SplitLines(std::string_view text);

enum class LineOp : std::uint8_t { Keep, Del, Ins };

// The edit script turning the lines `a` into `b`, in order.
std::vector<LineOp> EditScript(const std::vector<std::string_view>& a,
                               const std::vector<std::string_view>& b);

// The lines of a unified diff of two cp1252 texts with CR LF lines, with
// `context` lines around each change; counts of the lines added, removed and
// replaced (a removed line taken by an added one in the same change).
struct TextDiff {
    std::size_t Added = 0, Removed = 0, Replaced = 0;
    std::string Unified;
};
// Without `unified` only the counts.
TextDiff DiffTexts(std::string_view before, std::string_view after, const std::string& name,
                   int context = 3, bool unified = true);

// One run of changed lines of a rewrite: at line `At` (0-based) of the text
// before, the lines `Removed` were taken out and the lines `Added` put in.
struct LineHunk {
    std::size_t At = 0;
    std::vector<std::string> Removed;
    std::vector<std::string> Added;
};
// The changed lines of a rewrite, in order, and the line counts.
struct LineEdits {
    std::size_t LinesBefore = 0;
    std::size_t LinesAfter = 0;
    std::vector<LineHunk> Hunks;
};
LineEdits DiffLines(std::string_view before, std::string_view after);

}  // namespace skav
