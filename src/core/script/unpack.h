#pragma once
// Taking a packed file out of the pack (`UnpackFile`): the pack entry of that
// name is exported to TempFolder\name.tmp, then inflated into TempFolder\name.
// The callers delete both files when they are done with the unpacked one.
// Files that do not copy packed files (ScriptFiles::CopiesPackedFiles, a
// plan) inflate the entry straight out of the pack when nothing stands at
// name.tmp.
//
// The name must be a plain file name (no "\" or "/", no control bytes, not
// "." or ".."): anything else fails the line before a file is written. Both
// files are created anew and exclusively; a link at either name is never
// followed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/script/script_env.h"

namespace skav {

// The two files of one unpacked entry. Unless Keep() is called, the
// destructor removes whichever of them exists, so a failed line leaves
// nothing behind in the temp folder.
class UnpackedFile {
public:
    UnpackedFile(const ScriptEnvironment& env, std::string_view name);
    // The same with the game and temp folders resolved already
    // (ScriptEnvironment::ResolvedRoots).
    UnpackedFile(const ScriptEnvironment& env, std::string_view name, const ChangeRoots& roots);
    ~UnpackedFile();
    UnpackedFile(const UnpackedFile&) = delete;
    UnpackedFile& operator=(const UnpackedFile&) = delete;

    const std::string& Text() const { return text_; }                // TempFolder\name
    const std::filesystem::path& Packed() const { return packed_; }  // ...name.tmp
    const std::filesystem::path& Plain() const { return plain_; }    // ...name

    // Step 1: the pack entry to name.tmp. Throws Error when there is no pack
    // or no such entry.
    void Export(ScriptEnvironment& env);
    // Step 2: name.tmp inflated to name. Throws Error when inflating fails
    // (and leaves no plain file).
    void Inflate(ScriptEnvironment& env);
    // name.tmp deleted, if Export made it ("kann ... nicht löschen" when it
    // cannot be).
    void DeletePacked(ScriptEnvironment& env);

    // Both files were deleted by the caller (or are to be kept).
    void Keep() { active_ = false; }

private:
    std::string name_;
    std::string text_;
    std::filesystem::path packed_;
    std::filesystem::path plain_;
    ScriptFiles* files_;
    bool active_ = true;
    // The entry's bytes in the pack, when Export did not copy them.
    bool exported_ = false;
    std::filesystem::path pack_;
    std::uint64_t offset_ = 0;
    std::uint64_t size_ = 0;
};

}  // namespace skav
