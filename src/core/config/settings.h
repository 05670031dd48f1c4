#pragma once
// The program's settings: section "Settings" of `skav.ini` in the app folder.
// There is no cache: every read goes to the file, every write changes it at
// once. A missing file gives the defaults; the first write creates it.
//
// Keys: "SA_InstallDir" (the game folder, default empty), "PlayMusic" ("1"
// music and clicks on, "0" off; default "1"), "Position" (left,top,width,height
// of the main window in pixels; default the designed window centred on the
// screen). Other topics add their own keys through Get and Set.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace skav {

inline constexpr std::string_view kSettingsSection = "Settings";
inline constexpr std::string_view kSettingsFileName = "skav.ini";

// The main window's designed size in pixels.
inline constexpr int kMainWindowWidth = 675;
inline constexpr int kMainWindowHeight = 591;

struct WindowRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowRect&) const = default;
};

// "left,top,width,height"; nothing when the text has fewer than four pieces or
// a piece is not a whole number.
std::optional<WindowRect> ParsePosition(std::string_view text);
std::string FormatPosition(const WindowRect& rect);

// The designed window centred on a screen of that size (whole parts of the
// halved differences).
WindowRect DefaultPosition(int screenWidth, int screenHeight);

class Settings {
public:
    explicit Settings(std::filesystem::path iniFile);
    // The settings of the program in `appFolder` (its skav.ini).
    static Settings InAppFolder(const std::filesystem::path& appFolder);

    const std::filesystem::path& File() const { return file_; }

    // Any key of section "Settings" (cp1252 text).
    std::string Get(std::string_view key, std::string_view def) const;
    // False when the file could not be written.
    bool Set(std::string_view key, std::string_view value);

    std::string InstallDir() const;  // "SA_InstallDir", default empty
    bool SetInstallDir(std::string_view folder);

    std::string PlayMusic() const;  // "PlayMusic" as stored, default "1"
    bool SetPlayMusic(int value);   // written as decimal text

    // "Position" as stored, default the centred designed window.
    std::string Position(int screenWidth, int screenHeight) const;
    bool SetPosition(const WindowRect& rect);

private:
    std::filesystem::path file_;
};

}  // namespace skav
