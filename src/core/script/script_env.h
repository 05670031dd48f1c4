#pragma once
// What one run of the install engine works on, and the path rules every
// command shares.
//
// Script paths are Windows-style cp1252 text. The game folder and the temp
// folder each have a text (the prefix scripts see, e.g. "C:\Games\GTA SA" or
// the native path as cp1252) and a native path; `Paths` maps a text to a
// native path, with both folders added as roots.
//
// Confinement: scripts come from downloaded packs, so every change lands in
// the game folder or the temp folder. ForChange checks the native path and
// throws AccessDenied, after showing "Zugriff verweigert (außerhalb des
// Spielordners): " + the path, for anything else. Reading is not confined.
//
// Links: a change goes to the path it really changes. A link inside the game
// or temp folder that leads inside them is followed (as the files in use see
// it: a plan's overlay answers for its own renames), and the change, its
// journal record and the plan's key are the resolved path: a text rewrite or
// an archive edit through a link changes its target and leaves the link a
// link, while a delete, a rename or a folder change acts on a final link
// itself. A link inside that leads out is refused as any path outside is (see
// ResolveForChange).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/platform/confine.h"
#include "core/platform/winpath.h"
#include "core/script/decompressor.h"
#include "core/script/script_files.h"

namespace skav {

class ImgArchive;
class ScriptHost;

// A change outside the game and temp folders. Always stops the script, even
// inside the text edit commands that trap their other failures.
class AccessDenied : public Error {
public:
    using Error::Error;
};

inline constexpr std::string_view kAccessDeniedStatus =
    "Zugriff verweigert (au\xDF"
    "erhalb des Spielordners): ";

struct ScriptEnvironment {
    // Every file, folder and archive operation goes through `files` (not
    // owned): the real files, the real files with a journal in front, or a
    // plan's overlay. There is no default.
    explicit ScriptEnvironment(ScriptFiles& files) : files_(&files) {}
    // The same environment on other files (a plan of a run set up for real).
    ScriptEnvironment(const ScriptEnvironment& like, ScriptFiles& files);
    ScriptEnvironment(const ScriptEnvironment&) = default;
    ScriptEnvironment& operator=(const ScriptEnvironment&) = default;

    ImgArchive* PackArchive = nullptr;  // the loaded pack; nothing for a bare script
    std::filesystem::path GameFolderNative;
    std::string GameFolder;  // cp1252 text
    std::filesystem::path TempFolderNative;
    std::string TempFolder;  // cp1252 text
    PathMapper Paths;
    ScriptHost* Host = nullptr;
    std::uint64_t UnpackLimit = kDefaultUnpackLimit;

    // The native path of a script path; nothing when it cannot be reached
    // (a drive path without a Wine prefix, a text holding a NUL).
    std::optional<std::filesystem::path> Native(std::string_view winPath) const;
    // A script path as messages show it (UTF-8): the native path it maps to,
    // else the text as written.
    std::string Shown(std::string_view winPath) const;

    // Any item (file, folder, hidden or not) at the path as written; relative
    // text counts from the working folder. With "*" or "?" in the name part,
    // true when some file matches.
    bool ExistsAsWritten(std::string_view winPath) const;
    // An ordinary file (a regular file whose name does not start with ".")
    // at the path as written.
    bool OrdinaryFileAsWritten(std::string_view winPath) const;

    // The native path for a change of `what`, after the confinement check
    // and with the links inside resolved (see above).
    std::filesystem::path ForChange(std::string_view winPath, ChangeOf what) const;
    // The same on a path mapped already; `winPath` is shown on denial.
    std::filesystem::path Confine(const std::optional<std::filesystem::path>& native,
                                  std::string_view winPath, ChangeOf what) const;
    // The game and temp folders resolved as the two calls above resolve them
    // on every call, and both calls with the folders resolved already: for
    // several changes in a row while nothing on the way to the folders
    // changes.
    ChangeRoots ResolvedRoots() const;
    std::filesystem::path ForChange(std::string_view winPath, ChangeOf what,
                                    const ChangeRoots& roots) const;
    std::filesystem::path Confine(const std::optional<std::filesystem::path>& native,
                                  std::string_view winPath, ChangeOf what,
                                  const ChangeRoots& roots) const;
    // True when the native path lies inside the game folder (changes there
    // are announced to the recorder).
    bool InGameFolder(const std::filesystem::path& native) const;

    ScriptFiles& Fs() const { return *files_; }
    // Later runs go through `files` (a journal put in front for one run).
    void UseFiles(ScriptFiles& files) { files_ = &files; }

    std::string ResolveGamePath(std::string_view path) const;

private:
    // Shows and throws the refusal of a change at `winPath`.
    [[noreturn]] void Deny(std::string_view winPath) const;

    ScriptFiles* files_;
};

// A folder as SetScriptFolders keeps it: absolute, normalized, without a
// trailing separator.
std::filesystem::path ScriptFolder(const std::filesystem::path& folder);

// Sets up `env`'s folders and path mapper: the game folder and the temp folder
// as roots, and the Wine prefix above the game folder, if any. The texts are
// WindowsTextOf the native folders unless `gameText` / `tempText` are given.
// Without a Wine prefix, drive "Z:" stands for the native root, as in Wine.
void SetScriptFolders(ScriptEnvironment& env, const std::filesystem::path& gameFolder,
                      const std::filesystem::path& tempFolder, std::string gameText = {},
                      std::string tempText = {});

// The Windows path of a native folder, as a program under Wine sees it: below
// a drive of the prefix's dosdevices, that drive's path (the drive whose
// folder lies deepest wins); otherwise "Z:" followed by the native path with
// "\" separators. cp1252.
std::string WindowsTextOf(const std::filesystem::path& native,
                          const std::optional<std::filesystem::path>& winePrefix);

// Replaces each doubled backslash by a single one (see game_path.h).
std::string Collapse(std::string_view path);

// The name part as the file system reports it (letter case as stored), in
// cp1252; empty when the path names no ordinary file.
std::string FileNameOf(const std::optional<std::filesystem::path>& native, const FileView& view);

// True when `name` (one path component, cp1252) holds "*" or "?".
bool HasWildcards(std::string_view name);
// Whole-name match of "*" and "?" without regard to case (cp1252).
bool WildcardNameMatches(std::string_view name, std::string_view pattern);

// The files of the folder that match the wildcard name, in byte order of
// their native names; only regular files.
std::vector<std::filesystem::path> MatchingFiles(const std::filesystem::path& folder,
                                                 std::string_view cp1252Pattern,
                                                 const FileView& view);

// Splits at the last backslash or slash: folder text (with the separator) and name.
std::pair<std::string, std::string> SplitLastComponent(std::string_view winPath);

}  // namespace skav
