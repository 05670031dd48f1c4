#include "core/platform/file_view.h"

namespace skav {
namespace fs = std::filesystem;

fs::file_status FileView::SymlinkStatus(const fs::path& p) const {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(p, ec);
    return ec ? fs::file_status(fs::file_type::not_found) : st;
}

fs::file_status FileView::Status(const fs::path& p) const {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    return ec ? fs::file_status(fs::file_type::not_found) : st;
}

std::vector<fs::path> FileView::List(const fs::path& folder) const {
    std::vector<fs::path> items;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        items.push_back(it->path());
    }
    return items;
}

const FileView& RealFileView() {
    static const FileView real;
    return real;
}

}  // namespace skav
