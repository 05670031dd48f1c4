// skav-cli: the SKAV mod-pack installer on the command line.

#include <cstdio>
#include <exception>

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/terminal.h"
#include "core/error.h"

int main(int argc, char** argv) {
    using namespace skav::cli;
    GuardStandardStreams();
    CLI::App app{"SKAV: installs GTA San Andreas mod packs (.vexa) into a game folder.",
                 "skav-cli"};
    app.set_version_flag("--version", std::string("skav-cli ") + SKAV_VERSION);
    app.require_subcommand(0, 1);
    // CLI11's own messages (a missing argument, an unknown option) read as
    // every other message of the program.
    app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
        return "skav-cli: " + CLI::FailureMessage::simple(failed, e);
    });
    AddAllCommands(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int rc = app.exit(e);
        return rc == 0 ? kOk : kUsage;
    }
    const Action* action = ChosenAction();
    if (action == nullptr) {
        std::fputs(app.help().c_str(), stdout);
        return kOk;
    }
    try {
        return (*action)();
    } catch (const skav::InputError& e) {
        std::fprintf(stderr, "skav-cli: %s\n", ShownUtf8(e.what()).c_str());
        return kUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skav-cli: %s\n", ShownUtf8(e.what()).c_str());
        return kFailed;
    }
}
