#include "core/platform/confine.h"

namespace skav {
namespace fs = std::filesystem;

bool IsInside(const fs::path& path, const fs::path& root) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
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
