/*
 * Copies a few process variables into a map and answers later lookups from it, with the password
 * database as a second source for the home folder.
 */
#include "core/app/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace skav {

Environment Environment::FromProcess() {
    Environment env;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "WINEPREFIX", "PATH"}) {
        if (const char* value = std::getenv(name)) {
            env.Set(name, value);
        }
    }
    return env;
}

std::string Environment::Get(std::string_view name) const {
    const auto it = vars_.find(name);
    return it == vars_.end() ? std::string() : it->second;
}

std::filesystem::path Environment::Home() const {
    std::string home = Get("HOME");
    if (home.empty()) {
        if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
            home = pw->pw_dir;
        }
    }
    return home;
}

std::filesystem::path Environment::DataHome() const {
    const std::filesystem::path data = Get("XDG_DATA_HOME");
    // An unset variable gives an empty path, which is not absolute, so it takes the same fallback
    // as a relative one.
    if (data.is_absolute()) {
        return data;
    }
    return Home() / ".local" / "share";
}

}  // namespace skav
