#include "core/platform/confine.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

// Where a path leads when its last component is a link, followed link by link
// (a dangling link leads to where its target would be). Other paths are
// returned as they are.
fs::path FollowFinalLinks(fs::path p, std::error_code& ec) {
    constexpr int kMaxLinks = 40;  // as the kernel allows
    for (int links = 0; links < kMaxLinks; ++links) {
        if (!fs::is_symlink(fs::symlink_status(p, ec))) {
            ec.clear();
            return p;
        }
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) {
            return p;
        }
        p = (target.is_absolute() ? target : p.parent_path() / target).lexically_normal();
    }
    ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return p;
}

}  // namespace

bool IsInside(const fs::path& path, const fs::path& root) {
    // The system ends a path at its first NUL: such a path names another item
    // than the one these checks would look at.
    if (path.native().find('\0') != std::string::npos ||
        root.native().find('\0') != std::string::npos) {
        return false;
    }
    std::error_code ec;
    const fs::path followed = FollowFinalLinks(fs::absolute(path, ec).lexically_normal(), ec);
    if (ec) {
        return false;
    }
    const fs::path p = fs::weakly_canonical(followed, ec);
    if (ec) {
        return false;
    }
    const fs::path r = fs::weakly_canonical(fs::absolute(root, ec), ec);
    if (ec) {
        return false;
    }
    auto pi = p.begin();
    for (auto ri = r.begin(); ri != r.end(); ++ri, ++pi) {
        if (ri->empty() && std::next(ri) == r.end()) {
            break;  // the root ended in a separator
        }
        if (pi == p.end() || *pi != *ri) {
            return false;
        }
    }
    return true;
}

}  // namespace skav
