/*
 * Turns the cp1252 paths that scripts write into native paths and decides where a change may land.
 * Native maps the text, Confine resolves the result against the game and temp folders, and both an
 * unmapped path and one outside end in Deny, which throws. Lookups take the first step only, so
 * they can reach beyond those folders. SetScriptFolders has to fill the folders and the mapper
 * before any of this gives useful answers. File access goes through the environment's ScriptFiles
 * or a given FileView, except while working out folder texts, which reads the real file system.
 */
#include "core/script/script_env.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "core/platform/codepage.h"
#include "core/platform/confine.h"
#include "core/script/game_path.h"
#include "core/script/script_host.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// "*" and "?" over cp1252 bytes, case folded; iterative with one backtrack point.
bool MatchFolded(std::string_view s, std::string_view p) {
    std::size_t si = 0;
    std::size_t pi = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starS = 0;
    while (si < s.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == s[si])) {
            ++si;
            ++pi;
        } else if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starS = si;
        } else if (starP != std::string_view::npos) {
            // Give the last "*" one more character and retry. With "*.txt" on "data.txt", starS
            // moves from 0 to 4 before the "." fits.
            pi = starP + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') {
        ++pi;
    }
    return pi == p.size();
}

}  // namespace

std::string Collapse(std::string_view path) {
    return CollapseDoubledBackslashes(path);
}

std::pair<std::string, std::string> SplitLastComponent(std::string_view winPath) {
    // The separator stays with the folder, so both parts joined give the input again:
    // "data\maps\a.ide" splits into "data\maps\" and "a.ide". Without a separator the folder is
    // empty; with a trailing one the name is.
    std::size_t cut = winPath.size();
    while (cut > 0 && !IsSeparator(winPath[cut - 1])) {
        --cut;
    }
    return {std::string(winPath.substr(0, cut)), std::string(winPath.substr(cut))};
}

bool HasWildcards(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

bool WildcardNameMatches(std::string_view name, std::string_view pattern) {
    return MatchFolded(LowerCp1252(name), LowerCp1252(pattern));
}

std::vector<fs::path> MatchingFiles(const fs::path& folder, std::string_view cp1252Pattern,
                                    const FileView& view) {
    std::vector<fs::path> found;
    // An empty folder means the working folder. It is listed as ".", but the results are bare file
    // names, so they stay relative without a "./" in front.
    for (const fs::path& item : view.List(folder.empty() ? fs::path(".") : folder)) {
        if (!view.IsRegularFile(item)) {
            continue;
        }
        // Native names are UTF-8 and the pattern is cp1252; converting first makes "?" stand for
        // one character rather than one byte of a longer sequence.
        if (WildcardNameMatches(Utf8ToCp1252(item.filename().string()), cp1252Pattern)) {
            found.push_back(folder.empty() ? item.filename() : item);
        }
    }
    // Sorting makes the result independent of the order in which the folder is listed.
    std::sort(found.begin(), found.end());
    return found;
}

std::string FileNameOf(const std::optional<fs::path>& native, const FileView& view) {
    if (!native) {
        return {};
    }
    if (!view.IsRegularFile(*native)) {
        return {};
    }
    const std::string name = native->filename().string();
    // Names starting with "." count as hidden and give the same empty result as a missing file;
    // OrdinaryFileAsWritten relies on empty meaning no.
    if (name.empty() || name.front() == '.') {
        return {};
    }
    return Utf8ToCp1252(name);
}

std::optional<fs::path> ScriptEnvironment::Native(std::string_view winPath) const {
    // The system ends a path at its first NUL, so a text holding one would
    // name another item than the one checked.
    if (winPath.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    return Paths.ToNative(winPath, Fs());
}

std::string ScriptEnvironment::Shown(std::string_view winPath) const {
    const auto native = Native(winPath);
    return native ? native->string() : Cp1252ToUtf8(std::string(winPath));
}

bool ScriptEnvironment::ExistsAsWritten(std::string_view winPath) const {
    const auto [folder, name] = SplitLastComponent(winPath);
    if (HasWildcards(name)) {
        // An empty folder part becomes an empty path, which MatchingFiles reads as the working
        // folder. It must not go through Native, and a folder that can't be mapped gives false.
        const auto dir = folder.empty() ? std::optional<fs::path>(fs::path()) : Native(folder);
        return dir && !MatchingFiles(*dir, name, Fs()).empty();
    }
    const auto native = Native(winPath);
    return native && Fs().Exists(*native);
}

bool ScriptEnvironment::OrdinaryFileAsWritten(std::string_view winPath) const {
    return !FileNameOf(Native(winPath), Fs()).empty();
}

fs::path ScriptEnvironment::ForChange(std::string_view winPath, ChangeOf what) const {
    return Confine(Native(winPath), winPath, what);
}

fs::path ScriptEnvironment::Confine(const std::optional<fs::path>& native, std::string_view winPath,
                                    ChangeOf what) const {
    // Checked before the roots are resolved, since an unmapped path is refused whatever they are.
    if (!native) {
        Deny(winPath);
    }
    return Confine(native, winPath, what, ResolvedRoots());
}

ChangeRoots ScriptEnvironment::ResolvedRoots() const {
    // Resolved afresh on each call, so a caller that keeps the result must not change the way to
    // either folder meanwhile.
    return ChangeRoots({GameFolderNative, TempFolderNative}, Fs());
}

fs::path ScriptEnvironment::ForChange(std::string_view winPath, ChangeOf what,
                                      const ChangeRoots& roots) const {
    return Confine(Native(winPath), winPath, what, roots);
}

fs::path ScriptEnvironment::Confine(const std::optional<fs::path>& native, std::string_view winPath,
                                    ChangeOf what, const ChangeRoots& roots) const {
    if (native) {
        // Callers must use the returned path, not the one they passed in: links may have led
        // elsewhere, and only the resolved path was checked.
        if (auto resolved = ResolveForChange(*native, roots, what, Fs())) {
            return *resolved;
        }
    }
    Deny(winPath);
}

void ScriptEnvironment::Deny(std::string_view winPath) const {
    const std::string status = std::string(kAccessDeniedStatus) + std::string(winPath);
    // The host gets the cp1252 text, the exception the same text in UTF-8. Without a host the
    // refusal is still thrown.
    if (Host != nullptr) {
        Host->SetStatus(status);
    }
    throw AccessDenied(Cp1252ToUtf8(status));
}

bool ScriptEnvironment::InGameFolder(const fs::path& native) const {
    // Without a game folder set, nothing counts as inside it.
    return !GameFolderNative.empty() && IsInside(native, GameFolderNative);
}

ScriptEnvironment::ScriptEnvironment(const ScriptEnvironment& like, ScriptFiles& files)
    : ScriptEnvironment(like) {
    files_ = &files;
}

std::string ScriptEnvironment::ResolveGamePath(std::string_view path) const {
    return skav::ResolveGamePath(path, GameFolder);
}

std::string WindowsTextOf(const fs::path& native, const std::optional<fs::path>& winePrefix) {
    std::error_code ec;
    // Links are resolved here because the drive targets below are canonical too; otherwise the
    // same folder could look unrelated. The weak form also accepts a path whose last parts don't
    // exist yet.
    const fs::path path = fs::weakly_canonical(fs::absolute(native, ec), ec);
    auto joined = [](const fs::path& rel) {
        std::string text;
        for (const fs::path& part : rel) {
            // A folder equal to its drive's target has the relative path ".", which must add no
            // text. "Games/GTA" becomes "\Games\GTA".
            if (!part.empty() && part != "." && part != "/") {
                text += "\\" + Utf8ToCp1252(part.string());
            }
        }
        return text;
    };
    if (winePrefix) {
        std::string best;
        std::size_t bestDepth = 0;
        for (fs::directory_iterator it(*winePrefix / "dosdevices", ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // Only a letter and a colon name a drive; other entries in dosdevices, such as "com1"
            // or "d::", are passed over.
            if (name.size() != 2 || name[1] != ':' ||
                !std::isalpha(static_cast<unsigned char>(name[0]))) {
                continue;
            }
            std::error_code targetEc;
            const fs::path target = fs::canonical(it->path(), targetEc);
            // Drives whose link is broken are skipped using their own error code, so one of them
            // doesn't end the loop through `ec`.
            if (targetEc || !IsInside(path, target)) {
                continue;
            }
            const std::size_t depth =
                static_cast<std::size_t>(std::distance(target.begin(), target.end()));
            // Depth counts path components. For a folder under /home/u/.wine/drive_c, a "z:"
            // leading to "/" has depth 1 and "c:" has 5, so the text starts with "C:". At equal
            // depth the first one found stays.
            if (best.empty() || depth > bestDepth) {
                bestDepth = depth;
                best = std::string(1, UpperCp1252(name[0])) + ":" +
                       joined(path.lexically_relative(target));
            }
        }
        if (!best.empty()) {
            // A bare "C:" would mean the drive's current folder, so the root gets its backslash.
            return best.size() == 2 ? best + "\\" : best;
        }
    }
    const std::string text = "Z:" + joined(path.relative_path());
    return text.size() == 2 ? text + "\\" : text;
}

fs::path ScriptFolder(const fs::path& folder) {
    std::error_code ec;
    std::string s = fs::absolute(folder, ec).lexically_normal().string();
    // Normalizing keeps a trailing slash, "/a/b/" for instance, so it is cut here; the size test
    // leaves the root "/" whole. Links are not resolved at this step.
    while (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    return fs::path(s);
}

void SetScriptFolders(ScriptEnvironment& env, const fs::path& gameFolder,
                      const fs::path& tempFolder, std::string gameText, std::string tempText) {
    env.GameFolderNative = ScriptFolder(gameFolder);
    env.TempFolderNative = ScriptFolder(tempFolder);
    // Needs the native game folder set above. The prefix found from it also serves the temp
    // folder's text.
    const std::optional<fs::path> prefix = FindWinePrefix(env.GameFolderNative);
    env.GameFolder = gameText.empty() ? WindowsTextOf(env.GameFolderNative, prefix) : gameText;
    env.TempFolder = tempText.empty() ? WindowsTextOf(env.TempFolderNative, prefix) : tempText;
    // Starting from a new mapper drops the roots of an earlier call, so setting the folders again
    // doesn't leave old ones reachable.
    env.Paths = PathMapper();
    env.Paths.AddRoot(env.GameFolder, env.GameFolderNative);
    env.Paths.AddRoot(env.TempFolder, env.TempFolderNative);
    if (prefix) {
        env.Paths.SetWinePrefix(prefix);
    } else {
        // WindowsTextOf falls back to "Z:" when there is no prefix, so paths built on its texts
        // need this root to map back.
        env.Paths.AddRoot("Z:", "/");
    }
}

}  // namespace skav
