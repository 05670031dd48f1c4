#pragma once
// The one door through which the install engine announces its changes to the
// game folder, so that an undo journal can save what is about to be lost.
//
// Every call comes BEFORE the change, with the native path the change will
// touch, after the path has passed the confinement check. A recorder that
// throws stops the change (and the script, like any run-time error). Changes
// inside the temp folder are scratch work and are not announced.
//
//   BeforeWriteFile   a file is about to be created or replaced as a whole
//                     (a text file rewrite, the target of Copy and Move)
//   BeforeDelete      a file is about to be deleted (Delete, the source of Move)
//   BeforeRename      an item (file or folder) is about to be renamed
//   BeforeCreateFolder / BeforeRemoveFolder
//                     one folder level is about to be created / removed
//   BeforeArchiveEdit a game archive is about to be changed by AddFile,
//                     RemoveFile or RebuildIMG. The archive object reports
//                     its own byte-level changes through its listener, see
//                     ArchiveListener.
//   ScriptStopped     AFTER the fact: a script stopped at an error, so the
//                     step it was running failed (its change may not have
//                     been made, or only in part).
//
// The default does nothing.

#include <filesystem>

namespace skav {

class ImgChangeListener;

class ChangeRecorder {
public:
    virtual ~ChangeRecorder() = default;

    virtual void BeforeWriteFile(const std::filesystem::path& /*file*/) {}
    virtual void BeforeDelete(const std::filesystem::path& /*file*/) {}
    virtual void BeforeRename(const std::filesystem::path& /*from*/,
                              const std::filesystem::path& /*to*/) {}
    virtual void BeforeCreateFolder(const std::filesystem::path& /*folder*/) {}
    virtual void BeforeRemoveFolder(const std::filesystem::path& /*folder*/) {}
    virtual void BeforeArchiveEdit(const std::filesystem::path& /*archive*/) {}
    virtual void ScriptStopped() {}

    // Attached to the game archive object for each run, so that it reports
    // every overwrite, append or replacement of archive bytes; nothing for no
    // listener.
    virtual ImgChangeListener* ArchiveListener() { return nullptr; }
};

}  // namespace skav
