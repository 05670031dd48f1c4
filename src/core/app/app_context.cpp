#include "core/app/app_context.h"

#include <unistd.h>

#include <algorithm>

#include "core/config/settings.h"
#include "core/config/status_log.h"
#include "core/error.h"
#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"

namespace skav {
namespace fs = std::filesystem;

AppContext::AppContext(fs::path programFile, const Environment& env)
    : ProgramFile(std::move(programFile)),
      ProgramFolder(ProgramFile.parent_path()),
      AppFolder(ChooseAppFolder(ProgramFolder, env)),
      TempFolder(AppFolder / kTempFolderName) {}

fs::path AppContext::SettingsFile() const {
    return AppFolder / kSettingsFileName;
}

fs::path AppContext::LogFile() const {
    return AppFolder / kStatusLogFileName;
}

RunInput AppContext::ForRun(ImgArchive* pack) const {
    return {GameFolder, TempFolder, pack};
}

fs::path AppContext::MusicFile() const {
    return AppFolder / kMusicFileName;
}

fs::path ChooseAppFolder(const fs::path& programFolder, const Environment& env) {
    const fs::path folder = programFolder.empty() ? fs::path(".") : programFolder;
    // An installed program never keeps its files in the bin folder, not even
    // for root, who can write there.
    if (!IsInstalledWithDesktopFiles(folder) && access(folder.c_str(), W_OK | X_OK) == 0) {
        return programFolder;
    }
    fs::path data = env.DataHome() / "skav";
    std::error_code ec;
    fs::create_directories(data, ec);  // a failure shows later as failing writes
    return data;
}

fs::path AppFolderFor(const fs::path& chosen, const fs::path& programFile, const Environment& env) {
    return chosen.empty() ? ChooseAppFolder(programFile.parent_path(), env) : chosen;
}

fs::path RunningProgramFile(const fs::path& fallback) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !self.empty()) {
        return self;
    }
    fs::path abs = fs::absolute(fallback, ec);
    return ec ? fallback : abs.lexically_normal();
}

namespace {

// Where the documentation and the data folder lie from the bin folder once
// installed (set by the build from the install layout; relative, so any
// prefix works).
#ifndef SKAV_DOC_FROM_BIN
#define SKAV_DOC_FROM_BIN "../share/doc/skav"
#endif
#ifndef SKAV_DATA_FROM_BIN
#define SKAV_DATA_FROM_BIN "../share"
#endif

bool IsFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The source folder a build folder was configured from, or nothing.
fs::path SourceFolderOfBuild(const fs::path& buildFolder) {
    std::string cache;
    try {
        cache = ReadFileBytes(buildFolder / "CMakeCache.txt");
    } catch (const Error&) {
        return {};
    }
    constexpr std::string_view kKey = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::size_t start = 0; start < cache.size();) {
        const std::size_t end = std::min(cache.find('\n', start), cache.size());
        const std::string_view line = std::string_view(cache).substr(start, end - start);
        if (line.starts_with(kKey)) {
            return fs::path(line.substr(kKey.size()));
        }
        start = end + 1;
    }
    return {};
}

}  // namespace

std::string DefaultReadmeUrl(const fs::path& programFolder) {
    std::error_code ec;
    const fs::path folder = fs::absolute(programFolder, ec);
    if (ec) {
        return {};
    }
    const fs::path installed = (folder / SKAV_DOC_FROM_BIN / "README.md").lexically_normal();
    if (IsFile(installed)) {
        return FileUrl(installed);
    }
    // A program in a build folder or in a folder below it (./run.sh starts a
    // copy in build/demo/app): the nearest CMakeCache.txt names the checkout.
    for (fs::path at = folder.lexically_normal(); !at.empty(); at = at.parent_path()) {
        if (IsFile(at / "CMakeCache.txt")) {
            const fs::path source = SourceFolderOfBuild(at);
            if (!source.empty() && source.is_absolute() && IsFile(source / "README.md")) {
                return FileUrl(source / "README.md");
            }
            break;
        }
        if (at == at.root_path()) {
            break;
        }
    }
    return {};
}

bool IsInstalledWithDesktopFiles(const fs::path& programFolder) {
    return IsFile(
        (programFolder / SKAV_DATA_FROM_BIN / "applications" / "skav.desktop").lexically_normal());
}

std::string FileUrl(const fs::path& absolutePath) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char ch : absolutePath.string()) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            url += ch;
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

std::string FolderText(const fs::path& folder) {
    return Utf8ToCp1252(folder.string());
}

fs::path FolderFromText(std::string_view cp1252) {
    return fs::path(Cp1252ToUtf8(cp1252));
}

}  // namespace skav
