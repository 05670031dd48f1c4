#pragma once
// The ".vexa" file type, registered for the user the freedesktop way:
//
//   $XDG_DATA_HOME/mime/packages/skav-vexa.xml      shared-mime-info package:
//                                                   application/x-vexa, "*.vexa"
//   $XDG_DATA_HOME/applications/skav.desktop        the program as its opener
//   $XDG_DATA_HOME/icons/hicolor/64x64/apps/skav.png
//
// then update-mime-database and update-desktop-database on those folders when
// the tools are installed. Done at every start; a file is rewritten (atomically)
// only when its content differs, and a tool runs only when its folder changed
// or its cache is missing. Every failure passes silently.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skav {

inline constexpr std::string_view kVexaMimeType = "application/x-vexa";

struct DesktopIntegration {
    std::filesystem::path programFile;  // absolute path of the program to start
    std::filesystem::path dataHome;     // $XDG_DATA_HOME (or ~/.local/share)
    std::string_view iconPng;           // the program's icon; empty writes none
    // Where the two update tools are looked for (PATH's form); empty: PATH.
    std::string toolSearchPath;
};

// What one run did, for tests and the command-line tool.
struct DesktopIntegrationResult {
    std::vector<std::filesystem::path> written;  // files whose content changed
    std::vector<std::string> toolsRun;           // the update tools that ran
};

DesktopIntegrationResult InstallVEXAExtension(const DesktopIntegration& what);

// The shared-mime-info package text.
std::string VexaMimePackage();

// The .desktop file text for `programFile`: Exec holds the path quoted and
// escaped as the Desktop Entry rules ask, so no character of it reaches a shell
// or a field code. Nothing when the path cannot be written there at all (not
// UTF-8, or holding control characters such as a line break).
std::optional<std::string> VexaDesktopEntry(const std::filesystem::path& programFile);

}  // namespace skav
