#pragma once
// The application-wide folders, one instance for the whole run. The opened
// pack and its archive belong to the host that opened it.
//
// Folders are native paths. Where the core needs a folder as text (script
// paths, the settings file, the game folder's text box) that text is
// Utf8ToCp1252 of the native path (see FolderText); the path mapper is given
// the same pair as a root, so text built from it maps back to the real folder
// whatever characters its name holds.
//
// Writable-folder rule: the program's own files (skav.ini, skav.log, inst_temp,
// music.mod) live beside the program file when its folder is writable; for an
// installed copy (say in /usr/bin) they go to $XDG_DATA_HOME/skav instead
// (default ~/.local/share/skav). Packs are looked for beside the program file
// and then in that folder.

#include <filesystem>
#include <string>

#include "core/app/environment.h"
#include "core/script/run_input.h"

namespace skav {

inline constexpr const char* kTempFolderName = "inst_temp";
inline constexpr const char* kMusicFileName = "music.mod";

struct AppContext {
    // Fixes the folders for the program at `programFile` (see the rule above);
    // creates the data folder when the rule picks it. Creates nothing else:
    // TempFolder is made by the start-up step that needs it.
    AppContext(std::filesystem::path programFile, const Environment& env);

    std::filesystem::path ProgramFile;    // the running program
    std::filesystem::path ProgramFolder;  // its folder: packs are looked for here
    std::filesystem::path AppFolder;      // where the program's own files live
    std::filesystem::path TempFolder;     // AppFolder / "inst_temp"
    std::filesystem::path GameFolder;     // empty until found

    std::filesystem::path SettingsFile() const;  // AppFolder / "skav.ini"
    std::filesystem::path LogFile() const;       // AppFolder / "skav.log"
    std::filesystem::path MusicFile() const;     // AppFolder / "music.mod"
    // A run in the game and temp folders that unpacks from `pack`, the
    // archive of the pack the host opened; null for a bare script's run,
    // which reaches no pack.
    RunInput ForRun(ImgArchive* pack) const;
};

// The folder where the program's own files go (the rule above).
std::filesystem::path ChooseAppFolder(const std::filesystem::path& programFolder,
                                      const Environment& env);

// The app folder of one command-line run: `chosen` (an --app-folder option)
// as it is when not empty, else ChooseAppFolder for the folder of
// `programFile`. Both programs thereby read and write the same skav.ini.
std::filesystem::path AppFolderFor(const std::filesystem::path& chosen,
                                   const std::filesystem::path& programFile,
                                   const Environment& env);

// The executable of this process (/proc/self/exe); `fallback` (argv[0]) made
// absolute when that link cannot be read.
std::filesystem::path RunningProgramFile(const std::filesystem::path& fallback);

// The README that the window's site links show unless "SiteURL" says
// otherwise, as a file:// address: the installed one (the documentation folder
// of the prefix whose bin folder holds the program, such as
// /usr/share/doc/skav/README.md), else for a program in a build folder or in
// a folder below one the README of the checkout that build folder was
// configured from (the nearest CMakeCache.txt names it). Empty when there is
// neither.
std::string DefaultReadmeUrl(const std::filesystem::path& programFolder);

// True for a program installed with its desktop files: the prefix whose bin
// folder holds it has share/applications/skav.desktop (a package's). Such a
// copy leaves the file type to those files and registers nothing per user.
bool IsInstalledWithDesktopFiles(const std::filesystem::path& programFolder);

// A file:// address of an absolute path, each byte outside the unreserved
// characters and '/' percent-encoded.
std::string FileUrl(const std::filesystem::path& absolutePath);

// The core's cp1252 text of a native folder.
std::string FolderText(const std::filesystem::path& folder);
// And back: the native folder of such a text.
std::filesystem::path FolderFromText(std::string_view cp1252);

}  // namespace skav
