// skav-cli match: the line test of install scripts.

#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/terminal.h"
#include "core/script/line_matches.h"

namespace {

const skav::cli::Registrar reg(12, [](CLI::App& app) {
    auto args = std::make_shared<std::pair<std::string, std::string>>();
    auto* match = app.add_subcommand(
        "match",
        "Test LINE against PATTERN as install scripts do (exit 0 match, 1 none, 2 invalid "
        "pattern)");
    match->add_option("LINE", args->first, "Text line")->required();
    match->add_option("PATTERN", args->second, "Pattern: ? * # [list] [!list]")->required();
    skav::cli::SetAction(match, [args] {
        // An invalid pattern throws skav::InputError, which main turns into exit code 2.
        const bool hit =
            skav::LineMatches(skav::cli::Arg(args->first), skav::cli::Arg(args->second));
        return static_cast<int>(hit ? skav::cli::kOk : skav::cli::kFailed);
    });
});

}  // namespace
