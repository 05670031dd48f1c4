/*
 * Runs HelpChat against a FakeServer or an unused port and checks both ends: the lines the client
 * sends, and the log built from MessageAdded through FormatChatLine. Client and server share one
 * event loop, so the tests wait for a line or a log size before they compare. Handlers are
 * connected before Start, so the first message is not missed.
 */
#include "chat/help_chat.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>

#include "chat/fake_server.h"
#include "chat/qt_print.h"

namespace skav::chat {
namespace {

using skav::test::FakeServer;
using skav::test::WaitUntil;

TEST(HelpChat, NickIsSkavUserAndTwoDigits) {
    // The fixed seed gives the same 200 nicks in each run, so a failure can be repeated.
    QRandomGenerator random(7);
    const QRegularExpression pattern(QStringLiteral("^SKAV_USER([0-9]{2})$"));
    for (int i = 0; i < 200; ++i) {
        const auto match = pattern.match(RandomHelpNick(random));
        ASSERT_TRUE(match.hasMatch());
        // The pattern alone would also accept 99, so the upper bound is checked separately.
        EXPECT_LE(match.captured(1).toInt(), 98);
    }
    EXPECT_EQ(FormatChatLine("-->", "Hallo"), "-->\t\t:Hallo");
}

TEST(HelpChat, LogLinesOfTheChannel) {
    FakeServer server;
    HelpChat chat;
    QStringList log;
    QObject::connect(&chat, &HelpChat::MessageAdded, [&](const QString& name, const QString& text) {
        log << FormatChatLine(name, text);
    });
    chat.Start("127.0.0.1", QString::number(server.Port()), "SKAV_USER42");
    ASSERT_TRUE(server.WaitForLine("NICK SKAV_USER42"));
    // The test waited for NICK, yet USER must be the first line, which fixes the order of the two.
    EXPECT_TRUE(server.Lines().first().startsWith("USER SKAV_USER42 "));
    EXPECT_EQ(chat.Irc().Ident(), "SKAV_USER42@skav.help");

    // The script adds 11 log entries. The client's own JOIN, the private message and the line for
    // #other add none. The channel is spelled in two ways to show that case does not matter. The
    // mask *!*@h also covers the client's own u@h, so each MODE line gives two entries: the mode
    // itself and what it means for the user.
    server.Send(
        ":srv 001 SKAV_USER42 :Welcome\r\n"
        ":srv 376 SKAV_USER42 :End of MOTD\r\n"
        ":srv 302 SKAV_USER42 :SKAV_USER42=+u@h\r\n"
        ":SKAV_USER42!u@h JOIN :#ZEV-Azaruzadu\r\n"
        ":bob!b@h JOIN :#zev-azaruzadu\r\n"
        ":bob!b@h PRIVMSG #ZEV-Azaruzadu :Wie kann ich helfen?\r\n"
        ":bob!b@h PRIVMSG SKAV_USER42 :privat\r\n"
        ":bob!b@h PRIVMSG #other :anderswo\r\n"
        ":bob!b@h NICK :robert\r\n"
        ":robert!b@h MODE #zev-azaruzadu +b *!*@h\r\n"
        ":robert!b@h MODE #zev-azaruzadu -b *!*@h\r\n"
        ":robert!b@h PART #zev-azaruzadu\r\n"
        ":carl!c@h QUIT :weg\r\n"
        ":SKAV_USER42!u@h NICK SKAV_NEW\r\n");
    ASSERT_TRUE(server.WaitForLine("JOIN #zev-azaruzadu"));
    ASSERT_TRUE(WaitUntil([&] { return log.size() >= 11; }));
    EXPECT_TRUE(chat.InChannel());
    // The line break is dropped, because in IRC it would end the message and turn the rest into a
    // command of its own. The outer spaces are kept. A question of spaces alone is refused and
    // leaves no log entry.
    EXPECT_TRUE(chat.Ask(" Hilfe\r\nbitte "));
    EXPECT_FALSE(chat.Ask("   "));
    EXPECT_TRUE(server.WaitForLine("PRIVMSG #zev-azaruzadu : Hilfebitte "));

    // Out of the channel a question goes nowhere: it is not sent, and the log
    // says so instead of showing it.
    server.Send(
        ":op!o@h KICK #zev-azaruzadu SKAV_NEW :raus\r\n"
        ":srv 474 SKAV_NEW #zev-azaruzadu :Cannot join channel (+b)\r\n");
    // The 11 entries and the question sent make 12, the KICK adds two and the 474 reply one, which
    // gives 15.
    ASSERT_TRUE(WaitUntil([&] { return log.size() >= 15; }));
    EXPECT_FALSE(chat.InChannel());
    EXPECT_FALSE(chat.Ask("Hallo?"));
    server.CloseClient();
    // The refused question is entry 16 and the lost connection entry 17.
    ASSERT_TRUE(WaitUntil([&] { return log.size() >= 17; }));
    // Checked after the disconnect and not right after Ask, since a line sent just then would not
    // have reached the server yet.
    EXPECT_FALSE(server.Lines().contains("PRIVMSG #zev-azaruzadu :Hallo?"));
    // Comparing the whole log also proves the order and that no unexpected entry slipped in. The
    // user's own question appears with an empty name.
    EXPECT_EQ(log, (QStringList{
                       "-->\t\t:Verbindung mit dem Chat hergestellt!",
                       "-->\t\t:bob hat das Chat betreten!",
                       "bob\t\t:Wie kann ich helfen?",
                       "-->\t\t:bob hat sich in robert umbenannt!",
                       "robert\t\t:+b *!*@h",
                       "-->\t\t:Du wurdest aus dem Chat ausgesperrt!",
                       "robert\t\t:-b *!*@h",
                       "-->\t\t:Du darfst das Chat wieder betreten!",
                       "-->\t\t:robert hat das Chat verlassen!",
                       "-->\t\t:carl hat das Chat verlassen!",
                       QStringLiteral("-->\t\t:Du heißt jetzt SKAV_NEW"),
                       "\t\t: Hilfebitte ",
                       "op\t\t:SKAV_NEW :raus",
                       "-->\t\t:Du wurdest aus dem Chat rausgeschmissen!",
                       "-->\t\t:Du wurdest aus dem Chat ausgesperrt!",
                       "-->\t\t:Die Frage konnte nicht gesendet werden, du bist nicht im Chat!",
                       "-->\t\t:Die Verbindung wurde getrennt!",
                   }));
}

TEST(HelpChat, FailedConnectionIsShownWithTheRetryWhenOneFollows) {
    // Each pass uses a new client, first without and then with the automatic retry, so no state
    // carries over.
    for (const int reconnect : {0, 1}) {
        HelpChat chat;
        QStringList log;
        QObject::connect(
            &chat, &HelpChat::MessageAdded,
            [&](const QString& name, const QString& text) { log << FormatChatLine(name, text); });
        chat.Irc().SetReconnectAfterDisconnect(reconnect);
        chat.Start("127.0.0.1", QString::number(skav::test::UnusedPort()), "SKAV_USER42");
        // The wait ends with the first entry, so the comparison below also requires the retry line
        // to have been logged by then.
        ASSERT_TRUE(WaitUntil([&] { return !log.isEmpty(); }));
        QStringList expected{"-->\t\t:Verbindung fehlgeschlagen: Die Verbindung wurde abgelehnt."};
        if (reconnect == 1) {
            expected << "-->\t\t:Neuer Versuch in 30 Sekunden...";
            EXPECT_TRUE(chat.Irc().ReconnectPending());
        }
        EXPECT_EQ(log, expected);
        // Nothing to send to: the question is refused with a status line.
        EXPECT_FALSE(chat.Ask("Hallo?"));
        EXPECT_EQ(log.last(),
                  "-->\t\t:Die Frage konnte nicht gesendet werden, du bist nicht im Chat!");
    }
}

TEST(HelpChat, SilentServerIsGivenUpWithTheRetryWhenOneFollows) {
    for (const int reconnect : {0, 1}) {
        FakeServer server;
        HelpChat chat;
        // The server accepts the connection but never sends a welcome, so this short timeout is
        // what ends the attempt.
        chat.SetWelcomeTimeout(200);
        QStringList log;
        int noAnswer = 0;
        QObject::connect(
            &chat, &HelpChat::MessageAdded,
            [&](const QString& name, const QString& text) { log << FormatChatLine(name, text); });
        QObject::connect(&chat, &HelpChat::NoAnswer, [&] { ++noAnswer; });
        chat.Irc().SetReconnectAfterDisconnect(reconnect);
        chat.Start("127.0.0.1", QString::number(server.Port()), "SKAV_USER42");
        ASSERT_TRUE(WaitUntil([&] { return noAnswer == 1; }));
        QStringList expected{"-->\t\t:Verbindung mit dem Chat hergestellt!",
                             "-->\t\t:Verbindung fehlgeschlagen: keine Antwort vom Server"};
        if (reconnect == 1) {
            expected << "-->\t\t:Neuer Versuch in 30 Sekunden...";
        }
        EXPECT_EQ(log, expected);
        // The client must also close its side of the connection. The server learns of that through
        // the event loop, hence the wait.
        EXPECT_TRUE(WaitUntil([&] { return server.Disconnects() == 1; }));
    }
}

// The server is given up no earlier than the timeout after the connection:
// a coarse timer may fire up to 5 % early, before a welcome still in time.
TEST(HelpChat, SilentServerIsGivenUpOnlyAfterTheWholeTimeout) {
    FakeServer server;
    HelpChat chat;
    constexpr int kTimeoutMs = 1000;
    chat.SetWelcomeTimeout(kTimeoutMs);
    QElapsedTimer sinceConnect;
    // Minus one means no answer yet; zero would be a valid measured time.
    qint64 waited = -1;
    QObject::connect(&chat, &HelpChat::MessageAdded, [&](const QString&, const QString& text) {
        if (text == "Verbindung mit dem Chat hergestellt!") {
            sinceConnect.start();
        }
    });
    QObject::connect(&chat, &HelpChat::NoAnswer, [&] { waited = sinceConnect.elapsed(); });
    chat.Start("127.0.0.1", QString::number(server.Port()), "SKAV_USER42");
    // The limit is five times the tested timeout, so a slow machine does not end the wait too
    // soon.
    ASSERT_TRUE(WaitUntil([&] { return waited >= 0; }, 5000));
    EXPECT_GE(waited, kTimeoutMs);
}

TEST(HelpChat, WelcomeInTimeKeepsTheConnection) {
    FakeServer server;
    HelpChat chat;
    chat.SetWelcomeTimeout(300);
    int noAnswer = 0;
    QObject::connect(&chat, &HelpChat::NoAnswer, [&] { ++noAnswer; });
    chat.Start("127.0.0.1", QString::number(server.Port()), "SKAV_USER42");
    ASSERT_TRUE(server.WaitForLine("NICK SKAV_USER42"));
    server.Send(":srv 001 SKAV_USER42 :Welcome\r\n:srv 376 SKAV_USER42 :End of MOTD\r\n");
    // The JOIN shows that the client has handled the welcome, so the check below starts from an
    // accepted connection.
    ASSERT_TRUE(server.WaitForLine("JOIN #zev-azaruzadu"));
    // Watches for 700 ms, more than twice the 300 ms timeout, and passes only if neither event
    // happens in that time.
    EXPECT_FALSE(WaitUntil([&] { return noAnswer > 0 || server.Disconnects() > 0; }, 700));
}

TEST(HelpChat, LeavingSendsPartThenQuitOnce) {
    FakeServer server;
    HelpChat chat;
    chat.Start("127.0.0.1", QString::number(server.Port()), "SKAV_USER42");
    ASSERT_TRUE(server.WaitForLine("NICK SKAV_USER42"));
    // No welcome was sent, so the client is not in the channel; PART is expected all the same. The
    // second call must send nothing.
    chat.Leave();
    chat.Leave();
    ASSERT_TRUE(server.WaitForLine("QUIT"));
    // The marker is sent after both Leave calls, and one connection keeps its order. A second PART
    // or QUIT would therefore stand before the marker once it has arrived.
    chat.Irc().SendData("PING :marker");
    ASSERT_TRUE(server.WaitForLine("PING :marker"));
    // The first two lines, USER and NICK, are skipped.
    EXPECT_EQ(server.Lines().mid(2), (QStringList{"PART #zev-azaruzadu", "QUIT", "PING :marker"}));
}

}  // namespace
}  // namespace skav::chat
