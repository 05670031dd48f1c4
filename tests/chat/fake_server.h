/*
 * Keeps a socket and a byte buffer for each connection, at the same index in two lists. Entries
 * are not removed on disconnect, so a test can still read what a closed client sent. Connections
 * and data arrive through Qt signals, so the event loop must run before anything shows up here.
 */
#pragma once
// A scripted IRC server on 127.0.0.1 for tests: takes connections one after
// the other, records the lines each client sends and sends what a test says.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include "support/qt_wait.h"

namespace skav::test {

class FakeServer {
public:
    FakeServer() {
        // Port 0 lets the system choose a free port, which Port() then reports, so tests need no
        // fixed number.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* c = server_.nextPendingConnection()) {
                clients_.append(c);
                received_.append(QByteArray());
                const int index = static_cast<int>(clients_.size()) - 1;
                QObject::connect(c, &QTcpSocket::readyRead,
                                 [this, c, index] { received_[index] += c->readAll(); });
                QObject::connect(c, &QTcpSocket::disconnected, [this] { ++disconnects_; });
            }
        });
    }

    quint16 Port() const { return server_.serverPort(); }
    int Connections() const { return static_cast<int>(clients_.size()); }
    int Disconnects() const { return disconnects_; }

    bool WaitForConnections(int count, int timeoutMs = 5000) {
        return WaitUntil([&] { return Connections() >= count; }, timeoutMs);
    }
    // Raw bytes client `index` sent.
    QByteArray Received(int index = -1) const {
        return received_.isEmpty() ? QByteArray() : received_[Index(index)];
    }
    // Text after the last line break counts as a line too: "NICK a\r\nUS" gives "NICK a" and "US".
    QStringList Lines(int index = -1) const {
        QStringList lines = QString::fromUtf8(Received(index)).split(QStringLiteral("\r\n"));
        lines.removeAll(QString());
        return lines;
    }
    bool WaitForLine(const QString& line, int index = -1, int timeoutMs = 5000) {
        return WaitUntil([&] { return Lines(index).contains(line); }, timeoutMs);
    }
    // Needs a client: with none connected, the default index stays -1 and is no valid position.
    void Send(const QByteArray& bytes, int index = -1) {
        QTcpSocket* c = clients_[Index(index)];
        c->write(bytes);
        c->flush();
    }
    void CloseClient(int index = -1) { clients_[Index(index)]->disconnectFromHost(); }

private:
    int Index(int index) const { return index < 0 ? static_cast<int>(clients_.size()) - 1 : index; }

    QTcpServer server_;
    QList<QTcpSocket*> clients_;
    QList<QByteArray> received_;
    int disconnects_ = 0;
};

// A port on 127.0.0.1 that nothing listens on (taken and given back).
inline quint16 UnusedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close, because a server that is not listening reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace skav::test
