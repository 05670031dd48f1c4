// Rebuilding an archive: a compacted copy renamed over it.

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "core/img/archive_file.h"
#include "core/img/img_tool.h"
#include "core/platform/atomic_file.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

// A rebuild starts the write-back of its copy in stretches of this size.
constexpr std::uint64_t kWritebackStretch = 8ull << 20;

// Every entry's block in directory order right after the directory.
ImgRebuildLayout LayoutOf(const ImgDirectory& dir) {
    ImgRebuildLayout plan;
    plan.OldLength = dir.FileLength();
    plan.Blocks.reserve(dir.Count());
    std::uint64_t next = ImgDirectory::DataStart(dir.Count());
    for (std::size_t i = 0; i < dir.Count(); ++i) {
        const ImgEntry& e = dir.Entries()[i];
        dir.CheckInsideFile(i);
        ImgDirectory::SectorField(next, dir.Path(), "the new offset", e.Name);
        plan.Blocks.push_back({e.Offset, next, e.Size});
        next += e.Size;
    }
    plan.NewLength = next;
    return plan;
}

// The ranges of the old file that no entry references.
std::vector<ImgByteRange> Unreferenced(const ImgDirectory& dir) {
    std::vector<ImgByteRange> used;
    used.reserve(dir.Count());
    for (const ImgEntry& e : dir.Entries()) {
        if (e.Size > 0) {
            used.push_back({e.Offset, e.Size});
        }
    }
    std::sort(used.begin(), used.end(),
              [](const ImgByteRange& a, const ImgByteRange& b) { return a.Offset < b.Offset; });
    std::vector<ImgByteRange> gaps;
    std::uint64_t covered = 0;
    for (const ImgByteRange& r : used) {
        if (r.Offset > covered) {
            gaps.push_back({covered, r.Offset - covered});
        }
        covered = std::max(covered, r.Offset + r.Length);
    }
    if (covered < dir.FileLength()) {
        gaps.push_back({covered, dir.FileLength() - covered});
    }
    return gaps;
}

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

// The copy stands beside the archive until it replaces it: the disk must hold
// both.
void CheckFreeSpace(const fs::path& path, std::uint64_t needed) {
    struct statvfs st {};
    if (::statvfs(FolderOf(path).c_str(), &st) != 0) {
        return;  // nothing known: the copy finds out
    }
    const std::uint64_t free = std::uint64_t{st.f_bavail} * st.f_frsize;
    if (needed > free) {
        FailImg(path, "the rebuilt copy needs " + std::to_string(needed) + " bytes, the disk has " +
                          std::to_string(free) + " free");
    }
}

}  // namespace

void ImgArchive::RebuildIMG(const fs::path& file) {
    EditablePath("rebuild");
    const fs::path path = file.empty() ? imgFile_ : file;
    const ImgDirectory dir = img_detail::ReadForEdit(path);
    const std::size_t n = dir.Count();

    dir.CheckNoOverlap();
    ImgRebuildLayout plan = LayoutOf(dir);
    CheckFreeSpace(path, plan.NewLength);
    std::vector<std::uint64_t> offsets;
    offsets.reserve(n);
    for (const ImgBlockMove& b : plan.Blocks) {
        offsets.push_back(b.NewOffset);
    }
    std::string head = dir.WithOffsets(offsets);
    head.resize(static_cast<std::size_t>(ImgDirectory::DataStart(n)), '\0');

    if (listener_ != nullptr) {
        plan.Unreferenced = Unreferenced(dir);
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
