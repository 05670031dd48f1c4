#pragma once
// The decisions the program makes when it starts and when it exits, as pure
// functions the window only has to apply.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/settings.h"

namespace skav {

// The smallest window that the stored "Position" can give.
inline constexpr int kMinStartWidth = 480;
inline constexpr int kMinStartHeight = 250;

enum class PackSource { kNone, kCommandLine, kBesideProgram, kInAppFolder };

struct PackChoice {
    PackSource source = PackSource::kNone;
    std::filesystem::path path;
    bool operator==(const PackChoice&) const = default;
};

// The pack to open at start-up:
//  1. the arguments joined by single blanks with every double quote removed,
//     when anything is left (taken as one path, blanks kept, whatever it names);
//  2. else the first regular file in `programFolder` whose name matches
//     "*.vexa" without regard to case, first in byte order of the names (a
//     directory listing has no defined order on Linux);
//  3. else the first such file in `appFolder` (an installed program's data
//     folder);
//  4. else none: the window opens its settings panel.
PackChoice ChoosePack(const std::vector<std::string>& args,
                      const std::filesystem::path& programFolder,
                      const std::filesystem::path& appFolder = {});

// The argument text of rule 1.
std::string PackArgumentText(const std::vector<std::string>& args);

// The window's place from the stored "Position": four whole numbers
// left,top,width,height with width raised to 480 and height to 250. A value with
// fewer than four pieces or with pieces that are no whole numbers gives the
// centred designed window instead (a broken setting must not keep the window
// from opening). Nothing checks that the rectangle lies on a screen.
WindowRect StartWindowRect(std::string_view storedPosition, int screenWidth, int screenHeight);

// The rectangle moved and, where it is larger, shrunk into `area` (the free
// part of a screen: its available geometry), never below minWidth x minHeight.
// A window still larger than the area keeps its top left corner at the
// area's: the title band along its top is its only move handle.
WindowRect FitWindowRect(WindowRect rect, const WindowRect& area, int minWidth, int minHeight);

// The start place on a screen whose free part is `area`: the stored
// "Position", or when it is broken the designed window centred in the area,
// fitted to the area (a place saved on a larger screen comes back on this
// one).
WindowRect StartWindowRect(std::string_view storedPosition, const WindowRect& area);

// The music switch's start value from "PlayMusic", a whole number 0, 1 or 2; anything else
// (including an empty or broken value) gives 1.
int StartMusicValue(std::string_view storedPlayMusic);

// Creates TempFolder when it is not a directory. False when that fails.
bool EnsureTempFolder(const std::filesystem::path& tempFolder);

// The exit step: deletes every file in TempFolder (symbolic links themselves,
// never what they point at; sub-folders stay), then removes the folder, which
// fails harmlessly when something is left. Every failure is ignored. Nothing
// goes while another program holds the folder (temp_claim.h).
void RemoveTempFolder(const std::filesystem::path& tempFolder);

}  // namespace skav
