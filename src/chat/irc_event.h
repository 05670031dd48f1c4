#pragma once
// The events of the IRC client, as plain values: the line handler produces
// them, the IRC control turns each into its Qt signal, tests compare them.
// Arguments are UTF-8 texts in the order of the signal's parameters.

#include <ostream>
#include <string>
#include <vector>

namespace skav::chat {

enum class IrcEventKind {
    Error,
    TopicChange,      // Channel, Topic, UserNick, UserIdent, UserHost
    Connect,          // -
    Close,            // -
    DataArrival,      // Incoming, Channel, Text; the words in `words`
    Join,             // Channel
    JoinOther,        // Channel, UserNick, UserIdent, UserHost
    Part,             // Channel
    PartOther,        // Channel, UserNick, UserIdent, UserHost
    Kick,             // Channel, UserNick, UserIdent, UserHost, Reason
    KickOther,        // Channel, KickNick, UserNick, UserIdent, UserHost, Reason
    NickChange,       // OldNick, NewNick
    NickChangeOther,  // OldNick, NewNick
    NickInUse,        // Nick
    Voice,            // Channel, UserNick, UserIdent, UserHost (and the next 3)
    DeVoice,
    Op,
    DeOp,
    Mode,        // Channel, flags, Nicks, UserNick, UserIdent, UserHost
    Ready,       // -
    QuitOther,   // UserNick, UserIdent, UserHost, QuitMessage
    ChanBanned,  // Channel (and the next 3)
    ChanInvite,
    ChanLimit,
    ChanKey,
    SetInvite,  // Channel, UserNick, UserIdent, UserHost
    RemoveInvite,
    SetKey,  // Channel, key, UserNick, UserIdent, UserHost
    RemoveKey,
    SetSecret,  // Channel, UserNick, UserIdent, UserHost (and the next 5)
    RemoveSecret,
    SetModerated,
    RemoveModerated,
    SetPrivate,
    RemovePrivate,
    Ban,  // Channel, UserNick, UserIdent, UserHost, BanMask (and next 3)
    UnBan,
    BanOther,
    UnBanOther,
    NewHost,    // Host, VHost
    GetInvite,  // UserNick, UserIdent, UserHost, Channel
};

const char* IrcEventName(IrcEventKind kind);

struct IrcEvent {
    IrcEventKind kind;
    std::vector<std::string> args;
    std::vector<std::string> words;  // DataArrival only: the words of the line

    bool operator==(const IrcEvent&) const = default;
};

void PrintTo(const IrcEvent& event, std::ostream* os);

}  // namespace skav::chat
