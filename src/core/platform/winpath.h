#pragma once
// Windows-style paths, as install scripts and settings write them, mapped to
// native paths.
//
//  - "\" and "/" both separate components; empty and "." components are
//    dropped, ".." removes the component before it.
//  - Each component is taken exactly when it exists, else the first name in
//    byte order that equals it without regard to case (Windows file systems
//    ignore case), else as written (a file about to be created). Once a
//    component is missing, the rest is kept as written.
//  - A drive path "X:\..." maps through the "dosdevices/x:" link of a Wine
//    prefix. Without a prefix it is unreachable.
//  - Text handed in is cp1252; native names are UTF-8.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/file_view.h"

namespace skav {

class PathMapper {
public:
    // Text that the core built from one of its own folders (the game folder,
    // the temp folder) starts with that folder's text; such a prefix maps
    // straight to the native folder, whatever characters its name holds.
    void AddRoot(std::string winText, std::filesystem::path native);

    // The Wine prefix whose dosdevices serve drive paths; see FindWinePrefix.
    void SetWinePrefix(std::optional<std::filesystem::path> prefix) { prefix_ = std::move(prefix); }
    const std::optional<std::filesystem::path>& WinePrefix() const { return prefix_; }

    // The native path, or nothing when a drive path has no prefix (or no such
    // drive). Relative text is taken relative to the working folder. `view`
    // says what exists (the real file system, or a plan's overlay).
    std::optional<std::filesystem::path> ToNative(std::string_view winPath,
                                                  const FileView& view) const;

private:
    struct Root {
        std::string text;
        std::filesystem::path native;
    };
    std::vector<Root> roots_;
    std::optional<std::filesystem::path> prefix_;
};

// The nearest folder at or above `from` that holds a "dosdevices" folder.
std::optional<std::filesystem::path> FindWinePrefix(const std::filesystem::path& from);

// True when `name` is one component of a path as it is: not empty, "." or
// "..", without "\" or "/" and without control bytes.
bool IsPlainFileName(std::string_view name);

// Splits at "\" and "/", dropping empty components.
std::vector<std::string> SplitWindowsPath(std::string_view path);

// Walks `components` (UTF-8) down from `base` with the matching rules above,
// asking `view` what exists.
std::filesystem::path ResolveComponents(const std::filesystem::path& base,
                                        const std::vector<std::string>& components,
                                        const FileView& view);

// Maps "X:" (any case) through `prefix`/dosdevices; nothing when the link is missing.
std::optional<std::filesystem::path> DriveRoot(const std::filesystem::path& prefix, char drive);

// A message (cp1252) with each drive path in it ("X:\..." at the start of a
// word, running to the end of its line, less trailing punctuation) replaced by
// the native path `paths` gives it on the real file system, as the user knows
// the file. Drive paths that do not map stay as written.
std::string NativePathsInText(std::string_view text, const PathMapper& paths);

}  // namespace skav
