#pragma once
// The file operations of the install commands, in one interface: the real
// one works on the file system (and the game archive object) exactly as the
// commands always did; a plan puts an overlay in its place (see
// core/plan/overlay_files.h), so the very same commands run against it.
//
// Paths are native. Failures throw Error with the messages the commands
// show; operations that report through an error code leave the message to
// their caller.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/img/img_tool.h"
#include "core/platform/file_view.h"

namespace skav {

class ScriptFiles : public FileView {
public:
    // The whole file (ReadFileBytes).
    virtual std::string ReadAll(const std::filesystem::path& file) const;

    // Replaces `file` (a text file rewrite) atomically by these bytes.
    virtual void ReplaceFile(const std::filesystem::path& file, std::string_view bytes);
    // Replaces `target` (a file, possibly existing) atomically by a copy of
    // `source`: "Datei nicht gefunden" when the source is no regular file,
    // "Ziel ist ein Ordner" when the target is a folder.
    virtual void CopyFile(const std::filesystem::path& source, const std::filesystem::path& target);
    // Told after a Move put `source`'s file at `target` and deleted it.
    virtual void Moved(const std::filesystem::path& /*source*/,
                       const std::filesystem::path& /*target*/) {}
    // Told when a line edit of `file` matched this line (before the edit).
    virtual void LineMatched(const std::filesystem::path& /*file*/, std::string_view /*line*/) {}
    // Deletes the file: "kann ... nicht löschen" when it cannot.
    virtual void DeleteFile(const std::filesystem::path& file);
    // Deletes the file if there is one, quietly (a scratch file left over).
    virtual void DiscardFile(const std::filesystem::path& file);
    // A file about to be written whole (a scratch file of the temp folder):
    // the path to write its bytes to.
    virtual std::filesystem::path WriteTarget(const std::filesystem::path& file) { return file; }
    virtual void Rename(const std::filesystem::path& from, const std::filesystem::path& to,
                        std::error_code& ec);
    // As std::filesystem::create_directory and remove (of an empty folder).
    virtual bool CreateFolder(const std::filesystem::path& folder, std::error_code& ec);
    virtual bool RemoveFolder(const std::filesystem::path& folder, std::error_code& ec);
    // False too when the folder cannot be read.
    virtual bool IsEmptyFolder(const std::filesystem::path& folder) const;

    // The game archive object's calls, on `img`.
    virtual bool IsArchive(const std::filesystem::path& file) const;
    virtual void LoadArchive(ImgArchive& img, const std::filesystem::path& file);
    virtual bool ArchiveHasEntry(const ImgArchive& img, std::string_view name) const;
    // A block's adds and removals as one listed edit (ImgArchive::Edit).
    virtual void EditArchive(ImgArchive& img, const std::vector<ImgArchive::ImgEditItem>& items);
    virtual void RebuildArchive(ImgArchive& img, const std::filesystem::path& file);
};

// The real file system.
ScriptFiles& RealScriptFiles();

}  // namespace skav
