#pragma once
// Paths named by install scripts, on the Windows-style cp1252 text (the native
// mapping happens afterwards, see core/platform/winpath.h).

#include <string>
#include <string_view>

namespace skav {

// Replaces each doubled backslash by a single one, in one pass from left to
// right over non-overlapping pairs ("\\\" becomes "\\").
std::string CollapseDoubledBackslashes(std::string_view text);

// A path that holds a drive (":\" anywhere once a backslash is appended and
// doubled backslashes are collapsed, so "C:" alone counts) is returned as
// written. Any other path is taken relative to the game folder:
// gameFolder + "\" + path, doubled backslashes collapsed.
std::string ResolveGamePath(std::string_view path, std::string_view gameFolder);

}  // namespace skav
