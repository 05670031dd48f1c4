/*
 * Turns the signals of one IRC control into log lines and drives its session from connecting to
 * leaving. Start fills in the identity and connects, the welcome makes it join the channel, and
 * from then on Ask can send. Two timers guard the wait: welcome_ gives up on a silent server, and
 * retry_ connects again after that. The flags leaving_ and gaveUp_ tell the end handlers which
 * endings need no retry notice or no report.
 */
#include "chat/help_chat.h"

#include <QDateTime>
#include <QSysInfo>
#include <QTime>
#include <cstdlib>
#include <utility>

#include "core/config/settings.h"
#include "core/platform/codepage.h"

namespace skav::chat {

ChatServerAddress ChatServerFromSettings(const Settings& settings) {
    const auto text = [&](const char* key, const char* def) {
        // The settings hold Windows-1252 bytes, so they are converted before Qt reads them as
        // UTF-8.
        return QString::fromStdString(Cp1252ToUtf8(settings.Get(key, def)));
    };
    return {text(kChatServerKey, kDefaultChatServer), text(kChatPortKey, kDefaultChatPort)};
}

QString RandomHelpNick(QRandomGenerator& random) {
    // generateDouble stays below 1, so the cast gives 0 to 98: 0.5 becomes 49, and 0.05 becomes 4,
    // padded to "04".
    const int digits = static_cast<int>(random.generateDouble() * 99);
    return QStringLiteral("SKAV_USER%1").arg(digits, 2, 10, QLatin1Char('0'));
}

QString ComputerName() {
    // The first variable that is set and not empty wins; the system's host name is asked only when
    // none qualifies.
    for (const char* name : {"computername", "COMPUTERNAME", "HOSTNAME"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return QString::fromLocal8Bit(value);
        }
    }
    const QString host = QSysInfo::machineHostName();
    // An empty real name would make the USER line invalid.
    return host.isEmpty() ? QStringLiteral("SKAV") : host;
}

QString FormatChatLine(const QString& name, const QString& text) {
    return name + QStringLiteral("\t\t:") + text;
}

HelpChat::HelpChat(QObject* parent)
    : QObject(parent),
      irc_(this),
      random_(static_cast<quint32>(QTime::currentTime().msecsSinceStartOfDay())) {
    ConnectTimers();
    ConnectSession();
    ConnectOthers();
    ConnectOwnChanges();
    ConnectEnds();
}

namespace {

bool IsHelpChannel(const QString& name) {
    return name.compare(QLatin1String(kHelpChannel), Qt::CaseInsensitive) == 0;
}

}  // namespace

void HelpChat::ConnectTimers() {
    // A server that takes the connection and never speaks would keep the
    // chat waiting for ever: without a welcome in time it is given up.
    welcome_.setSingleShot(true);
    // A coarse timer may fire up to 5 % early: the server gets the whole time.
    welcome_.setTimerType(Qt::PreciseTimer);
    welcome_.setInterval(kWelcomeTimeoutMs);
    connect(&welcome_, &QTimer::timeout, this, &HelpChat::GiveUpWaiting);
    retry_.setSingleShot(true);
    // Must match the 30 seconds that kRetryText announces.
    retry_.setInterval(30000);
    connect(&retry_, &QTimer::timeout, this, [this] {
        if (!leaving_) {
            // Cleared before connecting: if no OnClose has used up the flag, it would otherwise
            // hide the end of the new connection.
            gaveUp_ = false;
            irc_.DoConnect();
        }
    });
}

void HelpChat::ConnectSession() {
    connect(&irc_, &IRC::OnConnect, this, [this] {
        Status(QStringLiteral("Verbindung mit dem Chat hergestellt!"));
        // The wait runs from the connection to OnReady; a close or an error stops it as well.
        welcome_.start();
    });
    connect(&irc_, &IRC::OnReady, this, [this] {
        welcome_.stop();
        irc_.Join(QString::fromLatin1(kHelpChannel));
    });
    connect(&irc_, &IRC::OnDataArrival, this,
            [this](const QString&, const QStringList& words, const QString& target,
                   const QString& text) {
                // Servers keep the spelling of whoever made the channel.
                if (IsHelpChannel(target) && !words.isEmpty()) {
                    emit MessageAdded(IRC::UserNick(words.first()), text);
                }
            });
}

void HelpChat::ConnectOthers() {
    connect(&irc_, &IRC::OnJoinOther, this, [this](const QString&, const QString& nick) {
        Status(nick + QStringLiteral(" hat das Chat betreten!"));
    });
    connect(&irc_, &IRC::OnPartOther, this, [this](const QString&, const QString& nick) {
        Status(nick + QStringLiteral(" hat das Chat verlassen!"));
    });
    connect(&irc_, &IRC::OnQuitOther, this, [this](const QString& nick) {
        Status(nick + QStringLiteral(" hat das Chat verlassen!"));
    });
    connect(&irc_, &IRC::OnNickChangeOther, this,
            [this](const QString& oldNick, const QString& newNick) {
                Status(oldNick + QStringLiteral(" hat sich in ") + newNick +
                       QStringLiteral(" umbenannt!"));
            });
}

void HelpChat::ConnectOwnChanges() {
    connect(&irc_, &IRC::OnKick, this,
            [this] { Status(QStringLiteral("Du wurdest aus dem Chat rausgeschmissen!")); });
    connect(&irc_, &IRC::OnNickChange, this, [this](const QString&, const QString& newNick) {
        Status(QStringLiteral("Du heißt jetzt ") + newNick);
    });
    // A refused nick is replaced by a random one, even if the user chose it; a further refusal
    // simply draws again.
    connect(&irc_, &IRC::OnNickInUse, this, [this] { irc_.SetNickName(RandomHelpNick(random_)); });
    connect(&irc_, &IRC::OnChanBanned, this,
            [this] { Status(QStringLiteral("Du wurdest aus dem Chat ausgesperrt!")); });
    connect(&irc_, &IRC::OnBan, this,
            [this] { Status(QStringLiteral("Du wurdest aus dem Chat ausgesperrt!")); });
    connect(&irc_, &IRC::OnUnBan, this,
            [this] { Status(QStringLiteral("Du darfst das Chat wieder betreten!")); });
}

void HelpChat::ConnectEnds() {
    connect(&irc_, &IRC::OnClose, this, [this] {
        welcome_.stop();
        // The end of a connection given up for silence was told already.
        if (std::exchange(gaveUp_, false)) {
            return;
        }
        Status(QStringLiteral("Die Verbindung wurde getrennt!"));
        NoteRetry();
    });
    connect(&irc_, &IRC::OnError, this, [this](int, const QString& description) {
        welcome_.stop();
        Status(QString::fromLatin1(kConnectFailedText) + description);
        NoteRetry();
    });
}

// Decides both whether kRetryText is shown and whether GiveUpWaiting arms retry_, which keeps the
// notice and the timer in step there.
bool HelpChat::RetryFollows() const {
    return !leaving_ && irc_.ReconnectAfterDisconnect() == 1;
}

void HelpChat::NoteRetry() {
    if (RetryFollows()) {
        Status(QString::fromLatin1(kRetryText));
    }
}

void HelpChat::GiveUpWaiting() {
    // Set before DoClose, so that an OnClose raised while closing already finds it.
    gaveUp_ = true;
    irc_.DoClose();
    Status(QString::fromLatin1(kConnectFailedText) + QString::fromLatin1(kNoAnswerText));
    if (RetryFollows()) {
        Status(QString::fromLatin1(kRetryText));
        // DoClose stops the control's own reconnect timer and marks the close as wanted, so the
        // new attempt has to come from here.
        retry_.start();
    }
    // Emitted last, with the retry already armed, so a handler can still cancel it through Leave
    // or Start.
    emit NoAnswer();
}

void HelpChat::Start(const QString& server, const QString& port, const QString& nick) {
    irc_.SetNickName(nick.isEmpty() ? RandomHelpNick(random_) : nick);
    irc_.SetIdent(irc_.NickName() + QString::fromLatin1(kIdentSuffix));
    irc_.SetInfo(ComputerName());
    irc_.SetServerHost(server);
    irc_.SetServerPort(port);
    leaving_ = false;
    // A retry or welcome timer left from an earlier session would otherwise fire into the new one.
    retry_.stop();
    welcome_.stop();
    gaveUp_ = false;
    irc_.DoConnect();
}

bool HelpChat::Ask(const QString& question) {
    QString text = question;
    // Each CR LF pair goes without a space in its place, so two lines "a" and "b" become "ab".
    // Trimming serves only the test; the question keeps its outer spaces.
    text.remove(QStringLiteral("\r\n"));
    if (text.trimmed().isEmpty()) {
        return false;
    }
    if (!InChannel()) {
        Status(QString::fromUtf8(kNotSentText));
        return false;
    }
    irc_.Say(QString::fromLatin1(kHelpChannel), text);
    // An IRC server does not echo a message to its sender, so the question is logged here.
    emit MessageAdded(QString(), text);
    return true;
}

bool HelpChat::InChannel() const {
    const QStringList channels = irc_.Chanlist();
    return channels.contains(QString::fromLatin1(kHelpChannel), Qt::CaseInsensitive);
}

void HelpChat::Leave() {
    if (leaving_) {
        return;
    }
    // Set before anything is sent, so the close that follows QUIT shows no retry notice. It stays
    // set until the next Start, which makes further calls do nothing.
    leaving_ = true;
    retry_.stop();
    // PART has to go first, because QUIT ends the session.
    irc_.Part(QString::fromLatin1(kHelpChannel));
    irc_.Quit();
}

}  // namespace skav::chat
