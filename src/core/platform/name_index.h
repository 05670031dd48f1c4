#pragma once
// The case-insensitive name lookup of real folders (FileView::FindName on the
// real file system) without a listing per lookup. A lookup of a name that is
// absent lists the folder once; later lookups in it answer from that listing,
// kept current by inotify(7), which the kernel tells of every entry made,
// removed or renamed in the folder by any program. Folders on file systems
// where inotify may miss changes (network and FUSE file systems), and any
// folder after a lost event, are listed on every lookup as before.

#include <filesystem>
#include <optional>
#include <string>

namespace skav {

// The name of the item of `folder` called `name` exactly, else the first in
// byte order whose name equals it without regard to case (FoldCaseUtf8);
// nothing when there is none. As FileView::FindName on the real file system.
std::optional<std::string> FindNameOnDisk(const std::filesystem::path& folder,
                                          const std::string& name);

}  // namespace skav
