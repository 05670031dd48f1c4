#pragma once
// Keeping changes inside a folder: scripts come from downloaded packs, so every
// path they change is checked against the folders they may change.

#include <filesystem>

namespace skav {

// True when `path` lies inside `root` or is `root` itself, after removing "."
// and ".." and resolving the symlinks of the part of each path that exists. A
// path whose last component is a link counts where the link points; a
// dangling link where its target would be. A path holding a NUL is never
// inside.
bool IsInside(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace skav
