#pragma once
// A mod pack (.vexa) is a VER2 archive holding the enciphered catalogue
// "modpack.ini", the pictures the catalogue names (stored unchanged) and the
// mods' files as zlib streams. OpenSKAVFile loads one into a ModPack.
//
// The deciphered catalogue is an INI text in cp1252:
//   [Info]  Title, EndScript, HTML, HTMLHeight
//   [Mod1], [Mod2], ...  TypeID, Name, Description, Picture, InstallScript,
//                        Readme, Files
//   [Typ1], [Typ2], ...  TypeID, Name, Description, Picture
// Each numbered sequence ends at the first section whose "TypeID" is empty or
// missing. In EndScript, HTML, InstallScript and Readme every "<nl>" (lower
// case only) stands for a line break (CR LF).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/modpack/catalogue_cipher.h"

namespace skav {

class ImgArchive;

struct ModEntry {
    std::int16_t TypeID = 0;  // the category's TypeID
    std::string Name;
    std::string Description;  // one line, under the name in the mod list
    std::string Picture;      // pack entry name; empty for none
    std::string InstallScript;
    bool Selected = true;  // ticked for installation
    std::string Readme;
    std::string Files;  // kept, unused

    bool operator==(const ModEntry&) const = default;
};

struct ModCategory {
    std::int16_t TypeID = 0;
    std::string Name = "0";
    std::string Picture;
    std::string Description = "0";
    std::int16_t ModCount = 0;  // mods with this TypeID
    std::int16_t SelState = 1;  // 0 none, 1 all, 2 some of its mods ticked

    bool operator==(const ModCategory&) const = default;
};

// The loaded pack. Mods and Categories are in catalogue order: element i is
// number i + 1 (section "Mod" + (i + 1), "Typ" + (i + 1)). Mod(n) and
// Category(n) take the 1-based number and throw Error when it is out of range.
struct ModPack {
    std::string Title;
    std::string EndScript;
    std::string HTML;
    std::int16_t HTMLHeight = 0;  // 0 when HTML is empty
    std::vector<ModEntry> Mods;
    std::vector<ModCategory> Categories;

    ModEntry& Mod(int number);
    const ModEntry& Mod(int number) const;
    ModCategory& Category(int number);
    const ModCategory& Category(int number) const;

    bool operator==(const ModPack&) const = default;
};

// Where the host plugs into an opening. Every hook may be empty. Texts are cp1252.
struct OpenPackHooks {
    std::function<void()> SplashShown;   // the archive loaded; reading starts
    std::function<void()> SplashClosed;  // reading ended (also after a failed load)
    std::function<void()> Breathe;       // after each catalogue section: let the UI run
    std::function<void(const std::string& text)> Warning;  // status log / stderr
    CipherErrorHandler CipherError;                        // message box / stderr
    std::function<void(const ModPack&)> Finished;          // opening finished
};

enum class PackOpenResult {
    kOpened,        // the whole catalogue was read
    kStopped,       // a bad TypeID or HTMLHeight stopped the reading; what came before stays
    kNoCatalogue,   // no "modpack.ini", or it deciphers to nothing: an empty pack
    kNotAnArchive,  // missing file or not VER2: `pack` and `archive` are unchanged
};

// The catalogue entry, and the names its copies had in the temp folder.
inline constexpr std::string_view kCatalogueEntry = "modpack.ini";
inline constexpr std::string_view kCatalogueTempCopy = "modpack.ini.tmp";

// Opens the pack at `path`: loads its directory into `archive`, reads the
// catalogue entry straight from the archive, deciphers it in memory and reads
// it into `pack`, replacing it. Meanwhile the entry and its deciphered text
// are written to `tempFolder` as kCatalogueTempCopy and kCatalogueEntry (see
// CatalogueScratch), over any stale copies, and removed again before this
// returns. When the archive cannot be loaded, `archive` keeps
// the previous pack's path and directory and `pack` is untouched, so the
// previous pack stays usable. Each problem is reported through
// `hooks.Warning` (bad values, a missing catalogue) or `hooks.CipherError`
// (an unusable password).
PackOpenResult OpenSKAVFile(const std::filesystem::path& path, ImgArchive& archive, ModPack& pack,
                            const std::filesystem::path& tempFolder, std::string_view password,
                            const OpenPackHooks& hooks = {});

// Reads a deciphered catalogue text into `pack` (the reading steps of
// OpenSKAVFile, without the archive and the files).
PackOpenResult ReadCatalogue(std::string catalogue, ModPack& pack, const OpenPackHooks& hooks = {});

// The pack password: key "PackPassword" of section "Settings" in `iniFile`
// (cp1252), or the built-in default when the key is missing or empty.
inline constexpr std::string_view kDefaultPackPassword =
    "Trelvo\xA7Modpack-Schl\xFC"
    "ssel/2007#Z";
std::string PackPassword(const std::filesystem::path& iniFile);

}  // namespace skav
