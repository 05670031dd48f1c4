#pragma once
// The process environment as the shell's decisions see it. Detection and the
// desktop files read HOME, XDG_DATA_HOME and WINEPREFIX through this object so
// tests can hand in their own values instead of the real ones.

#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

namespace skav {

class Environment {
public:
    Environment() = default;
    Environment(std::initializer_list<std::pair<const std::string, std::string>> vars)
        : vars_(vars) {}

    // A snapshot of the variables this program reads.
    static Environment FromProcess();

    // Empty when unset.
    std::string Get(std::string_view name) const;
    void Set(std::string name, std::string value) { vars_[std::move(name)] = std::move(value); }

    // HOME; the password database's home folder when HOME is unset.
    std::filesystem::path Home() const;
    // XDG_DATA_HOME when it is an absolute path (relative ones are invalid and
    // ignored), else ~/.local/share.
    std::filesystem::path DataHome() const;

private:
    std::map<std::string, std::string, std::less<>> vars_;
};

}  // namespace skav
