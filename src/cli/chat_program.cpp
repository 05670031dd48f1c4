// skav-cli-chat: what `skav-cli chat` runs (by exec, after it has parsed
// and checked its options): the help chat in the terminal. Prints the lines
// the help window's log gets (name, two TABs, ":", text) and sends every line
// of standard input as a question; the end of the input leaves the channel
// (PART, then QUIT, after which the server closes the connection).
//
//   skav-cli-chat --app-folder DIR [--server HOST] [--port N] [--nick NICK]
//
// Its messages read as skav-cli's, whose command it is.

#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "chat/help_chat.h"
#include "chat/irc_text.h"
#include "cli/commands.h"
#include "cli/terminal.h"
#include "core/config/settings.h"
#include "core/error.h"

namespace {

struct ChatArgs {
    std::string server;
    std::string port;
    std::string nick;
    std::string appFolder;
};

// The options as skav-cli passes them; false on anything else.
bool ParseArgs(int argc, char** argv, ChatArgs& args) {
    for (int i = 1; i < argc; i += 2) {
        const std::string_view option = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        std::string* value = option == "--app-folder" ? &args.appFolder
                             : option == "--server"   ? &args.server
                             : option == "--port"     ? &args.port
                             : option == "--nick"     ? &args.nick
                                                      : nullptr;
        if (value == nullptr) {
            return false;
        }
        *value = argv[i + 1];
    }
    return !args.appFolder.empty();
}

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

// One chat session on standard input and output. Standard input is read
// from the start, so that its end is noticed at once; questions that come
// before the channel is joined (or refused) wait for it, so piped input is
// not lost to a connection that is still registering.
class TerminalChat {
public:
    explicit TerminalChat(QCoreApplication& app) : app_(app) {
        QObject::connect(&chat_, &HelpChat::MessageAdded, PrintLine);
        // The server closes the connection once it has read our QUIT: until
        // then the connection stays whole, so nothing queued before it is cut
        // off. A server that does not close is left after this long.
        giveUp_.setSingleShot(true);
        giveUp_.setInterval(5000);
        QObject::connect(&giveUp_, &QTimer::timeout, &app_, [this] {
            irc_.DoClose();
            app_.exit(exitCode_);
        });
        QObject::connect(&stdinReady_, &QSocketNotifier::activated, &app_, [this] { ReadInput(); });
        ConnectChannelAnswers();
        ConnectEnds();
    }

    int Run(const QString& server, const QString& port, const std::string& nick) {
        chat_.Start(server, port, QString::fromStdString(nick));
        return app_.exec();
    }

private:
    using HelpChat = skav::chat::HelpChat;
    using IRC = skav::chat::IRC;

    void ConnectChannelAnswers() {
        const auto answered = [this](const QString& channel) { ChannelAnswered(channel); };
        QObject::connect(&irc_, &IRC::OnJoin, &app_, answered);
        for (auto refused :
             {&IRC::OnChanBanned, &IRC::OnChanInvite, &IRC::OnChanLimit, &IRC::OnChanKey}) {
            QObject::connect(&irc_, refused, &app_, answered);
        }
    }

    void ConnectEnds() {
        QObject::connect(&irc_, &IRC::OnClose, &app_, [this] {
            app_.exit(leaving_ ? exitCode_ : static_cast<int>(skav::cli::kFailed));
        });
        QObject::connect(&irc_, &IRC::OnError, &app_, [this](int, const QString& description) {
            std::fprintf(stderr, "skav-cli: chat: %s\n", description.toStdString().c_str());
            app_.exit(skav::cli::kFailed);
        });
        QObject::connect(&chat_, &HelpChat::NoAnswer, &app_, [this] {
            std::fprintf(stderr, "skav-cli: chat: %s%s\n", skav::chat::kConnectFailedText,
                         skav::chat::kNoAnswerText);
            app_.exit(skav::cli::kFailed);
        });
    }

    void Leave() {
        if (leaving_) {
            return;
        }
        leaving_ = true;
        chat_.Leave();
        giveUp_.start();
    }

    void Ask(const std::string& line) {
        const QString question = QString::fromStdString(skav::chat::DecodeLine(line));
        if (joined_) {
            chat_.Ask(question);
        } else {
            waiting_.push_back(question);
        }
    }

    void ReadInput() {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            stdinReady_.setEnabled(false);
            for (const std::string& line : input_.Feed("\n")) {
                Ask(line);
            }
            inputEnded_ = true;
            // With questions still waiting for the channel, leaving follows
            // the join; with none there is nothing to wait for.
            if (joined_ || waiting_.empty()) {
                Leave();
            }
            return;
        }
        for (const std::string& line : input_.Feed(std::string_view(buffer, n))) {
            Ask(line);
        }
    }

    void ChannelAnswered(const QString& channel) {
        if (channel.compare(QLatin1String(skav::chat::kHelpChannel), Qt::CaseInsensitive) != 0 ||
            leaving_) {
            return;
        }
        joined_ = true;
        for (const QString& question : waiting_) {
            chat_.Ask(question);
        }
        waiting_.clear();
        if (inputEnded_) {
            Leave();
        }
    }

    QCoreApplication& app_;
    HelpChat chat_;
    IRC& irc_ = chat_.Irc();
    int exitCode_ = skav::cli::kOk;
    bool leaving_ = false;
    skav::chat::LineFramer input_;
    std::vector<QString> waiting_;
    bool joined_ = false;
    bool inputEnded_ = false;
    QSocketNotifier stdinReady_{STDIN_FILENO, QSocketNotifier::Read};
    QTimer giveUp_;
};

int RunChat(const ChatArgs& args) {
    int argc = 1;
    char name[] = "skav-cli";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    const auto fromSettings =
        skav::chat::ChatServerFromSettings(skav::Settings::InAppFolder(args.appFolder));
    const QString server =
        args.server.empty() ? fromSettings.host : QString::fromStdString(args.server);
    const QString port = args.port.empty() ? fromSettings.port : QString::fromStdString(args.port);

    TerminalChat chat(app);
    return chat.Run(server, port, args.nick);
}

}  // namespace

int main(int argc, char** argv) {
    ChatArgs args;
    if (!ParseArgs(argc, argv, args)) {
        std::fputs(
            "usage: skav-cli-chat --app-folder DIR [--server HOST] [--port N] [--nick NICK]\n"
            "(the help chat of skav-cli: run it as skav-cli chat)\n",
            stderr);
        return skav::cli::kUsage;
    }
    try {
        return RunChat(args);
    } catch (const skav::InputError& e) {
        std::fprintf(stderr, "skav-cli: %s\n", skav::cli::ShownUtf8(e.what()).c_str());
        return skav::cli::kUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skav-cli: %s\n", skav::cli::ShownUtf8(e.what()).c_str());
        return skav::cli::kFailed;
    }
}
