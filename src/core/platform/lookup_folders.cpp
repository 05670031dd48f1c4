/*
 * Walks a path from the root one name at a time and records the folder in which each name is
 * looked up. Names still to walk wait in a queue, and a link puts those of its target at the
 * front, before the names that came after the link. What is at a path is asked of the given view,
 * so a planned state is walked like the real one.
 */
#include "core/platform/lookup_folders.h"

#include <deque>
#include <string>

namespace skav {
namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows

void PushFront(std::deque<std::string>& rest, const fs::path& names) {
    std::vector<std::string> parts;
    for (const fs::path& part : names) {
        if (!part.empty() && part != "." && part != "/") {
            parts.push_back(part.string());
        }
    }
    rest.insert(rest.begin(), parts.begin(), parts.end());
}

}  // namespace

std::optional<std::vector<fs::path>> LookupFolders(const fs::path& path, const FileView& view) {
    if (path.native().find('\0') != std::string::npos) {
        return std::nullopt;
    }
    std::error_code ec;
    const fs::path abs = fs::absolute(path, ec).lexically_normal();
    if (ec) {
        return std::nullopt;
    }
    std::vector<fs::path> folders;
    std::deque<std::string> rest;
    PushFront(rest, abs);
    fs::path cur = "/";
    int links = 0;
    while (!rest.empty()) {
        const std::string name = std::move(rest.front());
        rest.pop_front();
        if (name == "..") {
            // Goes up from where the walk stands: no name of a folder is read.
            cur = cur.parent_path();
            continue;
        }
        folders.push_back(cur);
        const fs::path next = cur / name;
        if (!fs::is_symlink(view.SymlinkStatus(next))) {
            cur = next;
            continue;
        }
        const fs::path target = view.LinkTarget(next);
        // The count runs over the whole walk, so links that lead back to each other end it with
        // nothing.
        if (target.empty() || ++links > kMaxLinks) {
            return std::nullopt;
        }
        PushFront(rest, target);
        // A relative target goes on from `cur`, still the folder that holds the link.
        if (target.is_absolute()) {
            cur = "/";
        }
    }
    return folders;
}

}  // namespace skav
