#pragma once
// The one door through which the install commands reach files, folders and
// game archives. A pure interface with three final implementations:
//
//   RealScriptFiles   the file system, and a game archive object of its own
//                     that no one else sees;
//   JournalledFiles   (journalled_files.h) the real files with an undo
//                     journal in front: each change inside the game folder is
//                     announced to the journal, then made;
//   OverlayFiles      (core/plan/overlay_files.h) a plan's overlay of the file
//                     system, which writes nothing outside its scratch folder.
//
// Every operation is pure here and every implementation is final, so an
// implementation that lacks one does not compile, and a command that changes
// the game folder has no other way to do it than the one call that the
// journal stands in front of.
//
// Paths are native. Failures throw Error with the messages the commands
// show; operations that report through an error code leave the message to
// their caller.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/img/img_tool.h"
#include "core/platform/file_view.h"
#include "core/platform/name_index.h"
#include "core/script/decompressor.h"

namespace skav {

// (position, count) of a rebuild: the 1-based number of the entry just copied
// and the entry count of the archive.
using ArchiveProgress = std::function<void(std::size_t, std::size_t)>;

class ScriptFiles : public FileView {
public:
    // What exists, as this file layer sees it (see FileView).
    std::filesystem::file_status SymlinkStatus(const std::filesystem::path& p) const override = 0;
    std::filesystem::file_status Status(const std::filesystem::path& p) const override = 0;
    std::vector<std::filesystem::path> List(const std::filesystem::path& folder) const override = 0;
    std::filesystem::path Backing(const std::filesystem::path& p) const override = 0;
    std::optional<std::string> FindName(const std::filesystem::path& folder,
                                        const std::string& name) const override = 0;
    std::filesystem::path Resolved(const std::filesystem::path& p) const override = 0;

    // The whole file (ReadFileBytes).
    virtual std::string ReadAll(const std::filesystem::path& file) const = 0;
    // False too when the folder cannot be read.
    virtual bool IsEmptyFolder(const std::filesystem::path& folder) const = 0;

    // Replaces `file` (a text file rewrite) atomically by these bytes.
    virtual void ReplaceFile(const std::filesystem::path& file, std::string_view bytes) = 0;
    // Replaces `target` (a file, possibly existing) atomically by a copy of
    // `source`: "Datei nicht gefunden" when the source is no regular file,
    // "Ziel ist ein Ordner" when the target is a folder.
    virtual void CopyFile(const std::filesystem::path& source,
                          const std::filesystem::path& target) = 0;
    // Deletes the file: "kann ... nicht löschen" when it cannot.
    virtual void DeleteFile(const std::filesystem::path& file) = 0;
    // Deletes the file if there is one, quietly (a scratch file left over).
    virtual void DiscardFile(const std::filesystem::path& file) = 0;
    // A file about to be written whole (a scratch file of the temp folder):
    // the path to write its bytes to.
    virtual std::filesystem::path WriteTarget(const std::filesystem::path& file) = 0;
    // `file` (a scratch file of the temp folder) made anew with what `zLib`
    // inflates; the layer sets its output. Throws DecompressError. A plan
    // keeps a file inflated straight out of the pack unwritten until
    // something reads it.
    virtual void InflateFile(const std::filesystem::path& file, Decompressor& zLib) = 0;
    // Whether a packed file is copied out of the pack into the temp folder
    // (name.tmp) before it is inflated, as the run does (unpack.h). A plan
    // inflates it straight out of the pack: no script line runs while that
    // copy exists, and making and deleting a file per packed file was most
    // of a plan's time.
    virtual bool CopiesPackedFiles() const = 0;
    virtual void Rename(const std::filesystem::path& from, const std::filesystem::path& to,
                        std::error_code& ec) = 0;
    // As std::filesystem::create_directory and remove (of an empty folder).
    virtual bool CreateFolder(const std::filesystem::path& folder, std::error_code& ec) = 0;
    virtual bool RemoveFolder(const std::filesystem::path& folder, std::error_code& ec) = 0;

    // Told after a Move put `source`'s file at `target` and deleted it.
    virtual void Moved(const std::filesystem::path& source,
                       const std::filesystem::path& target) = 0;
    // Told when a line edit of `file` matched this line (before the edit).
    virtual void LineMatched(const std::filesystem::path& file, std::string_view line) = 0;
    // Told after a script stopped at an error: the step it was running failed
    // (its change may not have been made, or only in part).
    virtual void ScriptStopped() = 0;

    // Game archives, each named by its path.
    // True when there is a file that starts with "VER2".
    virtual bool IsArchive(const std::filesystem::path& archive) const = 0;
    // The directory, in directory order: ImgError when the file is missing,
    // no archive or damaged.
    virtual std::vector<ImgEntry> ListArchive(const std::filesystem::path& archive) const = 0;
    // The data block of the first entry of exactly this name, padding
    // included; nothing when there is no such entry.
    virtual std::optional<std::string> ReadArchiveEntry(const std::filesystem::path& archive,
                                                        std::string_view name) const = 0;
    // A block's adds and removals as one listed edit (ImgArchive::Edit): a
    // failing item ends the list, the items before it are made, then its
    // error is thrown.
    virtual void EditArchive(const std::filesystem::path& archive,
                             const std::vector<ImgArchive::ImgEditItem>& items) = 0;
    // A compacted copy renamed over the archive (ImgArchive::RebuildIMG),
    // `progress` told after each entry.
    virtual void RebuildArchive(const std::filesystem::path& archive,
                                const ArchiveProgress& progress) = 0;
};

// The real file system. Its game archive object is its own: each archive
// operation loads the archive it names.
class RealScriptFiles final : public ScriptFiles {
public:
    RealScriptFiles() = default;
    // The archive object reports its byte-level changes to `listener` (an
    // undo journal); not owned, nullptr for none.
    explicit RealScriptFiles(ImgChangeListener* listener);
    RealScriptFiles(const RealScriptFiles&) = delete;
    RealScriptFiles& operator=(const RealScriptFiles&) = delete;

    std::filesystem::file_status SymlinkStatus(const std::filesystem::path& p) const override;
    std::filesystem::file_status Status(const std::filesystem::path& p) const override;
    std::vector<std::filesystem::path> List(const std::filesystem::path& folder) const override;
    std::filesystem::path Backing(const std::filesystem::path& p) const override { return p; }
    std::optional<std::string> FindName(const std::filesystem::path& folder,
                                        const std::string& name) const override {
        return FindNameOnDisk(folder, name);
    }
    std::filesystem::path Resolved(const std::filesystem::path& p) const override {
        return FileView::Resolved(p);
    }

    std::string ReadAll(const std::filesystem::path& file) const override;
    bool IsEmptyFolder(const std::filesystem::path& folder) const override;

    void ReplaceFile(const std::filesystem::path& file, std::string_view bytes) override;
    void CopyFile(const std::filesystem::path& source,
                  const std::filesystem::path& target) override;
    void DeleteFile(const std::filesystem::path& file) override;
    void DiscardFile(const std::filesystem::path& file) override;
    std::filesystem::path WriteTarget(const std::filesystem::path& file) override { return file; }
    void InflateFile(const std::filesystem::path& file, Decompressor& zLib) override;
    bool CopiesPackedFiles() const override { return true; }
    void Rename(const std::filesystem::path& from, const std::filesystem::path& to,
                std::error_code& ec) override;
    bool CreateFolder(const std::filesystem::path& folder, std::error_code& ec) override;
    bool RemoveFolder(const std::filesystem::path& folder, std::error_code& ec) override;

    void Moved(const std::filesystem::path& /*source*/,
               const std::filesystem::path& /*target*/) override {}
    void LineMatched(const std::filesystem::path& /*file*/, std::string_view /*line*/) override {}
    void ScriptStopped() override {}

    bool IsArchive(const std::filesystem::path& archive) const override;
    std::vector<ImgEntry> ListArchive(const std::filesystem::path& archive) const override;
    std::optional<std::string> ReadArchiveEntry(const std::filesystem::path& archive,
                                                std::string_view name) const override;
    void EditArchive(const std::filesystem::path& archive,
                     const std::vector<ImgArchive::ImgEditItem>& items) override;
    void RebuildArchive(const std::filesystem::path& archive,
                        const ArchiveProgress& progress) override;

private:
    // Loaded anew by every archive operation; reads load it too, so it is
    // mutable.
    mutable ImgArchive img_;
};

}  // namespace skav
