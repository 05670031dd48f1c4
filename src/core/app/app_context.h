#pragma once
// The application-wide folders and objects, one instance for the whole run.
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
// either way.

#include <filesystem>
#include <string>

#include "core/app/environment.h"
#include "core/img/img_tool.h"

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

    clsIMGtool PackArchive;  // each opened pack is loaded into this object
    clsIMGtool IMG;          // the game's archives, used by install scripts
    int MusicSong = 0;       // handle of the playing tune, 0 when none

    std::filesystem::path SettingsFile() const;  // AppFolder / "skav.ini"
    std::filesystem::path LogFile() const;       // AppFolder / "skav.log"
    std::filesystem::path MusicFile() const;     // AppFolder / "music.mod"
};

// The folder where the program's own files go (the rule above).
std::filesystem::path ChooseAppFolder(const std::filesystem::path& programFolder,
                                      const Environment& env);

// The executable of this process (/proc/self/exe); `fallback` (argv[0]) made
// absolute when that link cannot be read.
std::filesystem::path RunningProgramFile(const std::filesystem::path& fallback);

// The core's cp1252 text of a native folder.
std::string FolderText(const std::filesystem::path& folder);
// And back: the native folder of such a text.
std::filesystem::path FolderFromText(std::string_view cp1252);

}  // namespace skav
