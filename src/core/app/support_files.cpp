/*
 * Puts data built into the program onto the user's system: the files named in one table, and the
 * desktop registration of a file type. WriteSupportFiles looks at the folder to decide what is
 * absent and leaves the writing to ExportResFile, whose failures just keep a name out of the
 * result.
 */
#include "core/app/support_files.h"

#include <array>

#include "core/app/app_context.h"
#include "core/app/resources.h"
#include "core/error.h"
#include "core/platform/atomic_file.h"
#include "core/platform/desktop_integration.h"

namespace skav {
namespace fs = std::filesystem;

namespace {
constexpr std::array<const char*, 1> kSupportFiles = {kMusicFileName};
}

bool ExportResFile(std::string_view name, const fs::path& folder) {
    const auto bytes = FindResource("BIN", name);
    if (!bytes) {
        return false;
    }
    try {
        ReplaceFileAtomically(folder / fs::path(std::string(name)), *bytes);
        return true;
    } catch (const Error&) {
        return false;
    }
}

std::vector<std::string> WriteSupportFiles(const fs::path& appFolder) {
    std::vector<std::string> written;
    for (const char* name : kSupportFiles) {
        std::error_code ec;
        // symlink_status does not follow a link, so a dangling one still counts as present. A
        // failed check gives a type other than not_found and is skipped too.
        const auto status = fs::symlink_status(appFolder / name, ec);
        if (status.type() != fs::file_type::not_found) {
            continue;  // present, or not even checkable: leave it alone
        }
        if (ExportResFile(name, appFolder)) {
            written.emplace_back(name);
        }
    }
    return written;
}

void InstallVEXAExtension(const AppContext& ctx, const Environment& env) {
    if (IsInstalledWithDesktopFiles(ctx.ProgramFolder)) {
        return;  // the installed desktop, MIME and icon files do it for every user
    }
    DesktopIntegration what;
    what.programFile = ctx.ProgramFile;
    what.dataHome = env.DataHome();
    what.iconPng = FindResource("ICON", "skav.png").value_or(std::string_view());
    what.toolSearchPath = env.Get("PATH");
    // The single DesktopIntegration argument selects another overload, so this is no recursion.
    InstallVEXAExtension(what);
}

}  // namespace skav
