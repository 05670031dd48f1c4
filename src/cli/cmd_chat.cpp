// skav-cli chat: the help chat in the terminal. Prints the lines the help
// window's log gets (name, two TABs, ":", text) and sends every line of
// standard input as a question; the end of the input leaves the channel
// (PART, then QUIT, after which the server closes the connection).

#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "chat/help_chat.h"
#include "chat/irc_text.h"
#include "cli/commands.h"
#include "core/config/settings.h"

namespace {

struct ChatArgs {
    std::string server;
    int port = 0;
    std::string nick;
    std::string appFolder;
};

// Other people's texts reach a terminal: control characters (escape
// sequences, CTCP markers) are dropped so they cannot steer it.
std::string TerminalSafe(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0)) {
            out += c;
        }
    }
    return out.toStdString();
}

void PrintLine(const QString& name, const QString& text) {
    const std::string line = TerminalSafe(name) + "\t\t:" + TerminalSafe(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

int RunChat(const ChatArgs& args) {
    using skav::chat::HelpChat;
    int argc = 1;
    char name[] = "skav-cli";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    const auto fromSettings = skav::chat::ChatServerFromSettings(
        skav::Settings::InAppFolder(skav::cli::AppFolder(args.appFolder)));
    const QString server =
        args.server.empty() ? fromSettings.host : QString::fromStdString(args.server);
    const QString port = args.port > 0 ? QString::number(args.port) : fromSettings.port;

    HelpChat chat;
    skav::chat::IRC& irc = chat.Irc();
    int exitCode = skav::cli::kOk;
    bool leaving = false;
    QObject::connect(&chat, &HelpChat::MessageAdded, PrintLine);

    // Standard input is read from the start, so that its end is noticed at
    // once; questions that come before the channel is joined (or refused)
    // wait for it, so piped input is not lost to a connection that is still
    // registering.
    skav::chat::LineFramer input;
    std::vector<QString> waiting;
    bool joined = false;
    bool inputEnded = false;
    QSocketNotifier stdinReady(STDIN_FILENO, QSocketNotifier::Read);
    // The server closes the connection once it has read our QUIT: until then
    // the connection stays whole, so nothing queued before it is cut off. A
    // server that does not close is left after this long.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    giveUp.setInterval(5000);
    QObject::connect(&giveUp, &QTimer::timeout, &app, [&] {
        irc.DoClose();
        app.exit(exitCode);
    });

    const auto leave = [&] {
        if (leaving) {
            return;
        }
        leaving = true;
        chat.Leave();
        giveUp.start();
    };
    const auto ask = [&](const std::string& line) {
        const QString question = QString::fromStdString(skav::chat::DecodeLine(line));
        if (joined) {
            chat.Ask(question);
        } else {
            waiting.push_back(question);
        }
    };
    QObject::connect(&stdinReady, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            stdinReady.setEnabled(false);
            for (const std::string& line : input.Feed("\n")) {
                ask(line);
            }
            inputEnded = true;
            // With questions still waiting for the channel, leaving follows
            // the join; with none there is nothing to wait for.
            if (joined || waiting.empty()) {
                leave();
            }
            return;
        }
        for (const std::string& line : input.Feed(std::string_view(buffer, n))) {
            ask(line);
        }
    });
    const auto channelAnswered = [&](const QString& channel) {
        if (channel.compare(QLatin1String(skav::chat::kHelpChannel), Qt::CaseInsensitive) != 0 ||
            leaving) {
            return;
        }
        joined = true;
        for (const QString& question : waiting) {
            chat.Ask(question);
        }
        waiting.clear();
        if (inputEnded) {
            leave();
        }
    };
    QObject::connect(&irc, &skav::chat::IRC::OnJoin, &app, channelAnswered);
    for (auto refused : {&skav::chat::IRC::OnChanBanned, &skav::chat::IRC::OnChanInvite,
                         &skav::chat::IRC::OnChanLimit, &skav::chat::IRC::OnChanKey}) {
        QObject::connect(&irc, refused, &app, channelAnswered);
    }
    QObject::connect(&irc, &skav::chat::IRC::OnClose, &app,
                     [&] { app.exit(leaving ? exitCode : static_cast<int>(skav::cli::kFailed)); });
    QObject::connect(&irc, &skav::chat::IRC::OnError, &app, [&](int, const QString& description) {
        std::fprintf(stderr, "skav-cli: chat: %s\n", description.toStdString().c_str());
        app.exit(skav::cli::kFailed);
    });
    QObject::connect(&chat, &HelpChat::NoAnswer, &app, [&] {
        std::fprintf(stderr, "skav-cli: chat: %s%s\n", skav::chat::kConnectFailedText,
                     skav::chat::kNoAnswerText);
        app.exit(skav::cli::kFailed);
    });

    chat.Start(server, port, QString::fromStdString(args.nick));
    return app.exec();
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
