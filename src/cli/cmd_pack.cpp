// skav-cli cipher | pack create | pack show | pack check | pack unpack: making,
// checking and inspecting mod packs.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "cli/inputs.h"
#include "cli/terminal.h"
#include "core/config/settings.h"
#include "core/error.h"
#include "core/img/img_tool.h"
#include "core/modpack/catalogue_cipher.h"
#include "core/modpack/mod_pack.h"
#include "core/modpack/pack_check.h"
#include "core/modpack/pack_folder.h"
#include "core/modpack/pack_writer.h"
#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"

namespace {
namespace fs = std::filesystem;
using skav::cli::Arg;
using skav::cli::Err;
using skav::cli::Out;
using skav::cli::Shown;

// --password, else the "PackPassword" setting of skav.ini in the app folder.
std::string Password(const std::string& option, bool given, const std::string& appFolder) {
    if (given) {
        return skav::cli::PasswordArg(option);
    }
    return skav::PackPassword(skav::cli::AppFolder(appFolder) /
                              std::string(skav::kSettingsFileName));
}

void PrintCipherError(const std::string& title, const std::string& text) {
    Err("skav-cli: " + Shown(title) + ": " + Shown(text) + "\n");
}

void PrintUtf8(std::FILE* to, const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), to);
    std::fflush(to);
}

void PrintWarning(const std::string& text) {
    Err("skav-cli: warning: " + Shown(text) + "\n");
}

// A fresh folder for the catalogue's scratch copies, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "skav-pack-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            skav::Fail("cannot create a temporary folder in " + fs::temp_directory_path().string());
        }
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

struct CipherArgs {
    std::string in, out, password, appFolder;
};

struct CreateArgs {
    std::string out, catalogue, from, password, appFolder;
    std::vector<std::string> files, stored;
    bool strict = false;
    bool force = false;
};

struct CheckArgs {
    std::string input, game, password, appFolder;
    bool json = false;
};

struct UnpackArgs {
    std::string pack, folder, password, appFolder;
};

// pack check's exit code when there are warnings but no errors.
constexpr int kOnlyWarnings = 4;

// "[Mod2] Trelvo Transporter, Zeile 4" (UTF-8).
std::string PlaceOf(const skav::PackFinding& f) {
    std::string place =
        f.Section.empty() ? std::string("Pack") : "[" + skav::Cp1252ToUtf8(f.Section) + "]";
    if (!f.ModName.empty()) {
        place += " " + f.ModName;
    }
    if (!f.Key.empty() && f.Line != 0) {
        place += " " + f.Key;
    }
    if (f.Line != 0) {
        place += ", Zeile " + std::to_string(f.Line);
    }
    return place;
}

std::string FindingLine(const skav::PackFinding& f) {
    return std::string(skav::SeverityName(f.Severity)) + " " + f.Code + " " + PlaceOf(f) + ": " +
           f.Text;
}

std::string CountsLine(const skav::FindingCounts& c) {
    return std::to_string(c.Errors) + " Fehler, " + std::to_string(c.Warnings) +
           (c.Warnings == 1 ? " Warnung, " : " Warnungen, ") + std::to_string(c.Notes) +
           (c.Notes == 1 ? " Hinweis" : " Hinweise");
}

struct ShowArgs {
    std::string pack, password, appFolder;
    bool json = false;
};

int RunCipher(const CipherArgs& a, bool passwordGiven) {
    skav::cli::RequireInputFile(a.in);
    skav::CatalogueCipher cipher;
    cipher.InputFileName = a.in;
    cipher.OutputFileName = a.out;
    cipher.Password = Password(a.password, passwordGiven, a.appFolder);
    cipher.OnError = PrintCipherError;
    return cipher.EncryptFile() ? skav::cli::kOk : skav::cli::kFailed;
}

// FILE and --store arguments in the order they were given.
std::vector<skav::PackFile> FilesInOrder(const CLI::App* sub, const CLI::Option* filesOpt,
                                         const CLI::Option* storeOpt, const CreateArgs& a) {
    std::vector<skav::PackFile> files;
    std::size_t nextFile = 0;
    std::size_t nextStored = 0;
    for (const CLI::Option* opt : sub->parse_order()) {
        if (opt == filesOpt && nextFile < a.files.size()) {
            files.push_back({a.files[nextFile++], true});
        } else if (opt == storeOpt && nextStored < a.stored.size()) {
            files.push_back({a.stored[nextStored++], false});
        }
    }
    return files;
}

int RunCreate(const CreateArgs& a, std::vector<skav::PackFile> files, bool passwordGiven) {
    if (a.catalogue.empty() == a.from.empty()) {
        throw skav::InputError("pack create takes either --catalogue INI or --from DIR");
    }
    if (!a.catalogue.empty()) {
        skav::cli::RequireInputFile(a.catalogue);
    }
    for (const skav::PackFile& file : files) {
        skav::cli::RequireInputFile(file.Source.string());
    }
    std::string cataloguePath = a.catalogue;
    if (!a.from.empty()) {
        skav::PackFolder folder = skav::ReadPackFolder(a.from);
        cataloguePath = folder.Catalogue.string();
        folder.Files.insert(folder.Files.end(), files.begin(), files.end());
        files = std::move(folder.Files);
    }
    std::string catalogue;
    try {
        catalogue = skav::ReadFileBytes(cataloguePath);
    } catch (const skav::Error& e) {
        throw skav::InputError(e.what());
    }
    const std::vector<skav::PackFinding> findings =
        skav::CheckPackContents(skav::ContentsToWrite(catalogue, files));
    for (const skav::PackFinding& f : findings) {
        if (f.Severity != skav::FindingSeverity::Note) {
            PrintUtf8(stderr, "skav-cli: " + skav::cli::ShownUtf8(FindingLine(f)) + "\n");
        }
    }
    const skav::FindingCounts counts = skav::CountFindings(findings);
    if (counts.Errors > 0 && !a.force) {
        Err("skav-cli: " + std::to_string(counts.Errors) +
            " error(s) in the pack; nothing written (--force writes it anyway)\n");
        return skav::cli::kFailed;
    }
    if (a.strict && counts.Errors + counts.Warnings > 0) {
        Err("skav-cli: " + std::to_string(counts.Errors + counts.Warnings) +
            " finding(s) with --strict; nothing written\n");
        return skav::cli::kFailed;
    }
    skav::WritePack(a.out, catalogue, Password(a.password, passwordGiven, a.appFolder), files);
    return skav::cli::kOk;
}

int RunCheck(const CheckArgs& a, bool passwordGiven) {
    std::error_code ec;
    const fs::path input(a.input);
    if (!fs::exists(input, ec)) {
        throw skav::InputError(a.input + ": No such file or directory");
    }
    skav::PackContents contents;
    if (fs::is_directory(input, ec)) {
        contents = skav::CatalogueContents(input / std::string(skav::kCatalogueEntry));
    } else if (skav::ImgArchive::IsArchive(input)) {
        contents = skav::ReadPackContents(input, Password(a.password, passwordGiven, a.appFolder));
    } else {
        contents = skav::CatalogueContents(input);
    }
    std::optional<skav::GameFolderOnDisk> game;
    if (!a.game.empty()) {
        if (!fs::is_directory(a.game, ec)) {
            throw skav::InputError(a.game + ": No such file or directory");
        }
        game.emplace(a.game);
    }
    const std::vector<skav::PackFinding> findings =
        skav::CheckPackContents(contents, game ? &*game : nullptr);
    const skav::FindingCounts counts = skav::CountFindings(findings);
    if (a.json) {
        PrintUtf8(stdout, skav::FindingsJson(a.input, a.game, findings) + "\n");
    } else {
        std::string text;
        for (const skav::PackFinding& f : findings) {
            text += skav::cli::ShownUtf8(FindingLine(f)) + "\n";
        }
        if (!contents.EntriesKnown) {
            text +=
                "Hinweis: neben dem Katalog liegen weder files/ noch pictures/; die Dateien "
                "des Packs wurden nicht gepr\xC3\xBC"
                "ft.\n";
        }
        PrintUtf8(stdout, text + CountsLine(counts) + "\n");
    }
    if (counts.Errors > 0) {
        return skav::cli::kFailed;
    }
    return counts.Warnings > 0 ? kOnlyWarnings : skav::cli::kOk;
}

int RunUnpack(const UnpackArgs& a, bool passwordGiven) {
    std::error_code ec;
    if (!fs::exists(a.pack, ec)) {
        throw skav::InputError(a.pack + ": No such file or directory");
    }
    const skav::PackContents contents =
        skav::UnpackPack(a.pack, Password(a.password, passwordGiven, a.appFolder), a.folder);
    std::size_t packed = 0;
    for (const skav::PackEntryInfo& e : contents.Entries) {
        packed += e.Packed ? 1 : 0;
    }
    PrintUtf8(stdout, a.folder + "/modpack.ini, " + std::to_string(packed) +
                          " file(s) in files/, " +
                          std::to_string(contents.Entries.size() - packed) + " in pictures/\n");
    return skav::cli::kOk;
}

std::string Line(const std::string& text) {
    return text + "\n";
}

// pack show --json (schema/pack.schema.json); the texts in UTF-8.
std::string PackJson(const ShowArgs& a, const skav::ModPack& pack, bool readable) {
    using nlohmann::json;
    const auto text = [](const std::string& cp1252) { return skav::Cp1252ToUtf8(cp1252); };
    json categories = json::array();
    for (std::size_t i = 0; i < pack.Categories.size(); ++i) {
        const skav::ModCategory& c = pack.Categories[i];
        json mods = json::array();
        for (std::size_t m = 0; m < pack.Mods.size(); ++m) {
            if (pack.Mods[m].TypeID == c.TypeID) {
                mods.push_back(m + 1);
            }
        }
        categories.push_back({{"number", i + 1},
                              {"typeId", c.TypeID},
                              {"name", text(c.Name)},
                              {"description", text(c.Description)},
                              {"picture", text(c.Picture)},
                              {"mods", std::move(mods)}});
    }
    json mods = json::array();
    for (std::size_t i = 0; i < pack.Mods.size(); ++i) {
        const skav::ModEntry& m = pack.Mods[i];
        json category = nullptr;
        for (std::size_t c = 0; c < pack.Categories.size() && category.is_null(); ++c) {
            if (pack.Categories[c].TypeID == m.TypeID) {
                category = c + 1;
            }
        }
        mods.push_back({{"number", i + 1},
                        {"typeId", m.TypeID},
                        {"name", text(m.Name)},
                        {"description", text(m.Description)},
                        {"picture", text(m.Picture)},
                        {"category", std::move(category)},
                        {"scriptLength", m.InstallScript.size()},
                        {"readme", text(m.Readme)}});
    }
    const json doc = {
        {"pack", a.pack},
        {"title", text(pack.Title)},
        {"html", pack.HTML.empty()
                     ? json(nullptr)
                     : json{{"characters", pack.HTML.size()}, {"height", pack.HTMLHeight}}},
        {"endScript", pack.EndScript.size()},
        {"categories", std::move(categories)},
        {"mods", std::move(mods)},
        {"catalogueReadable", readable},
    };
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

int RunShow(const ShowArgs& a, bool passwordGiven) {
    if (passwordGiven) {
        skav::cli::PasswordArg(a.password);  // a usage error before any file is looked at
    }
    skav::cli::RequireInputFile(a.pack);
    if (!skav::ImgArchive::IsArchive(a.pack)) {
        throw skav::InputError(a.pack + ": not a mod pack (no VER2 archive)");
    }
    const TempFolder temp;
    skav::ImgArchive archive;
    skav::ModPack pack;
    skav::OpenPackHooks hooks;
    hooks.Warning = PrintWarning;
    hooks.CipherError = PrintCipherError;
    const skav::PackOpenResult result =
        skav::OpenSKAVFile(a.pack, archive, pack, temp.path(),
                           Password(a.password, passwordGiven, a.appFolder), hooks);
    if (result == skav::PackOpenResult::kNotAnArchive) {
        throw skav::InputError(a.pack + ": not a mod pack (no VER2 archive)");
    }
    const bool readable = result != skav::PackOpenResult::kNoCatalogue;
    if (a.json) {
        PrintUtf8(stdout, PackJson(a, pack, readable));
        return readable ? skav::cli::kOk : skav::cli::kFailed;
    }

    std::string text = Line("Title: " + Shown(pack.Title));
    text += Line(pack.HTML.empty()
                     ? std::string("HTML header: none")
                     : "HTML header: yes (" + std::to_string(pack.HTML.size()) +
                           " characters, height " + std::to_string(pack.HTMLHeight) + ")");
    text += Line("End script: " + std::to_string(pack.EndScript.size()) + " characters");
    auto mods = [&](auto&& wanted) {
        for (std::size_t i = 0; i < pack.Mods.size(); ++i) {
            const skav::ModEntry& mod = pack.Mods[i];
            if (wanted(mod)) {
                text += Line("  Mod " + std::to_string(i + 1) + ": " + Shown(mod.Name) +
                             (mod.Description.empty() ? "" : " - " + Shown(mod.Description)));
            }
        }
    };
    for (std::size_t i = 0; i < pack.Categories.size(); ++i) {
        const skav::ModCategory& category = pack.Categories[i];
        text +=
            Line("Category " + std::to_string(i + 1) + ": " + Shown(category.Name) + " (TypeID " +
                 std::to_string(category.TypeID) + ", " + std::to_string(category.ModCount) +
                 " mod(s)) - " + Shown(category.Description));
        mods([&](const skav::ModEntry& mod) { return mod.TypeID == category.TypeID; });
    }
    bool orphans = false;
    for (const skav::ModEntry& mod : pack.Mods) {
        bool shown = false;
        for (const skav::ModCategory& category : pack.Categories) {
            shown = shown || category.TypeID == mod.TypeID;
        }
        orphans = orphans || !shown;
    }
    if (orphans) {
        text += Line("Not in any category (installed, never shown):");
        mods([&](const skav::ModEntry& mod) {
            for (const skav::ModCategory& category : pack.Categories) {
                if (category.TypeID == mod.TypeID) {
                    return false;
                }
            }
            return true;
        });
    }
    Out(text);
    if (result == skav::PackOpenResult::kNoCatalogue) {
        Err("skav-cli: the pack has no readable catalogue\n");
        return skav::cli::kFailed;
    }

    return skav::cli::kOk;
}

CLI::Option* AddPasswordOption(CLI::App* sub, std::string& password) {
    return sub->add_option("--password", password, "Pack password (default: setting PackPassword)");
}

void AddCipher(CLI::App& app) {
    auto args = std::make_shared<CipherArgs>();
    auto* cipher = app.add_subcommand(
        "cipher", "Encipher or decipher a file with the pack cipher (the same operation)");
    cipher->add_option("IN", args->in, "File to read")->required();
    cipher->add_option("OUT", args->out, "File to write (replaced atomically)")->required();
    auto* password = AddPasswordOption(cipher, args->password);
    skav::cli::AddAppFolderOption(cipher, args->appFolder);
    skav::cli::SetAction(cipher,
                         [args, password] { return RunCipher(*args, password->count() > 0); });
}

void AddCreate(CLI::App* pack) {
    auto args = std::make_shared<CreateArgs>();
    auto* create = pack->add_subcommand(
        "create",
        "Write a pack: the catalogue enciphered, then each FILE packed (zlib) and each --store "
        "FILE unchanged, in argument order");
    create->add_option("OUT", args->out, "The pack to write (.vexa)")->required();
    create->add_option("--catalogue", args->catalogue, "The catalogue (modpack.ini, plain)");
    create
        ->add_option("--from", args->from,
                     "A pack folder as pack unpack writes it: DIR/modpack.ini, every file of "
                     "DIR/files packed and of DIR/pictures stored, in name order")
        ->type_name("DIR");
    auto* password = AddPasswordOption(create, args->password);
    skav::cli::AddAppFolderOption(create, args->appFolder);
    // One file per --store, so a FILE after it is packed as usual.
    auto* storeOpt =
        create
            ->add_option("--store", args->stored,
                         "A file stored unchanged (pictures); one file each time it is given")
            ->allow_extra_args(false);
    auto* filesOpt = create->add_option("FILE", args->files, "A file packed as zlib stream");
    create->add_flag("--strict", args->strict, "Treat warnings as errors (nothing written)");
    create->add_flag("--force", args->force,
                     "Write the pack even when pack check finds errors in it");
    skav::cli::SetAction(create, [args, create, filesOpt, storeOpt, password] {
        return RunCreate(*args, FilesInOrder(create, filesOpt, storeOpt, *args),
                         password->count() > 0);
    });
}

void AddShow(CLI::App* pack) {
    auto args = std::make_shared<ShowArgs>();
    auto* show = pack->add_subcommand(
        "show", "Print a pack's title, categories and mods, end script and HTML header");
    show->add_option("PACK", args->pack, "The pack (.vexa)")->required();
    auto* password = AddPasswordOption(show, args->password);
    skav::cli::AddAppFolderOption(show, args->appFolder);
    show->add_flag("--json", args->json,
                   "Print the catalogue as one JSON document (schema: "
                   "/usr/share/doc/skav/schema/pack.schema.json)");
    skav::cli::SetAction(show, [args, password] { return RunShow(*args, password->count() > 0); });
}

void AddCheck(CLI::App* pack) {
    auto args = std::make_shared<CheckArgs>();
    auto* check = pack->add_subcommand(
        "check",
        "Check a pack, a catalogue or a pack folder: every finding with its code, severity, mod "
        "and script line (exit 0 clean, 1 errors, 4 only warnings)");
    check->add_option("PACK", args->input, "The pack (.vexa), its catalogue or a pack folder")
        ->type_name("PACK|CATALOGUE|DIR")
        ->required();
    check
        ->add_option("--game", args->game,
                     "Also check the anchors, patterns, files and archives against this game "
                     "folder")
        ->type_name("DIR");
    check->add_flag("--json", args->json, "Print the findings as one JSON document");
    auto* password = AddPasswordOption(check, args->password);
    skav::cli::AddAppFolderOption(check, args->appFolder);
    skav::cli::SetAction(check,
                         [args, password] { return RunCheck(*args, password->count() > 0); });
}

void AddUnpack(CLI::App* pack) {
    auto args = std::make_shared<UnpackArgs>();
    auto* unpack = pack->add_subcommand(
        "unpack",
        "Write a pack's catalogue (plain cp1252), its packed files and its pictures into a "
        "folder that pack create --from turns into the same pack again");
    unpack->add_option("PACK", args->pack, "The pack (.vexa)")->type_name("PACK")->required();
    unpack->add_option("DIR", args->folder, "The folder to write (new or empty)")
        ->type_name("DIR")
        ->required();
    auto* password = AddPasswordOption(unpack, args->password);
    skav::cli::AddAppFolderOption(unpack, args->appFolder);
    skav::cli::SetAction(unpack,
                         [args, password] { return RunUnpack(*args, password->count() > 0); });
}

const skav::cli::Registrar reg(40, [](CLI::App& app) {
    AddCipher(app);
    auto* pack = app.add_subcommand("pack", "Make and inspect mod packs (.vexa)");
    pack->require_subcommand(1);
    AddCreate(pack);
    AddShow(pack);
    AddCheck(pack);
    AddUnpack(pack);
});

}  // namespace
