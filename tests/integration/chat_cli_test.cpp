// `skav-cli chat` against real servers (ngircd, InspIRCd): what it prints and
// what it sends.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include "integration/irc_peer.h"
#include "integration/irc_test_server.h"

namespace skav::test {
namespace {

// Runs the real program as a child process next to a peer that is already in the channel and sees
// what the server relays. StartServer comes before StartChat, which takes the port from it; Output
// comes after Finish, so that nothing is still to be printed.
class ChatCommandTest : public ::testing::TestWithParam<IrcServerKind> {
protected:
    void StartServer(IrcServerOptions options) {
        server = IrcTestServer::Make(GetParam(), options);
        ASSERT_TRUE(server->Start()) << server->Error();
        ASSERT_TRUE(peer.Register(server->Port(), "helper"));
        ASSERT_TRUE(peer.Do("JOIN #zev-azaruzadu", " JOIN "));
    }
    void StartChat(QStringList extra = {}) {
        chat.setProgram(QStringLiteral(SKAV_CLI_PATH));
        chat.setArguments(QStringList{"chat", "--server", "127.0.0.1", "--port",
                                      QString::number(server->Port())} +
                          extra);
        chat.start();
        ASSERT_TRUE(chat.waitForStarted(5000));
    }
    // Ends the input and waits for the program to end.
    int Finish() {
        // Closing the input is the end of file for the program. One that does not end within 10 s
        // is killed and gives -1, so a check for 0 fails instead of hanging.
        chat.closeWriteChannel();
        if (!WaitUntil([&] { return chat.state() == QProcess::NotRunning; }, 10000)) {
            chat.kill();
            chat.waitForFinished(2000);
            return -1;
        }
        return chat.exitCode();
    }
    // Reading empties the buffer, so a second call returns only newer output.
    QStringList Output() {
        return QString::fromUtf8(chat.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    // A failed ASSERT can end a test while the program still runs.
    void TearDown() override {
        if (chat.state() != QProcess::NotRunning) {
            chat.kill();
            chat.waitForFinished(2000);
        }
    }

    QString Address(const char* nick) const {
        return QStringLiteral(":%1!%2@127.0.0.1 ")
            .arg(nick, QString::fromStdString(server->ShownUser(nick)));
    }

    std::unique_ptr<IrcTestServer> server;
    IrcPeer peer;
    QProcess chat;
};

TEST_P(ChatCommandTest, PrintsTheChannelSendsQuestionsAndLeavesAtTheEndOfInput) {
    StartServer({});
    StartChat({"--nick", "SKAV_USER42"});
    ASSERT_TRUE(peer.WaitForText(Address("SKAV_USER42") + "JOIN :#zev-azaruzadu"));
    peer.Send(QStringLiteral("PRIVMSG #zev-azaruzadu :Wie kann ich helfen? \x1b[31mrot"));
    // An IRC line holds at most 512 bytes, so this question arrives in several messages. The check
    // below counts its letter over all lines, with >= because other lines may contain a "w" too.
    const QString longQuestion = QString(2000, QLatin1Char('w'));
    chat.write(QStringLiteral("Mein Spiel stürzt ab\n").toUtf8() + longQuestion.toUtf8() + "\n");
    ASSERT_TRUE(peer.WaitForText(QStringLiteral("PRIVMSG #zev-azaruzadu :Mein Spiel stürzt ab")));
    ASSERT_TRUE(
        WaitUntil([&] { return peer.Lines().join(QString()).count(QLatin1Char('w')) >= 2000; }));
    peer.Send("NICK helper2");
    // Once the peer sees its own rename, the server has handled it while the chat was still in the
    // channel, so the chat is sent it before it leaves.
    ASSERT_TRUE(peer.WaitForText(" NICK "));
    EXPECT_EQ(Finish(), 0);
    EXPECT_TRUE(peer.WaitFor([&](const QString& l) {
        // What follows PART differs between the servers.
        return l.startsWith(Address("SKAV_USER42") + "PART ") && l.contains("#zev-azaruzadu");
    }));
    const QStringList out = Output();
    const QStringList expected{
        "-->\t\t:Verbindung mit dem Chat hergestellt!",
        "helper\t\t:Wie kann ich helfen? [31mrot",  // the escape character is dropped
        QStringLiteral("\t\t:Mein Spiel stürzt ab"),     "\t\t:" + longQuestion,
        "-->\t\t:helper hat sich in helper2 umbenannt!", "-->\t\t:Die Verbindung wurde getrennt!",
    };
    // Only the first and the last line have a fixed place, as the helper's message and the
    // questions cross on the way.
    for (const QString& line : expected) {
        EXPECT_TRUE(out.contains(line)) << line.left(80).toStdString() << "\nin:\n"
                                        << out.join('\n').left(3000).toStdString();
    }
    EXPECT_EQ(out.first(), expected.first());
    EXPECT_EQ(out.last(), expected.last());
}

TEST_P(ChatCommandTest, RandomNickIsFittedToAServerWithShortNicks) {
    // At most 9 characters in a nick, no welcome text, 120 s ping timeout.
    StartServer({9, false, 120});
    StartChat();
    ASSERT_TRUE(peer.WaitForText(" JOIN :#zev-azaruzadu"));
    // The peer's own join can have the same form and comes earlier, hence last().
    const QString join = peer.Lines().filter(" JOIN :#zev-azaruzadu").last();
    // "SKAV_US" and two digits make exactly 9 characters.
    EXPECT_TRUE(QRegularExpression("^:SKAV_US[0-9]{2}!").match(join).hasMatch())
        << join.toStdString();
    EXPECT_EQ(Finish(), 0) << chat.readAllStandardError().toStdString() << "\nserver saw:\n"
                           << peer.Lines().join('\n').toStdString();
}

TEST_P(ChatCommandTest, UnreachableServerFailsWithTheSocketError) {
    StartServer({});
    const int port = server->Port();
    // Stop returns once the server process is gone, so nothing of it listens on the port any more.
    server->Stop();
    chat.setProgram(QStringLiteral(SKAV_CLI_PATH));
    chat.setArguments({"chat", "--server", "127.0.0.1", "--port", QString::number(port)});
    chat.start();
    ASSERT_TRUE(chat.waitForFinished(10000));
    EXPECT_EQ(chat.exitCode(), 1);
    const QString errors = QString::fromUtf8(chat.readAllStandardError());
    EXPECT_TRUE(errors.contains("skav-cli: chat: Die Verbindung wurde abgelehnt.\n"))
        << errors.toStdString();
    EXPECT_FALSE(errors.contains("10061")) << errors.toStdString();
    // The log line as the window shows it; no retry follows here.
    EXPECT_EQ(Output(),
              QStringList{"-->\t\t:Verbindung fehlgeschlagen: Die Verbindung wurde abgelehnt."});
}

// A server that takes the connection and never speaks.
class SilentServerChatTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* c = server.nextPendingConnection()) {
                held.append(c);
            }
        });
        chat.setProgram(QStringLiteral(SKAV_CLI_PATH));
        chat.setArguments(
            {"chat", "--server", "127.0.0.1", "--port", QString::number(server.serverPort())});
        chat.start();
        ASSERT_TRUE(chat.waitForStarted(5000));
        ASSERT_TRUE(WaitUntil([&] { return !held.isEmpty(); }));
    }
    bool Ended(int timeoutMs) {
        return WaitUntil([&] { return chat.state() == QProcess::NotRunning; }, timeoutMs);
    }
    void TearDown() override {
        if (chat.state() != QProcess::NotRunning) {
            chat.kill();
            chat.waitForFinished(2000);
        }
    }

    QTcpServer server;
    // The sockets belong to `server`; the list shows that a connection came.
    QList<QTcpSocket*> held;
    QProcess chat;
};

TEST_F(SilentServerChatTest, NoWelcomeGivesUpAfterThirtySeconds) {
    chat.write("Hallo?\n");
    // The input stays open, so the end of input cannot be what ends the program; 45 s leaves 15 s
    // of slack.
    ASSERT_TRUE(Ended(45000));
    EXPECT_EQ(chat.exitCode(), 1);
    EXPECT_TRUE(chat.readAllStandardError().contains(
        "skav-cli: chat: Verbindung fehlgeschlagen: keine Antwort vom Server"));
}

TEST_F(SilentServerChatTest, EndOfInputBeforeTheJoinEndsTheChat) {
    chat.closeWriteChannel();
    // 15 s is below the thirty of the test above, so giving up there cannot pass for a reaction to
    // the end of input.
    ASSERT_TRUE(Ended(15000));
    EXPECT_EQ(chat.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, ChatCommandTest, ::testing::ValuesIn(kIrcServerKinds),
                         [](const auto& info) { return IrcServerName(info.param); });

}  // namespace
}  // namespace skav::test
