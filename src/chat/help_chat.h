#pragma once
// The live help chat as the help window and `skav-cli chat` show it: one IRC
// connection to the help channel, the questions a user asks, and the lines of
// the chat log (a name and a text each; status lines carry the name "-->",
// the user's own questions an empty name). The hosts only draw the lines.

#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QTimer>

#include "chat/irc.h"

namespace skav {
class Settings;
}

namespace skav::chat {

inline constexpr char kHelpChannel[] = "#zev-azaruzadu";
inline constexpr char kDefaultChatServer[] = "irc.libera.chat";
inline constexpr char kDefaultChatPort[] = "6667";
// skav.ini, section "Settings".
inline constexpr char kChatServerKey[] = "ChatServer";
inline constexpr char kChatPortKey[] = "ChatPort";
inline constexpr char kStatusName[] = "-->";
inline constexpr char kConnectFailedText[] = "Verbindung fehlgeschlagen: ";
inline constexpr char kRetryText[] = "Neuer Versuch in 30 Sekunden...";
// After kConnectFailedText when a server accepts the connection but sends no
// welcome within the welcome timeout.
inline constexpr char kNoAnswerText[] = "keine Antwort vom Server";
inline constexpr int kWelcomeTimeoutMs = 30000;
inline constexpr char kNotSentText[] =
    "Die Frage konnte nicht gesendet werden, du bist nicht im Chat!";
// Appended to the nick to form the ident; the part before "@" is what goes
// into the USER line.
inline constexpr char kIdentSuffix[] = "@skav.help";

struct ChatServerAddress {
    QString host;
    QString port;
};
// "ChatServer" and "ChatPort" of the settings, with their defaults.
ChatServerAddress ChatServerFromSettings(const Settings& settings);

// "SKAV_USER" and two digits from "00" to "98".
QString RandomHelpNick(QRandomGenerator& random);
// The real-name text: the computer's name.
QString ComputerName();
// One line of the log: name, two TABs, ":", text.
QString FormatChatLine(const QString& name, const QString& text);

class HelpChat : public QObject {
    Q_OBJECT

public:
    explicit HelpChat(QObject* parent = nullptr);

    IRC& Irc() { return irc_; }

    // Sets nick (a random one when `nick` is empty), ident, real name, server
    // and port, and connects.
    void Start(const QString& server, const QString& port, const QString& nick = {});
    // Sends a question to the channel and logs it under the empty name. Line
    // breaks are removed; a question of spaces only is not sent (false). Out
    // of the channel (not yet joined, refused, kicked, disconnected) nothing
    // is sent either: a status line says so and the answer is false, so that
    // the host keeps the question for another try.
    bool Ask(const QString& question);
    bool InChannel() const;
    // Leaves the channel and ends the session with QUIT, so that the server
    // closes the connection at once. Once only; a connection that is not
    // made yet gets neither line.
    void Leave();
    // How long a connected server may stay silent before its welcome
    // (kWelcomeTimeoutMs unless a test sets it).
    void SetWelcomeTimeout(int ms) { welcome_.setInterval(ms); }

signals:
    void MessageAdded(const QString& name, const QString& text);
    // The server took the connection but sent no welcome in time: the
    // connection is dropped (and tried again when the control says so).
    void NoAnswer();

private:
    void Status(const QString& text) { emit MessageAdded(QString::fromLatin1(kStatusName), text); }

    // The constructor's wiring of the control's signals, by what they tell.
    void ConnectTimers();
    void ConnectSession();
    void ConnectOthers();      // other people come, go and change their nicks
    void ConnectOwnChanges();  // we are kicked, renamed, banned
    void ConnectEnds();        // the connection closes or fails
    // A failed or lost connection is tried again when the control says so;
    // after our own Leave it is not.
    bool RetryFollows() const;
    void NoteRetry();
    void GiveUpWaiting();

    IRC irc_;
    QRandomGenerator random_;
    QTimer welcome_;
    QTimer retry_;
    bool leaving_ = false;
    bool gaveUp_ = false;
};

}  // namespace skav::chat
