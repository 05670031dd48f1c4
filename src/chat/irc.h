#pragma once
// The IRC client control: one connection to one server over a TcpClient, with
// registration, answers to PING, the own host and hidden host, the list of
// joined channels, and every server line turned into a signal. Hosts set the
// nick, ident, real-name text, server and port, call DoConnect and join their
// channels on OnReady. Texts are QStrings; on the wire they are UTF-8, and
// received bytes that are not UTF-8 are read as cp1252.
//
// Nothing is ever thrown or reported to the host as a failure of a call; a
// connection that cannot be made or is lost shows as OnError or OnClose.
// Without Quit the connection ends without QUIT (DoClose, or the end of the
// control).

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <string>

#include "chat/irc_line_handler.h"
#include "chat/irc_text.h"
#include "chat/tcp_client.h"

namespace skav::chat {

class IRC : public QObject {
    Q_OBJECT

public:
    static constexpr int kReconnectIntervalMs = 30000;

    explicit IRC(QObject* parent = nullptr);

    // Settings. Each setter marks its property as changed (ChangedProperties)
    // for a host that stores them.
    QString NickName() const;
    void SetNickName(const QString& nick);
    QString Ident() const;
    void SetIdent(const QString& ident);
    QString Info() const;
    void SetInfo(const QString& info);
    QString ServerHost() const { return serverHost_; }
    void SetServerHost(const QString& host);
    QString ServerPort() const { return serverPort_; }
    void SetServerPort(const QString& port);
    // 1 connects again 30 s after a lost connection; any other value does not.
    int ReconnectAfterDisconnect() const { return reconnectAfterDisconnect_; }
    void SetReconnectAfterDisconnect(int value);
    QStringList ChangedProperties() const;

    QString Host() const;
    QString VHost() const;
    QString Modes() const;
    int State() const { return ws_.State(); }
    QString LocalIP() const { return ws_.LocalIP(); }
    int LocalPort() const { return ws_.LocalPort(); }
    QString LocalHostName() const { return ws_.LocalHostName(); }
    QString RemoteHostIP() const { return ws_.RemoteHostIP(); }
    int RemotePort() const { return ws_.RemotePort(); }
    QString RemoteHost() const { return ws_.RemoteHost(); }
    QStringList Chanlist() const;
    QStringList UserFlags() const;

    void DoConnect();
    // Ends the connection without QUIT; no reconnection follows.
    void DoClose();
    // One raw protocol line, only while connected. CR, LF and NUL inside it
    // are removed so that it stays one line.
    void SendData(const QString& Data);
    // Messages longer than one protocol line are sent as several lines.
    void Say(const QString& Channel, const QString& Message);
    void Notice(const QString& Channel, const QString& Message);
    void MeSay(const QString& Channel, const QString& Message);
    void SayAll(const QString& Message);
    void NoticeAll(const QString& Message);
    void MeAll(const QString& Message);
    void Join(const QString& Channel);
    void Part(const QString& Channel);
    // Ends the session: the server closes the connection once it has this.
    void Quit(const QString& Message = {});

    static QString UserNick(const QString& recv);
    static QString UserIdent(const QString& recv);
    static QString UserHost(const QString& recv);
    void SplitFlags(const QString& flags, const QString& Nicks, const QString& Filter);

    // The reconnect delay; tests shorten it instead of waiting 30 s.
    void SetReconnectInterval(int ms) { reconnect_.setInterval(ms); }
    bool ReconnectPending() const { return reconnect_.isActive(); }

    const TcpClient& Socket() const { return ws_; }
    const IrcLineHandler& Lines() const { return lines_; }

signals:
    void OnError(int Number, const QString& Description, int sCode, const QString& Source,
                 const QString& HelpFile, int HelpContext, bool* CancelDisplay);
    void OnTopicChange(const QString& Channel, const QString& Topic, const QString& UserNick,
                       const QString& UserIdent, const QString& UserHost);
    void OnConnect();
    void OnClose();
    void OnDataArrival(const QString& Incoming, const QStringList& Parameter,
                       const QString& Channel, const QString& Text);
    void OnJoin(const QString& Channel);
    void OnJoinOther(const QString& Channel, const QString& UserNick, const QString& UserIdent,
                     const QString& UserHost);
    void OnPart(const QString& Channel);
    void OnPartOther(const QString& Channel, const QString& UserNick, const QString& UserIdent,
                     const QString& UserHost);
    void OnKick(const QString& Channel, const QString& UserNick, const QString& UserIdent,
                const QString& UserHost, const QString& Reason);
    void OnKickOther(const QString& Channel, const QString& KickNick, const QString& UserNick,
                     const QString& UserIdent, const QString& UserHost, const QString& Reason);
    void OnNickChange(const QString& OldNick, const QString& NewNick);
    void OnNickChangeOther(const QString& OldNick, const QString& NewNick);
    void OnNickInUse(const QString& Nick);
    void OnVoice(const QString& Channel, const QString& UserNick, const QString& UserIdent,
                 const QString& UserHost);
    void OnDeVoice(const QString& Channel, const QString& UserNick, const QString& UserIdent,
                   const QString& UserHost);
    void OnOp(const QString& Channel, const QString& UserNick, const QString& UserIdent,
              const QString& UserHost);
    void OnDeOp(const QString& Channel, const QString& UserNick, const QString& UserIdent,
                const QString& UserHost);
    void OnMode(const QString& Channel, const QString& flags, const QString& Nicks,
                const QString& UserNick, const QString& UserIdent, const QString& UserHost);
    void OnReady();
    void OnQuitOther(const QString& UserNick, const QString& UserIdent, const QString& UserHost,
                     const QString& QuitMessage);
    void OnChanBanned(const QString& Channel);
    void OnChanInvite(const QString& Channel);
    void OnChanLimit(const QString& Channel);
    void OnChanKey(const QString& Channel);
    void OnSetInvite(const QString& Channel, const QString& UserNick, const QString& UserIdent,
                     const QString& UserHost);
    void OnRemoveInvite(const QString& Channel, const QString& UserNick, const QString& UserIdent,
                        const QString& UserHost);
    void OnSetKey(const QString& Channel, const QString& key, const QString& UserNick,
                  const QString& UserIdent, const QString& UserHost);
    void OnRemoveKey(const QString& Channel, const QString& key, const QString& UserNick,
                     const QString& UserIdent, const QString& UserHost);
    void OnSetSecret(const QString& Channel, const QString& UserNick, const QString& UserIdent,
                     const QString& UserHost);
    void OnRemoveSecret(const QString& Channel, const QString& UserNick, const QString& UserIdent,
                        const QString& UserHost);
    void OnSetModerated(const QString& Channel, const QString& UserNick, const QString& UserIdent,
                        const QString& UserHost);
    void OnRemoveModerated(const QString& Channel, const QString& UserNick,
                           const QString& UserIdent, const QString& UserHost);
    void OnSetPrivate(const QString& Channel, const QString& UserNick, const QString& UserIdent,
                      const QString& UserHost);
    void OnRemovePrivate(const QString& Channel, const QString& UserNick, const QString& UserIdent,
                         const QString& UserHost);
    void OnBan(const QString& Channel, const QString& UserNick, const QString& UserIdent,
               const QString& UserHost, const QString& BanMask);
    void OnUnBan(const QString& Channel, const QString& UserNick, const QString& UserIdent,
                 const QString& UserHost, const QString& BanMask);
    void OnBanOther(const QString& Channel, const QString& UserNick, const QString& UserIdent,
                    const QString& UserHost, const QString& BanMask);
    void OnUnBanOther(const QString& Channel, const QString& UserNick, const QString& UserIdent,
                      const QString& UserHost, const QString& BanMask);
    void OnNewHost(const QString& Host, const QString& VHost);
    void OnGetInvite(const QString& UserNick, const QString& UserIdent, const QString& UserHost,
                     const QString& Channel);

private:
    void SendLine(const std::string& line);
    void SendMessage(const char* command, const QString& target, const QString& message,
                     bool action);
    void Dispatch(const IrcEvent& event);
    void HandleSocketConnect();
    void HandleSocketData();
    void HandleSocketClose();
    void HandleSocketError(int Number, const QString& Description, int sCode, const QString& Source,
                           const QString& HelpFile, int HelpContext, bool* CancelDisplay);
    void HandleReconnectTimer();
    void ConnectionEnded();
    void MarkChanged(const char* property) { changed_.insert(QString::fromLatin1(property)); }

    TcpClient ws_;
    QTimer reconnect_;
    IrcLineHandler lines_;
    LineFramer framer_;
    QString serverHost_ = QStringLiteral("localhost");
    QString serverPort_ = QStringLiteral("6667");
    int reconnectAfterDisconnect_ = 0;
    QSet<QString> changed_;
    // Counts connections ended or started; a line handler's event that ends or
    // replaces the connection makes the rest of the lines in hand stale.
    quint64 generation_ = 0;
    bool closedByHost_ = false;
};

}  // namespace skav::chat
