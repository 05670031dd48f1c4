#include "chat/tcp_client.h"

#include <sys/socket.h>

#include <QHostAddress>

#include "chat/socket_errors.h"

namespace skav::chat {

TcpClient::TcpClient(QObject* parent) : QObject(parent) {}

TcpClient::~TcpClient() {
    DestroySocket();
    if (lookupId_ != 0) {
        QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = 0;
    }
}

qintptr TcpClient::SocketHandle() const {
    return socket_ != nullptr ? socket_->socketDescriptor() : -1;
}

void TcpClient::SetRemoteHost(const QString& host) {
    remoteHost_ = host;
    QHostAddress address;
    if (address.setAddress(host)) {
        remoteHostIP_ = address.toString();
    }
}

void TcpClient::EnsureSocket() {
    if (socket_ != nullptr) {
        return;
    }
    socket_ = new QTcpSocket(this);
    connect(socket_, &QTcpSocket::connected, this, &TcpClient::HandleConnected);
    connect(socket_, &QTcpSocket::readyRead, this, &TcpClient::HandleReadyRead);
    connect(socket_, &QTcpSocket::bytesWritten, this, &TcpClient::HandleBytesWritten);
    connect(socket_, &QTcpSocket::errorOccurred, this, &TcpClient::HandleSocketError);
    connect(socket_, &QTcpSocket::disconnected, this, &TcpClient::HandleDisconnected);
}

void TcpClient::DestroySocket() {
    receiveBuffer_.clear();
    shutdownPending_ = false;
    sending_ = false;
    if (socket_ == nullptr) {
        return;
    }
    // Handlers may call this from inside one of the socket's own signals, so
    // the object goes later and says nothing more on its way out.
    QTcpSocket* old = socket_;
    socket_ = nullptr;
    old->disconnect(this);
    old->abort();
    old->deleteLater();
}

void TcpClient::Connect(const QString& host, const QString& port) {
    bool numeric = false;
    const qlonglong value = port.trimmed().toLongLong(&numeric);
    if (numeric && value > 65535) {
        return;
    }
    // A socket that is connected or still on its way there would refuse a
    // second connect; start from a fresh one instead.
    if (state_ != SocketState::Closed && state_ != SocketState::Error) {
        DestroySocket();
        if (lookupId_ != 0) {
            QHostInfo::abortHostLookup(lookupId_);
            lookupId_ = 0;
        }
        state_ = SocketState::Closed;
    }
    EnsureSocket();
    if (!host.isEmpty()) {
        SetRemoteHost(host);
    }
    if (numeric && value >= 0) {
        remotePort_ = static_cast<int>(value);
    }
    if (remoteHost_.isEmpty()) {
        return;  // 10049, not passed on
    }
    QHostAddress literal;
    if (literal.setAddress(remoteHost_)) {
        remoteHostIP_ = literal.toString();
        StartConnect(literal);
        return;
    }
    state_ = SocketState::Resolving;
    lookupId_ = QHostInfo::lookupHost(remoteHost_, this, &TcpClient::PostGetHostEvent);
    if (lookupId_ == 0) {
        DestroySocket();
    }
}

void TcpClient::Connect(const QString& host, int port) {
    Connect(host, QString::number(port));
}

void TcpClient::StartConnect(const QHostAddress& address) {
    state_ = SocketState::Connecting;
    socket_->connectToHost(address, static_cast<quint16>(remotePort_));
}

void TcpClient::PostGetHostEvent(const QHostInfo& info) {
    if (lookupId_ == 0 || info.lookupId() != lookupId_) {
        return;
    }
    lookupId_ = 0;
    int code = LookupErrorCodeFor(info.error());
    QHostAddress chosen;
    if (code == 0) {
        // IPv4 first, as the chat has always connected; IPv6 only when the
        // name has nothing else.
        for (const QHostAddress& a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                chosen = a;
                break;
            }
        }
        if (chosen.isNull() && !info.addresses().isEmpty()) {
            chosen = info.addresses().first();
        }
        if (chosen.isNull()) {
            code = kErrNoData;
        }
    }
    if (code != 0) {
        state_ = SocketState::Error;
        RaiseError(code, QString(), info.errorString());
        return;
    }
    state_ = SocketState::Resolved;
    if (!info.hostName().isEmpty()) {
        remoteHost_ = info.hostName();
    }
    remoteHostIP_ = chosen.toString();
    if (socket_ == nullptr) {
        EnsureSocket();
    }
    StartConnect(chosen);
}

void TcpClient::RaiseError(int code, const QString& source, const QString& reason) {
    bool cancel = false;
    emit OnError(code, SocketErrorText(code, reason), 0, source, QString(), 0, &cancel);
}

void TcpClient::SendData(const std::string& bytes) {
    if (socket_ == nullptr || state_ != SocketState::Connected || shutdownPending_ ||
        bytes.empty()) {
        return;
    }
    sending_ = true;
    socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

qint64 TcpClient::RecvToBuffer() {
    if (socket_ == nullptr) {
        return 0;
    }
    const QByteArray chunk = socket_->readAll();
    receiveBuffer_.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
    return chunk.size();
}

void TcpClient::TakeReceivedData(std::string& data, int maxLen, bool peek) {
    if (receiveBuffer_.empty()) {
        return;
    }
    std::size_t count = receiveBuffer_.size();
    if (maxLen > 0 && static_cast<std::size_t>(maxLen) <= receiveBuffer_.size()) {
        count = static_cast<std::size_t>(maxLen);
    }
    data = receiveBuffer_.substr(0, count);
    if (!peek) {
        receiveBuffer_.erase(0, count);
    }
    bytesReceived_ = static_cast<qint64>(receiveBuffer_.size());
}

void TcpClient::GetData(std::string& data, int maxLen) {
    TakeReceivedData(data, maxLen, false);
}

void TcpClient::PeekData(std::string& data, int maxLen) {
    TakeReceivedData(data, maxLen, true);
}

void TcpClient::CloseSocket() {
    if (lookupId_ != 0) {
        QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = 0;
    }
    if (socket_ == nullptr) {
        if (state_ != SocketState::Closing) {
            state_ = SocketState::Closed;
        }
        return;
    }
    if (state_ == SocketState::Connected) {
        state_ = SocketState::Closing;
        // What is queued still goes out; the send side shuts once it has.
        if (socket_->bytesToWrite() > 0) {
            shutdownPending_ = true;
            // A flush that writes everything reports it at once, and the
            // handler of that report shuts the send side itself. A second
            // shutdown fails once the peer has closed in between.
            socket_->flush();
            if (socket_ == nullptr || !shutdownPending_ || socket_->bytesToWrite() > 0) {
                return;
            }
        }
        ShutdownSendSide();
        return;
    }
    if (state_ == SocketState::Closing) {
        return;  // already waiting for the peer
    }
    DestroySocket();
    state_ = SocketState::Closed;
}

void TcpClient::ShutdownSendSide() {
    shutdownPending_ = false;
    if (socket_ == nullptr) {
        return;
    }
    const qintptr fd = socket_->socketDescriptor();
    if (fd >= 0 && ::shutdown(static_cast<int>(fd), SHUT_WR) != 0) {
        RaiseError(kErrNotConnected, QStringLiteral("CSocket.CloseSocket"));
    }
}

void TcpClient::HandleConnected() {
    if (socket_ == nullptr) {
        return;
    }
    localPort_ = socket_->localPort();
    localIP_ = socket_->localAddress().toString();
    // A reverse lookup of the own address would block; the machine's name is
    // what that lookup gives on a desktop anyway.
    localHostName_ = QHostInfo::localHostName();
    if (localHostName_.isEmpty()) {
        localHostName_ = localIP_;
    }
    state_ = SocketState::Connected;
    emit OnConnect();
}

void TcpClient::HandleReadyRead() {
    const qint64 count = RecvToBuffer();
    bytesReceived_ += count;
    if (count > 0) {
        emit OnDataArrival(static_cast<qint64>(receiveBuffer_.size()));
    }
}

void TcpClient::HandleBytesWritten(qint64 bytes) {
    if (socket_ == nullptr) {
        return;
    }
    const qint64 remaining = socket_->bytesToWrite();
    emit OnSendProgress(bytes, remaining);
    if (socket_ == nullptr || remaining > 0) {
        return;
    }
    if (shutdownPending_) {
        ShutdownSendSide();
    }
    if (sending_) {
        sending_ = false;
        emit OnSendComplete();
    }
}

void TcpClient::HandleSocketError(QAbstractSocket::SocketError error) {
    if (socket_ == nullptr) {
        return;
    }
    if (error == QAbstractSocket::RemoteHostClosedError) {
        return;  // the peer's close; `disconnected` follows and handles it
    }
    const QString reason = socket_->errorString();
    const int code = SocketErrorCodeFor(error, reason);
    state_ = SocketState::Error;
    DestroySocket();
    RaiseError(code, QString(), reason);
}

void TcpClient::HandleDisconnected() {
    QTcpSocket* const closing = socket_;
    if (closing == nullptr) {
        return;
    }
    // Bytes that came with the close are delivered before it.
    while (socket_ == closing && socket_->bytesAvailable() > 0) {
        if (RecvToBuffer() <= 0) {
            break;
        }
        emit OnDataArrival(static_cast<qint64>(receiveBuffer_.size()));
    }
    if (socket_ != closing) {
        return;  // a handler already closed or replaced the connection
    }
    DestroySocket();
    state_ = SocketState::Closed;
    emit OnClose();
}

}  // namespace skav::chat
