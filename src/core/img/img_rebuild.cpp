// Rebuilding an archive: a compacted copy renamed over it.

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "core/img/archive_file.h"
#include "core/img/img_model.h"
#include "core/img/img_tool.h"
#include "core/platform/atomic_file.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

// A rebuild starts the write-back of its copy in stretches of this size.
constexpr std::uint64_t kWritebackStretch = 8ull << 20;

// Closing the last descriptor of a replaced archive frees its blocks and drops
// its cached pages: most of a second for 1 GiB. Nothing needs to wait for
// that, so a thread of its own does it.
void CloseInBackground(PosixFile& file) {
    const int fd = file.Release();
    if (fd < 0) {
        return;
    }
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error&) {
        ::close(fd);
    }
}

}  // namespace

void CheckRebuildSpace(const fs::path& path, std::uint64_t needed, std::uint64_t taken) {
    struct statvfs st {};
    if (::statvfs(FolderOf(path).c_str(), &st) != 0) {
        return;  // nothing known: the copy finds out
    }
    const std::uint64_t total = std::uint64_t{st.f_bavail} * st.f_frsize;
    const std::uint64_t free = total > taken ? total - taken : 0;
    if (needed > free) {
        FailImg(path, "the rebuilt copy needs " + std::to_string(needed) + " bytes, the disk has " +
                          std::to_string(free) + " free");
    }
}

void ImgArchive::RebuildIMG(const fs::path& file) {
    EditablePath("rebuild");
    const fs::path path = file.empty() ? imgFile_ : file;
    const ImgDirectory dir = img_detail::ReadForEdit(path);
    const std::size_t n = dir.Count();

    dir.CheckNoOverlap();
    ImgRebuildLayout plan = LayOutRebuild(dir.Entries(), dir.FileLength(), path);
    CheckRebuildSpace(path, plan.NewLength, 0);
    const std::string head = RebuiltHead(dir, plan);

    if (listener_ != nullptr) {
        plan.Unreferenced = UnreferencedRanges(dir.Entries(), dir.FileLength());
        listener_->BeforeRebuild(path, plan);
    }

    PosixFile in = PosixFile::Open(path, O_RDONLY);
    // The archive stays untouched until the complete copy is flushed and
    // renamed over it.
    AtomicFile out(path);
    img_detail::BeforeWrite();
    out.Write(head);
    // The copy must be on disk before it replaces the archive. Writing back
    // each finished stretch while the next is copied lets the disk work during
    // the copy, so the final flush only waits for the tail.
    std::uint64_t flushedTo = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const ImgBlockMove& b = plan.Blocks[i];
        img_detail::Copy(in, b.OldOffset, out.File(), b.NewOffset, b.Length);
        const std::uint64_t copiedTo = b.NewOffset + b.Length;
        if (copiedTo - flushedTo >= kWritebackStretch) {
            ::sync_file_range(out.File().fd(), static_cast<off64_t>(flushedTo),
                              static_cast<off64_t>(copiedTo - flushedTo), SYNC_FILE_RANGE_WRITE);
            flushedTo = copiedTo;
        }
        if (progress_) {
            progress_(i + 1, n);
        }
    }
    out.Commit();
    CloseInBackground(in);
    Load(path);
}

}  // namespace skav
