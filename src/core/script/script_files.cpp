/*
 * Carries out script file operations directly on disk and archive operations through one
 * ImgArchive object. That object is shared by the archive calls, const reads included, so each
 * call that lists, reads or changes an archive loads it first and relies on nothing loaded by an
 * earlier call. Some operations throw Error with a German message, while renaming and the creating
 * and removing of folders fill the caller's error code.
 */
#include "core/script/script_files.h"

#include <fcntl.h>

#include <memory>
#include <vector>

#include "core/error.h"
#include "core/img/img_tool.h"
#include "core/platform/atomic_file.h"
#include "core/platform/posix_file.h"

namespace skav {
namespace fs = std::filesystem;

RealScriptFiles::RealScriptFiles(ImgChangeListener* listener) {
    img_.SetChangeListener(listener);
}

fs::file_status RealScriptFiles::SymlinkStatus(const fs::path& p) const {
    return FileView::SymlinkStatus(p);
}

fs::file_status RealScriptFiles::Status(const fs::path& p) const {
    return FileView::Status(p);
}

std::vector<fs::path> RealScriptFiles::List(const fs::path& folder) const {
    return FileView::List(folder);
}

std::string RealScriptFiles::ReadAll(const fs::path& file) const {
    return ReadFileBytes(file);
}

void RealScriptFiles::ReplaceFile(const fs::path& file, std::string_view bytes) {
    ReplaceFileAtomically(file, bytes);
}

void RealScriptFiles::CopyFile(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    // With an error code passed, a query that fails counts as false, so a missing source ends
    // here, before anything is opened for the target.
    if (!fs::is_regular_file(source, ec)) {
        Fail("Datei nicht gefunden: " + source.string());
    }
    if (fs::is_directory(target, ec)) {
        Fail("Ziel ist ein Ordner: " + target.string());
    }
    const PosixFile in(source, O_RDONLY);
    if (!in.IsOpen()) {
        Fail("kann " + source.string() + " nicht lesen");
    }
    AtomicFile out(target);
    std::vector<char> buf(1 << 20);
    // Copies in chunks of up to 1 MiB. With full reads, a 2.5 MiB source moves offset to 1, 2 and
    // 2.5 MiB; the next read gives 0 and ends the loop.
    for (std::uint64_t offset = 0;;) {
        std::uint64_t n = 0;
        // The try covers the read alone: its failure gets a message naming the source, while a
        // failing write keeps its own error.
        try {
            n = in.ReadAt(buf.data(), buf.size(), offset);
        } catch (const Error&) {
            Fail("kann " + source.string() + " nicht lesen");
        }
        if (n == 0) {
            break;
        }
        out.Write(std::string_view(buf.data(), static_cast<std::size_t>(n)));
        offset += n;
    }
    // Reached only once the source has been read to its end; an exception in the loop leaves
    // without a commit.
    out.Commit();
}

void RealScriptFiles::DeleteFile(const fs::path& file) {
    std::error_code ec;
    // remove also returns false for a file that does not exist, with ec clear; the message then
    // ends without a reason.
    if (!fs::remove(file, ec)) {
        Fail("kann " + file.string() + " nicht l\xC3\xB6schen" +
             (ec ? ": " + ec.message() : std::string()));
    }
}

void RealScriptFiles::DiscardFile(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

void RealScriptFiles::InflateFile(const fs::path& file, Decompressor& zLib) {
    zLib.OutputFileName = file;
    zLib.Decompress();
}

void RealScriptFiles::Rename(const fs::path& from, const fs::path& to, std::error_code& ec) {
    fs::rename(from, to, ec);
}

bool RealScriptFiles::CreateFolder(const fs::path& folder, std::error_code& ec) {
    // False with a clear ec means that the folder already existed.
    return fs::create_directory(folder, ec);
}

bool RealScriptFiles::RemoveFolder(const fs::path& folder, std::error_code& ec) {
    return fs::remove(folder, ec);
}

bool RealScriptFiles::IsEmptyFolder(const fs::path& folder) const {
    std::error_code ec;
    const bool empty = fs::is_empty(folder, ec);
    return empty && !ec;
}

bool RealScriptFiles::IsArchive(const fs::path& archive) const {
    return ImgArchive::IsArchive(archive);
}

std::vector<ImgEntry> RealScriptFiles::ListArchive(const fs::path& archive) const {
    img_.Load(archive);
    return img_.Entries();
}

std::optional<std::string> RealScriptFiles::ReadArchiveEntry(const fs::path& archive,
                                                             std::string_view name) const {
    img_.Load(archive);
    const std::unique_ptr<ImgBlockReader> block = img_.OpenBlock(name);
    // A missing entry gives nullopt, whereas an entry of size zero gives an empty string.
    if (!block) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(block->Size()), '\0');
    block->Read(bytes.data(), bytes.size());
    return bytes;
}

void RealScriptFiles::EditArchive(const fs::path& archive,
                                  const std::vector<ImgArchive::ImgEditItem>& items) {
    img_.Load(archive);
    img_.Edit(items);
}

void RealScriptFiles::RebuildArchive(const fs::path& archive, const ArchiveProgress& progress) {
    img_.Load(archive);
    // img_ outlives this call, so the callback is taken out again on success and on failure;
    // otherwise a later rebuild could call into a caller that has already returned.
    img_.SetRebuildProgress(progress);
    try {
        img_.RebuildIMG(archive);
    } catch (...) {
        img_.SetRebuildProgress(nullptr);
        throw;
    }
    img_.SetRebuildProgress(nullptr);
}

}  // namespace skav
