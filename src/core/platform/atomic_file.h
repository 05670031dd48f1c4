#pragma once
// Replacing a user's file without ever leaving it half written: the new content
// goes to a temporary file in the same folder, is flushed to disk, and is then
// renamed over the target (a rename within one file system is atomic). Every
// rewrite of a user's file goes through here.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/platform/posix_file.h"

namespace skav {

class AtomicFile {
public:
    // Creates the temporary file beside `target`. Throws Error when the folder
    // is missing or not writable.
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();  // removes the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The temporary file, open for writing.
    const PosixFile& File() const { return file_; }
    const std::filesystem::path& TempPath() const { return file_.path(); }
    const std::filesystem::path& Target() const { return target_; }

    void Write(std::string_view bytes);
    // Flushes the data, gives it the target's permissions (when the target
    // exists), renames it over the target and flushes the folder entry.
    void Commit();

private:
    std::filesystem::path target_;
    PosixFile file_;
    bool committed_ = false;
};

void ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Writes a short-lived scratch file straight and unflushed. A file already at
// the name is removed first (a link there is not written through); a failed
// write leaves no file. Throws Error naming the file.
void WriteScratchFile(const std::filesystem::path& file, std::string_view bytes);

// Whole-file read; throws Error naming the file when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);

}  // namespace skav
