/*
 * Registers a file type for one user by writing a MIME package, a desktop entry and an icon below
 * the data folder, then running the tools that rebuild the caches. The texts are built in memory
 * first and compared with what is on disk, so a repeated run with nothing changed writes nothing.
 * The files must be in place before the tools run, because the tools read the folders they are
 * given. What was written and which tools ran is gathered in one result passed along the steps.
 */
#include "core/platform/desktop_integration.h"

#include "core/error.h"
#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"
#include "core/platform/shell.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

// Writes `bytes` unless the file already holds exactly them. True when written.
bool WriteIfDifferent(const fs::path& file, std::string_view bytes) {
    // False means either unchanged or failed; callers can't tell the two apart and treat both as
    // nothing to report.
    try {
        std::error_code ec;
        if (fs::is_regular_file(file, ec) && ReadFileBytes(file) == bytes) {
            return false;
        }
        // The error code is not looked at here: whether the file could be written is decided by
        // the replacement below.
        fs::create_directories(file.parent_path(), ec);
        ReplaceFileAtomically(file, bytes);
        return true;
    } catch (const Error&) {
        return false;
    }
}

// Exec's quoting: inside double quotes, ", `, $ and \ take a backslash; a
// literal % is doubled so it is no field code. The whole value is then escaped
// once more as a string value (each \ doubled).
std::string ExecArgument(std::string_view path) {
    // Two passes, in this order: the first quotes for Exec, the second doubles every backslash,
    // those the first added included. So a$b becomes "a\$b" and then "a\\$b"; one backslash in the
    // path ends as four, and 50% as 50%%.
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        if (c == '%') {
            quoted += '%';
        }
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\') {
            value += '\\';
        }
        value += c;
    }
    return value;
}

void RunTool(const char* tool, const fs::path& folder, const std::string& searchPath,
             DesktopIntegrationResult& result) {
    const auto program = FindProgram(tool, searchPath);
    // Any result from 0 up counts as run, so a tool that ended with a nonzero exit code is listed
    // too.
    if (program && RunAndWait({program->string(), folder.string()}) >= 0) {
        result.toolsRun.emplace_back(tool);
    }
}

bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

}  // namespace

std::string VexaMimePackage() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"application/x-vexa\">\n"
           "    <comment>Trelvo mod-pack</comment>\n"
           "    <icon name=\"skav\"/>\n"
           "    <glob pattern=\"*.vexa\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

std::optional<std::string> VexaDesktopEntry(const fs::path& programFile) {
    const std::string path = programFile.string();
    if (!IsValidUtf8(path) || path.empty()) {
        return std::nullopt;
    }
    if (HasControlBytes(path)) {
        return std::nullopt;
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=SKAV\n"
           "Comment=Trelvo mod-pack\n"
           "Exec=" +
           ExecArgument(path) +
           " %f\n"
           "Icon=skav\n"
           "MimeType=application/x-vexa;\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "Categories=Game;\n";
}

DesktopIntegrationResult InstallVEXAExtension(const DesktopIntegration& what) {
    DesktopIntegrationResult result;
    if (what.dataHome.empty()) {
        return result;
    }
    const fs::path mimeDir = what.dataHome / "mime";
    const fs::path appsDir = what.dataHome / "applications";

    const fs::path package = mimeDir / "packages" / "skav-vexa.xml";
    const bool mimeChanged = WriteIfDifferent(package, VexaMimePackage());
    if (mimeChanged) {
        result.written.push_back(package);
    }
    bool appsChanged = false;
    // Without an entry for this path, a desktop file from an earlier run stays as it is.
    if (const auto entry = VexaDesktopEntry(what.programFile)) {
        const fs::path desktop = appsDir / "skav.desktop";
        appsChanged = WriteIfDifferent(desktop, *entry);
        if (appsChanged) {
            result.written.push_back(desktop);
        }
    }
    if (!what.iconPng.empty()) {
        const fs::path icon = what.dataHome / "icons" / "hicolor" / "64x64" / "apps" / "skav.png";
        if (WriteIfDifferent(icon, what.iconPng)) {
            result.written.push_back(icon);
        }
    }

    // The second half catches a run where the package was written but the cache never made, for
    // instance because the tool was not installed then. The Exists check on the package keeps the
    // tool from running when the write failed and there is nothing to register.
    if (mimeChanged || (Exists(package) && !Exists(mimeDir / "mime.cache"))) {
        RunTool("update-mime-database", mimeDir, what.toolSearchPath, result);
    }
    if (appsChanged || (Exists(appsDir / "skav.desktop") && !Exists(appsDir / "mimeinfo.cache"))) {
        RunTool("update-desktop-database", appsDir, what.toolSearchPath, result);
    }
    return result;
}

}  // namespace skav
