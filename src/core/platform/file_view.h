#pragma once
// What the install engine asks the file system about items it reads: their
// type, the items of a folder, and the file that holds an item's bytes. The
// real file system answers for itself; a plan answers with the game folder as
// its run would have left it so far (see core/plan/overlay_files.h).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace skav {

class FileView {
public:
    virtual ~FileView() = default;

    // The item at the path, a final link not followed; not_found when there
    // is none or it cannot be asked.
    virtual std::filesystem::file_status SymlinkStatus(const std::filesystem::path& p) const;
    // The same with links followed.
    virtual std::filesystem::file_status Status(const std::filesystem::path& p) const;
    // The items of the folder (folder / name each), in no particular order;
    // none when it is no folder.
    virtual std::vector<std::filesystem::path> List(const std::filesystem::path& folder) const;
    // The file whose bytes the item at `p` has now, to be read only.
    virtual std::filesystem::path Backing(const std::filesystem::path& p) const { return p; }
    // The name of the item of `folder` that is called `name` exactly, else
    // the first in byte order whose name equals it without regard to case
    // (FoldCaseUtf8); nothing when there is none.
    virtual std::optional<std::string> FindName(const std::filesystem::path& folder,
                                                const std::string& name) const;

    // The folder `p` with the links of its existing part resolved, absolute
    // and normal (weakly_canonical); `p` made absolute and normal when that
    // fails. The folders that confine changes, resolved on every change.
    virtual std::filesystem::path Resolved(const std::filesystem::path& p) const;

    // What the link at `p` holds, read from its backing; empty when `p` is no
    // link or cannot be read.
    std::filesystem::path LinkTarget(const std::filesystem::path& p) const;

    bool Exists(const std::filesystem::path& p) const {
        return SymlinkStatus(p).type() != std::filesystem::file_type::not_found;
    }
    bool IsRegularFile(const std::filesystem::path& p) const {
        return std::filesystem::is_regular_file(Status(p));
    }
    bool IsDirectory(const std::filesystem::path& p) const {
        return std::filesystem::is_directory(Status(p));
    }
};

// The real file system.
const FileView& RealFileView();

}  // namespace skav
