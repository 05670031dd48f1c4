#pragma once
// Which folders a path's lookup depends on: the answer to "what is at this
// path" can change only when an item of one of them is made, removed or
// replaced. So a lookup made once may stand for later ones while every change
// in between lands in other folders.

#include <filesystem>
#include <optional>
#include <vector>

#include "core/platform/file_view.h"

namespace skav {

// The folders in which resolving `path` (made absolute and normal) looks up
// a name, as `view` sees them: from "/" name by name, each link on the way
// followed, a final one too, as the system resolves a path. Each folder is
// named with its links resolved, in the order the walk reads them.
// Nothing when the walk cannot be made (a link that cannot be read, too many
// links, a NUL in the path).
std::optional<std::vector<std::filesystem::path>> LookupFolders(const std::filesystem::path& path,
                                                                const FileView& view);

}  // namespace skav
