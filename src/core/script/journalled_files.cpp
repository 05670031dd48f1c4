/*
 * Puts a recorder in front of changes to the disk: a changing method asks Announced whether the
 * path counts, tells the recorder, then passes the call on to real_. With this order the old state
 * is still on disk when the recorder hears of the change, and an exception from the recorder
 * leaves it unmade. Byte changes within archives reach the recorder through the listener given to
 * real_ at construction.
 */
#include "core/script/journalled_files.h"

#include <utility>

#include "core/platform/confine.h"

namespace skav {
namespace fs = std::filesystem;

JournalledFiles::JournalledFiles(ChangeRecorder& recorder, fs::path gameFolder, fs::path tempFolder)
    : recorder_(recorder),
      game_(std::move(gameFolder)),
      temp_(std::move(tempFolder)),
      real_(recorder.ArchiveListener()) {}

// The paths come resolved for their change (ScriptEnvironment::ForChange): a
// final link left in one is the item changed, so it counts where it lies.
bool JournalledFiles::Announced(const fs::path& native) const {
    // An empty game folder means nothing is announced. With game /g and temp /g/t, /g/a.txt counts
    // and /g/t/a.txt does not.
    return !game_.empty() && ItemIsInside(native, game_) &&
           (temp_.empty() || !ItemIsInside(native, temp_));
}

void JournalledFiles::ReplaceFile(const fs::path& file, std::string_view bytes) {
    if (Announced(file)) {
        recorder_.BeforeWriteFile(file);
    }
    real_.ReplaceFile(file, bytes);
}

void JournalledFiles::CopyFile(const fs::path& source, const fs::path& target) {
    if (Announced(target)) {
        recorder_.BeforeWriteFile(target);
    }
    real_.CopyFile(source, target);
}

void JournalledFiles::DeleteFile(const fs::path& file) {
    if (Announced(file)) {
        recorder_.BeforeDelete(file);
    }
    real_.DeleteFile(file);
}

void JournalledFiles::DiscardFile(const fs::path& file) {
    // Discarding a file that is not there changes nothing, so no delete is announced.
    if (Announced(file) && real_.Exists(file)) {
        recorder_.BeforeDelete(file);
    }
    real_.DiscardFile(file);
}

fs::path JournalledFiles::WriteTarget(const fs::path& file) {
    // The caller receives a path to write to, so the recorder has to be told before it is handed
    // out.
    if (Announced(file)) {
        recorder_.BeforeWriteFile(file);
    }
    return real_.WriteTarget(file);
}

void JournalledFiles::InflateFile(const fs::path& file, Decompressor& zLib) {
    if (Announced(file)) {
        recorder_.BeforeWriteFile(file);
    }
    real_.InflateFile(file, zLib);
}

void JournalledFiles::Rename(const fs::path& from, const fs::path& to, std::error_code& ec) {
    // One end inside is enough, since a move in or out changes the game folder too. A failure
    // shows in `ec` only after the announcement.
    if (Announced(from) || Announced(to)) {
        recorder_.BeforeRename(from, to);
    }
    real_.Rename(from, to, ec);
}

bool JournalledFiles::CreateFolder(const fs::path& folder, std::error_code& ec) {
    if (Announced(folder)) {
        recorder_.BeforeCreateFolder(folder);
    }
    return real_.CreateFolder(folder, ec);
}

bool JournalledFiles::RemoveFolder(const fs::path& folder, std::error_code& ec) {
    if (Announced(folder)) {
        recorder_.BeforeRemoveFolder(folder);
    }
    return real_.RemoveFolder(folder, ec);
}

void JournalledFiles::ScriptStopped() {
    recorder_.ScriptStopped();
    real_.ScriptStopped();
}

void JournalledFiles::EditArchive(const fs::path& archive,
                                  const std::vector<ImgArchive::ImgEditItem>& items) {
    // One announcement covers the whole list of items.
    if (Announced(archive)) {
        recorder_.BeforeArchiveEdit(archive);
    }
    real_.EditArchive(archive, items);
}

void JournalledFiles::RebuildArchive(const fs::path& archive, const ArchiveProgress& progress) {
    if (Announced(archive)) {
        recorder_.BeforeArchiveEdit(archive);
    }
    real_.RebuildArchive(archive, progress);
}

}  // namespace skav
