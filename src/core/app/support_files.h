#pragma once
// Files the program writes beside itself from its own resources. The music
// player, the decompression and the dialogs are linked into the program, so
// the only such file is the tune, music.mod; nothing is registered.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace skav {

// Writes the "BIN" resource `name` (matched without regard to case) byte for
// byte to `folder` / `name`, atomically, so an interrupted write never leaves
// half a file. False when the program has no such resource or the file cannot
// be written.
bool ExportResFile(std::string_view name, const std::filesystem::path& folder);

// Writes each support file that `appFolder` lacks; an existing file (or a
// link of that name, even a dangling one) is never overwritten or compared.
// Failures pass silently. Returns the names written.
std::vector<std::string> WriteSupportFiles(const std::filesystem::path& appFolder);

struct AppContext;
class Environment;

// Registers the ".vexa" file type for the running program with the desktop
// (see core/platform/desktop_integration.h), with the program's own icon;
// nothing for a program installed with its desktop files
// (IsInstalledWithDesktopFiles). Failures pass silently.
void InstallVEXAExtension(const AppContext& ctx, const Environment& env);

}  // namespace skav
