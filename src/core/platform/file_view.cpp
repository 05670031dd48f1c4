/*
 * Answers questions about files and links with file system errors turned into plain values:
 * not_found, an empty path or a shorter list. The base class looks names up by scanning a folder,
 * while the view of the real disk hands that lookup to the name index.
 */
#include "core/platform/file_view.h"

#include "core/platform/codepage.h"
#include "core/platform/name_index.h"

namespace skav {
namespace fs = std::filesystem;

fs::file_status FileView::SymlinkStatus(const fs::path& p) const {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(p, ec);
    return ec ? fs::file_status(fs::file_type::not_found) : st;
}

// Follows links, so a dangling link is not_found here while SymlinkStatus still reports a link.
fs::file_status FileView::Status(const fs::path& p) const {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    return ec ? fs::file_status(fs::file_type::not_found) : st;
}

std::vector<fs::path> FileView::List(const fs::path& folder) const {
    std::vector<fs::path> items;
    std::error_code ec;
    // An error midway ends the loop, and the items read so far are returned, in no particular
    // order.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        items.push_back(it->path());
    }
    return items;
}

fs::path FileView::Resolved(const fs::path& p) const {
    std::error_code ec;
    const fs::path abs = fs::absolute(p, ec).lexically_normal();
    const fs::path c = fs::weakly_canonical(abs, ec);
    // Parts that don't exist yet are kept as written; if resolving fails, as in a loop of links,
    // the unresolved absolute path is returned.
    return ec ? abs : c.lexically_normal();
}

// The target comes as stored, so it may be relative to the link's folder. ResolveForChange refuses
// a change when it gets an empty one.
fs::path FileView::LinkTarget(const fs::path& p) const {
    std::error_code ec;
    fs::path target = fs::read_symlink(Backing(p), ec);
    return ec ? fs::path() : target;
}

std::optional<std::string> FileView::FindName(const fs::path& folder,
                                              const std::string& name) const {
    if (Exists(folder / name)) {
        return name;
    }
    const std::string folded = FoldCaseUtf8(name);
    std::optional<std::string> best;
    for (const fs::path& item : List(folder)) {
        std::string candidate = item.filename().string();
        // Of several matches the smallest in byte order wins, whatever order the folder lists them
        // in: "readme" finds "README" before "Readme".
        if (FoldCaseUtf8(candidate) == folded && (!best || candidate < *best)) {
            best = std::move(candidate);
        }
    }
    return best;
}

namespace {

// The real file system, its case-insensitive lookups answered by the name
// index.
class RealView final : public FileView {
public:
    std::optional<std::string> FindName(const fs::path& folder,
                                        const std::string& name) const override {
        return FindNameOnDisk(folder, name);
    }
};

}  // namespace

const FileView& RealFileView() {
    static const RealView real;
    return real;
}

}  // namespace skav
