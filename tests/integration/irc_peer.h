#pragma once
// A scripted second IRC client for the integration tests: registers under a
// nick, sends raw lines and waits (bounded) for lines from the server.

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <functional>

#include "support/qt_wait.h"

namespace skav::test {

class IrcPeer {
public:
    IrcPeer() {
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] {
            buffer_ += socket_.readAll();
            qsizetype end;
            while ((end = buffer_.indexOf("\r\n")) >= 0) {
                const QString line = QString::fromUtf8(buffer_.left(end));
                buffer_.remove(0, end + 2);
                if (line.startsWith(QLatin1String("PING "))) {
                    Send("PONG " + line.mid(5));
                }
                lines_ << line;
            }
        });
    }

    // Connects and registers; true once the welcome has ended.
    bool Register(int port, const QString& nick) {
        nick_ = nick;
        socket_.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        if (!socket_.waitForConnected(5000)) {
            return false;
        }
        Send("NICK " + nick);
        Send("USER " + nick + " 0 * :peer");
        return WaitFor([](const QString& l) {
            return l.contains(QLatin1String(" 376 ")) || l.contains(QLatin1String(" 422 "));
        });
    }

    void Send(const QString& line) {
        socket_.write((line + "\r\n").toUtf8());
        socket_.flush();
    }

    // Waits for a line received after the last call that matched (bounded
    // generously: ngircd reads only a few commands per second per client).
    bool WaitFor(const std::function<bool(const QString&)>& match, int timeoutMs = 15000) {
        return WaitUntil(
            [&] {
                for (; seen_ < lines_.size(); ++seen_) {
                    if (match(lines_[seen_])) {
                        ++seen_;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
    }
    bool WaitForText(const QString& part, int timeoutMs = 15000) {
        return WaitFor([&](const QString& l) { return l.contains(part); }, timeoutMs);
    }
    // Sends a line and waits for the server's echo or answer containing `answer`.
    bool Do(const QString& line, const QString& answer) {
        Send(line);
        return WaitForText(answer);
    }

    const QStringList& Lines() const { return lines_; }
    const QString& Nick() const { return nick_; }
    void Close() { socket_.abort(); }

private:
    QTcpSocket socket_;
    QByteArray buffer_;
    QStringList lines_;
    qsizetype seen_ = 0;
    QString nick_;
};

}  // namespace skav::test
