#pragma once
// Keeping changes inside a folder: scripts come from downloaded packs, so every
// path they change is checked against the folders they may change.

#include <filesystem>
#include <optional>
#include <vector>

#include "core/platform/file_view.h"

namespace skav {

// `p` made absolute and normal, without a trailing separator: the form in
// which the folders of a change are compared.
std::filesystem::path NormalPath(const std::filesystem::path& p);

// True when `path` lies inside `root` or is `root` itself, after removing "."
// and ".." and resolving the symlinks of the part of each path that exists. A
// path whose last component is a link counts where the link points; a
// dangling link where its target would be. A path holding a NUL is never
// inside.
bool IsInside(const std::filesystem::path& path, const std::filesystem::path& root);

// The same with the last component taken as it is: a link there is the item
// itself, inside when the folder holding it is.
bool ItemIsInside(const std::filesystem::path& path, const std::filesystem::path& root);

// What a change at a path acts on when the path ends in a link.
enum class ChangeOf {
    Content,  // the file's bytes (a rewrite, an archive edit, a copy's target):
              // the link is followed to its target
    Item,     // the name (a delete, a rename, a folder made or removed): the
              // link itself
};

// The one rule for links on the way of a change. Each link that lies inside
// one of `roots` is followed, as `view` sees it, and must lead inside one of
// them, judged where it finally leads; links outside the roots (the way to a
// root: the Wine drive links, a game folder named through a link) are
// followed without judging. The item reached must lie inside a root or be
// one; with ChangeOf::Item a final link must lead inside as well, though the
// item is the link. Nothing when the change is refused (outside, a NUL in the
// path, a loop of links).
//
// When a link inside a root was followed, or a final link of a content
// change (wherever it lies), the result is the path with its links resolved,
// below the root as it was given (so that messages show the folder as the
// user named it); otherwise `path` itself. So a change is made,
// journalled and planned at the one path it really changes, and never through
// a link that a later step could replace.
std::optional<std::filesystem::path> ResolveForChange(
    const std::filesystem::path& path, const std::vector<std::filesystem::path>& roots,
    ChangeOf what, const FileView& view);

// The roots of ResolveForChange, each as given and as `view` resolves it.
// The call above resolves them anew for every change; several changes in a
// row share one ChangeRoots while nothing on the way to a root changes
// between them.
class ChangeRoots {
public:
    ChangeRoots(const std::vector<std::filesystem::path>& roots, const FileView& view);

    struct Root {
        std::filesystem::path Given;  // absolute and normal
        std::filesystem::path Real;   // the same resolved
    };
    const std::vector<Root>& List() const { return roots_; }

private:
    std::vector<Root> roots_;
};

std::optional<std::filesystem::path> ResolveForChange(const std::filesystem::path& path,
                                                      const ChangeRoots& roots, ChangeOf what,
                                                      const FileView& view);

}  // namespace skav
