#pragma once
// The text pieces both journal files are read with (journal_format.h): the
// complete lines of a text, the tab-separated fields of a line, and numbers.

#include <cstdint>
#include <string_view>
#include <vector>

namespace skav::undo {

// The complete lines (a torn last line, without its LF, is left out).
std::vector<std::string_view> CompleteLines(std::string_view bytes);
// The fields of a line, still escaped; at least one.
std::vector<std::string_view> SplitTabs(std::string_view line);
// A whole decimal number; false for anything else.
bool ParseNumber(std::string_view text, std::uint64_t& out);

}  // namespace skav::undo
