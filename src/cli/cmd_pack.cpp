// skav-cli cipher | pack create | pack show: making and inspecting mod packs.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "cli/terminal.h"
#include "core/app/settings.h"
#include "core/error.h"
#include "core/img/img_tool.h"
#include "core/modpack/catalogue_cipher.h"
#include "core/modpack/mod_pack.h"
#include "core/modpack/pack_writer.h"
#include "core/platform/atomic_file.h"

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
    std::string out, catalogue, password, appFolder;
    std::vector<std::string> files, stored;
    bool strict = false;
};

struct ShowArgs {
    std::string pack, password, appFolder;
};

int RunCipher(const CipherArgs& a, bool passwordGiven) {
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

int RunCreate(const CreateArgs& a, const std::vector<skav::PackFile>& files, bool passwordGiven) {
    std::string catalogue;
    try {
        catalogue = skav::ReadFileBytes(a.catalogue);
    } catch (const skav::Error& e) {
        throw skav::InputError(e.what());
    }
    const std::vector<std::string> problems = skav::CheckPack(catalogue, files);
    for (const std::string& problem : problems) {
        PrintWarning(problem);
    }
    if (a.strict && !problems.empty()) {
        Err("skav-cli: " + std::to_string(problems.size()) +
            " warning(s) with --strict; nothing written\n");
        return skav::cli::kFailed;
    }
    skav::WritePack(a.out, catalogue, Password(a.password, passwordGiven, a.appFolder), files);
    return skav::cli::kOk;
}

std::string Line(const std::string& text) {
    return text + "\n";
}

int RunShow(const ShowArgs& a, bool passwordGiven) {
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
        skav::Fail("cannot open the mod pack " + a.pack);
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

const skav::cli::Registrar reg(40, [](CLI::App& app) {
    auto cipherArgs = std::make_shared<CipherArgs>();
    auto* cipher = app.add_subcommand(
        "cipher", "Encipher or decipher a file with the pack cipher (the same operation)");
    cipher->add_option("IN", cipherArgs->in, "File to read")->required();
    cipher->add_option("OUT", cipherArgs->out, "File to write (replaced atomically)")->required();
    auto* cipherPassword = cipher->add_option("--password", cipherArgs->password,
                                              "Pack password (default: setting PackPassword)");
    skav::cli::AddAppFolderOption(cipher, cipherArgs->appFolder);
    skav::cli::SetAction(cipher, [cipherArgs, cipherPassword] {
        return RunCipher(*cipherArgs, cipherPassword->count() > 0);
    });

    auto* pack = app.add_subcommand("pack", "Make and inspect mod packs (.vexa)");
    pack->require_subcommand(1);

    auto createArgs = std::make_shared<CreateArgs>();
    auto* create = pack->add_subcommand(
        "create",
        "Write a pack: the catalogue enciphered, then each FILE packed (zlib) and each --store "
        "FILE unchanged, in argument order");
    create->add_option("OUT", createArgs->out, "The pack to write (.vexa)")->required();
    create->add_option("--catalogue", createArgs->catalogue, "The catalogue (modpack.ini, plain)")
        ->required();
    auto* createPassword = create->add_option("--password", createArgs->password,
                                              "Pack password (default: setting PackPassword)");
    skav::cli::AddAppFolderOption(create, createArgs->appFolder);
    // One file per --store, so a FILE after it is packed as usual.
    auto* storeOpt =
        create
            ->add_option("--store", createArgs->stored,
                         "A file stored unchanged (pictures); one file each time it is given")
            ->allow_extra_args(false);
    auto* filesOpt = create->add_option("FILE", createArgs->files, "A file packed as zlib stream");
    create->add_flag("--strict", createArgs->strict, "Treat warnings as errors (nothing written)");
    skav::cli::SetAction(create, [createArgs, create, filesOpt, storeOpt, createPassword] {
        return RunCreate(*createArgs, FilesInOrder(create, filesOpt, storeOpt, *createArgs),
                         createPassword->count() > 0);
    });

    auto showArgs = std::make_shared<ShowArgs>();
    auto* show = pack->add_subcommand(
        "show", "Print a pack's title, categories and mods, end script and HTML header");
    show->add_option("PACK", showArgs->pack, "The pack (.vexa)")->required();
    auto* showPassword = show->add_option("--password", showArgs->password,
                                          "Pack password (default: setting PackPassword)");
    skav::cli::AddAppFolderOption(show, showArgs->appFolder);
    skav::cli::SetAction(
        show, [showArgs, showPassword] { return RunShow(*showArgs, showPassword->count() > 0); });
});

}  // namespace
