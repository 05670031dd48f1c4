/*
 * Runs the IRC object against a FakeServer on the local machine and checks the bytes that reach
 * the server and the signals that come back. A test normally calls Register first, which connects
 * and waits for the NICK line, then lets the server send lines. Everything arrives through the Qt
 * event loop, so results are awaited with WaitUntil or WaitForLine before they are compared. Spies
 * have to be created before the action that raises their signal.
 */
#include "chat/irc.h"

#include <gtest/gtest.h>

#include <QHostInfo>
#include <QSignalSpy>
#include <QThread>

#include "chat/fake_server.h"
#include "chat/qt_print.h"

namespace skav::chat {
namespace {

using skav::test::FakeServer;
using skav::test::WaitUntil;

class IrcTest : public ::testing::Test {
protected:
    void SetUp() override {
        irc.SetNickName("SKAV_USER42");
        irc.SetIdent("SKAV_USER42@skav.help");
        irc.SetInfo("box");
        irc.SetServerHost("127.0.0.1");
        // The port is known only once the server object exists, so it is read here for each test.
        irc.SetServerPort(QString::number(server.Port()));
    }
    // Connects and waits for the registration lines.
    void Register() {
        // The ASSERT below returns from this helper only; the calling test goes on after a failure
        // here.
        irc.DoConnect();
        ASSERT_TRUE(server.WaitForLine("NICK SKAV_USER42"));
    }

    // Declared before irc, so the server is listening before a client exists and is destroyed
    // after it.
    FakeServer server;
    IRC irc;
};

TEST_F(IrcTest, RegistersWithUserAndNick) {
    QSignalSpy connects(&irc, &IRC::OnConnect);
    Register();
    EXPECT_EQ(server.Lines(), (QStringList{"USER SKAV_USER42 \"127.0.0.1\" \"" +
                                               QHostInfo::localHostName() + "\" :box",
                                           "NICK SKAV_USER42"}));
    EXPECT_EQ(connects.count(), 1);
    EXPECT_EQ(irc.State(), 7);
    // The names come sorted, not in the order in which SetUp set them.
    EXPECT_EQ(irc.ChangedProperties(),
              (QStringList{"Ident", "Info", "NickName", "ServerHost", "ServerPort"}));
}

TEST_F(IrcTest, ALineCutBetweenTwoArrivalsIsHandledWhole) {
    QSignalSpy data(&irc, &IRC::OnDataArrival);
    QSignalSpy ready(&irc, &IRC::OnReady);
    Register();
    server.Send(":srv 001 SKAV_USER42 :Welcome to the");
    // The pause and the event loop let this piece arrive by itself. Sent straight after one
    // another, the pieces could be joined on the way and the cut would not be tested.
    QThread::msleep(100);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    server.Send(" test net\r\nPI");
    QThread::msleep(100);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    // The last line ends in a bare CR and has to be handled without waiting for an LF.
    server.Send("NG :abc\n:srv 376 SKAV_USER42 :End\r");
    ASSERT_TRUE(server.WaitForLine("PONG :abc"));
    ASSERT_TRUE(WaitUntil([&] { return ready.count() == 1; }));
    // The PING line has too few parts to raise a data event.
    ASSERT_EQ(data.count(), 2);  // 001 and 376
    EXPECT_EQ(data.first().at(3).toString(), "Welcome to the test net");
    EXPECT_TRUE(server.WaitForLine("USERHOST SKAV_USER42"));
}

TEST_F(IrcTest, NothingIsSentBeforeTheConnectionIsUp) {
    irc.SendData("RAW");
    irc.Say("#c", "early");
    irc.DoConnect();
    // DoConnect only starts the connection. The event loop has not run since, so this line and the
    // next are dropped, not queued.
    irc.SendData("RAW2");
    irc.Say("#c", "early too");
    ASSERT_TRUE(server.WaitForLine("NICK SKAV_USER42"));
    irc.SendData("MODE SKAV_USER42 +i\r\nQUIT");
    // Line breaks are taken out of what the host sends, so QUIT ends up as text behind the mode
    // and not as a command of its own.
    ASSERT_TRUE(server.WaitForLine("MODE SKAV_USER42 +iQUIT"));
    // USER, NICK and MODE. The count shows that none of the four early calls was delivered late.
    EXPECT_EQ(server.Lines().size(), 3);
}

TEST_F(IrcTest, MessagesGoOutAsUtf8AndCp1252ComesInAsText) {
    QSignalSpy data(&irc, &IRC::OnDataArrival);
    Register();
    irc.Say("#c", QStringLiteral("Grüße"));
    irc.MeSay("#c", QStringLiteral("winkt"));
    irc.Notice("#c", QStringLiteral("a\r\nb"));
    // The notice is sent last, so once it has arrived the two messages before it have too.
    ASSERT_TRUE(server.WaitForLine("NOTICE #c :ab"));
    // The literal is split before the "e" because it would otherwise be read as another hex digit
    // of \x9F.
    EXPECT_TRUE(
        server.Received().contains("PRIVMSG #c :Gr\xC3\xBC\xC3\x9F"
                                   "e\r\n"));
    EXPECT_TRUE(server.Lines().contains("PRIVMSG #c :\1ACTION winkt\1"));
    // FC DF is not valid UTF-8, so the line is read as CP1252, where the two bytes are "ü" and
    // "ß".
    server.Send(
        ":bob!b@h PRIVMSG #c :Gr\xFC\xDF"
        "e\r\n");
    ASSERT_TRUE(WaitUntil([&] { return data.count() == 1; }));
    EXPECT_EQ(data.first().at(3).toString(), QStringLiteral("Grüße"));
    EXPECT_EQ(data.first().at(1).toStringList().first(), ":bob!b@h");
}

TEST_F(IrcTest, SayAllGoesToEveryJoinedChannel) {
    Register();
    irc.SayAll("nobody hears");
    server.Send(":SKAV_USER42!u@h JOIN :#one\r\n:SKAV_USER42!u@h JOIN #two\r\n");
    ASSERT_TRUE(WaitUntil([&] { return irc.Chanlist().size() == 2; }));
    irc.SayAll("hi");
    ASSERT_TRUE(server.WaitForLine("PRIVMSG #two :hi"));
    // mid(2) skips USER and NICK. The first SayAll found no joined channel, so its text must not
    // appear here.
    EXPECT_EQ(server.Lines().mid(2), (QStringList{"PRIVMSG #one :hi", "PRIVMSG #two :hi"}));
}

TEST_F(IrcTest, ServerClosingEndsTheConnectionAndStaysClosedByDefault) {
    QSignalSpy closes(&irc, &IRC::OnClose);
    Register();
    server.Send(":SKAV_USER42!u@h JOIN #one\r\n");
    ASSERT_TRUE(WaitUntil([&] { return irc.Chanlist().size() == 1; }));
    // Only the interval is set, not the switch for reconnecting, so a pending reconnection below
    // would mean that the default is wrong.
    irc.SetReconnectInterval(20);
    server.CloseClient();
    ASSERT_TRUE(WaitUntil([&] { return closes.count() == 1; }));
    EXPECT_TRUE(irc.Chanlist().isEmpty());
    EXPECT_FALSE(irc.ReconnectPending());
    EXPECT_EQ(irc.State(), 0);
}

TEST_F(IrcTest, ReconnectsAfterALostConnectionWhenAskedTo) {
    irc.SetReconnectAfterDisconnect(1);
    irc.SetReconnectInterval(50);
    Register();
    // The host is learned before the connection is lost; otherwise the check that the new
    // connection has forgotten it would prove nothing.
    server.Send(":srv 302 SKAV_USER42 :SKAV_USER42=+u@10.1.1.1\r\n");
    ASSERT_TRUE(WaitUntil([&] { return irc.Lines().HostKnown(); }));
    server.CloseClient();
    ASSERT_TRUE(server.WaitForConnections(2));
    ASSERT_TRUE(server.WaitForLine("NICK SKAV_USER42", 1));
    EXPECT_FALSE(irc.Lines().HostKnown());
    EXPECT_EQ(irc.Host(), "");

    // DoClose is the host's own end: no reconnection follows it.
    irc.DoClose();
    ASSERT_TRUE(WaitUntil([&] { return irc.State() == 0; }));
    EXPECT_FALSE(irc.ReconnectPending());
}

TEST_F(IrcTest, RefusedConnectionIsOnlyAnError) {
    QSignalSpy connects(&irc, &IRC::OnConnect);
    QSignalSpy closes(&irc, &IRC::OnClose);
    // Zero means that no error has come yet, which is what the wait below looks for.
    int number = 0;
    QString text;
    QObject::connect(&irc, &IRC::OnError,
                     [&](int n, const QString& d, int, const QString&, const QString&, int, bool*) {
                         number = n;
                         text = d;
                     });
    irc.SetServerPort(QString::number(skav::test::UnusedPort()));
    irc.SetReconnectAfterDisconnect(1);
    // Long enough that the retry is still pending when it is checked, and that no second refusal
    // comes in between.
    irc.SetReconnectInterval(60000);
    irc.DoConnect();
    ASSERT_TRUE(WaitUntil([&] { return number != 0; }));
    EXPECT_EQ(number, 10061);
    EXPECT_EQ(text, "Die Verbindung wurde abgelehnt.");
    // The connection never came up, so neither OnConnect nor OnClose is raised, yet the
    // reconnection is still planned.
    EXPECT_EQ(connects.count(), 0);
    EXPECT_EQ(closes.count(), 0);
    EXPECT_TRUE(irc.ReconnectPending());
    EXPECT_EQ(irc.State(), 0);
}

// Each event reaches its own signal with its arguments in order, whatever
// their number.
TEST_F(IrcTest, EventsReachTheirSignalsWithTheirArguments) {
    QSignalSpy kickOther(&irc, &IRC::OnKickOther);
    QSignalSpy topic(&irc, &IRC::OnTopicChange);
    QSignalSpy joinOther(&irc, &IRC::OnJoinOther);
    QSignalSpy nickOther(&irc, &IRC::OnNickChangeOther);
    QSignalSpy limit(&irc, &IRC::OnChanLimit);
    QSignalSpy ready(&irc, &IRC::OnReady);
    QSignalSpy removeKey(&irc, &IRC::OnRemoveKey);
    Register();
    server.Send(
        ":bob!b@h KICK #c alice :go away\r\n:bob!b@h TOPIC #c :new topic\r\n"
        ":bob!b@h JOIN #c\r\n:bob!b@h NICK :robert\r\n:srv 471 SKAV_USER42 #c :full\r\n"
        ":bob!b@h MODE #c -k key\r\n:srv 376 SKAV_USER42 :End\r\n");
    // The 376 line was sent last and lines are handled in order, so OnReady shows that the others
    // are done.
    ASSERT_TRUE(WaitUntil([&] { return ready.count() == 1; }));
    // Turns the first recorded call into a string list. at(0) needs at least one call, which is
    // why each use follows an ASSERT on the count.
    const auto args = [](const QSignalSpy& spy) {
        QStringList list;
        for (const QVariant& v : spy.at(0)) {
            list << v.toString();
        }
        return list;
    };
    ASSERT_EQ(kickOther.count(), 1);
    EXPECT_EQ(args(kickOther), (QStringList{"#c", "alice", "bob", "b", "h", "go away"}));
    ASSERT_EQ(topic.count(), 1);
    EXPECT_EQ(args(topic), (QStringList{"#c", "new topic", "bob", "b", "h"}));
    ASSERT_EQ(joinOther.count(), 1);
    EXPECT_EQ(args(joinOther), (QStringList{"#c", "bob", "b", "h"}));
    ASSERT_EQ(nickOther.count(), 1);
    EXPECT_EQ(args(nickOther), (QStringList{"bob", "robert"}));
    ASSERT_EQ(limit.count(), 1);
    EXPECT_EQ(args(limit), QStringList{"#c"});
    ASSERT_EQ(removeKey.count(), 1);
    EXPECT_EQ(args(removeKey), (QStringList{"#c", "key", "bob", "b", "h"}));
}

TEST_F(IrcTest, DoCloseSendsNoQuit) {
    Register();
    irc.DoClose();
    ASSERT_TRUE(WaitUntil([&] { return server.Disconnects() == 1; }));
    // USER and NICK are all the server has received by the time it sees the disconnect.
    EXPECT_EQ(server.Lines().size(), 2);
}

// The functions take the prefix word with its leading colon. A server name has neither ident nor
// host.
TEST(IrcPrefix, PartsOfAPrefixWord) {
    EXPECT_EQ(IRC::UserNick(":irc.example.net"), "irc.example.net");
    EXPECT_EQ(IRC::UserIdent(":irc.example.net"), "");
    EXPECT_EQ(IRC::UserHost(":irc.example.net"), "");
    EXPECT_EQ(IRC::UserNick(":n!i@h"), "n");
    EXPECT_EQ(IRC::UserIdent(":n!i@h"), "i");
    EXPECT_EQ(IRC::UserHost(":n!i@h"), "h");
}

}  // namespace
}  // namespace skav::chat
