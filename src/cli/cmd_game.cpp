// skav-cli game detect|check: the game folder as the program would find it,
// and the rule that tells the game's folder from any other.

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/commands.h"
#include "cli/inputs.h"
#include "core/app/app_context.h"
#include "core/app/game_folder.h"
#include "core/config/settings.h"

namespace {

// Registers the game command with its two subcommands. The first reads the settings, passes the
// configured folder to DetectGameFolder and reports the answer as text or JSON; the second applies
// IsGameFolder to a folder named by the user. Both turn the answer into an exit code, so a shell
// script can test it without reading text. Answers go to stdout and complaints to stderr, which
// keeps stdout fit for a pipe.
constexpr const char* kNotTheGame = skav::kNotTheGameFolderText;

struct GameArgs {
    std::string appFolder;  // detect: the folder of the skav.ini that is read
    std::string folder;     // check: the folder to test
    bool json = false;      // detect: one JSON document
};

// game detect --json (schema/game.schema.json).
std::string DetectJson(const skav::GameFolderResult& r) {
    using nlohmann::json;
    // An empty path becomes JSON null rather than "", so a reader can tell no folder from a folder
    // name.
    const auto path = [](const std::filesystem::path& p) {
        return p.empty() ? json(nullptr) : json(p.string());
    };
    // Stays "none" for kNone and for a source the switch doesn't list.
    const char* source = "none";
    switch (r.source) {
        case skav::GameFolderSource::kNone:
            break;
        case skav::GameFolderSource::kSetting:
            source = "setting";
            break;
        case skav::GameFolderSource::kWineRegistry:
            source = "wineRegistry";
            break;
        case skav::GameFolderSource::kSteamLibrary:
            source = "steamLibrary";
            break;
    }
    const json doc = {{"folder", path(r.folder)},
                      {"source", source},
                      {"origin", path(r.origin)},
                      {"description", skav::DescribeSource(r)},
                      {"valid", r.valid}};
    // A Linux path can hold bytes that are not UTF-8, and the default handler would throw on them.
    // With replace each bad sequence becomes U+FFFD, so such a path is readable in the document
    // but not exact.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

int Detect(const GameArgs& a) {
    const skav::Environment env = skav::Environment::FromProcess();
    const skav::Settings settings(skav::cli::AppFolder(a.appFolder) / skav::kSettingsFileName);
    const skav::GameFolderResult r = skav::DetectGameFolder(settings.InstallDir(), env);
    // The document is written before the checks below, so a JSON reader gets one even when no
    // folder was found or the folder fails the check. The exit code still tells of the failure.
    if (a.json) {
        const std::string doc = DetectJson(r);
        std::fwrite(doc.data(), 1, doc.size(), stdout);
    }
    if (r.source == skav::GameFolderSource::kNone) {
        std::fprintf(stderr,
                     "skav-cli: no game folder found (no setting, registry entry or Steam "
                     "library holds one)\n");
        return skav::cli::kFailed;
    }
    if (!a.json) {
        std::printf("%s\nsource: %s\n", r.folder.c_str(), skav::DescribeSource(r).c_str());
    }
    if (!r.valid) {
        std::fprintf(stderr, "skav-cli: %s: %s\n", r.folder.c_str(), kNotTheGame);
        return skav::cli::kFailed;
    }
    return skav::cli::kOk;
}

const skav::cli::Registrar reg(60, [](CLI::App& app) {
    auto* game = app.add_subcommand("game", "Find and check the game folder");
    game->require_subcommand(1);

    // The options hold references to these fields and fill them during parsing, after this
    // function has returned. The actions' copies of the shared pointer keep the struct alive until
    // then.
    auto args = std::make_shared<GameArgs>();
    auto* detect = game->add_subcommand(
        "detect",
        "Print the game folder the program would use and where it came from (the setting "
        "SA_InstallDir, a Wine prefix's registry, a Steam library); exit 1 when it fails the "
        "check");
    skav::cli::AddAppFolderOption(detect, args->appFolder);
    detect->add_flag("--json", args->json,
                     "Print the folder, its source and the check as one JSON document (schema: "
                     "/usr/share/doc/skav/schema/game.schema.json)");
    skav::cli::SetAction(detect, [args] { return Detect(*args); });

    auto* check =
        game->add_subcommand("check", "Exit 0 when DIR holds gta_sa.exe (any case), else 1");
    check->add_option("DIR", args->folder, "Folder to check")->required();
    skav::cli::SetAction(check, [args] {
        skav::cli::RequireInputFolder(args->folder);
        if (skav::IsGameFolder(args->folder)) {
            return static_cast<int>(skav::cli::kOk);
        }
        std::fprintf(stderr, "skav-cli: %s: %s\n", args->folder.c_str(), kNotTheGame);
        return static_cast<int>(skav::cli::kFailed);
    });
});

}  // namespace
