#include "core/app/app_context.h"

#include <unistd.h>

#include "core/app/settings.h"
#include "core/app/status_log.h"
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

fs::path AppContext::MusicFile() const {
    return AppFolder / kMusicFileName;
}

fs::path ChooseAppFolder(const fs::path& programFolder, const Environment& env) {
    const fs::path folder = programFolder.empty() ? fs::path(".") : programFolder;
    if (access(folder.c_str(), W_OK | X_OK) == 0) {
        return programFolder;
    }
    fs::path data = env.DataHome() / "skav";
    std::error_code ec;
    fs::create_directories(data, ec);  // a failure shows later as failing writes
    return data;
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

std::string FolderText(const fs::path& folder) {
    return Utf8ToCp1252(folder.string());
}

fs::path FolderFromText(std::string_view cp1252) {
    return fs::path(Cp1252ToUtf8(cp1252));
}

}  // namespace skav
