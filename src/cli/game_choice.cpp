/*
 * Settles the game folder by trying one source after another, with InputError as the only way to
 * refuse. A given option is checked and returned before the settings file is even read. Otherwise
 * the configured folder goes through DetectGameFolder, whose result must pass two tests before it
 * is announced and returned.
 */
#include "cli/game_choice.h"

#include "cli/inputs.h"
#include "core/app/game_folder.h"
#include "core/config/settings.h"
#include "core/error.h"

namespace skav::cli {

std::filesystem::path ChooseGameFolder(const std::string& option,
                                       const std::filesystem::path& settingsFile,
                                       const Environment& env, std::FILE* shown) {
    if (!option.empty()) {
        RequireInputFolder(option);
        return option;
    }
    const Settings settings(settingsFile);
    const GameFolderResult found = DetectGameFolder(settings.InstallDir(), env);
    if (found.source == GameFolderSource::kNone) {
        throw InputError("no game folder: pass --game DIR (no setting SA_InstallDir in " +
                         settingsFile.string() +
                         ", and no registry entry or Steam library holds one)");
    }
    // kNone was ruled out above, so there is a folder to name, along with the source that led to
    // it.
    if (!found.valid) {
        throw InputError("no game folder: " + found.folder.string() + " (" + DescribeSource(found) +
                         ") holds no gta_sa.exe; pass --game DIR");
    }
    // Flushed at once, so the line comes out ahead of whatever the command writes next.
    if (shown != nullptr) {
        const std::string line =
            "game folder: " + found.folder.string() + " (" + DescribeSource(found) + ")\n";
        std::fwrite(line.data(), 1, line.size(), shown);
        std::fflush(shown);
    }
    return found.folder;
}

}  // namespace skav::cli
