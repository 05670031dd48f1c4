/*
 * Gives event kinds a printable name and prints whole events in a readable form such as
 * OnJoin("#a"). PrintTo takes the name from IrcEventName and adds the arguments, but not the words
 * of a DataArrival.
 */
#include "chat/irc_event.h"

#include <array>

namespace skav::chat {

// The enum value is the index into kNames, so both lists must keep the same order and a new kind
// needs its name at the same place. A value past the end gives "?".
const char* IrcEventName(IrcEventKind kind) {
    static constexpr std::array<const char*, 41> kNames{
        "OnError",
        "OnTopicChange",
        "OnConnect",
        "OnClose",
        "OnDataArrival",
        "OnJoin",
        "OnJoinOther",
        "OnPart",
        "OnPartOther",
        "OnKick",
        "OnKickOther",
        "OnNickChange",
        "OnNickChangeOther",
        "OnNickInUse",
        "OnVoice",
        "OnDeVoice",
        "OnOp",
        "OnDeOp",
        "OnMode",
        "OnReady",
        "OnQuitOther",
        "OnChanBanned",
        "OnChanInvite",
        "OnChanLimit",
        "OnChanKey",
        "OnSetInvite",
        "OnRemoveInvite",
        "OnSetKey",
        "OnRemoveKey",
        "OnSetSecret",
        "OnRemoveSecret",
        "OnSetModerated",
        "OnRemoveModerated",
        "OnSetPrivate",
        "OnRemovePrivate",
        "OnBan",
        "OnUnBan",
        "OnBanOther",
        "OnUnBanOther",
        "OnNewHost",
        "OnGetInvite",
    };
    const auto index = static_cast<std::size_t>(kind);
    return index < kNames.size() ? kNames[index] : "?";
}

void PrintTo(const IrcEvent& event, std::ostream* os) {
    *os << IrcEventName(event.kind) << "(";
    for (std::size_t i = 0; i < event.args.size(); ++i) {
        *os << (i ? ", " : "") << '"' << event.args[i] << '"';
    }
    *os << ")";
}

}  // namespace skav::chat
