/*
 * Tries the sources for the game folder in a fixed order: a non-empty setting ends the search at
 * once, then the registry entry of each Wine prefix is tested, then each Steam library. The
 * library search feeds both later stages, because Proton prefixes lie inside the libraries. Folder
 * lists are built through one helper that drops missing and repeated entries, so the order of its
 * calls is the search order. A registry folder that fails the test is remembered and returned only
 * if no later candidate passes. No result is kept between calls.
 */
#include "core/app/game_folder.h"

#include "core/app/app_context.h"
#include "core/error.h"
#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"
#include "core/platform/registry.h"
#include "core/platform/winpath.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

// Each existing folder once, in the order given (compared after resolving links).
void AddUnique(std::vector<fs::path>& list, std::vector<fs::path>& seen, const fs::path& p) {
    std::error_code ec;
    if (p.empty() || !fs::is_directory(p, ec)) {
        return;
    }
    // Only the resolved form is compared, while the list keeps the path as given. If
    // ~/.steam/steam links to ~/.local/share/Steam, both resolve to one folder and the second is
    // dropped.
    fs::path canonical = fs::weakly_canonical(p, ec);
    if (ec) {
        canonical = p;
    }
    for (const fs::path& s : seen) {
        if (s == canonical) {
            return;
        }
    }
    seen.push_back(canonical);
    list.push_back(p);
}

// Tokens of Valve's KeyValues text: quoted strings, braces; "//" comments.
struct VdfToken {
    enum Kind { kString, kOpen, kClose } kind;
    std::string text;
};

std::vector<VdfToken> Tokenize(std::string_view s) {
    std::vector<VdfToken> tokens;
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '{' || c == '}') {
            tokens.push_back({c == '{' ? VdfToken::kOpen : VdfToken::kClose, {}});
            ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n') {
                ++i;
            }
        } else if (c == '"') {
            std::string text;
            // Text without a closing quote runs to the end of the input and still becomes a token;
            // the increment after the loop then passes the end, which the outer bound check
            // tolerates.
            for (++i; i < s.size() && s[i] != '"'; ++i) {
                // The character after a backslash is consumed here, so an escaped quote cannot end
                // the string, and D:\\Games in the file becomes D:\Games. A backslash that is the
                // very last byte is kept as it is.
                if (s[i] == '\\' && i + 1 < s.size()) {
                    const char e = s[++i];
                    text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                } else {
                    text += s[i];
                }
            }
            ++i;
            tokens.push_back({VdfToken::kString, std::move(text)});
        } else {
            ++i;
        }
    }
    return tokens;
}

bool IsNumber(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

bool HoldsGameExe(const fs::path& folder) {
    std::error_code ec;
    // An error sets ec and ends the loop, so a folder that cannot be listed counts as holding no
    // game.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (FoldCaseUtf8(it->path().filename().string()) == kGameExeName &&
            it->is_regular_file(typeEc)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool IsGameFolder(const fs::path& folder) {
    if (folder.empty()) {
        return false;
    }
    std::error_code ec;
    // The lower-case spelling is tried first and saves listing the folder; the listing finds
    // spellings such as GTA_SA.EXE on a case-sensitive file system.
    if (fs::is_regular_file(folder / kGameExeName, ec)) {
        return true;
    }
    return HoldsGameExe(folder);
}

std::string GameFolderTextFromExePath(std::string_view exePath) {
    std::string text(exePath);
    std::erase(text, '"');
    // Lower-casing has to come before the search, as kTail is lower case.
    text = LowerCp1252(text);
    constexpr std::string_view kTail = "\\gta_sa.exe";
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // Matches are cut anywhere in the text, not only at its end. C:\Games\GTA_SA.EXE becomes
        // c:\games, and C:\gta_sa.exe leaves just c:, which still passes the drive check in
        // RegistryGameFolder.
        if (std::string_view(text).substr(i, kTail.size()) == kTail) {
            i += kTail.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::optional<fs::path> RegistryGameFolder(const fs::path& prefix) {
    const WineRegistry registry(prefix);
    const std::string exePath =
        registry.GetKeyValue(RegistryRoot::kLocalMachine, kGameRegistryKey, kGameRegistryValue);
    const std::string text = GameFolderTextFromExePath(exePath);
    // Only a drive path can be placed in the prefix.
    if (text.size() < 2 || text[1] != ':') {
        return std::nullopt;
    }
    PathMapper mapper;
    mapper.SetWinePrefix(prefix);
    auto native = mapper.ToNative(text, RealFileView());
    if (native) {
        // Through the drive link to the real folder (dosdevices/c: -> drive_c,
        // z: -> /), as a person would name it.
        std::error_code ec;
        fs::path real = fs::weakly_canonical(*native, ec);
        if (!ec) {
            native = std::move(real);
        }
    }
    return native;
}

std::vector<fs::path> ParseSteamLibraryFolders(std::string_view vdf) {
    std::vector<fs::path> folders;
    const std::vector<VdfToken> tokens = Tokenize(vdf);
    std::vector<std::string> keys;  // the blocks we are in
    std::optional<std::string> pendingKey;
    for (const VdfToken& t : tokens) {
        if (t.kind == VdfToken::kOpen) {
            // The key read just before a brace names the block. A brace without one still pushes
            // an empty name, so that its closing brace pops the right level.
            keys.push_back(pendingKey.value_or(""));
            pendingKey.reset();
        } else if (t.kind == VdfToken::kClose) {
            if (!keys.empty()) {
                keys.pop_back();
            }
            pendingKey.reset();
        } else if (!pendingKey) {
            // Strings alternate between key and value inside a block. For "libraryfolders" { "0" {
            // "path" "/a" } } the stack holds libraryfolders and 0 when path meets /a, so /a is
            // added.
            pendingKey = t.text;
        } else {
            const std::string key = Lower(*pendingKey);
            const bool inRoot = keys.size() == 1 && Lower(keys[0]) == "libraryfolders";
            // The exact depth keeps deeper blocks out: a numeric key in a block nested inside an
            // entry sits at depth three and names no folder.
            const bool inEntry = keys.size() == 2 && Lower(keys[0]) == "libraryfolders";
            // New layout: "N" { "path" "..." }; old layout: "N" "...".
            if ((inEntry && key == "path") || (inRoot && IsNumber(key))) {
                folders.emplace_back(t.text);
            }
            pendingKey.reset();
        }
    }
    return folders;
}

std::vector<fs::path> SteamLibraries(const Environment& env) {
    const fs::path home = env.Home();
    std::vector<fs::path> libraries, seen;
    for (const fs::path& root : {home / ".steam" / "steam", home / ".local" / "share" / "Steam"}) {
        std::error_code ec;
        if (!fs::is_directory(root / "steamapps", ec)) {
            continue;
        }
        AddUnique(libraries, seen, root);
        for (const fs::path& vdf :
             {root / "steamapps" / "libraryfolders.vdf", root / "config" / "libraryfolders.vdf"}) {
            std::error_code fileEc;
            if (!fs::is_regular_file(vdf, fileEc)) {
                continue;
            }
            try {
                for (const fs::path& lib : ParseSteamLibraryFolders(ReadFileBytes(vdf))) {
                    AddUnique(libraries, seen, lib);
                }
            } catch (const Error&) {
                // an unreadable list adds nothing
            }
        }
    }
    return libraries;
}

std::vector<fs::path> WinePrefixes(const Environment& env) {
    std::vector<fs::path> prefixes, seen;
    // An unset or empty WINEPREFIX adds nothing, and one naming a missing folder is dropped by
    // AddUnique; ~/.wine is tried either way.
    if (const std::string wp = env.Get("WINEPREFIX"); !wp.empty()) {
        AddUnique(prefixes, seen, wp);
    }
    AddUnique(prefixes, seen, env.Home() / ".wine");
    for (const fs::path& lib : SteamLibraries(env)) {
        AddUnique(prefixes, seen,
                  lib / "steamapps" / "compatdata" / std::string(kGameSteamAppId) / "pfx");
    }
    return prefixes;
}

GameFolderResult DetectGameFolder(std::string_view setting, const Environment& env) {
    if (!setting.empty()) {
        GameFolderResult r{FolderFromText(setting), GameFolderSource::kSetting, {}, false};
        r.valid = IsGameFolder(r.folder);
        return r;
    }
    std::optional<GameFolderResult> firstFound;
    for (const fs::path& prefix : WinePrefixes(env)) {
        if (auto folder = RegistryGameFolder(prefix)) {
            GameFolderResult r{*folder, GameFolderSource::kWineRegistry, prefix,
                               IsGameFolder(*folder)};
            if (r.valid) {
                return r;
            }
            if (!firstFound) {
                firstFound = r;
            }
        }
    }
    // Reached only when no prefix gave a folder that passes.
    for (const fs::path& lib : SteamLibraries(env)) {
        const fs::path folder = ResolveComponents(
            lib, {"steamapps", "common", std::string(kGameSteamFolder)}, RealFileView());
        if (IsGameFolder(folder)) {
            return {folder, GameFolderSource::kSteamLibrary, lib, true};
        }
    }
    return firstFound.value_or(GameFolderResult{});
}

std::string DescribeSource(const GameFolderResult& result) {
    switch (result.source) {
        case GameFolderSource::kNone:
            return "nothing found";
        case GameFolderSource::kSetting:
            return "setting SA_InstallDir";
        case GameFolderSource::kWineRegistry:
            return "registry of the Wine prefix " + result.origin.string();
        case GameFolderSource::kSteamLibrary:
            return "Steam library " + result.origin.string();
    }
    // Each enumerator returns above; this covers a value outside the enum.
    return {};
}

}  // namespace skav
