#include "chat/irc.h"

namespace skav::chat {
namespace {

QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

QStringList QList(const std::vector<std::string>& items) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const std::string& item : items) {
        list << Q(item);
    }
    return list;
}

}  // namespace

IRC::IRC(QObject* parent)
    : QObject(parent),
      ws_(this),
      lines_(IrcLineHandler::Output{
          [this](const IrcEvent& e) { Dispatch(e); },
          [this](const std::string& line) { SendLine(line); },
          [this](const std::string& line) {
              if (ws_.StateValue() == SocketState::Connected) {
                  SendLine(line);
              }
          },
      }) {
    reconnect_.setSingleShot(true);
    reconnect_.setInterval(kReconnectIntervalMs);
    connect(&reconnect_, &QTimer::timeout, this, &IRC::HandleReconnectTimer);
    connect(&ws_, &TcpClient::OnConnect, this, &IRC::HandleSocketConnect);
    connect(&ws_, &TcpClient::OnDataArrival, this, &IRC::HandleSocketData);
    connect(&ws_, &TcpClient::OnClose, this, &IRC::HandleSocketClose);
    connect(&ws_, &TcpClient::OnError, this, &IRC::HandleSocketError);
}

QString IRC::NickName() const {
    return Q(lines_.NickName());
}
void IRC::SetNickName(const QString& nick) {
    lines_.SetNickName(nick.toStdString());
    MarkChanged("NickName");
}
QString IRC::Ident() const {
    return Q(lines_.Ident());
}
void IRC::SetIdent(const QString& ident) {
    lines_.SetIdent(ident.toStdString());
    MarkChanged("Ident");
}
QString IRC::Info() const {
    return Q(lines_.Info());
}
void IRC::SetInfo(const QString& info) {
    lines_.SetInfo(info.toStdString());
    MarkChanged("Info");
}
void IRC::SetServerHost(const QString& host) {
    serverHost_ = host;
    MarkChanged("ServerHost");
}
void IRC::SetServerPort(const QString& port) {
    serverPort_ = port;
    MarkChanged("ServerPort");
}
void IRC::SetReconnectAfterDisconnect(int value) {
    reconnectAfterDisconnect_ = value;
    MarkChanged("ReconnectAfterDisconnect");
}
QStringList IRC::ChangedProperties() const {
    QStringList names(changed_.begin(), changed_.end());
    names.sort();
    return names;
}

QString IRC::Host() const {
    return Q(lines_.Host());
}
QString IRC::VHost() const {
    return Q(lines_.VHost());
}
QString IRC::Modes() const {
    return Q(lines_.Modes());
}
QStringList IRC::Chanlist() const {
    return QList(lines_.Chanlist());
}
QStringList IRC::UserFlags() const {
    return QList(lines_.UserFlags());
}

void IRC::DoConnect() {
    reconnect_.stop();
    ++generation_;
    closedByHost_ = false;
    lines_.ForgetHost();
    ws_.CloseSocket();
    lines_.ClearChannels();
    framer_.Reset();
    ws_.Connect(serverHost_, serverPort_);
}

void IRC::DoClose() {
    reconnect_.stop();
    ++generation_;
    closedByHost_ = true;
    ws_.CloseSocket();
    lines_.ClearChannels();
    framer_.Reset();
}

void IRC::SendLine(const std::string& line) {
    ws_.SendData(line + "\r\n");
}

void IRC::SendData(const QString& Data) {
    if (ws_.StateValue() == SocketState::Connected) {
        SendLine(StripLineBreaks(Data.toStdString()));
    }
}

void IRC::SendMessage(const char* command, const QString& target, const QString& message,
                      bool action) {
    for (const std::string& line :
         lines_.MessageLines(command, target.toStdString(), message.toStdString(), action)) {
        SendLine(line);
    }
}

void IRC::Say(const QString& Channel, const QString& Message) {
    SendMessage("PRIVMSG", Channel, Message, false);
}
void IRC::Notice(const QString& Channel, const QString& Message) {
    SendMessage("NOTICE", Channel, Message, false);
}
void IRC::MeSay(const QString& Channel, const QString& Message) {
    SendMessage("PRIVMSG", Channel, Message, true);
}
void IRC::SayAll(const QString& Message) {
    for (const QString& channel : Chanlist()) {
        Say(channel, Message);
    }
}
void IRC::NoticeAll(const QString& Message) {
    for (const QString& channel : Chanlist()) {
        Notice(channel, Message);
    }
}
void IRC::MeAll(const QString& Message) {
    for (const QString& channel : Chanlist()) {
        MeSay(channel, Message);
    }
}
void IRC::Join(const QString& Channel) {
    SendLine("JOIN " + StripLineBreaks(Channel.toStdString()));
}
void IRC::Part(const QString& Channel) {
    SendLine("PART " + StripLineBreaks(Channel.toStdString()));
}
void IRC::Quit(const QString& Message) {
    SendLine(Message.isEmpty() ? std::string("QUIT")
                               : "QUIT :" + StripLineBreaks(Message.toStdString()));
}

QString IRC::UserNick(const QString& recv) {
    return Q(PrefixNick(recv.toStdString()));
}
QString IRC::UserIdent(const QString& recv) {
    return Q(PrefixIdent(recv.toStdString()));
}
QString IRC::UserHost(const QString& recv) {
    return Q(PrefixHost(recv.toStdString()));
}
void IRC::SplitFlags(const QString& flags, const QString& Nicks, const QString& Filter) {
    lines_.SplitFlags(flags.toStdString(), Nicks.toStdString(), Filter.toStdString());
}

void IRC::HandleSocketConnect() {
    lines_.BeginRegistration(ws_.LocalIP().toStdString(), ws_.LocalHostName().toStdString());
    emit OnConnect();
}

void IRC::HandleSocketData() {
    std::string bytes;
    ws_.GetData(bytes);
    const quint64 generation = generation_;
    for (const std::string& line : framer_.Feed(bytes)) {
        lines_.HandleServerLine(DecodeLine(line));
        if (generation_ != generation) {
            return;  // a handler ended or replaced the connection
        }
    }
}

void IRC::ConnectionEnded() {
    lines_.ClearChannels();
    framer_.Reset();
    if (reconnectAfterDisconnect_ == 1 && !closedByHost_) {
        reconnect_.start();
    }
}

void IRC::HandleSocketClose() {
    ++generation_;
    ws_.CloseSocket();
    emit OnClose();
    ConnectionEnded();
}

void IRC::HandleSocketError(int Number, const QString& Description, int sCode,
                            const QString& Source, const QString& HelpFile, int HelpContext,
                            bool* CancelDisplay) {
    ++generation_;
    ws_.CloseSocket();
    emit OnError(Number, Description, sCode, Source, HelpFile, HelpContext, CancelDisplay);
    ConnectionEnded();
}

void IRC::HandleReconnectTimer() {
    ++generation_;
    lines_.ForgetHost();
    ws_.CloseSocket();
    framer_.Reset();
    ws_.Connect(serverHost_, serverPort_);
    reconnect_.stop();
}

void IRC::Dispatch(const IrcEvent& e) {
    const auto a = [&](std::size_t i) { return i < e.args.size() ? Q(e.args[i]) : QString(); };
    using K = IrcEventKind;
    switch (e.kind) {
        case K::Error:
        case K::Connect:
        case K::Close:
            break;  // raised by the socket handlers, never by a line
        case K::TopicChange:
            emit OnTopicChange(a(0), a(1), a(2), a(3), a(4));
            break;
        case K::DataArrival:
            emit OnDataArrival(a(0), QList(e.words), a(1), a(2));
            break;
        case K::Join:
            emit OnJoin(a(0));
            break;
        case K::JoinOther:
            emit OnJoinOther(a(0), a(1), a(2), a(3));
            break;
        case K::Part:
            emit OnPart(a(0));
            break;
        case K::PartOther:
            emit OnPartOther(a(0), a(1), a(2), a(3));
            break;
        case K::Kick:
            emit OnKick(a(0), a(1), a(2), a(3), a(4));
            break;
        case K::KickOther:
            emit OnKickOther(a(0), a(1), a(2), a(3), a(4), a(5));
            break;
        case K::NickChange:
            emit OnNickChange(a(0), a(1));
            break;
        case K::NickChangeOther:
            emit OnNickChangeOther(a(0), a(1));
            break;
        case K::NickInUse:
            emit OnNickInUse(a(0));
            break;
        case K::Voice:
            emit OnVoice(a(0), a(1), a(2), a(3));
            break;
        case K::DeVoice:
            emit OnDeVoice(a(0), a(1), a(2), a(3));
            break;
        case K::Op:
            emit OnOp(a(0), a(1), a(2), a(3));
            break;
        case K::DeOp:
            emit OnDeOp(a(0), a(1), a(2), a(3));
            break;
        case K::Mode:
            emit OnMode(a(0), a(1), a(2), a(3), a(4), a(5));
            break;
        case K::Ready:
            emit OnReady();
            break;
        case K::QuitOther:
            emit OnQuitOther(a(0), a(1), a(2), a(3));
            break;
        case K::ChanBanned:
            emit OnChanBanned(a(0));
            break;
        case K::ChanInvite:
            emit OnChanInvite(a(0));
            break;
        case K::ChanLimit:
            emit OnChanLimit(a(0));
            break;
        case K::ChanKey:
            emit OnChanKey(a(0));
            break;
        case K::SetInvite:
            emit OnSetInvite(a(0), a(1), a(2), a(3));
            break;
        case K::RemoveInvite:
            emit OnRemoveInvite(a(0), a(1), a(2), a(3));
            break;
        case K::SetKey:
            emit OnSetKey(a(0), a(1), a(2), a(3), a(4));
            break;
        case K::RemoveKey:
            emit OnRemoveKey(a(0), a(1), a(2), a(3), a(4));
            break;
        case K::SetSecret:
            emit OnSetSecret(a(0), a(1), a(2), a(3));
            break;
        case K::RemoveSecret:
            emit OnRemoveSecret(a(0), a(1), a(2), a(3));
            break;
        case K::SetModerated:
            emit OnSetModerated(a(0), a(1), a(2), a(3));
            break;
        case K::RemoveModerated:
            emit OnRemoveModerated(a(0), a(1), a(2), a(3));
            break;
        case K::SetPrivate:
            emit OnSetPrivate(a(0), a(1), a(2), a(3));
            break;
        case K::RemovePrivate:
            emit OnRemovePrivate(a(0), a(1), a(2), a(3));
            break;
        case K::Ban:
            emit OnBan(a(0), a(1), a(2), a(3), a(4));
            break;
        case K::UnBan:
            emit OnUnBan(a(0), a(1), a(2), a(3), a(4));
            break;
        case K::BanOther:
            emit OnBanOther(a(0), a(1), a(2), a(3), a(4));
            break;
        case K::UnBanOther:
            emit OnUnBanOther(a(0), a(1), a(2), a(3), a(4));
            break;
        case K::NewHost:
            emit OnNewHost(a(0), a(1));
            break;
        case K::GetInvite:
            emit OnGetInvite(a(0), a(1), a(2), a(3));
            break;
    }
}

}  // namespace skav::chat
