#include "core/modpack/mod_pack.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "core/config/ini.h"
#include "core/config/settings.h"
#include "core/error.h"
#include "core/img/img_tool.h"
#include "core/modpack/catalogue_scratch.h"
#include "core/modpack/decipher_stream.h"
#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

// Catalogue sections are numbered with 16-bit counters: at most this many
// mods and categories.
constexpr int kMaxSections = 32767;

std::string ExpandLineMarkers(std::string_view value) {
    static constexpr std::string_view kMarker = "<nl>";
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = value.find(kMarker); at != std::string_view::npos;
         at = value.find(kMarker, from)) {
        if (out.empty()) {
            out.reserve(value.size());
        }
        out.append(value, from, at - from);
        out += "\r\n";
        from = at + kMarker.size();
    }
    out.append(value, from, std::string_view::npos);
    return out;
}

// A value with its line markers expanded; empty when the key is missing.
std::string ExpandedValue(const IniFile& ini, IniFile::SectionRef ref, std::string_view key) {
    const auto value = ini.Find(ref, key);
    return value ? ExpandLineMarkers(*value) : std::string();
}

// A whole decimal number (optional sign) within [lo, hi]; nothing otherwise.
std::optional<int> ParseInteger(std::string_view text, int lo, int hi) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    if (value < lo || value > hi) {
        return std::nullopt;
    }
    return value;
}

void Warn(const OpenPackHooks& hooks, const std::string& text) {
    if (hooks.Warning) {
        hooks.Warning(text);
    }
}

void Breathe(const OpenPackHooks& hooks) {
    if (hooks.Breathe) {
        hooks.Breathe();
    }
}

std::string Quoted(std::string_view value) {
    static constexpr std::size_t kShown = 40;
    std::string shown(value.substr(0, kShown));
    if (value.size() > kShown) {
        shown += "...";
    }
    return "\"" + shown + "\"";
}

// Reads the "TypeID" of `section`: nothing when it is empty (the end of the
// sequence); a bad value is reported and ends the reading.
enum class TypeIdRead { kEnd, kBad, kOk };

TypeIdRead ReadTypeId(const IniFile& ini, IniFile::SectionRef ref, const std::string& section,
                      const OpenPackHooks& hooks, std::int16_t& typeId) {
    const std::string text = ini.Get(ref, "TypeID", "");
    if (text.empty()) {
        return TypeIdRead::kEnd;
    }
    const std::optional<int> value = ParseInteger(text, 0, 32767);
    if (!value) {
        Warn(hooks, "modpack.ini: [" + section + "] TypeID " + Quoted(text) +
                        " is not an integer from 0 to 32767; reading stopped there");
        return TypeIdRead::kBad;
    }
    typeId = static_cast<std::int16_t>(*value);
    return TypeIdRead::kOk;
}

template <typename T>
T& Numbered(std::vector<T>& list, int number, const char* what) {
    if (number < 1 || static_cast<std::size_t>(number) > list.size()) {
        Fail(std::string("no ") + what + " number " + std::to_string(number) +
             " in the pack (it has " + std::to_string(list.size()) + ")");
    }
    return list[static_cast<std::size_t>(number - 1)];
}

}  // namespace

ModEntry& ModPack::Mod(int number) {
    return Numbered(Mods, number, "mod");
}
const ModEntry& ModPack::Mod(int number) const {
    return const_cast<ModPack*>(this)->Mod(number);
}
ModCategory& ModPack::Category(int number) {
    return Numbered(Categories, number, "category");
}
const ModCategory& ModPack::Category(int number) const {
    return const_cast<ModPack*>(this)->Category(number);
}

namespace {

// Reads the sections `prefix`1, `prefix`2, ... into `list` up to the first
// without a "TypeID"; `fill` reads the rest of each. False when the reading
// stopped at a bad section.
template <typename T, typename Fill>
bool ReadNumberedSections(IniStream& ini, const std::string& prefix, const char* what,
                          const OpenPackHooks& hooks, std::vector<T>& list, Fill&& fill) {
    for (int n = 1;; ++n) {
        const std::string section = prefix + std::to_string(n);
        const IniFile::SectionRef ref = ini.FindSection(section);
        const IniFile& file = ini.File();
        T item;
        const TypeIdRead read = ReadTypeId(file, ref, section, hooks, item.TypeID);
        if (read == TypeIdRead::kEnd) {
            return true;
        }
        if (read == TypeIdRead::kBad) {
            return false;
        }
        if (n > kMaxSections) {
            Warn(hooks,
                 std::string("modpack.ini: more than 32767 ") + what + "; reading stopped there");
            return false;
        }
        fill(file, ref, item);
        list.push_back(std::move(item));
        Breathe(hooks);
    }
}

// Each section is looked up once it is complete, so the reading can keep
// pace with a parse of bytes still being deciphered.
PackOpenResult ReadParsedCatalogue(IniStream& ini, ModPack& pack, const OpenPackHooks& hooks) {
    // The lists are emptied before anything is read, so a catalogue that
    // stops early never leaves another pack's mods behind.
    pack = ModPack{};

    pack.Title = ini.Get("Info", "Title", "");
    pack.EndScript = ExpandLineMarkers(ini.Get("Info", "EndScript", ""));
    pack.HTML = ExpandLineMarkers(ini.Get("Info", "HTML", ""));
    const std::string height = ini.Get("Info", "HTMLHeight", "0");
    const std::optional<int> heightValue = ParseInteger(height, -32768, 32767);
    if (!heightValue) {
        Warn(hooks, "modpack.ini: [Info] HTMLHeight " + Quoted(height) +
                        " is not an integer from -32768 to 32767; reading stopped there");
        return PackOpenResult::kStopped;
    }
    pack.HTMLHeight = pack.HTML.empty() ? 0 : static_cast<std::int16_t>(*heightValue);

    // Mods per TypeID, counted while the mods are read.
    std::vector<int> counts(1, 0);
    const auto readMod = [&counts](const IniFile& file, IniFile::SectionRef ref, ModEntry& mod) {
        mod.Name = file.Get(ref, "Name", "");
        mod.Description = file.Get(ref, "Description", "");
        mod.Picture = file.Get(ref, "Picture", "");
        mod.InstallScript = ExpandedValue(file, ref, "InstallScript");
        mod.Readme = ExpandedValue(file, ref, "Readme");
        mod.Files = file.Get(ref, "Files", "");
        if (static_cast<std::size_t>(mod.TypeID) >= counts.size()) {
            counts.resize(static_cast<std::size_t>(mod.TypeID) + 1, 0);
        }
        ++counts[static_cast<std::size_t>(mod.TypeID)];
    };
    if (!ReadNumberedSections(ini, "Mod", "mods", hooks, pack.Mods, readMod)) {
        return PackOpenResult::kStopped;
    }
    const auto readCategory = [&counts](const IniFile& file, IniFile::SectionRef ref,
                                        ModCategory& category) {
        category.Name = file.Get(ref, "Name", "0");
        category.Description = file.Get(ref, "Description", "0");
        category.Picture = file.Get(ref, "Picture", "");
        const auto id = static_cast<std::size_t>(category.TypeID);
        // At most kMaxSections mods exist, so the count fits 16 bits.
        category.ModCount = static_cast<std::int16_t>(id < counts.size() ? counts[id] : 0);
        category.SelState = 1;
    };
    if (!ReadNumberedSections(ini, "Typ", "categories", hooks, pack.Categories, readCategory)) {
        return PackOpenResult::kStopped;
    }
    return PackOpenResult::kOpened;
}

// The pack read as an empty one: no catalogue to read.
PackOpenResult NoCatalogue(ModPack& pack, const OpenPackHooks& hooks) {
    IniStream nothing(nullptr);
    ReadParsedCatalogue(nothing, pack, hooks);
    return PackOpenResult::kNoCatalogue;
}

PackOpenResult ExportFailed(ModPack& pack, const OpenPackHooks& hooks, const std::string& why) {
    Warn(hooks, "cannot take modpack.ini out of the pack: " + Utf8ToCp1252(why));
    return NoCatalogue(pack, hooks);
}

// Parses the text as `stream` deciphers it and reads the mods from it, then
// waits for the scratch files. Warnings wait until the text and its
// deciphered copy are known to be whole: when they are not, the catalogue
// counts as not read.
PackOpenResult ParseWhileDeciphering(DecipherStream& stream, CatalogueScratch& scratch,
                                     const CatalogueCipher& cipher, const fs::path& path,
                                     ModPack& pack, const OpenPackHooks& hooks) {
    std::vector<std::string> warnings;
    OpenPackHooks reading = hooks;
    reading.Warning = [&warnings](const std::string& warning) { warnings.push_back(warning); };
    IniStream ini(stream.Text(), [&stream](std::size_t have) { return stream.WaitBeyond(have); });
    const PackOpenResult parsed = ReadParsedCatalogue(ini, pack, reading);
    if (const std::optional<std::string> error = stream.Finish()) {
        return ExportFailed(pack, hooks, *error);
    }
    if (const std::optional<std::string> error = scratch.ExportError()) {
        return ExportFailed(pack, hooks, *error);
    }
    if (const std::optional<std::string> error = scratch.Finish()) {
        cipher.Report("Das Ergebnis kann nicht geschrieben werden: " + Utf8ToCp1252(*error));
        return NoCatalogue(pack, hooks);
    }
    for (const std::string& warning : warnings) {
        Warn(hooks, warning);
    }
    if (parsed == PackOpenResult::kOpened && pack == ModPack{}) {
        // A wrong password deciphers the catalogue into noise without sections.
        Warn(hooks, "the catalogue of " + Utf8ToCp1252(path.string()) +
                        " holds nothing (wrong pack password or a damaged pack?)");
        return PackOpenResult::kNoCatalogue;
    }
    return parsed;
}

// The catalogue is read from memory; its two scratch files in the temp
// folder are written and removed beside the reading, and are gone before
// the splash closes, so no deciphered catalogue stays behind.
PackOpenResult ReadPackCatalogue(ImgArchive& archive, const fs::path& path, ModPack& pack,
                                 const fs::path& tempFolder, std::string_view password,
                                 const OpenPackHooks& hooks) {
    // The stream outlives the scratch files' thread, which waits for it.
    std::optional<DecipherStream> stream;
    CatalogueScratch scratch(tempFolder / std::string(kCatalogueTempCopy),
                             tempFolder / std::string(kCatalogueEntry));
    std::error_code folderError;
    fs::create_directories(tempFolder, folderError);  // normally made at start-up

    // Two readers of the entry: the threads below never touch `archive`,
    // which the host may use while the reading breathes.
    std::unique_ptr<ImgBlockReader> block;
    std::shared_ptr<ImgBlockReader> exportBlock;
    try {
        block = archive.OpenBlock(kCatalogueEntry);
        exportBlock = archive.OpenBlock(kCatalogueEntry);
    } catch (const std::exception& e) {
        return ExportFailed(pack, hooks, e.what());
    }
    if (block == nullptr) {
        // Nothing to decipher: the pack reads as an empty one.
        Warn(hooks, "the pack " + Utf8ToCp1252(path.string()) + " has no catalogue (modpack.ini)");
        return NoCatalogue(pack, hooks);
    }
    CatalogueCipher cipher;
    cipher.Password = std::string(password);
    cipher.OnError = hooks.CipherError;
    std::optional<PackCipher> keystream = cipher.StartCipher();
    if (!keystream) {
        return NoCatalogue(pack, hooks);
    }
    // Three threads at once: one writes the scratch files, one reads and
    // deciphers the entry, and this one parses the text as it comes and reads
    // the mods from it.
    scratch.WriteExported(
        [exportBlock](const fs::path& copy) { exportBlock->CopyToScratch(copy); });
    try {
        stream.emplace(std::move(block), std::move(*keystream));
    } catch (const std::exception& e) {
        return ExportFailed(pack, hooks, e.what());
    }
    stream->Start();
    scratch.WriteDeciphered([&stream](const fs::path& copy) {
        const std::shared_ptr<const std::string> text = stream->Text();
        stream->WaitBeyond(text->size());
        WriteScratchFile(copy, *text);
    });
    return ParseWhileDeciphering(*stream, scratch, cipher, path, pack, hooks);
}

}  // namespace

PackOpenResult ReadCatalogue(std::string catalogue, ModPack& pack, const OpenPackHooks& hooks) {
    IniStream ini(std::make_shared<const std::string>(std::move(catalogue)));
    return ReadParsedCatalogue(ini, pack, hooks);
}

PackOpenResult OpenSKAVFile(const fs::path& path, ImgArchive& archive, ModPack& pack,
                            const fs::path& tempFolder, std::string_view password,
                            const OpenPackHooks& hooks) {
    auto finish = [&](PackOpenResult result) {
        if (hooks.SplashClosed) {
            hooks.SplashClosed();
        }
        if (hooks.Finished) {
            hooks.Finished(pack);
        }
        return result;
    };

    // The pack is tried on a fresh object first: a file that is not an
    // archive leaves `archive` with the previous pack's path and directory.
    // `archive` then loads it itself, keeping the handlers its host set.
    ImgArchive loaded;
    try {
        if (!ImgArchive::IsArchive(path)) {
            Warn(hooks, "not a mod pack (no VER2 archive): " + Utf8ToCp1252(path.string()));
            return finish(PackOpenResult::kNotAnArchive);
        }
        loaded.Load(path);
    } catch (const std::exception& e) {
        Warn(hooks,
             "cannot read the pack " + Utf8ToCp1252(path.string()) + ": " + Utf8ToCp1252(e.what()));
        return finish(PackOpenResult::kNotAnArchive);
    }
    try {
        if (!ImgArchive::IsArchive(path)) {
            Fail("the file changed while it was opened");
        }
        archive.Load(path);
    } catch (const std::exception& e) {
        // `archive` now refuses to export until a pack loads.
        Warn(hooks,
             "cannot read the pack " + Utf8ToCp1252(path.string()) + ": " + Utf8ToCp1252(e.what()));
        pack = ModPack{};
        return finish(PackOpenResult::kNotAnArchive);
    }

    if (hooks.SplashShown) {
        hooks.SplashShown();
    }
    Breathe(hooks);

    return finish(ReadPackCatalogue(archive, path, pack, tempFolder, password, hooks));
}

std::string PackPassword(const fs::path& iniFile) {
    std::string password = ReadIni(iniFile, kSettingsSection, "PackPassword", "");
    if (password.empty()) {
        password = std::string(kDefaultPackPassword);
    }
    return password;
}

}  // namespace skav
