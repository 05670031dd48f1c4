// skav-cli chat: the help chat in the terminal. Its options and help are
// skav-cli's own; the chat itself is the program skav-cli-chat (on Qt
// Network), which this command becomes by exec, so no other command loads
// Qt. It keeps the process, its standard streams and signals, and its exit
// code is the command's.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/terminal.h"
#include "core/app/app_context.h"

#ifndef SKAV_CHAT_PROGRAM
#define SKAV_CHAT_PROGRAM "skav-cli-chat"
#endif
// Where the chat program lies from the bin folder once installed (set by the
// build from the install layout; relative, so any prefix works).
#ifndef SKAV_CHAT_FROM_BIN
#define SKAV_CHAT_FROM_BIN "../libexec/skav"
#endif

namespace {
namespace fs = std::filesystem;

struct ChatArgs {
    std::string server;
    int port = 0;
    std::string nick;
    std::string appFolder;
};

// Beside skav-cli (the build folder), then where the package puts it.
std::vector<fs::path> ChatProgramPlaces() {
    const fs::path bin = skav::RunningProgramFile("skav-cli").parent_path();
    return {bin / SKAV_CHAT_PROGRAM,
            (bin / SKAV_CHAT_FROM_BIN / SKAV_CHAT_PROGRAM).lexically_normal()};
}

int RunChat(const ChatArgs& args) {
    // The chat program cannot tell skav-cli's own folder: the app folder is
    // chosen here, as every other command chooses it.
    std::vector<std::string> argv = {SKAV_CHAT_PROGRAM, "--app-folder",
                                     skav::cli::AppFolder(args.appFolder).string()};
    if (!args.server.empty()) {
        argv.insert(argv.end(), {"--server", args.server});
    }
    if (args.port > 0) {
        argv.insert(argv.end(), {"--port", std::to_string(args.port)});
    }
    if (!args.nick.empty()) {
        argv.insert(argv.end(), {"--nick", args.nick});
    }
    std::vector<char*> pointers;
    for (std::string& arg : argv) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);

    std::fflush(stdout);
    std::fflush(stderr);
    const std::vector<fs::path> places = ChatProgramPlaces();
    for (const fs::path& program : places) {
        ::execv(program.c_str(), pointers.data());
        if (errno != ENOENT) {
            std::fprintf(stderr, "skav-cli: chat: cannot start %s: %s\n",
                         skav::cli::ShownUtf8(program.string()).c_str(), std::strerror(errno));
            return skav::cli::kFailed;
        }
    }
    std::fprintf(stderr, "skav-cli: chat: the chat program %s is missing (looked for %s and %s)\n",
                 SKAV_CHAT_PROGRAM, skav::cli::ShownUtf8(places[0].string()).c_str(),
                 skav::cli::ShownUtf8(places[1].string()).c_str());
    return skav::cli::kFailed;
}

const skav::cli::Registrar reg(90, [](CLI::App& app) {
    auto args = std::make_shared<ChatArgs>();
    auto* chat = app.add_subcommand(
        "chat",
        "The help chat in the terminal: each line of standard input is a question to "
        "the channel #zev-azaruzadu; the end of the input leaves it");
    chat->add_option("--server", args->server,
                     "IRC server (default: setting ChatServer of skav.ini, irc.libera.chat)");
    chat->add_option("--port", args->port, "Port, 1 to 65535 (default: setting ChatPort, 6667)")
        ->check(CLI::Range(1, 65535).description(""));
    chat->add_option("--nick", args->nick, "Nick (default: SKAV_USER and two random digits)");
    skav::cli::AddAppFolderOption(chat, args->appFolder);
    skav::cli::SetAction(chat, [args] { return RunChat(*args); });
});

}  // namespace
