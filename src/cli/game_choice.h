#pragma once
// The game folder of a command that works in one (install, run-script, plan,
// undo, history): --game, else the folder the window would use.

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/app/environment.h"

namespace skav::cli {

// `option` (--game) when given, which must be a folder (RequireInputFolder);
// else the setting "SA_InstallDir" of `settingsFile`, else what detection
// finds (as `skav-cli game detect`), printed first to `shown` as
// "game folder: DIR (SOURCE)" unless `shown` is null. skav::InputError when
// there is none or it holds no gta_sa.exe.
std::filesystem::path ChooseGameFolder(const std::string& option,
                                       const std::filesystem::path& settingsFile,
                                       const Environment& env, std::FILE* shown);

}  // namespace skav::cli
