// Loading an archive's directory and reading entries out of it.

#include <fcntl.h>

#include <algorithm>
#include <utility>

#include "core/img/archive_file.h"
#include "core/img/img_tool.h"
#include "core/platform/atomic_file.h"

namespace skav {
namespace fs = std::filesystem;

bool ImgArchive::IsArchive(const fs::path& file) {
    return ImgDirectory::IsArchive(file);
}

// Before the first successful load there is no directory, so the reference goes to a shared empty
// list.
const std::vector<ImgEntry>& ImgArchive::Entries() const {
    static const std::vector<ImgEntry> none;
    return dir_ ? dir_->Entries() : none;
}

// An empty path reads the current archive again, as after a rebuild.
void ImgArchive::Load(const fs::path& file) {
    if (!file.empty()) {
        imgFile_ = file;
    }
    // Cleared before the read, which may throw. After a failed load dir_ still holds the previous
    // directory while imgFile_ already names the new file, and only this flag tells them apart.
    loaded_ = false;
    std::optional<ImgDirectory> dir = ImgDirectory::Read(imgFile_);
    if (!dir) {
        FailImg(imgFile_, "not a VER2 archive");
    }
    dir_ = std::move(dir);
    loaded_ = true;
}

bool ImgArchive::ExistsInIMG(std::string_view name) const {
    return FindExact(name) != nullptr;
}

const fs::path& ImgArchive::EditablePath(const char* operation) const {
    if (imgFile_.empty()) {
        throw ImgError(std::string("cannot ") + operation + " an IMG archive: no archive is set");
    }
    if (!loaded_) {
        FailImg(imgFile_, std::string("cannot ") + operation + ": the archive did not load");
    }
    return imgFile_;
}

// The pointer leads into dir_, so the next successful Load invalidates it.
const ImgEntry* ImgArchive::FindExact(std::string_view name) const {
    if (imgFile_.empty() || !dir_) {
        return nullptr;
    }
    const std::optional<std::size_t> i = dir_->FindExact(name);
    return i ? &dir_->Entries()[*i] : nullptr;
}

std::unique_ptr<ImgBlockReader> ImgArchive::OpenBlock(std::string_view name) {
    const ImgEntry* it = FindExact(name);
    if (it == nullptr) {
        return nullptr;
    }
    // FindExact does not look at loaded_, so a name may match in a directory left from an earlier
    // load; this throws then.
    const fs::path& path = EditablePath("export from");
    PosixFile in = PosixFile::Open(path, O_RDONLY);
    // Measured on the file just opened, since its length may have changed after the directory was
    // loaded.
    ImgDirectory::CheckInsideFile(*it, in.Size(), path);
    return std::unique_ptr<ImgBlockReader>(new ImgBlockReader(std::move(in), it->Offset, it->Size));
}

bool ImgArchive::Export(std::string_view name, const fs::path& destination, ExportMode mode) {
    const std::unique_ptr<ImgBlockReader> block = OpenBlock(name);
    if (block == nullptr) {
        return false;
    }
    if (mode == ExportMode::kScratch) {
        block->CopyToScratch(destination);
        return true;
    }
    // The destination gets its new content only at Commit, so a copy that throws never reaches it.
    AtomicFile out(destination);
    block->CopyTo(out.File(), 0);
    out.Commit();
    return true;
}

void ImgArchive::CreateEmpty(const fs::path& file) {
    ReplaceFileAtomically(file, ImgDirectory::Encode({}, kImgSectorSize));
}

}  // namespace skav
