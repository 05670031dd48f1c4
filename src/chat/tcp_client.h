#pragma once
// One asynchronous TCP client socket whose notifications arrive as events on
// the event loop of the thread that owns it, in the order they happen.
//
// States (numbers as hosts see them through State()):
//   0 closed, 4 resolving the host name, 5 resolved, 6 connecting,
//   7 connected, 8 closing (own send side shut down, waiting for the peer),
//   9 error. 1 (open), 2 (listening) and 3 (pending) are never produced.
//
// A TCP client goes 0 -> 4 -> 5 -> 6 -> 7 -> 0 for a host name, 0 -> 6 -> 7
// for a literal address. CloseSocket in 7 shuts the send side and waits for the
// peer to close (OnClose then follows); in any other state it drops the socket
// at once without an event. Errors put the object in 9 with the socket already
// gone; the user calls CloseSocket to get back to 0. Only the client side of
// TCP is built: nothing here listens or sends datagrams.
//
// Bytes cross the socket unchanged; the caller decides about encodings.

#include <QHostInfo>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <string>

namespace skav::chat {

enum class SocketState : int {
    Closed = 0,
    Open = 1,
    Listening = 2,
    ConnectionPending = 3,
    Resolving = 4,
    Resolved = 5,
    Connecting = 6,
    Connected = 7,
    Closing = 8,
    Error = 9,
};

class TcpClient : public QObject {
    Q_OBJECT

public:
    explicit TcpClient(QObject* parent = nullptr);
    ~TcpClient() override;

    // A non-empty `host` replaces RemoteHost; a `port` that is a whole number
    // replaces RemotePort (one above 65535 stops the call). Never fails to its
    // caller: later failures arrive as OnError. An object that is still
    // connected or on its way there drops that connection first.
    void Connect(const QString& host = {}, const QString& port = {});
    void Connect(const QString& host, int port);

    // Queues bytes for sending; dropped unless the socket is connected.
    void SendData(const std::string& bytes);

    // Takes (or, for PeekData, copies) the first `maxLen` buffered bytes, or
    // all of them when `maxLen` is 0 or larger than what is buffered. On an
    // empty buffer `data` keeps what it held.
    void GetData(std::string& data, int maxLen = 0);
    void PeekData(std::string& data, int maxLen = 0);

    void CloseSocket();

    int State() const { return static_cast<int>(state_); }
    SocketState StateValue() const { return state_; }
    // The native descriptor; -1 while no connection attempt holds one.
    qintptr SocketHandle() const;
    bool HasSocket() const { return socket_ != nullptr; }
    QString RemoteHost() const { return remoteHost_; }
    void SetRemoteHost(const QString& host);
    int RemotePort() const { return remotePort_; }
    void SetRemotePort(int port) { remotePort_ = port; }
    QString RemoteHostIP() const { return remoteHostIP_; }
    QString LocalIP() const { return localIP_; }
    int LocalPort() const { return localPort_; }
    void SetLocalPort(int port) { localPort_ = port; }
    QString LocalHostName() const { return localHostName_; }
    qint64 BytesReceived() const { return bytesReceived_; }

    // The answer of a host name lookup. Called by the lookup; public so that
    // tests can hand in answers. An answer for another lookup than the pending
    // one is ignored.
    void PostGetHostEvent(const QHostInfo& info);
    // Id of the pending lookup; 0 when none.
    int PendingLookup() const { return lookupId_; }

signals:
    void OnConnect();
    void OnDataArrival(qint64 bytesTotal);
    void OnClose();
    // sCode and HelpContext are always 0 and HelpFile empty; CancelDisplay may
    // be set by a handler and is otherwise ignored.
    void OnError(int Number, const QString& Description, int sCode, const QString& Source,
                 const QString& HelpFile, int HelpContext, bool* CancelDisplay);
    void OnSendComplete();
    void OnSendProgress(qint64 bytesSent, qint64 bytesRemaining);

private:
    void EnsureSocket();
    void DestroySocket();
    void StartConnect(const QHostAddress& address);
    // `reason`: what the system said, for a code without a text of its own.
    void RaiseError(int code, const QString& source, const QString& reason = {});
    qint64 RecvToBuffer();
    void TakeReceivedData(std::string& data, int maxLen, bool peek);
    void ShutdownSendSide();

    void HandleConnected();
    void HandleReadyRead();
    void HandleBytesWritten(qint64 bytes);
    void HandleSocketError(QAbstractSocket::SocketError error);
    void HandleDisconnected();

    QTcpSocket* socket_ = nullptr;
    SocketState state_ = SocketState::Closed;
    QString remoteHost_;
    QString remoteHostIP_;
    int remotePort_ = 0;
    QString localIP_;
    QString localHostName_;
    int localPort_ = 0;
    qint64 bytesReceived_ = 0;
    int lookupId_ = 0;
    std::string receiveBuffer_;
    bool sending_ = false;
    bool shutdownPending_ = false;
};

}  // namespace skav::chat
