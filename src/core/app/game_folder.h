#pragma once
// Finding the game's installation folder and telling it from any other.
//
// Order of detection:
//  1. the setting "SA_InstallDir" when it is not empty; such a folder is kept
//     even when it fails the rule (the user corrects it in the settings panel);
//  2. the game's registry entry, value "ExePath" of
//     HKEY_LOCAL_MACHINE\SOFTWARE\Rockstar Games\GTA San Andreas\Installation,
//     read from these Wine prefixes in turn: $WINEPREFIX, ~/.wine, then the
//     Proton prefix of the game (Steam app 12120,
//     steamapps/compatdata/12120/pfx) in each Steam library. The value loses
//     its double quotes, is lower-cased and loses "\gta_sa.exe", as the game's
//     own installer writes it; the drive path left is mapped through the
//     prefix's dosdevices with case-insensitive lookups, so the real folder is
//     found despite the lower case;
//  3. steamapps/common/Grand Theft Auto San Andreas of each Steam library.
// The first of 2 and 3 that passes the rule wins; when none does, the first
// registry entry found is offered (failing), else nothing.
//
// Steam libraries: ~/.steam/steam and ~/.local/share/Steam, each with the
// libraries listed in its steamapps/libraryfolders.vdf.
//
// The rule: the folder holds a file named "gta_sa.exe", name compared without
// regard to case.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/environment.h"

namespace skav {

inline constexpr std::string_view kGameExeName = "gta_sa.exe";
inline constexpr std::string_view kGameRegistryKey =
    "SOFTWARE\\Rockstar Games\\GTA San Andreas\\Installation";
inline constexpr std::string_view kGameRegistryValue = "ExePath";
inline constexpr std::string_view kGameSteamAppId = "12120";
inline constexpr std::string_view kGameSteamFolder = "Grand Theft Auto San Andreas";
// What the window and the CLI say of a folder that fails the rule (ASCII).
inline constexpr const char* kNotTheGameFolderText =
    "Dies ist nicht das GTA San Andreas Installationsverzeichnis!";

enum class GameFolderSource { kNone, kSetting, kWineRegistry, kSteamLibrary };

struct GameFolderResult {
    std::filesystem::path folder;  // native; empty for none
    GameFolderSource source = GameFolderSource::kNone;
    std::filesystem::path origin;  // the Wine prefix or the Steam library
    bool valid = false;            // passes the rule
};

// The validation rule.
bool IsGameFolder(const std::filesystem::path& folder);

// "ExePath" (cp1252) processed as the installer's value needs: every double
// quote removed, lower-cased, every "\gta_sa.exe" removed.
std::string GameFolderTextFromExePath(std::string_view exePath);

// The folder of the registry entry in one prefix, mapped to a native path.
std::optional<std::filesystem::path> RegistryGameFolder(const std::filesystem::path& prefix);

// The library folders named in a libraryfolders.vdf (new and old layouts).
std::vector<std::filesystem::path> ParseSteamLibraryFolders(std::string_view vdf);

// Steam libraries in search order, existing ones only, each once.
std::vector<std::filesystem::path> SteamLibraries(const Environment& env);

// Wine prefixes to read the registry from, in search order, existing ones only,
// each once.
std::vector<std::filesystem::path> WinePrefixes(const Environment& env);

// The whole detection. `setting` is the stored "SA_InstallDir" (cp1252).
GameFolderResult DetectGameFolder(std::string_view setting, const Environment& env);

// Where a result came from, for people (UTF-8).
std::string DescribeSource(const GameFolderResult& result);

}  // namespace skav
