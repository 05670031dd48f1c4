/*
 * Exercises TcpClient over local connections to a FakeServer, and checks the tables that turn
 * socket and lookup errors into numbers and German texts. Where the order of signals matters, a
 * test attaches an EventLog before it calls Connect, so that no signal is missed. Connecting,
 * receiving and closing finish later, through the event loop, so the tests check what must hold
 * right after a call and then wait with WaitUntil for the rest. States are compared as plain
 * numbers: 0 closed, 4 resolving, 6 connecting, 7 connected, 8 closing, 9 error.
 */
#include "chat/tcp_client.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "chat/fake_server.h"
#include "chat/qt_print.h"
#include "chat/socket_errors.h"

namespace skav::chat {
namespace {

using skav::test::FakeServer;
using skav::test::WaitUntil;

// One OnError call. The last two fields are sampled while the handler runs, because a look at the
// client afterwards could not tell whether the socket went before or after the report. Their
// defaults differ from what the refused connection test expects.
struct ErrorRecord {
    int number = 0;
    QString description;
    QString source;
    int stateInHandler = -1;
    bool socketGoneInHandler = false;
};

// Records the order of the socket's events.
struct EventLog {
    // The lambdas capture this and are tied to the sender alone, so a log must stay at its address
    // and must still exist whenever the client emits.
    explicit EventLog(TcpClient& s) : socket(s) {
        QObject::connect(&s, &TcpClient::OnConnect, [this] { order << "connect"; });
        QObject::connect(&s, &TcpClient::OnDataArrival, [this](qint64) {
            std::string data;
            // Taking the data out inside the handler keeps it comparable after the connection has
            // closed. Pieces are joined in received, so a text split over several signals still
            // compares equal.
            socket.GetData(data);
            received += data;
            order << "data";
        });
        QObject::connect(&s, &TcpClient::OnClose, [this] { order << "close"; });
        QObject::connect(
            &s, &TcpClient::OnError,
            [this](int n, const QString& d, int, const QString& src, const QString&, int, bool*) {
                errors.push_back({n, d, src, socket.State(), !socket.HasSocket()});
                order << "error";
            });
    }
    TcpClient& socket;
    QStringList order;
    std::string received;
    std::vector<ErrorRecord> errors;
};

TEST(SocketErrors, TextsAndQtMapping) {
    // German, without numbers: refused, not found, timed out, reset, and
    // any other with the reason the system gave.
    const std::pair<int, const char*> texts[] = {
        {10061, "Die Verbindung wurde abgelehnt."},
        {11001, "Der Server wurde nicht gefunden."},
        {10060, "Zeitüberschreitung: Der Server antwortet nicht."},
        {10054, "Die Verbindung wurde vom Server zurückgesetzt."},
        {12345, "Unbekannter Netzwerkfehler."},
        {kErrUnknown, "Unbekannter Netzwerkfehler."},
    };
    for (const auto& [code, text] : texts) {
        EXPECT_EQ(SocketErrorText(code), QString::fromUtf8(text)) << code;
    }
    // A number with a text of its own keeps it, whatever reason the system gave. Only other
    // numbers show the reason, trimmed and ending in a single full stop: both "Protocol error" and
    // " Network is down. " come out with one.
    EXPECT_EQ(SocketErrorText(10061, "Connection refused"), "Die Verbindung wurde abgelehnt.");
    EXPECT_EQ(SocketErrorText(kErrUnknown, "Protocol error"), "Netzwerkfehler: Protocol error.");
    EXPECT_EQ(SocketErrorText(10050, " Network is down. "), "Netzwerkfehler: Network is down.");

    using E = QAbstractSocket::SocketError;
    const std::pair<E, int> rows[] = {
        {E::ConnectionRefusedError, 10061}, {E::HostNotFoundError, 11001},
        {E::SocketTimeoutError, 10060},     {E::RemoteHostClosedError, 10054},
        {E::AddressInUseError, 10048},      {E::UnknownSocketError, kErrUnknown},
    };
    for (const auto& [qt, code] : rows) {
        EXPECT_EQ(SocketErrorCodeFor(qt), code) << qt;
    }
    // NetworkError covers several causes, so the system's text decides the number: a timeout
    // reported this way gets 10060, the same as SocketTimeoutError.
    EXPECT_EQ(SocketErrorCodeFor(E::NetworkError, "Connection timed out"), 10060);
    EXPECT_EQ(SocketErrorCodeFor(E::NetworkError, "Network unreachable"), 10051);
    EXPECT_EQ(LookupErrorCodeFor(QHostInfo::HostNotFound), 11001);
}

TEST(TcpClient, LiteralAddressSkipsResolvingAndConnects) {
    FakeServer server;
    TcpClient socket;
    EventLog log(socket);
    // The port goes in as text here and as a number in other tests, so both kinds of argument are
    // covered.
    socket.Connect("127.0.0.1", QString::number(server.Port()));
    // State 6 straight after the call shows that the resolving state 4 was skipped.
    EXPECT_EQ(socket.State(), 6);
    ASSERT_TRUE(WaitUntil([&] { return log.order.contains("connect"); }));
    EXPECT_EQ(socket.State(), 7);
    EXPECT_EQ(socket.LocalIP(), "127.0.0.1");
    EXPECT_EQ(socket.RemoteHostIP(), "127.0.0.1");
    EXPECT_EQ(socket.RemotePort(), server.Port());
    EXPECT_GT(socket.LocalPort(), 0);
    EXPECT_GE(socket.SocketHandle(), 0);
}

TEST(TcpClient, HostNameIsResolvedFirst) {
    FakeServer server;
    TcpClient socket;
    EventLog log(socket);
    socket.Connect("localhost", server.Port());
    // Checked before WaitUntil runs, while the answer to the lookup is still outstanding.
    EXPECT_EQ(socket.State(), 4);
    EXPECT_NE(socket.PendingLookup(), 0);
    ASSERT_TRUE(WaitUntil([&] { return log.order.contains("connect"); }));
    EXPECT_EQ(socket.RemoteHostIP(), "127.0.0.1");
}

TEST(TcpClient, LookupAnswersForOtherTasksAreIgnoredAndFailuresReported) {
    TcpClient socket;
    EventLog log(socket);
    socket.Connect("localhost", 1);
    const int task = socket.PendingLookup();
    // A QHostInfo carries the id of the lookup it answers. This one holds a usable address but the
    // wrong id, so the client must stay in state 4 instead of connecting.
    QHostInfo stranger(task + 1000);
    stranger.setAddresses({QHostAddress::LocalHost});
    socket.PostGetHostEvent(stranger);
    EXPECT_EQ(socket.State(), 4);

    // With the pending id the same call is accepted, and the failure is reported before
    // PostGetHostEvent returns.
    QHostInfo failed(task);
    failed.setError(QHostInfo::HostNotFound);
    socket.PostGetHostEvent(failed);
    EXPECT_EQ(socket.State(), 9);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0].number, 11001);
    EXPECT_EQ(log.errors[0].description, "Der Server wurde nicht gefunden.");
    // The real answer that follows belongs to no pending lookup any more.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(log.order, QStringList{"error"});
    // The error state lasts until CloseSocket is called; only that brings the client back to 0.
    socket.CloseSocket();
    EXPECT_EQ(socket.State(), 0);
}

TEST(TcpClient, RefusedConnectionDestroysTheSocketBeforeTheError) {
    TcpClient socket;
    EventLog log(socket);
    socket.Connect("127.0.0.1", skav::test::UnusedPort());
    ASSERT_TRUE(WaitUntil([&] { return !log.errors.empty(); }));
    EXPECT_EQ(log.errors[0].number, 10061);
    EXPECT_EQ(log.errors[0].description, "Die Verbindung wurde abgelehnt.");
    // A handler of OnError finds state 9 and no socket any more. No close event accompanies the
    // error, as the log below holds a single entry.
    EXPECT_EQ(log.errors[0].stateInHandler, 9);
    EXPECT_TRUE(log.errors[0].socketGoneInHandler);
    EXPECT_EQ(log.order, QStringList{"error"});
    socket.CloseSocket();
    EXPECT_EQ(socket.State(), 0);
}

TEST(TcpClient, ConnectWithoutAnyHostDoesNothingVisible) {
    TcpClient socket;
    EventLog log(socket);
    socket.Connect();
    EXPECT_EQ(socket.State(), 0);
    // State 0 does not mean that there is no socket: Connect without a host creates one and leaves
    // it idle.
    EXPECT_TRUE(socket.HasSocket());
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(log.order.isEmpty());
}

TEST(TcpClient, DataThatComesWithTheCloseArrivesFirst) {
    FakeServer server;
    TcpClient socket;
    EventLog log(socket);
    socket.Connect("127.0.0.1", server.Port());
    // Both ends are awaited, since each learns of the connection on its own: the server needs its
    // client before it can send, and the log needs "connect" in first place.
    ASSERT_TRUE(server.WaitForConnections(1));
    ASSERT_TRUE(WaitUntil([&] { return socket.State() == 7; }));
    server.Send("last words");
    server.CloseClient();
    ASSERT_TRUE(WaitUntil([&] { return log.order.contains("close"); }));
    EXPECT_EQ(log.received, "last words");
    EXPECT_EQ(log.order.last(), "close");
    // Index 0 is "connect", so the data must come right after it and ahead of the close.
    EXPECT_EQ(log.order.indexOf("data"), 1);
    EXPECT_EQ(socket.State(), 0);
    EXPECT_EQ(socket.SocketHandle(), -1);
}

TEST(TcpClient, GetAndPeekData) {
    FakeServer server;
    TcpClient socket;
    QSignalSpy arrivals(&socket, &TcpClient::OnDataArrival);
    socket.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(server.WaitForConnections(1));
    server.Send("hello");
    // BytesReceived counts what is waiting to be read, not a running total: it goes from 5 to 3 to
    // 0 as GetData takes bytes out.
    ASSERT_TRUE(WaitUntil([&] { return socket.BytesReceived() == 5; }));
    EXPECT_EQ(arrivals.last().at(0).toLongLong(), 5);
    std::string data = "untouched";
    // The old content of the string is replaced, and the bytes stay in the buffer, so GetData
    // reads the same "he" again.
    socket.PeekData(data, 2);
    EXPECT_EQ(data, "he");
    EXPECT_EQ(socket.BytesReceived(), 5);
    socket.GetData(data, 2);
    EXPECT_EQ(data, "he");
    EXPECT_EQ(socket.BytesReceived(), 3);
    // A limit above what is waiting is no error: 100 asked with 3 left gives those 3.
    socket.GetData(data, 100);
    EXPECT_EQ(data, "llo");
    EXPECT_EQ(socket.BytesReceived(), 0);
    data = "kept";
    // With nothing waiting the string is left as it was, so a caller cannot tell from a filled
    // string that data came.
    socket.GetData(data);
    EXPECT_EQ(data, "kept");
}

TEST(TcpClient, SendsInOrderOnlyWhileConnected) {
    FakeServer server;
    TcpClient socket;
    QSignalSpy complete(&socket, &TcpClient::OnSendComplete);
    socket.Connect("127.0.0.1", server.Port());
    // Still connecting: this text is dropped, not queued, which the exact comparison with "first
    // second" proves.
    socket.SendData("too early ");
    ASSERT_TRUE(WaitUntil([&] { return socket.State() == 7; }));
    socket.SendData("first ");
    socket.SendData("second");
    EXPECT_EQ(complete.count(), 0);  // never inside SendData
    ASSERT_TRUE(WaitUntil([&] { return server.Received() == "first second"; }));
    ASSERT_TRUE(WaitUntil([&] { return complete.count() > 0; }));
}

TEST(TcpClient, CloseWhenConnectedShutsTheSendSideAndWaitsForThePeer) {
    FakeServer server;
    TcpClient socket;
    EventLog log(socket);
    int disconnectsAtClose = -1;
    // The count is taken inside the handler, since a later look could not show which side closed
    // first. It starts at -1 so that a handler that never ran is not mistaken for 0 disconnects.
    QObject::connect(&socket, &TcpClient::OnClose,
                     [&] { disconnectsAtClose = server.Disconnects(); });
    socket.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(WaitUntil([&] { return socket.State() == 7; }));
    socket.SendData("QUEUED\r\n");
    socket.CloseSocket();
    // State 8 means that the client has finished sending but still waits for the peer. Going
    // straight to 0 could lose the queued line.
    EXPECT_EQ(socket.State(), 8);
    EXPECT_FALSE(log.order.contains("close"));
    // The server reads what was queued, then the end of the stream, closes
    // in turn, and only then does OnClose arrive here.
    ASSERT_TRUE(WaitUntil([&] { return log.order.contains("close"); }));
    EXPECT_EQ(server.Received(), "QUEUED\r\n");
    EXPECT_EQ(disconnectsAtClose, 1);
    EXPECT_EQ(socket.State(), 0);
}

TEST(TcpClient, CloseInAnyOtherStateIsImmediateAndSilent) {
    FakeServer server;
    TcpClient socket;
    EventLog log(socket);
    socket.Connect("127.0.0.1", server.Port());
    socket.CloseSocket();  // still connecting
    EXPECT_EQ(socket.State(), 0);
    EXPECT_FALSE(socket.HasSocket());
    // Gives late signals of the abandoned connection a chance to arrive; none may reach the log.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_TRUE(log.order.isEmpty());
    socket.CloseSocket();  // no socket at all
    EXPECT_EQ(socket.State(), 0);
}

}  // namespace
}  // namespace skav::chat
