/*
 * Turns arguments, stored settings and screen sizes into the choices made at start-up, and creates
 * and clears the temp folder. The pack search stops at the first source that yields a path. Window
 * placement parses the stored text or centres a default, raises it to the minimum size and then
 * fits it to the free screen area.
 */
#include "core/app/startup.h"

#include <algorithm>
#include <charconv>

#include "core/app/temp_claim.h"
#include "core/platform/codepage.h"

namespace skav {
namespace fs = std::filesystem;

std::string PackArgumentText(const std::vector<std::string>& args) {
    std::string text;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += args[i];
    }
    std::erase(text, '"');
    return text;
}

namespace {

bool HasVexaExtension(const std::string& name) {
    constexpr std::string_view kExt = ".vexa";
    // The length test comes first because the subtraction is unsigned and would wrap for a shorter
    // name.
    return name.size() >= kExt.size() &&
           FoldCaseUtf8(name.substr(name.size() - kExt.size())) == kExt;
}

// The first regular "*.vexa" file of `folder` in byte order of the names.
std::optional<fs::path> FirstPackIn(const fs::path& folder) {
    std::optional<std::string> first;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code typeEc;
        // Names compare as unsigned bytes, so B.vexa comes before a.vexa.
        if (HasVexaExtension(name) && it->is_regular_file(typeEc) && (!first || name < *first)) {
            first = std::move(name);
        }
    }
    if (first) {
        return folder / *first;
    }
    return std::nullopt;
}

}  // namespace

PackChoice ChoosePack(const std::vector<std::string>& args, const fs::path& programFolder,
                      const fs::path& appFolder) {
    // An argument made of quotes alone leaves nothing and falls through to the folders.
    if (std::string text = PackArgumentText(args); !text.empty()) {
        return {PackSource::kCommandLine, fs::path(text)};
    }
    if (auto pack = FirstPackIn(programFolder)) {
        return {PackSource::kBesideProgram, std::move(*pack)};
    }
    if (!appFolder.empty()) {
        if (auto pack = FirstPackIn(appFolder)) {
            return {PackSource::kInAppFolder, std::move(*pack)};
        }
    }
    return {};
}

WindowRect StartWindowRect(std::string_view storedPosition, int screenWidth, int screenHeight) {
    WindowRect rect =
        ParsePosition(storedPosition).value_or(DefaultPosition(screenWidth, screenHeight));
    rect.width = std::max(rect.width, kMinStartWidth);
    rect.height = std::max(rect.height, kMinStartHeight);
    return rect;
}

WindowRect FitWindowRect(WindowRect rect, const WindowRect& area, int minWidth, int minHeight) {
    // The minimum is applied last and so wins: with a minimum of 480, a width of 1000 becomes 800
    // in an area 800 wide, but 480 in one 400 wide.
    rect.width = std::max(std::min(rect.width, area.width), minWidth);
    rect.height = std::max(std::min(rect.height, area.height), minHeight);
    // Right and bottom first, so that a window larger than the area ends at
    // its top left corner.
    rect.left = std::max(std::min(rect.left, area.left + area.width - rect.width), area.left);
    rect.top = std::max(std::min(rect.top, area.top + area.height - rect.height), area.top);
    return rect;
}

WindowRect StartWindowRect(std::string_view storedPosition, const WindowRect& area) {
    WindowRect rect = StartWindowRect(storedPosition, area.width, area.height);
    // The default is centred as if the area began at 0,0 and needs the area's offset; a stored
    // position is used as it stands.
    if (!ParsePosition(storedPosition)) {
        rect.left += area.left;
        rect.top += area.top;
    }
    return FitWindowRect(rect, area, kMinStartWidth, kMinStartHeight);
}

int StartMusicValue(std::string_view storedPlayMusic) {
    int value = -1;
    const char* end = storedPlayMusic.data() + storedPlayMusic.size();
    const auto [ptr, err] = std::from_chars(storedPlayMusic.data(), end, value);
    // from_chars skips no blanks and stops at the first non-digit, so the ptr test turns away 1x;
    // empty text gives an error.
    if (err != std::errc() || ptr != end || value < 0 || value > 2) {
        return 1;
    }
    return value;
}

bool EnsureTempFolder(const fs::path& tempFolder) {
    std::error_code ec;
    if (fs::is_directory(tempFolder, ec)) {
        return true;
    }
    fs::create_directories(tempFolder, ec);
    // The folder is tested again because create_directories also returns false when another
    // program has just made it.
    return fs::is_directory(tempFolder, ec);
}

void RemoveTempFolder(const fs::path& tempFolder) {
    if (!TempFolderUnused(tempFolder)) {
        return;  // another program still works in it
    }
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(tempFolder, ec))) {
        return;  // never follow a link planted in place of the folder
    }
    std::vector<fs::path> files;
    // Paths are gathered first, since removing entries during the listing leaves it unspecified
    // which ones the iterator still reports.
    for (fs::directory_iterator it(tempFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        // is_directory follows links, so a link to a folder needs the second test to be deleted.
        if (!it->is_directory(typeEc) || it->is_symlink(typeEc)) {
            files.push_back(it->path());
        }
    }
    for (const fs::path& f : files) {
        fs::remove(f, ec);
    }
    fs::remove(tempFolder, ec);
}

}  // namespace skav
