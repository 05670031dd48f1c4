/*
 * Converts window rectangles to comma-separated text and back, and gives the named keys their
 * defaults. The named accessors go through Get and Set, which add the file path and the section.
 * Position returns its text unparsed; ParsePosition does the checking and returns nothing for text
 * it cannot read as a rectangle.
 */
#include "core/config/settings.h"

#include <charconv>
#include <vector>

#include "core/config/ini.h"

namespace skav {
namespace {

// from_chars accepts a minus but neither spaces nor a plus, so those are stripped first. The rest
// must be consumed to the end: "12px" stops at "p" and fails, as does a number outside int.
bool ParseInt(std::string_view text, int& out) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
}

}  // namespace

std::optional<WindowRect> ParsePosition(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        pieces.push_back(
            text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
        // The piece after the last comma is pushed before leaving, so "1,2,,4" yields an empty
        // third piece, which ParseInt rejects.
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    // Pieces after the fourth are ignored: "1,2,3,4,5" parses like "1,2,3,4".
    if (pieces.size() < 4) {
        return std::nullopt;
    }
    WindowRect rect;
    if (!ParseInt(pieces[0], rect.left) || !ParseInt(pieces[1], rect.top) ||
        !ParseInt(pieces[2], rect.width) || !ParseInt(pieces[3], rect.height)) {
        return std::nullopt;
    }
    return rect;
}

std::string FormatPosition(const WindowRect& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
           std::to_string(rect.width) + "," + std::to_string(rect.height);
}

// On 1024 x 768 this gives left 349 / 2 = 174 and top 177 / 2 = 88. A screen much narrower than
// the window gives a negative left.
WindowRect DefaultPosition(int screenWidth, int screenHeight) {
    // Integer division truncates toward zero: the whole part of the half.
    return WindowRect{(screenWidth - kMainWindowWidth) / 2, (screenHeight - kMainWindowHeight) / 2,
                      kMainWindowWidth, kMainWindowHeight};
}

Settings::Settings(std::filesystem::path iniFile) : file_(std::move(iniFile)) {}

Settings Settings::InAppFolder(const std::filesystem::path& appFolder) {
    return Settings(appFolder / kSettingsFileName);
}

std::string Settings::Get(std::string_view key, std::string_view def) const {
    return ReadIni(file_, kSettingsSection, key, def);
}

bool Settings::Set(std::string_view key, std::string_view value) {
    return WriteIni(file_, kSettingsSection, key, value);
}

std::string Settings::InstallDir() const {
    return Get("SA_InstallDir", "");
}

bool Settings::SetInstallDir(std::string_view folder) {
    return Set("SA_InstallDir", folder);
}

std::string Settings::PlayMusic() const {
    return Get("PlayMusic", "1");
}

bool Settings::SetPlayMusic(int value) {
    return Set("PlayMusic", std::to_string(value));
}

std::string Settings::Position(int screenWidth, int screenHeight) const {
    return Get("Position", FormatPosition(DefaultPosition(screenWidth, screenHeight)));
}

bool Settings::SetPosition(const WindowRect& rect) {
    return Set("Position", FormatPosition(rect));
}

}  // namespace skav
