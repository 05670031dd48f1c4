/*
 * Joins a Qt socket to a line handler that works on std::string, and turns the handler's events
 * into Qt signals. Received bytes pass through framer_, which cuts them into lines, then
 * DecodeLine and lines_, whose events come back to Dispatch and leave as signals. Outgoing
 * commands meet in SendLine. Since a signal handler may close or replace the connection in the
 * middle of this, generation_ is raised at every such change and checked between lines. A lost
 * connection is tried again by reconnect_ unless the host closed it.
 */
#include "chat/irc.h"

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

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
    // Sorted, so the result does not depend on the order in which the properties were set.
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

// Drops whatever connection exists and starts afresh with the stored host and port. Changes to
// either made while connected take effect here or at the next automatic reconnect.
void IRC::DoConnect() {
    reconnect_.stop();
    // Raised before the socket is touched, so a HandleSocketData loop further up the stack stops
    // after the current line.
    ++generation_;
    // Allows automatic reconnecting again after an earlier DoClose.
    closedByHost_ = false;
    lines_.ForgetHost();
    ws_.CloseSocket();
    lines_.ClearChannels();
    // Half a line left from the old connection would otherwise be glued to the first line of the
    // new one.
    framer_.Reset();
    ws_.Connect(serverHost_, serverPort_);
}

void IRC::DoClose() {
    reconnect_.stop();
    ++generation_;
    // Keeps ConnectionEnded from arming the reconnect timer if the socket still reports a close.
    closedByHost_ = true;
    ws_.CloseSocket();
    lines_.ClearChannels();
    framer_.Reset();
}

void IRC::SendLine(const std::string& line) {
    // The one place that adds the line end. A break inside the line would start a second command,
    // so callers strip user text first or take lines prepared by lines_.
    ws_.SendData(line + "\r\n");
}

void IRC::SendData(const QString& Data) {
    // Raw data is silently dropped without a connection, whereas the command methods below call
    // SendLine without this test.
    if (ws_.StateValue() == SocketState::Connected) {
        SendLine(StripLineBreaks(Data.toStdString()));
    }
}

void IRC::SendMessage(const char* command, const QString& target, const QString& message,
                      bool action) {
    // One message can yield several lines, which go out in the order lines_ returns them.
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
    // The final true marks the text as an action; the command is still PRIVMSG.
    SendMessage("PRIVMSG", Channel, Message, true);
}
void IRC::SayAll(const QString& Message) {
    // Chanlist returns a copy, so the loop is unaffected if the channel list changes while it
    // sends.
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
    // Apart from line breaks the text goes out as given, so a list such as "#a,#b" asks the server
    // for both channels.
    SendLine("JOIN " + StripLineBreaks(Channel.toStdString()));
}
void IRC::Part(const QString& Channel) {
    SendLine("PART " + StripLineBreaks(Channel.toStdString()));
}
void IRC::Quit(const QString& Message) {
    // The colon marks the last parameter of an IRC command and lets it contain spaces, as in "QUIT
    // :bye all". Without a message it is left out.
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
    // Registration begins before OnConnect is raised, so whatever a handler sends comes after the
    // lines this call sends.
    lines_.BeginRegistration(ws_.LocalIP().toStdString(), ws_.LocalHostName().toStdString());
    emit OnConnect();
}

void IRC::HandleSocketData() {
    std::string bytes;
    ws_.GetData(bytes);
    // Remembered to notice a handler that calls DoConnect or DoClose. If three lines arrive
    // together and the second leads to DoClose, the third is dropped, since it belongs to a
    // connection that is gone.
    const quint64 generation = generation_;
    for (const std::string& line : framer_.Feed(bytes)) {
        lines_.HandleServerLine(DecodeLine(line));
        if (generation_ != generation) {
            return;  // a handler ended or replaced the connection
        }
    }
}

// Common end of a close and an error. It runs after the signal, so a handler can still decide
// about reconnecting: DoClose or SetReconnectAfterDisconnect called there is respected by the test
// below.
void IRC::ConnectionEnded() {
    lines_.ClearChannels();
    framer_.Reset();
    if (reconnectAfterDisconnect_ == 1 && !closedByHost_) {
        reconnect_.start();
    }
}

void IRC::HandleSocketClose() {
    // Makes a line loop still running for this connection stop before its next line.
    ++generation_;
    ws_.CloseSocket();
    // The channel list is cleared only after this signal, so handlers still see the channels of
    // the lost connection.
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

// Connects like DoConnect but leaves the channel list alone, because ConnectionEnded cleared it
// before arming the timer. closedByHost_ needs no reset either: DoClose would have stopped this
// timer.
void IRC::HandleReconnectTimer() {
    ++generation_;
    lines_.ForgetHost();
    ws_.CloseSocket();
    framer_.Reset();
    ws_.Connect(serverHost_, serverPort_);
    reconnect_.stop();
}

namespace {

using K = IrcEventKind;

QString Arg(const IrcEvent& e, std::size_t i) {
    return i < e.args.size() ? Q(e.args[i]) : QString();
}

// Counts a signal's parameters from its member pointer type. The general template has no body, so
// anything but a void member function of IRC fails to compile.
template <typename Signal>
struct ArityOf;
template <typename... Params>
struct ArityOf<void (IRC::*)(Params...)> : std::integral_constant<std::size_t, sizeof...(Params)> {
};

// Expands to one Arg call per index: a signal with two parameters gets Arg(e, 0) and Arg(e, 1),
// one without parameters gets none. Every parameter must therefore accept a QString.
template <auto Signal, std::size_t... I>
void RaiseWithArgs(IRC& irc, const IrcEvent& e, std::index_sequence<I...>) {
    (irc.*Signal)(Arg(e, I)...);
}

// Emits `Signal` with the event's first arguments, as many as it takes (a
// missing one is empty).
template <auto Signal>
void Raise(IRC& irc, const IrcEvent& e) {
    RaiseWithArgs<Signal>(irc, e, std::make_index_sequence<ArityOf<decltype(Signal)>::value>{});
}

// Needs its own function because the second parameter is the word list, which Raise cannot supply
// from the event's arguments.
void RaiseDataArrival(IRC& irc, const IrcEvent& e) {
    emit irc.OnDataArrival(Arg(e, 0), QList(e.words), Arg(e, 1), Arg(e, 2));
}

using Raiser = void (*)(IRC& irc, const IrcEvent& e);

// Pairs a kind with its raiser by name, so the order of the table does not matter.
struct Route {
    IrcEventKind kind;
    Raiser raise;
};

// The signal of each event a line raises. Error, Connect and Close have none
// here: the socket handlers raise them, never a line.
constexpr Route kRoutes[] = {
    {K::TopicChange, &Raise<&IRC::OnTopicChange>},
    {K::DataArrival, &RaiseDataArrival},
    {K::Join, &Raise<&IRC::OnJoin>},
    {K::JoinOther, &Raise<&IRC::OnJoinOther>},
    {K::Part, &Raise<&IRC::OnPart>},
    {K::PartOther, &Raise<&IRC::OnPartOther>},
    {K::Kick, &Raise<&IRC::OnKick>},
    {K::KickOther, &Raise<&IRC::OnKickOther>},
    {K::NickChange, &Raise<&IRC::OnNickChange>},
    {K::NickChangeOther, &Raise<&IRC::OnNickChangeOther>},
    {K::NickInUse, &Raise<&IRC::OnNickInUse>},
    {K::Voice, &Raise<&IRC::OnVoice>},
    {K::DeVoice, &Raise<&IRC::OnDeVoice>},
    {K::Op, &Raise<&IRC::OnOp>},
    {K::DeOp, &Raise<&IRC::OnDeOp>},
    {K::Mode, &Raise<&IRC::OnMode>},
    {K::Ready, &Raise<&IRC::OnReady>},
    {K::QuitOther, &Raise<&IRC::OnQuitOther>},
    {K::ChanBanned, &Raise<&IRC::OnChanBanned>},
    {K::ChanInvite, &Raise<&IRC::OnChanInvite>},
    {K::ChanLimit, &Raise<&IRC::OnChanLimit>},
    {K::ChanKey, &Raise<&IRC::OnChanKey>},
    {K::SetInvite, &Raise<&IRC::OnSetInvite>},
    {K::RemoveInvite, &Raise<&IRC::OnRemoveInvite>},
    {K::SetKey, &Raise<&IRC::OnSetKey>},
    {K::RemoveKey, &Raise<&IRC::OnRemoveKey>},
    {K::SetSecret, &Raise<&IRC::OnSetSecret>},
    {K::RemoveSecret, &Raise<&IRC::OnRemoveSecret>},
    {K::SetModerated, &Raise<&IRC::OnSetModerated>},
    {K::RemoveModerated, &Raise<&IRC::OnRemoveModerated>},
    {K::SetPrivate, &Raise<&IRC::OnSetPrivate>},
    {K::RemovePrivate, &Raise<&IRC::OnRemovePrivate>},
    {K::Ban, &Raise<&IRC::OnBan>},
    {K::UnBan, &Raise<&IRC::OnUnBan>},
    {K::BanOther, &Raise<&IRC::OnBanOther>},
    {K::UnBanOther, &Raise<&IRC::OnUnBanOther>},
    {K::NewHost, &Raise<&IRC::OnNewHost>},
    {K::GetInvite, &Raise<&IRC::OnGetInvite>},
};

// Relies on GetInvite having the highest value among the routed kinds. A route beyond it would
// index past the array, which the compiler rejects because kRaisers is computed at compile time.
constexpr std::size_t kKindCount = static_cast<std::size_t>(K::GetInvite) + 1;

// kRoutes indexed by kind; null for a kind without a route.
constexpr std::array<Raiser, kKindCount> kRaisers = [] {
    // The braces set every entry to null first, which is how Dispatch recognises a kind without a
    // route.
    std::array<Raiser, kKindCount> raisers{};
    for (const Route& route : kRoutes) {
        raisers[static_cast<std::size_t>(route.kind)] = route.raise;
    }
    return raisers;
}();

}  // namespace

void IRC::Dispatch(const IrcEvent& e) {
    const auto kind = static_cast<std::size_t>(e.kind);
    // Kinds beyond the table and kinds without a route are both ignored. The size test must come
    // first, as it guards the lookup.
    if (kind < kRaisers.size() && kRaisers[kind] != nullptr) {
        kRaisers[kind](*this, e);
    }
}

}  // namespace skav::chat
